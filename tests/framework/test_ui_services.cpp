// The file opener of the real services, run against a stand-in "xdg-open" on a PATH of the test's
// own: what it reports for each way the opener ends, and that the path reaches it untouched.
#include "framework/ui_services.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace fw {
void PrintTo(OpenResult result, std::ostream* os) {
    switch (result) {
    case OpenResult::Opened:
        *os << "Opened";
        return;
    case OpenResult::NotStarted:
        *os << "NotStarted";
        return;
    case OpenResult::Failed:
        *os << "Failed";
        return;
    }
    *os << "OpenResult " << static_cast<int>(result);
}
} // namespace fw

namespace {

using fw::OpenResult;

// PATH set to one folder for the scope.
class PathScope {
public:
    explicit PathScope(const QString& folder) : m_had(std::getenv("PATH") != nullptr) {
        if (m_had)
            m_previous = std::getenv("PATH");
        setenv("PATH", folder.toLocal8Bit().constData(), 1);
    }
    ~PathScope() {
        if (m_had)
            setenv("PATH", m_previous.c_str(), 1);
        else
            unsetenv("PATH");
    }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

private:
    bool m_had;
    std::string m_previous;
};

// Writes `folder`/xdg-open: a script that records its arguments in `record` (their count, then
// each on a line) and then runs `body`. `shell` is its interpreter.
void WriteOpener(const QString& folder, const QString& record, const QString& body, bool executable = true,
                 const QString& shell = "/bin/sh") {
    QFile file(folder + "/xdg-open");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QString("#!%1\nprintf '%s\\n' \"$#\" \"$@\" > '%2'\n%3\n").arg(shell, record, body).toUtf8());
    file.close();
    QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        mode |= QFile::ExeOwner;
    ASSERT_TRUE(file.setPermissions(mode));
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// Runs the event loop until `process` has ended (or could not start). The bound only keeps a
// broken opener from hanging the test; false when it was reached.
bool WaitForEnd(QProcess* process) {
    QEventLoop loop;
    bool ended = false;
    const auto end = [&] {
        ended = true;
        loop.quit();
    };
    QObject::connect(process, &QProcess::finished, &loop, end);
    QObject::connect(process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    return ended;
}

TEST(DesktopOpener, ReportsHowTheOpenerEnded) {
    TempFolder bin, files;
    PathScope path(bin.Path());
    CurrentFolder current(files.Path());
    const QString record = files.File("arguments");
    // A name a shell would act on: it must reach the opener as one argument, as it stands.
    const QString target = files.File("Scan 2024 $(touch ran) `touch ran`; 'q' \"x\" *.xlsx");
    enum Opener { Script, NotExecutable, BadInterpreter, None };
    struct Case {
        const char* what;
        Opener opener;
        const char* body;
        OpenResult expected;
        bool ran; // the opener ran, and recorded its arguments
    } cases[] = {
        {"exit 0", Script, "exit 0", OpenResult::Opened, true},
        {"exit 3: no program for the file", Script, "exit 3", OpenResult::Failed, true},
        {"exit 4: the program failed", Script, "exit 4", OpenResult::Failed, true},
        {"killed", Script, "kill -9 $$", OpenResult::Failed, true},
        {"no opener on the path", None, "", OpenResult::NotStarted, false},
        {"an opener that is not executable", NotExecutable, "exit 0", OpenResult::NotStarted, false},
        {"an opener that cannot be run", BadInterpreter, "exit 0", OpenResult::NotStarted, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(record);
        QFile::remove(bin.File("xdg-open"));
        if (c.opener != None)
            WriteOpener(bin.Path(), record, c.body, c.opener != NotExecutable,
                        c.opener == BadInterpreter ? bin.File("no-such-shell") : "/bin/sh");
        QObject context;
        std::vector<OpenResult> reports;
        QPointer<QProcess> process =
            fw::StartDesktopOpener(&context, target, [&](OpenResult r) { reports.push_back(r); });
        if (process) {
            EXPECT_TRUE(reports.empty()); // nothing is known before it has ended
            ASSERT_TRUE(WaitForEnd(process));
        }
        EXPECT_EQ(reports, std::vector<OpenResult>{c.expected});
        EXPECT_EQ(Contents(record), c.ran ? "1\n" + target.toUtf8() + "\n" : QByteArray("(none)"));
        EXPECT_FALSE(QFile::exists(files.File("ran")));
        // The ended opener deletes itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(process.isNull());
    }
}

// The caller's object went while the opener ran: the outcome goes nowhere.
TEST(DesktopOpener, AnOutcomeAfterTheCallerWentIsDropped) {
    TempFolder bin, files;
    PathScope path(bin.Path());
    WriteOpener(bin.Path(), files.File("arguments"), "exit 3");
    auto context = std::make_unique<QObject>();
    int reports = 0;
    QPointer<QProcess> process =
        fw::StartDesktopOpener(context.get(), files.File("a.xlsx"), [&](OpenResult) { ++reports; });
    ASSERT_TRUE(process);
    context.reset();
    ASSERT_TRUE(WaitForEnd(process));
    EXPECT_EQ(reports, 0);
}

} // namespace
