// The VISA calls: handles, resource managers, find lists and sessions over the backends.
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "visa/gpib_backend.h"
#include "visa/sim_control.h"
#include "visa/trace.h"
#include "visa/usbtmc_backend.h"
#include "visa/visa.h"
#include "visa/visa_regex.h"

namespace visa {

namespace {

// Each session starts with this time-out and hands it to its connection at viOpen; a resource
// manager reports it for VI_ATTR_TMO_VALUE, since it holds no time-out of its own.
constexpr ViUInt32 kDefaultTimeout = 2000;

// A single Object type serves all three handle kinds, and findObject checks the kind, so a handle
// passed where another kind is expected is refused as VI_ERROR_INV_OBJECT.
enum class Kind { ResourceManager, Session, FindList };

struct Object {
    Kind kind = Kind::Session;
    // A resource manager's owner stays 0; closeObject uses owner to find what to close along with
    // a manager.
    ViObject owner = 0; // the resource manager of a session or find list
    // Session
    std::string resource;
    // The session owns its connection, and erasing the Object from the registry destroys it.
    std::unique_ptr<Connection> connection;
    ViUInt32 timeout = kDefaultTimeout;
    // Find list
    std::vector<std::string> found;
    // The index of the next string viFindNext hands out; viFindRsrc has already handed out index
    // 0, so a new list starts at 1.
    std::size_t next = 0;
};

// Holds all the library's state. Each VISA call, setBackends, installBackends and openObjectCount
// hold the mutex for their whole run, and a recursive mutex lets a thread that already holds it
// lock it again.
struct Registry {
    std::recursive_mutex mutex;
    std::unordered_map<ViObject, Object> objects;
    // Handles only grow, so a closed handle's number is not given out again within a run unless
    // the counter wraps.
    ViObject nextHandle = 0x1000;
    Backends backends;
    // Backends are built on the first call that needs them; setBackends and installBackends clear
    // this flag, so the next such call builds a fresh set in place of the old one.
    bool backendsChosen = false;
    BackendMaker programBackends; // setBackends
    BackendMaker testBackends;    // installBackends
};

Registry& registry() {
    static Registry* r = new Registry; // lives to the end of the program, past static destructors
    return *r;
}

// When the counter wraps, 0xFFFFFFFF is handed out, then 0 is skipped and the next handle is 1.
ViObject newHandle(Registry& r) {
    ViObject h = r.nextHandle++;
    if (h == VI_NULL)
        h = r.nextHandle++;
    return h;
}

// A test's maker wins over the program's, and either one fully replaces the defaults. With
// neither, usbtmc comes before gpib, and viOpen takes the first backend that opens a resource.
void chooseBackends(Registry& r) {
    if (r.backendsChosen)
        return;
    r.backendsChosen = true;
    r.backends.clear();
    if (const BackendMaker& make = r.testBackends ? r.testBackends : r.programBackends) {
        r.backends = make();
        return;
    }
    r.backends.push_back(std::make_unique<UsbtmcBackend>());
    r.backends.push_back(std::make_unique<GpibBackend>());
}

// The pointer stays valid only until its element is erased from the map.
Object* findObject(Registry& r, ViObject handle, Kind kind) {
    auto it = r.objects.find(handle);
    if (it == r.objects.end() || it->second.kind != kind)
        return nullptr;
    return &it->second;
}

void traceEvent(ViObject handle, std::string_view what, std::string_view resource, std::string_view detail) {
    if (trace::enabled())
        trace::event(handle, what, resource, detail);
}

// Output is cut to VI_FIND_BUFLEN - 1 characters plus a terminating NUL, so a 300-character text
// yields its first 255. A null out is ignored.
void copyDescriptor(ViChar* out, const std::string& text) {
    if (!out)
        return;
    const std::size_t n = text.size() < VI_FIND_BUFLEN - 1 ? text.size() : VI_FIND_BUFLEN - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Closes one object; a resource manager takes its sessions and find lists along.
void closeObject(Registry& r, ViObject handle) {
    auto it = r.objects.find(handle);
    if (it == r.objects.end())
        return;
    if (it->second.kind == Kind::ResourceManager) {
        // Children are gathered before any is closed, because closing erases map entries and would
        // invalidate the loop's iterators.
        std::vector<ViObject> children;
        for (const auto& [h, o] : r.objects)
            if (o.owner == handle)
                children.push_back(h);
        for (ViObject child : children)
            closeObject(r, child);
        traceEvent(handle, "close", "resource-manager", "");
    } else if (it->second.kind == Kind::Session) {
        traceEvent(handle, "close", it->second.resource, "");
    }
    r.objects.erase(handle);
}

} // namespace

// This takes effect at the next call that chooses backends; sessions already open keep their
// connections.
void setBackends(BackendMaker make) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.programBackends = std::move(make);
    r.backendsChosen = false;
}

void installBackends(BackendMaker make) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.testBackends = std::move(make);
    r.backendsChosen = false;
}

