// The progress window: its controls, the Cancel/OK button, the file label,
// and the job view whose calls run on the window thread, the worker waiting
// for those that answer or end something.
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <thread>

#include "ui/FileLbl.h"
#include "ui/gui_testutil.h"
#include "ui/job_details.h"
#include "ui/statusform.h"
#include "ui/window_cascade.h"

namespace quorvel {

class StatusFormTest : public GuiFixture {
  Q_OBJECT

  static QString text(TTstatusForm& f, const char* label) {
    return f.findChild<QLabel*>(QString::fromLatin1(label))->text();
  }
  static QPushButton* button(TTstatusForm& f) { return f.findChild<QPushButton*>(QStringLiteral("cancelButton")); }

 private slots:
  void startsAsTheJobBegins() {
    TTstatusForm f;
    f.show();
    QCOMPARE(f.windowTitle(), QStringLiteral("Quorvel: Processing files..."));
    QCOMPARE(button(f)->text(), QStringLiteral("&Cancel"));
    QCOMPARE(text(f, "filesProcessedLabel"), QStringLiteral("Files processed:"));
    QCOMPARE(text(f, "binaryFilesSkippedLabel"), QStringLiteral("Binary files skipped: "));
    QCOMPARE(text(f, "filesFailedLabel"), QStringLiteral("Files failed:"));
    for (const char* count : {"processedCount", "skippedCount", "failedCount"}) QCOMPARE(text(f, count), QStringLiteral("0"));
    QCOMPARE(f.findChild<TFileLabel*>(QStringLiteral("filename"))->FileName(), std::string("/"));
    QCOMPARE(f.findChild<QProgressBar*>(QStringLiteral("gauge"))->maximum(), 100);
    QVERIFY(!(f.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
  }

  void workerCallsRunOnTheWindowThreadWhileItWaits() {
    TTstatusForm f;
    f.show();
    QThread* windowThread = QThread::currentThread();
    std::atomic<bool> askedOnWindowThread{false};
    f.setAsker([&](QWidget* parent, const QString& question) {
      askedOnWindowThread = QThread::currentThread() == windowThread && parent == &f &&
                            question == QStringLiteral("/x/a.txt\r\n\r\nProcess this file?");
      return Answer::No;
    });
    std::atomic<bool> finished{false};
    Answer answer = Answer::Yes;
    std::string seenStatus;
    std::thread worker([&] {
      f.showStatus("Processing files...");
      f.fileStarted("/x/a.txt", 1, 3);
      f.showProgress("Processing /x/a.txt", 33);
      f.showProcessed(4);
      f.showSkipped(2);
      f.showFailed(1);
      f.reportFailure("/x/b.txt: Permission denied");
      answer = f.askUser("/x/a.txt\r\n\r\nProcess this file?");
      // Each call has run by the time it returns.
      seenStatus = f.statusText().toStdString();
      f.jobDone();
      finished = true;
    });
    QTRY_VERIFY(finished.load());
    worker.join();
    QVERIFY(askedOnWindowThread.load());
    QCOMPARE(int(answer), int(Answer::No));
    QCOMPARE(seenStatus, std::string("/x/b.txt: Permission denied"));
    QCOMPARE(text(f, "processedCount"), QStringLiteral("4"));
    QCOMPARE(text(f, "skippedCount"), QStringLiteral("2"));
    QCOMPARE(text(f, "failedCount"), QStringLiteral("1"));
    QVERIFY(f.findChild<QLabel*>(QStringLiteral("failedCount"))->toolTip().contains(QStringLiteral("/x/b.txt")));
    QCOMPARE(f.findChild<QProgressBar*>(QStringLiteral("gauge"))->value(), 33);
    TFileLabel* label = f.findChild<TFileLabel*>(QStringLiteral("filename"));
    QCOMPARE(label->FileName(), std::string("/x/a.txt"));
    QCOMPARE(label->text(), QStringLiteral("Processing /x/a.txt"));
    QCOMPARE(button(f)->text(), QStringLiteral("&OK"));
  }

  // Calls that answer nothing do not hold the worker while the window is
  // busy, up to a bound; they run in the order made, before any later call
  // that waits.
  void callsThatAnswerNothingGoAheadOfTheWindow() {
    TTstatusForm f;
    f.show();
    std::atomic<int> made{0};
    std::atomic<bool> finished{false};
    std::string seenCount;
    std::thread worker([&] {
      for (int i = 1; i <= 3 * TTstatusForm::kPostedAhead; ++i) {
        f.fileStarted("/x/" + std::to_string(i), i - 1, 3 * TTstatusForm::kPostedAhead);
        f.showProcessed(i);
        ++made;
      }
      f.showStatus("Complete.");
      seenCount = f.findChild<QLabel*>(QStringLiteral("processedCount"))->text().toStdString();
      f.jobDone();
      finished = true;
    });
    // The window thread runs no event meanwhile: the worker gets as far as
    // the bound lets it, and waits there.
    for (int i = 0; i < 500 && made.load() < TTstatusForm::kPostedAhead / 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QCOMPARE(made.load(), TTstatusForm::kPostedAhead / 2);
    QTRY_VERIFY(finished.load());
    worker.join();
    QCOMPARE(seenCount, std::to_string(3 * TTstatusForm::kPostedAhead));
    QCOMPARE(f.findChild<TFileLabel*>(QStringLiteral("filename"))->FileName(),
             "/x/" + std::to_string(3 * TTstatusForm::kPostedAhead));
  }

  // The label is given the path; "Processing " stays in front of it whole
  // when the path is shortened, and only a job over no files empties it.
  void theLabelShowsTheFileInWork() {
    TTstatusForm f;
    f.show();
    TFileLabel* label = f.findChild<TFileLabel*>(QStringLiteral("filename"));
    QCOMPARE(label->text(), QStringLiteral("/"));
    const QFontMetrics metrics(label->font());
    label->setFixedWidth(metrics.horizontalAdvance(QStringLiteral("Processing /.../docs/a.txt")) + 2);
    f.layout()->activate();
    f.fileStarted("/home/u/docs/a.txt", 0, 2);
    f.showProgress("Processing /home/u/docs/a.txt", 0);
    QCOMPARE(label->text(), QStringLiteral("Processing /.../docs/a.txt"));
    f.showProgress("Processing /home/u/docs/a.txt", 100);  // the job's end keeps the last file
    QCOMPARE(label->text(), QStringLiteral("Processing /.../docs/a.txt"));

    TTstatusForm empty;
    empty.showProgress(std::string(), 100);
    QCOMPARE(empty.findChild<TFileLabel*>(QStringLiteral("filename"))->text(), QString());
    QCOMPARE(empty.findChild<QProgressBar*>(QStringLiteral("gauge"))->value(), 100);
  }

  void callsFromTheWindowThreadRunAtOnce() {
    TTstatusForm f;
    f.showStatus("Complete.");
    QCOMPARE(f.statusText(), QStringLiteral("Complete."));
  }

  void threadEndedQueuesTheHandlerWithoutWaiting() {
    TTstatusForm f;
    QThread* windowThread = QThread::currentThread();
    std::atomic<int> ran{0};
    std::atomic<bool> onWindowThread{false};
    std::thread worker([&] {
      f.threadEnded([&] {
        onWindowThread = QThread::currentThread() == windowThread;
        ++ran;
      });
    });
    worker.join();  // returned without the window thread having run anything
    QCOMPARE(ran.load(), 0);
    QTRY_COMPARE(ran.load(), 1);
    QVERIFY(onWindowThread.load());
  }

  // Every file and entry gets a line with what became of it; the dialog
  // shows them, follows the job while open and copies its text whole.
  void detailsListEveryFileAndEntry() {
    TTstatusForm f;
    f.setJobNumber(2);
    QCOMPARE(f.windowTitle(), QStringLiteral("Quorvel: Processing files (2)"));
    f.show();
    f.fileStarted("/x/a.txt", 0, 4);
    f.fileDone("/x/a.txt", FileOutcome::Converted, "");
    f.fileDone("/x/same.txt", FileOutcome::Unchanged, "");
    f.fileStarted("/x/b.bin", 1, 4);
    f.fileDone("/x/b.bin", FileOutcome::Skipped, "a binary file");
    f.fileStarted("/x/c.txt", 2, 4);
    f.fileDone("/x/c.txt", FileOutcome::Failed, "Permission denied");
    f.entryMatchedNothing("/x/*.doc");
    f.pathNotFound("/nowhere/", "Path was not found: /nowhere/");
    f.searchFailed("/x/locked/", "Permission denied");
    QVERIFY(!f.detailsDialog());
    QPushButton* details = f.findChild<QPushButton*>(QStringLiteral("detailsButton"));
    QCOMPARE(details->text(), QStringLiteral("&Details"));
    // Enter on the focused button opens it, as a click does.
    details->setFocus();
    QTest::keyClick(details, Qt::Key_Return);
    JobDetailsDialog* dialog = f.detailsDialog();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Quorvel: Processing files (2) - Details"));
    f.fileStarted("/x/d.txt", 3, 4);  // in work when the job is stopped
    f.jobFinished(JobEnd{.files = 4, .processed = 1, .skipped = 1, .failed = 2, .interrupted = true,
                         .statusText = "Interrupted. 2 files failed."});
    const QStringList expected = {
        QStringLiteral("/x/a.txt: converted"),
        QStringLiteral("/x/same.txt: unchanged"),
        QStringLiteral("/x/b.bin: skipped (a binary file)"),
        QStringLiteral("/x/c.txt: failed: Permission denied"),
        QStringLiteral("/x/*.doc: matched nothing"),
        QStringLiteral("/nowhere/: folder not found"),
        QStringLiteral("/x/locked/: couldn't search: Permission denied"),
        QStringLiteral("/x/d.txt: interrupted, left as it was"),
    };
    QCOMPARE(f.details(), expected);
    QCOMPARE(dialog->text(), expected.join(QLatin1Char('\n')));
    auto* text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("detailsText"));
    QVERIFY(text->isReadOnly());
    QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("copyAllButton")), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), expected.join(QLatin1Char('\n')));
  }

