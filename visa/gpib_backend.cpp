/*
 * Implements the libgpib backend. The constructor dlopens the library, resolves its functions into
 * a GpibApi and reads the boards from the configuration file that library uses. resources() probes
 * each board's addresses with ibln, and open() turns a resource name into an ibdev descriptor
 * wrapped in a GpibConnection. Each connection holds its own copy of the GpibApi, so it calls the
 * library without going back to the backend. The ibcnt and iberr values are read through api.count
 * and api.error right after each call. Where the library exports only globals, the helpers below
 * read them through pointers shared by the whole process.
 */
#include "visa/gpib_backend.h"
#include "visa/text.h"
#include "visa/trace.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>

#include <dlfcn.h>

namespace visa {

namespace {

// Fall-backs when the library exports only the global variables.
int* g_ibcnt = nullptr;
long* g_ibcntl = nullptr;
int* g_iberr = nullptr;
// Prefers the long ibcntl over the int ibcnt and gives 0 when neither was found; the constructor
// installs this only when at least one of them exists.
long globalCount() {
    return g_ibcntl ? *g_ibcntl : (g_ibcnt ? *g_ibcnt : 0);
}
int globalError() {
    return g_iberr ? *g_iberr : 0;
}
// Set when the library has ThreadIbcnt but not ThreadIbcntl; threadCountFromInt widens its int
// result to the long that GpibApi::count returns.
int (*g_threadCountInt)() = nullptr;
long threadCountFromInt() {
    return g_threadCountInt ? g_threadCountInt() : 0;
}

// Accepts one to three decimal digits with a value up to max, so "007" is 7 but "0007" and "+7"
// fail; value is left untouched on failure.
bool parseSmall(std::string_view text, int max, int& value) {
    if (text.empty() || text.size() > 3)
        return false;
    int v = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        v = v * 10 + (c - '0');
    }
    if (v > max)
        return false;
    value = v;
    return true;
}

// Owns one ibdev descriptor, which ibonl(ud, 0) takes offline on destruction. m_timeoutCode tracks
// the ibtmo code, so appliedTimeout can report the step without asking the board.
class GpibConnection : public Connection {
public:
    GpibConnection(const GpibApi& api, int ud, int board, int timeoutCode)
        : m_api(api), m_ud(ud), m_board(board), m_timeoutCode(timeoutCode) {}
    ~GpibConnection() override { m_api.ibonl(m_ud, 0); }

    ViStatus write(const ViByte* buf, std::size_t count, std::size_t& written) override {
        written = 0;
        if (count == 0)
            return VI_SUCCESS; // ibwrt would only address the bus and report nothing sound
        const int sta = m_api.ibwrt(m_ud, buf, static_cast<long>(count));
        // Counted before the error check, because a failed or timed-out write may still have moved
        // some bytes.
        written = transferred(sta, count);
        if (sta & GpibBackend::kErr)
            return failure(sta);
        return VI_SUCCESS;
    }

    ViStatus read(ViByte* buf, std::size_t count, std::size_t& got) override {
        got = 0;
        // A zero-byte read can never see END, so it reports a full buffer without calling ibrd.
        if (count == 0)
            return VI_SUCCESS_MAX_CNT;
        const int sta = m_api.ibrd(m_ud, buf, static_cast<long>(count));
        got = transferred(sta, count);
        if (sta & GpibBackend::kErr)
            return failure(sta);
        if (sta & GpibBackend::kEnd)
            return VI_SUCCESS;
        // Without END only a full buffer ends a read; a shorter one is a broken transfer.
        return got == count ? VI_SUCCESS_MAX_CNT : VI_ERROR_IO;
    }

    ViStatus clear() override {
        const int sta = m_api.ibclr(m_ud);
        if (sta & GpibBackend::kErr)
            return failure(sta);
        return VI_SUCCESS;
    }

