// The USBTMC backend's I/O over a stand-in for the kernel driver that keeps the driver's rules
// (tests/support/usbtmc_driver_model.h): one request per read() under its own bTag, late replies
// dropped, aborts aimed by the driver's tags, the status byte's MAV, -ETIMEDOUT at the time-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <linux/usb/tmc.h>
#include <sys/ioctl.h>

#include "tests/support/temp_folder.h"
#include "tests/support/usbtmc_driver_model.h"
#include "visa/usbtmc_backend.h"

namespace {

using usbtmcmodel::Rules;

// Rules of an interface without the USB488 status byte: a USBTMC interface, or a USB488 one
// that is no IEEE 488.2 interface.
Rules withoutStatusByte() {
    Rules rules;
    rules.usb488Capabilities = 0x80;
    rules.statusByte = false;
    return rules;
}

// One connection over the stand-in driver and a scripted instrument.
struct Bus {
    std::shared_ptr<usbtmcmodel::ScriptedInstrument> instrument =
        std::make_shared<usbtmcmodel::ScriptedInstrument>();
    std::shared_ptr<usbtmcmodel::Driver> driver = std::make_shared<usbtmcmodel::Driver>();
    std::unique_ptr<visa::Connection> connection;
    usbtmcmodel::File* file = nullptr; // the connection's

    explicit Bus(const Rules& rules = {}, ViUInt32 timeout = 1000) {
        driver->instrument = instrument;
        driver->rules = rules;
        connect(timeout);
    }

    // A new connection over the same driver and instrument.
    void connect(ViUInt32 timeout = 1000) {
        auto opened = std::make_unique<usbtmcmodel::File>(driver);
        file = opened.get();
        connection = visa::UsbtmcBackend::connect(std::move(opened), 0);
        connection->setTimeout(timeout);
        driver->ioctls.clear();
    }

    ViStatus write(const std::string& message) {
        std::size_t written = 0;
        return connection->write(reinterpret_cast<const ViByte*>(message.data()), message.size(), written);
    }
    ViStatus read(std::string& reply, std::size_t bufferSize = 64) {
        std::vector<ViByte> buffer(bufferSize);
        std::size_t got = 99;
        const ViStatus status = connection->read(buffer.data(), buffer.size(), got);
        EXPECT_LE(got, buffer.size());
        reply.assign(reinterpret_cast<const char*>(buffer.data()), got);
        return status;
    }
    // The instrument answers the next query with `reply`, `micros` after it.
    void answer(const std::string& reply, std::int64_t micros = 0) {
        instrument->answers.push_back({reply, micros});
    }
};

// USB instruments at places of a sysfs tree of the test's own, reached through the backend, each
// behind a stand-in driver of its own. Plugging an instrument in at a place puts a new device
// there: a driver and instrument of its own, under the device number given.
struct UsbPlaces {
    TempFolder folder;
    std::string root = folder.Path().toStdString();
    std::vector<std::shared_ptr<usbtmcmodel::Driver>> drivers; // by minor number
    visa::UsbtmcBackend backend{
        root, root + "/dev",
        [this](const std::string& path, int& error) -> std::unique_ptr<visa::UsbtmcFile> {
            for (std::size_t i = 0; i < drivers.size(); ++i)
                if (drivers[i] && path == root + "/dev/usbtmc" + std::to_string(i))
                    return std::make_unique<usbtmcmodel::File>(drivers[i]);
            error = ENOENT;
            return nullptr;
        }};

    void plug(std::size_t minor, const std::string& serial, int deviceNumber, const Rules& rules) {
        auto driver = std::make_shared<usbtmcmodel::Driver>();
        driver->instrument = std::make_shared<usbtmcmodel::ScriptedInstrument>();
        driver->instrument->advance(now()); // the places share one time
        driver->rules = rules;
        drivers.resize(std::max(drivers.size(), minor + 1));
        drivers[minor] = driver;
        usbtmcmodel::addSysfsDevice(root, static_cast<int>(minor), "1-" + std::to_string(minor + 1), "2f7a",
                                    "0e5a", &serial, "00", deviceNumber);
    }
    void unplug(std::size_t minor) {
        std::filesystem::remove_all(root + "/class/usbmisc/usbtmc" + std::to_string(minor));
        drivers.at(minor).reset();
    }
    std::int64_t now() const {
        std::int64_t latest = 0;
        for (const auto& d : drivers)
            if (d)
                latest = std::max(latest, d->instrument->nowMicros());
        return latest;
    }
    // Lets time pass at every place.
    void pause(std::int64_t micros) {
        const std::int64_t until = now() + micros;
        for (const auto& d : drivers)
            if (d)
                d->instrument->advance(until - d->instrument->nowMicros());
    }
    std::unique_ptr<visa::Connection> open(const std::string& serial, ViUInt32 timeout) {
        pause(0); // the instrument opened catches up with the others' time
        ViStatus status = VI_ERROR_RSRC_NFOUND;
        auto connection = backend.open("USB0::0x2F7A::0x0E5A::" + serial + "::INSTR", status);
        EXPECT_EQ(status, VI_SUCCESS) << serial;
        if (connection)
            connection->setTimeout(timeout);
        return connection;
    }
    // A quick reply through `connection` to the instrument at `minor`: the status byte requests
    // its read made.
    int quickReply(visa::Connection& connection, std::size_t minor, const std::string& reply) {
        usbtmcmodel::Driver& driver = *drivers.at(minor);
        static_cast<usbtmcmodel::ScriptedInstrument&>(*driver.instrument).answers.push_back({reply, 0});
        std::size_t written = 0;
        EXPECT_EQ(connection.write(reinterpret_cast<const ViByte*>("q?\n"), 3, written), VI_SUCCESS);
        const int before = driver.statusByteRequests;
        ViByte buffer[64];
        std::size_t got = 0;
        EXPECT_EQ(connection.read(buffer, sizeof buffer, got), VI_SUCCESS);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), got), reply);
        return driver.statusByteRequests - before;
    }
};

} // namespace

