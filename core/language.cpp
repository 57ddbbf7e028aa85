#include "core/language.h"

#include "core/tables.h"
#include "framework/platform.h"
#include "framework/profile.h"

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
