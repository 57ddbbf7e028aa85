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

// Endpoint requests name the endpoint by its number in the function (FunctionFS) or by its
// address.
bool namesEndpoint(std::uint16_t index, std::uint16_t number, std::uint8_t address) {
    return index == number || index == address;
}

} // namespace

Usb488Interface::Usb488Interface(std::shared_ptr<sim::Multimeter> meter) : m_meter(std::move(meter)) {}

void Usb488Interface::receive(const std::uint8_t* data, std::size_t size) {
    m_input.insert(m_input.end(), data, data + size);
    for (;;) {
        const std::size_t before = m_input.size();
        if (before < kHeaderSize)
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

void Usb488Interface::takeTransfer() {
    const std::uint8_t* h = m_input.data();
    const std::uint8_t id = h[0];
    const std::uint8_t tag = h[1];
    if (static_cast<std::uint8_t>(~tag) != h[2]) {
        dropInput("a header whose bTag and inverse disagree");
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
        }
        return;
    }
    case kRequestDevDepMsgIn:
        m_requests.push_back({tag, size});
        m_input.erase(m_input.begin(), m_input.begin() + kHeaderSize);
        m_lastOutTag = tag;
        log.push_back("request " + std::to_string(size));
        return;
    case kTrigger:
        m_input.erase(m_input.begin(), m_input.begin() + kHeaderSize);
        m_lastOutTag = tag;
        log.push_back("trigger");
        return;
    default:
        dropInput("a transfer of an unknown MsgID");
        return;
    }
}

bool Usb488Interface::replyReady() const {
    return !m_meter->lost() && m_meter->hasPendingOutput() && m_meter->replyWaitMicros() == 0;
}

std::uint8_t Usb488Interface::statusByte() const {
    // A reply handed to Bulk-IN is still output until the host takes it (IEEE 488.2 keeps MAV
    // set while the controller has not read the output queue), even when it went to a request
    // the host no longer waits for.
    return replyReady() || m_sending ? kMessageAvailable : 0;
}

std::int64_t Usb488Interface::bulkInDueMicros() const {
    if (m_requests.empty() || m_meter->lost() || !m_meter->hasPendingOutput())
        return -1;
    return m_meter->replyWaitMicros();
}

std::vector<std::uint8_t> Usb488Interface::takeBulkIn(std::size_t maxPacket) {
    if (m_sending || m_requests.empty() || !replyReady())
        return {};
    const Request request = m_requests.front();
    m_requests.pop_front();
    std::string bytes;
    bool end = false;
    if (request.size > 0 && m_meter->read(request.size, bytes, end) != sim::ReadOutcome::Data)
        bytes.clear();
    std::vector<std::uint8_t> out(kHeaderSize + aligned(bytes.size()), 0);
    out[0] = kDevDepMsgIn;
    out[1] = request.tag;
    out[2] = static_cast<std::uint8_t>(~request.tag);
    putLe32(out, 4, static_cast<std::uint32_t>(bytes.size()));
    out[8] = end ? kEndOfMessage : 0;
    std::copy(bytes.begin(), bytes.end(), out.begin() + kHeaderSize);
    // A transfer that fills its last packet would need a zero-length packet to end it; alignment
    // bytes, which the host drops, end it with a short packet instead.
    if (maxPacket > 0 && out.size() % maxPacket == 0)
        out.resize(out.size() + 4, 0);
    log.push_back("reply " + shown(bytes));
    m_sending = request.tag;
    m_sentBytes = static_cast<std::uint32_t>(bytes.size());
    return out;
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
        d[3] = 0x01;  // bcdUSBTMC 1.00
        d[13] = 0x01; // bcdUSB488 1.00
        d[14] = 0x04; // a USB488 interface with IEEE 488.2 status
        d[15] = 0x08; // SCPI
        break;
    case USBTMC_REQUEST_INITIATE_CLEAR:
        if (recipient != kRecipientInterface)
            break;
        log.push_back("clear");
        m_meter->clear();
        m_requests.clear();
        m_input.clear();
        m_message.clear();
        m_bulkOutHeld = false;
        if (m_sending) {
            cancelBulkIn = true;
            m_sending.reset();
        }
        d = {USBTMC_STATUS_SUCCESS};
        break;
    case USBTMC_REQUEST_CHECK_CLEAR_STATUS:
        if (recipient != kRecipientInterface)
            break;
        d = {USBTMC_STATUS_SUCCESS, 0}; // nothing waits on Bulk-IN for the host
        break;
    case USBTMC_REQUEST_INITIATE_ABORT_BULK_OUT:
        if (recipient != kRecipientEndpoint || !namesEndpoint(r.index, kBulkOutNumber, 0x01))
            break;
        log.push_back("abort-bulk-out " + std::to_string(tag));
        if (m_bulkOutHeld || !m_input.empty()) {
            // The transfer being taken (or waiting to be taken) is dropped.
            m_bulkOutHeld = false;
            m_input.clear();
            m_message.clear();
            m_abortedOut = true;
            d = {USBTMC_STATUS_SUCCESS, tag};
        } else {
            d = {USBTMC_STATUS_FAILED, m_lastOutTag};
        }
        break;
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
    case USBTMC488_REQUEST_READ_STATUS_BYTE: {
        if (recipient != kRecipientInterface)
            break;
        const std::uint8_t stb = statusByte();
        char text[32];
        std::snprintf(text, sizeof text, "status-byte 0x%02X", stb);
        log.push_back(text);
        // The status byte travels on the interrupt endpoint; the control pipe answers the request.
        const std::uint8_t notifyTag = static_cast<std::uint8_t>(r.value & 0x7F);
        d = {USBTMC_STATUS_SUCCESS, notifyTag, 0};
        reply.notification = {static_cast<std::uint8_t>(0x80 | notifyTag), stb};
        break;
    }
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
