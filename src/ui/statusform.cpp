#include "ui/statusform.h"

#include <QElapsedTimer>
#include <algorithm>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QThread>

#include "ui/FileLbl.h"
#include "ui/job_details.h"
#include "ui_statusform.h"

namespace quorvel {
namespace {

// Only the last failures are kept for the tooltip of the failed counter.
constexpr int kFailuresShown = 20;

// Shown in front of the path of the file in work.
constexpr char kProcessingPrefix[] = "Processing ";

QString fromBytes(const std::string& text) { return QFile::decodeName(QByteArray::fromStdString(text)); }

// The time left is shown once a job has run this long.
constexpr qint64 kTimeLeftAfterMs = 2000;

QString timeLeftText(qint64 ms) {
  const qint64 seconds = (ms + 999) / 1000;
  if (seconds < 60) return QStringLiteral("About %1 s left").arg(seconds);
  return QStringLiteral("About %1 min left").arg((seconds + 59) / 60);
}

qint64 steadyMs() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}

}  // namespace

TTstatusForm::TTstatusForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(new Ui::TTstatusForm),
      statusLabel_(new QLabel(this)) {
  ui->setupUi(this);
  statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusLabel_->setMinimumWidth(1);
  ui->statusBar->addWidget(statusLabel_, 1);
  ui->filename->setFileName("/");
  ui->cancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  connect(ui->cancelButton, &QPushButton::clicked, this, &TTstatusForm::cancelButtonClick);
  ui->detailsButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  connect(ui->detailsButton, &QPushButton::clicked, this, &TTstatusForm::detailsButtonClick);
  setClock(steadyMs);
  ui->cancelButton->setFocus();
  // Centred on the screen when created.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

TTstatusForm::~TTstatusForm() { delete ui; }

void TTstatusForm::setJobNumber(int number) {
  setWindowTitle(QStringLiteral("Quorvel: Processing files (%1)").arg(number));
}

void TTstatusForm::setClock(std::function<qint64()> msNow) {
  clock_ = std::move(msNow);
  startedAt_ = clock_();
}

QString TTstatusForm::statusText() const { return statusLabel_->text(); }

QString TTstatusForm::failureList() const { return failures_.join(QLatin1Char('\n')); }

template <class F>
void TTstatusForm::onWindowThread(F&& f) {
  if (QThread::currentThread() == thread()) {
    f();
  } else {
    QMetaObject::invokeMethod(
        this,
        [this, &f] {
          ++workerCalls_;
          f();
          --workerCalls_;
        },
        Qt::BlockingQueuedConnection);
  }
}

// A job of many small files tells the window four things per file; a worker
// that waited for each of them spent more time waiting than converting.
template <class F>
void TTstatusForm::postToWindow(F f) {
  if (QThread::currentThread() == thread()) return f();
  // A call that waits runs after every call posted before it.
  if (posted_.load() >= kPostedAhead) return onWindowThread(f);
  ++posted_;
  QMetaObject::invokeMethod(
      this,
      [this, f = std::move(f)]() mutable {
        --posted_;
        f();
      },
      Qt::QueuedConnection);
}

// A control is repainted at once, unless more of the worker's calls wait to
// be run: then it is painted once they are, with what the last of them set.
void TTstatusForm::repaintNowOrSoon(QWidget* control) {
  if (posted_.load() == 0) {
    control->repaint();
  } else {
    control->update();
  }
}

void TTstatusForm::showStatus(const std::string& statusText) {
  onWindowThread([this, &statusText] {
    statusLabel_->setText(fromBytes(statusText));
    ui->statusBar->repaint();
  });
}

// The label shows the file in work, from fileStarted; the label is the
// path, so that a long one is shortened with "Processing " kept in front.
void TTstatusForm::fileStarted(const std::string& path, int index, int count) {
  postToWindow([this, path, index, count] {
    fileIndex_ = index;
    fileCount_ = count;
    inWork_.insert(path);
    ui->filename->setPrefix(kProcessingPrefix);
    ui->filename->setFileName(path);
    // Painted by showProgress, which follows at once.
  });
}

// Within a large file the bar moves by its bytes: file `index` of `count`
// is that far through.
void TTstatusForm::showBytes(uint64_t done, uint64_t total) {
  postToWindow([this, done, total] {
    if (total == 0 || fileCount_ <= 0) return;
    const double inFile = static_cast<double>(std::min(done, total)) / static_cast<double>(total);
    showFraction((fileIndex_ + inFile) / fileCount_);
  });
}

// The bar is repainted at once when it changed; a job of many small files
// moves it by one step in hundreds of files.
void TTstatusForm::showFraction(double fraction) {
  const int value = static_cast<int>(fraction * 100);
  bool changed = ui->gauge->value() != value;
  ui->gauge->setValue(value);
  const qint64 elapsed = clock_() - startedAt_;
  if (!done_ && elapsed > kTimeLeftAfterMs && fraction > 0 && fraction < 1) {
    const QString left = timeLeftText(static_cast<qint64>(static_cast<double>(elapsed) * (1 - fraction) / fraction));
    changed = changed || left != ui->gauge->format() || !ui->gauge->isTextVisible();
    ui->gauge->setFormat(left);
    ui->gauge->setTextVisible(true);
  }
  if (changed) repaintNowOrSoon(ui->gauge);
}

void TTstatusForm::fileDone(const std::string& path, FileOutcome outcome, const std::string& reason) {
  postToWindow([this, path, outcome, reason] {
    inWork_.erase(path);
    const QString name = fromBytes(path);
    switch (outcome) {
      case FileOutcome::Converted: addDetail(name + QStringLiteral(": converted")); break;
      case FileOutcome::Unchanged: addDetail(name + QStringLiteral(": unchanged")); break;
      case FileOutcome::Skipped: addDetail(name + QStringLiteral(": skipped (%1)").arg(fromBytes(reason))); break;
      case FileOutcome::Failed: addDetail(name + QStringLiteral(": failed: ") + fromBytes(reason)); break;
    }
  });
}

void TTstatusForm::searchFailed(const std::string& folder, const std::string& reason) {
  onWindowThread([this, &folder, &reason] {
    addDetail(fromBytes(folder) + QStringLiteral(": couldn't search: ") + fromBytes(reason));
  });
}

void TTstatusForm::pathNotFound(const std::string& folder, const std::string& statusText) {
  onWindowThread([this, &folder] {
    ++entriesMissed_;
    addDetail(fromBytes(folder) + QStringLiteral(": folder not found"));
  });
  showStatus(statusText);
}

void TTstatusForm::entryMatchedNothing(const std::string& entry) {
  onWindowThread([this, &entry] {
    ++entriesMissed_;
    addDetail(fromBytes(entry) + QStringLiteral(": matched nothing"));
  });
}

void TTstatusForm::addDetail(const QString& line) {
  details_ << line;
  if (detailsDialog_) detailsDialog_->addLine(line);
}

void TTstatusForm::detailsButtonClick() {
  if (!detailsDialog_) {
    detailsDialog_ = new JobDetailsDialog(windowTitle(), details_, this);
    detailsDialog_->setAttribute(Qt::WA_DeleteOnClose);
  }
  detailsDialog_->show();
  detailsDialog_->raise();
  detailsDialog_->activateWindow();
}

// The end's status text counts what went wrong; the outcome is kept for the
// window's exit status.
void TTstatusForm::jobFinished(const JobEnd& end) {
  onWindowThread([this, &end] {
    finished_ = true;
    end_ = end;
    // A stop abandons the file in work: it is left as it was.
    for (const std::string& path : inWork_) addDetail(fromBytes(path) + QStringLiteral(": interrupted, left as it was"));
    inWork_.clear();
  });
  showStatus(end.statusText);
}

void TTstatusForm::showProgress(const std::string& progressText, int percent) {
  postToWindow([this, empty = progressText.empty(), percent] {
    // Without a progress text no file is in work (a job that found none
    // ends so): the label is emptied. Otherwise it keeps the file's path.
    if (empty) ui->filename->setFileName(std::string());
    repaintNowOrSoon(ui->filename);
    showFraction(percent / 100.0);
  });
}

void TTstatusForm::showSkipped(int skippedFiles) {
  postToWindow([this, skippedFiles] {
    ui->skippedCount->setText(QString::number(skippedFiles));
    repaintNowOrSoon(ui->skippedCount);
  });
}

void TTstatusForm::showProcessed(int processedFiles) {
  postToWindow([this, processedFiles] {
    ui->processedCount->setText(QString::number(processedFiles));
    repaintNowOrSoon(ui->processedCount);
  });
}

void TTstatusForm::showFailed(int failedFiles) {
  postToWindow([this, failedFiles] {
    ui->failedCount->setText(QString::number(failedFiles));
    repaintNowOrSoon(ui->failedCount);
  });
}

void TTstatusForm::reportFailure(const std::string& message) {
  onWindowThread([this, &message] {
    const QString text = fromBytes(message);
    failures_ << text;
    while (failures_.size() > kFailuresShown) failures_.removeFirst();
    ui->failedCount->setToolTip(failureList());
    ui->filesFailedLabel->setToolTip(failureList());
    statusLabel_->setText(text);
    ui->statusBar->repaint();
  });
}

Answer TTstatusForm::askUser(const std::string& question) {
  Answer answer = Answer::Cancel;
  onWindowThread([this, &question, &answer] {
    const QString text = fromBytes(question);
    if (asker_) {
      answer = asker_(this, text);
      return;
    }
    switch (QMessageBox::question(this, QStringLiteral("Quorvel"), text,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
      case QMessageBox::Yes: answer = Answer::Yes; break;
      case QMessageBox::No: answer = Answer::No; break;
      default: answer = Answer::Cancel; break;
    }
  });
  return answer;
}

void TTstatusForm::jobDone() {
  onWindowThread([this] { setDone(); });
}

void TTstatusForm::setDone() {
  if (done_) return;
  done_ = true;
  ui->gauge->setTextVisible(false);
  // Now the OK button: Enter presses it, Escape no longer does.
  ui->cancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  ui->cancelButton->setDefault(true);
  ui->cancelButton->setText(QStringLiteral("&OK"));
}

void TTstatusForm::threadEnded(std::function<void()> threadDone) {
  QMetaObject::invokeMethod(this, [done = std::move(threadDone)] { done(); }, Qt::QueuedConnection);
}

void TTstatusForm::cancelButtonClick() {
  if (!done_) {
    if (requestStop_) requestStop_();
  } else {
    close();
  }
}

void TTstatusForm::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape && !done_) {
    ui->cancelButton->click();
    return;
  }
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && focusWidget() == ui->detailsButton) {
    ui->detailsButton->click();
    return;
  }
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && done_) {
    ui->cancelButton->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace quorvel
