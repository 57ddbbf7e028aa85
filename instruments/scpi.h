#pragma once
// SCPI program-message parsing for the simulated instruments: splitting a message into its
// units, reducing every header mnemonic to its short form (VOLTage -> VOLT, CONFigure -> CONF,
// FUNCtion2 -> FUNC2), and splitting the parameters. Any bytes are accepted; what is not SCPI
// comes back marked invalid, never as a crash.
#include <string>
#include <string_view>
#include <vector>

namespace sim::scpi {

// One command or query of a program message.
struct Unit {
    bool valid = false;              // header made of SCPI characters only
    bool common = false;             // a common command such as *IDN?
    bool query = false;              // the header ends with '?'
    std::vector<std::string> path;   // short-form mnemonics, upper case ("SENS", "VOLT", "RANG")
    std::vector<std::string> params; // parameters, white space trimmed, quotes kept
};

// Splits a program message at ';' and line feeds that stand outside quotes. Empty units
// (";;", a trailing line feed) are dropped.
std::vector<std::string_view> splitUnits(std::string_view message);

// Parses one unit: header (an optional leading ':' is dropped), then white space and the
// parameters separated by ',' outside quotes and parentheses ("(@1,2)" is one parameter).
Unit parseUnit(std::string_view unit);

// The short form of one mnemonic in upper case: "VOLTage", "volt" and "VOLTAGE" all give
// "VOLT"; a numeric suffix is kept ("FUNCtion2" gives "FUNC2"). Unknown words come back upper
// case and unchanged.
std::string shortForm(std::string_view mnemonic);

// A parameter without its surrounding double or single quotes (doubled quotes inside are
// reduced to one); an unquoted parameter comes back unchanged.
std::string unquote(std::string_view param);

// Upper-case ASCII copy.
std::string upper(std::string_view text);

// The same text without regard to ASCII case (resource names, words of a description).
bool sameIgnoringCase(std::string_view a, std::string_view b);

// Reads a decimal number parameter the way SCPI writes it ("10", "+1.0E-3", "1e3"); the whole
// parameter must be the number. Returns false for anything else, and for a number too large for a
// double or below the smallest normal one (the C library's overflow and underflow). The decimal
// point is always '.', whatever the process locale.
bool parseNumber(std::string_view param, double& value);

// As parseNumber, but a unit suffix may follow, with or without a blank: V, A, F, S, HZ, OHM,
// with a multiplier prefix N, U, M (milli; mega in MOHM and MHZ) or K ("0.1 V", "10 mA",
// "1 KOHM", "100 nF").
bool parseNumberWithUnit(std::string_view param, double& value);

// The instrument's numeric reply form: "+1.23456789E+00" (with '.', whatever the process locale).
std::string formatNumber(double value);

// One spelling of a command header, as a command table lists it.
struct HeaderForm {
    bool common = false;            // "*IDN?"
    bool query = false;             // the form ends with '?'
    std::vector<std::string> words; // short forms in upper case; placeholders ("<function>") as written
};

// Every spelling a command header written the way instrument manuals write it stands for:
// mnemonics in long form with their short form in upper case ("SAMPle:COUNt"), "[...]" around an
// optional part, "(A|B)" between alternatives (not nested), "<name>" for a placeholder the caller
// matches itself, and a final '?' for the query. "SYSTem:ERRor[:NEXT]?" gives SYST:ERR? and
// SYST:ERR:NEXT?; "FUNCtion[1][?]" gives FUNC, FUNC?, FUNC1 and FUNC1?. Throws
// std::invalid_argument for a malformed header or for a long form that shortForm does not reduce
// to the short form the header marks (add the mnemonic to the parser's list first).
std::vector<HeaderForm> expandHeader(std::string_view header);

} // namespace sim::scpi
