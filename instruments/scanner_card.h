#pragma once
// The scanner card a T8100A can carry: 10 or 20 input channels switched one after another to the
// meter's input, each measured with a function of its own. The card keeps the function of every
// channel, the number of readings a scan takes and the scan timer, and runs a scan on the bench's
// virtual clock: every reading takes the time of its channel's relay and measurement, so a scan
// takes time and the number of readings taken grows while it runs.
//
// Four-wire pairing: with half = channels / 2, a lower channel k (1 .. half) set to four-wire
// resistance uses the upper channel k + half as its sense pair. The partner keeps its own function
// entry but gives no reading while the pair is set; only lower channels take four-wire resistance.
//
// A pass reads the active channels (function not NONE, four-wire partners left out) in channel
// order. A scan takes `count` readings, pass after pass, and stops in the middle of a pass when the
// count is reached:
//   SCAN  each pass reads its channels back to back; the next pass starts `timer` seconds after
//         the previous one ended;
//   STEP  the card steps to the next channel every `timer` seconds (or when the reading under way
//         ends, if that takes longer).
// Readings are plausible and repeatable: every channel sees its own input per function, drawn
// from the seed, plus a little noise per reading; an input beyond the function's largest range
// reads as an overload, +9.9E37 or -9.9E37 by its sign.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "instruments/virtual_clock.h"

namespace sim {

// What a channel measures.
enum class ScanFunction { None, DcVoltage, AcVoltage, Frequency, Resistance2W, Resistance4W };
constexpr int kScanFunctionCount = 6;

// How a scan moves from channel to channel.
enum class ScanMode { Scan, Step };

// The function name as the card reports it: "NONE", "VOLT", "VOLT:AC", "FREQ", "RES", "FRES".
const char* scanFunctionName(ScanFunction f);
// A function name as a command writes it, quotes removed: "VOLT:DC", "VOLTage", "volt:ac",
// "FREQ", "FREQuency:VOLTage", "RES", "FRES", "NONE" ...; false for any other text.
bool parseScanFunction(std::string_view text, ScanFunction& f);

// One reading of a scan.
struct ScanReading {
    int channel = 0;         // 1-based
    double value = 0;        // as the instrument sends it (overloads as +-9.9E37)
    std::int64_t micros = 0; // virtual time at which the reading is complete
};

class ScannerCard {
public:
    static constexpr int kMaxCount = 4000;  // readings the card's memory holds (200 passes of 20)
    static constexpr double kMaxTimer = 60; // seconds
    static constexpr double kOverload = 9.9e37;

    ScannerCard(std::shared_ptr<VirtualClock> clock, std::uint64_t seed);

    // Fits a card of 10 or 20 channels, or removes it (0). A fitted card starts with every channel
    // on DC volts, a count of one reading per channel, a timer of 0 s and no scan.
    void install(int channels);
    int channels() const { return m_channels; }
    bool present() const { return m_channels > 0; }
    // Draws every channel's inputs from the seed again; programming and the last scan stay.
    void setSeed(std::uint64_t seed);

    // Channels are numbered from 1.
    bool validChannel(int channel) const { return channel >= 1 && channel <= m_channels; }
    // Whether the channel may take four-wire resistance (the lower half).
    bool takesFourWire(int channel) const { return channel >= 1 && channel <= m_channels / 2; }
    ScanFunction function(int channel) const;
    // The caller checks the channel and the four-wire rule first.
    void setFunction(int channel, ScanFunction f);
    int count() const { return m_count; }
    void setCount(int count) { m_count = count; }
    double timer() const { return m_timer; }
    void setTimer(double seconds) { m_timer = seconds; }

    // The channels one pass reads, in order.
    std::vector<int> passChannels() const;

    // Starts a scan of `count` readings now; a scan under way is dropped. False (and nothing
    // changes) when no channel is active.
    bool start(ScanMode mode);
    // Scans started since the card was fitted.
    int scansRun() const { return m_scansRun; }
    bool hasScan() const { return m_scansRun > 0; }
    ScanMode scanMode() const { return m_mode; }
    // Every reading of the last scan, taken or still to come, with the time it is complete.
    const std::vector<ScanReading>& scan() const { return m_scan; }
    // Readings of the last scan complete by now.
    int readingsTaken() const;
    bool running() const { return readingsTaken() < static_cast<int>(m_scan.size()); }
    // The bench's clock passes to the end of the reading under way (nothing when none is).
    void waitForNextReading();
    // The bench's clock passes to the end of the scan.
    void waitForEnd();

    // Test side: the input a channel presents to a function (volts, hertz, ohms).
    void setInput(int channel, ScanFunction f, double value);
    double input(int channel, ScanFunction f) const;

    // Time one reading of the function takes: the relay settling plus the measurement.
    static double readingSeconds(ScanFunction f);

private:
    static constexpr int kMaxChannels = 20;

    double takeReading(int channel, ScanFunction f, int index) const;

    std::shared_ptr<VirtualClock> m_clock;
    std::uint64_t m_seed = 0;
    int m_channels = 0;
    ScanFunction m_function[kMaxChannels] = {};
    double m_input[kMaxChannels][kScanFunctionCount] = {};
    int m_count = 0;
    double m_timer = 0;
    int m_scansRun = 0;
    ScanMode m_mode = ScanMode::Scan;
    std::vector<ScanReading> m_scan;
};

} // namespace sim
