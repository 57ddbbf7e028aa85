#pragma once
// C++ control of the VISA layer for tests: backends of a test's own, the trace, and a reset
// between tests.
#include <functional>
#include <string>

#include "visa/backend.h"
#include "visa/visa.h"

namespace visa {

// The backends `make` gives serve a test in place of those set with setBackends, until
// resetForTests; `make` is called when a resource manager is next opened. Sessions already
// open stay on what they were opened on.
void installBackends(BackendMaker make);

// Closes every resource manager, session and find list, removes a test's backends, forgets the
// backends chosen and switches the trace off. Handles are still never reused.
void resetForTests();
// Resource managers, sessions and find lists open now.
std::size_t openObjectCount();

// Trace to a file (appended; "-" is standard error; empty switches the file off).
void setTraceFile(const std::string& path);
// Trace lines to a function as well (empty function switches it off). Called with the VISA
// lock held: the function must not call VISA.
void setTraceSink(std::function<void(const std::string& line)> sink);

} // namespace visa
