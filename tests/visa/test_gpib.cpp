// The GPIB backend with an absent library and over a stand-in for libgpib: what the library's
// calls return (ibsta, iberr, ibcnt) -> the VISA status and bytes; the listing of the configured
// boards; resource strings and time-out steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "visa/gpib_backend.h"
#include "visa/sim_control.h"

using visa::GpibBackend;

namespace {

// Every status the fake returns includes this bit, matching a call that completed.
constexpr int kCmpl = 0x100;

// A stand-in for libgpib. ibrd, ibwrt and ibclr return the scripted ibsta and leave the scripted
// iberr and ibcnt behind; ibrd copies the scripted bytes. Listing: iblines answers per board
// (a board without an entry does not answer), ibln finds the listed listeners.
struct FakeLibrary {
    // The fields are static so that the plain function pointers in api() can reach them. Because
    // they outlive each test, every test must call reset().
    static inline int sta = kCmpl;
    static inline int iberr = 0;
    static inline long ibcnt = 0;
    static inline std::string data;
    static inline int writeCalls = 0;
    // It stays -1 until ibtmo is called, so a test can tell whether a time-out was set at all.
    static inline int timeoutCode = -1;
    static inline int timeoutSta = kCmpl; // what ibtmo returns
    // Each board's answer to iblines. A board with no entry fails with EDVR and ibcnt ENODEV.
    static inline std::map<int, short> lines;
    static inline std::set<std::pair<int, int>> listeners;
    // ibln reports an EBUS error at these (board, address) pairs instead of an answer.
    static inline std::set<std::pair<int, int>> failingAddresses;
    // These record every board and (board, address) pair that is queried. The listing tests check
    // them to prove that some boards and addresses are never touched.
    static inline std::set<int> boardsAsked;
    static inline std::set<std::pair<int, int>> addressesAsked;

    static void reset() {
        sta = kCmpl;
        iberr = 0;
        ibcnt = 0;
        data.clear();
        writeCalls = 0;
        timeoutCode = -1;
        timeoutSta = kCmpl;
        lines.clear();
        listeners.clear();
        failingAddresses.clear();
        boardsAsked.clear();
        addressesAsked.clear();
    }

    // Only board 0 yields a descriptor (100 + pad). Any other board gets -1, which is why GPIB1
    // cannot be opened.
    static int ibdev(int board, int pad, int, int, int, int) { return board == 0 ? 100 + pad : -1; }
    static int ibonl(int, int) { return kCmpl; }
    static int ibwrt(int, const void*, long) {
        ++writeCalls;
        return sta;
    }
    // At most count bytes are copied, but ibcnt is not derived from the copy. Each case sets ibcnt
    // itself, and the backend reports that count.
    static int ibrd(int, void* buffer, long count) {
        std::memcpy(buffer, data.data(), std::min(data.size(), static_cast<std::size_t>(count)));
        return sta;
    }
    static int ibclr(int) { return sta; }
    static int ibtmo(int, int code) {
        timeoutCode = code;
        return timeoutSta;
    }
    static int ibln(int board, int pad, int, short* found) {
        boardsAsked.insert(board);
        addressesAsked.insert({board, pad});
        if (failingAddresses.count({board, pad})) {
            iberr = GpibBackend::kEbus;
            return GpibBackend::kErr | kCmpl;
        }
        *found = listeners.count({board, pad}) ? 1 : 0;
        return kCmpl;
    }
    static int iblines(int board, short* lineStatus) {
        boardsAsked.insert(board);
        const auto it = lines.find(board);
        if (it == lines.end()) {
            iberr = GpibBackend::kEdvr;
            ibcnt = ENODEV;
            return GpibBackend::kErr | kCmpl;
        }
        *lineStatus = it->second;
        return kCmpl;
    }
    static long count() { return ibcnt; }
    static int error() { return iberr; }

