// The VISA calls over the simulated bench: discovery with the exact patterns, find lists,
// sessions, time-outs, close semantics and status codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "instruments/bench.h"
#include "tests/support/simulated_bench.h"
#include "visa/sim_control.h"
#include "visa/visa.h"

namespace session_tests {

namespace {

// These are the same discovery strings as the pattern test, here run against the simulated bench.
const char* const kUsbPattern =
    "USB[0-9]::(0x2F7A|0x6D24|0xAABB)::(0x0E51|0x0E5A|0X0E5B|0x8120|0xCCDD)::?*INSTR";
const char* const kGpibPattern = "GPIB[0-9]?*INSTR";
const char* const kProbe1 = "USB[0-9]::0x6D24::0x8120::?*INSTR";
const char* const kProbe2 = "USB[0-9]::0xAABB::0xCCDD::?*INSTR";

// SetUp resets the global VISA state before it installs a fresh empty bench. The order matters
// because a reset brings back the program's backends, as AfterAResetTheProgramsBackendsServeAgain
// shows, so resetting after the install would drop the test's bench. TearDown resets again so that
// handles and backends do not carry over into the next test.
class VisaSessions : public ::testing::Test {
protected:
    void SetUp() override {
        visa::resetForTests();
        bench = std::make_shared<sim::Bench>();
        InstallSimBench(bench);
    }
    void TearDown() override { visa::resetForTests(); }

    // On failure this records an error and returns VI_NULL, which later calls reject as an invalid
    // object.
    ViSession openRm() {
        ViSession rm = VI_NULL;
        EXPECT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        return rm;
    }

    ViSession open(ViSession rm, const std::string& resource) {
        ViSession vi = VI_NULL;
        EXPECT_EQ(viOpen(rm, resource.c_str(), VI_NULL, VI_NULL, &vi), VI_SUCCESS) << resource;
        return vi;
    }

    // The count is optional; the status is returned so that callers can assert on it.
    static ViStatus write(ViSession vi, const std::string& text, ViUInt32* count = nullptr) {
        ViUInt32 n = 0;
        const ViStatus s =
            viWrite(vi, reinterpret_cast<ViConstBuf>(text.data()), static_cast<ViUInt32>(text.size()), &n);
        if (count)
            *count = n;
        return s;
    }

    // Allocates 16 guard bytes beyond size, filled with '#', and passes only size to viRead; any
    // guard byte that changes marks an overrun. With size 10 the buffer holds 26 bytes, and
    // indices 10 to 25 must still be '#'. The returned string holds exactly the n bytes reported.
    static std::string read(ViSession vi, ViStatus& status, ViUInt32 size = 1024) {
        std::vector<char> buffer(size + 16, '#');
        ViUInt32 n = 0;
        status = viRead(vi, reinterpret_cast<ViBuf>(buffer.data()), size, &n);
        EXPECT_LE(n, size);
        for (std::size_t i = size; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], '#') << "byte written past the buffer";
        return std::string(buffer.data(), n);
    }

    // The write status is ignored; status reports only the read.
    static std::string query(ViSession vi, const std::string& command, ViStatus& status) {
        write(vi, command);
        return read(vi, status);
    }

    // count starts at 99 so that a failure is seen to reset it to 0. viFindRsrc already delivers
    // the first descriptor, so viFindNext runs count-1 times. One more call must then report
    // RSRC_NFOUND and clear desc.
    std::vector<std::string> findAll(ViSession rm, const char* pattern, ViStatus& status) {
        std::vector<std::string> names;
        ViFindList list = VI_NULL;
        ViUInt32 count = 99;
        ViChar desc[VI_FIND_BUFLEN];
        status = viFindRsrc(rm, pattern, &list, &count, desc);
        if (status != VI_SUCCESS) {
            EXPECT_EQ(count, 0u);
            return names;
        }
        names.push_back(desc);
        for (ViUInt32 i = 1; i < count; ++i) {
            EXPECT_EQ(viFindNext(list, desc), VI_SUCCESS);
            names.push_back(desc);
        }
        EXPECT_EQ(viFindNext(list, desc), VI_ERROR_RSRC_NFOUND);
        EXPECT_STREQ(desc, "");
        return names;
    }

