// A stand-in for the Linux kernel's usbtmc driver with an instrument behind it, for the USB
// backend's tests. It keeps the rules the driver's source (drivers/usb/class/usbtmc.c,
// include/uapi/linux/usb/tmc.h) shows user space:
// - write() sends the message under the next bTag (1 to 255, 0 skipped); bTag_last_write is
//   that tag. A transfer the device does not take fails with -ETIMEDOUT once the file's
//   time-out has passed (the driver waits that long for it); so does the request of a read().
// - Each read() sends one REQUEST_DEV_DEP_MSG_IN for at most `count` bytes under the next bTag,
//   then waits, at most the file's time-out, for one Bulk-IN transfer: -ETIMEDOUT when none
//   came. The instrument answers its requests in order, each as soon as a reply is ready (the
//   transfer that starts a reply no sooner than the interface's start time after the request),
//   so a request whose read() timed out stays with it and takes the next reply. A transfer
//   whose bTag is not the one just asked for is dropped: read() returns 0 and the attributes
//   stay as they were. Afterwards bTag_last_read is the next tag, one past the request. How the
//   transfer travels (packets, alignment bytes, a zero-length packet after a full one) does not
//   show.
// - USBTMC_IOCTL_MSG_IN_ATTR gives the last transfer's bmTransferAttributes (bit 0: EOM), or
//   -EBADRQC on an old driver without it. USBTMC488_IOCTL_GET_CAPS gives the USB488
//   capabilities as the driver packs them from GET_CAPABILITIES.
// - USBTMC488_IOCTL_READ_STB clears iin_data_valid, forgetting the notifications that came
//   before, and sends READ_STATUS_BYTE: -EPIPE when the interface stalls it (no USB488
//   requests), -EIO at once for a status other than success (an interface busy with an earlier
//   notification), -ETIMEDOUT after the driver's 5 s control time-out (USB_CTRL_GET_TIMEOUT)
//   when the interface never answers it. Otherwise the driver waits for a notification on the
//   interrupt endpoint, at most the file's time-out (in milliseconds, or in jiffies on kernels
//   before 6.1.147). Its task runs when the first notification comes, or, when none came, a
//   while after its timer ran out (the slack: the kernel's waits for 100 ms ended after 102 to
//   124 ms), and then takes the status byte of the last notification that came by that time
//   (bNotify2), also one that answered an earlier request or came during the slack; when none
//   came, -ETIMEDOUT. A notification carries the status byte as its request found it, MAV (0x10)
//   set when a reply was ready, and notifications come in order. A test may make the request
//   fail with another errno: -EINTR as for a wait a signal interrupted. On Debian's 6.1.139 and
//   6.1.140 kernels the request succeeds and the byte is never written.
// - USBTMC_IOCTL_ABORT_BULK_IN is aimed at bTag_last_read: an instrument that checks the tag
//   aborts the transfer of its oldest request when the tags match and answers "transfer not in
//   progress" otherwise (-ENOMSG); without a request it answers "failed", which the driver
//   returns as 0. An instrument that does not check the tag aborts whatever reply it is
//   sending, and reports nothing in progress (0) while the reply is still being made.
//   USBTMC_IOCTL_ABORT_BULK_OUT is aimed at bTag_last_write and succeeds for a write that
//   failed under that tag (else -EPERM: INITIATE_ABORT_BULK_OUT answered other than success, as
//   an interface that never took the write's header may answer FAILED), asking
//   CHECK_ABORT_BULK_OUT_STATUS 50 ms later. USBTMC_IOCTL_CLEAR clears the instrument and drops
//   its requests; the instrument takes nothing on Bulk-OUT until CHECK_CLEAR_STATUS answers
//   success, which the driver asks again 50 ms after each STATUS_PENDING, failing with -EPERM at
//   the 100th (the clear then stays unfinished); it reads off a reply the clear drains on
//   Bulk-IN. A clear leaves the notifications on their way. An instrument may refuse every abort
//   (-EPERM). USBTMC_IOCTL_SET_TIMEOUT refuses less than 100 ms.
// - After the instrument is gone every call fails with -ENODEV.
// One Driver stands for one device, whatever files are opened on it, as the driver's per-device
// data does: the bTag, the requests under way and the status byte notifications on their way are
// the device's, and opening or closing a file changes none of them (a notification still on its way
// when a file is closed answers a request made through the next one). Each File keeps what the
// driver keeps per open file: the time-out, 5000 ms at open, and the last transfer's attributes.
// Time passes on the instrument's clock: a read() waits there, and so does pause().
#pragma once

