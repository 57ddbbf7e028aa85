// A search for instruments (Refresh) over USB, through the USBTMC backend over a stand-in for the
// kernel's usbtmc driver that keeps its rules, listed from a sysfs tree of the test's own: the
// search closes each session and opens it again at once, while the status byte notifications of
// the looks the earlier session made are still on their way.
#include "app/window_ids.h"
#include "tests/app/app_fixture.h"
#include "tests/support/usbtmc_driver_model.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <linux/usb/tmc.h>
#include <memory>
#include <string>
#include <sys/ioctl.h>

namespace {

class UsbSearchTest : public AppTest {
protected:
    // The ticks until the reading under way arrives, at most `most`; 0 when none did.
    static int TicksToAReading(CT8100A_APDlg& w, sim::Multimeter& meter, int most) {
        for (int tick = 1; tick <= most; ++tick) {
            meter.clearTranscript();
            w.FireTimer(ids::kReadingTimer);
            if (!w.HasTimer(ids::kReadingTimer))
                return 0;
            for (const sim::TranscriptEntry& e : meter.transcript())
                if (e.kind == sim::TranscriptEntry::Read)
                    return tick;
        }
        return 0;
    }
};

} // namespace

// A T8110A measuring AC at the 3 Hz detector bandwidth (7 s a reading, collected one tick ahead
// with 1 s time-outs) whose status byte notifications come late: the user stops reading, searches
// for the instruments at once, and starts again. Each reading arrives with the seventh tick, or
// the eighth when the notification that shows it comes after the seventh ends, as before the
// search; nothing is cleared but the reading Stop drops, and no message is shown.
TEST_F(UsbSearchTest, AReadingArrivesAfterASearchWhileTheNotificationsAreOnTheirWay) {
    for (const std::int64_t lateMicros : {260'000, 520'000}) {
        SCOPED_TRACE(lateMicros);
        auto meter = m_sim->addUsb(sim::Model::T8110A);
        PrepareInstrument(0, {"CONF:VOLT:AC", "DET:BAND 3"});
        TempFolder sysfs;
        const std::shared_ptr<usbtmcmodel::Driver> driver = ServeOverUsbDriverStandIn(sysfs);
        driver->rules.statusByteLateMicros = lateMicros;

        CT8100A_APDlg& w = StartWindow();
        ASSERT_EQ(w.m_nDeviceCount, 1);
        m_ui.Clear(); // the start-up's note on the missing language file
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE("run " + std::to_string(run + 1));
            ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
            ASSERT_EQ(w.m_bPipelined, 1);
            for (int reading = 0; reading < 2; ++reading) {
                const int ticks = TicksToAReading(w, *meter, 12);
                EXPECT_GE(ticks, 7);
                EXPECT_LE(ticks, 8);
            }
            ASSERT_TRUE(w.UserCommand(ids::kCmdStop));
            EXPECT_TRUE(w.UserCommand(ids::kCmdRefresh));
            ASSERT_EQ(w.m_nDeviceCount, 1);
        }
        EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
        EXPECT_EQ(driver->asked(USBTMC_IOCTL_CLEAR), 3u); // Stop's
        RestartWithEmptyBench();
    }
}
