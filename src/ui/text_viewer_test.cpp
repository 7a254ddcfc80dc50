// The program's own viewer: where the desktop has no opener (code 31), the
// Help documents and "View..." show the file in it instead of failing.
#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "job/preview.h"
#include "platform/launcher.h"
#include "ui/gui_testutil.h"
#include "ui/text_viewer.h"

namespace quorvel {

// Drives the main form through the fixture, with the launcher's result set by the test to choose
// between opener and viewer. Viewers are looked up as children of the form, so a null viewer()
// means that none was opened.
class TextViewerTest : public GuiFixture {
  Q_OBJECT

  TextViewer* viewer() { return form().findChild<TextViewer*>(); }

 private slots:
  // Qt Test runs the function of the same name without "_data" once for each row, so every Help
  // action is checked against its own document.
  void helpDocumentsWithoutAnOpenerOpenInTheViewer_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("document");
    QTest::newRow("manual") << "Usermanual1" << "ReadMe.Txt";
    QTest::newRow("news") << "WhatsNew1" << "WhatsNew.Txt";
    QTest::newRow("licence") << "LicenceAgreement1" << "Licence.Txt";
    QTest::newRow("products") << "OtherProducts1" << "Products.Txt";
  }
  void helpDocumentsWithoutAnOpenerOpenInTheViewer() {
    QFETCH(QString, action);
    QFETCH(QString, document);
    // Mixes both kinds of line end on purpose; the viewer's text is expected to have "\n" for
    // each.
    writeFile(document, "Quorvel\r\nline two\n");
    openForm();
    form().setHelpDirectory(dirPath().toStdString());
    // This is the result that makes the form turn to its own viewer.
    launcher_.result = launch_code::kNoAssociation;
    form().findChild<QAction*>(action)->trigger();
    QVERIFY(viewer());
    QVERIFY(viewer()->isVisible());
    QCOMPARE(viewer()->text(), QStringLiteral("Quorvel\nline two\n"));
    QCOMPARE(viewer()->windowTitle(), QStringLiteral("Quorvel: ") + path(document));
    QCOMPARE(form().statusText(), QStringLiteral("Showing document ") + path(document));
    // The fallback must be quiet: no message box may have been raised on the way.
    QVERIFY(dialogs_.messages.empty());
  }

  // Any other failure, or a document that cannot be read, keeps the error.
  void otherFailuresKeepTheirErrorText_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("reason");
    // The document exists and could be shown, so this row proves that the result code alone keeps
    // the viewer closed.
    QTest::newRow("opener failed") << int(launch_code::kAssociationInvalid) << true
                                   << "The filename association is incomplete or invalid.";
    // Here the code does call for the viewer but the file is never written, so reading it fails.
    QTest::newRow("no opener, unreadable") << int(launch_code::kNoAssociation) << false
                                           << "There is no application associated with the given filename extension.";
  }
  // In both rows the status line gives the launcher's reason. For the missing file that is the
  // absent association, not the read error from the viewer.
  void otherFailuresKeepTheirErrorText() {
    QFETCH(int, code);
    QFETCH(bool, present);
    QFETCH(QString, reason);
    if (present) writeFile(QStringLiteral("ReadMe.Txt"), "x");
    openForm();
    form().setHelpDirectory(dirPath().toStdString());
    launcher_.result = code;
    form().findChild<QAction*>(QStringLiteral("Usermanual1"))->trigger();
    QVERIFY(!viewer());
    QCOMPARE(form().statusText(), QStringLiteral("Error: ") + path(QStringLiteral("ReadMe.Txt")) +
                                      QStringLiteral(" - ") + reason);
  }

  void viewFallsBackToTheViewer() {
    writeFile(QStringLiteral("a.txt"), "alpha\n");
    // Each line is 64 bytes, 63 letters and a line feed, and one line more than fits is written.
    // With a limit of 1 MiB that is 16385 lines or 1048640 bytes, 64 past the limit, so the text
    // must be cut.
    writeFile(QStringLiteral("big.txt"), QByteArray(63, 'b').append('\n').repeated(int(kPreviewLimit) / 64 + 1));
    openForm();
    launcher_.result = launch_code::kNoAssociation;
    // The order of these two calls matters: the checks below take a.txt as item 0 and big.txt as
    // item 1.
    form().testThenAdd(pathBytes(QStringLiteral("a.txt")));
    form().testThenAdd(pathBytes(QStringLiteral("big.txt")));
    auto* list = child<QListWidget>("fileList");
    list->item(0)->setSelected(true);
    list->item(1)->setSelected(true);
    child<QPushButton>("viewButton")->click();
    const QList<TextViewer*> viewers = form().findChildren<TextViewer*>();
    // Each selected file gets a viewer of its own, rather than the second replacing the first.
    QCOMPARE(viewers.size(), 2);
    QCOMPARE(viewers[0]->text(), QStringLiteral("alpha\n"));
    QVERIFY(viewers[0]->note().isEmpty());
    // Characters can be compared with a limit in bytes because the file is plain ASCII with bare
    // line feeds, so one byte becomes one character.
    QCOMPARE(viewers[1]->text().size(), qsizetype(kPreviewLimit));
    QCOMPARE(viewers[1]->note(), QStringLiteral("Only the first 1 MiB of the file is shown."));
    QVERIFY(dialogs_.messages.empty());
  }

  // Leaves the launcher's result at the fixture's default, and expects the file's full path to
  // reach the launcher and no viewer to appear.
  void viewWithAnOpenerUsesIt() {
    writeFile(QStringLiteral("a.txt"), "alpha\n");
    openForm();
    form().testThenAdd(pathBytes(QStringLiteral("a.txt")));
    child<QListWidget>("fileList")->item(0)->setSelected(true);
    child<QPushButton>("viewButton")->click();
    QCOMPARE(launcher_.lastTarget, pathBytes(QStringLiteral("a.txt")));
    QVERIFY(!viewer());
  }
};

QUORVEL_GUI_TEST(TextViewerTest)

}  // namespace quorvel

#include "text_viewer_test.moc"
