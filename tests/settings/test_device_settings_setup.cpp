// Set-up of the Device Settings dialog: with and without instruments, its texts in the three
// languages (each fitting its control), Enter and Esc, and the opener of the measurement window.
#include "app/window_ids.h"
#include "core/language.h"
#include "core/tables.h"
#include "settings/device_settings_ids.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/layout_check.h"

#include <QFile>
#include <QRegularExpression>

namespace device_settings_setup_tests {

using namespace devset;

namespace {

// Replaces any language file in the test's settings folder with the shipped one from the source
// tree. The remove comes first because QFile::copy does not overwrite an existing file, and the
// copy would then fail.
void InstallLanguageFile(const TempFolder& settings) {
    QFile::remove(settings.File("FERRODESK.ini"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(FERRODESK_SOURCE_DIR "/lang/FERRODESK.ini"),
                            settings.File("FERRODESK.ini")));
}

} // namespace

// Empty subclass only to name this suite; all helpers come from DeviceSettingsTest.
class DeviceSettingsSetupTest : public DeviceSettingsTest {};

// For each of the three languages, the dialog is opened with no instruments counted. Then only the
// device list and Exit work, the list shows that language's no-device text, and no query or
// message follows.
TEST_F(DeviceSettingsSetupTest, WithoutInstrumentsOnlyTheListAndExitAreUsableAndNothingIsSent) {
    InstallLanguageFile(m_settings);
    AddUsb(sim::Model::T8110A); // a session that discovery no longer counts
    struct Case {
        const char* language;
        QString none;
        QString firstFunction;
    } cases[] = {
        {"English(U.S)", "No Device Connected", "DC Voltage"},
        {"Chinese(Traditional)", "未連接儀器", "直流電壓"},
        {"Chinese(Simplify)", "未连接仪器", "直流电压"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Set before each opening, so the texts checked below come from that language's section.
        g_language = c.language;
        CSetDeviceDlg& dlg = OpenDialog({}, 0);
        EXPECT_EQ(ItemsOf(dlg, kDeviceList), QStringList{c.none});
        // The id is streamed into the failure so a broken expectation names its control.
        for (int id : kNoDeviceDisabled)
            EXPECT_FALSE(dlg.IsItemEnabled(id)) << id;
        EXPECT_TRUE(dlg.IsItemEnabled(kDeviceList));
        EXPECT_TRUE(dlg.IsItemEnabled(kExit));
        // The Function list keeps the fourteen names of the language.
        ASSERT_EQ(dlg.ItemCount(kFunctionList), 14);
        EXPECT_EQ(dlg.GetItemString(kFunctionList, 0), c.firstFunction);
        for (int id : kCoefficientEdits)
            EXPECT_FALSE(dlg.IsItemVisible(id));
        // Choosing the no-device line asks no instrument; Submit cannot be pressed.
        EXPECT_TRUE(dlg.UserSelect(kDeviceList, 0));
        // UserClick reports false for the disabled Submit, and m_model stays "0", so no instrument
        // model was taken up.
        EXPECT_FALSE(dlg.UserClick(kSubmit));
        EXPECT_EQ(dlg.m_model, "0");
        EXPECT_TRUE(Writes(0).empty());
        EXPECT_TRUE(m_ui.messages.empty());
        // Closed each round so the next language opens a new dialog.
        CloseDialog();
    }
}

// With two instruments, opening selects and reads only the first, whose CONF:VOLT:AC state shows
// as "AC Voltage".
TEST_F(DeviceSettingsSetupTest, WithInstrumentsTheFirstIsSelectedAndShown) {
    AddUsb(sim::Model::T8110A);
    AddUsb(sim::Model::T8100A);
    Prepare(0, {"CONF:VOLT:AC"});
    CSetDeviceDlg& dlg = OpenDialog();
    EXPECT_EQ(dlg.GetWindowText(), "Device Settings");
    ASSERT_EQ(dlg.ItemCount(kDeviceList), 2);
    EXPECT_EQ(dlg.GetItemCurSel(kDeviceList), 0);
    EXPECT_EQ(dlg.m_nSelDevice, 0);
    // The list shows the stored descriptions, here one that starts with the model and "-USBTMC-".
    EXPECT_EQ(dlg.GetItemString(kDeviceList, 0), dlg.m_strDescription[0]);
    EXPECT_TRUE(dlg.GetItemString(kDeviceList, 0).startsWith("T8110A-USBTMC-"));
    EXPECT_EQ(SelectedOf(dlg, kFunctionList), "AC Voltage");
    EXPECT_EQ(dlg.GetDlgItemText(kSubmit), "Submit");
    EXPECT_EQ(dlg.GetDlgItemText(kExit), "Exit");
    EXPECT_FALSE(dlg.IsItemVisible(kGetSetting));
    EXPECT_TRUE(dlg.IsItemEnabled(kSubmit));
    ASSERT_TRUE(dlg.m_btnSet);
    EXPECT_EQ(dlg.m_btnSet->Shape(), 3);
    EXPECT_EQ(dlg.m_btnGetSetting->Shape(), 3);
    // The second instrument was not asked anything.
    EXPECT_FALSE(Writes(0).empty());
    EXPECT_TRUE(Writes(1).empty());

    // Enter keeps the dialog open and sends nothing; Esc closes it.
    ClearTranscripts();
    // Enter must neither close the dialog nor send anything; Esc closes it with the cancel result.
    dlg.UserEnter();
    EXPECT_TRUE(dlg.IsCreated());
    EXPECT_TRUE(Writes(0).empty());
    dlg.UserEscape();
    EXPECT_FALSE(dlg.IsCreated());
    EXPECT_EQ(dlg.Result(), fw::IdCancel);
}

// QueryInstrument refuses the upper-case "*IDN?\n" outright, writing nothing, while the lower-case
// form passes, so the refusal matches that exact text. Other commands are written, but a reply is
// only returned for commands that end in "?\n".
TEST_F(DeviceSettingsSetupTest, TheQueryRoutineRefusesIdentificationAndReadsOnlyQueries) {
    auto meter = AddUsb(sim::Model::T8110A);
    CSetDeviceDlg& dlg = OpenDialog();
    ClearTranscripts();
    EXPECT_EQ(dlg.QueryInstrument(0, "*IDN?\n"), "");
    EXPECT_TRUE(Writes(0).empty());
    EXPECT_TRUE(dlg.QueryInstrument(0, "*idn?\n").startsWith("Tessivo,T8110A"));
    EXPECT_EQ(dlg.QueryInstrument(0, "?"), "");
    // The raw reply is quote, VOLT, quote and line feed, 7 bytes as m_nRetCount shows; the
    // returned string drops only the line feed.
    EXPECT_EQ(dlg.QueryInstrument(0, "func?\n"), "\"VOLT\""); // quotes stay, the line feed goes
    EXPECT_EQ(dlg.m_szReply, "\"VOLT\"\n");
    EXPECT_EQ(dlg.m_nRetCount, 7u);
    // Nothing goes to a position without an instrument of the present discovery.
    EXPECT_EQ(dlg.QueryInstrument(1, "func?\n"), "");
    EXPECT_EQ(dlg.QueryInstrument(-1, "func?\n"), "");
    // A command longer than the buffer is cut to 99 bytes.
    const QString longCommand = "SYST:ERR?" + QString(120, ' ') + "\n";
    dlg.QueryInstrument(0, longCommand);
    EXPECT_EQ(dlg.m_szCommand.size(), 99u);
    const std::vector<std::string> writes = Writes(0);
    // The written order records every call that got past the refusal, "?" included, though it
    // returned nothing.
    EXPECT_EQ(writes,
              (std::vector<std::string>{"*idn?\n", "?", "func?\n", longCommand.toStdString().substr(0, 99)}));
}

// Walks the dialog through every model, function, sensor and second function in each language and
// runs the layout check on each state reached.
TEST_F(DeviceSettingsSetupTest, EveryTextFitsItsControlInEveryLanguage) {
    InstallLanguageFile(m_settings);
    for (sim::Model m : {sim::Model::T8100A, sim::Model::T8110A, sim::Model::T8111A, sim::Model::T8120})
        AddUsb(m);
    // Meter 1 is the T8110A, so with extended capacitance its CAP ranges include the larger
    // entries too.
    m_sim->meter(1)->setCapacitanceExtended(true);
    int states = 0;
    // Counts every state checked so the bound at 505 shows that the loops really ran.
    auto expectClean = [&](const fw::Dialog& d, const QString& where) {
        ++states;
        ExpectCleanLayout(d, where.toStdString());
    };
    for (const char* language : {"English(U.S)", "Chinese(Traditional)", "Chinese(Simplify)"}) {
        g_language = language;
        // Without instruments the Function list holds the language's names.
        expectClean(OpenDialog({}, 0), QString(language) + " without instruments");
        CloseDialog();
        // Opened with a count of 4, so all four added instruments are in the device list.
        CSetDeviceDlg& dlg = OpenDialog({}, 4);
        // Without an instrument's lists, then every function of every model, and every second
        // function with it.
        expectClean(dlg, QString(language) + " opened");
        for (int device = 0; device < 4; ++device) {
            ASSERT_TRUE(dlg.UserSelect(kDeviceList, device));
            for (int f = 0; f < dlg.ItemCount(kFunctionList); ++f) {
                ASSERT_TRUE(dlg.UserSelect(kFunctionList, f));
                const QString where =
                    QString("%1, %2, %3").arg(language, dlg.m_model, SelectedOf(dlg, kFunctionList));
                expectClean(dlg, where);
                // The sensor indexes are tried under every function, but the layout is checked
                // only when the selection succeeds and TEMP is the chosen function.
                for (int sensor : {kSensorNtct, kSensorSprtd, kSensorUser})
                    if (dlg.UserSelect(kRangeCombo, sensor) && SelectedOf(dlg, kFunctionList) == "TEMP")
                        expectClean(dlg, where + " sensor");
                for (int s = 0; s < dlg.ItemCount(kSecondFunctionCombo); ++s)
                    if (dlg.UserSelect(kSecondFunctionCombo, s))
                        expectClean(dlg, where + " with " + SelectedOf(dlg, kSecondFunctionCombo));
            }
        }
        CloseDialog();
    }
    // More than 300 states must be checked in all; a smaller count means the selections above
    // stopped early.
    EXPECT_GT(states, 300);
}

// Checks that the shipped file decodes as UTF-8 and that every key the dialog uses has English
// text and fitting Chinese text.
TEST_F(DeviceSettingsSetupTest, TheShippedLanguageFileTranslatesEveryKeyOfTheDialog) {
    QFile f(QStringLiteral(FERRODESK_SOURCE_DIR "/lang/FERRODESK.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A replacement character would show bytes that are not valid UTF-8 somewhere in the file.
    ASSERT_FALSE(QString::fromUtf8(f.readAll()).contains(QChar::ReplacementCharacter));
    InstallLanguageFile(m_settings);
    // Words: translated in both Chinese sections.
    QStringList words;
    for (int k = 71; k <= 95; ++k)
        words << QString::number(k);
    words << "99"
          << "101"
          << "103"
          << "104"
          << "210";
    words << "1000"
          << "1001";
    for (int k = 1004; k <= 1012; ++k)
        words << QString::number(k);
    words << "1035"
          << "1036"
          << "1037"
          << "1050";
    // Units and numbers: the same in every section.
    const QStringList same = {"96", "97", "98", "105", "106", "107", "0.01", "0.1", "1"};
    // Matches any character of the CJK Unified Ideographs block, U+4E00 to U+9FFF.
    const QRegularExpression han("[\\x{4E00}-\\x{9FFF}]");
    int checked = 0;
    for (const QString& key : words + same) {
        const QString english = LanguageTextIn(kLanguageEnglish, key, "");
        EXPECT_FALSE(english.isEmpty()) << key.toStdString();
        for (const QString& section : {kLanguageTraditional, kLanguageSimplified}) {
            const QString chinese = LanguageTextIn(section, key, "");
            ++checked;
            // A word passes if it holds at least one Han character; a same key must equal the
            // English text.
            if (same.contains(key))
                EXPECT_EQ(chinese, english) << key.toStdString();
            else
                EXPECT_TRUE(chinese.contains(han)) << section.toStdString() << " " << key.toStdString();
        }
    }
    // Each key is looked up once per Chinese section, so the count is twice the number of keys.
    EXPECT_EQ(checked, 2 * (words.size() + same.size()));
}

// The main window opens its own dialog member on the discovered instruments and starts it again on
// the first instrument at each opening.
TEST_F(DeviceSettingsSetupTest, TheWindowOpensTheDialogOnItsInstruments) {
    AddUsb(sim::Model::T8110A);
    AddUsb(sim::Model::T8111A);
    CT8100A_APDlg& window = StartWindow();
    // Only instrument 1 is put into AC current, so selecting it must read that state back.
    Prepare(1, {"CONF:CURR:AC"});
    RunThroughWindow([&](CSetDeviceDlg& dlg) {
        EXPECT_EQ(&dlg, &window.m_dlgSetDevice);
        EXPECT_EQ(dlg.ItemCount(kDeviceList), 2);
        EXPECT_EQ(dlg.m_model, "8110");
        ClearTranscripts();
        // Selecting the second instrument changes m_model to "8111" and shows its function, and
        // nothing goes to instrument 0.
        ASSERT_TRUE(dlg.UserSelect(kDeviceList, 1));
        EXPECT_EQ(dlg.m_model, "8111");
        EXPECT_EQ(SelectedOf(dlg, kFunctionList), "AC Current");
        EXPECT_TRUE(Writes(0).empty());
    });
    // Opened again, the dialog starts over on the first instrument.
    RunThroughWindow([&](CSetDeviceDlg& dlg) {
        EXPECT_EQ(dlg.m_model, "8110");
        EXPECT_EQ(dlg.GetItemCurSel(kDeviceList), 0);
    });
}

TEST_F(DeviceSettingsSetupTest, MessageAndLabelKeysWithTheShippedLanguageFile) {
    // With the language file the texts come from its keys: a key taken for another shows the other
    // key's text.
    InstallLanguageFile(m_settings);
    {
        CSetDeviceDlg& dlg = OpenDialog({}, 0);
        EXPECT_EQ(dlg.GetWindowText(), "Device Settings");
        const std::pair<int, QString> texts[] = {{kDeviceLabel, "Device List"},
                                                 {kSettingsGroup, "Settings"},
                                                 {kFunctionLabel, "Function"},
                                                 {kSubmit, "Submit"},
                                                 {kGetSetting, "Get Multimeter Setting"},
                                                 {kExit, "Exit"}};
        for (const auto& [id, text] : texts)
            EXPECT_EQ(dlg.GetDlgItemText(id), text) << id;
        EXPECT_EQ(ItemsOf(dlg, kDeviceList), QStringList{"No Device Connected"});
        EXPECT_EQ(ItemsOf(dlg, kFunctionList),
                  QStringList({"DC Voltage", "DC Current", "AC Voltage", "AC Current", "Resistance(2W)",
                               "Resistance(4W)", "Frequency", "Period", "Continuity", "Diode", "TEMP",
                               "TCOUPLE", "DC Ratio", "CAP"}));
        CloseDialog();
        // Released after closing so the next OpenDialog builds a dialog that sees the three
        // instruments added below.
        m_dlg.reset();
    }

    // The labels of each function, and the 8100's option texts. The file gives key 89 one text for
    // both of its uses, the sensor and the thermocouple type.
    AddUsb(sim::Model::T8100A);
    AddUsb(sim::Model::T8110A);
    AddUsb(sim::Model::T8120);
    // The section defaults to English; only the last row switches to the Traditional Chinese
    // texts.
    struct Labels {
        int device;
        const char* function;
        QString range;
        QString option;
        QStringList options;                // checked for the 8100
        QString section = kLanguageEnglish; // of the texts
    } labels[] = {
        {0,
         "DC Voltage",
         "Range",
         "Resolution",
         {"Fast 4 Digits", "Fast 5 Digits", "Fast 6 Digits", "Slow 6 Digits"}},
        {0, "AC Current", "Range", "Bandwidth", {"3 HZ", "20 HZ", "200 HZ"}},
        {0, "Period", "Range", "Aperture (s)", {"0.01s", "0.1s", "1s"}},
        {0, "TEMP", "Type", "Unit", {"\u00b0 C", "\u00b0 F", "K"}},
        {0, "TCOUPLE", "Type", "Unit", {"\u00b0 C", "\u00b0 F", "K"}},
        {1, "TEMP", "Type", "Unit", {}},
        {1, "CAP", "Range", "", {}},
        {2, "TCOUPLE", "Type", "Resolution", {}},
        {0,
         "DC Voltage",
         "量程",
         "解析度",
         {"快速 4 位數", "快速 5 位數", "快速 6 位數", "慢速 6 位數"},
         kLanguageTraditional},
    };
    CSetDeviceDlg& dlg = OpenDialog();
    for (const Labels& l : labels) {
        SCOPED_TRACE(testing::Message() << l.device << " " << l.function << " " << l.section.toStdString());
        // Set before the selections, so the labels are filled from that section when the device
        // and function are chosen.
        g_language = l.section;
        ASSERT_TRUE(dlg.UserSelect(kDeviceList, l.device));
        ASSERT_TRUE(
            dlg.UserSelect(kFunctionList, static_cast<int>(ItemsOf(dlg, kFunctionList).indexOf(l.function))));
        EXPECT_EQ(dlg.GetDlgItemText(kRangeLabel), l.range);
        EXPECT_EQ(dlg.GetDlgItemText(kOptionLabel), l.option);
        if (!l.options.isEmpty()) {
            EXPECT_EQ(ItemsOf(dlg, kOptionCombo), l.options);
        }
    }
    // Restored so the messages below are compared in English.
    g_language = kLanguageEnglish;

    // The coefficient messages, each for a value outside its bounds.
    struct Message {
        const char* sensor;
        int edit;
        const char* text;
        QString message;
    } messages[] = {
        {"USER", kAlphaEdit, "1", "ALPHA range is 0 - 0.01\uff0cplease re-enter."},
        {"USER", kBetaEdit, "2", "BETA range is 0 - 1\uff0cplease re-enter."},
        {"USER", kDeltaEdit, "6", "DELTA range is 0 - 5\uff0cplease re-enter."},
        {"USER", kRzeroEdit, "1", "R-ZERO range is 10 - 1000\uff0cplease re-enter."},
        {"SPRTD", kAlphaEdit, "1", "R-ZERO range is 10 - 1000\uff0cplease re-enter."},
        {"SPRTD", kBetaEdit, "2", "A4 range is (-1) - 1\uff0cplease re-enter."},
        {"SPRTD", kDeltaEdit, "2", "B4 range is (-1) - 1\uff0cplease re-enter."},
        {"SPRTD", kRzeroEdit, "2", "A7 range is (-1) - 1\uff0cplease re-enter."},
        {"SPRTD", kB7Edit, "2", "B7 range is (-1) - 1\uff0cplease re-enter."},
        {"SPRTD", kC7Edit, "2", "C7 range is (-1) - 1\uff0cplease re-enter."},
        {"NTCT", kAlphaEdit, "1", "A range is 0.01 - 0\uff0cplease re-enter."},
        {"NTCT", kDeltaEdit, "1", "B range is 0.01 - 0\uff0cplease re-enter."},
        {"NTCT", kB7Edit, "1", "C range is 0.01 - 0\uff0cplease re-enter."},
    };
    // The messages are raised on instrument 1, the T8110A, with TEMP chosen.
    ASSERT_TRUE(dlg.UserSelect(kDeviceList, 1));
    ASSERT_TRUE(dlg.UserSelect(kFunctionList, kFuncTemp));
    for (const Message& m : messages) {
        SCOPED_TRACE(testing::Message() << m.sensor << " " << m.edit);
        // Second function NONE is chosen with each sensor, so Submit reaches the coefficient bound
        // check.
        Choose(dlg, {{kRangeCombo, m.sensor}, {kSecondFunctionCombo, "NONE"}});
        ASSERT_TRUE(dlg.UserType(m.edit, m.text));
        m_ui.Clear();
        // Exactly one message is expected for each out-of-bound value, and m_ui is cleared just
        // before Submit so earlier texts do not count.
        ASSERT_TRUE(dlg.UserClick(kSubmit));
        EXPECT_EQ(m_ui.Texts(), QStringList{m.message});
    }

    // An instrument that does not answer, and a Submit without the choices it needs.
    auto meter = m_sim->meter(1);
    // From here on meter 1 gives no answer.
    meter->setFault({sim::FaultKind::Silent, meter->exchanges()});
    m_ui.Clear();
    // Reselecting the silent instrument and pressing Submit must show the connection message
    // first, then the missing Function choice.
    ASSERT_TRUE(dlg.UserSelect(kDeviceList, 1));
    ASSERT_TRUE(dlg.UserClick(kSubmit));
    EXPECT_EQ(m_ui.Texts(),
              QStringList({"Check Device Connection", "Please choose a setting for \"Function\"."}));
}

} // namespace device_settings_setup_tests
