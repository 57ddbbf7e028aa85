// The installed tree: `cmake --install` into a temporary prefix puts every file in its place, and
// the installed program, started in a fresh home folder, puts its language file into the
// settings folder.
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

} // namespace

TEST_F(InstallTest, EveryFileIsInItsPlace) {
    const QString source = FERRODESK_SOURCE_DIR;
    const struct {
        const char* installed;
        const char* shipped;
    } files[] = {
        {"share/ferrodesk/FERRODESK.ini", "lang/FERRODESK.ini"},
        {"share/applications/ferrodesk.desktop", "packaging/ferrodesk.desktop"},
        {"share/icons/hicolor/scalable/apps/ferrodesk.svg", "packaging/ferrodesk.svg"},
        {"lib/udev/rules.d/60-ferrodesk-usbtmc.rules", "packaging/60-ferrodesk-usbtmc.rules"},
    };
    for (const auto& file : files) {
        const QByteArray shipped = ReadAll(source + "/" + file.shipped);
        ASSERT_FALSE(shipped.isEmpty()) << file.shipped;
        EXPECT_EQ(ReadAll(Installed(file.installed)), shipped) << file.installed;
    }

    const QFileInfo program(Installed("bin/ferrodesk"));
    EXPECT_TRUE(program.isFile() && program.isExecutable());

    // The desktop entry starts the installed program by name and shows the installed icon.
    const QByteArray entry = ReadAll(Installed("share/applications/ferrodesk.desktop"));
    EXPECT_TRUE(QFileInfo(Installed("bin/" + DesktopValue(entry, "Exec"))).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(
        Installed("share/icons/hicolor/scalable/apps/" + DesktopValue(entry, "Icon") + ".svg")));
}

TEST_F(InstallTest, TheInstalledProgramPutsItsLanguageFileIntoAnEmptySettingsFolder) {
    // A fresh home folder with an empty settings folder; the system's data folders are replaced by
    // an empty one, so the program can only find the language file installed beside it.
    TempFolder home, noData;
    const QString settings = home.Path() + "/.config/ferrodesk";
    ASSERT_TRUE(QDir().mkpath(settings));
    const QString copied = settings + "/FERRODESK.ini";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"FERRODESK_WINDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        env.remove(name);
    env.insert("HOME", home.Path());
    env.insert("XDG_DATA_DIRS", noData.Path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // English, the language the shipped file records, so that the program leaves the copy as it is.
    env.insert("LC_ALL", "C");
    env.insert("FERRODESK_SIM", ","); // a simulated bench without instruments: no hardware is searched
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(home.Path());

    // The program runs until it is closed, so the test waits for the file to appear (or for the
    // program to end), then stops it. The timer only keeps a broken program from hanging the test.
    QEventLoop loop;
    QFileSystemWatcher watcher({settings});
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&] {
        if (QFileInfo::exists(copied))
            loop.quit();
    });
    QObject::connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&program, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    bool gaveUp = false;
    QTimer::singleShot(120000, &loop, [&] {
        gaveUp = true;
        loop.quit();
    });
    program.start(Installed("bin/ferrodesk"), {});
    loop.exec();

    const bool running = program.state() == QProcess::Running;
    program.kill();
    program.waitForFinished(-1);
    const std::string output = program.readAllStandardError().toStdString();
    EXPECT_FALSE(gaveUp) << "the language file never appeared\n" << output;
    EXPECT_TRUE(running) << "the program ended at start-up: " << program.errorString().toStdString() << "\n"
                         << output;
    const QByteArray installed = ReadAll(Installed("share/ferrodesk/FERRODESK.ini"));
    ASSERT_FALSE(installed.isEmpty());
    EXPECT_TRUE(ReadAll(copied) == installed) << "the settings folder holds no copy of the installed file";
}
