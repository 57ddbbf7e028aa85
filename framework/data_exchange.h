// Data exchange between a dialog's members and its controls. One DoDataExchange serves both
// directions: towards the controls it writes each value into its control; from the controls it
// reads and converts each value. A text that is not a number, or a number out of its range, shows
// the framework's prompt and stops the exchange there: the later values are not exchanged and
// UpdateData answers false.
#pragma once

#include <QString>

namespace fw {

class Control;
class Dialog;

class DataExchange {
public:
    DataExchange(Dialog& dialog, bool saveAndValidate) : m_dialog(dialog), m_save(saveAndValidate) {}

    bool Saving() const { return m_save; }
    bool Failed() const { return m_failed; }

    // Binds a control object to its control.
    void Control(int id, fw::Control& control);

    // Texts of statics, edits, buttons and combo boxes.
    void Text(int id, QString& value);
    void Text(int id, int& value);
    void Text(int id, double& value);
    // A float is shown with 6 significant digits, so that 0.1 reads back as 0.1.
    void Text(int id, float& value);
    // Index of the checked radio button in the group that starts at `firstId` (-1: none).
    void Radio(int firstId, int& index);
    // Check box state: 0 clear, 1 checked.
    void Check(int id, int& state);
    // Index of the chosen item of a combo box or list box.
    void ComboIndex(int id, int& index);

    // Range checks, run after the value's exchange when saving.
    void MinMax(int value, int minimum, int maximum);
    void MinMax(double value, double minimum, double maximum);
    // For a float member; write the bounds as floats (0.0f, 60.0f).
    void MinMax(float value, float minimum, float maximum);

private:
    void Fail(const QString& prompt);
    // Towards the controls: the text of control `id`.
    void Show(int id, const QString& text);

    Dialog& m_dialog;
    bool m_save;
    bool m_failed = false;
    int m_lastId = 0;
};

} // namespace fw
