/*
 * Simulates a scanner card whose scan is computed in full when it starts: each reading gets its
 * channel, its value and the virtual-clock time at which it completes. start() builds that
 * timeline from passChannels() and readingSeconds(). readingsTaken(), waitForNextReading() and
 * waitForEnd() compare the timeline with the shared clock, so readings appear only as the clock
 * advances. setSeed() fills the per-channel input levels and, together with the scan counter, keys
 * the noise that takeReading() adds, so the same seed repeats the same readings.
 */
#include "instruments/scanner_card.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "instruments/noise.h"
#include "instruments/scpi.h"

namespace sim {

namespace {

struct FunctionInfo {
    const char* name;    // as the card reports it
    double measure;      // seconds the measurement itself takes
    double largestInput; // magnitude beyond which a reading is an overload
};

// Index = ScanFunction. DC volts and resistance integrate over one power-line cycle (50 Hz),
// four-wire resistance also measures the lead offset, AC volts wait for the converter to settle,
// frequency counts over a 100 ms gate. The largest inputs are the largest ranges plus 20 %
// (1000 V DC, 750 V AC, 100 Mohm) and the counter's 300 kHz.
constexpr FunctionInfo kFunctions[kScanFunctionCount] = {
    {"NONE", 0, 0},          // None
    {"VOLT", 0.020, 1200},   // DcVoltage
    {"VOLT:AC", 0.100, 900}, // AcVoltage
    {"FREQ", 0.100, 300e3},  // Frequency
    {"RES", 0.020, 120e6},   // Resistance2W
    {"FRES", 0.040, 120e6},  // Resistance4W
};

// Closing a channel's relay and letting it settle.
constexpr double kRelaySeconds = 0.010;

int index(ScanFunction f) {
    return static_cast<int>(f);
}

// Rounds to the nearest microsecond instead of truncating, so 0.030 s (relay plus a DC reading)
// gives 30000 even when the product lands just below it.
std::int64_t toMicros(double seconds) {
    return static_cast<std::int64_t>(std::llround(seconds * 1e6));
}

} // namespace

const char* scanFunctionName(ScanFunction f) {
    return kFunctions[index(f)].name;
}

// Each colon-separated word passes through scpi::shortForm before it is compared with the table;
// an empty word, as in "VOLT::AC", a leading colon or empty text, refuses the whole text.
bool parseScanFunction(std::string_view text, ScanFunction& f) {
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t k = 0; k <= text.size(); ++k) {
        if (k == text.size() || text[k] == ':') {
            if (k == start)
                return false;
            words.push_back(scpi::shortForm(text.substr(start, k - start)));
            start = k + 1;
        }
    }
    using Words = std::vector<std::string>;
    static const std::pair<Words, ScanFunction> names[] = {
        {{"NONE"}, ScanFunction::None},
        {{"VOLT"}, ScanFunction::DcVoltage},
        {{"VOLT", "DC"}, ScanFunction::DcVoltage},
        {{"VOLT", "AC"}, ScanFunction::AcVoltage},
        {{"FREQ"}, ScanFunction::Frequency},
        {{"FREQ", "VOLT"}, ScanFunction::Frequency},
        {{"RES"}, ScanFunction::Resistance2W},
        {{"FRES"}, ScanFunction::Resistance4W},
    };
    // The whole word list must equal a spelling, so "VOLT:AC:X" matches nothing.
    for (const auto& [spelling, function] : names)
        if (words == spelling) {
            f = function;
            return true;
        }
    return false;
}

// A null clock gets a private clock; passing a shared clock keeps the card's timeline in step with
// its caller's.
ScannerCard::ScannerCard(std::shared_ptr<VirtualClock> clock, std::uint64_t seed)
    : m_clock(clock ? std::move(clock) : std::make_shared<VirtualClock>()) {
    setSeed(seed);
}

void ScannerCard::install(int channels) {
    // Any count other than 10 or 20 leaves no channels, and every function is set to None, so
    // start() finds an empty pass and returns false. The default count is one reading per channel.
    m_channels = channels == 10 || channels == 20 ? channels : 0;
    for (ScanFunction& f : m_function)
        f = m_channels ? ScanFunction::DcVoltage : ScanFunction::None;
    m_count = m_channels;
    m_timer = 0;
    m_scansRun = 0;
    m_mode = ScanMode::Scan;
    m_scan.clear();
}

void ScannerCard::setSeed(std::uint64_t seed) {
    m_seed = seed;
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        for (int f = 0; f < kScanFunctionCount; ++f) {
            // The key mixes channel and function, so each pair gets its own u in [-1, 1). The
            // cases map u onto the bands noted, logarithmically for frequency and resistance: u =
            // 0 gives 50 * 10^1.5 ≈ 1581 Hz.
            const double u =
                unitNoise(splitmix64(m_seed ^ splitmix64(static_cast<std::uint64_t>(ch * 16 + f + 1))));
            double value = 0;
            switch (static_cast<ScanFunction>(f)) {
            case ScanFunction::None:
                break;
            case ScanFunction::DcVoltage: // -5 .. 5 V
                value = 5 * u;
                break;
            case ScanFunction::AcVoltage: // 50 mV .. 1 V
                value = 0.05 + 0.475 * (u + 1);
                break;
            case ScanFunction::Frequency: // 50 Hz .. 50 kHz
                value = 50 * std::pow(10.0, 1.5 * (u + 1));
                break;
            case ScanFunction::Resistance2W: // 100 ohm .. 100 kohm
                value = 100 * std::pow(10.0, 1.5 * (u + 1));
                break;
            case ScanFunction::Resistance4W: // 10 ohm .. 1 kohm
                value = 10 * std::pow(10.0, u + 1);
                break;
            }
            m_input[ch][f] = value;
        }
    }
}

