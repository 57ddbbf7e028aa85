// A control's text keeps the baseline of the control's font whatever fonts its characters need.
//
// A Chinese text in a control whose font is a Latin one is drawn in a fallback font with a taller
// line. Qt places a line by its tallest font: a check box, radio button or push button would show
// such a text lower than its Latin text, a group box its title lower, and an edit field higher.
// The controls made here keep the line of their own font, as the Latin texts beside them do.
#pragma once

class QLineEdit;
class QStyle;

namespace fw {

// The style of the controls whose texts keep their font's baseline: centred ones (buttons, boxes,
// combo boxes) and top-aligned ones (group box titles).
QStyle* BaselineStyle();

// Keeps the baseline of the text of `edit` where its font puts it, at every change of the text, the
// font or the size.
void KeepEditBaseline(QLineEdit* edit);

} // namespace fw
