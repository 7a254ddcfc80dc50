// The option pages: start values, the enabling rules, the number fields, the
// length display and the page navigation.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <string>
#include <utility>

#include "filters/charset_conversion.h"
#include "ui/gui_testutil.h"
#include "ui/statusform.h"
#include "ui/text_bytes.h"

namespace quorvel {

// Sets values on the window's controls, through applySettings or simulated clicks and keys, and
// reads them back through currentSettings or off the widgets themselves. Controls are found by
// object name, so renaming one in the form breaks these tests at run time, not at compile time.
// Every test opens the form with openForm before it touches a control, and those that click or
// type on an option page bring that page to the front first. Most tests stop at the controls; the
// character set test goes on to run a job and compares the bytes of the resulting file.
class OptionPagesTest : public GuiFixture {
  Q_OBJECT

  bool on(const char* name) { return child<QWidget>(name)->isEnabled(); }
  // The click lands 6 pixels from the left edge at half height, on the box itself. A check box
  // reacts only over its indicator and caption, so the centre of one stretched wide by a layout
  // could miss.
  void click(const char* checkBox) {
    auto* box = child<QCheckBox>(checkBox);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  }
  // The item text must match exactly, case included. QVERIFY2 leaves only this helper when it
  // fails: the failure is recorded, but the calling test runs on with the old choice.
  void choose(const char* combo, const char* text) {
    auto* box = child<QComboBox>(combo);
    const int index = box->findText(QString::fromLatin1(text));
    QVERIFY2(index >= 0, text);
    box->setCurrentIndex(index);
  }
  // Picks the page by its widget, not its index, so only pageNavigation depends on the order of
  // the tabs.
  void showPage(const char* page) {
    child<QTabWidget>("Tabs")->setCurrentWidget(child<QWidget>(page));
  }

 private slots:
  void choiceListsAndCaptions() {
    openForm();
    auto* from = child<QGroupBox>("convertFrom");
    QCOMPARE(from->title(), QStringLiteral(" &Input line feeds "));
    QCOMPARE(from->toolTip(), QStringLiteral("Input file format"));
    QStringList captions;
    for (int i = 0; i < 6; ++i) {
      // A group's buttons are named after the group, with an underscore and an index counted from
      // 0. The pointer is checked before use because a missing button would otherwise crash the
      // run.
      auto* b = form().findChild<QRadioButton*>(QStringLiteral("caseConvert_%1").arg(i));
      QVERIFY(b);
      captions << b->text();
    }
    // Compares order as well as wording, since the buttons were collected by index.
    QCOMPARE(captions, (QStringList{"No change", "UPPERCASE", "lowercase", "Title Case", "Sentence case", "tOGGLE cASE"}));
    auto* fixed = child<QSpinBox>("fixedLineLength");
    QCOMPARE(fixed->minimum(), 1);
    QCOMPARE(fixed->maximum(), 99999);
    QCOMPARE(child<QSpinBox>("spacesPerTab")->maximum(), 255);
    QVERIFY(!child<QCheckBox>("retainDateTime")->isVisibleTo(&form()));
    QCOMPARE(child<QCheckBox>("testMode")->text(), QStringLiteral("&Test mode (add .qRv to output filename)"));
  }

  void endOfLineRule() {
    openForm();
    ConversionSettings s;
    s.enableEOL = false;
    // FixedLength would by itself open the length field. With enableEOL off it must stay disabled,
    // which shows that the main switch outranks the rule for the chosen input.
    s.convertFrom = ConvertFrom::FixedLength;
    form().applySettings(s);
    for (const char* c : {"convertFrom", "convertTo", "fixedLineLength", "removeExtraneous"}) QVERIFY2(!on(c), c);
    showPage("eolPage");
    s.convertFrom = ConvertFrom::AutoDetect;
    form().applySettings(s);
    // enableEOL is still false in the settings just applied, so this click turns the switch on.
    click("convertLineFeeds");
    QVERIFY(on("convertFrom") && on("convertTo"));
    QVERIFY(!on("fixedLineLength") && !on("removeExtraneous"));
    // The two dependent controls exclude each other here: button 4 opens only the length field,
    // button 2 only removeExtraneous.
    clickRadio("convertFrom", 4);
    QVERIFY(on("fixedLineLength") && !on("removeExtraneous"));
    clickRadio("convertFrom", 2);
    QVERIFY(!on("fixedLineLength") && on("removeExtraneous"));
    s.enableEOL = true;
    // Without a chosen input format neither dependent control opens, even with the main switch on,
    // and reading back must give NoChoice, not one of the listed formats.
    s.convertFrom = ConvertFrom::NoChoice;
    form().applySettings(s);
    QVERIFY(!on("fixedLineLength") && !on("removeExtraneous"));
    QCOMPARE(form().currentSettings().convertFrom, ConvertFrom::NoChoice);
  }