    // The backend is built from these function pointers instead of a loaded library.
    static visa::GpibApi api() {
        visa::GpibApi a;
        a.ibdev = ibdev;
        a.ibonl = ibonl;
        a.ibwrt = ibwrt;
        a.ibrd = ibrd;
        a.ibclr = ibclr;
        a.ibtmo = ibtmo;
        a.ibln = ibln;
        a.iblines = iblines;
        a.count = count;
        a.error = error;
        return a;
    }
};

class GpibStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        FakeLibrary::reset();
        visa::resetForTests();
    }
    void TearDown() override { visa::resetForTests(); }

    // status starts as an error, so a success can only come from open() itself.
    std::unique_ptr<visa::Connection> open() {
        ViStatus status = VI_ERROR_IO;
        auto connection = backend.open("GPIB0::22::INSTR", status);
        EXPECT_EQ(status, VI_SUCCESS);
        return connection;
    }

    // Each GpibBoard is a board index and the board's own address; here that is board 0 at address
    // 0.
    GpibBackend backend{FakeLibrary::api(), std::vector<visa::GpibBoard>{{0, 0}}};
};

// Each case holds one scripted library reply and the VISA status and byte count expected from it.
struct Call {
    const char* name;
    int sta;
    int iberr;
    long ibcnt;
    std::string data;
    // For reads this is the buffer size. For writes it is how many bytes of "*IDN?\n" are sent.
    std::size_t bufferSize;
    // expected
    ViStatus status;
    std::size_t bytes;
};

} // namespace

TEST(Gpib, AbsentLibraryGivesNoResources) {
    GpibBackend backend(std::vector<std::string>{"/nonexistent/libgpib.so.0"});
    EXPECT_FALSE(backend.available());
    EXPECT_TRUE(backend.resources().empty());
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(backend.open("GPIB0::22::INSTR", status), nullptr);
    EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
}

TEST_F(GpibStandIn, ReadsAsTheLibraryAnswers) {
    const int err = GpibBackend::kErr | kCmpl, timo = GpibBackend::kTimo, end = GpibBackend::kEnd;
    // END makes a read succeed at any count. A full buffer without END gives VI_SUCCESS_MAX_CNT,
    // and a short one without END is an I/O error. TIMO gives VI_ERROR_TMO whatever iberr holds,
    // and keeps ibcnt bytes. With EDVR, ibcnt holds an errno: ENODEV means the connection is lost,
    // and any other errno is an I/O error.
    const std::vector<Call> cases = {
        {"END with fewer bytes", end | kCmpl, 0, 4, "ABC\n", 64, VI_SUCCESS, 4},
        {"END on a full buffer", end | kCmpl, 0, 4, "ABCD", 4, VI_SUCCESS, 4},
        {"a full buffer without END", kCmpl, 0, 4, "ABCD", 4, VI_SUCCESS_MAX_CNT, 4},
        {"fewer bytes without END", kCmpl, 0, 2, "AB", 64, VI_ERROR_IO, 2},
        {"TIMO while addressing (EBUS)", err | timo, GpibBackend::kEbus, 0, "", 64, VI_ERROR_TMO, 0},
        {"TIMO with part of the reply", err | timo, GpibBackend::kEabo, 3, "ABC", 64, VI_ERROR_TMO, 3},
        {"EABO without TIMO", err, GpibBackend::kEabo, 0, "", 64, VI_ERROR_IO, 0},
        {"EDVR: the adapter is gone", err, GpibBackend::kEdvr, ENODEV, "", 64, VI_ERROR_CONN_LOST, 0},
        {"EDVR: another system error", err, GpibBackend::kEdvr, EIO, "", 64, VI_ERROR_IO, 0},
        {"no listener", err, GpibBackend::kEnol, 0, "", 64, VI_ERROR_NLISTENERS, 0},
    };
    auto connection = open();
    ASSERT_TRUE(connection);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLibrary::sta = c.sta;
        FakeLibrary::iberr = c.iberr;
        FakeLibrary::ibcnt = c.ibcnt;
        FakeLibrary::data = c.data;
        std::vector<ViByte> buffer(c.bufferSize);
        // got starts at 99, so each case must overwrite it, even when the answer is zero.
        std::size_t got = 99;
        EXPECT_EQ(connection->read(buffer.data(), buffer.size(), got), c.status);
        EXPECT_EQ(got, c.bytes);
    }
}

