// Jobs started from the window: Go without filters, a job converting real
// files with its progress window, several jobs, and closing while one runs.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/file_system_testutil.h"
#include "ui/gui_testutil.h"
#include "ui/statusform.h"
#include "ui/window_cascade.h"

namespace quorvel {

class JobsTest : public GuiFixture {
  Q_OBJECT

  // The files of a job that must be held at a point; it outlives the jobs.
  testing::FaultyFileSystem jobFiles_;

  // DOS to Unix line ends in place.
  static ConversionSettings dosToUnix() {
    ConversionSettings s;
    s.enableEOL = true;
    s.convertFrom = ConvertFrom::DOS;
    s.convertTo = ConvertTo::Unix;
    s.testMode = false;
    return s;
  }

 private slots:
  void goWithoutFiltersStartsNothing() {
    openForm();
    ConversionSettings s;
    s.enableEOL = false;
    form().applySettings(s);
    form().testThenAdd(pathBytes(QStringLiteral("*.txt")));
    QTest::mouseClick(child<QPushButton>("beginButton"), Qt::LeftButton);
    QCOMPARE(dialogs_.messages.size(), size_t(1));
    QCOMPARE(dialogs_.messages[0].text, QStringLiteral("No filters specified"));
    QCOMPARE(int(dialogs_.messages[0].icon), int(Dialogs::Icon::Error));
    QCOMPARE(form().threadCount(), 0);
    QVERIFY(form().progressWindows().empty());
  }

  void jobConvertsFilesAndEndsWithOk() {
    writeFile(QStringLiteral("a.txt"), "one\r\ntwo\r\n");
    writeFile(QStringLiteral("b.txt"), "three\r\n");
    writeFile(QStringLiteral("c.dat"), "keep\r\n");
    openForm();
    form().applySettings(dosToUnix());
    form().testThenAdd(pathBytes(QStringLiteral("*.txt")));
    QTest::mouseClick(child<QPushButton>("beginButton"), Qt::LeftButton);
    QCOMPARE(form().threadCount(), 1);
    QCOMPARE(form().progressWindows().size(), size_t(1));
    TTstatusForm* progress = form().progressWindows()[0];
    QVERIFY(progress->isVisible());
    QTRY_VERIFY(progress->isDone());
    QTRY_COMPARE(form().threadCount(), 0);
    QCOMPARE(progress->findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(), QStringLiteral("&OK"));
    QCOMPARE(progress->findChild<QLabel*>(QStringLiteral("processedCount"))->text(), QStringLiteral("2"));
    QCOMPARE(progress->statusText(), QStringLiteral("Complete."));
    QCOMPARE(readFile(QStringLiteral("a.txt")), QByteArray("one\ntwo\n"));
    QCOMPARE(readFile(QStringLiteral("b.txt")), QByteArray("three\n"));
    QCOMPARE(readFile(QStringLiteral("c.dat")), QByteArray("keep\r\n"));
    // The window stays usable: the list is kept for another Go.
    QCOMPARE(form().entries().size(), size_t(1));
    QVERIFY(form().isVisible());
    QCOMPARE(form().exitCode(), 0);
  }

  // An entry without a match and a missing folder are counted in the final
  // status; the bar stays empty when nothing was found, and the program's
  // exit status says that a job went wrong.
  void entriesThatMatchNothingStayVisible() {
    writeFile(QStringLiteral("a.txt"), "x\r\n");
    openForm();
    form().applySettings(dosToUnix());
    const struct {
      std::vector<QString> entries;
      QString status;
      int bar;
    } cases[] = {
        {{QStringLiteral("missing.txt")}, QStringLiteral("Complete. 1 entry matched nothing."), 0},
        {{QStringLiteral("a.txt"), QStringLiteral("missing.txt"), QStringLiteral("nofolder/*.txt")},
         QStringLiteral("Complete. 2 entries matched nothing."), 100},
    };
    for (const auto& c : cases) {
      form().clearFileList();
      for (const QString& entry : c.entries) form().testThenAdd(pathBytes(entry));
      QVERIFY(form().startJob());
      TTstatusForm* progress = form().progressWindows().back();
      QTRY_VERIFY(progress->isDone());
      QTRY_COMPARE(form().threadCount(), 0);
      QCOMPARE(progress->statusText(), c.status);
      QCOMPARE(progress->findChild<QProgressBar*>(QStringLiteral("gauge"))->value(), c.bar);
      QVERIFY(!progress->wentWell());
    }
    QCOMPARE(form().exitCode(), 1);
  }

