// A new record in a folder on a read-only file system is refused as a folder that cannot be
// written. A read-only file system refuses root as well as any user, so the case holds for both.
//
// The test program runs itself again, with this case alone, in a user and mount namespace of its
// own (unshare), where the test's folder is bound onto itself read-only: the mount is seen by
// nothing outside that process. Where no such namespace can be made (user namespaces switched off,
// a chroot), the case is skipped.
#include "database/record_database.h"
#include "database/record_files.h"
#include "tests/database/record_test_fixture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace read_only_mount_tests {

// Names, in the test program run inside the namespace, the folder that lies on the read-only mount.
constexpr char kFolderVariable[] = "FERRODESK_TEST_READ_ONLY_MOUNT";
// The namespace's shell: binds folder $1 onto itself read-only, prints $2, and runs the rest of its
// arguments as a program.
constexpr char kMountThenRun[] = R"(mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" "$1" || exit 1
echo "$2"
shift 2
exec "$@"
)";
// What that shell prints once the mount is in place.
constexpr char kMounted[] = "read-only mount in place";

struct Finished {
    int status = -1; // as waitpid gives it; -1 when the program could not be started
    std::string output;
};

// Runs `argv` with `variable` added to the environment and collects what it writes to its output
// and error streams. The child runs nothing of this process: it is a new program from the start.
Finished RunProgram(const std::vector<std::string>& argv, const std::string& variable) {
    Finished finished;
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return finished;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned == 0) {
        char buffer[4096];
        ssize_t got;
        while ((got = read(out[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0)
                finished.output.append(buffer, static_cast<std::size_t>(got));
        while (waitpid(child, &finished.status, 0) < 0 && errno == EINTR) {
        }
    } else {
        finished.output = std::string("could not start ") + args[0] + ": " + std::strerror(spawned);
    }
    close(out[0]);
    return finished;
}

// Inside the namespace: what creating a record in `folder` gives, in both layouts.
void ExpectNewRecordsRefused(const std::string& folder) {
    // As root too: only the file system can refuse this.
    const std::string probe = folder + "/probe";
    const int made = open(probe.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const int refusal = errno;
    ASSERT_LT(made, 0) << "the folder can be written";
    ASSERT_EQ(refusal, EROFS) << std::strerror(refusal);

    const std::string path = recorddb::recordFilePath(folder, 4);
    for (recorddb::RecordLayout layout : {recorddb::RecordLayout::Capture, recorddb::RecordLayout::Logging}) {
        SCOPED_TRACE(layout == recorddb::RecordLayout::Capture ? "capture" : "logging");
        recorddb::Result<recorddb::RecordDatabase> db =
            layout == recorddb::RecordLayout::Capture
                ? recorddb::RecordDatabase::create(path, layout, recorddb::Access::Exclusive)
                : recorddb::RecordDatabase::openOrCreate(path, layout, recorddb::Access::Exclusive);
        ASSERT_FALSE(db) << "created";
        EXPECT_EQ(db.code(), recorddb::ErrorCode::FolderNotWritable);
        EXPECT_EQ(db.message(), "The record folder \"" + folder + "\" cannot be written, so record file \"" +
                                    path + "\" could not be created.");
    }
}

TEST(ReadOnlyMount, ANewRecordIsRefusedAsAFolderThatCannotBeWritten) {
    if (const char* folder = std::getenv(kFolderVariable)) {
        ExpectNewRecordsRefused(folder);
        return;
    }
    recordtest::TempFolder temp;
    const std::string folder = temp.makeFolder("records");
    std::error_code error;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    ASSERT_FALSE(error) << error.message();
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const Finished run = RunProgram({"unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                                     kMountThenRun, "sh", folder, kMounted, program, filter},
                                    std::string(kFolderVariable) + "=" + folder);
    if (run.output.find(kMounted) == std::string::npos)
        GTEST_SKIP() << "no read-only mount in a namespace of its own here: " << run.output;
    EXPECT_EQ(run.status, 0) << run.output; // a normal end with status 0
    // A filter that matched no case would end well too.
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "something was left in the folder";
}

} // namespace read_only_mount_tests
