// A label that shows a path shortened to its own width: components that do
// not fit give way to "...", the file name and a drive part stay.
#ifndef QUORVEL_JOB_FILELBL_H_
#define QUORVEL_JOB_FILELBL_H_

#include <QLabel>
#include <string>

#include "job/path_shortening.h"

namespace quorvel {

class TFileLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TFileLabel(QWidget* parent = nullptr);

  /// The full text to show, as bytes.
  const std::string& FileName() const { return fileName_; }
  void setFileName(const std::string& fileName);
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
  TDirection direction_ = TDirection::drFromLeft;
  std::string separator_ = "/";
  int captionUpdates_ = 0;
};

}  // namespace quorvel

#endif  // QUORVEL_JOB_FILELBL_H_
