// The live trend graph: X-Max, the mapping of the graph area, the drawing of the series and the
// legends.
#include "app/window_ids.h"
#include "core/tables.h"
#include "framework/canvas.h"
#include "tests/app/app_fixture.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>

namespace {

class TrendGraphTest : public AppTest {
protected:
    // The window with the graph's state set as the reading loop leaves it.
    CT8100A_APDlg& Window(int devices, int points) {
        CT8100A_APDlg& w = StartWindow();
        w.m_nDeviceCount = devices;
        w.m_nPointCount = points;
        w.SetGraphMapping();
        return w;
    }
    static void Fill(CT8100A_APDlg& w, int s, double value) { w.m_dSeries[s].fill(value); }
    static const QImage& Surface(CT8100A_APDlg& w) { return w.CanvasItem(ids::kGraph)->Surface(); }
    static QSize GraphSize(CT8100A_APDlg& w) { return w.GetDlgItem(ids::kGraph)->size(); }
    // The pixel row of graph height y.
    static int Row(CT8100A_APDlg& w, double y) {
        return static_cast<int>(w.m_graphMapping.map(QPointF(0, y)).y());
    }
    static bool Has(const QImage& image, const QColor& color, int x, int row) {
        for (int r = std::max(0, row - 1); r <= std::min(image.height() - 1, row + 1); ++r)
            if (QColor(image.pixel(x, r)) == color)
                return true;
        return false;
    }
    static int Count(const QImage& image, const QColor& color, QRect area = QRect()) {
        if (area.isNull())
            area = image.rect();
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += QColor(image.pixel(x, y)) == color;
        return count;
    }
};

TEST_F(TrendGraphTest, XMaxSetsTheReadingsAcrossTheGraphAndItsMapping) {
    CT8100A_APDlg& w = StartWindow();
    const QSize size = GraphSize(w);
    EXPECT_EQ(size, QSize(584, 338));
    const struct {
        int item;
        int xMax;
        const char* text;
    } cases[] = {{0, 50, "50 readings"},
                 {2, 200, "200 readings"},
                 {4, 1000, "1000 readings"},
                 {5, 2000, "2000 readings"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(w.UserSelect(ids::kXMaxCombo, c.item));
        EXPECT_EQ(w.m_nXMax, c.xMax);
        EXPECT_EQ(w.GetDlgItemText(ids::kXMaxText), c.text);
        // Graph x 0 to X-Max spans the width; y +500 is the top edge, -500 the bottom, 0 the middle.
        const struct {
            QPointF graph;
            QPointF pixel;
        } points[] = {
            {{double(c.xMax), 500}, {double(size.width()), 0}},
            {{0, -500}, {0, double(size.height())}},
            {{0, 0}, {0, double(size.height() / 2)}},
            {{c.xMax * 0.71, 100}, {size.width() * 0.71, size.height() / 2 - size.height() / 10.0}},
        };
        for (const auto& p : points) {
            const QPointF mapped = w.m_graphMapping.map(p.graph);
            EXPECT_NEAR(mapped.x(), p.pixel.x(), 1e-9) << p.graph.x() << "," << p.graph.y();
            EXPECT_NEAR(mapped.y(), p.pixel.y(), 1e-9) << p.graph.x() << "," << p.graph.y();
        }
    }
}

TEST_F(TrendGraphTest, HeightsOfReadings) {
    const struct {
        double value, offset, factor;
        int height;
    } cases[] = {
        {5, 0, 1, 500},                                // top edge
        {-5, 0, 1, -500},                              // bottom edge
        {1, 0, 1, 100},                                // one grid row above the middle
        {1e-25, 0, 1, 0},                              // a reading of zero
        {1.5, 0.5, 2, 200},                            // offset first, then the scale
        {0.00999, 0, 1, 0},                            // cut toward zero
        {-0.00999, 0, 1, 0},    {9e20, 0, 1, INT_MAX}, // beyond the 32-bit range: held at its ends
        {-9e20, 0, 1, INT_MIN}, {1, -1e30, 1e9, INT_MAX}, {std::nan(""), 0, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CT8100A_APDlg::GraphHeight(c.value, c.offset, c.factor), c.height)
            << c.value << " " << c.offset << " " << c.factor;
}

TEST_F(TrendGraphTest, EachSeriesIsDrawnAtItsHeightInItsColourUnlessItsNewestPointIsEmpty) {
    CT8100A_APDlg& w = Window(4, 100);
    Fill(w, 0, 5);     // the top edge
    Fill(w, 1, 1);     // one grid row above the middle
    Fill(w, 2, 1e-25); // a reading of zero lies on the middle
    Fill(w, 3, 2);
    w.m_dSeries[3][99] = 0.0; // no newest reading: not drawn at all
    w.DrawGraph();

    const QImage& image = Surface(w);
    const int x = image.width() / 2;
    EXPECT_TRUE(Has(image, w.m_crColor[0], x, 0));
    EXPECT_TRUE(Has(image, w.m_crColor[1], x, Row(w, 100)));
    EXPECT_TRUE(Has(image, w.m_crColor[2], x, Row(w, 0)));
    EXPECT_EQ(Count(image, w.m_crColor[3]), 0);
    // The drawing is kept for the paint handler.
    EXPECT_EQ(w.m_dcMem, image);
}

TEST_F(TrendGraphTest, AGraphNotYetFullFillsItFromTheRight) {
    CT8100A_APDlg& w = Window(2, 30);
    Fill(w, 0, 1);
    w.DrawGraph();
    const QImage& image = Surface(w);
    const int row = Row(w, 100);
    const int start = static_cast<int>(image.width() * 0.71); // 29 of 100 segments
    EXPECT_TRUE(Has(image, w.m_crColor[0], start + 3, row));
    EXPECT_TRUE(Has(image, w.m_crColor[0], image.width() - 1, row));
    EXPECT_EQ(Count(image, w.m_crColor[0], QRect(0, 0, start - 1, image.height())), 0);

    // One point is no curve; two points are the first segment, at the right edge.
    w.m_nPointCount = 1;
    w.DrawGraph();
    EXPECT_EQ(Count(Surface(w), w.m_crColor[0]), 0);
    w.m_nPointCount = 2;
    w.DrawGraph();
    EXPECT_TRUE(Has(Surface(w), w.m_crColor[0], image.width() - 2, row));
    EXPECT_EQ(Count(Surface(w), w.m_crColor[0], QRect(0, 0, image.width() * 98 / 100, image.height())), 0);
}

TEST_F(TrendGraphTest, SecondReadingsAreDrawnOnlyWhileMeasuredAndShown) {
    const struct {
        int dual, shown;
        bool drawn;
    } cases[] = {{0, 1, false}, {1, 0, false}, {1, 1, true}};
    CT8100A_APDlg& w = Window(2, 100);
    w.m_pen[5] = QPen(QColor(255, 0, 255), 0);
    Fill(w, 1, 1);
    Fill(w, 5, -2);
    for (const auto& c : cases) {
        w.m_dlgSetDraw.m_bDual = c.dual;
        w.m_bSecondShown[1] = c.shown;
        w.DrawGraph();
        EXPECT_EQ(Has(Surface(w), QColor(255, 0, 255), 100, Row(w, -200)), c.drawn) << c.dual << c.shown;
        EXPECT_TRUE(Has(Surface(w), w.m_crColor[1], 100, Row(w, 100)));
    }
}

TEST_F(TrendGraphTest, OneInstrumentIsDrawnWithTheColoursAndSettingsOfSeriesZeroAndFour) {
    for (int selected : {3, 6}) {
        SCOPED_TRACE(selected);
        CT8100A_APDlg& w = Window(1, 100);
        w.m_nSelDevice = selected;
        w.m_pen[4] = QPen(QColor(255, 0, 255), 0);
        w.m_dlgSetDraw.m_bDual = 1;
        w.m_bSecondShown[selected] = 1;
        Fill(w, selected, 1);
        Fill(w, selected + 4, 1);
        w.m_dOffset[0] = 0.5;
        w.m_dOffset[4] = -1;
        w.m_nScaleIndex[4] = kStartScaleRow + 1; // half the scale
        if (selected < 8)
            w.m_dOffset[selected] = 99;
        w.DrawGraph();

        EXPECT_EQ(w.m_dOffset[selected], 0.5);
        EXPECT_EQ(w.m_nScaleIndex[selected], w.m_nScaleIndex[0]);
        EXPECT_EQ(w.m_dOffset[selected + 4], -1.0);
        EXPECT_EQ(w.m_nScaleIndex[selected + 4], kStartScaleRow + 1);
        const QImage& image = Surface(w);
        EXPECT_TRUE(Has(image, w.m_crColor[0], 200, Row(w, 50)));
        // Reading 1 with offset -1 on the scale "500m" (factor 2): (1 + 1) x 100 x 2.
        EXPECT_TRUE(Has(image, QColor(255, 0, 255), 200, Row(w, 400)));
        m_window->DestroyWindow();
        m_window.reset();
    }
}

TEST_F(TrendGraphTest, CurvesFarOffTheScaleShowOnlyTheirVisiblePart) {
    CT8100A_APDlg& w = Window(2, 100);
    Fill(w, 0, 1);
    w.m_dSeries[0][99] = 9e20; // beyond the 32-bit heights: the last segment climbs out at the top
    Fill(w, 1, -9e20);         // the whole curve lies below the graph
    w.DrawGraph();
    const QImage& image = Surface(w);
    const int lastSegment = image.width() - image.width() / 100 - 2;
    EXPECT_GT(Count(image, w.m_crColor[0], QRect(lastSegment, 0, image.width() - lastSegment, 20)), 0);
    EXPECT_EQ(Count(image, w.m_crColor[1]), 0);
}

TEST_F(TrendGraphTest, ThePaintHandlerRestoresTheGraphAndPaintsTheLegends) {
    CT8100A_APDlg& w = Window(2, 100);
    w.m_crColor[5] = QColor(10, 20, 30);
    w.OnPaint();
    for (int i = 0; i < 4; ++i) {
        for (auto [id, color] : {std::pair{ids::kSlotColor[i], w.m_crColor[i]},
                                 std::pair{ids::kSlotSecondColor[i], w.m_crColor[4 + i]}}) {
            const QImage& box = w.CanvasItem(id)->Surface();
            EXPECT_EQ(QColor(box.pixel(box.width() / 2, box.height() / 2)), color) << id;
            EXPECT_EQ(QColor(box.pixel(0, 0)), QColor(Qt::black)) << id;
            EXPECT_EQ(QColor(box.pixel(box.width() - 1, box.height() - 1)), QColor(Qt::black)) << id;
        }
    }

    Fill(w, 0, 1);
    w.DrawGraph();
    const QImage drawn = Surface(w).copy();
    w.EraseGraph();
    EXPECT_EQ(Count(Surface(w), w.m_crColor[0]), 0);
    w.OnPaint();
    EXPECT_EQ(Surface(w), drawn);
}

} // namespace
