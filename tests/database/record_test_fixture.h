// Helpers of the database tests: temporary folders, the process's current directory kept and
// restored, file contents and the Jet fixtures.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace recordtest {

// The genuine Jet files (see their README).
inline const std::string kJetFixtures = FERRODESK_FIXTURES_DIR "/jet";

inline std::uint64_t bitsOf(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

// A new empty folder under the system's temporary folder, removed with everything in it. Its path
// never contains "DB", so the folder rule sees only what a test puts below it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + relative; creates the folders of the relative path.
    std::string makeFolder(const std::string& relative) const;
    std::string file(const std::string& relative) const { return m_path + "/" + relative; }

private:
    std::string m_path;
};

// A test fixture with a temporary folder and the current directory restored after each test.
class RecordTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TempFolder m_temp;
    std::string m_savedDirectory;
};

// What a case hands a process it starts for a part of its work (a CaseProcess: the test program
// started anew on that case alone): what the part is to do, then, on a line of its own, the folder
// the case works in.
struct CasePart {
    std::string what;
    std::string folder;
};
std::string casePartArgument(const std::string& what, const std::string& folder);
// In a process started for a part of a case: that part. In the case's own process: none.
std::optional<CasePart> casePart();

std::string currentDirectory();
std::string readFileBytes(const std::string& path);
void copyFile(const std::string& from, const std::string& to);
bool exists(const std::string& path);

} // namespace recordtest
