/*
 * Reruns the current case in a CaseProcess, as user 65534 when root. It reads the process's
 * reports to end of file, waits, and turns the exit status into this case's pass, skip or failure.
 */
#include "tests/support/unprivileged.h"

#include "tests/support/case_process.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

bool RerunAsNormalUserWhenRoot() {
    if (::geteuid() != 0)
        return false;
    RunCaseAsNormalUser("");
    return true;
}

std::optional<std::string> RunCaseAsNormalUser(const std::string& argument) {
    const bool root = ::geteuid() == 0;
    CaseProcess process(argument, root ? CaseProcess::User::Unprivileged : CaseProcess::User::Same);
    const std::string as = root ? "run as user 65534" : "run in a process of its own";
    if (!process.Error().empty()) {
        ADD_FAILURE() << "the case could not be " << as << ": " << process.Error();
        return std::nullopt;
    }
    std::string reports;
    char buffer[4096];
    // Reads until end of file. A read cut by a signal is retried; any other error stops the
    // reading.
    for (ssize_t got; (got = ::read(process.ReportFd(), buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            reports.append(buffer, static_cast<std::size_t>(got));
        else if (errno != EINTR)
            break;
    }
    const int status = process.Wait();
    // A signal death or kNoStatus gives code -1, which fails the case.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 0)
        return reports;
    const std::string what = as + ": " + CaseProcess::Describe(status);
    // GTEST_SKIP returns from its enclosing function, so it sits in a lambda and this function
    // still returns nullopt.
    if (code == CaseProcess::kTempUnreachable || code == CaseProcess::kTreeUnreachable)
        [&] { GTEST_SKIP() << what; }();
    else if (code == CaseProcess::kSkipped)
        [&] { GTEST_SKIP() << what << " (its output is above)"; }();
    else
        ADD_FAILURE() << what << " (its output is above)";
    return std::nullopt;
}

} // namespace testsupport
