#pragma once
// What the simulated backend needs of a simulated bench. The VISA layer declares it and the
// simulated instruments (instruments/) provide it, so that visa/ never includes the instruments'
// own headers. Only standard types appear here.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace visa {

// One simulated instrument as a session sees it.
class SimInstrument {
public:
    enum class ReadOutcome { Data, Nothing, Lost };

    virtual ~SimInstrument() = default;
    // A whole program message; false when the instrument is lost.
    virtual bool write(std::string_view message) = 0;
    // At most maxBytes of the oldest pending reply into `out`; `end` tells whether the reply
    // ended with them.
    virtual ReadOutcome read(std::size_t maxBytes, std::string& out, bool& end) = 0;
    // A read is about to take a reply: one still being measured is waited for, at most
    // `milliseconds` (the session's time-out). One that is not ready by then is not read.
    virtual void awaitReply(std::uint32_t milliseconds) { (void)milliseconds; }
    // A read found nothing: the session waited out its time-out (milliseconds, 0 for none).
    virtual void waitedOut(std::uint32_t milliseconds) = 0;
    // Device clear; false when the instrument is lost.
    virtual bool clear() = 0;
    virtual bool lost() const = 0;
};

// One instrument attached to a simulated port.
struct SimResource {
    std::string name; // "USB0::0x2F7A::0x0E5A::TB30004::INSTR" or "GPIB0::22::INSTR"
    bool usb = true;
    int board = 0;
    std::shared_ptr<SimInstrument> instrument;
};

class SimBench {
public:
    virtual ~SimBench() = default;
    // Every attached instrument, lost ones included, in the order they were attached.
    virtual std::vector<SimResource> simResources() const = 0;
    virtual std::size_t size() const = 0;
    // Real-time pace: integration times and time-outs take real time, as on a real bench.
    virtual void setRealTime(bool on) = 0;
};

// The bench a FERRODESK_SIM description names (an empty description gives an empty bench);
// nullptr and a message in *error when the text does not parse. Provided by the simulated
// instruments.
std::shared_ptr<SimBench> makeSimBench(std::string_view description, std::string* error);

} // namespace visa
