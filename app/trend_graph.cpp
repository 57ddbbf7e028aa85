// The live trend graph: the X-Max choice, the mapping of the graph area, the drawing of the series
// and the colour legends.
//
// The curves are drawn into the graph control's surface (never onto the screen directly) and a
// copy of each drawing is kept in m_dcMem, from which the paint handler restores the graph.
#include "app/measurement_window.h"
#include "app/window_ids.h"
#include "core/graph_height.h"
#include "core/tables.h"
#include "framework/canvas.h"
#include "framework/numbers.h"

#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

double ScaleFactor(int row) {
    return row >= 0 && row < kScaleRows ? g_scaleTable[row].factor : 0.0;
}

// A legend box: its colour with a one-pixel black border.
void PaintLegend(fw::Canvas* box, const QColor& color) {
    if (!box)
        return;
    QImage& surface = box->Surface();
    QPainter painter(&surface);
    painter.fillRect(surface.rect(), color);
    painter.setPen(Qt::black);
    painter.drawRect(surface.rect().adjusted(0, 0, -1, -1));
    painter.end();
    box->Refresh();
}

} // namespace

void CT8100A_APDlg::OnSelchangeXMax() {
    const QString text = m_comboXMax.GetLBText(m_comboXMax.GetCurSel());
    m_nXMax = fw::AtoI(text);
    m_strXMaxText = text;
    UpdateData(false);
    SetGraphMapping();
}

void CT8100A_APDlg::SetGraphMapping() {
    QWidget* graph = GetDlgItem(ids::kGraph);
    if (!graph)
        return;
    const int w = graph->width();
    const int h = graph->height();
    // Graph x 0 to m_nXMax spans the width; graph y 0 lies in the middle, +500 at the top and -500
    // at the bottom edge, so 100 graph units are one row of the background grid.
    const double xUnits = std::max(1, m_nXMax);
    m_graphMapping = QTransform(w / xUnits, 0.0, 0.0, (2.0 * h) / -2000.0, 0.0, h / 2);
}

int CT8100A_APDlg::GraphHeight(double value, double offset, double factor) {
    return core::ClampedHeight(((value - offset) * 100.0) * factor);
}

void CT8100A_APDlg::EraseGraph() {
    fw::Canvas* graph = CanvasItem(ids::kGraph);
    if (!graph)
        return;
    PutGraphBackground(*graph, QRegion());
    graph->Refresh();
}

bool CT8100A_APDlg::PutGraphBackground(fw::Canvas& graph, const QRegion& curves) {
    QImage& surface = graph.Surface();
    const QPixmap& background = graph.Pixmap();
    // Outside the curves' region the surface still holds the background when it was last put
    // back whole on this graph and the background fills the surface one to one: then only the
    // curves' region is put back.
    const bool partly = !curves.isEmpty() && m_graphBackgroundPut == &graph && !background.isNull() &&
                        background.size() == surface.size();
    if (background.isNull()) {
        surface.fill(Qt::white);
    } else {
        QPainter painter(&surface);
        if (partly) {
            for (const QRect& r : curves)
                painter.drawPixmap(r, background, r);
        } else {
            painter.drawPixmap(surface.rect(), background);
        }
    }
    if (!partly)
        m_graphBackgroundPut = &graph;
    // From here the graph paints every pixel of its area from the surface: the window behind it
    // is not painted first when the graph is redrawn.
    graph.setAttribute(Qt::WA_OpaquePaintEvent, true);
    return partly;
}