TEST_F(GpibStandIn, WritesAsTheLibraryAnswers) {
    const int err = GpibBackend::kErr | kCmpl;
    // The same mapping applies to writes: TIMO gives a time-out with ibcnt bytes written, ENOL
    // gives no listeners, and EDVR with ENODEV gives a lost connection.
    const std::vector<Call> cases = {
        {"written", kCmpl, 0, 6, "", 6, VI_SUCCESS, 6},
        {"TIMO part way", err | GpibBackend::kTimo, GpibBackend::kEabo, 2, "", 6, VI_ERROR_TMO, 2},
        {"TIMO while addressing (EBUS)", err | GpibBackend::kTimo, GpibBackend::kEbus, 0, "", 6, VI_ERROR_TMO,
         0},
        {"no listener", err, GpibBackend::kEnol, 0, "", 6, VI_ERROR_NLISTENERS, 0},
        {"EDVR: the adapter is gone", err, GpibBackend::kEdvr, ENODEV, "", 6, VI_ERROR_CONN_LOST, 0},
    };
    auto connection = open();
    ASSERT_TRUE(connection);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLibrary::sta = c.sta;
        FakeLibrary::iberr = c.iberr;
        FakeLibrary::ibcnt = c.ibcnt;
        std::size_t written = 99;
        EXPECT_EQ(connection->write(reinterpret_cast<const ViByte*>("*IDN?\n"), c.bufferSize, written),
                  c.status);
        EXPECT_EQ(written, c.bytes);
    }

    // An empty message is sent without calling the library, which would only address the bus.
    FakeLibrary::reset();
    std::size_t written = 99;
    EXPECT_EQ(connection->write(reinterpret_cast<const ViByte*>(""), 0, written), VI_SUCCESS);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(FakeLibrary::writeCalls, 0);
}

TEST_F(GpibStandIn, OpenTimeoutAndClear) {
    auto connection = open();
    ASSERT_TRUE(connection);
    // 20000 ms has no exact step, so it rounds up to T30s: code 14, applied as 30000 ms.
    connection->setTimeout(20000);
    EXPECT_EQ(FakeLibrary::timeoutCode, 14); // T30s
    EXPECT_EQ(connection->appliedTimeout(20000), 30000u);
    EXPECT_EQ(connection->interfaceType(), VI_INTF_GPIB);
    EXPECT_EQ(connection->clear(), VI_SUCCESS);
    // clear() reports the library's status too: TIMO with EABO becomes VI_ERROR_TMO.
    FakeLibrary::sta = GpibBackend::kErr | GpibBackend::kTimo;
    FakeLibrary::iberr = GpibBackend::kEabo;
    EXPECT_EQ(connection->clear(), VI_ERROR_TMO);

    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(backend.open("GPIB1::22::INSTR", status), nullptr); // ibdev refuses it
    EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(backend.open("USB0::1::2::3::INSTR", status), nullptr);
    EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
}

