// The one way the program talks to an instrument: write a command, read its reply. Every dialog's
// QueryInstrument is a thin wrapper over QueryInstrument below that states its own rules (which
// commands it refuses, how much of a reply it reads, what it strips from the text).
#pragma once

#include "visa/visa.h"

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace core {

// Time-outs of an instrument session: every exchange after discovery, and the collection of a
// reading that was requested one tick ahead.
constexpr ViUInt32 kNormalTimeoutMs = 20000;
constexpr ViUInt32 kCollectionTimeoutMs = 1000;
// One read takes at most this many bytes.
constexpr std::size_t kReplyChunkBytes = 1024;
// A reply read whole stops growing here; what the instrument sends beyond it is read and dropped.
constexpr std::size_t kLongestReplyBytes = 1024 * 1024;
// The command buffer of the query routines: 99 bytes and the terminator.
constexpr std::size_t kCommandBytes = 99;

enum class ReadMode {
    // One read of at most kReplyChunkBytes; whatever the instrument sends beyond it stays unread.
    OneRead,
    // One read of at most kReplyChunkBytes; the rest of a longer reply is read and dropped, so no
    // later exchange takes it for its own reply.
    OneReadDropRest,
    // Reads while a read fills its buffer (VI_SUCCESS_MAX_CNT), up to the rules' longest reply;
    // the rest of a longer reply is read and dropped.
    WholeReply,
};

struct ReplyRules {
    ReadMode mode = ReadMode::OneRead;
    bool removeQuotes = false;    // every '"' goes
    bool removeLineFeeds = false; // every '\n' goes
    bool trimRight = true;        // trailing white space goes
    // WholeReply keeps at most this many bytes; the rest of a longer reply is read and dropped.
    std::size_t longestReply = kLongestReplyBytes;
};

struct QueryRules : ReplyRules {
    // A command holding this text anywhere (case-sensitive) is not sent and gives an empty reply.
    const char* refused = nullptr;
    // A longer command is cut to this many bytes, at a character boundary (0: never cut).
    std::size_t commandBytes = kCommandBytes;
};

struct Reply {
    // VI_SUCCESS for a whole reply; the status of the read (or of the write, when that failed)
    // otherwise. A command that is not a query has the write's status.
    ViStatus status = VI_SUCCESS;
    bool sent = false;   // the command was written
    bool read = false;   // a reply was read
    std::string command; // the bytes written
    // The bytes received, up to the first NUL (the reply is a text), before any stripping.
    std::string bytes;
    ViUInt32 lastCount = 0; // bytes delivered by the last read
    QString text;           // the reply after the rules' stripping

    bool ok() const { return status == VI_SUCCESS; }
};

// True when a command asks for a reply: its first '?' follows at least one character.
bool IsQuery(std::string_view command);

// Writes the bytes as they are: nothing is added, nothing in them is interpreted.
ViStatus WriteBytes(ViSession vi, std::string_view bytes, ViUInt32* written = nullptr);

// Reads one reply by the rules.
Reply ReadReply(ViSession vi, const ReplyRules& rules);

// Writes `command` (cut as the rules say) and, when it is a query, reads the reply.
Reply QueryInstrument(ViSession vi, const QString& command, const QueryRules& rules);

// The text of reply bytes by the rules (exposed for the places that read a reply themselves).
QString ReplyText(std::string_view bytes, const ReplyRules& rules);

} // namespace core
