// The function buttons, the function/range readout and the fitting of the buttons to the selected
// instrument's model, against simulated instruments.
#include <gtest/gtest.h>

#include "app/window_ids.h"
#include "core/number_text.h"
#include "tests/app/app_fixture.h"

#include <string>
#include <vector>

namespace {

using Writes = std::vector<std::string>;

// The two formatters disagree on small and large values. The general text never shows anything
// smaller than a milli step, so every value below 1e-3 reads "0m". The capacitance text spells out
// n, u and m with a space. From 0.1 upward it prints the plain whole number, so 0.1 reads "0"
// there but "100m" in the general text.
TEST(RangeTextTest, GeneralAndCapacitanceFormats) {
    // Each row checks one input against both formatters, so a row shows how the two texts differ
    // for the same value.
    const struct {
        double value;
        const char* general;
        const char* capacitance;
    } cases[] = {
        {1e-9, "0m", "1 n"},    {1e-8, "0m", "10 n"},
        {1e-7, "0m", "100 n"},  {1e-6, "0m", "1 u"},
        {1e-5, "0m", "10 u"},   {1e-4, "0m", "100 u"},
        {1e-3, "1m", "1 m"},    {0.01, "10m", "10 m"},
        {0.1, "100m", "0"},     {1, "1", "1"},
        {10, "10", "10"},       {750, "750", "750"},
        {1000, "1K", "1000"},   {100000, "100K", "100000"},
        {1e6, "1M", "1000000"}, {1e8, "100M", "100000000"},
        {0, "0m", "0 n"},
    };
    // The rows carry no name, so the value is streamed into each failure message to identify the
    // failing row.
    for (const auto& c : cases) {
        EXPECT_EQ(GeneralRangeText(c.value), c.general) << c.value;
        EXPECT_EQ(CapacitanceRangeText(c.value), c.capacitance) << c.value;
    }
}

// The AC-voltage functions VOLT:AC, FREQ:VOLT and PER:VOLT show a 1000 range as "750" followed by
// one space. A real 750 range, like every other range, is followed by two spaces, as in "Range :
// 750  VAC". An automatic range replaces the number and unit with "AUTO".
TEST(RangeTextTest, RangeLineOfTheReadout) {
    const struct {
        const char* function;
        double range;
        const char* unit;
        bool autoRange;
        const char* text;
    } cases[] = {
        {"VOLT:AC", 1000, "VAC", false, "Range : 750 VAC"},
        {"FREQ:VOLT", 1000, "VAC", false, "Range : 750 VAC"},
        {"PER:VOLT", 1000, "VAC", false, "Range : 750 VAC"},
        {"VOLT:AC", 750, "VAC", false, "Range : 750  VAC"},
        {"VOLT:DC", 1000, "VDC", false, "Range : 1K  VDC"},
        {"RES", 1000, "Ohm", false, "Range : 1K  Ohm"},
        {"CURR:DC", 0.0001, "ADC", false, "Range : 0m  ADC"},
        {"VOLT:AC", 1000, "VAC", true, "Range : AUTO"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RangeReadoutText(c.function, c.range, c.unit, c.autoRange), c.text)
            << c.function << c.range;
}

// Each test in this fixture puts simulated instruments on the bench and starts the window. It then
// wipes the start-up's messages and transcripts, so only the test's own actions are checked.
class FunctionButtonTest : public AppTest {
protected:
    // Instruments are added before StartWindow so that the window finds them while it starts.
    CT8100A_APDlg& Start(std::initializer_list<sim::Model> models) {
        for (sim::Model m : models)
            m_sim->addUsb(m);
        CT8100A_APDlg& w = StartWindow();
        m_ui.Clear(); // the start-up's note on the missing language file
        // Clearing every meter's transcript after start-up keeps the start-up's own queries out of
        // what the tests compare.
        for (std::size_t i = 0; i < m_sim->size(); ++i)
            m_sim->meter(i)->clearTranscript();
        return w;
    }
    void Restart() { RestartWithEmptyBench(); }
    void Prepare(std::size_t i, const Writes& commands) { PrepareInstrument(i, commands); }
    // The commands of the readout: what was written up to the second-reading display's own
    // "func?".
    Writes ReadoutWrites(std::size_t i) const {
        // The walk keeps every write up to the second "func?". For example, the writes "CONF:CAP",
        // "func?", "CAP:RANGe:AUTO?", "sens:cap:rang?", "func?" give the first four. With fewer
        // than two "func?" writes the whole transcript is returned.
        Writes out;
        int funcs = 0;
        for (const std::string& w : m_sim->meter(i)->writes()) {
            // The counter only advances on "func?" writes, because the && stops before ++funcs for
            // any other write.
            if (w == "func?\n" && ++funcs == 2)
                break;
            out.push_back(w);
        }
        return out;
    }
};

// Each row gives a model, the state to prepare, the slot-0 range-AUTO flag, and either a button or
// a list selection. It then gives the two readout lines and the queries expected.
TEST_F(FunctionButtonTest, TheReadoutAsksWhatTheFunctionNeedsAndShowsIt) {
    const struct {
        const char* name;
        sim::Model model;
        Writes prepare;
        int flag;   // range-AUTO flag before the action
        int button; // 0: the instrument is selected in the list
        // This is the full function line as shown, for example "Function : DIOD" for the DIODE
        // button.
        const char* function;
        // The range line is empty for CONT and DIODE, and reads "Type : ..." for TCOUPL and TEMP.
        const char* range;
        // These are the expected writes up to the second display's "func?". A button row starts
        // with its CONF command, while a list selection starts at "func?". A thermistor asks
        // SENS:TEMP:TRAN? twice. A T8100A in DC ratio asks the VOLT:DC queries instead of the
        // VOLT:DC:RAT ones.
        Writes queries;
    } cases[] = {
        {"DCV button",
         sim::Model::T8110A,
         {},
         0,
         ids::kBtnDCV,
         "Function : DCV",
         "Range : AUTO",
         {"CONF:VOLT:DC\n", "func?\n", "VOLT:DC:RANGe:AUTO?\n", "VOLT:DC:range?\n"}},
        {"DCV fixed range",
         sim::Model::T8110A,
         {"VOLT:DC:RANG 10"},
         0,
         0,
         "Function : DCV",
         "Range : 10  VDC",
         {"func?\n", "VOLT:DC:RANGe:AUTO?\n", "VOLT:DC:range?\n"}},
        {"the flag says AUTO",
         sim::Model::T8110A,
         {"VOLT:DC:RANG 10"},
         1,
         0,
         "Function : DCV",
         "Range : AUTO",
         {"func?\n", "VOLT:DC:RANGe:AUTO?\n", "VOLT:DC:range?\n"}},
        {"ACV 750 V",
         sim::Model::T8110A,
         {"CONF:VOLT:AC", "VOLT:AC:RANG 750"},
         0,
         0,
         "Function : ACV",
         "Range : 750  VAC",
         {"func?\n", "VOLT:AC:RANGe:AUTO?\n", "VOLT:AC:range?\n"}},
        {"ACI fixed range",
         sim::Model::T8110A,
         {"CONF:CURR:AC", "CURR:AC:RANG 3"},
         0,
         0,
         "Function : ACI",
         "Range : 3  AAC",
         {"func?\n", "CURR:AC:RANGe:AUTO?\n", "CURR:AC:range?\n"}},
        {"DCI 100 uA",
         sim::Model::T8120,
         {"CONF:CURR:DC", "CURR:DC:RANG 0.0001"},
         0,
         0,
         "Function : DCI",
         "Range : 0m  ADC",
         {"func?\n", "CURR:DC:RANGe:AUTO?\n", "CURR:DC:range?\n"}},
        {"FREQ button",
         sim::Model::T8110A,
         {},
         0,
         ids::kBtnFREQ,
         "Function : FREQ",
         "Range : AUTO",
         {"CONF:FREQ\n", "func?\n", "FREQ:VOLT:RANGe:AUTO?\n", "FREQ:VOLT:range?\n"}},
        {"FREQ fixed range",
         sim::Model::T8111A,
         {"CONF:FREQ", "FREQ:VOLT:RANG 10"},
         0,
         0,
         "Function : FREQ",
         "Range : 10  VAC",
         {"func?\n", "FREQ:VOLT:RANGe:AUTO?\n", "FREQ:VOLT:range?\n"}},
        {"PERIOD fixed range",
         sim::Model::T8100A,
         {"CONF:PER", "PER:VOLT:RANG 100"},
         0,
         0,
         "Function : PERIOD",
         "Range : 100  VAC",
         {"func?\n", "PER:VOLT:RANGe:AUTO?\n", "PER:VOLT:range?\n"}},
        {"4W is not 2W",
         sim::Model::T8110A,
         {"CONF:FRES", "FRES:RANG 1000"},
         0,
         0,
         "Function : 4W",
         "Range : 1K  Ohm",
         {"func?\n", "FRES:RANGe:AUTO?\n", "FRES:range?\n"}},
        {"2W 100 MOhm",
         sim::Model::T8100A,
         {"CONF:RES", "RES:RANG 1E8"},
         0,
         0,
         "Function : 2W",
         "Range : 100M  Ohm",
         {"func?\n", "RES:RANGe:AUTO?\n", "RES:range?\n"}},
        {"CONT button",
         sim::Model::T8110A,
         {},
         0,
         ids::kBtnCONT,
         "Function : CONT",
         "",
         {"CONF:CONT\n", "func?\n"}},
        {"DIODE button",
         sim::Model::T8100A,
         {},
         0,
         ids::kBtnDIODE,
         "Function : DIOD",
         "",
         {"CONF:DIOD\n", "func?\n"}},
        {"TCOUPL button",
         sim::Model::T8110A,
         {},
         0,
         ids::kBtnTCOUPL,
         "Function : TCOUPL",
         "Type : K",
         {"CONF:TCO\n", "func?\n", "SENS:TCO:TYPE?\n"}},
        {"TEMP with an RTD",
         sim::Model::T8110A,
         {},
         0,
         ids::kBtnTEMP,
         "Function : TEMP",
         "Type : PT100",
         {"CONF:TEMP\n", "func?\n", "SENS:TEMP:TRAN?\n", "SENS:TEMP:RTD:TYPE?\n"}},
        {"TEMP with a 4-wire RTD",
         sim::Model::T8110A,
         {"SENS:TEMP:TRAN FRTD", "SENS:TEMP:FRTD:TYPE PT385"},
         0,
         ids::kBtnTEMP,
         "Function : TEMP",
         "Type : PT385",
         {"CONF:TEMP\n", "func?\n", "SENS:TEMP:TRAN?\n", "SENS:TEMP:FRTD:TYPE?\n"}},
        {"TEMP with a thermistor",
         sim::Model::T8100A,
         {"SENS:TEMP:TRAN THER"},
         0,
         ids::kBtnTEMP,
         "Function : TEMP",
         "Type : THER",
         {"CONF:TEMP\n", "func?\n", "SENS:TEMP:TRAN?\n", "SENS:TEMP:TRAN?\n"}},
        {"CAP button",
         sim::Model::T8111A,
         {},
         1,
         ids::kBtnCAP,
         "Function : CAP",
         "Range : AUTO",
         {"CONF:CAP\n", "func?\n", "CAP:RANGe:AUTO?\n", "sens:cap:rang?\n"}},
        {"CAP fixed range",
         sim::Model::T8110A,
         {"CONF:CAP", "CAP:RANG 1E-7"},
         0,
         0,
         "Function : CAP",
         "Range : 100 nF",
         {"func?\n", "CAP:RANGe:AUTO?\n", "sens:cap:rang?\n"}},
        {"DC ratio on a T8110A",
         sim::Model::T8110A,
         {"CONF:VOLT:DC:RAT", "VOLT:DC:RAT:RANG 10"},
         0,
         0,
         "Function : DC Ratio",
         "Range : 10  VDC",
         {"func?\n", "VOLT:DC:RAT:RANG:AUTO?\n", "VOLT:DC:RAT:range?\n"}},
        {"DC ratio on a T8111A",
         sim::Model::T8111A,
         {"CONF:VOLT:DC:RAT", "VOLT:DC:RAT:RANG 1"},
         0,
         0,
         "Function : DC Ratio",
         "Range : 1  VDC",
         {"func?\n", "VOLT:DC:RAT:RANG:AUTO?\n", "VOLT:DC:RAT:range?\n"}},
        {"DC ratio on a T8100A",
         sim::Model::T8100A,
         {"CONF:VOLT:DC:RAT", "VOLT:DC:RANG 100"},
         0,
         0,
         "Function : DC Ratio",
         "Range : 100  VDC",
         {"func?\n", "VOLT:DC:RANG:AUTO?\n", "VOLT:DC:range?\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bench is emptied on each pass, so every row runs on a fresh single instrument at
        // index 0.
        Restart();
        CT8100A_APDlg& w = Start({c.model});
        // The row's commands set the instrument's state after the start-up and before the action
        // under test.
        Prepare(0, c.prepare);
        // The flag is written straight into the device-settings member. This lets rows such as
        // "the flag says AUTO" show "Range : AUTO" even though the instrument holds a fixed range
        // of 10.
        w.m_dlgSetDevice.m_bRangeAuto[0] = static_cast<unsigned char>(c.flag);
        // A button id of 0 means no button, so the row selects list entry 0 instead.
        if (c.button)
            ASSERT_TRUE(w.UserClick(c.button));
        else
            ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 0));
        EXPECT_EQ(w.GetDlgItemText(ids::kFunctionText), c.function);
        EXPECT_EQ(w.GetDlgItemText(ids::kRangeText), c.range);
        EXPECT_EQ(ReadoutWrites(0), c.queries);
        // A readout that succeeds must not raise any message box.
        EXPECT_TRUE(m_ui.messages.empty());
    }
}

// DCV through DIODE set the selected instrument's flag to 1. TCOUPL, TEMP and CAP set it to 0.
// Only the slot of the selected instrument (1) changes.
TEST_F(FunctionButtonTest, ButtonsSetTheRangeAutoFlagOfTheSelectedInstrument) {
    const struct {
        int button;
        const char* text;
        int flag;
        const char* command;
    } cases[] = {
        {ids::kBtnDCV, "DCV", 1, "CONF:VOLT:DC\n"},   {ids::kBtnACV, "ACV", 1, "CONF:VOLT:AC\n"},
        {ids::kBtn2W, "2W", 1, "CONF:RES\n"},         {ids::kBtnFREQ, "FREQ", 1, "CONF:FREQ\n"},
        {ids::kBtnACI, "ACI", 1, "CONF:CURR:AC\n"},   {ids::kBtnDCI, "DCI", 1, "CONF:CURR:DC\n"},
        {ids::kBtn4W, "4W", 1, "CONF:FRES\n"},        {ids::kBtnPERIOD, "PERIOD", 1, "CONF:PER\n"},
        {ids::kBtnCONT, "CONT", 1, "CONF:CONT\n"},    {ids::kBtnDIODE, "DIODE", 1, "CONF:DIOD\n"},
        {ids::kBtnTCOUPL, "TCOUPL", 0, "CONF:TCO\n"}, {ids::kBtnTEMP, "TEMP", 0, "CONF:TEMP\n"},
        {ids::kBtnCAP, "CAP", 0, "CONF:CAP\n"},
    };
    CT8100A_APDlg& w = Start({sim::Model::T8100A, sim::Model::T8110A});
    // Instrument 1 is selected, so every click should reach meter 1 and never meter 0.
    ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 1));
    // The flags start at 0: no range counts as automatic before a button or Device Settings.
    EXPECT_EQ(w.m_dlgSetDevice.m_bRangeAuto[1], 0);
    for (const auto& c : cases) {
        EXPECT_EQ(w.GetDlgItemText(c.button), c.text);
        // The flag is preset to the opposite of the expected value, so each click has to change
        // it. For example, DCV expects 1, so the flag is first set to 0.
        w.m_dlgSetDevice.m_bRangeAuto[1] = static_cast<unsigned char>(1 - c.flag);
        // With the transcript cleared, front() is the button's own CONF command rather than a
        // leftover from an earlier row.
        m_sim->meter(1)->clearTranscript();
        ASSERT_TRUE(w.UserClick(c.button)) << c.command;
        EXPECT_EQ(w.m_dlgSetDevice.m_bRangeAuto[1], c.flag) << c.command;
        // Slot 0 belongs to the unselected instrument and must stay 0 through every click.
        EXPECT_EQ(w.m_dlgSetDevice.m_bRangeAuto[0], 0) << c.command;
        ASSERT_FALSE(m_sim->meter(1)->writes().empty());
        EXPECT_EQ(m_sim->meter(1)->writes().front(), c.command);
        EXPECT_EQ(w.m_nSelDevice, 1);
    }
    // No click in the loop may write to the unselected meter.
    EXPECT_TRUE(m_sim->meter(0)->writes().empty());
    // The last row is CAP, so the simulated meter's function after it shows that the CONF reached
    // the instrument.
    EXPECT_EQ(m_sim->meter(1)->function(), sim::Quantity::Capacitance);
}

