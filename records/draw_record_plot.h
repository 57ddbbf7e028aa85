// The record plotter's picture: how a reading maps onto the plot area and how a run of readings is
// drawn into it.
//
// Plot units: x is a reading's place in the drawing (0 for the first drawn reading up to E, the
// number of segments); y is the reading times the Y-scale factor times 100, so that the middle
// line of the grid is 0, its top and bottom edges +500 and -500, and one grid division is 100.
// The plot spans E units across its width and 1000 units down its height.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>
#include <span>

namespace plot {

// Height of an overload reading (+-9.9E37): far beyond the edge, so its segments leave the area.
inline constexpr int kOverloadHeight = 2001;

// True for exactly the instrument's overload reading (9.9E37) and exactly its negative.
bool IsOverloadEitherSign(double value);

// The plot height of a reading: +-kOverloadHeight for an overload, otherwise value x scale x 100
// cut toward zero, held at the ends of the 32-bit range (NaN gives 0).
int ReadingHeight(double value, double scale);

// Pixel column of reading place i in a drawing of `segments` segments across `width` pixels
// (rounded to the nearest pixel); 0 when there are no segments.
int PixelColumn(std::int64_t place, std::int64_t segments, int width);

// Pixel row of plot height y in an area `height` pixels high (rounded to the nearest pixel; far
// outside the area for heights beyond its edges).
std::int64_t PixelRow(std::int64_t y, int height);

// What a drawing needs besides its readings.
struct Trace {
    QColor color;
    double scale = 1.0;        // the Y-scale factor
    bool gapsAtMarker = false; // no segment touches a reading without a second value
    // Called with the reading's place every `progressStep` readings (0: never).
    std::function<void(std::int64_t)> progress;
    std::int64_t progressStep = 0;
};

// Draws the readings as a polyline from place 0 to place values.size() - 1 across the image, one
// pixel wide. Readings that fall into one pixel column are drawn as that column's vertical stroke
// from its lowest to its highest reading joined to the neighbouring columns from its first and its
// last reading, which lights exactly the pixels that drawing every segment lights. With
// `everySegment` each segment is drawn on its own (the reference the test compares against).
void DrawReadings(QImage& image, std::span<const double> values, const Trace& trace,
                  bool everySegment = false);

// The reading cursor's mark: a rectangle one hundredth of the plot wide and 30 plot units high,
// centred on cursor place p of a drawing of `segments` segments at height y (at the left edge when
// there are no segments). White outline, black inside.
void DrawCursorMark(QImage& image, std::int64_t place, std::int64_t segments, std::int64_t y);

// The bare plot area: black with 10 x 10 divisions of dark teal lines two pixels wide, a line along
// each edge; 584 x 337 pixels.
QImage PlotBackground();

} // namespace plot
