/*
 * A gtest fixture that runs the application against a simulated bench, with settings and the
 * working directory placed in temporary folders. The constructor fills the global tables,
 * registers resources, clears the language and installs a fresh bench; the destructor destroys the
 * window and then resets the VISA layer. Helpers start the main window, write or copy the language
 * file, serve meter 0 through a modelled USBTMC driver, and queue scripts for the modal
 * reading-settings dialog.
 */
#include "tests/app/app_fixture.h"

#include "app/resources.h"
#include "app/window_ids.h"
#include "core/tables.h"
#include "tests/support/simulated_bench.h"
#include "tests/support/usbtmc_driver_model.h"
#include "visa/sim_control.h"
#include "visa/usbtmc_backend.h"

#include <QFile>
#include <cstdio>
#include <gtest/gtest.h>

AppTest::AppTest() : m_settingsScope(m_settings.Path()), m_cwd(m_work.Path()) {
    FillGlobalTables();
    RegisterAppResources();
    // Clears any language texts left by an earlier test so each test starts with the English
    // defaults.
    g_language.clear();
    UseBench(std::make_shared<sim::Bench>());
}

AppTest::~AppTest() {
    // The window is destroyed while the VISA layer is still in place; the reset follows.
    if (m_window)
        m_window->DestroyWindow();
    m_window.reset();
    // Every session, resource manager and bench of the test ends with it.
    visa::resetForTests();
}

// Keeps a shared reference to the bench and installs it as the simulated instruments.
void AppTest::UseBench(std::shared_ptr<sim::Bench> bench) {
    m_sim = std::move(bench);
    InstallSimBench(m_sim);
}

