// The menu bar: Help documents beside the executable, web pages and mail
// through the launcher, the status texts of SpawnApp, About and Exit.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include "ui/ShellExc.h"
#include "ui/gui_testutil.h"

namespace quorvel {

// The menu tests open the form, trigger an action by its object name and compare the status text
// with what is expected. The fixture's launcher_ returns the code put in result and keeps the
// target it was given, so result must be set before the action is triggered. Two tests skip the
// window and call the ShellExc functions directly. LastShellResult is shared by these calls and
// holds the latest code, so it is compared right after the call it belongs to.
class HelpMenuTest : public GuiFixture {
  Q_OBJECT

  QAction* action(const char* name) { return child<QAction>(name); }

 private slots:
  void menuEntriesInOrder() {
    openForm();
    QStringList texts;
    // A separator is written as "-", so the comparison also fixes where the groups divide.
    for (QAction* a : child<QMenu>("Help1")->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(texts, (QStringList{"&User Manual", "&What's New", "&Licence Agreement", "Other &Products", "-",
                                 "&Quorvel Home Page", "&Tolvane Software on the Web",
                                 "&Send Email to Tolvane Support", "-", "&About Quorvel..."}));
    QCOMPARE(child<QMenu>("File1")->actions().value(0)->text(), QStringLiteral("E&xit"));
  }

  void missingDocumentSaysFileNotFound() {
    setShellLauncher(nullptr);  // the system's launcher: the check comes before any opener
    openForm();
    // The help directory is pointed at the fixture's own folder, which holds no ReadMe.Txt, so the
    // whole message can be predicted.
    form().setHelpDirectory(dirPath().toStdString());
    action("Usermanual1")->trigger();
    QCOMPARE(form().statusText(), QStringLiteral("Error: ") + dirPath() +
                                      QStringLiteral("/ReadMe.Txt - The specified file was not found."));
    QCOMPARE(LastShellResult, 2);
  }

  void documentsLieBesideTheExecutable() {
    openForm();
    action("LicenceAgreement1")->trigger();
    // No help directory is set here, so the form works the folder out from the executable's path;
    // the slash before the name comes from the form as well.
    const std::string expected = QCoreApplication::applicationDirPath().toStdString() + "/Licence.Txt";
    QCOMPARE(launcher_.lastTarget, expected);
    QCOMPARE(form().statusText(), QStringLiteral("Opening document ") + QString::fromStdString(expected));
  }

  void statusTextsOfSuccessAndFailure_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("status");
    QTest::newRow("success") << 42 << "Opening web page https://quorvel.example.org/";
    QTest::newRow("no opener") << 31
        << "Error: https://quorvel.example.org/ - There is no application associated with the given filename extension.";
    // Code 4 has no sentence. SpawnApp starts with an empty text and ShellErrorText leaves it so,
    // hence the status ends right after the dash.
    QTest::newRow("no sentence") << 4 << "Error: https://quorvel.example.org/ - ";
  }
  void statusTextsOfSuccessAndFailure() {
    QFETCH(int, code);
    QFETCH(QString, status);
    openForm();
    launcher_.result = code;
    action("QuorvelHomePage1")->trigger();
    QCOMPARE(form().statusText(), status);
    QCOMPARE(LastShellResult, code);
  }

  // Two failures in a row, codes 3 and then 2: the second status must carry its own target and
  // sentence, with nothing left over from the first.
  void eachFailureReportsItself() {
    openForm();
    launcher_.result = 3;
    action("TolvaneSoftwareontheWeb1")->trigger();
    QCOMPARE(form().statusText(),
             QStringLiteral("Error: https://www.tolvane.example.com/ - The specified path was not found."));
    launcher_.result = 2;
    action("SendEmail1")->trigger();
    QCOMPARE(launcher_.lastTarget, std::string("mailto:support@tolvane.example.com"));
    QCOMPARE(form().statusText(),
             QStringLiteral("Error: mailto:support@tolvane.example.com - The specified file was not found."));
  }

  void shellErrorTextLeavesUnknownCodes() {
    // The text starts with a value of its own, because an empty start could not tell "left alone"
    // from "cleared".
    std::string text = "kept";
    launcher_.result = 4;
    QVERIFY(!OpenDocument("x"));
    ShellErrorText(text);
    QCOMPARE(text, std::string("kept"));
    launcher_.result = 33;
    QVERIFY(OpenDocument("x"));
    QCOMPARE(LastShellResult, 33);
  }

  // Every failure the launcher gives has its sentence.
  void launcherCodesHaveSentences_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("sentence");
    // The cast gives the value the type of the int column, since QTest checks that the two match
    // when the row is filled.
    QTest::newRow("file") << int(launch_code::kFileNotFound) << "The specified file was not found.";
    QTest::newRow("path") << int(launch_code::kPathNotFound) << "The specified path was not found.";
    QTest::newRow("access") << int(launch_code::kAccessDenied)
                            << "The operating system denied access to the specified file.";
    QTest::newRow("memory") << int(launch_code::kOutOfMemory)
                            << "There was not enough memory to complete the operation.";
    QTest::newRow("opener failed") << int(launch_code::kAssociationInvalid)
                                   << "The filename association is incomplete or invalid.";
    QTest::newRow("no opener") << int(launch_code::kNoAssociation)
                               << "There is no application associated with the given filename extension.";
  }
  void launcherCodesHaveSentences() {
    QFETCH(int, code);
    QFETCH(QString, sentence);
    launcher_.result = code;
    // The failed call comes first because ShellErrorText takes no code: it words the result that
    // the call left behind.
    QVERIFY(!ExecuteFile("x"));
    std::string text;
    ShellErrorText(text);
    QCOMPARE(QString::fromStdString(text), sentence);
  }

  void aboutAndExit() {
    openForm();
    action("About1")->trigger();
    QCOMPARE(dialogs_.messages.size(), size_t(1));
    QCOMPARE(dialogs_.messages[0].text, QStringLiteral("Quorvel v2.2"));
    QCOMPARE(int(dialogs_.messages[0].icon), int(Dialogs::Icon::Information));
    // The spy is connected before Exit is triggered. With no job running the window closes within
    // trigger(), so the count can be compared without waiting.
    QSignalSpy closed(&form(), &TmainForm::closed);
    action("Exit1")->trigger();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!form().isVisible());
  }
};

QUORVEL_GUI_TEST(HelpMenuTest)

}  // namespace quorvel

#include "helpmenu_test.moc"
