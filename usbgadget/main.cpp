// ferrodesk-usbgadget: one simulated instrument as a USB488 device, through the kernel's gadget
// interfaces (functionfs_gadget.h). Needs root, configfs mounted at /sys/kernel/config and the
// FunctionFS and libcomposite modules; the USB test guest runs it over dummy_hcd.
//
//   ferrodesk-usbgadget --udc UDC --name NAME [--log FILE] ITEM
//
// ITEM is one USB instrument as FERRODESK_SIM writes it ("T8110A/sn=GADGET1",
// "T8100A/scan=10", "T8110A/silent=3" ...): its model, ids, serial, options and faults, and the
// options of its USB interface (interface_behaviour.h: "T8110A/sn=GADGET1/chunk=64/zlp"). Lines
// "hold" on standard input make the device take no more Bulk-OUT transfers until the host aborts
// or clears; "held" on standard output answers once none is queued. The gadget stops at SIGTERM,
// SIGINT or the end of standard input, and removes itself.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "instruments/bench.h"
#include "usbgadget/functionfs_gadget.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: ferrodesk-usbgadget --udc UDC --name NAME [--log FILE] INSTRUMENT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    usbgadget::GadgetSetup setup;
    std::string logPath;
    std::string item;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if ((arg == "--udc" || arg == "--name" || arg == "--log") && k + 1 < argc) {
            const std::string value = argv[++k];
            (arg == "--udc" ? setup.udc : arg == "--name" ? setup.name : logPath) = value;
        } else if (!arg.empty() && arg[0] != '-' && item.empty()) {
            item = arg;
        } else {
            return usage();
        }
    }
    if (setup.udc.empty() || setup.name.empty() || item.empty())
        return usage();
    // The name becomes a configfs folder and a mount point: letters, digits, '-' and '_' only.
    for (char c : setup.name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'))
            return usage();

    std::string error;
    std::string instrument;
    usbgadget::InterfaceBehaviour behaviour;
    if (!usbgadget::splitItem(item, instrument, behaviour, error)) {
        std::fprintf(stderr, "ferrodesk-usbgadget: %s\n", error.c_str());
        return 2;
    }
    const std::shared_ptr<sim::Bench> bench = sim::Bench::fromDescription(instrument, &error);
    if (!bench) {
        std::fprintf(stderr, "ferrodesk-usbgadget: %s\n", error.c_str());
        return 2;
    }
    if (bench->attachments().size() != 1 || bench->attachments()[0].port.bus != sim::Bus::Usb) {
        std::fprintf(stderr, "ferrodesk-usbgadget: give exactly one USB instrument\n");
        return 2;
    }
    const sim::Attachment& a = bench->attachments()[0];
    setup.vendorId = a.port.vendorId;
    setup.productId = a.port.productId;
    setup.serial = a.meter->serial();
    setup.manufacturer = "Tessivo";
    setup.product = sim::modelName(a.meter->model());
    setup.interruptEndpoint = behaviour.statusByte;

    std::FILE* log = nullptr;
    if (!logPath.empty()) {
        log = std::fopen(logPath.c_str(), "w");
        if (!log) {
            std::fprintf(stderr, "ferrodesk-usbgadget: cannot write %s: %s\n", logPath.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    usbgadget::Usb488Interface device(a.meter, behaviour);
    const int status =
        usbgadget::serveGadget(setup, device, *bench->clock(), STDIN_FILENO, STDOUT_FILENO, log);
    if (log)
        std::fclose(log);
    return status;
}
