/*
 * Runs the main window: it gathers file entries in one list, turns the controls into settings and
 * starts conversion jobs from both. Entries from the text field, dialogs, drops, list files and
 * the stored state pass through testThenAdd and are read back by entries(). Go takes a snapshot of
 * settings and entries, and the job then works on that copy with its own window and worker.
 * Closing asks the workers to stop, keeps serving their window calls until they have ended, and
 * then stores the settings. The flags closing_, destroyed_ and registryRemoved_ keep these closing
 * steps from running twice or undoing one another.
 */
#include "ui/mainform.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

#include "config/chain_assembly.h"
#include "config/list_file.h"
#include "config/settings_store.h"
#include "install/help_folder.h"
#include "install/uninstall.h"
#include "job/preview.h"
#include "job/processing_thread.h"
#include "platform/executable_path.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/hive_file_store.h"
#include "platform/launcher.h"
#include "ui/ShellExc.h"
#include "ui/app_icon.h"
#include "ui/preview_dialog.h"
#include "ui/radio_group.h"
#include "ui/statusform.h"
#include "ui/text_viewer.h"
#include "ui/setting_controls.h"
#include "ui/text_bytes.h"
#include "ui/window_cascade.h"
#include "ui_mainform.h"

namespace quorvel {
namespace {

const char* const kFileTypes = "All files (*.*);;Text files (*.txt);;HTML files (*.html)";
const char* const kStandardPrompt =
    "Build a file list using drag and drop, Browse (using a dialog) or Add (enter wildcards in "
    "text field)";

// The entry's own bytes ride along with its item, so that names the codec
// cannot show come back exactly as they were added.
constexpr int kEntryRole = Qt::UserRole;

// Counts code points, not UTF-16 units: an emoji outside the basic plane takes two units in a
// QString but counts as 1 here.
int characterCount(const QString& text) { return static_cast<int>(text.toUcs4().size()); }

}  // namespace

// One job's window and worker. The worker holds a pointer to the window, so thread is declared
// after form: members are destroyed in reverse order, and the worker goes first. A Job stays in
// jobs_ after it has ended, which keeps the raw pointers in its callbacks valid, but its thread is
// then released, so code that uses thread must test it for null.
struct TmainForm::Job {
  std::unique_ptr<TTstatusForm> form;
  std::unique_ptr<ProcessingThread> thread;
  bool ended = false;
};

// The order matters here: controls_ needs the widgets of setupUi, the connections need controls_,
// and FormCreate comes last because it fills the controls from the registry and shows the window
// at its stored place.
TmainForm::TmainForm(Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), ui(new Ui::TmainForm), dialogs_(dialogs) {
  ui->setupUi(this);
  setWindowIcon(quorvelIcon());
  // The character sets are stored by the names their items show, but for
  // these; the BOM choices by a word, keeping as the file had it by none.
  for (QComboBox* sets : {ui->fromCharset, ui->toCharset}) {
    // Starts at 1 because the first item stands for no conversion and gets an empty string below.
    for (int i = 1; i < sets->count(); ++i) sets->setItemData(i, sets->itemText(i));
    sets->setItemData(0, QString());
  }
  // This replaces the name the loop gave the last item, so it must follow the loop, and Auto must
  // stay the last item of the list. fromCharsetChange compares with this same word.
  ui->fromCharset->setItemData(ui->fromCharset->count() - 1, QStringLiteral("auto"));
  ui->byteOrderMark->setItemData(0, QString());
  ui->byteOrderMark->setItemData(1, QStringLiteral("remove"));
  ui->byteOrderMark->setItemData(2, QStringLiteral("add"));
  controls_ = std::make_unique<SettingControls>(this);
  convertFrom_ = controls_->radioGroup("convertFrom");
  statusLabel_ = new QLabel(this);
  statusLabel_->setObjectName(QStringLiteral("statusText"));
  // A long status text is cut, it does not widen the window.
  statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusLabel_->setMinimumWidth(1);
  ui->statusBar->addWidget(statusLabel_, 1);

  ui->beginButton->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  ui->loadFromFileButton->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  ui->saveToFileButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  ui->SendEmail1->setText(QStringLiteral("&Send Email to ") + QLatin1String(help::kContact));

  connect(ui->addButton, &QPushButton::clicked, this, &TmainForm::addButtonClick);
  connect(ui->browseButton, &QPushButton::clicked, this, &TmainForm::browseButtonClick);
  connect(ui->deleteButton, &QPushButton::clicked, this, &TmainForm::deleteButtonClick);
  connect(ui->viewButton, &QPushButton::clicked, this, &TmainForm::viewButtonClick);
  connect(ui->previewButton, &QPushButton::clicked, this, &TmainForm::previewButtonClick);
  connect(ui->clearAllButton, &QPushButton::clicked, this, &TmainForm::clearAllButtonClick);
  connect(ui->loadFromFileButton, &QToolButton::clicked, this, &TmainForm::loadFromFileButtonClick);
  connect(ui->saveToFileButton, &QToolButton::clicked, this, &TmainForm::saveToFileButtonClick);
  connect(ui->beginButton, &QPushButton::clicked, this, &TmainForm::beginButtonClick);
  // The selection is copied to the entry field first; then the buttons that need a selection are
  // switched.
  connect(ui->fileList, &QListWidget::itemSelectionChanged, this, [this] {
    fileListClick();
    checkButtonsEnableStatus();
  });
  connect(ui->fileList, &QListWidget::itemClicked, this, &TmainForm::copyClickedEntry);

  connect(ui->convertLineFeeds, &QCheckBox::toggled, this, &TmainForm::convertLineFeedsClick);
  connect(convertFrom_, &RadioGroup::clicked, this, &TmainForm::convertFromClick);
  connect(ui->searchReplaceEnabled, &QCheckBox::toggled, this, &TmainForm::searchReplaceEnabledClick);
  connect(ui->tabsToSpaces, &QCheckBox::toggled, this, &TmainForm::tabsToSpacesClick);
  connect(ui->fromCharset, &QComboBox::currentIndexChanged, this, &TmainForm::fromCharsetChange);
  connect(ui->searchString, &QLineEdit::textChanged, this, &TmainForm::searchStringChange);
  connect(ui->replaceString, &QLineEdit::textChanged, this, &TmainForm::replaceStringChange);
  connect(ui->prevButton, &QPushButton::clicked, this, &TmainForm::prevButtonClick);
  connect(ui->nextButton, &QPushButton::clicked, this, &TmainForm::nextButtonClick);
  connect(ui->Tabs, &QTabWidget::currentChanged, this, &TmainForm::TabsChange);

  connect(ui->Exit1, &QAction::triggered, this, &TmainForm::Exit1Click);
  connect(ui->Usermanual1, &QAction::triggered, this, &TmainForm::Usermanual1Click);
  connect(ui->WhatsNew1, &QAction::triggered, this, &TmainForm::WhatsNew1Click);
  connect(ui->LicenceAgreement1, &QAction::triggered, this, &TmainForm::LicenceAgreement1Click);
  connect(ui->OtherProducts1, &QAction::triggered, this, &TmainForm::OtherProducts1Click);
  connect(ui->QuorvelHomePage1, &QAction::triggered, this, &TmainForm::QuorvelHomePage1Click);
  connect(ui->TolvaneSoftwareontheWeb1, &QAction::triggered, this,
          &TmainForm::TolvaneSoftwareontheWeb1Click);
  connect(ui->SendEmail1, &QAction::triggered, this, &TmainForm::SendEmail1Click);
  connect(ui->About1, &QAction::triggered, this, &TmainForm::About1Click);

  // About 472 x 337, wider where the desktop's font needs room for every
  // tab and for the standard prompt.
  const int tabsWidth = ui->Tabs->tabBar()->sizeHint().width() + 24;
  const int promptWidth = statusLabel_->fontMetrics().horizontalAdvance(QString::fromLatin1(kStandardPrompt)) + 24;
  // The widest need wins: with a form width of 472, tabs needing 430 and a prompt needing 610, the
  // window becomes 610 wide. The height grows only if the layout's minimum is larger.
  resize(std::max({width(), tabsWidth, promptWidth}), std::max(height(), minimumSizeHint().height()));
  // Opens in the middle of the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  rebuildRecentMenu();
  FormCreate();
}

// A window destroyed without having been closed still stops its jobs and stores its settings.
// closing_ is set first so that the last job to end does not call close() on a window that is
// being destroyed.
TmainForm::~TmainForm() {
  if (!destroyed_) {
    closing_ = true;
    stopAllJobs();
    FormDestroy();
  }
  // The workers are joined before their windows go. The widgets are deleted last, since
  // FormDestroy above still reads the list and the controls.
  for (auto& job : jobs_) job->thread.reset();  // joins
  jobs_.clear();
  delete ui;
}

// ---- start and end ----------------------------------------------------------

void TmainForm::FormCreate() {
  threadCount_ = 0;
  exitWhenDone_ = false;
  // The store comes before the calls below, since they build their Registry on it.
  hive_ = std::make_unique<FileHiveStore>(FileHiveStore::defaultPath());
  createUninstallRegistryEntry();
  // Read before show(), so that the window appears at its stored place and does not jump there.
  getRegistry();
  show();
  repaint();
  statusBarStandardText();
  setAcceptDrops(true);
  // The filter sits on the application because keys and drops go to the child widget under them,
  // not to the window. eventFilter picks out the events of this window.
  qApp->installEventFilter(this);
  checkButtonsEnableStatus();
  // The handlers are called by hand because toggled and currentIndexChanged fire on a change only.
  // Where a stored value equals the start value, no signal would set the dependent controls.
  convertLineFeedsClick();
  searchReplaceEnabledClick();
  tabsToSpacesClick();
  fromCharsetChange();
  TabsChange();
}

void TmainForm::FormDestroy() {
  // Both closeEvent and the destructor lead here; the second call does nothing.
  if (destroyed_) return;
  destroyed_ = true;
  qApp->removeEventFilter(this);
  setAcceptDrops(false);
  // After an uninstall, saving would put back the data that was just removed.
  if (!registryRemoved_) saveRegistry();
}

void TmainForm::createUninstallRegistryEntry() {
  Registry registry(*hive_);
  // The namespace is spelled out because this method has the same name and would hide the free
  // function.
  quorvel::createUninstallRegistryEntry(registry, executablePath());
}

void TmainForm::getRegistry() {
  Registry registry(*hive_);
  ConversionSettings settings = currentSettings();
  WindowState window;
  // When the key cannot be opened the controls keep their start values.
  if (quorvel::getRegistry(registry, settings, DefaultFileSystem()->CurrentDirectory(), {}, &loadedSettings_,
                           &window)) {
    applySettings(settings);
    restoreWindowState(window);
  }
}

void TmainForm::saveRegistry() {
  Registry registry(*hive_);
  const WindowState window = windowState();
  // loadedSettings_ was handed to getRegistry at the start and is passed on here, so the save has
  // what that read left in it.
  quorvel::saveRegistry(registry, currentSettings(), &loadedSettings_, &window);
}

// The steps are passed in as callbacks: removing the data, asking the question and showing a
// message. If nothing was removed the program goes on as before; otherwise the window is told to
// close without saving.
void TmainForm::confirmUninstall(const std::string& productName) {
  const bool removed = quorvel::confirmUninstall(
      productName,
      [this] {
        Registry registry(*hive_);
        removeRegistryData(registry);
      },
      [this](const std::string& question) {
        // No and Cancel both count as a refusal.
        return dialogs_.askYesNoCancel(this, Dialogs::Icon::Warning, fromTextBytes(question)) ==
               Answer::Yes;
      },
      [this](const std::string& message) {
        dialogs_.showMessage(this, Dialogs::Icon::None, fromNameBytes(message));
      },
      DirectoryPart(executablePath()));
  if (!removed) return;
  registryRemoved_ = true;
  // The request takes effect once the event loop runs.
  quitRequested_ = true;
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// A close request has three outcomes. While an earlier close is waiting for the jobs it is
// ignored; inside a worker's window call it is put off; otherwise the jobs are stopped, the
// settings are stored and closed is emitted.
void TmainForm::closeEvent(QCloseEvent* event) {
  if (closing_) {
    // Already waiting for the jobs to end.
    event->ignore();
    return;
  }
  for (const auto& job : jobs_) {
    if (!job->ended && job->form->inWorkerCall()) {
      // Closed from inside a job's window call (its question, say): that
      // worker cannot end before the call returns, so stop the jobs now and
      // close once it has.
      for (auto& j : jobs_) {
        if (!j->ended && j->thread) j->thread->requestStop();
      }
      event->ignore();
      // The retry comes through closeEvent again and is put off again as long as the call is still
      // open. closing_ is not set yet, or the retry would be ignored.
      QTimer::singleShot(10, this, &QWidget::close);
      return;
    }
  }
  // Set before the wait, because stopAllJobs runs an event loop in which another close request or
  // the end of the last job can arrive.
  closing_ = true;
  stopAllJobs();
  FormDestroy();
  event->accept();
  // Emitted last, so a listener finds the jobs ended and the settings stored.
  emit closed();
}

// Asks the running jobs to stop and returns once each has reported its end and its thread is
// released. It must run on the window's thread, since it serves the workers' calls from there.
void TmainForm::stopAllJobs() {
  auto running = [this] {
    for (const auto& job : jobs_) {
      if (!job->ended) return true;
    }
    return false;
  };
  if (!running()) return;
  // The requests go to all jobs before the wait begins, so the jobs finish their current files
  // side by side and not one after another.
  for (auto& job : jobs_) {
    if (!job->ended && job->thread) job->thread->requestStop();
  }
  statusBarText(QStringLiteral("Waiting for the running jobs to finish their current file..."));
  // The workers may be waiting for a window call: keep serving them until
  // each has reported its end.
  while (running()) {
    // Each pass handles events for about 20 ms and then looks again. User input is held back, so
    // no click can start another job during the wait.
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  // jobEnded may have left a timer that resets the same pointer later; a reset of an empty pointer
  // does nothing.
  for (auto& job : jobs_) job->thread.reset();
}

// ---- status bar and file list -------------------------------------------------

void TmainForm::statusBarText(const std::string& text) { statusBarText(fromNameBytes(text)); }

void TmainForm::statusBarText(const QString& text) {
  statusLabel_->setText(text);
  // Draws the text at once. Callers often go on with work that keeps the event loop from running,
  // and the text would otherwise appear after that work.
  statusLabel_->repaint();
}

QString TmainForm::statusText() const { return statusLabel_->text(); }

void TmainForm::statusBarStandardText() { statusBarText(QString::fromLatin1(kStandardPrompt)); }

void TmainForm::testThenAdd(const std::string& entry) {
  // The entry is taken as it is, without a look at the disk or at the entries already there. A
  // pattern that matches nothing shows up when the job runs.
  auto* item = new QListWidgetItem(fromNameBytes(entry));
  item->setData(kEntryRole, QByteArray::fromStdString(entry));
  ui->fileList->addItem(item);
  checkButtonsEnableStatus();
  statusBarStandardText();
}

std::vector<std::string> TmainForm::entries() const {
  std::vector<std::string> list;
  list.reserve(static_cast<size_t>(ui->fileList->count()));
  for (int i = 0; i < ui->fileList->count(); ++i) {
    // Reads the stored bytes and not the item's text, which may have lost what the codec could not
    // show.
    list.push_back(ui->fileList->item(i)->data(kEntryRole).toByteArray().toStdString());
  }
  return list;
}

// The entries reach the window through the reference passed to processListFile. A file that opened
// is remembered under Recent even if reading it broke off. One that did not open sets
// listFileFailed_ and brings no message from here.
void TmainForm::processFile(const std::string& listFileName) {
  const ListFileRead read = processListFile(*this, listFileName);
  if (read.opened.ok()) rememberListFile(listFileName);
  // As the console program: a run over a list that was not there went wrong.
  if (!read.opened.ok()) listFileFailed_ = true;
  // A file that opened but could not be read to its end keeps what was
  // added and says why.
  if (read.opened.ok() && !read.complete.ok()) {
    dialogs_.showMessage(this, Dialogs::Icon::Error, fromNameBytes(read.complete.message()));
  }
}

void TmainForm::checkButtonsEnableStatus() {
  // Switching a button sends events, which pass through eventFilter and from there back to this
  // method. The flag ends that circle at the first step. After FormDestroy the buttons are left
  // alone.
  if (inButtonRule_ || destroyed_) return;
  inButtonRule_ = true;
  const bool any = ui->fileList->count() > 0;
  const bool selected = any && !ui->fileList->selectedItems().isEmpty();
  ui->clearAllButton->setEnabled(any);
  ui->beginButton->setEnabled(any);
  ui->deleteButton->setEnabled(selected);
  ui->viewButton->setEnabled(selected);
  ui->previewButton->setEnabled(selected);
  inButtonRule_ = false;
}

// An empty entry field adds nothing (the command line may still add an
// empty entry).
void TmainForm::addButtonClick() {
  if (ui->newFile->text().isEmpty()) return;
  testThenAdd(nameBytes(ui->newFile->text()));
}

void TmainForm::browseButtonClick() {
  const QStringList files = dialogs_.getOpenFileNames(this, QStringLiteral("Files to convert"),
                                                      QString::fromLatin1(kFileTypes));
  // Made absolute, so that an entry does not depend on the current directory.
  for (const QString& file : files) testThenAdd(nameBytes(QFileInfo(file).absoluteFilePath()));
}

void TmainForm::deleteButtonClick() { deleteAction(); }

void TmainForm::deleteAction() {
  bool deleted = false;
  // Goes from the end because taking a row moves those after it up. With rows 1 and 3 selected,
  // row 3 goes first and row 1 is still row 1.
  for (int i = ui->fileList->count() - 1; i >= 0; --i) {
    if (ui->fileList->item(i)->isSelected()) {
      // takeItem hands the item over to the caller, so it must be deleted here.
      delete ui->fileList->takeItem(i);
      deleted = true;
    }
  }
  if (deleted) {
    checkButtonsEnableStatus();
    statusBarStandardText();
  } else {
    statusBarText(QStringLiteral("No items selected for deletion"));
  }
}

void TmainForm::viewButtonClick() {
  bool any = false;
  for (int i = 0; i < ui->fileList->count(); ++i) {
    QListWidgetItem* item = ui->fileList->item(i);
    if (!item->isSelected()) continue;
    any = true;
    // Failures are not reported for viewing; without an opener the file is
    // shown in the program's own viewer.
    const std::string file = item->data(kEntryRole).toByteArray().toStdString();
    // viewWithoutOpener reads the result that ExecuteFile has just left, so no other launch may
    // come between the two.
    if (!ExecuteFile(file)) viewWithoutOpener(file);
  }
  if (any) {
    statusBarStandardText();
  } else {
    statusBarText(QStringLiteral("No items selected for viewing"));
  }
}

// Finds one file for the entry, runs it through a chain made from the current settings and shows
// the result in a window of its own. Failing to find a file and failing to preview it have
// different status texts, and in both cases no dialog is made.
void TmainForm::previewButtonClick() {
  const QList<QListWidgetItem*> selected = ui->fileList->selectedItems();
  if (selected.isEmpty()) {
    statusBarText(QStringLiteral("No items selected for preview"));
    return;
  }
  // The first selected entry in the list's order.
  QListWidgetItem* item = selected.front();
  // selectedItems gives no promise about the order, so the rows are compared: for rows 4, 1 and 6
  // the entry of row 1 is previewed.
  for (QListWidgetItem* s : selected) {
    if (ui->fileList->row(s) < ui->fileList->row(item)) item = s;
  }
  const std::string entry = item->data(kEntryRole).toByteArray().toStdString();
  const ConversionSettings s = currentSettings();
  FileSystem& fs = *DefaultFileSystem();
  Result<std::string> file = previewTarget(fs, entry, s.recursion);
  if (!file.ok()) {
    statusBarText(QStringLiteral("Nothing to preview: ") + fromNameBytes(file.status().message()));
    return;
  }
  // The chain is kept in a local because previewFile works with its head, and the chain has to
  // live until that call returns.
  FilterChain chain = create_filters(s);
  Result<PreviewText> text = previewFile(fs, file.value(), chain.head());
  if (!text.ok()) {
    statusBarText(QStringLiteral("Couldn't preview: ") + fromNameBytes(text.status().message()));
    return;
  }
  auto* dialog = new PreviewDialog(this);
  // show() returns at once and nothing here keeps the pointer, so the dialog deletes itself when
  // it is closed.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->showPreview(fromNameBytes(file.value()), text.value());
  dialog->show();
  statusBarStandardText();
}

void TmainForm::clearAllButtonClick() {
  if (dialogs_.askYesNoCancel(this, Dialogs::Icon::Question,
                              QStringLiteral("Clear All Files - Are you sure?")) != Answer::Yes) {
    return;
  }
  ui->fileList->clear();
  checkButtonsEnableStatus();
  statusBarStandardText();
}

void TmainForm::fileListClick() {
  // Searching from the end makes the lowest selected row win: with rows 0 and 2 selected, the
  // field gets row 2. Without a selection the field keeps its text.
  for (int i = ui->fileList->count() - 1; i >= 0; --i) {
    if (ui->fileList->item(i)->isSelected()) {
      ui->newFile->setText(ui->fileList->item(i)->text());
      return;
    }
  }
}

// A click on an entry that was already selected changes no selection, yet
// copies it too.
void TmainForm::copyClickedEntry(QListWidgetItem* item) {
  if (item && item->isSelected()) ui->newFile->setText(item->text());
}

void TmainForm::loadFromFileButtonClick() {
  const QStringList files = dialogs_.getOpenFileNames(this, QStringLiteral("List Files(s) to Open"),
                                                      QString::fromLatin1(kFileTypes));
  // Each chosen list is added to what is already there, in the order the dialog gave.
  for (const QString& file : files) processFile(nameBytes(QFileInfo(file).absoluteFilePath()));
}

// An empty name ends the save without a change. A file that was created goes under Recent even if
// the write then failed; one that could not be created does not.
void TmainForm::saveToFileButtonClick() {
  const QString name = dialogs_.getSaveFileName(this, QStringLiteral("Save file list"));
  if (name.isEmpty()) return;
  statusBarText(QStringLiteral("Saving to ") + name);
  const ListFileWrite written = writeListFile(nameBytes(name), entries());
  if (!written.created.ok()) {
    statusBarText(QStringLiteral("Couldn't open ") + name);
    return;
  }
  rememberListFile(nameBytes(name));
  if (!written.complete.ok()) {
    // Created but not written to its end: say why, as a failed read does.
    dialogs_.showMessage(this, Dialogs::Icon::Error, fromNameBytes(written.complete.message()));
  }
}

// Unlike Clear All this asks nothing, and it leaves the status text as it was.
void TmainForm::clearFileList() {
  ui->fileList->clear();
  checkButtonsEnableStatus();
}

// ---- what the window remembers ------------------------------------------------

WindowState TmainForm::windowState() const {
  // For a maximized or full-screen window the normal geometry is taken, so the next start does not
  // get a screen-sized window as its ordinary size.
  const QRect place = isMaximized() || isFullScreen() ? normalGeometry() : QRect(pos(), size());
  return {place.x(), place.y(), place.width(), place.height(), entries(), recentLists_};
}

void TmainForm::restoreWindowState(const WindowState& state) {
  // A width or height of zero or less means there is no place to restore; the window then keeps
  // the one the constructor gave it.
  if (state.width > 0 && state.height > 0) {
    const QRect place(state.left, state.top, std::max(state.width, minimumSizeHint().width()),
                      std::max(state.height, minimumSizeHint().height()));
    // A place on a screen that is gone keeps the window in the middle of this one.
    for (QScreen* screen : QGuiApplication::screens()) {
      // Any overlap with a screen is enough. On a single 1920 x 1080 screen a place starting at x
      // = 1900 is restored, while one starting at x = 2500 is not.
      if (!screen->availableGeometry().intersects(place)) continue;
      resize(place.size());
      move(place.topLeft());
      break;
    }
  }
  // The stored entries are added to the list, which is not cleared first.
  for (const std::string& entry : state.fileList) testThenAdd(entry);
  recentLists_ = state.recentLists;
  // A stored list may be longer than the menu allows, so it is cut to the same limit that
  // rememberListFile keeps.
  if (recentLists_.size() > kRecentListsMax) recentLists_.resize(kRecentListsMax);
  rebuildRecentMenu();
}

void TmainForm::rememberListFile(const std::string& listFileName) {
  // The bytes stay as given: a name the codec cannot show still loads again.
  std::string full = listFileName;
  // A relative name is tied to the current directory, so that it still loads after a start from
  // elsewhere: "lists/a.lst" in /work becomes "/work/lists/a.lst".
  if (full.empty() || full.front() != '/') full = nameBytes(QDir::currentPath()) + "/" + full;
  // Removing the name before putting it in front keeps the list free of doubles and newest first:
  // from a, b, c, remembering b gives b, a, c.
  std::erase(recentLists_, full);
  recentLists_.insert(recentLists_.begin(), std::move(full));
  if (recentLists_.size() > kRecentListsMax) recentLists_.resize(kRecentListsMax);
  rebuildRecentMenu();
}

void TmainForm::rebuildRecentMenu() {
  // The first call, from the constructor, creates the submenu after the existing entries of the
  // File menu; later calls only refill it.
  if (!recentMenu_) {
    ui->File1->addSeparator();
    recentMenu_ = ui->File1->addMenu(QStringLiteral("&Recent"));
    recentMenu_->setObjectName(QStringLiteral("Recent1"));
  }
  recentMenu_->clear();
  recentMenu_->setEnabled(!recentLists_.empty());
  int number = 0;
  for (const std::string& listFile : recentLists_) {
    const QString name = fromNameBytes(listFile);
    // An '&' of the name is shown, not taken as the entry's shortcut.
    QString shown = name;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The name goes in with the last arg(), because a second one would also replace a "%1" or "%2"
    // that is part of a file's name.
    QAction* action = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(++number).arg(shown));
    action->setToolTip(name);
    // Loads the list as Load does: its entries are added to the list.
    connect(action, &QAction::triggered, this, [this, listFile] { processFile(listFile); });
  }
}

// ---- drops, keys and the button rule -----------------------------------------

namespace {

// One local file among the URLs is enough to accept a drop; addDroppedUrls then passes over the
// others.
bool hasLocalFiles(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return false;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) return true;
  }
  return false;
}

}  // namespace

