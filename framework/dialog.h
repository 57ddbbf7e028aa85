// The dialog base of the program's windows, on QDialog.
//
// A dialog is an object that lives long (member dialogs live as long as the measurement window)
// while its controls live only for one run: DoModal() creates the controls from the template,
// runs OnInitDialog(), runs the modal loop and destroys the controls again. Controls are reached
// by their numeric ids. Setters called by the program never run a handler; handlers run only for
// what a user does (the message map connects user-originated signals only).
#pragma once

#include "framework/dialog_template.h"
#include "framework/ui_services.h"

#include <QDialog>
#include <QIcon>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QTimer;
class QToolBar;

namespace fw {

class Canvas;
class DataExchange;
class Dialog;

// What a handler of the message map answers to.
enum class Notify {
    Clicked,    // button, check box, radio button
    SelChange,  // combo box, list box, tab: the user chose another item
    DblClick,   // list box item double-clicked
    EditChange, // the user changed an edit's text (also a buddy edit, through its up-down control)
    MaxText,    // an edit full to its limit refused the rest of what the user typed or pasted
    Command,    // menu item or toolbar button

    PositionChange, // slider, up-down control: the user moved it to another position
    DateTimeChange, // date-time picker: the user changed its date or time
};

struct ToolButtonSpec {
    int id = 0; // 0 is a separator
    QIcon icon;
};

// Test support: when a driver is installed, DoModal() does not enter a modal loop. It creates the
// controls and runs OnInitDialog(), then runs the next queued script on the dialog; when the script
// (or no script) leaves the dialog running, it is closed as with the Esc key. A dialog that ends in
// OnInitDialog already runs no script. A script that never ran checked nothing, so a driver that
// ends with scripts still queued reports them (see SetUnrunReport).
class ModalDriver {
public:
    using Script = std::function<void(Dialog&)>;
    // Hears of a driver that ends with scripts that never ran (Pending() tells how many).
    using UnrunReport = std::function<void(const ModalDriver&)>;

    ModalDriver();
    ~ModalDriver();
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    void Push(Script script) { m_scripts.push_back(std::move(script)); }
    // Scripts queued that no dialog has run yet.
    int Pending() const { return static_cast<int>(m_scripts.size()); }
    // Template ids of the dialogs run so far, in order.
    std::vector<int> opened;

    // Installs the report of drivers that end with scripts left (test programs make it fail the
    // running test) and returns the one it replaces. Without a report they go to Qt's warnings.
    static UnrunReport SetUnrunReport(UnrunReport report);

private:
    friend class Dialog;
    // Runs the next queued script, if any, on `dialog`.
    void RunNext(Dialog& dialog);

    std::vector<Script> m_scripts;
    ModalDriver* m_previous = nullptr;
};

// Test mode: window timers never fire on their own (tests fire them), modal runs never block
// (without a driver a dialog is closed as with Esc right after OnInitDialog) and message boxes
// answer OK / Yes unless a recorder is installed. Waits run on a virtual clock (framework/clock.h),
// so they take no real time.
void SetTestMode(bool on);
bool IsTestMode();

// Processes the events waiting in the queue, as a long operation does to keep the window alive.
// A wait of a given length that keeps them coming is fw::Wait (framework/clock.h).
void PumpMessages();

// Shows the wait cursor for its lifetime and then puts the previous cursor back.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Pixels of a dialog-unit rectangle for the given dialog font.
QRect DialogUnitsToPixels(const QFont& font, const QRect& dialogUnits);
// The font a template names, with the Windows faces mapped to their metric-compatible fonts here.
QFont TemplateFont(const QString& face, int points);

class Dialog : public QDialog {
    Q_OBJECT
public:
    explicit Dialog(const DialogTemplate& tmpl, QWidget* parent = nullptr);
    ~Dialog() override;

    const DialogTemplate& Template() const { return m_template; }
    // The radio buttons of the template's group that starts at `firstId`: every radio button from
    // it to the next control that starts a group; null when the template has no control firstId.
    const std::vector<int>* TemplateRadioGroup(int firstId) const;

