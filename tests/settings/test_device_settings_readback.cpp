// Reading an instrument's configuration back into the Device Settings dialog: the selections it
// leaves, the flags it sets and the exact queries it sends.
#include "settings/device_settings_ids.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/simulated_bench.h"
#include "visa/sim_control.h"

#include <map>

namespace device_settings_readback_tests {

using namespace devset;

namespace {

using Writes_t = std::vector<std::string>;

} // namespace

// Rebuilds the bench with one instrument for each call; this OpenOn hides the base fixture's
// version and takes an identification and the extended-capacitance flag as well.
class DeviceSettingsReadBackTest : public DeviceSettingsTest {
protected:
    // A bench with one instrument in the given state, and the dialog opened on it.
    CSetDeviceDlg& OpenOn(sim::Model model, const std::vector<std::string>& state, const QString& idn = {},
                          bool capExtended = false) {
        // Closes and drops any earlier dialog and resets the VISA state before installing a fresh
        // bench, so earlier instruments and flags are gone.
        CloseDialog();
        m_dlg.reset();
        visa::resetForTests();
        m_sim = std::make_shared<sim::Bench>();
        InstallSimBench(m_sim);
        AddUsb(model);
        // Set before the state is prepared and the dialog opened, so the opening read-back already
        // sees the extended ranges.
        if (capExtended)
            m_sim->meter(0)->setCapacitanceExtended(true);
        // The state commands are applied to instrument 0, the only one on this bench.
        Prepare(0, state);
        // An empty identification passes an empty list, leaving the instrument's own
        // identification in place.
        return OpenDialog(idn.isEmpty() ? QStringList{} : QStringList{idn});
    }
};

// The function, range and option an opening read-back leaves, and the exact queries a second
// read-back sends. In these cases the 8100 never sends the capacitance-maximum query, the other
// models send it third, and "range?" follows "range:auto?" only when the range is fixed.
TEST_F(DeviceSettingsReadBackTest, PrimaryConfigurationPerModel) {
    struct Case {
        const char* what;
        sim::Model model;
        std::vector<std::string> state;
        QString idn;
        bool capExtended;
        QString function, range, option;
        // Lowercase and mixed-case forms are compared exactly as written, so a change of spelling
        // in a query fails the case.
        Writes_t queries; // of one read-back
    } cases[] = {
        {"8100 fixed DC range",
         sim::Model::T8100A,
         {"CONF:VOLT:DC 10", "VOLT:DC:NPLC 1"},
         {},
         false,
         "DC Voltage",
         "10 Vdc",
         "Fast 6 Digits",
         {"func?\n", "SENS:VOLT:DC:NPLC?\n", "VOLT:DC:range:auto?\n", "VOLT:DC:range?\n"}},
        {"8100 with the VRDN resolution steps",
         sim::Model::T8100A,
         {"CONF:VOLT:DC", "VOLT:DC:NPLC 0.2"},
         "VRDN,T8100A,X1,1.02",
         false,
         "DC Voltage",
         "AUTO",
         "Fast 6 Digits",
         {"func?\n", "SENS:VOLT:DC:NPLC?\n", "VOLT:DC:range:auto?\n"}},
        // The same NPLC is no resolution step of the other 8100s: the read-back ends there.
        {"8100 with an NPLC off its steps",
         sim::Model::T8100A,
         {"CONF:VOLT:DC", "VOLT:DC:NPLC 0.2"},
         {},
         false,
         "DC Voltage",
         "AUTO",
         "Fast 4 Digits",
         {"func?\n", "SENS:VOLT:DC:NPLC?\n"}},
        {"8110 NPLC",
         sim::Model::T8110A,
         {"CONF:CURR:DC", "CURR:DC:NPLC 1"},
         {},
         false,
         "DC Current",
         "AUTO",
         "1 PLC",
         {"func?\n", "SENS:CURR:DC:NPLC?\n", "SENS:CAP:rang? MAX\n", "CURR:DC:range:auto?\n"}},
        {"8111 NPLC without 0.001",
         sim::Model::T8111A,
         {"CONF:RES 1000", "RES:NPLC 1"},
         {},
         false,
         "Resistance(2W)",
         "1K ohm",
         "1 PLC",
         {"func?\n", "SENS:RES:NPLC?\n", "SENS:CAP:rang? MAX\n", "RES:range:auto?\n", "RES:range?\n"}},
        {"8111 10 A sits before its table entry",
         sim::Model::T8111A,
         {"CONF:CURR:DC 10"},
         {},
         false,
         "DC Current",
         "10 Adc",
         "1 PLC",
         {"func?\n", "SENS:CURR:DC:NPLC?\n", "SENS:CAP:rang? MAX\n", "CURR:DC:range:auto?\n",
          "CURR:DC:range?\n"}},
        {"8110 750 V AC",
         sim::Model::T8110A,
         {"CONF:VOLT:AC 750", "DET:BAND 200"},
         {},
         false,
         "AC Voltage",
         "750 Vac",
         "200 HZ",
         {"func?\n", "SENS:DET:BAND?\n", "SENS:CAP:rang? MAX\n", "VOLT:AC:range:auto?\n",
          "VOLT:AC:range?\n"}},
        {"8110 ratio in its own form",
         sim::Model::T8110A,
         {"CONF:VOLT:RAT 10", "VOLT:RAT:NPLC 10"},
         {},
         false,
         "DC Ratio",
         "10 Vdc",
         "10 PLC",
         {"func?\n", "SENS:VOLT:DC:RAT:NPLC?\n", "SENS:CAP:rang? MAX\n", "SENS:VOLT:DC:RAT:RANGE:AUTO?\n",
          "SENS:VOLT:DC:RAT:RANGE?\n"}},
        // The T8120 reads a ratio back as DC voltage.
        {"8120 ratio as DC voltage",
         sim::Model::T8120,
         {"CONF:VOLT:RAT 10"},
         {},
         false,
         "DC Ratio",
         "AUTO",
         "1 PLC",
         {"func?\n", "SENS:VOLT:DC:NPLC?\n", "SENS:CAP:rang? MAX\n", "VOLT:DC:range:auto?\n"}},
        {"8120 fixed current range of its own list",
         sim::Model::T8120,
         {"CONF:CURR:DC 0.0001"},
         {},
         false,
         "DC Current",
         "100u Adc",
         "1 PLC",
         {"func?\n", "SENS:CURR:DC:NPLC?\n", "SENS:CAP:rang? MAX\n", "CURR:DC:range:auto?\n",
          "CURR:DC:range?\n"}},
        {"8110 frequency voltage range",
         sim::Model::T8110A,
         {"CONF:FREQ", "FREQ:VOLT:RANG 10", "FREQ:APER 1"},
         {},
         false,
         "Frequency",
         "10 Vac",
         "1s",
         {"func?\n", "SENS:FREQ:APER?\n", "SENS:CAP:rang? MAX\n", "SENS:FREQ:volt:rang:auto?\n",
          "SENS:FREQ:volt:rang?\n"}},
        {"8120 aperture of its own list",
         sim::Model::T8120,
         {"CONF:PER", "PER:APER 0.001"},
         {},
         false,
         "Period",
         "AUTO",
         "0.001s",
         {"func?\n", "SENS:PER:APER?\n", "SENS:CAP:rang? MAX\n", "SENS:PER:volt:rang:auto?\n"}},
        {"8110 capacitance maximum 0.01",
         sim::Model::T8110A,
         {"CONF:CAP 0.01"},
         {},
         true,
         "CAP",
         "10 mF",
         "",
         {"func?\n", "SENS:CAP:rang? MAX\n", "CAP:range:auto?\n", "CAP:range?\n"}},
        {"8100 thermocouple type, exactly",
         sim::Model::T8100A,
         {"CONF:TCO", "TCO:TYPE J", "UNIT F"},
         {},
         false,
         "TCOUPLE",
         "J",
         "\u00b0 F",
         {"func?\n", "SENS:UNIT?\n", "SENS:TCO:TYPE?\n"}},
        {"8110 4-wire PT385",
         sim::Model::T8110A,
         {"CONF:TEMP", "TEMP:TRAN FRTD", "TEMP:RTD:TYPE PT385"},
         {},
         false,
         "TEMP",
         "PT385",
         "C",
         {"func?\n", "SENS:UNIT?\n", "SENS:CAP:rang? MAX\n", "SENS:TEMPerature:TRANsducer?\n",
          "SENS:TEMP:TRAN?\n", "SENS:TEMP:RTD:TYPE?\n", "func2?\n"}},
        {"8110 thermistor is NTCT",
         sim::Model::T8110A,
         {"CONF:TEMP", "TEMP:TRAN THER", "UNIT K"},
         {},
         false,
         "TEMP",
         "NTCT",
         "K",
         {"func?\n", "SENS:UNIT?\n", "SENS:CAP:rang? MAX\n", "SENS:TEMPerature:TRANsducer?\n",
          "SENS:TEMP:TRAN?\n", "func2?\n", "TEMP:NTCT:A?\n", "TEMP:NTCT:B?\n", "TEMP:NTCT:C?\n"}},
        // The T8120 keeps its 4-wire type apart: it is read where the apply step writes it.
        {"8120 4-wire USER",
         sim::Model::T8120,
         {"CONF:TEMP", "TEMP:TRAN FRTD", "TEMP:FRTD:TYPE USER", "TEMP:RTD:TYPE PT100"},
         {},
         false,
         "TEMP",
         "USER",
         "1 PLC",
         {"func?\n", "TEMP:NPLC?\n", "SENS:CAP:rang? MAX\n", "SENS:TEMPerature:TRANsducer?\n",
          "SENS:TEMP:TRAN?\n", "SENS:TEMP:FRTD:TYPE?\n", "SENS:TEMP:RTD:ALPH?\n", "SENS:TEMP:RTD:BETA?\n",
          "SENS:TEMP:RTD:DELT?\n", "SENS:TEMP:RTD:RZER?\n"}},
        {"continuity has no range",
         sim::Model::T8110A,
         {"CONF:CONT"},
         {},
         false,
         "Continuity",
         "AUTO",
         "",
         {"func?\n", "SENS:CAP:rang? MAX\n"}},
    };
    // Each case gets its own bench through the subclass's OpenOn.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSetDeviceDlg& dlg = OpenOn(c.model, c.state, c.idn, c.capExtended);
        // These selections come from the read-back done during opening.
        EXPECT_EQ(SelectedOf(dlg, kFunctionList), c.function);
        EXPECT_EQ(SelectedOf(dlg, kRangeCombo), c.range);
        // CAP and Continuity have no option to compare, so an empty expectation skips the check.
        if (!c.option.isEmpty()) {
            EXPECT_EQ(SelectedOf(dlg, kOptionCombo), c.option);
        }
        // The transcript is cleared first, so the comparison covers one explicit read-back and
        // none of the opening traffic.
        ClearTranscripts();
        dlg.ReadPrimarySettings();
        EXPECT_EQ(Writes(0), c.queries);
    }
}

