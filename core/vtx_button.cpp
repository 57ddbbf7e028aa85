/*
 * Shapes and paints a button whose outline is a set of concentric polygon rings. CVtxPolygons
 * builds the rings for a rectangle, diamond, circle or bar with round ends: ring k lies kInset[k]
 * pixels inside the shape's edge and is closed by a copy of its first point. IsValid requires
 * every ring to have as many points as ring 0, so edge i of one ring faces edge i of the others.
 * CVtxButton masks itself to ring 0 and paints bevels between rings into three cached pictures
 * (normal, focus, pressed), lighting each edge by its direction through VtxEdgeLight. SetShape
 * builds the rings; DrawItem renders the pictures again only when the shape, style, caption or
 * size has changed, and paintEvent picks one of them.
 */
#include "core/vtx_button.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kThreeQuarterPi = 2.356194490192345;
// The bar's first arc starts at 3π/2, which is the top of a circle because y grows downward on
// screen.
constexpr double kThreeHalfPi = 4.71238898038469;

// A point on the circle of radius r around (cx, cy), rounded as the rings are: half a pixel
// added, then truncated toward zero.
CVertex CirclePoint(double angle, int r, int cx, int cy) {
    // Example: angle 0, radius 20 and centre (80,20) give (100,20). Increasing angles go clockwise
    // on screen.
    return {static_cast<int>(std::cos(angle) * r + cx + 0.5),
            static_cast<int>(std::sin(angle) * r + cy + 0.5)};
}

QPoint ToPoint(const CVertex& v) {
    return QPoint(v.m_x, v.m_y);
}

} // namespace

// ---- CVtxPolygons ----

void CVtxPolygons::Create(const QRect& rc, int type) {
    // A count of 0 asks for the default vertex count of one per pixel of radius. A type other than
    // 0 to 3 leaves the rings as they were.
    switch (type) {
    case 0:
        CreateRectangle(rc);
        break;
    case 1:
        CreateDiamond(rc);
        break;
    case 2:
        CreateCircle(rc, 0);
        break;
    case 3:
        CreateRoundedEnds(rc, 0);
        break;
    default:
        break;
    }
}

void CVtxPolygons::CreateRectangle(const QRect& rc) {
    // Cleared first so that an empty rect leaves every ring empty, which IsValid reports as no
    // shape.
    DeleteVertices();
    if (rc.width() <= 0 || rc.height() <= 0)
        return; // nothing to shape
    // R and B are the last column and row in the rect's own coordinates: a 100x40 rect gives
    // corners up to (99,39).
    const int R = rc.width() - 1;
    const int B = rc.height() - 1;
    for (int k = 0; k < kRings; ++k) {
        const int d = kInset[k];
        // The corners go clockwise on screen from the top-left, the winding under which
        // VtxEdgeLight lights the top and left edges.
        Add(k, {d, d});
        Add(k, {R - d, d});
        Add(k, {R - d, B - d});
        Add(k, {d, B - d});
    }
    // Adds the closing copy, so a ring of four corners holds five points and four edges.
    CloseRings();
}

void CVtxPolygons::CreateDiamond(const QRect& rc) {
    DeleteVertices();
    if (rc.width() <= 0 || rc.height() <= 0)
        return;
    const int R = rc.width() - 1;
    const int B = rc.height() - 1;
    // The centred square.
    int x0, x1, y0, y1;
    // Example: a 101x41 button gives R 100 and B 40, a square spanning x 30..70 and y 0..40, and
    // the points (30,20), (50,0), (70,20), (50,40).
    if (R > B) {
        x0 = (R - B) / 2;
        x1 = x0 + B;
        y0 = 0;
        y1 = B;
    } else {
        y0 = (B - R) / 2;
        y1 = y0 + R;
        x0 = 0;
        x1 = R;
    }
    const int xm = x0 + (x1 - x0) / 2;
    const int ym = y0 + (y1 - y0) / 2;
    for (int k = 0; k < kRings; ++k) {
        const int d = kInset[k];
        Add(k, {x0 + d, ym});
        Add(k, {xm, y0 + d});
        Add(k, {x1 - d, ym});
        Add(k, {xm, y1 - d});
    }
    CloseRings();
}

