/*
 * Gives each window test its own folder, registry file, dialogs and launcher, and takes them away
 * again. QTest calls init() before and cleanup() after each test function; in between, the test
 * opens the form and works on it through the helpers.
 */
#include "ui/gui_testutil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QRadioButton>
#include <QTest>

#include "ui/ShellExc.h"

namespace quorvel {

// A local static, because test classes register during static initialisation, whose order across
// source files is not fixed.
std::map<QString, GuiFixture::Factory>& GuiFixture::registry() {
  static std::map<QString, Factory> tests;
  return tests;
}

void GuiFixture::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  // Set before a form exists, so its settings go to the temporary folder.
  qputenv("QUORVEL_REGISTRY", QFile::encodeName(registryFile()));
  dialogs_ = FakeDialogs();
  launcher_ = testing::FakeLauncher();
  setShellLauncher(&launcher_);
}

void GuiFixture::cleanup() {
  // The form goes first: it stores its settings on destruction and still needs the registry path
  // and the folder.
  closeForm();
  setShellLauncher(nullptr);
  qunsetenv("QUORVEL_REGISTRY");
  dir_.reset();
}

TmainForm& GuiFixture::openForm() {
  // Destroys the old form before the new one is built, so a reopened window can read what the old
  // one stored.
  form_.reset();
  form_ = std::make_unique<TmainForm>(dialogs_);
  QApplication::setActiveWindow(form_.get());
  // QVERIFY returns without a value on failure, which this function's return type forbids; the
  // lambda confines that return.
  [this] { QVERIFY(QTest::qWaitForWindowActive(form_.get())); }();
  return *form_;
}

void GuiFixture::closeForm() { form_.reset(); }

void GuiFixture::writeFile(const QString& name, const QByteArray& content) const {
  QFile f(path(name));
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(content);
}

QByteArray GuiFixture::readFile(const QString& name) const {
  QFile f(path(name));
  // A marker that tells a file that cannot be opened from an empty one.
  if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return f.readAll();
}

void GuiFixture::clickRadio(const char* group, int index) {
  auto* b = form_->findChild<QRadioButton*>(QString::fromLatin1(group) + QLatin1Char('_') +
                                            QString::number(index));
  QVERIFY2(b, group);
  // Aims near the left edge, at the button's indicator, since the middle of a wide button may lie
  // beyond its clickable part.
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

}  // namespace quorvel
