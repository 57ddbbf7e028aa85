#include "visa/usbtmc_backend.h"
#include "visa/text.h"
#include "visa/trace.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <linux/usb/tmc.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace visa {

namespace fs = std::filesystem;

namespace {

// Longest text taken from a sysfs file; it keeps a resource name well within VISA's 256 bytes.
constexpr std::size_t kMaxSysfsText = 200;

std::string readFirstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    if (in)
        std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line.size() > kMaxSysfsText ? line.substr(0, kMaxSysfsText) : line;
}

bool parseNumber(std::string_view text, unsigned long max, unsigned long& value, int base) {
    if (text.empty() || text.size() > 18)
        return false;
    std::string s(text);
    char* end = nullptr;
    errno = 0;
    if (s[0] == '-' || s[0] == '+' || std::isspace(static_cast<unsigned char>(s[0])))
        return false;
    value = std::strtoul(s.c_str(), &end, base);
    return errno == 0 && end == s.c_str() + s.size() && value <= max;
}

// The serial as it may stand in a resource string: printable characters other than ':' and
// blanks.
std::string cleanSerial(const std::string& raw) {
    std::string out;
    for (char c : raw)
        if (std::isgraph(static_cast<unsigned char>(c)) && c != ':')
            out += c;
    return out.empty() ? "0" : out;
}

// Errors that mean the device is gone (unplugged, driver unbound).
bool deviceGone(int error) {
    return error == ENODEV || error == ENXIO || error == ESHUTDOWN || error == ENOENT;
}

ViStatus statusFromErrno(int error) {
    if (error == ETIMEDOUT)
        return VI_ERROR_TMO;
    if (deviceGone(error))
        return VI_ERROR_CONN_LOST;
    return VI_ERROR_IO;
}

std::string hexId(std::uint16_t id) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(id));
    return text;
}

// The device file itself.
class DeviceFile : public UsbtmcFile {
public:
    explicit DeviceFile(int fd) : m_fd(fd) {}
    ~DeviceFile() override { ::close(m_fd); }
    long read(void* buffer, std::size_t count) override {
        const ssize_t n = ::read(m_fd, buffer, count);
        return n < 0 ? -errno : static_cast<long>(n);
    }
    long write(const void* buffer, std::size_t count) override {
        const ssize_t n = ::write(m_fd, buffer, count);
        return n < 0 ? -errno : static_cast<long>(n);
    }
    int ioctl(unsigned long request, void* argument) override {
        const int result = ::ioctl(m_fd, request, argument);
        return result < 0 ? -errno : result;
    }
    std::int64_t nowMicros() override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void pause(std::int64_t micros) override {
        std::this_thread::sleep_for(std::chrono::microseconds(micros));
    }

private:
    int m_fd;
};

std::unique_ptr<UsbtmcFile> openDeviceFile(const std::string& path, int& error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    return std::make_unique<DeviceFile>(fd);
}

// bmTransferAttributes of a Bulk-IN transfer: bit 0 is EOM, the message's last transfer.
constexpr std::uint8_t kEndOfMessage = 0x01;
// The IEEE 488.2 status byte's message-available bit.
constexpr std::uint8_t kMessageAvailable = 0x10;
// The driver refuses a shorter time-out.
constexpr std::uint32_t kMinimumTimeout = 100;
// The pauses between two looks at the status byte grow from 1 ms to 20 ms: a quick reply is
// taken at once, a slow one costs the instrument about fifty requests a second.
constexpr std::int64_t kFirstStatusPauseMicros = 1000;
constexpr std::int64_t kLongestStatusPauseMicros = 20000;
// Reads in a row whose status byte requests all failed with -EIO before the connection reads as
// one without the status byte.
constexpr int kFailedStatusReadsToGiveUp = 2;
// Status byte requests a connection makes at its start to find out whether the driver writes the
// byte, at least: two answered ones decide.
constexpr int kStatusByteChecks = 4;
// The driver's time-out on READ_STATUS_BYTE's control transfer (USB_CTRL_GET_TIMEOUT).
constexpr std::int64_t kControlTimeoutMicros = 5'000'000;
// A status byte notification later than this after its request is taken as lost, also under a
// longer session time-out: it bounds the looks kept.
constexpr std::int64_t kLongestNotificationDelayMicros = 60'000'000;