// Clears every handle and destroys every connection, together with the test backends. The
// program's maker is kept. The trace is reset after the lock is released.
void resetForTests() {
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        r.objects.clear();
        r.testBackends = nullptr;
        r.backends.clear();
        r.backendsChosen = false;
    }
    setTraceFile("");
    setTraceSink(nullptr);
}

std::size_t openObjectCount() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.objects.size();
}

} // namespace visa

using namespace visa;

extern "C" {

ViStatus viOpenDefaultRM(ViPSession vi) {
    // A null vi is checked before the registry is locked or any backend is built.
    if (!vi)
        return VI_ERROR_USER_BUF;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    chooseBackends(r);
    const ViObject handle = newHandle(r);
    Object o;
    o.kind = Kind::ResourceManager;
    r.objects.emplace(handle, std::move(o));
    *vi = handle;
    traceEvent(handle, "open", "resource-manager", "VI_SUCCESS");
    return VI_SUCCESS;
}

ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList findList, ViPUInt32 retCnt,
                    ViChar instrDesc[]) {
    // The outputs are cleared before any check, so every failure leaves a null list, a zero count
    // and an empty descriptor.
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (findList)
        *findList = VI_NULL;
    if (retCnt)
        *retCnt = 0;
    copyDescriptor(instrDesc, "");
    if (!findObject(r, sesn, Kind::ResourceManager))
        return VI_ERROR_INV_OBJECT;
    if (!expr)
        return VI_ERROR_INV_EXPR;
    const auto pattern = ResourcePattern::compile(expr);
    if (!pattern)
        return VI_ERROR_INV_EXPR;
    chooseBackends(r);
    std::vector<std::string> found;
    // A name of VI_FIND_BUFLEN characters or more is skipped, since instrDesc could not hold it
    // whole.
    for (const auto& backend : r.backends)
        for (auto& name : backend->resources())
            if (name.size() < VI_FIND_BUFLEN && pattern->matches(name))
                found.push_back(std::move(name));
    if (found.empty())
        return VI_ERROR_RSRC_NFOUND;

    copyDescriptor(instrDesc, found.front());
    if (retCnt)
        *retCnt = static_cast<ViUInt32>(found.size());
    if (!findList)
        return VI_SUCCESS; // nobody could walk or close the list: make none
    const ViObject handle = newHandle(r);
    Object o;
    o.kind = Kind::FindList;
    o.owner = sesn;
    o.found = std::move(found);
    o.next = 1;
    r.objects.emplace(handle, std::move(o));
    *findList = handle;
    return VI_SUCCESS;
}

ViStatus viFindNext(ViFindList findList, ViChar instrDesc[]) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    copyDescriptor(instrDesc, "");
    Object* o = findObject(r, findList, Kind::FindList);
    if (!o)
        return VI_ERROR_INV_OBJECT;
    if (o->next >= o->found.size())
        return VI_ERROR_RSRC_NFOUND;
    copyDescriptor(instrDesc, o->found[o->next++]);
    return VI_SUCCESS;
}

