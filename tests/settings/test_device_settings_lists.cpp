// The choice lists the Device Settings dialog offers for a function on each model: the Range and
// option combos with their labels, the transducer combos and the second-function lists.
#include "settings/device_settings_ids.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/simulated_bench.h"
#include "visa/sim_control.h"

#include <set>

namespace device_settings_lists_tests {

using namespace devset;

// An empty subclass of the shared fixture, so these tests form their own suite while using its
// helpers (AddUsb, OpenDialog, ItemsOf, SelectedOf, Writes).
class DeviceSettingsListsTest : public DeviceSettingsTest {};

namespace {

// The ten NPLC labels a T8110A offers as Resolution choices for DC functions, from 0.001 up to 100
// PLC.
const QStringList kNplc8110 = {"0.001 PLC", "0.006 PLC", "0.02 PLC", "0.06 PLC", "0.2 PLC",
                               "0.6 PLC",   "1 PLC",     "2 PLC",    "10 PLC",   "100 PLC"};
// The same steps as the T8110A list without 0.001 PLC, so nine items; the T8111A read-back of
// 0.001 PLC therefore finds no option item.
const QStringList kNplc8111 = {"0.006 PLC", "0.02 PLC", "0.06 PLC", "0.2 PLC", "0.6 PLC",
                               "1 PLC",     "2 PLC",    "10 PLC",   "100 PLC"};
// The T8120's own NPLC steps: ten items starting at 0.0005 PLC, with 0.002 PLC added and no 0.6 or
// 2 PLC.
const QStringList kNplc8120 = {"0.0005 PLC", "0.001 PLC", "0.002 PLC", "0.006 PLC", "0.02 PLC",
                               "0.06 PLC",   "0.2 PLC",   "1 PLC",     "10 PLC",    "100 PLC"};
// The eight sensors shown in the Range combo, relabelled "Sensor", when TEMP is chosen; item
// positions matter, since tests select a sensor by index (3 is PT385).
const QStringList kSensors = {"PT100", "D100", "F100", "PT385", "PT3916", "NTCT", "SPRTD", "USER"};
// The seven base capacitance ranges; the extended-capacitance flag appends "1 mF" and "10 mF" on
// the 8110 and 8111 only.
const QStringList kCapacitance = {"AUTO", "1 nF", "10 nF", "100 nF", "1 uF", "10 uF", "100 uF"};

} // namespace

// For each model, function position and capacitance flag, checks the Range and option labels,
// their item lists and visibility, and how many range-table entries were walked to build the list.
TEST_F(DeviceSettingsListsTest, RangeAndOptionListsPerModelFunctionAndCapacitanceFlag) {
    // One row per model and Function-list position; positions differ between models because their
    // Function lists differ (the 8111 lacks TCOUPLE, the 8100 lacks CAP).
    struct Case {
        sim::Model model;
        bool capExtended; // the instrument reports the 10 mF capacitance range
        int position;     // in the Function list
        QString rangeLabel;
        QStringList ranges;
        QString optionLabel;
        QStringList options; // empty: the option combo is hidden
        // Expected value of g_rangeEntryCount after the selection; it can exceed the listed ranges
        // (T8111A DC Current lists 5 but walks 6, the skipped 3 A entry included) or equal them
        // (T8100A AC Current, 3 and 3).
        int entriesWalked;
    } cases[] = {
        {sim::Model::T8100A,
         false,
         0,
         "Range",
         {"AUTO", "100m Vdc", "1 Vdc", "10 Vdc", "100 Vdc", "1000 Vdc"},
         "Resolution",
         {"Fast 4 Digits", "Fast 5 Digits", "Fast 6 Digits", "Slow 6 Digits"},
         6},
        {sim::Model::T8110A,
         false,
         0,
         "Range",
         {"AUTO", "100m Vdc", "1 Vdc", "10 Vdc", "100 Vdc", "1000 Vdc"},
         "Resolution",
         kNplc8110,
         6},
        {sim::Model::T8111A,
         false,
         0,
         "Range",
         {"AUTO", "100m Vdc", "1 Vdc", "10 Vdc", "100 Vdc", "1000 Vdc"},
         "Resolution",
         kNplc8111,
         6},
        {sim::Model::T8100A,
         false,
         1,
         "Range",
         {"AUTO", "10m Adc", "100m Adc", "1 Adc", "3 Adc"},
         "Resolution",
         {"Fast 4 Digits", "Fast 5 Digits", "Fast 6 Digits", "Slow 6 Digits"},
         5},
        // The 8111 has no 3 A range: walked, not listed.
        {sim::Model::T8111A,
         false,
         1,
         "Range",
         {"AUTO", "10m Adc", "100m Adc", "1 Adc", "10 Adc"},
         "Resolution",
         kNplc8111,
         6},
        {sim::Model::T8111A,
         false,
         3,
         "Range",
         {"AUTO", "1 Aac", "10 Aac"},
         "Bandwidth",
         {"3 HZ", "20 HZ", "200 HZ"},
         4},
        {sim::Model::T8100A,
         false,
         3,
         "Range",
         {"AUTO", "1 Aac", "3 Aac"},
         "Bandwidth",
         {"3 HZ", "20 HZ", "200 HZ"},
         3},
        // A T8120 lists the fine current ranges whatever its capacitance flag says.
        {sim::Model::T8120,
         true,
         1,
         "Range",
         {"AUTO", "1u Adc", "10u Adc", "100u Adc", "1m Adc", "10m Adc", "100m Adc", "1 Adc", "3 Adc",
          "10 Adc"},
         "Resolution",
         kNplc8120,
         10},
        {sim::Model::T8120,
         true,
         4,
         "Range",
         {"AUTO", "100 ohm", "1K ohm", "10K ohm", "100K ohm", "1M ohm", "10M ohm", ">=100M ohm"},
         "Resolution",
         kNplc8120,
         8},
        {sim::Model::T8100A,
         false,
         6,
         "Range",
         {"AUTO", "100m Vac", "1 Vac", "10 Vac", "100 Vac", "750 Vac"},
         "Aperture (s)",
         {"0.01s", "0.1s", "1s"},
         6},
        {sim::Model::T8120,
         true,
         7,
         "Range",
         {"AUTO", "100m Vac", "1 Vac", "10 Vac", "100 Vac", "750 Vac"},
         "Aperture (s)",
         {"0.001s", "0.01s", "0.1s", "1s"},
         6},
        {sim::Model::T8100A, false, 10, "Sensor", kSensors, "Unit", {"\u00b0 C", "\u00b0 F", "K"}, 8},
        {sim::Model::T8110A, false, 10, "Sensor", kSensors, "Unit", {"C", "F", "K"}, 8},
        {sim::Model::T8120, true, 10, "Sensor", kSensors, "Resolution", kNplc8120, 8},
        {sim::Model::T8100A,
         false,
         11,
         "TYPE",
         {"E", "J", "K", "N", "R", "S", "T", "C"},
         "Unit",
         {"\u00b0 C", "\u00b0 F", "K"},
         8},
        {sim::Model::T8110A,
         false,
         11,
         "TYPE",
         {"K", "J", "R", "S", "T", "E", "N", "B", "C"},
         "Unit",
         {"C", "F", "K"},
         9},
        {sim::Model::T8120,
         true,
         11,
         "TYPE",
         {"K", "J", "R", "S", "T", "E", "N", "B", "C"},
         "Resolution",
         kNplc8120,
         9},
        // The 8111's list has no TCOUPLE: position 11 is DC Ratio, 12 CAP.
        {sim::Model::T8111A,
         false,
         11,
         "Range",
         {"AUTO", "100m Vdc", "1 Vdc", "10 Vdc", "100 Vdc", "1000 Vdc"},
         "Resolution",
         kNplc8111,
         6},
        {sim::Model::T8110A, false, 13, "Range", kCapacitance, "", {}, 7},
        {sim::Model::T8110A, true, 13, "Range", kCapacitance + QStringList{"1 mF", "10 mF"}, "", {}, 9},
        {sim::Model::T8111A, true, 12, "Range", kCapacitance + QStringList{"1 mF", "10 mF"}, "", {}, 9},
        // The T8120's own list has no millifarad ranges.
        {sim::Model::T8120, true, 13, "Range", kCapacitance, "", {}, 7},
        {sim::Model::T8120,
         true,
         12,
         "Range",
         {"AUTO", "100m Vdc", "1 Vdc", "10 Vdc", "100 Vdc", "1000 Vdc"},
         "Resolution",
         kNplc8120,
         6},
        // An instrument with the extended capacitance ranges lists its sensors and types the same.
        {sim::Model::T8110A, true, 10, "Sensor", kSensors, "Unit", {"C", "F", "K"}, 8},
        {sim::Model::T8110A,
         true,
         11,
         "TYPE",
         {"K", "J", "R", "S", "T", "E", "N", "B", "C"},
         "Unit",
         {"C", "F", "K"},
         9},
        // Continuity and Diode: "AUTO" alone, with labels of no text; the lists stay hidden.
        {sim::Model::T8100A, false, 8, "", {"AUTO"}, "", {}, 1},
        {sim::Model::T8100A, false, 9, "", {"AUTO"}, "", {}, 1},
        {sim::Model::T8110A, false, 8, "", {"AUTO"}, "", {}, 1},
        {sim::Model::T8110A, false, 9, "", {"AUTO"}, "", {}, 1},
        {sim::Model::T8111A, true, 8, "", {"AUTO"}, "", {}, 1},
        {sim::Model::T8111A, true, 9, "", {"AUTO"}, "", {}, 1},
        {sim::Model::T8120, true, 8, "", {"AUTO"}, "", {}, 1},
        {sim::Model::T8120, true, 9, "", {"AUTO"}, "", {}, 1},
    };
    // Each case starts from a fresh bench with one instrument, so neither the capacitance flag nor
    // the model of an earlier case can carry into the next.
    for (const Case& c : cases) {
        // Labels any failure with the model, the position and whether the extended flag was set,
        // since all cases share one test body.
        SCOPED_TRACE(testing::Message() << sim::modelName(c.model) << " position " << c.position
                                        << (c.capExtended ? " extended" : ""));
        // The previous dialog is closed and released before the VISA state is reset and a new
        // bench installed, so the dialog opened below sees only this case's instrument.
        CloseDialog();
        m_dlg.reset();
        visa::resetForTests();
        m_sim = std::make_shared<sim::Bench>();
        InstallSimBench(m_sim);
        // The flag is set on the simulated meter before the dialog opens, because the dialog takes
        // it during opening, as the next check shows.
        AddUsb(c.model)->setCapacitanceExtended(c.capExtended);
        CSetDeviceDlg& dlg = OpenDialog();
        // The global mirrors the instrument's report as 1 or 0 right after opening, before any
        // function is chosen.
        EXPECT_EQ(g_capRangeExtended, c.capExtended ? 1 : 0);
        // ASSERT rather than EXPECT: if the selection fails, every check that follows would be
        // about the wrong function.
        ASSERT_TRUE(dlg.UserSelect(kFunctionList, c.position));
        // The label text is per function: "Range" for most, "Sensor" for TEMP, "TYPE" for TCOUPLE,
        // and empty for Continuity and Diode.
        EXPECT_EQ(dlg.GetDlgItemText(kRangeLabel), c.rangeLabel);
        EXPECT_EQ(ItemsOf(dlg, kRangeCombo), c.ranges);
        // Read right after the selection, so it counts only the walk done for this function's
        // list.
        EXPECT_EQ(g_rangeEntryCount, c.entriesWalked);
        // The Range combo is visible exactly when its label has text, so Continuity and Diode hide
        // it even though it holds the single item "AUTO".
        EXPECT_EQ(dlg.IsItemVisible(kRangeCombo), !c.rangeLabel.isEmpty());
        EXPECT_EQ(dlg.GetDlgItemText(kOptionLabel), c.optionLabel);
        // The option combo's visibility follows whether any options are expected; the capacitance
        // rows expect none and so a hidden combo.
        EXPECT_EQ(dlg.IsItemVisible(kOptionCombo), !c.options.isEmpty());
        // Item lists are compared only for a shown option combo, since a hidden one's contents are
        // not part of the expectation.
        if (!c.options.isEmpty()) {
            EXPECT_EQ(ItemsOf(dlg, kOptionCombo), c.options);
        }
        // Whatever the lists, every combo that holds items has one of them selected.
        for (int id : {kRangeCombo, kOptionCombo, kTransducerCombo, kWiringCombo}) {
            // An empty combo has no selection to check; any combo with items, the hidden ones
            // included, must have a current selection of 0 or more.
            if (dlg.ItemCount(id) > 0) {
                EXPECT_GE(dlg.GetItemCurSel(id), 0) << id;
            }
        }
    }
}

// Which controls each model shows for each function, as the visibility tables give them; every
// control of the table that a row does not name is hidden. The T8100's second-function group stays
// as its selection left it: hidden.
TEST_F(DeviceSettingsListsTest, ControlsShownPerModelAndFunction) {
    // The fourteen control ids checked for every row; a control counts as expected visible only if
    // the row's set contains it.
    const int controls[] = {kOptionLabel,         kRangeLabel,          kRangeCombo,       kOptionCombo,
                            kTransducerLabel,     kTransducerCombo,     kWiringLabel,      kWiringCombo,
                            kSecondFunctionLabel, kSecondFunctionCombo, kSecondRangeLabel, kSecondRangeCombo,
                            kSecondOptionLabel,   kSecondOptionCombo};
    using Shown = std::set<int>;
    // The rows of the tables: "1085, 1013, 1010, 1086", with "1211 and 1210" for TEMP, and on the
    // dual-display models "1201, 1015".
    const Shown lists = {kOptionLabel, kRangeLabel, kRangeCombo, kOptionCombo};
    // The plain row set plus the wiring label and combo, which TEMP adds on models without a
    // second function for it.
    const Shown listsTemp = {kOptionLabel, kRangeLabel,  kRangeCombo,
                             kOptionCombo, kWiringLabel, kWiringCombo};
    // The plain row set plus the second-function label and combo of the dual-display models.
    const Shown second = {kOptionLabel, kRangeLabel,          kRangeCombo,
                          kOptionCombo, kSecondFunctionLabel, kSecondFunctionCombo};
    // TEMP on the dual-display models: both the wiring controls and the second-function controls.
    const Shown secondTemp = {kOptionLabel, kRangeLabel,  kRangeCombo,          kOptionCombo,
                              kWiringLabel, kWiringCombo, kSecondFunctionLabel, kSecondFunctionCombo};
    // f 13 hides the option combo as well; on the T8111 also 1201 and 1015.
    const Shown secondCap = {kOptionLabel, kRangeLabel, kRangeCombo, kSecondFunctionLabel,
                             kSecondFunctionCombo};
    // CAP on the T8111: the option combo and the whole second-function group hidden, only the
    // Range label, combo and option label left.
    const Shown cap8111 = {kOptionLabel, kRangeLabel, kRangeCombo};
    // Continuity and Diode: every one of the fourteen controls hidden.
    const Shown nothing = {};
    // Each row refers to one of the sets above; they are declared earlier in the same scope, so
    // the references stay valid for the whole loop.
    struct Row {
        sim::Model model;
        const char* function;
        const Shown& shown;
    } rows[] = {
        {sim::Model::T8100A, "DC Voltage", lists},
        {sim::Model::T8100A, "DC Current", lists},
        {sim::Model::T8100A, "AC Voltage", lists},
        {sim::Model::T8100A, "AC Current", lists},
        {sim::Model::T8100A, "Resistance(2W)", lists},
        {sim::Model::T8100A, "Resistance(4W)", lists},
        {sim::Model::T8100A, "Frequency", lists},
        {sim::Model::T8100A, "Period", lists},
        {sim::Model::T8100A, "Continuity", nothing},
        {sim::Model::T8100A, "Diode", nothing},
        {sim::Model::T8100A, "TEMP", listsTemp},
        {sim::Model::T8100A, "TCOUPLE", lists},
        {sim::Model::T8100A, "DC Ratio", lists},

        {sim::Model::T8110A, "DC Voltage", second},
        {sim::Model::T8110A, "DC Current", second},
        {sim::Model::T8110A, "AC Voltage", second},
        {sim::Model::T8110A, "AC Current", second},
        {sim::Model::T8110A, "Resistance(2W)", second},
        {sim::Model::T8110A, "Resistance(4W)", second},
        {sim::Model::T8110A, "Frequency", second},
        {sim::Model::T8110A, "Period", second},
        {sim::Model::T8110A, "Continuity", nothing},
        {sim::Model::T8110A, "Diode", nothing},
        {sim::Model::T8110A, "TEMP", secondTemp},
        {sim::Model::T8110A, "TCOUPLE", second},
        {sim::Model::T8110A, "DC Ratio", lists},
        {sim::Model::T8110A, "CAP", secondCap},

        // The T8111: no second function beside resistance, TEMP and CAP.
        {sim::Model::T8111A, "DC Voltage", second},
        {sim::Model::T8111A, "DC Current", second},
        {sim::Model::T8111A, "AC Voltage", second},
        {sim::Model::T8111A, "AC Current", second},
        {sim::Model::T8111A, "Resistance(2W)", lists},
        {sim::Model::T8111A, "Resistance(4W)", lists},
        {sim::Model::T8111A, "Frequency", second},
        {sim::Model::T8111A, "Period", second},
        {sim::Model::T8111A, "Continuity", nothing},
        {sim::Model::T8111A, "Diode", nothing},
        {sim::Model::T8111A, "TEMP", listsTemp},
        {sim::Model::T8111A, "DC Ratio", lists},
        {sim::Model::T8111A, "CAP", cap8111},

        {sim::Model::T8120, "DC Voltage", second},
        {sim::Model::T8120, "DC Current", second},
        {sim::Model::T8120, "AC Voltage", second},
        {sim::Model::T8120, "AC Current", second},
        {sim::Model::T8120, "Resistance(2W)", second},
        {sim::Model::T8120, "Resistance(4W)", second},
        {sim::Model::T8120, "Frequency", second},
        {sim::Model::T8120, "Period", second},
        {sim::Model::T8120, "Continuity", nothing},
        {sim::Model::T8120, "Diode", nothing},
        {sim::Model::T8120, "TEMP", secondTemp},
        {sim::Model::T8120, "TCOUPLE", second},
        {sim::Model::T8120, "DC Ratio", lists},
        {sim::Model::T8120, "CAP", secondCap},
    };
    // Rows run one after another, each opening its own dialog on a single instrument of the row's
    // model.
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << sim::modelName(r.model) << " " << r.function);
        // Uses the base fixture's OpenOn with no prepared state, so what is shown comes from the
        // chosen function alone.
        CSetDeviceDlg& dlg = OpenOn(r.model, {});
        // The function is chosen by its item text, not its position, so rows do not depend on
        // where each model's list places it.
        Choose(dlg, {{kFunctionList, r.function}});
        // A set's count is 0 or 1, so comparing it with 1 turns membership into the expected
        // visibility.
        for (int id : controls)
            EXPECT_EQ(dlg.IsItemVisible(id), r.shown.count(id) == 1) << id;
    }
}

