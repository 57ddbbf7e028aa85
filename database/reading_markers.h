// The two values that record files store in place of readings. Every writer stores exactly these
// doubles and every reader compares against exactly these doubles.
#pragma once

#include <bit>
#include <cstdint>

namespace recorddb {

// The instrument's overload reading, stored as the instrument sends it: 9.9E37.
inline constexpr double OverloadReading = 9.9E37;
inline constexpr std::uint64_t kOverloadReadingBits = 0x47D29EAD3677AF6FULL;

// Stored in read_value_2ND when a reply carried one value: 9.899999999999999E21, one unit in the
// last place below the double nearest to 9.9E21. The record format fixes this bit pattern; a
// literal 9.9e21 is a different double and is never used for it.
inline constexpr std::uint64_t kNoSecondReadingBits = 0x4480C570CB5C6A79ULL;
inline constexpr double NoSecondReading = std::bit_cast<double>(kNoSecondReadingBits);

static_assert(std::bit_cast<std::uint64_t>(OverloadReading) == kOverloadReadingBits);
static_assert(NoSecondReading != 9.9E21 && NoSecondReading < 9.9E21);

// True for exactly the stored overload reading, +9.9E37: not for its negative, nor for a larger value.
inline bool isOverloadReading(double value) {
    return std::bit_cast<std::uint64_t>(value) == kOverloadReadingBits;
}
inline bool isNoSecondReading(double value) {
    return std::bit_cast<std::uint64_t>(value) == kNoSecondReadingBits;
}

} // namespace recorddb
