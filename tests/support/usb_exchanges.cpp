/*
 * Runs USBTMC exchange scenarios through the VISA calls against simulated meters and checks what
 * each meter saw. runExchangeCase hands a case's instrument items to a UsbBench, whose attach
 * builds the meters, a model driver for each, sysfs and device entries under a temporary folder,
 * and a VISA backend that opens those entries. It then builds an Exchanges around the bench: one
 * resource manager and at most one open session, whose write, read and clear each record the time
 * they took on the bench's clock. Each case drives that session and compares the bench's Seen
 * counters (messages, replies, clears, aborts, status byte requests) with what it expects.
 */
#include "tests/support/usb_exchanges.h"

#include "core/instrument_naming.h"
#include "instruments/bench.h"
#include "tests/support/temp_folder.h"
#include "tests/support/usbtmc_driver_model.h"
#include "usbgadget/interface_behaviour.h"
#include "visa/sim_control.h"
#include "visa/usbtmc_backend.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <linux/usb/tmc.h>
#include <sys/ioctl.h>

namespace usbexchanges {

namespace {

// The reply every meter here gives to *IDN?, line feed included. Cases compare whole replies with
// it, so a stray byte left from an earlier reply shows up as a mismatch.
const std::string kIdentification = "Tessivo,T8110A,GADGET1,2.04\n";

// A read that finds no reply waits the session's time-out: it may end one look at the status
// byte after it, and ask for the reply at its end with the driver's shortest time-out (100 ms),
// but never waits a second time-out.
void expectTimeOut(Exchanges& x, ViStatus status, ViUInt32 timeout) {
    // The elapsed time is measured on the bench's clock by the last write, read or clear. With a
    // 2000 ms time-out, for example, it must fall between 2,000,000 and 3,999,999 µs.
    EXPECT_EQ(status, VI_ERROR_TMO);
    EXPECT_GE(x.elapsedMicros(), std::int64_t{timeout} * 1000);
    EXPECT_LT(x.elapsedMicros(), std::int64_t{timeout} * 2000);
}

// The last byte of a reply, none when it is empty.
std::string lastByte(const std::string& reply) {
    // substr keeps a one-byte string so that EXPECT_EQ can print it next to "\n" when they differ.
    return reply.empty() ? std::string() : reply.substr(reply.size() - 1);
}

std::string resource(const char* serial) {
    // The VISA resource name of the instrument with this serial on the bus, for example
    // "USB0::0x2F7A::0x0E5A::GADGET2::INSTR" for "GADGET2". Only the serial varies, so it fits
    // only meters with the first instrument's vendor and product IDs.
    return std::string("USB0::0x2F7A::0x0E5A::") + serial + "::INSTR";
}

// One reading: a number and the line feed that ends it.
void expectOneReading(const std::string& reply) {
    EXPECT_EQ(lastByte(reply), "\n");
    // Readings in one reply are separated by commas, so any comma means more than one reading came
    // back.
    EXPECT_EQ(reply.find(','), std::string::npos) << reply;
}

// A reading slower than the reads that wait for it: an AC reading at the 3 Hz detector bandwidth
// (7 s) read with 2 s time-outs, or a DC reading over 100 power line cycles (2 s) read with 1 s
// time-outs. The stand-in's clock gives three and two time-outs; the real one may lose a little per
// read, and a loaded machine a read more.
struct SlowReading {
    // Messages sent, in order, before READ? to set the meter up for the slow reading.
    std::vector<std::string> setup;
    // Session time-out in milliseconds for each read that waits for the reading.
    ViUInt32 timeout;
    // Upper bound on the reads that may time out before the reading arrives.
    int mostTimeOuts;
};
const SlowReading kAcAt3Hz = {{"CONF:VOLT:AC\n", "DET:BAND 3\n"}, 2000, 3};
const SlowReading kDcOver100Cycles = {{"CONF:VOLT:DC\n", "VOLT:DC:NPLC 100\n"}, 1000, 3};
// Four AC readings at the 20 Hz detector bandwidth in one reply (4 s), read with 1.2 s time-outs.
const SlowReading kFourAcReadings = {{"CONF:VOLT:AC;:DET:BAND 20;:SAMP:COUN 4\n"}, 1200, 4};

// Asks the open instrument for the slow reading, with reads that each wait the reading's time-out
// for it: a time-out at least, then the reading, which `reading` holds.
void expectSlowReadingCollected(Exchanges& x, const SlowReading& slow, std::string& reading) {
    // The time-out is set before the setup messages, so the writes also run under it.
    x.setTimeout(slow.timeout);
    for (const std::string& message : slow.setup)
        ASSERT_EQ(x.write(message), VI_SUCCESS);
    ASSERT_EQ(x.write("READ?\n"), VI_SUCCESS);
    int timeOuts = 0;
    // At most six time-outs are allowed before the loop gives up. A reading that never comes then
    // ends the loop, and the mostTimeOuts check below fails instead of the test hanging.
    for (ViStatus status; (status = x.read(reading)) != VI_SUCCESS && timeOuts < 6;) {
        expectTimeOut(x, status, slow.timeout);
        ++timeOuts;
    }
    // At least one time-out shows that the read really waited on a reply that was not ready,
    // rather than finding it at once.
    EXPECT_GE(timeOuts, 1);
    EXPECT_LE(timeOuts, slow.mostTimeOuts);
    expectOneReading(reading);
}

// Opens instrument `index` of the bench and reads three readings, each asked for at once: no
// status byte request after those the connection started with, and no clear.
void expectReadingsAskedForAtOnce(Exchanges& x, std::size_t index, const char* serial) {
    // Opening the session runs the connection's own status byte requests. They are counted before
    // any reading is asked for.
    ASSERT_TRUE(x.open(resource(serial), 2000));
    // The baseline includes every request made while opening. Any request after it would mean the
    // reads looked at the status byte.
    const int asked = x.bench.seen(index).statusByteRequests;
    EXPECT_GE(asked, 1);
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(x.write("READ?\n"), VI_SUCCESS);
        std::string reading;
        EXPECT_EQ(x.read(reading), VI_SUCCESS);
        expectOneReading(reading);
    }
    const Seen seen = x.bench.seen(index);
    // An unchanged count means each READ? reply was read straight away, with no look at the status
    // byte.
    EXPECT_EQ(seen.statusByteRequests, asked);
    EXPECT_EQ(seen.clears, 0);
}

// Connections to instrument 0 one after another, with the pauses given between them (ms; 0: at
// once, as a search for instruments closes each session and opens it again). Each asks for a
// quick reply, then for four AC readings (kFourAcReadings): every connection collects them, each
// read that finds them not ready yet times out at its time-out, and nothing is cleared.
void expectEveryConnectionCollectsItsReadings(Exchanges& x, const std::vector<int>& pausesMillis) {
    // Holds the 1-based numbers of connections whose readings never arrived. They are reported
    // together at the end, so one lost connection does not hide the state of later ones.
    std::vector<std::size_t> lost;
    // There is one connection more than there are pauses: pauses {0, 100} give three connections,
    // a pause coming before each one after the first.
    for (std::size_t n = 0; n <= pausesMillis.size(); ++n) {
        SCOPED_TRACE("connection " + std::to_string(n + 1));
        if (n > 0) {
            // Closing before the pause means the next connection starts on a fresh session after
            // the bench clock has moved on by the pause.
            x.close();
            x.bench.pause(std::int64_t{pausesMillis[n - 1]} * 1000);
        }
        ASSERT_TRUE(x.open(resource("GADGET1"), 2000));
        // The quick *IDN? exchange comes first, so the slow readings are asked for just after a
        // reply has been read.
        ASSERT_EQ(x.write("*IDN?\n"), VI_SUCCESS);
        std::string reply;
        EXPECT_EQ(x.read(reply), VI_SUCCESS);
        EXPECT_EQ(reply, kIdentification);
        x.setTimeout(kFourAcReadings.timeout);
        for (const std::string& message : kFourAcReadings.setup)
            ASSERT_EQ(x.write(message), VI_SUCCESS);
        ASSERT_EQ(x.write("READ?\n"), VI_SUCCESS);
        int timeOuts = 0;
        ViStatus status;
        // Only time-outs keep the loop going, and at most mostTimeOuts of them (four). Any other
        // failure, or a fifth time-out, leaves status unsuccessful and the connection counts as
        // lost.
        while ((status = x.read(reply)) == VI_ERROR_TMO && timeOuts < kFourAcReadings.mostTimeOuts) {
            expectTimeOut(x, status, kFourAcReadings.timeout);
            ++timeOuts;
        }
        if (status != VI_SUCCESS) {
            lost.push_back(n + 1);
            continue;
        }
        EXPECT_GE(timeOuts, 1);
        // Four readings in one reply have three commas between them.
        EXPECT_EQ(std::count(reply.begin(), reply.end(), ','), 3) << reply;
        EXPECT_EQ(lastByte(reply), "\n");
    }
    EXPECT_EQ(lost, std::vector<std::size_t>{}) << "the connections that did not collect their readings";
    // Clears are counted over every connection, because the meter and its driver live through all
    // of them.
    EXPECT_EQ(x.bench.seen(0).clears, 0);
}

// Builds every case as its name, the instrument items to attach and the body run against the open
// Exchanges. Some cases add a trailing flag taken from their table row.
std::vector<ExchangeCase> makeCases() {
    std::vector<ExchangeCase> cases;
    cases.push_back(
        {"discovery names each instrument and *IDN? answers",
         {"T8110A/sn=GADGET1", "T8100A/sn=GADGET2/scan=10"},
         [](Exchanges& x) {
             // The two items give two meters with different product IDs. The second resource's ID
             // ends in 0E51, the first in 0E5A.
             const std::vector<std::string> found = x.find(core::kUsbPattern);
             ASSERT_EQ(found, (std::vector<std::string>{"USB0::0x2F7A::0x0E5A::GADGET1::INSTR",
                                                        "USB0::0x2F7A::0x0E51::GADGET2::INSTR"}));
             // Expected names in the order found, one for each resource, built from its *IDN?
             // reply and resource name.
             const char* names[] = {"T8110A-USBTMC-GADGET1", "T8100A-USBTMC-GADGET2"};
             for (std::size_t i = 0; i < found.size(); ++i) {
                 ASSERT_TRUE(x.open(found[i], 2000));
                 ASSERT_EQ(x.write("*IDN?\n"), VI_SUCCESS);
                 std::string idn;
                 ASSERT_EQ(x.read(idn), VI_SUCCESS);
                 EXPECT_EQ(DescribeInstrument(QString::fromStdString(idn), QString::fromStdString(found[i])),
                           names[i]);
             }
             // The scanner card answers through the same interface.
             ASSERT_EQ(x.write("ROUT:STAT?\n"), VI_SUCCESS);
             std::string card;
             EXPECT_EQ(x.read(card), VI_SUCCESS);
             // Only the messages of the second meter are compared. They show that the query
             // reached it over the same session as *IDN?.
             EXPECT_EQ(x.bench.seen(1).messages, (std::vector<std::string>{"*IDN?\n", "ROUT:STAT?\n"}));
             // The driver takes no time-out under 100 ms; the session reports the one applied.
             ViUInt32 applied = 0;
             EXPECT_EQ(viSetAttribute(x.session(), VI_ATTR_TMO_VALUE, 50), VI_SUCCESS);
             EXPECT_EQ(viGetAttribute(x.session(), VI_ATTR_TMO_VALUE, &applied), VI_SUCCESS);
             EXPECT_EQ(applied, 100u);
         }});
    cases.push_back(
        {"a reply longer than one transfer is read whole", {"T8110A/sn=GADGET1"}, [](Exchanges& x) {
             ASSERT_TRUE(x.open("USB0::0x2F7A::0x0E5A::GADGET1::INSTR", 5000));
             // 400 readings at 0.02 power line cycles make a reply of several kilobytes. The
             // 16384-byte buffer below holds all of it.
             ASSERT_EQ(x.write("VOLT:DC:NPLC 0.02;:SAMP:COUN 400\n"), VI_SUCCESS);
             ASSERT_EQ(x.write("READ?\n"), VI_SUCCESS);
             std::string reply;
             EXPECT_EQ(x.read(reply, 16384), VI_SUCCESS);
             EXPECT_GT(reply.size(), 4096u); // more than the driver's first transfer
             // 400 readings carry 399 separating commas, so no part of the reply was lost between
             // transfers.
             EXPECT_EQ(std::count(reply.begin(), reply.end(), ','), 399);
             EXPECT_EQ(lastByte(reply), "\n");
             EXPECT_EQ(x.bench.seen(0).clears, 0);
         }});
    cases.push_back({"a reply longer than the caller's buffer comes in parts",
                     {"T8110A/sn=GADGET1/overlong=1"},
                     [](Exchanges& x) {
                         ASSERT_TRUE(x.open("USB0::0x2F7A::0x0E5A::GADGET1::INSTR", 2000));
                         ASSERT_EQ(x.write("*IDN?\n"), VI_SUCCESS);
                         std::string part, rest;
                         // An 8-byte buffer is filled before the reply's end, which VISA reports
                         // as VI_SUCCESS_MAX_CNT. The next read returns the rest of the same
                         // reply.
                         EXPECT_EQ(x.read(part, 8), VI_SUCCESS_MAX_CNT);
                         EXPECT_EQ(x.read(rest, 64), VI_SUCCESS);
                         EXPECT_EQ(part + rest, kIdentification);
                         // From the second exchange on every reply is 1500 bytes long.
                         ASSERT_EQ(x.write("*IDN?\n"), VI_SUCCESS);
                         // 1500 bytes read in 1024-byte parts: 1024 bytes with VI_SUCCESS_MAX_CNT,
                         // then 1500 − 1024 = 476 bytes ending in the line feed.
                         EXPECT_EQ(x.read(part, 1024), VI_SUCCESS_MAX_CNT);
                         EXPECT_EQ(part.size(), 1024u);
                         EXPECT_EQ(x.read(rest, 1024), VI_SUCCESS);
                         EXPECT_EQ(rest.size(), 476u);
                         EXPECT_EQ(lastByte(rest), "\n");
                     }});
    cases.push_back({"a slow AC reading is collected through the status byte, with no clear",
                     {"T8110A/sn=GADGET1"},
                     [](Exchanges& x) {
                         ASSERT_TRUE(x.open("USB0::0x2F7A::0x0E5A::GADGET1::INSTR", 2000));
                         std::string reading;
                         // At the 3 Hz bandwidth (about 7 s) with 2 s time-outs, the reading needs
                         // several reads. None of them may clear the device.
                         expectSlowReadingCollected(x, kAcAt3Hz, reading);
                         EXPECT_EQ(x.bench.seen(0).clears, 0);
                     }});
    cases.push_back({"a reply that never comes times out; after a clear the next exchange is right",
                     {"T8110A/sn=GADGET1"},
                     [](Exchanges& x) {
                         ASSERT_TRUE(x.open("USB0::0x2F7A::0x0E5A::GADGET1::INSTR", 1000));
                         // This reading takes about 7 s, well past the session's 1 s time-out, so
                         // the read below gets no reply.
                         ASSERT_EQ(x.write("CONF:VOLT:AC;:DET:BAND 3\n"), VI_SUCCESS);
                         ASSERT_EQ(x.write("READ?\n"), VI_SUCCESS);
                         std::string reply;
                         expectTimeOut(x, x.read(reply), 1000);
                         // The clear drops the reading under way. The *IDN? reply after it must
                         // therefore be the identification, not the late reading.
                         EXPECT_EQ(x.clear(), VI_SUCCESS);
                         ASSERT_EQ(x.write("*IDN?\n"), VI_SUCCESS);
                         EXPECT_EQ(x.read(reply), VI_SUCCESS);
                         EXPECT_EQ(reply, kIdentification);
                         EXPECT_EQ(x.bench.seen(0).clears, 1);
                     }});
    cases.push_back({"a silent instrument times out after the session's time-out",
                     {"T8110A/sn=GADGET1/silent=1"},
                     [](Exchanges& x) {
                         ASSERT_TRUE(x.open("USB0::0x2F7A::0x0E5A::GADGET1::INSTR", 1000));
                         ASSERT_EQ(x.write("*IDN?\n"), VI_SUCCESS);
                         std::string reply;
                         // The first *IDN? is answered and the second is not, as this item sets up
                         // the meter.
                         EXPECT_EQ(x.read(reply), VI_SUCCESS);
                         ASSERT_EQ(x.write("*IDN?\n"), VI_SUCCESS);
                         expectTimeOut(x, x.read(reply), 1000);
                         EXPECT_EQ(x.clear(), VI_SUCCESS);
                         // A read after the clear still finds nothing, waits the full time-out and
                         // returns no bytes.
                         expectTimeOut(x, x.read(reply), 1000);
                         EXPECT_EQ(reply, "");
                     }});
    cases.push_back(
        {"Stop Reading's clear drops the reading under way", {"T8110A/sn=GADGET1"}, [](Exchanges& x) {
             ASSERT_TRUE(x.open("USB0::0x2F7A::0x0E5A::GADGET1::INSTR", 1000));
             ASSERT_EQ(x.write("CONF:VOLT:AC;:DET:BAND 3\n"), VI_SUCCESS);
             ASSERT_EQ(x.write("READ?\n"), VI_SUCCESS);
             // The clear comes straight after READ?, while the 7 s reading is still being made,
             // with no read in between.
             EXPECT_EQ(x.clear(), VI_SUCCESS);
             ASSERT_EQ(x.write("*CLS\n"), VI_SUCCESS);
             ASSERT_EQ(x.write("*IDN?\n"), VI_SUCCESS);
             std::string reply;
             EXPECT_EQ(x.read(reply), VI_SUCCESS);
             EXPECT_EQ(reply, kIdentification);
         }});
    cases.push_back({"an unread reply is dropped at a new message", {"T8110A/sn=GADGET1"}, [](Exchanges& x) {
                         ASSERT_TRUE(x.open("USB0::0x2F7A::0x0E5A::GADGET1::INSTR", 2000));
                         ASSERT_EQ(x.write("READ?\n"), VI_SUCCESS);
                         std::string reply;
                         // Reading 4 bytes leaves the rest of the reading unread. The new message
                         // below must discard it, so the next read gets only the identification.
                         EXPECT_EQ(x.read(reply, 4), VI_SUCCESS_MAX_CNT);
                         ASSERT_EQ(x.write("*IDN?\n"), VI_SUCCESS);
                         EXPECT_EQ(x.read(reply), VI_SUCCESS);
                         EXPECT_EQ(reply, kIdentification);
                         EXPECT_EQ(x.bench.seen(0).clears, 0);
                     }});
    cases.push_back(
        {"a write the instrument never takes is aborted, or cleared when the instrument refuses the "
         "abort, and the next one is taken",
         {"T8110A/sn=GADGET1", "T8110A/sn=GADGET2/abort-out-fail"},
         [](Exchanges& x) {
             // The first instrument aborts the write it held off; the second never saw it and
             // answers the abort with a failure, so the device is cleared.
             const char* serials[] = {"GADGET1", "GADGET2"};
             // The expected clear count for each meter: zero where the abort succeeds, one where
             // the meter refuses it.
             const int clears[] = {0, 1};
             for (std::size_t i = 0; i < 2; ++i) {
                 SCOPED_TRACE(serials[i]);
                 ASSERT_TRUE(x.open(resource(serials[i]), 1000));
                 ASSERT_EQ(x.write("*CLS\n"), VI_SUCCESS);
                 // From here on the meter's driver holds back the next Bulk-OUT write, so the
                 // meter never takes it.
                 x.bench.holdBulkOut(i);
                 // The held write ends with a time-out after at least the session's 1 s, followed
                 // by one Bulk-OUT abort.
                 EXPECT_EQ(x.write("*IDN?\n"), VI_ERROR_TMO);
                 EXPECT_GE(x.elapsedMicros(), 1'000'000);
                 Seen seen = x.bench.seen(i);
                 EXPECT_EQ(seen.bulkOutAborts, 1);
                 EXPECT_EQ(seen.clears, clears[i]);
                 ASSERT_EQ(x.write("*IDN?\n"), VI_SUCCESS);
                 std::string reply;
                 EXPECT_EQ(x.read(reply), VI_SUCCESS);
                 EXPECT_EQ(reply, std::string("Tessivo,T8110A,") + serials[i] + ",2.04\n");
                 seen = x.bench.seen(i);
                 // The held *IDN? never reached the meter: it lists only the *CLS and the *IDN?
                 // sent after the abort.
                 EXPECT_EQ(seen.messages, (std::vector<std::string>{"*CLS\n", "*IDN?\n"}));
                 EXPECT_EQ(seen.clears, clears[i]);
             }
         }});
    cases.push_back({"a reply the instrument sends in transfers of its own is read whole",
                     {"T8110A/sn=GADGET1/chunk=64"},
                     [](Exchanges& x) {
                         ASSERT_TRUE(x.open(resource("GADGET1"), 2000));
                         // Twenty quick readings give a reply long enough to span several 64-byte
                         // transfers.
                         ASSERT_EQ(x.write("VOLT:DC:NPLC 0.02;:SAMP:COUN 20\n"), VI_SUCCESS);
                         ASSERT_EQ(x.write("READ?\n"), VI_SUCCESS);
                         std::string reply;
                         EXPECT_EQ(x.read(reply, 4096), VI_SUCCESS);
                         EXPECT_EQ(std::count(reply.begin(), reply.end(), ','), 19);
                         const Seen seen = x.bench.seen(0);
                         // The reply is over 4 × 64 bytes, so at least five transfers of at most
                         // 64 bytes are needed.
                         EXPECT_GE(seen.replies.size(), 5u);
                         std::string sent;
                         for (const Seen::Reply& transfer : seen.replies) {
                             EXPECT_LE(transfer.bytes.size(), 64u);
                             sent += transfer.bytes;
                         }
                         // The transfers the meter sent, joined in order, must be exactly the
                         // bytes VISA returned: none lost, repeated or reordered.
                         EXPECT_EQ(sent, reply);
                         EXPECT_EQ(seen.clears, 0);
                     }});
    cases.push_back({"on an interface without the status byte a read that times out clears the device, and "
                     "the next reading is right",
                     {"T8110A/sn=GADGET1/nostb"},
                     [](Exchanges& x) {
                         // The timed-out read must clear the device itself, since no status byte
                         // is available to show that the reading is still on its way.
                         ASSERT_TRUE(x.open(resource("GADGET1"), 1000));
                         ASSERT_EQ(x.write("CONF:VOLT:AC;:DET:BAND 3\n"), VI_SUCCESS);
                         ASSERT_EQ(x.write("READ?\n"), VI_SUCCESS);
                         std::string reply;
                         expectTimeOut(x, x.read(reply), 1000);
                         EXPECT_EQ(x.bench.seen(0).clears, 1);
                         // The 200 Hz bandwidth makes the next reading quick enough to arrive
                         // within the 1 s time-out.
                         ASSERT_EQ(x.write("DET:BAND 200\n"), VI_SUCCESS);
                         ASSERT_EQ(x.write("READ?\n"), VI_SUCCESS);
                         EXPECT_EQ(x.read(reply), VI_SUCCESS);
                         expectOneReading(reply);
                         const Seen seen = x.bench.seen(0);
                         EXPECT_EQ(seen.clears, 1);
                         EXPECT_EQ(seen.statusByteRequests, 0);
                         // Only one reply went out: the 3 Hz reading was dropped by the clear and
                         // never sent, and the only status byte requests are none.
                         ASSERT_EQ(seen.replies.size(), 1u);
                         EXPECT_EQ(seen.replies[0].bytes, reply);
                     }});
    cases.push_back(
        {"a status byte request that fails once is asked again, also when the others are answered "
         "late, and the reading is collected",
         {"T8110A/sn=GADGET1/stb-fail=1", "T8110A/sn=GADGET2/stb-fail=3/stb-late=50"},
         [](Exchanges& x) {
             // The first request comes as the connection starts, the third as it reads.
             const char* serials[] = {"GADGET1", "GADGET2"};
             for (std::size_t i = 0; i < 2; ++i) {
                 SCOPED_TRACE(serials[i]);
                 // A 2 s time-out leaves room for the failed requests to be asked again within the
                 // read.
                 ASSERT_TRUE(x.open(resource(serials[i]), 2000));
                 ASSERT_EQ(x.write("READ?\n"), VI_SUCCESS);
                 std::string reading;
                 EXPECT_EQ(x.read(reading), VI_SUCCESS);
                 expectOneReading(reading);
                 const Seen seen = x.bench.seen(i);
                 // At least three requests: the failed ones plus the one that was answered,
                 // counted across opening and reading.
                 EXPECT_GE(seen.statusByteRequests, 3);
                 EXPECT_EQ(seen.clears, 0);
             }
         }});
    cases.push_back({"a reply that starts 300 ms after the status byte shows it is collected within a 2 s "
                     "time-out",
                     {"T8110A/sn=GADGET1/start=300"},
                     [](Exchanges& x) {
                         ASSERT_TRUE(x.open(resource("GADGET1"), 2000));
                         // Both exchanges are checked, so the delay must be waited out each time,
                         // not just on the first reply.
                         for (int n = 0; n < 2; ++n) {
                             ASSERT_EQ(x.write("*IDN?\n"), VI_SUCCESS);
                             std::string reply;
                             EXPECT_EQ(x.read(reply), VI_SUCCESS);
                             EXPECT_EQ(reply, kIdentification);
                             // Each read lasted at least the 300 ms before its reply started, so
                             // it waited for it.
                             EXPECT_GE(x.elapsedMicros(), 300'000);
                         }
                         EXPECT_EQ(x.bench.seen(0).clears, 0);
                     }});
    cases.push_back(
        {"a clear the instrument reports pending a few times is done, and the next exchange is right",
         {"T8110A/sn=GADGET1/clear-pending=3"},
         [](Exchanges& x) {
             ASSERT_TRUE(x.open(resource("GADGET1"), 2000));
             // READ? starts a reading that the clear below discards.
             ASSERT_EQ(x.write("READ?\n"), VI_SUCCESS);
             EXPECT_EQ(x.clear(), VI_SUCCESS);
             ASSERT_EQ(x.write("*IDN?\n"), VI_SUCCESS);
             std::string reply;
             EXPECT_EQ(x.read(reply), VI_SUCCESS);
             EXPECT_EQ(reply, kIdentification);
             const Seen seen = x.bench.seen(0);
             EXPECT_EQ(seen.clears, 1);
             // Only the identification reply was sent, so the reading READ? started never went out
             // on Bulk-IN.
             ASSERT_EQ(seen.replies.size(), 1u); // the reading went with the clear
             EXPECT_EQ(seen.replies[0].bytes, kIdentification);
         }});
    cases.push_back(
        {"a read that times out before its reply starts clears the device, which drains the reply "
         "off Bulk-IN; the next exchange is right",
         {"T8110A/sn=GADGET1/start=500/clear-drain"},
         [](Exchanges& x) {
             // A 100 ms time-out against a reply that starts 500 ms after it is due.
             ASSERT_TRUE(x.open(resource("GADGET1"), 100));
             ASSERT_EQ(x.write("*IDN?\n"), VI_SUCCESS);
             std::string reply;
             EXPECT_EQ(x.read(reply), VI_ERROR_TMO);
             Seen seen = x.bench.seen(0);
             EXPECT_EQ(seen.clears, 1);
             // The clear drained the first reply off Bulk-IN, which counts as a transfer sent, so
             // the second *IDN? gets a reply of its own.
             EXPECT_EQ(seen.replies.size(), 1u); // drained
             x.setTimeout(2000);
             ASSERT_EQ(x.write("*IDN?\n"), VI_SUCCESS);
             EXPECT_EQ(x.read(reply), VI_SUCCESS);
             EXPECT_EQ(reply, kIdentification);
             seen = x.bench.seen(0);
             EXPECT_EQ(seen.clears, 1);
             // Two replies in all: the drained one and the one just read.
             EXPECT_EQ(seen.replies.size(), 2u);
         }});
    cases.push_back({"transfers that end on a full packet, a zero-length packet after each, are read whole",
                     {"T8110A/sn=GADGET1/chunk=500/zlp", "T8110A/sn=GADGET2/chunk=4084/zlp"},
                     [](Exchanges& x) {
                         // 512 bytes a transfer, a full packet; 4096, the driver's first buffer.
                         const char* serials[] = {"GADGET1", "GADGET2"};
                         // The expected size of the first transfer of each meter, the chunk its
                         // item sets.
                         const std::size_t chunks[] = {500, 4084};
                         for (std::size_t i = 0; i < 2; ++i) {
                             SCOPED_TRACE(serials[i]);
                             ASSERT_TRUE(x.open(resource(serials[i]), 5000));
                             ASSERT_EQ(x.write("VOLT:DC:NPLC 0.02;:SAMP:COUN 400\n"), VI_SUCCESS);
                             ASSERT_EQ(x.write("READ?\n"), VI_SUCCESS);
                             std::string reply;
                             EXPECT_EQ(x.read(reply, 16384), VI_SUCCESS);
                             EXPECT_EQ(std::count(reply.begin(), reply.end(), ','), 399);
                             EXPECT_EQ(lastByte(reply), "\n");
                             const Seen seen = x.bench.seen(i);
                             ASSERT_GE(seen.replies.size(), 2u);
                             // The first transfer has the full chunk size. The zero-length packet
                             // after it must not cut the reply short.
                             EXPECT_EQ(seen.replies[0].bytes.size(), chunks[i]);
                             EXPECT_EQ(seen.clears, 0);
                         }
                     }});
    cases.push_back(
        {"a status byte that is never answered or stalled when the connection starts is not waited "
         "on: each reading is asked for at once",
         {"T8110A/sn=GADGET1/stb-never=1+", "T8110A/sn=GADGET2/stb-stall=1+"},
         [](Exchanges& x) {
             // Both meters fail the status byte from the first request on, one by never answering
             // and one by stalling.
             const char* serials[] = {"GADGET1", "GADGET2"};
             for (std::size_t i = 0; i < 2; ++i) {
                 SCOPED_TRACE(serials[i]);
                 expectReadingsAskedForAtOnce(x, i, serials[i]);
             }
         }});
    cases.push_back(
        {"once the status byte's notifications stop coming, a read that finds no reply ends near its "
         "time-out",
         {"T8110A/sn=GADGET1/silent=1/stb-never=3+"},
         [](Exchanges& x) {
             ASSERT_TRUE(x.open(resource("GADGET1"), 1000));
             ASSERT_EQ(x.write("*IDN?\n"), VI_SUCCESS);
             std::string reply;
             // The looks at the status byte run out without an answer, and the reply is asked for
             // anyway.
             EXPECT_EQ(x.read(reply), VI_SUCCESS); // asked for once the looks ran out
             EXPECT_EQ(reply, kIdentification);
             ASSERT_EQ(x.write("*IDN?\n"), VI_SUCCESS);
             // The second *IDN? is not answered, so this read times out near its 1 s time-out
             // without waiting longer on looks that never end.
             expectTimeOut(x, x.read(reply), 1000);
             EXPECT_EQ(reply, "");
         }});
    cases.push_back(
        {"a status byte answered once of the requests the connection starts with is not waited on: "
         "each reading is asked for at once",
         {"T8110A/sn=GADGET1/stb-fail=2+"},
         [](Exchanges& x) {
             // One answer cannot tell a driver that writes the byte from one that does not.
             expectReadingsAskedForAtOnce(x, 0, "GADGET1");
         }});
    // Each notification answers a look after its own, with the status byte of its own time: the
    // connection's check at its start sees looks run out before an answer comes, and the first
    // looks after a quick reply show it still waiting. The guest runs two of the rows: 220 ms, about
    // two of the driver's waits, and 450 ms, more than four.
    const struct {
        // Case name, shown in reports.
        const char* name;
        // The single instrument item the case attaches.
        const char* item;
        // Passed on as the case's trailing field. It is true for the 220 ms and 450 ms rows.
        bool overTheKernel;
    } lateNotifications[] = {
        {"status byte notifications 150 ms late lose no reading: a slow reading after a quick reply "
         "is collected, with no clear",
         "T8110A/sn=GADGET1/stb-late=150", false},
        {"status byte notifications 220 ms late lose no reading: a slow reading after a quick reply "
         "is collected, with no clear",
         "T8110A/sn=GADGET1/stb-late=220", true},
        {"status byte notifications 300 ms late lose no reading: a slow reading after a quick reply "
         "is collected, with no clear",
         "T8110A/sn=GADGET1/stb-late=300", false},
        {"status byte notifications 450 ms late lose no reading: a slow reading after a quick reply "
         "is collected, with no clear",
         "T8110A/sn=GADGET1/stb-late=450", true},
    };
    // Every row runs the same body. Only the name, item and flag differ, so the lambda captures
    // nothing.
    for (const auto& late : lateNotifications)
        cases.push_back({late.name,
                         {late.item},
                         [](Exchanges& x) {
                             ASSERT_TRUE(x.open(resource("GADGET1"), 2000));
                             ASSERT_EQ(x.write("*IDN?\n"), VI_SUCCESS);
                             std::string reply;
                             EXPECT_EQ(x.read(reply), VI_SUCCESS);
                             EXPECT_EQ(reply, kIdentification);
                             std::string reading;
                             // A DC reading over 100 power line cycles takes about 2 s, so it is
                             // read with 1 s time-outs after the quick reply.
                             expectSlowReadingCollected(x, kDcOver100Cycles, reading);
                             const Seen seen = x.bench.seen(0);
                             EXPECT_EQ(seen.clears, 0);
                             // Exactly two replies went out, the identification and the reading,
                             // so nothing was resent or dropped by a clear.
                             ASSERT_EQ(seen.replies.size(), 2u);
                             EXPECT_EQ(seen.replies[1].bytes, reading);
                         },
                         late.overTheKernel});
    // Connections one after another to an interface whose status byte notifications come late:
    // the notifications of one connection's last looks, which found its readings waiting, answer
    // the next connection's looks. Taken for that connection's own looks, such a MAV after its
    // quick reply was read would make it ask for readings not made yet, time out with the request
    // under way and clear them away. The guest runs the rows of ten connections back to back (a
    // connection takes it 6 to 7 s).
    const struct {
        const char* name;
        const char* item;
        // Pauses in milliseconds between connections. Their count plus one is the number of
        // connections, so nine zeros give ten.
        std::vector<int> pausesMillis;
        bool overTheKernel;
    } connectionsInTurn[] = {
        {"status byte notifications 260 ms late: ten connections back to back each collect their "
         "slow readings, with no clear",
         "T8110A/sn=GADGET1/stb-late=260",
         {0, 0, 0, 0, 0, 0, 0, 0, 0},
         true},
        {"status byte notifications 520 ms late: ten connections back to back and one 300 ms after "
         "each collect their slow readings, with no clear",
         "T8110A/sn=GADGET1/stb-late=520",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 300},
         true},
        {"status byte notifications 150 ms late: connections after pauses collect their slow "
         "readings, with no clear",
         "T8110A/sn=GADGET1/stb-late=150",
         {0, 100, 150, 300, 600, 1500},
         false},
        {"status byte notifications 260 ms late: connections after pauses collect their slow "
         "readings, with no clear",
         "T8110A/sn=GADGET1/stb-late=260",
         {100, 150, 300, 600, 1500},
         false},
        {"status byte notifications 520 ms late: connections after pauses collect their slow "
         "readings, with no clear",
         "T8110A/sn=GADGET1/stb-late=520",
         {100, 150, 450, 600, 1500},
         false},
        {"status byte notifications 1 s late: connections back to back and after pauses collect "
         "their slow readings, with no clear",
         "T8110A/sn=GADGET1/stb-late=1000",
         {0, 0, 300, 1000, 2000},
         false},
    };
    // The pauses are copied into the lambda, so the body still has them after the local table is
    // gone.
    for (const auto& turn : connectionsInTurn)
        cases.push_back({turn.name,
                         {turn.item},
                         [pauses = turn.pausesMillis](Exchanges& x) {
                             expectEveryConnectionCollectsItsReadings(x, pauses);
                         },
                         turn.overTheKernel});
    cases.push_back(
        {"a lost status byte notification costs the read whose look it was: each quick reply after "
         "it is had with a few looks at the status byte",
         {"T8110A/sn=GADGET1/stb-never=3"},
         [](Exchanges& x) {
             // The connection's check asks twice; the first read's first look is never answered.
             // Each later reply takes two looks (the first answer counts for the look before it),
             // a loaded machine a look or two more; a connection that waited out how late the lost
             // notification seemed to come would take a dozen and more.
             constexpr int kMostLooks = 4;
             // The open runs the connection's check, which asks twice. The third request is the
             // first look of the first read and is never answered.
             ASSERT_TRUE(x.open(resource("GADGET1"), 2000));
             for (int n = 0; n < 9; ++n) {
                 SCOPED_TRACE(n);
                 ASSERT_EQ(x.write("*IDN?\n"), VI_SUCCESS);
                 const int asked = x.bench.seen(0).statusByteRequests;
                 std::string reply;
                 EXPECT_EQ(x.read(reply), VI_SUCCESS);
                 EXPECT_EQ(reply, kIdentification);
                 // Looks are the status byte requests made during this read alone: the count after
                 // the read minus the count before it.
                 const int looks = x.bench.seen(0).statusByteRequests - asked;
                 if (n == 0)
                     EXPECT_GE(looks, 2);
                 else
                     EXPECT_LE(looks, kMostLooks);
             }
             EXPECT_EQ(x.bench.seen(0).clears, 0);
         }});
    return cases;
}

// A simulated meter on the far side of the stand-in driver; its interface sends at most `chunk`
// bytes a transfer (0: as many as asked for).
class MeterInstrument : public usbtmcmodel::Instrument {
public:
    // The meter is shared with the bench, which keeps its transcript. A chunk of 0 leaves transfer
    // sizes to the driver.
    MeterInstrument(std::shared_ptr<sim::Multimeter> meter, std::size_t chunk)
        : m_meter(std::move(meter)), m_chunk(chunk) {}
    // Time is the meter's clock, the one the bench pauses and the Exchanges times against.
    std::int64_t nowMicros() const override { return m_meter->clock()->nowMicros(); }
    void advance(std::int64_t micros) override { m_meter->clock()->advance(micros); }
    void receive(std::string_view message) override { m_meter->write(message); }
    // −1 means there is no reply to wait for, either because the meter is lost or because it has
    // nothing to send. Otherwise it returns the microseconds until a reply is ready.
    std::int64_t replyDue() const override {
        if (m_meter->lost() || !m_meter->hasPendingOutput())
            return -1;
        return m_meter->replyWaitMicros();
    }
    // The request is capped at the chunk: asking for 4096 bytes with chunk 64 takes 64. Any
    // outcome other than Data also sets end, so the driver stops asking for this reply.
    std::string send(std::size_t maxBytes, bool& end) override {
        std::string out;
        if (m_meter->read(m_chunk > 0 ? std::min(maxBytes, m_chunk) : maxBytes, out, end) !=
            sim::ReadOutcome::Data)
            end = true;
        return out;
    }
    // Forwards the device clear to the meter, which drops whatever it was making or holding.
    void clear() override { m_meter->clear(); }

private:
    // The simulated meter that takes messages and sends replies.
    std::shared_ptr<sim::Multimeter> m_meter;
    // Upper bound on the bytes of one transfer, or 0 for no bound.
    std::size_t m_chunk;
};

// The stand-in driver's rules for what the kernel's driver makes of an interface that behaves
// so.
usbtmcmodel::Rules rulesFor(const usbgadget::InterfaceBehaviour& b) {
    // Fields not set below keep their default values.
    usbtmcmodel::Rules rules;
    // The driver packs GET_CAPABILITIES' bytes 14 and 15 as (byte 14 & 7) | (byte 15 & 15) << 4:
    // a USB488.2 interface with TRIGGER, SCPI and SR1, or none of it.
    rules.usb488Capabilities = b.statusByte ? 0x05 | 0xC0 : 0;
    rules.statusByte = b.statusByte;
    // Each fault becomes the errno value the status byte request fails with. None leaves the error
    // unset.
    switch (b.statusByteFault) {
    case usbgadget::StatusByteFault::None:
        break;
    case usbgadget::StatusByteFault::Fail:
        rules.statusByteError = EIO;
        break;
    case usbgadget::StatusByteFault::Never:
        rules.statusByteError = ETIMEDOUT;
        break;
    case usbgadget::StatusByteFault::Stall:
        rules.statusByteError = EPIPE;
        break;
    }
    rules.statusByteErrorFrom = b.statusByteFaultFrom;
    // A fault marked as ongoing repeats for every request from statusByteErrorFrom on. Otherwise
    // it hits only one request.
    rules.statusByteErrorOnce = !b.statusByteFaultOnwards;
    // Milliseconds are widened to 64 bits before being scaled to microseconds: 450 ms becomes
    // 450,000 µs.
    rules.statusByteLateMicros = std::int64_t{b.statusByteLateMillis} * 1000;
    rules.replyStartMicros = std::int64_t{b.replyStartMillis} * 1000;
    rules.clearPending = b.clearPending;
    rules.clearDrains = b.clearDrains;
    // An interface whose abort fails makes the driver's Bulk-OUT abort depend on a header the
    // meter never saw.
    rules.abortOutNeedsHeader = b.abortOutFails;
    return rules;
}

// Formats an ID as four zero-padded lowercase hex digits, for example 0x1a as "001a", the form
// written into the sysfs entries. Eight chars hold the four digits and the terminator.
std::string hex4(std::uint16_t id) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(id));
    return text;
}

