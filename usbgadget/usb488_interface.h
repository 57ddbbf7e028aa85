#pragma once
// The device side of a USBTMC interface, a USB488 one unless told otherwise, serving one simulated
// instrument: what a gadget does with the bytes it takes on Bulk-OUT, which Bulk-IN transfers it
// sends, and how it answers the class requests on the control pipe. It knows nothing of how the
// bytes travel (FunctionFS in functionfs_gadget.h), so tests feed it directly. How far it departs
// from the plainest interface is its InterfaceBehaviour (interface_behaviour.h).
//
// Bulk-OUT carries transfers of a 12-byte header (MsgID, bTag, ~bTag, a reserved byte,
// TransferSize as 32 bits little-endian, bmTransferAttributes, three bytes the MsgID gives a
// meaning), TransferSize bytes and alignment bytes up to a multiple of 4:
// - DEV_DEP_MSG_OUT (1): part of a program message, the whole message once EOM (bit 0) is set;
//   the instrument takes it then.
// - REQUEST_DEV_DEP_MSG_IN (2): the host asks for at most TransferSize bytes of output. The
//   request waits with the device until output is ready, and is answered with one Bulk-IN
//   transfer of DEV_DEP_MSG_IN (2) under the request's bTag: at most TransferSize bytes (and at
//   most the behaviour's chunk), EOM set on the transfer that ends the reply. A longer reply is
//   split over the requests that follow. Requests are answered in the order they came; the
//   transfer that starts a reply no sooner than the behaviour's start time after its request.
//   A transfer that would fill its last packet gets four more alignment bytes, so that it ends
//   with a short packet, or with the zlp behaviour a zero-length packet after it.
// - TRIGGER (128, USB488 only): taken and logged; the instruments ignore it.
// A header whose bTag and ~bTag disagree, or with another MsgID, halts Bulk-OUT, as USBTMC asks:
// what the device holds of Bulk-OUT is dropped, and it takes nothing more until the host aborts
// the transfer (INITIATE_ABORT_BULK_OUT with that header's bTag) or clears the device, the
// requests after which the host clears the endpoint's halt. From INITIATE_CLEAR until
// CHECK_CLEAR_STATUS answers success the device takes nothing on Bulk-OUT either, and drops what
// reaches it.
//
// Class requests (wIndex names the interface, or the endpoint by its number in the function):
// GET_CAPABILITIES (what the interface does: a USB488 interface with IEEE 488.2 status, SCPI,
// TRIGGER and SR1, its Interrupt-IN endpoint; or a plain USBTMC interface), INITIATE_CLEAR and
// CHECK_CLEAR_STATUS, INITIATE_ABORT_BULK_OUT / IN (each compares the bTag with that of the
// transfer in progress) and their CHECK_..._STATUS, READ_STATUS_BYTE on a USB488 interface
// (answered on the control pipe, the status byte itself on the interrupt endpoint as
// [0x80 | bTag, STB], MAV (0x10) set while a reply is ready to be sent or waits on Bulk-IN for
// the host to take it; the behaviour may fail, stall or delay it). Anything else stalls.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instruments/multimeter.h"
#include "usbgadget/interface_behaviour.h"

namespace usbgadget {

constexpr std::size_t kHeaderSize = 12;

// A setup packet, fields in host order.
struct ControlRequest {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
};

struct ControlReply {
    bool stall = false;
    std::vector<std::uint8_t> data; // the data stage, at most wLength bytes
    // For the interrupt endpoint, sent after the data stage (READ_STATUS_BYTE), this long after
    // it at the earliest.
    std::vector<std::uint8_t> notification;
    std::int64_t notificationDelayMicros = 0;
};

// A Bulk-IN transfer to send.
struct BulkInTransfer {
    std::vector<std::uint8_t> bytes; // header, data and alignment bytes; empty when none is due
    bool zeroLengthPacket = false;   // a zero-length packet ends it
};

// The endpoints in the order of the function's descriptors; FunctionFS names endpoint requests
// by these numbers.
constexpr std::uint16_t kBulkOutNumber = 1;
constexpr std::uint16_t kBulkInNumber = 2;
constexpr std::uint16_t kInterruptInNumber = 3;

class Usb488Interface {
public:
    explicit Usb488Interface(std::shared_ptr<sim::Multimeter> meter, InterfaceBehaviour behaviour = {});
    const InterfaceBehaviour& behaviour() const { return m_behaviour; }

