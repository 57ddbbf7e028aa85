/*
 * Finds and enters the working folder under the current directory, builds the two file paths of
 * each slot, and deletes or inspects a slot's files. Callers get a folder from enterWorkingFolder
 * or workingFolderOfCurrentDirectory, then pass it with a slot number to the path, delete and
 * inspect functions. List entry texts carry the slot number at position 7, which slotFromEntryText
 * reads back.
 */
#include "database/record_files.h"

#include "database/record_database.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace recorddb {
namespace {

// Adds a '/' only when the folder does not already end with one, so "/a/" and "/a" both give
// "/a/name"; an empty folder gives "/name".
std::string joinPath(std::string_view folder, const std::string& name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + name;
}

// The process's current directory, of any length; empty when it cannot be read.
std::string currentDirectory() {
    // Starts at 4096 bytes and doubles the buffer for as long as getcwd reports ERANGE; any other
    // error ends the loop with an empty result.
    std::vector<char> buffer(4096);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()))
            return buffer.data();
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

std::string workingFolderFor(std::string_view currentDir) {
    // The test is a plain substring search, so "/home/xDBy" is kept as it is while "/tmp" becomes
    // "/tmp/DB".
    if (currentDir.find("DB") != std::string_view::npos)
        return std::string(currentDir);
    return joinPath(currentDir, "DB");
}

std::string workingFolderOfCurrentDirectory() {
    const std::string current = currentDirectory();
    return current.empty() ? std::string() : workingFolderFor(current);
}

Result<std::string> enterWorkingFolder() {
    const std::string current = currentDirectory();
    if (current.empty())
        return Error{ErrorCode::FolderNotFound, kFolderNotFoundText};
    std::string folder = workingFolderFor(current);
    // The folder is never created here, so a missing folder fails and leaves the current directory
    // unchanged.
    if (chdir(folder.c_str()) != 0)
        return Error{ErrorCode::FolderNotFound, kFolderNotFoundText};
    return folder;
}

std::string recordFileName(int slot) {
    return "Record " + std::to_string(slot) + ".mdb";
}

std::string dbfileFileName(int slot) {
    return "DBfile_DB" + std::to_string(slot) + ".mdb";
}

std::string recordFilePath(std::string_view folder, int slot) {
    return joinPath(folder, recordFileName(slot));
}

std::string dbfileFilePath(std::string_view folder, int slot) {
    return joinPath(folder, dbfileFileName(slot));
}

bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool isJetFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char header[19] = {};
    // A file shorter than the 19 header bytes, or one that cannot be opened, counts as not Jet.
    if (!file.read(header, sizeof header))
        return false;
    return std::memcmp(header + 4, "Standard Jet DB", 15) == 0;
}

std::string recordListEntry(int slot) {
    return "Record " + std::to_string(slot);
}

std::string recordListEntry(int slot, const DateTime& date) {
    return recordListEntry(slot) + "            ( " + formatRecordDate(date) + " )";
}

std::string recordListEntry(int slot, const DateTime& date, const FunctionNames& functions) {
    return recordListEntry(slot, date) + "  - " + functions.primary + " " + functions.second;
}

int slotFromEntryText(std::string_view text) {
    // The two characters at positions 7 and 8, converted as the C library's atoi converts.
    const std::string_view digits = text.size() > 7 ? text.substr(7, 2) : std::string_view();
    std::size_t i = 0;
    while (i < digits.size() && (digits[i] == ' ' || (digits[i] >= '\t' && digits[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-'))
        negative = digits[i++] == '-';
    int value = 0;
    for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i)
        value = value * 10 + (digits[i] - '0');
    return negative ? -value : value;
}

Status deleteRecordFile(const std::string& path) {
    std::string failure;
    // The database path comes last, so its companions are gone before it is. ENOENT means the file
    // was already missing, and only the first real failure is reported.
    for (const std::string& file : {path + "-wal", path + "-shm", path + "-journal", path}) {
        if (std::remove(file.c_str()) != 0 && errno != ENOENT && failure.empty())
            failure = "\"" + file + "\" could not be deleted: " + std::strerror(errno);
    }
    if (!failure.empty())
        return Error{ErrorCode::Io, failure};
    return {};
}

Status deleteSlot(std::string_view folder, int slot) {
    std::string failure;
    // Each file is tried even when the first fails; the first failure's message is kept and
    // prefixed with the slot.
    for (const std::string& path : {recordFilePath(folder, slot), dbfileFilePath(folder, slot)}) {
        if (Status deleted = deleteRecordFile(path); !deleted && failure.empty())
            failure = deleted.message();
    }
    if (!failure.empty())
        return Error{ErrorCode::Io, "Record " + std::to_string(slot) + ": " + failure};
    return {};
}

RecordFileInfo inspectRecordFile(const std::string& path) {
    RecordFileInfo info;
    info.path = path;
    info.exists = fileExists(path);
    if (!info.exists)
        return info;
    // Each step returns on its first failure with error set, keeping whatever fields were already
    // filled.
    Result<RecordDatabase> db = RecordDatabase::open(path);
    if (!db) {
        info.error = db.error();
        return info;
    }
    Result<std::optional<DateTime>> date = db->readDate();
    if (!date) {
        info.error = date.error();
        return info;
    }
    info.date = *date;
    Result<std::optional<FunctionNames>> functions = db->readFunctions();
    if (!functions) {
        info.error = functions.error();
        return info;
    }
    info.functions = *functions;
    // A failed close still leaves the date and function names that were read.
    if (Status closed = db->close(); !closed)
        info.error = closed.error();
    return info;
}

SlotInfo inspectSlot(std::string_view folder, int slot) {
    SlotInfo info;
    info.slot = slot;
    // The two files are inspected independently, so one may exist or fail while the other does
    // not.
    info.record = inspectRecordFile(recordFilePath(folder, slot));
    info.dbfile = inspectRecordFile(dbfileFilePath(folder, slot));
    return info;
}

} // namespace recorddb
