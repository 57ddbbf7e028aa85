/*
 * Finds the program's folders, name and locale from environment variables, following the XDG base
 * directory layout. The settings folder and the program name together give the profile path; the
 * data folders are searched in order for data files. A name set by SetProgramName overrides the
 * one taken from the executable.
 */
#include "framework/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdlib>

namespace fw {
namespace {

QString& ProgramNameOverride() {
    static QString name;
    return name;
}

QString Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? QString::fromLocal8Bit(v) : QString();
}

} // namespace

QString SettingsFolder() {
    // A set variable replaces the settings folder outright.
    QString dir = Env("FERRODESK_WINDIR");
    if (!dir.isEmpty())
        return QDir::cleanPath(dir);
    QString config = Env("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + "/.config";
    return QDir::cleanPath(config + "/ferrodesk");
}

QStringList DataFolders() {
    QStringList bases;
    QString home = Env("XDG_DATA_HOME");
    // The user's data folder is searched first, then the system ones.
    bases << (home.isEmpty() ? QDir::homePath() + "/.local/share" : home);
    QString dirs = Env("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    bases << dirs.split(':', Qt::SkipEmptyParts);

    QStringList folders;
    for (const QString& base : bases)
        if (QDir::isAbsolutePath(base))
            folders << QDir::cleanPath(base + "/ferrodesk");
    // The folder beside the executable is added last, and only when an application object exists
    // to give its path.
    if (QCoreApplication::instance())
        folders << QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/ferrodesk");
    return folders;
}

QString FindDataFile(const QString& name) {
    // The first folder holding a regular file of that name wins; none gives an empty path.
    for (const QString& folder : DataFolders()) {
        const QFileInfo file(folder + "/" + name);
        if (file.isFile())
            return file.filePath();
    }
    return QString();
}

QString ProgramName() {
    if (!ProgramNameOverride().isEmpty())
        return ProgramNameOverride();
    QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    QString base = QFileInfo(path).completeBaseName();
    // Falls back on a fixed name when there is no application object or no executable name.
    return base.isEmpty() ? QStringLiteral("ferrodesk") : base;
}

void SetProgramName(const QString& name) {
    ProgramNameOverride() = name;
}

QString ProfilePath() {
    // The profile's file name is the program name in capitals with ".ini".
    return SettingsFolder() + "/" + ProgramName().toUpper() + ".ini";
}

QString ApplicationName() {
    return ProgramName();
}

int SystemLocaleId() {
    QString locale;
    // The first non-empty variable decides, so LC_ALL overrides LANG.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = Env(var);
        if (!locale.isEmpty())
            break;
    }
    // Any other locale, or none, counts as US English.
    if (locale.startsWith("zh_TW", Qt::CaseInsensitive))
        return LocaleChineseTraditional;
    if (locale.startsWith("zh_CN", Qt::CaseInsensitive))
        return LocaleChineseSimplified;
    return LocaleEnglishUS;
}

} // namespace fw
