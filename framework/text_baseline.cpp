#include "framework/text_baseline.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <algorithm>

namespace fw {

namespace {

// How far a line of `text` drawn with `flags` must move for its baseline to be the one `font`
// gives it: the line of the fonts that draw the text (a fallback font for Chinese is taller and
// deeper) against the line of `font` alone. A line at the top of its rectangle lies by its ascent,
// one at the bottom by its descent, a centred one by both.
qreal BaselineShift(const QFont& font, const QString& text, int flags) {
    if (text.isEmpty() || text.contains(QLatin1Char('\n')) || (flags & Qt::TextWordWrap))
        return 0;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return 0;
    }
    line.setNumColumns(static_cast<int>(text.size()));
    layout.endLayout();
    const QFontMetricsF fm(font);
    const qreal taller = line.ascent() - fm.ascent();
    const qreal deeper = line.descent() - fm.descent();
    if (flags & Qt::AlignVCenter)
        return (deeper - taller) / 2;
    if (flags & Qt::AlignBottom)
        return deeper;
    return -taller;
}

class KeptBaselineStyle : public QProxyStyle {
public:
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole textRole) const override {
        const qreal shift = BaselineShift(painter->font(), text, flags);
        if (shift == 0) {
            QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
            return;
        }
        painter->save();
        painter->translate(0, shift);
        QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
        painter->restore();
    }
};

// An edit centres its line of text by the height of the fonts that draw it; text margins move a
// taller line back to where a line of the edit's font lies.
class EditBaseline : public QObject {
public:
    explicit EditBaseline(QLineEdit* edit) : QObject(edit), m_edit(edit) {
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textChanged, this, &EditBaseline::Update);
        Update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_edit && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
                                  event->type() == QEvent::StyleChange))
            Update();
        return false;
    }

private:
    void Update() {
        if (!m_edit)
            return;
        const QFontMetrics fm(m_edit->font());
        const int line = std::max(fm.boundingRect(m_edit->text()).height(), fm.height());
        QStyleOptionFrame opt;
        opt.initFrom(m_edit);
        opt.lineWidth =
            m_edit->hasFrame() ? m_edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, m_edit) : 0;
        const int room = m_edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, m_edit).height();
        // The line's top as the edit centres it, for the line of its font and for the line it has.
        const int shift = (room - fm.height() + 1) / 2 - (room - line + 1) / 2;
        const QMargins margins = m_edit->textMargins();
        if (margins.top() != shift || margins.bottom() != -shift)
            m_edit->setTextMargins(margins.left(), shift, margins.right(), -shift);
    }

    QPointer<QLineEdit> m_edit;
};

} // namespace

QStyle* BaselineStyle() {
    // One style for every control, owned by the application.
    static QPointer<QStyle> style;
    if (!style) {
        style = new KeptBaselineStyle;
        style->setParent(qApp);
    }
    return style;
}

void KeepEditBaseline(QLineEdit* edit) {
    if (edit)
        new EditBaseline(edit);
}

} // namespace fw
