#pragma once
// The simulated bench as a VISA backend: its USB and GPIB instruments as resources. The program
// and the tests hand it to the VISA layer (visa::setBackends, visa::installBackends) with
// benchBackends. A read with nothing to read passes the session's time-out on the bench's virtual
// clock and returns VI_ERROR_TMO at once (with VI_TMO_INFINITE too: nothing would ever come).
// What the backend needs of a bench is the small interface below, which tests may implement with
// scripted instruments of their own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "visa/backend.h"

namespace sim {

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

class SimBackend : public visa::Backend {
public:
    explicit SimBackend(std::shared_ptr<SimBench> bench) : m_bench(std::move(bench)) {}
    const char* name() const override { return "sim"; }
    std::vector<std::string> resources() override;
    std::unique_ptr<visa::Connection> open(const std::string& resource, ViStatus& status) override;
    const std::shared_ptr<SimBench>& bench() const { return m_bench; }

private:
    std::shared_ptr<SimBench> m_bench;
};

// The bench as the only backend, for visa::setBackends or visa::installBackends.
visa::BackendMaker benchBackends(std::shared_ptr<SimBench> bench);

} // namespace sim
