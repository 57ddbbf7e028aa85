// Profile strings: the ini format read and written with the rules of the classic profile-string
// calls. Section and key names are matched without regard to case; keys and values are trimmed
// of blanks and tabs; a value in matching single or double quotes loses the quotes; the first
// occurrence of a section or key wins; lines starting with ';' are comments. Files are UTF-8
// (a leading byte-order mark is skipped). Values are plain text: a comma is part of the value.
#pragma once

#include <QString>
#include <cstddef>

namespace fw {

// The value of `key` in `section` of the file at `path`, or `fallback` when the file, the section
// or the key is missing. The value is cut at a character boundary so that it fits into `maxBytes`
// bytes of UTF-8 (a read buffer of maxBytes + 1 with its terminator).
QString GetProfileString(const QString& path, const QString& section, const QString& key,
                         const QString& fallback, size_t maxBytes = 4095);

// Sets `key` in `section` to `value`: replaces the first entry of the key in place, or adds it
// at the end of the section, or adds the section at the end of the file; creates the file when
// it is missing. Everything else in the file is kept as it was. Returns false when the file
// cannot be written.
bool WriteProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value);

} // namespace fw