  void eachGoIsAJobWithItsOwnWindow() {
    writeFile(QStringLiteral("a.txt"), "x\r\n");
    writeFile(QStringLiteral("b.txt"), "y\r\n");
    openForm();
    ConversionSettings s = dosToUnix();
    s.testMode = true;
    form().applySettings(s);
    form().testThenAdd(pathBytes(QStringLiteral("a.txt")));
    form().beginButtonClick();
    form().clearFileList();
    form().testThenAdd(pathBytes(QStringLiteral("b.txt")));
    form().beginButtonClick();
    QCOMPARE(form().progressWindows().size(), size_t(2));
    QVERIFY(form().progressWindows()[0] != form().progressWindows()[1]);
    QTRY_COMPARE(form().threadCount(), 0);
    QCOMPARE(readFile(QStringLiteral("a.txt.qRv")), QByteArray("x\n"));
    QCOMPARE(readFile(QStringLiteral("b.txt.qRv")), QByteArray("y\n"));
    QCOMPARE(readFile(QStringLiteral("a.txt")), QByteArray("x\r\n"));
  }

  // The Details of a real job: each file with its outcome and each entry
  // that found nothing.
  void detailsTellWhatBecameOfEachFile() {
    writeFile(QStringLiteral("a.txt"), "x\r\n");
    writeFile(QStringLiteral("b.txt"), QByteArray(200, '\xff'));
    writeFile(QStringLiteral("c.txt"), "no line end");
    openForm();
    ConversionSettings s = dosToUnix();
    s.skipBinary = SkipBinary::Skip;
    form().applySettings(s);
    for (const char* entry : {"*.txt", "none.doc"}) form().testThenAdd(pathBytes(QString::fromLatin1(entry)));
    QVERIFY(form().startJob());
    TTstatusForm* progress = form().progressWindows()[0];
    QTRY_VERIFY(progress->isDone());
    // Saves end in the background: the order of the lines may vary.
    QStringList details = progress->details();
    details.sort();
    QCOMPARE(details, (QStringList{path(QStringLiteral("a.txt")) + QStringLiteral(": converted"),
                                   path(QStringLiteral("b.txt")) + QStringLiteral(": skipped (a binary file)"),
                                   path(QStringLiteral("c.txt")) + QStringLiteral(": unchanged"),
                                   path(QStringLiteral("none.doc")) + QStringLiteral(": matched nothing")}));
  }

