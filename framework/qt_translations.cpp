/*
 * Holds the one Qt translator in force and the language of the built-in prompts. UseQtTranslations
 * sets both, removing the old translator first, and PromptText reads the prompt table by that
 * language.
 */
#include "framework/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace fw {

namespace {

// The translation in force; Qt keeps a pointer to it while it is installed.
std::unique_ptr<QTranslator>& Current() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// kPromptLanguages sizes the first dimension of kPrompts, so the enumerators must follow its rows.
enum PromptLanguage { kEnglish, kTraditional, kSimplified, kPromptLanguages };

PromptLanguage g_promptLanguage = kEnglish;

// The prompts by language, in the order of fw::Prompt.
constexpr const char* kPrompts[kPromptLanguages][4] = {
    {"Please enter an integer.", "Please enter a number.", "Please enter an integer between %1 and %2.",
     "Please enter a number between %1 and %2."},
    {"輸入整數。", "輸入數字。", "輸入 %1 和 %2 之間的整數。", "輸入 %1 和 %2 之間的數字。"},
    {"输入整数。", "输入数字。", "输入 %1 和 %2 之间的整数。", "输入 %1 和 %2 之间的数字。"},
};

// Only the prefix is tested, so "zh_TW.UTF-8" gives Traditional, while "zh_HK" or plain "zh" give
// English.
PromptLanguage PromptLanguageOf(const QString& locale) {
    if (locale.startsWith(QLatin1String("zh_TW")))
        return kTraditional;
    if (locale.startsWith(QLatin1String("zh_CN")))
        return kSimplified;
    return kEnglish;
}

} // namespace

QString PromptText(Prompt prompt) {
    // The enumerator's value picks the column, so Prompt's order must match each row.
    return QString::fromUtf8(kPrompts[g_promptLanguage][static_cast<int>(prompt)]);
}

bool UseQtTranslations(const QString& locale) {
    g_promptLanguage = PromptLanguageOf(locale);
    std::unique_ptr<QTranslator>& current = Current();
    if (current) {
        QCoreApplication::removeTranslator(current.get());
        current.reset();
    }
    if (locale.isEmpty() || locale.startsWith(QLatin1String("en")))
        return true;
    auto translator = std::make_unique<QTranslator>();
    // The translator is kept in Current() only after it is installed, so it outlives Qt's pointer
    // to it; a failed load frees it and leaves none installed.
    if (!translator->load(QStringLiteral("qtbase_") + locale,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    current = std::move(translator);
    return true;
}

} // namespace fw
