#pragma once
// How a gadget's USB interface behaves beyond the instrument it serves: the ways real
// instruments' USB interfaces differ, chosen per instrument as the simulated bench's faults are,
// by options in the instrument's item ("T8110A/sn=GADGET1/chunk=64/stb-fail=3"):
//   chunk=N          a reply goes in transfers of at most N bytes of its own, EOM on the last
//   nostb            a USBTMC interface without the USB488 status byte: no Interrupt-IN endpoint,
//                    GET_CAPABILITIES claims no USB488 capability, READ_STATUS_BYTE stalls
//   stb-fail=K[+]    READ_STATUS_BYTE request K (counted from 1) answers STATUS_FAILED and sends
//                    no notification; with '+' every request from K on
//   stb-never=K[+]   request K answers STATUS_SUCCESS and its notification never comes
//   stb-stall=K[+]   request K is stalled
//   stb-late=MS      each status byte notification is sent MS ms after its request
//   start=MS         the transfer that starts a reply is sent MS ms after its request at the
//                    earliest (MAV is set meanwhile)
//   clear-pending=N  CHECK_CLEAR_STATUS answers STATUS_PENDING N times before the clear is done
//                    (until it answers success the interface takes nothing on Bulk-OUT)
//   abort-out-fail   INITIATE_ABORT_BULK_OUT for a transfer whose header the interface never
//                    took (it held Bulk-OUT off before it) answers STATUS_FAILED, as one that
//                    saw no transfer does; without it the host's next bTag is the transfer in
//                    progress
//   clear-drain      a reply under way at INITIATE_CLEAR (being sent, or ready for the oldest
//                    request) goes out on Bulk-IN: CHECK_CLEAR_STATUS answers STATUS_PENDING with
//                    bmClear.D0 set once, so that the host reads it off
//   zlp              a transfer that fills its last packet is ended with a zero-length packet,
//                    not padded with alignment bytes to a short one
// The options use names no simulated instrument takes, so one item describes both.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace usbgadget {

enum class StatusByteFault {
    None,
    Fail,  // the control request answers STATUS_FAILED: the driver returns -EIO
    Never, // the notification never comes: the driver's wait runs out (-ETIMEDOUT)
    Stall, // the control request is stalled (-EPIPE)
};

struct InterfaceBehaviour {
    std::size_t chunk = 0; // 0: a transfer carries as much of the reply as its request asks for
    bool statusByte = true;
    StatusByteFault statusByteFault = StatusByteFault::None;
    int statusByteFaultFrom = 1;         // the first READ_STATUS_BYTE request it strikes
    bool statusByteFaultOnwards = false; // and every one after it
    int statusByteLateMillis = 0;
    int replyStartMillis = 0;
    int clearPending = 0;
    bool clearDrains = false;
    bool abortOutFails = false;
    bool zeroLengthPacket = false;

    // Whether READ_STATUS_BYTE request `n` (counted from 1) meets the status byte fault.
    bool statusByteFaultStrikes(int n) const {
        return statusByteFault != StatusByteFault::None &&
               (n == statusByteFaultFrom || (statusByteFaultOnwards && n > statusByteFaultFrom));
    }
};

namespace behaviour_detail {

inline bool parseCount(std::string_view text, int max, int& value) {
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0 && value <= max;
}

inline std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace behaviour_detail

// Takes the interface's options out of `item`: `instrument` is the item without them, for the
// simulated bench. False, with the reason in `error`, for an interface option that is malformed.
inline bool splitItem(std::string_view item, std::string& instrument, InterfaceBehaviour& behaviour,
                      std::string& error) {
    using behaviour_detail::parseCount;
    instrument.clear();
    behaviour = InterfaceBehaviour{};
    bool first = true;
    for (std::size_t start = 0; start <= item.size();) {
        std::size_t end = item.find('/', start);
        if (end == std::string_view::npos)
            end = item.size();
        const std::string_view field = behaviour_detail::trimmed(item.substr(start, end - start));
        start = end + 1;
        const std::size_t eq = field.find('=');
        const std::string_view key = field.substr(0, eq);
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view() : field.substr(eq + 1);
        const bool hasValue = eq != std::string_view::npos;
        int number = 0;
        if (!first && key == "chunk") {
            if (!parseCount(value, 1 << 20, number) || number == 0) {
                error = "chunk takes the largest transfer's bytes: chunk=64";
                return false;
            }
            behaviour.chunk = static_cast<std::size_t>(number);
        } else if (!first && key == "nostb" && !hasValue) {
            behaviour.statusByte = false;
        } else if (!first && (key == "stb-fail" || key == "stb-never" || key == "stb-stall")) {
            std::string_view from = value;
            behaviour.statusByteFaultOnwards = !from.empty() && from.back() == '+';
            if (behaviour.statusByteFaultOnwards)
                from.remove_suffix(1);
            if (!parseCount(from, 1000000, number) || number == 0) {
                error = std::string(key) + " takes the request it strikes, from 1: " + std::string(key) +
                        "=3, or " + std::string(key) + "=3+ for that one and every later one";
                return false;
            }
            behaviour.statusByteFault = key == "stb-fail"    ? StatusByteFault::Fail
                                        : key == "stb-never" ? StatusByteFault::Never
                                                             : StatusByteFault::Stall;
            behaviour.statusByteFaultFrom = number;
        } else if (!first && (key == "stb-late" || key == "start" || key == "clear-pending")) {
            if (!parseCount(value, key == "clear-pending" ? 1000 : 600000, number)) {
                error = std::string(key) + (key == "clear-pending"
                                                ? " takes a count: clear-pending=3"
                                                : " takes milliseconds: " + std::string(key) + "=300");
                return false;
            }
            (key == "stb-late" ? behaviour.statusByteLateMillis
             : key == "start"  ? behaviour.replyStartMillis
                               : behaviour.clearPending) = number;
        } else if (!first && key == "clear-drain" && !hasValue) {
            behaviour.clearDrains = true;
        } else if (!first && key == "abort-out-fail" && !hasValue) {
            behaviour.abortOutFails = true;
        } else if (!first && key == "zlp" && !hasValue) {
            behaviour.zeroLengthPacket = true;
        } else {
            if (!first)
                instrument += '/';
            instrument += std::string(field);
        }
        first = false;
    }
    return true;
}

} // namespace usbgadget
