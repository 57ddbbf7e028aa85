// The dialog base: access to the controls of the present run by id (texts, show and enable, check
// state, fonts, combo and list box items and selections, tab strips). Changes made here never run
// a handler: every setter blocks the control's signals.
#include "framework/dialog.h"

#include "framework/canvas.h"
#include "framework/item_list.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTabBar>
#include <utility>

namespace fw {

using internal::ItemList;

QWidget* Dialog::GetDlgItem(int id) const {
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

Canvas* Dialog::CanvasItem(int id) const {
    return qobject_cast<Canvas*>(GetDlgItem(id));
}

// Picks how to store the text by widget type, in this order: label, line edit, plain-text edit,
// any button, group box, combo box, and otherwise the window title. The blocker keeps any text or
// index change from reaching a handler.
void Dialog::SetDlgItemText(int id, const QString& text) {
    QWidget* w = GetDlgItem(id);
    if (!w)
        return;
    QSignalBlocker block(w);
    if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        QString t = text;
        // A plain-text edit breaks lines on "\n" alone, so "a\r\nb" becomes the two lines "a" and
        // "b" with no stray "\r".
        t.replace("\r\n", "\n");
        p->setPlainText(t);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(text);
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->isEditable()) {
            c->setEditText(text);
        } else {
            // A drop-down list shows a text only as one of its items: select a matching item,
            // else show the text over an empty selection.
            int found = c->findText(text, Qt::MatchFixedString);
            // When no item matches, found is -1, which clears the selection. The text then shows
            // only as a placeholder, and GetDlgItemText reads it back as an empty string.
            c->setCurrentIndex(found);
            if (found < 0)
                c->setPlaceholderText(text);
        }
    } else {
        // Any other control keeps its text as its window title. GetDlgItemText reads it back from
        // there, and update() schedules a repaint.
        w->setWindowTitle(text);
        w->update();
    }
}

QString Dialog::GetDlgItemText(int id) const {
    QWidget* w = GetDlgItem(id);
    if (!w)
        return {};
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        return p->toPlainText();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentIndex() < 0 && !c->isEditable() ? QString() : c->currentText();
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) // the date-time picker: the text it shows
        return s->text();
    return w->windowTitle();
}

void Dialog::ShowItem(int id, bool show) {
    if (QWidget* w = GetDlgItem(id))
        w->setHidden(!show);
}

// Reports the control's own hidden flag, so a control inside a hidden dialog still reads as
// visible.
bool Dialog::IsItemVisible(int id) const {
    QWidget* w = GetDlgItem(id);
    return w && !w->isHidden();
}

void Dialog::EnableItem(int id, bool enable) {
    if (QWidget* w = GetDlgItem(id))
        w->setEnabled(enable);
}

// isEnabled() is false when the control or any ancestor is disabled.
bool Dialog::IsItemEnabled(int id) const {
    QWidget* w = GetDlgItem(id);
    return w && w->isEnabled();
}

// Any nonzero state checks the button; there is no third state. The blocker keeps a clicked
// handler from running.
void Dialog::CheckDlgButton(int id, int state) {
    if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id))) {
        QSignalBlocker block(b);
        b->setChecked(state != 0);
    }
}

int Dialog::IsDlgButtonChecked(int id) const {
    auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id));
    return b && b->isChecked() ? 1 : 0;
}

// Selects by id value, not by template position. For firstId 10, lastId 12 and checkId 11, control
// 11 is checked and 10 and 12 are unchecked. Ids without a button widget are passed over by
// CheckDlgButton.
void Dialog::CheckRadioButton(int firstId, int lastId, int checkId) {
    for (const ControlSpec& spec : m_template.controls) {
        if (spec.id >= firstId && spec.id <= lastId)
            CheckDlgButton(spec.id, spec.id == checkId ? 1 : 0);
    }
}

// Builds the group from the template and caches it, so later calls reuse the first result.
// Starting at the control with firstId, it collects Radio ids until the next control with the
// Group style, ignoring the first control's own flag. Non-radio controls are skipped but do not
// end the group. Example: Radio 10 (Group), Radio 11, Static, Radio 12, Radio 20 (Group) gives
// {10, 11, 12}. An id missing from the template gives nullptr.
const std::vector<int>* Dialog::TemplateRadioGroup(int firstId) const {
    auto known = m_templateRadioGroups.find(firstId);
    if (known != m_templateRadioGroups.end())
        return &known->second;
    const auto& controls = m_template.controls;
    size_t start = 0;
    while (start < controls.size() && controls[start].id != firstId)
        ++start;
    if (start == controls.size())
        return nullptr;
    std::vector<int> group;
    for (size_t i = start; i < controls.size(); ++i) {
        if (i > start && (controls[i].style & fw::Group))
            break;
        if (controls[i].kind == ControlKind::Radio)
            group.push_back(controls[i].id);
    }
    return &m_templateRadioGroups.emplace(firstId, std::move(group)).first->second;
}

