#pragma once
// The seeded noise of the simulated instruments: a 64-bit mixing function and a number in
// [-1, 1) from its output, so that readings are plausible and repeatable.
#include <cstdint>

namespace sim {

inline std::uint64_t splitmix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A number in [-1, 1) from a hash.
inline double unitNoise(std::uint64_t h) {
    return static_cast<double>(h >> 11) / 4503599627370496.0 - 1.0;
}

} // namespace sim
