// Runs the window's test classes: all of them, or the one named as the first
// argument (CTest runs each on its own). Further arguments go to QTest.
#include <QApplication>
#include <QTest>
#include <vector>

#include "ui/gui_testutil.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QString only;
  std::vector<char*> args = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (i == 1 && argv[i][0] != '-') {
      only = QString::fromLocal8Bit(argv[i]);
    } else {
      args.push_back(argv[i]);
    }
  }
  int failed = 0;
  bool ran = false;
  for (auto& [name, factory] : quorvel::GuiFixture::registry()) {
    if (!only.isEmpty() && name != only) continue;
    ran = true;
    auto test = factory();
    failed += QTest::qExec(test.get(), static_cast<int>(args.size()), args.data());
  }
  if (!ran) {
    qWarning("no test class named %s", qPrintable(only));
    return 2;
  }
  return failed == 0 ? 0 : 1;
}