// Builds simulated meters, model drivers and VISA backends for a case's items and answers Seen
// from their records.
class StandInBench : public UsbBench {
public:
    // Every item is split into an instrument description and a behaviour. behaviours[i] is paired
    // with the bench's attachment i, so the bench must keep the order of the items.
    void attach(const std::vector<std::string>& items) override {
        std::string description;
        std::vector<usbgadget::InterfaceBehaviour> behaviours;
        for (const std::string& item : items) {
            std::string instrument, error;
            behaviours.emplace_back();
            // The ASSERT returns only from attach. runExchangeCase checks HasFatalFailure
            // afterwards to skip the case.
            ASSERT_TRUE(usbgadget::splitItem(item, instrument, behaviours.back(), error)) << error;
            // The descriptions are joined with commas into one bench description, for example
            // "A,B" from two items.
            description += (description.empty() ? "" : ",") + instrument;
        }
        std::string error;
        m_bench = sim::Bench::fromDescription(description, &error);
        ASSERT_TRUE(m_bench) << error;
        const std::string sysfs = m_root.Path().toStdString() + "/sys";
        const std::string dev = m_root.Path().toStdString() + "/dev";
        for (std::size_t i = 0; i < m_bench->attachments().size(); ++i) {
            const sim::Attachment& a = m_bench->attachments()[i];
            auto driver = std::make_shared<usbtmcmodel::Driver>();
            driver->instrument = std::make_shared<MeterInstrument>(a.meter, behaviours[i].chunk);
            driver->rules = rulesFor(behaviours[i]);
            m_drivers.push_back(driver);
            const std::string serial = a.meter->serial();
            // Device i gets bus path "1-(i+1)" and, in the backend below, the node usbtmc<i>, so
            // index i names one meter throughout.
            usbtmcmodel::addSysfsDevice(sysfs, static_cast<int>(i), "1-" + std::to_string(i + 1),
                                        hex4(a.port.vendorId), hex4(a.port.productId), &serial);
        }
        auto drivers = m_drivers;
        // The factory captures sysfs, dev and drivers by value. It holds its own shared pointers
        // to the same drivers, so holdBulkOut's change to a driver reaches the files it opens.
        visa::installBackends([=] {
            visa::Backends backends;
            backends.push_back(std::make_unique<visa::UsbtmcBackend>(
                sysfs, dev, [=](const std::string& path, int& error) -> std::unique_ptr<visa::UsbtmcFile> {
                    for (std::size_t i = 0; i < drivers.size(); ++i)
                        if (path == dev + "/usbtmc" + std::to_string(i))
                            return std::make_unique<usbtmcmodel::File>(drivers[i]);
                    error = ENOENT;
                    return nullptr;
                }));
            return backends;
        });
    }
    // at() throws std::out_of_range for an index with no driver. The hold takes effect on the
    // driver's next Bulk-OUT write.
    void holdBulkOut(std::size_t i) override { m_drivers.at(i)->rules.holdsBulkOut = true; }
    Seen seen(std::size_t i) override {
        Seen s;
        s.messages = m_bench->meter(i)->writes();
        std::string last;
        // Each reply is paired with the latest write before it in the transcript. A read before
        // any write is paired with an empty string.
        for (const sim::TranscriptEntry& e : m_bench->meter(i)->transcript()) {
            if (e.kind == sim::TranscriptEntry::Write)
                last = e.bytes;
            else if (e.kind == sim::TranscriptEntry::Read)
                s.replies.push_back({last, e.bytes});
        }
        // Clears and aborts are counted from the ioctls the driver was asked for, not from the
        // meter's side.
        s.clears = static_cast<int>(m_drivers.at(i)->asked(USBTMC_IOCTL_CLEAR));
        s.bulkOutAborts = static_cast<int>(m_drivers.at(i)->asked(USBTMC_IOCTL_ABORT_BULK_OUT));
        s.bulkInAborts = static_cast<int>(m_drivers.at(i)->asked(USBTMC_IOCTL_ABORT_BULK_IN));
        s.statusByteRequests = m_drivers.at(i)->statusByteRequests;
        return s;
    }
    // The bench's clock. The meters use the same one, so times from it match the time the meters
    // see.
    std::int64_t nowMicros() override { return m_bench->clock()->nowMicros(); }
    void pause(std::int64_t micros) override { m_bench->clock()->advance(micros); }

private:
    // Root of the sys and dev trees the backend reads.
    TempFolder m_root;
    std::shared_ptr<sim::Bench> m_bench;
    // One driver per attachment, in attachment order, shared with the installed backend.
    std::vector<std::shared_ptr<usbtmcmodel::Driver>> m_drivers;
};

} // namespace

