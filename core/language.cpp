/*
 * Serves the language texts and keeps a per-user language file in the settings folder. Texts come
 * from the profile section named by the current language, and a locale id picks one of three
 * language names. CopyInstalledLanguageFile copies the installed file there only when it is
 * absent, reporting outcome, paths and a reason that LanguageFileCopyFailedMessage turns into the
 * user's message.
 */
#include "core/language.h"

#include "core/tables.h"
#include "framework/platform.h"
#include "framework/profile.h"
#include "framework/replace_file.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

const QString kLanguageEnglish = QStringLiteral("English(U.S)");
const QString kLanguageTraditional = QStringLiteral("Chinese(Traditional)");
const QString kLanguageSimplified = QStringLiteral("Chinese(Simplify)");

const QString kLanguageFileName = QStringLiteral("FERRODESK.ini");
const QString kLanguageFileMissingMessage = QStringLiteral(
    "You lost the important file: FERRODESK.ini , Please reinstall.\n the application. Otherwise, the "
    "application can't support other \nlanguages except English.");

QString LanguageTextIn(const QString& section, const QString& key, const QString& fallback) {
    return fw::GetProfileString(fw::ProfilePath(), section, key, fallback, kLanguageTextBytes);
}

QString LanguageText(const QString& key, const QString& fallback) {
    return LanguageTextIn(g_language, key, fallback);
}

QString LanguageForLocale(int localeId) {
    if (localeId == fw::LocaleChineseTraditional)
        return kLanguageTraditional;
    if (localeId == fw::LocaleChineseSimplified)
        return kLanguageSimplified;
    // Every locale other than the two Chinese ones gets English.
    return kLanguageEnglish;
}

bool LanguageFileMissing() {
    const QByteArray path = QFile::encodeName(fw::SettingsFolder() + "/" + kLanguageFileName);
    struct stat info;
    if (::stat(path.constData(), &info) == 0)
        return false;
    // Only a stat that fails with ENOENT means missing; any other failure, such as no permission
    // on the folder, counts as present, so no copy is tried.
    return errno == ENOENT;
}

namespace {

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

LanguageFileCopy CopyInstalledLanguageFile() {
    LanguageFileCopy copy;
    // A file already in place is left alone: nothing is read or written.
    if (!LanguageFileMissing())
        return copy;
    copy.source = fw::FindDataFile(kLanguageFileName);
    if (copy.source.isEmpty()) {
        copy.outcome = LanguageFileCopy::Outcome::NoInstalledFile;
        return copy;
    }
    const QString folder = fw::SettingsFolder();
    copy.destination = folder + "/" + kLanguageFileName;
    // Set before the steps that can fail, so each early return below reports Failed with its
    // reason.
    copy.outcome = LanguageFileCopy::Outcome::Failed;
    QFile in(copy.source);
    if (!in.open(QIODevice::ReadOnly)) {
        copy.reason = in.errorString();
        return copy;
    }
    const QByteArray content = in.readAll();
    // readAll gives no failure by itself, so the device's error state is checked after it.
    if (in.error() != QFileDevice::NoError) {
        copy.reason = in.errorString();
        return copy;
    }
    std::error_code made;
    // With an error_code this overload does not throw, and an existing folder is no error.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), made);
    if (made) {
        copy.reason = SystemReason(made.value());
        return copy;
    }
    // Written under a temporary name and renamed when complete, so that the folder never holds a
    // partial language file. The copy gets the user's own permissions, not those of the installed
    // file: the program records the language last applied in it.
    fw::ReplacingFile out;
    if (!out.Open(copy.destination) ||
        !out.Write(content.constData(), static_cast<std::size_t>(content.size())) || !out.Commit()) {
        copy.reason = SystemReason(out.ErrorNumber());
        return copy;
    }
    copy.outcome = LanguageFileCopy::Outcome::Copied;
    return copy;
}

// The source, destination and reason fill %1, %2 and %3 in that order.
QString LanguageFileCopyFailedMessage(const LanguageFileCopy& copy) {
    return QStringLiteral("The language file %1 could not be copied to %2: %3.\nUntil it is there, the "
                          "application can't support other languages except English. It tries the copy "
                          "again at its next start.")
        .arg(copy.source, copy.destination, copy.reason);
}
