#pragma once
// What the VISA calls need of a bus: a list of its resources and connections to them. The real
// buses (USBTMC and GPIB) serve unless the program hands in others, as it does with its
// simulated bench.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "visa/visa.h"

namespace visa {

// One open connection to one resource; every session owns its own.
class Connection {
public:
    virtual ~Connection() = default;
    // One whole message, END on its last byte.
    virtual ViStatus write(const ViByte* buf, std::size_t count, std::size_t& written) = 0;
    // At most count bytes; VI_SUCCESS at END, VI_SUCCESS_MAX_CNT when count bytes came first,
    // VI_ERROR_TMO after the time-out with nothing read.
    virtual ViStatus read(ViByte* buf, std::size_t count, std::size_t& got) = 0;
    virtual ViStatus clear() = 0;
    // The session's time-out in milliseconds (VI_TMO_INFINITE for none), set before the first
    // I/O and whenever it changes.
    virtual void setTimeout(ViUInt32 milliseconds) = 0;
    // The time-out the bus really applies after setTimeout(requested), for viGetAttribute: a
    // driver may round it up. The requested value where the bus applies it as it is.
    virtual ViUInt32 appliedTimeout(ViUInt32 requested) { return requested; }
    virtual ViUInt16 interfaceType() const = 0;
    virtual ViUInt16 interfaceNumber() const = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;
    // The resource strings present now, in a stable order.
    virtual std::vector<std::string> resources() = 0;
    // A connection to a resource of this backend; null with VI_ERROR_RSRC_NFOUND when the
    // resource is not this backend's, or with the error that made the open fail.
    virtual std::unique_ptr<Connection> open(const std::string& resource, ViStatus& status) = 0;
};

using Backends = std::vector<std::unique_ptr<Backend>>;
// Makes the backends resource managers list and open.
using BackendMaker = std::function<Backends()>;

// The backends in place of the real buses, from the next resource manager opened on: `make` is
// called then, and again whenever the backends are chosen anew. An empty maker gives the real
// buses back. Sessions already open stay on what they were opened on.
void setBackends(BackendMaker make);

} // namespace visa