void CVtxPolygons::CreateCircle(const QRect& rc, int count) {
    DeleteVertices();
    if (rc.width() <= 0 || rc.height() <= 0)
        return;
    const int R = rc.width() - 1;
    const int B = rc.height() - 1;
    const int cx = R / 2;
    const int cy = B / 2;
    // The radius comes from the shorter side: 101x41 gives centre (50,20) and r0 20.
    const int r0 = R > B ? cy : cx;
    // A count below 2 means one vertex per pixel of radius: r0 20 gives 20 vertices, 18 degrees
    // apart.
    int n = count >= 2 ? count : r0;
    // r0 is 0 when the shorter side is 1 or 2 pixels.
    if (n < 1) {
        // No radius to go round: the area is too small for a circle.
        CreateRectangle(rc);
        return;
    }
    // With the closing copy, a ring then holds at most kMaxVertices points.
    n = std::min(n, kMaxVertices - 1); // room for the closing copy
    for (int k = 0; k < kRings; ++k) {
        // Inner rings shrink only the radius, so they keep the outline's angles and vertex count,
        // and edge i lines up across the rings.
        const int r = r0 - kInset[k];
        for (int i = 0; i < n; ++i)
            Add(k, CirclePoint(i * kTwoPi / n, r, cx, cy));
    }
    CloseRings();
}

void CVtxPolygons::CreateRoundedEnds(const QRect& rc, int count) {
    DeleteVertices();
    if (rc.width() <= 0 || rc.height() <= 0)
        return;
    const int R = rc.width() - 1;
    const int B = rc.height() - 1;
    int c, c1x, c1y, c2x, c2y;
    double start;
    // Example: 101x41 gives c 20 and arcs around (80,20) and (20,20). With n 20 and h 10, the
    // first arc runs from (80,0) over (100,20) to (80,40) and the second from (20,40) over (0,20)
    // to (20,0). The edges joining the two arcs are the straight sides.
    if (R > B) {
        // A horizontal bar: the first arc goes round the right end from its top, the second
        // round the left end from its bottom.
        c = B / 2;
        c1x = R - c;
        c1y = c;
        c2x = c;
        c2y = c;
        start = kThreeHalfPi;
    } else {
        // Upright or square: the bottom end first, then the top end.
        c = R / 2;
        c1x = c;
        c1y = B - c;
        c2x = c;
        c2y = c;
        start = 0.0;
    }
    const int r0 = c;
    int n = count >= 1 ? count : r0;
    // c is 0 when the shorter side is 1 or 2 pixels, and such a bar is drawn as a rectangle.
    if (n < 1) {
        CreateRectangle(rc);
        return;
    }
    // N + 2 points and the closing copy must fit into a ring.
    n = std::min(n, kMaxVertices - 3);
    // Both arcs include the angle at index h, so a ring holds n + 2 points before closing: h + 1
    // on the first arc and n - h + 1 on the second.
    const int h = n / 2;
    for (int k = 0; k < kRings; ++k) {
        const int r = r0 - kInset[k];
        for (int i = 0; i <= h; ++i)
            Add(k, CirclePoint(start + i * kTwoPi / n, r, c1x, c1y));
        for (int i = h; i <= n; ++i)
            Add(k, CirclePoint(start + i * kTwoPi / n, r, c2x, c2y));
    }
    CloseRings();
}

// An unknown ring counts 0 vertices, while GetAt throws std::out_of_range for it. An index past
// the end throws as well, from vector::at.
int CVtxPolygons::GetCount(int ring) const {
    if (ring < 0 || ring >= kRings)
        return 0;
    return static_cast<int>(m_rings[ring].size());
}

const CVertex& CVtxPolygons::GetAt(int ring, int index) const {
    if (ring < 0 || ring >= kRings)
        throw std::out_of_range("ring");
    return m_rings[ring].at(static_cast<size_t>(index));
}