#include "visa/usbtmc_backend.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace usbtmcmodel {

// The instrument on the far side of the bus.
class Instrument {
public:
    virtual ~Instrument() = default;
    virtual std::int64_t nowMicros() const = 0;
    virtual void advance(std::int64_t micros) = 0;
    // A whole message from the host.
    virtual void receive(std::string_view message) = 0;
    // Microseconds until the next reply is ready to be sent (0: it is), -1 when none is coming.
    virtual std::int64_t replyDue() const = 0;
    // At most maxBytes of the ready reply; `end` tells whether they end it.
    virtual std::string send(std::size_t maxBytes, bool& end) = 0;
    // Device clear: every reply, ready or still being made, is dropped.
    virtual void clear() = 0;
};

// An instrument that answers each query (a message holding '?') with the next of its scripted
// replies, ready the given time after the query; it sends at most `chunk` bytes per transfer.
// With `interruptsQueries` it does as IEEE 488.2 asks when a new message comes while a reply
// waits unread (query interrupted): the replies ready in its output are dropped, whether part of
// one was sent or not.
class ScriptedInstrument : public Instrument {
public:
    struct Answer {
        std::string reply;
        std::int64_t micros = 0; // from the query to the reply being ready
    };

    std::int64_t nowMicros() const override { return m_now; }
    void advance(std::int64_t micros) override { m_now += micros; }
    void receive(std::string_view message) override;
    std::int64_t replyDue() const override;
    std::string send(std::size_t maxBytes, bool& end) override;
    void clear() override { m_output.clear(); }

    std::deque<Answer> answers;        // for the coming queries, in order
    std::vector<std::string> received; // every message, in order
    std::size_t chunk = std::size_t(-1);
    bool interruptsQueries = false;

private:
    struct Output {
        std::string bytes;
        std::int64_t readyAt = 0;
    };
    std::int64_t m_now = 0;
    std::deque<Output> m_output;
};

