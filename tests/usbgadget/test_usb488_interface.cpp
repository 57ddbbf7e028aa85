// The gadget's USB488 interface fed directly: the Bulk-OUT transfers a host sends, the Bulk-IN
// transfers it answers with, and the class requests on the control pipe.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <linux/usb/tmc.h>

#include "instruments/bench.h"
#include "usbgadget/usb488_interface.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A Bulk-OUT transfer as the kernel's driver sends it: header, bytes, alignment to 4.
Bytes outTransfer(std::uint8_t id, std::uint8_t tag, const std::string& bytes, std::uint32_t size, bool eom) {
    Bytes t = {id, tag, static_cast<std::uint8_t>(~tag), 0};
    for (int k = 0; k < 4; ++k)
        t.push_back(static_cast<std::uint8_t>(size >> (8 * k)));
    t.insert(t.end(), {static_cast<std::uint8_t>(eom ? 1 : 0), 0, 0, 0});
    t.insert(t.end(), bytes.begin(), bytes.end());
    while (t.size() % 4)
        t.push_back(0);
    return t;
}

Bytes message(std::uint8_t tag, const std::string& text, bool eom = true) {
    return outTransfer(1, tag, text, static_cast<std::uint32_t>(text.size()), eom);
}

Bytes request(std::uint8_t tag, std::uint32_t size) {
    return outTransfer(2, tag, "", size, false);
}

struct Device {
    explicit Device(const usbgadget::InterfaceBehaviour& behaviour = {}) : usb(meter, behaviour) {}

    std::shared_ptr<sim::Bench> bench = std::make_shared<sim::Bench>();
    std::shared_ptr<sim::Multimeter> meter = bench->addUsb(sim::Model::T8110A, "GADGET1");
    usbgadget::Usb488Interface usb;

    void send(const Bytes& bytes) { usb.receive(bytes.data(), bytes.size()); }
    usbgadget::ControlReply control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                                    std::uint16_t index, std::uint16_t length, bool* cancel = nullptr) {
        bool cancelled = false;
        auto reply = usb.control({requestType, request, value, index, length}, cancelled);
        if (cancel)
            *cancel = cancelled;
        return reply;
    }
    // The Bulk-IN transfer sent now, marked as sent.
    Bytes bulkIn(std::size_t maxPacket = 512) {
        Bytes t = usb.takeBulkIn(maxPacket).bytes;
        usb.bulkInSent();
        return t;
    }
    // The status byte request with this bTag: the data stage, or "stall".
    usbgadget::ControlReply statusByte(std::uint8_t tag) {
        return control(0xA1, USBTMC488_REQUEST_READ_STATUS_BYTE, tag, 0, 3);
    }
};

constexpr std::uint8_t kInterfaceIn = 0xA1; // class request to the interface, data to the host
constexpr std::uint8_t kEndpointIn = 0xA2;  // class request to an endpoint, data to the host

// The header of a Bulk-IN transfer and the bytes it carries.
struct InTransfer {
    std::uint8_t id, tag, inverse;
    std::uint32_t size;
    bool eom;
    std::string bytes;
    std::size_t length;
};
InTransfer parse(const Bytes& t) {
    InTransfer in{};
    if (t.size() < 12)
        return in;
    in.id = t[0];
    in.tag = t[1];
    in.inverse = t[2];
    in.size = t[4] | t[5] << 8 | t[6] << 16 | static_cast<std::uint32_t>(t[7]) << 24;
    in.eom = t[8] & 1;
    in.bytes.assign(t.begin() + 12, t.begin() + 12 + std::min<std::size_t>(in.size, t.size() - 12));
    in.length = t.size();
    return in;
}

} // namespace

