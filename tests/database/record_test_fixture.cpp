/*
 * Supports the database tests with a temporary folder that removes itself and whose path holds no
 * "DB", and a fixture that saves the current directory in SetUp and returns to it in TearDown. A
 * case and the process it starts for a part of its work exchange one argument: what the part does
 * and its folder, joined by a newline. Small file helpers read bytes, copy fixtures as writable
 * files and test for existence.
 */
#include "tests/database/record_test_fixture.h"

#include "tests/support/case_process.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace recordtest {

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    // TMPDIR is used only when it is set, not empty and free of "DB"; otherwise the folder goes
    // under /tmp.
    std::string root = base && *base && std::string(base).find("DB") == std::string::npos ? base : "/tmp";
    for (;;) {
        std::string pattern = root + "/ferrodesk-records-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        // mkdtemp replaces the six X's in place, so it needs this writable, NUL-terminated copy.
        // On failure m_path stays empty and the destructor removes nothing.
        if (!mkdtemp(buffer.data())) {
            ADD_FAILURE() << "mkdtemp failed";
            return;
        }
        // The canonical form resolves links, so the "DB" check sees the real path of the folder.
        std::string made = std::filesystem::canonical(buffer.data()).string();
        if (made.find("DB") == std::string::npos) {
            m_path = made;
            return;
        }
        // The folder is still empty, so remove deletes it, and the loop tries again with a new
        // random name.
        std::filesystem::remove(made); // the random part happened to spell "DB"
    }
}

TempFolder::~TempFolder() {
    if (!m_path.empty()) {
        std::error_code ignored;
        // The error_code form keeps the destructor from throwing; a folder that cannot be removed
        // is left behind silently.
        std::filesystem::remove_all(m_path, ignored);
    }
}

std::string TempFolder::makeFolder(const std::string& relative) const {
    const std::string folder = m_path + "/" + relative;
    // Folders that already exist are accepted; a failure to create one throws
    // std::filesystem::filesystem_error.
    std::filesystem::create_directories(folder);
    return folder;
}

void RecordTest::SetUp() {
    // Taken before the test body runs, so a test that changes directory does not affect the tests
    // after it.
    m_savedDirectory = currentDirectory();
}

void RecordTest::TearDown() {
    if (chdir(m_savedDirectory.c_str()) != 0)
        ADD_FAILURE() << "could not restore the current directory " << m_savedDirectory;
}

std::string casePartArgument(const std::string& what, const std::string& folder) {
    // For example, casePartArgument("write", "/tmp/x") gives "write\n/tmp/x", which casePart
    // splits again at its first newline.
    return what + "\n" + folder;
}

std::optional<CasePart> casePart() {
    const std::optional<std::string> argument = testsupport::CaseProcessArgument();
    if (!argument)
        return std::nullopt;
    const std::size_t line = argument->find('\n');
    // An argument with no newline is taken whole as `what`, with an empty folder.
    if (line == std::string::npos)
        return CasePart{*argument, {}};
    return CasePart{argument->substr(0, line), argument->substr(line + 1)};
}

std::string currentDirectory() {
    std::error_code error;
    // On error current_path yields an empty path, so the result is "" and nothing is thrown.
    return std::filesystem::current_path(error).string();
}

std::string readFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // Binary mode keeps the bytes as they are; a file that cannot be opened yields an empty
    // string.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void copyFile(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    // The fixtures may be read-only in the source tree; the copies are ordinary files.
    std::filesystem::permissions(to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

bool exists(const std::string& path) {
    struct stat info;
    // True for anything stat can reach, folders as well as files.
    return stat(path.c_str(), &info) == 0;
}

} // namespace recordtest