// A look at the status byte whose notification is still due.
struct DueLook {
    std::uint64_t number; // the looks at the interface before it
    // Its notification is taken as lost after this, on the file's clock: the time-out of the
    // session that asked, and at most kLongestNotificationDelayMicros, after the request.
    std::int64_t until;
};

} // namespace

// What the connections to one interface know of its status byte notifications. The driver keeps
// them per device, not per open file: a notification still on its way when one connection ends
// answers the next connection's look. The backend and the connections use it under the VISA
// layer's lock, as they do everything else.
struct UsbtmcStatusByteLooks {
    // The looks whose notification is still due, oldest first (lookAtStatusByte).
    std::deque<DueLook> due;
    std::uint64_t looks = 0; // looks at the status byte made
    // The looks made before the instrument's output last changed by the host's doing.
    std::uint64_t beforeOutputChanged = 0;
};

namespace {

class UsbtmcConnection : public Connection {
public:
    UsbtmcConnection(std::unique_ptr<UsbtmcFile> file, int board,
                     std::shared_ptr<UsbtmcStatusByteLooks> looks)
        : m_file(std::move(file)), m_board(board), m_looks(std::move(looks)) {
        std::uint32_t timeout = 0;
        if (m_file->ioctl(USBTMC_IOCTL_GET_TIMEOUT, &timeout) >= 0)
            m_fileTimeout = m_sessionFileTimeout = timeout;
        // Drivers that return one transfer per read() tell its attributes; older drivers, which
        // read on to EOM themselves, refuse the request.
        std::uint8_t attributes = 0;
        m_oneTransferPerRead = m_file->ioctl(USBTMC_IOCTL_MSG_IN_ATTR, &attributes) >= 0;
        unsigned char capabilities = 0;
        m_statusByte = m_file->ioctl(USBTMC488_IOCTL_GET_CAPS, &capabilities) >= 0 &&
                       (capabilities & USBTMC488_CAPABILITY_488_DOT_2) != 0;
        if (m_statusByte) {
            m_statusByte = driverWritesStatusByte();
            useFileTimeout(m_sessionFileTimeout);
        }
    }

    // The looks whose notification may still come stay with the interface, for the next connection.
    ~UsbtmcConnection() override {
        if (!m_looks->due.empty())
            dropExpiredLooks(m_file->nowMicros());
    }

    ViStatus write(const ViByte* buf, std::size_t count, std::size_t& written) override {
        written = 0;
        // A new message ends the reading of a reply the last read left unfinished: an IEEE 488.2
        // instrument drops the unread rest of its output (query interrupted), so the next read
        // waits on the status byte for the new reply instead of asking at once.
        m_inMessage = false;
        const long n = m_file->write(buf, count);
        outputChanged();
        if (n < 0) {
            const int error = static_cast<int>(-n);
            // The driver aims this abort at the write's own tag.
            if (!deviceGone(error) && m_file->ioctl(USBTMC_IOCTL_ABORT_BULK_OUT, nullptr) < 0)
                clearDevice();
            return statusFromErrno(error);
        }
        written = std::min(static_cast<std::size_t>(n), count);
        return VI_SUCCESS;
    }

    ViStatus read(ViByte* buf, std::size_t count, std::size_t& got) override {
        got = 0;
        if (count == 0)
            return VI_SUCCESS_MAX_CNT;
        const ViStatus status = readMessage(buf, count, got);
        // The file's time-out is the session's again for the next write and read.
        useFileTimeout(m_sessionFileTimeout);
        return status;
    }

    ViStatus clear() override {
        m_inMessage = false;
        const int result = m_file->ioctl(USBTMC_IOCTL_CLEAR, nullptr);
        outputChanged();
        return result < 0 ? statusFromErrno(-result) : VI_SUCCESS;
    }

