/*
 * Measures whether each visible control's text fits the room the current style gives it, and
 * whether controls stay inside the window and clear of one another. FitOfText asks the style for
 * the text rectangle of each supported control kind, and TextSize measures text through
 * QTextLayout, so fallback fonts count. The helpers for combo items, list entries, up-down ends,
 * picker text and grid headings reuse these two. LayoutFaults gathers the visible child widgets
 * once, checks each alone, then checks every pair, and returns one readable line per fault;
 * widgets are only read, never changed.
 */
#include "framework/text_fit.h"

#include "framework/canvas.h"
#include "framework/grid.h"
#include "framework/value_controls.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <cmath>
#include <vector>

namespace fw {

namespace {

// A line edit keeps this many pixels between its frame and its text on either side.
constexpr int kLineEditMargin = 2;

// The text of one line as the painter draws it: '&' marks a mnemonic in a button's caption.
QString ShownText(const QWidget& w, const QString& text) {
    if (qobject_cast<const QAbstractButton*>(&w) || qobject_cast<const QGroupBox*>(&w)) {
        QString shown = text;
        // A doubled && is a literal ampersand: it is parked as \x01 while the single mnemonic
        // markers are removed, then restored, so "Save && E&xit" becomes "Save & Exit".
        shown.replace(QLatin1String("&&"), QLatin1String("\x01"));
        shown.remove('&');
        shown.replace(QChar(1), QChar('&'));
        return shown;
    }
    return text;
}

// The height of `text` wrapped at `width` pixels, and the width of its widest line.
QSize WrappedSize(const QFont& font, const QString& text, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0;
    double widest = 0;
    // Each createLine takes the next run of words; once no text is left the line is invalid and
    // the loop ends. Heights add up, and the width is that of the widest line.
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    // Fractions round up, so a text needing 40.2 pixels counts as 41 and is never squeezed into
    // 40.
    return QSize(static_cast<int>(std::ceil(widest)), static_cast<int>(std::ceil(height)));
}

// Widget kinds not listed give an empty text, which LayoutFaults treats as nothing to check.
QString CurrentText(const QWidget& w) {
    if (auto* l = qobject_cast<const QLabel*>(&w))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(&w))
        return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(&w))
        return g->title();
    if (auto* c = qobject_cast<const QComboBox*>(&w))
        // A drop-down list with no item chosen shows its placeholder text.
        return c->currentIndex() < 0 && !c->isEditable() ? c->placeholderText() : c->currentText();
    if (auto* e = qobject_cast<const QLineEdit*>(&w))
        return e->text();
    return {};
}

// Class name, the fwControlId property or "-" when it is unset, then the current text in quotes,
// e.g. QPushButton 7 "OK".
QString Describe(const QWidget& w) {
    const QVariant id = w.property("fwControlId");
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QString::fromLatin1(w.metaObject()->className()))
        .arg(id.isValid() ? id.toString() : QStringLiteral("-"))
        .arg(CurrentText(w));
}

// The part of `w` (in its parent's coordinates) that shows something: a label where its text
// lies, a group box its title, every other control its whole rectangle.
QRect InkOf(const QWidget& w) {
    // A label with neither text nor frame gives an empty rectangle, which leaves it out of the
    // edge and overlap checks; a framed label counts with its whole geometry.
    if (auto* l = qobject_cast<const QLabel*>(&w)) {
        if (l->text().isEmpty() && l->frameShape() == QFrame::NoFrame)
            return {};
        if (l->frameShape() != QFrame::NoFrame)
            return w.geometry();
        // An unframed label's ink is its needed size capped at its room, placed by the label's
        // alignment inside that room, then moved into the parent's coordinates by the widget's
        // position.
        const TextFit fit = FitOfText(w, l->text());
        QSize size = fit.needed.boundedTo(fit.room.size());
        const Qt::Alignment a = QStyle::visualAlignment(l->layoutDirection(), l->alignment());
        const QRect inked = QStyle::alignedRect(l->layoutDirection(), a, size, fit.room);
        return inked.translated(w.pos());
    }
    if (auto* g = qobject_cast<const QGroupBox*>(&w)) {
        if (g->title().isEmpty())
            return {};
        const TextFit fit = FitOfText(w, g->title());
        return QRect(fit.room.topLeft(), fit.needed.boundedTo(fit.room.size())).translated(w.pos());
    }
    return w.geometry();
}

