// Writes PNG pictures of the six pages of the main window, of its two menus
// opened, of a progress window, its Details, of three progress windows
// cascaded and of the Preview dialog, as they look at their default size,
// and the program's icon: quorvel_screenshots DIR.
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

#include "config/chain_assembly.h"
#include "job/preview.h"
#include "platform/file_system.h"
#include "ui/app_icon.h"
#include "ui/fake_dialogs.h"
#include "ui/job_details.h"
#include "ui/mainform.h"
#include "ui/preview_dialog.h"
#include "ui/statusform.h"
#include "ui/window_cascade.h"

namespace {

bool savePixmap(const QPixmap& picture, const QDir& dir, const QString& name) {
  const QString file = dir.filePath(name + QStringLiteral(".png"));
  if (!picture.save(file)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

bool save(QWidget* widget, const QDir& dir, const QString& name) {
  QApplication::processEvents();
  return savePixmap(widget->grab(), dir, name);
}

// The window with one of its menus opened over it.
bool saveMenu(QMainWindow* window, const char* menuName, const QDir& dir, const QString& name) {
  auto* menu = window->findChild<QMenu*>(QString::fromLatin1(menuName));
  if (!menu) return false;
  QMenuBar* bar = window->menuBar();
  menu->popup(bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).bottomLeft()));
  QApplication::processEvents();
  QPixmap picture = window->grab();
  {
    QPainter painter(&picture);
    painter.drawPixmap(window->mapFromGlobal(menu->pos()), menu->grab());
  }
  menu->hide();
  return savePixmap(picture, dir, name);
}

// Windows drawn where they stand, each under a plain title bar with its
// caption (the offscreen platform draws no frames).
bool saveCascade(const std::vector<QWidget*>& windows, const QDir& dir, const QString& name) {
  QApplication::processEvents();
  const int titleHeight = windows.front()->fontMetrics().height() + 8;
  QRect all;
  for (QWidget* w : windows) all |= QRect(w->pos() - QPoint(1, titleHeight), w->size() + QSize(2, titleHeight + 1));
  QPixmap picture(all.size() + QSize(8, 8));
  picture.fill(QColor(0x5a, 0x6e, 0x82));
  QPainter painter(&picture);
  for (QWidget* w : windows) {
    const QPoint at = w->pos() - all.topLeft() + QPoint(4, 4);
    const QRect title(at - QPoint(1, titleHeight), QSize(w->width() + 2, titleHeight));
    painter.fillRect(title, QColor(0x30, 0x3c, 0x48));
    painter.setPen(Qt::white);
    painter.drawText(title.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, w->windowTitle());
    painter.drawPixmap(at, w->grab());
    painter.setPen(QColor(0x30, 0x3c, 0x48));
    painter.drawRect(QRect(title.topLeft(), QSize(w->width() + 1, w->height() + titleHeight)));
  }
  painter.end();
  return savePixmap(picture, dir, name);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
  QDir dir;
  if (!dir.mkpath(out)) return 1;
  dir.setPath(out);

  // A registry of its own, so that the pictures show the first-run settings
  // and nothing is stored over the user's.
  QTemporaryDir temp;
  qputenv("QUORVEL_REGISTRY", QFile::encodeName(temp.filePath(QStringLiteral("registry.reg"))));

  quorvel::FakeDialogs dialogs;
  quorvel::TmainForm form(dialogs);
  for (const char* entry : {"/home/user/notes/*.txt", "/home/user/mail/inbox.msg", "/srv/export/report.html"}) {
    form.testThenAdd(entry);
  }
  // Some options set, so that the pictures show dependent controls enabled
  // and the length warning in place.
  quorvel::ConversionSettings settings = form.currentSettings();
  settings.fileSpec = "/home/user/notes/*.*";
  settings.tabsToSpaces = true;
  settings.searchEnable = true;
  settings.searchString = "colour";
  settings.replaceString = "color";
  settings.linePrefix = "> ";
  form.applySettings(settings);
  auto* tabs = form.findChild<QTabWidget*>(QStringLiteral("Tabs"));
  const char* names[] = {"1-files", "2-end-of-lines", "3-translate", "4-remove", "5-search-replace", "6-options"};
  bool ok = true;
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    ok = save(&form, dir, QString::fromLatin1(names[i])) && ok;
  }
  tabs->setCurrentIndex(0);
  ok = saveMenu(&form, "File1", dir, QStringLiteral("9-file-menu")) && ok;
  ok = saveMenu(&form, "Help1", dir, QStringLiteral("10-help-menu")) && ok;