void CT8100A_APDlg::DrawGraph() {
    fw::Canvas* graph = CanvasItem(ids::kGraph);
    if (!graph)
        return;
    // The background replaces the previous curves. The copy of the last drawing is let go first,
    // so that the surface is drawn on in place rather than copied before it is painted over.
    m_dcMem = QImage();
    const QRegion previous = m_graphCurves;
    const bool partly = PutGraphBackground(*graph, previous);
    QImage& surface = graph->Surface();

    // Every series in use whose newest point holds a reading, newest point on the right edge.
    // The region each curve covers is kept: the next drawing puts the background back there, and
    // the graph is repainted only where the old and the new curves lie.
    QRegion curves;
    const int n = std::min<int>(m_nPointCount, static_cast<int>(m_dSeries[0].size()));
    if (m_nDeviceCount > 0 && n > 1) {
        QPainter painter(&surface);
        painter.setTransform(QTransform());
        // With a clip of its own (the whole surface, so nothing more is cut off) the raster engine
        // writes the pen's pixels straight into the surface instead of passing each one through
        // its span blending: the same pixels in about a third of the time.
        painter.setClipRect(surface.rect());
        const QRectF area = QRectF(surface.rect()).adjusted(-2, -2, 2, 2);
        // One instrument in use: the selected one, drawn in colours 0 and 4 with the settings of
        // series 0 and 4.
        const bool single = m_nDeviceCount == 1;
        const int firstSlot = single ? m_nSelDevice : 0;
        const int lastSlot = single ? m_nSelDevice : std::min(m_nDeviceCount, 4) - 1;
        const int readings = m_dlgSetDraw.m_bDual != 0 ? 2 : 1;
        std::vector<QLineF> lines;
        lines.reserve(static_cast<size_t>(n));
        for (int d = firstSlot; d <= lastSlot; ++d) {
            if (d < 0 || d >= 8)
                continue;
            const bool secondShown = d < static_cast<int>(m_bSecondShown.size()) && m_bSecondShown[d] != 0;
            for (int v = 0; v < readings; ++v) {
                if (v == 1 && !secondShown)
                    continue;
                const int s = d + 4 * v;
                const auto& series = m_dSeries[s];
                if (series[n - 1] == 0.0)
                    continue;
                QPen pen;
                if (single) {
                    pen = m_pen[4 * v];
                    m_dOffset[s] = m_dOffset[4 * v];
                    m_nScaleIndex[s] = m_nScaleIndex[4 * v];
                } else {
                    pen = m_pen[s];
                }
                const double offset = m_dOffset[s];
                const double factor = ScaleFactor(m_nScaleIndex[s]);
                lines.clear();
                double left = area.right(), right = area.left(), top = area.bottom(), bottom = area.top();
                int x = m_nXMax;
                QPointF from = m_graphMapping.map(QPointF(x, GraphHeight(series[n - 1], offset, factor)));
                for (int i = n - 2; i >= 0; --i) {
                    --x;
                    const QPointF to = m_graphMapping.map(QPointF(x, GraphHeight(series[i], offset, factor)));
                    QLineF line(from, to);
                    if (core::ClipLine(line, area)) {
                        lines.push_back(line);
                        left = std::min({left, line.x1(), line.x2()});
                        right = std::max({right, line.x1(), line.x2()});
                        top = std::min({top, line.y1(), line.y2()});
                        bottom = std::max({bottom, line.y1(), line.y2()});
                    }
                    from = to;
                }
                painter.setPen(pen);
                painter.drawLines(lines.data(), static_cast<int>(lines.size()));
                // The pixels of a line lie within a pixel of its ends; two pixels leave room.
                if (!lines.empty()) {
                    const QPoint topLeft(static_cast<int>(std::floor(left)) - 2,
                                         static_cast<int>(std::floor(top)) - 2);
                    const QPoint bottomRight(static_cast<int>(std::ceil(right)) + 2,
                                             static_cast<int>(std::ceil(bottom)) + 2);
                    curves += QRect(topLeft, bottomRight) & surface.rect();
                }
            }
        }
    }
    m_graphCurves = curves;

    // The copy that restores the graph.
    m_dcMem = surface;
    if (partly)
        graph->update(previous + curves);
    else
        graph->Refresh();
}

void CT8100A_APDlg::DrawLegends() {
    for (int i = 0; i < 4; ++i) {
        PaintLegend(CanvasItem(ids::kSlotColor[i]), m_crColor[i]);
        PaintLegend(CanvasItem(ids::kSlotSecondColor[i]), m_crColor[4 + i]);
    }
}

void CT8100A_APDlg::OnPaint() {
    // A minimised window is drawn by the desktop (its icon); here the window restores the last
    // graph drawn and its legends.
    if (!m_dcMem.isNull()) {
        if (fw::Canvas* graph = CanvasItem(ids::kGraph)) {
            EraseGraph();
            QImage& surface = graph->Surface();
            QPainter painter(&surface);
            painter.drawImage(0, 0, m_dcMem);
            painter.end();
            graph->Refresh();
        }
    }
    DrawLegends();
}

void CT8100A_APDlg::OnShowWindow() {
    OnPaint();
}
