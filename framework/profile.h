// Profile strings: the ini format read and written with the rules of the classic profile-string
// calls. Section and key names are matched without regard to case; keys and values are trimmed
// of blanks and tabs; a value in matching single or double quotes loses the quotes; the first
// occurrence of a section or key wins; lines starting with ';' are comments. Lines end at CR LF,
// LF or a lone CR. Files are UTF-8 (a leading byte-order mark is skipped); bytes that are not
// UTF-8 read as U+FFFD. Values are plain text: a comma is part of the value.
//
// A file is read and indexed once and kept until it changes on disk (its size, modification or
// change time to the nanosecond, or its inode), so a lookup does not read the file again.
#pragma once

#include <QString>
#include <cstddef>

namespace fw {

// The value of `key` in `section` of the file at `path`, or `fallback` when the file, the section
// or the key is missing. The value is cut at a character boundary so that it fits into `maxBytes`
// bytes of UTF-8 (a read buffer of maxBytes + 1 with its terminator).
QString GetProfileString(const QString& path, const QString& section, const QString& key,
                         const QString& fallback, size_t maxBytes = 4095);

// Sets `key` in `section` to `value`: replaces the bytes of the value of the key's first entry,
// or adds the entry after the last line of the section, or adds the section at the end of the
// file; creates the file when it is missing. Every other byte of the file stays as it was (text
// in other encodings, line ends); added lines take the line end of the file. A value that is
// already there is not written again. Returns false when the file cannot be written.
bool WriteProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value);

// For tests: how many times a profile file has been read and indexed since the program started.
std::size_t ProfileParseCount();

} // namespace fw
