#include "framework/controls.h"

#include "framework/canvas.h"
#include "framework/dialog.h"

#include <QTabBar>

namespace fw {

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
void Control::EnableWindow(bool enable) {
    if (m_dialog)
        m_dialog->EnableItem(m_id, enable);
}
bool Control::IsWindowEnabled() const {
    return m_dialog && m_dialog->IsItemEnabled(m_id);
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
void Button::SetCheck(int state) {
    if (m_dialog)
        m_dialog->CheckDlgButton(m_id, state);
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
int ComboBox::FindStringExact(int startAfter, const QString& text) const {
    return m_dialog ? m_dialog->FindItemStringExact(m_id, startAfter, text) : -1;
}
int ComboBox::SelectString(int startAfter, const QString& prefix) {
    int found = FindString(startAfter, prefix);
    if (found >= 0)
        SetCurSel(found);
    return found;
}

int ListBox::AddString(const QString& text) {
    return m_dialog ? m_dialog->AddItemString(m_id, text) : -1;
}
int ListBox::InsertString(int index, const QString& text) {
    return m_dialog ? m_dialog->InsertItemString(m_id, index, text) : -1;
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
bool ListBox::GetSel(int index) const {
    return m_dialog && m_dialog->GetItemSel(m_id, index);
}
void ListBox::SetSel(int index, bool selected) {
    if (m_dialog)
        m_dialog->SetItemSel(m_id, index, selected);
}
int ListBox::GetSelCount() const {
    return static_cast<int>(GetSelItems().size());
}
std::vector<int> ListBox::GetSelItems() const {
    return m_dialog ? m_dialog->GetItemSelItems(m_id) : std::vector<int>{};
}

int TabCtrl::InsertItem(int index, const QString& text) {
    return m_dialog ? m_dialog->InsertTabItem(m_id, index, text) : -1;
}
int TabCtrl::GetCurSel() const {
    return m_dialog ? m_dialog->GetItemCurSel(m_id) : -1;
}
int TabCtrl::SetCurSel(int index) {
    return m_dialog ? m_dialog->SetItemCurSel(m_id, index) : -1;
}
int TabCtrl::GetItemCount() const {
    return m_dialog ? m_dialog->ItemCount(m_id) : 0;
}
void TabCtrl::DeleteAllItems() {
    auto* t = qobject_cast<QTabBar*>(Widget());
    if (!t)
        return;
    const QSignalBlocker block(t);
    while (t->count() > 0)
        t->removeTab(0);
}

} // namespace fw