  // Cancel while a large file is in work: the file is left as it was, not
  // counted, and the job ends "Interrupted.".
  void cancelAbandonsTheLargeFileInWork() {
    const QByteArray dos = QByteArray("some text\r\n").repeated(1600000);  // about 17 MB
    writeFile(QStringLiteral("big.txt"), dos);
    // The worker is held halfway through the file until Cancel is pressed:
    // on a fast machine it would otherwise end the file before the window
    // shows its first step.
    std::atomic<bool> cancelled{false};
    jobFiles_.faults.onRead = [&, held = false](uint64_t read) mutable {
      if (held || read < static_cast<uint64_t>(dos.size()) / 2) return;
      held = true;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!cancelled.load() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
    openForm();
    form().setJobFileSystem(&jobFiles_);
    form().applySettings(dosToUnix());
    form().testThenAdd(pathBytes(QStringLiteral("big.txt")));
    QVERIFY(form().startJob());
    TTstatusForm* progress = form().progressWindows()[0];
    auto* gauge = progress->findChild<QProgressBar*>(QStringLiteral("gauge"));
    auto* cancel = progress->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    // The bar moves within the file: Cancel is pressed there.
    int barWhenCancelled = -1;
    connect(gauge, &QProgressBar::valueChanged, this, [&](int value) {
      if (barWhenCancelled >= 0 || value <= 0) return;
      barWhenCancelled = value;
      QTest::mouseClick(cancel, Qt::LeftButton);
      cancelled.store(true);
    });
    QTRY_VERIFY(progress->isDone());
    QTRY_COMPARE(form().threadCount(), 0);
    jobFiles_.faults.onRead = nullptr;
    QVERIFY(cancelled.load());
    QVERIFY(barWhenCancelled > 0 && barWhenCancelled < 100);
    QCOMPARE(progress->statusText(), QStringLiteral("Interrupted."));
    QCOMPARE(progress->findChild<QLabel*>(QStringLiteral("processedCount"))->text(), QStringLiteral("0"));
    QCOMPARE(progress->details(),
             QStringList{path(QStringLiteral("big.txt")) + QStringLiteral(": interrupted, left as it was")});
    QVERIFY(readFile(QStringLiteral("big.txt")) == dos);
    // Neither an output nor a temporary file is left beside it.
    QCOMPARE(QDir(dirPath()).entryList({QStringLiteral("big*"), QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("big.txt")});
  }

  // Each job's window names it and opens a step from the last one shown.
  void progressWindowsAreNumberedAndCascaded() {
    openForm();
    form().applySettings(dosToUnix());
    for (int i = 0; i < 3; ++i) QVERIFY(form().startJob());  // over an empty list
    const std::vector<TTstatusForm*> windows = form().progressWindows();
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(windows[i]->windowTitle(), QStringLiteral("Quorvel: Processing files (%1)").arg(i + 1));
    }
    QCOMPARE(windows[1]->pos(), windows[0]->pos() + QPoint(kCascadeStep, kCascadeStep));
    QCOMPARE(windows[2]->pos(), windows[1]->pos() + QPoint(kCascadeStep, kCascadeStep));
    QTRY_COMPARE(form().threadCount(), 0);
    windows[2]->close();  // the next one steps from the last still shown
    QVERIFY(form().startJob());
    QCOMPARE(form().progressWindows()[3]->pos(), windows[1]->pos() + QPoint(kCascadeStep, kCascadeStep));
  }

  void exitWhenDoneClosesAfterTheLastJob() {
    writeFile(QStringLiteral("a.txt"), "x\r\n");
    openForm();
    form().applySettings(dosToUnix());
    form().setExitWhenDone();
    QSignalSpy closed(&form(), &TmainForm::closed);
    // The first job waits on its question while the second one ends.
    bool startedSecond = false;
    dialogs_.answers = {Answer::Yes};
    dialogs_.onQuestion = [&](const QString&) {
      if (startedSecond) return;
      startedSecond = true;
      form().clearFileList();
      QVERIFY(form().startJob());  // over an empty list: ends at once
      QTRY_VERIFY(form().progressWindows()[1]->isDone());
      QCOMPARE(closed.count(), 0);
    };
    ConversionSettings s = dosToUnix();
    s.promptEachFile = true;
    form().applySettings(s);
    form().testThenAdd(pathBytes(QStringLiteral("a.txt")));
    QVERIFY(form().startJob());
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(readFile(QStringLiteral("a.txt")), QByteArray("x\n"));
  }

  void closingWhileAJobRunsFinishesTheFileAndStoresTheSettings() {
    for (int i = 0; i < 5; ++i) writeFile(QStringLiteral("f%1.txt").arg(i), "line\r\n");
    openForm();
    ConversionSettings s = dosToUnix();
    s.promptEachFile = true;
    form().applySettings(s);
    form().testThenAdd(pathBytes(QStringLiteral("*.txt")));
    dialogs_.answers = {Answer::Yes, Answer::Yes, Answer::Yes, Answer::Yes, Answer::Yes};
    // The window is closed while the first file's question is open; the
    // worker waits for that question, so the window cannot wait for it.
    dialogs_.onQuestion = [this](const QString&) {
      if (dialogs_.questions.size() == 1) form().close();
    };
    QSignalSpy closed(&form(), &TmainForm::closed);
    form().beginButtonClick();
    QTRY_COMPARE(closed.count(), 1);
    TTstatusForm* progress = form().progressWindows()[0];
    QVERIFY(progress->isDone());
    QCOMPARE(progress->statusText(), QStringLiteral("Interrupted."));
    QCOMPARE(form().exitCode(), 1);  // stopped before its end
    QCOMPARE(dialogs_.questions.size(), size_t(1));
    QCOMPARE(readFile(QStringLiteral("f0.txt")), QByteArray("line\n"));  // finished whole
    for (int i = 1; i < 5; ++i) QCOMPARE(readFile(QStringLiteral("f%1.txt").arg(i)), QByteArray("line\r\n"));
    QVERIFY(readFile(QStringLiteral("registry.reg")).contains("\"testMode\"=dword:00000000"));
  }

  void closingMidJobLeavesEveryFileWholeOrUntouched() {
    const QByteArray dos = QByteArray("some text\r\n").repeated(2000);
    const QByteArray unix = QByteArray("some text\n").repeated(2000);
    for (int i = 0; i < 200; ++i) writeFile(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')), dos);
    openForm();
    form().applySettings(dosToUnix());
    form().testThenAdd(pathBytes(QStringLiteral("*.txt")));
    form().beginButtonClick();
    auto* processed = form().progressWindows()[0]->findChild<QLabel*>(QStringLiteral("processedCount"));
    QTRY_VERIFY(processed->text() != QStringLiteral("0"));
    QSignalSpy closed(&form(), &TmainForm::closed);
    form().close();  // from the event loop, while the worker converts
    QCOMPARE(closed.count(), 1);
    int converted = 0;
    for (int i = 0; i < 200; ++i) {
      const QByteArray content = readFile(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')));
      QVERIFY2(content == dos || content == unix, qPrintable(QString::number(i)));
      converted += content == unix;
    }
    QVERIFY(converted >= 1);
    QCOMPARE(form().progressWindows()[0]->findChild<QLabel*>(QStringLiteral("processedCount"))->text(),
             QString::number(converted));
    QVERIFY(QDir(dirPath()).entryList({QStringLiteral("*.tmp*"), QStringLiteral(".*")}, QDir::Files | QDir::Hidden).isEmpty());
  }
};

QUORVEL_GUI_TEST(JobsTest)

}  // namespace quorvel

#include "jobs_test.moc"
