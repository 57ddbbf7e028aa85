#pragma once
// A simulated T81XX bench multimeter: it takes SCPI program messages, keeps its settings and
// answers with replies in the instrument's own form. Models:
//   T8100A  no second function, no capacitance; DCI to 3 A, ACI 1 and 3 A.
//   T8110A  second function; every function; DCI and ACI to 10 A.
//   T8111A  second function, but no thermocouple (TCO) and no second function beside 2W, 4W,
//           CAP and TEMP; no 3 A current ranges; NPLC from 0.006.
//   T8120   second function from its own list; current ranges from 1 uA / 100 uA; capacitance
//           to 10 mF; NPLC from 0.0005; aperture from 1 ms; TEMP:NPLC.
// Readings are plausible and repeatable: the signal at the input of each function plus noise
// drawn from a generator seeded per instrument, honouring the range (9.9E37 past it).
// Every message written and every reply read is kept in a transcript for tests.
// The commands it understands are one table in multimeter_commands.cpp, whose head says how to
// add one; the second functions each model allows are one table in multimeter.cpp. A T8100A may
// carry a scanner card (scanner_card.h), whose commands are a table of their own in
// scanner_card_commands.cpp.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/scanner_card.h"
#include "instruments/virtual_clock.h"

namespace sim {

namespace scpi {
struct Unit;
}

enum class Model { T8100A, T8110A, T8111A, T8120 };

// Model name as the identification reply writes it ("T8110A").
const char* modelName(Model model);
// "T8110A", "t8110a", "8110" ... ; false when the text names no model.
bool parseModel(std::string_view text, Model& model);

// What the instrument measures. The first fourteen are the primary functions; FreqCurrent and
// PeriodCurrent exist only as second functions.
enum class Quantity {
    DcVoltage,
    DcCurrent,
    AcVoltage,
    AcCurrent,
    Resistance2W,
    Resistance4W,
    Frequency,
    Period,
    Continuity,
    Diode,
    Temperature,
    Thermocouple,
    DcRatio,
    Capacitance,
    FreqCurrent,
    PeriodCurrent,
};
constexpr int kQuantityCount = 16;

// The function name the instrument reports ("VOLT", "VOLT:AC", "TCO", "FREQ:CURR" ...).
const char* quantityName(Quantity q);

// A fault the instrument shows from a given exchange on.
enum class FaultKind {
    None,
    Silent,   // answers nothing: every read after a query times out
    Garbage,  // every reply is replaced with random bytes (seeded)
    Overlong, // every reply is padded to overlongLength bytes (more than one 1024-byte read)
    Lost,     // the instrument goes away: every operation fails, it is no longer listed
};

struct FaultPlan {
    FaultKind kind = FaultKind::None;
    // The fault starts after this many exchanges (messages written) went normally. For Lost the
    // instrument is gone from the next write on, and any read after that.
    int afterExchanges = 0;
    std::size_t overlongLength = 1500;
};

// One line of the transcript.
struct TranscriptEntry {
    enum Kind { Write, Read, ReadTimeout, Clear };
    Kind kind = Write;
    std::string bytes;       // written bytes, or the bytes one read delivered
    std::int64_t micros = 0; // virtual time
};

// The errors the instrument queues for SYSTem:ERRor?, by their SCPI codes.
enum class ScpiError {
    Syntax = -102,
    MissingParameter = -109,
    UndefinedHeader = -113,
    SettingsConflict = -221,
    DataOutOfRange = -222,
    TooMuchData = -223,
    IllegalParameterValue = -224,
    HardwareMissing = -241,
    QueueOverflow = -350,
    InputBufferOverrun = -363,
    QueryInterrupted = -410,
};

// Result of asking the instrument for output.
enum class ReadOutcome {
    Data,    // bytes delivered; `end` tells whether they end the reply (END)
    Nothing, // no reply pending: the caller's read times out
    Lost,    // the instrument is gone
};

class Multimeter {
public:
    Multimeter(Model model, std::string serial, std::shared_ptr<VirtualClock> clock, std::uint64_t seed = 0);

    Model model() const { return m_model; }
    const std::string& serial() const { return m_serial; }
    const std::string& firmware() const { return m_firmware; }
    void setFirmware(std::string firmware) { m_firmware = std::move(firmware); }
    // "Tessivo,<model>,<serial>,<firmware>", or the text set with setIdentification.
    std::string identification() const;
    // Test side: the instrument answers "*IDN?" with `text` in place of its own identification
    // (another maker's instrument, an unusual reply); an empty text gives its own back.
    void setIdentification(std::string text) { m_idnOverride = std::move(text); }
    bool hasSecondFunction() const { return m_model != Model::T8100A; }

