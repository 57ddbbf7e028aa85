// Reading one tick ahead (AC with the 3 Hz detector bandwidth): a reading takes seconds, longer
// than the collection's one-second time-out, so most collections find nothing yet. That is
// ordinary: the slot keeps what it shows, nothing is stored or logged for it, no new request
// goes out, and the next tick collects again. An instrument that delivers nothing for the normal
// 20 s, or fails otherwise, stops the run.
#include "app/window_ids.h"
#include "database/record_database.h"
#include "database/record_files.h"
#include "framework/numbers.h"
#include "tests/app/app_fixture.h"
#include "tests/support/usbtmc_driver_model.h"

#include <QDir>
#include <gtest/gtest.h>
#include <linux/usb/tmc.h>
#include <string>
#include <sys/ioctl.h>
#include <vector>

namespace {

using sim::Model;
namespace rs = readingsettings;

// What one tick did at an instrument.
enum class Collected { Reading, NotYet, Other };

class PipelinedReadingTest : public AppTest {
protected:
    PipelinedReadingTest()
        : m_db(QString::fromStdString(recorddb::workingFolderFor(m_work.Path().toStdString()))) {
        QDir().mkpath(m_db);
    }

    // Instrument i on AC volts with the detector bandwidth `band`, as its front panel sets it.
    void AcVolts(std::size_t i, int band) {
        PrepareInstrument(i, {"CONF:VOLT:AC", "DET:BAND " + std::to_string(band)});
    }

    // One tick, and what it did at `meter`: a reading collected, a collection that found nothing
    // yet (and asked for nothing), or anything else.
    static Collected Tick(CT8100A_APDlg& w, sim::Multimeter& meter) {
        meter.clearTranscript();
        w.FireTimer(ids::kReadingTimer);
        const auto& t = meter.transcript();
        if (t.size() == 1 && t[0].kind == sim::TranscriptEntry::ReadTimeout)
            return Collected::NotYet;
        for (const sim::TranscriptEntry& e : t)
            if (e.kind == sim::TranscriptEntry::Read)
                return Collected::Reading;
        return Collected::Other;
    }
    static std::string LastReply(const sim::Multimeter& m) {
        for (auto it = m.transcript().rbegin(); it != m.transcript().rend(); ++it)
            if (it->kind == sim::TranscriptEntry::Read)
                return it->bytes;
        return {};
    }
    static bool Reading(const CT8100A_APDlg& w) { return w.HasTimer(ids::kReadingTimer); }

    // The readings of the window's one instrument logged into record 1 (Reading Settings), then
    // Start: reading one tick ahead.
    void StartLoggingIntoRecordOne(CT8100A_APDlg& w) {
        ASSERT_TRUE(RunReadingSettings(w, [](fw::Dialog& d) {
            ASSERT_TRUE(d.UserClick(rs::kSaveSingle));
            ASSERT_TRUE(d.UserSelect(rs::kRecordSingle, 0));
            ASSERT_TRUE(d.UserClick(fw::IdOk));
        }));
        m_ui.Clear(); // the start-up's note on the missing language file
        ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
        ASSERT_EQ(w.m_bPipelined, 1);
    }

    std::vector<double> LoggedValues(int record) const {
        auto db = recorddb::RecordDatabase::open(recorddb::recordFilePath(m_db.toStdString(), record));
        EXPECT_TRUE(db) << db.message();
        if (!db)
            return {};
        auto rows = db->readColumn(recorddb::Column::Value);
        EXPECT_TRUE(rows);
        return rows ? *rows : std::vector<double>{};
    }

    QString m_db;
};

} // namespace

