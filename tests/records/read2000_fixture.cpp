/*
 * The fixture gives the Multiple Readings tests a scripted instrument, a helper that runs a step
 * once per later event dispatch, and a test base that builds benches and record files.
 * ScriptedInstrument turns each write into a staged reply that read hands out in pieces, and
 * ScriptedBench gives each added instrument its own numbered resource. Connect installs a bench as
 * the backend first, then opens a session per resource and fills the dialog's device slots in
 * order. MakeRecord and ReadRecord write and read a slot's record file in the test's DB folder.
 */
#include "tests/records/read2000_fixture.h"

#include "core/instrument_naming.h"
#include "core/instrument_query.h"
#include "database/record_files.h"
#include "tests/support/simulated_bench.h"
#include "visa/sim_control.h"

#include <QDir>
#include <QMetaObject>

// ---- ScriptedInstrument -------------------------------------------------------------------------

bool ScriptedInstrument::write(std::string_view message) {
    writes.emplace_back(message);
    // Each write drops any reply not yet read, so a command never receives the rest of an earlier
    // answer.
    m_output.clear();
    m_offset = 0;
    if (message == "*idn?\n")
        m_output = identification + "\n";
    else if (message == "func?\n")
        m_output = function + "\n";
    else if (message == "func2?\n")
        m_output = secondFunction + "\n";
    else if (message == "read?\n" && !readings.empty()) {
        m_output = readings.front();
        readings.pop_front();
    }
    return true;
}

sim::SimInstrument::ReadOutcome ScriptedInstrument::read(std::size_t maxBytes, std::string& out, bool& end) {
    if (m_offset >= m_output.size())
        return ReadOutcome::Nothing;
    // A 10-byte reply read with maxBytes 4 comes out as 4, 4 and 2 bytes. end is set only on the
    // last piece, which also clears the reply.
    out = m_output.substr(m_offset, maxBytes);
    m_offset += out.size();
    end = m_offset >= m_output.size();
    if (end) {
        m_output.clear();
        m_offset = 0;
    }
    return ReadOutcome::Data;
}

bool ScriptedInstrument::clear() {
    m_output.clear();
    m_offset = 0;
    return true;
}

std::shared_ptr<ScriptedInstrument> ScriptedBench::Add() {
    auto instrument = std::make_shared<ScriptedInstrument>();
    sim::SimResource resource;
    // Numbering follows the count so far: the first instrument is SCRIPT1, the second SCRIPT2.
    resource.name = "USB0::0x2F7A::0x0E5A::SCRIPT" + std::to_string(m_resources.size() + 1) + "::INSTR";
    resource.instrument = instrument;
    m_resources.push_back(resource);
    return instrument;
}

// ---- DuringCapture ------------------------------------------------------------------------------

DuringCapture::DuringCapture(std::function<bool()> step) : m_step(std::move(step)) {
    // The first step runs on the first dispatch after construction, never inside the constructor.
    Post();
}

void DuringCapture::Post() {
    // An event posted while events are dispatched waits for the next dispatch.
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            ++m_calls;
            if (m_step())
                m_done = true;
            else
                Post();
        },
        Qt::QueuedConnection);
}

// ---- Read2000Test -------------------------------------------------------------------------------

Read2000Test::Read2000Test()
    : m_settingsScope(m_settings.Path()), m_cwd(m_work.Path()),
      m_db(recorddb::workingFolderFor(m_work.Path().toStdString())) {
    QDir().mkpath(QString::fromStdString(m_db));
    // An empty bench is installed so that a test that never calls Connect still has a backend, one
    // with no instruments.
    InstallSimBench(std::make_shared<sim::Bench>());
}

Read2000Test::~Read2000Test() {
    // The window goes first, then the dialog's database is closed and VISA reset, so the next test
    // starts with no open sessions or backend.
    m_dialog.DestroyWindow();
    (void)m_dialog.m_db.close();
    visa::resetForTests();
}

std::shared_ptr<sim::Bench> Read2000Test::MakeBench(const std::vector<sim::Model>& models) {
    auto bench = std::make_shared<sim::Bench>();
    for (sim::Model model : models)
        bench->addUsb(model);
    return bench;
}

