#include "core/language.h"

#include "core/tables.h"
#include "framework/platform.h"
#include "framework/profile.h"
#include "framework/replace_file.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>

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
    return kLanguageEnglish;
}

bool LanguageFileMissing() {
    const QByteArray path = QFile::encodeName(fw::SettingsFolder() + "/" + kLanguageFileName);
    struct stat info;
    if (::stat(path.constData(), &info) == 0)
        return false;
    return errno == ENOENT;
}

bool CopyInstalledLanguageFile() {
    if (!LanguageFileMissing())
        return false;
    const QString source = fw::FindDataFile(kLanguageFileName);
    if (source.isEmpty())
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    const QString folder = fw::SettingsFolder();
    if (!QDir().mkpath(folder))
        return false;
    // Written under a temporary name and renamed when complete, so that the folder never holds a
    // partial language file. The copy gets the user's own permissions, not those of the installed
    // file: the program records the language last applied in it.
    fw::ReplacingFile out;
    return out.Open(folder + "/" + kLanguageFileName) &&
           out.Write(content.constData(), static_cast<std::size_t>(content.size())) && out.Commit();
}
