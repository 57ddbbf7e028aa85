#include "visa/usbtmc_backend.h"
#include "visa/text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <linux/usb/tmc.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace visa {

namespace fs = std::filesystem;

namespace {

std::string readFirstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    if (in)
        std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line.size() > 200 ? line.substr(0, 200) : line;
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

ViStatus statusFromErrno(int error) {
    switch (error) {
    case ETIMEDOUT:
        return VI_ERROR_TMO;
    case ENODEV:
    case ENXIO:
    case ESHUTDOWN:
    case ENOENT:
        return VI_ERROR_CONN_LOST;
    default:
        return VI_ERROR_IO;
    }
}

class UsbtmcConnection : public Connection {
public:
    UsbtmcConnection(int fd, int board) : m_fd(fd), m_board(board) {}
    ~UsbtmcConnection() override { ::close(m_fd); }

    ViStatus write(const ViByte* buf, std::size_t count, std::size_t& written) override {
        written = 0;
        const ssize_t n = ::write(m_fd, buf, count);
        if (n < 0)
            return statusFromErrno(errno);
        written = static_cast<std::size_t>(n);
        return VI_SUCCESS;
    }

    ViStatus read(ViByte* buf, std::size_t count, std::size_t& got) override {
        got = 0;
        if (count == 0)
            return VI_SUCCESS_MAX_CNT;
        const ssize_t n = ::read(m_fd, buf, count);
        if (n < 0)
            return statusFromErrno(errno);
        got = static_cast<std::size_t>(n);
        if (got < count)
            return VI_SUCCESS;
        // A full buffer: END only when the driver saw EOM on the last transfer.
        __u8 attributes = 0;
        if (::ioctl(m_fd, USBTMC_IOCTL_MSG_IN_ATTR, &attributes) == 0 && (attributes & 1))
            return VI_SUCCESS;
        return VI_SUCCESS_MAX_CNT;
    }

    ViStatus clear() override {
        if (::ioctl(m_fd, USBTMC_IOCTL_CLEAR) != 0)
            return statusFromErrno(errno);
        return VI_SUCCESS;
    }

    void setTimeout(ViUInt32 milliseconds) override {
        // The driver takes at least 100 ms; "infinite" becomes one day.
        __u32 value = milliseconds == VI_TMO_INFINITE ? 86400000u : std::max<ViUInt32>(milliseconds, 100);
        (void)::ioctl(m_fd, USBTMC_IOCTL_SET_TIMEOUT, &value);
    }

    ViUInt16 interfaceType() const override { return VI_INTF_USB; }
    ViUInt16 interfaceNumber() const override { return static_cast<ViUInt16>(m_board); }

private:
    int m_fd;
    int m_board;
};

} // namespace

UsbtmcBackend::UsbtmcBackend(std::string sysfsRoot, std::string devRoot)
    : m_sysfsRoot(std::move(sysfsRoot)), m_devRoot(std::move(devRoot)) {}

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
            devices.push_back(device);
        }
    }
    std::sort(devices.begin(), devices.end(),
              [](const UsbtmcDevice& a, const UsbtmcDevice& b) { return a.minor < b.minor; });
    return devices;
}

std::string UsbtmcBackend::resourceName(const UsbtmcDevice& device) {
    char buffer[96];
    if (device.interfaceNumber != 0)
        std::snprintf(buffer, sizeof buffer, "USB0::0x%04X::0x%04X::%s::%d::INSTR", device.vendorId,
                      device.productId, device.serial.c_str(), device.interfaceNumber);
    else
        std::snprintf(buffer, sizeof buffer, "USB0::0x%04X::0x%04X::%s::INSTR", device.vendorId,
                      device.productId, device.serial.c_str());
    return buffer;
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
    for (const auto& d : scan()) {
        if (d.vendorId != vid || d.productId != pid || !equalsIgnoreCase(d.serial, serial) ||
            d.interfaceNumber != interfaceNumber)
            continue;
        const std::string node = (fs::path(m_devRoot) / d.node).string();
        const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            status = errno == EACCES || errno == EPERM ? VI_ERROR_SYSTEM_ERROR : VI_ERROR_RSRC_NFOUND;
            return nullptr;
        }
        status = VI_SUCCESS;
        return std::make_unique<UsbtmcConnection>(fd, board);
    }
    return nullptr;
}

} // namespace visa