// A vertex for an unknown ring is dropped without notice.
void CVtxPolygons::Add(int ring, const CVertex& v) {
    if (ring >= 0 && ring < kRings)
        m_rings[ring].push_back(v);
}

void CVtxPolygons::DeleteVertices() {
    for (auto& ring : m_rings)
        ring.clear();
}

// A ring that already ends on its first point gets no copy, so calling this again, as GetRegion
// does, changes nothing.
void CVtxPolygons::CloseRings() {
    for (auto& ring : m_rings)
        if (!ring.empty() && !(ring.back() == ring.front()))
            ring.push_back(ring.front());
}

// RenderPicture reads the same index i in ring 0 and in the inner rings, which needs every ring to
// be as long as ring 0.
bool CVtxPolygons::IsValid() const {
    if (m_rings[0].empty())
        return false;
    for (int k = 1; k < kRings; ++k)
        if (m_rings[k].size() != m_rings[0].size())
            return false;
    return true;
}

QPolygon CVtxPolygons::Polygon(int ring) const {
    QPolygon polygon;
    if (ring < 0 || ring >= kRings)
        return polygon;
    for (const CVertex& v : m_rings[ring])
        polygon << ToPoint(v);
    return polygon;
}

// Ring 0 gives the button's mask and ring 3 the caption's clip. OddEvenFill of a simple closed
// polygon covers its inside.
QRegion CVtxPolygons::GetRegion(int ring) {
    CloseRings();
    return QRegion(Polygon(ring), Qt::OddEvenFill);
}

// ---- Lighting ----

double VtxAngle(double y, double x) {
    // atan2 answers in (-π, π], and this moves the answer into [0, 2π): VtxAngle(-1, 0) gives 3π/2
    // rather than -π/2.
    double a = std::atan2(y, x);
    if (a < 0)
        a += kTwoPi;
    return a;
}

// f weights c1: 1 gives c1 and 0 gives c2. At 0.5, (200,0,0) and (100,100,0) give (150,50,0).
// Channels are truncated and the result is opaque.
QColor VtxBlendColor(const QColor& c1, const QColor& c2, double f) {
    auto mix = [f](int a, int b) { return static_cast<int>(a * f + b * (1.0 - f)); };
    return QColor(mix(c1.red(), c2.red()), mix(c1.green(), c2.green()), mix(c1.blue(), c2.blue()));
}

QColor VtxEdgeLight(const CVertex& a, const CVertex& b, const QColor& shade, const QColor& light) {
    // On a clockwise ring, a rectangle's top and left edges get f of about 0.85, mostly `light`,
    // and its bottom and right edges about 0.15, mostly `shade`. f reaches 1 on an edge heading up
    // and to the right, such as a diamond's top-left side.
    const double theta = VtxAngle(a.m_x - b.m_x, b.m_y - a.m_y);
    const double f = (std::cos(std::fabs(kThreeQuarterPi - (kTwoPi - theta))) + 1.0) * 0.5;
    return VtxBlendColor(light, shade, f);
}

// ---- CVtxButton ----

CVtxButton::CVtxButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    // Keeps the button from becoming a dialog's default button when it takes focus, which is Qt's
    // autoDefault behaviour.
    setAutoDefault(false);
}

// The rings and mask follow the size at this call, and a later resize does not rebuild them here.
// A shape with no rings clears the mask, so the whole widget shows.
void CVtxButton::SetShape(int shape) {
    m_shape = shape;
    m_polygons.Create(rect(), shape);
    if (m_polygons.IsValid())
        setMask(m_polygons.GetRegion(0));
    else
        clearMask();
    m_bDirty = true;
    update();
}

// Collects the widget states that change how the pictures look. RenderBitmaps stores the result
// and DrawItem compares against it.
unsigned CVtxButton::CurrentStyle() const {
    unsigned style = 0;
    if (isFlat())
        style |= StyleFlat;
    if (!isEnabled())
        style |= StyleDisabled;
    if (!isHidden())
        style |= StyleVisible;
    return style;
}

