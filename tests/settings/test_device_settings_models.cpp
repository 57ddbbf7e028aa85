// The model the Device Settings dialog decides for the selected instrument, and what that model
// offers: the Function list and the second-function group.
#include "settings/device_settings_ids.h"
#include "tests/settings/settings_fixture.h"
#include "tests/support/simulated_bench.h"
#include "visa/sim_control.h"

namespace device_settings_models_tests {

using namespace devset;

namespace {

const QStringList kAll = {"DC Voltage",     "DC Current", "AC Voltage", "AC Current", "Resistance(2W)",
                          "Resistance(4W)", "Frequency",  "Period",     "Continuity", "Diode",
                          "TEMP",           "TCOUPLE",    "DC Ratio",   "CAP"};

QStringList Without(const QString& name) {
    QStringList l = kAll;
    l.removeAll(name);
    return l;
}

} // namespace

class DeviceSettingsModelTest : public DeviceSettingsTest {};

TEST_F(DeviceSettingsModelTest, ModelFunctionListAndSecondFunctionGroupPerInstrument) {
    struct Case {
        const char* what;
        std::vector<sim::Model> bench;
        QStringList identifications; // in place of the instruments' own, where given
        int select;                  // the instrument selected
        QString model;
        QStringList functions;
        bool secondGroup; // the 2ND function combo is shown
    } cases[] = {
        {"T8110A", {sim::Model::T8110A}, {}, 0, "8110", kAll, true},
        {"T8111A", {sim::Model::T8111A}, {}, 0, "8111", Without("TCOUPLE"), true},
        {"T8100A", {sim::Model::T8100A}, {}, 0, "8100", Without("CAP"), false},
        {"8110 before 8100", {sim::Model::T8110A}, {"Tessivo,T8110A-8100,X1,1"}, 0, "8110", kAll, true},
        {"T8120", {sim::Model::T8120}, {}, 0, "8120", kAll, true},
        {"unknown identification on its own T8120-class resource",
         {sim::Model::T8120},
         {"Acme,Bench Meter,7,1.0"},
         0,
         "8120",
         kAll,
         true},
        {"unknown identification without a T8120-class resource",
         {sim::Model::T8110A},
         {"Acme,Bench Meter,7,1.0"},
         0,
         "0",
         {},
         true}, // as the template has it
        {"T8120 beside an 8110: the 8110",
         {sim::Model::T8110A, sim::Model::T8120},
         {},
         0,
         "8110",
         kAll,
         true},
        {"T8120 beside an 8110: the T8120",
         {sim::Model::T8110A, sim::Model::T8120},
         {},
         1,
         "8120",
         kAll,
         true},
        // Another instrument of unknown identification does not become a T8120 because a
        // T8120-class resource is on the bus: the model of the last selection stays and its list
        // stays empty.
        {"unknown identification beside a T8120",
         {sim::Model::T8120, sim::Model::T8110A},
         {"Tessivo,T8120,A1,1", "Acme,Bench Meter,7,1.0"},
         1,
         "8120",
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloseDialog();
        m_dlg.reset();
        visa::resetForTests();
        m_sim = std::make_shared<sim::Bench>();
        InstallSimBench(m_sim);
        for (sim::Model m : c.bench)
            AddUsb(m);
        CSetDeviceDlg& dlg = OpenDialog(c.identifications);
        if (c.select != 0) {
            ClearTranscripts();
            ASSERT_TRUE(dlg.UserSelect(kDeviceList, c.select));
            // Nothing went to the instrument that was not selected.
            EXPECT_TRUE(Writes(0).empty());
        }
        EXPECT_EQ(dlg.m_model, c.model);
        EXPECT_EQ(ItemsOf(dlg, kFunctionList), c.functions);
        EXPECT_EQ(dlg.IsItemVisible(kSecondFunctionCombo), c.secondGroup);
        EXPECT_EQ(dlg.IsItemVisible(kSecondFunctionLabel), c.secondGroup);
        // The instrument selected was asked for its configuration, also when its model is unknown.
        EXPECT_FALSE(Writes(static_cast<std::size_t>(c.select)).empty());
    }
}

TEST_F(DeviceSettingsModelTest, TheT8120SearchLeavesNothingOpen) {
    AddUsb(sim::Model::T8120);
    AddUsb(sim::Model::T8110A);
    CSetDeviceDlg& dlg = OpenDialog({"Acme,Bench Meter,7,1.0", "Acme,Other Meter,8,1.0"});
    EXPECT_EQ(dlg.m_model, "8120");
    const std::size_t open = visa::openObjectCount();
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(dlg.UserSelect(kDeviceList, i % 2));
    EXPECT_EQ(visa::openObjectCount(), open);
    EXPECT_EQ(dlg.m_viSearchRM, static_cast<ViSession>(VI_NULL));
    EXPECT_EQ(dlg.m_searchList, static_cast<ViFindList>(VI_NULL));
    // The T8120 of unknown identification was found by its own resource; selecting the other
    // instrument keeps the model of the last selection.
    EXPECT_EQ(dlg.m_model, "8120");
    EXPECT_EQ(QString::fromStdString(dlg.m_szSearchDescriptor), dlg.m_strResource[0]);
}

} // namespace device_settings_models_tests