// A failed open ends the helper through ASSERT_TRUE before anything is written.
void AppTest::WriteLanguageFile(const QByteArray& content) {
    QFile f(m_settings.File("FERRODESK.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

void AppTest::InstallShippedLanguageFile() {
    // The old file is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(m_settings.File("FERRODESK.ini"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(FERRODESK_SOURCE_DIR "/lang/FERRODESK.ini"),
                            m_settings.File("FERRODESK.ini")));
}

CT8100A_APDlg& AppTest::StartWindow() {
    m_window = std::make_unique<CT8100A_APDlg>();
    m_window->Create();
    return *m_window;
}

namespace {

// A simulated multimeter on the far side of the stand-in driver.
class MeterOnUsb : public usbtmcmodel::Instrument {
public:
    explicit MeterOnUsb(std::shared_ptr<sim::Multimeter> meter) : m_meter(std::move(meter)) {}
    std::int64_t nowMicros() const override { return m_meter->clock()->nowMicros(); }
    void advance(std::int64_t micros) override { m_meter->clock()->advance(micros); }
    void receive(std::string_view message) override { m_meter->write(message); }
    // Returns -1 when the meter has no output waiting.
    std::int64_t replyDue() const override {
        return m_meter->hasPendingOutput() ? m_meter->replyWaitMicros() : -1;
    }
    std::string send(std::size_t maxBytes, bool& end) override {
        std::string out;
        m_meter->read(maxBytes, out, end);
        return out;
    }
    void clear() override { m_meter->clear(); }

private:
    std::shared_ptr<sim::Multimeter> m_meter;
};

} // namespace

// Requires at least one attachment, because at(0) throws otherwise. The port's IDs are written as
// four hex digits; vendor 0x1ab gives "01ab". Each open made through the installed backend wraps
// the same returned driver, so the test can inspect it.
std::shared_ptr<usbtmcmodel::Driver> AppTest::ServeOverUsbDriverStandIn(const TempFolder& sysfs) {
    const std::string root = sysfs.Path().toStdString();
    const sim::Port& port = m_sim->attachments().at(0).port;
    char vid[8], pid[8];
    std::snprintf(vid, sizeof vid, "%04x", port.vendorId);
    std::snprintf(pid, sizeof pid, "%04x", port.productId);
    const std::string serial = m_sim->meter(0)->serial();
    usbtmcmodel::addSysfsDevice(root, 0, "1-1", vid, pid, &serial);
    auto driver = std::make_shared<usbtmcmodel::Driver>();
    driver->instrument = std::make_shared<MeterOnUsb>(m_sim->meter(0));
    visa::installBackends([root, driver] {
        visa::Backends backends;
        backends.push_back(
            std::make_unique<visa::UsbtmcBackend>(root, root + "/dev", [driver](const std::string&, int&) {
                return std::make_unique<usbtmcmodel::File>(driver);
            }));
        return backends;
    });
    return driver;
}

void AppTest::RestartWithEmptyBench() {
    if (m_window)
        m_window->DestroyWindow();
    m_window.reset();
    UseBench(std::make_shared<sim::Bench>());
}

void AppTest::PrepareInstrument(std::size_t i, const std::vector<std::string>& commands) {
    // Each setup command must leave no output, which rules out queries. The transcript is then
    // cleared so later checks see only the application's traffic.
    for (const std::string& c : commands)
        ASSERT_TRUE(m_sim->meter(i)->write(c + "\n"));
    ASSERT_FALSE(m_sim->meter(i)->hasPendingOutput());
    m_sim->meter(i)->clearTranscript();
}

// The script is queued for the next modal dialog. The result is true only when the command is
// handled and the script has actually run.
bool AppTest::RunReadingSettings(CT8100A_APDlg& w, std::function<void(fw::Dialog&)> steps) {
    // The script owns what it uses: should it stay queued, it must not reach into this frame.
    auto ran = std::make_shared<bool>(false);
    m_modal.Push([ran, steps = std::move(steps)](fw::Dialog& d) {
        *ran = true;
        steps(d);
    });
    return w.UserCommand(ids::kCmdReadingSettings) && *ran;
}

// Record 0 escapes the record dialog. Other records are 1-based, so record 3 selects item 2.
void AppTest::ChooseSingleRecord(CT8100A_APDlg& w, int record) {
    namespace rs = readingsettings;
    ASSERT_TRUE(RunReadingSettings(w, [record](fw::Dialog& d) {
        ASSERT_TRUE(d.UserClick(rs::kSingle));
        ASSERT_TRUE(d.UserClick(rs::kSaveSingle));
        if (record == 0) {
            d.UserEscape();
            return;
        }
        ASSERT_TRUE(d.UserSelect(rs::kRecordSingle, record - 1));
        ASSERT_TRUE(d.UserClick(fw::IdOk));
    }));
    ASSERT_EQ(w.m_bMultiDevice, 0);
}

// Selects the first records.size() devices and then visits each slot, pressing Next before every
// slot but the first. A 0 leaves that slot without a saved record.
void AppTest::ChooseMultiRecordsIn(fw::Dialog& d, const std::vector<int>& records) {
    namespace rs = readingsettings;
    ASSERT_TRUE(d.UserClick(rs::kMulti));
    std::vector<int> items;
    for (std::size_t i = 0; i < records.size(); ++i)
        items.push_back(static_cast<int>(i));
    ASSERT_TRUE(d.UserSelectMany(rs::kDeviceList, items));
    ASSERT_TRUE(d.UserClick(rs::kSelect));
    for (std::size_t slot = 0; slot < records.size(); ++slot) {
        if (slot > 0) {
            ASSERT_TRUE(d.UserClick(rs::kNext));
        }
        if (records[slot] == 0)
            continue;
        ASSERT_TRUE(d.UserClick(rs::kSaveMulti));
        ASSERT_TRUE(d.UserSelect(rs::kRecordMulti, records[slot] - 1));
    }
}

void AppTest::ChooseMultiRecords(CT8100A_APDlg& w, const std::vector<int>& records) {
    ASSERT_TRUE(RunReadingSettings(w, [records](fw::Dialog& d) {
        ChooseMultiRecordsIn(d, records);
        ASSERT_TRUE(d.UserClick(fw::IdOk));
    }));
    ASSERT_EQ(w.m_dlgSetDraw.Result(), fw::IdOk);
    ASSERT_EQ(w.m_bMultiDevice, 1);
}
