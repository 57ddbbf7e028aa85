#pragma once
// GPIB instruments through linux-gpib's libgpib, loaded with dlopen when the program starts to
// use VISA; when the library is not installed there are simply no GPIB resources. Resources are
// "GPIB<board>::<address>::INSTR" for every primary address 1..30 that answers as a listener
// (ibln) on boards 0 to 3. A session is an ibdev descriptor: ibwrt sends with EOI on the last
// byte, ibrd ends at EOI (END in ibsta) or a full buffer, ibtmo takes the session's time-out
// (rounded up to the library's steps), viClear is ibclr.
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
    long (*count)() = nullptr; // ibcntl of the calling thread
    int (*error)() = nullptr;  // iberr of the calling thread
    bool complete() const {
        return ibdev && ibonl && ibwrt && ibrd && ibclr && ibtmo && ibln && count && error;
    }
};

class GpibBackend : public Backend {
public:
    // Loads the first library of the list that opens and has every function.
    explicit GpibBackend(const std::vector<std::string>& libraryNames = {"libgpib.so.0", "libgpib.so"});
    explicit GpibBackend(const GpibApi& api);
    ~GpibBackend() override;

    bool available() const { return m_api.complete(); }
    const char* name() const override { return "gpib"; }
    std::vector<std::string> resources() override;
    std::unique_ptr<Connection> open(const std::string& resource, ViStatus& status) override;

    // ibsta bits and iberr codes used.
    static constexpr int kErr = 0x8000;
    static constexpr int kTimo = 0x4000;
    static constexpr int kEnd = 0x2000;
    static constexpr int kEnol = 2; // no listeners
    static constexpr int kEabo = 6; // I/O aborted (time-out)
    // The ibtmo code for a time-out in milliseconds: the smallest step not shorter (0 = none).
    static int timeoutCode(ViUInt32 milliseconds);
    // Parses "GPIB<board>::<pad>[::<sad>]::INSTR".
    static bool parseResourceName(std::string_view resource, int& board, int& pad, int& sad);

private:
    void* m_library = nullptr;
    GpibApi m_api;
};

} // namespace visa