Exchanges::Exchanges(UsbBench& b) : bench(b) {
    // Every Exchanges has its own resource manager, used by find and open.
    EXPECT_EQ(viOpenDefaultRM(&m_manager), VI_SUCCESS);
}

Exchanges::~Exchanges() {
    // Under VISA, closing a resource manager also closes the sessions opened through it.
    viClose(m_manager);
}

std::vector<std::string> Exchanges::find(const char* pattern) {
    std::vector<std::string> found;
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    ViChar name[VI_FIND_BUFLEN] = {};
    // viFindRsrc returns the first match in name and the total in count. A failed search gives an
    // empty list.
    if (viFindRsrc(m_manager, pattern, &list, &count, name) != VI_SUCCESS)
        return found;
    found.push_back(name);
    while (viFindNext(list, name) == VI_SUCCESS)
        found.push_back(name);
    viClose(list);
    // The names collected must match the count viFindRsrc reported.
    EXPECT_EQ(found.size(), count);
    return found;
}

void Exchanges::close() {
    if (m_session != VI_NULL)
        viClose(m_session);
    // VI_NULL marks that no session is open, so close is harmless when called twice.
    m_session = VI_NULL;
}

bool Exchanges::open(const std::string& resource, ViUInt32 timeout) {
    // Any earlier session is closed first, so at most one session is open and every later call
    // uses the new one.
    close();
    if (viOpen(m_manager, resource.c_str(), VI_NULL, VI_NULL, &m_session) != VI_SUCCESS)
        return false;
    // The time-out is in milliseconds. A failure to set it makes open return false, even though
    // the session stays open.
    return viSetAttribute(m_session, VI_ATTR_TMO_VALUE, timeout) == VI_SUCCESS;
}

