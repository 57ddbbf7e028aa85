/*
 * Each control object holds only a dialog pointer and an id. On every call it looks its widget up
 * again through the dialog, either by id (GetDlgItem) or by casting to the expected widget class.
 * With no dialog, or no widget of that class, a call does nothing. Getters then return a fixed
 * fallback: -1 for an index, 0 for counts and positions, an empty string, or false. Slider and
 * progress-bar setters block the widget's signals, so program-made changes reach no change
 * handler. ProgressBar keeps the range it was given in two dynamic properties, because the
 * widget's own range is altered for equal or reversed ends.
 */
#include "framework/controls.h"

#include "framework/canvas.h"
#include "framework/dialog.h"
#include "framework/grid.h"
#include "framework/value_controls.h"

#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>

namespace fw {

// No widget pointer is kept, so a control made anew for a later run is found by the same id.
QWidget* Control::Widget() const {
    return m_dialog ? m_dialog->GetDlgItem(m_id) : nullptr;
}
void Control::ShowWindow(bool show) {
    if (m_dialog)
        m_dialog->ShowItem(m_id, show);
}
bool Control::IsWindowVisible() const {
    return m_dialog && m_dialog->IsItemVisible(m_id);
}
void Control::SetWindowText(const QString& text) {
    if (m_dialog)
        m_dialog->SetDlgItemText(m_id, text);
}
QString Control::GetWindowText() const {
    return m_dialog ? m_dialog->GetDlgItemText(m_id) : QString();
}

int Button::GetCheck() const {
    return m_dialog ? m_dialog->IsDlgButtonChecked(m_id) : 0;
}

Canvas* Static::GetCanvas() const {
    return m_dialog ? m_dialog->CanvasItem(m_id) : nullptr;
}

int ComboBox::AddString(const QString& text) {
    return m_dialog ? m_dialog->AddItemString(m_id, text) : -1;
}
int ComboBox::InsertString(int index, const QString& text) {
    return m_dialog ? m_dialog->InsertItemString(m_id, index, text) : -1;
}
int ComboBox::DeleteString(int index) {
    return m_dialog ? m_dialog->DeleteItemString(m_id, index) : -1;
}
void ComboBox::ResetContent() {
    if (m_dialog)
        m_dialog->ResetItemContent(m_id);
}
int ComboBox::GetCount() const {
    return m_dialog ? m_dialog->ItemCount(m_id) : 0;
}
int ComboBox::GetCurSel() const {
    return m_dialog ? m_dialog->GetItemCurSel(m_id) : -1;
}
int ComboBox::SetCurSel(int index) {
    return m_dialog ? m_dialog->SetItemCurSel(m_id, index) : -1;
}
QString ComboBox::GetLBText(int index) const {
    return m_dialog ? m_dialog->GetItemString(m_id, index) : QString();
}
int ComboBox::FindString(int startAfter, const QString& prefix) const {
    return m_dialog ? m_dialog->FindItemString(m_id, startAfter, prefix) : -1;
}
int ComboBox::SelectString(int startAfter, const QString& prefix) {
    // A miss returns -1 and leaves the current selection unchanged.
    int found = FindString(startAfter, prefix);
    if (found >= 0)
        SetCurSel(found);
    return found;
}

int ListBox::AddString(const QString& text) {
    return m_dialog ? m_dialog->AddItemString(m_id, text) : -1;
}
int ListBox::DeleteString(int index) {
    return m_dialog ? m_dialog->DeleteItemString(m_id, index) : -1;
}
void ListBox::ResetContent() {
    if (m_dialog)
        m_dialog->ResetItemContent(m_id);
}
int ListBox::GetCount() const {
    return m_dialog ? m_dialog->ItemCount(m_id) : 0;
}
int ListBox::GetCurSel() const {
    return m_dialog ? m_dialog->GetItemCurSel(m_id) : -1;
}
int ListBox::SetCurSel(int index) {
    return m_dialog ? m_dialog->SetItemCurSel(m_id, index) : -1;
}
QString ListBox::GetText(int index) const {
    return m_dialog ? m_dialog->GetItemString(m_id, index) : QString();
}

int TabCtrl::InsertItem(int index, const QString& text) {
    return m_dialog ? m_dialog->InsertTabItem(m_id, index, text) : -1;
}
int TabCtrl::GetCurSel() const {
    return m_dialog ? m_dialog->GetItemCurSel(m_id) : -1;
}
int TabCtrl::GetItemCount() const {
    return m_dialog ? m_dialog->ItemCount(m_id) : 0;
}

GridWidget* Grid::View() const {
    // nullptr also when the id names a widget that is not a GridWidget.
    return qobject_cast<GridWidget*>(Widget());
}
void Grid::Clear() {
    if (GridWidget* g = View())
        g->Clear();
}
int Grid::GetRows() const {
    GridWidget* g = View();
    return g ? g->GetRows() : 0;
}
void Grid::SetRows(int rows) {
    if (GridWidget* g = View())
        g->SetRows(rows);
}
int Grid::GetCols() const {
    GridWidget* g = View();
    return g ? g->GetCols() : 0;
}
void Grid::SetCols(int cols) {
    if (GridWidget* g = View())
        g->SetCols(cols);
}
int Grid::GetRow() const {
    GridWidget* g = View();
    return g ? g->GetRow() : 0;
}
bool Grid::SetRow(int row) {
    GridWidget* g = View();
    return g && g->SetRow(row);
}
int Grid::GetCol() const {
    GridWidget* g = View();
    return g ? g->GetCol() : 0;
}
bool Grid::SetCol(int col) {
    GridWidget* g = View();
    return g && g->SetCol(col);
}
QString Grid::GetText() const {
    GridWidget* g = View();
    return g ? g->GetText() : QString();
}
void Grid::SetText(const QString& text) {
    if (GridWidget* g = View())
        g->SetText(text);
}
QString Grid::GetTextMatrix(int row, int col) const {
    GridWidget* g = View();
    return g ? g->GetTextMatrix(row, col) : QString();
}
int Grid::GetColWidth(int col) const {
    GridWidget* g = View();
    return g ? g->GetColWidth(col) : 0;
}
void Grid::SetColWidth(int col, int twips) {
    if (GridWidget* g = View())
        g->SetColWidth(col, twips);
}
int Grid::GetCellAlignment() const {
    GridWidget* g = View();
    return g ? g->GetCellAlignment() : GridAlignGeneral;
}
void Grid::SetCellAlignment(int alignment) {
    if (GridWidget* g = View())
        g->SetCellAlignment(alignment);
}
int Grid::GetTopRow() const {
    GridWidget* g = View();
    // Without a widget the top row is the first one after the fixed heading rows.
    return g ? g->GetTopRow() : GridWidget::kFixedRows;
}
void Grid::SetTopRow(int row) {
    if (GridWidget* g = View())
        g->SetTopRow(row);
}
void Grid::SetCellProvider(std::shared_ptr<GridCellProvider> provider) {
    if (GridWidget* g = View())
        g->SetCellProvider(std::move(provider));
}

DateTimePickerWidget* DateTimePicker::Picker() const {
    return qobject_cast<DateTimePickerWidget*>(Widget());
}
void DateTimePicker::SetCustomFormat(const QString& format) {
    if (DateTimePickerWidget* p = Picker()) {
        // The signal blocker keeps a format change from reaching the picker's change handlers.
        const QSignalBlocker block(p);
        p->setDisplayFormat(format);
    }
}
QString DateTimePicker::GetCustomFormat() const {
    DateTimePickerWidget* p = Picker();
    return p ? p->displayFormat() : QString();
}
using PickerField = DateTimePickerWidget::Field;
int DateTimePicker::GetYear() const {
    // Without a widget every field reads 0 and every setter returns false.
    return Picker() ? Picker()->Get(PickerField::Year) : 0;
}
int DateTimePicker::GetMonth() const {
    return Picker() ? Picker()->Get(PickerField::Month) : 0;
}
int DateTimePicker::GetDay() const {
    return Picker() ? Picker()->Get(PickerField::Day) : 0;
}
int DateTimePicker::GetHour() const {
    return Picker() ? Picker()->Get(PickerField::Hour) : 0;
}
int DateTimePicker::GetMinute() const {
    return Picker() ? Picker()->Get(PickerField::Minute) : 0;
}
int DateTimePicker::GetSecond() const {
    return Picker() ? Picker()->Get(PickerField::Second) : 0;
}
bool DateTimePicker::SetYear(int year) {
    return Picker() && Picker()->Set(PickerField::Year, year);
}
bool DateTimePicker::SetMonth(int month) {
    return Picker() && Picker()->Set(PickerField::Month, month);
}
bool DateTimePicker::SetDay(int day) {
    return Picker() && Picker()->Set(PickerField::Day, day);
}
bool DateTimePicker::SetHour(int hour) {
    return Picker() && Picker()->Set(PickerField::Hour, hour);
}
bool DateTimePicker::SetMinute(int minute) {
    return Picker() && Picker()->Set(PickerField::Minute, minute);
}
bool DateTimePicker::SetSecond(int second) {
    return Picker() && Picker()->Set(PickerField::Second, second);
}

UpDownWidget* SpinButton::Spin() const {
    return qobject_cast<UpDownWidget*>(Widget());
}
void SpinButton::SetRange(int lower, int upper) {
    if (UpDownWidget* u = Spin())
        u->SetRange(lower, upper);
}
void SpinButton::GetRange(int& lower, int& upper) const {
    UpDownWidget* u = Spin();
    // Both ends read 0 when there is no up-down widget.
    lower = u ? u->Lower() : 0;
    upper = u ? u->Upper() : 0;
}
int SpinButton::SetPos(int pos) {
    UpDownWidget* u = Spin();
    if (!u)
        return 0;
    // The position is read before the set, so the caller gets what it was before any clamping of
    // the new one.
    const int previous = u->Pos();
    u->SetPos(pos);
    return previous;
}
int SpinButton::GetPos() const {
    UpDownWidget* u = Spin();
    return u ? u->Pos() : 0;
}
int SpinButton::GetBuddy() const {
    UpDownWidget* u = Spin();
    return u ? u->BuddyId() : 0;
}

namespace {

template <class W> W* WidgetOf(const Control& c) {
    return qobject_cast<W*>(c.Widget());
}

// The range a progress bar was given; the widget's own range differs when the ends are equal.
constexpr const char* kLowerProperty = "fwRangeLower";
// Dynamic property names set on the QProgressBar itself, so the given range lives as long as that
// widget.
constexpr const char* kUpperProperty = "fwRangeUpper";

} // namespace

void Slider::SetRange(int minimum, int maximum, bool redraw) {
    if (auto* s = WidgetOf<QSlider>(*this)) {
        // QSlider clamps its value into the new range itself; blocking keeps that move from
        // emitting valueChanged.
        const QSignalBlocker block(s);
        s->setRange(minimum, maximum);
        if (redraw)
            s->update();
    }
}
void Slider::SetRangeMin(int minimum, bool redraw) {
    // The other end is read back from the widget; with no widget, SetRange does nothing anyway.
    SetRange(minimum, GetRangeMax(), redraw);
}
void Slider::SetRangeMax(int maximum, bool redraw) {
    SetRange(GetRangeMin(), maximum, redraw);
}
int Slider::GetRangeMin() const {
    auto* s = WidgetOf<QSlider>(*this);
    return s ? s->minimum() : 0;
}
int Slider::GetRangeMax() const {
    auto* s = WidgetOf<QSlider>(*this);
    return s ? s->maximum() : 0;
}
void Slider::SetPos(int pos) {
    if (auto* s = WidgetOf<QSlider>(*this)) {
        const QSignalBlocker block(s);
        s->setValue(pos);
    }
}
int Slider::GetPos() const {
    auto* s = WidgetOf<QSlider>(*this);
    return s ? s->value() : 0;
}

void ProgressBar::SetRange(int lower, int upper) {
    auto* p = WidgetOf<QProgressBar>(*this);
    if (!p)
        return;
    // The ends are stored as given, unordered and possibly equal, so GetRange returns exactly what
    // the program set.
    p->setProperty(kLowerProperty, lower);
    p->setProperty(kUpperProperty, upper);
    const int before = p->value();
    // Equal ends would show the bar's busy animation: an empty bar instead.
    const int low = std::min(lower, upper), high = std::max(lower, upper);
    // For example, SetRange(5, 5) gives the widget the range 5..6 and the value 5, an empty bar.
    // SetRange(10, 0) gives the widget 0..10, while the properties keep 10 and 0.
    p->setRange(low, high > low ? high : low + 1);
    p->setValue(std::clamp(before, low, high)); // the position stays, moved inside the new range
}
void ProgressBar::GetRange(int& lower, int& upper) const {
    auto* p = WidgetOf<QProgressBar>(*this);
    lower = upper = 0;
    if (!p)
        return;
    const QVariant l = p->property(kLowerProperty), u = p->property(kUpperProperty);
    // The properties are missing until SetRange has run through this class; the widget's own range
    // is used then.
    lower = l.isValid() ? l.toInt() : p->minimum();
    upper = u.isValid() ? u.toInt() : p->maximum();
}
int ProgressBar::SetPos(int pos) {
    auto* p = WidgetOf<QProgressBar>(*this);
    if (!p)
        return 0;
    int lower = 0, upper = 0;
    GetRange(lower, upper);
    const int previous = p->value();
    // Clamps to the given range, not the widget's. With ends 5 and 5, any position becomes 5, not
    // 6. With ends 10 and 0, SetPos(15) sets 10.
    p->setValue(std::clamp(pos, std::min(lower, upper), std::max(lower, upper)));
    return previous;
}
int ProgressBar::GetPos() const {
    auto* p = WidgetOf<QProgressBar>(*this);
    return p ? p->value() : 0;
}

} // namespace fw