  void searchRuleAndLengthDisplay() {
    openForm();
    showPage("searchPage");
    // Relies on the switch being off in a fresh form: this click enables the fields so that they
    // accept keys, and the second click below disables them again.
    click("searchReplaceEnabled");
    auto* search = child<QLineEdit>("searchString");
    auto* replace = child<QLineEdit>("replaceString");
    QTest::keyClicks(search, QStringLiteral("abc"));
    QTest::keyClicks(replace, QStringLiteral("xy"));
    QCOMPARE(child<QLabel>("searchStringLength")->text(), QStringLiteral("3"));
    QCOMPARE(child<QLabel>("replaceStringLength")->text(), QStringLiteral("2"));
    const QString warning = QStringLiteral("Warning: Lengths of Search and Replace string do not match");
    QCOMPARE(child<QLabel>("mismatchWarning")->text(), warning);
    // The lengths go from 3 and 2 to 3 and 3, which empties the warning's text.
    QTest::keyClicks(replace, QStringLiteral("z"));
    QCOMPARE(child<QLabel>("mismatchWarning")->text(), QString());
    // Lengths 3 and 1 bring the warning back before the switch goes off, so the last check can
    // show that disabling greys the label but leaves its text alone.
    replace->setText(QStringLiteral("x"));
    click("searchReplaceEnabled");
    for (const char* c : {"searchString", "replaceString", "caseSensitiveMatch", "lengthLabel", "mismatchWarning",
                          "searchStringLabel", "replaceStringLabel", "searchStringLength", "replaceStringLength"}) {
      QVERIFY2(!on(c), c);
    }
    QCOMPARE(search->text(), QStringLiteral("abc"));
    QCOMPARE(child<QLabel>("mismatchWarning")->text(), warning);
  }

  void tabRuleKeepsTheValue() {
    openForm();
    showPage("translatePage");
    click("tabsToSpaces");
    QVERIFY(on("spacesPerTab"));
    child<QSpinBox>("spacesPerTab")->setValue(4);
    // Switching off disables the number but must not reset it: the 4 stays in the field.
    click("tabsToSpaces");
    QVERIFY(!on("spacesPerTab"));
    QCOMPARE(child<QSpinBox>("spacesPerTab")->value(), 4);
  }

  // Each row holds the typed text and the value expected once the field loses focus, with a range
  // of 1 to 255. In "7x" the letter is refused and 7 remains. The twenty nines exceed even an
  // unsigned 64-bit number, yet must end at 255 without wrapping round. "4.5" becomes the minimum
  // 1, not 4 or 45.
  void numberFieldsArePulledIntoRangeOnLeaving_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::newRow("above") << "300" << 255;
    QTest::newRow("zero") << "0" << 1;
    QTest::newRow("inside") << "12" << 12;
    QTest::newRow("letters beep") << "7x" << 7;
    QTest::newRow("beyond 64 bits") << "99999999999999999999" << 255;
    QTest::newRow("not whole") << "4.5" << 1;
  }
  void numberFieldsArePulledIntoRangeOnLeaving() {
    QFETCH(QString, typed);
    QFETCH(int, value);
    openForm();
    showPage("translatePage");
    click("tabsToSpaces");
    auto* spin = child<QSpinBox>("spacesPerTab");
    spin->setFocus();
    // Selecting the old value makes the typed text replace it; otherwise the digits would be added
    // to what is there.
    spin->selectAll();
    QTest::keyClicks(spin, typed);
    // The field must still hold the focus here, or the next line would not make it lose focus and
    // the correction on leaving would go untested.
    QCOMPARE(QApplication::focusWidget(), spin);
    child<QCheckBox>("tabsToSpaces")->setFocus();  // leaves the field
    QCOMPARE(spin->value(), value);
    QCOMPARE(form().currentSettings().spacesPerTab, value);
  }

