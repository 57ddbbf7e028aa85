#pragma once
// The backend of the simulated bench: its USB and GPIB instruments as VISA resources. A read with
// nothing to read passes the session's time-out on the bench's virtual clock and returns
// VI_ERROR_TMO at once (with VI_TMO_INFINITE too: nothing would ever come).
#include <memory>

#include "visa/backend.h"
#include "visa/sim_bench.h"

namespace visa {

class SimBackend : public Backend {
public:
    explicit SimBackend(std::shared_ptr<SimBench> bench) : m_bench(std::move(bench)) {}
    const char* name() const override { return "sim"; }
    std::vector<std::string> resources() override;
    std::unique_ptr<Connection> open(const std::string& resource, ViStatus& status) override;
    const std::shared_ptr<SimBench>& bench() const { return m_bench; }

private:
    std::shared_ptr<SimBench> m_bench;
};

} // namespace visa
