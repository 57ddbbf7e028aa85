// Shared by the simulated-instrument tests: one message and its whole reply.
#pragma once

#include "instruments/multimeter.h"

#include <cstddef>
#include <string>

// Writes `message` and collects the whole reply in reads of `piece` bytes ("" when the
// instrument answers nothing).
std::string AskInstrument(sim::Multimeter& m, const std::string& message, std::size_t piece);
