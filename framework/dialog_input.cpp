// The dialog base: what a user does, for tests and scripted runs (clicks, choices, typing,
// commands, keys), and the modal driver that runs a script inside a modal run.
#include "framework/dialog.h"

#include "framework/dialog_internal.h"
#include "framework/item_list.h"
#include "framework/value_controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QtGlobal>
#include <algorithm>

namespace fw {
namespace {

ModalDriver* g_driver = nullptr;
ModalDriver::UnrunReport g_unrunReport;

} // namespace

ModalDriver* internal::ActiveModalDriver() {
    return g_driver;
}

ModalDriver::ModalDriver() : m_previous(g_driver) {
    g_driver = this;
}

ModalDriver::~ModalDriver() {
    g_driver = m_previous;
    // A script that never ran checked nothing: whoever relied on it has to hear of it.
    if (Pending() == 0)
        return;
    if (g_unrunReport)
        g_unrunReport(*this);
    else
        qWarning("fw::ModalDriver: %d modal script(s) never ran", Pending());
}

ModalDriver::UnrunReport ModalDriver::SetUnrunReport(UnrunReport report) {
    UnrunReport previous = std::move(g_unrunReport);
    g_unrunReport = std::move(report);
    return previous;
}

void ModalDriver::RunNext(Dialog& dialog) {
    if (m_scripts.empty())
        return;
    Script script = std::move(m_scripts.front());
    m_scripts.erase(m_scripts.begin());
    script(dialog);
}

bool Dialog::UserClick(int id) {
    QWidget* w = GetDlgItem(id);
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b || b->isHidden() || !b->isEnabled())
        return false;
    if (qobject_cast<QCheckBox*>(b)) {
        QSignalBlocker block(b);
        b->setChecked(!b->isChecked());
    }
    emit b->clicked(b->isChecked());
    return true;
}

bool Dialog::UserSelect(int id, int index) {
    QWidget* w = GetDlgItem(id);
    if (!w || w->isHidden() || !w->isEnabled())
        return false;
    if (index < 0 || index >= ItemCount(id))
        return false;
    if (internal::ItemList items{w}) {
        // A click chooses that item alone, whatever the selection mode.
        QSignalBlocker block(w);
        items.SelectOnly(index);
    } else {
        SetItemCurSel(id, index);
    }
    Dispatch(Notify::SelChange, id);
    return true;
}

bool Dialog::UserSelectMany(int id, const std::vector<int>& indexes) {
    auto* l = qobject_cast<QListWidget*>(GetDlgItem(id));
    if (!l || l->isHidden() || !l->isEnabled())
        return false;
    {
        QSignalBlocker block(l);
        l->clearSelection();
        for (int i : indexes)
            if (i >= 0 && i < l->count())
                l->item(i)->setSelected(true);
        if (!indexes.empty() && indexes.back() >= 0 && indexes.back() < l->count())
            l->setCurrentRow(indexes.back(), QItemSelectionModel::NoUpdate);
    }
    Dispatch(Notify::SelChange, id);
    return true;
}

bool Dialog::UserType(int id, const QString& text) {
    QWidget* w = GetDlgItem(id);
    if (!w || w->isHidden() || !w->isEnabled())
        return false;
    if (auto* p = qobject_cast<DateTimePickerWidget*>(w))
        return p->TypeText(text); // a change reaches the message map through the picker's signal
    QString typed = text;
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->isReadOnly())
            return false;
        if (IsDigitsOnly(e)) {
            // Each refused character is dropped as it is typed; when every one was refused, the
            // text never changed.
            typed.removeIf([](QChar c) { return c < u'0' || c > u'9'; });
            if (typed.isEmpty() && !text.isEmpty())
                return true;
        }
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (!c->isEditable())
            return false;
    }
    SetDlgItemText(id, typed);
    Dispatch(Notify::EditChange, id);
    return true;
}

bool Dialog::UserPaste(int id, const QString& text) {
    auto* e = qobject_cast<QLineEdit*>(GetDlgItem(id));
    if (!e || e->isHidden() || !e->isEnabled() || e->isReadOnly())
        return false;
    e->insert(text); // the edit's own limit applies; a change reaches the message map as typing does
    return true;
}

bool Dialog::UserSpin(int id, int clicks) {
    QPointer<UpDownWidget> spin = qobject_cast<UpDownWidget*>(GetDlgItem(id));
    if (!spin || spin->isHidden() || !spin->isEnabled())
        return false;
    const int direction = clicks > 0 ? +1 : -1;
    // A handler may disable the control, or end the dialog, between two clicks.
    for (int i = 0; i < std::abs(clicks) && spin; ++i)
        spin->Step(direction);
    return true;
}

bool Dialog::UserSlide(int id, int position) {
    auto* s = qobject_cast<QSlider*>(GetDlgItem(id));
    if (!s || s->isHidden() || !s->isEnabled())
        return false;
    s->setValue(std::clamp(position, s->minimum(), s->maximum())); // valueChanged: the handler
    return true;
}

bool Dialog::UserKey(int id, int key) {
    QWidget* w = GetDlgItem(id);
    if (!w || w->isHidden() || !w->isEnabled())
        return false;
    QString text;
    if (key >= 0x20 && key <= 0x7e)
        text = QChar(key);
    QPointer<QWidget> target = w;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    if (target) {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &release);
    }
    return true;
}

bool Dialog::UserCommand(int commandId) {
    bool available = false;
    if (QAction* a = MenuAction(commandId))
        available = available || a->isEnabled();
    for (size_t i = 0; i < m_toolIds.size(); ++i)
        if (m_toolIds[i] == commandId && IsToolBarButtonEnabled(static_cast<int>(i)))
            available = true;
    if (!available)
        return false;
    return Dispatch(Notify::Command, commandId);
}

void Dialog::UserEnter() {
    OnOK();
}

void Dialog::UserEscape() {
    OnCancel();
}

void Dialog::UserCloseBox() {
    OnClose();
}

} // namespace fw