    void setTimeout(ViUInt32 milliseconds) override {
        const int code = GpibBackend::timeoutCode(milliseconds);
        // If ibtmo fails, the old code stays recorded, so appliedTimeout keeps reporting the step
        // really in force.
        if (!(m_api.ibtmo(m_ud, code) & GpibBackend::kErr))
            m_timeoutCode = code;
    }
    // The step the board applies, which may be longer than asked.
    ViUInt32 appliedTimeout(ViUInt32) override { return GpibBackend::timeoutMilliseconds(m_timeoutCode); }
    ViUInt16 interfaceType() const override { return VI_INTF_GPIB; }
    ViUInt16 interfaceNumber() const override { return static_cast<ViUInt16>(m_board); }

private:
    // The bytes the last call moved: ibcnt, except after an operating-system error (EDVR),
    // where ibcnt holds errno.
    std::size_t transferred(int sta, std::size_t count) const {
        if ((sta & GpibBackend::kErr) && m_api.error() == GpibBackend::kEdvr)
            return 0;
        const long n = m_api.count();
        // A negative count reads as 0 and one above count is capped, so written and got never
        // exceed the caller's buffer size.
        if (n < 0)
            return 0;
        return static_cast<std::size_t>(n) > count ? count : static_cast<std::size_t>(n);
    }

    // TIMO in ibsta is the time-out, whatever iberr tells of where it struck (EABO while
    // transferring, EBUS while addressing); an abort without TIMO is no time-out.
    ViStatus failure(int sta) const {
        if (sta & GpibBackend::kTimo)
            return VI_ERROR_TMO;
        switch (m_api.error()) {
        case GpibBackend::kEnol:
            return VI_ERROR_NLISTENERS;
        case GpibBackend::kEdvr: {
            // Under EDVR the errno comes from ibcnt. ENODEV, ENXIO and ESHUTDOWN are reported as a
            // lost connection, and any other errno as an I/O error.
            const long error = m_api.count();
            return error == ENODEV || error == ENXIO || error == ESHUTDOWN ? VI_ERROR_CONN_LOST : VI_ERROR_IO;
        }
        default:
            return VI_ERROR_IO;
        }
    }

