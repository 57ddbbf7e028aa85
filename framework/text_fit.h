// Whether the texts of a dialog's controls fit them, and whether the controls keep clear of one
// another: the checks behind the window's layout in every language.
//
// A text fits when the room the control gives it (after the control's frame, margins, check
// indicator or drop-down button, as the style lays them out) holds the text on one line in the
// control's font, fallback fonts for characters that font lacks included; a word-wrapping label
// holds it on as many lines as its height allows.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QComboBox;
class QFont;
class QWidget;

namespace fw {

struct TextFit {
    QRect room;   // where the control draws its text, in the control's coordinates
    QSize needed; // what the text needs
    bool fits() const { return needed.width() <= room.width() && needed.height() <= room.height(); }
};

// The size `text` needs on one line in `font` (its advance and its line height).
QSize TextSize(const QFont& font, const QString& text);

// How `text` fits control `w` as the control shows it: a label, a push button, a check box or
// radio button, a group box's title, the field of a combo box or the text of a line edit. A
// control of another kind gives an empty room.
TextFit FitOfText(const QWidget& w, const QString& text);

// The width the widest item of a combo box's drop-down list needs.
int WidestComboItem(const QComboBox& combo);

// `text` with every digit replaced by the widest digit of `font`: the widest text a field of
// numbers of that layout shows.
QString WithWidestDigits(const QFont& font, const QString& text);

// The layout faults among the visible controls of `body` (the child widgets of a dialog's client
// area), each described with the controls' ids (the "fwControlId" property) and texts:
//  - a text that does not fit its control: the current text of each control (a drop-down list
//    with no item chosen shows its placeholder), every item of a combo box in the combo's field,
//    every entry of a list box beside its vertical scroll bar (whether the bar shows now or not),
//    the number at either end of an up-down control's range in its buddy edit, the date and time
//    of a picker in its field (every digit at its widest), and every column heading of a grid in
//    its column;
//  - a control that reaches past the client area's edges;
//  - two controls that overlap (a label counts where its text lies, every other control with its
//    whole rectangle);
//  - a control that crosses the frame of a group box instead of lying wholly inside or outside it.
QStringList LayoutFaults(const QWidget& body);

} // namespace fw
