/*
 * Checks how the platform helpers pick the locale, the settings folder and the data folders from
 * environment variables, and how a data file is found in those folders. Each test wraps the
 * variables it touches in an EnvScope, so it can set or clear them case by case and the process
 * environment is restored when the test ends.
 */
#include "framework/platform.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Saves one environment variable's value, or its absence, when built and puts it back when
// destroyed; m_name keeps the given pointer, so that text must outlive the scope.
class EnvScope {
public:
    explicit EnvScope(const char* name) : m_name(name), m_had(std::getenv(name) != nullptr) {
        if (m_had)
            m_value = std::getenv(name);
    }
    ~EnvScope() {
        if (m_had)
            setenv(m_name, m_value.c_str(), 1);
        else
            unsetenv(m_name);
    }
    // A null value removes the variable instead of setting it empty, so cases can tell unset from
    // empty.
    void Set(const char* value) {
        if (value)
            setenv(m_name, value, 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    std::string m_value;
};

} // namespace

TEST(Platform, LocaleFromTheEnvironment) {
    // The cases expect LC_ALL, then LC_MESSAGES, then LANG to be consulted, with empty values
    // skipped and C or no value giving US English.
    EnvScope all("LC_ALL"), messages("LC_MESSAGES"), lang("LANG");
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        int expected;
    } cases[] = {
        {nullptr, nullptr, "zh_TW.UTF-8", fw::LocaleChineseTraditional},
        {nullptr, nullptr, "zh_CN.UTF-8", fw::LocaleChineseSimplified},
        {nullptr, nullptr, "en_US.UTF-8", fw::LocaleEnglishUS},
        {nullptr, nullptr, "C", fw::LocaleEnglishUS},
        {nullptr, nullptr, nullptr, fw::LocaleEnglishUS},
        {"zh_CN.UTF-8", "en_US", "zh_TW", fw::LocaleChineseSimplified},  // LC_ALL first
        {nullptr, "zh_TW.UTF-8", "en_US", fw::LocaleChineseTraditional}, // then LC_MESSAGES
        {"", "", "zh_TW", fw::LocaleChineseTraditional},                 // empty values do not count
    };
    // All three variables are set in every case, so nothing from an earlier case carries over.
    for (const Case& c : cases) {
        all.Set(c.lcAll);
        messages.Set(c.lcMessages);
        lang.Set(c.lang);
        EXPECT_EQ(fw::SystemLocaleId(), c.expected) << (c.lang ? c.lang : "(none)");
    }
}

// The cases expect FERRODESK_WINDIR as the folder unchanged; without it XDG_CONFIG_HOME plus
// ferrodesk, and without either the home folder's .config/ferrodesk.
TEST(Platform, SettingsFolderAndProfileFile) {
    EnvScope windir("FERRODESK_WINDIR"), xdg("XDG_CONFIG_HOME");
    windir.Set("/tmp/fd-settings");
    EXPECT_EQ(fw::SettingsFolder(), "/tmp/fd-settings");
    EXPECT_EQ(fw::ProfilePath(), "/tmp/fd-settings/FERRODESK.ini"); // the test main names the program
    windir.Set(nullptr);
    xdg.Set("/tmp/xdg");
    EXPECT_EQ(fw::SettingsFolder(), "/tmp/xdg/ferrodesk");
    xdg.Set(nullptr);
    EXPECT_EQ(fw::SettingsFolder(), QDir::homePath() + "/.config/ferrodesk");
}

TEST(Platform, DataFoldersFollowTheXdgVariablesThenTheExecutable) {
    EnvScope home("XDG_DATA_HOME"), dirs("XDG_DATA_DIRS");
    const QString beside = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/ferrodesk");
    const QString localShare = QDir::homePath() + "/.local/share/ferrodesk";
    // The trailing slash in /d/b/ is dropped, empty variables fall back to the defaults, and
    // relative or empty entries are skipped; the folder beside the executable always comes last.
    struct Case {
        const char* home;
        const char* dirs;
        QStringList folders;
    } cases[] = {
        {"/d/home", "/d/a:/d/b/", {"/d/home/ferrodesk", "/d/a/ferrodesk", "/d/b/ferrodesk", beside}},
        {nullptr, nullptr, {localShare, "/usr/local/share/ferrodesk", "/usr/share/ferrodesk", beside}},
        {"", "", {localShare, "/usr/local/share/ferrodesk", "/usr/share/ferrodesk", beside}},
        {"relative", "rel::/d/a", {"/d/a/ferrodesk", beside}}, // relative entries do not count
    };
    for (const Case& c : cases) {
        home.Set(c.home);
        dirs.Set(c.dirs);
        EXPECT_EQ(fw::DataFolders(), c.folders) << (c.dirs ? c.dirs : "(none)");
    }
}

TEST(Platform, TheFirstDataFolderHoldingTheFileWins) {
    EnvScope home("XDG_DATA_HOME"), dirs("XDG_DATA_DIRS");
    // Three fresh folders stand for the user data folder and two listed data folders, searched in
    // that order.
    TempFolder user, first, second;
    home.Set(user.Path().toLocal8Bit().constData());
    dirs.Set((first.Path() + ":" + second.Path()).toLocal8Bit().constData());
    // ASSERT_TRUE inside the lambda returns only from the lambda, not from the test.
    auto put = [](const QString& folder, const QString& name) {
        QDir().mkpath(folder + "/ferrodesk");
        QFile f(folder + "/ferrodesk/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };

    EXPECT_EQ(fw::FindDataFile("data.txt"), "");
    put(second.Path(), "data.txt");
    EXPECT_EQ(fw::FindDataFile("data.txt"), second.Path() + "/ferrodesk/data.txt");
    // A folder of that name is no file.
    QDir().mkpath(first.Path() + "/ferrodesk/data.txt");
    EXPECT_EQ(fw::FindDataFile("data.txt"), second.Path() + "/ferrodesk/data.txt");
    // A file in the user folder wins over the listed folders.
    put(user.Path(), "data.txt");
    EXPECT_EQ(fw::FindDataFile("data.txt"), user.Path() + "/ferrodesk/data.txt");
}
