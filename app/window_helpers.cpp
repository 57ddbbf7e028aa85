#include "app/window_helpers.h"

#include "core/tables.h"

namespace {

// What a message shows of a text from outside: a function name is far shorter.
constexpr qsizetype kExcerptCharacters = 40;

} // namespace

QString MessageExcerpt(const QString& text) {
    if (text.size() <= kExcerptCharacters)
        return text;
    qsizetype cut = kExcerptCharacters;
    // Never between the two halves of a character outside the basic plane.
    if (text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

bool IsTableFunction(const QString& reply) {
    if (reply == QLatin1String("VOLT") || reply == QLatin1String("CURR"))
        return true;
    return FindFunctionRow(reply) >= 0;
}

bool IsWholeReply(const core::Reply& reply) {
    return reply.ok() && reply.lastCount < core::kReplyChunkBytes;
}

bool IsFunctionReply(const core::Reply& reply) {
    return IsWholeReply(reply) && IsTableFunction(reply.text);
}
