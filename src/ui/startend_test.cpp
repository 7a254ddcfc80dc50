// Start and end of the window: the settings of a first run, storing them on
// close and loading them at the next start, the uninstall answers, the
// command line shown in the controls, and the program's own end-to-end path.
#include <sys/stat.h>

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <filesystem>

#include "config/settings_store.h"
#include "install/uninstall.h"
#include "platform/hive_file_store.h"
#include "ui/gui_testutil.h"

namespace quorvel {

// The tests work in two ways on one settings file. Those that call openForm drive the window
// inside the test process, and closeForm followed by openForm stands for a restart. Those that
// call runProgram, or start a QProcess themselves, run the built program and judge it by its exit
// status and the files it leaves.
class StartEndTest : public GuiFixture {
  Q_OBJECT

  bool checked(const char* name) { return child<QCheckBox>(name)->isChecked(); }

  // Runs the built window program offscreen on this test's settings; its
  // exit status, or -1 when it did not end normally within 30 seconds.
  int runProgram(const QStringList& args) {
    QProcess program;
    // Starts from the system environment, because setProcessEnvironment replaces the whole
    // environment of the child.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUORVEL_REGISTRY"), registryFile());
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUORVEL_BUILD_DIR "/quorvel"), args);
    // A program that could not be started also makes waitForFinished return false. The -1 can't be
    // mistaken for an exit status, which is 0 to 255 here. After a timeout the destructor of
    // QProcess kills the program, so none is left running.
    if (!program.waitForFinished(30000) || program.exitStatus() != QProcess::NormalExit) return -1;
    return program.exitCode();
  }

 private slots:
  void firstRunShowsTheStoredDefaults() {
    openForm();
    const ConversionSettings s = form().currentSettings();
    QVERIFY(s.enableEOL && s.removeBad && s.testMode && s.retainDate && s.recursion);
    QCOMPARE(s.convertFrom, ConvertFrom::Unix);
    QCOMPARE(s.convertTo, ConvertTo::DOS);
    QCOMPARE(s.fixedLength, 80);
    QCOMPARE(s.spacesPerTab, 1);
    QCOMPARE(child<QLineEdit>("newFile")->text(),
             QString::fromStdString(std::filesystem::current_path().string()) + QStringLiteral("/*.*"));
    // Loaded before the window was shown, and the rules follow the loaded values.
    QVERIFY(child<QWidget>("convertFrom")->isEnabled());
    QVERIFY(child<QWidget>("removeExtraneous")->isEnabled());
    // The value and the enabled state are separate: the field holds the loaded 1 and is disabled
    // all the same.
    QVERIFY(!child<QWidget>("spacesPerTab")->isEnabled());
  }

  void settingsStoredOnCloseAndLoadedAtNextStart() {
    openForm();
    // The point lies near the left edge, at the box itself. Without one, mouseClick takes the
    // centre of the widget, which can miss the clickable part of a wide check box. The click turns
    // the default on into off.
    QTest::mouseClick(child<QCheckBox>("testMode"), Qt::LeftButton, {}, QPoint(6, 8));
    child<QLineEdit>("searchString")->setText(QStringLiteral("old"));
    clickRadio("caseConvert", 3);
    form().testThenAdd("kept");
    // A spy counts only what is emitted after it is made, so it has to stand before close().
    QSignalSpy closed(&form(), &TmainForm::closed);
    form().close();
    QCOMPARE(closed.count(), 1);
    closeForm();
    // Looked up in the file before the next start, so that a failed store is told apart from a
    // failed load.
    QVERIFY(readFile(QStringLiteral("registry.reg")).contains("\"searchString\"=\"old\""));
    openForm();
    QVERIFY(!checked("testMode"));
    QCOMPARE(child<QLineEdit>("searchString")->text(), QStringLiteral("old"));
    QCOMPARE(form().currentSettings().caseConvert, CaseConvert::Title);
    QCOMPARE(form().entries(), std::vector<std::string>{"kept"});  // the last file list comes back
  }

  // The window loads its settings before the other run writes "theirs", so it still holds the old
  // search text when it closes. Storing all its settings would overwrite "theirs"; storing the
  // changed testMode alone keeps both changes.
  void closingStoresOnlyWhatTheWindowChanged() {
    openForm();
    {
      // Another run changes the search text while the window is open.
      FileHiveStore store(registryFile().toStdString());
      Registry registry(store);
      ConversionSettings other;
      LoadedSettings loaded;
      QVERIFY(quorvel::getRegistry(registry, other, "/", {}, &loaded));
      other.searchString = "theirs";
      // The state that getRegistry put into `loaded` goes back in here, with searchString as the
      // one setting changed since.
      QVERIFY(quorvel::saveRegistry(registry, other, &loaded));
    }
    QTest::mouseClick(child<QCheckBox>("testMode"), Qt::LeftButton, {}, QPoint(6, 8));
    closeForm();
    openForm();
    QVERIFY(!checked("testMode"));
    QCOMPARE(child<QLineEdit>("searchString")->text(), QStringLiteral("theirs"));
  }

  void uninstallEntryNamesThisExecutable() {
    openForm();
    const QByteArray hive = readFile(QStringLiteral("registry.reg"));
    // The closing bracket makes this match the end of a key's header line, not a longer key name
    // or a subkey.
    QVERIFY(hive.contains("Uninstall\\Quorvel]"));
    // The window runs inside the test process, so the path expected here is that of the test
    // executable.
    QVERIFY(hive.contains(QCoreApplication::applicationFilePath().toUtf8()));
  }

  void uninstallAnsweredNoOrCancelRemovesNothing_data() {
    QTest::addColumn<int>("answer");
    // The answers travel as int, a type that QFETCH knows without a metatype declaration; the test
    // casts them back.
    QTest::newRow("no") << int(Answer::No);
    QTest::newRow("cancel") << int(Answer::Cancel);
  }
  void uninstallAnsweredNoOrCancelRemovesNothing() {
    QFETCH(int, answer);
    openForm();
    dialogs_.answers = {Answer(answer)};
    QSignalSpy closed(&form(), &TmainForm::closed);
    form().confirmUninstall("Quorvel");
    QCOMPARE(dialogs_.questions.size(), size_t(1));
    QCOMPARE(dialogs_.questions[0].text, QStringLiteral("Are you sure you wish to Uninstall Quorvel ?"));
    QCOMPARE(int(dialogs_.questions[0].icon), int(Dialogs::Icon::Warning));
    // A confirmed uninstall closes the window only once the event loop runs. Without this wait, a
    // close that was wrongly queued would go unnoticed by the checks below.
    QTest::qWait(20);
    QCOMPARE(closed.count(), 0);
    QVERIFY(form().isVisible());
    QVERIFY(readFile(QStringLiteral("registry.reg")).contains("Uninstall\\Quorvel]"));
  }

  void uninstallConfirmedRemovesTheKeysAndStoresNothing() {
    openForm();
    // Stores the settings first, so that there is a settings key for the uninstall to remove.
    form().close();  // a first run that stored its settings
    closeForm();
    openForm();
    dialogs_.answers = {Answer::Yes};
    QSignalSpy closed(&form(), &TmainForm::closed);
    form().confirmUninstall("Quorvel");
    QCOMPARE(dialogs_.messages.size(), size_t(1));
    const QString message = dialogs_.messages[0].text;
    QVERIFY(message.startsWith(QStringLiteral("Quorvel Uninstall Complete!\r\n")));
    QVERIFY(message.contains(QCoreApplication::applicationDirPath() + QStringLiteral("/")));
    QTRY_COMPARE(closed.count(), 1);  // once the event loop runs
    // The file is read after the window is gone: a close that stored the settings as usual would
    // have brought the removed key back.
    closeForm();
    const QByteArray hive = readFile(QStringLiteral("registry.reg"));
    QVERIFY(!hive.contains("Uninstall\\Quorvel]"));
    QVERIFY(!hive.contains("Tolvane Software\\Quorvel]"));
    // The parent key stays; the uninstall takes away just the program's own key below it.
    QVERIFY(hive.contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvane Software]"));
  }

  void commandLineIsShownInTheControls() {
    openForm();
    processCommandLine({"-CU", "-T-", "-Sabc", "-Axy", "-LFF72N", "-I-", "x.txt", "-uninstall"}, form());
    const ConversionSettings s = form().currentSettings();
    QCOMPARE(s.caseConvert, CaseConvert::Upper);
    QVERIFY(!checked("testMode"));
    QVERIFY(!checked("recurse_subs"));
    QCOMPARE(child<QLineEdit>("searchString")->text(), QStringLiteral("abc"));
    // One argument sets three things: -LFF72N gives the fixed length source, its length of 72 and
    // no target format.
    QCOMPARE(s.convertFrom, ConvertFrom::FixedLength);
    QCOMPARE(child<QSpinBox>("fixedLineLength")->value(), 72);
    QVERIFY(child<QWidget>("fixedLineLength")->isEnabled());
    QCOMPARE(s.convertTo, ConvertTo::None);
    // The entries keep the order of the command line, and "-uninstall" is taken here as an entry
    // like x.txt, not as a question to ask.
    QCOMPARE(form().entries(), (std::vector<std::string>{"x.txt", "-uninstall"}));
  }

  // A folder given as the list file is said in the status line, not in a box.
  void aFolderAsTheListFileIsSaidInTheStatusLine() {
    openForm();
    processCommandLine({"-F=" + dirPath().toStdString()}, form());
    QCOMPARE(form().statusText(), QStringLiteral("Couldn't open ") + dirPath());
    QVERIFY(dialogs_.messages.empty());
    QVERIFY(form().entries().empty());
  }

  void commandLineGoWithoutFiltersSaysSoInTheStatusLine() {
    openForm();
    ConversionSettings s;
    // Turns off the line end conversion, which is on in a first run, so that -G finds no filter to
    // run.
    s.enableEOL = false;
    form().applySettings(s);
    processCommandLine({"a.txt", "-G"}, form());
    QCOMPARE(form().statusText(), QStringLiteral("Error - no filters specified"));
    // The refused run leaves neither a.txt in the list nor, as checked below, a job thread.
    QVERIFY(form().entries().empty());
    QVERIFY(dialogs_.messages.empty());
    QCOMPARE(form().threadCount(), 0);
  }

  void programConvertsFromItsCommandLineAndEndsByItself() {
    const QString dir = path(QStringLiteral("files"));
    QVERIFY(QDir().mkpath(dir));
    for (const char* name : {"one.txt", "two.txt"}) writeFile(QStringLiteral("files/") + QLatin1String(name), "a\r\nb\r\n");
    // -LFDU converts from DOS to Unix line ends, so "a\r\nb\r\n" becomes "a\nb\n". With -T- the
    // result is in the files themselves. -G starts the job and -E ends the program after it;
    // without that end runProgram would time out and give -1.
    QCOMPARE(runProgram({QStringLiteral("-LFDU"), QStringLiteral("-T-"), dir + QStringLiteral("/one.txt"),
                         dir + QStringLiteral("/two.txt"), QStringLiteral("-G"), QStringLiteral("-E")}),
             0);
    QCOMPARE(readFile(QStringLiteral("files/one.txt")), QByteArray("a\nb\n"));
    QCOMPARE(readFile(QStringLiteral("files/two.txt")), QByteArray("a\nb\n"));
    // The switch from the command line has reached the stored settings by the time the program
    // ends.
    QVERIFY(readFile(QStringLiteral("registry.reg")).contains("\"testMode\"=dword:00000000"));
  }

  // A list file that is not there fails the run, as in the console.
  void programEndsWithOneWhenAListFileIsMissing() {
    QCOMPARE(runProgram({QStringLiteral("-F=") + path(QStringLiteral("nosuch.lst")), QStringLiteral("-G"),
                         QStringLiteral("-E")}),
             1);
  }

  // Without a display the program says so and ends, instead of Qt's abort.
  void programWithoutADisplaySaysSoAndEnds() {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // runProgram is no help here, as it sets the offscreen platform. QT_QPA_PLATFORM goes too,
    // since the environment of the test run may name a platform that needs no display.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QLatin1String(name));
    env.insert(QStringLiteral("QUORVEL_REGISTRY"), registryFile());
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUORVEL_BUILD_DIR "/quorvel"), {QStringLiteral("--help")});
    QVERIFY(program.waitForFinished(30000));
    // An abort by Qt would show as CrashExit.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QVERIFY(program.readAllStandardError().startsWith("quorvel: no display to open the window on"));
    // The program gave up before it wrote any settings.
    QVERIFY(!QFile::exists(registryFile()));
  }

  // The list kept from the last session is not part of a command-line run.
  void programRunsOnlyWhatItsCommandLineNames() {
    writeFile(QStringLiteral("old.txt"), "a\r\n");
    writeFile(QStringLiteral("new.txt"), "a\r\n");
    {
      // Plays the last session: loads the settings, puts old.txt into the window's file list and
      // stores both. The block closes the store before the program opens the same file.
      FileHiveStore store(registryFile().toStdString());
      Registry registry(store);
      ConversionSettings settings;
      WindowState window;
      QVERIFY(quorvel::getRegistry(registry, settings, "/", {}, nullptr, &window));
      window.fileList = {pathBytes(QStringLiteral("old.txt"))};
      QVERIFY(quorvel::saveRegistry(registry, settings, nullptr, &window));
    }
    QCOMPARE(runProgram({QStringLiteral("-LFDU"), QStringLiteral("-T-"), path(QStringLiteral("new.txt")),
                         QStringLiteral("-G"), QStringLiteral("-E")}),
             0);
    QCOMPARE(readFile(QStringLiteral("new.txt")), QByteArray("a\n"));
    // The carriage return is still there, so old.txt was not converted along with new.txt.
    QCOMPARE(readFile(QStringLiteral("old.txt")), QByteArray("a\r\n"));
  }

  // As the console program: a failed file or an entry without a match ends
  // the program with status 1.
  void programExitsWithOneWhenAJobWentWrong() {
    writeFile(QStringLiteral("good.txt"), "a\r\n");
    QVERIFY(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo.txt"))).constData(), 0600) == 0);  // cannot be read
    // The two entries fail in different ways: the first exists but its reading fails, the second
    // matches no file. Either has to give status 1.
    for (const QString& entry : {QStringLiteral("fifo.txt"), QStringLiteral("missing.txt")}) {
      QCOMPARE(runProgram({QStringLiteral("-LFDU"), QStringLiteral("-T+"), path(QStringLiteral("good.txt")),
                           path(entry), QStringLiteral("-G"), QStringLiteral("-E")}),
               1);
      // With -T+ the result is looked for in a file of its own beside good.txt, where the runs
      // with -T- are checked in the file itself.
      QCOMPARE(readFile(QStringLiteral("good.txt.qRv")), QByteArray("a\n"));  // the other file is converted
    }
  }
};

QUORVEL_GUI_TEST(StartEndTest)

}  // namespace quorvel

#include "startend_test.moc"
