// Reading the second function back into the Device Settings dialog: the second function, its
// range or unit and its option, per model, with the queries sent.
#include "settings/device_settings_ids.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/simulated_bench.h"
#include "visa/sim_control.h"

namespace device_settings_second_tests {

using namespace devset;

// Empty subclass gives these tests their own suite name while reusing the DeviceSettingsTest
// fixture with its bench, AddUsb, Prepare, OpenDialog and transcripts.
class DeviceSettingsSecondTest : public DeviceSettingsTest {};

// Each case starts from a new bench holding one instrument and puts it into a state with commands.
// It then opens the dialog and calls ReadSecondFunctionState on its own. Finally it checks the
// queries that call wrote and what the second function, range and option combos and their labels
// then hold.
TEST_F(DeviceSettingsSecondTest, SecondFunctionRangeAndOptionPerInstrumentState) {
    struct Case {
        const char* what;
        sim::Model model;
        // Handed to setCapacitanceExtended on the meter before the dialog opens; the two CAP cases
        // differ only in this flag and in the CAP:RANG sent, and the true one expects "1m F" and
        // "10m F" after "100u F".
        bool capExtended;
        // Commands Prepare applies to instrument 0 before the dialog opens, for example CONF for
        // the primary function, FUNC2 for the second and that function's range and option.
        std::vector<std::string> state;
        QStringList functions; // combo 1015
        QString function;      // its selection
        QString rangeLabel;
        // An empty list means the range combo holds nothing; then its label is not compared below.
        QStringList ranges;
        QString range;
        QString optionLabel; // "" when the option is hidden
        QStringList options;
        QString option;
        std::vector<std::string> queries; // of one read-back of the second function
    } cases[] = {
        {"no second function beside a ratio",
         sim::Model::T8110A,
         false,
         {"CONF:VOLT:RAT"},
         {},
         "",
         "",
         {},
         "",
         "",
         {},
         "",
         {}},
        {"DCV beside DC current",
         sim::Model::T8110A,
         false,
         {"CONF:CURR:DC", "FUNC2 \"VOLT\"", "VOLT:RANG 10", "VOLT:NPLC 1"},
         {"DCV", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "TCOUPL", "NONE"},
         "DCV",
         "Range",
         {"AUTO", "0.1 V", "1 V", "10 V", "100 V", "1000 V"},
         "10 V",
         "NPLC",
         {"0.001", "0.006", "0.02", "0.06", "0.2", "0.6", "1", "2", "10", "100"},
         "1",
         {"func2?\n", "VOLT:range:auto?\n", "VOLT:range?\n", "VOLT:nplc?\n"}},
        {"DCV beside AC voltage",
         sim::Model::T8110A,
         false,
         {"CONF:VOLT:AC", "FUNC2 \"VOLT\"", "VOLT:RANG 100", "VOLT:NPLC 10"},
         {"DCV", "DCI", "FREQ", "PERIOD", "TCOUPL", "NONE"},
         "DCV",
         "Range",
         {"AUTO", "0.1 V", "1 V", "10 V", "100 V", "1000 V"},
         "100 V",
         "NPLC",
         {"0.001", "0.006", "0.02", "0.06", "0.2", "0.6", "1", "2", "10", "100"},
         "10",
         {"func2?\n", "VOLT:range:auto?\n", "VOLT:range?\n", "VOLT:nplc?\n"}},
        {"DCI beside period",
         sim::Model::T8110A,
         false,
         {"CONF:PER", "FUNC2 \"CURR\"", "CURR:RANG 3", "CURR:NPLC 0.2"},
         {"DCV", "DCI", "ACV", "FREQ", "TCOUPL", "NONE"},
         "DCI",
         "Range",
         {"1 A", "3 A", "10 A"},
         "3 A",
         "NPLC",
         {"0.001", "0.006", "0.02", "0.06", "0.2", "0.6", "1", "2", "10", "100"},
         "0.2",
         {"func2?\n", "CURR:range:auto?\n", "CURR:range?\n", "CURR:nplc?\n"}},
        {"ACI on its own key",
         sim::Model::T8110A,
         false,
         {"CONF:CURR:DC", "FUNC2 \"CURR:AC\""},
         {"DCV", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "TCOUPL", "NONE"},
         "ACI",
         "Range",
         {"AUTO", "1 A", "3 A", "10 A"},
         "AUTO",
         "Bandwidth (Hz)",
         {"3", "20", "200"},
         "20",
         {"func2?\n", "CURR:AC:range:auto?\n", "DETector:BANDwidth?\n"}},
        {"ACV at its top range",
         sim::Model::T8110A,
         false,
         {"CONF:VOLT:DC", "FUNC2 \"VOLT:AC\"", "VOLT:AC:RANG 750"},
         {"DCI", "ACV", "FREQ", "PERIOD", "TCOUPL", "NONE"},
         "ACV",
         "Range",
         {"AUTO", "0.1 V", "1 V", "10 V", "100 V", "750 V"},
         "750 V",
         "Bandwidth (Hz)",
         {"3", "20", "200"},
         "20",
         {"func2?\n", "VOLT:AC:range:auto?\n", "VOLT:AC:range?\n", "DETector:BANDwidth?\n"}},
        {"FREQ on the voltage key",
         sim::Model::T8110A,
         false,
         {"CONF:VOLT:DC", "FUNC2 \"FREQ\"", "FREQ:VOLT:RANG 750", "FREQ:APER 0.01"},
         {"DCI", "ACV", "FREQ", "PERIOD", "TCOUPL", "NONE"},
         "FREQ",
         "Range",
         {"AUTO", "0.1 VAC", "1 VAC", "10 VAC", "100 VAC", "750 VAC"},
         "750 VAC",
         "Aperture (s)",
         {"0.01s", "0.1s", "1s"},
         "0.01s",
         {"func2?\n", "FREQ:VOLT:range:auto?\n", "FREQ:VOLT:range?\n", "FREQ:APERture?\n"}},
        {"CAP by its exponent, no option",
         sim::Model::T8110A,
         false,
         {"CONF:TCO", "FUNC2 \"CAP\"", "CAP:RANG 1e-9"},
         {"DCV", "DCI", "RES", "FRES", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "CAP",
          "TEMP", "NONE"},
         "CAP",
         "Range",
         {"AUTO", "1n F", "10n F", "100n F", "1u F", "10u F", "100u F"},
         "1n F",
         "",
         {},
         "",
         {"func2?\n", "CAP:range:auto?\n", "CAP:range?\n"}},
        {"CAP 10 mF with the extended ranges",
         sim::Model::T8110A,
         true,
         {"CONF:TCO", "FUNC2 \"CAP\"", "CAP:RANG 0.01"},
         {"DCV", "DCI", "RES", "FRES", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "CAP",
          "TEMP", "NONE"},
         "CAP",
         "Range",
         {"AUTO", "1n F", "10n F", "100n F", "1u F", "10u F", "100u F", "1m F", "10m F"},
         "10m F",
         "",
         {},
         "",
         {"func2?\n", "CAP:range:auto?\n", "CAP:range?\n"}},
        {"TEMP beside TCOUPLE: unit and sensor",
         sim::Model::T8110A,
         false,
         {"CONF:TCO", "FUNC2 \"TEMP\"", "UNIT K", "TEMP:RTD:TYPE PT385"},
         {"DCV", "DCI", "RES", "FRES", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "CAP",
          "TEMP", "NONE"},
         "TEMP",
         "UNIT",
         {"C", "F", "K"},
         "K",
         "SENSOR",
         {"PT100", "D100", "F100", "PT385", "PT3916", "USER", "SPRTD", "NTCT"},
         "PT385",
         {"func2?\n", "UNIT?\n", "TEMP:RTD:TYPE?\n"}},
        {"RES beside TCOUPLE by its matrix name",
         sim::Model::T8110A,
         false,
         {"CONF:TCO", "FUNC2 \"RES\"", "RES:RANG 1000", "RES:NPLC 0.2"},
         {"DCV", "DCI", "RES", "FRES", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "CAP",
          "TEMP", "NONE"},
         "RES",
         "Range",
         {"AUTO", "100 OHM", "1K OHM", "10K OHM", "100K OHM", "1M OHM", "10M OHM", "100M OHM"},
         "1K OHM",
         "NPLC",
         {"0.001", "0.006", "0.02", "0.06", "0.2", "0.6", "1", "2", "10", "100"},
         "0.2",
         {"func2?\n", "RES:range:auto?\n", "RES:range?\n", "RES:nplc?\n"}},
        {"8111 DCI at 10 A without 3 A, NPLC without 0.001",
         sim::Model::T8111A,
         false,
         {"CONF:VOLT:DC", "FUNC2 \"CURR\"", "CURR:RANG 10"},
         {"DCI", "ACV", "FREQ", "PERIOD", "NONE"},
         "DCI",
         "Range",
         {"1 A", "10 A"},
         "10 A",
         "NPLC",
         {"0.006", "0.02", "0.06", "0.2", "0.6", "1", "2", "10", "100"},
         "1",
         {"func2?\n", "CURR:range:auto?\n", "CURR:range?\n", "CURR:nplc?\n"}},
        {"8111 TEMP: no second function, but the unit and sensor",
         sim::Model::T8111A,
         false,
         {"CONF:TEMP", "UNIT F"},
         {},
         "",
         "UNIT",
         {"C", "F", "K"},
         "F",
         "SENSOR",
         {"PT100", "D100", "F100", "PT385", "PT3916", "USER", "SPRTD", "NTCT"},
         "PT100",
         {"UNIT?\n", "TEMP:RTD:TYPE?\n"}},
        {"8120: its own list, RES as 2W, nothing more with the extended ranges",
         sim::Model::T8120,
         true,
         {"CONF:TCO", "FUNC2 \"RES\""},
         {"DCV", "ACV", "DCI", "ACI", "2W", "4W", "CAP", "FREQ", "PERIOD", "TCOUPL", "TEMP", "NONE"},
         "2W",
         "Range",
         {},
         "",
         "NPLC",
         {},
         "",
         {"func2?\n"}},
    };
    // Every case rebuilds everything, so no combo contents, VISA session or meter state from the
    // previous case can reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old dialog is closed and released before the VISA layer is reset and the new bench
        // installed, so it never talks to a session of the new bench.
        CloseDialog();
        m_dlg.reset();
        visa::resetForTests();
        m_sim = std::make_shared<sim::Bench>();
        InstallSimBench(m_sim);
        // The flag is set on the simulated meter before Prepare and OpenDialog, so the dialog sees
        // it when it fills the CAP ranges.
        AddUsb(c.model)->setCapacitanceExtended(c.capExtended);
        Prepare(0, c.state);
        CSetDeviceDlg& dlg = OpenDialog();
        // Clearing after OpenDialog leaves in Writes(0) only what ReadSecondFunctionState sends,
        // not the queries of opening the dialog.
        ClearTranscripts();
        dlg.ReadSecondFunctionState();
        // The expected transcripts show the read-back order: func2? first, then range:auto?, and
        // range? only when auto is off. In the ACI case auto is on, so no CURR:AC:range? is sent
        // and "AUTO" is selected. The 8111 TEMP case starts at UNIT? with no func2?, and the T8120
        // case stops after func2?.
        EXPECT_EQ(Writes(0), c.queries);
        EXPECT_EQ(ItemsOf(dlg, kSecondFunctionCombo), c.functions);
        EXPECT_EQ(SelectedOf(dlg, kSecondFunctionCombo), c.function);
        EXPECT_EQ(ItemsOf(dlg, kSecondRangeCombo), c.ranges);
        EXPECT_EQ(SelectedOf(dlg, kSecondRangeCombo), c.range);
        EXPECT_EQ(ItemsOf(dlg, kSecondOptionCombo), c.options);
        EXPECT_EQ(SelectedOf(dlg, kSecondOptionCombo), c.option);
        // Labels are compared only when the case expects items in the combo; for empty lists the
        // label text is not checked.
        if (!c.ranges.isEmpty()) {
            EXPECT_EQ(dlg.GetDlgItemText(kSecondRangeLabel), c.rangeLabel);
        }
        if (!c.options.isEmpty()) {
            EXPECT_EQ(dlg.GetDlgItemText(kSecondOptionLabel), c.optionLabel);
        }
        // The T8120 case expects no ranges or options at all after func2?, so only its enabled
        // state is checked, never its visibility.
        const bool t8120 = c.model == sim::Model::T8120;
        // A T8120 keeps the range and option combos disabled, and so does an 8111 whose function
        // has no second function; the others show what they hold.
        const bool noSecond = c.functions.isEmpty() && !c.ranges.isEmpty();
        EXPECT_EQ(dlg.IsItemEnabled(kSecondRangeCombo), !t8120 && !noSecond);
        // Visibility follows the lists, so the CAP cases, with no options, expect a hidden option
        // combo and a visible range combo.
        if (!t8120) {
            EXPECT_EQ(dlg.IsItemVisible(kSecondRangeCombo), !c.ranges.isEmpty());
            EXPECT_EQ(dlg.IsItemVisible(kSecondOptionCombo), !c.options.isEmpty());
        }
    }
}

