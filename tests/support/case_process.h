// The current test case run again in a process of its own: this test program started anew on that
// case alone (the running program's own file, /proc/self/exe, with a filter that names the case).
// A test program may have threads (Qt starts some), and a forked copy of it may run only
// async-signal-safe calls, since another thread may have held a lock at the fork: between its fork
// and its exec the new process only places its report descriptor and, when asked, gives up root. A
// case that needs a second process of this program (one that is killed, or one that runs as
// another user) starts it here, and tells by CaseProcessArgument() whether it runs in that process.
#pragma once

#include "tests/support/temp_folder.h"

#include <optional>
#include <string>
#include <sys/types.h>

namespace testsupport {

// In a process started by CaseProcess: the argument its case handed it. In any other process: none.
std::optional<std::string> CaseProcessArgument();

// The descriptor a case process writes its reports to; its parent reads them from ReportFd().
constexpr int kCaseReportFd = 3;

// The exit status of the test program: RUN_ALL_TESTS's result, except in a case process, where it
// tells its parent how the one case ended (passed, skipped, failed, or not exactly one case run).
int TestProgramExitStatus(int runAllTestsResult);

class CaseProcess {
public:
    enum class User { Same, Unprivileged };

    // Starts the current case in a new process, as this process's user or as the unprivileged user
    // 65534 (this process being root). The new process gets a temporary folder of its own (TMPDIR),
    // which is removed with this object, so that a killed process leaves nothing behind.
    explicit CaseProcess(const std::string& argument, User user = User::Same);
    ~CaseProcess();
    CaseProcess(const CaseProcess&) = delete;
    CaseProcess& operator=(const CaseProcess&) = delete;

    // Why the process could not be started; empty when it was.
    const std::string& Error() const { return m_error; }
    // The read end of the process's reports (kCaseReportFd there).
    int ReportFd() const { return m_report; }
    // Waits for the process to end; its wait status. When there is no process to wait for (none was
    // started, or it was waited for already) or waitpid fails, the current test fails with the
    // reason, and the status is kNoStatus, which is neither an exit nor a signal.
    int Wait();
    // Kills the process (SIGKILL) and waits for it; its wait status, or kNoStatus as Wait gives it.
    int Kill();
    // What a wait status says, for messages: the exit status or signal, with the meaning of the
    // statuses this support code gives.
    static std::string Describe(int status);

    // What Wait and Kill give when they have no wait status: no process ends with it.
    static constexpr int kNoStatus = -1;
    // The exit statuses of a case process that did not fail.
    static constexpr int kSkipped = 77;
    // The exit statuses of a process that never reached the case as the unprivileged user: the
    // user cannot reach the temporary folder or the source tree.
    static constexpr int kTempUnreachable = 121;
    static constexpr int kTreeUnreachable = 122;

private:
    TempFolder m_temp;
    pid_t m_pid = -1;
    int m_report = -1;
    std::string m_error;
};

} // namespace testsupport