// Runs one dialog over three instruments, switching device and function in turn, so each step also
// checks what the previous selection leaves behind.
TEST_F(DeviceSettingsListsTest, TransducerAndSecondFunctionControlsPerFunction) {
    // Instruments are added in this order, so device-list positions 0, 1 and 2 are the 8100, the
    // 8110 and the 8111, and Writes(n) is the transcript of the same position.
    AddUsb(sim::Model::T8100A);
    AddUsb(sim::Model::T8110A);
    AddUsb(sim::Model::T8111A);
    CSetDeviceDlg& dlg = OpenDialog();

    // 8100 TEMP: the wiring combo shown and enabled, the transducer query sent.
    ClearTranscripts();
    // Position 10 is TEMP; selecting it on the 8100 must send exactly one query, the transducer
    // query, and nothing else.
    ASSERT_TRUE(dlg.UserSelect(kFunctionList, 10));
    EXPECT_EQ(Writes(0), std::vector<std::string>{"SENS:TEMPerature:TRANsducer?\n"});
    EXPECT_TRUE(dlg.IsItemVisible(kWiringCombo));
    EXPECT_TRUE(dlg.IsItemEnabled(kWiringCombo));
    // The wiring combo offers exactly the two- and four-wire RTD choices, while the transducer
    // combo and the second function stay hidden on the 8100.
    EXPECT_EQ(ItemsOf(dlg, kWiringCombo), QStringList({"2W RTD", "4W RTD"}));
    EXPECT_FALSE(dlg.IsItemVisible(kTransducerCombo));
    EXPECT_FALSE(dlg.IsItemVisible(kSecondFunctionCombo));

    // Continuity on an 8110: labels, Range, option and transducer controls and the second
    // function hidden; one transducer text each.
    ASSERT_TRUE(dlg.UserSelect(kDeviceList, 1));
    // Position 8 is Continuity on the 8110; every list control is hidden, yet each combo keeps one
    // item, as the checks after this loop show.
    ASSERT_TRUE(dlg.UserSelect(kFunctionList, 8));
    for (int id : {kOptionLabel, kRangeLabel, kRangeCombo, kOptionCombo, kTransducerLabel, kTransducerCombo,
                   kWiringLabel, kWiringCombo})
        EXPECT_FALSE(dlg.IsItemVisible(id)) << id;
    // The second-function group is hidden along with the primary controls while Continuity is
    // selected.
    for (int id : kSecondGroup)
        EXPECT_FALSE(dlg.IsItemVisible(id)) << id;
    // Hidden combos still hold a single item each, so the selection checks elsewhere find
    // something selected.
    EXPECT_EQ(ItemsOf(dlg, kRangeCombo), QStringList{"AUTO"});
    EXPECT_EQ(ItemsOf(dlg, kTransducerCombo), QStringList{"2W RTD"});
    EXPECT_EQ(ItemsOf(dlg, kWiringCombo), QStringList{"2W RTD"});

    // 8110 DC Current offers the matrix row with NONE chosen; choosing a second function fills
    // its range and option lists.
    ASSERT_TRUE(dlg.UserSelect(kFunctionList, 1));
    // The 8110's second-function matrix row for DC Current: nine choices, with NONE last.
    EXPECT_EQ(
        ItemsOf(dlg, kSecondFunctionCombo),
        QStringList({"DCV", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "TCOUPL", "NONE"}));
    // NONE is the selection a fresh DC Current offers, so the second range and option lists start
    // out unfilled.
    EXPECT_EQ(SelectedOf(dlg, kSecondFunctionCombo), "NONE");
    // Expected second range and option lists per second-function choice; the option values are
    // bare numbers, unlike the primary "PLC" labels.
    struct Second {
        QString name;
        QString rangeLabel;
        QStringList ranges;
        QString optionLabel; // empty: hidden
        QStringList options;
    } seconds[] = {
        {"DCV",
         "Range",
         {"AUTO", "0.1 V", "1 V", "10 V", "100 V", "1000 V"},
         "NPLC",
         {"0.001", "0.006", "0.02", "0.06", "0.2", "0.6", "1", "2", "10", "100"}},
        {"ACI", "Range", {"AUTO", "1 A", "3 A", "10 A"}, "Bandwidth (Hz)", {"3", "20", "200"}},
        {"CURR PERIOD",
         "Range",
         {"AUTO", "1 AAC", "3 AAC", "10 AAC"},
         "Aperture (s)",
         {"0.01s", "0.1s", "1s"}},
        {"TCOUPL", "UNIT", {"C", "F", "K"}, "TYPE", {"K", "J", "R", "S", "T", "E", "B", "N", "C"}},
    };
    // Each choice is made in turn on the same dialog, so every case also checks that the previous
    // choice's lists were fully replaced.
    for (const Second& s : seconds) {
        SCOPED_TRACE(s.name.toStdString());
        ClearTranscripts();
        // The index is looked up by name in the current list, so the cases do not depend on where
        // each name sits.
        ASSERT_TRUE(dlg.UserSelect(kSecondFunctionCombo,
                                   static_cast<int>(ItemsOf(dlg, kSecondFunctionCombo).indexOf(s.name))));
        // Writes(1) is the 8110's transcript; choosing a second function only refills the lists
        // and sends nothing to the instrument.
        EXPECT_TRUE(Writes(1).empty()); // a choice of lists only
        EXPECT_EQ(dlg.GetDlgItemText(kSecondRangeLabel), s.rangeLabel);
        EXPECT_EQ(ItemsOf(dlg, kSecondRangeCombo), s.ranges);
        // The range list always starts with its first item selected.
        EXPECT_EQ(dlg.GetItemCurSel(kSecondRangeCombo), 0);
        EXPECT_EQ(dlg.GetDlgItemText(kSecondOptionLabel), s.optionLabel);
        EXPECT_EQ(ItemsOf(dlg, kSecondOptionCombo), s.options);
        // All these choices have an option label, so the second option combo must be visible for
        // each of them.
        EXPECT_TRUE(dlg.IsItemVisible(kSecondOptionCombo));
    }
    // NONE's index is looked up by name, like the other choices.
    const int none = static_cast<int>(ItemsOf(dlg, kSecondFunctionCombo).indexOf("NONE"));
    // Choosing NONE hides the second range and option controls and their labels.
    ASSERT_TRUE(dlg.UserSelect(kSecondFunctionCombo, none));
    for (int id : {kSecondRangeCombo, kSecondOptionCombo, kSecondRangeLabel, kSecondOptionLabel})
        EXPECT_FALSE(dlg.IsItemVisible(id)) << id;

    // TCOUPLE with a TEMP second function: the transducer combo takes the wiring's place.
    ASSERT_TRUE(dlg.UserSelect(kFunctionList, 11));
    // On TCOUPLE the second-function list offers TEMP, which the DC Current list above does not,
    // so the index is looked up again in the list as it stands now.
    ASSERT_TRUE(dlg.UserSelect(kSecondFunctionCombo,
                               static_cast<int>(ItemsOf(dlg, kSecondFunctionCombo).indexOf("TEMP"))));
    // With TEMP as second function the labels become UNIT and SENSOR, and the transducer combo is
    // shown and enabled in place of the wiring combo.
    EXPECT_EQ(dlg.GetDlgItemText(kSecondRangeLabel), "UNIT");
    EXPECT_EQ(dlg.GetDlgItemText(kSecondOptionLabel), "SENSOR");
    EXPECT_TRUE(dlg.IsItemVisible(kTransducerCombo));
    EXPECT_TRUE(dlg.IsItemEnabled(kTransducerCombo));
    EXPECT_FALSE(dlg.IsItemVisible(kWiringCombo));

    // The 8111: DCI without 3 A, NPLC from 0.006; no second function with resistance or CAP.
    ASSERT_TRUE(dlg.UserSelect(kDeviceList, 2));
    // DC Current on the 8111 with ACV chosen, then DC Voltage: the list checked next is built for
    // DC Voltage after a second function was already set.
    ASSERT_TRUE(dlg.UserSelect(kFunctionList, 1));
    ASSERT_TRUE(dlg.UserSelect(kSecondFunctionCombo,
                               static_cast<int>(ItemsOf(dlg, kSecondFunctionCombo).indexOf("ACV"))));
    ASSERT_TRUE(dlg.UserSelect(kFunctionList, 0));
    // The 8111's DC Voltage matrix row: four functions and NONE; DCI at index 0 is selected next.
    EXPECT_EQ(ItemsOf(dlg, kSecondFunctionCombo), QStringList({"DCI", "ACV", "FREQ", "PERIOD", "NONE"}));
    ASSERT_TRUE(dlg.UserSelect(kSecondFunctionCombo, 0));
    // DCI's ranges on the 8111 have neither AUTO nor 3 A, and its NPLC list starts at 0.006 rather
    // than 0.001.
    EXPECT_EQ(ItemsOf(dlg, kSecondRangeCombo), QStringList({"1 A", "10 A"}));
    EXPECT_EQ(ItemsOf(dlg, kSecondOptionCombo).first(), "0.006");
    // For resistance and CAP the 8111 clears the second-function combo to zero items and hides and
    // disables it along with its label.
    for (const char* function : {"Resistance(2W)", "Resistance(4W)", "CAP"}) {
        SCOPED_TRACE(function);
        Choose(dlg, {{kFunctionList, function}});
        EXPECT_FALSE(dlg.IsItemVisible(kSecondFunctionCombo));
        EXPECT_FALSE(dlg.IsItemVisible(kSecondFunctionLabel));
        EXPECT_FALSE(dlg.IsItemEnabled(kSecondFunctionCombo));
        EXPECT_EQ(dlg.ItemCount(kSecondFunctionCombo), 0);
    }
}

