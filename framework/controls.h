// Control objects: a dialog member that stands for one control of the dialog by its id, bound in
// DoDataExchange. They reach the control of the present run (controls are made anew for every
// run) and do nothing while the dialog has no controls.
#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace fw {

class Canvas;
class Dialog;

class Control {
public:
    void Attach(Dialog* dialog, int id) {
        m_dialog = dialog;
        m_id = id;
    }
    int Id() const { return m_id; }
    Dialog* Owner() const { return m_dialog; }
    QWidget* Widget() const;
    bool IsWindow() const { return Widget() != nullptr; }
    void ShowWindow(bool show);
    bool IsWindowVisible() const;
    void EnableWindow(bool enable);
    bool IsWindowEnabled() const;
    void SetWindowText(const QString& text);
    QString GetWindowText() const;

protected:
    Dialog* m_dialog = nullptr;
    int m_id = 0;
};

class Button : public Control {
public:
    int GetCheck() const;
    void SetCheck(int state);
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
    int FindStringExact(int startAfter, const QString& text) const;
    // Selects the first item from `startAfter` on that begins with `prefix`; its index or -1.
    int SelectString(int startAfter, const QString& prefix);
};

class ListBox : public Control {
public:
    int AddString(const QString& text);
    int InsertString(int index, const QString& text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    QString GetText(int index) const;
    bool GetSel(int index) const;
    void SetSel(int index, bool selected);
    int GetSelCount() const;
    std::vector<int> GetSelItems() const;
};

class TabCtrl : public Control {
public:
    int InsertItem(int index, const QString& text);
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetItemCount() const;
    void DeleteAllItems();
};

} // namespace fw
