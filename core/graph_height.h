// The height rule shared by the live trend graph and the record plotter.
#pragma once

#include <climits>
#include <cmath>

namespace core {

// A height in graph units, cut toward zero to a 32-bit integer. Heights beyond the 32-bit range
// are held at its ends and NaN gives 0, so that no value can overflow the conversion.
inline int ClampedHeight(double units) {
    if (std::isnan(units))
        return 0;
    if (units >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (units <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(units);
}

} // namespace core
