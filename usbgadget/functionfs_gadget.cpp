/*
 * Builds a USB gadget through configfs, mounts FunctionFS for its one function, hands ep0 the
 * descriptor and string blobs, opens the endpoint files and binds to a UDC, then serves a
 * Usb488Interface from a single thread. Gadget records each step it completes in flags, so its
 * destructor undoes exactly that much, in reverse, whether serving ended or setup failed midway.
 * Server runs a poll loop over ep0 events, an eventfd that Linux AIO completions signal, a
 * signalfd for SIGTERM and SIGINT, and an optional control descriptor. Each round advances the
 * device's clock to real time, queues whatever transfers the device wants (pump), and then handles
 * what poll reported. The required order is make, then bind, then run.
 */
#include "usbgadget/functionfs_gadget.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/aio_abi.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <linux/usb/tmc.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace usbgadget {

namespace {

// Reports errno's text, so callers must leave errno as the failing call set it.
void fail(const std::string& what) {
    std::fprintf(stderr, "usbgadget: %s: %s\n", what.c_str(), std::strerror(errno));
}

bool writeText(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        fail("cannot open " + path);
        return false;
    }
    const ssize_t n = ::write(fd, text.data(), text.size());
    // Saved before close, which may change errno.
    const int error = errno;
    ::close(fd);
    if (n != static_cast<ssize_t>(text.size())) {
        // A short write sets no errno, so EIO is reported for it.
        errno = n < 0 ? error : EIO;
        fail("cannot write '" + text + "' to " + path);
        return false;
    }
    return true;
}

bool makeDir(const std::string& path) {
    // An existing directory counts as made, so a leftover tree from an earlier run is reused.
    if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
        return true;
    fail("cannot make " + path);
    return false;
}

// Little-endian; only the low 16 bits of value are kept.
void putLe16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

// The interface and its endpoints at one speed: Bulk-OUT, Bulk-IN and for a USB488 interface
// Interrupt-IN.
void putInterface(std::vector<std::uint8_t>& out, unsigned bulkPacket, std::uint8_t interruptInterval,
                  bool interruptEndpoint) {
    const std::uint8_t endpoints = interruptEndpoint ? 3 : 2;
    const std::uint8_t protocol = interruptEndpoint ? 1 : 0;
    // bLength, type, interface number 0, alternate setting 0, endpoint count, class 0xFE, subclass
    // 3, protocol, and string index 1, which is the single string in strings().
    out.insert(out.end(), {USB_DT_INTERFACE_SIZE, USB_DT_INTERFACE, 0, 0, endpoints, 0xFE, 3, protocol, 1});
    const auto endpoint = [&](std::uint8_t address, std::uint8_t attributes, unsigned packet,
                              std::uint8_t interval) {
        // bLength 7, type, address, attributes, then wMaxPacketSize little-endian and bInterval.
        out.insert(out.end(), {USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, address, attributes});
        putLe16(out, packet);
        out.push_back(interval);
    };
    endpoint(1 | USB_DIR_OUT, USB_ENDPOINT_XFER_BULK, bulkPacket, 0);
    endpoint(2 | USB_DIR_IN, USB_ENDPOINT_XFER_BULK, bulkPacket, 0);
    if (interruptEndpoint)
        endpoint(3 | USB_DIR_IN, USB_ENDPOINT_XFER_INT, 8, interruptInterval);
}

