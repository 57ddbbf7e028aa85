/*
 * Puts message boxes, the colour and file choosers and the desktop opener behind Ui(), which
 * returns the services in force: the ones installed through SetUiServices, else a silent recorder
 * in test mode, else the Qt-backed QtUiServices. The Qt implementation turns each framework enum
 * into Qt's buttons and icons, and maps Qt's answers back to the Id values. An invalid colour or
 * an empty path counts as a cancel. Opening a file runs xdg-open in a QProcess owned by the
 * application, and its outcome reaches the caller only through connections tied to the caller's
 * context object.
 */
#include "framework/ui_services.h"

#include "framework/dialog.h"
#include "framework/platform.h"
#include "framework/ui_recorder.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace fw {
namespace {

// One slot shared by Ui, SetUiServices and InstalledUiServices. Returning a reference to the
// function-local static lets SetUiServices assign to it, and installing again just replaces the
// pointer.
UiServices*& Installed() {
    static UiServices* services = nullptr;
    return services;
}

// Any icon without a match, MsgIcon::None included, ends in QMessageBox::NoIcon.
QMessageBox::Icon ToQt(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

UiServices& Ui() {
    // Built on the first call, so the Qt services exist even when a test installed others. The
    // installed pointer is checked on every call, so SetUiServices takes effect at once.
    static QtUiServices real;
    if (Installed())
        return *Installed();
    // In test mode nothing may wait on a real modal window: answer as a silent recorder would.
    if (IsTestMode()) {
        static UiRecorder silent;
        return silent;
    }
    return real;
}

void SetUiServices(UiServices* services) {
    Installed() = services;
}

UiServices* InstalledUiServices() {
    return Installed();
}

int QtUiServices::MessageBox(QWidget* parent, const QString& text, const QString& caption, MsgButtons buttons,
                             MsgIcon icon) {
    // The box starts with no buttons. The standard buttons of the chosen set are added below, each
    // paired with the id returned for it.
    QMessageBox box(ToQt(icon), caption, text, QMessageBox::NoButton, parent);
    struct Pair {
        QMessageBox::StandardButton qt;
        int id;
    };
    std::vector<Pair> pairs;
    switch (buttons) {
    case MsgButtons::Ok:
        pairs = {{QMessageBox::Ok, IdOk}};
        break;
    case MsgButtons::OkCancel:
        pairs = {{QMessageBox::Ok, IdOk}, {QMessageBox::Cancel, IdCancel}};
        break;
    case MsgButtons::YesNo:
        pairs = {{QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}};
        break;
    case MsgButtons::YesNoCancel:
        pairs = {{QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}, {QMessageBox::Cancel, IdCancel}};
        break;
    case MsgButtons::RetryCancel:
        pairs = {{QMessageBox::Retry, IdRetry}, {QMessageBox::Cancel, IdCancel}};
        break;
    }
    for (const Pair& p : pairs)
        box.addButton(p.qt);
    // The first button of each set is the default, so Enter answers OK, Yes or Retry.
    box.setDefaultButton(pairs.front().qt);
    // With standard buttons, exec returns the StandardButton pressed, which the loop matches back
    // to its id.
    int pressed = box.exec();
    for (const Pair& p : pairs)
        if (pressed == p.qt)
            return p.id;
    // Closed without a button: Cancel where there is one, otherwise the single button.
    for (const Pair& p : pairs)
        if (p.id == IdCancel)
            return IdCancel;
    // A YesNo box has no Cancel, so closing it counts as No (IdNo, 7). An Ok box closed gives
    // IdOk.
    return buttons == MsgButtons::YesNo ? IdNo : pairs.front().id;
}

std::optional<QColor> QtUiServices::ChooseColor(QWidget* parent, const QColor& initial) {
    // QColorDialog returns an invalid colour when cancelled, which becomes nullopt.
    QColor c = QColorDialog::getColor(initial, parent);
    if (!c.isValid())
        return std::nullopt;
    return c;
}

std::optional<QString> QtUiServices::GetOpenFileName(QWidget* parent, const QString& caption,
                                                     const QString& folder, const QString& filter) {
    // An empty path is Qt's cancel, so an empty result and a cancel both give nullopt.
    QString path = QFileDialog::getOpenFileName(parent, caption, folder, filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> QtUiServices::GetSaveFileName(QWidget* parent, const QString& caption,
                                                     const QString& path, const QString& filter) {
    QString chosen = QFileDialog::getSaveFileName(parent, caption, path, filter);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

bool QtUiServices::OpenUrl(const QString& url) {
    return QDesktopServices::openUrl(QUrl(url));
}

void QtUiServices::OpenFile(QObject* context, const QString& path, OpenReport report) {
    // The process pointer is dropped: the outcome reaches the caller only through report.
    StartDesktopOpener(context, path, std::move(report));
}

QProcess* StartDesktopOpener(QObject* context, const QString& path, OpenReport report) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // With no xdg-open on PATH, report is called directly, before returning, and no process is
    // made.
    if (opener.isEmpty()) {
        report(OpenResult::NotStarted);
        return nullptr;
    }
    // The application owns the opener, not the caller: it may outlive the window that asked (it
    // can wait for the program it started), and it is not ended when that window goes. The
    // outcome reaches `report` only through connections to `context`, so none arrives once that
    // is gone.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    // A relative path is resolved against the current directory here and passed as the single
    // argument.
    process->setArguments({QFileInfo(path).absoluteFilePath()});
    // Standard input is the null device, so the opener reads nothing from the program's own input.
    process->setStandardInputFile(QProcess::nullDevice());
    // What the opener and the program it starts print goes where the program's own output goes,
    // not into a buffer that nobody reads.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Only FailedToStart reports here. A crash reaches the finished handler as CrashExit and
    // becomes Failed.
    QObject::connect(process, &QProcess::errorOccurred, context, [report](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            report(OpenResult::NotStarted);
    });
    QObject::connect(process, &QProcess::finished, context, [report](int code, QProcess::ExitStatus status) {
        // Opened needs both a normal exit and code 0. An exit code of 1, or a killed opener, gives
        // Failed.
        report(status == QProcess::NormalExit && code == 0 ? OpenResult::Opened : OpenResult::Failed);
    });
    // A process that never started emits no finished signal, so this is its way to deletion. A
    // process that ran deletes itself through the finished connection below.
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start();
    // start() may fail before it returns, leaving the state NotRunning, and the caller then gets
    // nullptr.
    return process->state() == QProcess::NotRunning ? nullptr : process;
}

int AppMessageBox(const QString& text, MsgButtons buttons, MsgIcon icon) {
    // The active window, possibly none, becomes the parent, and ApplicationName() the caption.
    return Ui().MessageBox(QApplication::activeWindow(), text, ApplicationName(), buttons, icon);
}

} // namespace fw
