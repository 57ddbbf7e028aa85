#pragma once
// USB instruments through the Linux kernel's usbtmc driver. Each instrument interface bound to
// the driver is a character device /dev/usbtmcN; its vendor id, product id and serial number are
// read from sysfs (class/usbmisc/usbtmcN/device is the USB interface, whose parent folder is the
// USB device with idVendor, idProduct and serial). The resource string is
// "USB0::0xVVVV::0xPPPP::SERIAL::INSTR" (with "::N" before INSTR for an interface number N other
// than 0).
//
// I/O, as the driver behaves:
// - write() sends one message, EOM on its last transfer.
// - Each read() sends the instrument one request (REQUEST_DEV_DEP_MSG_IN) under a new bTag and
//   returns one Bulk-IN transfer; an instrument may send a message in several transfers, EOM set
//   on the last one only. A read therefore goes on until USBTMC_IOCTL_MSG_IN_ATTR shows EOM
//   (VI_SUCCESS) or the buffer is full (VI_SUCCESS_MAX_CNT: the rest of the message is the next
//   read's). Old drivers without that ioctl loop over the transfers themselves: there a short
//   read is the whole message.
// - A request whose read() timed out stays with the instrument, and the driver drops the reply it
//   later takes (its bTag is not the one asked for: read() returns 0). So a read that starts a
//   message on a USB488 interface with IEEE 488.2 status (USBTMC488_IOCTL_GET_CAPS shows
//   USBTMC488_CAPABILITY_488_DOT_2) first waits, within the session's time-out, for the status
//   byte's message-available bit (MAV, through USBTMC488_IOCTL_READ_STB on the control pipe) and
//   asks for the reply only once it waits: a reply that takes longer (an AC reading at the 3 Hz
//   detector bandwidth takes 7 s) gives VI_ERROR_TMO with no request left behind, and a later
//   read collects it. The request then has what is left of the read's time-out, at least the
//   driver's shortest: an instrument may take a while to start sending a reply it has made.
// - Debian's 6.1.139 and 6.1.140 kernels answer USBTMC488_IOCTL_READ_STB with success and never
//   write the byte. A connection finds that out at its start: the byte asked for with it preset
//   to 0x00 and then to 0xFF comes back as preset. A request that fails there tells nothing and is
//   asked again; two answered requests decide, out of four, or of more while a notification is
//   still on its way, for up to the driver's own 5 s time-out (an interface whose notifications
//   come late). An interface that answers fewer (one whose notifications never come takes those
//   5 s), or stalls the request, is read as one without the status byte, and so is one on those
//   kernels: there a read that times out has asked for its reply, which the clear below drops.
// - While it looks, the file's time-out is the driver's shortest (100 ms), since the driver waits
//   that long for the status byte's notification (100 jiffies before 6.1.147: up to 1 s), so that
//   a read takes about its session's time-out: one look and the driver's shortest time-out for
//   its request more at the most. The control transfer of a look is not bound by the file's
//   time-out: when the interface never answers it, the driver gives up after its own 5 s, and a
//   read with such a look takes up to that much longer. A look that fails (the notification did not
//   come, the wait was interrupted, the status was not success: -EIO) is a look without an
//   answer, and the read looks again; a read none of whose looks was answered asks at once,
//   within what is left of its time-out. A read whose looks are answered and show no reply
//   looks until its time-out has passed, the last look with what is left (the driver's shortest
//   at least): it reports VI_ERROR_TMO at its time-out or one look after it, never before. An
//   interface that stalls the request (-EPIPE), or answers -EIO throughout two reads in a row,
//   is read from then on as one without the status byte. A read that goes on with a message a
//   full buffer cut short asks at once; a write ends that message (an IEEE 488.2 instrument
//   drops its unread rest at a new message), so the next read waits for the new reply.
// - The driver forgets the notification that came before it asks, and gives the status byte of
//   the last one that came by the time its task runs (at the first that comes, or a while after
//   its wait ran out), whichever request that answers: a notification later than the wait
//   answers a later look with the status byte of its own time. After a quick reply that could be
//   MAV for the reply already read, and asking for a reply that is not there would cost the
//   clear below, which drops the reading under way. Notifications come in order, so the looks
//   whose notification is still due are kept, each for as long as it may come late (the time-out
//   of the session that asked, at most a minute); an answer is taken for the oldest of them, and a
//   MAV counts only from a look asked for after the output last changed (a write, a reply asked
//   for, a clear). A notification that never comes, or comes between two looks (the driver
//   forgets it at the next request), makes the answers count for a look earlier: the read whose
//   look it was may wait that look out (100 ms), and from then on each read that waits on the
//   status byte takes one look more, until the interface goes that long without a look.
// - The driver keeps the notifications per device, not per open file, and neither opening nor
//   closing a file changes them: those of one connection's last looks answer the looks of a
//   connection opened at once after it (a search closes each session and opens it again). So the
//   looks still due, and the order of looks and output changes, are the interface's: the backend
//   keeps them between connections, and every connection to the interface shares them. It tells
//   the interface by its USB device's bus and device number (sysfs busnum and devnum; the device
//   number changes at every replug), the interface number and the resource name, so a device
//   replugged at the same place, or another one there, starts with nothing due, and so does a
//   device sysfs shows no bus and device number for. It forgets an interface no longer present,
//   and one no connection has open once none of its looks is due: a connection whose
//   notifications came in time leaves nothing behind.
// - A read that fails otherwise (a time-out without MAV, a refused transfer, a transfer error)
//   leaves a request with the instrument whose reply would reach the next exchange, and the
//   driver can aim USBTMC_IOCTL_ABORT_BULK_IN only at bTag_last_read, a tag past that request:
//   the device is cleared (USBTMC_IOCTL_CLEAR) instead, which drops whatever is under way. A read
//   the driver returns empty (it dropped a late reply to an earlier request, and the request just
//   sent now waits) is VI_ERROR_IO, and the device is cleared too. A failed write is aborted with
//   USBTMC_IOCTL_ABORT_BULK_OUT, which the driver aims at the write's own tag, and the device
//   cleared when that fails. A lost device is left alone.
// - The time-out is the file's own (USBTMC_IOCTL_SET_TIMEOUT, at least 100 ms), the session's
//   between reads; the time-out applied is read back with USBTMC_IOCTL_GET_TIMEOUT. viClear is
//   USBTMC_IOCTL_CLEAR.
// Access to /dev/usbtmcN needs the udev rule of packaging/: a device file the user may not open
// is named once on standard error and in the trace, with that fix.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "visa/backend.h"