std::vector<std::uint8_t> descriptors(bool interruptEndpoint) {
    // The interface plus its endpoints: 1 + 3 = 4 with Interrupt-IN, 1 + 2 = 3 without.
    const std::uint32_t count = interruptEndpoint ? 4 : 3;
    std::vector<std::uint8_t> out;
    putLe32(out, FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
    putLe32(out, 0); // length, set below
    putLe32(out, FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC);
    putLe32(out, count); // descriptors at full speed
    putLe32(out, count); // at high speed
    // Full speed: 64-byte bulk packets and an interrupt interval of 1 frame (1 ms); high speed
    // uses 512 bytes.
    putInterface(out, 64, 1, interruptEndpoint);
    putInterface(out, 512, 4, interruptEndpoint); // 2^(4-1) microframes: 1 ms
    // The header's five words are 20 bytes and each speed adds 9 + 3 * 7 = 30, so the total is 80
    // bytes; without Interrupt-IN it is 20 + 2 * 23 = 66.
    const std::uint32_t length = static_cast<std::uint32_t>(out.size());
    for (int k = 0; k < 4; ++k)
        out[4 + k] = static_cast<std::uint8_t>(length >> (8 * k));
    return out;
}

// Magic, total length, string count, language count, then per language its code and
// null-terminated strings; sizeof includes the terminator, so 16 + 1 bytes of text and 35 bytes in
// all.
std::vector<std::uint8_t> strings() {
    static const char kInterface[] = "USB488 interface";
    std::vector<std::uint8_t> out;
    putLe32(out, FUNCTIONFS_STRINGS_MAGIC);
    putLe32(out, 0);
    putLe32(out, 1); // strings
    putLe32(out, 1); // languages
    putLe16(out, 0x0409);
    out.insert(out.end(), kInterface, kInterface + sizeof kInterface);
    const std::uint32_t length = static_cast<std::uint32_t>(out.size());
    for (int k = 0; k < 4; ++k)
        out[4 + k] = static_cast<std::uint8_t>(length >> (8 * k));
    return out;
}

// The blob goes out in one write; a partial write counts as refused.
bool writeAll(int fd, const std::vector<std::uint8_t>& bytes, const char* what) {
    if (::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()))
        return true;
    fail(std::string("FunctionFS refused the ") + what);
    return false;
}

// Linux AIO, without a library.
long ioSetup(unsigned events, aio_context_t* context) {
    return ::syscall(SYS_io_setup, events, context);
}
long ioDestroy(aio_context_t context) {
    return ::syscall(SYS_io_destroy, context);
}
long ioSubmit(aio_context_t context, long count, iocb** iocbs) {
    return ::syscall(SYS_io_submit, context, count, iocbs);
}
long ioCancel(aio_context_t context, iocb* cb, io_event* result) {
    return ::syscall(SYS_io_cancel, context, cb, result);
}
long ioGetEvents(aio_context_t context, long minimum, long maximum, io_event* events, timespec* timeout) {
    return ::syscall(SYS_io_getevents, context, minimum, maximum, events, timeout);
}

// One transfer on an endpoint file, at most one at a time.
struct Transfer {
    // The kernel holds this iocb by address and aio_data points back at the Transfer, so a
    // Transfer must stay put while inFlight.
    iocb cb{};
    std::vector<std::uint8_t> buffer;
    bool inFlight = false;
    // Set once a cancel is asked; the completion still arrives later and is told apart by this
    // flag.
    bool cancelled = false;
};

// What the gadget made, undone in reverse order when it stops.
class Gadget {
public:
    // With name "g1" and the default roots: /sys/kernel/config/usb_gadget/g1 and /dev/ffs-g1.
    explicit Gadget(const GadgetSetup& setup) : m_setup(setup) {
        m_dir = setup.configfsRoot + "/usb_gadget/" + setup.name;
        m_mount = setup.mountRoot + "/ffs-" + setup.name;
    }
    // Each flag is set right after its step succeeds, so undo removes only what exists.
    ~Gadget() { undo(); }

