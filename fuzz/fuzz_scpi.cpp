// libFuzzer target: the simulated multimeters' SCPI parser and state. The first byte picks the
// model; the rest is split at NUL bytes into messages written one after another, each followed
// by reads in pieces of varying size until the reply ends.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "instruments/multimeter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const auto model = static_cast<sim::Model>(data[0] % 4);
    sim::Multimeter meter(model, "FUZZ1", std::make_shared<sim::VirtualClock>(), 1);
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t pieceSize = 1;
    while (true) {
        const std::size_t nul = rest.find('\0');
        const std::string_view message = rest.substr(0, nul);
        if (!meter.write(message))
            break;
        std::string piece;
        bool end = false;
        for (int reads = 0; reads < 100000 && !end; ++reads) {
            if (meter.read(pieceSize, piece, end) != sim::ReadOutcome::Data)
                break;
            if (piece.size() > pieceSize)
                __builtin_trap();
            pieceSize = pieceSize * 7 % 1031 + 1;
        }
        if (nul == std::string_view::npos)
            break;
        rest.remove_prefix(nul + 1);
    }
    return 0;
}