// A message is taken whole at EOM, however the transfers are cut into packets; a header whose tag
// and inverse disagree is dropped with what came with it, and halts Bulk-OUT.
TEST(Usb488Interface, TakesMessagesWholeAtEndOfMessage) {
    struct Case {
        const char* name;
        std::vector<Bytes> transfers;
        std::size_t piece; // bytes handed over at a time
        std::vector<std::string> taken;
    };
    Bytes corrupt = message(3, "*RST\n");
    corrupt[2] = 0;
    const std::vector<Case> cases = {
        {"one transfer", {message(1, "*IDN?\n")}, 512, {"*IDN?\n"}},
        {"byte by byte", {message(1, "*IDN?\n")}, 1, {"*IDN?\n"}},
        {"two transfers, EOM on the second",
         {message(1, "CONF:VOLT", false), message(2, ":AC\n")},
         7,
         {"CONF:VOLT:AC\n"}},
        {"two messages in one piece",
         {message(1, "*CLS\n"), message(2, "*IDN?\n")},
         512,
         {"*CLS\n", "*IDN?\n"}},
        {"a corrupt header", {corrupt}, 512, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device d;
        Bytes all;
        for (const Bytes& t : c.transfers)
            all.insert(all.end(), t.begin(), t.end());
        for (std::size_t at = 0; at < all.size(); at += c.piece)
            d.usb.receive(all.data() + at, std::min(c.piece, all.size() - at));
        EXPECT_EQ(d.meter->writes(), c.taken);
        EXPECT_EQ(d.usb.takesBulkOut(), !c.taken.empty());
    }
}

// Each REQUEST_DEV_DEP_MSG_IN is answered under its own tag with at most the bytes it asked for,
// EOM on the transfer that ends the reply, aligned to 4 bytes and never filling its last packet.
TEST(Usb488Interface, AnswersEachRequestWithinItsTransferSize) {
    Device d;
    const std::string idn = "Tessivo,T8110A,GADGET1,2.04\n";
    d.send(message(1, "*IDN?\n"));
    d.send(request(2, 8));
    InTransfer first = parse(d.bulkIn());
    EXPECT_EQ(first.id, 2);
    EXPECT_EQ(first.tag, 2);
    EXPECT_EQ(first.inverse, static_cast<std::uint8_t>(~2));
    EXPECT_EQ(first.size, 8u);
    EXPECT_FALSE(first.eom);
    EXPECT_EQ(first.length, 20u);
    d.send(request(3, 100));
    InTransfer rest = parse(d.bulkIn());
    EXPECT_EQ(rest.tag, 3);
    EXPECT_TRUE(rest.eom);
    EXPECT_EQ(first.bytes + rest.bytes, idn);
    EXPECT_EQ(rest.length % 4, 0u);
    // Nothing is asked: a request waits.
    d.send(request(4, 100));
    EXPECT_TRUE(d.bulkIn().empty());

    // 16 bytes of reply fill a 28-byte transfer: with 28-byte packets it gets four more bytes.
    Device e;
    e.meter->setReplyOverride("*IDN?", "ABCDEFGHIJKLMNO");
    e.send(message(1, "*IDN?\n"));
    e.send(request(2, 64));
    const Bytes t = e.bulkIn(28);
    EXPECT_EQ(t.size(), 32u);
    EXPECT_EQ(parse(t).bytes, "ABCDEFGHIJKLMNO\n");
}

// A reading still being measured keeps its request waiting and MAV clear; once it is measured the
// status byte shows MAV and the request is answered; MAV clears once the host took the reading.
TEST(Usb488Interface, ASlowReadingKeepsItsRequestWaitingAndMavClear) {
    Device d;
    d.send(message(1, "CONF:VOLT:AC;:DET:BAND 3\n"));
    d.send(message(2, "READ?\n"));
    d.send(request(3, 64));
    EXPECT_TRUE(d.bulkIn().empty());
    EXPECT_EQ(d.usb.bulkInDueMicros(), 7'000'000);
    auto stb = d.control(kInterfaceIn, USBTMC488_REQUEST_READ_STATUS_BYTE, 5, 0, 3);
    EXPECT_EQ(stb.data, (Bytes{USBTMC_STATUS_SUCCESS, 5, 0}));
    EXPECT_EQ(stb.notification, (Bytes{0x85, 0x00}));
    d.bench->clock()->advance(7'000'000);
    stb = d.control(kInterfaceIn, USBTMC488_REQUEST_READ_STATUS_BYTE, 6, 0, 3);
    EXPECT_EQ(stb.notification, (Bytes{0x86, 0x10}));
    // Handed to Bulk-IN, the reading is output until the host has taken it.
    const InTransfer reading = parse(d.usb.takeBulkIn(512).bytes);
    EXPECT_EQ(reading.tag, 3);
    EXPECT_TRUE(reading.eom);
    EXPECT_EQ(d.control(kInterfaceIn, USBTMC488_REQUEST_READ_STATUS_BYTE, 7, 0, 3).notification,
              (Bytes{0x87, 0x10}));
    d.usb.bulkInSent();
    EXPECT_EQ(d.control(kInterfaceIn, USBTMC488_REQUEST_READ_STATUS_BYTE, 8, 0, 3).notification,
              (Bytes{0x88, 0x00}));
}

// The class requests, answered as the kernel's driver asks them (wIndex the interface, or the
// endpoint by its number in the function), and those the interface does not offer stalled.
TEST(Usb488Interface, AnswersTheClassRequests) {
    struct Case {
        const char* name;
        std::uint8_t type, request;
        std::uint16_t value, index, length;
        bool stall;
        Bytes data;
    };
    Bytes capabilities(0x18, 0);
    capabilities[0] = 1;
    capabilities[3] = 1;
    capabilities[13] = 1;
    capabilities[14] = 0x05; // USB488.2, TRIGGER
    capabilities[15] = 0x0C; // SCPI, SR1
    const std::vector<Case> cases = {
        {"GET_CAPABILITIES", kInterfaceIn, USBTMC_REQUEST_GET_CAPABILITIES, 0, 0, 0x18, false, capabilities},
        {"GET_CAPABILITIES, 4 bytes asked",
         kInterfaceIn,
         USBTMC_REQUEST_GET_CAPABILITIES,
         0,
         0,
         4,
         false,
         {1, 0, 0, 1}},
        {"INITIATE_CLEAR", kInterfaceIn, USBTMC_REQUEST_INITIATE_CLEAR, 0, 0, 1, false, {1}},
        {"CHECK_CLEAR_STATUS", kInterfaceIn, USBTMC_REQUEST_CHECK_CLEAR_STATUS, 0, 0, 2, false, {1, 0}},
        {"INITIATE_ABORT_BULK_OUT with nothing under way",
         kEndpointIn,
         USBTMC_REQUEST_INITIATE_ABORT_BULK_OUT,
         9,
         1,
         2,
         false,
         {0x80, 0}},
        {"INITIATE_ABORT_BULK_IN with nothing under way",
         kEndpointIn,
         USBTMC_REQUEST_INITIATE_ABORT_BULK_IN,
         9,
         2,
         2,
         false,
         {0x80, 0}},
        {"INITIATE_ABORT_BULK_OUT aimed at Bulk-IN",
         kEndpointIn,
         USBTMC_REQUEST_INITIATE_ABORT_BULK_OUT,
         9,
         2,
         2,
         true,
         {}},
        {"INDICATOR_PULSE, not offered", kInterfaceIn, USBTMC_REQUEST_INDICATOR_PULSE, 0, 0, 1, true, {}},
        {"REN_CONTROL, not offered", kInterfaceIn, USBTMC488_REQUEST_REN_CONTROL, 1, 0, 1, true, {}},
        {"a standard request", 0x80, 6, 0x0100, 0, 18, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device d;
        const auto reply = d.control(c.type, c.request, c.value, c.index, c.length);
        EXPECT_EQ(reply.stall, c.stall);
        EXPECT_EQ(reply.data, c.data);
    }
}

// A clear drops the reply, the waiting requests and the transfer being sent; an abort of
// Bulk-IN aimed at the tag being sent withdraws that transfer; a device holding up Bulk-OUT
// takes transfers again once the host aborted the transfer it held off, the host's next.
TEST(Usb488Interface, ClearAndAbortsDropWhatIsUnderWay) {
    {
        Device d;
        d.send(message(1, "*IDN?\n"));
        d.send(request(2, 8));
        ASSERT_FALSE(d.usb.takeBulkIn(512).bytes.empty());
        d.send(request(3, 8));
        bool cancel = false;
        d.control(kInterfaceIn, USBTMC_REQUEST_INITIATE_CLEAR, 0, 0, 1, &cancel);
        EXPECT_TRUE(cancel);
        EXPECT_FALSE(d.usb.sendingBulkIn());
        EXPECT_FALSE(d.meter->hasPendingOutput());
        d.control(kInterfaceIn, USBTMC_REQUEST_CHECK_CLEAR_STATUS, 0, 0, 2);
        d.send(message(4, "*IDN?\n"));
        EXPECT_TRUE(d.meter->hasPendingOutput());
        EXPECT_TRUE(d.bulkIn().empty()); // request 3 went with the clear
    }
    {
        Device d;
        d.send(message(1, "*IDN?\n"));
        d.send(request(2, 8));
        ASSERT_FALSE(d.usb.takeBulkIn(512).bytes.empty());
        bool cancel = false;
        auto wrongTag = d.control(kEndpointIn, USBTMC_REQUEST_INITIATE_ABORT_BULK_IN, 3, 2, 2, &cancel);
        EXPECT_EQ(wrongTag.data, (Bytes{USBTMC_STATUS_TRANSFER_NOT_IN_PROGRESS, 2}));
        EXPECT_FALSE(cancel);
        auto aborted = d.control(kEndpointIn, USBTMC_REQUEST_INITIATE_ABORT_BULK_IN, 2, 2, 2, &cancel);
        EXPECT_EQ(aborted.data, (Bytes{USBTMC_STATUS_SUCCESS, 2}));
        EXPECT_TRUE(cancel);
        auto check = d.control(kEndpointIn, USBTMC_REQUEST_CHECK_ABORT_BULK_IN_STATUS, 0, 2, 8);
        EXPECT_EQ(check.data, (Bytes{USBTMC_STATUS_SUCCESS, 0, 0, 0, 8, 0, 0, 0}));
    }
    {
        Device d;
        d.send(message(6, "*CLS\n"));
        d.usb.holdBulkOut();
        EXPECT_FALSE(d.usb.takesBulkOut());
        auto wrongTag = d.control(kEndpointIn, USBTMC_REQUEST_INITIATE_ABORT_BULK_OUT, 6, 1, 2);
        EXPECT_EQ(wrongTag.data, (Bytes{USBTMC_STATUS_TRANSFER_NOT_IN_PROGRESS, 7}));
        EXPECT_FALSE(d.usb.takesBulkOut());
        auto aborted = d.control(kEndpointIn, USBTMC_REQUEST_INITIATE_ABORT_BULK_OUT, 7, 1, 2);
        EXPECT_EQ(aborted.data, (Bytes{USBTMC_STATUS_SUCCESS, 7}));
        EXPECT_TRUE(d.usb.takesBulkOut());
        auto check = d.control(kEndpointIn, USBTMC_REQUEST_CHECK_ABORT_BULK_OUT_STATUS, 0, 1, 8);
        EXPECT_EQ(check.data, (Bytes{USBTMC_STATUS_SUCCESS, 0, 0, 0, 0, 0, 0, 0}));
    }
    {
        // With abort-out-fail the device, which never saw the transfer it held off, has none in
        // progress: the abort fails, and only a clear lets Bulk-OUT take transfers again.
        usbgadget::InterfaceBehaviour strict;
        strict.abortOutFails = true;
        Device d(strict);
        d.send(message(6, "*CLS\n"));
        d.usb.holdBulkOut();
        auto refused = d.control(kEndpointIn, USBTMC_REQUEST_INITIATE_ABORT_BULK_OUT, 7, 1, 2);
        EXPECT_EQ(refused.data, (Bytes{USBTMC_STATUS_FAILED, 6}));
        EXPECT_FALSE(d.usb.takesBulkOut());
        d.control(kInterfaceIn, USBTMC_REQUEST_INITIATE_CLEAR, 0, 0, 1);
        d.control(kInterfaceIn, USBTMC_REQUEST_CHECK_CLEAR_STATUS, 0, 0, 2);
        EXPECT_TRUE(d.usb.takesBulkOut());
        // A transfer partly taken is in progress all the same.
        const Bytes next = message(8, "*IDN?\n");
        d.send(Bytes(next.begin(), next.begin() + 6));
        EXPECT_EQ(d.control(kEndpointIn, USBTMC_REQUEST_INITIATE_ABORT_BULK_OUT, 8, 1, 2).data,
                  (Bytes{USBTMC_STATUS_SUCCESS, 8}));
    }
}

// The interface's options come out of the instrument's item; what is left is the simulated
// bench's item. A malformed option is refused with the reason.
TEST(Usb488Interface, TakesItsOptionsOutOfTheItem) {
    using usbgadget::StatusByteFault;
    struct Case {
        const char* item;
        bool ok;
        std::string instrument;
        std::size_t chunk;
        bool statusByte;
        StatusByteFault fault;
        int from;
        bool onwards;
        int late, start, pending;
        bool drain, zlp, abortFails;
    };
    const auto None = StatusByteFault::None;
    const std::vector<Case> cases = {
        {"T8110A/sn=GADGET1", true, "T8110A/sn=GADGET1", 0, true, None, 1, false, 0, 0, 0, false, false,
         false},
        {"T8110A/sn=GADGET1/chunk=64/zlp/silent=1", true, "T8110A/sn=GADGET1/silent=1", 64, true, None, 1,
         false, 0, 0, 0, false, true, false},
        {"T8110A/nostb", true, "T8110A", 0, false, None, 1, false, 0, 0, 0, false, false, false},
        {"T8110A/stb-fail=3", true, "T8110A", 0, true, StatusByteFault::Fail, 3, false, 0, 0, 0, false, false,
         false},
        {"T8110A/stb-never=1+", true, "T8110A", 0, true, StatusByteFault::Never, 1, true, 0, 0, 0, false,
         false, false},
        {"T8110A/stb-stall=2", true, "T8110A", 0, true, StatusByteFault::Stall, 2, false, 0, 0, 0, false,
         false, false},
        {"T8110A/stb-late=50/start=300/clear-pending=3/clear-drain", true, "T8110A", 0, true, None, 1, false,
         50, 300, 3, true, false, false},
        {"T8110A/abort-out-fail", true, "T8110A", 0, true, None, 1, false, 0, 0, 0, false, false, true},
        {"T8110A/chunk=0", false, "", 0, true, None, 1, false, 0, 0, 0, false, false, false},
        {"T8110A/chunk=x", false, "", 0, true, None, 1, false, 0, 0, 0, false, false, false},
        {"T8110A/stb-fail=0", false, "", 0, true, None, 1, false, 0, 0, 0, false, false, false},
        {"T8110A/stb-never", false, "", 0, true, None, 1, false, 0, 0, 0, false, false, false},
        {"T8110A/start=-5", false, "", 0, true, None, 1, false, 0, 0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        std::string instrument, error;
        usbgadget::InterfaceBehaviour b;
        ASSERT_EQ(usbgadget::splitItem(c.item, instrument, b, error), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(instrument, c.instrument);
        EXPECT_EQ(b.chunk, c.chunk);
        EXPECT_EQ(b.statusByte, c.statusByte);
        EXPECT_EQ(b.statusByteFault, c.fault);
        EXPECT_EQ(b.statusByteFaultFrom, c.from);
        EXPECT_EQ(b.statusByteFaultOnwards, c.onwards);
        EXPECT_EQ(b.statusByteLateMillis, c.late);
        EXPECT_EQ(b.replyStartMillis, c.start);
        EXPECT_EQ(b.clearPending, c.pending);
        EXPECT_EQ(b.clearDrains, c.drain);
        EXPECT_EQ(b.zeroLengthPacket, c.zlp);
        EXPECT_EQ(b.abortOutFails, c.abortFails);
    }
}

// With a chunk the interface splits a reply into shorter transfers of its own, EOM on the last,
// however much each request asks for. With zlp a transfer that fills its last packet is not
// padded: a zero-length packet ends it.
TEST(Usb488Interface, SendsAReplyInTransfersOfItsOwn) {
    usbgadget::InterfaceBehaviour chunked;
    chunked.chunk = 8;
    Device d(chunked);
    d.send(message(1, "*IDN?\n"));
    std::string reply;
    std::vector<bool> eoms;
    for (std::uint8_t tag = 2; tag < 10 && (eoms.empty() || !eoms.back()); ++tag) {
        d.send(request(tag, 1024));
        const InTransfer t = parse(d.bulkIn());
        EXPECT_EQ(t.tag, tag);
        EXPECT_LE(t.size, 8u);
        reply += t.bytes;
        eoms.push_back(t.eom);
    }
    EXPECT_EQ(reply, "Tessivo,T8110A,GADGET1,2.04\n");
    EXPECT_EQ(eoms, (std::vector<bool>{false, false, false, true}));

    // 500 bytes of reply fill a 512-byte transfer.
    for (const bool zlp : {false, true}) {
        SCOPED_TRACE(zlp);
        usbgadget::InterfaceBehaviour full;
        full.chunk = 500;
        full.zeroLengthPacket = zlp;
        Device e(full);
        e.meter->setReplyOverride("*IDN?", std::string(600, 'A'));
        e.send(message(1, "*IDN?\n"));
        e.send(request(2, 1024));
        const usbgadget::BulkInTransfer t = e.usb.takeBulkIn(512);
        EXPECT_EQ(t.bytes.size(), zlp ? 512u : 516u);
        EXPECT_EQ(t.zeroLengthPacket, zlp);
        EXPECT_EQ(parse(t.bytes).size, 500u);
    }
}

// The status byte request's faults, by the request they strike (the first is 1): a failed
// status, a notification that never comes, a stall; one that strikes from a request on strikes
// every later one; a late notification keeps its delay.
TEST(Usb488Interface, StatusByteRequestsFailAsTold) {
    using usbgadget::StatusByteFault;
    enum Outcome { Answered, Failed, Unanswered, Stalled };
    struct Case {
        const char* item;
        std::vector<Outcome> outcomes; // of requests 1, 2, 3
        std::int64_t delay;
    };
    const std::vector<Case> cases = {
        {"T8110A", {Answered, Answered, Answered}, 0},
        {"T8110A/stb-fail=2", {Answered, Failed, Answered}, 0},
        {"T8110A/stb-never=1", {Unanswered, Answered, Answered}, 0},
        {"T8110A/stb-never=2+", {Answered, Unanswered, Unanswered}, 0},
        {"T8110A/stb-stall=1+", {Stalled, Stalled, Stalled}, 0},
        {"T8110A/stb-late=50", {Answered, Answered, Answered}, 50'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        std::string instrument, error;
        usbgadget::InterfaceBehaviour b;
        ASSERT_TRUE(usbgadget::splitItem(c.item, instrument, b, error));
        Device d(b);
        for (std::size_t k = 0; k < c.outcomes.size(); ++k) {
            SCOPED_TRACE(k + 1);
            const std::uint8_t tag = static_cast<std::uint8_t>(2 + k);
            const usbgadget::ControlReply r = d.statusByte(tag);
            switch (c.outcomes[k]) {
            case Answered:
                EXPECT_EQ(r.data, (Bytes{USBTMC_STATUS_SUCCESS, tag, 0}));
                EXPECT_EQ(r.notification, (Bytes{static_cast<std::uint8_t>(0x80 | tag), 0}));
                EXPECT_EQ(r.notificationDelayMicros, c.delay);
                break;
            case Failed:
                EXPECT_EQ(r.data, (Bytes{USBTMC_STATUS_FAILED, tag, 0}));
                EXPECT_TRUE(r.notification.empty());
                break;
            case Unanswered:
                EXPECT_EQ(r.data, (Bytes{USBTMC_STATUS_SUCCESS, tag, 0}));
                EXPECT_TRUE(r.notification.empty());
                break;
            case Stalled:
                EXPECT_TRUE(r.stall);
                break;
            }
        }
    }
}

// A plain USBTMC interface has no status byte: GET_CAPABILITIES claims no USB488 capability,
// READ_STATUS_BYTE stalls, and TRIGGER, a USB488 message, halts Bulk-OUT.
TEST(Usb488Interface, AnInterfaceWithoutTheStatusByteSaysSo) {
    usbgadget::InterfaceBehaviour plain;
    plain.statusByte = false;
    Device d(plain);
    Bytes capabilities(0x18, 0);
    capabilities[0] = USBTMC_STATUS_SUCCESS;
    capabilities[3] = 1;
    EXPECT_EQ(d.control(kInterfaceIn, USBTMC_REQUEST_GET_CAPABILITIES, 0, 0, 0x18).data, capabilities);
    EXPECT_TRUE(d.statusByte(2).stall);
    d.send(outTransfer(128, 1, "", 0, false));
    EXPECT_TRUE(d.usb.bulkOutHalted());
}

// With a start time the transfer that starts a reply waits that long after its request, MAV set
// meanwhile; the transfers that go on with the reply do not wait.
TEST(Usb488Interface, AReplyStartsItsStartTimeAfterTheRequest) {
    usbgadget::InterfaceBehaviour slow;
    slow.replyStartMillis = 300;
    slow.chunk = 16;
    Device d(slow);
    d.send(message(1, "*IDN?\n"));
    d.send(request(2, 1024));
    EXPECT_EQ(d.usb.bulkInDueMicros(), 300'000);
    EXPECT_TRUE(d.bulkIn().empty());
    EXPECT_EQ(d.statusByte(2).notification, (Bytes{0x82, 0x10}));
    d.bench->clock()->advance(299'000);
    EXPECT_EQ(d.usb.bulkInDueMicros(), 1'000);
    EXPECT_TRUE(d.bulkIn().empty());
    d.bench->clock()->advance(1'000);
    EXPECT_EQ(parse(d.bulkIn()).tag, 2);
    d.send(request(3, 1024));
    EXPECT_EQ(d.usb.bulkInDueMicros(), 0);
    const InTransfer rest = parse(d.bulkIn());
    EXPECT_EQ(rest.tag, 3);
    EXPECT_TRUE(rest.eom);
}

// CHECK_CLEAR_STATUS answers STATUS_PENDING as often as told. A clear that drains sends the reply
// under way for the oldest request on Bulk-IN, tells the host to read it off (bmClear.D0) once,
// and is done on the next check; a transfer already being sent stays for the host to read.
TEST(Usb488Interface, AClearIsPendingOrDrainsBulkInAsTold) {
    {
        usbgadget::InterfaceBehaviour pending;
        pending.clearPending = 2;
        Device d(pending);
        EXPECT_EQ(d.control(kInterfaceIn, USBTMC_REQUEST_INITIATE_CLEAR, 0, 0, 1).data,
                  (Bytes{USBTMC_STATUS_SUCCESS}));
        // Until the clear is done Bulk-OUT takes nothing, and what reaches it is dropped.
        for (const Bytes& expected : {Bytes{USBTMC_STATUS_PENDING, 0}, Bytes{USBTMC_STATUS_PENDING, 0}}) {
            EXPECT_FALSE(d.usb.takesBulkOut());
            d.send(message(1, "*RST\n"));
            EXPECT_EQ(d.control(kInterfaceIn, USBTMC_REQUEST_CHECK_CLEAR_STATUS, 0, 0, 2).data, expected);
        }
        EXPECT_FALSE(d.usb.takesBulkOut());
        EXPECT_EQ(d.control(kInterfaceIn, USBTMC_REQUEST_CHECK_CLEAR_STATUS, 0, 0, 2).data,
                  (Bytes{USBTMC_STATUS_SUCCESS, 0}));
        EXPECT_TRUE(d.usb.takesBulkOut());
        d.send(message(2, "*IDN?\n"));
        EXPECT_EQ(d.meter->writes(), (std::vector<std::string>{"*IDN?\n"}));
    }
    usbgadget::InterfaceBehaviour drains;
    drains.clearDrains = true;
    {
        Device d(drains);
        d.send(message(1, "*IDN?\n"));
        d.send(request(2, 1024));
        bool cancel = true;
        d.control(kInterfaceIn, USBTMC_REQUEST_INITIATE_CLEAR, 0, 0, 1, &cancel);
        EXPECT_FALSE(cancel);
        EXPECT_FALSE(d.meter->hasPendingOutput());
        const InTransfer drained = parse(d.usb.takeBulkIn(512).bytes);
        EXPECT_EQ(drained.tag, 2);
        EXPECT_EQ(drained.bytes, "Tessivo,T8110A,GADGET1,2.04\n");
        EXPECT_EQ(d.control(kInterfaceIn, USBTMC_REQUEST_CHECK_CLEAR_STATUS, 0, 0, 2).data,
                  (Bytes{USBTMC_STATUS_PENDING, 1}));
        d.usb.bulkInSent();
        EXPECT_EQ(d.control(kInterfaceIn, USBTMC_REQUEST_CHECK_CLEAR_STATUS, 0, 0, 2).data,
                  (Bytes{USBTMC_STATUS_SUCCESS, 0}));
        EXPECT_TRUE(d.usb.takeBulkIn(512).bytes.empty());
    }
    {
        Device d(drains);
        d.send(message(1, "*IDN?\n"));
        d.send(request(2, 1024));
        ASSERT_FALSE(d.usb.takeBulkIn(512).bytes.empty());
        bool cancel = true;
        d.control(kInterfaceIn, USBTMC_REQUEST_INITIATE_CLEAR, 0, 0, 1, &cancel);
        EXPECT_FALSE(cancel);
        EXPECT_TRUE(d.usb.sendingBulkIn());
        EXPECT_EQ(d.control(kInterfaceIn, USBTMC_REQUEST_CHECK_CLEAR_STATUS, 0, 0, 2).data,
                  (Bytes{USBTMC_STATUS_PENDING, 1}));
    }
    {
        // Nothing under way: nothing to drain.
        Device d(drains);
        d.control(kInterfaceIn, USBTMC_REQUEST_INITIATE_CLEAR, 0, 0, 1);
        EXPECT_EQ(d.control(kInterfaceIn, USBTMC_REQUEST_CHECK_CLEAR_STATUS, 0, 0, 2).data,
                  (Bytes{USBTMC_STATUS_SUCCESS, 0}));
    }
}

// A header whose bTag and inverse disagree halts Bulk-OUT: nothing more is taken until the host
// aborts that transfer by its bTag, or clears the device.
TEST(Usb488Interface, ABadHeaderHaltsBulkOutUntilAbortedOrCleared) {
    Bytes corrupt = message(5, "*RST\n");
    corrupt[2] = 0;
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "cleared" : "aborted");
        Device d;
        d.send(corrupt);
        EXPECT_TRUE(d.usb.bulkOutHalted());
        EXPECT_FALSE(d.usb.takesBulkOut());
        d.send(message(6, "*IDN?\n"));
        EXPECT_TRUE(d.meter->writes().empty());
        if (clear) {
            d.control(kInterfaceIn, USBTMC_REQUEST_INITIATE_CLEAR, 0, 0, 1);
            d.control(kInterfaceIn, USBTMC_REQUEST_CHECK_CLEAR_STATUS, 0, 0, 2);
        } else {
            EXPECT_EQ(d.control(kEndpointIn, USBTMC_REQUEST_INITIATE_ABORT_BULK_OUT, 4, 1, 2).data,
                      (Bytes{USBTMC_STATUS_TRANSFER_NOT_IN_PROGRESS, 5}));
            EXPECT_TRUE(d.usb.bulkOutHalted());
            EXPECT_EQ(d.control(kEndpointIn, USBTMC_REQUEST_INITIATE_ABORT_BULK_OUT, 5, 1, 2).data,
                      (Bytes{USBTMC_STATUS_SUCCESS, 5}));
        }
        EXPECT_FALSE(d.usb.bulkOutHalted());
        d.send(message(6, "*IDN?\n"));
        EXPECT_EQ(d.meter->writes(), (std::vector<std::string>{"*IDN?\n"}));
    }
}