// When the range position read back is past the end of the newly chosen function's list, the first
// item, AUTO, is selected. Traced on the 8111: 1000 V is position 5 of the DC Voltage list; DC
// Current has positions 0 to 4 and AC Current 0 to 2, so both fall back to AUTO.
TEST_F(DeviceSettingsListsTest, AReadBackPositionTheNewListLacksSelectsItsFirstItem) {
    // An 8111 read back at 1000 V DC, then DC or AC Current chosen: positions 5 (and 3 for AC
    // Current) are not in those lists.
    AddUsb(sim::Model::T8111A);
    // Worked cases: 10 V is position 3, which is "1 Adc" in DC Current but past AC Current's three
    // items; 1 V is position 2, which is "10 Aac" in AC Current.
    struct Case {
        const char* state;
        int position;
        QString selected;
    } cases[] = {
        {"CONF:VOLT:DC 1000", 1, "AUTO"}, {"CONF:VOLT:DC 1000", 3, "AUTO"}, {"CONF:VOLT:DC 10", 1, "1 Adc"},
        {"CONF:VOLT:DC 10", 3, "AUTO"},   {"CONF:VOLT:DC 1", 3, "10 Aac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " then " << c.position);
        // The same instrument is given the next state before each opening, so the opening
        // read-back leaves the expected range position.
        Prepare(0, {c.state});
        CSetDeviceDlg& dlg = OpenDialog();
        ASSERT_TRUE(dlg.UserSelect(kFunctionList, c.position));
        // The function change itself carries the old range position over; no range is chosen by
        // hand.
        EXPECT_EQ(SelectedOf(dlg, kRangeCombo), c.selected);
        // Closed at the end of each round so the next opening reads the newly prepared state back.
        CloseDialog();
    }
}

} // namespace device_settings_lists_tests
