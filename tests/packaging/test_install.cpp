// The installed tree: `cmake --install` into a temporary prefix puts every file in its place; the
// installed program, started in a fresh home folder, puts its language file into the settings
// folder; the launcher the desktop entry runs starts it in the user's records folder, which it
// makes, while the program started by itself stays in the folder it was started in.
#include "tests/support/temp_folder.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The value of `key` in the desktop entry `text` ("Exec=ferrodesk" gives "ferrodesk").
QString DesktopValue(const QByteArray& text, const QString& key) {
    QRegularExpression line("^" + key + "=(.*)$", QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(text)).captured(1).trimmed();
}

// Installs the build folder's tree into a prefix of the test's own.
class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(FERRODESK_CMAKE_COMMAND,
                      {"--install", FERRODESK_BUILD_DIR, "--prefix", m_prefix.Path()});
        ASSERT_TRUE(install.waitForFinished(-1)) << install.errorString().toStdString();
        ASSERT_EQ(install.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    }
    QString Installed(const QString& path) const { return m_prefix.Path() + "/" + path; }

    TempFolder m_prefix;
};

// The settings folder below a home folder, which the program's start-up fills.
QString SettingsFolderOf(const QString& home) {
    return home + "/.config/ferrodesk";
}

// The environment of a user whose home folder is `home` and whose settings folder is empty; the
// system's data folders are replaced by the empty `noData`, so the program can only find the
// language file installed beside it.
QProcessEnvironment FreshHome(const QString& home, const QString& noData) {
    QDir().mkpath(SettingsFolderOf(home));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"FERRODESK_WINDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        env.remove(name);
    env.insert("HOME", home);
    env.insert("XDG_DATA_DIRS", noData);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // English, the language the shipped file records, so that the program leaves the copy as it is.
    env.insert("LC_ALL", "C");
    env.insert("FERRODESK_SIM", ","); // a simulated bench without instruments: no hardware is searched
    return env;
}

// An installed program (or the launcher, which becomes it) started in `folder` for a home folder
// made by FreshHome, running until the end of the scope. It runs until it is closed, so this waits
// for the sign that it is up, its copy of the language file in the settings folder (or for its
// end). The timer only keeps a broken program from hanging the test.
class StartedProgram {
public:
    StartedProgram(const QString& path, const QString& folder, const QString& home,
                   const QProcessEnvironment& env)
        : m_copy(SettingsFolderOf(home) + "/FERRODESK.ini") {
        QEventLoop loop;
        QFileSystemWatcher watcher({SettingsFolderOf(home)});
        QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&] {
            if (QFileInfo::exists(m_copy))
                loop.quit();
        });
        QObject::connect(&m_program, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&m_program, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, [&] {
            m_gaveUp = true;
            loop.quit();
        });
        m_program.setProcessEnvironment(env);
        m_program.setWorkingDirectory(folder);
        m_program.start(path, {});
        loop.exec();
        m_running = m_program.state() == QProcess::Running;
        // The program's current folder, while it still runs.
        if (m_running)
            m_folder = QFileInfo(QString("/proc/%1/cwd").arg(m_program.processId())).symLinkTarget();
        m_program.kill();
        m_program.waitForFinished(-1);
    }

    // Whether it was up and running, with what it wrote on standard error when not.
    ::testing::AssertionResult Up() {
        const std::string output = m_program.readAllStandardError().toStdString();
        if (m_gaveUp)
            return ::testing::AssertionFailure() << "the language file never appeared\n" << output;
        if (!m_running)
            return ::testing::AssertionFailure()
                   << "the program ended at start-up: " << m_program.errorString().toStdString() << "\n"
                   << output;
        return ::testing::AssertionSuccess();
    }
    QString LanguageFileCopy() const { return m_copy; }
    QString CurrentFolder() const { return m_folder; }

private:
    QProcess m_program;
    QString m_copy;
    QString m_folder;
    bool m_gaveUp = false;
    bool m_running = false;
};

} // namespace

