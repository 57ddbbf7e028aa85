/*
 * Moves values one pass at a time between a dialog's members and its controls. With m_save set,
 * each call reads its control into the member; otherwise it writes the member into the control,
 * parsing and formatting numbers on the way. The MinMax overloads check a saved value afterwards.
 * Every method first tests m_failed, so the first failure ends the pass. Fail shows the prompt,
 * focuses m_lastId and sets that flag; because each exchange call records its id before
 * converting, a MinMax failure focuses the control exchanged just before it.
 */
#include "framework/data_exchange.h"

#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/numbers.h"
#include "framework/qt_translations.h"

#include <QLineEdit>
#include <cfloat>
#include <cmath>
#include <vector>

namespace fw {

void DataExchange::Control(int id, fw::Control& control) {
    if (m_failed)
        return;
    // Binding runs in both directions and leaves m_lastId unchanged, so a later range failure
    // still focuses the control of the last exchanged value.
    control.Attach(&m_dialog, id);
}

void DataExchange::Show(int id, const QString& text) {
    // An edit that already holds the text is left as it is: setting it again would move its
    // cursor to the end and drop its selection and undo steps, which the user sees in an edit
    // being typed into while a timer exchanges the dialog's values.
    if (auto* edit = qobject_cast<QLineEdit*>(m_dialog.GetDlgItem(id)); edit && edit->text() == text)
        return;
    m_dialog.SetDlgItemText(id, text);
}

void DataExchange::Text(int id, QString& value) {
    if (m_failed)
        return;
    // Recorded before any conversion, so a parse failure here, or a MinMax right after this call,
    // puts the focus on this control.
    m_lastId = id;
    if (m_save)
        value = m_dialog.GetDlgItemText(id);
    else
        Show(id, value);
}

void DataExchange::Text(int id, int& value) {
    if (m_failed)
        return;
    m_lastId = id;
    if (m_save) {
        int parsed = 0;
        if (!ParseInt(m_dialog.GetDlgItemText(id), parsed)) {
            Fail(PromptText(Prompt::Integer));
            return;
        }
        value = parsed;
    } else {
        Show(id, Format("%d", value));
    }
}

void DataExchange::Text(int id, double& value) {
    if (m_failed)
        return;
    m_lastId = id;
    if (m_save) {
        double parsed = 0;
        // "inf" and "nan" read as numbers but are none: no range check would stop them.
        if (!ParseDouble(m_dialog.GetDlgItemText(id), parsed) || !std::isfinite(parsed)) {
            Fail(PromptText(Prompt::Number));
            return;
        }
        value = parsed;
    } else {
        // %g with DBL_DIG (15) significant digits drops trailing zeros: 2.0 shows as 2, and 0.1
        // shows as 0.1 rather than its full binary expansion.
        Show(id, Format("%.*g", DBL_DIG, value));
    }
}

void DataExchange::Text(int id, float& value) {
    if (m_failed)
        return;
    m_lastId = id;
    if (m_save) {
        // Read as a double and narrowed only after the checks: 1e39 parses as a finite double but
        // exceeds FLT_MAX (about 3.4e38), so it is refused instead of becoming infinity.
        double parsed = 0;
        // A number beyond the float's range has no float value: refused like a text.
        if (!ParseDouble(m_dialog.GetDlgItemText(id), parsed) || !std::isfinite(parsed) ||
            std::fabs(parsed) > FLT_MAX) {
            Fail(PromptText(Prompt::Number));
            return;
        }
        value = static_cast<float>(parsed);
    } else {
        Show(id, Format("%.*g", FLT_DIG, static_cast<double>(value)));
    }
}

void DataExchange::Radio(int firstId, int& index) {
    if (m_failed)
        return;
    m_lastId = firstId;
    // When the template has no control firstId, the call does nothing in either direction and
    // index keeps its value.
    const std::vector<int>* found = m_dialog.TemplateRadioGroup(firstId);
    if (!found)
        return;
    const std::vector<int>& group = *found;
    if (m_save) {
        // Stays -1 when no button of the group is checked; if several are checked, the first in
        // template order wins.
        index = -1;
        for (size_t i = 0; i < group.size(); ++i)
            if (m_dialog.IsDlgButtonChecked(group[i])) {
                index = static_cast<int>(i);
                break;
            }
    } else {
        // An index outside the group, such as -1, clears every button. Example: group {101, 102,
        // 103} with index 1 checks 102 and clears 101 and 103.
        for (size_t i = 0; i < group.size(); ++i)
            m_dialog.CheckDlgButton(group[i], static_cast<int>(i) == index ? 1 : 0);
    }
}

void DataExchange::Check(int id, int& state) {
    if (m_failed)
        return;
    m_lastId = id;
    if (m_save)
        state = m_dialog.IsDlgButtonChecked(id);
    else
        m_dialog.CheckDlgButton(id, state);
}

void DataExchange::ComboIndex(int id, int& index) {
    if (m_failed)
        return;
    m_lastId = id;
    if (m_save)
        index = m_dialog.GetItemCurSel(id);
    else
        m_dialog.SetItemCurSel(id, index);
}

void DataExchange::MinMax(int value, int minimum, int maximum) {
    if (m_failed || !m_save)
        return;
    // Inclusive bounds: with 0 and 60, the values 0 and 60 pass and 61 fails.
    if (value < minimum || value > maximum)
        Fail(PromptText(Prompt::IntegerRange).arg(QString::number(minimum), QString::number(maximum)));
}

void DataExchange::MinMax(double value, double minimum, double maximum) {
    if (m_failed || !m_save)
        return;
    if (value < minimum || value > maximum)
        Fail(PromptText(Prompt::NumberRange)
                 .arg(Format("%.*g", DBL_DIG, minimum), Format("%.*g", DBL_DIG, maximum)));
}

void DataExchange::MinMax(float value, float minimum, float maximum) {
    if (m_failed || !m_save)
        return;
    if (value < minimum || value > maximum)
        Fail(PromptText(Prompt::NumberRange)
                 .arg(Format("%.*g", FLT_DIG, static_cast<double>(minimum)),
                      Format("%.*g", FLT_DIG, static_cast<double>(maximum))));
}

void DataExchange::Fail(const QString& prompt) {
    AppMessageBox(prompt, MsgButtons::Ok, MsgIcon::Exclamation);
    m_dialog.SetItemFocus(m_lastId);
    m_failed = true;
}

} // namespace fw