void TmainForm::addDroppedUrls(const QList<QUrl>& urls) {
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    testThenAdd(nameBytes(QFileInfo(url.toLocalFile()).absoluteFilePath()));
  }
}

// Returns false for events without local files, so that the widget under the pointer can still
// deal with them, as a text field does with dragged text.
bool TmainForm::handleDrop(QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // One cast serves both types, since QDragEnterEvent is derived from QDragMoveEvent.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (!hasLocalFiles(drag->mimeData())) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (!hasLocalFiles(drop->mimeData())) return false;
      addDroppedUrls(drop->mimeData()->urls());
      drop->acceptProposedAction();
      return true;
    }
    default: return false;
  }
}

// Enter on a focused push or tool button presses that button, on every
// page; elsewhere Enter goes to the default button.
bool TmainForm::pressFocusedButton(QObject* watched, const QKeyEvent* key) {
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  auto* button = qobject_cast<QAbstractButton*>(watched);
  // Check boxes and radio buttons are QAbstractButtons too. They are left out, so Enter on one of
  // them does not toggle it.
  if (!button || !(qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button))) return false;
  // With false the key goes on to the next rule in eventFilter instead of being used up.
  if (!button->isEnabled()) return false;
  button->click();
  return true;
}

bool TmainForm::eventFilter(QObject* watched, QEvent* event) {
  bool handled = false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // The filter sees the events of the whole application. This test leaves out dialogs and progress
  // windows, which are windows of their own, so Enter and Delete keep their usual meaning there.
  const bool ours = widget && widget->window() == this;
  if (ours) {
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
      handled = handleDrop(event);
    } else if (type == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // The order of the tests decides what a key does: Delete in the list comes first, then Enter
      // on a focused button, and last Enter as a press of Add on the files page.
      if (watched == ui->fileList && key->key() == Qt::Key_Delete) {
        deleteAction();  // fileListKeyDown
        handled = true;
      } else if (pressFocusedButton(watched, key)) {
        handled = true;
      } else if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                 ui->Tabs->currentWidget() == ui->filesPage &&
                 !qobject_cast<QAbstractButton*>(watched) && ui->addButton->isEnabled()) {
        // Add is the window's default button while its page is shown.
        ui->addButton->click();
        handled = true;
      }
    }
  }
  // Runs for events of other windows as well, so the buttons follow the list whatever changed it.
  // It has to stay cheap for that reason.
  checkButtonsEnableStatus();
  return handled || QMainWindow::eventFilter(watched, event);
}

