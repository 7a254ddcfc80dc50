/*
 * Fills the two read-only views of a preview from text split into lines by previewLines, with
 * changedLines naming one run of differing lines that begins at the same index on both sides.
 * showPreview drives it: fill turns lines into display text through visibleLine and paints the
 * run, and the summary is then built from the same numbers. Nothing is stored beside the widgets,
 * so the getters read text and marks back from them and reflect the last showPreview call.
 */
#include "ui/preview_dialog.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include "ui_preview_dialog.h"

namespace quorvel {
namespace {

constexpr char16_t kCarriageReturnMark = u'\u2190';  // ←, back to the start of the line
constexpr char16_t kLineFeedMark = u'\u2193';        // ↓, down to the next line

// The lines of `text` into `edit`, the lines [first, end) marked.
void fill(QPlainTextEdit* edit, const std::vector<std::string_view>& lines, size_t first, size_t end) {
  // visibleLine takes the trailing line end off, so joining with one '\n' gives a text block per
  // line and block number i stands for line i, which the marking below relies on.
  QStringList shown;
  shown.reserve(static_cast<qsizetype>(lines.size()));
  for (std::string_view line : lines) shown << visibleLine(line);
  edit->setPlainText(shown.join(QLatin1Char('\n')));
  QList<QTextEdit::ExtraSelection> marks;
  QTextCharFormat changed;
  changed.setBackground(QColor(255, 236, 179));
  // The cursors select no text, so this property is what stretches the colour over the whole line;
  // it also makes an empty line visible as changed.
  changed.setProperty(QTextFormat::FullWidthSelection, true);
  for (size_t i = first; i < end; ++i) {
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(edit->document()->findBlockByNumber(static_cast<int>(i)));
    mark.format = changed;
    marks << mark;
  }
  // Replaces the marks of an earlier preview, also when first equals end and the list is empty.
  // Extra selections lie over the document, so toPlainText is unaffected.
  edit->setExtraSelections(marks);
}

QList<int> markedLines(const QPlainTextEdit* edit) {
  QList<int> lines;
  for (const QTextEdit::ExtraSelection& mark : edit->extraSelections()) lines << mark.cursor.blockNumber();
  return lines;
}

}  // namespace

QString visibleLine(std::string_view line) {
  // Walks back over trailing CR and LF bytes only: "a\r\n" has size 3, body stops at 1, and the
  // two bytes left become the two marks. An empty line gives an empty string.
  size_t body = line.size();
  while (body > 0 && (line[body - 1] == '\r' || line[body - 1] == '\n')) --body;
  QString shown = QString::fromUtf8(line.data(), static_cast<qsizetype>(body));
  for (char c : line.substr(body)) shown += QChar(c == '\r' ? kCarriageReturnMark : kLineFeedMark);
  return shown;
}

PreviewDialog::PreviewDialog(QWidget* parent) : QDialog(parent), ui(new Ui::PreviewDialog) {
  ui->setupUi(this);
  // The two sides scroll together.
  connect(ui->beforeText->verticalScrollBar(), &QScrollBar::valueChanged, ui->afterText->verticalScrollBar(),
          &QScrollBar::setValue);
  // The connections form a circle that ends by itself, since setValue emits valueChanged only when
  // the value really changes.
  connect(ui->afterText->verticalScrollBar(), &QScrollBar::valueChanged, ui->beforeText->verticalScrollBar(),
          &QScrollBar::setValue);
}

PreviewDialog::~PreviewDialog() { delete ui; }

void PreviewDialog::showPreview(const QString& fileName, const PreviewText& text) {
  setWindowTitle(QStringLiteral("Quorvel: Preview of ") + fileName);
  ui->fileName->setText(fileName);
  // These are views, needed only until fill has copied them into the widgets.
  const std::vector<std::string_view> before = previewLines(text.before);
  const std::vector<std::string_view> after = previewLines(text.after);
  const ChangedLines changed = changedLines(before, after);
  fill(ui->beforeText, before, changed.first, changed.beforeEnd);
  fill(ui->afterText, after, changed.first, changed.afterEnd);
  // With first 1 and both ends 2 in three lines a side, this reads "1 of 3 lines before, 1 of 3
  // after".
  QString summary = changed.none() ? QStringLiteral("The current options change nothing here.")
                                   : QStringLiteral("Marked as changed: %1 of %2 lines before, %3 of %4 after.")
                                         .arg(changed.beforeEnd - changed.first)
                                         .arg(before.size())
                                         .arg(changed.afterEnd - changed.first)
                                         .arg(after.size());
  summary += QStringLiteral(" Line ends: \u2190 CR, \u2193 LF.");
  if (text.cut) summary += QStringLiteral(" Only the first 1 MiB of the file is shown.");
  ui->summary->setText(summary);
}

QString PreviewDialog::beforeText() const { return ui->beforeText->toPlainText(); }
QString PreviewDialog::afterText() const { return ui->afterText->toPlainText(); }
QString PreviewDialog::summary() const { return ui->summary->text(); }
QList<int> PreviewDialog::markedBefore() const { return markedLines(ui->beforeText); }
QList<int> PreviewDialog::markedAfter() const { return markedLines(ui->afterText); }

}  // namespace quorvel
