/*
 * Builds simulated benches: multimeters attached to simulated USB or GPIB ports, all sharing the
 * bench's one virtual clock. addUsb and addGpib check ids, addresses and serials, fill in defaults
 * and append an Attachment, whose generated resource name is what find compares against.
 * fromDescription turns a FERRODESK_SIM text into a bench. It reads each comma-separated item,
 * gathers the item's options, attaches the instrument, and only then applies the fault, firmware,
 * capacitance, scanner and seed settings to it. fromEnvironment reads the two variables and turns
 * a parse error into an empty bench.
 */
#include "instruments/bench.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "instruments/scpi.h"

namespace sim {

namespace {

// Both pairs count as T8120-class, and addUsb refuses either one on any other model.
bool isT8120Class(std::uint16_t vid, std::uint16_t pid) {
    return (vid == 0x6D24 && pid == 0x8120) || (vid == 0xAABB && pid == 0xCCDD);
}

// Only plain digits pass, or hex digits when base is 16, so signs, spaces and a trailing 'h' are
// refused before strtoul sees the text. A 0x prefix is stripped only when something follows it.
// For example, "0xAABB" becomes "AABB", which is 43707 and passes a max of 0xFFFF. "0x" alone
// stays "0x" and fails on the 'x'.
bool parseUnsigned(std::string_view text, unsigned long max, unsigned long& value, int base = 10) {
    if (text.empty() || text.size() > 20)
        return false;
    std::string s(text);
    if (base == 16 && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s = s.substr(2);
    if (s.empty())
        return false;
    for (char c : s)
        if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c))
                         : std::isdigit(static_cast<unsigned char>(c))))
            return false;
    value = std::strtoul(s.c_str(), nullptr, base);
    return value <= max;
}

// Empty parts are kept, so "a,,b" gives three parts and an empty text gives one empty part. That
// is why fields[0] in fromDescription always exists.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

} // namespace

// USB names print the ids as four upper-case hex digits and end with the serial. addUsb limits the
// serial to 32 characters, which keeps the text well inside the 128-byte buffer.
std::string Attachment::resourceName() const {
    char buffer[128];
    if (port.bus == Bus::Usb)
        std::snprintf(buffer, sizeof buffer, "USB%d::0x%04X::0x%04X::%s::INSTR", port.board, port.vendorId,
                      port.productId, meter->serial().c_str());
    else
        std::snprintf(buffer, sizeof buffer, "GPIB%d::%d::INSTR", port.board, port.gpibAddress);
    return buffer;
}

Bench::Bench() : m_clock(std::make_shared<VirtualClock>()) {}

// Every model except the T8120 shares one vendor id and differs only in product id.
std::uint16_t Bench::defaultVendorId(Model model) {
    return model == Model::T8120 ? 0x6D24 : 0x2F7A;
}

std::uint16_t Bench::defaultProductId(Model model) {
    switch (model) {
    case Model::T8100A:
        return 0x0E51;
    case Model::T8110A:
        return 0x0E5A;
    case Model::T8111A:
        return 0x0E5B;
    case Model::T8120:
        return 0x8120;
    }
    // Reached only for a value outside the four enumerators.
    return 0x0E51;
}

// A serial is refused when it is empty, longer than 32, holds any character other than a letter,
// digit, '-' or '_', or contains one of the four model numbers anywhere. For example, "LAB8110X"
// is refused.
bool Bench::validSerial(std::string_view serial) {
    if (serial.empty() || serial.size() > 32)
        return false;
    for (char c : serial)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'))
            return false;
    for (const char* number : {"8100", "8110", "8111", "8120"})
        if (serial.find(number) != std::string_view::npos)
            return false;
    return true;
}

// The counter is shared by all models and only grows, so no two made-up serials on one bench are
// equal. The prefix is chosen by the model's enumerator value. A candidate that contains a model
// number is skipped. For example, counter 1160 gives 30000 + 8120 = 38120, so TA38120 is refused
// and counter 1161 gives TA38127.
std::string Bench::makeSerial(Model model) {
    static const char* prefixes[] = {"TA", "TB", "TC", "TD"};
    for (;;) {
        ++m_serialCounter;
        const std::string serial =
            std::string(prefixes[static_cast<int>(model)]) + std::to_string(30000 + 7 * m_serialCounter);
        if (validSerial(serial))
            return serial;
    }
}

std::shared_ptr<Multimeter> Bench::addUsb(Model model, std::string serial, std::uint16_t vendorId,
                                          std::uint16_t productId) {
    if (vendorId == 0)
        vendorId = defaultVendorId(model);
    if (productId == 0)
        productId = defaultProductId(model);
    // The T8120-class check runs after the defaults are filled in. A T8120 on its default ids
    // therefore passes, while a T8110A given 0xAABB:0xCCDD throws.
    if (isT8120Class(vendorId, productId) && model != Model::T8120)
        throw std::invalid_argument("the T8120-class USB ids are for a T8120 only");
    if (serial.empty())
        serial = makeSerial(model);
    if (!validSerial(serial))
        throw std::invalid_argument("serial number not usable: " + serial);
    auto meter = std::make_shared<Multimeter>(model, serial, m_clock);
    // USB attachments always sit on board 0 with GPIB address 0, so their names always begin with
    // USB0.
    m_attachments.push_back({meter, Port{Bus::Usb, 0, vendorId, productId, 0}});
    return meter;
}