// ---- options -----------------------------------------------------------------

ConversionSettings TmainForm::currentSettings() const {
  ConversionSettings s = controls_->settings();
  // The list is not one of the option controls, so its entries are added here; startJob relies on
  // finding them in the settings.
  s.fileList = entries();
  return s;
}

void TmainForm::applySettings(const ConversionSettings& s) {
  controls_->apply(s);
  // Applying a value that a control already has sends no signal, so the dependent controls are
  // brought into line by hand.
  convertLineFeedsClick();
  searchReplaceEnabledClick();
  tabsToSpacesClick();
  fromCharsetChange();
}

void TmainForm::convertLineFeedsClick() { enableConvertLineFeeds(ui->convertLineFeeds->isChecked()); }

void TmainForm::enableConvertLineFeeds(bool on) {
  ui->convertFrom->setEnabled(on);
  ui->convertTo->setEnabled(on);
  // Switching on does not simply enable the two dependent controls: the chosen input format
  // decides. Switching off disables them here, whatever is chosen.
  if (on) {
    convertFromClick();
  } else {
    ui->fixedLineLength->setEnabled(false);
    ui->removeExtraneous->setEnabled(false);
  }
}

void TmainForm::convertFromClick() {
  // The input-dependent controls follow the choice only while end-of-line
  // conversion is on; otherwise they stay off with their group.
  const bool on = ui->convertLineFeeds->isChecked();
  const int from = convertFrom_->itemIndex();
  // The numbers are positions in the radio group. Index 4 enables the fixed line length, 0 to 2
  // enable the removal of extraneous characters, and 3 or no choice (-1) leaves both off.
  // Reordering the group's buttons would require a change here.
  ui->fixedLineLength->setEnabled(on && from == 4);
  ui->removeExtraneous->setEnabled(on && from >= 0 && from <= 2);
}

