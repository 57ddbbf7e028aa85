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
// - One read() asks the instrument for at most the bytes requested and returns one Bulk-IN
//   transfer; an instrument may send a message in several transfers, EOM set on the last one
//   only. A read therefore goes on until USBTMC_IOCTL_MSG_IN_ATTR shows EOM (VI_SUCCESS) or the
//   buffer is full (VI_SUCCESS_MAX_CNT). Old drivers without that ioctl loop over the transfers
//   themselves: there a short read is the whole message.
// - A read that returns 0 bytes is a reply the driver refused (its header did not match: a late
//   answer to an earlier request): an I/O error.
// - After a failed read the Bulk-IN transfer is aborted (USBTMC_IOCTL_ABORT_BULK_IN), after a
//   failed write the Bulk-OUT transfer (USBTMC_IOCTL_ABORT_BULK_OUT); when the abort fails the
//   device is cleared (USBTMC_IOCTL_CLEAR). Nothing of a half-done exchange is left to be taken
//   for the next one. A lost device is not aborted.
// - The time-out is the file's own (USBTMC_IOCTL_SET_TIMEOUT, at least 100 ms); the time-out
//   applied is read back with USBTMC_IOCTL_GET_TIMEOUT. viClear is USBTMC_IOCTL_CLEAR.
// Access to /dev/usbtmcN needs the udev rule of packaging/.
#include <cstddef>
#include <cstdint>
#include <memory>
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

// The calls a connection makes on its open /dev/usbtmcN: the system calls on the device file, or
// a test's stand-in for the driver. Each returns what the system call returns on success and
// -errno on failure.
class UsbtmcFile {
public:
    virtual ~UsbtmcFile() = default;
    virtual long read(void* buffer, std::size_t count) = 0;
    virtual long write(const void* buffer, std::size_t count) = 0;
    virtual int ioctl(unsigned long request, void* argument) = 0;
};

class UsbtmcBackend : public Backend {
public:
    explicit UsbtmcBackend(std::string sysfsRoot = "/sys", std::string devRoot = "/dev");
    const char* name() const override { return "usbtmc"; }
    std::vector<std::string> resources() override;
    std::unique_ptr<Connection> open(const std::string& resource, ViStatus& status) override;

    // The devices the sysfs tree shows, by minor number.
    std::vector<UsbtmcDevice> scan() const;

    // A connection over an open device file of board `board`.
    static std::unique_ptr<Connection> connect(std::unique_ptr<UsbtmcFile> file, int board);

    static std::string resourceName(const UsbtmcDevice& device);
    // Parses "USB<board>::<vid>::<pid>::<serial>[::<interface>]::INSTR" (numbers in decimal or
    // 0x hex, any case); false when the text is no USB INSTR resource string.
    static bool parseResourceName(std::string_view resource, int& board, std::uint16_t& vendorId,
                                  std::uint16_t& productId, std::string& serial, int& interfaceNumber);

    // The time-out set for VI_TMO_INFINITE: one day.
    static constexpr std::uint32_t kInfiniteTimeout = 86400000u;

private:
    std::string m_sysfsRoot;
    std::string m_devRoot;
};

} // namespace visa
