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
