/*
 * Reads the program's texts from the profile file, one section per language, and maps the system
 * locale to a language section name.
 */
#include "app/core/language.h"

#include "app/core/tables.h"
#include "framework/platform.h"
#include "framework/profile.h"

const QString kLanguageEnglish = QStringLiteral("English(U.S)");
const QString kLanguageTraditional = QStringLiteral("Chinese(Traditional)");
const QString kLanguageSimplified = QStringLiteral("Chinese(Simplify)");

QString LanguageTextIn(const QString& section, const QString& key, const QString& fallback) {
    return fw::GetProfileString(fw::ProfilePath(), section, key, fallback, 4095);
}

// The section is whichever language g_language names at the call, so texts follow the About box's
// choice.
QString LanguageText(const QString& key, const QString& fallback) {
    return LanguageTextIn(g_language, key, fallback);
}

QString LanguageForLocale(int localeId) {
    if (localeId == fw::LocaleChineseTraditional)
        return kLanguageTraditional;
    if (localeId == fw::LocaleChineseSimplified)
        return kLanguageSimplified;
    // Any locale other than the two Chinese ones gets English.
    return kLanguageEnglish;
}