// Board 0 lists its listeners past an address whose test fails, and leaves out its own address
// 21; board 1's driver cannot report NDAC and board 3 does not answer: both are said once, on
// standard error and on the trace, and not searched. Board 2 is not configured and never touched.
TEST(GpibListing, ConfiguredBoardsWithWorkingLinesOnly) {
    // This test uses no fixture, so it resets the fake and the shared state itself.
    FakeLibrary::reset();
    visa::resetForTests();
    std::vector<std::string> trace;
    visa::setTraceSink([&](const std::string& line) { trace.push_back(line); });
    // Board 3 has no entry here, so iblines fails for it with EDVR and ENODEV.
    FakeLibrary::lines = {{0, 0xFF}, {1, 0xFD}};
    // The listener at (0, 21) is board 0's own address, so it is skipped. Board 1's listener at
    // address 4 is never searched.
    FakeLibrary::listeners = {{0, 9}, {0, 21}, {0, 22}, {1, 4}};
    // ibln fails at (0, 5), yet the search goes on to address 9 and 22.
    FakeLibrary::failingAddresses = {{0, 5}};
    GpibBackend backend(FakeLibrary::api(), std::vector<visa::GpibBoard>{{0, 21}, {1, 0}, {3, 0}});

    testing::internal::CaptureStderr();
    EXPECT_EQ(backend.resources(), (std::vector<std::string>{"GPIB0::9::INSTR", "GPIB0::22::INSTR"}));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("GPIB1: its driver cannot report the NDAC bus line"), std::string::npos) << said;
    EXPECT_NE(said.find("GPIB3 does not answer"), std::string::npos) << said;
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_NE(trace[0].find(" find GPIB1 "), std::string::npos) << trace[0];
    EXPECT_NE(trace[1].find(" find GPIB3 "), std::string::npos) << trace[1];
    EXPECT_EQ(FakeLibrary::boardsAsked, (std::set<int>{0, 1, 3}));
    // All 29 queried addresses belong to board 0, since boards 1 and 3 are never searched.
    EXPECT_EQ(FakeLibrary::addressesAsked.size(), 29u);
    EXPECT_EQ(FakeLibrary::addressesAsked.count({0, 21}), 0u);

    // A second listing finds the same instruments and repeats neither notice, on standard error or
    // on the trace.
    testing::internal::CaptureStderr();
    EXPECT_EQ(backend.resources().size(), 2u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(trace.size(), 2u);
    visa::resetForTests();
}