// E.g. "QLabel 12 "Name" does not fit: needs 120x16, has 100x16".
QString NotFitting(const QString& what, const TextFit& fit) {
    return QStringLiteral("%1 does not fit: needs %2x%3, has %4x%5")
        .arg(what)
        .arg(fit.needed.width())
        .arg(fit.needed.height())
        .arg(fit.room.width())
        .arg(fit.room.height());
}

// Every item of a combo box in its field; the current text is checked with the other controls'.
void ComboItemFaults(const QComboBox& combo, QStringList& faults) {
    // An item whose text equals the current text is skipped wherever it stands, as is an empty
    // one.
    for (int i = 0; i < combo.count(); ++i) {
        const QString item = combo.itemText(i);
        if (item.isEmpty() || item == combo.currentText())
            continue;
        const TextFit fit = FitOfText(combo, item);
        if (!fit.fits())
            faults << NotFitting(QStringLiteral("%1 item \"%2\"").arg(Describe(combo), item), fit);
    }
}

// Every entry of a list box beside the vertical scroll bar, which shows as soon as the entries
// outgrow the list: an entry that fits only while the bar is hidden is cut once it shows.
void ListEntryFaults(const QListView& list, QStringList& faults) {
    const QAbstractItemModel* model = list.model();
    if (!model)
        return;
    QRect room = list.contentsRect();
    room.setWidth(room.width() - list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list));
    for (int row = 0; row < model->rowCount(list.rootIndex()); ++row) {
        const QModelIndex index = model->index(row, list.modelColumn(), list.rootIndex());
        TextFit fit;
        // The room takes each entry's own hinted height, so only the width can fail: an entry is
        // cut when its hint is wider than the contents less the bar's extent.
        fit.room = QRect(QPoint(0, 0), QSize(room.width(), list.sizeHintForIndex(index).height()));
        fit.needed = list.sizeHintForIndex(index);
        if (!fit.fits())
            faults << NotFitting(
                QStringLiteral("%1 entry \"%2\"").arg(Describe(list), index.data().toString()), fit);
    }
}

// The numbers at both ends of an up-down control's range, at their widest, in its buddy edit.
void UpDownFaults(const UpDownWidget& spin, QStringList& faults) {
    // Without a buddy edit there is no field to check.
    const QLineEdit* buddy = spin.Buddy();
    if (!buddy)
        return;
    // Both ends are tried, so a range of -100 to 5 tests "-100" and "5", each with its digits
    // widened.
    for (int end : {spin.Lower(), spin.Upper()}) {
        const QString number = WithWidestDigits(buddy->font(), QString::number(end));
        const TextFit fit = FitOfText(*buddy, number);
        if (!fit.fits())
            faults << NotFitting(QStringLiteral("%1 buddy %2 of %3 to %4, \"%5\"")
                                     .arg(Describe(spin))
                                     .arg(spin.BuddyId())
                                     .arg(spin.Lower())
                                     .arg(spin.Upper())
                                     .arg(number),
                                 fit);
    }
}