    void setTimeout(ViUInt32 milliseconds) override {
        m_timeout = milliseconds == VI_TMO_INFINITE ? UsbtmcBackend::kInfiniteTimeout : milliseconds;
        const std::uint32_t applied = std::max<std::uint32_t>(m_timeout, kMinimumTimeout);
        std::uint32_t value = applied;
        if (m_file->ioctl(USBTMC_IOCTL_SET_TIMEOUT, &value) >= 0)
            m_fileTimeout = m_sessionFileTimeout = applied;
    }

    ViUInt32 appliedTimeout(ViUInt32 requested) override {
        std::uint32_t value = 0;
        if (m_file->ioctl(USBTMC_IOCTL_GET_TIMEOUT, &value) < 0)
            return requested; // a driver too old to tell
        if (requested == VI_TMO_INFINITE && value == UsbtmcBackend::kInfiniteTimeout)
            return VI_TMO_INFINITE;
        return value;
    }

    ViUInt16 interfaceType() const override { return VI_INTF_USB; }
    ViUInt16 interfaceNumber() const override { return static_cast<ViUInt16>(m_board); }

private:
    // How the wait for a reply on the status byte ended.
    enum class Wait {
        Ready,      // the status byte shows a reply waiting
        NoReply,    // the time-out passed with none shown
        Unanswered, // the status byte could not be had: ask as without it
        Lost,       // the device is gone
    };

    // One look at the status byte.
    struct Look {
        int error = 0; // 0: answered, else the errno of the failure
        std::uint8_t status = 0;
        std::int64_t asked = 0;   // when the request was sent, on the file's clock
        std::int64_t took = 0;    // from the request to its end
        std::uint64_t number = 0; // the looks at the interface before it
        std::uint64_t shows = 0;  // answered: the number of the look whose status byte it shows
    };

    ViStatus readMessage(ViByte* buf, std::size_t count, std::size_t& got) {
        if (m_statusByte && !m_inMessage) {
            std::int64_t left = 0;
            switch (awaitReply(left)) {
            case Wait::NoReply:
                return VI_ERROR_TMO;
            case Wait::Lost:
                return VI_ERROR_CONN_LOST;
            case Wait::Ready:
            case Wait::Unanswered: {
                // The request has what is left of the read's time-out, whether the status byte
                // shows its reply waiting (an instrument may be slow to start sending it) or was
                // not had.
                const std::int64_t leftMillis = (left + 999) / 1000;
                useFileTimeout(static_cast<std::uint32_t>(std::max<std::int64_t>(
                    kMinimumTimeout, std::min<std::int64_t>(leftMillis, m_sessionFileTimeout))));
                break;
            }
            }
        }
        for (;;) {
            const long n = m_file->read(buf + got, count - got);
            outputChanged();
            if (n < 0)
                return failed(static_cast<int>(-n));
            if (n == 0) {
                // The driver dropped a transfer that answered an earlier request; the request
                // just sent now waits with the instrument.
                clearDevice();
                return VI_ERROR_IO;
            }
            got += std::min(static_cast<std::size_t>(n), count - got);
            if (!m_oneTransferPerRead)
                return got < count ? VI_SUCCESS : VI_SUCCESS_MAX_CNT;
            std::uint8_t attributes = 0;
            const int result = m_file->ioctl(USBTMC_IOCTL_MSG_IN_ATTR, &attributes);
            if (result < 0)
                return failed(-result);
            m_inMessage = (attributes & kEndOfMessage) == 0;
            if (!m_inMessage)
                return VI_SUCCESS;
            if (got == count)
                return VI_SUCCESS_MAX_CNT; // the rest of the message is the next read's
            // More transfers of this message follow: ask for them.
        }
    }