ViStatus viOpen(ViSession sesn, ViConstRsrc rsrcName, ViAccessMode accessMode, ViUInt32 openTimeout,
                ViPSession vi) {
    (void)openTimeout;
    // The vi output is cleared first, but a null vi is only reported after the resource manager
    // check.
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (vi)
        *vi = VI_NULL;
    if (!findObject(r, sesn, Kind::ResourceManager))
        return VI_ERROR_INV_OBJECT;
    if (!vi)
        return VI_ERROR_USER_BUF;
    if (!rsrcName || !*rsrcName || std::strlen(rsrcName) >= VI_FIND_BUFLEN)
        return VI_ERROR_INV_RSRC_NAME;
    if (accessMode != VI_NO_LOCK)
        return VI_ERROR_INV_ACC_MODE;
    chooseBackends(r);
    const std::string name = rsrcName;
    ViStatus status = VI_ERROR_RSRC_NFOUND;
    std::unique_ptr<Connection> connection;
    // The first backend that returns a connection wins. A failure other than VI_ERROR_RSRC_NFOUND
    // replaces the status, and a later one replaces an earlier one. When every backend answers
    // VI_ERROR_RSRC_NFOUND, that is the result.
    for (const auto& backend : r.backends) {
        ViStatus s = VI_ERROR_RSRC_NFOUND;
        connection = backend->open(name, s);
        if (connection) {
            status = VI_SUCCESS;
            break;
        }
        if (s != VI_ERROR_RSRC_NFOUND)
            status = s;
    }
    if (!connection) {
        traceEvent(VI_NULL, "open", name, trace::statusName(status));
        return status;
    }
    connection->setTimeout(kDefaultTimeout);
    const ViObject handle = newHandle(r);
    Object o;
    o.kind = Kind::Session;
    o.owner = sesn;
    o.resource = name;
    o.connection = std::move(connection);
    r.objects.emplace(handle, std::move(o));
    *vi = handle;
    traceEvent(handle, "open", name, "VI_SUCCESS");
    return VI_SUCCESS;
}

