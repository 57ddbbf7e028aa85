#include "usbgadget/usb488_interface.h"

#include <algorithm>
#include <cstdio>

#include <linux/usb/tmc.h>

namespace usbgadget {

namespace {

constexpr std::uint8_t kDevDepMsgOut = 1;
constexpr std::uint8_t kRequestDevDepMsgIn = 2;
constexpr std::uint8_t kDevDepMsgIn = 2;
constexpr std::uint8_t kTrigger = 128;
constexpr std::uint8_t kEndOfMessage = 0x01;
constexpr std::uint8_t kMessageAvailable = 0x10;
// A program message longer than this is dropped: the instrument's own input buffer is far
// smaller, and a host that never sets EOM must not grow the device without end.
constexpr std::size_t kMaxMessage = 1024 * 1024;

constexpr std::uint8_t kTypeMask = 0x60;
constexpr std::uint8_t kTypeClass = 0x20;
constexpr std::uint8_t kRecipientMask = 0x1F;
constexpr std::uint8_t kRecipientInterface = 1;
constexpr std::uint8_t kRecipientEndpoint = 2;
constexpr std::uint8_t kDirectionIn = 0x80;

std::uint32_t readLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void putLe32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k)
        out[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

std::size_t aligned(std::size_t size) {
    return (size + 3) & ~std::size_t{3};
}

std::string shown(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7F || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string hexByte(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// The bTag the host gives its next Bulk-OUT transfer: one past the last, 0 skipped.
std::uint8_t tagAfter(std::uint8_t tag) {
    const std::uint8_t next = static_cast<std::uint8_t>(tag + 1);
    return next == 0 ? 1 : next;
}

// Endpoint requests name the endpoint by its number in the function (FunctionFS) or by its
// address.
bool namesEndpoint(std::uint16_t index, std::uint16_t number, std::uint8_t address) {
    return index == number || index == address;
}

} // namespace

Usb488Interface::Usb488Interface(std::shared_ptr<sim::Multimeter> meter, InterfaceBehaviour behaviour)
    : m_meter(std::move(meter)), m_behaviour(behaviour) {}

void Usb488Interface::receive(const std::uint8_t* data, std::size_t size) {
    if (m_bulkOutHalted)
        return; // a halted endpoint takes nothing
    if (m_clearing) {
        // A host that writes before the clear is done loses what it wrote.
        dropInput("during a clear");
        return;
    }
    m_input.insert(m_input.end(), data, data + size);
    for (;;) {
        const std::size_t before = m_input.size();
        if (before < kHeaderSize || m_bulkOutHalted)
            return;
        takeTransfer();
        if (m_input.size() == before)
            return; // the transfer is not whole yet
    }
}

void Usb488Interface::dropInput(const char* reason) {
    log.push_back(std::string("dropped ") + reason);
    m_input.clear();
    m_message.clear();
}

void Usb488Interface::haltBulkOut(const char* reason, std::uint8_t tag) {
    log.push_back(std::string("halted ") + reason);
    m_input.clear();
    m_message.clear();
    m_bulkOutHalted = true;
    m_haltedTag = tag;
}

void Usb488Interface::takeTransfer() {
    const std::uint8_t* h = m_input.data();
    const std::uint8_t id = h[0];
    const std::uint8_t tag = h[1];
    if (static_cast<std::uint8_t>(~tag) != h[2]) {
        haltBulkOut("at a header whose bTag and inverse disagree", tag);
        return;
    }
    const std::uint32_t size = readLe32(h + 4);
    const std::uint8_t attributes = h[8];
    switch (id) {
    case kDevDepMsgOut: {
        const std::size_t whole = kHeaderSize + aligned(size);
        if (size > kMaxMessage || m_message.size() + size > kMaxMessage) {
            dropInput("a message too long");
            return;
        }
        if (m_input.size() < whole)
            return;
        m_message.append(reinterpret_cast<const char*>(h + kHeaderSize), size);
        m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(whole));
        m_lastOutTag = tag;
        if (attributes & kEndOfMessage) {
            log.push_back("message " + shown(m_message));
            m_meter->write(m_message);
            m_message.clear();
            // The instrument drops the unread rest of a reply at a new message: the next reply
            // starts afresh.
            m_inReply = false;
        }
        return;
    }
    case kRequestDevDepMsgIn:
        m_requests.push_back({tag, size, m_meter->clock()->nowMicros()});
        m_input.erase(m_input.begin(), m_input.begin() + kHeaderSize);
        m_lastOutTag = tag;
        log.push_back("request " + std::to_string(size));
        return;
    case kTrigger:
        if (m_behaviour.statusByte) {
            m_input.erase(m_input.begin(), m_input.begin() + kHeaderSize);
            m_lastOutTag = tag;
            log.push_back("trigger");
            return;
        }
        break; // a USB488 message, unknown to a plain USBTMC interface
    default:
        break;
    }
    haltBulkOut("at a transfer of an unknown MsgID", tag);
}

bool Usb488Interface::replyReady() const {
    return !m_meter->lost() && m_meter->hasPendingOutput() && m_meter->replyWaitMicros() == 0;
}

std::int64_t Usb488Interface::startDueMicros(const Request& request) const {
    if (m_inReply || m_behaviour.replyStartMillis == 0)
        return 0;
    const std::int64_t due = request.arrivedMicros + std::int64_t{m_behaviour.replyStartMillis} * 1000;
    return std::max<std::int64_t>(0, due - m_meter->clock()->nowMicros());
}

std::uint8_t Usb488Interface::statusByte() const {
    // A reply handed to Bulk-IN is still output until the host takes it (IEEE 488.2 keeps MAV
    // set while the controller has not read the output queue), even when it went to a request
    // the host no longer waits for.
    return replyReady() || m_sending ? kMessageAvailable : 0;
}

std::int64_t Usb488Interface::bulkInDueMicros() const {
    if (m_drained)
        return 0;
    if (m_requests.empty() || m_meter->lost() || !m_meter->hasPendingOutput())
        return -1;
    return std::max(m_meter->replyWaitMicros(), startDueMicros(m_requests.front()));
}

Usb488Interface::Reply Usb488Interface::takeReply(const Request& request) {
    Reply reply{request.tag, {}, false};
    std::size_t most = request.size;
    if (m_behaviour.chunk > 0)
        most = std::min(most, m_behaviour.chunk);
    if (most > 0 && m_meter->read(most, reply.bytes, reply.end) != sim::ReadOutcome::Data) {
        reply.bytes.clear();
        reply.end = false;
    }
    m_inReply = !reply.end && !reply.bytes.empty();
    log.push_back("reply " + shown(reply.bytes));
    m_sentBytes = static_cast<std::uint32_t>(reply.bytes.size());
    return reply;
}

BulkInTransfer Usb488Interface::frame(const Reply& reply, std::size_t maxPacket) {
    BulkInTransfer transfer;
    std::vector<std::uint8_t>& out = transfer.bytes;
    out.assign(kHeaderSize + aligned(reply.bytes.size()), 0);
    out[0] = kDevDepMsgIn;
    out[1] = reply.tag;
    out[2] = static_cast<std::uint8_t>(~reply.tag);
    putLe32(out, 4, static_cast<std::uint32_t>(reply.bytes.size()));
    out[8] = reply.end ? kEndOfMessage : 0;
    std::copy(reply.bytes.begin(), reply.bytes.end(), out.begin() + kHeaderSize);
    // A transfer that fills its last packet needs a zero-length packet to end it; alignment
    // bytes, which the host drops, end it with a short packet instead.
    if (maxPacket > 0 && out.size() % maxPacket == 0) {
        if (m_behaviour.zeroLengthPacket)
            transfer.zeroLengthPacket = true;
        else
            out.resize(out.size() + 4, 0);
    }
    m_sending = reply.tag;
    return transfer;
}

BulkInTransfer Usb488Interface::takeBulkIn(std::size_t maxPacket) {
    if (m_sending)
        return {};
    if (m_drained) {
        const Reply drained = *m_drained;
        m_drained.reset();
        return frame(drained, maxPacket);
    }
    if (m_requests.empty() || !replyReady() || startDueMicros(m_requests.front()) > 0)
        return {};
    const Request request = m_requests.front();
    m_requests.pop_front();
    return frame(takeReply(request), maxPacket);
}

ControlReply Usb488Interface::readStatusByte(std::uint8_t tag) {
    ControlReply reply;
    const int n = ++m_statusByteRequests;
    const std::uint8_t stb = statusByte();
    // The status byte travels on the interrupt endpoint; the control pipe answers the request.
    const std::uint8_t notifyTag = static_cast<std::uint8_t>(tag & 0x7F);
    const StatusByteFault fault =
        m_behaviour.statusByteFaultStrikes(n) ? m_behaviour.statusByteFault : StatusByteFault::None;
    switch (fault) {
    case StatusByteFault::Stall:
        log.push_back("status-byte stalled");
        reply.stall = true;
        return reply;
    case StatusByteFault::Fail:
        log.push_back("status-byte failed");
        reply.data = {USBTMC_STATUS_FAILED, notifyTag, 0};
        return reply;
    case StatusByteFault::Never:
        log.push_back("status-byte unanswered");
        reply.data = {USBTMC_STATUS_SUCCESS, notifyTag, 0};
        return reply;
    case StatusByteFault::None:
        break;
    }
    log.push_back("status-byte " + hexByte(stb));
    reply.data = {USBTMC_STATUS_SUCCESS, notifyTag, 0};
    reply.notification = {static_cast<std::uint8_t>(0x80 | notifyTag), stb};
    reply.notificationDelayMicros = std::int64_t{m_behaviour.statusByteLateMillis} * 1000;
    return reply;
}

ControlReply Usb488Interface::control(const ControlRequest& r, bool& cancelBulkIn) {
    cancelBulkIn = false;
    ControlReply reply;
    const std::uint8_t recipient = r.requestType & kRecipientMask;
    if ((r.requestType & kTypeMask) != kTypeClass || (r.requestType & kDirectionIn) == 0) {
        reply.stall = true;
        return reply;
    }
    const std::uint8_t tag = static_cast<std::uint8_t>(r.value & 0xFF);
    auto& d = reply.data;
    switch (r.request) {
    case USBTMC_REQUEST_GET_CAPABILITIES:
        if (recipient != kRecipientInterface)
            break;
        d.assign(0x18, 0);
        d[0] = USBTMC_STATUS_SUCCESS;
        d[3] = 0x01; // bcdUSBTMC 1.00
        if (m_behaviour.statusByte) {
            d[13] = 0x01;        // bcdUSB488 1.00
            d[14] = 0x04 | 0x01; // a USB488.2 interface that takes TRIGGER
            d[15] = 0x08 | 0x04; // SCPI, and SR1 with its Interrupt-IN endpoint
        }
        break;
    case USBTMC_REQUEST_INITIATE_CLEAR:
        if (recipient != kRecipientInterface)
            break;
        log.push_back("clear");
        m_drainAnnounced = false;
        if (m_behaviour.clearDrains && m_sending) {
            // The transfer under way stays on Bulk-IN for the host to read off.
            m_drainAnnounced = true;
        } else if (m_behaviour.clearDrains && !m_requests.empty() && replyReady()) {
            // The reply was on its way to Bulk-IN already: it goes out, for the host to read off.
            m_drained = takeReply(m_requests.front());
            m_drainAnnounced = true;
        } else if (m_sending) {
            cancelBulkIn = true;
            m_sending.reset();
        }
        m_meter->clear();
        m_requests.clear();
        m_input.clear();
        m_message.clear();
        m_inReply = false;
        m_bulkOutHeld = false;
        m_bulkOutHalted = false;
        m_clearing = true;
        m_clearPendingLeft = m_behaviour.clearPending;
        d = {USBTMC_STATUS_SUCCESS};
        break;
    case USBTMC_REQUEST_CHECK_CLEAR_STATUS:
        if (recipient != kRecipientInterface)
            break;
        if (m_clearPendingLeft > 0) {
            --m_clearPendingLeft;
            d = {USBTMC_STATUS_PENDING, 0};
        } else if (m_drainAnnounced) {
            // bmClear.D0: Bulk-IN holds data; the host reads until a short packet, then asks again.
            m_drainAnnounced = false;
            d = {USBTMC_STATUS_PENDING, 1};
        } else {
            // The clear is done: Bulk-OUT takes transfers again.
            m_clearing = false;
            d = {USBTMC_STATUS_SUCCESS, 0};
        }
        break;
    case USBTMC_REQUEST_INITIATE_ABORT_BULK_OUT: {
        if (recipient != kRecipientEndpoint || !namesEndpoint(r.index, kBulkOutNumber, 0x01))
            break;
        log.push_back("abort-bulk-out " + std::to_string(tag));
        // The transfer in progress: the one that halted the endpoint, the one partly taken, or,
        // while the device holds Bulk-OUT off before its header, the host's next (none, with
        // abort-out-fail: it never saw that transfer).
        std::optional<std::uint8_t> current;
        if (m_bulkOutHalted)
            current = m_haltedTag;
        else if (m_input.size() >= 2)
            current = m_input[1];
        else if (m_bulkOutHeld && !m_behaviour.abortOutFails)
            current = tagAfter(m_lastOutTag);
        if (!current) {
            d = {USBTMC_STATUS_FAILED, m_lastOutTag};
        } else if (*current != tag) {
            d = {USBTMC_STATUS_TRANSFER_NOT_IN_PROGRESS, *current};
        } else {
            // The transfer is dropped; the host clears the endpoint's halt next.
            m_bulkOutHeld = false;
            m_bulkOutHalted = false;
            m_input.clear();
            m_message.clear();
            m_abortedOut = true;
            d = {USBTMC_STATUS_SUCCESS, tag};
        }
        break;
    }
    case USBTMC_REQUEST_CHECK_ABORT_BULK_OUT_STATUS:
        if (recipient != kRecipientEndpoint || !namesEndpoint(r.index, kBulkOutNumber, 0x01))
            break;
        d.assign(8, 0);
        d[0] = m_abortedOut ? USBTMC_STATUS_SUCCESS : USBTMC_STATUS_FAILED;
        m_abortedOut = false;
        break;
    case USBTMC_REQUEST_INITIATE_ABORT_BULK_IN:
        if (recipient != kRecipientEndpoint || !namesEndpoint(r.index, kBulkInNumber, 0x82))
            break;
        log.push_back("abort-bulk-in " + std::to_string(tag));
        if (m_sending && *m_sending == tag) {
            cancelBulkIn = true;
            m_sending.reset();
            m_inReply = false;
            d = {USBTMC_STATUS_SUCCESS, tag};
        } else if (!m_requests.empty() && m_requests.front().tag == tag) {
            m_requests.pop_front();
            m_sentBytes = 0;
            d = {USBTMC_STATUS_SUCCESS, tag};
        } else if (m_sending || !m_requests.empty()) {
            d = {USBTMC_STATUS_TRANSFER_NOT_IN_PROGRESS, m_sending ? *m_sending : m_requests.front().tag};
        } else {
            d = {USBTMC_STATUS_FAILED, 0};
        }
        break;
    case USBTMC_REQUEST_CHECK_ABORT_BULK_IN_STATUS:
        if (recipient != kRecipientEndpoint || !namesEndpoint(r.index, kBulkInNumber, 0x82))
            break;
        d.assign(8, 0);
        d[0] = USBTMC_STATUS_SUCCESS;
        putLe32(d, 4, m_sentBytes);
        break;
    case USBTMC488_REQUEST_READ_STATUS_BYTE:
        if (recipient != kRecipientInterface || !m_behaviour.statusByte)
            break;
        reply = readStatusByte(tag);
        break;
    default:
        break;
    }
    if (d.empty()) {
        reply.stall = true;
        reply.notification.clear();
        return reply;
    }
    if (d.size() > r.length)
        d.resize(r.length);
    return reply;
}

} // namespace usbgadget