    // Runs the dialog modally; returns the code given to EndDialog.
    int DoModal();
    // Creates the controls and runs OnInitDialog without a modal loop (a modeless dialog, and
    // how tests drive a dialog). Returns false when the controls already exist.
    bool Create();
    // Ends the run: the modal loop returns `result`; a modeless dialog is destroyed.
    void EndDialog(int result);
    // Destroys the controls of a modeless dialog (OnDestroy runs first).
    void DestroyWindow();
    bool IsCreated() const { return m_body != nullptr; }
    bool IsRunning() const { return m_running; }
    int Result() const { return m_result; }

    // Framework steps the dialogs override.
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnClose(); // the close box: OnCancel
    virtual void OnDestroy() {}
    virtual void DoDataExchange(DataExchange&) {}
    virtual void OnTimer(int /*id*/) {}
    // The tooltip of the control or command `id`; `handled` false shows none.
    virtual QString OnToolTipText(int /*id*/, bool& handled) {
        handled = false;
        return {};
    }
    virtual void OnMouseMove(const QPoint& /*client*/) {}
    virtual void OnLButtonDown(const QPoint& /*client*/) {}
    virtual void OnShowWindow() {}

    // Moves values between the members and the controls; false when a value did not convert
    // (the prompt has been shown then).
    bool UpdateData(bool saveAndValidate = true);

    // Items.
    QWidget* GetDlgItem(int id) const;
    template <class W> W* Item(int id) const { return qobject_cast<W*>(GetDlgItem(id)); }
    Canvas* CanvasItem(int id) const;
    bool HasItem(int id) const { return GetDlgItem(id) != nullptr; }
    void SetDlgItemText(int id, const QString& text);
    QString GetDlgItemText(int id) const;
    void ShowItem(int id, bool show);
    bool IsItemVisible(int id) const; // its own visible flag, whether or not the dialog is shown
    void EnableItem(int id, bool enable);
    bool IsItemEnabled(int id) const;
    void CheckDlgButton(int id, int state);
    int IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int firstId, int lastId, int checkId);
    void SetItemFont(int id, const QFont& font);
    void SetItemFocus(int id);
    QRect ItemRect(int id) const; // in client pixels

    // Combo and list boxes (id addresses either kind); indexes are 0-based, -1 is "none".
    int AddItemString(int id, const QString& text);
    int InsertItemString(int id, int index, const QString& text);
    int DeleteItemString(int id, int index);
    void ResetItemContent(int id);
    int ItemCount(int id) const;
    int GetItemCurSel(int id) const;
    int SetItemCurSel(int id, int index);
    QString GetItemString(int id, int index) const;
    int FindItemString(int id, int startAfter, const QString& prefix) const;
    int FindItemStringExact(int id, int startAfter, const QString& text) const;
    // List boxes with several selections.
    std::vector<int> GetItemSelItems(int id) const;
    // Tab strips.
    int InsertTabItem(int id, int index, const QString& text);

    // Menu (by position, as the menu template lays it out) and commands.
    bool HasMenu() const;
    int MenuPopupCount() const;
    QString MenuPopupTitle(int pos) const;
    void SetMenuPopupTitle(int pos, const QString& text);
    int MenuItemCount(int pos) const;
    int MenuItemId(int pos, int item) const; // 0 for a separator
    QString MenuItemText(int pos, int item) const;
    void SetMenuItemText(int pos, int item, const QString& text);
    void EnableMenuItem(int commandId, bool enable);
    bool IsMenuItemEnabled(int commandId) const;
    QMenuBar* MenuBar() const { return m_menuBar; }

    // Toolbar at the top of the client area, made by the dialog when it needs one.
    void CreateToolBar(const std::vector<ToolButtonSpec>& buttons, const QSize& iconSize);
    void EnableToolBarButton(int index, bool enable);
    bool IsToolBarButtonEnabled(int index) const;
    QToolBar* ToolBar() const { return m_toolBar; }

