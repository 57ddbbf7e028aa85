#pragma once
// A USB gadget of one USB488 interface (usb488_interface.h), made with the kernel's configfs
// gadget interface and served through FunctionFS:
// - configfs: usb_gadget/<name> with the device's ids and strings, one configuration holding the
//   function ffs.<name>;
// - FunctionFS mounted at <mount root>/ffs-<name>: ep0 takes the descriptors (full and high speed:
//   interface class 0xFE, subclass 3, protocol 1 (USB488); Bulk-OUT, Bulk-IN and Interrupt-IN, in
//   that order, so ep1, ep2 and ep3; protocol 0 (USBTMC) and no Interrupt-IN for an interface
//   without the USB488 status byte) and hands over the events and the class requests; ep1..ep3
//   carry the transfers, through Linux AIO so that one thread serves them all and can withdraw a
//   transfer (a clear, an abort). A transfer may be followed by a zero-length packet, a
//   notification may wait its delay, and a halted Bulk-OUT is stalled (FunctionFS halts an
//   endpoint written against its direction) until the interface takes transfers again;
// - the gadget is bound to the UDC named, and unbound, unmounted and removed again when it
//   stops.
// The instrument's clock follows real time, so its readings take as long as on a bench.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "instruments/virtual_clock.h"
#include "usbgadget/usb488_interface.h"

namespace usbgadget {

struct GadgetSetup {
    std::string udc;  // "dummy_udc.0"
    std::string name; // the gadget's and the FunctionFS instance's name
    std::string configfsRoot = "/sys/kernel/config";
    std::string mountRoot = "/dev";
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serial;
    std::string manufacturer;
    std::string product;
    bool interruptEndpoint = true; // a USB488 interface; false: USBTMC without Interrupt-IN
};

// Makes the gadget, binds it and serves `device` until SIGTERM or SIGINT comes or `controlFd`
// ends. A line "hold" on `controlFd` makes the device take no more Bulk-OUT transfers until the
// host aborts or clears (Usb488Interface::holdBulkOut); "held" is written on `replyFd` once no
// Bulk-OUT transfer is queued any more. Every event of the device's log is written to `log` as
// it happens. Returns 0, or 1 with the reason on standard error.
int serveGadget(const GadgetSetup& setup, Usb488Interface& device, sim::VirtualClock& clock, int controlFd,
                int replyFd, std::FILE* log);

} // namespace usbgadget