namespace visa {

struct UsbtmcDevice {
    std::string node; // "usbtmc0"
    int minor = 0;    // N of usbtmcN
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serial; // "0" when the device reports none
    int interfaceNumber = 0;
    // The USB device's bus and device number (sysfs busnum, devnum; 0 when not shown): the device
    // number changes at every replug, so they tell one device from another at the same place.
    int busNumber = 0;
    int deviceNumber = 0;
};

// What the connections to one interface know of its status byte notifications (usbtmc_backend.cpp).
struct UsbtmcStatusByteLooks;

// The calls a connection makes on its open /dev/usbtmcN: the system calls on the device file, or
// a test's stand-in for the driver. read, write and ioctl return what the system call returns on
// success and -errno on failure. The clock and the pause serve the wait for the status byte.
class UsbtmcFile {
public:
    virtual ~UsbtmcFile() = default;
    virtual long read(void* buffer, std::size_t count) = 0;
    virtual long write(const void* buffer, std::size_t count) = 0;
    virtual int ioctl(unsigned long request, void* argument) = 0;
    // A monotonic clock, in microseconds, the same for every file an opener opens: the looks one
    // connection leaves are judged on the clock of the next.
    virtual std::int64_t nowMicros() = 0;
    // Waits this long.
    virtual void pause(std::int64_t micros) = 0;
};

// Opens a device file (a path below the device root) for reading and writing: the file, or null
// with the errno of the failure.
using UsbtmcOpener = std::function<std::unique_ptr<UsbtmcFile>(const std::string& path, int& error)>;

class UsbtmcBackend : public Backend {
public:
    // An empty opener opens the device files themselves.
    explicit UsbtmcBackend(std::string sysfsRoot = "/sys", std::string devRoot = "/dev",
                           UsbtmcOpener opener = {});
    const char* name() const override { return "usbtmc"; }
    std::vector<std::string> resources() override;
    std::unique_ptr<Connection> open(const std::string& resource, ViStatus& status) override;

    // The devices the sysfs tree shows, by minor number.
    std::vector<UsbtmcDevice> scan() const;

    // A connection over an open device file of board `board`, which knows of no status byte
    // notification still due.
    static std::unique_ptr<Connection> connect(std::unique_ptr<UsbtmcFile> file, int board);

    static std::string resourceName(const UsbtmcDevice& device);
    // Parses "USB<board>::<vid>::<pid>::<serial>[::<interface>]::INSTR" (numbers in decimal or
    // 0x hex, any case); false when the text is no USB INSTR resource string.
    static bool parseResourceName(std::string_view resource, int& board, std::uint16_t& vendorId,
                                  std::uint16_t& productId, std::string& serial, int& interfaceNumber);

    // The time-out set for VI_TMO_INFINITE: one day.
    static constexpr std::uint32_t kInfiniteTimeout = 86400000u;

    // The interfaces whose status byte looks the backend keeps: those a connection has open, and
    // those present whose connections left looks whose notification may still come.
    std::size_t interfacesKept() const;

private:
    // The interface's own name: its USB device's bus and device number, the interface number and
    // the resource name; empty when sysfs shows no bus and device number.
    static std::string interfaceKey(const UsbtmcDevice& device);
    // The looks kept for `device`, among the devices `present` at `now` (a device file's clock).
    std::shared_ptr<UsbtmcStatusByteLooks>
    looksOf(const UsbtmcDevice& device, const std::vector<UsbtmcDevice>& present, std::int64_t now);

    std::string m_sysfsRoot;
    std::string m_devRoot;
    UsbtmcOpener m_opener;
    std::set<std::string> m_noticed; // device files named for lack of permission
    // What the connections know of each interface's status byte notifications, by interfaceKey.
    std::map<std::string, std::shared_ptr<UsbtmcStatusByteLooks>> m_looks;
};

} // namespace visa
