// Message boxes, the colour and file dialogs and the desktop's opener behind one interface.
// The program uses the real Qt dialogs; tests install a recorder (ui_recorder.h) that captures
// every request and answers from a script, so that no test ever waits on a modal window.
#pragma once

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

class QObject;
class QProcess;
class QWidget;

namespace fw {

// Results of dialogs and message boxes; the values are those the dialog templates use for their
// OK and Cancel buttons (ids 1 and 2).
enum : int { IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7 };

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgIcon { None, Exclamation, Error, Information, Question };

// How an opening of a file with the desktop's default program ended.
enum class OpenResult {
    Opened,     // the desktop's opener ended with success
    NotStarted, // no opener could be started
    Failed,     // the opener ended with a failure or was killed: no program took the file
};
// Receives the outcome of an opening.
using OpenReport = std::function<void(OpenResult)>;

class UiServices {
public:
    virtual ~UiServices() = default;
    // Shows a message and returns the button pressed (IdOk, IdYes ...).
    virtual int MessageBox(QWidget* parent, const QString& text, const QString& caption, MsgButtons buttons,
                           MsgIcon icon) = 0;
    // The colour chooser: the chosen colour, or nothing when the user cancelled.
    virtual std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) = 0;
    // File choosers: the chosen path, or nothing when the user cancelled.
    virtual std::optional<QString> GetOpenFileName(QWidget* parent, const QString& caption,
                                                   const QString& folder, const QString& filter) = 0;
    virtual std::optional<QString> GetSaveFileName(QWidget* parent, const QString& caption,
                                                   const QString& path, const QString& filter) = 0;
    // Opens an address with the desktop's default program; false when that failed.
    virtual bool OpenUrl(const QString& url) = 0;
    // Opens the local file `path` with the desktop's default program without waiting for it.
    // `report` gets the outcome once, on the GUI thread, when the opener has ended (an opener
    // may wait for the program it started, and reports nothing while it runs), and only while
    // `context` (not null) exists. A failure to start may be reported before this returns.
    virtual void OpenFile(QObject* context, const QString& path, OpenReport report) = 0;
};

// The services in force: the real ones unless a test installed others.
UiServices& Ui();
// Installs `services` (not owned); nullptr puts the real ones back.
void SetUiServices(UiServices* services);
// The services a caller installed, or nullptr.
UiServices* InstalledUiServices();

// The real services, on Qt's dialogs.
class QtUiServices : public UiServices {
public:
    int MessageBox(QWidget* parent, const QString& text, const QString& caption, MsgButtons buttons,
                   MsgIcon icon) override;
    std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) override;
    std::optional<QString> GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                           const QString& filter) override;
    std::optional<QString> GetSaveFileName(QWidget* parent, const QString& caption, const QString& path,
                                           const QString& filter) override;
    bool OpenUrl(const QString& url) override;
    void OpenFile(QObject* context, const QString& path, OpenReport report) override;
};

// The real file opener: the desktop's opener ("xdg-open", found on PATH) run on `path`, given as
// its one argument, as OpenFile describes. Returns the opener's process, which deletes itself once
// it has ended, or nullptr when it was not started (that has been reported when this returns).
QProcess* StartDesktopOpener(QObject* context, const QString& path, OpenReport report);

// A message box with the application's name as its caption, as the framework shows its own
// prompts and the messages that name no caption.
int AppMessageBox(const QString& text, MsgButtons buttons = MsgButtons::Ok,
                  MsgIcon icon = MsgIcon::Exclamation);

} // namespace fw
