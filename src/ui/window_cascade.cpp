/*
 * Computes each position purely from its arguments, keeping no state.
 */
#include "ui/window_cascade.h"

namespace quorvel {

QPoint cascadedPosition(const QPoint& last, const QSize& size, const QRect& area) {
  const QPoint next = last + QPoint(kCascadeStep, kCascadeStep);
  // The whole window must fit: 800 wide in 0..999, x=200 stays, 201 wraps.
  if (area.contains(QRect(next, size))) return next;
  return area.topLeft() + QPoint(kCascadeStep, kCascadeStep);
}

}  // namespace quorvel
