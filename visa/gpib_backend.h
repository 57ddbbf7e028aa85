#pragma once
// GPIB instruments through linux-gpib's libgpib, loaded with dlopen when the program starts to
// use VISA; when the library is not installed there are simply no GPIB resources.
//
// Listing: resources are "GPIB<board>::<address>::INSTR" for every primary address 1..30 but the
// board's own that answers as a listener (ibln) on the boards the library's configuration file
// names in its interface sections. That file is the one libgpib reads: $IB_CONFIG when set, else
// the path compiled into the library (its sysconfdir's gpib.conf), which is read from the library
// file itself. Numbers in it are read as libgpib's lexer reads them, with strtol base 0: "0x10"
// is 16 and "010" is 8. A file that cannot be read or names no board is said once on standard
// error and on the trace, with its path. ibln finds a listener by the NDAC bus line, so a board
// is first asked for its line status (iblines): a board that does not answer, or whose driver
// cannot report NDAC, is not searched, and this is said once on standard error and on the
// trace. An address whose test fails is skipped, the search goes on.
//
// A session is an ibdev descriptor: ibwrt sends with EOI on the last byte (nothing is sent for
// an empty message), ibrd ends at EOI (END in ibsta) or a full buffer, ibtmo takes the
// session's time-out rounded up to the library's steps (none above T1000s, the longest), and
// the time-out read back is that step; viClear is ibclr. A failed call is
// a time-out when ibsta has TIMO, whatever iberr says; else ENOL is no listener, EDVR the
// operating-system error held in ibcnt (a lost device for ENODEV), the rest an I/O error.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "visa/backend.h"

namespace visa {

// The libgpib functions used, resolved from the library (or given by a test).
struct GpibApi {
    int (*ibdev)(int board, int pad, int sad, int tmo, int eot, int eos) = nullptr;
    int (*ibonl)(int ud, int online) = nullptr;
    int (*ibwrt)(int ud, const void* buf, long count) = nullptr;
    int (*ibrd)(int ud, void* buf, long count) = nullptr;
    int (*ibclr)(int ud) = nullptr;
    int (*ibtmo)(int ud, int tmo) = nullptr;
    int (*ibln)(int ud, int pad, int sad, short* found) = nullptr;
    int (*iblines)(int ud, short* lineStatus) = nullptr;
    long (*count)() = nullptr; // ibcntl of the calling thread
    int (*error)() = nullptr;  // iberr of the calling thread
    bool complete() const {
        return ibdev && ibonl && ibwrt && ibrd && ibclr && ibtmo && ibln && iblines && count && error;
    }
};

// A board of the configuration file: its index ("minor") and its own primary address ("pad", 0
// when the file gives none), which the listener search leaves out.
struct GpibBoard {
    int index = 0;
    int pad = 0;
    bool operator==(const GpibBoard&) const = default;
};

class GpibBackend : public Backend {
public:
    // Loads the first library of the list that opens and has every function, and reads the
    // boards from its configuration file.
    explicit GpibBackend(const std::vector<std::string>& libraryNames = {"libgpib.so.0", "libgpib.so"});
    // Over the given functions, listing the given boards.
    GpibBackend(const GpibApi& api, std::vector<GpibBoard> boards);
    // Over the given functions, listing the boards of a configuration file.
    GpibBackend(const GpibApi& api, const std::string& configFile);
    ~GpibBackend() override;

    bool available() const { return m_api.complete(); }
    const char* name() const override { return "gpib"; }
    std::vector<std::string> resources() override;
    std::unique_ptr<Connection> open(const std::string& resource, ViStatus& status) override;

    // ibsta bits, iberr codes and iblines bits used.
    static constexpr int kErr = 0x8000;
    static constexpr int kTimo = 0x4000;
    static constexpr int kEnd = 0x2000;
    static constexpr int kEdvr = 0;  // operating-system error, errno in ibcnt
    static constexpr int kEnol = 2;  // no listeners
    static constexpr int kEabo = 6;  // I/O aborted
    static constexpr int kEbus = 14; // bus error while addressing
    static constexpr int kValidNdac = 0x02;
    static constexpr int kMaxBoards = 16;
    // The ibtmo code for a time-out in milliseconds: the smallest step not shorter, T10us to
    // T1000s; 0 (TNONE, no time-out) for VI_TMO_INFINITE and for more than 1000 s.
    static int timeoutCode(ViUInt32 milliseconds);
    // The time-out of an ibtmo code in whole milliseconds (steps under 1 ms are 0),
    // VI_TMO_INFINITE for TNONE.
    static ViUInt32 timeoutMilliseconds(int code);
    // Parses "GPIB<board>::<pad>[::<sad>]::INSTR".
    static bool parseResourceName(std::string_view resource, int& board, int& pad, int& sad);
    // The boards ("minor = N", 0 to 15, with "pad = N", 0 to 30) of the interface sections of a
    // linux-gpib configuration file's text, by ascending index.
    static std::vector<GpibBoard> configuredBoards(std::string_view configText);
    // The configuration file the library at `libraryFile` reads: $IB_CONFIG when set, else the
    // path compiled into it (the first absolute path ending in "/gpib.conf" among its strings),
    // else /etc/gpib.conf.
    static std::string configurationFile(const std::string& libraryFile);

private:
    void readConfiguration(const std::string& configFile);
    // Says once per board (-1: the configuration), on standard error and on the trace, why it
    // is not searched.
    void notice(int board, const std::string& text);

    void* m_library = nullptr;
    GpibApi m_api;
    std::vector<GpibBoard> m_boards;
    std::set<int> m_noticed;
};

} // namespace visa