    std::shared_ptr<sim::Bench> bench;
};

} // namespace

TEST_F(VisaSessions, DemoBenchIsFoundByTheDiscoveryPatterns) {
    // Replaces the fixture's empty bench with the demo bench; separate resource managers are used
    // for the USB and GPIB searches.
    InstallSimBench(sim::Bench::demo());
    ViSession usbRm = openRm();
    ViSession gpibRm = openRm();
    ViStatus s = VI_SUCCESS;
    const auto usb = findAll(usbRm, kUsbPattern, s);
    EXPECT_EQ(s, VI_SUCCESS);
    const auto gpib = findAll(gpibRm, kGpibPattern, s);
    EXPECT_EQ(s, VI_SUCCESS);
    ASSERT_EQ(usb.size(), 2u);
    ASSERT_EQ(gpib.size(), 1u);
    EXPECT_EQ(gpib[0], "GPIB0::22::INSTR");
    // The first USB result has product 0x0E5A and the second 0x0E51, so results are not sorted by
    // ascending product id.
    EXPECT_EQ(usb[0].substr(0, 22), "USB0::0x2F7A::0x0E5A::");
    EXPECT_EQ(usb[1].substr(0, 22), "USB0::0x2F7A::0x0E51::");
    // No T8120-class resource in the demo.
    ViFindList list = 7;
    ViUInt32 count = 7;
    ViChar desc[VI_FIND_BUFLEN] = "x";
    EXPECT_EQ(viFindRsrc(usbRm, kProbe1, &list, &count, desc), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(list, static_cast<ViFindList>(VI_NULL));
    EXPECT_STREQ(desc, "");
    EXPECT_EQ(viFindRsrc(usbRm, kProbe2, &list, &count, desc), VI_ERROR_RSRC_NFOUND);

    // Each answers *IDN? with its model at an index greater than 0.
    const char* models[] = {"T8110A", "T8100A", "T8111A"};
    std::vector<std::string> all = usb;
    all.push_back(gpib[0]);
    for (std::size_t i = 0; i < all.size(); ++i) {
        ViSession vi = open(i < 2 ? usbRm : gpibRm, all[i]);
        // Raised from the 2000 ms default before the query.
        ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 20000), VI_SUCCESS);
        const std::string idn = query(vi, "*IDN?\n", s);
        EXPECT_EQ(s, VI_SUCCESS);
        // rfind with position 0 succeeds only at index 0, which makes this a starts-with test on
        // "Tessivo,<model>,".
        EXPECT_EQ(idn.rfind(std::string("Tessivo,") + models[i] + ",", 0), 0u) << idn;
        EXPECT_EQ(idn.back(), '\n');
    }
    EXPECT_EQ(viClose(usbRm), VI_SUCCESS);
    EXPECT_EQ(viClose(gpibRm), VI_SUCCESS);
    // Closing a resource manager also closes its sessions, so no session is closed one by one
    // here.
    EXPECT_EQ(visa::openObjectCount(), 0u);
}

TEST_F(VisaSessions, T8120ClassProbes) {
    // Given its default ids, the first T8120 matches kProbe1; the second, with explicit ids and
    // serial LAB7, matches kProbe2. Both match kUsbPattern.
    bench->addUsb(sim::Model::T8120);
    bench->addUsb(sim::Model::T8120, "LAB7", 0xAABB, 0xCCDD);
    ViSession rm = openRm();
    ViStatus s = VI_SUCCESS;
    EXPECT_EQ(findAll(rm, kProbe1, s).size(), 1u);
    EXPECT_EQ(findAll(rm, kProbe2, s), std::vector<std::string>{"USB0::0xAABB::0xCCDD::LAB7::INSTR"});
    EXPECT_EQ(findAll(rm, kUsbPattern, s).size(), 2u);
}

