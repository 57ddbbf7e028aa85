// A control that shows a picture the program draws: the program draws into the surface at any
// time (outside painting) and calls Refresh(); painting only shows the surface. A picture control
// of a template starts with its bitmap; a frame style draws a thin frame.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace fw {

class Canvas : public QWidget {
    Q_OBJECT
public:
    explicit Canvas(QWidget* parent = nullptr);

    // The drawing surface, the size of the control (made on first use and when the size changed).
    QImage& Surface();
    // Shows the surface drawn so far.
    void Refresh();
    // A bitmap shown until the program draws into the surface.
    void SetPixmap(const QPixmap& pixmap);
    const QPixmap& Pixmap() const { return m_pixmap; }
    void SetFramed(bool framed) { m_framed = framed; }
    void SetCenterImage(bool center) { m_center = center; }
    bool HasSurface() const { return !m_surface.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_surface;
    QPixmap m_pixmap;
    bool m_framed = false;
    bool m_center = false;
};

} // namespace fw
