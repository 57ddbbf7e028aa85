// The dialog base: its life cycle (a modal or modeless run, from the controls' creation to their
// destruction), the message map, the framework's key and window events, and the window timers.
#include "framework/dialog.h"

#include "framework/data_exchange.h"
#include "framework/dialog_internal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

namespace fw {
namespace {

bool g_testMode = false;

} // namespace

void SetTestMode(bool on) {
    g_testMode = on;
}
bool IsTestMode() {
    return g_testMode;
}

void PumpMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

WaitCursor::WaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
WaitCursor::~WaitCursor() {
    QApplication::restoreOverrideCursor();
}

// m_font is derived before setFont, so the dialog's font and DialogUnitsToClient use the same
// mapped face.
Dialog::Dialog(const DialogTemplate& tmpl, QWidget* parent)
    : QDialog(parent), m_template(tmpl), m_font(TemplateFont(tmpl.fontFace, tmpl.fontPoints)) {
    setFont(m_font);
    setWindowTitle(tmpl.caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

Dialog::~Dialog() {
    for (auto& [id, t] : m_timers)
        delete t.timer;
    m_timers.clear();
}

void Dialog::Map(Notify what, int id, Handler handler) {
    m_map.push_back({what, id, std::move(handler)});
}

// Only the first entry matching both what and id runs, and a match answers true whatever the
// handler does.
bool Dialog::Dispatch(Notify what, int id) {
    for (const MapEntry& e : m_map) {
        if (e.what == what && e.id == id) {
            Handler h = e.handler; // the handler may end the dialog
            h();
            return true;
        }
    }
    return false;
}

// A second DoModal during a run answers -1. The result starts as IdCancel before OnInitDialog
// runs.
int Dialog::DoModal() {
    if (m_running)
        return -1;
    CreateControls();
    m_running = true;
    m_modal = true;
    m_endRequested = false;
    m_result = fw::IdCancel;
    // OnInitDialog may already call EndDialog; m_endRequested then skips the script, the cancel
    // and exec, and the code given to EndDialog is returned.
    OnInitDialog();
    if (ModalDriver* driver = internal::ActiveModalDriver()) {
        driver->opened.push_back(m_template.id);
        if (!m_endRequested)
            driver->RunNext(*this);
        if (!m_endRequested)
            OnCancel();
        // An overridden OnCancel that does not end the dialog cannot keep it open here: the run
        // still tears down, with IdCancel.
        if (!m_endRequested)
            m_result = fw::IdCancel;
    } else if (g_testMode) {
        if (!m_endRequested)
            OnCancel();
    } else if (!m_endRequested) {
        // exec returns when EndDialog calls done; the close box does not end it, since closeEvent
        // ignores the close.
        exec();
    }
    Teardown();
    return m_result;
}

bool Dialog::Create() {
    if (m_body)
        return false;
    CreateControls();
    m_running = true;
    m_modal = false;
    m_endRequested = false;
    OnInitDialog();
    return true;
}

// Timers are deleted first so no tick runs during or after OnDestroy, and OnDestroy runs while the
// controls still exist.
void Dialog::Teardown() {
    for (auto& [id, t] : m_timers) {
        delete t.timer;
        t.timer = nullptr;
    }
    m_timers.clear();
    OnDestroy();
    hide();
    DestroyControls();
    m_running = false;
    m_modal = false;
}

// A modal dialog that is not visible yet, as during OnInitDialog, only records the request, which
// DoModal then sees in the flag; a modeless one is torn down at once.
void Dialog::EndDialog(int result) {
    m_result = result;
    m_endRequested = true;
    if (m_modal) {
        if (isVisible())
            done(result);
    } else if (m_body) {
        Teardown();
    }
}

void Dialog::DestroyWindow() {
    if (m_body)
        Teardown();
}

bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

// A failed exchange leaves the dialog open, with the prompt shown and the failing control focused.
void Dialog::OnOK() {
    if (!UpdateData(true))
        return;
    EndDialog(fw::IdOk);
}

void Dialog::OnCancel() {
    EndDialog(fw::IdCancel);
}

void Dialog::OnClose() {
    OnCancel();
}

bool Dialog::UpdateData(bool saveAndValidate) {
    DataExchange dx(*this, saveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

void Dialog::SetTimer(int id, int milliseconds) {
    // operator[] creates the entry on first use; a later call with the same id reuses the QTimer
    // and its connection. It also revives a timer killed during its own tick, since the interval
    // is non-negative again before FireTimer checks it.
    TimerEntry& t = m_timers[id];
    t.interval = milliseconds;
    if (!t.timer) {
        t.timer = new QTimer(this);
        connect(t.timer, &QTimer::timeout, this, [this, id] { FireTimer(id); });
    }
    // In test mode the timer stays stopped; only FireTimer delivers ticks.
    t.timer->stop();
    if (!g_testMode)
        t.timer->start(milliseconds);
}

void Dialog::KillTimer(int id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    if (it->second.running) {
        // Killed from its own tick: stop it now, forget it when the tick returns.
        it->second.timer->stop();
        // -1 marks the pending deletion: HasTimer answers false and TimerInterval 0 until
        // FireTimer deletes it.
        it->second.interval = -1;
        return;
    }
    delete it->second.timer;
    m_timers.erase(it);
}

bool Dialog::HasTimer(int id) const {
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second.interval >= 0;
}

int Dialog::TimerInterval(int id) const {
    auto it = m_timers.find(id);
    return it == m_timers.end() ? 0 : std::max(0, it->second.interval);
}

void Dialog::FireTimer(int id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end() || it->second.running || it->second.interval < 0)
        return;
    it->second.running = true;
    OnTimer(id);
    // The tick may have killed the timer, or the dialog may have been torn down.
    it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    it->second.running = false;
    // Completes the deletion that KillTimer deferred while this tick ran.
    if (it->second.interval < 0) {
        delete it->second.timer;
        m_timers.erase(it);
    }
}

int Dialog::MessageBox(const QString& text, const QString& caption, MsgButtons buttons, MsgIcon icon) {
    return Ui().MessageBox(this, text, caption, buttons, icon);
}

void Dialog::SetWindowText(const QString& caption) {
    setWindowTitle(caption);
}

void Dialog::SetIcon(const QIcon& icon) {
    setWindowIcon(icon);
}

void Dialog::SetCursorShape(Qt::CursorShape shape) {
    if (m_body)
        m_body->setCursor(shape);
}

// Enter and Escape go to OnOK and OnCancel instead of QDialog's default handling, so they end the
// dialog through the framework's own steps.
void Dialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Enter presses the focused push button, otherwise it is the dialog's OK.
        if (auto* b = qobject_cast<QPushButton*>(focusWidget())) {
            b->click();
            return;
        }
        OnOK();
        return;
    }
    case Qt::Key_Escape:
        OnCancel();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void Dialog::closeEvent(QCloseEvent* event) {
    // The close box asks; the dialog ends only through EndDialog.
    event->ignore();
    if (m_running)
        OnClose();
}

void Dialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window; only
    // shows the program triggers reach OnShowWindow.
    if (!event->spontaneous())
        OnShowWindow();
}

bool Dialog::eventFilter(QObject* watched, QEvent* event) {
    // CreateControls installs this filter on each control it makes. Every tooltip event is
    // consumed here, so a widget's own tooltip never shows, and a widget without an id asks with
    // 0.
    if (event->type() == QEvent::ToolTip) {
        int id = internal::ControlIdOf(watched);
        auto* help = static_cast<QHelpEvent*>(event);
        bool handled = false;
        QString text = OnToolTipText(id, handled);
        if (handled && !text.isEmpty())
            QToolTip::showText(help->globalPos(), text, qobject_cast<QWidget*>(watched));
        else
            QToolTip::hideText();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace fw