std::shared_ptr<Multimeter> Bench::addGpib(Model model, int address, int board, std::string serial) {
    // A duplicate address is checked per board, so address 22 may be used on board 0 and on board
    // 1 at the same time.
    if (address < 1 || address > 30)
        throw std::invalid_argument("GPIB address outside 1..30");
    if (board < 0 || board > 9)
        throw std::invalid_argument("GPIB board outside 0..9");
    for (const auto& a : m_attachments)
        if (a.port.bus == Bus::Gpib && a.port.board == board && a.port.gpibAddress == address)
            throw std::invalid_argument("GPIB address already taken");
    if (serial.empty())
        serial = makeSerial(model);
    if (!validSerial(serial))
        throw std::invalid_argument("serial number not usable: " + serial);
    auto meter = std::make_shared<Multimeter>(model, serial, m_clock);
    m_attachments.push_back({meter, Port{Bus::Gpib, board, 0, 0, address}});
    return meter;
}

// Scans the attachments in order and compares each generated name without regard to case. The
// first match wins.
std::shared_ptr<Multimeter> Bench::find(std::string_view resource) const {
    for (const auto& a : m_attachments)
        if (scpi::sameIgnoringCase(a.resourceName(), resource))
            return a.meter;
    return nullptr;
}

// An unset or empty variable gives null, so a caller can tell "no simulation" apart from a
// description that failed to parse.
std::shared_ptr<Bench> Bench::fromEnvironment() {
    const char* description = std::getenv("FERRODESK_SIM");
    if (!description || !*description)
        return nullptr;
    std::string error;
    std::shared_ptr<Bench> bench = fromDescription(description, &error);
    // After a parse error the message goes to standard error and an empty bench is returned, so no
    // instruments appear at all rather than the real buses.
    if (!bench) {
        std::fprintf(stderr, "ferrodesk: %s; no simulated instrument.\n", error.c_str());
        bench = std::make_shared<Bench>();
    }
    // The pace setting is read only when FERRODESK_SIM was set.
    if (const char* pace = std::getenv("FERRODESK_SIM_PACE"); pace && std::string_view(pace) == "realtime")
        bench->setRealTime(true);
    return bench;
}

std::shared_ptr<Bench> Bench::demo() {
    auto bench = std::make_shared<Bench>();
    bench->addUsb(Model::T8110A);
    bench->addUsb(Model::T8100A)->setScannerCard(10);
    bench->addGpib(Model::T8111A, 22);
    return bench;
}

