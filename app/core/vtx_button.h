// The shaped push button of the function buttons and of the Device Settings dialog.
#pragma once

#include <QPushButton>

class CVtxButton : public QPushButton {
    Q_OBJECT
public:
    explicit CVtxButton(const QString& text, QWidget* parent = nullptr);

    // Shape types: 0 rectangle, 1 ..., 3 rounded ends.
    void SetShape(int shape);
    int Shape() const { return m_shape; }

private:
    int m_shape = 0;
};