    // One look at the status byte: a USBTMC488_IOCTL_READ_STB with the byte preset to `preset`,
    // under the driver's shortest file time-out, so that a wait for a notification that never
    // comes costs 100 ms (100 jiffies before 6.1.147).
    //
    // The driver forgets the notification that came before the request, sends READ_STATUS_BYTE
    // on the control pipe (giving up after its 5 s control time-out when the interface does not
    // answer), then waits up to the file's time-out for a notification on the interrupt endpoint
    // (counted in jiffies before 6.1.147) and gives the byte of the last one that came by the
    // time its task runs, whichever request that answers. Notifications come in order, but one
    // later than the wait answers a later look with the status byte of its own time. So the
    // looks whose notification is still due are kept (m_looks->due): those whose wait ran out or
    // was interrupted, and those answered by an earlier look's notification. The driver keeps the
    // notifications per device, not per open file, so these looks are the interface's: a
    // connection opened while an earlier one's are due counts them too (UsbtmcBackend::open). An
    // answer shows the status byte as the oldest due look found it, and that look is due no more;
    // a look is due for as long as its notification may come late (the time-out of the session
    // that asked, notificationHorizonMicros), so that one lost for good stops counting. When a
    // notification is lost (also one that came between two looks, which the next request makes
    // the driver forget), or two come during one wait, an answer is taken for an older look than
    // the one it answers: a MAV then counts one look later, never too early. A look whose control
    // transfer timed out (it took those 5 s, longer than any wait) has no notification coming.
    Look lookAtStatusByte(std::uint8_t preset) {
        useFileTimeout(kMinimumTimeout);
        Look look;
        look.status = preset;
        look.asked = m_file->nowMicros();
        const int result = m_file->ioctl(USBTMC488_IOCTL_READ_STB, &look.status);
        look.error = result < 0 ? -result : 0;
        look.took = m_file->nowMicros() - look.asked;
        std::deque<DueLook>& due = m_looks->due;
        look.number = m_looks->looks++;
        dropExpiredLooks(look.asked + look.took);
        if (look.error == 0) {
            look.shows = look.number;
            if (!due.empty()) {
                look.shows = due.front().number;
                due.pop_front();
                due.push_back({look.number, look.asked + notificationHorizonMicros()});
            }
        } else if (look.error != EIO && look.error != EPIPE && !deviceGone(look.error) &&
                   look.took < kControlTimeoutMicros) {
            due.push_back({look.number, look.asked + notificationHorizonMicros()});
        }
        return look;
    }

    // Forgets the looks whose notification can no longer come by `now`.
    void dropExpiredLooks(std::int64_t now) {
        std::erase_if(m_looks->due, [now](const DueLook& look) { return look.until < now; });
    }

    // How late a notification may come after its request: within the session's time-out, and
    // never later than kLongestNotificationDelayMicros.
    std::int64_t notificationHorizonMicros() const {
        return std::min<std::int64_t>(std::int64_t{m_timeout} * 1000, kLongestNotificationDelayMicros);
    }

    // Debian's 6.1.139 and 6.1.140 kernels answer USBTMC488_IOCTL_READ_STB with success and
    // never write the byte, which then stays as the caller preset it: a reply would never show.
    // Asked with the byte preset to 0x00 and then to 0xFF, a driver that writes it gives a status
    // byte twice (which request's does not matter), one that does not gives each preset back. A
    // request that fails tells nothing of this, so it is asked again: up to kStatusByteChecks
    // requests, and then for as long as a look's notification is due and may still come, so that
    // an interface whose notifications come late, however late within the time-out, is still
    // read with its status byte. An interface that answers fewer than two, or stalls the request
    // (it refuses it for good), is read as one without the status byte.
    bool driverWritesStatusByte() {
        const std::uint8_t presets[2] = {0x00, 0xFF};
        std::uint8_t answers[2] = {};
        int answered = 0;
        const std::int64_t start = m_file->nowMicros();
        for (int asked = 0; answered < 2; ++asked) {
            if (asked >= kStatusByteChecks &&
                (m_looks->due.empty() || m_file->nowMicros() - start >= notificationHorizonMicros()))
                break;
            const Look look = lookAtStatusByte(presets[answered]);
            if (look.error == EPIPE || deviceGone(look.error))
                return false;
            if (look.error == 0)
                answers[answered++] = look.status;
            else if (look.error != ETIMEDOUT)
                m_file->pause(kLongestStatusPauseMicros); // it failed at once: give the interface a while
        }
        return answered == 2 && !(answers[0] == presets[0] && answers[1] == presets[1]);
    }