void Read2000Test::Connect(std::shared_ptr<sim::Bench> bench) {
    std::vector<std::string> resources, identifications;
    for (const sim::Attachment& a : bench->attachments()) {
        resources.push_back(a.resourceName());
        identifications.push_back(a.meter->identification());
    }
    InstallSimBench(bench);
    WriteInstruments(resources, identifications);
}

void Read2000Test::Connect(std::shared_ptr<ScriptedBench> bench) {
    std::vector<std::string> resources, identifications;
    for (const sim::SimResource& r : bench->simResources()) {
        resources.push_back(r.name);
        // The cast holds because Add is the only way resources enter a ScriptedBench, each with a
        // ScriptedInstrument.
        identifications.push_back(static_cast<ScriptedInstrument&>(*r.instrument).identification);
    }
    InstallSimBench(bench);
    WriteInstruments(resources, identifications);
}

void Read2000Test::WriteInstruments(const std::vector<std::string>& resources,
                                    const std::vector<std::string>& identifications) {
    ViSession manager = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&manager), VI_SUCCESS);
    for (std::size_t n = 0; n < resources.size(); ++n) {
        ViSession vi = VI_NULL;
        // A failed ASSERT returns from this helper only. Earlier slots stay filled and
        // m_nDeviceCount is left unset.
        ASSERT_EQ(viOpen(manager, resources[n].c_str(), VI_NO_LOCK, 0, &vi), VI_SUCCESS);
        ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, core::kNormalTimeoutMs), VI_SUCCESS);
        m_dialog.m_vi[n] = vi;
        m_dialog.m_strDevice[n] = DescribeInstrument(QString::fromStdString(identifications[n]),
                                                     QString::fromStdString(resources[n]));
    }
    m_dialog.m_nDeviceCount = static_cast<int>(resources.size());
}

CRead2000Dlg& Read2000Test::Open() {
    EXPECT_TRUE(m_dialog.Create());
    return m_dialog;
}

bool Read2000Test::Start(CRead2000Dlg& dialog, int slot, const QString& count) {
    // Slots count from 1 and list rows from 0, so slot 3 selects row 2.
    EXPECT_TRUE(dialog.UserSelect(CRead2000Dlg::kRecordList, slot - 1));
    EXPECT_TRUE(dialog.UserType(CRead2000Dlg::kCountEdit, count));
    return dialog.UserClick(CRead2000Dlg::kStartButton);
}

std::string Read2000Test::RecordPath(int slot) const {
    return recorddb::recordFilePath(m_db, slot);
}

std::string Read2000Test::DbfilePath(int slot) const {
    return recorddb::dbfileFilePath(m_db, slot);
}

void Read2000Test::MakeRecord(int slot, std::optional<recorddb::FunctionNames> functions,
                              const recorddb::DateTime& date, int readings) {
    // The date row is always written. The functions row is written only when given, so a test can
    // make a record without one.
    auto db = recorddb::RecordDatabase::create(RecordPath(slot), recorddb::RecordLayout::Capture);
    ASSERT_TRUE(db) << db.message();
    ASSERT_TRUE(db->writeDate(date));
    if (functions) {
        ASSERT_TRUE(db->writeFunctions(*functions));
    }
    for (int i = 0; i < readings; ++i) {
        // Reading i holds 1.0 + i: three readings give 1, 2 and 3, each with no second value and
        // the same time text.
        ASSERT_TRUE(db->append(recorddb::Reading{1.0 + i, recorddb::NoSecondReading, "10:00:00:000"}));
    }
    ASSERT_TRUE(db->close());
}

RecordContents Read2000Test::ReadRecord(int slot) const {
    RecordContents contents;
    auto db = recorddb::RecordDatabase::open(RecordPath(slot));
    EXPECT_TRUE(db) << db.message();
    // If the file cannot be opened, a failure is recorded and empty contents are returned.
    if (!db)
        return contents;
    contents.functions = *db->readFunctions();
    contents.date = *db->readDate();
    // A count of 1 << 30 from reading 0 takes in every reading of any record these tests make.
    contents.readings = *db->readReadings(0, 1 << 30);
    return contents;
}