void TmainForm::searchReplaceEnabledClick() { enableSearching(ui->searchReplaceEnabled->isChecked()); }

void TmainForm::enableSearching(bool on) {
  // The casts give the list one element type; without them the compiler could not deduce it from
  // the different widget classes.
  for (QWidget* w : {static_cast<QWidget*>(ui->searchString), static_cast<QWidget*>(ui->replaceString),
                     static_cast<QWidget*>(ui->caseSensitiveMatch), static_cast<QWidget*>(ui->lengthLabel),
                     static_cast<QWidget*>(ui->mismatchWarning), static_cast<QWidget*>(ui->searchStringLabel),
                     static_cast<QWidget*>(ui->replaceStringLabel), static_cast<QWidget*>(ui->searchStringLength),
                     static_cast<QWidget*>(ui->replaceStringLength)}) {
    w->setEnabled(on);
  }
}

void TmainForm::tabsToSpacesClick() { ui->spacesPerTab->setEnabled(ui->tabsToSpaces->isChecked()); }

void TmainForm::fromCharsetChange() {
  // A target and a byte order mark apply to a named source set only: with no
  // conversion nothing changes, and Auto writes each file back as it came.
  const QString from = ui->fromCharset->currentData().toString();
  // The constructor gave the first item an empty string and the last one "auto", so the items
  // between them are the named sets.
  const bool named = !from.isEmpty() && from != QLatin1String("auto");
  for (QWidget* w : {static_cast<QWidget*>(ui->toCharset), static_cast<QWidget*>(ui->toCharsetLabel),
                     static_cast<QWidget*>(ui->byteOrderMark), static_cast<QWidget*>(ui->byteOrderMarkLabel)}) {
    w->setEnabled(named);
  }
}