TEST_F(PipelinedReadingTest, TheTimeOfAReadingFollowsTheDetectorBandwidth) {
    const struct {
        int band;
        std::int64_t micros; // one AC reading on the virtual clock
    } cases[] = {{3, 7'000'000}, {20, 1'000'000}, {200, 120'000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.band);
        RestartWithEmptyBench();
        m_sim->addUsb(Model::T8110A);
        AcVolts(0, c.band);
        CT8100A_APDlg& w = StartWindow();
        ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
        ASSERT_EQ(w.m_bPipelined, c.band == 3 ? 1 : 0);
        // The time between two readings that arrive.
        std::vector<std::int64_t> arrivals;
        for (int tick = 0; tick < 30 && arrivals.size() < 3; ++tick)
            if (Tick(w, *m_sim->meter(0)) == Collected::Reading)
                arrivals.push_back(m_sim->clock()->nowMicros());
        ASSERT_EQ(arrivals.size(), 3u);
        EXPECT_EQ(arrivals[1] - arrivals[0], c.micros);
        EXPECT_EQ(arrivals[2] - arrivals[1], c.micros);
        ASSERT_TRUE(w.UserCommand(ids::kCmdStop));
    }
}

// The run on a T8110A at 3 Hz keeps reading; what it shows, draws and logs is exactly the readings
// that arrived.
TEST_F(PipelinedReadingTest, ACollectionThatFindsNothingYetIsOrdinary) {
    m_sim->addUsb(Model::T8110A);
    AcVolts(0, 3);
    CT8100A_APDlg& w = StartWindow();
    ASSERT_NO_FATAL_FAILURE(StartLoggingIntoRecordOne(w));
    auto meter = m_sim->meter(0);

    std::vector<double> arrived;
    int notYet = 0;
    for (int tick = 0; tick < 50; ++tick) {
        const QString shown = w.GetDlgItemText(ids::kSlotValue[0]);
        const int points = w.m_nPointCount;
        const auto series = w.m_dSeries[0];
        switch (Tick(w, *meter)) {
        case Collected::Reading:
            // The reading, and at once the request of the next.
            EXPECT_EQ(meter->writes(), std::vector<std::string>{"read?"});
            arrived.push_back(fw::AtoF(LastReply(*meter)));
            EXPECT_EQ(w.m_nPointCount, static_cast<int>(arrived.size()));
            EXPECT_EQ(w.m_dSeries[0][arrived.size() - 1], arrived.back());
            EXPECT_EQ(w.GetDlgItemText(ids::kSlotValue[0]), fw::Format("%.12f", arrived.back()));
            break;
        case Collected::NotYet:
            // Nothing new is shown, stored or asked for.
            ++notYet;
            EXPECT_EQ(w.GetDlgItemText(ids::kSlotValue[0]), shown);
            EXPECT_EQ(w.m_nPointCount, points);
            EXPECT_EQ(w.m_dSeries[0], series);
            break;
        case Collected::Other:
            ADD_FAILURE() << "tick " << tick;
            break;
        }
        ASSERT_TRUE(Reading(w)) << "tick " << tick;
    }
    EXPECT_EQ(arrived.size(), 7u); // one reading every seven ticks
    EXPECT_EQ(notYet, 43);
    EXPECT_TRUE(m_ui.messages.empty());
    ASSERT_TRUE(w.UserCommand(ids::kCmdStop));
    EXPECT_EQ(LoggedValues(1), arrived);
}

TEST_F(PipelinedReadingTest, AnInstrumentThatDeliversNothingForTwentySecondsStopsTheRun) {
    m_sim->addUsb(Model::T8110A);
    AcVolts(0, 3);
    CT8100A_APDlg& w = StartWindow();
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    auto meter = m_sim->meter(0);
    int ticks = 0;
    while (Tick(w, *meter) != Collected::Reading && ticks < 10)
        ++ticks;
    const QString shown = w.GetDlgItemText(ids::kSlotValue[0]);
    const auto series = w.m_dSeries[0];
    // The reading just requested never comes.
    meter->setFault({sim::FaultKind::Silent, 0});
    meter->clear();
    meter->clearTranscript();
    const std::int64_t lastReading = m_sim->clock()->nowMicros();
    m_ui.Clear();

    int ticksAfter = 0;
    while (Reading(w) && ticksAfter < 30) {
        w.FireTimer(ids::kReadingTimer);
        ++ticksAfter;
    }
    ASSERT_FALSE(Reading(w));
    EXPECT_EQ(ticksAfter, 20);
    // The collections waited 20 s in all, up to the device clear of Stop Reading.
    std::vector<std::int64_t> waited;
    for (const sim::TranscriptEntry& e : meter->transcript()) {
        if (e.kind == sim::TranscriptEntry::Clear)
            break;
        EXPECT_EQ(e.kind, sim::TranscriptEntry::ReadTimeout);
        waited.push_back(e.micros - lastReading);
    }
    ASSERT_EQ(waited.size(), 20u);
    EXPECT_EQ(waited.back(), 20'000'000);
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().text, "Check Device Connection");
    EXPECT_EQ(m_ui.Last().caption, "ERROR");
    EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
    EXPECT_EQ(w.GetDlgItemText(ids::kSlotValue[0]), shown);
    EXPECT_EQ(w.m_dSeries[0], series);
}

TEST_F(PipelinedReadingTest, AnInstrumentThatIsGoneStopsTheRunAtOnce) {
    m_sim->addUsb(Model::T8110A);
    AcVolts(0, 3);
    CT8100A_APDlg& w = StartWindow();
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    auto meter = m_sim->meter(0);
    ASSERT_EQ(Tick(w, *meter), Collected::NotYet);
    // Unplugged: the next exchange fails.
    meter->setFault({sim::FaultKind::Lost, meter->exchanges()});
    ASSERT_FALSE(meter->write("*cls\n"));
    m_ui.Clear();
    w.FireTimer(ids::kReadingTimer);
    EXPECT_FALSE(Reading(w));
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().text, "Check Device Connection");
}