ViStatus Exchanges::write(const std::string& message) {
    const std::int64_t start = bench.nowMicros();
    ViUInt32 written = 0;
    // The time spent is recorded whether the write succeeds or not, so elapsedMicros after a
    // timed-out write gives how long it blocked.
    const ViStatus status = viWrite(m_session, reinterpret_cast<ViConstBuf>(message.data()),
                                    static_cast<ViUInt32>(message.size()), &written);
    m_elapsed = bench.nowMicros() - start;
    if (status == VI_SUCCESS) {
        // A successful write must have sent every byte of the message.
        EXPECT_EQ(written, message.size());
    }
    return status;
}

ViStatus Exchanges::read(std::string& reply, std::size_t count) {
    // A buffer of count bytes, so a reply longer than count comes in parts that end with
    // VI_SUCCESS_MAX_CNT.
    std::vector<ViByte> buffer(count);
    ViUInt32 got = 0;
    const std::int64_t start = bench.nowMicros();
    const ViStatus status = viRead(m_session, buffer.data(), static_cast<ViUInt32>(count), &got);
    m_elapsed = bench.nowMicros() - start;
    EXPECT_LE(got, count);
    // The reply takes the bytes read, capped at count, and replaces what was there. A read with no
    // data leaves it empty.
    reply.assign(reinterpret_cast<const char*>(buffer.data()), std::min<std::size_t>(got, count));
    return status;
}

