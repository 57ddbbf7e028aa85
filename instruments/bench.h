#pragma once
// A simulated bench: the instruments attached to simulated USB and GPIB ports, sharing one
// virtual clock. The sim backend (instruments/sim_backend.h) lists and opens what a bench holds;
// tests build benches with the calls below, the program builds one from the FERRODESK_SIM
// variable (fromEnvironment) and hands it to the VISA layer.
//
// FERRODESK_SIM syntax (README text):
//
//   FERRODESK_SIM=demo
//       A T8110A and a T8100A on USB and a T8111A on GPIB address 22; the T8100A carries a
//       10-channel scanner card.
//   FERRODESK_SIM=ITEM[,ITEM...]
//       ITEM   = MODEL[@BUS][/OPTION]...
//       MODEL  = T8100A | T8110A | T8111A | T8120   (case-insensitive; "8110" works too)
//       BUS    = usb                 USB0, the model's own vendor and product id (default)
//              | usb:VID:PID         USB0 with these ids, e.g. usb:0xAABB:0xCCDD (the T8120-class
//                                    ids 0x6D24:0x8120 and 0xAABB:0xCCDD only for a T8120)
//              | gpib:ADDR           GPIB0::ADDR::INSTR, ADDR 1 to 30
//              | gpibN:ADDR          board N (0 to 9)
//       OPTION = sn=SERIAL           serial number (letters and digits; never 8100, 8110, 8111, 8120)
//              | seed=N              seed of the readings' noise
//              | fw=VERSION          firmware text of the identification
//              | capext              1 mF and 10 mF capacitance ranges (a T8120 always has them)
//              | scan=10 | scan=20   a scanner card of 10 or 20 channels (a T8100A only)
//              | silent[=N]          answers nothing (after N exchanges)
//              | garbage[=N]         answers random bytes (after N exchanges)
//              | overlong[=N]        answers 1500-byte replies (after N exchanges)
//              | lost=N              disappears after N exchanges
//   Example: FERRODESK_SIM="T8120@usb:0xAABB:0xCCDD/sn=LAB7,T8110A@gpib:9/silent=3"
//   An empty variable counts as unset. A text that does not parse is reported on standard
//   error and gives an empty bench (never the real buses).
//
// A reading's reply is ready its measuring time after the request: the integration time (NPLC /
// 50 Hz), the frequency aperture, or for AC the detector's settling (7 s at 3 Hz bandwidth, 1 s
// at 20 Hz, 0.12 s at 200 Hz); a read waits for it up to its session's time-out.
// FERRODESK_SIM_PACE=realtime makes the simulated instruments take these times and every read
// time-out in real time, as a real bench would; by default time is virtual and nothing waits.
//
// Default USB ids: T8100A 0x2F7A:0x0E51, T8110A 0x2F7A:0x0E5A, T8111A 0x2F7A:0x0E5B,
// T8120 0x6D24:0x8120. Default serials are two letters and five digits (TA30001 ...).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/multimeter.h"
#include "instruments/sim_backend.h"
#include "instruments/virtual_clock.h"

namespace sim {

enum class Bus { Usb, Gpib };

struct Port {
    Bus bus = Bus::Usb;
    int board = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    int gpibAddress = 0;
};

struct Attachment {
    std::shared_ptr<Multimeter> meter;
    Port port;
    // "USB0::0x2F7A::0x0E5A::TB30004::INSTR" or "GPIB0::22::INSTR"
    std::string resourceName() const;
};

// The bench is what the sim backend lists and opens.
class Bench : public SimBench {
public:
    Bench();

    // SimBench
    std::vector<SimResource> simResources() const override;
    std::size_t size() const override { return m_attachments.size(); }
    void setRealTime(bool on) override { m_clock->setRealTime(on); }

    std::shared_ptr<VirtualClock> clock() const { return m_clock; }

    // Attach an instrument. An empty serial gets a made-up one; ids of 0 take the model's
    // default. Throws std::invalid_argument for a T8120-class id on another model, a serial
    // holding a model number, or a GPIB address outside 1..30 or already taken.
    std::shared_ptr<Multimeter> addUsb(Model model, std::string serial = {}, std::uint16_t vendorId = 0,
                                       std::uint16_t productId = 0);
    std::shared_ptr<Multimeter> addGpib(Model model, int address, int board = 0, std::string serial = {});

    // Every attachment, lost instruments included, in the order they were attached.
    const std::vector<Attachment>& attachments() const { return m_attachments; }
    // The instrument behind a resource string (case-insensitive), or null.
    std::shared_ptr<Multimeter> find(std::string_view resource) const;
    // The instrument at position i (attachment order).
    std::shared_ptr<Multimeter> meter(std::size_t i) const { return m_attachments.at(i).meter; }

    // The bench a FERRODESK_SIM description names; nullptr and a message in *error when the text
    // does not parse.
    static std::shared_ptr<Bench> fromDescription(std::string_view description, std::string* error = nullptr);
    // The bench FERRODESK_SIM describes, null when it is unset or empty. A text that does not
    // parse is said on standard error and gives an empty bench. FERRODESK_SIM_PACE=realtime
    // paces it in real time.
    static std::shared_ptr<Bench> fromEnvironment();
    // A T8110A and a T8100A with a 10-channel scanner card on USB, a T8111A on GPIB address 22.
    static std::shared_ptr<Bench> demo();

    // Default USB ids of a model.
    static std::uint16_t defaultVendorId(Model model);
    static std::uint16_t defaultProductId(Model model);
    // True when the serial is usable: 1 to 32 letters, digits, '-' or '_', and no model number.
    static bool validSerial(std::string_view serial);

private:
    std::string makeSerial(Model model);

    std::shared_ptr<VirtualClock> m_clock;
    std::vector<Attachment> m_attachments;
    int m_serialCounter = 0;
};

} // namespace sim