    bool make() {
        const GadgetSetup& s = m_setup;
        char id[16];
        if (!makeDir(m_dir))
            return false;
        // Set as soon as the top directory exists, so a later failure still removes the
        // subdirectories.
        m_made = true;
        // For vendorId 0x1234 this writes "0x1234"; 16 bytes hold any 16-bit value in this form.
        std::snprintf(id, sizeof id, "0x%04x", s.vendorId);
        if (!writeText(m_dir + "/idVendor", id))
            return false;
        std::snprintf(id, sizeof id, "0x%04x", s.productId);
        if (!writeText(m_dir + "/idProduct", id) || !writeText(m_dir + "/bcdDevice", "0x0100") ||
            !writeText(m_dir + "/bcdUSB", "0x0200"))
            return false;
        if (!makeDir(m_dir + "/strings/0x409") ||
            !writeText(m_dir + "/strings/0x409/serialnumber", s.serial) ||
            !writeText(m_dir + "/strings/0x409/manufacturer", s.manufacturer) ||
            !writeText(m_dir + "/strings/0x409/product", s.product))
            return false;
        if (!makeDir(m_dir + "/configs/c.1") || !makeDir(m_dir + "/configs/c.1/strings/0x409") ||
            !writeText(m_dir + "/configs/c.1/strings/0x409/configuration", "USB488") ||
            !writeText(m_dir + "/configs/c.1/MaxPower", "100"))
            return false;
        if (!makeDir(m_dir + "/functions/ffs." + s.name))
            return false;
        // The link puts the function into configuration c.1; an existing link is accepted.
        if (::symlink((m_dir + "/functions/ffs." + s.name).c_str(),
                      (m_dir + "/configs/c.1/ffs." + s.name).c_str()) != 0 &&
            errno != EEXIST) {
            fail("cannot link the function into the configuration");
            return false;
        }
        if (!makeDir(m_mount))
            return false;
        // The mount source is the instance name, which ties this FunctionFS mount to the function
        // directory ffs.<name>.
        if (::mount(s.name.c_str(), m_mount.c_str(), "functionfs", 0, nullptr) != 0) {
            fail("cannot mount FunctionFS at " + m_mount);
            return false;
        }
        m_mounted = true;
        ep0 = ::open((m_mount + "/ep0").c_str(), O_RDWR | O_CLOEXEC);
        if (ep0 < 0) {
            fail("cannot open ep0");
            return false;
        }
        if (!writeAll(ep0, descriptors(s.interruptEndpoint), "descriptors") ||
            !writeAll(ep0, strings(), "strings"))
            return false;
        // FunctionFS creates the endpoint files only after ep0 has taken both blobs, so this loop
        // must follow those writes; ep1, ep2 and ep3 follow descriptor order: Bulk-OUT, Bulk-IN,
        // Interrupt-IN.
        for (int k = 0; k < (s.interruptEndpoint ? 3 : 2); ++k) {
            eps[k] = ::open((m_mount + "/ep" + std::to_string(k + 1)).c_str(), O_RDWR | O_CLOEXEC);
            if (eps[k] < 0) {
                fail("cannot open ep" + std::to_string(k + 1));
                return false;
            }
        }
        return true;
    }

    bool bind() {
        // Writing the UDC name binds the gadget and exposes it to the host, so it comes after make
        // has finished.
        if (!writeText(m_dir + "/UDC", m_setup.udc))
            return false;
        m_bound = true;
        return true;
    }

    int ep0 = -1;
    int eps[3] = {-1, -1, -1};

private:
    void undo() {
        // A newline written to UDC unbinds the gadget.
        if (m_bound)
            (void)writeText(m_dir + "/UDC", "\n");
        // Files are closed before the unmount, which fails while the filesystem is in use.
        for (int& fd : eps)
            if (fd >= 0)
                ::close(fd);
        if (ep0 >= 0)
            ::close(ep0);
        if (m_mounted)
            ::umount(m_mount.c_str());
        ::rmdir(m_mount.c_str());
        if (!m_made)
            return;
        ::unlink((m_dir + "/configs/c.1/ffs." + m_setup.name).c_str());
        ::rmdir((m_dir + "/configs/c.1/strings/0x409").c_str());
        ::rmdir((m_dir + "/configs/c.1").c_str());
        ::rmdir((m_dir + "/functions/ffs." + m_setup.name).c_str());
        ::rmdir((m_dir + "/strings/0x409").c_str());
        ::rmdir(m_dir.c_str());
    }

