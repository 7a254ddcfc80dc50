// The "Files to Process" page: adding, deleting, clearing, the click that
// copies an entry, list files, drops and the button rule.
#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <functional>

#include "ui/gui_testutil.h"

namespace quorvel {

// Drives a real form with scripted dialogs and a fake launcher. Some steps send mouse and key
// events, to test the wiring of the widgets; others call the form's handlers directly, also where
// the button would be disabled. Results are read from the entries, the status text and what the
// fakes recorded.
class FileListTest : public GuiFixture {
  Q_OBJECT

  QListWidget* list() { return child<QListWidget>("fileList"); }
  bool enabled(const char* name) { return child<QPushButton>(name)->isEnabled(); }
  // Replaces the selection row by row, so the form sees a selection change for each step. The rows
  // must exist, as item() gives null for others.
  void select(std::initializer_list<int> rows) {
    list()->clearSelection();
    for (int r : rows) list()->item(r)->setSelected(true);
  }

 private slots:
  void startsWithOnlyTheListFreeButtonsEnabled() {
    openForm();
    QVERIFY(enabled("addButton"));
    QVERIFY(enabled("browseButton"));
    // These four need an entry or a selection, and a new form has neither.
    QVERIFY(!enabled("deleteButton"));
    QVERIFY(!enabled("viewButton"));
    QVERIFY(!enabled("clearAllButton"));
    QVERIFY(!enabled("beginButton"));
    QVERIFY(child<QCheckBox>("recurse_subs")->isChecked());
    QCOMPARE(list()->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(child<QPushButton>("addButton")->toolTip(),
             QStringLiteral("Add the files that match the wildcards on the left"));
  }

  // An empty field adds nothing, by the button or by Enter.
  void addTakesTheFieldAsItIsTwiceButNothingWhenEmpty() {
    openForm();
    auto* field = child<QLineEdit>("newFile");
    field->clear();
    QTest::mouseClick(child<QPushButton>("addButton"), Qt::LeftButton);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(form().entries().empty());
    field->setText(QStringLiteral("*.txt"));
    QTest::mouseClick(child<QPushButton>("addButton"), Qt::LeftButton);
    // Enter in the entry field presses the default button, Add.
    QTest::keyClick(field, Qt::Key_Return);
    // One click and one Enter give two equal entries: duplicates are kept and the wildcard is not
    // expanded at this point.
    QCOMPARE(form().entries(), (std::vector<std::string>{"*.txt", "*.txt"}));
    QCOMPARE(field->text(), QStringLiteral("*.txt"));
    QVERIFY(form().statusText().startsWith(QStringLiteral("Build a file list using drag and drop")));
  }

  void buttonRuleFollowsSelectionAndEmptyList() {
    openForm();
    form().testThenAdd("a");
    form().testThenAdd("b");
    QVERIFY(enabled("clearAllButton") && enabled("beginButton"));
    QVERIFY(!enabled("deleteButton") && !enabled("viewButton"));
    // The viewport receives the list's mouse events, and visualItemRect() gives its position in
    // the viewport's coordinates.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(list()->item(1)).center());
    QVERIFY(enabled("deleteButton") && enabled("viewButton"));
    // Without this answer FakeDialogs would reply Cancel and the list would stay.
    dialogs_.answers = {Answer::Yes};
    QTest::mouseClick(child<QPushButton>("clearAllButton"), Qt::LeftButton);
    QCOMPARE(list()->count(), 0);
    // Clearing takes the selection away with the entries, so Delete and View go off too.
    for (const char* b : {"deleteButton", "viewButton", "clearAllButton", "beginButton"}) QVERIFY2(!enabled(b), b);
  }

  // Enter on a focused button presses that button, not Add.
  void enterPressesTheFocusedButton() {
    openForm();
    form().testThenAdd("one");
    // Text that would turn up as a second entry if Enter reached the Add button instead.
    child<QLineEdit>("newFile")->setText(QStringLiteral("typed"));
    // Each check looks for a trace that only its own button leaves: a dialog title or a single
    // question.
    const struct {
      const char* button;
      std::function<bool(FakeDialogs&)> pressed;
    } cases[] = {
        {"browseButton", [](FakeDialogs& d) { return d.openTitles == QStringList{QStringLiteral("Files to convert")}; }},
        {"clearAllButton", [](FakeDialogs& d) { return d.questions.size() == 1; }},
        {"saveToFileButton", [](FakeDialogs& d) { return d.saveTitles == QStringList{QStringLiteral("Save file list")}; }},
    };
    for (const auto& c : cases) {
      // Overwritten in place, because the form was built on this object. The fresh record keeps
      // one round's questions out of the next, and with no answers prepared each dialog counts as
      // cancelled, so "one" stays the only entry.
      dialogs_ = FakeDialogs();
      auto* button = child<QAbstractButton>(c.button);
      button->setFocus();
      QTest::keyClick(button, Qt::Key_Return);
      QVERIFY2(c.pressed(dialogs_), c.button);
      QCOMPARE(form().entries(), std::vector<std::string>{"one"});
    }
    // On another page too.
    child<QTabWidget>("Tabs")->setCurrentIndex(1);
    auto* next = child<QPushButton>("nextButton");
    next->setFocus();
    // Key_Enter is the keypad's key, where the cases above use Key_Return. The page moves on from
    // 1 to 2.
    QTest::keyClick(next, Qt::Key_Enter);
    QCOMPARE(child<QTabWidget>("Tabs")->currentIndex(), 2);
  }

  // A click on an entry that is already selected copies it as well.
  void clickOnTheSelectedEntryCopiesIt() {
    openForm();
    for (const char* e : {"one", "two"}) form().testThenAdd(e);
    const QPoint second = list()->visualItemRect(list()->item(1)).center();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, second);
    // The second click does not change the selection, so only a reaction to the click itself can
    // replace "edited" with "two".
    child<QLineEdit>("newFile")->setText(QStringLiteral("edited"));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(child<QLineEdit>("newFile")->text(), QStringLiteral("two"));
  }

