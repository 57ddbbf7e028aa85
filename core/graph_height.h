// The height rule and the line clipping shared by the live trend graph and the record plotter.
#pragma once

#include <QLineF>
#include <QRectF>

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

// Cuts `line` to `area` (Liang-Barsky); false when no part of it lies inside. Lines far off the
// area thus reach the painter only as the part that can be seen.
bool ClipLine(QLineF& line, const QRectF& area);

} // namespace core