    // Bus side, called by the VISA sim backend.
    // A write is a whole program message (END on its last byte). Returns false when the
    // instrument is lost.
    bool write(std::string_view message);
    // Delivers at most maxBytes of the oldest pending reply; the rest stays for the next read.
    // A reply still being measured is waited for (the time passes on the clock).
    ReadOutcome read(std::size_t maxBytes, std::string& out, bool& end);
    // How long the oldest pending reply is still being measured, in microseconds (0 when it is
    // ready or nothing is pending). A reading's reply is ready its measuring time after the
    // message that asked for it: the integration time, the frequency aperture, or for AC volts
    // and amperes the settling of the detector (7 s at 3 Hz bandwidth, 1 s at 20 Hz, 0.12 s at
    // 200 Hz).
    std::int64_t replyWaitMicros() const;
    // Records a read that found nothing to read and timed out.
    void noteTimeout();
    // Device clear: discards pending replies and the error state of a half-read reply.
    bool clear();
    bool lost() const { return m_lost; }
    bool hasPendingOutput() const { return !m_output.empty(); }

    // Test side.
    void setFault(const FaultPlan& plan) { m_fault = plan; }
    const FaultPlan& fault() const { return m_fault; }
    void setSignal(Quantity q, double value) { m_signal[static_cast<int>(q)] = value; }
    double signal(Quantity q) const { return m_signal[static_cast<int>(q)]; }
    const std::vector<TranscriptEntry>& transcript() const { return m_transcript; }
    // The messages written, in order.
    std::vector<std::string> writes() const;
    void clearTranscript() { m_transcript.clear(); }
    int exchanges() const { return m_exchanges; }
    std::shared_ptr<VirtualClock> clock() const { return m_clock; }
    // Allow the 1 mF and 10 mF capacitance ranges (the T8120 always has them).
    void setCapacitanceExtended(bool on) { m_capExtended = on; }
    // From now on the query `query` is answered with `reply` (a line feed follows it, as after
    // every reply) in place of the instrument's own answer, and changes nothing. Queries are
    // matched on their header: short forms, any case, SENSe: dropped, parameters not looked at,
    // so "SENS:VOLT:DC:RANGe?" also stands for "volt:dc:rang? MAX". Throws std::invalid_argument
    // for a text that is no query.
    void setReplyOverride(std::string_view query, std::string reply);
    void clearReplyOverrides() { m_replyOverrides.clear(); }
    // Seed of the readings' noise and of the small per-instrument spread of the inputs; resets
    // the inputs to their defaults and the reading counter to 0.
    void setSeed(std::uint64_t seed);

    // Settings, as a test checks them.
    Quantity function() const { return m_function; }
    std::optional<Quantity> secondFunction() const { return m_second; }
    double range(Quantity q) const { return m_settings[static_cast<int>(q)].range; }
    bool autoRange(Quantity q) const { return m_settings[static_cast<int>(q)].autoRange; }
    double nplc(Quantity q) const { return m_settings[static_cast<int>(q)].nplc; }
    double bandwidth() const { return m_bandwidth; }
    double aperture() const { return m_aperture; }
    const std::string& unit() const { return m_unit; }
    const std::string& transducer() const { return m_transducer; }
    const std::string& rtdType() const { return m_rtdType; }
    const std::string& frtdType() const { return m_frtdType; }       // the four-wire RTD's type
    const std::string& thermistorType() const { return m_therType; } // of THER and FTH
    double temperatureNplc() const { return m_tempNplc; }
    // The temperature coefficients: the user RTD's, the SPRTD's (the instrument names A7, B7 and
    // C7 AX, BX and CX) and the thermistor's.
    struct Coefficients {
        double rtdAlpha, rtdBeta, rtdDelta, rtdRzero;
        double sprtdRzero, sprtdA4, sprtdB4, sprtdAx, sprtdBx, sprtdCx;
        double ntctA, ntctB, ntctC;
    };
    Coefficients coefficients() const {
        return {m_rtdAlpha, m_rtdBeta, m_rtdDelta, m_rtdRzero, m_sprtdRzero, m_sprtdA4, m_sprtdB4,
                m_sprtdAx,  m_sprtdBx, m_sprtdCx,  m_ntctA,    m_ntctB,      m_ntctC};
    }
    std::vector<std::string> errors() const { return {m_errors.begin(), m_errors.end()}; }