TEST(GpibListing, BoardsOfTheConfigurationFile) {
    // From the sample only the interface blocks count. Comments, a quoted name that looks like a
    // block, and device blocks are ignored. minor=0x2 reads as 2. A block with no minor is
    // dropped, minor 16 is dropped, and the repeated minor 2 is dropped. An unset pad is 0.
    const std::string sample = R"(
/* board index, minor = 0 uses /dev/gpib0 */
interface {
    minor = 0       /* board index */
    board_type = "ni_usb_b"
    name = "violet { interface { minor = 7 }"
    pad = 0
    timeout = T3s
}
/* interface { minor = 5 } */
device { minor = 4 name = "voltmeter" pad = 7 }
interface{minor=0x2 board_type="agilent_82357a"}
interface { board_type = "no minor" }
interface { minor = 16 }
interface { minor = 2 }
)";
    struct ConfigCase {
        std::string text;
        std::vector<visa::GpibBoard> boards;
    };
    // Numbers as libgpib's lexer reads them (strtol, base 0): a leading 0 is octal.
    const std::vector<ConfigCase> cases = {
        {sample, {{0, 0}, {2, 0}}},
        {"", {}},
        {"interface { minor = 010 }", {{8, 0}}},
        {"interface { minor = 09 pad = 010 }", {{0, 8}}},
        {"interface { minor = 1 pad = 0x1E } interface { minor = 0x1 pad = 3 }", {{1, 30}}},
        {"interface { minor = 1a } interface { minor = 3 pad = 31 }", {{3, 0}}},
        {"minor = 3 interface { pad = 1 }", {}},
        {"interface { minor = 1 } interface { minor = \"2\" }", {{1, 0}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GpibBackend::configuredBoards(c.text), c.boards) << c.text;
}

// The configuration file is the one libgpib reads: $IB_CONFIG whenever it is set, else the path
// compiled into the library, read from the library file's strings.
TEST(GpibListing, TheConfigurationFileIsTheOneLibgpibReads) {
    // The caller's IB_CONFIG is saved so it can be restored at the end.
    const char* saved = std::getenv("IB_CONFIG");
    const std::string savedValue = saved ? saved : "";
    const std::string library = ::testing::TempDir() + "ferro_libgpib_" + std::to_string(::getpid());
    struct FileCase {
        const char* ibConfig; // null: unset
        std::string libraryBytes;
        std::string file;
    };
    using namespace std::string_literals;
    // A set IB_CONFIG wins even when it is empty. Otherwise the result is the first string in the
    // library that is an absolute path to gpib.conf, so relative and "%s" forms are passed over.
    // With no such string it is /etc/gpib.conf.
    const std::vector<FileCase> cases = {
        {"/home/lab/gpib.conf", "\0/usr/local/etc/gpib.conf\0"s, "/home/lab/gpib.conf"},
        {"", "\0/usr/local/etc/gpib.conf\0"s, ""},
        {nullptr,
         "\x7F"
         "ELF\0etc/gpib.conf\0%s/gpib.conf\0/usr/local/etc/gpib.conf\0/etc\0"s,
         "/usr/local/etc/gpib.conf"},
        {nullptr, "/opt/gpib/etc/gpib.conf\0"s, "/opt/gpib/etc/gpib.conf"},
        {nullptr, "no path in here\0"s, "/etc/gpib.conf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The library file is rewritten for each case, so no case sees another's strings.
        std::ofstream(library, std::ios::binary) << c.libraryBytes;
        if (c.ibConfig)
            setenv("IB_CONFIG", c.ibConfig, 1);
        else
            unsetenv("IB_CONFIG");
        EXPECT_EQ(GpibBackend::configurationFile(library), c.file);
    }
    unsetenv("IB_CONFIG");
    // A library that cannot be read also falls back to /etc/gpib.conf.
    EXPECT_EQ(GpibBackend::configurationFile("/nonexistent/libgpib.so.0"), "/etc/gpib.conf");
    std::remove(library.c_str());
    if (saved)
        setenv("IB_CONFIG", savedValue.c_str(), 1);
}

// A configuration file that cannot be read or names no board is said once, with its path.
TEST(GpibListing, AConfigurationWithoutBoardsIsNamed) {
    const std::string empty = ::testing::TempDir() + "ferro_gpib_conf_" + std::to_string(::getpid());
    // The file holds only a device block, so it names no board.
    std::ofstream(empty) << "device { minor = 0 name = \"meter\" pad = 22 }\n";
    struct NoticeCase {
        std::string file;
        std::string said;
    };
    const std::vector<NoticeCase> cases = {
        {"/nonexistent/gpib.conf",
         "ferrodesk: cannot read the GPIB configuration file /nonexistent/gpib.conf, "
         "which libgpib reads; no GPIB instrument is listed\n"},
        {empty, "ferrodesk: no GPIB board is configured in " + empty + "; no GPIB instrument is listed\n"},
    };
    for (const auto& c : cases) {
        FakeLibrary::reset();
        testing::internal::CaptureStderr();
        GpibBackend backend(FakeLibrary::api(), c.file);
        EXPECT_TRUE(backend.resources().empty());
        // The second listing checks that the notice is written only once. boardsAsked staying
        // empty shows that the library was never queried.
        EXPECT_TRUE(backend.resources().empty());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_TRUE(FakeLibrary::boardsAsked.empty());
    }
    std::remove(empty.c_str());
}

TEST(Gpib, NamesAndTimeoutSteps) {
    // sad starts at -2, so -1 shows that a name without a secondary address writes -1.
    int board = -1, pad = -1, sad = -2;
    ASSERT_TRUE(GpibBackend::parseResourceName("GPIB0::22::INSTR", board, pad, sad));
    EXPECT_EQ(board, 0);
    EXPECT_EQ(pad, 22);
    EXPECT_EQ(sad, -1);
    ASSERT_TRUE(GpibBackend::parseResourceName("gpib1::5::3::instr", board, pad, sad));
    EXPECT_EQ(sad, 3);
    // Rejected: address 31, a missing address, a non-numeric address, another interface type and
    // the INTFC class.
    for (const char* bad :
         {"GPIB0::31::INSTR", "GPIB0::INSTR", "GPIB0::x::INSTR", "USB0::1::2::3::INSTR", "GPIB0::22::INTFC"})
        EXPECT_FALSE(GpibBackend::parseResourceName(bad, board, pad, sad)) << bad;
    // An infinite time-out and anything above 1000 s both give code 0. 0 ms gives the 10 µs step,
    // 1 ms gives code 5, and 1001 ms rounds up to the next step, code 12.
    EXPECT_EQ(GpibBackend::timeoutCode(VI_TMO_INFINITE), 0);
    EXPECT_EQ(GpibBackend::timeoutCode(0), 1);
    EXPECT_EQ(GpibBackend::timeoutCode(1), 5);
    EXPECT_EQ(GpibBackend::timeoutCode(1000), 11);
    EXPECT_EQ(GpibBackend::timeoutCode(1001), 12);
    EXPECT_EQ(GpibBackend::timeoutCode(2000000), 0);
}

// The board takes linux-gpib's steps (TNONE, T10us, T30us, T100us, T300us, T1ms, T3ms, ...,
// T300s, T1000s): a session's time-out becomes the shortest step not shorter than it, none
// above 1000 s, and the time-out read back is the step in force.
TEST_F(GpibStandIn, TheTimeoutIsTheStepTheBoardApplies) {
    struct StepCase {
        ViUInt32 requested;
        int code;
        ViUInt32 applied;
    };
    // Every step of a millisecond or more, asked exactly and one millisecond longer.
    const std::vector<StepCase> cases = {
        {0, 1, 0}, // T10us
        {1, 5, 1}, // T1ms
        {2, 6, 3}, // T3ms
        {3, 6, 3},
        {4, 7, 10}, // T10ms
        {10, 7, 10},
        {11, 8, 30}, // T30ms
        {30, 8, 30},
        {31, 9, 100}, // T100ms
        {100, 9, 100},
        {101, 10, 300}, // T300ms
        {300, 10, 300},
        {301, 11, 1000}, // T1s
        {999, 11, 1000},
        {1000, 11, 1000},
        {1001, 12, 3000}, // T3s
        {3000, 12, 3000},
        {3001, 13, 10000}, // T10s
        {10000, 13, 10000},
        {10001, 14, 30000}, // T30s
        {20000, 14, 30000},
        {30000, 14, 30000},
        {30001, 15, 100000}, // T100s
        {100000, 15, 100000},
        {100001, 16, 300000}, // T300s
        {300000, 16, 300000},
        {300001, 17, 1000000}, // T1000s
        {1000000, 17, 1000000},
        {1000001, 0, VI_TMO_INFINITE}, // TNONE: nothing shorter than asked
        {VI_TMO_INFINITE - 1, 0, VI_TMO_INFINITE},
        {VI_TMO_INFINITE, 0, VI_TMO_INFINITE},
    };
    auto connection = open();
    ASSERT_TRUE(connection);
    // Before any setTimeout, the step in force is the T3s set up at open. It is reported whatever
    // value is passed in.
    EXPECT_EQ(connection->appliedTimeout(2000), 3000u); // ibdev's T3s
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        connection->setTimeout(c.requested);
        EXPECT_EQ(FakeLibrary::timeoutCode, c.code);
        EXPECT_EQ(connection->appliedTimeout(c.requested), c.applied);
    }

    // A step the library refuses leaves the one in force.
    connection->setTimeout(1000);
    // From here ibtmo reports an error, so the 20000 ms request is refused and the 1000 ms step
    // stays in force.
    FakeLibrary::timeoutSta = GpibBackend::kErr | kCmpl;
    connection->setTimeout(20000);
    EXPECT_EQ(connection->appliedTimeout(20000), 1000u);
}
