// The USB backend against the kernel's own usbtmc driver, run only inside the USB test guest
// (usbgadget/guest/run-guest.sh), where gadgets on dummy_hcd play the instruments:
// - the table of exchanges that also runs over the stand-in of the driver;
// - a device file this user may not open, as an unprivileged user;
// - the measurement window's reading loop logging an AC meter at the slowest detector.
#include "app/window_ids.h"
#include "database/record_database.h"
#include "database/record_files.h"
#include "framework/numbers.h"
#include "tests/app/app_fixture.h"
#include "tests/support/case_process.h"
#include "tests/support/unprivileged.h"
#include "tests/support/usb_exchanges.h"
#include "tests/usbgadget/kernel_bench.h"
#include "visa/visa.h"

#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool InGuest() {
    return std::getenv("FERRODESK_IN_USB_GUEST") != nullptr;
}

constexpr const char* kMeter = "USB0::0x2F7A::0x0E5A::GADGET1::INSTR";

class UsbExchangesOverTheKernel : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override {
        ASSERT_TRUE(InGuest()) << "runs only inside the USB test guest (usbgadget/guest/run-guest.sh)";
    }
};

TEST_P(UsbExchangesOverTheKernel, Case) {
    const usbexchanges::ExchangeCase& c = usbexchanges::exchangeCases().at(GetParam());
    SCOPED_TRACE(c.name);
    KernelBench bench;
    usbexchanges::runExchangeCase(c, bench);
}

// The cases the guest runs, by their place in the table, which names them as over the stand-in.
std::vector<std::size_t> casesOverTheKernel() {
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < usbexchanges::exchangeCases().size(); ++i)
        if (usbexchanges::exchangeCases()[i].overTheKernel)
            chosen.push_back(i);
    return chosen;
}

INSTANTIATE_TEST_SUITE_P(Table, UsbExchangesOverTheKernel, ::testing::ValuesIn(casesOverTheKernel()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::to_string(info.param);
                         });

// A user without the udev rule's access finds the instrument (sysfs is readable) but cannot open
// its device file: the open fails, and the message names the device file and the rule. The user is
// 65534, in a process of its own: this case started anew on itself, which reports what the VISA
// calls returned and what they wrote to standard error.
TEST(UsbGuest, ADeviceFileThisUserMayNotOpenIsNamedWithTheUdevRule) {
    ASSERT_TRUE(InGuest()) << "runs only inside the USB test guest (usbgadget/guest/run-guest.sh)";
    if (testsupport::CaseProcessArgument()) {
        // The unprivileged user's part: its standard error goes to the report.
        ASSERT_GE(::dup2(testsupport::kCaseReportFd, STDERR_FILENO), 0);
        installKernelBackend();
        ViSession rm = VI_NULL, vi = VI_NULL;
        viOpenDefaultRM(&rm);
        ViChar name[VI_FIND_BUFLEN] = {};
        ViUInt32 count = 0;
        const ViStatus found = viFindRsrc(rm, "USB?*INSTR", VI_NULL, &count, name);
        const ViStatus opened = viOpen(rm, kMeter, VI_NULL, VI_NULL, &vi);
        std::fprintf(stderr, "\nfound %d %u %s\nopened %d\n", static_cast<int>(found), count, name,
                     static_cast<int>(opened));
        std::fflush(stderr);
        return;
    }
    ASSERT_EQ(::geteuid(), 0u) << "the guest runs its tests as root";
    KernelBench bench;
    bench.attach({"T8110A/sn=GADGET1"});
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<std::string> report = testsupport::RunCaseAsNormalUser("open");
    if (!report)
        return;
    const std::string& text = *report;
    EXPECT_NE(text.find("found 0 1 " + std::string(kMeter)), std::string::npos) << text;
    EXPECT_NE(text.find("opened " + std::to_string(VI_ERROR_SYSTEM_ERROR)), std::string::npos) << text;
    EXPECT_NE(text.find("/dev/usbtmc0 cannot be opened: permission denied"), std::string::npos) << text;
    EXPECT_NE(text.find("packaging/60-ferrodesk-usbtmc.rules"), std::string::npos) << text;
}

class GuestWindowTest : public AppTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(InGuest()) << "runs only inside the USB test guest (usbgadget/guest/run-guest.sh)";
    }
};

// The reading loop reads a T8110A measuring AC at the 3 Hz detector bandwidth (7 s a reading),
// asking one reading ahead and collecting it through the status byte, and logs into record 1:
// every reading the instrument answered is in the record, in order, as the window shows it.
TEST_F(GuestWindowTest, TheReadingLoopLogsEveryAnsweredAcReading) {
    KernelBench bench;
    bench.attach({"T8110A/sn=GADGET1"});
    ASSERT_FALSE(HasFatalFailure());
    {
        // The front panel's settings, made through the bus.
        usbexchanges::Exchanges x(bench);
        ASSERT_TRUE(x.open(kMeter, 2000));
        ASSERT_EQ(x.write("CONF:VOLT:AC\n"), VI_SUCCESS);
        ASSERT_EQ(x.write("DET:BAND 3\n"), VI_SUCCESS);
    }
    const std::string folder = recorddb::workingFolderFor(m_work.Path().toStdString());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    CT8100A_APDlg& w = StartWindow();
    m_ui.Clear();
    ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 0));
    ChooseSingleRecord(w, 1);
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    ASSERT_TRUE(w.HasTimer(ids::kReadingTimer));
    EXPECT_EQ(w.m_bPipelined, 1);
    int ticks = 0;
    while (w.m_nPointCount < 3 && w.HasTimer(ids::kReadingTimer) && ticks < 60) {
        w.FireTimer(ids::kReadingTimer);
        ++ticks;
    }
    ASSERT_EQ(w.m_nPointCount, 3) << "after " << ticks << " ticks";
    ASSERT_TRUE(w.UserCommand(ids::kCmdStop));
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
    std::vector<double> shown;
    for (int k = 0; k < w.m_nPointCount; ++k)
        shown.push_back(w.m_dSeries[0][k]);
    m_window->DestroyWindow();
    m_window.reset();

    // The readings the instrument sent in answer to "read?".
    const usbexchanges::Seen seen = bench.seen(0);
    std::vector<double> answered;
    for (const usbexchanges::Seen::Reply& reply : seen.replies)
        if (reply.message.rfind("read?", 0) == 0)
            answered.push_back(fw::AtoF(reply.bytes));
    auto db = recorddb::RecordDatabase::open(recorddb::recordFilePath(folder, 1));
    ASSERT_TRUE(db) << db.message();
    auto rows = db->readColumn(recorddb::Column::Value);
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, shown);
    // Stop Reading clears the reading asked for ahead, so none is answered but not stored.
    EXPECT_EQ(answered, shown);
}

} // namespace