// What the driver and the interface offer, and the faults a test makes.
struct Rules {
    bool messageAttributes = true;                  // false: an old driver without USBTMC_IOCTL_MSG_IN_ATTR
    bool capabilities = true;                       // false: a driver without USBTMC488_IOCTL_GET_CAPS
    unsigned char usb488Capabilities = 0x80 | 0x04; // full SCPI, IEEE 488.2 interface
    bool statusByte = true;                         // the interface answers READ_STATUS_BYTE
    // READ_STB fails with it: -ETIMEDOUT as for a notification that never comes, the others at
    // once. It strikes every request from the next on, or from the statusByteErrorFrom-th the
    // driver sends (counted from 1); with statusByteErrorOnce only that one.
    int statusByteError = 0;
    int statusByteErrorFrom = 0;
    bool statusByteErrorOnce = false;
    // statusByteError ETIMEDOUT strikes READ_STATUS_BYTE's control transfer, not the notification
    bool statusByteControlTimesOut = false;
    std::int64_t statusByteLateMicros = 0; // each notification comes this long after its request
    // The slack of the waits for a notification that run out, taken in turn: the kernel's in the
    // USB test guest (one connection's waits for 100 ms ran out after 112.8, 106.3, 102.3 ms).
    std::vector<std::int64_t> ranOutSlackMicros = {12'800, 6'300, 2'300};
    bool statusByteWritten = true;     // false: READ_STB succeeds and leaves the byte unwritten
    int jiffiesPerSecond = 0;          // the wait for the notification counts jiffies at this HZ (0: ms)
    std::int64_t replyStartMicros = 0; // the transfer that starts a reply waits this long after its request
    int clearPending = 0;              // CHECK_CLEAR_STATUS answers STATUS_PENDING this often
    bool clearDrains = false;          // a clear sends the reply ready for the oldest request on Bulk-IN
    bool checksAbortTag = true;
    bool refusesAborts = false; // answers every abort with a failure (-EPERM)
    int writeError = 0;         // write() fails with it
    // The device takes no Bulk-OUT transfer (writes and read requests time out) until the host
    // aborts the write (USBTMC_IOCTL_ABORT_BULK_OUT) or clears the device.
    bool holdsBulkOut = false;
    // INITIATE_ABORT_BULK_OUT answers FAILED (-EPERM) for a write whose header the device never
    // took, as one that saw no transfer does.
    bool abortOutNeedsHeader = false;
    int requestError = 0;  // read() fails with it sending its request
    int transferError = 0; // read() fails with it on the Bulk-IN transfer
    bool gone = false;
};

// What the driver holds, kept by the test while the connection owns the file.
struct Driver {
    std::shared_ptr<Instrument> instrument;
    Rules rules;
    std::uint8_t bTag = 1;
    std::uint8_t bTagLastWrite = 0;
    std::uint8_t bTagLastRead = 0;
    int failedWriteTag = -1;        // the tag of a write that failed, until aborted
    bool failedWriteUnseen = false; // the device took none of it
    bool clearing = false;          // a clear is under way: the device takes no Bulk-OUT transfer
    int clearChecksPending = 0;     // CHECK_CLEAR_STATUS answers still to be STATUS_PENDING
    struct Request {
        std::uint8_t tag;
        std::size_t size;
    };
    std::deque<Request> requests; // sent and not answered yet, oldest first
    bool inReply = false;         // part of the oldest reply was sent, the rest not
    int statusByteRequests = 0;   // READ_STATUS_BYTE requests sent
    int ranOutWaits = 0;          // waits for a notification that ran out
    struct Notification {
        std::int64_t arrives; // on the instrument's clock
        std::uint8_t statusByte;
    };
    std::deque<Notification> notifications; // on their way on the interrupt endpoint
    // Observed: every read() with its count, every ioctl request.
    std::vector<std::size_t> readSizes;
    std::vector<unsigned long> ioctls;

    std::size_t asked(unsigned long request) const;
    bool takesBulkOut() const { return !rules.holdsBulkOut && !clearing; }
    // A request an earlier reader left with the instrument, unanswered.
    void leaveStaleRequest();
    std::uint8_t nextTag();
};

// A file opened on the device: its calls go to the driver.
class File : public visa::UsbtmcFile {
public:
    explicit File(std::shared_ptr<Driver> driver) : m_driver(std::move(driver)) {}
    long read(void* buffer, std::size_t count) override;
    long write(const void* buffer, std::size_t count) override;
    int ioctl(unsigned long request, void* argument) override;
    std::int64_t nowMicros() override { return m_driver->instrument->nowMicros(); }
    void pause(std::int64_t micros) override { m_driver->instrument->advance(micros); }
    std::uint32_t timeout() const { return m_timeout; }

private:
    long transfer(void* buffer, std::size_t count);
    int readStatusByte(std::uint8_t& statusByte);
    std::shared_ptr<Driver> m_driver;
    std::uint32_t m_timeout = 5000; // milliseconds
    std::uint8_t m_attributes = 0;  // of the last transfer read
};

// A USB device bound to the usbtmc driver as sysfs shows it below `root`:
// devices/.../<usb device>/<interface> with idVendor, idProduct, serial (when given), busnum (the
// number before the '-' of usbName), devnum (`deviceNumber`, minor + 2 when 0) and
// bInterfaceNumber, and the class entry usbmisc/usbtmc<minor>/device pointing at the interface.
// vid and pid are the hexadecimal texts sysfs holds ("2f7a"). Added again with the same minor, it
// replaces the earlier device there, as a replug does.
void addSysfsDevice(const std::filesystem::path& root, int minor, const std::string& usbName,
                    const std::string& vid, const std::string& pid, const std::string* serial,
                    const std::string& interfaceNumber = "00", int deviceNumber = 0);

} // namespace usbtmcmodel
