// A label that shows a path shortened to its own width: components that do
// not fit give way to "...", the file name, a drive part and a prefix stay.
#ifndef QUORVEL_UI_FILELBL_H_
#define QUORVEL_UI_FILELBL_H_

#include <QLabel>
#include <string>

#include "job/path_shortening.h"

namespace quorvel {

class TFileLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TFileLabel(QWidget* parent = nullptr);

  /// The path to show, as bytes.
  const std::string& FileName() const { return fileName_; }
  void setFileName(const std::string& fileName);
  /// A text shown whole in front of FileName, such as "Processing "; empty
  /// from the start.
  const std::string& Prefix() const { return prefix_; }
  void setPrefix(const std::string& prefix);
  TDirection Direction() const { return direction_; }
  void setDirection(TDirection direction);
  /// The text between the components of FileName; "/" from the start.
  const std::string& Separator() const { return separator_; }
  void setSeparator(const std::string& separator);

  /// How often the caption was computed; lets tests see needless work.
  int captionUpdates() const { return captionUpdates_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void UpdateCaption();

  std::string fileName_;
  std::string prefix_;
  TDirection direction_ = TDirection::drFromLeft;
  std::string separator_ = "/";
  int captionUpdates_ = 0;
};

}  // namespace quorvel

#endif  // QUORVEL_UI_FILELBL_H_