  // The bar moves by bytes within a file; the time left shows once the job
  // has run for two seconds, and goes when it is done.
  void barMovesByBytesAndShowsTheTimeLeft() {
    TTstatusForm f;
    qint64 now = 0;
    f.setClock([&] { return now; });
    auto* gauge = f.findChild<QProgressBar*>(QStringLiteral("gauge"));
    const struct {
      qint64 at;
      int index;
      uint64_t done, total;
      int bar;
      QString timeLeft;  // empty: no text shown
    } steps[] = {
        {500, 0, 50, 100, 25, QString()},  // file 1 of 2 half read
        {1900, 0, 100, 200, 25, QString()},
        {3000, 1, 0, 100, 50, QStringLiteral("About 3 s left")},
        {3000, 1, 100, 0, 50, QStringLiteral("About 3 s left")},  // no size: the bar stays
        {300000, 1, 60, 100, 80, QStringLiteral("About 2 min left")},
    };
    for (const auto& step : steps) {
      now = step.at;
      f.fileStarted("/x/big.txt", step.index, 2);
      f.showBytes(step.done, step.total);
      QCOMPARE(gauge->value(), step.bar);
      QCOMPARE(gauge->isTextVisible(), !step.timeLeft.isEmpty());
      if (!step.timeLeft.isEmpty()) QCOMPARE(gauge->format(), step.timeLeft);
    }
    f.jobDone();
    QVERIFY(!gauge->isTextVisible());
  }

