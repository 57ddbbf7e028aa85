/*
 * Runs the current gtest case again in a child process of the same test program. The constructor
 * builds the child's arguments, which select only the running case, and its environment, which
 * drops GTEST_*, TMPDIR and the marker variable and then adds a fresh TMPDIR and the marker
 * carrying the argument. It then forks, and ExecCase connects the report pipe, can switch to the
 * unprivileged user, and executes /proc/self/exe. In the child, CaseProcessArgument sees the
 * marker and TestProgramExitStatus turns the gtest result into the statuses that Describe names.
 * The parent reads m_report, reaps the child with Wait or Kill, and the destructor kills any child
 * that has not been reaped.
 */
#include "tests/support/case_process.h"

#include <QFile>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

// The environment variable that marks a case process and carries its argument.
constexpr char kArgumentVariable[] = "FERRODESK_TEST_CASE_PROCESS";
// User and group ids for an unprivileged run; the constructor hands the temporary folder to this
// pair before the fork.
constexpr uid_t kUnprivilegedUser = 65534;
constexpr gid_t kUnprivilegedGroup = 65534;

// Exit statuses of a case process besides a test program's 0 and 1.
constexpr int kNotOneCase = 78;
// These codes stay apart from the 0 and 1 that a test program returns, so the parent can tell
// setup failures from test results.
constexpr int kSetupFailed = 120;
constexpr int kRootKept = 123;
constexpr int kExecFailed = 124;

// Describe searches this table by exit code; a code that is not listed is printed as a bare
// number.
constexpr std::pair<int, const char*> kStatusMeanings[] = {
    {0, "the case passed"},
    {1, "the case failed"},
    {CaseProcess::kSkipped, "the case was skipped"},
    {kNotOneCase, "the filter did not select exactly one case"},
    {kSetupFailed, "the report descriptor or the parent-death signal could not be set"},
    {CaseProcess::kTempUnreachable, "the unprivileged user cannot reach the temporary folder"},
    {CaseProcess::kTreeUnreachable, "the unprivileged user cannot reach the source tree"},
    {kRootKept, "root could not be given up"},
    {kExecFailed, "the test program could not be started again"},
};

// What the new process needs between its fork and its exec, all made before the fork.
struct Start {
    // The write end of a pipe opened with O_CLOEXEC, so the child needs an explicit step to keep
    // it across exec.
    int reportWrite;
    bool unprivileged;
    // Compared with getppid after prctl, so a parent that died before the death signal was armed
    // still ends the child.
    pid_t parent;
    const char* temp;
    const char* tree;
    // Points into vectors that the constructor owns, built before the fork so the child does not
    // allocate.
    char* const* argv;
    char* const* envp;
};

// The new process between fork and exec: async-signal-safe calls only. Credentials are changed by
// the system calls themselves, which act on this thread, the only one a forked process has.
[[noreturn]] void ExecCase(const Start& s) {
    // When the write end already has the number kCaseReportFd, dup2 would change nothing and
    // close-on-exec would stay set, so the flag is cleared with fcntl. Otherwise dup2 makes a copy
    // without the flag.
    if (s.reportWrite != kCaseReportFd ? ::dup2(s.reportWrite, kCaseReportFd) < 0
                                       : ::fcntl(kCaseReportFd, F_SETFD, 0) != 0)
        ::_exit(kSetupFailed);
    // Groups are cleared and the gid is set while the process is still root; changing the uid
    // first would take away the right to change them.
    if (s.unprivileged &&
        (::syscall(SYS_setgroups, 0, nullptr) != 0 ||
         ::syscall(SYS_setresgid, kUnprivilegedGroup, kUnprivilegedGroup, kUnprivilegedGroup) != 0 ||
         ::syscall(SYS_setresuid, kUnprivilegedUser, kUnprivilegedUser, kUnprivilegedUser) != 0))
        ::_exit(kRootKept);
    // Set after the change of user, which clears it: the process ends with the test that made it.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != s.parent)
        ::_exit(kSetupFailed);
    // access checks against the real uid, which is now the unprivileged user; the temporary folder
    // needs write and search permission.
    if (s.unprivileged && ::access(s.temp, W_OK | X_OK) != 0)
        ::_exit(CaseProcess::kTempUnreachable);
    if (s.unprivileged && ::access(s.tree, R_OK | X_OK) != 0)
        ::_exit(CaseProcess::kTreeUnreachable);
    ::execve("/proc/self/exe", s.argv, s.envp);
    ::_exit(kExecFailed);
}

// Pointers to the texts, ending in a null pointer, as execve takes them.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    // Holds pointers into the strings, so texts must outlive the result and must not be resized;
    // it is non-const because execve takes char*.
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

// Has a value only inside a case process, and that value may be an empty string.
std::optional<std::string> CaseProcessArgument() {
    const char* argument = std::getenv(kArgumentVariable);
    if (!argument)
        return std::nullopt;
    return std::string(argument);
}

