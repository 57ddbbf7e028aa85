// Language texts looked up by key in the language file, the language of the system locale, the
// check for a missing language file and the copy of the installed one.
#include "core/language.h"
#include "core/tables.h"
#include "framework/platform.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <clocale>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// Sets (or, with nullptr, unsets) an environment variable for the scope.
class EnvScope {
public:
    EnvScope(const char* name, const char* value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)) {
        m_previous = qgetenv(name);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvScope() {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_previous;
};

// The language of the C library's messages (strerror) set for the scope: LC_MESSAGES of the
// process, and LC_CTYPE, whose character set they come in (German words in the C locale's ASCII
// would lose their letters), with LANGUAGE, which gettext would take before LC_MESSAGES, unset.
class MessagesLocaleScope {
public:
    explicit MessagesLocaleScope(const char* locale) : m_language("LANGUAGE", nullptr) {
        for (int category : {LC_CTYPE, LC_MESSAGES}) {
            const char* previous = std::setlocale(category, nullptr);
            m_previous.push_back({category, previous ? previous : "C"});
        }
        m_active =
            std::setlocale(LC_CTYPE, locale) != nullptr && std::setlocale(LC_MESSAGES, locale) != nullptr;
    }
    ~MessagesLocaleScope() {
        for (const auto& [category, locale] : m_previous)
            std::setlocale(category, locale.c_str());
    }
    MessagesLocaleScope(const MessagesLocaleScope&) = delete;
    MessagesLocaleScope& operator=(const MessagesLocaleScope&) = delete;

    bool active() const { return m_active; }

private:
    EnvScope m_language;
    std::vector<std::pair<int, std::string>> m_previous;
    bool m_active = false;
};

class LanguageTest : public ::testing::Test {
protected:
    LanguageTest() : m_scope(m_settings.Path()) { g_language = kLanguageEnglish; }
    void Write(const QByteArray& content) {
        QFile f(m_settings.File("FERRODESK.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    TempFolder m_settings;
    SettingsFolderScope m_scope;
};

} // namespace

TEST_F(LanguageTest, MissingFileSectionOrKeyGivesTheEnglishDefault) {
    EXPECT_EQ(LanguageText("51", "Y-Scale"), "Y-Scale"); // no file

    Write("[English(U.S)]\n"
          "51=Y Scale (file)\n"
          "52=\n"
          "[Chinese(Traditional)]\n"
          "51=Y 軸刻度\n"
          "53=讀值速度\n");
    struct Case {
        const char* section;
        const char* key;
        const char* fallback;
        QString expected;
    } cases[] = {
        {"English(U.S)", "51", "Y-Scale", "Y Scale (file)"},
        {"English(U.S)", "52", "Data Offset", ""},                // present but empty
        {"English(U.S)", "53", "Reading Speed", "Reading Speed"}, // only in another section
        {"Chinese(Traditional)", "51", "Y-Scale", QString::fromUtf8("Y 軸刻度")},
        {"Chinese(Traditional)", "52", "Data Offset", "Data Offset"}, // partial section
        {"chinese(traditional)", "53", "Reading Speed", QString::fromUtf8("讀值速度")},
        {"Chinese(Simplify)", "51", "Y-Scale", "Y-Scale"}, // no such section
    };
    for (const Case& c : cases) {
        g_language = c.section;
        EXPECT_EQ(LanguageText(c.key, c.fallback), c.expected) << c.section << " " << c.key;
        EXPECT_EQ(LanguageTextIn(c.section, c.key, c.fallback), c.expected) << c.section << " " << c.key;
    }
}

TEST_F(LanguageTest, LongTextsAreCutAtACharacterBoundary) {
    // One ASCII letter and 2000 three-byte characters: 6001 bytes, cut to at most 4095.
    QString longText = "a" + QString(2000, QChar(0x4E2D));
    Write("[English(U.S)]\n1000=" + longText.toUtf8() + "\n");
    QString text = LanguageText("1000", "No Device Connected");
    EXPECT_EQ(text, longText.left(1 + 1364));
    EXPECT_LE(text.toUtf8().size(), 4095);
}

TEST_F(LanguageTest, TheSystemLocaleChoosesTheLanguage) {
    struct Case {
        const char* lang;
        QString language;
    } cases[] = {
        {"zh_TW.UTF-8", kLanguageTraditional},
        {"zh_TW", kLanguageTraditional},
        {"zh_CN.UTF-8", kLanguageSimplified},
        {"en_US.UTF-8", kLanguageEnglish},
        {"C", kLanguageEnglish},
        {"de_DE.UTF-8", kLanguageEnglish},
        {"zh_HK.UTF-8", kLanguageEnglish},
    };
    EnvScope all("LC_ALL", nullptr);
    EnvScope messages("LC_MESSAGES", nullptr);
    for (const Case& c : cases) {
        EnvScope lang("LANG", c.lang);
        EXPECT_EQ(LanguageForLocale(fw::SystemLocaleId()), c.language) << c.lang;
    }
}

TEST_F(LanguageTest, OnlyAMissingLanguageFileIsReported) {
    EXPECT_TRUE(LanguageFileMissing());
    Write("[English(U.S)]\n");
    EXPECT_FALSE(LanguageFileMissing());

    // A settings "folder" that is a file: the language file cannot be looked at, which is not
    // reported as missing.
    TempFolder other;
    QFile plain(other.File("not-a-folder"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    SettingsFolderScope scope(other.File("not-a-folder"));
    EXPECT_FALSE(LanguageFileMissing());
}

TEST_F(LanguageTest, TheInstalledLanguageFileIsCopiedIntoASettingsFolderWithoutOne) {
    // Installed copies in the user's data folder and in a system one: the user's comes first.
    TempFolder userData, systemData;
    auto install = [](const TempFolder& data, const QByteArray& content) {
        ASSERT_TRUE(QDir().mkpath(data.File("ferrodesk")));
        QFile f(data.File("ferrodesk/FERRODESK.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    const QByteArray installed = "[English(U.S)]\n51=Y-Scale (installed)\n";
    install(userData, installed);
    install(systemData, "[English(U.S)]\n51=Y-Scale (system)\n");
    EnvScope home("XDG_DATA_HOME", userData.Path().toLocal8Bit().constData());
    EnvScope dirs("XDG_DATA_DIRS", systemData.Path().toLocal8Bit().constData());

    // A settings folder that does not exist yet is made.
    SettingsFolderScope fresh(m_settings.File("home/.config/ferrodesk"));
    const QString copied = m_settings.File("home/.config/ferrodesk/FERRODESK.ini");
    ASSERT_TRUE(LanguageFileMissing());
    const LanguageFileCopy copy = CopyInstalledLanguageFile();
    EXPECT_EQ(copy.outcome, LanguageFileCopy::Outcome::Copied);
    EXPECT_EQ(copy.source, userData.File("ferrodesk/FERRODESK.ini"));
    EXPECT_EQ(copy.destination, copied);
    QFile f(copied);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), installed);
    f.close();
    EXPECT_FALSE(LanguageFileMissing());
    EXPECT_EQ(LanguageText("51", "Y-Scale"), "Y-Scale (installed)");
    EXPECT_TRUE(QFileInfo(copied).permissions().testFlag(QFileDevice::WriteOwner));

    // A language file already there is kept as it is.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[English(U.S)]\n51=Y-Scale (user)\n");
    f.close();
    EXPECT_EQ(CopyInstalledLanguageFile().outcome, LanguageFileCopy::Outcome::NotNeeded);
    EXPECT_EQ(LanguageText("51", "Y-Scale"), "Y-Scale (user)");
}

// A copy that fails (a full disk, a settings folder this user cannot write) leaves no language file
// behind and tells what failed, where to and the system's reason, in the language of the C
// library's messages (the user's: English in the C locale, German in de_DE.UTF-8, which
// scripts/install-deps.sh generates); the next start copies it again. Root writes into any folder
// whatever its mode, so run as root the case runs as user 65534.
TEST_F(LanguageTest, AFailedCopyLeavesNoLanguageFileAndIsMadeAgainLater) {
    if (testsupport::RerunAsNormalUserWhenRoot())
        return;
    TempFolder userData;
    ASSERT_TRUE(QDir().mkpath(userData.File("ferrodesk")));
    const QString installed = userData.File("ferrodesk/FERRODESK.ini");
    const QByteArray content = "[English(U.S)]\n51=Y-Scale (installed)\n" + QByteArray(16000, ';') + "\n";
    {
        QFile f(installed);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    EnvScope home("XDG_DATA_HOME", userData.Path().toLocal8Bit().constData());
    EnvScope dirs("XDG_DATA_DIRS", userData.Path().toLocal8Bit().constData());
    struct Case {
        const char* locale;
        QString tooLarge;
        QString denied;
    } cases[] = {
        {"C", "File too large", "Permission denied"},
        {"de_DE.UTF-8", QString::fromUtf8("Die Datei ist zu groß"), "Keine Berechtigung"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        MessagesLocaleScope messages(c.locale);
        ASSERT_TRUE(messages.active())
            << "no " << c.locale << " locale: scripts/install-deps.sh generates it";
        {
            FileSizeLimit limit(4096);
            const LanguageFileCopy copy = CopyInstalledLanguageFile();
            EXPECT_EQ(copy.outcome, LanguageFileCopy::Outcome::Failed);
            EXPECT_EQ(copy.source, installed);
            EXPECT_EQ(copy.destination, m_settings.File("FERRODESK.ini"));
            EXPECT_EQ(copy.reason, c.tooLarge);
            EXPECT_EQ(LanguageFileCopyFailedMessage(copy),
                      "The language file " + installed + " could not be copied to " +
                          m_settings.File("FERRODESK.ini") + ": " + c.tooLarge +
                          ".\nUntil it is there, the application can't support other languages "
                          "except English. It tries the copy again at its next start.");
        }
        EXPECT_TRUE(LanguageFileMissing());
        EXPECT_TRUE(QDir(fw::SettingsFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());

        // A settings folder this user cannot write: the test's own folder made read-only (0555).
        ASSERT_EQ(::chmod(QFile::encodeName(m_settings.Path()).constData(), 0555), 0);
        {
            const LanguageFileCopy copy = CopyInstalledLanguageFile();
            EXPECT_EQ(copy.outcome, LanguageFileCopy::Outcome::Failed);
            EXPECT_EQ(copy.reason, c.denied);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(m_settings.Path()).constData(), 0755), 0);
        EXPECT_TRUE(QDir(fw::SettingsFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    EXPECT_EQ(CopyInstalledLanguageFile().outcome, LanguageFileCopy::Outcome::Copied);
    EXPECT_FALSE(LanguageFileMissing());
    EXPECT_EQ(LanguageText("51", "Y-Scale"), "Y-Scale (installed)");
}