  void clickCopiesTheLastSelectedEntry() {
    openForm();
    for (const char* e : {"one", "two", "three"}) form().testThenAdd(e);
    // No click is involved here: the change of selection alone copies the entry. The rows are
    // given in ascending order, so the last one selected is also the lowest in the list.
    select({0, 2});
    QCOMPARE(child<QLineEdit>("newFile")->text(), QStringLiteral("three"));
    select({0, 1});
    QCOMPARE(child<QLineEdit>("newFile")->text(), QStringLiteral("two"));
  }

  void deleteRemovesTheSelectedOrSaysNothingIsSelected() {
    openForm();
    for (const char* e : {"a", "b", "c", "d"}) form().testThenAdd(e);
    // Called directly, as the Delete button is disabled while nothing is selected.
    form().deleteAction();
    QCOMPARE(form().statusText(), QStringLiteral("No items selected for deletion"));
    QCOMPARE(list()->count(), 4);
    // The rows are not adjacent: once "b" is gone, "d" moves from row 3 to row 2, so a removal
    // that kept using the old row numbers would miss it.
    select({1, 3});
    QTest::mouseClick(child<QPushButton>("deleteButton"), Qt::LeftButton);
    QCOMPARE(form().entries(), (std::vector<std::string>{"a", "c"}));
    select({0});
    // The Delete key has to work from the list itself, without the button.
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Delete);
    QCOMPARE(form().entries(), (std::vector<std::string>{"c"}));
  }

  void clearAllOnlyOnYes() {
    openForm();
    form().testThenAdd("a");
    // Used up in this order: No and Cancel leave the entry in the loop, and Yes clears it
    // afterwards.
    dialogs_.answers = {Answer::No, Answer::Cancel, Answer::Yes};
    for (int i = 0; i < 2; ++i) {
      form().clearAllButtonClick();
      QCOMPARE(list()->count(), 1);
    }
    form().clearAllButtonClick();
    QCOMPARE(list()->count(), 0);
    QCOMPARE(dialogs_.questions.size(), size_t(3));
    QCOMPARE(dialogs_.questions[0].text, QStringLiteral("Clear All Files - Are you sure?"));
  }

  void viewOpensEachSelectedEntry() {
    openForm();
    form().viewButtonClick();
    QCOMPARE(form().statusText(), QStringLiteral("No items selected for viewing"));
    form().testThenAdd("first.txt");
    form().testThenAdd("second.txt");
    select({0, 1});
    // The first failure must not stop the second entry from being opened, hence two calls with
    // "second.txt" as the last target.
    launcher_.result = launch_code::kFileNotFound;  // failures are not reported
    form().viewButtonClick();
    QCOMPARE(launcher_.calls, 2);
    QCOMPARE(launcher_.lastTarget, std::string("second.txt"));
    QVERIFY(form().statusText().startsWith(QStringLiteral("Build a file list")));
  }

  void browseAddsFullPathsAndKeepsItsTitle() {
    openForm();
    writeFile(QStringLiteral("x.txt"), "x");
    writeFile(QStringLiteral("list.lst"), "");
    // Taken in call order: the first result answers the list-file dialog, the second the browse
    // dialog. The list file is empty, so only x.txt can become an entry.
    dialogs_.openResults = {{path(QStringLiteral("list.lst"))}, {path(QStringLiteral("x.txt"))}};
    form().loadFromFileButtonClick();
    form().browseButtonClick();
    QCOMPARE(dialogs_.openTitles,
             (QStringList{QStringLiteral("List Files(s) to Open"), QStringLiteral("Files to convert")}));
    // The form hands over the filter unconverted; QtDialogs converts it, which the fake does not
    // do, so the conversion is checked on its own below.
    QCOMPARE(dialogs_.openFilters[1], QStringLiteral("All files (*.*);;Text files (*.txt);;HTML files (*.html)"));
    // The desktop's dialog reads "*.*" as names with a dot; all files is "*" there.
    QCOMPARE(fileTypesForDialog(dialogs_.openFilters[1]),
             QStringLiteral("All files (*);;Text files (*.txt);;HTML files (*.html)"));
    QCOMPARE(form().entries(), (std::vector<std::string>{pathBytes(QStringLiteral("x.txt"))}));
  }

