// Qt's own texts and the framework's own prompts in the program's language: the standard buttons
// of message boxes (OK, Cancel, Yes, No) and the texts of the colour and file dialogs come from
// Qt's translations; the prompts of the data exchange are built in, in English, Traditional and
// Simplified Chinese.
#pragma once

#include <QString>

namespace fw {

// Puts Qt's own texts and the framework's prompts into the language of `locale` ("zh_TW",
// "zh_CN", "en_US" ...), replacing the language chosen before; English needs no translation.
// False when Qt's translation of that language could not be loaded (Qt's texts are English then;
// the prompts follow `locale` either way).
bool UseQtTranslations(const QString& locale);

// The framework's prompts for a text that the data exchange refuses; the range prompts hold %1
// and %2 for the bounds.
enum class Prompt {
    Integer,      // "Please enter an integer."
    Number,       // "Please enter a number."
    IntegerRange, // "Please enter an integer between %1 and %2."
    NumberRange,  // "Please enter a number between %1 and %2."
};

// The prompt in the language last given to UseQtTranslations (English before any).
QString PromptText(Prompt prompt);

} // namespace fw