// The text of a date-time picker, every digit at its widest, in the field beside its arrows (or
// its drop-down button, when the format shows a date and the picker drops a calendar down).
void PickerFaults(const QDateTimeEdit& picker, QStringList& faults) {
    QStyle* style = picker.style();
    QRect field;
    // With a calendar popup and a date shown, the style lays the picker out as an editable combo
    // box; otherwise as a spin box, whose edit field gives way to the arrows only when buttons are
    // shown.
    if (picker.calendarPopup() && (picker.displayedSections() & QDateTimeEdit::DateSections_Mask)) {
        QStyleOptionComboBox opt;
        opt.initFrom(&picker);
        opt.editable = true;
        opt.frame = picker.hasFrame();
        opt.subControls = QStyle::SC_ComboBoxFrame | QStyle::SC_ComboBoxEditField | QStyle::SC_ComboBoxArrow;
        field = style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, &picker);
    } else {
        QStyleOptionSpinBox opt;
        opt.initFrom(&picker);
        opt.frame = picker.hasFrame();
        opt.buttonSymbols = picker.buttonSymbols();
        opt.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
        if (picker.buttonSymbols() != QAbstractSpinBox::NoButtons)
            opt.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        field = style->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, &picker);
    }
    // Widening the digits of the current text covers other values whose text differs from it only
    // in digits.
    const QString text = WithWidestDigits(picker.font(), picker.text());
    TextFit fit;
    // The field is a frameless line edit, which keeps its margin on either side of the text.
    fit.room = field.adjusted(kLineEditMargin, 0, -kLineEditMargin, 0);
    fit.needed = TextSize(picker.font(), text);
    if (!fit.fits())
        faults << NotFitting(QStringLiteral("%1 \"%2\"").arg(Describe(picker), text), fit);
}

// Every column heading of a grid in its column (a column of no width is hidden).
void GridHeadingFaults(const GridWidget& grid, QStringList& faults) {
    const QHeaderView* header = grid.horizontalHeader();
    // Grid columns are offset from header sections by kFixedCols, so column col is measured in
    // section col - kFixedCols; the heading is the text of row 0.
    for (int col = GridWidget::kFixedCols; col < grid.GetCols(); ++col) {
        const QString heading = grid.GetTextMatrix(0, col);
        const int width = header->sectionSize(col - GridWidget::kFixedCols);
        if (heading.isEmpty() || width == 0)
            continue;
        QStyleOptionHeader opt;
        opt.initFrom(header);
        opt.orientation = Qt::Horizontal;
        opt.section = col - GridWidget::kFixedCols;
        opt.text = heading;
        // The option spans the section's width at the header's hinted height, so SE_HeaderLabel
        // gives the label area inside that one section.
        opt.rect = QRect(0, 0, width, header->sizeHint().height());
        TextFit fit;
        fit.room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header);
        fit.needed = TextSize(header->font(), heading);
        // Only the width: the heading row is as high as its texts need.
        if (fit.needed.width() > fit.room.width())
            faults << NotFitting(
                QStringLiteral("%1 heading of column %2 \"%3\"").arg(Describe(grid)).arg(col).arg(heading),
                fit);
    }
}

} // namespace

// Only one line is laid out, with no width set on it, so its width is the text's unwrapped
// advance; when the layout yields no valid line the size is empty.
QSize TextSize(const QFont& font, const QString& text) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return {};
    return QSize(static_cast<int>(std::ceil(line.naturalTextWidth())),
                 static_cast<int>(std::ceil(line.height())));
}

