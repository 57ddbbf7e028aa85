// One table of exchanges with USB instruments through the VISA calls and the USB backend, run
// twice: over the stand-in of the kernel driver (tests/support/usbtmc_driver_model.h) in the
// ordinary test run, and over the kernel's own usbtmc driver in the USB test guest, where a
// FunctionFS gadget (usbgadget/) plays each instrument (all but the few rows marked to be left
// out there). The instruments are written as
// FERRODESK_SIM items, so both sides serve the same simulated instrument with the same replies,
// pace and faults, and the items' USB interface options (usbgadget/interface_behaviour.h) give
// both the same interface: the gadget's own, and the stand-in driver's rules for what the kernel
// makes of it. Where the two runs disagree, the stand-in is what is wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "visa/visa.h"

namespace usbexchanges {

// What an instrument's USB interface saw of the host.
struct Seen {
    std::vector<std::string> messages; // every program message, as written
    struct Reply {
        std::string message; // the last program message before it
        std::string bytes;
    };
    std::vector<Reply> replies; // every reply sent, one entry per transfer
    int clears = 0;             // INITIATE_CLEAR
    int bulkOutAborts = 0;      // INITIATE_ABORT_BULK_OUT
    int bulkInAborts = 0;       // INITIATE_ABORT_BULK_IN
    int statusByteRequests = 0; // READ_STATUS_BYTE, answered or not
};

// USB instruments behind the USB backend, and the backend installed as the test's only one.
class UsbBench {
public:
    virtual ~UsbBench() = default;
    // Attaches one instrument per item (USB items of FERRODESK_SIM, with the options of their USB
    // interface), in order: the first becomes usbtmc0.
    virtual void attach(const std::vector<std::string>& items) = 0;
    // From now on instrument i takes no Bulk-OUT transfer until the host aborts or clears.
    virtual void holdBulkOut(std::size_t i) = 0;
    virtual Seen seen(std::size_t i) = 0;
    // The instruments' clock in microseconds: virtual over the stand-in, real over the kernel.
    virtual std::int64_t nowMicros() = 0;
    // Lets that much time pass on that clock.
    virtual void pause(std::int64_t micros) = 0;
};

// The VISA calls of one case, each checked as it goes.
class Exchanges {
public:
    explicit Exchanges(UsbBench& bench);
    ~Exchanges();

    UsbBench& bench;

    // Every resource viFindRsrc finds for `pattern`, in order.
    std::vector<std::string> find(const char* pattern);
    // Opens a session to `resource` with the time-out given (milliseconds), after closing the one
    // open; false on failure.
    bool open(const std::string& resource, ViUInt32 timeout);
    // Closes the session open.
    void close();
    ViStatus write(const std::string& message);
    // At most `count` bytes into `reply`.
    ViStatus read(std::string& reply, std::size_t count = 1024);
    ViStatus clear();
    void setTimeout(ViUInt32 timeout);
    // How long the last call took on the instruments' clock, in microseconds.
    std::int64_t elapsedMicros() const { return m_elapsed; }
    ViSession session() const { return m_session; }

private:
    ViSession m_manager = VI_NULL;
    ViSession m_session = VI_NULL;
    std::int64_t m_elapsed = 0;
};

struct ExchangeCase {
    const char* name;
    std::vector<std::string> instruments; // FERRODESK_SIM items
    std::function<void(Exchanges&)> run;
    // false: the USB test guest leaves the case out (rows beside it show the same over the kernel,
    // and the guest's time is dear)
    bool overTheKernel = true;
};

const std::vector<ExchangeCase>& exchangeCases();

// Attaches the case's instruments to `bench` and runs its exchanges.
void runExchangeCase(const ExchangeCase& c, UsbBench& bench);

// The stand-in bench: the simulated instruments behind the stand-in of the driver, a sysfs tree
// and device files of its own below a temporary folder.
std::unique_ptr<UsbBench> makeStandInBench();

} // namespace usbexchanges