  // Tab into a radio group lands on its checked button; the arrow keys
  // still move the choice, and Tab then lands on the new one.
  void tabIntoARadioGroupLandsOnItsCheckedButton() {
    openForm();
    showPage("eolPage");
    // Button 2 is chosen because landing on the group's first button would then be noticed. The
    // group must be enabled for this, so the test counts on convertLineFeeds being on at the
    // start.
    clickRadio("convertFrom", 2);
    auto* before = child<QCheckBox>("convertLineFeeds");
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>("convertFrom_2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // The cast works because the enum values follow the button numbers: Down moves from button 2
    // to button 3, which is ConvertFrom(3).
    QCOMPARE(form().currentSettings().convertFrom, ConvertFrom(3));
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>("convertFrom_3"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // out of the group
    QVERIFY(!QApplication::focusWidget()->objectName().startsWith(QStringLiteral("convertFrom_")));
  }

  // Search, replace and prefix texts give back their bytes: UTF-8, and
  // bytes that are not, both as the window shows and stores them.
  void optionTextsKeepTheirBytes() {
    // The first two cases show the same text but must return different bytes, C3 A9 and a lone E9,
    // so the bytes cannot be worked out from the shown text alone. FF and FE never occur in UTF-8,
    // so the third case is shown byte by byte as Latin-1.
    const struct {
      std::string bytes;
      QString shown;
    } cases[] = {
        {"caf\xc3\xa9", QStringLiteral("caf\u00e9")},  // UTF-8
        {"caf\xe9", QStringLiteral("caf\u00e9")},       // Latin-1, not UTF-8
        {"a\xff\xfe", QStringLiteral("a\u00ff\u00fe")},
    };
    openForm();
    for (const auto& c : cases) {
      ConversionSettings s = form().currentSettings();
      s.searchString = s.replaceString = s.linePrefix = c.bytes;
      form().applySettings(s);
      for (const char* edit : {"searchString", "replaceString", "quotes"}) {
        QCOMPARE(child<QLineEdit>(edit)->text(), c.shown);
      }
      const ConversionSettings back = form().currentSettings();
      QCOMPARE(back.searchString, c.bytes);
      QCOMPARE(back.replaceString, c.bytes);
      QCOMPARE(back.linePrefix, c.bytes);
    }
    // Stored as they are, and an edited text is taken as typed.
    closeForm();
    openForm();
    // Expects the last case of the loop, because that is what the form held when it closed.
    // Reordering the cases changes this value.
    QCOMPARE(form().currentSettings().searchString, std::string("a\xff\xfe"));
    // An edit must drop the bytes remembered for the old text; the new ones come from textBytes.
    child<QLineEdit>("searchString")->setText(QStringLiteral("\u00e9t\u00e9"));
    QCOMPARE(form().currentSettings().searchString, textBytes(QStringLiteral("\u00e9t\u00e9")));
  }

  void pageNavigation() {
    openForm();
    auto* tabs = child<QTabWidget>("Tabs");
    auto* prev = child<QPushButton>("prevButton");
    auto* next = child<QPushButton>("nextButton");
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(!prev->isEnabled() && next->isEnabled());
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
    QCOMPARE(titles, (QStringList{"Files to Process", "End of Lines", "Translate", "Remove", "Search/Replace", "Options"}));
    // Five clicks lead from page 0 to page 5, the last of six, where Next must be disabled.
    for (int i = 0; i < 5; ++i) QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(tabs->currentIndex(), 5);
    QVERIFY(!next->isEnabled() && prev->isEnabled());
    // Changing the page without the buttons must update them too: Next was disabled on the last
    // page and has to come back.
    tabs->setCurrentIndex(1);  // as a click on a tab
    QVERIFY(next->isEnabled());
    QTest::mouseClick(prev, Qt::LeftButton);
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(!prev->isEnabled());
  }

  void eachValueIsHeldByTheControlOfItsName() {
    openForm();
    using S = ConversionSettings;
    const std::pair<const char*, bool S::*> switches[] = {
        {"recurse_subs", &S::recursion},
        {"convertLineFeeds", &S::enableEOL},
        {"removeExtraneous", &S::removeBad},
        {"translateDrawingChars", &S::drawing},
        {"tabsToSpaces", &S::tabsToSpaces},
        {"removeBinaryChars", &S::removeBinary},
        {"removeANSIcolour", &S::removeANSI},
        {"removeTerminalSequences", &S::removeTerminal},
        {"applyCarriageReturns", &S::applyCR},
        {"removeBlanksFromEOL", &S::removeEOLblanks},
        {"removeBlanksFromSOL", &S::removeSOLblanks},
        {"removeBlankLines", &S::removeBlankLines},
        {"removeHTML", &S::removeHTML},
        {"searchReplaceEnabled", &S::searchEnable},
        {"caseSensitiveMatch", &S::caseMatch},
        {"testMode", &S::testMode},
        {"retainDateTime", &S::retainDate},
        {"promptEachfile", &S::promptEachFile},
    };
    for (const auto& [control, field] : switches) {
      ConversionSettings s = form().currentSettings();
      // Inverting the present value forces a change whether the switch starts on or off, so the
      // loop needs no knowledge of the defaults. Earlier inversions stay in place, as each round
      // starts from the current settings.
      s.*field = !(s.*field);
      form().applySettings(s);
      QVERIFY2(child<QCheckBox>(control)->isChecked() == s.*field, control);
    }
    const std::pair<const char*, std::string S::*> texts[] = {
        {"newFile", &S::fileSpec},
        {"searchString", &S::searchString},
        {"replaceString", &S::replaceString},
        {"quotes", &S::linePrefix},
    };
    ConversionSettings s = form().currentSettings();
    // Each text is set to the name of its own control, so two crossed fields would show each
    // other's names.
    for (const auto& [control, field] : texts) s.*field = control;
    form().applySettings(s);
    for (const auto& [control, field] : texts) QCOMPARE(child<QLineEdit>(control)->text(), QString::fromLatin1(control));
  }

  // From, To and BOM on the Translate page: what they show is what the job
  // converts, To and BOM only for a named source set.
  void characterSetGroup() {
    openForm();
    auto* from = child<QComboBox>("fromCharset");
    auto* to = child<QComboBox>("toCharset");
    QCOMPARE(from->currentText(), QStringLiteral("(no conversion)"));
    QVERIFY(!on("toCharset") && !on("byteOrderMark"));
    QCOMPARE(form().currentSettings().fromCharset, std::string());
    // Every set the lists offer is one that the conversion knows.
    for (QComboBox* sets : {from, to}) {
      // Skips the first item of each list. The item data holds the name as the settings store it,
      // which can differ from the shown text: "Auto (byte order mark)" is stored as "auto". That
      // one is allowed separately because it asks for detection and is not itself a character set.
      for (int i = 1; i < sets->count(); ++i) {
        const std::string name = sets->itemData(i).toString().toStdString();
        QVERIFY2(name == "auto" || CharsetConversion::knows(name), name.c_str());
      }
    }
    QCOMPARE(to->count(), from->count() - 1);  // no Auto as a target
    choose("fromCharset", "Windows-1252");
    QVERIFY(on("toCharset") && on("byteOrderMark"));
    choose("toCharset", "UTF-8");
    choose("byteOrderMark", "Add");
    ConversionSettings s = form().currentSettings();
    QCOMPARE(s.fromCharset, std::string("Windows-1252"));
    QCOMPARE(s.toCharset, std::string("UTF-8"));
    QCOMPARE(s.bom, std::string("add"));
    choose("byteOrderMark", "Keep as it is");
    // Auto does not name a source set, so To and BOM close again just as they do without a
    // conversion.
    choose("fromCharset", "Auto (byte order mark)");
    QCOMPARE(form().currentSettings().fromCharset, std::string("auto"));
    QVERIFY(!on("toCharset") && !on("byteOrderMark"));
    // A name from the command line shows as the list spells it, or as
    // typed where the list has none.
    s.fromCharset = "cp437";
    s.toCharset = "IBM-1047";
    form().applySettings(s);
    QCOMPARE(from->currentText(), QStringLiteral("CP437"));
    QCOMPARE(form().currentSettings().toCharset, std::string("IBM-1047"));

    // A job with the choices converts a Windows-1252 file to UTF-8.
    writeFile(QStringLiteral("a.txt"), "caf\xE9 na\xEFve\r\n");
    choose("fromCharset", "Windows-1252");
    choose("toCharset", "UTF-8");
    choose("byteOrderMark", "Keep as it is");
    // Read after the three choices, so that applying the settings again keeps them. With enableEOL
    // off the CR LF passes through unchanged, and with testMode off the result lands in a.txt
    // itself, not under a name with .qRv added.
    s = form().currentSettings();
    s.enableEOL = false;
    s.testMode = false;
    form().applySettings(s);
    form().testThenAdd(pathBytes(QStringLiteral("a.txt")));
    QTest::mouseClick(child<QPushButton>("beginButton"), Qt::LeftButton);
    QCOMPARE(form().progressWindows().size(), size_t(1));
    // The job runs beside the test, so both waits keep the event loop going. The file is read only
    // once the window reports the end and the thread count is back at 0.
    QTRY_VERIFY(form().progressWindows()[0]->isDone());
    QTRY_COMPARE(form().threadCount(), 0);
    // E9 becomes C3 A9 and EF becomes C3 AF; the other bytes stay the same.
    QCOMPARE(readFile(QStringLiteral("a.txt")), QByteArray("caf\xC3\xA9 na\xC3\xAFve\r\n"));
  }

  void settingsRoundTripThroughTheControls() {
    openForm();
    ConversionSettings s;
    s.fileSpec = "/data/*.txt";
    s.recursion = false;
    s.enableEOL = true;
    s.convertFrom = ConvertFrom::FixedLength;
    s.fixedLength = 72;
    s.removeBad = true;
    s.convertTo = ConvertTo::NoChoice;
    s.caseConvert = CaseConvert::Toggle;
    s.representation = Representation::EbcdicToAscii;
    s.OEM = OemConvert::AnsiToOem;
    s.drawing = true;
    s.tabsToSpaces = true;
    s.spacesPerTab = 3;
    s.removeBinary = s.removeANSI = s.removeEOLblanks = s.removeSOLblanks = s.removeBlankLines = s.removeHTML = true;
    s.removeTerminal = s.applyCR = true;
    s.backspaces = Backspaces::Fix;
    s.searchEnable = true;
    s.searchString = "old";
    s.replaceString = "new";
    s.caseMatch = true;
    s.testMode = false;
    s.retainDate = false;
    s.promptEachFile = true;
    s.linePrefix = "> ";
    s.skipBinary = SkipBinary::Prompt;
    s.fromCharset = "ISO-8859-15";
    s.toCharset = "UTF-16BE";
    s.bom = "remove";
    form().applySettings(s);
    // Compares the whole struct at once, so a setting that no control carries fails here, though
    // the message says only false against true and not which field differs.
    QCOMPARE(form().currentSettings() == s, true);
    // Out-of-range choices are limited as the store loads them.
    s.caseConvert = static_cast<CaseConvert>(17);
    s.OEM = static_cast<OemConvert>(-5);
    s.fixedLength = 0;
    form().applySettings(s);
    QCOMPARE(form().currentSettings().caseConvert, CaseConvert::Toggle);
    QCOMPARE(form().currentSettings().OEM, OemConvert::NoChoice);
    QCOMPARE(form().currentSettings().fixedLength, 1);
  }
};

QUORVEL_GUI_TEST(OptionPagesTest)

}  // namespace quorvel

#include "optionpages_test.moc"
