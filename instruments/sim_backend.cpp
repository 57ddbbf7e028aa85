/*
 * Exposes a SimBench as a VISA backend. resources lists the names of attached instruments that are
 * not lost. open matches a name without regard to case and wraps that instrument in a
 * SimConnection. benchBackends packages the backend for the VISA layer. A SimConnection turns each
 * VISA write into one whole program message. It turns each read into an awaitReply call followed
 * by a read on the instrument, and maps the instrument's outcomes onto VISA status codes. Each
 * session keeps its own time-out and scratch buffer.
 */
#include "instruments/sim_backend.h"
#include "instruments/scpi.h"

#include <cstring>

namespace sim {

namespace {

class SimConnection : public visa::Connection {
public:
    explicit SimConnection(const SimResource& resource)
        : m_meter(resource.instrument), m_usb(resource.usb), m_board(resource.board) {}

    ViStatus write(const ViByte* buf, std::size_t count, std::size_t& written) override {
        written = 0;
        if (!m_meter->write(std::string_view(reinterpret_cast<const char*>(buf), count)))
            return VI_ERROR_CONN_LOST;
        written = count;
        return VI_SUCCESS;
    }

    // A reply still being measured is waited for first, so a measurement that finishes within the
    // time-out can be read now. If the read then finds nothing, the whole time-out is charged to
    // the instrument, and an infinite time-out is charged as 0. VI_SUCCESS_MAX_CNT tells the
    // caller that the reply goes on past count bytes.
    ViStatus read(ViByte* buf, std::size_t count, std::size_t& got) override {
        got = 0;
        bool end = false;
        m_meter->awaitReply(m_timeout);
        switch (m_meter->read(count, m_scratch, end)) {
        case SimInstrument::ReadOutcome::Lost:
            return VI_ERROR_CONN_LOST;
        case SimInstrument::ReadOutcome::Nothing:
            m_meter->waitedOut(m_timeout == VI_TMO_INFINITE ? 0 : m_timeout);
            return VI_ERROR_TMO;
        case SimInstrument::ReadOutcome::Data:
            break;
        }
        // Copies at most count bytes, so a 5-byte buffer takes the first 5 bytes of whatever the
        // instrument put in m_scratch.
        got = m_scratch.size() < count ? m_scratch.size() : count;
        if (got)
            std::memcpy(buf, m_scratch.data(), got);
        return end ? VI_SUCCESS : VI_SUCCESS_MAX_CNT;
    }

    ViStatus clear() override { return m_meter->clear() ? VI_SUCCESS : VI_ERROR_CONN_LOST; }
    void setTimeout(ViUInt32 milliseconds) override { m_timeout = milliseconds; }
    // Only two interface kinds are reported: any resource not flagged usb counts as GPIB.
    ViUInt16 interfaceType() const override { return m_usb ? VI_INTF_USB : VI_INTF_GPIB; }
    ViUInt16 interfaceNumber() const override { return static_cast<ViUInt16>(m_board); }

private:
    std::shared_ptr<SimInstrument> m_meter;
    bool m_usb = true;
    int m_board = 0;
    // Time-out in milliseconds until setTimeout is called.
    ViUInt32 m_timeout = 2000;
    std::string m_scratch;
};

} // namespace

std::vector<std::string> SimBackend::resources() {
    std::vector<std::string> names;
    for (const SimResource& a : m_bench->simResources())
        if (!a.instrument->lost())
            names.push_back(a.name);
    return names;
}

// Lost instruments are skipped as if absent, so opening one gives VI_ERROR_RSRC_NFOUND, just like
// an unknown name. When several names match, the first in attachment order wins.
std::unique_ptr<visa::Connection> SimBackend::open(const std::string& resource, ViStatus& status) {
    for (const SimResource& a : m_bench->simResources()) {
        if (!a.instrument->lost() && scpi::sameIgnoringCase(a.name, resource)) {
            status = VI_SUCCESS;
            return std::make_unique<SimConnection>(a);
        }
    }
    status = VI_ERROR_RSRC_NFOUND;
    return nullptr;
}

// Every backend set the maker builds shares the one bench, and each call makes a fresh SimBackend
// over it.
visa::BackendMaker benchBackends(std::shared_ptr<SimBench> bench) {
    return [bench = std::move(bench)] {
        visa::Backends backends;
        backends.push_back(std::make_unique<SimBackend>(bench));
        return backends;
    };
}

} // namespace sim