TEST_F(FunctionButtonTest, WithoutASelectedInstrumentNothingIsSent) {
    // Single-device mode with no instrument: the message, nothing else.
    CT8100A_APDlg& w = Start({});
    // With no instrument present, DCV only raises an exclamation box with an empty caption.
    ASSERT_TRUE(w.UserClick(ids::kBtnDCV));
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().text, "Select Device First");
    EXPECT_EQ(m_ui.Last().caption, "");
    EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Exclamation);
    EXPECT_EQ(w.m_nSelIndex, 10);

    // Multi-device mode with nothing ever selected in the list: no instrument to send to.
    Restart();
    CT8100A_APDlg& multi = Start({sim::Model::T8110A});
    // Multi-device mode and a selection index of 10 are forced directly. The click then finds no
    // instrument to address, and it raises no message.
    multi.m_bMultiDevice = 1;
    multi.m_nSelIndex = 10;
    m_ui.Clear();
    ASSERT_TRUE(multi.UserClick(ids::kBtnACV));
    EXPECT_TRUE(m_ui.messages.empty());
    EXPECT_TRUE(m_sim->meter(0)->writes().empty());
    // No slot's range-AUTO flag may be set by a click that addressed no instrument.
    for (unsigned char flag : multi.m_dlgSetDevice.m_bRangeAuto)
        EXPECT_EQ(flag, 0);
}