TEST(UsbtmcIo, ReadsAsTheDriverAnswers) {
    struct ReadCase {
        const char* name;
        Rules rules;
        std::size_t chunk; // the instrument's largest transfer
        std::string reply;
        std::size_t bufferSize;
        // expected
        ViStatus status;
        std::string bytes;
        std::vector<std::size_t> readSizes;
        std::string rest; // what the next read takes
    };
    Rules oldDriver;
    oldDriver.messageAttributes = false;
    const std::size_t whole = std::size_t(-1);
    const std::vector<ReadCase> cases = {
        {"a message in two transfers", {}, 2, "ABC\n", 64, VI_SUCCESS, "ABC\n", {64, 62}, ""},
        {"the buffer fills before EOM", {}, whole, "ABCDEF\n", 4, VI_SUCCESS_MAX_CNT, "ABCD", {4}, "EF\n"},
        {"EOM on the last byte of the buffer", {}, whole, "ABCD", 4, VI_SUCCESS, "ABCD", {4}, ""},
        {"no status byte", withoutStatusByte(), 2, "ABC\n", 64, VI_SUCCESS, "ABC\n", {64, 62}, ""},
        {"an old driver: a short read is the message",
         oldDriver,
         2,
         "AB\n",
         64,
         VI_SUCCESS,
         "AB\n",
         {64},
         ""},
        {"an old driver: a full buffer",
         oldDriver,
         whole,
         "ABCDEF\n",
         4,
         VI_SUCCESS_MAX_CNT,
         "ABCD",
         {4},
         "EF\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bus bus(c.rules);
        bus.instrument->chunk = c.chunk;
        bus.answer(c.reply);
        ASSERT_EQ(bus.write("q?\n"), VI_SUCCESS);
        std::string bytes;
        EXPECT_EQ(bus.read(bytes, c.bufferSize), c.status);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(bus.driver->readSizes, c.readSizes);
        if (!c.rest.empty()) {
            EXPECT_EQ(bus.read(bytes), VI_SUCCESS);
            EXPECT_EQ(bytes, c.rest);
        }
        EXPECT_TRUE(bus.driver->requests.empty());
        EXPECT_EQ(bus.driver->asked(USBTMC_IOCTL_CLEAR), 0u);
    }
}

// A reading that takes longer than the read's time-out (an AC reading at the slowest detector
// bandwidth, collected with 1 s reads). Waiting on the status byte, each read that finds no reply
// yet times out with no request left with the instrument, and a later read collects the reply.
// Without the status byte the timed-out request is cleared with the device, and the reply with
// it: nothing ever arrives.
TEST(UsbtmcIo, ATimeOutThenTheSameReplyIsCollected) {
    struct SlowCase {
        const char* name;
        Rules rules;
        int collectedAtRead; // 0: never
        std::size_t clears;
    };
    const std::vector<SlowCase> cases = {
        {"waiting on the status byte", {}, 7, 0},
        {"without the status byte", withoutStatusByte(), 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bus bus(c.rules, 1000);
        bus.answer("+1.0E+00\n", 7'000'000);
        ASSERT_EQ(bus.write("read?\n"), VI_SUCCESS);
        int collectedAt = 0;
        for (int n = 1; n <= 10 && collectedAt == 0; ++n) {
            SCOPED_TRACE(n);
            const std::int64_t before = bus.instrument->nowMicros();
            std::string reply;
            const ViStatus status = bus.read(reply);
            if (status == VI_SUCCESS) {
                EXPECT_EQ(reply, "+1.0E+00\n");
                collectedAt = n;
                continue;
            }
            ASSERT_EQ(status, VI_ERROR_TMO);
            EXPECT_EQ(bus.instrument->nowMicros() - before, 1'000'000); // the time-out, no more
            EXPECT_TRUE(bus.driver->requests.empty());
        }
        EXPECT_EQ(collectedAt, c.collectedAtRead);
        EXPECT_EQ(bus.driver->asked(USBTMC_IOCTL_CLEAR), c.clears);
        EXPECT_EQ(bus.driver->asked(USBTMC_IOCTL_ABORT_BULK_IN), 0u);
    }
}

// A read whose looks at the status byte are answered and show no reply waits its whole time-out,
// however long a look takes (its notification comes late, or the machine is busy): the last look
// has what is left, so the read ends at its time-out or one look after it, never before.
TEST(UsbtmcIo, AReadThatFindsNoReplyEndsAtItsTimeout) {
    for (const std::int64_t lateMicros : {0, 60'000, 90'000, 150'000}) {
        for (const ViUInt32 timeout : {1000u, 2000u}) {
            SCOPED_TRACE(std::to_string(lateMicros) + " us late, " + std::to_string(timeout) + " ms");
            Rules rules;
            rules.statusByteLateMicros = lateMicros;
            Bus bus(rules, timeout);
            bus.answer("1\n", 5'000'000);
            ASSERT_EQ(bus.write("q?\n"), VI_SUCCESS);
            const std::int64_t before = bus.instrument->nowMicros();
            std::string reply;
            EXPECT_EQ(bus.read(reply), VI_ERROR_TMO);
            const std::int64_t took = bus.instrument->nowMicros() - before;
            EXPECT_GE(took, std::int64_t{timeout} * 1000);
            EXPECT_LE(took, std::int64_t{timeout} * 1000 + 100'000);
            EXPECT_TRUE(bus.driver->requests.empty());
        }
    }
}

// A status byte notification later than the driver waits for it answers a later look, with the
// status byte of its own time: after a quick reply the next read's first looks may show MAV for
// the reply already read. Asking then would time out and cost a clear, which drops the slow
// reading under way; that reading is collected instead, with no clear, however late the
// notifications come within the time-out: at the connection's start too, where the looks of its
// check may all run out before the first answer comes. The reads that find no reading end at
// their time-out, not before, and the reading is collected by the first read that ends after the
// notification showing it comes.
TEST(UsbtmcIo, LateStatusByteNotificationsLoseNoReading) {
    struct LateCase {
        std::int64_t lateMicros;
        int collectedAt;
    };
    const std::vector<LateCase> cases = {
        {50'000, 4}, {150'000, 4}, {220'000, 4}, {250'000, 4}, {300'000, 4}, {450'000, 4}, {1'500'000, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lateMicros);
        Rules rules;
        rules.statusByteLateMicros = c.lateMicros;
        Bus bus(rules, 2000);
        bus.answer("1\n");
        ASSERT_EQ(bus.write("*idn?\n"), VI_SUCCESS);
        std::string reply;
        EXPECT_EQ(bus.read(reply), VI_SUCCESS);
        EXPECT_EQ(reply, "1\n");
        bus.answer("+1.0E+00\n", 7'000'000);
        ASSERT_EQ(bus.write("read?\n"), VI_SUCCESS);
        int collectedAt = 0;
        for (int n = 1; n <= 6 && collectedAt == 0; ++n) {
            SCOPED_TRACE(n);
            const std::int64_t before = bus.instrument->nowMicros();
            const ViStatus status = bus.read(reply);
            if (status == VI_SUCCESS) {
                EXPECT_EQ(reply, "+1.0E+00\n");
                collectedAt = n;
                continue;
            }
            ASSERT_EQ(status, VI_ERROR_TMO);
            EXPECT_GE(bus.instrument->nowMicros() - before, 2'000'000);
        }
        EXPECT_EQ(collectedAt, c.collectedAt);
        EXPECT_EQ(bus.driver->asked(USBTMC_IOCTL_CLEAR), 0u);
    }
}

// The status byte notifications still on their way are the device's, not the open file's: a
// connection opened at once after another to the same device counts the earlier one's looks as
// still due, so their answers, which show the earlier reply waiting, are not taken for its own: a
// slow reply asked for after a quick one is collected with no clear. No other device is taken for
// that one: the same place after a replug (a new device number) or another instrument there
// starts with nothing due, and the first answer to its quick reply counts for its own look.
TEST(UsbtmcIo, TheNotificationsStillDueAreCountedByTheNextConnectionToTheSameDevice) {
    struct NextCase {
        const char* name;
        bool replugged;
        const char* serial;
        int deviceNumber;
    };
    const std::vector<NextCase> cases = {
        {"the same device", false, "A1", 5},
        {"the same place after a replug", true, "A1", 6},
        {"another instrument at the same place and device number", true, "B2", 5},
    };
    Rules late;
    late.statusByteLateMicros = 520'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UsbPlaces places;
        places.plug(0, "A1", 5, late);
        const std::shared_ptr<usbtmcmodel::Driver> first = places.drivers[0];
        {
            auto connection = places.open("A1", 1200);
            ASSERT_TRUE(connection);
            places.quickReply(*connection, 0, "1\n");
        }
        // The first connection's notifications are still on their way.
        ASSERT_FALSE(first->notifications.empty());
        if (c.replugged)
            places.plug(0, c.serial, c.deviceNumber, Rules{});
        auto connection = places.open(c.serial, 1200);
        ASSERT_TRUE(connection);
        const int looks = places.quickReply(*connection, 0, "2\n");
        if (c.replugged) {
            EXPECT_EQ(looks, 1);
        }
        // A reply that takes 3 s, read with 1.2 s time-outs.
        usbtmcmodel::Driver& driver = *places.drivers[0];
        static_cast<usbtmcmodel::ScriptedInstrument&>(*driver.instrument)
            .answers.push_back({"3\n", 3'000'000});
        std::size_t written = 0;
        ASSERT_EQ(connection->write(reinterpret_cast<const ViByte*>("q?\n"), 3, written), VI_SUCCESS);
        ViByte buffer[64];
        std::size_t got = 0;
        int timeOuts = 0;
        for (ViStatus status; (status = connection->read(buffer, sizeof buffer, got)) != VI_SUCCESS;) {
            ASSERT_EQ(status, VI_ERROR_TMO);
            ASSERT_LT(++timeOuts, 5);
        }
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), got), "3\n");
        EXPECT_EQ(first->asked(USBTMC_IOCTL_CLEAR) + driver.asked(USBTMC_IOCTL_CLEAR), 0u);
    }
}

