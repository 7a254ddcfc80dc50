// The window program: creates the main window with the stored settings,
// honours "-uninstall", applies the command line and runs the event loop.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/command_line.h"
#include "install/uninstall.h"
#include "platform/standard_descriptors.h"
#include "ui/app_icon.h"
#include "ui/dialogs.h"
#include "ui/mainform.h"

namespace {

// Whether Qt would find no display to open the window on: no platform named
// (QT_QPA_PLATFORM, -platform) and neither an X nor a Wayland display. Qt
// itself then aborts the program.
bool noDisplay(int argc, char** argv) {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  if (set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // First of all: nothing opened later may become standard output or error.
  quorvel::openClosedStandardDescriptors();
  if (noDisplay(argc, argv)) {
    std::fputs(
        "quorvel: no display to open the window on (DISPLAY is not set); "
        "quorvel-cli converts files without one\n",
        stderr);
    return 1;
  }
  // Qt takes its own options (such as -platform) out of argv here; the rest
  // is Quorvel's command line.
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorvel"));
  // Every window of the program (the progress windows too) shows its icon;
  // the desktop finds the entry quorvel.desktop by this name.
  QApplication::setWindowIcon(quorvel::quorvelIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral("quorvel"));

  quorvel::QtDialogs dialogs;
  quorvel::TmainForm form(dialogs);
  QObject::connect(&form, &quorvel::TmainForm::closed, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);

  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && quorvel::isUninstallArgument(args[0])) form.confirmUninstall(quorvel::kProductName);
  // A start with a command line works on what it names, not on the file
  // list the window kept from its last session.
  if (!args.empty()) form.clearFileList();
  quorvel::processCommandLine(args, form);
  const int status = QApplication::exec();
  // As the console program: 1 when a job went wrong (quorvel ... -G -E).
  return status != 0 ? status : form.exitCode();
}
