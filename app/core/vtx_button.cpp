/*
 * A push button that keeps a shape number and repaints when it changes.
 */
#include "app/core/vtx_button.h"

CVtxButton::CVtxButton(const QString& text, QWidget* parent) : QPushButton(text, parent) { setAutoDefault(false); }

void CVtxButton::SetShape(int shape) {
    m_shape = shape;
    update();
}