    GadgetSetup m_setup;
    std::string m_dir;
    std::string m_mount;
    bool m_made = false;
    bool m_mounted = false;
    bool m_bound = false;
};

class Server {
public:
    // A negative controlFd leaves control input out of the poll set.
    Server(Gadget& gadget, Usb488Interface& device, sim::VirtualClock& clock, int controlFd, int replyFd,
           std::FILE* log)
        : m_gadget(gadget), m_device(device), m_clock(clock), m_controlFd(controlFd), m_replyFd(replyFd),
          m_log(log), m_start(std::chrono::steady_clock::now()) {}

    int run() {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGTERM);
        sigaddset(&signals, SIGINT);
        // Blocked so the signals are only reported through signalFd, ending the loop normally so
        // the gadget is undone.
        sigprocmask(SIG_BLOCK, &signals, nullptr);
        const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
        m_events = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // Room for 16 events; at most three transfers are out at a time.
        if (signalFd < 0 || m_events < 0 || ioSetup(16, &m_context) != 0) {
            fail("cannot set up the event loop");
            return 1;
        }
        int status = 0;
        bool running = true;
        while (running) {
            // Time and transfers are brought up to date before the wait is computed.
            follow();
            pump();
            pollfd fds[4] = {{m_gadget.ep0, POLLIN, 0},
                             {m_events, POLLIN, 0},
                             {signalFd, POLLIN, 0},
                             {m_controlFd, POLLIN, 0}};
            const int count = m_controlFd >= 0 ? 4 : 3;
            if (::poll(fds, count, waitMillis()) < 0) {
                if (errno == EINTR)
                    continue;
                fail("poll");
                status = 1;
                break;
            }
            // Time passed while waiting, so the clock is advanced again before any handler runs.
            follow();
            // The signal is not read; seeing it ready is enough to end the loop.
            if (fds[2].revents)
                running = false;
            if (fds[1].revents)
                completions();
            if (fds[0].revents & POLLIN)
                events();
            if (count == 4 && fds[3].revents && !control())
                running = false;
            writeLog();
        }
        // Transfers still out are withdrawn before the context is destroyed.
        for (Transfer* t : {&m_read, &m_write, &m_notify})
            if (t->inFlight) {
                io_event ignored{};
                ioCancel(m_context, &t->cb, &ignored);
            }
        ioDestroy(m_context);
        ::close(m_events);
        ::close(signalFd);
        return status;
    }

