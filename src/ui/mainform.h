// The main window: the file list, the option pages, the Help menu, and the
// jobs started from it. The options live only in its controls; they are read
// into a ConversionSettings when a job starts or the settings are stored.
#ifndef QUORVEL_UI_MAINFORM_H_
#define QUORVEL_UI_MAINFORM_H_

#include <QLabel>
#include <QMainWindow>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "config/command_line.h"
#include "config/conversion_settings.h"
#include "config/settings_schema.h"
#include "config/settings_store.h"
#include "ui/dialogs.h"

class QKeyEvent;
class QListWidgetItem;
class QMenu;

namespace Ui {
class TmainForm;
}

namespace quorvel {

class FileHiveStore;
class FileSystem;
class ProcessingThread;
class RadioGroup;
class SettingControls;
class TTstatusForm;

/// Fixed settings of the program: where the Help menu points.
namespace help {
inline constexpr const char* kHomePage = "https://quorvel.example.org/";
inline constexpr const char* kMakerSite = "https://www.tolvane.example.com/";
inline constexpr const char* kMailTo = "mailto:support@tolvane.example.com";
inline constexpr const char* kContact = "Tolvane Support";
}  // namespace help

class TmainForm : public QMainWindow, public CommandLineTarget {
  Q_OBJECT
 public:
  /// Creates the window and runs its creation steps (FormCreate).
  explicit TmainForm(Dialogs& dialogs, QWidget* parent = nullptr);
  ~TmainForm() override;

  // The file list and the status bar.
  void statusBarText(const std::string& text) override;
  void statusBarText(const QString& text);
  QString statusText() const;
  void statusBarStandardText();
  void testThenAdd(const std::string& entry) override;
  void processFile(const std::string& listFileName) override;
  void checkButtonsEnableStatus();
  void deleteAction();
  std::vector<std::string> entries() const;

  // The options: read from the controls, or put into them (the file list
  // stays as it is) with the enabling rules run afterwards.
  ConversionSettings currentSettings() const;
  void applySettings(const ConversionSettings& settings);

  // Jobs.
  int32_t threadCount() const { return threadCount_; }
  bool exitWhenDone() const { return exitWhenDone_; }
  /// The program's exit status: 1 once a job has ended with a failed file,
  /// a missing folder, an entry that matched nothing, or a stop; else 0.
  int exitCode() const { return anyJobWentWrong_ || listFileFailed_ ? 1 : 0; }
  void reduceThreadcount();
  /// Every progress window opened so far, oldest first.
  std::vector<TTstatusForm*> progressWindows() const;

  // The command line works on the window as the user would.
  ConversionSettings& settings() override;
  void settingsChanged() override;
  bool startJob() override;
  void clearFileList() override;
  void setExitWhenDone() override;

  // Start and end.
  /// Asks whether to remove the program's registry data; on Yes removes it,
  /// shows the closing message and asks the application to end.
  void confirmUninstall(const std::string& productName);
  bool registryRemoved() const { return registryRemoved_; }
  /// Asked to end (after an uninstall): closes once the event loop runs.
  bool quitRequested() const { return quitRequested_; }

  // What the window remembers of itself between starts.
  /// The list files used last (loaded or saved), newest first; File > Recent.
  const std::vector<std::string>& recentLists() const { return recentLists_; }
  /// Its place, size and lists as they are stored when it closes.
  WindowState windowState() const;

  // The Help menu.
  void SpawnApp(const std::string& action, const std::string& target);
  /// The folder of the Help documents; the executable's folder unless set.
  void setHelpDirectory(const std::string& directory) { helpDirectory_ = directory; }
  std::string helpDirectory() const;
  /// Where jobs read and save files; the real file system unless set (tests).
  void setJobFileSystem(FileSystem* fs) { jobFileSystem_ = fs; }

 signals:
  /// The window has closed and stored its settings: the application ends.
  void closed();

 public slots:
  void addButtonClick();
  void browseButtonClick();
  void deleteButtonClick();
  void viewButtonClick();
  /// Shows the selected entry (its first file) before and after the current
  /// options in a PreviewDialog; writes nothing.
  void previewButtonClick();
  void clearAllButtonClick();
  void fileListClick();
  void loadFromFileButtonClick();
  void saveToFileButtonClick();
  void beginButtonClick();

  void convertLineFeedsClick();
  void enableConvertLineFeeds(bool on);
  void convertFromClick();
  void searchReplaceEnabledClick();
  void enableSearching(bool on);
  void tabsToSpacesClick();
  void fromCharsetChange();
  void searchStringChange();
  void replaceStringChange();
  void updateWarning();
  void prevButtonClick();
  void nextButtonClick();
  void TabsChange();

  void Exit1Click();
  void Usermanual1Click();
  void WhatsNew1Click();
  void LicenceAgreement1Click();
  void OtherProducts1Click();
  void QuorvelHomePage1Click();
  void TolvaneSoftwareontheWeb1Click();
  void SendEmail1Click();
  void About1Click();

 protected:
  /// The application-wide hook: drops of files, the default button, the
  /// Delete key in the list, and the button rule after every event.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Job;

  void FormCreate();
  void FormDestroy();
  void createUninstallRegistryEntry();
  void getRegistry();
  void saveRegistry();
  void openHelpDocument(const char* name);
  /// Where the desktop has no opener for `file` (the launcher's code 31),
  /// shows it in the program's own viewer; true when it did.
  bool viewWithoutOpener(const std::string& file);
  bool handleDrop(QEvent* event);
  bool pressFocusedButton(QObject* watched, const QKeyEvent* key);
  void copyClickedEntry(QListWidgetItem* item);
  void addDroppedUrls(const QList<QUrl>& urls);
  void placeProgressWindow(TTstatusForm* form, int number);
  void restoreWindowState(const WindowState& state);
  void rememberListFile(const std::string& listFileName);
  void rebuildRecentMenu();
  void jobEnded(Job* job);
  /// Asks every running job to stop and serves their window calls until
  /// the last one has ended.
  void stopAllJobs();

  Ui::TmainForm* ui;
  Dialogs& dialogs_;
  std::unique_ptr<SettingControls> controls_;  // the controls of the stored settings
  RadioGroup* convertFrom_;                     // its clicks run the input-dependent rule
  QLabel* statusLabel_;

  int32_t threadCount_ = 0;
  bool exitWhenDone_ = false;
  bool anyJobWentWrong_ = false;
  bool listFileFailed_ = false;  // a list file could not be opened
  bool registryRemoved_ = false;
  bool quitRequested_ = false;
  bool closing_ = false;
  bool destroyed_ = false;
  bool inButtonRule_ = false;
  std::unique_ptr<FileHiveStore> hive_;  // the registry, as named at start
  LoadedSettings loadedSettings_;         // what getRegistry loaded: the close stores only changes
  ConversionSettings commandLineSettings_;
  std::string helpDirectory_;
  FileSystem* jobFileSystem_ = nullptr;
  std::vector<std::unique_ptr<Job>> jobs_;
  std::vector<std::string> recentLists_;
  QMenu* recentMenu_ = nullptr;
};

}  // namespace quorvel

#endif  // QUORVEL_UI_MAINFORM_H_