// In DrawItem, pressed wins over focus. The disabled bit only changes how the caption is drawn.
void CVtxButton::paintEvent(QPaintEvent*) {
    unsigned state = 0;
    if (isDown())
        state |= ItemSelected;
    if (hasFocus())
        state |= ItemFocus;
    if (!isEnabled())
        state |= ItemDisabled;
    QPainter painter(this);
    DrawItem(painter, state);
}

void CVtxButton::DrawItem(QPainter& painter, unsigned itemState) {
    if (width() <= 0 || height() <= 0)
        return;
    // A button drawn before it was given a shape becomes a rectangle.
    if (!m_polygons.IsValid())
        SetShape(0);
    if (!m_polygons.IsValid())
        return;
    // The pictures are rendered again after a shape change and whenever the window state, the
    // caption or the size differ from those they were rendered with.
    if (m_bDirty || CurrentStyle() != m_dwLastStyle || text() != m_strLastText || size() != m_lastSize)
        RenderBitmaps(itemState);
    const QImage& picture = (itemState & ItemSelected) ? m_bmpPressed
                            : (itemState & ItemFocus)  ? m_bmpFocus
                                                       : m_bmpNormal;
    painter.drawImage(QPoint(0, 0), picture);
}

void CVtxButton::RenderBitmaps(unsigned itemState) {
    // The key is stored before rendering, so the next DrawItem compares against these values.
    m_dwLastStyle = CurrentStyle();
    m_strLastText = text();
    m_lastSize = size();
    const QRect rc = rect();
    QRegion textClip = m_polygons.GetRegion(3);

    QFontMetrics fm(font());
    const int cx = fm.horizontalAdvance(m_strLastText);
    const int cy = fm.height();
    // Centres the caption and moves it one pixel up and left: a width of 100 and a 40-pixel
    // caption give left (0+0+100)/2 - 20 - 1 = 29.
    const int left = (rc.left() + rc.left() + rc.width()) / 2 - cx / 2 - 1;
    const int top = (rc.top() + rc.top() + rc.height()) / 2 - cy / 2 - 1;
    const QRect textRect(left, top, cx, cy);

    // The second argument picks the picture: 0 normal, 1 focus, 2 pressed.
    RenderPicture(m_bmpNormal, 0, itemState, textClip, textRect);
    RenderPicture(m_bmpFocus, 1, itemState, textClip, textRect);
    RenderPicture(m_bmpPressed, 2, itemState, textClip, textRect);
    m_bDirty = false;
}

