#include "framework/ui_services.h"

#include "framework/dialog.h"
#include "framework/platform.h"
#include "framework/ui_recorder.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace fw {
namespace {

UiServices*& Installed() {
    static UiServices* services = nullptr;
    return services;
}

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
    box.setDefaultButton(pairs.front().qt);
    int pressed = box.exec();
    for (const Pair& p : pairs)
        if (pressed == p.qt)
            return p.id;
    // Closed without a button: Cancel where there is one, otherwise the single button.
    for (const Pair& p : pairs)
        if (p.id == IdCancel)
            return IdCancel;
    return buttons == MsgButtons::YesNo ? IdNo : pairs.front().id;
}

std::optional<QColor> QtUiServices::ChooseColor(QWidget* parent, const QColor& initial) {
    QColor c = QColorDialog::getColor(initial, parent);
    if (!c.isValid())
        return std::nullopt;
    return c;
}

std::optional<QString> QtUiServices::GetOpenFileName(QWidget* parent, const QString& caption,
                                                     const QString& folder, const QString& filter) {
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

int AppMessageBox(const QString& text, MsgButtons buttons, MsgIcon icon) {
    return Ui().MessageBox(QApplication::activeWindow(), text, ApplicationName(), buttons, icon);
}

} // namespace fw
