#include "tests/support/unprivileged.h"

#include "tests/support/case_process.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

bool RerunAsNormalUserWhenRoot() {
    if (::geteuid() != 0)
        return false;
    CaseProcess process("", CaseProcess::User::Unprivileged);
    if (!process.Error().empty()) {
        ADD_FAILURE() << "the case could not be run as user 65534: " << process.Error();
        return true;
    }
    const int status = process.Wait();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 0)
        return true;
    const std::string what = "run as user 65534: " + CaseProcess::Describe(status);
    if (code == CaseProcess::kTempUnreachable || code == CaseProcess::kTreeUnreachable)
        [&] { GTEST_SKIP() << what; }();
    else if (code == CaseProcess::kSkipped)
        [&] { GTEST_SKIP() << what << " (its output is above)"; }();
    else
        ADD_FAILURE() << what << " (its output is above)";
    return true;
}

const std::string kUnreachableWithoutRoot = "the folder cannot be reached without root";

std::string RunUnprivileged(const std::string& folder, const std::function<std::string()>& check) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        ::close(pipeFds[0]);
        constexpr uid_t kNobody = 65534;
        std::string report;
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            report = "root could not be given up";
        else if (::access(folder.c_str(), R_OK | X_OK) != 0)
            report = kUnreachableWithoutRoot;
        else
            report = check();
        const ssize_t written = ::write(pipeFds[1], report.data(), report.size());
        (void)written;
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report += "the child process did not end normally";
    return report;
}

} // namespace testsupport