// The second functions each primary function offers, on the models that take one from the
// matrix: the 8111 without "TCOUPL", and nothing where that was the row's first entry.
TEST_F(DeviceSettingsSecondTest, EveryPrimaryFunctionOffersItsSecondFunctions) {
    // One row per entry of the English Function list, with the second functions each model should
    // then offer.
    struct Row {
        const char* primary;
        QStringList t8110;
        QStringList t8111; // empty: the 8111 offers none
    } rows[] = {
        {"DC Voltage",
         {"DCI", "ACV", "FREQ", "PERIOD", "TCOUPL", "NONE"},
         {"DCI", "ACV", "FREQ", "PERIOD", "NONE"}},
        {"AC Voltage",
         {"DCV", "DCI", "FREQ", "PERIOD", "TCOUPL", "NONE"},
         {"DCV", "DCI", "FREQ", "PERIOD", "NONE"}},
        {"DC Current",
         {"DCV", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "TCOUPL", "NONE"},
         {"DCV", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "NONE"}},
        {"AC Current",
         {"DCI", "CURR FREQ", "CURR PERIOD", "TCOUPL", "NONE"},
         {"DCI", "CURR FREQ", "CURR PERIOD", "NONE"}},
        {"Resistance(2W)", {"TCOUPL", "NONE"}, {}},
        {"Resistance(4W)", {"TCOUPL", "NONE"}, {}},
        {"CAP", {"TCOUPL", "NONE"}, {}},
        {"TEMP", {"TCOUPL", "NONE"}, {}},
        {"Frequency",
         {"DCV", "DCI", "ACV", "PERIOD", "TCOUPL", "NONE"},
         {"DCV", "DCI", "ACV", "PERIOD", "NONE"}},
        {"Period", {"DCV", "DCI", "ACV", "FREQ", "TCOUPL", "NONE"}, {"DCV", "DCI", "ACV", "FREQ", "NONE"}},
        {"TCOUPLE",
         {"DCV", "DCI", "RES", "FRES", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "CAP",
          "TEMP", "NONE"},
         {}},
        {"Continuity", {}, {}},
        {"Diode", {}, {}},
        {"DC Ratio", {}, {}},
    };
    // Both meters are added before opening, so device list positions 0 and 1 are the T8110A and
    // the T8111A.
    AddUsb(sim::Model::T8110A);
    AddUsb(sim::Model::T8111A);
    CSetDeviceDlg& dlg = OpenDialog();
    for (int device : {0, 1}) {
        ASSERT_TRUE(dlg.UserSelect(kDeviceList, device));
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << (device == 0 ? "T8110A " : "T8111A ") << r.primary);
            // TCOUPLE is not in the 8111's Function list, so Choose could not find it by text.
            if (device == 1 && QString(r.primary) == "TCOUPLE")
                continue; // not in the 8111's list
            // Choose selects the entry by its text, so rows follow names rather than list
            // positions.
            Choose(dlg, {{kFunctionList, r.primary}});
            const QStringList& offered = device == 0 ? r.t8110 : r.t8111;
            EXPECT_EQ(ItemsOf(dlg, kSecondFunctionCombo), offered);
            // Nothing was prepared, so after choosing a primary function the dialog must preselect
            // "NONE" whenever it offers a list, and nothing when the list is empty.
            EXPECT_EQ(SelectedOf(dlg, kSecondFunctionCombo), offered.isEmpty() ? "" : "NONE");
        }
    }
}

