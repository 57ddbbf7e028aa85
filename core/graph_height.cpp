/*
 * Clips a segment to a rectangle parametrically: points are x0 + t·dx for t in [0, 1], and each
 * edge narrows the kept range [t0, t1] or rejects the segment.
 */
#include "core/graph_height.h"

#include <algorithm>

namespace core {

bool ClipLine(QLineF& line, const QRectF& area) {
    const double x0 = line.x1(), y0 = line.y1();
    const double dx = line.x2() - x0, dy = line.y2() - y0;
    double t0 = 0.0, t1 = 1.0;
    auto edge = [&](double p, double q) {
        // Parallel to this edge: wholly inside or outside it, by the sign of q.
        if (p == 0.0)
            return q >= 0.0;
        const double t = q / p;
        if (p < 0.0) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    if (!edge(-dx, x0 - area.left()) || !edge(dx, area.right() - x0) || !edge(-dy, y0 - area.top()) ||
        !edge(dy, area.bottom() - y0))
        return false;
    line = QLineF(x0 + t0 * dx, y0 + t0 * dy, x0 + t1 * dx, y0 + t1 * dy);
    return true;
}

} // namespace core
