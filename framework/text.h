// Bounded texts: where the program keeps a text in a buffer of a fixed size, the text is cut so
// that it fits, always at a character boundary, never past the buffer.
#pragma once

#include <QString>
#include <string>

namespace fw {

// The longest prefix of `utf8` that fits into `maxBytes` bytes without splitting a character.
std::string CutUtf8(const std::string& utf8, size_t maxBytes);

// `text` cut so that its UTF-8 form fits into `maxBytes` bytes.
QString CutToBytes(const QString& text, size_t maxBytes);

} // namespace fw
