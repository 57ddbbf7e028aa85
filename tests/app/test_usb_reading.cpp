// A T8110A on USB read one tick ahead (AC at the 3 Hz detector bandwidth: 7 s a reading), through
// the USBTMC backend over a stand-in for the kernel's usbtmc driver that keeps its rules
// (tests/support/usbtmc_driver_model.h): a read() that times out leaves its request with the
// instrument, whose reply the driver then drops. The simulated multimeter answers behind the
// stand-in. Every reading is collected by the reading loop's 1 s collections, shown and logged,
// and the run goes on.
#include "app/window_ids.h"
#include "database/record_database.h"
#include "database/record_files.h"
#include "framework/numbers.h"
#include "tests/app/app_fixture.h"
#include "tests/support/usbtmc_driver_model.h"
#include "visa/sim_control.h"
#include "visa/usbtmc_backend.h"

#include <QDir>
#include <gtest/gtest.h>
#include <linux/usb/tmc.h>
#include <sys/ioctl.h>

namespace {

namespace rs = readingsettings;

// A simulated multimeter as the far side of the USB bus.
class MeterOnUsb : public usbtmcmodel::Instrument {
public:
    explicit MeterOnUsb(std::shared_ptr<sim::Multimeter> meter) : m_meter(std::move(meter)) {}
    std::int64_t nowMicros() const override { return m_meter->clock()->nowMicros(); }
    void advance(std::int64_t micros) override { m_meter->clock()->advance(micros); }
    void receive(std::string_view message) override { m_meter->write(message); }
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

class UsbReadingTest : public AppTest {
protected:
    // The bench's first instrument on USB behind the stand-in driver, listed from a sysfs tree
    // of the test's own.
    void AttachOverUsb() {
        const sim::Attachment& a = m_sim->attachments().at(0);
        char vid[8], pid[8];
        std::snprintf(vid, sizeof vid, "%04x", a.port.vendorId);
        std::snprintf(pid, sizeof pid, "%04x", a.port.productId);
        const std::string root = m_sysfs.Path().toStdString();
        const std::string serial = a.meter->serial();
        usbtmcmodel::addSysfsDevice(root, 0, "1-1", vid, pid, &serial);
        m_driver->instrument = std::make_shared<MeterOnUsb>(a.meter);
        auto driver = m_driver;
        visa::installBackends([root, driver] {
            std::vector<std::unique_ptr<visa::Backend>> backends;
            backends.push_back(std::make_unique<visa::UsbtmcBackend>(
                root, root + "/dev",
                [driver](const std::string&, int&) { return std::make_unique<usbtmcmodel::File>(driver); }));
            return backends;
        });
    }

    std::vector<double> LoggedValues(int record) const {
        const std::string folder = recorddb::workingFolderFor(m_work.Path().toStdString());
        auto db = recorddb::RecordDatabase::open(recorddb::recordFilePath(folder, record));
        EXPECT_TRUE(db) << db.message();
        if (!db)
            return {};
        auto rows = db->readColumn(recorddb::Column::Value);
        EXPECT_TRUE(rows);
        return rows ? *rows : std::vector<double>{};
    }

    TempFolder m_sysfs;
    std::shared_ptr<usbtmcmodel::Driver> m_driver = std::make_shared<usbtmcmodel::Driver>();
};

} // namespace

TEST_F(UsbReadingTest, ASlowAcReadingIsCollectedAndLogged) {
    QDir().mkpath(QString::fromStdString(recorddb::workingFolderFor(m_work.Path().toStdString())));
    auto meter = m_sim->addUsb(sim::Model::T8110A);
    PrepareInstrument(0, {"CONF:VOLT:AC", "DET:BAND 3"});
    AttachOverUsb();
    CT8100A_APDlg& w = StartWindow();
    ASSERT_EQ(w.m_nDeviceCount, 1);
    ASSERT_TRUE(RunReadingSettings(w, [](fw::Dialog& d) {
        ASSERT_TRUE(d.UserClick(rs::kSaveSingle));
        ASSERT_TRUE(d.UserSelect(rs::kRecordSingle, 0));
        ASSERT_TRUE(d.UserClick(fw::IdOk));
    }));
    m_ui.Clear(); // the start-up's note on the missing language file
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    ASSERT_EQ(w.m_bPipelined, 1);

    std::vector<double> arrived;
    std::vector<int> arrivalTicks;
    for (int tick = 1; tick <= 50; ++tick) {
        meter->clearTranscript();
        w.FireTimer(ids::kReadingTimer);
        ASSERT_TRUE(w.HasTimer(ids::kReadingTimer)) << "tick " << tick;
        for (const sim::TranscriptEntry& e : meter->transcript())
            if (e.kind == sim::TranscriptEntry::Read) {
                arrived.push_back(fw::AtoF(e.bytes));
                arrivalTicks.push_back(tick);
                EXPECT_EQ(w.GetDlgItemText(ids::kSlotValue[0]), fw::Format("%.12f", arrived.back()));
            }
    }
    EXPECT_EQ(arrivalTicks, (std::vector<int>{7, 14, 21, 28, 35, 42, 49})); // one reading every 7 s
    EXPECT_TRUE(m_ui.messages.empty());
    EXPECT_EQ(m_driver->asked(USBTMC_IOCTL_CLEAR), 0u);
    ASSERT_TRUE(w.UserCommand(ids::kCmdStop));
    EXPECT_EQ(LoggedValues(1), arrived);
}