void Exchanges::setTimeout(ViUInt32 timeout) {
    // A failure is recorded without stopping the case, unlike an ASSERT.
    EXPECT_EQ(viSetAttribute(m_session, VI_ATTR_TMO_VALUE, timeout), VI_SUCCESS);
}

ViStatus Exchanges::clear() {
    const std::int64_t start = bench.nowMicros();
    // The clear is timed like a read or write, so elapsedMicros covers it too.
    const ViStatus status = viClear(m_session);
    m_elapsed = bench.nowMicros() - start;
    return status;
}

const std::vector<ExchangeCase>& exchangeCases() {
    // Built once on first use and shared by every caller.
    static const std::vector<ExchangeCase> cases = makeCases();
    return cases;
}

void runExchangeCase(const ExchangeCase& c, UsbBench& bench) {
    bench.attach(c.instruments);
    // A fatal failure inside attach, such as an item that does not parse, leaves no usable bench,
    // so the case body is skipped.
    if (::testing::Test::HasFatalFailure())
        return;
    // The Exchanges is built after attach, so its resource manager sees the backends that attach
    // installed.
    Exchanges x(bench);
    c.run(x);
}

std::unique_ptr<UsbBench> makeStandInBench() {
    // Each call gives a new bench with its own temporary folder and no meters until attach is
    // called.
    return std::make_unique<StandInBench>();
}

} // namespace usbexchanges