    // Bytes taken on Bulk-OUT, split anywhere.
    void receive(const std::uint8_t* data, std::size_t size);
    // Whether the device takes Bulk-OUT transfers now; not while its input is held up
    // (holdBulkOut) or Bulk-OUT is halted, until the host aborts the transfer or clears the
    // device, nor while a clear is under way.
    bool takesBulkOut() const { return !m_bulkOutHeld && !m_bulkOutHalted && !m_clearing; }
    // From now on the device takes no Bulk-OUT transfer.
    void holdBulkOut() { m_bulkOutHeld = true; }
    // Whether a bad header halted Bulk-OUT (the endpoint is to be stalled).
    bool bulkOutHalted() const { return m_bulkOutHalted; }

    // The Bulk-IN transfer to send now: the oldest request's answer when its output is ready and
    // its start time has come, or a reply a clear drains; alignment bytes included (see above for
    // a transfer that would fill its last packet of `maxPacket` bytes). Empty when none is due or
    // one is still being sent (bulkInSent ends that).
    BulkInTransfer takeBulkIn(std::size_t maxPacket);
    void bulkInSent() { m_sending.reset(); }
    bool sendingBulkIn() const { return m_sending.has_value(); }
    // Microseconds until the oldest request's transfer is due: 0 now, -1 when no request waits or
    // no output is coming.
    std::int64_t bulkInDueMicros() const;

    // A class request. `cancelBulkIn` is set when the transfer being sent on Bulk-IN is to be
    // withdrawn (clear, abort).
    ControlReply control(const ControlRequest& request, bool& cancelBulkIn);

    // The status byte as READ_STATUS_BYTE reports it.
    std::uint8_t statusByte() const;

    // What the host did, one line per event: "message <bytes>", "request <size>", "reply <bytes>"
    // (one per transfer), "clear", "abort-bulk-out <tag>", "abort-bulk-in <tag>", "status-byte <stb>"
    // or "status-byte failed|unanswered|stalled", "trigger", "halted <reason>", "dropped <reason>".
    std::vector<std::string> log;

private:
    struct Request {
        std::uint8_t tag;
        std::uint32_t size;
        std::int64_t arrivedMicros; // on the instrument's clock
    };
    void takeTransfer();
    void dropInput(const char* reason);
    void haltBulkOut(const char* reason, std::uint8_t tag);
    bool replyReady() const;
    std::int64_t startDueMicros(const Request& request) const;
    // A reply's bytes for one transfer, and the transfer that carries them.
    struct Reply {
        std::uint8_t tag;
        std::string bytes;
        bool end;
    };
    Reply takeReply(const Request& request);
    BulkInTransfer frame(const Reply& reply, std::size_t maxPacket);
    ControlReply readStatusByte(std::uint8_t tag);

    std::shared_ptr<sim::Multimeter> m_meter;
    InterfaceBehaviour m_behaviour;
    std::vector<std::uint8_t> m_input;     // Bulk-OUT bytes not yet a whole transfer
    std::string m_message;                 // parts of a program message before EOM
    std::deque<Request> m_requests;        // REQUEST_DEV_DEP_MSG_IN waiting, oldest first
    std::optional<std::uint8_t> m_sending; // the bTag of the transfer being sent on Bulk-IN
    std::optional<Reply> m_drained;        // a reply a clear sends off, not yet handed over
    std::uint32_t m_sentBytes = 0;         // of the last transfer, for CHECK_ABORT_BULK_IN_STATUS
    std::uint8_t m_lastOutTag = 0;         // the bTag of the last Bulk-OUT header
    std::uint8_t m_haltedTag = 0;          // the bTag of the header that halted Bulk-OUT
    bool m_bulkOutHeld = false;
    bool m_bulkOutHalted = false;
    bool m_abortedOut = false; // INITIATE_ABORT_BULK_OUT succeeded, its check not yet asked
    bool m_inReply = false;    // part of the oldest reply was sent, the rest not
    int m_statusByteRequests = 0;
    int m_clearPendingLeft = 0;    // CHECK_CLEAR_STATUS answers still to be STATUS_PENDING
    bool m_clearing = false;       // INITIATE_CLEAR came, CHECK_CLEAR_STATUS has not answered success
    bool m_drainAnnounced = false; // the next CHECK_CLEAR_STATUS tells the host to read Bulk-IN
};

} // namespace usbgadget
