/*
 * Implements the fixture. Each test starts with fresh global tables, English resources, zeroed
 * file-scope dialog state and a simulated bench passed to InstallSimBench. Teardown destroys the
 * dialog and the window before it calls visa::resetForTests. A test either opens the dialog
 * directly through OpenOn, which rebuilds the bench around one prepared instrument and calls
 * OpenDialog, or it starts the window and runs a script in the window's modal dialog. Choose and
 * Submit then drive the open dialog, and transcripts are cleared before each step so that Writes
 * shows only that step's traffic.
 */
#include "tests/settings/settings_fixture.h"

#include "app/resources.h"
#include "app/window_ids.h"
#include "core/tables.h"
#include "settings/device_settings_ids.h"
#include "tests/support/simulated_bench.h"
#include "visa/sim_control.h"

QStringList ItemsOf(const fw::Dialog& dialog, int id) {
    QStringList out;
    for (int i = 0; i < dialog.ItemCount(id); ++i)
        out << dialog.GetItemString(id, i);
    return out;
}

QString SelectedOf(const fw::Dialog& dialog, int id) {
    return dialog.GetItemString(id, dialog.GetItemCurSel(id));
}

// The scope and the current folder take the paths of m_settings and m_work, which are declared
// earlier in the class and so already exist when these are built.
DeviceSettingsTest::DeviceSettingsTest() : m_settingsScope(m_settings.Path()), m_cwd(m_work.Path()) {
    FillGlobalTables();
    RegisterAppResources();
    g_language = QStringLiteral("English(U.S)");
    ResetFileScopeState();
    m_sim = std::make_shared<sim::Bench>();
    InstallSimBench(m_sim);
}

DeviceSettingsTest::~DeviceSettingsTest() {
    CloseDialog();
    m_dlg.reset();
    if (m_window)
        m_window->DestroyWindow();
    m_window.reset();
    visa::resetForTests();
}

void DeviceSettingsTest::ResetFileScopeState() {
    // A global of the dialog's file scope that is missing from this list keeps its value from the
    // previous test or case.
    for (int* v :
         {&g_readFunction, &g_transducerWiring, &g_transducerSelection, &g_optionIndex, &g_rangeIndex,
          &g_readRangeIndex, &g_capRangeExtended, &g_readOptionIndex, &g_rangeEntryCount})
        *v = 0;
}

std::shared_ptr<sim::Multimeter> DeviceSettingsTest::AddUsb(sim::Model model) {
    return m_sim->addUsb(model);
}

void DeviceSettingsTest::Prepare(std::size_t i, const std::vector<std::string>& commands) {
    for (const std::string& c : commands)
        ASSERT_TRUE(m_sim->meter(i)->write(c + "\n"));
    ASSERT_FALSE(m_sim->meter(i)->hasPendingOutput());
    // front() is evaluated only when the assertion fails, which is only when the list is not
    // empty.
    ASSERT_TRUE(m_sim->meter(i)->errors().empty()) << m_sim->meter(i)->errors().front();
    m_sim->meter(i)->clearTranscript();
}

std::vector<std::string> DeviceSettingsTest::Writes(std::size_t i) const {
    return m_sim->meter(i)->writes();
}

void DeviceSettingsTest::ClearTranscripts() {
    for (const sim::Attachment& a : m_sim->attachments())
        a.meter->clearTranscript();
}