    // Looks at the status byte until it shows a reply waiting, at most the session's time-out;
    // `left` is then what remains of it, in microseconds.
    // A look that fails (its wait for the notification ran out or was interrupted, or the
    // status came back other than success, -EIO, as an interface busy with an earlier
    // notification answers) is a look without an answer: the next may have one. A read none of
    // whose looks was answered asks as one without the status byte would, within what is left of
    // its time-out: it begins no look with less time left than the last one took. So does every
    // read once the interface has refused the request with a stalled control pipe, or with -EIO
    // throughout two reads in a row. A read whose looks are answered and show no reply looks
    // until its time-out has passed: the last look has what is left, the driver's shortest
    // time-out at least, so the read ends at its time-out or at most one look after it, never
    // before it. MAV counts only in a status byte asked for after the output last changed
    // (lookAtStatusByte tells which look's status byte an answer shows).
    Wait awaitReply(std::int64_t& left) {
        const std::int64_t limit = static_cast<std::int64_t>(m_timeout) * 1000;
        const std::int64_t start = m_file->nowMicros();
        std::int64_t pause = kFirstStatusPauseMicros;
        bool answered = false;
        bool refused = false;
        for (;;) {
            const Look look = lookAtStatusByte(0);
            left = std::max<std::int64_t>(0, limit - (look.asked + look.took - start));
            if (look.error == 0) {
                answered = true;
                m_failedStatusReads = 0;
                if ((look.status & kMessageAvailable) && look.shows >= m_looks->beforeOutputChanged)
                    return Wait::Ready;
            } else if (deviceGone(look.error)) {
                return Wait::Lost;
            } else if (look.error == EPIPE) {
                m_statusByte = false;
                return Wait::Unanswered;
            } else {
                refused = refused || look.error == EIO;
            }
            if (answered ? left == 0 : left == 0 || left < look.took) {
                if (answered)
                    return Wait::NoReply;
                if (refused && ++m_failedStatusReads >= kFailedStatusReadsToGiveUp)
                    m_statusByte = false;
                return Wait::Unanswered;
            }
            m_file->pause(std::min(pause, left));
            pause = std::min(pause * 2, kLongestStatusPauseMicros);
        }
    }

    // A failed read: its request may still be answered, so the device is cleared, unless it is
    // gone.
    ViStatus failed(int error) {
        m_inMessage = false;
        if (!deviceGone(error))
            clearDevice();
        return statusFromErrno(error);
    }

    void clearDevice() {
        m_inMessage = false;
        (void)m_file->ioctl(USBTMC_IOCTL_CLEAR, nullptr);
        outputChanged();
    }

    // The instrument's output may have changed by the host's doing (a message written, a reply
    // asked for, a clear): a status byte asked for before now may show a reply no longer there.
    void outputChanged() { m_looks->beforeOutputChanged = m_looks->looks; }

    // Sets the file's time-out, which the driver applies to each request, when it is not that
    // already.
    void useFileTimeout(std::uint32_t milliseconds) {
        if (milliseconds == m_fileTimeout)
            return;
        std::uint32_t value = milliseconds;
        if (m_file->ioctl(USBTMC_IOCTL_SET_TIMEOUT, &value) >= 0)
            m_fileTimeout = milliseconds;
    }

    std::unique_ptr<UsbtmcFile> m_file;
    int m_board;
    bool m_oneTransferPerRead = false;
    bool m_statusByte = false;
    // Reads in a row whose status byte requests all failed, one at least with -EIO.
    int m_failedStatusReads = 0;
    // What the connections to this interface know of its status byte notifications, shared with
    // the backend and any other connection to the interface.
    std::shared_ptr<UsbtmcStatusByteLooks> m_looks;
    // The last transfer read ended without EOM: the rest of its message waits for the next read.
    bool m_inMessage = false;
    std::uint32_t m_timeout = 5000; // the session's, in milliseconds; the driver's own at first
    // The file's time-out in milliseconds as the driver applies it: the session's between reads,
    // and what the current request needs within a read.
    std::uint32_t m_sessionFileTimeout = 5000;
    std::uint32_t m_fileTimeout = 5000;
};

} // namespace

