// Runs a check the way a normal user meets it. Root writes into any folder whatever its permission
// bits, so a test of a read-only folder run as root runs its check in a forked child that gives up
// root for the unprivileged user 65534 first; run as a normal user, the child keeps that user.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// What RunUnprivileged reports when the unprivileged user cannot reach `folder` at all (a temporary
// folder below one that is private to root): the test then says so and skips its case.
extern const std::string kUnreachableWithoutRoot;

// Runs `check` in a child process as described above and returns what it reported, with a note
// added when the child did not end normally; an empty text is a pass.
std::string RunUnprivileged(const std::string& folder, const std::function<std::string()>& check);

} // namespace testsupport