// What the backend keeps between connections is bounded: nothing of an interface whose connections
// left no look due (a session whose notifications come in time), nothing once the looks left can
// no longer be answered (the time-out of the session that made them), and nothing of an interface
// no longer there.
TEST(UsbtmcIo, TheBackendKeepsLooksOnlyWhileTheirNotificationsMayCome) {
    UsbPlaces places;
    Rules late;
    late.statusByteLateMicros = 520'000;
    places.plug(0, "A1", 2, Rules{});
    places.plug(1, "B1", 3, late);
    const auto quickSession = [&](const char* serial, std::size_t minor, std::size_t kept) {
        SCOPED_TRACE(serial);
        auto connection = places.open(serial, 1200);
        ASSERT_TRUE(connection);
        EXPECT_EQ(places.backend.interfacesKept(), kept);
        places.quickReply(*connection, minor, "1\n");
    };
    quickSession("A1", 0, 1);
    quickSession("B1", 1, 1); // A1 left nothing due
    quickSession("A1", 0, 2); // B1's notifications are still on their way
    places.pause(1'300'000);  // past B1's time-out
    quickSession("A1", 0, 1);
    quickSession("B1", 1, 1);
    places.unplug(1);
    quickSession("A1", 0, 1);
}

// A look whose notification never comes (it is lost, its wait is interrupted, or the interface
// never answers the control transfer, which the driver gives up after 5 s) costs the read it is
// in. Each quick reply after it is had with a look or two, within a few milliseconds, however
// long the wait that ran out was (in jiffies before 6.1.147) and whatever the session's time-out.
// A control transfer that timed out had no notification coming at all: each reply after it is had
// with one look.
TEST(UsbtmcIo, ALostNotificationCostsOnlyTheReadItStrikes) {
    struct LostCase {
        const char* name;
        int error;
        bool inControlTransfer;
        int jiffiesPerSecond;
        ViUInt32 timeout;
        int looksPerReply; // at the most, for each quick reply after it
    };
    const std::vector<LostCase> cases = {
        {"lost", ETIMEDOUT, false, 0, 2000, 2},
        {"an interrupted wait", EINTR, false, 0, 2000, 2},
        {"lost, the wait in jiffies at HZ 250", ETIMEDOUT, false, 250, 20000, 2},
        {"lost, the wait in jiffies at HZ 100", ETIMEDOUT, false, 100, 20000, 2},
        {"a control transfer that timed out", ETIMEDOUT, true, 0, 20000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rules rules;
        rules.jiffiesPerSecond = c.jiffiesPerSecond;
        rules.statusByteError = c.error;
        rules.statusByteErrorFrom = 3; // the connection's check asks twice: the first read's first look
        rules.statusByteErrorOnce = true;
        rules.statusByteControlTimesOut = c.inControlTransfer;
        Bus bus(rules, c.timeout);
        ASSERT_EQ(bus.driver->statusByteRequests, 2);
        for (int n = 0; n < 8; ++n) {
            SCOPED_TRACE(n);
            bus.answer(std::to_string(n) + "\n");
            ASSERT_EQ(bus.write("q?\n"), VI_SUCCESS);
            const int asked = bus.driver->statusByteRequests;
            const std::int64_t before = bus.instrument->nowMicros();
            std::string reply;
            EXPECT_EQ(bus.read(reply), VI_SUCCESS);
            EXPECT_EQ(reply, std::to_string(n) + "\n");
            if (n > 0) {
                EXPECT_LE(bus.driver->statusByteRequests - asked, c.looksPerReply);
                EXPECT_LT(bus.instrument->nowMicros() - before, 10'000);
            }
        }
        EXPECT_EQ(bus.driver->asked(USBTMC_IOCTL_CLEAR), 0u);
    }
}

// A late notification shows the status byte as it was when its look was asked for. After the host
// read a reply, or wrote a new message that made the instrument drop an unread one, a MAV asked for
// before is no reply waiting: a read that acted on it would ask for a reply that is not there, time
// out with the request under way, and clear the device.
TEST(UsbtmcIo, AStatusByteAskedForBeforeTheOutputChangedShowsNoReply) {
    {
        SCOPED_TRACE("a reply read");
        Rules rules;
        rules.statusByteLateMicros = 150'000;
        Bus bus(rules, 1000);
        bus.answer("1\n");
        ASSERT_EQ(bus.write("a?\n"), VI_SUCCESS);
        std::string reply;
        ASSERT_EQ(bus.read(reply), VI_SUCCESS);
        EXPECT_EQ(reply, "1\n");
        EXPECT_EQ(bus.read(reply), VI_ERROR_TMO); // nothing more was asked for
        EXPECT_TRUE(bus.driver->requests.empty());
        bus.answer("2\n");
        ASSERT_EQ(bus.write("b?\n"), VI_SUCCESS);
        EXPECT_EQ(bus.read(reply), VI_SUCCESS);
        EXPECT_EQ(reply, "2\n");
        EXPECT_EQ(bus.driver->asked(USBTMC_IOCTL_CLEAR), 0u);
    }
    {
        SCOPED_TRACE("a message written");
        Rules rules;
        rules.statusByteLateMicros = 600'000;
        Bus bus(rules, 1000);
        bus.instrument->interruptsQueries = true;
        bus.answer("1\n", 600'000);
        bus.answer("2\n", 1'500'000);
        // The first reply is ready before the read ends, but the notifications of the looks that
        // find it come after.
        ASSERT_EQ(bus.write("a?\n"), VI_SUCCESS);
        std::string reply;
        ASSERT_EQ(bus.read(reply), VI_ERROR_TMO);
        ASSERT_EQ(bus.write("b?\n"), VI_SUCCESS); // the first reply is dropped
        EXPECT_EQ(bus.read(reply), VI_ERROR_TMO);
        EXPECT_TRUE(bus.driver->requests.empty());
        for (int n = 0; n < 3 && bus.read(reply) != VI_SUCCESS; ++n)
            EXPECT_TRUE(bus.driver->requests.empty());
        EXPECT_EQ(reply, "2\n");
        EXPECT_EQ(bus.driver->asked(USBTMC_IOCTL_CLEAR), 0u);
    }
}

// A read fills its buffer partway through a reply, and the program writes a new query instead of
// reading the rest. An IEEE 488.2 instrument drops the unread rest at the new message, so the
// next read waits on the status byte for the new reply, which is slower than the time-out: a
// read that asked at once would time out with its request under way, and the device clear that
// follows would drop the new reply too.
TEST(UsbtmcIo, AWriteEndsTheReadingOfAReplyTheBufferCutShort) {
    Bus bus({}, 1000);
    bus.instrument->interruptsQueries = true;
    bus.answer("+1.0E+00\n");
    bus.answer("+2.0E+00\n", 1'500'000);
    ASSERT_EQ(bus.write("read?\n"), VI_SUCCESS);
    std::string reply;
    ASSERT_EQ(bus.read(reply, 4), VI_SUCCESS_MAX_CNT);
    ASSERT_EQ(bus.write("read?\n"), VI_SUCCESS);
    EXPECT_EQ(bus.read(reply), VI_ERROR_TMO);
    EXPECT_TRUE(bus.driver->requests.empty());
    EXPECT_EQ(bus.read(reply), VI_SUCCESS);
    EXPECT_EQ(reply, "+2.0E+00\n");
    EXPECT_EQ(bus.driver->asked(USBTMC_IOCTL_CLEAR), 0u);
}

// A status byte request that fails is a look without an answer, and the read looks again. An
// interface that stalls the request is not asked again; one that answers -EIO is asked again on
// the next read, and given up when it fails throughout that one too. A read none of whose looks
// was answered asks for its reply when its time-out is up, so each reply is collected.
TEST(UsbtmcIo, AStatusByteRequestThatFailsIsAskedAgainBeforeItIsGivenUp) {
    struct StatusByteCase {
        const char* name;
        int error;
        bool once;          // the request fails the first time only
        bool asked[3];      // at the first, second and third read
        bool firstTakesAll; // the first read takes its whole time-out
    };
    const std::vector<StatusByteCase> cases = {
        {"a stalled control pipe", EPIPE, false, {true, false, false}, false},
        {"a failed status throughout", EIO, false, {true, true, false}, true},
        {"a failed status once", EIO, true, {true, true, true}, false},
        {"a time-out once", ETIMEDOUT, true, {true, true, true}, false},
        {"an interrupted wait once", EINTR, true, {true, true, true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bus bus({}, 1000);
        bus.driver->rules.statusByteError = c.error;
        bus.driver->rules.statusByteErrorOnce = c.once;
        for (int n = 0; n < 3; ++n) {
            SCOPED_TRACE(n + 1);
            const std::string query = std::to_string(n) + "?\n";
            bus.answer(std::to_string(n) + "\n");
            ASSERT_EQ(bus.write(query), VI_SUCCESS);
            const std::size_t asked = bus.driver->asked(USBTMC488_IOCTL_READ_STB);
            const std::int64_t before = bus.instrument->nowMicros();
            std::string reply;
            EXPECT_EQ(bus.read(reply), VI_SUCCESS);
            EXPECT_EQ(reply, std::to_string(n) + "\n");
            EXPECT_EQ(bus.driver->asked(USBTMC488_IOCTL_READ_STB) > asked, c.asked[n]);
            if (n == 0) {
                EXPECT_EQ(bus.instrument->nowMicros() - before >= 1'000'000, c.firstTakesAll);
            }
        }
        EXPECT_EQ(bus.driver->asked(USBTMC_IOCTL_CLEAR), 0u);
    }
}

// A slow AC reading (7 s, collected in 1 s reads) is collected through the status byte although
// one request for it failed: the read whose request failed looks again, and so do later reads.
TEST(UsbtmcIo, ASlowReadingIsCollectedAfterAStatusByteRequestFailed) {
    for (const int error : {EIO, ETIMEDOUT, EINTR}) {
        SCOPED_TRACE(error);
        Bus bus({}, 1000);
        bus.driver->rules.statusByteError = error;
        bus.driver->rules.statusByteErrorOnce = true;
        bus.answer("+1.0E+00\n", 7'000'000);
        ASSERT_EQ(bus.write("read?\n"), VI_SUCCESS);
        int collectedAt = 0;
        for (int n = 1; n <= 10 && collectedAt == 0; ++n) {
            std::string reply;
            const ViStatus status = bus.read(reply);
            if (status == VI_SUCCESS) {
                EXPECT_EQ(reply, "+1.0E+00\n");
                collectedAt = n;
            } else {
                ASSERT_EQ(status, VI_ERROR_TMO) << n;
                EXPECT_TRUE(bus.driver->requests.empty()) << n;
            }
        }
        EXPECT_EQ(collectedAt, 7);
        EXPECT_EQ(bus.driver->asked(USBTMC_IOCTL_CLEAR), 0u);
    }
}

// Debian's 6.1.139 and 6.1.140 kernels answer USBTMC488_IOCTL_READ_STB with success and leave the
// byte unwritten. A connection finds that out at its start and reads as over an interface
// without the status byte; on a driver that writes the byte the status byte is waited on, also
// when a reply already waits at the start (the byte shows MAV both times it is asked).
TEST(UsbtmcIo, ADriverThatNeverWritesTheStatusByteIsReadWithoutIt) {
    struct DriverCase {
        const char* name;
        bool written;
        bool replyWaitingAtConnect;
        std::int64_t replyMicros;
        // expected
        ViStatus status;
        bool statusByteAsked;
        bool cleared;
    };
    const std::vector<DriverCase> cases = {
        {"written, a quick reply", true, false, 0, VI_SUCCESS, true, false},
        {"written, a reply waiting at connect", true, true, 0, VI_SUCCESS, true, false},
        {"written, a slow reply", true, false, 1'500'000, VI_ERROR_TMO, true, false},
        {"unwritten, a quick reply", false, false, 0, VI_SUCCESS, false, false},
        {"unwritten, a reply waiting at connect", false, true, 0, VI_SUCCESS, false, false},
        {"unwritten, a slow reply", false, false, 1'500'000, VI_ERROR_TMO, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bus bus;
        bus.driver->rules.statusByteWritten = c.written;
        bus.answer("1\n", c.replyMicros);
        if (c.replyWaitingAtConnect)
            bus.instrument->receive("q?\n"); // sent before this connection began
        else
            ASSERT_EQ(bus.write("q?\n"), VI_SUCCESS);
        bus.connect(1000);
        std::string reply;
        EXPECT_EQ(bus.read(reply), c.status);
        EXPECT_EQ(reply, c.status == VI_SUCCESS ? "1\n" : "");
        EXPECT_EQ(bus.driver->asked(USBTMC488_IOCTL_READ_STB) > 0, c.statusByteAsked);
        EXPECT_EQ(bus.driver->asked(USBTMC_IOCTL_CLEAR) > 0, c.cleared);
    }
}

// Whether the driver writes the status byte is decided from two answered requests: one that
// fails as the connection starts (its notification never came, a failed status) tells nothing,
// and is asked again. On a driver that never writes the byte every reply is then collected at
// once, without the status byte; on one that writes it the reads wait on it. An interface that
// answers no request as the connection starts is read without the status byte too: its start
// takes at most the driver's own time-out (5 s), the longest a notification is waited for before
// the session has a time-out of its own, and one look more.
TEST(UsbtmcIo, AStatusByteRequestThatFailsAtTheStartDecidesNothing) {
    struct CheckCase {
        const char* name;
        bool written;
        int error;
        bool onwards; // every request at the start fails, not the first only
        // expected
        bool statusByteUsed;
    };
    const std::vector<CheckCase> cases = {
        {"unwritten, the first request times out", false, ETIMEDOUT, false, false},
        {"unwritten, the first request fails", false, EIO, false, false},
        {"unwritten, the first wait is interrupted", false, EINTR, false, false},
        {"written, the first request times out", true, ETIMEDOUT, false, true},
        {"written, the first request fails", true, EIO, false, true},
        {"written, no request answered", true, ETIMEDOUT, true, false},
        {"written, every request fails", true, EIO, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rules rules;
        rules.statusByteWritten = c.written;
        rules.statusByteError = c.error;
        rules.statusByteErrorFrom = 1;
        rules.statusByteErrorOnce = !c.onwards;
        Bus bus(rules, 1000);
        EXPECT_LE(bus.instrument->nowMicros(), 5'200'000);
        bus.driver->rules.statusByteError = 0;
        int collected = 0;
        for (int n = 0; n < 5; ++n) {
            bus.answer(std::to_string(n) + "\n");
            ASSERT_EQ(bus.write("q?\n"), VI_SUCCESS);
            std::string reply;
            if (bus.read(reply) == VI_SUCCESS && reply == std::to_string(n) + "\n")
                ++collected;
        }
        EXPECT_EQ(collected, 5);
        EXPECT_EQ(bus.driver->asked(USBTMC488_IOCTL_READ_STB) > 0, c.statusByteUsed);
        EXPECT_EQ(bus.driver->asked(USBTMC_IOCTL_CLEAR), 0u);
    }
}

// Once the status byte shows a reply waiting, the request for it has what is left of the read's
// time-out: an instrument may take a while to start sending a reply it has made. One that takes
// longer than that times out at about the read's time-out, and the device is cleared of the
// request.
TEST(UsbtmcIo, AReplySlowToStartHasTheRestOfTheTimeout) {
    struct StartCase {
        std::int64_t startMicros;
        ViStatus status;
    };
    const std::vector<StartCase> cases = {
        {50'000, VI_SUCCESS},
        {300'000, VI_SUCCESS},
        {1'500'000, VI_SUCCESS},
        {2'500'000, VI_ERROR_TMO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startMicros);
        Bus bus({}, 2000);
        bus.driver->rules.replyStartMicros = c.startMicros;
        bus.answer("1\n");
        ASSERT_EQ(bus.write("q?\n"), VI_SUCCESS);
        const std::int64_t before = bus.instrument->nowMicros();
        std::string reply;
        EXPECT_EQ(bus.read(reply), c.status);
        const std::int64_t took = bus.instrument->nowMicros() - before;
        if (c.status == VI_SUCCESS) {
            EXPECT_EQ(reply, "1\n");
            EXPECT_EQ(took, c.startMicros);
            EXPECT_EQ(bus.driver->asked(USBTMC_IOCTL_CLEAR), 0u);
        } else {
            EXPECT_EQ(took, 2'000'000);
            EXPECT_EQ(bus.driver->asked(USBTMC_IOCTL_CLEAR), 1u);
        }
        EXPECT_EQ(bus.file->timeout(), 2000u);
    }
}

// The driver waits for the status byte's notification up to the file's time-out, in jiffies on
// kernels before 6.1.147. When the notification never comes, a read still ends within its
// session's time-out and one look (the driver's shortest time-out, 100 ms, and the slack of its
// wait), collecting a reply that is ready by then, and leaves the file's time-out the session's.
TEST(UsbtmcIo, AReadTakesItsTimeoutWhenTheStatusByteNeverComes) {
    struct WaitCase {
        const char* name;
        int jiffiesPerSecond;
        std::int64_t replyMicros; // -1: none
        ViStatus status;
    };
    const std::vector<WaitCase> cases = {
        {"milliseconds, no reply", 0, -1, VI_ERROR_TMO},
        {"HZ 1000, no reply", 1000, -1, VI_ERROR_TMO},
        {"HZ 250, no reply", 250, -1, VI_ERROR_TMO},
        {"HZ 100, no reply", 100, -1, VI_ERROR_TMO},
        {"milliseconds, a reply after 300 ms", 0, 300'000, VI_SUCCESS},
        {"HZ 250, a reply after 300 ms", 250, 300'000, VI_SUCCESS},
        {"HZ 100, a reply after 300 ms", 100, 300'000, VI_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bus bus({}, 1000);
        bus.driver->rules.statusByteError = ETIMEDOUT;
        bus.driver->rules.jiffiesPerSecond = c.jiffiesPerSecond;
        if (c.replyMicros >= 0)
            bus.answer("1\n", c.replyMicros);
        ASSERT_EQ(bus.write("q?\n"), VI_SUCCESS);
        const std::int64_t before = bus.instrument->nowMicros();
        std::string reply;
        EXPECT_EQ(bus.read(reply), c.status);
        EXPECT_LE(bus.instrument->nowMicros() - before, 1'125'000);
        EXPECT_EQ(bus.file->timeout(), 1000u);
        EXPECT_EQ(reply, c.status == VI_SUCCESS ? "1\n" : "");
    }
}

TEST(UsbtmcIo, AReplyThatNeverComesTimesOutAfterTheSessionTimeout) {
    for (const ViUInt32 timeout : {0u, 50u, 2000u}) {
        SCOPED_TRACE(timeout);
        Bus bus({}, timeout);
        std::string reply;
        EXPECT_EQ(bus.read(reply), VI_ERROR_TMO);
        EXPECT_EQ(bus.instrument->nowMicros(), std::int64_t{timeout} * 1000);
        EXPECT_TRUE(bus.driver->readSizes.empty());
    }
}

// Whatever failed, the next exchange gets its own reply, on interfaces with and without the
// status byte and from instruments that do and do not check the tag of an abort.
TEST(UsbtmcIo, AFailedReadLeavesNothingForTheNextExchange) {
    struct FailureCase {
        const char* name;
        Rules rules;
        std::int64_t firstReplyMicros;
        bool staleRequest; // an earlier reader left a request with the instrument
        // expected
        ViStatus status;
        bool cleared;
    };
    Rules uncheckedTags = withoutStatusByte();
    uncheckedTags.checksAbortTag = false;
    Rules requestTimesOut, requestTimesOutUnchecked = withoutStatusByte();
    requestTimesOut.requestError = ETIMEDOUT;
    requestTimesOutUnchecked.requestError = ETIMEDOUT;
    requestTimesOutUnchecked.checksAbortTag = false;
    Rules stall;
    stall.transferError = EPIPE;
    Rules gone;
    gone.gone = true;
    const std::vector<FailureCase> cases = {
        {"a time-out, an instrument that checks the tag", withoutStatusByte(), 3'000'000, false, VI_ERROR_TMO,
         true},
        {"a time-out, an instrument that does not", uncheckedTags, 3'000'000, false, VI_ERROR_TMO, true},
        {"the request is not taken", requestTimesOut, 0, false, VI_ERROR_TMO, true},
        {"the request is not taken, no status byte", requestTimesOutUnchecked, 0, false, VI_ERROR_TMO, true},
        {"a stalled endpoint", stall, 0, false, VI_ERROR_IO, true},
        {"a reply to an earlier request", {}, 0, true, VI_ERROR_IO, true},
        {"a reply to an earlier request, no status byte", uncheckedTags, 0, true, VI_ERROR_IO, true},
        {"the device is gone", gone, 0, false, VI_ERROR_CONN_LOST, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bus bus(c.rules, 1000);
        bus.answer("1\n", c.firstReplyMicros);
        bus.answer("2\n");
        if (c.staleRequest)
            bus.driver->leaveStaleRequest();
        bus.write("a?\n");
        std::string reply;
        EXPECT_EQ(bus.read(reply), c.status);
        EXPECT_EQ(reply, "");
        EXPECT_EQ(bus.driver->asked(USBTMC_IOCTL_CLEAR) > 0, c.cleared);
        if (c.rules.gone)
            continue;

        bus.driver->rules.requestError = 0;
        bus.driver->rules.transferError = 0;
        bus.instrument->advance(5'000'000); // the first reply is long made
        ASSERT_EQ(bus.write("b?\n"), VI_SUCCESS);
        EXPECT_EQ(bus.read(reply), VI_SUCCESS);
        EXPECT_EQ(reply, "2\n");
    }
}

TEST(UsbtmcIo, WritesAndAbortsAFailedWrite) {
    struct WriteCase {
        const char* name;
        int writeError;
        bool abortRefused;
        ViStatus status;
        std::size_t written;
        bool aborted;
        bool cleared;
    };
    const std::vector<WriteCase> cases = {
        {"written", 0, false, VI_SUCCESS, 6, false, false},
        {"a time-out", ETIMEDOUT, false, VI_ERROR_TMO, 0, true, false},
        {"a time-out, the abort refused", ETIMEDOUT, true, VI_ERROR_TMO, 0, true, true},
        {"an I/O error", EIO, false, VI_ERROR_IO, 0, true, false},
        {"the device is gone", ENODEV, false, VI_ERROR_CONN_LOST, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bus bus;
        bus.driver->rules.writeError = c.writeError;
        bus.driver->rules.refusesAborts = c.abortRefused;
        std::size_t written = 99;
        EXPECT_EQ(bus.connection->write(reinterpret_cast<const ViByte*>("*IDN?\n"), 6, written), c.status);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(bus.driver->asked(USBTMC_IOCTL_ABORT_BULK_OUT) > 0, c.aborted);
        EXPECT_EQ(bus.driver->asked(USBTMC_IOCTL_CLEAR) > 0, c.cleared);
    }
}

TEST(UsbtmcIo, TimeoutIsWhatTheDriverApplies) {
    struct TimeoutCase {
        ViUInt32 requested;
        std::uint32_t driver;
        ViUInt32 applied;
    };
    const std::vector<TimeoutCase> cases = {
        {2000, 2000, 2000},
        {99, 100, 100},
        {0, 100, 100},
        {VI_TMO_INFINITE, visa::UsbtmcBackend::kInfiniteTimeout, VI_TMO_INFINITE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        Bus bus;
        bus.connection->setTimeout(c.requested);
        EXPECT_EQ(bus.file->timeout(), c.driver);
        EXPECT_EQ(bus.connection->appliedTimeout(c.requested), c.applied);
    }
}

TEST(UsbtmcIo, ClearIsTheDriversDeviceClear) {
    Bus bus;
    bus.answer("stale\n");
    ASSERT_EQ(bus.write("q?\n"), VI_SUCCESS);
    EXPECT_EQ(bus.connection->clear(), VI_SUCCESS);
    EXPECT_EQ(bus.driver->asked(USBTMC_IOCTL_CLEAR), 1u);
    EXPECT_EQ(bus.instrument->replyDue(), -1);
    EXPECT_EQ(bus.connection->interfaceType(), VI_INTF_USB);
}