UsbtmcBackend::UsbtmcBackend(std::string sysfsRoot, std::string devRoot, UsbtmcOpener opener)
    : m_sysfsRoot(std::move(sysfsRoot)), m_devRoot(std::move(devRoot)),
      m_opener(opener ? std::move(opener) : UsbtmcOpener(openDeviceFile)) {}

std::vector<UsbtmcDevice> UsbtmcBackend::scan() const {
    std::vector<UsbtmcDevice> devices;
    for (const char* classDir : {"class/usbmisc", "class/usb"}) {
        std::error_code ec;
        const fs::path dir = fs::path(m_sysfsRoot) / classDir;
        fs::directory_iterator it(dir, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.rfind("usbtmc", 0) != 0)
                continue;
            unsigned long minor = 0;
            if (!parseNumber(std::string_view(name).substr(6), 255, minor, 10))
                continue;
            if (std::any_of(devices.begin(), devices.end(),
                            [&](const UsbtmcDevice& d) { return d.node == name; }))
                continue;
            std::error_code ec2;
            fs::path interfaceDir = fs::canonical(it->path() / "device", ec2);
            if (ec2)
                continue;
            const fs::path usbDevice = interfaceDir.parent_path();
            unsigned long vid = 0, pid = 0, number = 0;
            if (!parseNumber(readFirstLine(usbDevice / "idVendor"), 0xFFFF, vid, 16) ||
                !parseNumber(readFirstLine(usbDevice / "idProduct"), 0xFFFF, pid, 16))
                continue;
            UsbtmcDevice device;
            device.node = name;
            device.minor = static_cast<int>(minor);
            device.vendorId = static_cast<std::uint16_t>(vid);
            device.productId = static_cast<std::uint16_t>(pid);
            device.serial = cleanSerial(readFirstLine(usbDevice / "serial"));
            if (parseNumber(readFirstLine(interfaceDir / "bInterfaceNumber"), 255, number, 16))
                device.interfaceNumber = static_cast<int>(number);
            unsigned long bus = 0, address = 0;
            if (parseNumber(readFirstLine(usbDevice / "busnum"), 0xFFFF, bus, 10) &&
                parseNumber(readFirstLine(usbDevice / "devnum"), 0xFFFF, address, 10)) {
                device.busNumber = static_cast<int>(bus);
                device.deviceNumber = static_cast<int>(address);
            }
            devices.push_back(device);
        }
    }
    std::sort(devices.begin(), devices.end(),
              [](const UsbtmcDevice& a, const UsbtmcDevice& b) { return a.minor < b.minor; });
    return devices;
}

std::string UsbtmcBackend::resourceName(const UsbtmcDevice& device) {
    // The serial is at most kMaxSysfsText characters: the name stays within VISA's 256 bytes.
    std::string name =
        "USB0::" + hexId(device.vendorId) + "::" + hexId(device.productId) + "::" + device.serial;
    if (device.interfaceNumber != 0)
        name += "::" + std::to_string(device.interfaceNumber);
    return name + "::INSTR";
}

std::unique_ptr<Connection> UsbtmcBackend::connect(std::unique_ptr<UsbtmcFile> file, int board) {
    return std::make_unique<UsbtmcConnection>(std::move(file), board,
                                              std::make_shared<UsbtmcStatusByteLooks>());
}

std::string UsbtmcBackend::interfaceKey(const UsbtmcDevice& device) {
    if (device.busNumber <= 0 || device.deviceNumber <= 0)
        return {};
    return std::to_string(device.busNumber) + "-" + std::to_string(device.deviceNumber) + ":" +
           std::to_string(device.interfaceNumber) + " " + resourceName(device);
}

