// The shaped button: the rings of its four shapes, the edge lighting, and how the button clips,
// renders and re-renders itself.
#include "core/vtx_button.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

std::vector<CVertex> Ring(const CVtxPolygons& p, int ring) {
    std::vector<CVertex> out;
    for (int i = 0; i < p.GetCount(ring); ++i)
        out.push_back(p.GetAt(ring, i));
    return out;
}

std::string Text(const std::vector<CVertex>& ring) {
    std::string s;
    for (const CVertex& v : ring)
        s += "(" + std::to_string(v.m_x) + "," + std::to_string(v.m_y) + ")";
    return s;
}

} // namespace

TEST(VtxPolygons, ShapesFromTheClientRectangle) {
    struct Case {
        const char* name;
        int w, h, type;
        int count;                  // vertices per ring
        std::vector<CVertex> ring0; // whole ring 0, or its first vertices when `whole` is false
        bool whole;
        std::vector<CVertex> ring3Start;
    } cases[] = {
        {"rounded 60x26",
         60,
         26,
         3,
         15,
         {{47, 0},
          {53, 2},
          {57, 6},
          {59, 12},
          {57, 18},
          {53, 22},
          {47, 24},
          {12, 24},
          {6, 22},
          {2, 18},
          {0, 12},
          {2, 6},
          {6, 2},
          {12, 0},
          {47, 0}},
         true,
         {{47, 4}, {51, 5}}},
        {"rectangle 60x26",
         60,
         26,
         0,
         5,
         {{0, 0}, {59, 0}, {59, 25}, {0, 25}, {0, 0}},
         true,
         {{4, 4}, {55, 4}}},
        {"diamond 60x26",
         60,
         26,
         1,
         5,
         {{17, 12}, {29, 0}, {42, 12}, {29, 25}, {17, 12}},
         true,
         {{21, 12}, {29, 4}}},
        {"diamond 20x40",
         20,
         40,
         1,
         5,
         {{0, 19}, {9, 10}, {19, 19}, {9, 29}, {0, 19}},
         true,
         {{4, 19}, {9, 14}}},
        {"circle 40x40", 40, 40, 2, 20, {{38, 19}}, false, {{34, 19}}},
        // Both end centres at (20, 20): the last point equals the first, no closing copy.
        {"rounded 41x41", 41, 41, 3, 22, {{40, 20}}, false, {}},
        // Centres (19, 20) and (19, 19): 21 points and the closing copy.
        {"rounded 40x40", 40, 40, 3, 22, {{38, 20}}, false, {}},
        // Upright bar: bottom end first, starting on its right.
        {"rounded 20x60", 20, 60, 3, 12, {{18, 50}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVtxPolygons p;
        p.Create(QRect(0, 0, c.w, c.h), c.type);
        ASSERT_TRUE(p.IsValid());
        for (int k = 0; k < CVtxPolygons::kRings; ++k) {
            EXPECT_EQ(p.GetCount(k), c.count) << "ring " << k;
            EXPECT_EQ(p.GetAt(k, 0), p.GetAt(k, p.GetCount(k) - 1)) << "ring " << k << " is closed";
        }
        std::vector<CVertex> ring0 = Ring(p, 0);
        if (c.whole)
            EXPECT_EQ(Text(ring0), Text(c.ring0));
        else
            EXPECT_EQ(Text({ring0.begin(), ring0.begin() + c.ring0.size()}), Text(c.ring0));
        std::vector<CVertex> ring3 = Ring(p, 3);
        EXPECT_EQ(Text({ring3.begin(), ring3.begin() + c.ring3Start.size()}), Text(c.ring3Start));
    }
}

TEST(VtxPolygons, RoundedRingsEndWhereTheyStart) {
    CVtxPolygons p;
    p.Create(QRect(0, 0, 60, 26), 3);
    std::vector<CVertex> ring3 = Ring(p, 3);
    ASSERT_GE(ring3.size(), 2u);
    EXPECT_EQ(ring3[ring3.size() - 2], (CVertex{12, 4}));
    EXPECT_EQ(ring3.back(), (CVertex{47, 4}));

    // 41x41: a circle of N + 2 = 22 points whose 22nd point already equals the first.
    p.Create(QRect(0, 0, 41, 41), 3);
    EXPECT_EQ(p.GetAt(0, 21), p.GetAt(0, 0));
    // 40x40: the 21st point differs from the first, so a copy closes the ring.
    p.Create(QRect(0, 0, 40, 40), 3);
    EXPECT_NE(p.GetAt(0, 20), p.GetAt(0, 0));
}

TEST(VtxPolygons, SmallHugeAndUnknownShapes) {
    CVtxPolygons p;
    // Too small for a radius: circles and rounded ends become rectangles.
    for (int type : {2, 3}) {
        p.Create(QRect(0, 0, 2, 2), type);
        EXPECT_EQ(p.GetCount(0), 5) << type;
        EXPECT_TRUE(p.IsValid()) << type;
    }
    // No area at all: nothing to shape, for every type.
    for (int type : {0, 1, 2, 3}) {
        p.Create(QRect(0, 0, 0, 0), type);
        EXPECT_FALSE(p.IsValid()) << type;
        p.Create(QRect(0, 0, 0, 30), type);
        EXPECT_FALSE(p.IsValid()) << type;
    }
    // A radius of thousands of pixels is built with fewer points, never beyond a ring's limit.
    for (int type : {2, 3}) {
        p.Create(QRect(0, 0, 5000, 4000), type);
        EXPECT_TRUE(p.IsValid()) << type;
        EXPECT_LE(p.GetCount(0), CVtxPolygons::kMaxVertices) << type;
    }
    p.CreateCircle(QRect(0, 0, 100, 100), 100000);
    EXPECT_LE(p.GetCount(0), CVtxPolygons::kMaxVertices);
    // An unknown type keeps the rings it had.
    p.Create(QRect(0, 0, 60, 26), 3);
    p.Create(QRect(0, 0, 10, 10), 7);
    EXPECT_EQ(p.GetCount(0), 15);
    // An index outside a ring is refused.
    EXPECT_THROW(p.GetAt(0, 15), std::out_of_range);
    EXPECT_THROW(p.GetAt(4, 0), std::out_of_range);
}

TEST(VtxLighting, AnglesBlendsAndEdges) {
    EXPECT_DOUBLE_EQ(VtxAngle(0, 1), 0.0);
    EXPECT_NEAR(VtxAngle(-1, 0), 4.71238898038469, 1e-12);
    EXPECT_NEAR(VtxAngle(-1e-9, 1), 6.283185307179586, 1e-8);

    EXPECT_EQ(VtxBlendColor(QColor(255, 0, 0), QColor(0, 0, 255), 0.25), QColor(63, 0, 191));
    EXPECT_EQ(VtxBlendColor(QColor(10, 20, 30), QColor(200, 100, 50), 1.0), QColor(10, 20, 30));

    // Edges of a clockwise ring, lit from the upper left: white light, black shade.
    struct Case {
        const char* edge;
        CVertex a, b;
        int grey;
    } cases[] = {
        {"top", {0, 0}, {10, 0}, 217},    // f about 0.854
        {"right", {10, 0}, {10, 10}, 37}, // f about 0.146
        {"bottom", {10, 10}, {0, 10}, 37},      {"left", {0, 10}, {0, 0}, 217},
        {"upper left", {0, 10}, {10, 0}, 255},  // f = 1
        {"lower right", {20, 10}, {10, 20}, 0}, // f = 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(VtxEdgeLight(c.a, c.b, Qt::black, Qt::white), QColor(c.grey, c.grey, c.grey)) << c.edge;
}

class VtxButtonTest : public ::testing::Test {
protected:
    VtxButtonTest() {
        parent.resize(200, 100);
        button = new CVtxButton("DCV", &parent);
        button->setGeometry(10, 10, 60, 26);
    }
    QImage Picture() { return button->grab().toImage(); }

    QWidget parent;
    CVtxButton* button = nullptr;
};

TEST_F(VtxButtonTest, TheWindowIsClippedToTheOutline) {
    button->SetShape(3);
    QRegion mask = button->mask();
    EXPECT_TRUE(mask.contains(QPoint(30, 13)));
    EXPECT_TRUE(mask.contains(QPoint(2, 12)));
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(59, 25)));
}

TEST_F(VtxButtonTest, ShapesAreReplacedAndAButtonWithoutOneBecomesARectangle) {
    // Drawn before any shape: a rectangle.
    Picture();
    EXPECT_EQ(button->Polygons().GetCount(0), 5);

    button->SetShape(2);
    button->SetShape(3);
    CVtxPolygons expected;
    expected.Create(QRect(0, 0, 60, 26), 3);
    for (int k = 0; k < CVtxPolygons::kRings; ++k)
        EXPECT_EQ(Text(Ring(button->Polygons(), k)), Text(Ring(expected, k))) << k;
}

TEST_F(VtxButtonTest, PicturesFollowTheStateTheCaptionAndTheStyle) {
    button->SetShape(3);
    QImage normal = Picture();
    // The face colour fills the middle, the outline is drawn in the edge colours.
    EXPECT_EQ(QColor(normal.pixel(30, 3)), button->palette().color(QPalette::Button));

    // Pressed: its own picture.
    button->setDown(true);
    QImage pressed = Picture();
    button->setDown(false);
    EXPECT_NE(pressed, normal);
    EXPECT_EQ(Picture(), normal);

    // Disabled: rendered again with embossed text.
    button->setEnabled(false);
    QImage disabled = Picture();
    EXPECT_NE(disabled, normal);
    button->setEnabled(true);
    EXPECT_EQ(Picture(), normal);

    // A new caption is drawn at once.
    button->setText("ACV");
    QImage renamed = Picture();
    EXPECT_NE(renamed, normal);
    button->setText("DCV");
    EXPECT_EQ(Picture(), normal);

    // Flat style: another bevel.
    button->setFlat(true);
    EXPECT_NE(Picture(), normal);
}

TEST_F(VtxButtonTest, TinyButtonsDrawWithoutFailing) {
    for (QSize size : {QSize(0, 0), QSize(1, 1), QSize(2, 2), QSize(3, 3), QSize(1, 40), QSize(40, 1)}) {
        for (int type : {0, 1, 2, 3}) {
            button->resize(size);
            button->SetShape(type);
            QImage img = Picture();
            EXPECT_EQ(img.size(), size) << size.width() << "x" << size.height() << " type " << type;
        }
    }
}
