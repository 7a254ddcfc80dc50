// The program's own icon (icons/quorvel.svg, built in as a resource).
#ifndef QUORVEL_UI_APP_ICON_H_
#define QUORVEL_UI_APP_ICON_H_

#include <QIcon>
#include <QString>

namespace quorvel {

/// Where the icon lies among the built-in resources.
inline constexpr char kIconResource[] = ":/icons/quorvel.svg";

/// The icon of the window and of the desktop entry. Null where Qt has no
/// SVG image plugin.
QIcon quorvelIcon();

}  // namespace quorvel

#endif  // QUORVEL_UI_APP_ICON_H_
