// The program's icon and desktop entry: built in, shown by the window, and
// installed where the desktop looks for them.
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include "ui/app_icon.h"
#include "ui/gui_testutil.h"

namespace quorvel {

// One test looks at the icon as the open window shows it, the other at the files that a real
// install step puts in place.
class AppIconTest : public GuiFixture {
  Q_OBJECT

 private slots:
  void theWindowShowsTheIcon() {
    openForm();
    // Checked ahead of the plugin test, so a missing resource fails even where SVG images cannot
    // be drawn and the rest is skipped.
    QVERIFY(QFile::exists(QString::fromLatin1(kIconResource)));
    if (!QImageReader::supportedImageFormats().contains("svg")) {
      QSKIP("Qt has no SVG image plugin here (Debian package libqt6svg6)");
    }
    QVERIFY(!quorvelIcon().isNull());
    // Taken from the window rather than from quorvelIcon(), which proves that the form has set it.
    const QImage shown = form().windowIcon().pixmap(QSize(32, 32)).toImage();
    QCOMPARE(shown.size(), QSize(32, 32));
    QVERIFY(shown.pixelColor(16, 16).alpha() > 0);  // drawn, not an empty square
    QVERIFY(shown.pixelColor(0, 0).alpha() == 0);   // with its own outline
  }

  void installedAsADesktopEntryForTextFiles() {
    QTemporaryDir prefix;
    QProcess install;
    // Installs the existing build tree into a temporary prefix, so the project must be built and
    // cmake must be on the path.
    install.start(QStringLiteral("cmake"),
                  {QStringLiteral("--install"), QStringLiteral(QUORVEL_BUILD_DIR), QStringLiteral("--prefix"),
                   prefix.path()});
    // False when cmake does not start or takes over 60 seconds; the exit code means something only
    // after this.
    QVERIFY(install.waitForFinished(60000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
    const QString entry = prefix.filePath(QStringLiteral("share/applications/quorvel.desktop"));
    QVERIFY(QFile::exists(prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/quorvel.svg"))));
    QVERIFY(QFile::exists(entry));
    // Its keys (a list ends with ';', which an ini reader takes for a comment).
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("[Desktop Entry]"));
    QMap<QString, QString> keys;
    for (const QString& line : lines) {
      // Splits at the first '=', so a value may hold more of them: "Exec=quorvel %F" gives 4,
      // hence the key "Exec" and the value "quorvel %F". Lines without '=' (-1) or with an empty
      // key (0) are passed over.
      const qsizetype equals = line.indexOf(QLatin1Char('='));
      if (equals > 0) keys[line.left(equals)] = line.mid(equals + 1);
    }
    QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(keys.value(QStringLiteral("Icon")), QStringLiteral("quorvel"));
    QCOMPARE(keys.value(QStringLiteral("Exec")), QStringLiteral("quorvel %F"));
    // The closing ';' leaves an empty last element, which does not disturb the contains() checks
    // below.
    const QStringList types = keys.value(QStringLiteral("MimeType")).split(QLatin1Char(';'));
    for (const char* type : {"text/plain", "text/csv", "text/html", "text/xml", "text/markdown"}) {
      QVERIFY2(types.contains(QLatin1String(type)), type);
    }
  }
};

QUORVEL_GUI_TEST(AppIconTest)

}  // namespace quorvel

#include "app_icon_test.moc"