// The global flags are taken from whichever instrument is selected and are set again on each
// device change.
TEST_F(DeviceSettingsReadBackTest, FlagsOfTheReadBack) {
    // The capacitance flag of one instrument does not carry over to the next.
    AddUsb(sim::Model::T8110A)->setCapacitanceExtended(true);
    AddUsb(sim::Model::T8100A);
    Prepare(0, {"CONF:TEMP", "TEMP:TRAN FRTD"});
    CSetDeviceDlg& dlg = OpenDialog();
    // After opening on the 8110: capacitance flag 1, wiring 1 for the four-wire transducer, and
    // the read function at 10, TEMP's position.
    EXPECT_EQ(g_capRangeExtended, 1);
    EXPECT_EQ(g_transducerWiring, 1);
    EXPECT_EQ(SelectedOf(dlg, kWiringCombo), "4W RTD");
    EXPECT_EQ(g_readFunction, 10);
    // Switching to the unprepared 8100 resets the capacitance flag to 0 and reads its function
    // back as position 0.
    ASSERT_TRUE(dlg.UserSelect(kDeviceList, 1));
    EXPECT_EQ(g_capRangeExtended, 0);
    EXPECT_EQ(g_readFunction, 0);
}

// A VRDN T8100A answers its resolution in steps of its own; the last two are no item of the
// option combo. Found there, the option combo shows its first item, as for any position its list
// lacks, and the range is read back all the same.
TEST_F(DeviceSettingsReadBackTest, AnOlderT8100sStepsThatAreNoItemStillReadTheRangeBack) {
    // Both NPLC values go through the same VRDN identification; only the option they select
    // differs.
    for (const char* nplc : {"10", "100"}) {
        SCOPED_TRACE(nplc);
        // The base fixture's OpenOn, whose callback sets the meter's identification before the
        // dialog reads it.
        CSetDeviceDlg& dlg = DeviceSettingsTest::OpenOn(
            sim::Model::T8100A, {"CONF:VOLT:DC", "VOLT:DC:RANG 10", std::string("VOLT:DC:NPLC ") + nplc},
            [](sim::Multimeter& m) { m.setIdentification("VRDN,T8100A,X1,1.02"); });
        // NPLC 10 selects "Slow 6 Digits"; 100 has no item and falls back to the first, "Fast 4
        // Digits".
        EXPECT_EQ(SelectedOf(dlg, kOptionCombo), QString(nplc) == "10" ? "Slow 6 Digits" : "Fast 4 Digits");
        // The range is read back as 10 Vdc in both cases, so a missing option item does not end
        // the read-back here.
        EXPECT_EQ(SelectedOf(dlg, kRangeCombo), "10 Vdc");
    }
}

