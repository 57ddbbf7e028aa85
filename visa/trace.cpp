/*
 * Writes the VISA I/O trace. One process-wide state, guarded by its mutex, holds an optional file
 * and an optional sink function, and event builds one timestamped line and hands it to both. The
 * file is taken from FERRODESK_VISA_TRACE on the first call that takes the lock, unless
 * setTraceFile has already chosen one. escape and statusName only format text and touch no state.
 */
#include "visa/trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>

#include "visa/sim_control.h"

namespace visa {

namespace {

struct TraceState {
    bool initialised = false;
    std::FILE* file = nullptr;
    bool fileIsStderr = false;
    std::function<void(const std::string&)> sink;
    std::mutex mutex;
};

TraceState& state() {
    // Allocated once and never deleted, so the state and its mutex stay usable while other static
    // objects are destroyed at exit.
    static TraceState* s = new TraceState; // lives to the end of the program
    return *s;
}

void closeFile(TraceState& s) {
    // Standard error is only borrowed: closing it would end it for the whole program. The fields
    // are reset so that the next openFile starts from nothing.
    if (s.file && !s.fileIsStderr)
        std::fclose(s.file);
    s.file = nullptr;
    s.fileIsStderr = false;
}

void openFile(TraceState& s, const std::string& path) {
    closeFile(s);
    if (path.empty())
        return;
    if (path == "-") {
        s.file = stderr;
        s.fileIsStderr = true;
        return;
    }
    // A failed open leaves the file null, so file tracing stays off; the caller gets only the
    // message on standard error.
    s.file = std::fopen(path.c_str(), "a");
    if (!s.file)
        std::fprintf(stderr, "ferrodesk: cannot open the VISA trace file %s\n", path.c_str());
}

// Called with the lock held; the environment is read at most once per process.
void initialise(TraceState& s) {
    if (s.initialised)
        return;
    s.initialised = true;
    if (const char* path = std::getenv("FERRODESK_VISA_TRACE"); path && *path)
        openFile(s, path);
}

} // namespace

void setTraceFile(const std::string& path) {
    TraceState& s = state();
    std::lock_guard lock(s.mutex);
    // Marking the state initialised here keeps a later first call to enabled or event from
    // replacing the chosen file with the environment's.
    s.initialised = true;
    openFile(s, path);
}

void setTraceSink(std::function<void(const std::string& line)> sink) {
    TraceState& s = state();
    std::lock_guard lock(s.mutex);
    initialise(s);
    s.sink = std::move(sink);
}

namespace trace {

bool enabled() {
    TraceState& s = state();
    std::lock_guard lock(s.mutex);
    initialise(s);
    // True when either output is set, so callers can skip building a line nobody receives.
    return s.file || s.sink;
}

std::string escape(const void* bytes, std::size_t count, std::size_t maxShown) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::string out = "\"";
    // With count 5000 and maxShown 4096, 4096 bytes are escaped and " (+904 bytes not shown)"
    // follows the closing quote.
    const std::size_t shown = count < maxShown ? count : maxShown;
    for (std::size_t i = 0; i < shown; ++i) {
        const unsigned char c = p[i];
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        default:
            // Printable ASCII is copied as it is. Any other byte, such as 0x1B, becomes the four
            // characters \x1B, which fit in hex[8] with the terminator.
            if (c >= 0x20 && c < 0x7F) {
                out += static_cast<char>(c);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            }
        }
    }
    out += '"';
    if (shown < count)
        out += " (+" + std::to_string(count - shown) + " bytes not shown)";
    return out;
}

std::string statusName(ViStatus status) {
    switch (status) {
    case VI_SUCCESS:
        return "VI_SUCCESS";
    case VI_SUCCESS_MAX_CNT:
        return "VI_SUCCESS_MAX_CNT";
    case VI_SUCCESS_TERM_CHAR:
        return "VI_SUCCESS_TERM_CHAR";
    case VI_WARN_NULL_OBJECT:
        return "VI_WARN_NULL_OBJECT";
    case VI_ERROR_SYSTEM_ERROR:
        return "VI_ERROR_SYSTEM_ERROR";
    case VI_ERROR_INV_OBJECT:
        return "VI_ERROR_INV_OBJECT";
    case VI_ERROR_INV_EXPR:
        return "VI_ERROR_INV_EXPR";
    case VI_ERROR_RSRC_NFOUND:
        return "VI_ERROR_RSRC_NFOUND";
    case VI_ERROR_INV_RSRC_NAME:
        return "VI_ERROR_INV_RSRC_NAME";
    case VI_ERROR_INV_ACC_MODE:
        return "VI_ERROR_INV_ACC_MODE";
    case VI_ERROR_TMO:
        return "VI_ERROR_TMO";
    case VI_ERROR_NSUP_ATTR:
        return "VI_ERROR_NSUP_ATTR";
    case VI_ERROR_NSUP_ATTR_STATE:
        return "VI_ERROR_NSUP_ATTR_STATE";
    case VI_ERROR_ATTR_READONLY:
        return "VI_ERROR_ATTR_READONLY";
    case VI_ERROR_NSUP_OPER:
        return "VI_ERROR_NSUP_OPER";
    case VI_ERROR_IO:
        return "VI_ERROR_IO";
    case VI_ERROR_ALLOC:
        return "VI_ERROR_ALLOC";
    case VI_ERROR_NLISTENERS:
        return "VI_ERROR_NLISTENERS";
    case VI_ERROR_USER_BUF:
        return "VI_ERROR_USER_BUF";
    case VI_ERROR_RSRC_BUSY:
        return "VI_ERROR_RSRC_BUSY";
    case VI_ERROR_CONN_LOST:
        return "VI_ERROR_CONN_LOST";
    default: {
        char hex[16];
        // Codes without a name are shown as eight hexadecimal digits of the unsigned value.
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(status));
        return hex;
    }
    }
}

void event(ViObject handle, std::string_view what, std::string_view resource, std::string_view detail) {
    TraceState& s = state();
    std::lock_guard lock(s.mutex);
    initialise(s);
    // Returns before reading the clock when no output is set.
    if (!s.file && !s.sink)
        return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The microseconds within the current second, printed after the seconds as six digits, for
    // example .512034.
    const long micros = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%06ld", micros);

    std::string line = std::string(stamp) + fraction;
    // A handle of 0 leaves out the "#n" field.
    if (handle)
        line += " #" + std::to_string(handle);
    line += ' ';
    line += what;
    if (!resource.empty()) {
        line += ' ';
        line += resource;
    }
    if (!detail.empty()) {
        line += ' ';
        line += detail;
    }
    if (s.file) {
        std::fprintf(s.file, "%s\n", line.c_str());
        // Each line is flushed at once, so the file holds every event written so far even if the
        // program stops abruptly.
        std::fflush(s.file);
    }
    // The sink runs with the trace lock held, so it must not call back into VISA.
    if (s.sink)
        s.sink(line);
}

void notice(std::string_view what, std::string_view resource, const std::string& text) {
    // The text always goes to standard error; event adds it to the trace only when a file or sink
    // is set.
    std::fprintf(stderr, "ferrodesk: %s\n", text.c_str());
    event(VI_NULL, what, resource, text);
}

} // namespace trace

} // namespace visa
