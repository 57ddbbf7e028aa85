// The USBTMC backend's I/O over a stand-in for the kernel driver: what the driver's read, write
// and ioctl return -> the VISA status, the bytes, and what was asked of the driver after a
// failure so that nothing of it reaches the next exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <linux/usb/tmc.h>
#include <sys/ioctl.h>

#include "visa/usbtmc_backend.h"

namespace {

// One result of the driver's read(): the bytes of one Bulk-IN transfer with its EOM bit, or the
// error read() fails with. A transfer without bytes is one the driver refused (its header did
// not belong to the request): read() returns 0 and the attributes stay as they were.
struct Transfer {
    std::string bytes;
    bool eom = true;
    int error = 0;
};

Transfer failure(int error) {
    return Transfer{"", false, error};
}

// What the stand-in driver holds; the test keeps it, the connection owns the driver.
struct DriverState {
    std::deque<Transfer> transfers; // what the instrument sends, in order; none left: time-out
    bool messageAttributes = true;  // false: an old driver without USBTMC_IOCTL_MSG_IN_ATTR
    int abortResult = 0;            // what the abort requests return
    int writeError = 0;
    std::uint8_t attributes = 0;
    std::uint32_t timeout = 5000;
    std::string written;
    std::vector<std::size_t> readSizes;
    std::vector<unsigned long> requests;

    bool asked(unsigned long request) const {
        return std::find(requests.begin(), requests.end(), request) != requests.end();
    }
};

// Behaves as drivers/usb/class/usbtmc.c does towards user space.
class FakeDriver : public visa::UsbtmcFile {
public:
    explicit FakeDriver(DriverState& state) : s(state) {}

    long read(void* buffer, std::size_t count) override {
        s.readSizes.push_back(count);
        if (s.transfers.empty())
            return -ETIMEDOUT;
        const Transfer t = s.transfers.front();
        s.transfers.pop_front();
        if (t.error)
            return -t.error;
        if (t.bytes.empty())
            return 0;
        // The driver asks the instrument for at most count bytes.
        EXPECT_LE(t.bytes.size(), count);
        const std::size_t n = std::min(t.bytes.size(), count);
        std::memcpy(buffer, t.bytes.data(), n);
        s.attributes = t.eom ? 1 : 0;
        return static_cast<long>(n);
    }

    long write(const void* buffer, std::size_t count) override {
        if (s.writeError)
            return -s.writeError;
        s.written.append(static_cast<const char*>(buffer), count);
        return static_cast<long>(count);
    }

    int ioctl(unsigned long request, void* argument) override {
        s.requests.push_back(request);
        switch (request) {
        case USBTMC_IOCTL_MSG_IN_ATTR:
            if (!s.messageAttributes)
                return -EBADRQC;
            *static_cast<std::uint8_t*>(argument) = s.attributes;
            return 0;
        case USBTMC_IOCTL_ABORT_BULK_IN:
        case USBTMC_IOCTL_ABORT_BULK_OUT:
            if (s.abortResult)
                return s.abortResult;
            s.transfers.clear();
            return 0;
        case USBTMC_IOCTL_CLEAR:
            s.transfers.clear();
            return 0;
        case USBTMC_IOCTL_SET_TIMEOUT: {
            const std::uint32_t value = *static_cast<std::uint32_t*>(argument);
            if (value < 100)
                return -EINVAL;
            s.timeout = value;
            return 0;
        }
        case USBTMC_IOCTL_GET_TIMEOUT:
            *static_cast<std::uint32_t*>(argument) = s.timeout;
            return 0;
        default:
            return -EBADRQC;
        }
    }

private:
    DriverState& s;
};

std::unique_ptr<visa::Connection> connect(DriverState& state) {
    auto connection = visa::UsbtmcBackend::connect(std::make_unique<FakeDriver>(state), 0);
    state.requests.clear();
    return connection;
}

struct ReadCase {
    const char* name;
    std::vector<Transfer> transfers;
    std::size_t bufferSize;
    bool messageAttributes;
    int abortResult;
    // expected
    ViStatus status;
    std::string bytes;
    std::vector<std::size_t> readSizes;
    bool aborted;
    bool cleared;
    std::size_t transfersLeft;
};

} // namespace