void TmainForm::searchStringChange() {
  // The label is written before the check, because updateWarning compares the two labels and not
  // the strings.
  ui->searchStringLength->setText(QString::number(characterCount(ui->searchString->text())));
  updateWarning();
}

void TmainForm::replaceStringChange() {
  ui->replaceStringLength->setText(QString::number(characterCount(ui->replaceString->text())));
  updateWarning();
}

void TmainForm::updateWarning() {
  // Just the lengths count: "abc" against "xyz" gives 3 and 3 and no warning, "abc" against "xy"
  // gives 3 and 2 and shows it. Equal lengths clear an earlier warning.
  if (ui->searchStringLength->text() != ui->replaceStringLength->text()) {
    ui->mismatchWarning->setText(QStringLiteral("Warning: Lengths of Search and Replace string do not match"));
  } else {
    ui->mismatchWarning->setText(QString());
  }
}

void TmainForm::prevButtonClick() {
  if (ui->Tabs->currentIndex() > 0) ui->Tabs->setCurrentIndex(ui->Tabs->currentIndex() - 1);
}

void TmainForm::nextButtonClick() {
  // The last page has index count - 1: with four pages, index 3 is where Next stops.
  if (ui->Tabs->currentIndex() < ui->Tabs->count() - 1) {
    ui->Tabs->setCurrentIndex(ui->Tabs->currentIndex() + 1);
  }
}

