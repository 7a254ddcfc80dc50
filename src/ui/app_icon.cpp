#include "ui/app_icon.h"

// The resources of a static library are registered by hand: nothing else
// refers to them, so the linker would leave them out.
static void registerResources() { Q_INIT_RESOURCE(quorvel); }

namespace quorvel {

QIcon quorvelIcon() {
  static const bool registered = (registerResources(), true);
  (void)registered;
  return QIcon(QString::fromLatin1(kIconResource));
}

}  // namespace quorvel