    // The scanner card (scanner_card.h; its commands are in scanner_card_commands.cpp). Only a
    // T8100A takes one, of 10 or 20 channels; 0 removes it. Throws std::invalid_argument for
    // another model or another number of channels.
    void setScannerCard(int channels);
    const ScannerCard& scannerCard() const { return m_card; }
    ScannerCard& scannerCard() { return m_card; }

    // Back to the power-on state (as *RST, plus the error queue and the reading counter).
    void reset();

    // The ranges a quantity offers on this model, smallest first; empty when it has none.
    std::vector<double> ranges(Quantity q) const;
    // Whether this model measures the quantity as its primary function.
    bool supportsPrimary(Quantity q) const;
    // Whether the second function s may accompany the primary function p on this model.
    bool allowsSecond(Quantity p, Quantity s) const;

private:
    struct FunctionSettings {
        double range = 0;
        bool autoRange = true;
        double nplc = 1;
    };

    // The command table and its dispatcher (multimeter_commands.cpp).
    struct Call;    // one command being carried out: its header, parameter and reply
    struct Command; // one row of the table
    static const std::vector<Command>& commands();
    void execute(const scpi::Unit& unit, std::string& reply, bool& hasReply);
    // The scanner card's commands: a table of their own, looked at before the one above
    // (scanner_card_commands.cpp). False when the unit is none of them.
    struct CardCall;
    struct CardCommand;
    static const std::vector<CardCommand>& cardCommands();
    bool executeCardCommand(const scpi::Unit& unit, std::string& reply, bool& hasReply);

    static bool hasNplc(Quantity q);
    static bool isFrequencyLike(Quantity q);
    // The input a quantity is measured on: AC volts for a frequency, DC volts for a ratio ...
    static Quantity inputOf(Quantity q);
    bool setPrimary(Quantity q);
    double autoRangeFor(Quantity q) const;
    // How long one reading of q takes.
    double integrationSeconds(Quantity q) const;
    std::vector<double> nplcChoices() const;
    std::vector<double> apertureChoices() const;
    void record(TranscriptEntry::Kind kind, std::string_view bytes);
    void pushError(ScpiError error);
    double takeReading(Quantity q);
    // The reply to a reading request; `micros` grows by the time the readings take.
    std::string readingText(std::int64_t& micros);
    std::string applyFault(std::string reply);
    bool faultActive() const;

    Model m_model;
    std::string m_serial;
    std::string m_firmware;
    std::string m_idnOverride;
    std::shared_ptr<VirtualClock> m_clock;
    std::uint64_t m_seed;
    std::uint64_t m_readingCount = 0;
    std::uint64_t m_garbageCount = 0;

    Quantity m_function = Quantity::DcVoltage;
    std::optional<Quantity> m_second;
    FunctionSettings m_settings[kQuantityCount];
    double m_signal[kQuantityCount] = {};
    double m_bandwidth = 20;
    double m_aperture = 0.1;
    double m_tempNplc = 1;
    std::string m_unit = "C";
    std::string m_transducer = "RTD";
    std::string m_rtdType = "PT100";
    std::string m_frtdType = "PT100";
    std::string m_therType = "USER";
    std::string m_tcoType = "K";
    double m_rtdAlpha = 0.00385, m_rtdBeta = 0.10863, m_rtdDelta = 1.4999, m_rtdRzero = 100;
    double m_sprtdRzero = 25.5, m_sprtdA4 = 0, m_sprtdB4 = 0, m_sprtdAx = 0, m_sprtdBx = 0, m_sprtdCx = 0;
    double m_ntctA = 0.001032, m_ntctB = 0.0002387, m_ntctC = 1.58e-7;
    int m_sampleCount = 1;
    bool m_capExtended = false;
    std::deque<std::string> m_errors;

    std::map<std::string, std::string> m_replyOverrides; // header (see setReplyOverride) -> reply
    struct PendingReply {
        std::string text;
        std::int64_t readyAt = 0; // clock time from which it can be read
    };
    std::deque<PendingReply> m_output; // whole replies, oldest first
    // The measuring time of the message being carried out: its reply is ready that much later.
    std::int64_t m_measuringMicros = 0;
    std::size_t m_outputOffset = 0; // bytes of m_output.front() already read
    std::vector<TranscriptEntry> m_transcript;
    FaultPlan m_fault;
    int m_exchanges = 0;
    bool m_lost = false;
    std::string m_lastReading;

    // The scanner card, and the reading count when its last scan started: the scan's readings
    // are what FETCh? returns until the meter takes a reading of its own.
    ScannerCard m_card;
    std::uint64_t m_readingsAtScan = 0;
};

} // namespace sim