TEST_F(FunctionButtonTest, AnUnansweredFunctionQueryLeavesTheReadoutAsItWas) {
    CT8100A_APDlg& w = Start({sim::Model::T8110A});
    // The readout texts from start-up are saved, so they can be compared after the silent query.
    const QString function = w.GetDlgItemText(ids::kFunctionText);
    const QString range = w.GetDlgItemText(ids::kRangeText);
    ASSERT_EQ(function, "Function : DCV");
    auto meter = m_sim->meter(0);
    // The fault is placed at the meter's current exchange count, so the start-up's answers stand
    // and the next exchanges go unanswered.
    meter->setFault({sim::FaultKind::Silent, meter->exchanges()});
    ASSERT_TRUE(w.UserClick(ids::kBtnCAP));
    // The button still writes its CONF command and the function query. Nothing follows once
    // "func?" goes unanswered.
    EXPECT_EQ(meter->writes(), (Writes{"CONF:CAP\n", "func?\n"}));
    EXPECT_EQ(w.GetDlgItemText(ids::kFunctionText), function);
    EXPECT_EQ(w.GetDlgItemText(ids::kRangeText), range);
}

TEST_F(FunctionButtonTest, ControlsFollowTheModelOfTheSelectedInstrument) {
    // Instruments 0 to 2: T8110A, T8111A, T8100A.
    CT8100A_APDlg& w = Start({sim::Model::T8110A, sim::Model::T8111A, sim::Model::T8100A});
    // Each step selects an instrument in one mode and gives the expected state of the buttons, the
    // second-function label and combo, and the "2ND" marks.
    struct Expect {
        int select;
        bool multi;
        bool cap, tcoupl, contDiode;
        bool labelShown, comboShown, comboEnabled, marksShown;
    };
    const Expect steps[] = {
        // Single-device mode.
        {1, false, true, false, true, true, true, true, true},
        {2, false, false, true, true, false, false, true, false},
        {0, false, true, true, true, true, true, true, true},
        {1, false, true, false, true, true, true, true, true},
        // Multi-device mode: the "2ND" marks keep their state; the combo of a single-display
        // model is disabled rather than hidden.
        {2, true, false, false, true, true, true, false, true},
        {0, true, true, true, true, true, true, true, true},
        {1, true, true, false, true, true, true, true, true},
    };
    // The steps run in order on one window, and the multi-mode rows depend on that. In the
    // multi-mode row for the T8100A (2) the marks are still shown, because the step before showed
    // them for the T8111A.
    for (const Expect& e : steps) {
        SCOPED_TRACE(testing::Message() << "instrument " << e.select << (e.multi ? " multi" : " single"));
        // The mode is set before the selection, because the selection is what refits the controls.
        w.m_bMultiDevice = e.multi ? 1 : 0;
        ASSERT_TRUE(w.UserSelect(ids::kDeviceList, e.select));
        EXPECT_EQ(w.m_nSelIndex, e.select);
        EXPECT_EQ(w.m_nSelDevice, e.select);
        EXPECT_EQ(w.IsItemEnabled(ids::kBtnCAP), e.cap);
        EXPECT_EQ(w.IsItemEnabled(ids::kBtnTCOUPL), e.tcoupl);
        EXPECT_EQ(w.IsItemEnabled(ids::kBtnCONT), e.contDiode);
        EXPECT_EQ(w.IsItemEnabled(ids::kBtnDIODE), e.contDiode);
        EXPECT_EQ(w.IsItemVisible(ids::kMeasurementFunctionLabel), e.labelShown);
        EXPECT_EQ(w.IsItemVisible(ids::kSecondFunctionCombo), e.comboShown);
        EXPECT_EQ(w.IsItemEnabled(ids::kSecondFunctionCombo), e.comboEnabled);
        EXPECT_EQ(w.IsItemVisible(ids::kSecondMarkND), e.marksShown);
        EXPECT_EQ(w.IsItemVisible(ids::kSecondMark2), e.marksShown);
        // DCV, ACV and TEMP stay enabled on all three models and in both modes.
        for (int id : {ids::kBtnDCV, ids::kBtnACV, ids::kBtnTEMP})
            EXPECT_TRUE(w.IsItemEnabled(id)) << id;
    }
}

