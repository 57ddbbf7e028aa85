/*
 * Gives one item interface over either a combo box or a list widget, choosing at construction by
 * which cast succeeds. Each method tests m_combo first and falls back on m_list, doing nothing or
 * returning empty values when the widget is neither. Sorted order, selection and search are worked
 * out from the item texts, so both kinds of control behave alike for the dialogs.
 */
#include "framework/item_list.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QListWidget>

namespace fw::internal {

// At most one of the two casts succeeds; both stay null for any other widget.
ItemList::ItemList(QWidget* w)
    : m_combo(qobject_cast<QComboBox*>(w)), m_list(qobject_cast<QListWidget*>(w)) {}

QWidget* ItemList::Widget() const {
    if (m_combo)
        return m_combo;
    return m_list;
}

bool ItemList::Sorted() const {
    QWidget* w = Widget();
    // The sort mark is a dynamic property set elsewhere on the widget; without it the list counts
    // as unsorted.
    return w && w->property(kSortedProperty).toBool();
}

int ItemList::Count() const {
    if (m_combo)
        return m_combo->count();
    return m_list ? m_list->count() : 0;
}

QString ItemList::Text(int index) const {
    if (!InRange(index))
        return {};
    // InRange has checked against Count, so a list widget item exists at this index.
    return m_combo ? m_combo->itemText(index) : m_list->item(index)->text();
}

QStringList ItemList::Texts() const {
    QStringList out;
    for (int i = 0; i < Count(); ++i)
        out << Text(i);
    return out;
}

void ItemList::Insert(int index, const QString& text) {
    if (m_combo) {
        // Qt selects the first item put into an empty combo box; the classic control does not.
        const bool hadSelection = m_combo->currentIndex() >= 0;
        m_combo->insertItem(index, text);
        if (!hadSelection)
            m_combo->setCurrentIndex(-1);
    } else if (m_list) {
        m_list->insertItem(index, text);
    }
}

// Finds the first item that sorts after the text: adding "b" to "A", "B", "c" gives 2, after the
// equal "B".
int ItemList::AddPosition(const QString& text) const {
    if (!Sorted())
        return Count();
    // In order as the classic controls sort: case-insensitive, after equal items.
    const QStringList items = Texts();
    int i = 0;
    while (i < items.size() && items[i].compare(text, Qt::CaseInsensitive) <= 0)
        ++i;
    return i;
}

void ItemList::Remove(int index) {
    if (m_combo)
        m_combo->removeItem(index);
    else if (m_list)
        delete m_list->takeItem(index);
}

void ItemList::Clear() {
    if (m_combo) {
        m_combo->clear();
        if (m_combo->isEditable())
            m_combo->setEditText(QString());
    } else if (m_list) {
        m_list->clear();
    }
}

int ItemList::CurrentSelection() const {
    if (m_combo)
        return m_combo->currentIndex();
    if (!m_list)
        return -1;
    // In single selection the current row can be set without a selection, so the selected item is
    // asked for instead.
    if (m_list->selectionMode() == QAbstractItemView::SingleSelection) {
        const QList<QListWidgetItem*> selected = m_list->selectedItems();
        return selected.isEmpty() ? -1 : m_list->row(selected.front());
    }
    return m_list->currentRow();
}

void ItemList::SetCurrentSelection(int index) {
    if (!InRange(index)) {
        if (m_combo)
            m_combo->setCurrentIndex(-1);
        else if (m_list)
            m_list->clearSelection();
        return;
    }
    // Lists with several selections add the item and move the focus rectangle to it, keeping the
    // others.
    if (m_list && m_list->selectionMode() != QAbstractItemView::SingleSelection)
        m_list->setCurrentRow(index, QItemSelectionModel::Select);
    else
        SelectOnly(index);
}

void ItemList::SelectOnly(int index) {
    if (m_combo) {
        m_combo->setCurrentIndex(index);
    } else if (m_list) {
        // The earlier selection is cleared before the item is selected.
        m_list->clearSelection();
        m_list->setCurrentRow(index, QItemSelectionModel::Select);
    }
}

int ItemList::Find(int startAfter, const QString& text, bool exact) const {
    const QStringList items = Texts();
    const int n = items.size();
    if (n == 0)
        return -1;
    // Out-of-range starts become -1, so the search begins with item 0.
    const int start = (startAfter < -1 || startAfter >= n) ? -1 : startAfter;
    for (int k = 1; k <= n; ++k) {
        // Walks every item once, starting after startAfter and going round: with 4 items and
        // startAfter 2 it tests 3, 0, 1, 2.
        const int i = (start + k) % n;
        const bool hit = exact ? items[i].compare(text, Qt::CaseInsensitive) == 0
                               : items[i].startsWith(text, Qt::CaseInsensitive);
        if (hit)
            return i;
    }
    return -1;
}

} // namespace fw::internal