void Dialog::SetItemFont(int id, const QFont& font) {
    if (QWidget* w = GetDlgItem(id))
        w->setFont(font);
}

void Dialog::SetItemFocus(int id) {
    if (QWidget* w = GetDlgItem(id))
        w->setFocus();
}

QRect Dialog::ItemRect(int id) const {
    QWidget* w = GetDlgItem(id);
    return w ? w->geometry() : QRect();
}

// Returns the index the text was placed at, as ItemList::AddPosition chose it, or -1 when the
// control has no item list.
int Dialog::AddItemString(int id, const QString& text) {
    ItemList items(GetDlgItem(id));
    if (!items)
        return -1;
    QSignalBlocker block(items.Widget());
    const int at = items.AddPosition(text);
    items.Insert(at, text);
    return at;
}

// Example: index 7 on a list of 3 items appends the text and returns 3.
int Dialog::InsertItemString(int id, int index, const QString& text) {
    ItemList items(GetDlgItem(id));
    if (!items)
        return -1;
    QSignalBlocker block(items.Widget());
    // -1 (or any place past the end) appends.
    const int at = (index < 0 || index > items.Count()) ? items.Count() : index;
    items.Insert(at, text);
    return at;
}

// Returns the number of items left, so deleting from 3 items returns 2. An out-of-range index or a
// control without items returns -1 and changes nothing.
int Dialog::DeleteItemString(int id, int index) {
    ItemList items(GetDlgItem(id));
    if (!items || !items.InRange(index))
        return -1;
    QSignalBlocker block(items.Widget());
    items.Remove(index);
    return items.Count();
}

void Dialog::ResetItemContent(int id) {
    ItemList items(GetDlgItem(id));
    if (!items)
        return;
    QSignalBlocker block(items.Widget());
    items.Clear();
}

// Item lists are checked before tab bars, and any other or unknown control counts 0. UserSelect
// relies on this count to reject indexes.
int Dialog::ItemCount(int id) const {
    QWidget* w = GetDlgItem(id);
    if (ItemList items{w})
        return items.Count();
    if (auto* t = qobject_cast<QTabBar*>(w))
        return t->count();
    return 0;
}

int Dialog::GetItemCurSel(int id) const {
    QWidget* w = GetDlgItem(id);
    if (ItemList items{w})
        return items.CurrentSelection();
    if (auto* t = qobject_cast<QTabBar*>(w))
        return t->currentIndex();
    return -1;
}

// For item lists, the index is passed on even when it is out of range (for example -1), and then
// -1 is returned. For tab bars, an out-of-range index leaves the current tab unchanged.
int Dialog::SetItemCurSel(int id, int index) {
    QWidget* w = GetDlgItem(id);
    if (!w)
        return -1;
    QSignalBlocker block(w);
    if (ItemList items{w}) {
        items.SetCurrentSelection(index);
        return items.InRange(index) ? index : -1;
    }
    if (auto* t = qobject_cast<QTabBar*>(w)) {
        if (index < 0 || index >= t->count())
            return -1;
        t->setCurrentIndex(index);
        return index;
    }
    return -1;
}

QString Dialog::GetItemString(int id, int index) const {
    QWidget* w = GetDlgItem(id);
    if (ItemList items{w})
        return items.Text(index);
    if (auto* t = qobject_cast<QTabBar*>(w))
        return (index >= 0 && index < t->count()) ? t->tabText(index) : QString();
    return {};
}

int Dialog::FindItemString(int id, int startAfter, const QString& prefix) const {
    ItemList items(GetDlgItem(id));
    return items ? items.Find(startAfter, prefix, false) : -1;
}

int Dialog::FindItemStringExact(int id, int startAfter, const QString& text) const {
    ItemList items(GetDlgItem(id));
    return items ? items.Find(startAfter, text, true) : -1;
}

// Only list widgets report a selection, in ascending index order; combo boxes and unknown ids give
// an empty vector.
std::vector<int> Dialog::GetItemSelItems(int id) const {
    std::vector<int> out;
    if (auto* l = qobject_cast<QListWidget*>(GetDlgItem(id)))
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->isSelected())
                out.push_back(i);
    return out;
}

// QTabBar::insertTab appends when the index is out of range and returns the index actually used.
int Dialog::InsertTabItem(int id, int index, const QString& text) {
    auto* t = qobject_cast<QTabBar*>(GetDlgItem(id));
    if (!t)
        return -1;
    QSignalBlocker block(t);
    return t->insertTab(index, text);
}

} // namespace fw