// Selecting a sensor reads its coefficients back, shows exactly the edits that sensor uses with
// its own labels, and keeps every digit the instrument reports.
TEST_F(DeviceSettingsReadBackTest, CoefficientsPerSensorKeepEveryDigit) {
    // Values with more digits than six, as the instrument reports them (nine significant digits).
    struct Case {
        sim::Model model;
        int sensor;
        // Edits missing from this map, and labels missing from the next, must be hidden.
        std::map<int, QString> shown; // edit -> text; the others and their labels hidden
        std::map<int, QString> labels;
        // The exact queries sent by selecting the sensor, with nothing sent after opening counted.
        Writes_t queries;
    } cases[] = {
        {sim::Model::T8110A,
         kSensorUser,
         {{kAlphaEdit, "0.003850553"},
          {kBetaEdit, "0.108631"},
          {kDeltaEdit, "1.49987123"},
          {kRzeroEdit, "100.25"}},
         {{kAlphaLabel, "Alpha"}, {kBetaLabel, "Beta"}, {kDeltaLabel, "Delta"}, {kRzeroLabel, "R-zero"}},
         {"SENS:TEMP:RTD:ALPH?\n", "SENS:TEMP:RTD:BETA?\n", "SENS:TEMP:RTD:DELT?\n",
          "SENS:TEMP:RTD:RZER?\n"}},
        {sim::Model::T8100A,
         kSensorSprtd,
         {{kAlphaEdit, "25.5012345"},
          {kBetaEdit, "-0.0001234567"},
          {kDeltaEdit, "1e-05"},
          {kRzeroEdit, "0"},
          {kB7Edit, "0.5"},
          {kC7Edit, "-1"}},
         {{kAlphaLabel, "R-zero"},
          {kBetaLabel, "A4"},
          {kDeltaLabel, "B4"},
          {kRzeroLabel, "A7"},
          {kB7Label, "B7"},
          {kC7Label, "C7"}},
         {"SENS:TEMP:SPRTD:RZER?\n", "SENS:TEMP:SPRTD:A4?\n", "SENS:TEMP:SPRTD:B4?\n",
          "SENS:TEMP:SPRTD:AX?\n", "SENS:TEMP:SPRTD:BX?\n", "SENS:TEMP:SPRTD:CX?\n"}},
        {sim::Model::T8120,
         kSensorNtct,
         {{kAlphaEdit, "0.0010324567"}, {kDeltaEdit, "0.0002387"}, {kB7Edit, "1.58e-07"}},
         {{kAlphaLabel, "A"}, {kDeltaLabel, "B"}, {kB7Label, "C"}},
         {"TEMP:NTCT:A?\n", "TEMP:NTCT:B?\n", "TEMP:NTCT:C?\n"}},
        // The 8100 has no thermistor coefficients.
        {sim::Model::T8100A, kSensorNtct, {}, {}, {}},
        {sim::Model::T8110A, 3, {}, {}, {}},
    };
    // Each case rebuilds the bench so that only its own model is present.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << sim::modelName(c.model) << " sensor " << c.sensor);
        CloseDialog();
        m_dlg.reset();
        visa::resetForTests();
        m_sim = std::make_shared<sim::Bench>();
        InstallSimBench(m_sim);
        AddUsb(c.model);
        // Every coefficient is prepared in every case, so which edits appear depends only on model
        // and sensor; SPRTD's AX, BX and CX fill the edits labelled A7, B7 and C7.
        Prepare(0, {"CONF:TEMP", "TEMP:RTD:ALPH 0.003850553", "TEMP:RTD:BETA 0.108631",
                    "TEMP:RTD:DELT 1.49987123", "TEMP:RTD:RZER 100.25", "TEMP:SPRTD:RZER 25.5012345",
                    "TEMP:SPRTD:A4 -0.0001234567", "TEMP:SPRTD:B4 1e-5", "TEMP:SPRTD:AX 0",
                    "TEMP:SPRTD:BX 0.5", "TEMP:SPRTD:CX -1"});
        // Only the thermistor A coefficient is prepared; the B and C texts expected for the T8120
        // are not set here.
        if (c.model != sim::Model::T8100A) // the 8100 has no thermistor coefficients
            Prepare(0, {"TEMP:NTCT:A 0.0010324567"});
        CSetDeviceDlg& dlg = OpenDialog();
        // Cleared after opening, so only the sensor selection's queries reach the comparison.
        ClearTranscripts();
        // In TEMP the Range combo holds the sensors, so the sensor constant is used as that
        // combo's index.
        ASSERT_TRUE(dlg.UserSelect(kRangeCombo, c.sensor));
        EXPECT_EQ(Writes(0), c.queries);
        // The two arrays are parallel: index k pairs an edit with its label.
        for (std::size_t k = 0; k < kCoefficientEdits.size(); ++k) {
            const int edit = kCoefficientEdits[k];
            const int label = kCoefficientLabels[k];
            const auto shown = c.shown.find(edit);
            EXPECT_EQ(dlg.IsItemVisible(edit), shown != c.shown.end()) << edit;
            EXPECT_EQ(dlg.IsItemVisible(label), c.labels.count(label) == 1) << label;
            if (shown != c.shown.end()) {
                // Texts are compared exactly: "-0.0001234567" keeps all its digits, and the
                // prepared 1e-5 shows as "1e-05".
                EXPECT_EQ(dlg.GetDlgItemText(edit), shown->second) << edit;
                EXPECT_EQ(dlg.GetDlgItemText(label), c.labels.at(label)) << label;
            }
        }
    }
}

