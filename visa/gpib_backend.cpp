#include "visa/gpib_backend.h"
#include "visa/text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

namespace visa {

namespace {

// Fall-backs when the library exports only the global variables.
int* g_ibcnt = nullptr;
long* g_ibcntl = nullptr;
int* g_iberr = nullptr;
long globalCount() {
    return g_ibcntl ? *g_ibcntl : (g_ibcnt ? *g_ibcnt : 0);
}
int globalError() {
    return g_iberr ? *g_iberr : 0;
}
int (*g_threadCountInt)() = nullptr;
long threadCountFromInt() {
    return g_threadCountInt ? g_threadCountInt() : 0;
}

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

class GpibConnection : public Connection {
public:
    GpibConnection(const GpibApi& api, int ud, int board) : m_api(api), m_ud(ud), m_board(board) {}
    ~GpibConnection() override { m_api.ibonl(m_ud, 0); }

    ViStatus write(const ViByte* buf, std::size_t count, std::size_t& written) override {
        const int sta = m_api.ibwrt(m_ud, buf, static_cast<long>(count));
        const long n = m_api.count();
        written = n < 0 ? 0 : (static_cast<std::size_t>(n) > count ? count : static_cast<std::size_t>(n));
        if (sta & GpibBackend::kErr)
            return failure();
        return VI_SUCCESS;
    }

    ViStatus read(ViByte* buf, std::size_t count, std::size_t& got) override {
        got = 0;
        if (count == 0)
            return VI_SUCCESS_MAX_CNT;
        const int sta = m_api.ibrd(m_ud, buf, static_cast<long>(count));
        const long n = m_api.count();
        got = n < 0 ? 0 : (static_cast<std::size_t>(n) > count ? count : static_cast<std::size_t>(n));
        if (sta & GpibBackend::kErr)
            return failure();
        if (sta & GpibBackend::kEnd)
            return VI_SUCCESS;
        return got == count ? VI_SUCCESS_MAX_CNT : VI_SUCCESS;
    }

    ViStatus clear() override {
        if (m_api.ibclr(m_ud) & GpibBackend::kErr)
            return failure();
        return VI_SUCCESS;
    }

    void setTimeout(ViUInt32 milliseconds) override {
        m_api.ibtmo(m_ud, GpibBackend::timeoutCode(milliseconds));
    }
    ViUInt16 interfaceType() const override { return VI_INTF_GPIB; }
    ViUInt16 interfaceNumber() const override { return static_cast<ViUInt16>(m_board); }

private:
    ViStatus failure() const {
        switch (m_api.error()) {
        case GpibBackend::kEabo:
            return VI_ERROR_TMO;
        case GpibBackend::kEnol:
            return VI_ERROR_NLISTENERS;
        default:
            return VI_ERROR_IO;
        }
    }

    GpibApi m_api;
    int m_ud;
    int m_board;
};

} // namespace

GpibBackend::GpibBackend(const std::vector<std::string>& libraryNames) {
    for (const auto& name : libraryNames) {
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
        // linux-gpib keeps ibcnt and iberr per thread behind ThreadIbcntl / ThreadIberr; older
        // releases only export the globals.
        if (void* f = ::dlsym(handle, "ThreadIbcntl")) {
            api.count = reinterpret_cast<long (*)()>(f);
        } else if (void* g = ::dlsym(handle, "ThreadIbcnt")) {
            g_threadCountInt = reinterpret_cast<int (*)()>(g);
            api.count = threadCountFromInt;
        } else {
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
        if (api.complete()) {
            m_library = handle;
            m_api = api;
            return;
        }
        ::dlclose(handle);
    }
}

GpibBackend::GpibBackend(const GpibApi& api) : m_api(api) {}

GpibBackend::~GpibBackend() {
    // The library stays loaded: connections made through it may outlive the backend.
    (void)m_library;
}

int GpibBackend::timeoutCode(ViUInt32 milliseconds) {
    if (milliseconds == VI_TMO_INFINITE)
        return 0; // TNONE
    // T10us .. T1000s, codes 1 .. 17, in microseconds.
    static const double steps[] = {1e1, 3e1, 1e2, 3e2, 1e3, 3e3, 1e4, 3e4, 1e5,
                                   3e5, 1e6, 3e6, 1e7, 3e7, 1e8, 3e8, 1e9};
    const double micros = static_cast<double>(milliseconds) * 1000.0;
    for (int i = 0; i < 17; ++i)
        if (steps[i] >= micros)
            return i + 1;
    return 17;
}

bool GpibBackend::parseResourceName(std::string_view resource, int& board, int& pad, int& sad) {
    const std::vector<std::string_view> parts = splitResourceName(resource);
    if (parts.size() != 3 && parts.size() != 4)
        return false;
    if (!equalsIgnoreCase(parts.back(), "INSTR") || parts[0].size() < 4 ||
        !equalsIgnoreCase(parts[0].substr(0, 4), "GPIB"))
        return false;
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

std::vector<std::string> GpibBackend::resources() {
    std::vector<std::string> names;
    if (!available())
        return names;
    for (int board = 0; board < 4; ++board) {
        for (int pad = 1; pad <= 30; ++pad) {
            short found = 0;
            const int sta = m_api.ibln(board, pad, 0 /* NO_SAD */, &found);
            if (sta & kErr)
                break; // board absent or offline
            if (found)
                names.push_back("GPIB" + std::to_string(board) + "::" + std::to_string(pad) + "::INSTR");
        }
    }
    return names;
}

std::unique_ptr<Connection> GpibBackend::open(const std::string& resource, ViStatus& status) {
    status = VI_ERROR_RSRC_NFOUND;
    int board = 0, pad = 0, sad = -1;
    if (!available() || !parseResourceName(resource, board, pad, sad))
        return nullptr;
    const int ud = m_api.ibdev(board, pad, sad < 0 ? 0 : 0x60 + sad, timeoutCode(2000), 1, 0);
    if (ud < 0)
        return nullptr;
    status = VI_SUCCESS;
    return std::make_unique<GpibConnection>(m_api, ud, board);
}

} // namespace visa
