// USB instruments served by gadgets (ferrodesk-usbgadget) on the dummy UDCs of the USB test
// guest, reached through the kernel's usbtmc driver and the real USB backend. Only the guest has
// the kernel modules and the UDCs; the guest runs these tests as root.
#pragma once

#include "tests/support/usb_exchanges.h"

#include <sys/types.h>

// Installs the USB backend over the kernel's sysfs and device files as the process's only backend.
void installKernelBackend();

class KernelBench : public usbexchanges::UsbBench {
public:
    KernelBench() = default;
    ~KernelBench() override;
    KernelBench(const KernelBench&) = delete;
    KernelBench& operator=(const KernelBench&) = delete;

    // Starts one gadget per item on dummy_udc.0 and .1 and waits for its /dev/usbtmcN; installs
    // the USB backend over the kernel's sysfs and device files as the test's only backend.
    void attach(const std::vector<std::string>& items) override;
    void holdBulkOut(std::size_t i) override;
    usbexchanges::Seen seen(std::size_t i) override;
    std::int64_t nowMicros() override;
    void pause(std::int64_t micros) override;

private:
    struct Gadget {
        pid_t pid = -1;
        int control = -1; // the gadget's standard input
        int replies = -1; // its standard output
        std::string log;
        bool ended = false; // its process has ended and was waited for
        int status = 0;     // its wait status then
    };
    // Whether the gadget's process has ended (it is waited for then).
    static bool ended(Gadget& g);
    std::vector<Gadget> m_gadgets;
};
