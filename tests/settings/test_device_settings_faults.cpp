// What the Device Settings dialog does with a choice it cannot make: Submit names the choice that
// is missing, a value the option list lacks leaves the option unselected, and an instrument that
// stops answering ends the read-back with one message.
#include "settings/device_settings_ids.h"
#include "tests/settings/settings_fixture.h"

namespace device_settings_faults_tests {

using namespace devset;

class DeviceSettingsFaultsTest : public DeviceSettingsTest {};

// Each case opens the dialog with a reply override that the dialog cannot match to any of its
// choices. Submit must then send nothing and show exactly one message naming the control that is
// still unset, with an empty caption and only an Ok button.
TEST_F(DeviceSettingsFaultsTest, SubmitNamesTheChoiceThatIsMissing) {
    struct Case {
        const char* what;
        sim::Model model;
        std::vector<std::string> state;
        std::vector<std::pair<const char*, const char*>> replies; // query -> the instrument's reply
        QString message;
    } cases[] = {
        {"a quoted unit beside TCOUPLE",
         sim::Model::T8110A,
         {"CONF:TCO", "FUNC2 \"TEMP\"", "UNIT K"},
         {{"UNIT?", "\"K\""}},
         "Please choose a setting for \"2ND function UNIT\"."},
        {"an empty auto-range reply of the second function",
         sim::Model::T8110A,
         {"CONF:VOLT:AC", "FUNC2 \"VOLT\""},
         {{"VOLT:RANG:AUTO?", ""}},
         "Please choose a setting for \"2ND function Range\"."},
        {"a second range no choice has",
         sim::Model::T8110A,
         {"CONF:VOLT:DC", "FUNC2 \"CURR\"", "CURR:RANG 1"},
         {{"CURR:RANG?", "+2.0E+00"}},
         "Please choose a setting for \"2ND function Range\"."},
        {"an NPLC the 8111's list lacks",
         sim::Model::T8111A,
         {"CONF:RES"},
         {{"RES:NPLC?", "+1.00000000E-03"}},
         "Please choose a setting for \"Resolution\"."},
        {"a function no table holds",
         sim::Model::T8110A,
         {"CONF:VOLT:DC"},
         {{"FUNC?", "\"VOLT:XX\""}},
         "Please choose a setting for \"Function\"."},
    };
    // SCOPED_TRACE tags every failure with the case's description, because all five cases run
    // inside one test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The setup lambda captures the case by reference and installs its overrides on the
        // simulated meter before the dialog reads the meter back.
        CSetDeviceDlg& dlg = OpenOn(c.model, c.state, [&](sim::Multimeter& m) {
            for (const auto& [query, reply] : c.replies)
                m.setReplyOverride(query, reply);
        });
        bool readBack = false;
        // Submit returns the commands it sent, so an empty list means the missing choice stopped
        // Submit before it wrote anything.
        EXPECT_TRUE(Submit(dlg, readBack).empty());
        EXPECT_EQ(m_ui.Texts(), QStringList{c.message});
        // This is an ASSERT rather than an EXPECT so that Last() is never reached on an empty
        // message list. A failure here also ends the remaining cases.
        ASSERT_EQ(m_ui.messages.size(), 1u);
        EXPECT_EQ(m_ui.Last().caption, "");
        EXPECT_EQ(m_ui.Last().buttons, fw::MsgButtons::Ok);
    }
}

// An NPLC of 1E-3 is not in the T8111A's option list, so nothing in the option combo is selected
// and the read-back index stays at -1. The read-back still goes on past that point: it asks for
// the capacitance maximum, and because the meter is set to extended capacitance, the capacitance
// ranges end at 10 mF.
TEST_F(DeviceSettingsFaultsTest, AnNplcThe8111ListLacksLeavesTheOptionUnselectedAndTheReadBackGoesOn) {
    CSetDeviceDlg& dlg = OpenOn(sim::Model::T8111A, {"CONF:VOLT:DC"}, [](sim::Multimeter& m) {
        m.setCapacitanceExtended(true);
        m.setReplyOverride("VOLT:DC:NPLC?", "+1.00000000E-03");
    });
    EXPECT_EQ(SelectedOf(dlg, kFunctionList), "DC Voltage");
    EXPECT_EQ(dlg.GetItemCurSel(kOptionCombo), -1);
    EXPECT_EQ(g_readOptionIndex, -1);
    // The capacitance maximum was asked: the 10 mF ranges are offered.
    EXPECT_EQ(g_capRangeExtended, 1);
    Choose(dlg, {{kFunctionList, "CAP"}});
    EXPECT_EQ(ItemsOf(dlg, kRangeCombo).last(), "10 mF");
}

