/*
 * Draws the program's pictures with QPainter at run time and registers, under ids from the window
 * ids, a function that draws each one. The program icon is drawn on a 64-unit design grid and
 * scaled to whatever size is asked. The graph background, the eight zero markers and the toolbar
 * images have fixed pixel sizes. The graph's middle grid line is darker because it marks every
 * series' zero.
 */
#include "app/resources.h"

#include "app/window_ids.h"
#include "framework/resources.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

// A white grid of 10 columns by 10 rows with grey lines, 584 x 338 pixels.
QPixmap GraphBackground() {
    const int w = 584, h = 338;
    QPixmap pm(w, h);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setPen(QPen(QColor(192, 192, 192), 1));
    for (int i = 0; i <= 10; ++i) {
        // The last pass gives 10 * 584 / 10 = 584, one past the last pixel, so it is clamped to
        // 583; likewise 338 becomes 337. Other passes divide exactly downwards, e.g. i = 3 gives x
        // = 175, y = 101.
        int x = std::min(w - 1, i * w / 10);
        int y = std::min(h - 1, i * h / 10);
        p.drawLine(x, 0, x, h - 1);
        p.drawLine(0, y, w - 1, y);
    }
    // The middle line is the zero of every series: a little darker.
    p.setPen(QPen(QColor(150, 150, 150), 1));
    // For h = 338 the zero line lies at y = 169.
    p.drawLine(0, h / 2, w - 1, h / 2);
    return pm;
}

// A zero marker: the series' name and a red triangle pointing right at the graph, no wider than
// they need (the markers stand side by side in lanes of their own).
QPixmap Marker(const QString& name, int height) {
    QFont f("Liberation Sans Narrow");
    f.setPixelSize(9);
    f.setBold(true);
    // The pixmap is sized from the text: its advance, a one-pixel gap and the four-pixel arrow, so
    // markers in neighbouring lanes do not overlap.
    const int textWidth = QFontMetrics(f).horizontalAdvance(name);
    const int arrow = 4;
    QPixmap pm(textWidth + 1 + arrow, height);
    // Transparent fill: only the text and the triangle cover what lies behind the marker.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, textWidth, height), Qt::AlignVCenter | Qt::AlignLeft, name);
    QPainterPath tri;
    // The triangle runs from 2 pixels below the top to 2 above the bottom, tip at mid height; for
    // height 14 the tip is at (textWidth + 5, 7).
    tri.moveTo(textWidth + 1, 2);
    tri.lineTo(textWidth + 1 + arrow, height / 2.0);
    tri.lineTo(textWidth + 1, height - 2);
    tri.closeSubpath();
    p.fillPath(tri, QColor(220, 0, 0));
    return pm;
}

} // namespace

QPixmap ProgramIconPixmap(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are in 64 units; size 16 scales them by 0.25, size 128 by 2.
    p.scale(size / 64.0, size / 64.0);
    // The instrument's case.
    p.setPen(QPen(QColor(40, 40, 48), 2));
    p.setBrush(QColor(232, 168, 32));
    p.drawRoundedRect(QRectF(8, 4, 48, 56), 7, 7);
    // Its display with a trace.
    p.setBrush(QColor(24, 52, 40));
    p.drawRoundedRect(QRectF(14, 10, 36, 18), 3, 3);
    p.setPen(QPen(QColor(90, 240, 140), 2));
    QPainterPath trace;
    trace.moveTo(17, 22);
    trace.cubicTo(24, 8, 30, 30, 36, 17);
    trace.cubicTo(40, 11, 44, 15, 47, 14);
    p.setBrush(Qt::NoBrush);
    p.drawPath(trace);
    // The range dial and two terminals.
    p.setPen(QPen(QColor(40, 40, 48), 2));
    p.setBrush(QColor(70, 70, 78));
    p.drawEllipse(QPointF(32, 41), 8, 8);
    p.drawLine(QPointF(32, 41), QPointF(37, 36));
    p.setBrush(QColor(200, 30, 30));
    p.drawEllipse(QPointF(18, 53), 3.5, 3.5);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(46, 53), 3.5, 3.5);
    return pm;
}

QIcon ToolbarIcon(int commandId) {
    // Any command not handled in the switch gets this empty, transparent 16 x 15 image.
    QPixmap pm(16, 15);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (commandId) {
    case ids::kCmdStart: {
        QPainterPath tri;
        tri.moveTo(4, 2);
        tri.lineTo(13, 7.5);
        tri.lineTo(4, 13);
        tri.closeSubpath();
        p.fillPath(tri, QColor(0, 150, 40));
        break;
    }
    case ids::kCmdStop:
        p.fillRect(QRectF(3.5, 3, 9, 9), QColor(200, 20, 20));
        break;
    case ids::kCmdSetDevice: {
        // A small instrument with a dial.
        p.setPen(QPen(QColor(40, 40, 48), 1));
        p.setBrush(QColor(232, 168, 32));
        p.drawRoundedRect(QRectF(2.5, 1.5, 11, 12), 2, 2);
        p.setBrush(QColor(24, 52, 40));
        p.drawRect(QRectF(4.5, 3.5, 7, 3));
        p.setBrush(QColor(70, 70, 78));
        p.drawEllipse(QPointF(8, 10), 2, 2);
        break;
    }
    default:
        break;
    }
    return QIcon(pm);
}

void RegisterAppResources() {
    fw::RegisterIcon(ids::kProgramIcon, [] {
        QIcon icon;
        // One icon holding every size, so Qt can choose the nearest to the size it shows.
        for (int s : {16, 24, 32, 48, 64, 128})
            icon.addPixmap(ProgramIconPixmap(s));
        return icon;
    });
    fw::RegisterBitmap(ids::kGraphBitmap, [] { return GraphBackground(); });
    const char* names[8] = {"1", "2", "3", "4", "1-2", "2-2", "3-2", "4-2"};
    for (int s = 0; s < 8; ++s) {
        QString name = QString::fromLatin1(names[s]);
        // The marker registered under bitmap id 168 is one pixel shorter than the other seven.
        int height = ids::kSeriesMarkerBitmap[s] == 168 ? 13 : 14;
        // Name and height are captured by value because the loop's locals end with each pass.
        fw::RegisterBitmap(ids::kSeriesMarkerBitmap[s], [name, height] { return Marker(name, height); });
    }
}