// Replies that differ from the simulated state, checking what the read-back selects and which
// queries it still sends.
TEST_F(DeviceSettingsReadBackTest, EdgeRepliesOfTheInstrument) {
    struct Case {
        const char* what;
        sim::Model model;
        std::vector<std::string> state;
        // Each pair makes the meter answer that query with the given text in place of its prepared
        // state.
        std::vector<std::pair<const char*, const char*>> replies; // query -> the instrument's reply
        QString function, range, option;
        Writes_t queries; // of one read-back; empty: not checked
    } cases[] = {
        {"+1 is AUTO for a DC range",
         sim::Model::T8110A,
         {"CONF:VOLT:DC 10"},
         {{"VOLT:DC:RANG:AUTO?", "+1"}},
         "DC Voltage",
         "AUTO",
         "1 PLC",
         {"func?\n", "SENS:VOLT:DC:NPLC?\n", "SENS:CAP:rang? MAX\n", "VOLT:DC:range:auto?\n"}},
        {"+1 is not AUTO for the frequency's voltage range",
         sim::Model::T8110A,
         {"CONF:FREQ", "FREQ:VOLT:RANG 10"},
         {{"FREQ:VOLT:RANG:AUTO?", "+1"}},
         "Frequency",
         "10 Vac",
         "0.1s",
         {"func?\n", "SENS:FREQ:APER?\n", "SENS:CAP:rang? MAX\n", "SENS:FREQ:volt:rang:auto?\n",
          "SENS:FREQ:volt:rang?\n"}},
        {"AC 1000 V is the 750 V range",
         sim::Model::T8110A,
         {"CONF:VOLT:AC 750"},
         {{"VOLT:AC:RANG?", "+1.00000000E+03"}},
         "AC Voltage",
         "750 Vac",
         "20 HZ",
         {}},
        {"AC 1000 V on the 8100",
         sim::Model::T8100A,
         {"CONF:VOLT:AC 750"},
         {{"VOLT:AC:RANG?", "+1.00000000E+03"}},
         "AC Voltage",
         "750 Vac",
         "20 HZ",
         {}},
        {"a frequency range of 1000 V",
         sim::Model::T8111A,
         {"CONF:PER", "PER:VOLT:RANG 750"},
         {{"PER:VOLT:RANG?", "+1.00000000E+03"}},
         "Period",
         "750 Vac",
         "0.1s",
         {}},
        {"a quoted unit", sim::Model::T8110A, {"CONF:TEMP"}, {{"UNIT?", "\"F\""}}, "TEMP", "PT100", "F", {}},
        // The 8111's NPLC list has no 0.001: no item is selected, the read-back goes on.
        {"0.001 PLC on an 8111",
         sim::Model::T8111A,
         {"CONF:VOLT:DC"},
         {{"VOLT:DC:NPLC?", "+1.00000000E-03"}},
         "DC Voltage",
         "AUTO",
         "",
         {"func?\n", "SENS:VOLT:DC:NPLC?\n", "SENS:CAP:rang? MAX\n", "VOLT:DC:range:auto?\n"}},
        {"a function no table holds",
         sim::Model::T8110A,
         {"CONF:VOLT:DC"},
         {{"FUNC?", "\"VOLT:XX\""}},
         "",
         "",
         "",
         {"func?\n"}},
        {"CAP reported by an 8100", sim::Model::T8100A, {"CONF:VOLT:DC"}, {{"FUNC?", "CAP"}}, "", "", "", {}},
        // A function name is taken exactly, case included: no row is named by its first letters.
        {"a function named in lower case",
         sim::Model::T8110A,
         {"CONF:VOLT:DC"},
         {{"FUNC?", "\"volt:dc\""}},
         "",
         "",
         "",
         {"func?\n"}},
        {"a function named by more than a row's name",
         sim::Model::T8110A,
         {"CONF:DIOD"},
         {{"FUNC?", "\"DIODE\""}},
         "",
         "",
         "",
         {"func?\n"}},
        // The substring rule stops at the empty end of the list; that position is not the list's.
        {"a sensor no name occurs in",
         sim::Model::T8110A,
         {"CONF:TEMP"},
         {{"TEMP:RTD:TYPE?", "XYZ"}},
         "TEMP",
         "PT100",
         "C",
         {}},
    };
    // Each case opens its own bench through the base OpenOn, with the overrides installed by the
    // callback before the dialog reads anything.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSetDeviceDlg& dlg = DeviceSettingsTest::OpenOn(c.model, c.state, [&](sim::Multimeter& m) {
            for (const auto& [query, reply] : c.replies)
                m.setReplyOverride(query, reply);
        });
        EXPECT_EQ(SelectedOf(dlg, kFunctionList), c.function);
        EXPECT_EQ(SelectedOf(dlg, kRangeCombo), c.range);
        // An empty expected option means no option item is selected.
        EXPECT_EQ(SelectedOf(dlg, kOptionCombo), c.option);
        // On every edge reply, each of these combos that holds items still has one selected.
        for (int id : {kRangeCombo, kWiringCombo, kTransducerCombo})
            EXPECT_TRUE(dlg.ItemCount(id) == 0 || dlg.GetItemCurSel(id) >= 0) << id;
        // Only a value the option list has no item for leaves the option unselected.
        EXPECT_EQ(g_readOptionIndex < 0, dlg.ItemCount(kOptionCombo) > 0 && c.option.isEmpty());
        // Cases with an empty query list skip the transcript comparison.
        if (!c.queries.empty()) {
            ClearTranscripts();
            dlg.ReadPrimarySettings();
            EXPECT_EQ(Writes(0), c.queries);
        }
        // Without a function to apply, Submit sends nothing.
        if (c.function.isEmpty()) {
            ClearTranscripts();
            // Submit with no function selected must write nothing to the instrument.
            dlg.UserClick(kSubmit);
            EXPECT_TRUE(Writes(0).empty());
        }
    }

    // A quoted transducer word is not four-wire.
    CloseDialog();
    // The bench of the last case is kept: instrument 0 is still that case's T8110A.
    m_dlg.reset();
    Prepare(0, {"CONF:TEMP", "TEMP:TRAN FRTD"});
    // Drops that case's sensor override, so only the transducer override below is in effect.
    m_sim->meter(0)->clearReplyOverrides();
    m_sim->meter(0)->setReplyOverride("TEMP:TRAN?", "\"FRTD\"");
    CSetDeviceDlg& dlg = OpenDialog();
    // "\"FRTD\"" with quotes is not taken as four-wire: wiring 0 and the 2W RTD item selected.
    EXPECT_EQ(g_transducerWiring, 0);
    EXPECT_EQ(SelectedOf(dlg, kWiringCombo), "2W RTD");
}