// Channels are numbered from 1 and the arrays from 0; a channel that fails validChannel reads as
// None.
ScanFunction ScannerCard::function(int channel) const {
    return validChannel(channel) ? m_function[channel - 1] : ScanFunction::None;
}

void ScannerCard::setFunction(int channel, ScanFunction f) {
    if (validChannel(channel))
        m_function[channel - 1] = f;
}

// One pass is the configured channels in order. A four-wire channel ch in the lower half also
// removes ch + half, its sense pair: on 20 channels, FRES on channel 3 drops channel 13.
std::vector<int> ScannerCard::passChannels() const {
    std::vector<int> out;
    const int half = m_channels / 2;
    for (int ch = 1; ch <= m_channels; ++ch) {
        if (m_function[ch - 1] == ScanFunction::None)
            continue;
        if (ch > half && m_function[ch - half - 1] == ScanFunction::Resistance4W)
            continue; // the sense pair of a four-wire channel
        out.push_back(ch);
    }
    return out;
}

bool ScannerCard::start(ScanMode mode) {
    const std::vector<int> pass = passChannels();
    if (pass.empty())
        return false;
    ++m_scansRun;
    m_mode = mode;
    m_scan.clear();
    // A negative count is clamped to zero here and produces no readings.
    m_scan.reserve(static_cast<std::size_t>(std::max(m_count, 0)));
    const std::int64_t timer = toMicros(m_timer);
    std::int64_t stepStart = m_clock->nowMicros(); // STEP: when the card moves to the channel
    std::int64_t end = stepStart;                  // end of the previous reading
    // Readings cycle through the pass, so count 5 over {1, 2} reads 1, 2, 1, 2, 1. With a 50 ms
    // timer and 30 ms DC readings, Scan mode ends them at 30, 60, 140, 170 and 200 ms, pausing
    // only between passes. The other mode starts a step every 50 ms, or when the previous reading
    // ends if that is later, and ends them at 30, 80, 130 ms.
    for (int i = 0; i < m_count; ++i) {
        const int ch = pass[static_cast<std::size_t>(i) % pass.size()];
        const ScanFunction f = m_function[ch - 1];
        const std::int64_t duration = toMicros(readingSeconds(f));
        if (mode == ScanMode::Scan) {
            if (i > 0 && static_cast<std::size_t>(i) % pass.size() == 0)
                end += timer; // the pause between two passes
            end += duration;
        } else {
            if (i > 0)
                stepStart = std::max(stepStart + timer, end);
            end = stepStart + duration;
        }
        m_scan.push_back({ch, takeReading(ch, f, i), end});
    }
    return true;
}

// The search relies on m_scan being in completion order, as start() builds it, and counts the
// readings whose time is at or before now.
int ScannerCard::readingsTaken() const {
    const std::int64_t now = m_clock->nowMicros();
    const auto done = std::upper_bound(m_scan.begin(), m_scan.end(), now,
                                       [](std::int64_t t, const ScanReading& r) { return t < r.micros; });
    return static_cast<int>(done - m_scan.begin());
}

// Advances the clock exactly to the next pending reading; does nothing once all readings are
// taken.
void ScannerCard::waitForNextReading() {
    const int taken = readingsTaken();
    if (taken < static_cast<int>(m_scan.size()))
        m_clock->advance(m_scan[static_cast<std::size_t>(taken)].micros - m_clock->nowMicros());
}

void ScannerCard::waitForEnd() {
    if (!m_scan.empty())
        m_clock->advance(m_scan.back().micros - m_clock->nowMicros());
}

// Only kMaxChannels bounds the channel, not the installed count, so inputs can be set before
// install().
void ScannerCard::setInput(int channel, ScanFunction f, double value) {
    if (channel >= 1 && channel <= kMaxChannels)
        m_input[channel - 1][index(f)] = value;
}

double ScannerCard::input(int channel, ScanFunction f) const {
    return channel >= 1 && channel <= kMaxChannels ? m_input[channel - 1][index(f)] : 0;
}

// FRES, for example, takes 0.010 + 0.040 = 0.050 s.
double ScannerCard::readingSeconds(ScanFunction f) {
    return f == ScanFunction::None ? 0 : kRelaySeconds + kFunctions[index(f)].measure;
}

double ScannerCard::takeReading(int channel, ScanFunction f, int reading) const {
    const double level = m_input[channel - 1][index(f)];
    // An overload keeps the sign of the level and carries no noise.
    if (std::fabs(level) > kFunctions[index(f)].largestInput)
        return level < 0 ? -kOverload : kOverload;
    // Noise differs from reading to reading and from scan to scan, and repeats with the seed.
    const std::uint64_t key =
        (static_cast<std::uint64_t>(m_scansRun) << 32) + static_cast<std::uint64_t>(reading);
    // The scan number sits in the high 32 bits and the reading index in the low bits, so no two
    // readings share a key. The relative term reaches at most ±30 ppm of the level, and voltages
    // add at most ±0.2 µV, which is the whole reading for a 0 V input.
    const double relative = unitNoise(splitmix64(m_seed ^ (key * 0x9E3779B97F4A7C15ull)));
    const double absolute = unitNoise(splitmix64(m_seed + key * 0xD1B54A32D192ED03ull));
    double value = level * (1 + 3e-5 * relative);
    if (f == ScanFunction::DcVoltage || f == ScanFunction::AcVoltage)
        value += 2e-7 * absolute;
    return value;
}

} // namespace sim
