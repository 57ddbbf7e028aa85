// Shared by the simulated-instrument tests: one message and its whole reply.
#pragma once

#include "instruments/multimeter.h"

#include <cstddef>
#include <string>

// Writes `message` and collects the whole reply in reads of `piece` bytes ("" when the
// instrument answers nothing).
std::string AskInstrument(sim::Multimeter& m, const std::string& message, std::size_t piece);

// True for a reading in the instruments' reply form "+1.23456789E+00": sign, digit, point, eight
// digits, E, sign, two digits.
bool IsReadingForm(const std::string& text);
