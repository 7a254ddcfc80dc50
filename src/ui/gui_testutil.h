// The shared fixture of the window's tests: each test function gets its own
// temporary registry file (QUORVEL_REGISTRY), a temporary folder and
// scripted dialogs. Test classes register with QUORVEL_GUI_TEST and are run
// by gui_test_main, all of them or the one named on the command line.
#ifndef QUORVEL_UI_GUI_TESTUTIL_H_
#define QUORVEL_UI_GUI_TESTUTIL_H_

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/launcher_testutil.h"
#include "ui/fake_dialogs.h"
#include "ui/mainform.h"

namespace quorvel {

class GuiFixture : public QObject {
  Q_OBJECT
 public:
  using Factory = std::function<std::unique_ptr<QObject>()>;
  static std::map<QString, Factory>& registry();

 protected:
  /// A new main window on this test's registry, as the program creates it.
  TmainForm& openForm();
  /// Destroys the window (storing its settings), as the end of the program does.
  void closeForm();
  TmainForm& form() { return *form_; }

  QString dirPath() const { return dir_->path(); }
  QString path(const QString& name) const { return dir_->filePath(name); }
  std::string pathBytes(const QString& name) const { return path(name).toStdString(); }
  void writeFile(const QString& name, const QByteArray& content) const;
  QByteArray readFile(const QString& name) const;
  QString registryFile() const { return path(QStringLiteral("registry.reg")); }

  template <class T>
  T* child(const char* name) {
    return form_->findChild<T*>(QString::fromLatin1(name));
  }
  void clickRadio(const char* group, int index);

  FakeDialogs dialogs_;
  testing::FakeLauncher launcher_;

 protected slots:
  void init();
  void cleanup();

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TmainForm> form_;
};

}  // namespace quorvel

#define QUORVEL_GUI_TEST(Class)                                                      \
  static const bool Class##_registered = [] {                                        \
    ::quorvel::GuiFixture::registry()[QStringLiteral(#Class)] = [] {                 \
      return std::unique_ptr<QObject>(new Class);                                    \
    };                                                                               \
    return true;                                                                     \
  }();

#endif  // QUORVEL_UI_GUI_TESTUTIL_H_
