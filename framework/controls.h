// Control objects: a dialog member that stands for one control of the dialog by its id, bound in
// DoDataExchange. They reach the control of the present run (controls are made anew for every
// run) and do nothing while the dialog has no controls.
#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace fw {

class Canvas;
class DateTimePickerWidget;
class Dialog;
class GridCellProvider;
class GridWidget;
class UpDownWidget;

class Control {
public:
    void Attach(Dialog* dialog, int id) {
        m_dialog = dialog;
        m_id = id;
    }
    QWidget* Widget() const;
    void ShowWindow(bool show);
    bool IsWindowVisible() const;
    void SetWindowText(const QString& text);
    QString GetWindowText() const;

protected:
    Dialog* m_dialog = nullptr;
    int m_id = 0;
};

class Button : public Control {
public:
    int GetCheck() const;
};

class Static : public Control {
public:
    Canvas* GetCanvas() const;
};

class Edit : public Control {};

class ComboBox : public Control {
public:
    int AddString(const QString& text);
    int InsertString(int index, const QString& text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    QString GetLBText(int index) const;
    int FindString(int startAfter, const QString& prefix) const;
    // Selects the first item from `startAfter` on that begins with `prefix`; its index or -1.
    int SelectString(int startAfter, const QString& prefix);
};

class ListBox : public Control {
public:
    int AddString(const QString& text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    QString GetText(int index) const;
};

class TabCtrl : public Control {
public:
    int InsertItem(int index, const QString& text);
    int GetCurSel() const;
    int GetItemCount() const;
};

// The grid (ControlKind::Grid); the rules of each call are those of GridWidget (framework/grid.h).
// Row 0 is the heading row and column 0 the heading column.
class Grid : public Control {
public:
    void Clear();
    int GetRows() const;
    void SetRows(int rows);
    int GetCols() const;
    void SetCols(int cols);
    int GetRow() const;
    bool SetRow(int row);
    int GetCol() const;
    bool SetCol(int col);
    QString GetText() const;
    void SetText(const QString& text);
    QString GetTextMatrix(int row, int col) const;
    int GetColWidth(int col) const; // twips
    void SetColWidth(int col, int twips);
    int GetCellAlignment() const;
    void SetCellAlignment(int alignment);
    int GetTopRow() const;
    void SetTopRow(int row);
    void SetCellProvider(std::shared_ptr<GridCellProvider> provider);
    // The grid widget of the present run, or nullptr.
    GridWidget* View() const;
};

// The date-time picker (ControlKind::DateTimePicker). A setter refuses (false) a value out of its
// field's range; a day the new month or year does not have becomes the month's last day.
class DateTimePicker : public Control {
public:
    void SetCustomFormat(const QString& format);
    QString GetCustomFormat() const;
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    bool SetYear(int year);
    bool SetMonth(int month);
    bool SetDay(int day);
    bool SetHour(int hour);
    bool SetMinute(int minute);
    bool SetSecond(int second);

private:
    DateTimePickerWidget* Picker() const;
};

// The up-down control (ControlKind::Spin) with its buddy edit.
class SpinButton : public Control {
public:
    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    // Sets the position (kept inside the range) and writes it into the buddy; the previous position.
    int SetPos(int pos);
    int GetPos() const;
    // The buddy edit's id (0 for none).
    int GetBuddy() const;

private:
    UpDownWidget* Spin() const;
};

// The slider (ControlKind::Slider). The position stays inside the range, also when the range changes.
class Slider : public Control {
public:
    void SetRange(int minimum, int maximum, bool redraw = false);
    void SetRangeMin(int minimum, bool redraw = false);
    void SetRangeMax(int maximum, bool redraw = false);
    int GetRangeMin() const;
    int GetRangeMax() const;
    void SetPos(int pos);
    int GetPos() const;
};

// The progress bar (ControlKind::Progress). The position stays inside the range; a range with equal
// ends shows an empty bar.
class ProgressBar : public Control {
public:
    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    // Sets the position; the previous position.
    int SetPos(int pos);
    int GetPos() const;
};

} // namespace fw
