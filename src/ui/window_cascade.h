// Where a new window goes so that it does not hide the one opened before
// it: a step down and to the right of that one, or back at the top left of
// the free area when the step would leave it.
#ifndef QUORVEL_UI_WINDOW_CASCADE_H_
#define QUORVEL_UI_WINDOW_CASCADE_H_

#include <QPoint>
#include <QRect>
#include <QSize>

namespace quorvel {

/// The step from one window to the next.
inline constexpr int kCascadeStep = 28;

/// The top left of a window of `size` opened after the window at `last`,
/// inside the screen area `area`.
QPoint cascadedPosition(const QPoint& last, const QSize& size, const QRect& area);

}  // namespace quorvel

#endif  // QUORVEL_UI_WINDOW_CASCADE_H_