    GpibApi m_api;
    int m_ud;
    int m_board;
    int m_timeoutCode; // the ibtmo code in force
};

// The path of the loaded library that holds `symbol`; empty when the loader cannot tell.
std::string libraryFileOf(void* symbol) {
    Dl_info info{};
    // A null symbol or a failed dladdr gives the empty string; configurationFile then reads no
    // bytes from it and falls back to /etc/gpib.conf unless IB_CONFIG is set.
    if (!symbol || !::dladdr(symbol, &info) || !info.dli_fname)
        return {};
    return info.dli_fname;
}

// The words of a configuration text: names and numbers, '{', '}' and '=' each alone; comments
// and quoted strings are left out.
std::vector<std::string_view> configWords(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (text.substr(i, 2) == "/*") {
            const std::size_t end = text.find("*/", i + 2);
            // An unterminated comment or quote swallows the rest of the text.
            i = end == std::string_view::npos ? text.size() : end + 2;
        } else if (c == '"') {
            const std::size_t end = text.find('"', i + 1);
            // A quoted value vanishes whole, so a setting with a string value leaves its name and
            // '=' with no word after them, and setting() then rejects it.
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else if (c == '{' || c == '}' || c == '=') {
            words.push_back(text.substr(i, 1));
            ++i;
        } else {
            const std::size_t start = i;
            // A word runs until whitespace, a punctuation word, a quote or a comment opener, so
            // "minor=0" splits into minor, = and 0.
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '{' &&
                   text[i] != '}' && text[i] != '=' && text[i] != '"' && text.substr(i, 2) != "/*")
                ++i;
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

// A number of the configuration file, as libgpib's lexer takes it: a word of decimal digits, or
// 0x and hexadecimal digits, whose value is what strtol with base 0 makes of it (a leading 0 is
// octal: "010" is 8, and "09" is 0, strtol stopping at the 9).
bool configNumber(std::string_view word, int max, int& value) {
    const auto all = [](std::string_view text, int (*is)(int)) {
        return !text.empty() && std::all_of(text.begin(), text.end(),
                                            [is](char c) { return is(static_cast<unsigned char>(c)); });
    };
    // The hexadecimal form needs at least one digit after 0x; "0x" alone or "12ab" passes neither
    // test and is not a number.
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X') &&
                     all(word.substr(2), std::isxdigit);
    if (!hex && !all(word, std::isdigit))
        return false;
    const std::string text(word);
    errno = 0;
    // strtol runs on a std::string copy because a string_view need not end in NUL. errno catches
    // an overflow of long, and v > max rejects what the caller cannot take; no sign is accepted,
    // so v is never negative.
    const long v = std::strtol(text.c_str(), nullptr, 0);
    if (errno != 0 || v > max)
        return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

GpibBackend::GpibBackend(const std::vector<std::string>& libraryNames) {
    for (const auto& name : libraryNames) {
        // RTLD_NOW binds every undefined symbol at load, so the open fails here if any cannot be
        // bound; RTLD_LOCAL keeps the library's symbols out of lookups made for other libraries.
        void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            continue;
        GpibApi api;
        api.ibdev = reinterpret_cast<decltype(api.ibdev)>(::dlsym(handle, "ibdev"));
        api.ibonl = reinterpret_cast<decltype(api.ibonl)>(::dlsym(handle, "ibonl"));
        api.ibwrt = reinterpret_cast<decltype(api.ibwrt)>(::dlsym(handle, "ibwrt"));
        api.ibrd = reinterpret_cast<decltype(api.ibrd)>(::dlsym(handle, "ibrd"));
        api.ibclr = reinterpret_cast<decltype(api.ibclr)>(::dlsym(handle, "ibclr"));
        api.ibtmo = reinterpret_cast<decltype(api.ibtmo)>(::dlsym(handle, "ibtmo"));
        api.ibln = reinterpret_cast<decltype(api.ibln)>(::dlsym(handle, "ibln"));
        api.iblines = reinterpret_cast<decltype(api.iblines)>(::dlsym(handle, "iblines"));
        // linux-gpib keeps ibcnt and iberr per thread behind ThreadIbcntl / ThreadIberr; older
        // releases only export the globals.
        if (void* f = ::dlsym(handle, "ThreadIbcntl")) {
            api.count = reinterpret_cast<long (*)()>(f);
        } else if (void* g = ::dlsym(handle, "ThreadIbcnt")) {
            g_threadCountInt = reinterpret_cast<int (*)()>(g);
            api.count = threadCountFromInt;
        } else {
            // Last resort: the process-wide globals, whose pointers are shared with every
            // GpibBackend. When neither exists, count stays unset and the api is incomplete.
            g_ibcntl = static_cast<long*>(::dlsym(handle, "ibcntl"));
            g_ibcnt = static_cast<int*>(::dlsym(handle, "ibcnt"));
            if (g_ibcntl || g_ibcnt)
                api.count = globalCount;
        }
        if (void* f = ::dlsym(handle, "ThreadIberr")) {
            api.error = reinterpret_cast<int (*)()>(f);
        } else {
            g_iberr = static_cast<int*>(::dlsym(handle, "iberr"));
            if (g_iberr)
                api.error = globalError;
        }
        // A library missing any function is closed and the next name is tried. When none is
        // complete, m_api stays empty, available() is false, and the backend lists and opens
        // nothing.
        if (api.complete()) {
            m_library = handle;
            m_api = api;
            // The configuration path is searched in the file that holds ibdev, which is the
            // library actually loaded.
            readConfiguration(configurationFile(libraryFileOf(reinterpret_cast<void*>(api.ibdev))));
            return;
        }
        ::dlclose(handle);
    }
}

GpibBackend::GpibBackend(const GpibApi& api, std::vector<GpibBoard> boards)
    : m_api(api), m_boards(std::move(boards)) {}

GpibBackend::GpibBackend(const GpibApi& api, const std::string& configFile) : m_api(api) {
    readConfiguration(configFile);
}

void GpibBackend::readConfiguration(const std::string& configFile) {
    std::ifstream in(configFile);
    if (!in) {
        notice(-1, "cannot read the GPIB configuration file " + configFile +
                       ", which libgpib reads; no GPIB instrument is listed");
        return;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    m_boards = configuredBoards(text);
    // An empty list leaves resources() nothing to probe; notice under board -1 prints this only
    // once per backend.
    if (m_boards.empty())
        notice(-1, "no GPIB board is configured in " + configFile + "; no GPIB instrument is listed");
}

std::string GpibBackend::configurationFile(const std::string& libraryFile) {
    // libgpib takes $IB_CONFIG whenever it is set.
    if (const char* path = std::getenv("IB_CONFIG"))
        return path;
    // Its own default is a string constant of the library: "<sysconfdir>/gpib.conf".
    std::ifstream in(libraryFile, std::ios::binary);
    // The library file is read whole as raw bytes; an unreadable path gives no bytes, so the loop
    // finds nothing.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    constexpr std::string_view kEnding("/gpib.conf\0", 11);
    // Each hit of "/gpib.conf" plus NUL is widened back to the NUL before it: in
    // "...\0/usr/local/etc/gpib.conf\0..." the path is /usr/local/etc/gpib.conf, with the trailing
    // NUL cut off. A candidate that is not absolute, or that holds a space or control byte, is
    // skipped, and the search resumes one byte further.
    for (std::size_t end = bytes.find(kEnding); end != std::string::npos;
         end = bytes.find(kEnding, end + 1)) {
        const std::size_t before = bytes.rfind('\0', end);
        const std::size_t start = before == std::string::npos ? 0 : before + 1;
        const std::string path = bytes.substr(start, end + kEnding.size() - 1 - start);
        if (path.size() > 1 && path[0] == '/' && std::all_of(path.begin(), path.end(), [](char c) {
                return std::isgraph(static_cast<unsigned char>(c)) != 0;
            }))
            return path;
    }
    return "/etc/gpib.conf";
}

GpibBackend::~GpibBackend() {
    // The library stays loaded: connections made through it may outlive the backend.
    (void)m_library;
}

namespace {

// The time-out steps of ibtmo, codes 1 (T10us) to 17 (T1000s), in microseconds; code 0 (TNONE)
// is no time-out.
constexpr std::uint64_t kTimeoutSteps[] = {10,       30,       100,       300,       1000,      3000,
                                           10000,    30000,    100000,    300000,    1000000,   3000000,
                                           10000000, 30000000, 100000000, 300000000, 1000000000};
constexpr int kLongestTimeoutCode = 17;

} // namespace

int GpibBackend::timeoutCode(ViUInt32 milliseconds) {
    if (milliseconds == VI_TMO_INFINITE)
        return 0; // TNONE
    // Widened to 64 bits before multiplying, since a large ViUInt32 times 1000 would overflow 32
    // bits.
    const std::uint64_t micros = std::uint64_t{milliseconds} * 1000;
    // Example: 2000 ms is 2000000 µs; the first step not shorter is 3000000 µs, code 12, read back
    // as 3000 ms.
    for (int code = 1; code <= kLongestTimeoutCode; ++code)
        if (kTimeoutSteps[code - 1] >= micros)
            return code;
    return 0; // longer than the longest step: none, rather than a shorter one
}

ViUInt32 GpibBackend::timeoutMilliseconds(int code) {
    // Code 0 and every code outside 1 to 17 read back as infinite.
    if (code < 1 || code > kLongestTimeoutCode)
        return VI_TMO_INFINITE;
    return static_cast<ViUInt32>(kTimeoutSteps[code - 1] / 1000);
}

bool GpibBackend::parseResourceName(std::string_view resource, int& board, int& pad, int& sad) {
    const std::vector<std::string_view> parts = splitResourceName(resource);
    if (parts.size() != 3 && parts.size() != 4)
        return false;
    if (!equalsIgnoreCase(parts.back(), "INSTR") || parts[0].size() < 4 ||
        !equalsIgnoreCase(parts[0].substr(0, 4), "GPIB"))
        return false;
    // The defaults are board 0 when nothing follows "GPIB" and sad -1 for no secondary address.
    // Ranges are board 0..15, pad 0..30 and sad 0..31, and the outputs are written only when every
    // part parses.
    int b = 0, p = 0, s = -1;
    if (parts[0].size() > 4 && !parseSmall(parts[0].substr(4), 15, b))
        return false;
    if (!parseSmall(parts[1], 30, p))
        return false;
    if (parts.size() == 4 && !parseSmall(parts[2], 31, s))
        return false;
    board = b;
    pad = p;
    sad = s;
    return true;
}

std::vector<GpibBoard> GpibBackend::configuredBoards(std::string_view configText) {
    const std::vector<std::string_view> words = configWords(configText);
    std::vector<GpibBoard> boards;
    // The value of "<name> = <number>" at word j, when it stands there.
    const auto setting = [&](std::size_t j, std::string_view name, int max, int& value) {
        // Needs the name, '=' and a number in three consecutive words; the j + 2 check keeps the
        // lookahead inside words.
        return words[j] == name && j + 2 < words.size() && words[j + 1] == "=" &&
               configNumber(words[j + 2], max, value);
    };
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] != "interface" || words[i + 1] != "{")
            continue;
        int index = -1, pad = 0;
        std::size_t j = i + 2;
        for (; j < words.size() && words[j] != "}"; ++j) {
            int value = 0;
            // Only the first minor in a section counts, while a later pad overrides an earlier
            // one.
            if (index < 0 && setting(j, "minor", kMaxBoards - 1, value))
                index = value;
            else if (setting(j, "pad", 30, value))
                pad = value;
        }
        // A section without a valid minor is dropped, and a later section with an index already
        // seen is ignored, the first keeping its pad. Example: "interface { minor = 0 } interface
        // { minor = 1 pad = 0x10 }" gives boards {0, 0} and {1, 16}.
        if (index >= 0 &&
            std::none_of(boards.begin(), boards.end(), [&](const GpibBoard& b) { return b.index == index; }))
            boards.push_back({index, pad});
        // Resuming at the closing brace skips the section's words; when no brace closes it, j is
        // words.size() and the scan ends.
        i = j;
    }
    std::sort(boards.begin(), boards.end(),
              [](const GpibBoard& a, const GpibBoard& b) { return a.index < b.index; });
    return boards;
}

void GpibBackend::notice(int board, const std::string& text) {
    // insert reports whether the key is new, so a repeated call for the same key prints nothing.
    if (m_noticed.insert(board).second)
        trace::notice("find", board < 0 ? "GPIB" : "GPIB" + std::to_string(board), text);
}

std::vector<std::string> GpibBackend::resources() {
    std::vector<std::string> names;
    if (!available())
        return names;
    for (const GpibBoard& b : m_boards) {
        const int board = b.index;
        const std::string boardName = "GPIB" + std::to_string(board);
        short lines = 0;
        // The board index serves as the descriptor for iblines, as it does for ibln below; a
        // failure skips only this board.
        if (m_api.iblines(board, &lines) & kErr) {
            notice(board, boardName + " does not answer (iberr " + std::to_string(m_api.error()) +
                              "); its instruments are not listed");
            continue;
        }
        if (!(lines & kValidNdac)) {
            notice(board, boardName +
                              ": its driver cannot report the NDAC bus line, so listeners cannot be found; "
                              "its instruments are not listed");
            continue;
        }
        // Address 0 is never probed, and addresses run up to 30, the highest primary address that
        // parseResourceName accepts.
        for (int pad = 1; pad <= 30; ++pad) {
            if (pad == b.pad)
                continue; // the board itself, which ibln addresses as the talker
            short found = 0;
            // Probed without a secondary address, so a listed name never carries one; a nonzero
            // found means a listener answered at pad.
            if (m_api.ibln(board, pad, 0 /* NO_SAD */, &found) & kErr)
                continue; // this address could not be tested; the others may
            if (found)
                names.push_back(boardName + "::" + std::to_string(pad) + "::INSTR");
        }
    }
    return names;
}

std::unique_ptr<Connection> GpibBackend::open(const std::string& resource, ViStatus& status) {
    // Preset to not-found, so every early null return, an ibdev failure included, reports
    // VI_ERROR_RSRC_NFOUND.
    status = VI_ERROR_RSRC_NFOUND;
    int board = 0, pad = 0, sad = -1;
    if (!available() || !parseResourceName(resource, board, pad, sad))
        return nullptr;
    // New descriptors start at code 12 (3000 ms), the 2000 ms default rounded up, until the
    // session calls setTimeout.
    const int timeout = timeoutCode(2000);
    // No secondary address is passed to ibdev as 0, and secondary address s as 0x60 + s; eot 1
    // asks for EOI on the last byte written.
    const int ud = m_api.ibdev(board, pad, sad < 0 ? 0 : 0x60 + sad, timeout, 1, 0);
    if (ud < 0)
        return nullptr;
    status = VI_SUCCESS;
    return std::make_unique<GpibConnection>(m_api, ud, board, timeout);
}

} // namespace visa