  void listFilesRoundTrip() {
    openForm();
    // The blank line in the middle becomes an empty entry, while the final line end adds none:
    // three entries, not four.
    writeFile(QStringLiteral("in.lst"), "a\r\n\r\nb\r\n");
    form().processFile(pathBytes(QStringLiteral("in.lst")));
    QCOMPARE(form().entries(), (std::vector<std::string>{"a", "", "b"}));
    dialogs_.saveResults = {path(QStringLiteral("out.lst"))};
    form().saveToFileButtonClick();
    QCOMPARE(dialogs_.saveTitles, QStringList{QStringLiteral("Save file list")});
    // Saving ends each entry with LF alone, so the CRs of the input are gone and the empty entry
    // is a blank line again.
    QCOMPARE(readFile(QStringLiteral("out.lst")), QByteArray("a\n\nb\n"));
    QCOMPARE(form().statusText(), QStringLiteral("Saving to ") + path(QStringLiteral("out.lst")));
    // A list with LF line ends is one entry per line too.
    form().clearFileList();
    writeFile(QStringLiteral("lf.lst"), "c\nd\n");
    form().processFile(pathBytes(QStringLiteral("lf.lst")));
    QCOMPARE(form().entries(), (std::vector<std::string>{"c", "d"}));
  }

  void listFileFailuresNameTheFile() {
    openForm();
    const QString missing = path(QStringLiteral("none.lst"));
    form().processFile(missing.toStdString());
    QCOMPARE(form().statusText(), QStringLiteral("Couldn't open ") + missing);
    writeFile(QStringLiteral("empty.lst"), "");
    form().processFile(pathBytes(QStringLiteral("empty.lst")));
    // An empty list file is no failure: the status names it as usual and nothing is added.
    QCOMPARE(form().statusText(), QStringLiteral("Processing ") + path(QStringLiteral("empty.lst")));
    form().testThenAdd("kept");
    // The folder "nodir" does not exist, so the file cannot be opened for writing. The list must
    // survive that.
    const QString badTarget = path(QStringLiteral("nodir/out.lst"));
    dialogs_.saveResults = {badTarget};
    form().saveToFileButtonClick();
    QCOMPARE(form().statusText(), QStringLiteral("Couldn't open ") + badTarget);
    QCOMPARE(form().entries(), (std::vector<std::string>{"kept"}));
  }

  void listFileWriteErrorShowsTheErrorBox() {
    if (!QFile::exists(QStringLiteral("/dev/full"))) QSKIP("no /dev/full here");
    openForm();
    form().testThenAdd("kept");
    dialogs_.saveResults = {QStringLiteral("/dev/full")};  // opens, then every write fails
    form().saveToFileButtonClick();
    // Opening succeeded, so the status already says "Saving to"; the failed write is reported in a
    // box instead.
    QCOMPARE(form().statusText(), QStringLiteral("Saving to /dev/full"));
    QCOMPARE(dialogs_.messages.size(), size_t(1));
    QCOMPARE(int(dialogs_.messages[0].icon), int(Dialogs::Icon::Error));
    // Only the path in front is fixed here; the wording of the error after it is left open.
    QVERIFY(dialogs_.messages[0].text.startsWith(QStringLiteral("/dev/full: ")));
    QCOMPARE(form().entries(), (std::vector<std::string>{"kept"}));
  }

  void dropAddsFilesAndFoldersInOrder() {
    openForm();
    writeFile(QStringLiteral("b.txt"), "b");
    writeFile(QStringLiteral("a.txt"), "a");
    QMimeData mime;
    // Four URLs give three entries. "b.txt" stays ahead of "a.txt", so the order of the drop
    // counts and nothing is sorted; the folder is entered as its own path, and the web address is
    // left out because it names no local file.
    mime.setUrls({QUrl::fromLocalFile(path(QStringLiteral("b.txt"))), QUrl::fromLocalFile(path(QStringLiteral("a.txt"))),
                  QUrl::fromLocalFile(dirPath()), QUrl(QStringLiteral("https://example.org/x"))});
    auto* target = list()->viewport();
    const QPoint at = target->rect().center();
    // A drag has to be accepted on entering before a drop can follow, so both events are sent in
    // that order. sendEvent() returns after delivery, so the local mime data outlives its use.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    const std::vector<std::string> expected = {pathBytes(QStringLiteral("b.txt")), pathBytes(QStringLiteral("a.txt")),
                                               dirPath().toStdString()};
    QCOMPARE(form().entries(), expected);
    QVERIFY(enabled("beginButton"));
  }
};

QUORVEL_GUI_TEST(FileListTest)

}  // namespace quorvel

#include "filelist_test.moc"