  void windowsCascadeInsideTheScreen() {
    const QRect area(0, 0, 800, 600);
    const QSize size(300, 200);
    QCOMPARE(cascadedPosition(QPoint(250, 200), size, area), QPoint(250 + kCascadeStep, 200 + kCascadeStep));
    QCOMPARE(cascadedPosition(QPoint(480, 200), size, area), QPoint(kCascadeStep, kCascadeStep));
    QCOMPARE(cascadedPosition(QPoint(250, 390), size, area), QPoint(kCascadeStep, kCascadeStep));
  }

  void cancelRequestsTheStopThenOkCloses() {
    TTstatusForm f;
    int stops = 0;
    f.setJob([&] { ++stops; });
    f.show();
    QTest::mouseClick(button(f), Qt::LeftButton);
    QCOMPARE(stops, 1);
    QVERIFY(f.isVisible());
    // Keys go to the button, which has the focus, and on to the window.
    QTest::keyClick(button(f), Qt::Key_Return);  // not the default button yet
    QCOMPARE(stops, 1);
    QTest::keyClick(button(f), Qt::Key_Escape);
    QCOMPARE(stops, 2);
    f.jobDone();
    f.jobDone();  // a second call changes nothing
    QCOMPARE(button(f)->text(), QStringLiteral("&OK"));
    QVERIFY(f.isDone());
    QTest::keyClick(button(f), Qt::Key_Escape);  // no longer presses the button
    QVERIFY(f.isVisible());
    QCOMPARE(stops, 2);
    QTest::keyClick(button(f), Qt::Key_Return);
    QVERIFY(!f.isVisible());
    QCOMPARE(stops, 2);
  }
};

QUORVEL_GUI_TEST(StatusFormTest)

}  // namespace quorvel

#include "statusform_test.moc"
