// The shaped push button of the function buttons and of the Device Settings dialog: its window is
// clipped to a polygon (rectangle, diamond, circle or a bar with rounded ends) and painted as a
// bevelled button lit from the upper left. The three pictures (normal, focused, pressed) are
// rendered once and reused until the shape, the caption or the window state changes.
#pragma once

#include <QColor>
#include <QImage>
#include <QPolygon>
#include <QPushButton>
#include <QRect>
#include <QRegion>
#include <array>
#include <vector>

// One point of a ring, in pixels of the button's client area.
struct CVertex {
    int m_x = 0;
    int m_y = 0;
    bool operator==(const CVertex&) const = default;
};

// The four closed rings of a shape: ring 0 is the outline, rings 1, 2 and 3 lie 1, 2 and 4 pixels
// inside it. After a shape is built every ring is closed (its last vertex equals its first) and
// all four hold the same number of vertices.
class CVtxPolygons {
public:
    static constexpr int kRings = 4;
    // A ring never holds more vertices than this: circles and rounded ends with a larger
    // radius are built with fewer points.
    static constexpr int kMaxVertices = 1024;
    static constexpr std::array<int, kRings> kInset{0, 1, 2, 4};

    // Builds the rings of shape `type` from a client rectangle (left and top 0): 0 rectangle,
    // 1 diamond, 2 circle, 3 rounded ends; any other type keeps the rings as they are.
    void Create(const QRect& rc, int type);
    void CreateRectangle(const QRect& rc);
    void CreateDiamond(const QRect& rc);
    // `count` points around the circle when it is 2 or more, else one per pixel of radius.
    void CreateCircle(const QRect& rc, int count = 0);
    // `count` points around the two ends together when it is 1 or more, else one per pixel of
    // radius.
    void CreateRoundedEnds(const QRect& rc, int count = 0);

    int GetCount(int ring) const;
    // Throws std::out_of_range for a ring or an index outside the rings.
    const CVertex& GetAt(int ring, int index) const;
    void Add(int ring, const CVertex& v);
    void DeleteVertices();
    // Appends a copy of the first vertex to every ring whose last vertex differs from it.
    void CloseRings();
    // Ring 0 is not empty and the other rings hold as many vertices as ring 0.
    bool IsValid() const;
    QPolygon Polygon(int ring) const;
    // Closes the rings, then the region inside the ring's polygon (odd-even fill).
    QRegion GetRegion(int ring);

private:
    std::array<std::vector<CVertex>, kRings> m_rings;
};

// atan2(y, x) in [0, 2π).
double VtxAngle(double y, double x);
// c1 × f + c2 × (1 − f) per colour byte, truncated.
QColor VtxBlendColor(const QColor& c1, const QColor& c2, double f);
// The colour of the edge from a to b of a clockwise ring: `light` for an edge facing the upper
// left, `shade` for one facing the lower right, blended in between.
QColor VtxEdgeLight(const CVertex& a, const CVertex& b, const QColor& shade, const QColor& light);

class CVtxButton : public QPushButton {
    Q_OBJECT
public:
    // The state bits of a drawing request.
    enum ItemState : unsigned { ItemSelected = 0x1, ItemDisabled = 0x4, ItemFocus = 0x10 };
    // The window state the pictures depend on.
    enum Style : unsigned { StyleFlat = 0x8000, StyleDisabled = 0x08000000, StyleVisible = 0x10000000 };

    explicit CVtxButton(const QString& text, QWidget* parent = nullptr);

    // Builds the rings of `shape` (0 rectangle, 1 diamond, 2 circle, 3 rounded ends) from the
    // button's client area, clips the window to ring 0 and renders the pictures at the next
    // drawing. A client area too small for a circle or rounded ends gets a rectangle.
    void SetShape(int shape);
    int Shape() const { return m_shape; }
    const CVtxPolygons& Polygons() const { return m_polygons; }

    // Draws the picture of the state `itemState` (ItemState bits) at (0, 0) of `painter`.
    void DrawItem(QPainter& painter, unsigned itemState);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    unsigned CurrentStyle() const;
    void RenderBitmaps(unsigned itemState);
    void RenderPicture(QImage& picture, int which, unsigned itemState, const QRegion& textClip,
                       const QRect& textRect);

    CVtxPolygons m_polygons;
    int m_shape = -1;
    QImage m_bmpNormal;
    QImage m_bmpFocus;
    QImage m_bmpPressed;
    unsigned m_dwLastStyle = 0;
    QString m_strLastText; // the caption at the last rendering
    QSize m_lastSize;      // the picture size at the last rendering
    bool m_bDirty = true;
};