TEST_F(VisaSessions, ReSearchingRestartsTheFindList) {
    bench->addUsb(sim::Model::T8110A, "AA1");
    bench->addUsb(sim::Model::T8100A, "BB2");
    bench->addGpib(sim::Model::T8111A, 5);
    ViSession rm = openRm();
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    ViChar desc[VI_FIND_BUFLEN];
    ASSERT_EQ(viFindRsrc(rm, kUsbPattern, &list, &count, desc), VI_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(desc, "USB0::0x2F7A::0x0E5A::AA1::INSTR");
    ASSERT_EQ(viFindNext(list, desc), VI_SUCCESS);
    EXPECT_STREQ(desc, "USB0::0x2F7A::0x0E51::BB2::INSTR");
    EXPECT_EQ(viFindNext(list, desc), VI_ERROR_RSRC_NFOUND);
    // An exhausted list keeps answering RSRC_NFOUND rather than wrapping around.
    EXPECT_EQ(viFindNext(list, desc), VI_ERROR_RSRC_NFOUND);

    // The probes in between, then the USB search again: the first descriptor and count return.
    ViFindList probe = VI_NULL;
    EXPECT_EQ(viFindRsrc(rm, kProbe1, &probe, &count, desc), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(count, 0u);
    ViFindList again = VI_NULL;
    ASSERT_EQ(viFindRsrc(rm, kUsbPattern, &again, &count, desc), VI_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(desc, "USB0::0x2F7A::0x0E5A::AA1::INSTR");
    // A new search returns a new handle and starts again from the first match; the old list is not
    // reused.
    EXPECT_NE(again, list);
    ASSERT_EQ(viFindNext(again, desc), VI_SUCCESS);
    EXPECT_STREQ(desc, "USB0::0x2F7A::0x0E51::BB2::INSTR");

    // Null count and list pointers are allowed.
    ASSERT_EQ(viFindRsrc(rm, kGpibPattern, nullptr, nullptr, desc), VI_SUCCESS);
    EXPECT_STREQ(desc, "GPIB0::5::INSTR");
    // A syntax error and a null pattern both give INV_EXPR; an unknown manager handle gives
    // INV_OBJECT.
    EXPECT_EQ(viFindRsrc(rm, "(", &list, &count, desc), VI_ERROR_INV_EXPR);
    EXPECT_EQ(viFindRsrc(rm, nullptr, &list, &count, desc), VI_ERROR_INV_EXPR);
    EXPECT_EQ(viFindRsrc(12345, kUsbPattern, &list, &count, desc), VI_ERROR_INV_OBJECT);
}

TEST_F(VisaSessions, CloseSemantics) {
    bench->addUsb(sim::Model::T8110A, "AA1");
    ViSession rm = openRm();
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    ViChar desc[VI_FIND_BUFLEN];
    ASSERT_EQ(viFindRsrc(rm, kUsbPattern, &list, &count, desc), VI_SUCCESS);
    ViSession a = open(rm, desc);
    ViSession b = open(rm, desc);
    EXPECT_NE(a, b);
    // Four objects: the manager, its find list and the two sessions.
    EXPECT_EQ(visa::openObjectCount(), 4u);

    // Closing the resource manager ends the sessions and the find list.
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
    EXPECT_EQ(visa::openObjectCount(), 0u);
    EXPECT_EQ(write(a, "*IDN?\n"), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viFindNext(list, desc), VI_ERROR_INV_OBJECT);
    // Closing again is harmless.
    EXPECT_EQ(viClose(rm), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viClose(a), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viClose(b), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viClose(VI_NULL), VI_WARN_NULL_OBJECT);

    // Handles are never reused.
    std::set<ViObject> seen = {rm, list, a, b};
    for (int i = 0; i < 50; ++i) {
        ViSession r = openRm();
        EXPECT_TRUE(seen.insert(r).second);
        ViSession s = open(r, "USB0::0x2F7A::0x0E5A::AA1::INSTR");
        EXPECT_TRUE(seen.insert(s).second);
        EXPECT_EQ(viClose(s), VI_SUCCESS);
        EXPECT_EQ(viClose(r), VI_SUCCESS);
    }
    // Another resource manager's sessions survive the first one's close.
    ViSession rm1 = openRm();
    ViSession rm2 = openRm();
    ViSession s2 = open(rm2, "USB0::0x2F7A::0x0E5A::AA1::INSTR");
    EXPECT_EQ(viClose(rm1), VI_SUCCESS);
    ViStatus st = VI_SUCCESS;
    EXPECT_NE(query(s2, "*IDN?\n", st), "");
    EXPECT_EQ(st, VI_SUCCESS);
}

TEST_F(VisaSessions, OpenErrors) {
    bench->addGpib(sim::Model::T8111A, 22);
    ViSession rm = openRm();
    ViSession vi = 77;
    // vi starts at 77 so that the failed open is seen to write VI_NULL.
    EXPECT_EQ(viOpen(rm, "GPIB0::23::INSTR", VI_NULL, VI_NULL, &vi), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(vi, static_cast<ViSession>(VI_NULL));
    EXPECT_EQ(viOpen(rm, "", VI_NULL, VI_NULL, &vi), VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(viOpen(rm, nullptr, VI_NULL, VI_NULL, &vi), VI_ERROR_INV_RSRC_NAME);
    // A 300-character name is refused as an invalid name rather than searched for.
    EXPECT_EQ(viOpen(rm, std::string(300, 'x').c_str(), VI_NULL, VI_NULL, &vi), VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(viOpen(4242, "GPIB0::22::INSTR", VI_NULL, VI_NULL, &vi), VI_ERROR_INV_OBJECT);
    // Access mode 4 is refused.
    EXPECT_EQ(viOpen(rm, "GPIB0::22::INSTR", 4, VI_NULL, &vi), VI_ERROR_INV_ACC_MODE);
    EXPECT_EQ(viOpen(rm, "gpib0::22::instr", VI_NULL, VI_NULL, &vi), VI_SUCCESS); // any case
    EXPECT_EQ(viOpenDefaultRM(nullptr), VI_ERROR_USER_BUF);
}

TEST_F(VisaSessions, TimeOutIsTheSessionsOwn) {
    auto meter = bench->addUsb(sim::Model::T8110A, "AA1");
    ViSession rm = openRm();
    ViSession a = open(rm, "USB0::0x2F7A::0x0E5A::AA1::INSTR");
    ViSession b = open(rm, "USB0::0x2F7A::0x0E5A::AA1::INSTR");
    ViUInt32 tmo = 0;
    ASSERT_EQ(viGetAttribute(a, VI_ATTR_TMO_VALUE, &tmo), VI_SUCCESS);
    // The default time-out is 2000 ms; each session then keeps its own value even on the same
    // instrument.
    EXPECT_EQ(tmo, 2000u);
    ASSERT_EQ(viSetAttribute(a, VI_ATTR_TMO_VALUE, 20000), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(b, VI_ATTR_TMO_VALUE, 1000), VI_SUCCESS);
    ASSERT_EQ(viGetAttribute(a, VI_ATTR_TMO_VALUE, &tmo), VI_SUCCESS);
    EXPECT_EQ(tmo, 20000u);
    ASSERT_EQ(viGetAttribute(b, VI_ATTR_TMO_VALUE, &tmo), VI_SUCCESS);
    EXPECT_EQ(tmo, 1000u);

    // A read with nothing to read passes the session's time-out on the virtual clock.
    const auto before = bench->clock()->nowMicros();
    ViStatus s = VI_SUCCESS;
    EXPECT_EQ(read(a, s), "");
    EXPECT_EQ(s, VI_ERROR_TMO);
    // The virtual clock advances by exactly the session's time-out: 20000 ms gives 20,000,000 µs
    // for a, and b's 1000 ms brings the total to 21,000,000.
    EXPECT_EQ(bench->clock()->nowMicros() - before, 20000 * 1000);
    EXPECT_EQ(read(b, s), "");
    EXPECT_EQ(s, VI_ERROR_TMO);
    EXPECT_EQ(bench->clock()->nowMicros() - before, 21000 * 1000);
    // It stays after I/O.
    query(a, "*IDN?\n", s);
    ASSERT_EQ(viGetAttribute(a, VI_ATTR_TMO_VALUE, &tmo), VI_SUCCESS);
    EXPECT_EQ(tmo, 20000u);

    // -5 cast to the attribute state type is refused as an unsupported value.
    EXPECT_EQ(viSetAttribute(a, VI_ATTR_TMO_VALUE, static_cast<ViAttrState>(-5)), VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_EQ(viSetAttribute(a, VI_ATTR_TMO_VALUE, VI_TMO_INFINITE), VI_SUCCESS);
    EXPECT_EQ(read(a, s), "");
    EXPECT_EQ(s, VI_ERROR_TMO); // the simulation knows nothing will come
    // An attribute id the layer does not support gives NSUP_ATTR, and VI_ATTR_RSRC_NAME can be
    // read but not written.
    EXPECT_EQ(viSetAttribute(a, 0x3FFF0018, 10), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(viSetAttribute(a, VI_ATTR_RSRC_NAME, 0), VI_ERROR_ATTR_READONLY);
    // The resource manager has no time-out attribute.
    EXPECT_EQ(viSetAttribute(rm, VI_ATTR_TMO_VALUE, 10), VI_ERROR_NSUP_ATTR);
    ViChar name[VI_FIND_BUFLEN];
    ASSERT_EQ(viGetAttribute(a, VI_ATTR_RSRC_NAME, name), VI_SUCCESS);
    EXPECT_STREQ(name, "USB0::0x2F7A::0x0E5A::AA1::INSTR");
    ViUInt16 type = 0;
    ASSERT_EQ(viGetAttribute(a, VI_ATTR_INTF_TYPE, &type), VI_SUCCESS);
    EXPECT_EQ(type, VI_INTF_USB);
    // A null output pointer gives USER_BUF; an unknown handle gives INV_OBJECT.
    EXPECT_EQ(viGetAttribute(a, VI_ATTR_TMO_VALUE, nullptr), VI_ERROR_USER_BUF);
    EXPECT_EQ(viGetAttribute(999999, VI_ATTR_TMO_VALUE, &tmo), VI_ERROR_INV_OBJECT);
    (void)meter;
}

TEST_F(VisaSessions, ReadEndsAtEndOrReturnsMaxCount) {
    auto meter = bench->addUsb(sim::Model::T8110A, "AA1");
    ViSession rm = openRm();
    ViSession vi = open(rm, "USB0::0x2F7A::0x0E5A::AA1::INSTR");
    ViStatus s = VI_SUCCESS;
    const std::string idn = meter->identification() + "\n";
    ASSERT_EQ(write(vi, "*IDN?\n"), VI_SUCCESS);
    // Reads continue where the last one stopped: 10 bytes, then bytes 10 to 14, each with
    // VI_SUCCESS_MAX_CNT. The rest ends at the line feed and gives VI_SUCCESS; after that nothing
    // is pending, so the next read times out.
    EXPECT_EQ(read(vi, s, 10), idn.substr(0, 10));
    EXPECT_EQ(s, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(read(vi, s, 5), idn.substr(10, 5));
    EXPECT_EQ(s, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(read(vi, s), idn.substr(15));
    EXPECT_EQ(s, VI_SUCCESS);
    EXPECT_EQ(read(vi, s), "");
    EXPECT_EQ(s, VI_ERROR_TMO);

    // A reply that fills the buffer exactly ends at END: VI_SUCCESS, and the next read times out.
    ASSERT_EQ(write(vi, "*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(read(vi, s, static_cast<ViUInt32>(idn.size())), idn);
    EXPECT_EQ(s, VI_SUCCESS);

    // Null buffers and counts.
    EXPECT_EQ(viRead(vi, nullptr, 10, nullptr), VI_ERROR_USER_BUF);
    EXPECT_EQ(viWrite(vi, nullptr, 10, nullptr), VI_ERROR_USER_BUF);
    // Sent without a line feed, the message is still whole and gets a reply.
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("*IDN?"), 5, nullptr), VI_SUCCESS);
    char buffer[256];
    EXPECT_EQ(viRead(vi, reinterpret_cast<ViBuf>(buffer), sizeof buffer, nullptr), VI_SUCCESS);
}

TEST_F(VisaSessions, WriteCountsAndPipelinedRead) {
    auto meter = bench->addUsb(sim::Model::T8110A, "AA1");
    ViSession rm = openRm();
    ViSession vi = open(rm, "USB0::0x2F7A::0x0E5A::AA1::INSTR");
    ASSERT_EQ(write(vi, "CONF:VOLT:AC\n"), VI_SUCCESS);
    // Five bytes without a line feed are a whole message: the reading is requested.
    ViUInt32 n = 0;
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("read?\n"), 5, &n), VI_SUCCESS);
    EXPECT_EQ(n, 5u);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 1000), VI_SUCCESS);
    ViStatus s = VI_SUCCESS;
    const std::string first = read(vi, s);
    EXPECT_EQ(s, VI_SUCCESS);
    EXPECT_EQ(first.size(), 16u); // "+5.0xxxxxxxE-01\n"
    // A second reading is requested and left outstanding.
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("read?\n"), 5, &n), VI_SUCCESS);
    // Stop: device clear discards the outstanding reading, then "*cls" in four bytes.
    ASSERT_EQ(viClear(vi), VI_SUCCESS);
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("*cls\n"), 4, &n), VI_SUCCESS);
    EXPECT_EQ(n, 4u);
    // Nothing arrives: the clear dropped the reading, and "*cls" sends no reply.
    EXPECT_EQ(read(vi, s), "");
    EXPECT_EQ(s, VI_ERROR_TMO);
    const auto writes = meter->writes();
    // At least four messages are logged: the configuration, the two "read?" and "*cls". Each is
    // stored without a line feed.
    ASSERT_GE(writes.size(), 4u);
    EXPECT_EQ(writes[1], "read?");
    EXPECT_EQ(writes.back(), "*cls");
}

TEST_F(VisaSessions, SharedInstrumentOnTwoSessions) {
    bench->addUsb(sim::Model::T8110A, "AA1");
    ViSession rm1 = openRm();
    ViSession rm2 = openRm();
    ViSession window = open(rm1, "USB0::0x2F7A::0x0E5A::AA1::INSTR");
    ViSession dialog = open(rm2, "USB0::0x2F7A::0x0E5A::AA1::INSTR");
    ViStatus s = VI_SUCCESS;
    // Configuration through one session is visible through the other, because both reach the same
    // simulated instrument.
    write(dialog, "CONF:CURR:DC\n");
    EXPECT_EQ(query(window, "func?\n", s), "\"CURR\"\n");
    // The reply goes to whichever session reads it: it is the instrument's.
    write(window, "func?\n");
    EXPECT_EQ(read(dialog, s), "\"CURR\"\n");
}

TEST_F(VisaSessions, LostInstrument) {
    auto meter = bench->addUsb(sim::Model::T8110A, "AA1");
    // In this test the first two queries still answer, and the third write reports CONN_LOST.
    meter->setFault({sim::FaultKind::Lost, 2});
    ViSession rm = openRm();
    ViSession vi = open(rm, "USB0::0x2F7A::0x0E5A::AA1::INSTR");
    ViStatus s = VI_SUCCESS;
    EXPECT_FALSE(query(vi, "*IDN?\n", s).empty());
    EXPECT_FALSE(query(vi, "read?\n", s).empty());
    EXPECT_EQ(write(vi, "read?\n"), VI_ERROR_CONN_LOST);
    EXPECT_EQ(read(vi, s), "");
    EXPECT_EQ(s, VI_ERROR_CONN_LOST);
    EXPECT_EQ(viClear(vi), VI_ERROR_CONN_LOST);
    ViUInt32 count = 5;
    ViChar desc[VI_FIND_BUFLEN];
    // A lost instrument also drops out of discovery (count becomes 0) and cannot be reopened, but
    // its open session can still be closed.
    EXPECT_EQ(viFindRsrc(rm, kUsbPattern, nullptr, &count, desc), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(count, 0u);
    ViSession again = VI_NULL;
    EXPECT_EQ(viOpen(rm, "USB0::0x2F7A::0x0E5A::AA1::INSTR", VI_NULL, VI_NULL, &again), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
}

// The bench FERRODESK_SIM describes, as the program's start-up hands it to the VISA layer: a text
// that does not parse is said and gives an empty bench, never hardware; an unset or empty
// variable gives none.
TEST_F(VisaSessions, EnvironmentBench) {
    // bench says whether fromEnvironment returns a bench, found lists the resources a search for
    // every INSTR resource must return, and said is the exact stderr text.
    struct EnvironmentCase {
        const char* value; // null: unset
        bool bench;
        std::vector<std::string> found;
        std::string said;
    };
    const std::vector<EnvironmentCase> cases = {
        {"T8120@usb:0xAABB:0xCCDD/sn=LAB7,T8110A@gpib:9",
         true,
         {"USB0::0xAABB::0xCCDD::LAB7::INSTR", "GPIB0::9::INSTR"},
         ""},
        {"T9999", true, {}, "ferrodesk: unknown model 'T9999' in FERRODESK_SIM; no simulated instrument.\n"},
        {"", false, {}, ""},
        {nullptr, false, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        // Resets on each pass so that the previous case's installed bench does not answer.
        visa::resetForTests();
        if (c.value)
            setenv("FERRODESK_SIM", c.value, 1);
        else
            unsetenv("FERRODESK_SIM");
        // Only fromEnvironment runs while stderr is captured, so said must be the whole of its
        // output.
        testing::internal::CaptureStderr();
        const std::shared_ptr<sim::Bench> environment = sim::Bench::fromEnvironment();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        ASSERT_EQ(environment != nullptr, c.bench);
        if (!environment)
            continue;
        InstallSimBench(environment);
        ViStatus s = VI_SUCCESS;
        EXPECT_EQ(findAll(openRm(), "?*INSTR", s), c.found);
    }
    // Unset so that later tests do not see the variable.
    unsetenv("FERRODESK_SIM");
}

// A test's backends serve in place of those the program set until the reset; then the
// program's serve again.
TEST_F(VisaSessions, AfterAResetTheProgramsBackendsServeAgain) {
    auto program = std::make_shared<sim::Bench>();
    program->addGpib(sim::Model::T8110A, 9);
    bench->addGpib(sim::Model::T8100A, 22);
    // The program's backends are set while the test bench is installed, and the test bench still
    // answers (address 22).
    visa::setBackends(sim::benchBackends(program));
    ViStatus s = VI_SUCCESS;
    EXPECT_EQ(findAll(openRm(), kGpibPattern, s), std::vector<std::string>{"GPIB0::22::INSTR"});
    // The reset hands control back to the program's backends, so address 9 answers.
    visa::resetForTests();
    EXPECT_EQ(findAll(openRm(), kGpibPattern, s), std::vector<std::string>{"GPIB0::9::INSTR"});
    // Back to the tests' own default: an empty bench.
    visa::setBackends(sim::benchBackends(std::make_shared<sim::Bench>()));
    EXPECT_TRUE(findAll(openRm(), kGpibPattern, s).empty());
    EXPECT_EQ(s, VI_ERROR_RSRC_NFOUND);
}

} // namespace session_tests
