// The Preview action of the Files page and its dialog: the first file of the
// selected entry before and after the current options, nothing written.
#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "ui/gui_testutil.h"
#include "ui/preview_dialog.h"

namespace quorvel {

// Drives the real form: a test writes its files, opens the form, sets options, and then calls
// preview, which must come after openForm because it works on the form's list and button.
class PreviewDialogTest : public GuiFixture {
  Q_OBJECT

  QPushButton* previewButton() { return child<QPushButton>("previewButton"); }
  // Finds the dialog as a descendant of the form, so this is null as long as no preview has opened
  // one.
  PreviewDialog* dialog() { return form().findChild<PreviewDialog*>(); }
  // Adds `entry`, selects it and presses Preview.
  void preview(const QString& entry) {
    // The new entry is taken to be the last row. A QVERIFY that fails in here leaves only this
    // helper, which is why callers check dialog() themselves before using it. They do so right
    // after click() returns, so the dialog has to open without blocking.
    form().testThenAdd(entry.toStdString());
    auto* list = child<QListWidget>("fileList");
    list->clearSelection();
    list->item(list->count() - 1)->setSelected(true);
    QVERIFY(previewButton()->isEnabled());
    previewButton()->click();
  }
  // Unix input to DOS output, nothing else.
  void unixToDos() {
    // Starts from the current settings so that the other options keep their values.
    ConversionSettings s = form().currentSettings();
    s.enableEOL = true;
    s.convertFrom = ConvertFrom::Unix;
    s.convertTo = ConvertTo::DOS;
    form().applySettings(s);
  }

 private slots:
  void enabledOnlyWithASelection() {
    openForm();
    QVERIFY(!previewButton()->isEnabled());
    form().testThenAdd("a.txt");
    // Adding an entry does not select it, so the button has to stay disabled until the row is
    // selected.
    QVERIFY(!previewButton()->isEnabled());
    child<QListWidget>("fileList")->item(0)->setSelected(true);
    QVERIFY(previewButton()->isEnabled());
    QCOMPARE(previewButton()->text(), QStringLiteral("Pr&eview..."));
  }

  void showsBothSidesWithVisibleLineEndsAndWritesNothing() {
    writeFile(QStringLiteral("a.txt"), "same\nlow\n");
    openForm();
    unixToDos();
    // A check box reacts only to clicks on its indicator or label, so the click aims near the left
    // edge instead of the centre. With test mode off, the unchanged file below is owed to the
    // preview itself.
    QTest::mouseClick(child<QCheckBox>("testMode"), Qt::LeftButton, {}, QPoint(6, 8));  // off: would overwrite
    preview(path(QStringLiteral("a.txt")));
    QVERIFY(dialog());
    QVERIFY(dialog()->isVisible());
    QCOMPARE(dialog()->beforeText(), QStringLiteral("same\u2193\nlow\u2193"));
    QCOMPARE(dialog()->afterText(), QStringLiteral("same\u2190\u2193\nlow\u2190\u2193"));
    // The words are equal on both sides; the line ends alone make both lines count as changed. The
    // final line feed starts no third line.
    QCOMPARE(dialog()->markedBefore(), (QList<int>{0, 1}));
    QCOMPARE(dialog()->markedAfter(), (QList<int>{0, 1}));
    QCOMPARE(dialog()->summary(), QStringLiteral("Marked as changed: 2 of 2 lines before, 2 of 2 after. Line ends: \u2190 CR, \u2193 LF."));
    QCOMPARE(readFile(QStringLiteral("a.txt")), QByteArray("same\nlow\n"));
    // Hidden files are listed too, so a temporary or backup file whose name starts with "a" would
    // fail the test.
    QCOMPARE(QDir(dirPath()).entryList({QStringLiteral("a*")}, QDir::Files | QDir::Hidden), QStringList{"a.txt"});
  }

  void aWildcardShowsItsFirstFileAndMarksOnlyWhatChanges() {
    writeFile(QStringLiteral("b.txt"), "x\n");
    // Written second but expected first, so the order of creation does not decide which file is
    // shown. Two of its lines are upper case already, leaving index 1 as the only change.
    writeFile(QStringLiteral("a.txt"), "KEEP\nfix\nSAME\n");
    openForm();
    ConversionSettings s = form().currentSettings();
    s.enableEOL = false;
    s.caseConvert = CaseConvert::Upper;
    form().applySettings(s);
    preview(path(QStringLiteral("*.txt")));
    QVERIFY(dialog());
    QCOMPARE(dialog()->windowTitle(), QStringLiteral("Quorvel: Preview of ") + path(QStringLiteral("a.txt")));
    QCOMPARE(dialog()->markedBefore(), (QList<int>{1}));
    QCOMPARE(dialog()->afterText(), QStringLiteral("KEEP\u2193\nFIX\u2193\nSAME\u2193"));
  }

  void onlyTheFirstMebibyteIsShown() {
    // One line without a break: no marks or joining line feeds are added, so the length of the
    // shown text equals the limit exactly.
    writeFile(QStringLiteral("big.txt"), QByteArray(int(kPreviewLimit) + 10, 'z'));
    openForm();
    preview(path(QStringLiteral("big.txt")));
    QVERIFY(dialog());
    QCOMPARE(dialog()->beforeText().size(), qsizetype(kPreviewLimit));
    QVERIFY(dialog()->summary().endsWith(QStringLiteral("Only the first 1 MiB of the file is shown.")));
  }

  void anEntryWithoutAFileSaysSoInTheStatusLine_data() {
    QTest::addColumn<QString>("entry");
    QTest::newRow("missing file") << QStringLiteral("missing.txt");
    QTest::newRow("no match") << QStringLiteral("*.none");
  }
  void anEntryWithoutAFileSaysSoInTheStatusLine() {
    QFETCH(QString, entry);
    openForm();
    // The helper also checks that the button is enabled, so a selected entry counts even when no
    // file stands behind it.
    preview(path(entry));
    QVERIFY(!dialog());
    // Only the start is compared, leaving the text after the path free. The failure belongs in the
    // status line, hence no message box below.
    QVERIFY2(form().statusText().startsWith(QStringLiteral("Nothing to preview: ") + path(entry)),
             qPrintable(form().statusText()));
    QVERIFY(dialogs_.messages.empty());
  }

  void visibleLineMarksEachKindOfLineEnd() {
    QCOMPARE(visibleLine("a\r\n"), QStringLiteral("a\u2190\u2193"));
    QCOMPARE(visibleLine("b\r"), QStringLiteral("b\u2190"));
    // Two UTF-8 bytes become one character, and a line without a line end gets no mark.
    QCOMPARE(visibleLine("\xC3\xA9"), QStringLiteral("\u00E9"));
    QCOMPARE(visibleLine(""), QString());
  }
};

QUORVEL_GUI_TEST(PreviewDialogTest)

}  // namespace quorvel

#include "preview_dialog_test.moc"
