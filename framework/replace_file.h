// Replacing a file whole: the new content is written beside the file under a temporary name,
// every write, the flush to disk and the close are checked, and only then is the temporary renamed
// over the file. A failed write (a full disk, a file size limit, a read-only folder) leaves the old
// file byte for byte and the temporary removed.
//
// The temporaries are named ".ferrodesk-<pid>-XXXXXX.part". One left behind by a process that was
// killed is removed by the next RemoveStaleTemporaries() over its folder (every export and the
// start-up call it), so no stray file stays beside the user's files.
#pragma once

#include <QString>

#include <cstddef>
#include <string>

namespace fw {

class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Without a successful Commit() the temporary is removed and the destination is untouched.
    ~ReplacingFile();

    // Makes the temporary beside `destination`. A new file gets the permissions the user's umask
    // gives; a file that is replaced keeps its own.
    bool Open(const QString& destination);
    // Appends bytes to the temporary; false once any write has failed (and every later call).
    bool Write(const char* data, std::size_t size);
    bool Write(const std::string& bytes) { return Write(bytes.data(), bytes.size()); }
    // Flushes and closes the temporary, then renames it over the destination. False when any
    // write, the flush, the close or the rename failed; the destination is then unchanged.
    bool Commit();

    // The system's error number of the first step that failed (making the temporary, a write, the
    // flush, the close or the rename); 0 while none has.
    int ErrorNumber() const { return m_errno; }

private:
    int m_fd = -1;
    bool m_failed = false;
    int m_errno = 0;
    QString m_destination;
    QString m_temporary;
};

// A temporary of the pattern above, made empty in `folder`: for writers that must write a file by
// its name (a workbook library) and place it themselves. Empty when it cannot be made.
QString MakeTemporaryIn(const QString& folder);

// Flushes an already written file to disk; false when it cannot be opened or flushed.
bool SyncFile(const QString& path);

// Removes the temporaries of this program in `folder` whose process no longer runs.
void RemoveStaleTemporaries(const QString& folder);

} // namespace fw
