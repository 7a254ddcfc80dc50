// What the window remembers between starts: its place and size, its file
// list, and the list files used last under File > Recent.
#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "ui/gui_testutil.h"

namespace quorvel {

class WindowStateTest : public GuiFixture {
  Q_OBJECT

  QMenu* recent() { return child<QMenu>("Recent1"); }
  QStringList recentTexts() {
    QStringList texts;
    for (QAction* a : recent()->actions()) texts << a->text();
    return texts;
  }
  // Loads `name` through the Load button's dialog.
  void loadList(const QString& name) {
    dialogs_.openResults.push_back({path(name)});
    child<QToolButton>("loadFromFileButton")->click();
  }

 private slots:
  void placeSizeAndListComeBack() {
    openForm();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size = form().size() + QSize(37, 23);
    form().resize(size);
    form().move(area.topLeft() + QPoint(11, 17));
    form().testThenAdd("/data/*.txt");
    form().testThenAdd("notes \xE9.txt");  // not UTF-8: the bytes come back as they were
    closeForm();
    openForm();
    QCOMPARE(form().size(), size);
    QCOMPARE(form().pos(), area.topLeft() + QPoint(11, 17));
    QCOMPARE(form().entries(), (std::vector<std::string>{"/data/*.txt", "notes \xE9.txt"}));
  }

  // A place no screen shows any more (a monitor unplugged) is not taken.
  void aPlaceOffEveryScreenKeepsTheWindowInTheMiddle() {
    openForm();
    const QPoint middle = form().pos();
    form().move(-30000, -30000);
    closeForm();
    openForm();
    QCOMPARE(form().pos(), middle);
  }

  void recentNamesTheLastFiveListFilesNewestFirst() {
    openForm();
    QVERIFY(!recent()->isEnabled());  // nothing used yet
    for (const char* name : {"a.lst", "b.lst", "c.lst", "d.lst", "e.lst", "f.lst"}) {
      writeFile(QLatin1String(name), "x\n");
      loadList(QLatin1String(name));
    }
    loadList(QStringLiteral("c.lst"));  // used again: moves to the top
    dialogs_.saveResults.push_back(path(QStringLiteral("saved.lst")));
    form().findChild<QToolButton*>(QStringLiteral("saveToFileButton"))->click();
    dialogs_.saveResults.push_back(path(QStringLiteral("no/such/folder.lst")));  // not written: not named
    form().findChild<QToolButton*>(QStringLiteral("saveToFileButton"))->click();
    const QStringList expected = {"&1 " + path("saved.lst"), "&2 " + path("c.lst"), "&3 " + path("f.lst"),
                                  "&4 " + path("e.lst"), "&5 " + path("d.lst")};
    QCOMPARE(recentTexts(), expected);
    closeForm();
    openForm();
    QVERIFY(recent()->isEnabled());
    QCOMPARE(recentTexts(), expected);
    QCOMPARE(child<QMenu>("File1")->actions().value(0)->text(), QStringLiteral("E&xit"));
  }

  void aRecentEntryLoadsItsListAgain() {
    writeFile(QStringLiteral("one.lst"), "/p/a.txt\n/p/b.txt\n");
    writeFile(QStringLiteral("two&more.lst"), "/q/c.txt\n");
    openForm();
    loadList(QStringLiteral("one.lst"));
    loadList(QStringLiteral("two&more.lst"));
    QCOMPARE(recent()->actions().at(0)->text(), "&1 " + path(QStringLiteral("two&&more.lst")));
    form().clearFileList();
    recent()->actions().at(1)->trigger();
    QCOMPARE(form().entries(), (std::vector<std::string>{"/p/a.txt", "/p/b.txt"}));
    QCOMPARE(form().recentLists().front(), pathBytes(QStringLiteral("one.lst")));
  }
};

QUORVEL_GUI_TEST(WindowStateTest)

}  // namespace quorvel

#include "window_state_test.moc"
