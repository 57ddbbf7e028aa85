// The test support's case process: a process that could not be started or waited for gives no
// status a caller could read as "the case passed", and the test fails with the reason.
#include "tests/support/case_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace test_case_process {

using testsupport::CaseProcess;

// A status that no caller takes for a case that passed, was skipped or was killed.
void ExpectNoStatus(int status) {
    EXPECT_EQ(status, CaseProcess::kNoStatus);
    EXPECT_FALSE(WIFEXITED(status));
    EXPECT_FALSE(WIFSIGNALED(status));
    EXPECT_EQ(CaseProcess::Describe(status).rfind("no wait status", 0), 0u) << CaseProcess::Describe(status);
}

} // namespace test_case_process

// A case process starts no other: that one is never started, and waiting for it, or killing it,
// fails. The refusal is tried in the case process, where it happens.
TEST(CaseProcessWait, AProcessNeverStartedFails) {
    using namespace test_case_process;
    if (testsupport::CaseProcessArgument()) {
        CaseProcess nested("nested");
        ASSERT_EQ(nested.Error(), "a case process starts no other");
        int status = 0;
        EXPECT_NONFATAL_FAILURE(status = nested.Wait(), "it was not started: a case process starts no other");
        ExpectNoStatus(status);
        EXPECT_NONFATAL_FAILURE(status = nested.Kill(), "it was not started: a case process starts no other");
        ExpectNoStatus(status);
        return;
    }
    CaseProcess process("");
    ASSERT_EQ(process.Error(), "");
    const int status = process.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << CaseProcess::Describe(status);
    // Its status is given once: a second wait has no process to wait for.
    int again = 0;
    EXPECT_NONFATAL_FAILURE(again = process.Wait(), "it was waited for already");
    ExpectNoStatus(again);
}

// waitpid fails (ECHILD) when the process was reaped by another wait, or when SIGCHLD is ignored,
// which has the system reap it: the case's own status is lost, and Wait says so.
TEST(CaseProcessWait, AFailedWaitFails) {
    using namespace test_case_process;
    if (testsupport::CaseProcessArgument())
        return;
    const struct {
        const char* name;
        bool ignoreChildren;
    } cases[] = {{"reaped by another wait", false}, {"SIGCHLD ignored", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct sigaction previous = {};
        if (c.ignoreChildren) {
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
        }
        {
            CaseProcess process("");
            ASSERT_EQ(process.Error(), "");
            if (!c.ignoreChildren) {
                // Waits for the process to end and reaps it: this program has no other child.
                siginfo_t info = {};
                ASSERT_EQ(::waitid(P_ALL, 0, &info, WEXITED), 0);
            }
            int status = 0;
            EXPECT_NONFATAL_FAILURE(status = process.Wait(),
                                    std::string("could not be waited for: waitpid: ") +
                                        std::strerror(ECHILD));
            ExpectNoStatus(status);
        }
        if (c.ignoreChildren)
            ASSERT_EQ(::sigaction(SIGCHLD, &previous, nullptr), 0);
    }
}