// The T8120 takes a fixed list of second functions rather than one per primary function, and shows
// the instrument's present choice in it.
TEST_F(DeviceSettingsSecondTest, TheT8120OffersItsListWithThePresentSecondFunction) {
    auto meter = AddUsb(sim::Model::T8120);
    meter->setCapacitanceExtended(false);
    // The instrument is left with DC voltage first and AC current second at range 1 with bandwidth
    // 200, the values the combos must then show.
    Prepare(0, {"CONF:VOLT:DC", "FUNC2 \"CURR:AC\"", "CURR:AC:RANG 1", "DET:BAND 200"});
    CSetDeviceDlg& dlg = OpenDialog();
    // The base ranges: filled and selected from the instrument, but not to be changed here.
    EXPECT_EQ(SelectedOf(dlg, kSecondFunctionCombo), "ACI");
    EXPECT_EQ(SelectedOf(dlg, kSecondRangeCombo), "1 A");
    EXPECT_EQ(SelectedOf(dlg, kSecondOptionCombo), "200");
    EXPECT_FALSE(dlg.IsItemEnabled(kSecondRangeCombo));
    EXPECT_FALSE(dlg.IsItemEnabled(kSecondOptionCombo));
    // Choosing another primary function offers the same list, with the present second function.
    ClearTranscripts();
    // On the T8120, changing the primary function sends only func2?, so the list is refilled and
    // ACI reselected. The range combo is left empty, as 326 checks.
    ASSERT_TRUE(dlg.UserSelect(kFunctionList, 4));
    EXPECT_EQ(Writes(0), std::vector<std::string>{"func2?\n"});
    EXPECT_EQ(ItemsOf(dlg, kSecondFunctionCombo), QStringList({"DCV", "ACV", "DCI", "ACI", "2W", "4W", "CAP",
                                                               "FREQ", "PERIOD", "TCOUPL", "TEMP", "NONE"}));
    EXPECT_EQ(SelectedOf(dlg, kSecondFunctionCombo), "ACI");
    EXPECT_EQ(dlg.ItemCount(kSecondRangeCombo), 0);
}