// The need is the single-line size of the text as shown, mnemonic markers removed; each branch
// sets only the room, except a word-wrapping label, whose need is measured again at its room's
// width. A control of another kind keeps a null room, which LayoutFaults skips.
TextFit FitOfText(const QWidget& w, const QString& text) {
    TextFit fit;
    const QString shown = ShownText(w, text);
    fit.needed = TextSize(w.font(), shown);
    QStyle* style = w.style();

    if (auto* l = qobject_cast<const QLabel*>(&w)) {
        QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        int indent = l->indent();
        // A negative indent counts as half the width of an 'x' only when the label has a frame;
        // unframed, it adds nothing.
        if (indent < 0 && l->frameWidth() > 0)
            indent = l->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
        if (indent > 0) {
            // The indent narrows only the aligned side; a centred label keeps its whole room.
            if (l->alignment() & Qt::AlignLeft)
                room.setLeft(room.left() + indent);
            else if (l->alignment() & Qt::AlignRight)
                room.setRight(room.right() - indent);
        }
        fit.room = room;
        if (l->wordWrap())
            fit.needed = WrappedSize(w.font(), shown, room.width());
        return fit;
    }
    if (auto* b = qobject_cast<const QCheckBox*>(&w)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        // The text goes into the option so the style lays out the contents beside the indicator
        // for this very text.
        opt.text = text;
        fit.room = style->subElementRect(QStyle::SE_CheckBoxContents, &opt, b);
        return fit;
    }
    if (auto* r = qobject_cast<const QRadioButton*>(&w)) {
        QStyleOptionButton opt;
        opt.initFrom(r);
        opt.text = text;
        fit.room = style->subElementRect(QStyle::SE_RadioButtonContents, &opt, r);
        return fit;
    }
    if (auto* p = qobject_cast<const QPushButton*>(&w)) {
        QStyleOptionButton opt;
        opt.initFrom(p);
        opt.text = text;
        // Default and auto-default features go into the option so the contents rectangle matches
        // the button as the style draws it.
        if (p->isDefault())
            opt.features |= QStyleOptionButton::DefaultButton;
        if (p->autoDefault())
            opt.features |= QStyleOptionButton::AutoDefaultButton;
        fit.room = style->subElementRect(QStyle::SE_PushButtonContents, &opt, p);
        return fit;
    }
    if (auto* g = qobject_cast<const QGroupBox*>(&w)) {
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = text;
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        // E.g. a 200-pixel box whose label starts at 8 gives its title 184 pixels, from 8 to 192;
        // a negative left is treated as 0.
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        // The title starts where the style puts it and may run to the same distance from the
        // right edge.
        fit.room =
            QRect(label.left(), label.top(), g->width() - 2 * std::max(0, label.left()), label.height());
        return fit;
    }
    if (auto* c = qobject_cast<const QComboBox*>(&w)) {
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = c->isEditable();
        opt.currentText = text;
        // All sub-controls are named so the style takes the drop-down arrow out of the edit field.
        opt.subControls = QStyle::SC_All;
        QRect field = style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        fit.room = field.adjusted(kLineEditMargin, 0, -kLineEditMargin, 0);
        return fit;
    }
    if (auto* e = qobject_cast<const QLineEdit*>(&w)) {
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.lineWidth = e->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        QRect room = style->subElementRect(QStyle::SE_LineEditContents, &opt, e);
        const QMargins margins = e->textMargins();
        // Margins set on the edit, such as the top and bottom ones the baseline keeper sets, come
        // off first, then the fixed two pixels on either side.
        room = room.marginsRemoved(margins).adjusted(kLineEditMargin, 0, -kLineEditMargin, 0);
        fit.room = room;
        return fit;
    }
    return fit;
}

// Only a strictly wider advance replaces the current pick, so ties keep the lower digit;
// non-digits such as signs and separators stay. E.g. with '8' widest, "12:05" becomes "88:88".
QString WithWidestDigits(const QFont& font, const QString& text) {
    const QFontMetrics fm(font);
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit)
        if (fm.horizontalAdvance(QLatin1Char(digit)) > fm.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            c = widest;
    return out;
}

// Uses the drop-down view's own size hint for each row; an empty combo gives 0.
int WidestComboItem(const QComboBox& combo) {
    QAbstractItemView* view = combo.view();
    int widest = 0;
    for (int i = 0; i < combo.count(); ++i)
        widest =
            std::max(widest, view->sizeHintForIndex(combo.model()->index(i, combo.modelColumn())).width());
    return widest;
}