  quorvel::TTstatusForm progress;
  progress.show();
  const std::string file = "/home/user/documents/projects/quorvel/notes/2024/meeting-minutes.txt";
  progress.showStatus("Processing files...");
  progress.fileStarted(file, 6, 15);
  progress.showProgress("Processing " + file, 40);
  progress.showProcessed(12);
  progress.showSkipped(2);
  progress.showFailed(1);
  ok = save(&progress, dir, QStringLiteral("7-progress")) && ok;
  progress.showProgress("Processing " + file, 100);
  progress.jobDone();
  progress.showStatus("Complete.");
  ok = save(&progress, dir, QStringLiteral("8-progress-done")) && ok;

  // The Details of a job with a file of each outcome.
  quorvel::TTstatusForm done;
  done.setJobNumber(1);
  const char* docs = "/home/user/documents/";
  auto at = [&](const char* name) { return std::string(docs) + name; };
  done.fileStarted(at("agenda.txt"), 0, 5);
  done.fileDone(at("agenda.txt"), quorvel::FileOutcome::Converted, "");
  done.fileStarted(at("budget.txt"), 1, 5);
  done.fileDone(at("budget.txt"), quorvel::FileOutcome::Unchanged, "");
  done.fileStarted(at("logo.txt"), 2, 5);
  done.fileDone(at("logo.txt"), quorvel::FileOutcome::Skipped, "a binary file");
  done.fileStarted(at("minutes.txt"), 3, 5);
  done.fileDone(at("minutes.txt"), quorvel::FileOutcome::Failed, "Permission denied");
  done.fileStarted(at("notes.txt"), 4, 5);
  done.fileDone(at("notes.txt"), quorvel::FileOutcome::Converted, "");
  done.entryMatchedNothing(at("*.md"));
  done.show();
  done.detailsButtonClick();
  ok = save(done.detailsDialog(), dir, QStringLiteral("11-details")) && ok;
  done.detailsDialog()->close();

  // Three jobs at once, each window a step from the last.
  std::vector<std::unique_ptr<quorvel::TTstatusForm>> jobs;
  std::vector<QWidget*> shown;
  const QRect area(0, 0, 1280, 800);
  for (int i = 0; i < 3; ++i) {
    auto job = std::make_unique<quorvel::TTstatusForm>();
    job->setJobNumber(i + 1);
    job->move(i == 0 ? QPoint(40, 40) : quorvel::cascadedPosition(jobs.back()->pos(), job->size(), area));
    job->show();
    const std::string name = at(i == 0 ? "notes/minutes.txt" : i == 1 ? "mail/inbox.msg" : "export/report.html");
    job->fileStarted(name, i, 4);
    job->showProgress("Processing " + name, 20 + 25 * i);
    job->showProcessed(3 * i + 1);
    shown.push_back(job.get());
    jobs.push_back(std::move(job));
  }
  ok = saveCascade(shown, dir, QStringLiteral("12-cascaded-progress")) && ok;

  // The Preview of a small note with the options above.
  const QString sample = temp.filePath(QStringLiteral("colour-notes.txt"));
  {
    QFile f(sample);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write("Colour notes\n\nThe colour of the sky:\tblue\nA plain line\n");
  }
  quorvel::FilterChain chain = quorvel::create_filters(form.currentSettings());
  quorvel::Result<quorvel::PreviewText> text =
      quorvel::previewFile(*quorvel::DefaultFileSystem(), QFile::encodeName(sample).toStdString(), chain.head());
  if (!text.ok()) return 1;
  quorvel::PreviewDialog preview(&form);
  preview.showPreview(QStringLiteral("/home/user/notes/colour-notes.txt"), text.value());
  preview.show();
  ok = save(&preview, dir, QStringLiteral("13-preview")) && ok;

  // The program's icon, as a desktop menu draws it.
  const QString iconFile = dir.filePath(QStringLiteral("icon.png"));
  if (quorvel::quorvelIcon().pixmap(QSize(128, 128)).save(iconFile)) {
    std::printf("%s\n", qPrintable(iconFile));
  } else {
    std::fprintf(stderr, "cannot write %s (is Qt's SVG plugin installed?)\n", qPrintable(iconFile));
    ok = false;
  }
  return ok ? 0 : 1;
}
