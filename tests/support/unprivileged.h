// Runs a check the way a normal user meets it. Root writes into any folder whatever its permission
// bits, so a test of a read-only folder run as root runs as the unprivileged user 65534.
#pragma once

#include <optional>
#include <string>

namespace testsupport {

// Run as root, runs the current case again as user 65534 in a process of its own (a CaseProcess:
// the test program started anew on this case alone, the user given up before anything of it
// runs), makes that run's end this case's (failed, skipped, passed) and returns true: the caller
// then returns. Run as any other user, returns false and the case goes on here as it is.
bool RerunAsNormalUserWhenRoot();

// Runs the current case again in a process of its own started with `argument` (which it reads
// with CaseProcessArgument()), as user 65534 when this process is root and as this process's user
// otherwise, and returns what that process wrote to kCaseReportFd once it has passed. When it did
// not pass, its end is made this case's (failed, or skipped where user 65534 cannot reach the
// test's folders) and the result is none: the caller then returns. For a case of which only a
// part runs as that user, beside files this process made.
std::optional<std::string> RunCaseAsNormalUser(const std::string& argument);

} // namespace testsupport
