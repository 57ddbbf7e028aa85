#include "tests/app/app_fixture.h"

#include "app/resources.h"
#include "app/window_ids.h"
#include "core/tables.h"
#include "tests/support/simulated_bench.h"
#include "visa/sim_control.h"

#include <QFile>
#include <gtest/gtest.h>

AppTest::AppTest() : m_settingsScope(m_settings.Path()), m_cwd(m_work.Path()) {
    FillGlobalTables();
    RegisterAppResources();
    g_language.clear();
    UseBench(std::make_shared<sim::Bench>());
}

AppTest::~AppTest() {
    if (m_window)
        m_window->DestroyWindow();
    m_window.reset();
    // Every session, resource manager and bench of the test ends with it.
    visa::resetForTests();
}

void AppTest::UseBench(std::shared_ptr<sim::Bench> bench) {
    m_sim = std::move(bench);
    InstallSimBench(m_sim);
}

void AppTest::WriteLanguageFile(const QByteArray& content) {
    QFile f(m_settings.File("FERRODESK.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

void AppTest::InstallShippedLanguageFile() {
    QFile::remove(m_settings.File("FERRODESK.ini"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(FERRODESK_SOURCE_DIR "/lang/FERRODESK.ini"),
                            m_settings.File("FERRODESK.ini")));
}

CT8100A_APDlg& AppTest::StartWindow() {
    m_window = std::make_unique<CT8100A_APDlg>();
    m_window->Create();
    return *m_window;
}

void AppTest::RestartWithEmptyBench() {
    if (m_window)
        m_window->DestroyWindow();
    m_window.reset();
    UseBench(std::make_shared<sim::Bench>());
}

void AppTest::PrepareInstrument(std::size_t i, const std::vector<std::string>& commands) {
    for (const std::string& c : commands)
        ASSERT_TRUE(m_sim->meter(i)->write(c + "\n"));
    ASSERT_FALSE(m_sim->meter(i)->hasPendingOutput());
    m_sim->meter(i)->clearTranscript();
}

bool AppTest::RunReadingSettings(CT8100A_APDlg& w, std::function<void(fw::Dialog&)> steps) {
    // The script owns what it uses: should it stay queued, it must not reach into this frame.
    auto ran = std::make_shared<bool>(false);
    m_modal.Push([ran, steps = std::move(steps)](fw::Dialog& d) {
        *ran = true;
        steps(d);
    });
    return w.UserCommand(ids::kCmdReadingSettings) && *ran;
}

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