std::shared_ptr<UsbtmcStatusByteLooks> UsbtmcBackend::looksOf(const UsbtmcDevice& device,
                                                              const std::vector<UsbtmcDevice>& present,
                                                              std::int64_t now) {
    // What is kept of an interface no longer there goes (unplugged, or replugged: its device
    // number changed), and so does what no connection uses once no look of it is due any more.
    std::erase_if(m_looks, [&](auto& kept) {
        if (std::none_of(present.begin(), present.end(),
                         [&](const UsbtmcDevice& d) { return interfaceKey(d) == kept.first; }))
            return true;
        if (kept.second.use_count() > 1)
            return false;
        std::erase_if(kept.second->due, [now](const DueLook& look) { return look.until < now; });
        return kept.second->due.empty();
    });
    const std::string key = interfaceKey(device);
    if (key.empty())
        return std::make_shared<UsbtmcStatusByteLooks>(); // a device sysfs does not tell apart
    std::shared_ptr<UsbtmcStatusByteLooks>& looks = m_looks[key];
    if (!looks)
        looks = std::make_shared<UsbtmcStatusByteLooks>();
    return looks;
}

std::size_t UsbtmcBackend::interfacesKept() const {
    return m_looks.size();
}

bool UsbtmcBackend::parseResourceName(std::string_view resource, int& board, std::uint16_t& vendorId,
                                      std::uint16_t& productId, std::string& serial, int& interfaceNumber) {
    const std::vector<std::string_view> parts = splitResourceName(resource);
    if (parts.size() != 5 && parts.size() != 6)
        return false;
    if (!equalsIgnoreCase(parts.back(), "INSTR"))
        return false;
    if (parts[0].size() < 3 || !equalsIgnoreCase(parts[0].substr(0, 3), "USB"))
        return false;
    unsigned long b = 0, vid = 0, pid = 0, intf = 0;
    if (parts[0].size() > 3 && !parseNumber(parts[0].substr(3), 99, b, 10))
        return false;
    if (!parseNumber(parts[1], 0xFFFF, vid, 0) || !parseNumber(parts[2], 0xFFFF, pid, 0) || parts[3].empty())
        return false;
    if (parts.size() == 6 && !parseNumber(parts[4], 255, intf, 10))
        return false;
    board = static_cast<int>(b);
    vendorId = static_cast<std::uint16_t>(vid);
    productId = static_cast<std::uint16_t>(pid);
    serial = std::string(parts[3]);
    interfaceNumber = static_cast<int>(intf);
    return true;
}

std::vector<std::string> UsbtmcBackend::resources() {
    std::vector<std::string> names;
    for (const auto& d : scan())
        names.push_back(resourceName(d));
    return names;
}

std::unique_ptr<Connection> UsbtmcBackend::open(const std::string& resource, ViStatus& status) {
    status = VI_ERROR_RSRC_NFOUND;
    int board = 0, interfaceNumber = 0;
    std::uint16_t vid = 0, pid = 0;
    std::string serial;
    if (!parseResourceName(resource, board, vid, pid, serial, interfaceNumber))
        return nullptr;
    const std::vector<UsbtmcDevice> present = scan();
    for (const auto& d : present) {
        if (d.vendorId != vid || d.productId != pid || !equalsIgnoreCase(d.serial, serial) ||
            d.interfaceNumber != interfaceNumber)
            continue;
        const std::string node = (fs::path(m_devRoot) / d.node).string();
        int error = 0;
        std::unique_ptr<UsbtmcFile> file = m_opener(node, error);
        if (!file) {
            const bool refused = error == EACCES || error == EPERM;
            if (refused && m_noticed.insert(node).second)
                trace::notice("open", resource,
                              node + " cannot be opened: permission denied. Install the udev rule "
                                     "packaging/60-ferrodesk-usbtmc.rules as the README says "
                                     "(\"A real instrument\"), then replug the instrument");
            status = refused ? VI_ERROR_SYSTEM_ERROR : VI_ERROR_RSRC_NFOUND;
            return nullptr;
        }
        status = VI_SUCCESS;
        const std::int64_t now = file->nowMicros();
        return std::make_unique<UsbtmcConnection>(std::move(file), board, looksOf(d, present, now));
    }
    return nullptr;
}

} // namespace visa