TEST(UsbtmcIo, ReadsAsTheDriverAnswers) {
    const std::vector<ReadCase> cases = {
        {"a message in two transfers",
         {{"AB", false}, {"C\n", true}},
         64,
         true,
         0,
         VI_SUCCESS,
         "ABC\n",
         {64, 62},
         false,
         false,
         0},
        {"the buffer fills before EOM",
         {{"ABCD", false}, {"EF\n", true}},
         4,
         true,
         0,
         VI_SUCCESS_MAX_CNT,
         "ABCD",
         {4},
         false,
         false,
         1},
        {"EOM on the last byte of the buffer",
         {{"ABCD", true}},
         4,
         true,
         0,
         VI_SUCCESS,
         "ABCD",
         {4},
         false,
         false,
         0},
        {"a refused transfer and the rest of a late reply",
         {{"", false}, {"late\n", true}},
         64,
         true,
         0,
         VI_ERROR_IO,
         "",
         {64},
         true,
         false,
         0},
        {"a time-out, then a late reply",
         {failure(ETIMEDOUT), {"late\n", true}},
         64,
         true,
         0,
         VI_ERROR_TMO,
         "",
         {64},
         true,
         false,
         0},
        {"a time-out, the abort refused",
         {failure(ETIMEDOUT), {"late\n", true}},
         64,
         true,
         -ENOMSG,
         VI_ERROR_TMO,
         "",
         {64},
         true,
         true,
         0},
        {"a time-out between two transfers",
         {{"AB", false}, failure(ETIMEDOUT)},
         64,
         true,
         0,
         VI_ERROR_TMO,
         "AB",
         {64, 62},
         true,
         false,
         0},
        {"a stalled endpoint",
         {failure(EPIPE), {"late\n", true}},
         64,
         true,
         0,
         VI_ERROR_IO,
         "",
         {64},
         true,
         false,
         0},
        {"the device is gone", {failure(ENODEV)}, 64, true, 0, VI_ERROR_CONN_LOST, "", {64}, false, false, 0},
        {"an old driver: a short read is the message",
         {{"AB\n", false}},
         64,
         false,
         0,
         VI_SUCCESS,
         "AB\n",
         {64},
         false,
         false,
         0},
        {"an old driver: a full buffer",
         {{"ABCD", false}, {"EF\n", true}},
         4,
         false,
         0,
         VI_SUCCESS_MAX_CNT,
         "ABCD",
         {4},
         false,
         false,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverState state;
        state.messageAttributes = c.messageAttributes;
        state.abortResult = c.abortResult;
        auto connection = connect(state);
        state.transfers.assign(c.transfers.begin(), c.transfers.end());

        std::vector<ViByte> buffer(c.bufferSize, 'x');
        std::size_t got = 99;
        EXPECT_EQ(connection->read(buffer.data(), buffer.size(), got), c.status);
        ASSERT_LE(got, buffer.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), got), c.bytes);
        EXPECT_EQ(state.readSizes, c.readSizes);
        EXPECT_EQ(state.asked(USBTMC_IOCTL_ABORT_BULK_IN), c.aborted);
        EXPECT_EQ(state.asked(USBTMC_IOCTL_CLEAR), c.cleared);
        EXPECT_EQ(state.transfers.size(), c.transfersLeft);
    }
}

TEST(UsbtmcIo, WritesAndAbortsAFailedWrite) {
    struct WriteCase {
        const char* name;
        int writeError;
        int abortResult;
        ViStatus status;
        std::size_t written;
        bool aborted;
        bool cleared;
    };
    const std::vector<WriteCase> cases = {
        {"written", 0, 0, VI_SUCCESS, 6, false, false},
        {"a time-out", ETIMEDOUT, 0, VI_ERROR_TMO, 0, true, false},
        {"a time-out, the abort refused", ETIMEDOUT, -EPERM, VI_ERROR_TMO, 0, true, true},
        {"an I/O error", EIO, 0, VI_ERROR_IO, 0, true, false},
        {"the device is gone", ENODEV, 0, VI_ERROR_CONN_LOST, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverState state;
        state.writeError = c.writeError;
        state.abortResult = c.abortResult;
        auto connection = connect(state);
        std::size_t written = 99;
        EXPECT_EQ(connection->write(reinterpret_cast<const ViByte*>("*IDN?\n"), 6, written), c.status);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(state.asked(USBTMC_IOCTL_ABORT_BULK_OUT), c.aborted);
        EXPECT_EQ(state.asked(USBTMC_IOCTL_CLEAR), c.cleared);
    }
}

// A late reply after a time-out is not taken for the answer to the next query.
TEST(UsbtmcIo, NextQueryGetsItsOwnReply) {
    DriverState state;
    auto connection = connect(state);
    state.transfers = {failure(ETIMEDOUT), {"+1.0E+00\n", true}};
    ViByte buffer[64];
    std::size_t n = 0;
    ASSERT_EQ(connection->read(buffer, sizeof buffer, n), VI_ERROR_TMO);

    ASSERT_EQ(connection->write(reinterpret_cast<const ViByte*>("read?\n"), 6, n), VI_SUCCESS);
    state.transfers.push_back({"+2.0E+00\n", true});
    ASSERT_EQ(connection->read(buffer, sizeof buffer, n), VI_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), n), "+2.0E+00\n");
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
        DriverState state;
        auto connection = connect(state);
        connection->setTimeout(c.requested);
        EXPECT_EQ(state.timeout, c.driver);
        EXPECT_EQ(connection->appliedTimeout(c.requested), c.applied);
    }
}

TEST(UsbtmcIo, ClearIsTheDriversDeviceClear) {
    DriverState state;
    auto connection = connect(state);
    state.transfers = {{"stale\n", true}};
    EXPECT_EQ(connection->clear(), VI_SUCCESS);
    EXPECT_TRUE(state.asked(USBTMC_IOCTL_CLEAR));
    EXPECT_TRUE(state.transfers.empty());
    EXPECT_EQ(connection->interfaceType(), VI_INTF_USB);
}
