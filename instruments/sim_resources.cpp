// The bench as the sim backend sees it: each attached instrument behind the small interface
// instruments/sim_backend.h declares.
#include "instruments/bench.h"

namespace sim {

namespace {

// Adapts one Multimeter to SimInstrument. The meter's reply waits are in microseconds on its
// virtual clock, while session time-outs arrive in milliseconds.
class MeterPort : public SimInstrument {
public:
    explicit MeterPort(std::shared_ptr<Multimeter> meter) : m_meter(std::move(meter)) {}

    bool write(std::string_view message) override { return m_meter->write(message); }

    // The clock moves only when the pending measurement can finish inside the time-out. With
    // 1500000 µs left and a 2000 ms time-out, it advances 1.5 s. With a 1000 ms time-out nothing
    // advances, so read still sees the reply as pending and reports Nothing.
    void awaitReply(std::uint32_t milliseconds) override {
        const std::int64_t wait = m_meter->replyWaitMicros();
        if (wait > 0 && wait <= static_cast<std::int64_t>(milliseconds) * 1000)
            m_meter->clock()->advance(wait);
    }

    ReadOutcome read(std::size_t maxBytes, std::string& out, bool& end) override {
        // A reply still being measured is not there yet.
        if (m_meter->replyWaitMicros() > 0)
            return ReadOutcome::Nothing;
        switch (m_meter->read(maxBytes, out, end)) {
        case sim::ReadOutcome::Lost:
            return ReadOutcome::Lost;
        case sim::ReadOutcome::Nothing:
            return ReadOutcome::Nothing;
        case sim::ReadOutcome::Data:
            break;
        }
        return ReadOutcome::Data;
    }

    // Charges the waited time to the clock before the meter records the time-out.
    void waitedOut(std::uint32_t milliseconds) override {
        m_meter->clock()->advance(static_cast<std::int64_t>(milliseconds) * 1000);
        m_meter->noteTimeout();
    }

    bool clear() override { return m_meter->clear(); }
    bool lost() const override { return m_meter->lost(); }

private:
    std::shared_ptr<Multimeter> m_meter;
};

} // namespace

// Each call wraps the meters in new MeterPort objects. The meters themselves are shared, so ports
// from different calls drive the same instrument.
std::vector<SimResource> Bench::simResources() const {
    std::vector<SimResource> out;
    out.reserve(m_attachments.size());
    for (const Attachment& a : m_attachments)
        out.push_back(
            {a.resourceName(), a.port.bus == Bus::Usb, a.port.board, std::make_shared<MeterPort>(a.meter)});
    return out;
}

} // namespace sim