// A handle of any kind is accepted here; closing a resource manager also closes what it owns.
ViStatus viClose(ViObject vi) {
    if (vi == VI_NULL)
        return VI_WARN_NULL_OBJECT;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.objects.find(vi) == r.objects.end())
        return VI_ERROR_INV_OBJECT;
    closeObject(r, vi);
    return VI_SUCCESS;
}

ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.objects.find(vi);
    if (it == r.objects.end())
        return VI_ERROR_INV_OBJECT;
    Object& o = it->second;
    switch (attrName) {
    case VI_ATTR_TMO_VALUE:
        if (o.kind != Kind::Session)
            return VI_ERROR_NSUP_ATTR;
        // A ViAttrState wider than 32 bits cannot be a time-out. The value asked for is kept in
        // o.timeout, while the connection may apply a different one.
        if (attrValue > 0xFFFFFFFFull)
            return VI_ERROR_NSUP_ATTR_STATE;
        o.timeout = static_cast<ViUInt32>(attrValue);
        o.connection->setTimeout(o.timeout);
        traceEvent(vi, "timeout", o.resource,
                   o.timeout == VI_TMO_INFINITE ? std::string("infinite")
                                                : std::to_string(o.timeout) + " ms");
        return VI_SUCCESS;
    case VI_ATTR_RSRC_NAME:
    case VI_ATTR_RSRC_CLASS:
    case VI_ATTR_INTF_TYPE:
    case VI_ATTR_INTF_NUM:
        return VI_ERROR_ATTR_READONLY;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

// Find lists answer no attribute at all. A resource manager answers RSRC_NAME and RSRC_CLASS with
// an empty string.
ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.objects.find(vi);
    if (it == r.objects.end())
        return VI_ERROR_INV_OBJECT;
    if (!attrValue)
        return VI_ERROR_USER_BUF;
    const Object& o = it->second;
    if (o.kind == Kind::FindList)
        return VI_ERROR_NSUP_ATTR;
    switch (attrName) {
    case VI_ATTR_TMO_VALUE: {
        const ViUInt32 value =
            o.kind == Kind::Session ? o.connection->appliedTimeout(o.timeout) : kDefaultTimeout;
        std::memcpy(attrValue, &value, sizeof value);
        return VI_SUCCESS;
    }
    case VI_ATTR_RSRC_NAME:
        copyDescriptor(static_cast<ViChar*>(attrValue), o.kind == Kind::Session ? o.resource : std::string());
        return VI_SUCCESS;
    case VI_ATTR_RSRC_CLASS:
        copyDescriptor(static_cast<ViChar*>(attrValue), o.kind == Kind::Session ? "INSTR" : "");
        return VI_SUCCESS;
    case VI_ATTR_INTF_TYPE:
    case VI_ATTR_INTF_NUM: {
        if (o.kind != Kind::Session)
            return VI_ERROR_NSUP_ATTR;
        const ViUInt16 value =
            attrName == VI_ATTR_INTF_TYPE ? o.connection->interfaceType() : o.connection->interfaceNumber();
        std::memcpy(attrValue, &value, sizeof value);
        return VI_SUCCESS;
    }
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

// The write is attempted even when count is 0. A null buf with count 0 points at a one-byte dummy,
// so the connection never receives a null pointer.
ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 count, ViPUInt32 retCount) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (retCount)
        *retCount = 0;
    Object* o = findObject(r, vi, Kind::Session);
    if (!o)
        return VI_ERROR_INV_OBJECT;
    if (!buf && count > 0)
        return VI_ERROR_USER_BUF;
    static const ViByte nothing = 0;
    std::size_t written = 0;
    const ViStatus status = o->connection->write(buf ? buf : &nothing, count, written);
    // The bytes written are reported even when the write fails, so a caller can see how far a
    // timed-out write got.
    if (retCount)
        *retCount = static_cast<ViUInt32>(written);
    if (trace::enabled())
        trace::event(vi, "write", o->resource,
                     trace::escape(buf ? buf : &nothing, count) + " " + std::to_string(written) + " " +
                         trace::statusName(status));
    return status;
}

ViStatus viRead(ViSession vi, ViBuf buf, ViUInt32 count, ViPUInt32 retCount) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (retCount)
        *retCount = 0;
    Object* o = findObject(r, vi, Kind::Session);
    if (!o)
        return VI_ERROR_INV_OBJECT;
    if (!buf && count > 0)
        return VI_ERROR_USER_BUF;
    ViByte nothing = 0;
    std::size_t got = 0;
    // With a null buf the connection is asked for 0 bytes into the dummy.
    const ViStatus status = o->connection->read(buf ? buf : &nothing, buf ? count : 0, got);
    // The count is clamped so that retCount and the traced bytes never exceed the caller's buffer,
    // whatever the connection reports.
    if (got > count)
        got = count;
    if (retCount)
        *retCount = static_cast<ViUInt32>(got);
    if (trace::enabled())
        trace::event(vi, "read", o->resource,
                     trace::escape(buf ? buf : &nothing, got) + " " + std::to_string(got) + " " +
                         trace::statusName(status));
    return status;
}

ViStatus viClear(ViSession vi) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    Object* o = findObject(r, vi, Kind::Session);
    if (!o)
        return VI_ERROR_INV_OBJECT;
    // The status is the connection's own, and the clear is traced whether it succeeds or fails.
    const ViStatus status = o->connection->clear();
    traceEvent(vi, "clear", o->resource, trace::statusName(status));
    return status;
}

} // extern "C"
