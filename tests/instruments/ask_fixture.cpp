/*
 * Collects a simulated multimeter's whole reply to one message, read by read until the end flag,
 * and checks a text against the fixed 15-character reading form.
 */
#include "tests/instruments/ask_fixture.h"

#include <gtest/gtest.h>

std::string AskInstrument(sim::Multimeter& m, const std::string& message, std::size_t piece) {
    EXPECT_TRUE(m.write(message));
    std::string reply, part;
    bool end = false;
    while (!end) {
        if (m.read(piece, part, end) != sim::ReadOutcome::Data)
            return reply;
        reply += part;
    }
    return reply;
}

bool IsReadingForm(const std::string& text) {
    if (text.size() != 15)
        return false;
    auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    auto sign = [&](std::size_t i) { return text[i] == '+' || text[i] == '-'; };
    // Positions: sign at 0, leading digit at 1, point at 2, mantissa digits 3 to 10, E at 11,
    // exponent sign at 12 and digits at 13 and 14.
    if (!sign(0) || !digit(1) || text[2] != '.' || text[11] != 'E' || !sign(12) || !digit(13) || !digit(14))
        return false;
    for (std::size_t i = 3; i < 11; ++i)
        if (!digit(i))
            return false;
    return true;
}
