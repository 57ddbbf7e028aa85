// The shipped language file in a test's settings folder, with English chosen: every keyed text the
// record dialogs show then comes from the file, so a test that checks a text checks its key too.
#pragma once

#include "core/tables.h"

#include <QFile>
#include <QString>
#include <gtest/gtest.h>

class ShippedLanguageFile {
public:
    explicit ShippedLanguageFile(const QString& settingsFolder) {
        EXPECT_TRUE(QFile::copy(QStringLiteral(FERRODESK_SOURCE_DIR "/lang/FERRODESK.ini"),
                                settingsFolder + QStringLiteral("/FERRODESK.ini")));
        g_language = QStringLiteral("English(U.S)");
    }
    ~ShippedLanguageFile() { g_language.clear(); }
    ShippedLanguageFile(const ShippedLanguageFile&) = delete;
    ShippedLanguageFile& operator=(const ShippedLanguageFile&) = delete;
};