private:
    // The instrument's clock follows real time.
    void follow() {
        // Microseconds since the server started; the clock only moves forward, e.g. from 1,000,000
        // to now 1,250,000 it advances 250,000.
        const std::int64_t now =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_start)
                .count();
        if (now > m_clock.nowMicros())
            m_clock.advance(now - m_clock.nowMicros());
    }

    // How long poll may wait for nothing but the time: until a Bulk-IN transfer or a
    // notification is due.
    int waitMillis() const {
        // Before the host enables the function nothing can be due, so poll waits for events alone.
        if (!m_enabled)
            return -1;
        std::int64_t wait = -1;
        if (!m_write.inFlight)
            wait = m_device.bulkInDueMicros();
        if (!m_notify.inFlight && !m_notifications.empty()) {
            const std::int64_t until =
                std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(
                                              m_notifications.front().due - std::chrono::steady_clock::now())
                                              .count());
            // A negative value from the device means nothing due; the earlier of the two deadlines
            // wins.
            wait = wait < 0 ? until : std::min(wait, until);
        }
        if (wait < 0)
            return -1;
        // Rounded up so poll does not wake before the deadline: 1500 µs gives 2 ms, 0 gives 0.
        return static_cast<int>((wait + 999) / 1000);
    }

    void submit(Transfer& t, int fd, bool read) {
        t.cb = iocb{};
        t.cb.aio_fildes = static_cast<std::uint32_t>(fd);
        t.cb.aio_lio_opcode = read ? IOCB_CMD_PREAD : IOCB_CMD_PWRITE;
        // A zero-length packet is a write of nothing, from a valid address all the same.
        static std::uint8_t nothing = 0;
        t.cb.aio_buf = reinterpret_cast<std::uint64_t>(t.buffer.empty() ? &nothing : t.buffer.data());
        t.cb.aio_nbytes = t.buffer.size();
        // The kernel signals m_events on completion, which wakes the poll through fds[1].
        t.cb.aio_flags = IOCB_FLAG_RESFD;
        t.cb.aio_resfd = static_cast<std::uint32_t>(m_events);
        // Read back in completions to find which Transfer finished.
        t.cb.aio_data = reinterpret_cast<std::uint64_t>(&t);
        iocb* list[1] = {&t.cb};
        // On failure inFlight stays false, so the next pump tries again.
        if (ioSubmit(m_context, 1, list) != 1) {
            fail("cannot queue a transfer");
            return;
        }
        t.inFlight = true;
        t.cancelled = false;
    }

    void cancel(Transfer& t) {
        if (!t.inFlight || t.cancelled)
            return;
        io_event result{};
        // Set before the cancel so the completion, whatever its result, is not reported as a sent
        // transfer.
        t.cancelled = true;
        // The completion comes through the event file descriptor either way.
        ioCancel(m_context, &t.cb, &result);
    }

    void pump() {
        if (!m_enabled)
            return;
        if (!m_read.inFlight && m_device.takesBulkOut()) {
            // Each read asks for at most one packet of the size the host enabled.
            m_read.buffer.assign(m_outPacket, 0);
            submit(m_read, m_gadget.eps[0], true);
        } else if (m_read.inFlight && !m_device.takesBulkOut()) {
            cancel(m_read);
        }
        // "held" goes out only once no Bulk-OUT read is out, so after a cancel it waits for that
        // completion.
        if (!m_read.inFlight && m_holdAsked) {
            m_holdAsked = false;
            (void)!::write(m_replyFd, "held\n", 5);
        }
        if (!m_device.bulkOutHalted()) {
            m_outStalled = false;
        } else if (!m_read.inFlight && !m_outStalled) {
            // FunctionFS halts an endpoint written against its direction.
            (void)!::write(m_gadget.eps[0], nullptr, 0);
            // Halted once per halt; the flag clears when the interface stops reporting Bulk-OUT
            // halted.
            m_outStalled = true;
        }
        // The data transfer that asked for a zero-length packet has completed, so the empty write
        // ending it goes out now.
        if (!m_write.inFlight && m_zeroLengthPacket == Zlp::After) {
            m_write.buffer.clear();
            submit(m_write, m_gadget.eps[1], false);
            m_zeroLengthPacket = Zlp::Sending;
        } else if (!m_write.inFlight) {
            // An empty result means nothing to send this round.
            BulkInTransfer transfer = m_device.takeBulkIn(m_inPacket);
            if (!transfer.bytes.empty()) {
                writeLog(); // before the host can see the transfer
                m_write.buffer = std::move(transfer.bytes);
                submit(m_write, m_gadget.eps[1], false);
                m_zeroLengthPacket = transfer.zeroLengthPacket ? Zlp::After : Zlp::None;
            }
        }
        // Notifications go out one at a time, in order, and only once due.
        if (!m_notify.inFlight && !m_notifications.empty() &&
            m_notifications.front().due <= std::chrono::steady_clock::now()) {
            m_notify.buffer = m_notifications.front().bytes;
            m_notifications.pop_front();
            submit(m_notify, m_gadget.eps[2], false);
        }
    }

    void completions() {
        std::uint64_t ignored = 0;
        (void)!::read(m_events, &ignored, sizeof ignored);
        io_event done[8];
        timespec none{0, 0};
        for (;;) {
            // A zero timeout takes only what is ready; the loop drains until none is left.
            const long n = ioGetEvents(m_context, 0, 8, done, &none);
            if (n <= 0)
                return;
            for (long k = 0; k < n; ++k) {
                Transfer& t = *reinterpret_cast<Transfer*>(done[k].data);
                t.inFlight = false;
                // A negative result is an errno, as after a cancel, so only a positive count
                // passes data to the device.
                const long long result = static_cast<long long>(done[k].res);
                if (&t == &m_read) {
                    if (result > 0)
                        m_device.receive(t.buffer.data(), static_cast<std::size_t>(result));
                } else if (&t == &m_write) {
                    // The transfer is sent once the zero-length packet that ends it is.
                    if (t.cancelled || m_zeroLengthPacket != Zlp::After) {
                        // Trace: data with Zlp::After completes and nothing is reported, pump
                        // sends the empty packet and sets Sending, whose completion reports
                        // bulkInSent and resets to None; without a zero-length packet the data
                        // completion reports at once.
                        if (!t.cancelled)
                            m_device.bulkInSent();
                        m_zeroLengthPacket = Zlp::None;
                    }
                }
            }
        }
    }

    void events() {
        usb_functionfs_event list[8];
        // ep0 hands over whole events, so the byte count divided by the event size gives how many
        // arrived.
        const ssize_t n = ::read(m_gadget.ep0, list, sizeof list);
        if (n <= 0)
            return;
        for (ssize_t k = 0; k < n / static_cast<ssize_t>(sizeof list[0]); ++k) {
            const usb_functionfs_event& e = list[k];
            switch (e.type) {
            case FUNCTIONFS_ENABLE:
                m_enabled = true;
                // Packet sizes are read at enable, once the speed is known: 64 at full speed, 512
                // at high speed.
                m_outPacket = packetSize(m_gadget.eps[0]);
                m_inPacket = packetSize(m_gadget.eps[1]);
                break;
            case FUNCTIONFS_DISABLE:
            case FUNCTIONFS_UNBIND:
                m_enabled = false;
                // The cancelled transfers still complete through the eventfd and are cleared
                // there.
                for (Transfer* t : {&m_read, &m_write, &m_notify})
                    cancel(*t);
                m_notifications.clear();
                break;
            case FUNCTIONFS_SETUP:
                setup(e.u.setup);
                break;
            default:
                break;
            }
        }
    }

    static std::size_t packetSize(int fd) {
        usb_endpoint_descriptor d{};
        if (::ioctl(fd, FUNCTIONFS_ENDPOINT_DESC, &d) < 0 || d.wMaxPacketSize == 0)
            return 512;
        return d.wMaxPacketSize;
    }

    void setup(const usb_ctrlrequest& s) {
        ControlRequest r;
        r.requestType = s.bRequestType;
        r.request = s.bRequest;
        r.value = s.wValue;
        r.index = s.wIndex;
        r.length = s.wLength;
        // The device sets this when the request withdraws the Bulk-IN transfer.
        bool cancelBulkIn = false;
        if ((r.requestType & USB_TYPE_MASK) == USB_TYPE_CLASS &&
            r.request == USBTMC488_REQUEST_READ_STATUS_BYTE)
            settleBulkIn();
        follow();
        // The clock is advanced again since settleBulkIn may have waited.
        const ControlReply reply = m_device.control(r, cancelBulkIn);
        writeLog(); // before the host can see the answer
        if (cancelBulkIn) {
            // The withdrawn transfer's pending zero-length packet is dropped with it.
            cancel(m_write);
            m_zeroLengthPacket = Zlp::None;
        }
        if (reply.stall) {
            // Reading against the direction of the data stage stalls the control pipe.
            if (r.requestType & USB_DIR_IN)
                (void)!::read(m_gadget.ep0, nullptr, 0);
            else
                (void)!::write(m_gadget.ep0, nullptr, 0);
            return;
        }
        // The reply's data goes out as the data stage; an empty reply is a zero-length write.
        if (::write(m_gadget.ep0, reply.data.data(), reply.data.size()) < 0)
            fail("cannot answer a control request");
        if (!reply.notification.empty())
            m_notifications.push_back(
                {reply.notification, std::chrono::steady_clock::now() +
                                         std::chrono::microseconds(reply.notificationDelayMicros)});
    }

    // FunctionFS reports a finished transfer through a kernel work queue, after the host already
    // has it: a status-byte request the host sends once it has read a reply can reach the gadget
    // before that reply's completion does, and the status byte would still show the reply as
    // waiting on Bulk-IN. Before a status-byte request is answered while a Bulk-IN transfer is out,
    // its completion is waited for, at most kSettleMillis: a transfer the host has not taken stays
    // out, and the status byte shows it.
    static constexpr int kSettleMillis = 500;
    void settleBulkIn() {
        // Deadline for the whole wait, however many rounds it takes.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMillis);
        while (m_device.sendingBulkIn()) {
            pump(); // the zero-length packet that ends a transfer goes out
            // No write left out: its completion has been handled, so the status byte can be
            // answered.
            if (!m_write.inFlight)
                return;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return;
            pollfd p{m_events, POLLIN, 0};
            // The extra millisecond covers the truncation to whole milliseconds, e.g. 3.7 ms left
            // becomes a 4 ms wait.
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
            if (ready < 0 && errno != EINTR)
                return;
            if (ready > 0)
                completions();
        }
    }

    // False when the control input ended.
    bool control() {
        char buffer[256];
        const ssize_t n = ::read(m_controlFd, buffer, sizeof buffer);
        // End of input or a read error ends serving.
        if (n <= 0)
            return false;
        m_controlText.append(buffer, static_cast<std::size_t>(n));
        // A partial line stays buffered until its newline arrives; lines other than "hold" are
        // ignored.
        for (std::size_t end; (end = m_controlText.find('\n')) != std::string::npos;) {
            const std::string line = m_controlText.substr(0, end);
            m_controlText.erase(0, end + 1);
            if (line == "hold") {
                m_device.holdBulkOut();
                m_holdAsked = true;
            }
        }
        return true;
    }

    void writeLog() {
        if (!m_log)
            return;
        // m_logged counts the entries already written, so each is written once.
        for (; m_logged < m_device.log.size(); ++m_logged)
            std::fprintf(m_log, "%s\n", m_device.log[m_logged].c_str());
        std::fflush(m_log);
    }

    Gadget& m_gadget;
    Usb488Interface& m_device;
    sim::VirtualClock& m_clock;
    int m_controlFd;
    int m_replyFd;
    std::FILE* m_log;
    std::chrono::steady_clock::time_point m_start;
    aio_context_t m_context = 0;
    int m_events = -1;
    bool m_enabled = false;
    bool m_holdAsked = false;
    // Used until the host enables the function and the real sizes are read.
    std::size_t m_outPacket = 512;
    std::size_t m_inPacket = 512;
    Transfer m_read, m_write, m_notify;
    // Where a zero-length packet that ends the transfer on Bulk-IN stands.
    enum class Zlp { None, After, Sending } m_zeroLengthPacket = Zlp::None;
    bool m_outStalled = false; // Bulk-OUT is halted as the interface asked
    struct Notification {
        std::vector<std::uint8_t> bytes;
        std::chrono::steady_clock::time_point due;
    };
    std::deque<Notification> m_notifications;
    std::string m_controlText;
    std::size_t m_logged = 0;
};

} // namespace

int serveGadget(const GadgetSetup& setup, Usb488Interface& device, sim::VirtualClock& clock, int controlFd,
                int replyFd, std::FILE* log) {
    // When make or bind fails, the destructor undoes what was made; the Gadget outlives the Server
    // that refers to it.
    Gadget gadget(setup);
    if (!gadget.make() || !gadget.bind())
        return 1;
    Server server(gadget, device, clock, controlFd, replyFd, log);
    return server.run();
}

} // namespace usbgadget