// Meant to be main's return value; outside a case process the RunAllTests result passes through
// unchanged.
int TestProgramExitStatus(int runAllTestsResult) {
    if (!CaseProcessArgument())
        return runAllTestsResult;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    // A filter that selects no case or several cases would make a pass mean nothing.
    if (unit.test_to_run_count() != 1)
        return kNotOneCase;
    if (runAllTestsResult != 0 || unit.failed_test_count() != 0)
        return 1;
    return unit.skipped_test_count() != 0 ? CaseProcess::kSkipped : 0;
}

CaseProcess::CaseProcess(const std::string& argument, User user) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info) {
        m_error = "no test case is running";
        return;
    }
    // A case process may not start another one, which stops recursion through the inherited
    // marker.
    if (CaseProcessArgument()) {
        m_error = "a case process starts no other";
        return;
    }
    const bool unprivileged = user == User::Unprivileged;
    const QByteArray temp = QFile::encodeName(m_temp.Path());
    if (unprivileged && ::chown(temp.constData(), kUnprivilegedUser, kUnprivilegedGroup) != 0) {
        m_error = std::string("the temporary folder could not be given to the user: ") + std::strerror(errno);
        return;
    }

    // Disabled cases are also run, so a disabled case can still start itself.
    std::vector<std::string> args = {
        "/proc/self/exe",
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name(),
        "--gtest_also_run_disabled_tests",
    };
    // The parent's environment, but for what would make the new process run other cases or write
    // the parent's result files (GTEST_*), its temporary folder and the mark of a case process.
    std::vector<std::string> env;
    // rfind(prefix, 0) == 0 is a starts-with test; an entry matching any of the three prefixes is
    // dropped.
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("GTEST_", 0) != 0 && text.rfind("TMPDIR=", 0) != 0 &&
            text.rfind(std::string(kArgumentVariable) + "=", 0) != 0)
            env.push_back(text);
    }
    // Added after the filtering, so the child ends up with exactly one TMPDIR and one marker.
    env.push_back("TMPDIR=" + temp.toStdString());
    env.push_back(std::string(kArgumentVariable) + "=" + argument);
    const std::vector<char*> argv = Pointers(args);
    const std::vector<char*> envp = Pointers(env);

    int fds[2];
    // O_CLOEXEC keeps both ends out of the exec'd program; the child keeps only its dup2 copy.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_error = std::string("pipe2: ") + std::strerror(errno);
        return;
    }
    const Start start{.reportWrite = fds[1],
                      .unprivileged = unprivileged,
                      .parent = ::getpid(),
                      .temp = temp.constData(),
                      .tree = FERRODESK_SOURCE_DIR,
                      .argv = argv.data(),
                      .envp = envp.data()};
    m_pid = ::fork();
    if (m_pid == 0)
        ExecCase(start);
    ::close(fds[1]);
    // The write end was closed just above, so reads reach end of file once the child closes its
    // copy. m_report is stored even when fork fails, so the destructor closes it.
    m_report = fds[0];
    if (m_pid < 0)
        m_error = std::string("fork: ") + std::strerror(errno);
}

CaseProcess::~CaseProcess() {
    if (m_pid > 0)
        Kill();
    if (m_report >= 0)
        ::close(m_report);
}

// Returns the raw wait status for the W* macros or Describe. m_pid becomes -1 after any waitpid,
// so a second call reports that the child was already waited for, while a non-empty m_error means
// it never started.
int CaseProcess::Wait() {
    if (m_pid <= 0) {
        ADD_FAILURE() << "the case process cannot be waited for: "
                      << (m_error.empty() ? "it was waited for already" : "it was not started: " + m_error);
        return kNoStatus;
    }
    int status = 0;
    pid_t ended;
    while ((ended = ::waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) {
    }
    // errno is saved before ADD_FAILURE can change it.
    const int error = errno;
    m_pid = -1;
    if (ended < 0) {
        ADD_FAILURE() << "the case process could not be waited for: waitpid: " << std::strerror(error);
        return kNoStatus;
    }
    return status;
}

// SIGKILL cannot be caught, so the following Wait does not hang on a child that keeps running.
int CaseProcess::Kill() {
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
    return Wait();
}

// kNoStatus is checked first because it is not a real wait status; a signal is checked before the
// exit code because WEXITSTATUS has meaning only for a normal exit.
std::string CaseProcess::Describe(int status) {
    if (status == kNoStatus)
        return "no wait status: the process could not be started or waited for (the failure above says why)";
    if (WIFSIGNALED(status))
        return std::string("ended by signal ") + std::to_string(WTERMSIG(status)) + " (" +
               ::strsignal(WTERMSIG(status)) + ")";
    const int code = WEXITSTATUS(status);
    for (const auto& [value, meaning] : kStatusMeanings) {
        if (value == code)
            return "exit status " + std::to_string(code) + ": " + meaning;
    }
    return "exit status " + std::to_string(code);
}

} // namespace testsupport