// Each case first opens the dialog normally to record what an opening sends. It finds the failing
// exchange in that sequence, then reopens the dialog with the meter set to fail from that exchange
// on.
TEST_F(DeviceSettingsFaultsTest, AnInstrumentThatStopsAnsweringEndsTheReadBackWithOneMessage) {
    struct Case {
        const char* what;
        sim::Model model;
        std::vector<std::string> state;
        const char* from;    // the first exchange that fails, as an opening of the dialog sends it
        sim::FaultKind kind; // silent (one time-out) or gone
    } cases[] = {
        {"the first function query", sim::Model::T8110A, {"CONF:VOLT:DC"}, "func?\n", sim::FaultKind::Silent},
        {"the option", sim::Model::T8100A, {"CONF:VOLT:AC"}, "SENS:DET:BAND?\n", sim::FaultKind::Silent},
        {"the second function",
         sim::Model::T8110A,
         {"CONF:CURR:DC", "FUNC2 \"VOLT\""},
         "VOLT:range:auto?\n",
         sim::FaultKind::Silent},
        {"a coefficient",
         sim::Model::T8110A,
         {"CONF:TEMP", "TEMP:RTD:TYPE USER"},
         "SENS:TEMP:RTD:DELT?\n",
         sim::FaultKind::Silent},
        {"the transducer of the function list",
         sim::Model::T8100A,
         {"CONF:TEMP"},
         "SENS:TEMPerature:TRANsducer?\n",
         sim::FaultKind::Silent},
        {"the T8120's second function", sim::Model::T8120, {"CONF:RES"}, "func2?\n", sim::FaultKind::Silent},
        {"an instrument gone",
         sim::Model::T8111A,
         {"CONF:CURR:AC"},
         "SENS:CAP:rang? MAX\n",
         sim::FaultKind::Lost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenOn(c.model, c.state);
        const Commands opening = Writes(0);
        // When the exchange is missing, find returns the end of the sequence, so at equals its
        // size and the next ASSERT stops the test.
        const auto at = std::find(opening.begin(), opening.end(), std::string(c.from)) - opening.begin();
        ASSERT_LT(static_cast<std::size_t>(at), opening.size());
        CloseDialog();
        // The second opening has to send the same sequence as the first, because the prefix check
        // further down compares the two.
        ResetFileScopeState();
        auto meter = m_sim->meter(0);
        // Fault positions count every exchange the meter has made so far. For example, with 12
        // earlier exchanges and at = 3, the fault begins at exchange 15, which is the fourth
        // exchange of the new opening.
        meter->setFault({c.kind, meter->exchanges() + static_cast<int>(at)});
        // Clearing the messages leaves only what the faulty opening reports.
        m_ui.Clear();
        CSetDeviceDlg& dlg = OpenDialog();

        // One message, after one failed exchange: nothing was sent after it.
        EXPECT_EQ(m_ui.Texts(), QStringList{"Check Device Connection"});
        ASSERT_EQ(m_ui.messages.size(), 1u);
        EXPECT_EQ(m_ui.Last().caption, "ERROR");
        EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
        const Commands writes = Writes(0);
        // At most at + 1 writes are allowed: the failing exchange itself, and nothing after it.
        // With at = 3, that is no more than 4.
        EXPECT_LE(writes.size(), static_cast<std::size_t>(at) + 1);
        // The size check above keeps writes no longer than opening, so this call tests that writes
        // is a prefix of opening without reading past its end.
        EXPECT_TRUE(std::equal(writes.begin(), writes.end(), opening.begin()));
        int timeouts = 0;
        for (const sim::TranscriptEntry& e : meter->transcript())
            timeouts += e.kind == sim::TranscriptEntry::ReadTimeout ? 1 : 0;
        // A silent meter produces exactly one read time-out, and a lost meter produces none.
        EXPECT_EQ(timeouts, c.kind == sim::FaultKind::Silent ? 1 : 0);

        // Nothing half-read is shown as read.
        EXPECT_EQ(dlg.GetItemCurSel(kFunctionList), -1);
        for (int id : {kRangeCombo, kOptionCombo, kTransducerCombo, kWiringCombo, kSecondFunctionCombo,
                       kSecondRangeCombo, kSecondOptionCombo})
            EXPECT_EQ(dlg.ItemCount(id), 0) << id;
        for (int id : kFunctionSettings)
            EXPECT_FALSE(dlg.IsItemVisible(id)) << id;
        for (int id : kCoefficientEdits)
            EXPECT_FALSE(dlg.IsItemVisible(id)) << id;
        // Submit has no function to apply.
        meter->setFault({});
        // The fault is cleared first, so an empty result comes from the unselected function and
        // not from the link.
        bool readBack = false;
        EXPECT_TRUE(Submit(dlg, readBack).empty());
        EXPECT_EQ(m_ui.Texts(), QStringList{"Please choose a setting for \"Function\"."});
    }
}

TEST_F(DeviceSettingsFaultsTest, ASelectionOrASubmitWhoseReadBackFailsSaysSoOnce) {
    AddUsb(sim::Model::T8110A);
    AddUsb(sim::Model::T8111A);
    Prepare(1, {"CONF:RES"});
    CSetDeviceDlg& dlg = OpenDialog();
    EXPECT_TRUE(m_ui.messages.empty());

    // The second instrument does not answer: selecting it reports it once.
    auto silent = m_sim->meter(1);
    // Starting the fault at the meter's current exchange count makes its very next exchange fail.
    silent->setFault({sim::FaultKind::Silent, silent->exchanges()});
    ASSERT_TRUE(dlg.UserSelect(kDeviceList, 1));
    EXPECT_EQ(m_ui.Texts(), QStringList{"Check Device Connection"});
    // Only the first function query reaches the second meter, because the read-back stops at the
    // first failure.
    EXPECT_EQ(Writes(1), Commands{"func?\n"});
    EXPECT_EQ(dlg.GetItemCurSel(kFunctionList), -1);

    // Back on the first: its Submit goes through, the read-back that ends it does not.
    m_ui.Clear();
    ASSERT_TRUE(dlg.UserSelect(kDeviceList, 0));
    EXPECT_TRUE(m_ui.messages.empty());
    Choose(dlg, {{kFunctionList, "DC Voltage"}, {kRangeCombo, "10 Vdc"}, {kSecondFunctionCombo, "NONE"}});
    auto first = m_sim->meter(0);
    bool readBack = false;
    // The first Submit records the commands it sends and confirms that a read-back follows them.
    const Commands commands = Submit(dlg, readBack);
    ASSERT_TRUE(readBack);
    // The same choices are made again so that the second Submit sends the same commands.
    Choose(dlg, {{kFunctionList, "DC Voltage"}, {kRangeCombo, "10 Vdc"}, {kSecondFunctionCombo, "NONE"}});
    // This counts one exchange per command. The fault then starts just past the Submit's commands,
    // so those commands succeed and the read-back that follows them fails.
    first->setFault({sim::FaultKind::Silent, first->exchanges() + static_cast<int>(commands.size())});
    EXPECT_EQ(Submit(dlg, readBack), commands);
    EXPECT_EQ(m_ui.Texts(), QStringList{"Check Device Connection"});
    // The failed read-back leaves no function selected, just as a failed opening does.
    EXPECT_EQ(dlg.GetItemCurSel(kFunctionList), -1);
}

} // namespace device_settings_faults_tests
