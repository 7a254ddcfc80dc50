// The file-name label: a path fitted to the label's width.
#include <QTest>

#include "ui/FileLbl.h"
#include "ui/gui_testutil.h"

namespace quorvel {

// Each test shows the label first and then compares the exact caption after every change of width,
// name, prefix or direction.
class FileLabelTest : public GuiFixture {
  Q_OBJECT

  // Width of a text in the label's own font.
  static int w(const TFileLabel& l, const char* text) { return l.fontMetrics().horizontalAdvance(QString::fromLatin1(text)); }

 private slots:
  void fitsThePathToItsWidth() {
    TFileLabel label;
    label.show();  // bounds changes reach a shown label
    // Widths come from the label's own font, so the steps don't depend on a fixed pixel count. The
    // few spare pixels leave no room for a longer form.
    label.resize(w(label, "/aaa/bbb/ccc/file.txt") + 4, 20);
    label.setFileName("/aaa/bbb/ccc/file.txt");
    QCOMPARE(label.text(), QStringLiteral("/aaa/bbb/ccc/file.txt"));
    label.resize(w(label, ".../ccc/file.txt") + 2, 20);
    QCOMPARE(label.text(), QStringLiteral(".../ccc/file.txt"));
    label.setDirection(TDirection::drFromRight);
    // The direction change alone must recompute the caption. Only the end is compared, as what
    // fits in front of the dots depends on the font.
    QVERIFY(label.text().endsWith(QStringLiteral(".../file.txt")));
    // With room for the name alone, even the dots go.
    label.resize(w(label, "file.txt") + 2, 20);
    QCOMPARE(label.text(), QStringLiteral("file.txt"));
  }

  void aPrefixStaysInFrontOfTheShortenedPath() {
    TFileLabel label;
    label.show();
    label.setPrefix("Processing ");
    label.resize(w(label, "Processing /aaa/bbb/ccc/file.txt") + 4, 20);
    label.setFileName("/aaa/bbb/ccc/file.txt");
    QCOMPARE(label.text(), QStringLiteral("Processing /aaa/bbb/ccc/file.txt"));
    // With a prefix the leading slash stays in front of the dots, unlike ".../ccc/file.txt"
    // without one.
    label.resize(w(label, "Processing /.../ccc/file.txt") + 2, 20);
    QCOMPARE(label.text(), QStringLiteral("Processing /.../ccc/file.txt"));
    QCOMPARE(label.FileName(), std::string("/aaa/bbb/ccc/file.txt"));
    label.setPrefix("");  // the path alone fits
    QCOMPARE(label.text(), QStringLiteral("/aaa/bbb/ccc/file.txt"));
    label.setPrefix("Processing ");
    label.resize(w(label, ".../file.txt") + 2, 20);  // no room for the prefix: it gives way
    QCOMPARE(label.text(), QStringLiteral(".../file.txt"));
  }

  void sameValueDoesNotRecomputeResizeDoes() {
    TFileLabel label;
    label.show();
    label.resize(200, 20);
    label.setFileName("/a/b.txt");
    const int before = label.captionUpdates();
    label.setFileName("/a/b.txt");
    // "/", "" and drFromLeft are the values the label starts with, so none of these setters
    // changes anything.
    label.setSeparator("/");
    label.setPrefix("");
    label.setDirection(TDirection::drFromLeft);
    QCOMPARE(label.captionUpdates(), before);
    label.resize(150, 20);
    QVERIFY(label.captionUpdates() > before);
  }
};

QUORVEL_GUI_TEST(FileLabelTest)

}  // namespace quorvel

#include "FileLbl_test.moc"