    // Window timers.
    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    bool HasTimer(int id) const;
    int TimerInterval(int id) const;
    // Delivers one tick of timer `id` (what the timer does when it fires; tests call it). A tick
    // that arrives while the previous tick of the same timer is still running is dropped.
    void FireTimer(int id);

    int MessageBox(const QString& text, const QString& caption = QString(),
                   MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None);

    void SetWindowText(const QString& caption);
    QString GetWindowText() const { return windowTitle(); }
    void SetIcon(const QIcon& icon);
    void SetCursorShape(Qt::CursorShape shape);
    QRect DialogUnitsToClient(const QRect& dialogUnits) const;

    // What a user does, for tests and scripted runs. Each acts only when the control (or command)
    // exists, is shown and is enabled, as a user could, and returns whether it acted.
    bool UserClick(int id);
    bool UserSelect(int id, int index);
    bool UserSelectMany(int id, const std::vector<int>& indexes);
    // Replaces the text of an edit or of a combo box's edit field. A digits-only edit keeps the
    // digits of `text` alone (typing nothing but refused characters changes nothing and is no
    // change). A date-time picker takes a text in its display format as its new value (false when
    // the text is not one).
    bool UserType(int id, const QString& text);
    // Pastes `text` into an edit at its cursor, as the paste command does: what does not fit the
    // edit's limit is left out.
    bool UserPaste(int id, const QString& text);
    // Clicks on the arrows of an up-down control, one click at a time: `clicks` > 0 on the up
    // arrow, < 0 on the down arrow.
    bool UserSpin(int id, int clicks);
    // Drags a slider's thumb to `position` (kept inside the slider's range).
    bool UserSlide(int id, int position);
    // Presses and releases a key in the control, which does with it what it does with a user's key:
    // arrow keys step an up-down control's buddy edit, move a slider or step the picker's field;
    // a printable key (Qt::Key_A ...) types its character.
    bool UserKey(int id, int key);
    bool UserCommand(int commandId);
    void UserEnter();
    void UserEscape();
    void UserCloseBox();

protected:
    using Handler = std::function<void()>;
    // The message map: each dialog registers its handlers once, in its constructor.
    void Map(Notify what, int id, Handler handler);
    template <class D> void Map(Notify what, int id, void (D::*method)()) {
        D* self = static_cast<D*>(this);
        Map(what, id, [self, method] { (self->*method)(); });
    }
    // Makes the widget of a Custom control (or replaces a standard one); nullptr for the default.
    virtual QWidget* CreateCustomControl(const ControlSpec&, QWidget* /*parent*/) { return nullptr; }
    // Runs the handler of `id` for `what`; true when one is mapped.
    bool Dispatch(Notify what, int id);

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct MapEntry {
        Notify what;
        int id;
        Handler handler;
    };
    struct TimerEntry {
        QTimer* timer = nullptr;
        int interval = 0;
        bool running = false; // the tick handler is running
    };

    void CreateControls();
    void CreateMenuBar();
    void DestroyControls();
    QWidget* MakeControl(const ControlSpec& spec, QWidget* parent);
    void ConnectControl(int id, QWidget* w);
    void ApplyRadioClick(int id);
    QAction* MenuAction(int commandId) const;
    void Teardown();

    DialogTemplate m_template;
    QFont m_font;
    std::vector<MapEntry> m_map;
    QWidget* m_body = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QToolBar* m_toolBar = nullptr;
    std::vector<int> m_toolIds;
    std::unordered_map<int, QWidget*> m_items;
    std::map<int, int> m_radioGroup; // radio id -> group number
    std::vector<std::pair<QMenu*, std::vector<QAction*>>> m_popups;
    std::map<int, TimerEntry> m_timers;
    // TemplateRadioGroup's answers: the template does not change, and the data exchange asks on
    // every run.
    mutable std::unordered_map<int, std::vector<int>> m_templateRadioGroups;
    bool m_running = false;
    bool m_endRequested = false;
    bool m_modal = false;
    int m_result = 0;
};

} // namespace fw
