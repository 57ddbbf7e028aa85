#include "framework/text.h"

namespace fw {

std::string CutUtf8(const std::string& utf8, size_t maxBytes) {
    if (utf8.size() <= maxBytes)
        return utf8;
    size_t n = maxBytes;
    // Step back over continuation bytes (10xxxxxx) so that the cut lands before a lead byte.
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
        --n;
    return utf8.substr(0, n);
}

QString CutToBytes(const QString& text, size_t maxBytes) {
    QByteArray bytes = text.toUtf8();
    if (static_cast<size_t>(bytes.size()) <= maxBytes)
        return text;
    return QString::fromStdString(CutUtf8(bytes.toStdString(), maxBytes));
}

} // namespace fw