// Two instruments read ahead side by side: a fast one (DC volts) delivers at every tick, a slow
// one (AC at 3 Hz) every seventh. Each slot shows, stores and logs only its own readings.
TEST_F(PipelinedReadingTest, SideBySideEachSlotTakesOnlyTheReadingsThatArrived) {
    m_sim->addUsb(Model::T8110A);
    m_sim->addUsb(Model::T8110A);
    AcVolts(0, 3);
    PrepareInstrument(1, {"CONF:VOLT:DC"});
    CT8100A_APDlg& w = StartWindow();
    ASSERT_TRUE(RunReadingSettings(w, [](fw::Dialog& d) {
        ASSERT_TRUE(d.UserClick(rs::kMulti));
        ASSERT_TRUE(d.UserSelectMany(rs::kDeviceList, {0, 1}));
        ASSERT_TRUE(d.UserClick(rs::kSelect));
        ASSERT_TRUE(d.UserClick(rs::kSaveMulti));
        ASSERT_TRUE(d.UserSelect(rs::kRecordMulti, 0));
        ASSERT_TRUE(d.UserClick(rs::kNext));
        ASSERT_TRUE(d.UserClick(rs::kSaveMulti));
        ASSERT_TRUE(d.UserSelect(rs::kRecordMulti, 1));
        ASSERT_TRUE(d.UserClick(fw::IdOk));
    }));
    ASSERT_EQ(w.m_bMultiDevice, 1);
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    ASSERT_EQ(w.m_bPipelined, 1);
    auto slow = m_sim->meter(0);
    auto fast = m_sim->meter(1);

    std::vector<double> slowReadings, fastReadings;
    for (int tick = 0; tick < 20; ++tick) {
        const QString slowShown = w.GetDlgItemText(ids::kSlotValue[0]);
        slow->clearTranscript();
        const Collected f = Tick(w, *fast);
        ASSERT_EQ(f, Collected::Reading) << tick;
        fastReadings.push_back(fw::AtoF(LastReply(*fast)));
        const int point = w.m_nPointCount - 1;
        ASSERT_EQ(point, tick);
        EXPECT_EQ(w.m_dSeries[1][point], fastReadings.back());
        const bool slowArrived = !slow->writes().empty();
        if (slowArrived) {
            slowReadings.push_back(fw::AtoF(LastReply(*slow)));
            EXPECT_EQ(w.m_dSeries[0][point], slowReadings.back());
        } else {
            // The slow slot keeps its display and has nothing at this point.
            EXPECT_EQ(w.GetDlgItemText(ids::kSlotValue[0]), slowShown);
            EXPECT_EQ(w.m_dSeries[0][point], 0.0);
        }
    }
    EXPECT_EQ(slowReadings.size(), 2u);
    ASSERT_TRUE(w.UserCommand(ids::kCmdStop));
    EXPECT_EQ(LoggedValues(1), slowReadings);
    EXPECT_EQ(LoggedValues(2), fastReadings);
}

// The run on a T8110A at 3 Hz over USB, through the USBTMC backend over a stand-in for the
// kernel's usbtmc driver that keeps its rules (a read() that times out leaves its request with
// the instrument, whose reply the driver then drops), listed from a sysfs tree of the test's
// own: every reading is collected, shown and logged, and the run goes on.
TEST_F(PipelinedReadingTest, OverUsbEveryReadingIsCollectedAndLogged) {
    auto meter = m_sim->addUsb(Model::T8110A);
    AcVolts(0, 3);
    TempFolder sysfs;
    const std::shared_ptr<usbtmcmodel::Driver> driver = ServeOverUsbDriverStandIn(sysfs);

    CT8100A_APDlg& w = StartWindow();
    ASSERT_EQ(w.m_nDeviceCount, 1);
    ASSERT_NO_FATAL_FAILURE(StartLoggingIntoRecordOne(w));

    std::vector<double> arrived;
    std::vector<int> arrivalTicks;
    for (int tick = 1; tick <= 50; ++tick) {
        meter->clearTranscript();
        w.FireTimer(ids::kReadingTimer);
        ASSERT_TRUE(Reading(w)) << "tick " << tick;
        if (LastReply(*meter).empty())
            continue;
        arrived.push_back(fw::AtoF(LastReply(*meter)));
        arrivalTicks.push_back(tick);
        EXPECT_EQ(w.GetDlgItemText(ids::kSlotValue[0]), fw::Format("%.12f", arrived.back()));
    }
    EXPECT_EQ(arrivalTicks, (std::vector<int>{7, 14, 21, 28, 35, 42, 49})); // one reading every 7 s
    EXPECT_TRUE(m_ui.messages.empty());
    EXPECT_EQ(driver->asked(USBTMC_IOCTL_CLEAR), 0u);
    ASSERT_TRUE(w.UserCommand(ids::kCmdStop));
    EXPECT_EQ(LoggedValues(1), arrived);
}
