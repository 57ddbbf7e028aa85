// The record files on disk: the DB working folder, the two file names of a slot, the texts that
// name a slot in the record lists, reading a slot number back from such a text, the existence test
// and the deletion of a slot.
//
// Paths are '/'-separated std::strings of any length.
#pragma once

#include "database/record_types.h"
#include "database/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace recorddb {

inline constexpr int kFirstSlot = 1;
inline constexpr int kLastSlot = 10;

// The folder rule, as a pure function of a current directory: the directory itself when its path
// contains the two letters "DB" anywhere (case-sensitive), otherwise the directory followed by "/DB".
std::string workingFolderFor(std::string_view currentDirectory);

// Reads the process's current directory, applies the rule and makes the folder the current
// directory, where it stays (so every later computation gives the same folder). The folder is
// never created. Returns the folder, or ErrorCode::FolderNotFound with kFolderNotFoundText when it
// cannot be made current (the caller shows that text with the caption of its operation, for the
// logging start kFolderCheckCaption); the current directory is then unchanged.
Result<std::string> enterWorkingFolder();
// The folder the rule gives for the process's current directory: the one enterWorkingFolder()
// looks for. Empty when the current directory cannot be read.
std::string workingFolderOfCurrentDirectory();

// "Record %d.mdb": the name under which records are created.
std::string recordFileName(int slot);
// "DBfile_DB%d.mdb": a name that is listed, read and deleted but never created.
std::string dbfileFileName(int slot);
// The folder, a '/' and the name.
std::string recordFilePath(std::string_view folder, int slot);
std::string dbfileFilePath(std::string_view folder, int slot);

// The existence test of the record operations: true when the path names something on disk.
bool fileExists(const std::string& path);
// True when the file starts with the Jet magic ("Standard Jet DB" at offset 4): a genuine Access
// file, read through libmdb and never written.
bool isJetFile(const std::string& path);

// The record-list entry texts (twelve blanks before "(", one blank inside each parenthesis, two
// blanks before "-"; the date as formatRecordDate gives it):
//   "Record %d"                             a slot without a file, or without a date row
//   "Record %d            ( %s )"           a slot whose read_date has its row
//   "Record %d            ( %s )  - %s %s"  the record viewer's entry of a "Record" file
std::string recordListEntry(int slot);
std::string recordListEntry(int slot, const DateTime& date);
std::string recordListEntry(int slot, const DateTime& date, const FunctionNames& functions);

// The slot number read back from an entry text: the characters at zero-based positions 7 and 8
// converted as a decimal integer (leading blanks and a sign taken, conversion stops at the first
// character that is not a digit; 0 when there is no number). "Record 3 ..." gives 3, "Record 10 ..." 10.
int slotFromEntryText(std::string_view text);

// Deletes one record file together with the SQLite companions ("-wal", "-shm", "-journal") that
// an interrupted session can leave beside it; the companions go first, so that a journal never
// outlives its database to meet a new file of the same name. A missing file is passed over.
// Fails (ErrorCode::Io) only when a file that exists cannot be removed; the other removals are
// still tried.
Status deleteRecordFile(const std::string& path);

// Deletes slot n: its "Record %d.mdb" file, then its "DBfile_DB%d.mdb" file, each together with the
// SQLite companions ("-wal", "-shm", "-journal") that an interrupted session can leave beside it.
// Both names are always tried; a missing file is passed over. Deleting a Jet file is a file
// operation and is allowed. Fails (ErrorCode::Io) only when a file that exists cannot be removed;
// the other removals are still tried.
Status deleteSlot(std::string_view folder, int slot);

// What a record list needs of one file: whether it exists, its date row and its function row.
// error is set when the file exists but cannot be read (damaged, locked, missing table).
struct RecordFileInfo {
    std::string path;
    bool exists = false;
    std::optional<DateTime> date;           // the first row of read_date; none without a row
    std::optional<FunctionNames> functions; // the first row of read_function; none without a row
    std::optional<Error> error;
};
RecordFileInfo inspectRecordFile(const std::string& path);

// Both files of a slot.
struct SlotInfo {
    int slot = 0;
    RecordFileInfo record; // "Record %d.mdb"
    RecordFileInfo dbfile; // "DBfile_DB%d.mdb"
};
SlotInfo inspectSlot(std::string_view folder, int slot);

} // namespace recorddb