QStringList LayoutFaults(const QWidget& body) {
    QStringList faults;
    std::vector<const QWidget*> shown;
    // Only direct children are taken, without windows and without those hidden relative to `body`;
    // a widget inside a group box is visited only when it is itself a child of `body`.
    for (QObject* child : body.children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow() && w->isVisibleTo(&body))
            shown.push_back(w);
    }
    const QRect client = body.rect();

    for (const QWidget* w : shown) {
        const QString text = CurrentText(*w);
        if (!text.isEmpty()) {
            const TextFit fit = FitOfText(*w, text);
            // A null room means FitOfText does not know the control's kind, so only known kinds
            // can report a text fault.
            if (!fit.room.isNull() && !fit.fits())
                faults << NotFitting(Describe(*w), fit);
        }
        // These checks exclude one another and are tried in this order; a widget matching an
        // earlier kind skips the later ones.
        if (auto* combo = qobject_cast<const QComboBox*>(w))
            ComboItemFaults(*combo, faults);
        else if (auto* grid = qobject_cast<const GridWidget*>(w))
            GridHeadingFaults(*grid, faults);
        else if (auto* list = qobject_cast<const QListView*>(w))
            ListEntryFaults(*list, faults);
        else if (auto* spin = qobject_cast<const UpDownWidget*>(w))
            UpDownFaults(*spin, faults);
        else if (auto* picker = qobject_cast<const QDateTimeEdit*>(w))
            PickerFaults(*picker, faults);
        // A picture shows its bitmap from the top left corner: a larger bitmap is cut.
        if (auto* canvas = qobject_cast<const Canvas*>(w)) {
            const QSize picture = canvas->Pixmap().size();
            // No check is made when the canvas has a surface or no pixmap.
            if (!canvas->HasSurface() && !canvas->Pixmap().isNull() &&
                (picture.width() > w->width() || picture.height() > w->height()))
                faults << QStringLiteral("%1 cuts its %2x%3 picture to %4x%5")
                              .arg(Describe(*w))
                              .arg(picture.width())
                              .arg(picture.height())
                              .arg(w->width())
                              .arg(w->height());
        }
        const QRect ink = InkOf(*w);
        // `client` is body's own rectangle, in the coordinates of the children's geometry, so
        // containment compares directly.
        if (!ink.isEmpty() && !client.contains(ink))
            faults << QStringLiteral("%1 reaches past the window's edge").arg(Describe(*w));
    }

    // Each unordered pair is visited once, j starting after i: 10 controls give 45 pairs.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QWidget* a = shown[i];
        const QRect inkA = InkOf(*a);
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const QWidget* b = shown[j];
            const QRect inkB = InkOf(*b);
            const auto* groupA = qobject_cast<const QGroupBox*>(a);
            const auto* groupB = qobject_cast<const QGroupBox*>(b);
            // When either is a group box the plain overlap test is skipped by the continue below,
            // and two group boxes are never reported against each other.
            if (groupA || groupB) {
                // A group box's frame: every other control lies wholly inside or wholly outside it,
                // and nothing covers its title.
                const QWidget* group = groupA ? a : b;
                const QWidget* other = groupA ? b : a;
                const QRect frame = group->geometry();
                // A control with no ink, such as an empty label, is still tested with its whole
                // geometry.
                const QRect otherRect = InkOf(*other).isEmpty() ? other->geometry() : InkOf(*other);
                // Inside needs a pixel of clearance: a 100x80 box at (0,0) holds a control only
                // within (1,1)-(98,78).
                const bool inside = frame.adjusted(1, 1, -1, -1).contains(otherRect);
                const bool outside = !frame.intersects(otherRect);
                if (!inside && !outside && !(groupA && groupB))
                    faults << QStringLiteral("%1 crosses the frame of %2")
                                  .arg(Describe(*other), Describe(*group));
                // The title is checked even when the control lies wholly inside the frame, so a
                // control placed over the title still reports.
                const QRect title = InkOf(*group);
                if (!title.isEmpty() && title.intersects(otherRect) && !(groupA && groupB))
                    faults << QStringLiteral("%1 covers the title of %2")
                                  .arg(Describe(*other), Describe(*group));
                continue;
            }
            if (!inkA.isEmpty() && !inkB.isEmpty() && inkA.intersects(inkB))
                faults << QStringLiteral("%1 and %2 overlap").arg(Describe(*a), Describe(*b));
        }
    }
    return faults;
}

} // namespace fw
