// Internal to the framework: one view over the two kinds of control that hold a list of item
// texts, the combo box and the list box, so that the dialog's item access is written once for both.
#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QListWidget;
class QWidget;

namespace fw::internal {

// Marks a combo or list box made with the Sorted style.
inline constexpr const char* kSortedProperty = "fwSorted";

class ItemList {
public:
    // A view of `w` when it is a combo or list box; otherwise a view of nothing (false).
    explicit ItemList(QWidget* w);
    explicit operator bool() const { return m_combo != nullptr || m_list != nullptr; }
    QWidget* Widget() const;
    // The list box behind the view, or nullptr for a combo box.
    QListWidget* ListBox() const { return m_list; }

    bool Sorted() const;
    int Count() const;
    bool InRange(int index) const { return index >= 0 && index < Count(); }
    QString Text(int index) const; // empty out of range
    QStringList Texts() const;

    // Inserts `text` at `index` (0 to Count()). A combo box without a selection keeps none.
    void Insert(int index, const QString& text);
    // The place where `text` goes when added: in order when sorted, else at the end.
    int AddPosition(const QString& text) const;
    void Remove(int index);
    // Removes every item; a combo box with an edit field also empties the field.
    void Clear();

    // The selected item, -1 for none; in a list box with several selections, the item with the
    // focus rectangle.
    int CurrentSelection() const;
    // Selects item `index` as the program does: a list box with several selections adds it to
    // them. An index out of range clears the selection.
    void SetCurrentSelection(int index);
    // Selects item `index` alone, as a user's click does (`index` in range).
    void SelectOnly(int index);

    // The first item after `startAfter` (going round) that begins with `text`, or equals it when
    // `exact`; case-insensitive; -1 when none.
    int Find(int startAfter, const QString& text, bool exact) const;

private:
    QComboBox* m_combo = nullptr;
    QListWidget* m_list = nullptr;
};

} // namespace fw::internal
