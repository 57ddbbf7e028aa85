// The dialog base: the menu bar the template lays out and the toolbar a dialog makes for itself;
// both send their commands through the message map.
#include "framework/dialog.h"

#include "framework/dialog_internal.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace fw {

using internal::kIdProperty;

// Keeps each popup's actions, separators included, in m_popups, so item positions match the
// template's positions. Nothing is built when the template has no menu.
void Dialog::CreateMenuBar() {
    if (m_template.menu.empty())
        return;
    m_menuBar = new QMenuBar(this);
    for (const PopupSpec& popup : m_template.menu) {
        QMenu* menu = m_menuBar->addMenu(popup.title);
        std::vector<QAction*> actions;
        for (const MenuItemSpec& item : popup.items) {
            QAction* a = item.id == 0 ? menu->addSeparator() : menu->addAction(item.text);
            // Separators carry id 0 too, which MenuItemId then reports for them.
            a->setProperty(kIdProperty, item.id);
            if (item.id != 0) {
                int id = item.id;
                connect(a, &QAction::triggered, this, [this, id] { Dispatch(Notify::Command, id); });
            }
            actions.push_back(a);
        }
        m_popups.emplace_back(menu, actions);
    }
}

bool Dialog::HasMenu() const {
    return m_menuBar != nullptr;
}

int Dialog::MenuPopupCount() const {
    return static_cast<int>(m_popups.size());
}

QString Dialog::MenuPopupTitle(int pos) const {
    if (pos < 0 || pos >= MenuPopupCount())
        return {};
    return m_popups[pos].first->title();
}

void Dialog::SetMenuPopupTitle(int pos, const QString& text) {
    if (pos >= 0 && pos < MenuPopupCount())
        m_popups[pos].first->setTitle(text);
}

int Dialog::MenuItemCount(int pos) const {
    if (pos < 0 || pos >= MenuPopupCount())
        return 0;
    return static_cast<int>(m_popups[pos].second.size());
}

// MenuItemCount returns 0 for a bad popup position, so this check also rejects that position.
int Dialog::MenuItemId(int pos, int item) const {
    if (item < 0 || item >= MenuItemCount(pos))
        return 0;
    return m_popups[pos].second[item]->property(kIdProperty).toInt();
}

QString Dialog::MenuItemText(int pos, int item) const {
    if (item < 0 || item >= MenuItemCount(pos))
        return {};
    return m_popups[pos].second[item]->text();
}

void Dialog::SetMenuItemText(int pos, int item, const QString& text) {
    if (item < 0 || item >= MenuItemCount(pos))
        return;
    QAction* a = m_popups[pos].second[item];
    if (!a->isSeparator())
        a->setText(text);
}

// Returns the first action, in popup order, that carries commandId. Separators are skipped, so id
// 0 never matches.
QAction* Dialog::MenuAction(int commandId) const {
    for (const auto& [menu, actions] : m_popups)
        for (QAction* a : actions)
            if (!a->isSeparator() && a->property(kIdProperty).toInt() == commandId)
                return a;
    return nullptr;
}

void Dialog::EnableMenuItem(int commandId, bool enable) {
    if (QAction* a = MenuAction(commandId))
        a->setEnabled(enable);
}

bool Dialog::IsMenuItemEnabled(int commandId) const {
    QAction* a = MenuAction(commandId);
    return a && a->isEnabled();
}

// Replaces any earlier toolbar, and does nothing until m_body exists. m_toolIds gets one entry per
// spec, separators included as 0, so button indexes count separators: for specs {5, 0, 6}, button
// 6 is index 2. UserCommand relies on this to map a command id to an index.
void Dialog::CreateToolBar(const std::vector<ToolButtonSpec>& buttons, const QSize& iconSize) {
    if (!m_body)
        return;
    delete m_toolBar;
    m_toolIds.clear();
    m_toolBar = new QToolBar(m_body);
    m_toolBar->setIconSize(iconSize);
    m_toolBar->setMovable(false);
    for (const ToolButtonSpec& b : buttons) {
        m_toolIds.push_back(b.id);
        if (b.id == 0) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* a = m_toolBar->addAction(b.icon, QString());
        a->setProperty(kIdProperty, b.id);
        int id = b.id;
        connect(a, &QAction::triggered, this, [this, id] { Dispatch(Notify::Command, id); });
        if (QWidget* w = m_toolBar->widgetForAction(a)) {
            w->setProperty(kIdProperty, id);
            // The button widget carries the id too, and its events pass through this dialog's
            // eventFilter.
            w->installEventFilter(this);
        }
    }
    // Sits at the top of the body, as wide as the body is now, and as tall as its size hint.
    m_toolBar->setGeometry(0, 0, m_body->width(), m_toolBar->sizeHint().height());
    m_toolBar->show();
}

void Dialog::EnableToolBarButton(int index, bool enable) {
    if (!m_toolBar || index < 0 || index >= static_cast<int>(m_toolIds.size()))
        return;
    // Separators are actions too, so positions in actions() line up with indexes in m_toolIds.
    QList<QAction*> actions = m_toolBar->actions();
    if (index < actions.size())
        actions[index]->setEnabled(enable);
}

bool Dialog::IsToolBarButtonEnabled(int index) const {
    if (!m_toolBar || index < 0 || index >= static_cast<int>(m_toolIds.size()))
        return false;
    QList<QAction*> actions = m_toolBar->actions();
    return index < actions.size() && actions[index]->isEnabled();
}

} // namespace fw
