// The layout check every dialog's tests run: each text fits its control, nothing covers anything,
// every shaped button's caption lies inside its innermost ring and every drop-down list, opened,
// is as wide as its widest item.
#pragma once

#include <QRect>
#include <QStringList>
#include <string>

class QWidget;

namespace fw {
class Dialog;
}

// The layout faults of the dialog as it stands (fw::LayoutFaults over its client area, and the
// shaped buttons and drop-down lists). A dialog that is not shown is shown for the check, offscreen,
// and hidden again.
QStringList DialogLayoutFaults(const fw::Dialog& dialog);

// One test failure listing the faults, when there are any; `where` names the dialog's state.
void ExpectCleanLayout(const fw::Dialog& dialog, const std::string& where);

// The rows and columns the ink of a control's text covers, in the coordinates of the control's
// parent, read from a picture of the control: the label of a check box or radio button, the title
// of a group box, or the text of an edit field (a combo box's included). Empty when the control
// shows no text. The control must be shown.
QRect TextInk(const QWidget& control);