CSetDeviceDlg& DeviceSettingsTest::OpenDialog(const QStringList& identifications, int count) {
    // Sessions and fields are built only on the first call, and a reopen after CloseDialog reuses
    // them. Only the first 8 attachments are taken.
    if (!m_dlg) {
        m_dlg = std::make_unique<CSetDeviceDlg>();
        viOpenDefaultRM(&m_rm);
        const auto& attachments = m_sim->attachments();
        for (std::size_t i = 0; i < attachments.size() && i < 8; ++i) {
            const std::string resource = attachments[i].resourceName();
            ViSession vi = VI_NULL;
            EXPECT_EQ(viOpen(m_rm, resource.c_str(), VI_NO_LOCK, 0, &vi), VI_SUCCESS);
            viSetAttribute(vi, VI_ATTR_TMO_VALUE, 20000);
            m_dlg->m_vi[i] = vi;
            m_dlg->m_strResource[i] = QString::fromStdString(resource);
            // A text at index i replaces instrument i's own identification, and instruments past
            // the end of the list keep their own.
            m_dlg->m_strIdn[i] = static_cast<qsizetype>(i) < identifications.size()
                                     ? identifications[static_cast<qsizetype>(i)]
                                     : QString::fromStdString(attachments[i].meter->identification());
        }
        m_dlg->m_nDeviceCount = static_cast<int>(std::min<std::size_t>(attachments.size(), 8));
    }
    if (count >= 0)
        m_dlg->m_nDeviceCount = count;
    ClearTranscripts();
    EXPECT_TRUE(m_dlg->Create());
    return *m_dlg;
}

void DeviceSettingsTest::CloseDialog() {
    if (m_dlg && m_dlg->IsCreated())
        m_dlg->DestroyWindow();
}

CSetDeviceDlg& DeviceSettingsTest::OpenOn(sim::Model model, const std::vector<std::string>& state,
                                          const std::function<void(sim::Multimeter&)>& setup) {
    // The previous case's dialog, globals and VISA state are removed first, so the new bench's
    // only instrument is index 0.
    CloseDialog();
    m_dlg.reset();
    ResetFileScopeState();
    visa::resetForTests();
    m_sim = std::make_shared<sim::Bench>();
    InstallSimBench(m_sim);
    auto meter = AddUsb(model);
    if (setup)
        setup(*meter);
    Prepare(0, state);
    return OpenDialog();
}

void DeviceSettingsTest::Choose(CSetDeviceDlg& dlg, const Choices& choices) {
    for (const auto& [id, text] : choices) {
        const int index = static_cast<int>(ItemsOf(dlg, id).indexOf(text));
        ASSERT_GE(index, 0) << id << " has no " << text.toStdString();
        ASSERT_TRUE(dlg.UserSelect(id, index)) << id << " " << text.toStdString();
    }
}

Commands DeviceSettingsTest::Submit(CSetDeviceDlg& dlg, bool& readBack) {
    ClearTranscripts();
    m_ui.Clear();
    EXPECT_TRUE(dlg.UserClick(devset::kSubmit));
    Commands writes = Writes(0);
    // The read-back starts with a function query; the run's own confirms its CONF command.
    readBack = false;
    // Searches backwards for a func? whose predecessor is not a CONF command. For example, in
    // [CONF:VOLT:DC, func?, ..., NPLC 1, func?] the last func? follows NPLC, so readBack is set
    // and that entry and everything after it are cut, while the confirm at index 1 stays. With
    // fewer than two writes the loop never runs and readBack stays false.
    for (std::size_t i = writes.size(); i-- > 1;) {
        if (writes[i] == "func?\n" && writes[i - 1].rfind("CONF:", 0) != 0) {
            readBack = true;
            writes.resize(i);
            break;
        }
    }
    return writes;
}

CT8100A_APDlg& DeviceSettingsTest::StartWindow() {
    m_window = std::make_unique<CT8100A_APDlg>();
    m_window->Create();
    ClearTranscripts();
    return *m_window;
}

void DeviceSettingsTest::RunThroughWindow(const std::function<void(CSetDeviceDlg&)>& script) {
    ASSERT_TRUE(m_window);
    bool ran = false;
    // Queued before the menu command so that it runs on the modal dialog. A dialog of another type
    // fails the test instead of running the script.
    m_modal.Push([&](fw::Dialog& d) {
        auto* dialog = qobject_cast<CSetDeviceDlg*>(&d);
        ASSERT_NE(dialog, nullptr);
        ran = true;
        script(*dialog);
    });
    ASSERT_TRUE(m_window->UserCommand(ids::kCmdDeviceSettings));
    EXPECT_TRUE(ran) << "the Device Settings script did not run";
}
