/*
 * Serves the simulated bench's meters as VISA connections. resources() and open() walk the bench's
 * attachments and skip lost meters. Each SimConnection forwards its I/O to a shared
 * sim::Multimeter, so several sessions on one resource reach the same meter. Each connection keeps
 * its own time-out, 2000 ms until setTimeout is called, and its own scratch string for reads.
 */
#include "visa/sim_backend.h"
#include "visa/text.h"

#include <cctype>
#include <cstring>

namespace visa {

namespace {

class SimConnection : public Connection {
public:
    SimConnection(std::shared_ptr<sim::Multimeter> meter, const sim::Port& port)
        : m_meter(std::move(meter)), m_port(port) {}

    ViStatus write(const ViByte* buf, std::size_t count, std::size_t& written) override {
        written = 0;
        if (!m_meter->write(std::string_view(reinterpret_cast<const char*>(buf), count)))
            return VI_ERROR_CONN_LOST;
        written = count;
        return VI_SUCCESS;
    }

    ViStatus read(ViByte* buf, std::size_t count, std::size_t& got) override {
        got = 0;
        bool end = false;
        // The meter fills m_scratch and sets end; only a Data outcome goes on to copy bytes.
        switch (m_meter->read(count, m_scratch, end)) {
        case sim::ReadOutcome::Lost:
            return VI_ERROR_CONN_LOST;
        case sim::ReadOutcome::Nothing:
            // An infinite time-out leaves the clock untouched but still fails at once; noteTimeout
            // is called on every time-out.
            if (m_timeout != VI_TMO_INFINITE)
                m_meter->clock()->advance(static_cast<std::int64_t>(m_timeout) * 1000);
            m_meter->noteTimeout();
            return VI_ERROR_TMO;
        case sim::ReadOutcome::Data:
            break;
        }
        // A scratch longer than count is cut to count; end alone decides between VI_SUCCESS and
        // VI_SUCCESS_MAX_CNT.
        got = m_scratch.size() < count ? m_scratch.size() : count;
        if (got)
            std::memcpy(buf, m_scratch.data(), got);
        return end ? VI_SUCCESS : VI_SUCCESS_MAX_CNT;
    }

    ViStatus clear() override { return m_meter->clear() ? VI_SUCCESS : VI_ERROR_CONN_LOST; }
    void setTimeout(ViUInt32 milliseconds) override { m_timeout = milliseconds; }
    ViUInt16 interfaceType() const override {
        return m_port.bus == sim::Bus::Usb ? VI_INTF_USB : VI_INTF_GPIB;
    }
    ViUInt16 interfaceNumber() const override { return static_cast<ViUInt16>(m_port.board); }

private:
    std::shared_ptr<sim::Multimeter> m_meter;
    sim::Port m_port;
    ViUInt32 m_timeout = 2000;
    std::string m_scratch;
};

} // namespace

std::vector<std::string> SimBackend::resources() {
    std::vector<std::string> names;
    for (const auto& a : m_bench->attachments())
        if (!a.meter->lost())
            names.push_back(a.resourceName());
    return names;
}

std::unique_ptr<Connection> SimBackend::open(const std::string& resource, ViStatus& status) {
    for (const auto& a : m_bench->attachments()) {
        // Names compare case-insensitively, and the first live attachment that matches is opened;
        // a lost meter is treated as not found.
        if (!a.meter->lost() && equalsIgnoreCase(a.resourceName(), resource)) {
            status = VI_SUCCESS;
            return std::make_unique<SimConnection>(a.meter, a.port);
        }
    }
    status = VI_ERROR_RSRC_NFOUND;
    return nullptr;
}

} // namespace visa
