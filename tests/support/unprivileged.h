// Runs a check the way a normal user meets it. Root writes into any folder whatever its permission
// bits, so a test of a read-only folder run as root runs as the unprivileged user 65534.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// Run as root, runs the current case again as user 65534 in a process of its own (a CaseProcess:
// the test program started anew on this case alone, the user given up before anything of it
// runs), makes that run's end this case's (failed, skipped, passed) and returns true: the caller
// then returns. Run as any other user, returns false and the case goes on here as it is.
bool RerunAsNormalUserWhenRoot();

// What RunUnprivileged reports when the unprivileged user cannot reach `folder` at all (a temporary
// folder below one that is private to root): the test then says so and skips its case.
extern const std::string kUnreachableWithoutRoot;

// Runs `check` in a forked child of this process that gives up root for user 65534 first (run as a
// normal user, the child keeps that user) and returns what it reported, with a note added when the
// child did not end normally; an empty text is a pass. The child runs `check` without an exec, in a
// copy of a process that has threads, where a lock another thread held at the fork stays taken:
// only code that takes no such lock is safe there. A case that runs more goes through
// RerunAsNormalUserWhenRoot.
std::string RunUnprivileged(const std::string& folder, const std::function<std::string()>& check);

} // namespace testsupport
