// What the Device Settings dialog does with a choice it cannot make: Submit names the choice that
// is missing, a value the option list lacks leaves the option unselected, and an instrument that
// stops answering ends the read-back with one message.
#include "settings/device_settings_ids.h"
#include "tests/settings/settings_fixture.h"

using namespace devset;

class DeviceSettingsFaultsTest : public DeviceSettingsTest {};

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSetDeviceDlg& dlg = OpenOn(c.model, c.state, [&](sim::Multimeter& m) {
            for (const auto& [query, reply] : c.replies)
                m.setReplyOverride(query, reply);
        });
        bool readBack = false;
        EXPECT_TRUE(Submit(dlg, readBack).empty());
        EXPECT_EQ(m_ui.Texts(), QStringList{c.message});
        ASSERT_EQ(m_ui.messages.size(), 1u);
        EXPECT_EQ(m_ui.Last().caption, "");
        EXPECT_EQ(m_ui.Last().buttons, fw::MsgButtons::Ok);
    }
}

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
