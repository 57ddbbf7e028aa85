#pragma once
// The I/O trace: one line per open, write, read, clear, time-out change and close, for every
// backend, so a user sees what the program said to each instrument. Switched on by
// FERRODESK_VISA_TRACE=<file> (appended to; "-" is standard error) or by setTraceFile /
// setTraceSink (visa/sim_control.h). A line reads
//   2025-03-01 14:02:11.512034 #12 write USB0::0x2F7A::0x0E5A::TB30007::INSTR "read?\n" 6 VI_SUCCESS
// Bytes are written between double quotes with \n, \r, \t, \\, \" and \xNN escapes, so every
// event stays on one line; more than 4096 bytes are cut with a note of how many were left out.
#include <cstddef>
#include <string>
#include <string_view>

#include "visa/visa.h"

namespace visa::trace {

bool enabled();
// handle 0 for no handle.
void event(ViObject handle, std::string_view what, std::string_view resource, std::string_view detail);
std::string escape(const void* bytes, std::size_t count, std::size_t maxShown = 4096);
// "VI_SUCCESS", "VI_ERROR_TMO" ... or the hexadecimal value.
std::string statusName(ViStatus status);
// Something the user must mend outside the program (a GPIB board that does not answer, a USB
// device file the user may not open): said on standard error and in the trace.
void notice(std::string_view what, std::string_view resource, const std::string& text);

} // namespace visa::trace
