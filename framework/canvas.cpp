/*
 * Keeps two images for one widget: a surface the program draws into, and a bitmap shown only until
 * that surface exists. Surface() makes the surface on first use and remakes it whenever the
 * widget's size changes. paintEvent() draws the surface if there is one, else the bitmap (centred
 * or at the top-left), then the optional frame.
 */
#include "framework/canvas.h"

#include <QPainter>

namespace fw {

Canvas::Canvas(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QImage& Canvas::Surface() {
    // A widget of zero width or height still gets a 1×1 image, so the surface is never null once
    // asked for.
    QSize size = this->size().expandedTo(QSize(1, 1));
    if (m_surface.size() != size) {
        QImage fresh(size, QImage::Format_RGB32);
        fresh.fill(Qt::white);
        // Old drawing is copied unscaled at the top-left, so growing leaves white margins and
        // shrinking crops. The bitmap seeds only the first surface, stretched to the full size.
        if (!m_surface.isNull()) {
            QPainter p(&fresh);
            p.drawImage(0, 0, m_surface);
        } else if (!m_pixmap.isNull()) {
            QPainter p(&fresh);
            p.drawPixmap(0, 0, m_pixmap.scaled(size));
        }
        m_surface = fresh;
    }
    return m_surface;
}

void Canvas::Refresh() {
    update();
}

void Canvas::SetPixmap(const QPixmap& pixmap) {
    m_pixmap = pixmap;
    update();
}

void Canvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!m_surface.isNull()) {
        p.drawImage(0, 0, m_surface);
    } else if (!m_pixmap.isNull()) {
        if (m_center) {
            // For example, a 200-pixel-wide widget and a 120-pixel bitmap give x = 40; a bitmap
            // larger than the widget gives a negative offset.
            QPoint at((width() - m_pixmap.width()) / 2, (height() - m_pixmap.height()) / 2);
            p.drawPixmap(at, m_pixmap);
        } else {
            p.drawPixmap(0, 0, m_pixmap);
        }
    }
    if (m_framed) {
        p.setPen(palette().color(QPalette::Dark));
        // Shrinking the rectangle by one keeps the right and bottom lines inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace fw
