#pragma once
// GPIB instruments through linux-gpib's libgpib, loaded with dlopen when the program starts to
// use VISA; when the library is not installed there are simply no GPIB resources.
//
// Listing: resources are "GPIB<board>::<address>::INSTR" for every primary address 1..30 that
// answers as a listener (ibln) on the boards the library's configuration file names (its
// interface sections; $IB_CONFIG, else /etc/gpib.conf or /usr/local/etc/gpib.conf; board 0
// when there is none). ibln finds a listener by the NDAC bus line, so a board is first asked
// for its line status (iblines): a board that does not answer, or whose driver cannot report
// NDAC, is not searched, and this is said once on standard error and on the trace. An address
// whose test fails is skipped, the search goes on.
//
// A session is an ibdev descriptor: ibwrt sends with EOI on the last byte (nothing is sent for
// an empty message), ibrd ends at EOI (END in ibsta) or a full buffer, ibtmo takes the
// session's time-out (rounded up to the library's steps), viClear is ibclr. A failed call is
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

class GpibBackend : public Backend {
public:
    // Loads the first library of the list that opens and has every function, and reads the
    // boards from its configuration file.
    explicit GpibBackend(const std::vector<std::string>& libraryNames = {"libgpib.so.0", "libgpib.so"});
    // Over the given functions, listing the given boards.
    GpibBackend(const GpibApi& api, std::vector<int> boards);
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
    // The ibtmo code for a time-out in milliseconds: the smallest step not shorter (0 = none).
    static int timeoutCode(ViUInt32 milliseconds);
    // Parses "GPIB<board>::<pad>[::<sad>]::INSTR".
    static bool parseResourceName(std::string_view resource, int& board, int& pad, int& sad);
    // The board indexes ("minor = N", 0 to 15) of the interface sections of a linux-gpib
    // configuration file's text, ascending.
    static std::vector<int> configuredBoards(std::string_view configText);

private:
    // Says once per board, on standard error and on the trace, why it is not searched.
    void notice(int board, const std::string& text);

    void* m_library = nullptr;
    GpibApi m_api;
    std::vector<int> m_boards;
    std::set<int> m_noticed;
};

} // namespace visa