void TmainForm::TabsChange() {
  const int page = ui->Tabs->currentIndex();
  ui->prevButton->setEnabled(page != 0);
  ui->nextButton->setEnabled(page != ui->Tabs->count() - 1);
}

// ---- the command line ---------------------------------------------------------

ConversionSettings& TmainForm::settings() {
  // The caller gets a copy to change, not the live controls. Its changes take effect with
  // settingsChanged(); calling settings() again before that overwrites them with what the controls
  // show.
  commandLineSettings_ = currentSettings();
  return commandLineSettings_;
}

void TmainForm::settingsChanged() { applySettings(commandLineSettings_); }

// This closes nothing by itself; reduceThreadcount reads the flag when the last running job ends.
void TmainForm::setExitWhenDone() { exitWhenDone_ = true; }

// ---- jobs ---------------------------------------------------------------------

void TmainForm::beginButtonClick() {
  // startJob returns false in one case, when the settings yield no filter, so the message can name
  // the cause.
  if (!startJob()) {
    dialogs_.showMessage(this, Dialogs::Icon::Error, QStringLiteral("No filters specified"));
  }
}

bool TmainForm::startJob() {
  const ConversionSettings s = currentSettings();
  FilterChain chain = create_filters(s);
  // Tested before anything is counted or created, so a refused start leaves no window and no job
  // behind.
  if (chain.head() == nullptr) return false;
  // Counted before the worker exists, so that the end of a very short job cannot come before its
  // start was counted.
  ++threadCount_;
  auto job = std::make_unique<Job>();
  Job* raw = job.get();
  job->form = std::make_unique<TTstatusForm>();
  job->form->setAsker([this](QWidget* parent, const QString& question) {
    return dialogs_.askYesNoCancel(parent, Dialogs::Icon::Question, question);
  });
  // The job is not in jobs_ yet: its number is the size plus one, so the first job is 1, and the
  // search for the last window cannot find the new one.
  placeProgressWindow(job->form.get(), static_cast<int>(jobs_.size()) + 1);
  job->form->show();
  // The vector holds pointers, so raw stays valid when the vector grows. The job is listed before
  // its worker is made, and the worker's callbacks use raw.
  jobs_.push_back(std::move(job));
  // The worker gets the finished chain and also a function that makes further chains from the same
  // copy of the settings, so later changes in the window do not reach a running job.
  raw->thread = std::make_unique<ProcessingThread>(
      jobOptionsFor(s, s.fileList), std::move(chain), raw->form.get(), [this, raw] { jobEnded(raw); }, jobFileSystem_,
      [s] { return create_filters(s); });
  raw->form->setJob([raw] {
    // The thread is released soon after the job ends while its window stays open, so a late
    // request from that window finds no thread and does nothing.
    if (raw->thread) raw->thread->requestStop();
  });
  return true;
}

