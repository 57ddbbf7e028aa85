/*
 * Turns a record's readings into pixels on a fixed-size grid image. DrawReadings sends each
 * reading through ReadingHeight, PixelRow and PixelColumn, then hands segments to a Pen. The Pen
 * writes vertical strokes straight into the image and keeps the other segments, clipped, until it
 * is destroyed. Readings that land in one pixel column are merged into one stroke per run.
 * DrawCursorMark and PlotBackground paint on their own, with no shared state.
 */
#include "records/draw_record_plot.h"

#include "core/graph_height.h"
#include "database/reading_markers.h"

#include <QLineF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace plot {
namespace {

constexpr int kPlotWidth = 584;
constexpr int kPlotHeight = 337;
const QColor kGridColor(0, 96, 96);

// Draws into one image: vertical strokes pixel by pixel at once, the other segments through the
// painter when the drawing ends (all in one colour, so the order does not matter).
class Pen {
public:
    // m_area is the image grown by two pixels on each side, so segments with overload heights are
    // clipped to finite ends just outside the image.
    Pen(QImage& image, const QColor& color)
        : m_image(image), m_color(color), m_rgb(color.rgb()), m_width(image.width()),
          m_height(image.height()), m_area(-2.0, -2.0, image.width() + 4.0, image.height() + 4.0) {}
    // The kept segments reach the image only here. A caller sees a finished drawing only once the
    // Pen has gone out of scope. A cosmetic pen of width 0 with antialiasing off draws one-pixel
    // lines.
    ~Pen() {
        if (m_lines.empty())
            return;
        QPainter painter(&m_image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(m_color, 0);
        pen.setCapStyle(Qt::SquareCap);
        painter.setPen(pen);
        painter.drawLines(m_lines.data(), static_cast<int>(m_lines.size()));
    }
    Pen(const Pen&) = delete;
    Pen& operator=(const Pen&) = delete;

    // The pixels of column x from row y1 to row y2, both included.
    void Vertical(int x, std::int64_t y1, std::int64_t y2) {
        // A column outside the image draws nothing. Rows are clamped to the image, so very large
        // heights cost at most one pass over the image height.
        if (x < 0 || x >= m_width)
            return;
        if (y1 > y2)
            std::swap(y1, y2);
        const std::int64_t top = std::max<std::int64_t>(y1, 0);
        const std::int64_t bottom = std::min<std::int64_t>(y2, m_height - 1);
        // Only the 32-bit formats store a scan line as an array of QRgb; other formats go through
        // setPixel.
        const bool direct =
            m_image.format() == QImage::Format_RGB32 || m_image.format() == QImage::Format_ARGB32;
        for (std::int64_t y = top; y <= bottom; ++y) {
            if (direct)
                reinterpret_cast<QRgb*>(m_image.scanLine(static_cast<int>(y)))[x] = m_rgb;
            else
                m_image.setPixel(x, static_cast<int>(y), m_rgb);
        }
    }

    void Line(int x1, std::int64_t y1, int x2, std::int64_t y2) {
        if (x1 == x2) {
            Vertical(x1, y1, y2);
            return;
        }
        QLineF line(x1, static_cast<double>(y1), x2, static_cast<double>(y2));
        if (core::ClipLine(line, m_area))
            m_lines.push_back(line);
    }

private:
    QImage& m_image;
    QColor m_color;
    QRgb m_rgb;
    int m_width, m_height;
    QRectF m_area;
    std::vector<QLineF> m_lines;
};

} // namespace

bool IsOverloadEitherSign(double value) {
    return recorddb::isOverloadReading(value) || recorddb::isOverloadReading(-value);
}

int ReadingHeight(double value, double scale) {
    if (IsOverloadEitherSign(value))
        return value > 0 ? kOverloadHeight : -kOverloadHeight;
    return core::ClampedHeight(value * scale * 100.0);
}

int PixelColumn(std::int64_t place, std::int64_t segments, int width) {
    if (segments <= 0)
        return 0;
    // Rounded to the nearest pixel: (2 p W + E) / 2E.
    return static_cast<int>((2 * place * width + segments) / (2 * segments));
}

std::int64_t PixelRow(std::int64_t y, int height) {
    // Example with height 337: y = 100 gives 168 − llround(33.7) = 134, and y = 0 gives the middle
    // row 168.
    return height / 2 - std::llround(static_cast<double>(y) * height / 1000.0);
}

void DrawReadings(QImage& image, std::span<const double> values, const Trace& trace, bool everySegment) {
    if (values.size() < 2 || image.isNull())
        return;
    const std::int64_t segments = static_cast<std::int64_t>(values.size()) - 1;
    const int width = image.width();
    const int height = image.height();
    Pen pen(image, trace.color);

    // The stroke of the present pixel column: its run of joined readings, lowest to highest.
    int column = -1;
    std::int64_t low = 0, high = 0;
    std::int64_t joined = 0; // readings in the run
    // A single reading needs no stroke, because the segment joining it lights its pixel. A run of
    // two or more draws from its lowest to its highest row.
    auto endRun = [&] {
        if (joined >= 2)
            pen.Vertical(column, low, high);
        joined = 0;
    };

    int prevX = 0;
    std::int64_t prevY = 0;
    bool prevDrawn = false;
    for (std::int64_t i = 0; i <= segments; ++i) {
        const double value = values[static_cast<std::size_t>(i)];
        const bool drawn = !(trace.gapsAtMarker && recorddb::isNoSecondReading(value));
        const int x = PixelColumn(i, segments, width);
        const std::int64_t y = PixelRow(ReadingHeight(value, trace.scale), height);
        if (everySegment) {
            if (i > 0 && drawn && prevDrawn)
                pen.Line(prevX, prevY, x, y);
        } else if (x != column) {
            endRun();
            column = x;
            if (i > 0 && drawn && prevDrawn)
                pen.Line(prevX, prevY, x, y);
        } else if (!drawn) {
            // A reading without a second value breaks the run, so no stroke bridges the gap.
            endRun();
        }
        if (drawn && !everySegment) {
            if (joined == 0) {
                low = high = y;
            } else {
                low = std::min(low, y);
                high = std::max(high, y);
            }
            ++joined;
        }
        prevX = x;
        prevY = y;
        prevDrawn = drawn;
        // Also reports place 0, because 0 is a multiple of every step.
        if (trace.progress && trace.progressStep > 0 && i % trace.progressStep == 0)
            trace.progress(i);
    }
    if (!everySegment)
        endRun();
}

void DrawCursorMark(QImage& image, std::int64_t place, std::int64_t segments, std::int64_t y) {
    if (image.isNull())
        return;
    // The cursor's own units: 999,999,999 across the plot, the mark 10,000,000 wide.
    constexpr double kAcross = 999999999.0;
    // Example: with 3 segments each place is 333,333,333 units, so place 3 lands at 999,999,999,
    // the right edge.
    const std::int64_t x = segments > 0 ? place * (1000000000 / segments) : 0;
    const int width = image.width();
    const int height = image.height();
    auto column = [&](std::int64_t units) {
        return std::llround(static_cast<double>(units) * width / kAcross);
    };
    const std::int64_t left = column(x - 5000000), right = column(x + 5000000);
    const std::int64_t top = PixelRow(y + 15, height), bottom = PixelRow(y - 15, height);
    // A mark lying wholly outside the image is not painted.
    if (right <= 0 || left >= width || bottom <= 0 || top >= height)
        return;
    // The parts beyond the area are cut before painting.
    const QRect rect(QPoint(static_cast<int>(std::max<std::int64_t>(left, -2)),
                            static_cast<int>(std::max<std::int64_t>(top, -2))),
                     QPoint(static_cast<int>(std::min<std::int64_t>(right, width + 2) - 1),
                            static_cast<int>(std::min<std::int64_t>(bottom, height + 2) - 1)));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::white, 0));
    painter.setBrush(Qt::black);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
}

QImage PlotBackground() {
    QImage image(kPlotWidth, kPlotHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    for (int i = 0; i <= 10; ++i) {
        // Example with width 584: division 10 starts at 582 and fills 582 and 583, the last two
        // columns.
        const int x = i * (kPlotWidth - 2) / 10;
        const int y = i * (kPlotHeight - 2) / 10;
        painter.fillRect(x, 0, 2, kPlotHeight, kGridColor);
        painter.fillRect(0, y, kPlotWidth, 2, kGridColor);
    }
    return image;
}

} // namespace plot
