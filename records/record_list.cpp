/*
 * Builds the listing check and folder messages that record lists share: an existing file is
 * listable unless reading it failed, which is reported in the caller's dialog first, and each
 * folder message puts the folder's path on its own line.
 */
#include "records/record_list.h"

#include "core/language.h"
#include "framework/dialog.h"

namespace records {

bool ListableRecord(fw::Dialog& dialog, const recorddb::RecordFileInfo& file) {
    if (!file.exists)
        return false;
    // The error is shown before refusing, so a list that skips the file still tells the user why.
    if (file.error) {
        dialog.MessageBox(QString::fromStdString(file.error->message), QString(), fw::MsgButtons::Ok,
                          fw::MsgIcon::Error);
        return false;
    }
    return true;
}

QString FolderNotFoundMessage(const std::string& folder) {
    QString text = QString::fromUtf8(recorddb::kFolderNotFoundText);
    if (folder.empty())
        return text;
    return text + QLatin1Char('\n') +
           LanguageText(QStringLiteral("1062"),
                        QStringLiteral("The folder looked for, which the program does not create:")) +
           QLatin1Char('\n') + QString::fromStdString(folder);
}

QString FolderNotWritableMessage(const std::string& folder) {
    return LanguageText(
               QStringLiteral("1063"),
               QStringLiteral("The record folder cannot be written, so no new record can be made in it:")) +
           QLatin1Char('\n') + QString::fromStdString(folder);
}

} // namespace records