// Each job's window names the job and opens a step from the last one still
// shown, so that two jobs can be told apart; the first opens centred.
void TmainForm::placeProgressWindow(TTstatusForm* form, int number) {
  form->setJobNumber(number);
  // Searches from the newest job back. If the windows of jobs 1, 2 and 3 were opened and 3 has
  // been closed, job 4 steps from window 2. With none visible the new window is not moved.
  for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it) {
    TTstatusForm* last = (*it)->form.get();
    if (!last->isVisible()) continue;
    const QScreen* screen = last->screen() ? last->screen() : QGuiApplication::primaryScreen();
    if (screen) form->move(cascadedPosition(last->pos(), form->frameSize(), screen->availableGeometry()));
    return;
  }
}

void TmainForm::jobEnded(Job* job) {
  // Set before reduceThreadcount, which may close the main window: closeEvent and stopAllJobs
  // would otherwise still take this job for a running one.
  job->ended = true;
  if (!job->form->wentWell()) anyJobWentWrong_ = true;
  // The worker has made its last call; release it once this call is over.
  QTimer::singleShot(0, this, [job] { job->thread.reset(); });
  reduceThreadcount();
}

void TmainForm::reduceThreadcount() {
  if (threadCount_ <= 0) return;
  --threadCount_;
  // During a close the jobs end one by one through here as well; closing_ keeps the last of them
  // from asking for another close.
  if (threadCount_ == 0 && exitWhenDone_ && !closing_) close();
}