void CVtxButton::RenderPicture(QImage& picture, int which, unsigned itemState, const QRegion& textClip,
                               const QRect& textRect) {
    const QPalette& pal = palette();
    const QColor face = pal.color(QPalette::Button);       // button face
    const QColor shadow = pal.color(QPalette::Dark);       // button shadow
    const QColor highlight = pal.color(QPalette::Light);   // button highlight
    const QColor darkShadow = pal.color(QPalette::Shadow); // 3-D dark shadow
    const QColor light = pal.color(QPalette::Midlight);    // 3-D light
    const QColor focusRing = VtxBlendColor(face, shadow, 0.5);
    const bool flat = m_dwLastStyle & StyleFlat;

    // Sized to the widget and filled with the face colour. Pixels outside ring 0 are hidden by the
    // mask.
    picture = QImage(width(), height(), QImage::Format_RGB32);
    picture.fill(face);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, false);

    const int count = m_polygons.GetCount(0);
    // Both lambdas go through GetAt. Edge i uses points i and i + 1, which is why every loop below
    // stops at count - 1.
    auto at = [this](int ring, int i) { return ToPoint(m_polygons.GetAt(ring, i)); };
    auto edgeLight = [this](int ring, int i, const QColor& s, const QColor& l) {
        return VtxEdgeLight(m_polygons.GetAt(ring, i), m_polygons.GetAt(ring, i + 1), s, l);
    };
    // The quadrilateral between ring j and the outline along edge i.
    auto band = [&](int j, int i, const QColor& c) {
        p.setPen(QPen(c, 1));
        p.setBrush(c);
        const QPoint quad[4] = {at(j, i), at(j, i + 1), at(0, i + 1), at(0, i)};
        p.drawPolygon(quad, 4);
    };
    // Edge i of ring k, both end points included.
    auto line = [&](int k, int i, const QColor& c) {
        p.setPen(QPen(c, 1));
        p.drawLine(at(k, i + 1), at(k, i));
        p.drawPoint(at(k, i));
    };
    auto lines = [&](int k, const QColor& c) {
        for (int i = 0; i + 1 < count; ++i)
            line(k, i, c);
    };

    // The raised normal picture lights ring 1 (light against shadow) and the outline (highlight
    // against dark shadow) by each edge's direction, and fills the band between them with their
    // mix.
    if (!flat) {
        if (which == 0) {
            for (int i = 0; i + 1 < count; ++i) {
                QColor c1 = edgeLight(1, i, shadow, light);
                QColor c2 = edgeLight(0, i, darkShadow, highlight);
                band(1, i, VtxBlendColor(c1, c2, 0.5));
                line(1, i, c1);
                line(0, i, c2);
            }
        } else if (which == 1) {
            // In the focus picture the bevel moves in to ring 2 and ring 1's band takes the outer
            // colour. A dark outline and a focus line on ring 3 are then drawn over it.
            for (int i = 0; i + 1 < count; ++i) {
                QColor c1 = edgeLight(2, i, shadow, light);
                QColor c2 = edgeLight(1, i, darkShadow, highlight);
                band(2, i, VtxBlendColor(c1, c2, 0.5));
                line(2, i, c1);
                band(1, i, c2);
            }
            lines(0, darkShadow);
            lines(3, focusRing);
        } else {
            // The pressed picture has one dark band with no lighting by direction, so the button
            // looks sunk.
            QColor d = VtxBlendColor(shadow, darkShadow, 0.5);
            for (int i = 0; i + 1 < count; ++i) {
                band(1, i, d);
                line(1, i, shadow);
            }
            lines(0, darkShadow);
            lines(3, focusRing);
        }
    } else {
        if (which == 0) {
            // Flat buttons use fixed colours on every edge instead of lighting by direction.
            QColor m = VtxBlendColor(highlight, darkShadow, 0.5);
            for (int i = 0; i + 1 < count; ++i) {
                band(1, i, m);
                line(1, i, highlight);
                line(0, i, darkShadow);
            }
        } else {
            // The flat focus and pressed pictures differ only in the colour of the ring 2 band.
            QColor m = which == 1 ? VtxBlendColor(highlight, darkShadow, 0.5)
                                  : VtxBlendColor(shadow, darkShadow, 0.5);
            for (int i = 0; i + 1 < count; ++i) {
                band(2, i, m);
                line(2, i, highlight);
                band(1, i, darkShadow);
            }
            lines(0, darkShadow);
            lines(3, focusRing);
        }
    }

    // The caption, clipped to the innermost ring; the pressed picture moves it by one pixel.
    if (!m_strLastText.isEmpty()) {
        p.setClipRegion(textClip);
        // Transparent background mode keeps the painted bevel visible behind the glyphs.
        p.setBackgroundMode(Qt::TransparentMode);
        p.setFont(font());
        QRect r = which == 2 ? textRect.translated(1, 1) : textRect;
        // Disabled text is drawn from the top-left of textRect and enabled text is centred in it.
        // Since textRect is the text's own size, both land in about the same place.
        if (itemState & ItemDisabled) {
            // Embossed: a highlight one pixel down and right under the text in shadow.
            p.setPen(highlight);
            p.drawText(r.translated(1, 1),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic,
                       m_strLastText);
            p.setPen(shadow);
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic,
                       m_strLastText);
        } else {
            p.setPen(pal.color(QPalette::ButtonText));
            p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, m_strLastText);
        }
        p.setClipping(false);
    }
}
