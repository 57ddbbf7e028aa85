#pragma once
// USB instruments through the Linux kernel's usbtmc driver. Each instrument interface bound to
// the driver is a character device /dev/usbtmcN; its vendor id, product id and serial number are
// read from sysfs (class/usbmisc/usbtmcN/device is the USB interface, whose parent folder is the
// USB device with idVendor, idProduct and serial). The resource string is
// "USB0::0xVVVV::0xPPPP::SERIAL::INSTR" (with "::N" before INSTR for an interface number N other
// than 0). I/O: write() sends one message with EOM on its last transfer; read() ends at EOM or
// when the buffer is full (USBTMC_IOCTL_MSG_IN_ATTR tells which); the time-out is the file's own
// (USBTMC_IOCTL_SET_TIMEOUT, at least 100 ms); viClear is USBTMC_IOCTL_CLEAR.
// Access to /dev/usbtmcN needs the udev rule of packaging/.
#include <cstdint>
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
};

class UsbtmcBackend : public Backend {
public:
    explicit UsbtmcBackend(std::string sysfsRoot = "/sys", std::string devRoot = "/dev");
    const char* name() const override { return "usbtmc"; }
    std::vector<std::string> resources() override;
    std::unique_ptr<Connection> open(const std::string& resource, ViStatus& status) override;

    // The devices the sysfs tree shows, by minor number.
    std::vector<UsbtmcDevice> scan() const;

    static std::string resourceName(const UsbtmcDevice& device);
    // Parses "USB<board>::<vid>::<pid>::<serial>[::<interface>]::INSTR" (numbers in decimal or
    // 0x hex, any case); false when the text is no USB INSTR resource string.
    static bool parseResourceName(std::string_view resource, int& board, std::uint16_t& vendorId,
                                  std::uint16_t& productId, std::string& serial, int& interfaceNumber);

private:
    std::string m_sysfsRoot;
    std::string m_devRoot;
};

} // namespace visa