TEST_F(FunctionButtonTest, AT8120HasEveryFunctionAndTheSecondFunction) {
    CT8100A_APDlg& w = Start({sim::Model::T8120});
    // The model text is asserted first, so a wrong model name stops the test before the control
    // checks.
    ASSERT_EQ(w.m_strModel[0], "T8120");
    ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 0));
    for (int id : {ids::kBtnCAP, ids::kBtnTCOUPL, ids::kBtnCONT, ids::kBtnDIODE})
        EXPECT_TRUE(w.IsItemEnabled(id)) << id;
    for (int id :
         {ids::kMeasurementFunctionLabel, ids::kSecondFunctionCombo, ids::kSecondMarkND, ids::kSecondMark2})
        EXPECT_TRUE(w.IsItemVisible(id)) << id;
}

TEST_F(FunctionButtonTest, TheSelectedNameAndTheTooltip) {
    CT8100A_APDlg& w = Start({sim::Model::T8110A});
    const QString idn = QString::fromStdString(m_sim->meter(0)->identification());
    ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 0));
    // After a selection, the slot shows the device's list name and the tooltip shows the
    // instrument's identification reply.
    EXPECT_EQ(w.GetDlgItemText(ids::kSlotName[0]), w.m_strDevice[0]);
    EXPECT_EQ(w.m_szDeviceTip, idn);

    // Names of scanner-card hosts are shown from their model number on, unless they begin with it.
    const struct {
        const char* item;
        const char* shown;
    } names[] = {
        {" MODEL 7400-USBTMC-12", "7400-USBTMC-12"},
        {"MODEL 7400-USBTMC-12", "MODEL 7400-USBTMC-12"},
        {"X ZRV-6490-GPIB-5", "6490-GPIB-5"},
        {"ZRV-6490-GPIB-5", "ZRV-6490-GPIB-5"},
    };
    for (const auto& n : names) {
        // The list is refilled with a single entry, so selecting row 0 shows only that entry's
        // name. For example, " MODEL 7400-USBTMC-12" shows as "7400-USBTMC-12", while "MODEL
        // 7400-USBTMC-12" is shown whole.
        w.ResetItemContent(ids::kDeviceList);
        w.AddItemString(ids::kDeviceList, n.item);
        ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 0));
        EXPECT_EQ(w.GetDlgItemText(ids::kSlotName[0]), n.shown);
    }

    // A model text longer than the tooltip holds is cut.
    w.m_strModel[0] = QString(3000, 'x');
    ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 0));
    EXPECT_EQ(w.m_szDeviceTip, QString(1023, 'x'));
}

TEST_F(FunctionButtonTest, ASelectionChangeWithoutASelectionDoesNothing) {
    CT8100A_APDlg& w = Start({sim::Model::T8110A});
    // Setting the current selection to -1 clears the list selection before the handler is called
    // directly.
    w.SetItemCurSel(ids::kDeviceList, -1);
    m_sim->meter(0)->clearTranscript();
    w.OnSelchangeDeviceList();
    // The selection index keeps its start-up value of 0, and no command reaches the meter.
    EXPECT_EQ(w.m_nSelIndex, 0);
    EXPECT_TRUE(m_sim->meter(0)->writes().empty());
}

} // namespace