// Off the T8120, choosing a primary function other than the one read back fills the list from the
// dialog alone, and returning re-reads the instrument.
TEST_F(DeviceSettingsSecondTest, ChoosingAPrimaryFunctionOffersItsSecondFunctionsWithNoneChosen) {
    AddUsb(sim::Model::T8110A);
    // No range is sent here, so the "1 A" expected at 344 is what the instrument reports on its
    // own.
    Prepare(0, {"CONF:VOLT:DC", "FUNC2 \"CURR\""});
    CSetDeviceDlg& dlg = OpenDialog();
    EXPECT_EQ(SelectedOf(dlg, kSecondFunctionCombo), "DCI");
    ClearTranscripts();
    ASSERT_TRUE(dlg.UserSelect(kFunctionList, 6)); // Frequency: not the function read back
    // No query is sent for a primary function that is not the instrument's own.
    EXPECT_TRUE(Writes(0).empty());
    EXPECT_EQ(ItemsOf(dlg, kSecondFunctionCombo),
              QStringList({"DCV", "DCI", "ACV", "PERIOD", "TCOUPL", "NONE"}));
    EXPECT_EQ(SelectedOf(dlg, kSecondFunctionCombo), "NONE");
    // With "NONE" chosen there is no second range to offer, so the range combo is emptied.
    EXPECT_EQ(dlg.ItemCount(kSecondRangeCombo), 0);
    // Back on the function read back, the instrument's second function is read again.
    ASSERT_TRUE(dlg.UserSelect(kFunctionList, 0));
    EXPECT_EQ(SelectedOf(dlg, kSecondFunctionCombo), "DCI");
    EXPECT_EQ(SelectedOf(dlg, kSecondRangeCombo), "1 A");
}

} // namespace device_settings_second_tests
