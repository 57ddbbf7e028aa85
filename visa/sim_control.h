#pragma once
// C++ control of the VISA layer for tests and for the program: which simulated bench is the
// active backend, the trace, and a reset between tests.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "visa/backend.h"
#include "visa/sim_bench.h"
#include "visa/visa.h"

namespace visa {

// Makes the bench the only backend (in place of FERRODESK_SIM, USBTMC and GPIB). Sessions
// already open stay open on what they were opened on.
void installSimBench(std::shared_ptr<SimBench> bench);
// Makes the backends `make` gives the only ones (in place of an installed bench, FERRODESK_SIM,
// USBTMC and GPIB) until resetForTests; `make` is called when a resource manager is next opened.
void installBackends(std::function<std::vector<std::unique_ptr<Backend>>()> make);
// Back to the backends the environment chooses (FERRODESK_SIM, else the real buses; under
// ctest, FERRODESK_TESTING set, an empty simulated bench, so that tests never touch hardware).
void removeSimBench();
// The simulated bench in use (installed or from FERRODESK_SIM), or null on the real buses.
std::shared_ptr<SimBench> activeSimBench();

// Closes every resource manager, session and find list, removes an installed bench, forgets
// the backends chosen and switches the trace off. Handles are still never reused.
void resetForTests();
// Resource managers, sessions and find lists open now.
std::size_t openObjectCount();

// Trace to a file (appended; "-" is standard error; empty switches the file off).
void setTraceFile(const std::string& path);
// Trace lines to a function as well (empty function switches it off). Called with the VISA
// lock held: the function must not call VISA.
void setTraceSink(std::function<void(const std::string& line)> sink);

} // namespace visa