std::shared_ptr<Bench> Bench::fromDescription(std::string_view description, std::string* error) {
    auto fail = [&](const std::string& message) -> std::shared_ptr<Bench> {
        if (error)
            *error = message;
        return nullptr;
    };
    description = trim(description);
    // "demo" is recognised in any case and before the length limit applies.
    if (scpi::sameIgnoringCase(description, "demo"))
        return demo();
    if (description.size() > 4096)
        return fail("FERRODESK_SIM is too long");

    auto bench = std::make_shared<Bench>();
    // Empty items are skipped, so "T8110A,,T8120," attaches two instruments.
    for (std::string_view itemText : split(description, ',')) {
        itemText = trim(itemText);
        if (itemText.empty())
            continue;
        const auto fields = split(itemText, '/');
        std::string_view head = trim(fields[0]);
        std::string_view modelText = head;
        std::string_view busText = "usb";
        // A head without '@' keeps the default bus "usb".
        if (auto at = head.find('@'); at != std::string_view::npos) {
            modelText = trim(head.substr(0, at));
            busText = trim(head.substr(at + 1));
        }
        Model model{};
        if (!parseModel(modelText, model))
            return fail("unknown model '" + std::string(modelText) + "' in FERRODESK_SIM");

        std::string serial;
        FaultPlan fault;
        std::uint64_t seed = 0;
        std::string firmware;
        bool capExtended = false;
        int scanChannels = 0;
        // Options are read left to right, and a later option of the same kind overwrites an
        // earlier one. For example, "silent=3/garbage" leaves a garbage fault from exchange 0.
        // Keys match in any case.
        for (std::size_t k = 1; k < fields.size(); ++k) {
            std::string_view option = trim(fields[k]);
            std::string_view key = option;
            std::string_view value;
            bool hasValue = false;
            if (auto eq = option.find('='); eq != std::string_view::npos) {
                key = trim(option.substr(0, eq));
                value = trim(option.substr(eq + 1));
                hasValue = true;
            }
            const std::string k2 = scpi::upper(key);
            unsigned long number = 0;
            if (k2 == "SN" && hasValue) {
                serial = std::string(value);
            } else if (k2 == "SEED" && hasValue && parseUnsigned(value, ~0ul, number)) {
                // A seed of 0 is stored as 0 and later skipped at the setSeed call below, so the
                // meter keeps its seed derived from the serial.
                seed = number;
            } else if (k2 == "FW" && hasValue && !value.empty() && value.size() < 32 &&
                       value.find(',') == std::string_view::npos) {
                // Commas are refused because identification joins the maker, model, serial and
                // firmware with commas.
                firmware = std::string(value);
            } else if (k2 == "CAPEXT" && !hasValue) {
                // capext takes no value, so "capext=1" ends up as an unknown option.
                capExtended = true;
            } else if (k2 == "SCAN") {
                // The model is parsed before any option, so this check holds whatever the option
                // order.
                if (value != "10" && value != "20")
                    return fail("scan takes the card's channels: scan=10 or scan=20");
                if (model != Model::T8100A)
                    return fail("only a T8100A takes a scanner card (scan=) in FERRODESK_SIM");
                scanChannels = value == "10" ? 10 : 20;
            } else if ((k2 == "SILENT" || k2 == "GARBAGE" || k2 == "OVERLONG" || k2 == "LOST") &&
                       (!hasValue || parseUnsigned(value, 1000000, number))) {
                // A fault value above 1000000, or one that is not a number, falls through to the
                // unknown-option error instead.
                if (k2 == "LOST" && !hasValue)
                    return fail("lost needs a count: lost=N");
                fault.kind = k2 == "SILENT"     ? FaultKind::Silent
                             : k2 == "GARBAGE"  ? FaultKind::Garbage
                             : k2 == "OVERLONG" ? FaultKind::Overlong
                                                : FaultKind::Lost;
                // With no count, the fault starts from the first exchange.
                fault.afterExchanges = hasValue ? static_cast<int>(number) : 0;
            } else {
                return fail("unknown option '" + std::string(option) + "' in FERRODESK_SIM");
            }
        }

        std::shared_ptr<Multimeter> meter;
        // Upper-casing lets "usb:0xaabb:0xccdd" and "Gpib:7" through, while error messages quote
        // the text as it was written.
        const std::string bus = scpi::upper(busText);
        try {
            if (bus == "USB") {
                meter = bench->addUsb(model, serial);
            } else if (bus.rfind("USB:", 0) == 0) {
                // Exactly two hex ids must follow "USB:". A 0 id is refused here because addUsb
                // would silently replace it with the default.
                const auto ids = split(std::string_view(bus).substr(4), ':');
                unsigned long vid = 0, pid = 0;
                if (ids.size() != 2 || !parseUnsigned(ids[0], 0xFFFF, vid, 16) ||
                    !parseUnsigned(ids[1], 0xFFFF, pid, 16) || vid == 0 || pid == 0)
                    return fail("bad USB ids '" + std::string(busText) + "' in FERRODESK_SIM");
                meter = bench->addUsb(model, serial, static_cast<std::uint16_t>(vid),
                                      static_cast<std::uint16_t>(pid));
            } else if (bus.rfind("GPIB", 0) == 0) {
                // The text between "GPIB" and the colon is the board, and it means board 0 when
                // empty. For example, "gpib3:9" gives board 3, address 9, and "gpib:9" gives board
                // 0.
                const auto colon = bus.find(':');
                unsigned long board = 0, address = 0;
                if (colon == std::string::npos)
                    return fail("GPIB needs an address: gpib:ADDR");
                const std::string boardText = bus.substr(4, colon - 4);
                if (!boardText.empty() && !parseUnsigned(boardText, 9, board))
                    return fail("bad GPIB board in '" + std::string(busText) + "'");
                // parseUnsigned caps the address at 30, and the check for less than 1 refuses 0.
                if (!parseUnsigned(std::string_view(bus).substr(colon + 1), 30, address) || address < 1)
                    return fail("bad GPIB address in '" + std::string(busText) + "'");
                meter = bench->addGpib(model, static_cast<int>(address), static_cast<int>(board), serial);
            } else {
                return fail("unknown bus '" + std::string(busText) + "' in FERRODESK_SIM");
            }
        } catch (const std::invalid_argument& e) {
            // Any refusal from addUsb or addGpib discards the whole bench, not just that item.
            return fail(std::string(e.what()) + " in FERRODESK_SIM");
        }
        // The fault plan is always set, even when it is the default, so an item without a fault
        // option clears none but sets the default explicitly.
        meter->setFault(fault);
        if (!firmware.empty())
            meter->setFirmware(firmware);
        if (capExtended)
            meter->setCapacitanceExtended(true);
        if (scanChannels)
            meter->setScannerCard(scanChannels);
        if (seed)
            meter->setSeed(seed);
    }
    return bench;
}

} // namespace sim