// In the order the jobs were started, ended ones included. The windows belong to jobs_, so the
// caller must not delete them or keep the pointers longer than the main window.
std::vector<TTstatusForm*> TmainForm::progressWindows() const {
  std::vector<TTstatusForm*> forms;
  for (const auto& job : jobs_) forms.push_back(job->form.get());
  return forms;
}

// ---- Help ---------------------------------------------------------------------

std::string TmainForm::helpDirectory() const {
  // A directory set by setHelpDirectory goes before the one worked out from the executable's path.
  std::string dir = helpDirectory_.empty() ? helpFolderFor(DirectoryPart(executablePath())) : helpDirectory_;
  // The callers append a bare file name, so the separator has to be there: "/opt/q" leads to
  // "/opt/q/ReadMe.Txt".
  addTrailingBackslash(dir);
  return dir;
}

void TmainForm::SpawnApp(const std::string& action, const std::string& target) {
  // Shown before the launch. On success this text stays; on failure the error line replaces it.
  statusBarText(action + target);
  if (OpenDocument(target)) return;
  std::string text;
  // Words the result of the OpenDocument call just above. For a code without a sentence the text
  // stays empty and the status ends after the dash.
  ShellErrorText(text);
  statusBarText("Error: " + target + " - " + text);
}

void TmainForm::openHelpDocument(const char* name) {
  const std::string file = helpDirectory() + name;
  SpawnApp("Opening document ", file);
  // When no application can open the document, SpawnApp has already shown an error; once the
  // program's own viewer has the file open, this text takes its place. For other failures the
  // error stays.
  if (viewWithoutOpener(file)) statusBarText("Showing document " + file);
}

bool TmainForm::viewWithoutOpener(const std::string& file) {
  // Relies on the code of the latest launch, so it has to be called straight after one. A missing
  // file or a denied access does not lead to the viewer.
  if (LastShellResult != launch_code::kNoAssociation) return false;
  auto* viewer = new TextViewer(this);
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  if (!viewer->showFile(file, nullptr)) {
    // A viewer that was never shown is never closed either, so WA_DeleteOnClose would not free it.
    delete viewer;
    return false;
  }
  viewer->show();
  return true;
}

// Goes through closeEvent like the window's own close button, so running jobs are stopped and the
// settings stored.
void TmainForm::Exit1Click() { close(); }
void TmainForm::Usermanual1Click() { openHelpDocument("ReadMe.Txt"); }
void TmainForm::WhatsNew1Click() { openHelpDocument("WhatsNew.Txt"); }
void TmainForm::LicenceAgreement1Click() { openHelpDocument("Licence.Txt"); }
void TmainForm::OtherProducts1Click() { openHelpDocument("Products.Txt"); }
void TmainForm::QuorvelHomePage1Click() { SpawnApp("Opening web page ", help::kHomePage); }
void TmainForm::TolvaneSoftwareontheWeb1Click() { SpawnApp("Opening web page ", help::kMakerSite); }
void TmainForm::SendEmail1Click() { SpawnApp("Sending mail to ", help::kMailTo); }

void TmainForm::About1Click() {
  dialogs_.showMessage(this, Dialogs::Icon::Information, QStringLiteral("Quorvel v2.2"));
}

}  // namespace quorvel