TEST_F(InstallTest, EveryFileIsInItsPlace) {
    const QString source = FERRODESK_SOURCE_DIR;
    const struct {
        const char* installed;
        const char* shipped;
    } files[] = {
        {"bin/ferrodesk-launcher", "packaging/ferrodesk-launcher"},
        {"share/ferrodesk/FERRODESK.ini", "lang/FERRODESK.ini"},
        {"share/applications/ferrodesk.desktop", "packaging/ferrodesk.desktop"},
        {"share/icons/hicolor/scalable/apps/ferrodesk.svg", "packaging/ferrodesk.svg"},
        {"lib/udev/rules.d/60-ferrodesk-usbtmc.rules", "packaging/60-ferrodesk-usbtmc.rules"},
        {"share/doc/ferrodesk/copyright", "packaging/copyright"},
    };
    for (const auto& file : files) {
        const QByteArray shipped = ReadAll(source + "/" + file.shipped);
        ASSERT_FALSE(shipped.isEmpty()) << file.shipped;
        EXPECT_EQ(ReadAll(Installed(file.installed)), shipped) << file.installed;
    }

    for (const char* name : {"bin/ferrodesk", "bin/ferrodesk-launcher"}) {
        const QFileInfo program(Installed(name));
        EXPECT_TRUE(program.isFile() && program.isExecutable()) << name;
    }

    // Each program's manual page, compressed.
    for (const QString page : {"ferrodesk.1", "ferrodesk-launcher.1"}) {
        QProcess gunzip;
        gunzip.start("gzip", {"-dc", Installed("share/man/man1/" + page + ".gz")});
        ASSERT_TRUE(gunzip.waitForFinished(-1)) << gunzip.errorString().toStdString();
        EXPECT_EQ(gunzip.exitCode(), 0) << page.toStdString();
        EXPECT_EQ(gunzip.readAllStandardOutput(), ReadAll(source + "/packaging/" + page))
            << page.toStdString();
    }

    // The desktop entry starts the installed launcher by name and shows the installed icon.
    const QByteArray entry = ReadAll(Installed("share/applications/ferrodesk.desktop"));
    EXPECT_EQ(DesktopValue(entry, "Exec"), "ferrodesk-launcher");
    EXPECT_TRUE(QFileInfo::exists(
        Installed("share/icons/hicolor/scalable/apps/" + DesktopValue(entry, "Icon") + ".svg")));
}

TEST_F(InstallTest, TheInstalledProgramPutsItsLanguageFileIntoAnEmptySettingsFolder) {
    TempFolder home, noData;
    StartedProgram program(Installed("bin/ferrodesk"), home.Path(), home.Path(),
                           FreshHome(home.Path(), noData.Path()));
    EXPECT_TRUE(program.Up());
    const QByteArray installed = ReadAll(Installed("share/ferrodesk/FERRODESK.ini"));
    ASSERT_FALSE(installed.isEmpty());
    EXPECT_TRUE(ReadAll(program.LanguageFileCopy()) == installed)
        << "the settings folder holds no copy of the installed file";
}

// The program keeps its records in the DB folder of its current folder, or in the current folder
// itself when its path contains "DB". Started from the menu (the launcher, in the home folder) it
// runs in the user's records folder, which then exists; started by itself it stays where it was
// started and makes no records folder.
TEST_F(InstallTest, TheLauncherStartsTheProgramInTheUsersRecordsFolder) {
    const struct {
        const char* program;
        const char* dataHome; // XDG_DATA_HOME; nullptr: unset
        const char* current;  // the program's current folder
    } cases[] = {
        {"bin/ferrodesk-launcher", nullptr, "{home}/.local/share/ferrodesk/DB"},
        {"bin/ferrodesk-launcher", "", "{home}/.local/share/ferrodesk/DB"},
        {"bin/ferrodesk-launcher", "{data}", "{data}/ferrodesk/DB"},
        // A relative XDG_DATA_HOME is not valid and gives the default.
        {"bin/ferrodesk-launcher", "data", "{home}/.local/share/ferrodesk/DB"},
        {"bin/ferrodesk", nullptr, "{start}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " XDG_DATA_HOME=" + (c.dataHome ? c.dataHome : "(unset)"));
        TempFolder home, data, start, noData;
        const auto expand = [&](QString text) {
            return text.replace("{home}", home.Path())
                .replace("{data}", data.Path())
                .replace("{start}", start.Path());
        };
        QProcessEnvironment env = FreshHome(home.Path(), noData.Path());
        if (c.dataHome)
            env.insert("XDG_DATA_HOME", expand(c.dataHome));

        StartedProgram program(Installed(c.program), start.Path(), home.Path(), env);
        ASSERT_TRUE(program.Up());
        const QString expected = expand(c.current);
        EXPECT_TRUE(QFileInfo(expected).isDir()) << expected.toStdString();
        EXPECT_EQ(program.CurrentFolder().toStdString(),
                  QFileInfo(expected).canonicalFilePath().toStdString());
        if (QString(c.program) == "bin/ferrodesk") {
            EXPECT_FALSE(QFileInfo::exists(home.Path() + "/.local/share/ferrodesk"));
        }
    }
}
