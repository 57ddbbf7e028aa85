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
    QString dir = Env("FERRODESK_WINDIR");
    if (!dir.isEmpty())
        return QDir::cleanPath(dir);
    QString config = Env("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + "/.config";
    return QDir::cleanPath(config + "/ferrodesk");
}

QString ProgramName() {
    if (!ProgramNameOverride().isEmpty())
        return ProgramNameOverride();
    QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    QString base = QFileInfo(path).completeBaseName();
    return base.isEmpty() ? QStringLiteral("ferrodesk") : base;
}

void SetProgramName(const QString& name) {
    ProgramNameOverride() = name;
}

QString ProfilePath() {
    return SettingsFolder() + "/" + ProgramName().toUpper() + ".ini";
}

QString ApplicationName() {
    return ProgramName();
}

int SystemLocaleId() {
    QString locale;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = Env(var);
        if (!locale.isEmpty())
            break;
    }
    if (locale.startsWith("zh_TW", Qt::CaseInsensitive))
        return LocaleChineseTraditional;
    if (locale.startsWith("zh_CN", Qt::CaseInsensitive))
        return LocaleChineseSimplified;
    return LocaleEnglishUS;
}

} // namespace fw