// Unusual second-function replies on one 8110, reopening the same dialog between cases.
TEST_F(DeviceSettingsReadBackTest, EdgeRepliesOfTheSecondFunction) {
    AddUsb(sim::Model::T8110A);
    // A reply that names the voltage key: no second function listed, but its range list.
    Prepare(0, {"CONF:VOLT:DC"});
    // FUNC2? names the frequency's voltage key: no second function is selected, yet the second
    // range list is filled with the frequency's voltage ranges and the option label becomes
    // Aperture.
    m_sim->meter(0)->setReplyOverride("FUNC2?", "\"FREQ:VOLT\"");
    CSetDeviceDlg& dlg = OpenDialog();
    EXPECT_EQ(SelectedOf(dlg, kSecondFunctionCombo), "NONE");
    EXPECT_EQ(ItemsOf(dlg, kSecondRangeCombo),
              QStringList({"AUTO", "0.1 VAC", "1 VAC", "10 VAC", "100 VAC", "750 VAC"}));
    EXPECT_EQ(dlg.GetDlgItemText(kSecondOptionLabel), "Aperture (s)");

    // A capacitance range with the exponent -02 is AUTO without the extended ranges (the override
    // would answer the maximum's query too, so it comes after the opening).
    CloseDialog();
    // The FUNC2 override is dropped before the state is prepared for the capacitance case.
    m_sim->meter(0)->clearReplyOverrides();
    Prepare(0, {"CONF:TCO", "FUNC2 \"CAP\""});
    // Reopened without releasing the dialog, so the reference taken at the first opening is used
    // again.
    OpenDialog();
    // Without the extended ranges the list has no 10 mF item, so a reply of 1e-02 F cannot select
    // one.
    ASSERT_EQ(g_capRangeExtended, 0);
    m_sim->meter(0)->setReplyOverride("CAP:RANG:AUTO?", "0");
    m_sim->meter(0)->setReplyOverride("CAP:RANG?", "+1.00000000E-02");
    // An explicit second-function read-back with the overrides in place.
    dlg.ReadSecondFunctionState();
    EXPECT_EQ(SelectedOf(dlg, kSecondFunctionCombo), "CAP");
    // A 1e-02 range with auto off still selects AUTO without the extended ranges.
    EXPECT_EQ(SelectedOf(dlg, kSecondRangeCombo), "AUTO");

    // A quoted unit matches no unit choice; a quoted second function name is the name.
    CloseDialog();
    m_sim->meter(0)->clearReplyOverrides();
    Prepare(0, {"CONF:TCO", "FUNC2 \"TEMP\"", "UNIT K"});
    // A quoted K, which the primary TEMP read-back would accept (compare "a quoted unit" above).
    m_sim->meter(0)->setReplyOverride("UNIT?", "\"K\"");
    OpenDialog();
    EXPECT_EQ(SelectedOf(dlg, kSecondFunctionCombo), "TEMP");
    EXPECT_EQ(ItemsOf(dlg, kSecondRangeCombo), QStringList({"C", "F", "K"}));
    // As a second-function unit the quoted K matches no item: the list is filled, but nothing is
    // selected.
    EXPECT_EQ(dlg.GetItemCurSel(kSecondRangeCombo), -1);
}

} // namespace device_settings_readback_tests
