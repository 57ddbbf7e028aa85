/*
 * Writes commands to an instrument session and reads the replies by rules the caller gives.
 * QueryInstrument cuts and writes the command and, only for a query, reads through ReadReply.
 * ReadReply gathers chunks, keeps the bytes up to the first NUL and strips the text through
 * ReplyText, while DropRest drains what a mode does not keep.
 */
#include "core/instrument_query.h"

#include "framework/text.h"

#include <algorithm>
#include <array>

namespace core {

namespace {

bool IsTrailingSpace(QChar c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Reads and drops the rest of a reply whose start filled a buffer. Bounded, for an instrument
// that never stops talking.
void DropRest(ViSession vi) {
    std::array<char, kReplyChunkBytes> scratch;
    ViUInt32 got = 0;
    // Ends at the first read that does not fill its buffer, or once kLongestReplyBytes are
    // dropped, which is 1024 full reads.
    for (std::size_t dropped = 0; dropped < kLongestReplyBytes; dropped += scratch.size())
        if (viRead(vi, reinterpret_cast<ViBuf>(scratch.data()), scratch.size(), &got) != VI_SUCCESS_MAX_CNT)
            break;
}

} // namespace

bool IsQuery(std::string_view command) {
    const std::size_t question = command.find('?');
    // Only the first '?' counts, and it needs a character before it: "*IDN?" is a query, "?A?" is
    // not.
    return question != std::string_view::npos && question > 0;
}

ViStatus WriteBytes(ViSession vi, std::string_view bytes, ViUInt32* written) {
    ViUInt32 count = 0;
    const ViStatus status =
        viWrite(vi, reinterpret_cast<ViConstBuf>(bytes.data()), static_cast<ViUInt32>(bytes.size()), &count);
    if (written)
        *written = count;
    return status;
}

QString ReplyText(std::string_view bytes, const ReplyRules& rules) {
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (rules.removeQuotes)
        text.remove('"');
    if (rules.removeLineFeeds)
        text.remove('\n');
    if (rules.trimRight) {
        qsizetype size = text.size();
        while (size > 0 && IsTrailingSpace(text[size - 1]))
            --size;
        text.truncate(size);
    }
    return text;
}

Reply ReadReply(ViSession vi, const ReplyRules& rules) {
    Reply reply;
    reply.read = true;
    std::array<char, kReplyChunkBytes> buffer;
    std::string received;
    for (;;) {
        ViUInt32 got = 0;
        reply.status = viRead(vi, reinterpret_cast<ViBuf>(buffer.data()), buffer.size(), &got);
        reply.lastCount = got;
        received.append(buffer.data(), std::min<std::size_t>(got, buffer.size()));
        if (reply.status != VI_SUCCESS_MAX_CNT)
            break;
        if (rules.mode == ReadMode::OneRead)
            break;
        // WholeReply stops once the bytes kept reach longestReply; with the default that is after
        // 1024 full reads.
        if (rules.mode == ReadMode::OneReadDropRest || received.size() >= rules.longestReply) {
            DropRest(vi);
            break;
        }
    }
    // The reply is a text: it ends at its first NUL.
    reply.bytes = received.substr(0, received.find('\0'));
    reply.text = ReplyText(reply.bytes, rules);
    return reply;
}

Reply QueryInstrument(ViSession vi, const QString& command, const QueryRules& rules) {
    Reply reply;
    // A refused command is not written: sent stays false and the default status makes ok() true.
    if (rules.refused && command.contains(QLatin1String(rules.refused)))
        return reply;
    reply.command = command.toStdString();
    // Cut before writing, so the command kept and the IsQuery test match the bytes sent.
    if (rules.commandBytes > 0)
        reply.command = fw::CutUtf8(reply.command, rules.commandBytes);
    reply.status = WriteBytes(vi, reply.command, &reply.lastCount);
    reply.sent = true;
    if (!IsQuery(reply.command))
        return reply;
    // The answer carries the read's status in place of the write's.
    Reply answer = ReadReply(vi, rules);
    answer.command = std::move(reply.command);
    answer.sent = true;
    return answer;
}

} // namespace core
