// Qt's own texts in the program's language: the standard buttons of message boxes (OK, Cancel,
// Yes, No) and the texts of the colour and file dialogs come from Qt's translations.
#pragma once

#include <QString>

namespace fw {

// Puts Qt's own texts into the language of `locale` ("zh_TW", "zh_CN", "en_US" ...), replacing
// the language chosen before; English needs no translation. False when Qt's translation of that
// language could not be loaded (the texts are Qt's English then).
bool UseQtTranslations(const QString& locale);

} // namespace fw
