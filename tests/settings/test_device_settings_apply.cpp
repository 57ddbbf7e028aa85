// Applying a configuration with Submit: the commands in their order, the confirmations and the
// messages that end a run, the temperature steps with their coefficient checks, and the round trip
// back into the dialog.
#include "framework/platform.h"
#include "settings/device_settings_ids.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/simulated_bench.h"
#include "visa/sim_control.h"

#include <algorithm>

namespace device_settings_apply_tests {

using namespace devset;

// Adds nothing to the fixture; it only gives the tests of this file their own suite name.
class DeviceSettingsApplyTest : public DeviceSettingsTest {};

// Each case opens the dialog on a fresh bench, makes its choices and compares Submit's writes
// before the read-back word for word. For example, with 10m Adc and ACV as the second function,
// the 8110 case expects the range command with 1.000000000000 and the one message that explains
// it. The case without a second function sends 0.010000000000 after first switching the
// instrument's own second function to NONE.
TEST_F(DeviceSettingsApplyTest, CommandsOfASubmitPerModelFunctionAndChoice) {
    // One Submit per case: the model and front-panel state of the single instrument, an optional
    // setup, the choices in the order Choose applies them, and what must follow.
    struct Case {
        const char* what;
        sim::Model model;
        std::vector<std::string> state;
        std::function<void(sim::Multimeter&)> setup;
        Choices choices;
        // Every write of Submit up to, but not including, the read-back's function query.
        Commands commands;
        // False for the 8100 frequency, capacitance, continuity and diode cases, whose runs end
        // without a read-back.
        bool readBack;
        // The expected m_bRangeAuto[0]: 1 in the AUTO cases and for continuity and diode, which
        // have no range choice, and 0 for a fixed range.
        int rangeAuto;
        // The texts of the messages shown, in order; empty when none is expected.
        QStringList messages;
    } cases[] = {
        {"8110 DC voltage 10 V, 1 PLC",
         sim::Model::T8110A,
         {},
         {},
         {{kFunctionList, "DC Voltage"},
          {kRangeCombo, "10 Vdc"},
          {kOptionCombo, "1 PLC"},
          {kSecondFunctionCombo, "NONE"}},
         {"CONF:VOLT:DC\n", "func?\n", "SENS:VOLT:DC:RANGE:AUTO 0\n", "SENS:VOLT:DC:RANGE 10.000000000000\n",
          "SENS:VOLT:DC:RANGE?\n", "Function2 \"NONE\"\n", "SENS:VOLT:DC:NPLC 1\n"},
         true,
         0,
         {}},
        {"8111 10 A: the entry after its missing 3 A",
         sim::Model::T8111A,
         {},
         {},
         {{kFunctionList, "DC Current"},
          {kRangeCombo, "10 Adc"},
          {kOptionCombo, "1 PLC"},
          {kSecondFunctionCombo, "NONE"}},
         {"CONF:CURR:DC\n", "func?\n", "SENS:CURR:DC:RANGE:AUTO 0\n", "SENS:CURR:DC:RANGE 10.000000000000\n",
          "SENS:CURR:DC:RANGE?\n", "Function2 \"NONE\"\n", "SENS:CURR:DC:NPLC 1\n"},
         true,
         0,
         {}},
        {"8111 NPLC position 0 is 0.006",
         sim::Model::T8111A,
         {},
         {},
         {{kFunctionList, "DC Voltage"},
          {kRangeCombo, "AUTO"},
          {kOptionCombo, "0.006 PLC"},
          {kSecondFunctionCombo, "NONE"}},
         {"CONF:VOLT:DC\n", "func?\n", "SENS:VOLT:DC:RANG:AUTO 1\n", "SENS:VOLT:DC:RANG:AUTO?\n",
          "Function2 \"NONE\"\n", "SENS:VOLT:DC:NPLC 0.006\n"},
         true,
         1,
         {}},
        {"8111 ratio at 100 PLC",
         sim::Model::T8111A,
         {},
         {},
         {{kFunctionList, "DC Ratio"}, {kRangeCombo, "AUTO"}, {kOptionCombo, "100 PLC"}},
         {"CONF:VOLT:RAT\n", "func?\n", "SENS:VOLT:DC:RAT:RANGE:AUTO 1\n", "SENS:VOLT:DC:RAT:RANGE:AUTO?\n",
          "SENS:VOLT:DC:RAT:NPLC 100\n"},
         true,
         1,
         {}},
        {"8110 10 mA DC with a second function goes to 1 A",
         sim::Model::T8110A,
         {},
         {},
         {{kFunctionList, "DC Current"},
          {kRangeCombo, "10m Adc"},
          {kOptionCombo, "1 PLC"},
          {kSecondFunctionCombo, "ACV"},
          {kSecondRangeCombo, "AUTO"},
          {kSecondOptionCombo, "20"}},
         {"CONF:CURR:DC\n", "func?\n", "SENS:CURR:DC:RANGE:AUTO 0\n", "SENS:CURR:DC:RANGE 1.000000000000\n",
          "SENS:CURR:DC:RANGE?\n", "Function2 \"VOLT:AC\"\n", "VOLT:AC:range?\n", "VOLT:AC:range:auto ON\n",
          "DETector:BANDwidth 20\n", "SENS:CURR:DC:NPLC 1\n"},
         true,
         0,
         {"When 2ND function is activated, the DCI range must set between 1A to 10A.\nThe Range will be set "
          "to 1A.\n"}},
        {"8110 10 mA DC without a second function switches the instrument's off",
         sim::Model::T8110A,
         {"CONF:CURR:DC", "FUNC2 \"VOLT:AC\""},
         {},
         {{kRangeCombo, "10m Adc"}, {kOptionCombo, "1 PLC"}, {kSecondFunctionCombo, "NONE"}},
         {"func2?\n", "func2 \"NONE\"\n", "CONF:CURR:DC\n", "func?\n", "SENS:CURR:DC:RANGE:AUTO 0\n",
          "SENS:CURR:DC:RANGE 0.010000000000\n", "SENS:CURR:DC:RANGE?\n", "Function2 \"NONE\"\n",
          "SENS:CURR:DC:NPLC 1\n"},
         true,
         0,
         {}},
        {"DC current AUTO from the 10 A range",
         sim::Model::T8110A,
         {"CONF:CURR:DC"},
         [](sim::Multimeter& m) { m.setSignal(sim::Quantity::DcCurrent, 5); },
         {{kRangeCombo, "AUTO"}, {kOptionCombo, "1 PLC"}, {kSecondFunctionCombo, "NONE"}},
         {"func2?\n", "CONF:CURR:DC\n", "func?\n", "SENS:CURR:DC:RANG?\n", "SENS:CURR:DC:RANG 1\n",
          "SENS:CURR:DC:RANG:AUTO 1\n", "SENS:CURR:DC:RANG:AUTO?\n", "Function2 \"NONE\"\n",
          "SENS:CURR:DC:NPLC 1\n"},
         true,
         1,
         {}},
        {"8100 ratio set as DC voltage",
         sim::Model::T8100A,
         {},
         {},
         {{kFunctionList, "DC Ratio"}, {kRangeCombo, "10 Vdc"}, {kOptionCombo, "Fast 5 Digits"}},
         {"CONF:VOLT:RAT\n", "func?\n", "SENS:VOLT:DC:RANGE:AUTO 0\n", "SENS:VOLT:DC:RANGE 10.000000000000\n",
          "SENS:VOLT:DC:RANGE?\n", "SENS:VOLT:DC:NPLC 0.1\n"},
         true,
         0,
         {}},
        {"8110 ratio in its own form",
         sim::Model::T8110A,
         {},
         {},
         {{kFunctionList, "DC Ratio"}, {kRangeCombo, "10 Vdc"}, {kOptionCombo, "1 PLC"}},
         {"CONF:VOLT:RAT\n", "func?\n", "SENS:VOLT:DC:RAT:RANGE:AUTO 0\n",
          "SENS:VOLT:DC:RAT:RANGE 10.000000000000\n", "SENS:VOLT:DC:RAT:RANGE?\n",
          "SENS:VOLT:DC:RAT:NPLC 1\n"},
         true,
         0,
         {}},
        {"8110 frequency: the aperture before and after the second function",
         sim::Model::T8110A,
         {},
         {},
         {{kFunctionList, "Frequency"},
          {kRangeCombo, "AUTO"},
          {kOptionCombo, "0.1s"},
          {kSecondFunctionCombo, "NONE"}},
         {"CONF:FREQ\n", "func?\n", "SENS:FREQ:volt:rang:auto on\n", "SENS:freq:APER 0.1\n",
          "Function2 \"NONE\"\n", "SENS:freq:APER 0.1\n"},
         true,
         1,
         {}},
        {"8120 period at its own aperture",
         sim::Model::T8120,
         {},
         {},
         {{kFunctionList, "Period"}, {kRangeCombo, "AUTO"}, {kOptionCombo, "0.001s"}},
         {"CONF:PER\n", "func?\n", "SENS:PER:volt:rang:auto on\n", "SENS:freq:APER 0.001\n",
          "Function2 \"NONE\"\n", "SENS:freq:APER 0.001\n"},
         true,
         1,
         {}},
        {"8100 frequency: no read-back",
         sim::Model::T8100A,
         {},
         {},
         {{kFunctionList, "Frequency"}, {kRangeCombo, "10 Vac"}, {kOptionCombo, "0.01s"}},
         {"CONF:FREQ\n", "func?\n", "SENS:FREQ:volt:rang 10.0\n", "SENS:freq:APER 0.01\n"},
         false,
         0,
         {}},
        {"8110 capacitance: no option, no read-back",
         sim::Model::T8110A,
         {},
         {},
         {{kFunctionList, "CAP"}, {kRangeCombo, "AUTO"}, {kSecondFunctionCombo, "NONE"}},
         {"CONF:CAP\n", "func?\n", "SENS:CAP:RANG:AUTO 1\n", "SENS:CAP:RANG:AUTO?\n", "Function2 \"NONE\"\n"},
         false,
         1,
         {}},
        {"continuity: the function only",
         sim::Model::T8110A,
         {},
         {},
         {{kFunctionList, "Continuity"}},
         {"CONF:CONT\n", "func?\n"},
         false,
         1,
         {}},
        {"diode: configured as DIODE, reported as DIOD",
         sim::Model::T8100A,
         {},
         {},
         {{kFunctionList, "Diode"}},
         {"CONF:DIODE\n", "func?\n"},
         false,
         1,
         {}},
        {"8110 ACI to AUTO from its 10 A range: the 1 A range first",
         sim::Model::T8110A,
         {"CONF:CURR:DC", "FUNC2 \"CURR:AC\"", "CURR:AC:RANG 10"},
         {},
         {{kRangeCombo, "1 Adc"},
          {kOptionCombo, "1 PLC"},
          {kSecondFunctionCombo, "ACI"},
          {kSecondRangeCombo, "AUTO"},
          {kSecondOptionCombo, "200"}},
         {"CONF:CURR:DC\n", "func?\n", "SENS:CURR:DC:RANGE:AUTO 0\n", "SENS:CURR:DC:RANGE 1.000000000000\n",
          "SENS:CURR:DC:RANGE?\n", "Function2 \"CURR:AC\"\n", "CURR:AC:range?\n", "CURR:AC:range 1\n",
          "CURR:AC:range:auto ON\n", "DETector:BANDwidth 200\n", "SENS:CURR:DC:NPLC 1\n"},
         true,
         0,
         {}},
        {"8110 CURR FREQ: the aperture on the frequency's own command",
         sim::Model::T8110A,
         {},
         {},
         {{kFunctionList, "DC Current"},
          {kRangeCombo, "3 Adc"},
          {kOptionCombo, "10 PLC"},
          {kSecondFunctionCombo, "CURR FREQ"},
          {kSecondRangeCombo, "3 AAC"},
          {kSecondOptionCombo, "0.01s"}},
         {"CONF:CURR:DC\n", "func?\n", "SENS:CURR:DC:RANGE:AUTO 0\n", "SENS:CURR:DC:RANGE 3.000000000000\n",
          "SENS:CURR:DC:RANGE?\n", "Function2 \"FREQ:CURR\"\n", "FREQ:CURR:range 3 \n", "FREQ:aper 0.01\n",
          "SENS:CURR:DC:NPLC 10\n"},
         true,
         0,
         {}},
        {"8110 CAP beside a thermocouple: its range, no option",
         sim::Model::T8110A,
         {},
         {},
         {{kFunctionList, "TCOUPLE"},
          {kRangeCombo, "K"},
          {kOptionCombo, "C"},
          {kSecondFunctionCombo, "CAP"},
          {kSecondRangeCombo, "10n F"}},
         {"CONF:TCOUPLE\n", "func?\n", "SENS:TEMPerature:TRANsducer RTD\n", "SENS:TCO:TYPE K\n",
          "SENS:TCO:TYPE?\n", "SENS:UNIT C\n", "SENS:UNIT?\n", "Function2 \"CAP\"\n", "CAP:range 10E-9\n",
          "SENS:UNIT C\n", "SENS:UNIT?\n", "SENS:UNIT C\n"},
         true,
         0,
         {}},
        {"T8120: the second function alone, 4W by its SCPI name",
         sim::Model::T8120,
         {},
         {},
         {{kFunctionList, "DC Voltage"},
          {kRangeCombo, "AUTO"},
          {kOptionCombo, "1 PLC"},
          {kSecondFunctionCombo, "4W"}},
         {"CONF:VOLT:DC\n", "func?\n", "SENS:VOLT:DC:RANG:AUTO 1\n", "SENS:VOLT:DC:RANG:AUTO?\n",
          "Function2 \"FRES\"\n", "SENS:VOLT:DC:NPLC 1\n"},
         true,
         1,
         {}},
        {"T8120 with the range and option of its present second function read back: those are not sent",
         sim::Model::T8120,
         {"CONF:VOLT:DC", "FUNC2 \"CURR:AC\"", "CURR:AC:RANG 1", "DET:BAND 200"},
         [](sim::Multimeter& m) { m.setCapacitanceExtended(false); },
         {{kRangeCombo, "AUTO"}, {kOptionCombo, "1 PLC"}},
         {"CONF:VOLT:DC\n", "func?\n", "SENS:VOLT:DC:RANG:AUTO 1\n", "SENS:VOLT:DC:RANG:AUTO?\n",
          "Function2 \"CURR:AC\"\n", "SENS:VOLT:DC:NPLC 1\n"},
         true,
         1,
         {}},
        {"T8120 fixed range of its own list, confirmed",
         sim::Model::T8120,
         {},
         {},
         {{kFunctionList, "DC Current"}, {kRangeCombo, "100u Adc"}, {kOptionCombo, "1 PLC"}},
         {"CONF:CURR:DC\n", "func?\n", "SENS:CURR:DC:RANGE:AUTO 0\n", "SENS:CURR:DC:RANGE 0.000100000000\n",
          "SENS:CURR:DC:RANGE?\n", "Function2 \"NONE\"\n", "SENS:CURR:DC:NPLC 1\n"},
         true,
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // OpenOn replaces the bench, the dialog and the file-scope state, so no case depends on
        // the one before it.
        CSetDeviceDlg& dlg = OpenOn(c.model, c.state, c.setup);
        // With a value that is neither 0 nor 1, the check after Submit can only pass if Submit
        // itself wrote the readout.
        dlg.m_bRangeAuto[0] = 7; // neither value
        // Cases with a state leave out kFunctionList and keep the function the instrument already
        // has, for example CONF:CURR:DC.
        Choose(dlg, c.choices);
        bool readBack = false;
        EXPECT_EQ(Submit(dlg, readBack), c.commands);
        EXPECT_EQ(readBack, c.readBack);
        // Compared against the 7 set above, so a case where Submit leaves the readout untouched
        // fails here.
        EXPECT_EQ(dlg.m_bRangeAuto[0], c.rangeAuto);
        EXPECT_EQ(m_ui.Texts(), c.messages);
        // Every message of these runs carries the application name and a single OK button. This
        // differs from the ERROR caption of a lost connection and the OK/Cancel of a failed
        // confirmation, which are tested below.
        for (const fw::RecordedMessage& m : m_ui.messages) {
            EXPECT_EQ(m.caption, fw::ApplicationName());
            EXPECT_EQ(m.buttons, fw::MsgButtons::Ok);
        }
        // errors() collects what the simulated instrument refused; front() is streamed only when
        // that list is not empty.
        EXPECT_TRUE(m_sim->meter(0)->errors().empty()) << m_sim->meter(0)->errors().front();
    }
}

// Whichever exchange of a Submit is the first to fail, by a silent instrument (its query waits one
// time-out) or by one that is gone: nothing more is sent, no setting is blamed, "Check Device
// Connection" says why, and the controls keep the choices.
TEST_F(DeviceSettingsApplyTest, AnInstrumentThatStopsAnsweringEndsSubmitAtItsFirstFailedExchange) {
    // A case gives a Submit that succeeds against an answering instrument; it is then repeated
    // with a fault placed at each of its exchanges.
    struct Case {
        const char* what;
        sim::Model model;
        std::vector<std::string> state;
        std::function<void(sim::Multimeter&)> setup;
        Choices choices;
        std::vector<std::pair<int, const char*>> typed; // edit -> text
        Commands covered;                               // some commands the run must send
    } cases[] = {
        {"DC current AUTO from the 10 A range, the instrument's second function switched off",
         sim::Model::T8110A,
         {"CONF:CURR:DC", "FUNC2 \"VOLT:AC\""},
         [](sim::Multimeter& m) { m.setSignal(sim::Quantity::DcCurrent, 5); },
         {{kRangeCombo, "AUTO"}, {kOptionCombo, "1 PLC"}, {kSecondFunctionCombo, "NONE"}},
         {},
         {"func2?\n", "func2 \"NONE\"\n", "func?\n", "SENS:CURR:DC:RANG?\n", "SENS:CURR:DC:RANG 1\n",
          "SENS:CURR:DC:RANG:AUTO?\n", "SENS:CURR:DC:NPLC 1\n"}},
        {"DC voltage on a fixed range with a second function",
         sim::Model::T8110A,
         {},
         {},
         {{kFunctionList, "DC Voltage"},
          {kRangeCombo, "10 Vdc"},
          {kOptionCombo, "1 PLC"},
          {kSecondFunctionCombo, "ACV"},
          {kSecondRangeCombo, "AUTO"},
          {kSecondOptionCombo, "20"}},
         {},
         {"SENS:VOLT:DC:RANGE?\n", "Function2 \"VOLT:AC\"\n", "VOLT:AC:range?\n", "VOLT:AC:range:auto ON\n",
          "DETector:BANDwidth 20\n"}},
        {"a user RTD: its coefficients and the unit",
         sim::Model::T8110A,
         {"CONF:TEMP"},
         {},
         {{kRangeCombo, "USER"}, {kOptionCombo, "F"}, {kSecondFunctionCombo, "NONE"}},
         {{kAlphaEdit, "0.0039"}, {kBetaEdit, "0.25"}, {kDeltaEdit, "1.5"}, {kRzeroEdit, "100"}},
         {"SENS:TEMP:RTD:TYPE?\n", "SENS:TEMPerature:TRANsducer RTD\n", "SENS:TEMP:RTD:ALPH 0.0039\n",
          "SENS:TEMP:RTD:RZER 100\n", "SENS:UNIT?\n"}},
        {"a T8120's thermocouple",
         sim::Model::T8120,
         {"CONF:TCO"},
         {},
         {{kRangeCombo, "J"}},
         {},
         {"SENS:TEMPerature:TRANsducer TCO\n", "SENS:TCO:TYPE?\n", "TEMP:NPLC?\n"}},
        {"frequency: the signal's range and the aperture",
         sim::Model::T8110A,
         {},
         {},
         {{kFunctionList, "Frequency"},
          {kRangeCombo, "AUTO"},
          {kOptionCombo, "0.1s"},
          {kSecondFunctionCombo, "NONE"}},
         {},
         {"SENS:FREQ:volt:rang:auto on\n", "SENS:freq:APER 0.1\n"}},
    };
    // Reopening through OpenOn for each attempt gives every fault a fresh bench and dialog with
    // the same choices and typed coefficients.
    const auto open = [&](const Case& c) -> CSetDeviceDlg& {
        CSetDeviceDlg& dlg = OpenOn(c.model, c.state, c.setup);
        Choose(dlg, c.choices);
        for (const auto& [edit, text] : c.typed)
            EXPECT_TRUE(dlg.UserType(edit, text));
        return dlg;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The run as an instrument that answers has it.
        bool readBack = false;
        // The fault-free run fixes the command list that each faulted attempt is cut from. It must
        // reach the read-back with no message, and covered makes sure the run contains the
        // exchanges the case is meant to exercise.
        const Commands run = Submit(open(c), readBack);
        ASSERT_TRUE(readBack);
        ASSERT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
        for (const std::string& command : c.covered)
            ASSERT_NE(std::find(run.begin(), run.end(), command), run.end()) << command;
        // The index of the function confirmation in run, or run.size() when it is absent, in which
        // case every failure counts as coming before it.
        const auto functionCheck = std::find(run.begin(), run.end(), "func?\n") - run.begin();

        // Each position of run is faulted in turn, once per kind, so every command and every query
        // is tried as the first exchange to fail.
        for (std::size_t at = 0; at < run.size(); ++at) {
            for (sim::FaultKind kind : {sim::FaultKind::Silent, sim::FaultKind::Lost}) {
                const bool silent = kind == sim::FaultKind::Silent;
                SCOPED_TRACE(testing::Message() << (silent ? "silent" : "gone") << " from " << run[at]);
                CSetDeviceDlg& dlg = open(c);
                // The function shown before Submit, kept to prove the control is left as the user
                // chose it.
                const QString function = SelectedOf(dlg, kFunctionList);
                // A value that is neither 0 nor 1, so any write of the readout by Submit is
                // visible.
                dlg.m_bRangeAuto[0] = 7;
                auto meter = m_sim->meter(0);
                // Counting on from the exchanges already made while opening, the fault hits the
                // at-th exchange of Submit.
                meter->setFault({kind, meter->exchanges() + static_cast<int>(at)});
                // The exchange that fails: a silent instrument takes commands and leaves the next
                // query unanswered; one that is gone takes nothing.
                std::size_t failing = at;
                // Example: for a run [CONF:FREQ, func?, ...] with at = 0, a silent instrument
                // takes CONF:FREQ, and failing moves to 1, the func? it leaves unanswered. An
                // instrument that is gone fails at 0, and nothing is written.
                while (silent && failing < run.size() && run[failing].find('?') == std::string::npos)
                    ++failing;
                Submit(dlg, readBack);

                // Everything before the failing exchange went out, and a silent instrument also
                // received the query it did not answer.
                Commands expected(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(failing));
                if (silent)
                    expected.push_back(failing < run.size() ? run[failing] : "func?\n"); // or the read-back's
                // Writes(0) is the raw transcript, unlike Submit's result, so a read-back func?
                // pushed above is kept in the comparison.
                EXPECT_EQ(Writes(0), expected);
                int timeouts = 0;
                for (const sim::TranscriptEntry& e : meter->transcript())
                    timeouts += e.kind == sim::TranscriptEntry::ReadTimeout ? 1 : 0;
                // A silent instrument costs exactly one read time-out, so Submit does not query
                // again after the first one fails. An instrument that is gone fails without any
                // read.
                EXPECT_EQ(timeouts, silent ? 1 : 0);
                // For either kind and any position there is exactly one message, the connection
                // message, with the ERROR caption and the error icon.
                EXPECT_EQ(m_ui.Texts(), QStringList{"Check Device Connection"});
                ASSERT_EQ(m_ui.messages.size(), 1u);
                EXPECT_EQ(m_ui.Last().caption, "ERROR");
                EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
                // The readout is checked only for failures within run; a failure in the read-back
                // itself comes after every setting was applied.
                if (failing < run.size()) {
                    EXPECT_EQ(SelectedOf(dlg, kFunctionList), function);
                    // The readout claims nothing before the instrument has confirmed the function,
                    // and no AUTO it has not confirmed.
                    if (static_cast<std::ptrdiff_t>(failing) <= functionCheck) {
                        EXPECT_EQ(dlg.m_bRangeAuto[0], 7);
                    } else if (run[failing].find("RANG:AUTO?") != std::string::npos) {
                        EXPECT_EQ(dlg.m_bRangeAuto[0], 0);
                    }
                }
            }
        }
    }
}

// Temperature runs send the sensor type, its confirmation and the transducer before any
// coefficient or unit, and the models differ. The 8100 ends there with no read-back. The 8120 uses
// its own TRAN:TYPE commands, sends default NTCT coefficients and sets TEMP:NPLC after the second
// function. The 8110 sets the unit three times around the second function and queries it twice.
TEST_F(DeviceSettingsApplyTest, TemperatureSequences) {
    struct Case {
        const char* what;
        sim::Model model;
        std::vector<std::string> state;
        Choices choices;
        Commands commands;
        bool readBack;
    } cases[] = {
        {"8100 NTCT: the RTD type command, no coefficients, no unit",
         sim::Model::T8100A,
         {"CONF:TEMP"},
         {{kRangeCombo, "NTCT"}, {kWiringCombo, "2W RTD"}},
         {"CONF:TEMP\n", "func?\n", "SENS:TEMP:RTD:TYPE NTCT\n", "SENS:TEMP:RTD:TYPE?\n",
          "SENS:TEMPerature:TRANsducer RTD\n"},
         false},
        {"8120 NTCT two-wire",
         sim::Model::T8120,
         {"CONF:TEMP"},
         {{kRangeCombo, "NTCT"}, {kOptionCombo, "1 PLC"}},
         {"CONF:TEMP\n", "func?\n", "SENS:TEMP:TRAN:TYPE THER\n", "SENS:TEMP:TRAN:THER:TYPE USER\n",
          "SENS:TEMP:TRAN?\n", "TEMP:NTCT:A 0.001032\n", "TEMP:NTCT:B 0.0002387\n", "TEMP:NTCT:C 1.58e-07\n",
          "TEMP:NPLC?\n", "Function2 \"NONE\"\n", "TEMP:NPLC 1\n"},
         true},
        {"8120 NTCT four-wire, as the instrument's transducer says",
         sim::Model::T8120,
         {"CONF:TEMP", "TEMP:TRAN FRTD"},
         {{kRangeCombo, "NTCT"}, {kOptionCombo, "10 PLC"}},
         {"CONF:TEMP\n", "func?\n", "SENS:TEMP:TRAN:TYPE FTH\n", "SENS:TEMP:TRAN:FTH:TYPE USER\n",
          "SENS:TEMP:TRAN?\n", "TEMP:NTCT:A 0.001032\n", "TEMP:NTCT:B 0.0002387\n", "TEMP:NTCT:C 1.58e-07\n",
          "TEMP:NPLC?\n", "Function2 \"NONE\"\n", "TEMP:NPLC 10\n"},
         true},
        {"8120 USER four-wire: its own type command, the coefficients straight to the session",
         sim::Model::T8120,
         {"CONF:TEMP", "TEMP:TRAN FRTD"},
         {{kRangeCombo, "USER"}, {kOptionCombo, "1 PLC"}},
         {"CONF:TEMP\n", "func?\n", "SENS:TEMP:FRTD:TYPE USER\n", "SENS:TEMP:FRTD:TYPE?\n",
          "SENS:TEMPerature:TRANsducer FRTD\n", "SENS:TEMP:RTD:ALPH 0.00385\n",
          "SENS:TEMP:RTD:BETA 0.10863\n", "SENS:TEMP:RTD:DELT 1.4999\n", "SENS:TEMP:RTD:RZER 100\n",
          "TEMP:NPLC?\n", "Function2 \"NONE\"\n", "TEMP:NPLC 1\n"},
         true},
        {"8110 PT385 four-wire",
         sim::Model::T8110A,
         {"CONF:TEMP"},
         {{kRangeCombo, "PT385"},
          {kWiringCombo, "4W RTD"},
          {kOptionCombo, "C"},
          {kSecondFunctionCombo, "NONE"}},
         {"CONF:TEMP\n", "func?\n", "SENS:TEMP:RTD:TYPE PT385\n", "SENS:TEMP:RTD:TYPE?\n",
          "SENS:TEMPerature:TRANsducer FRTD\n", "SENS:UNIT C\n", "SENS:UNIT?\n", "Function2 \"NONE\"\n",
          "SENS:UNIT C\n", "SENS:UNIT?\n", "SENS:UNIT C\n"},
         true},
        {"8110 TEMP in F without a second function",
         sim::Model::T8110A,
         {"CONF:TEMP"},
         {{kRangeCombo, "PT100"},
          {kWiringCombo, "2W RTD"},
          {kOptionCombo, "F"},
          {kSecondFunctionCombo, "NONE"}},
         {"CONF:TEMP\n", "func?\n", "SENS:TEMP:RTD:TYPE PT100\n", "SENS:TEMP:RTD:TYPE?\n",
          "SENS:TEMPerature:TRANsducer RTD\n", "SENS:UNIT F\n", "SENS:UNIT?\n", "Function2 \"NONE\"\n",
          "SENS:UNIT F\n", "SENS:UNIT?\n", "SENS:UNIT F\n"},
         true},
        {"8110 TEMP beside a thermocouple: the second display's unit",
         sim::Model::T8110A,
         {"CONF:TEMP"},
         {{kRangeCombo, "PT100"},
          {kOptionCombo, "C"},
          {kSecondFunctionCombo, "TCOUPL"},
          {kSecondRangeCombo, "K"},
          {kSecondOptionCombo, "J"}},
         {"CONF:TEMP\n", "func?\n", "SENS:TEMP:RTD:TYPE PT100\n", "SENS:TEMP:RTD:TYPE?\n",
          "SENS:TEMPerature:TRANsducer RTD\n", "UNIT K\n", "UNIT?\n", "Function2 \"TCO\"\n", "TCO:TYPE J\n",
          "UNIT K\n", "UNIT?\n", "UNIT K\n"},
         true},
        {"8110 thermocouple with a TEMP second function on four wires",
         sim::Model::T8110A,
         {"CONF:TCO"},
         {{kRangeCombo, "J"},
          {kOptionCombo, "F"},
          {kSecondFunctionCombo, "TEMP"},
          {kSecondRangeCombo, "K"},
          {kSecondOptionCombo, "PT100"},
          {kTransducerCombo, "4W RTD"}},
         {"CONF:TCOUPLE\n", "func?\n", "SENS:TEMPerature:TRANsducer FRTD\n", "SENS:TCO:TYPE J\n",
          "SENS:TCO:TYPE?\n", "UNIT K\n", "UNIT?\n", "Function2 \"TEMP\"\n", "TEMP:RTD:TYPE PT100\n",
          "UNIT K\n", "UNIT?\n", "UNIT K\n"},
         true},
        {"8100 thermocouple: no unit, no read-back",
         sim::Model::T8100A,
         {"CONF:TCO"},
         {{kRangeCombo, "N"}},
         {"CONF:TCOUPLE\n", "func?\n", "SENS:TEMPerature:TRANsducer RTD\n", "SENS:TCO:TYPE N\n",
          "SENS:TCO:TYPE?\n"},
         false},
        {"8120 thermocouple",
         sim::Model::T8120,
         {"CONF:TCO"},
         {{kRangeCombo, "B"}, {kOptionCombo, "0.2 PLC"}},
         {"CONF:TCOUPLE\n", "func?\n", "SENS:TEMPerature:TRANsducer TCO\n", "SENS:TCO:TYPE B\n",
          "SENS:TCO:TYPE?\n", "TEMP:NPLC?\n", "Function2 \"NONE\"\n", "TEMP:NPLC 0.2\n"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The state selects the function on the instrument, so the choices start at the range
        // combo; a CONF:TCO state is sent back as CONF:TCOUPLE.
        CSetDeviceDlg& dlg = OpenOn(c.model, c.state);
        Choose(dlg, c.choices);
        bool readBack = false;
        EXPECT_EQ(Submit(dlg, readBack), c.commands);
        // False only for the two 8100 cases, whose runs stop after the sensor's confirmation and
        // the transducer.
        EXPECT_EQ(readBack, c.readBack);
        EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
        // None of these cases uses an AUTO range, so each ends with 0 in the readout.
        EXPECT_EQ(dlg.m_bRangeAuto[0], 0);
        EXPECT_TRUE(m_sim->meter(0)->errors().empty()) << m_sim->meter(0)->errors().front();
    }
}

// For each sensor, one edit is typed and Submit is run. A value inside its bounds, both ends
// included, goes out on the coefficient's own command. A value outside them stops Submit with its
// message before any coefficient is sent. Which coefficient an edit holds depends on the sensor:
// for SPRTD the alpha edit carries R-ZERO (10 and 1000 are taken, 9.999999 is refused) and the
// R-zero edit carries A7, sent as Ax between -1 and 1.
TEST_F(DeviceSettingsApplyTest, CoefficientsWithinTheirBoundsOrTheirMessage) {
    struct Case {
        sim::Model model;
        const char* sensor;
        int edit;
        const char* text;
        const char* refusal; // "" when the value is taken
        const char* command; // the coefficient's command when taken
    } cases[] = {
        {sim::Model::T8110A, "USER", kAlphaEdit, "0.01", "", "SENS:TEMP:RTD:ALPH 0.01\n"},
        {sim::Model::T8110A, "USER", kAlphaEdit, "0", "", "SENS:TEMP:RTD:ALPH 0\n"},
        {sim::Model::T8110A, "USER", kAlphaEdit, "0.003850553", "", "SENS:TEMP:RTD:ALPH 0.003850553\n"},
        {sim::Model::T8110A, "USER", kAlphaEdit, "0.0100001", "ALPHA range is 0 - 0.01\uff0cplease re-enter.",
         ""},
        {sim::Model::T8110A, "USER", kAlphaEdit, "-1e-9", "ALPHA range is 0 - 0.01\uff0cplease re-enter.",
         ""},
        {sim::Model::T8110A, "USER", kBetaEdit, "1", "", "SENS:TEMP:RTD:BETA 1\n"},
        {sim::Model::T8110A, "USER", kBetaEdit, "1.5", "BETA range is 0 - 1\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "USER", kDeltaEdit, "5", "", "SENS:TEMP:RTD:DELT 5\n"},
        {sim::Model::T8110A, "USER", kDeltaEdit, "5.01", "DELTA range is 0 - 5\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "USER", kRzeroEdit, "1000", "", "SENS:TEMP:RTD:RZER 1000\n"},
        {sim::Model::T8110A, "USER", kRzeroEdit, "9.99", "R-ZERO range is 10 - 1000\uff0cplease re-enter.",
         ""},
        {sim::Model::T8110A, "SPRTD", kAlphaEdit, "9.99", "R-ZERO range is 10 - 1000\uff0cplease re-enter.",
         ""},
        {sim::Model::T8110A, "SPRTD", kBetaEdit, "-1", "", "SENS:TEMP:SPRTD:A4 -1\n"},
        {sim::Model::T8110A, "SPRTD", kBetaEdit, "-1.5", "A4 range is (-1) - 1\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "SPRTD", kDeltaEdit, "1.000001", "B4 range is (-1) - 1\uff0cplease re-enter.",
         ""},
        {sim::Model::T8110A, "SPRTD", kRzeroEdit, "0.123456789012345", "",
         "SENS:TEMP:SPRTD:Ax 0.123456789012345\n"},
        {sim::Model::T8110A, "SPRTD", kRzeroEdit, "2", "A7 range is (-1) - 1\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "SPRTD", kB7Edit, "-2", "B7 range is (-1) - 1\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "SPRTD", kC7Edit, "1.1", "C7 range is (-1) - 1\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "NTCT", kAlphaEdit, "0.02", "A range is 0.01 - 0\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "NTCT", kDeltaEdit, "0.02", "B range is 0.01 - 0\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "NTCT", kDeltaEdit, "0", "", "TEMP:NTCT:B 0\n"},
        {sim::Model::T8110A, "NTCT", kB7Edit, "0.0100000001", "C range is 0.01 - 0\uff0cplease re-enter.",
         ""},
        // Every coefficient at each of its bounds and just outside it.
        {sim::Model::T8110A, "USER", kBetaEdit, "0", "", "SENS:TEMP:RTD:BETA 0\n"},
        {sim::Model::T8110A, "USER", kBetaEdit, "-1e-9", "BETA range is 0 - 1\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "USER", kBetaEdit, "1.000001", "BETA range is 0 - 1\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "USER", kDeltaEdit, "0", "", "SENS:TEMP:RTD:DELT 0\n"},
        {sim::Model::T8110A, "USER", kDeltaEdit, "-1e-9", "DELTA range is 0 - 5\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "USER", kDeltaEdit, "5.000001", "DELTA range is 0 - 5\uff0cplease re-enter.",
         ""},
        {sim::Model::T8110A, "USER", kRzeroEdit, "10", "", "SENS:TEMP:RTD:RZER 10\n"},
        {sim::Model::T8110A, "USER", kRzeroEdit, "9.999999",
         "R-ZERO range is 10 - 1000\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "USER", kRzeroEdit, "1000.000001",
         "R-ZERO range is 10 - 1000\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "SPRTD", kAlphaEdit, "10", "", "SENS:TEMP:SPRTD:RZER 10\n"},
        {sim::Model::T8110A, "SPRTD", kAlphaEdit, "1000", "", "SENS:TEMP:SPRTD:RZER 1000\n"},
        {sim::Model::T8110A, "SPRTD", kAlphaEdit, "9.999999",
         "R-ZERO range is 10 - 1000\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "SPRTD", kAlphaEdit, "1000.000001",
         "R-ZERO range is 10 - 1000\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "SPRTD", kBetaEdit, "1", "", "SENS:TEMP:SPRTD:A4 1\n"},
        {sim::Model::T8110A, "SPRTD", kBetaEdit, "-1.000001", "A4 range is (-1) - 1\uff0cplease re-enter.",
         ""},
        {sim::Model::T8110A, "SPRTD", kBetaEdit, "1.000001", "A4 range is (-1) - 1\uff0cplease re-enter.",
         ""},
        {sim::Model::T8110A, "SPRTD", kDeltaEdit, "-1", "", "SENS:TEMP:SPRTD:B4 -1\n"},
        {sim::Model::T8110A, "SPRTD", kDeltaEdit, "1", "", "SENS:TEMP:SPRTD:B4 1\n"},
        {sim::Model::T8110A, "SPRTD", kDeltaEdit, "-1.000001", "B4 range is (-1) - 1\uff0cplease re-enter.",
         ""},
        {sim::Model::T8110A, "SPRTD", kRzeroEdit, "-1", "", "SENS:TEMP:SPRTD:Ax -1\n"},
        {sim::Model::T8110A, "SPRTD", kRzeroEdit, "1", "", "SENS:TEMP:SPRTD:Ax 1\n"},
        {sim::Model::T8110A, "SPRTD", kRzeroEdit, "-1.000001", "A7 range is (-1) - 1\uff0cplease re-enter.",
         ""},
        {sim::Model::T8110A, "SPRTD", kRzeroEdit, "1.000001", "A7 range is (-1) - 1\uff0cplease re-enter.",
         ""},
        {sim::Model::T8110A, "SPRTD", kB7Edit, "-1", "", "SENS:TEMP:SPRTD:Bx -1\n"},
        {sim::Model::T8110A, "SPRTD", kB7Edit, "1", "", "SENS:TEMP:SPRTD:Bx 1\n"},
        {sim::Model::T8110A, "SPRTD", kB7Edit, "-1.000001", "B7 range is (-1) - 1\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "SPRTD", kB7Edit, "1.000001", "B7 range is (-1) - 1\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "SPRTD", kC7Edit, "-1", "", "SENS:TEMP:SPRTD:Cx -1\n"},
        {sim::Model::T8110A, "SPRTD", kC7Edit, "1", "", "SENS:TEMP:SPRTD:Cx 1\n"},
        {sim::Model::T8110A, "SPRTD", kC7Edit, "-1.000001", "C7 range is (-1) - 1\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "SPRTD", kC7Edit, "1.000001", "C7 range is (-1) - 1\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "NTCT", kAlphaEdit, "0", "", "TEMP:NTCT:A 0\n"},
        {sim::Model::T8110A, "NTCT", kAlphaEdit, "0.01", "", "TEMP:NTCT:A 0.01\n"},
        {sim::Model::T8110A, "NTCT", kAlphaEdit, "-1e-9", "A range is 0.01 - 0\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "NTCT", kAlphaEdit, "0.0100001", "A range is 0.01 - 0\uff0cplease re-enter.",
         ""},
        {sim::Model::T8110A, "NTCT", kDeltaEdit, "0.01", "", "TEMP:NTCT:B 0.01\n"},
        {sim::Model::T8110A, "NTCT", kDeltaEdit, "-1e-9", "B range is 0.01 - 0\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "NTCT", kDeltaEdit, "0.0100001", "B range is 0.01 - 0\uff0cplease re-enter.",
         ""},
        {sim::Model::T8110A, "NTCT", kB7Edit, "0", "", "TEMP:NTCT:C 0\n"},
        {sim::Model::T8110A, "NTCT", kB7Edit, "0.01", "", "TEMP:NTCT:C 0.01\n"},
        {sim::Model::T8110A, "NTCT", kB7Edit, "-1e-9", "C range is 0.01 - 0\uff0cplease re-enter.", ""},
        {sim::Model::T8110A, "NTCT", kB7Edit, "0.0100001", "C range is 0.01 - 0\uff0cplease re-enter.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sensor << " " << c.edit << " " << c.text);
        // Each case starts on the temperature function with the chosen sensor and no second
        // function, so only the typed edit differs from the sensor's defaults.
        CSetDeviceDlg& dlg = OpenOn(c.model, {"CONF:TEMP"});
        Choose(dlg, {{kRangeCombo, c.sensor}, {kSecondFunctionCombo, "NONE"}});
        ASSERT_TRUE(dlg.UserType(c.edit, c.text));
        bool readBack = false;
        const Commands writes = Submit(dlg, readBack);
        // The command prefix of the sensor's coefficients. The RTD type command also starts with
        // SENS:TEMP:RTD:, hence the TYPE filter below.
        const QString prefix = QString(c.sensor) == "USER"    ? "SENS:TEMP:RTD:"
                               : QString(c.sensor) == "SPRTD" ? "SENS:TEMP:SPRTD:"
                                                              : "TEMP:NTCT:";
        int coefficientCommands = 0;
        for (const std::string& w : writes)
            if (QString::fromStdString(w).startsWith(prefix) && !QString::fromStdString(w).contains("TYPE"))
                ++coefficientCommands;
        // Taken: no message, the coefficient's command is among the writes, and the run goes on to
        // the read-back.
        if (QString(c.refusal).isEmpty()) {
            EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
            EXPECT_NE(std::find(writes.begin(), writes.end(), std::string(c.command)), writes.end());
            EXPECT_TRUE(readBack);
        } else {
            // Refused: one message with an empty caption and a single OK button.
            ASSERT_EQ(m_ui.messages.size(), 1u);
            EXPECT_EQ(m_ui.Last().text, QString::fromUtf8(c.refusal));
            EXPECT_EQ(m_ui.Last().caption, "");
            EXPECT_EQ(m_ui.Last().buttons, fw::MsgButtons::Ok);
            // The function, the type and the transducer went out; no coefficient of the set.
            EXPECT_EQ(coefficientCommands, 0);
            // The transducer command is the last write, so the bounds are checked after it and
            // before the first coefficient.
            EXPECT_EQ(writes.back().rfind("SENS:TEMPerature:TRANsducer", 0), 0u);
            // A refusal ends the run, so the read-back never starts.
            EXPECT_FALSE(readBack);
        }
    }

    // A coefficient text that is no number stops Submit before anything is sent.
    for (const char* text : {"nan", "abc", "inf", "0x1p-8", ""}) {
        SCOPED_TRACE(text);
        CSetDeviceDlg& dlg = OpenOn(sim::Model::T8110A, {"CONF:TEMP"});
        Choose(dlg, {{kRangeCombo, "USER"}, {kSecondFunctionCombo, "NONE"}});
        ASSERT_TRUE(dlg.UserType(kBetaEdit, text));
        bool readBack = false;
        EXPECT_TRUE(Submit(dlg, readBack).empty());
        ASSERT_EQ(m_ui.messages.size(), 1u);
        EXPECT_EQ(m_ui.Last().text, "Please enter a number.");
    }
}

// Submit, close and reopen: the reopened dialog's Create reads the instrument back, and its
// controls must show the texts that were chosen.
TEST_F(DeviceSettingsApplyTest, AppliedConfigurationIsWhatTheReopenedDialogShows) {
    struct Case {
        sim::Model model;
        Choices choices;
        QString function, range, option, second, secondRange, secondOption;
    } cases[] = {
        {sim::Model::T8100A,
         {{kFunctionList, "AC Current"}, {kRangeCombo, "3 Aac"}, {kOptionCombo, "200 HZ"}},
         "AC Current",
         "3 Aac",
         "200 HZ",
         "",
         "",
         ""},
        {sim::Model::T8110A,
         {{kFunctionList, "Resistance(4W)"},
          {kRangeCombo, "10K ohm"},
          {kOptionCombo, "0.2 PLC"},
          {kSecondFunctionCombo, "TCOUPL"},
          {kSecondRangeCombo, "F"},
          {kSecondOptionCombo, "E"}},
         "Resistance(4W)",
         "10K ohm",
         "0.2 PLC",
         "TCOUPL",
         "F",
         "E"},
        {sim::Model::T8111A,
         {{kFunctionList, "AC Current"},
          {kRangeCombo, "10 Aac"},
          {kOptionCombo, "3 HZ"},
          {kSecondFunctionCombo, "CURR FREQ"},
          {kSecondRangeCombo, "10 AAC"},
          {kSecondOptionCombo, "1s"}},
         "AC Current",
         "10 Aac",
         "3 HZ",
         "CURR FREQ",
         "10 AAC",
         "1s"},
        {sim::Model::T8120,
         {{kFunctionList, "DC Current"},
          {kRangeCombo, "10m Adc"},
          {kOptionCombo, "0.002 PLC"},
          {kSecondFunctionCombo, "ACV"}},
         "DC Current",
         "10m Adc",
         "0.002 PLC",
         "ACV",
         "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sim::modelName(c.model));
        // With an empty state, the function is chosen in the dialog itself.
        CSetDeviceDlg& dlg = OpenOn(c.model, {});
        Choose(dlg, c.choices);
        bool readBack = false;
        Submit(dlg, readBack);
        EXPECT_TRUE(readBack);
        EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
        // CloseDialog keeps m_dlg, so OpenDialog reuses its sessions and fields instead of
        // building new ones.
        CloseDialog();
        CSetDeviceDlg& again = OpenDialog();
        EXPECT_EQ(SelectedOf(again, kFunctionList), c.function);
        EXPECT_EQ(SelectedOf(again, kRangeCombo), c.range);
        EXPECT_EQ(SelectedOf(again, kOptionCombo), c.option);
        EXPECT_EQ(SelectedOf(again, kSecondFunctionCombo), c.second);
        // An empty secondRange skips both second-function controls. This covers the 8100 case,
        // which has no second function, and the 8120 ACV case, whose range and option are not
        // checked.
        if (!c.secondRange.isEmpty()) {
            EXPECT_EQ(SelectedOf(again, kSecondRangeCombo), c.secondRange);
            EXPECT_EQ(SelectedOf(again, kSecondOptionCombo), c.secondOption);
        }
    }
}

// One reply of the instrument is replaced. A reply that does not confirm the value just sent ends
// Submit with the matching message, while equivalent forms pass. For example, +1 is taken as AUTO
// on, +1.00000000E+03 confirms the 750 Vac range and a quoted F confirms the unit F, but
// +1.00000000E+02 for 750 Vac brings the range message. The same TYPE K reply is refused for the
// 8100 and accepted for the 8110.
TEST_F(DeviceSettingsApplyTest, AConfirmationThatDoesNotConfirmEndsSubmitWithItsMessage) {
    struct Case {
        const char* what;
        sim::Model model;
        std::vector<std::string> state;
        Choices choices;
        std::pair<const char*, const char*> reply; // query -> the instrument's reply
        QString message;                           // "" when the run goes through
        Commands commands;                         // up to the message; empty: not checked
    } cases[] = {
        {"another function",
         sim::Model::T8110A,
         {},
         {{kFunctionList, "DC Voltage"}},
         {"FUNC?", "\"VOLT:AC\""},
         "Shift FUNCTION error.Try again.",
         {"CONF:VOLT:DC\n", "func?\n"}},
        {"auto range off",
         sim::Model::T8110A,
         {},
         {{kFunctionList, "DC Voltage"}, {kRangeCombo, "AUTO"}},
         {"VOLT:DC:RANG:AUTO?", "0"},
         "Shift AUTO RANGE error. Try again.",
         {"CONF:VOLT:DC\n", "func?\n", "SENS:VOLT:DC:RANG:AUTO 1\n", "SENS:VOLT:DC:RANG:AUTO?\n"}},
        {"auto range +1",
         sim::Model::T8110A,
         {},
         {{kFunctionList, "DC Voltage"}, {kRangeCombo, "AUTO"}},
         {"VOLT:DC:RANG:AUTO?", "+1"},
         "",
         {}},
        {"750 V AC answered as 1000",
         sim::Model::T8110A,
         {},
         {{kFunctionList, "AC Voltage"}, {kRangeCombo, "750 Vac"}},
         {"VOLT:AC:RANG?", "+1.00000000E+03"},
         "",
         {}},
        {"750 V AC answered as 100",
         sim::Model::T8110A,
         {},
         {{kFunctionList, "AC Voltage"}, {kRangeCombo, "750 Vac"}},
         {"VOLT:AC:RANG?", "+1.00000000E+02"},
         "Shift RANGE error. Try again.",
         {"CONF:VOLT:AC\n", "func?\n", "SENS:VOLT:AC:RANGE:AUTO 0\n", "SENS:VOLT:AC:RANGE 750.000000000000\n",
          "SENS:VOLT:AC:RANGE?\n"}},
        // A T8120 confirms its range like the other models.
        {"T8120 range not taken",
         sim::Model::T8120,
         {},
         {{kFunctionList, "DC Current"}, {kRangeCombo, "100u Adc"}},
         {"CURR:DC:RANG?", "+1.00000000E-03"},
         "Shift RANGE error. Try again.",
         {}},
        {"a quoted unit",
         sim::Model::T8110A,
         {"CONF:TEMP"},
         {{kRangeCombo, "PT100"}, {kOptionCombo, "F"}, {kSecondFunctionCombo, "NONE"}},
         {"UNIT?", "\"F\""},
         "",
         {}},
        {"another unit",
         sim::Model::T8110A,
         {"CONF:TEMP"},
         {{kRangeCombo, "PT100"}, {kOptionCombo, "F"}, {kSecondFunctionCombo, "NONE"}},
         {"UNIT?", "K"},
         "Shift UNIT error. Try again.",
         {}},
        {"8100 thermocouple answered with more than the type",
         sim::Model::T8100A,
         {"CONF:TCO"},
         {{kRangeCombo, "K"}},
         {"TCO:TYPE?", "TYPE K"},
         "Shift TCopule TYPE error. Try again.",
         {}},
        {"8110 thermocouple answered with more than the type",
         sim::Model::T8110A,
         {"CONF:TCO"},
         {{kRangeCombo, "K"}, {kSecondFunctionCombo, "NONE"}},
         {"TCO:TYPE?", "TYPE K"},
         "",
         {}},
        {"another sensor",
         sim::Model::T8110A,
         {"CONF:TEMP"},
         {{kRangeCombo, "PT385"}},
         {"TEMP:RTD:TYPE?", "PT100"},
         "Converting data error\uff0cplease retry",
         {"CONF:TEMP\n", "func?\n", "SENS:TEMP:RTD:TYPE PT385\n", "SENS:TEMP:RTD:TYPE?\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSetDeviceDlg& dlg = OpenOn(c.model, c.state);
        Choose(dlg, c.choices);
        // Set only after the dialog is open and the choices are made, so only Submit's exchanges
        // can receive the replaced reply.
        m_sim->meter(0)->setReplyOverride(c.reply.first, c.reply.second);
        bool readBack = false;
        const Commands writes = Submit(dlg, readBack);
        // A passing case needs only the absence of a message and the presence of the read-back.
        if (c.message.isEmpty()) {
            EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
            EXPECT_TRUE(readBack);
            continue;
        }
        ASSERT_EQ(m_ui.messages.size(), 1u);
        EXPECT_EQ(m_ui.Last().text, c.message);
        EXPECT_EQ(m_ui.Last().caption, "");
        // A failed confirmation offers OK and Cancel, unlike the single OK of the other messages.
        EXPECT_EQ(m_ui.Last().buttons, fw::MsgButtons::OkCancel);
        EXPECT_FALSE(readBack);
        // Nothing follows the query that was not confirmed.
        ASSERT_FALSE(writes.empty());
        // The last write is the query whose reply was refused. Where a case lists commands, the
        // whole sequence up to that query is pinned.
        EXPECT_NE(writes.back().find('?'), std::string::npos) << writes.back();
        if (!c.commands.empty()) {
            EXPECT_EQ(writes, c.commands);
        }
    }
}

// Beyond the writes, the simulated instrument's own state must hold what Submit sent: the
// temperature function, the USER sensor, the four-wire FRTD transducer, unit K, and each
// coefficient.
TEST_F(DeviceSettingsApplyTest, TheInstrumentKeepsWhatSubmitSent) {
    CSetDeviceDlg& dlg = OpenOn(sim::Model::T8110A, {"CONF:TEMP"});
    Choose(dlg, {{kRangeCombo, "USER"},
                 {kWiringCombo, "4W RTD"},
                 {kOptionCombo, "K"},
                 {kSecondFunctionCombo, "NONE"}});
    ASSERT_TRUE(dlg.UserType(kAlphaEdit, "0.003850553"));
    ASSERT_TRUE(dlg.UserType(kBetaEdit, "0.123456789012345"));
    // Choose comes first because the sensor choice decides what the coefficient edits mean.
    ASSERT_TRUE(dlg.UserType(kDeltaEdit, "4.5"));
    ASSERT_TRUE(dlg.UserType(kRzeroEdit, "10"));
    bool readBack = false;
    Submit(dlg, readBack);
    EXPECT_TRUE(readBack);
    const auto meter = m_sim->meter(0);
    EXPECT_EQ(meter->function(), sim::Quantity::Temperature);
    EXPECT_EQ(meter->rtdType(), "USER");
    EXPECT_EQ(meter->transducer(), "FRTD");
    EXPECT_EQ(meter->unit(), "K");
    const sim::Multimeter::Coefficients c = meter->coefficients();
    // Exact double equality: the typed texts, including all fifteen digits of 0.123456789012345,
    // must reach the instrument without loss of precision.
    EXPECT_EQ(c.rtdAlpha, 0.003850553);
    EXPECT_EQ(c.rtdBeta, 0.123456789012345);
    EXPECT_EQ(c.rtdDelta, 4.5);
    EXPECT_EQ(c.rtdRzero, 10);
    // The read-back shows what the instrument holds.
    EXPECT_EQ(SelectedOf(dlg, kRangeCombo), "USER");
    // The read-back puts the alpha text back in the same form as it was typed.
    EXPECT_EQ(dlg.GetDlgItemText(kAlphaEdit), "0.003850553");
}

} // namespace device_settings_apply_tests
