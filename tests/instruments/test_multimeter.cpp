// The simulated multimeters: replies to the commands the program sends, per model, as tables;
// the SCPI forms; readings; faults; the transcript.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "instruments/multimeter.h"
#include "instruments/scpi.h"
#include "tests/instruments/ask_fixture.h"
#include "tests/support/decimal_comma_locale.h"

namespace multimeter_tests {

using sim::Model;
using sim::Multimeter;
using sim::Quantity;

namespace {

std::string ask(Multimeter& m, const std::string& message) {
    return AskInstrument(m, message, 7);
}

// Each instrument gets its own fresh VirtualClock, so time spent by one test's readings never
// shows up in another. The default serial "SN1" is the one the identification replies below
// expect.
Multimeter make(Model model, const std::string& serial = "SN1") {
    return Multimeter(model, serial, std::make_shared<sim::VirtualClock>());
}

// One step of a scripted dialogue: the exact bytes sent, terminator included, and the exact reply
// expected back.
struct Exchange {
    const char* send;
    const char* reply; // nullptr: no reply expected
};

void runTable(Multimeter& m, const std::vector<Exchange>& table) {
    for (const auto& e : table) {
        // Rows run strictly in order, so each row sees the state left by the rows before it. A
        // nullptr reply is compared with the empty string, so a row that sends a command also
        // checks that the command produced no reply at all.
        const std::string reply = ask(m, e.send);
        // A non-fatal check with the sent message streamed in, so one wrong row is reported and
        // the rest of the table still runs.
        EXPECT_EQ(reply, e.reply ? e.reply : "") << "sent: " << e.send;
    }
}

} // namespace

// The identification string depends on the model, and the header is matched without regard to
// case, so "*idn?" must give the same reply as "*IDN?".
TEST(SimMultimeter, IdentificationPerModel) {
    for (auto [model, text] : {std::pair{Model::T8100A, "Tessivo,T8100A,SN1,1.02\n"},
                               std::pair{Model::T8110A, "Tessivo,T8110A,SN1,2.04\n"},
                               std::pair{Model::T8111A, "Tessivo,T8111A,SN1,2.04\n"},
                               std::pair{Model::T8120, "Tessivo,T8120,SN1,1.10\n"}}) {
        Multimeter m = make(model);
        EXPECT_EQ(ask(m, "*IDN?\n"), text);
        EXPECT_EQ(ask(m, "*idn?\n"), text);
    }
}

// A fresh T8110A starts in DC volts. Default sub-functions are left out of the reply, so
// CONF:VOLT:DC reads back as "VOLT" and CONF:CURR:DC as "CURR", while AC keeps its suffix.
TEST(SimMultimeter, FunctionButtonsAndFunctionReplies) {
    Multimeter m = make(Model::T8110A);
    runTable(m, {
                    {"func?\n", "\"VOLT\"\n"},
                    {"CONF:VOLT:DC\n", nullptr},
                    {"func?\n", "\"VOLT\"\n"},
                    {"CONF:VOLT:AC\n", nullptr},
                    {"func?\n", "\"VOLT:AC\"\n"},
                    {"CONF:RES\n", nullptr},
                    {"func?\n", "\"RES\"\n"},
                    {"CONF:FREQ\n", nullptr},
                    {"func?\n", "\"FREQ\"\n"},
                    {"CONF:CURR:AC\n", nullptr},
                    {"func?\n", "\"CURR:AC\"\n"},
                    {"CONF:CURR:DC\n", nullptr},
                    {"func?\n", "\"CURR\"\n"},
                    {"CONF:FRES\n", nullptr},
                    {"func?\n", "\"FRES\"\n"},
                    {"CONF:PER\n", nullptr},
                    {"func?\n", "\"PER\"\n"},
                    {"CONF:CONT\n", nullptr},
                    {"func?\n", "\"CONT\"\n"},
                    {"CONF:DIOD\n", nullptr},
                    {"func?\n", "\"DIOD\"\n"},
                    {"CONF:TCO\n", nullptr},
                    {"func?\n", "\"TCO\"\n"},
                    {"CONF:TEMP\n", nullptr},
                    {"func?\n", "\"TEMP\"\n"},
                    {"CONF:CAP\n", nullptr},
                    {"func?\n", "\"CAP\"\n"},
                    {"CONF:VOLT:RAT\n", nullptr},
                    {"func?\n", "\"VOLT:RAT\"\n"},
                    // The Device Settings names of diode and thermocouple are the long forms.
                    {"CONF:DIODE\n", nullptr},
                    {"func?\n", "\"DIOD\"\n"},
                    {"CONF:TCOUPLE\n", nullptr},
                    {"func?\n", "\"TCO\"\n"},
                });
}

// Ranges are sent with many decimals and always come back in the nine-digit mantissa form. Setting
// a fixed range switches auto range off, as the FREQ rows show: after "rang 10.0", AUTO? answers
// 0. A range query with MAX gives the top range whatever range is set.
TEST(SimMultimeter, RangeQueriesOfTheReadout) {
    Multimeter m = make(Model::T8110A);
    runTable(m, {
                    {"CONF:VOLT:DC\n", nullptr},
                    {"VOLT:DC:RANGe:AUTO?\n", "1\n"},
                    {"VOLT:DC:range?\n", "+1.00000000E+01\n"}, // auto range for 1.23 V
                    {"SENS:VOLT:DC:RANGE:AUTO 0\n", nullptr},
                    {"SENS:VOLT:DC:RANGE 0.100000000000\n", nullptr},
                    {"SENS:VOLT:DC:RANGE?\n", "+1.00000000E-01\n"},
                    {"VOLT:DC:RANGe:AUTO?\n", "0\n"},
                    {"SENS:VOLT:DC:RANG:AUTO 1\n", nullptr},
                    {"SENS:VOLT:DC:RANG:AUTO?\n", "1\n"},
                    {"CONF:VOLT:AC\n", nullptr},
                    {"SENS:VOLT:AC:RANGE:AUTO 0\n", nullptr},
                    {"SENS:VOLT:AC:RANGE 750.000000000000\n", nullptr},
                    {"VOLT:AC:range?\n", "+7.50000000E+02\n"},
                    {"CONF:CURR:DC\n", nullptr},
                    {"SENS:CURR:DC:RANGE:AUTO 0\n", nullptr},
                    {"SENS:CURR:DC:RANGE 0.010000000000\n", nullptr},
                    {"CURR:DC:range?\n", "+1.00000000E-02\n"},
                    {"CONF:FREQ\n", nullptr},
                    {"FREQ:VOLT:RANGe:AUTO?\n", "1\n"},
                    {"SENS:FREQ:volt:rang 10.0\n", nullptr},
                    {"FREQ:VOLT:range?\n", "+1.00000000E+01\n"},
                    {"FREQ:VOLT:RANGe:AUTO?\n", "0\n"},
                    {"SENS:FREQ:volt:rang:auto on\n", nullptr},
                    {"FREQ:VOLT:RANGe:AUTO?\n", "1\n"},
                    {"CONF:VOLT:RAT\n", nullptr},
                    {"VOLT:DC:RAT:RANG:AUTO?\n", "1\n"},
                    {"SENS:VOLT:DC:RAT:RANGE:AUTO 0\n", nullptr},
                    {"SENS:VOLT:DC:RAT:RANGE 100.000000000000\n", nullptr},
                    {"VOLT:DC:RAT:range?\n", "+1.00000000E+02\n"},
                    {"CONF:CAP\n", nullptr},
                    {"CAP:RANGe:AUTO?\n", "1\n"},
                    {"SENS:CAP:RANGE:AUTO 0\n", nullptr},
                    {"SENS:CAP:RANGE 0.000000100000\n", nullptr},
                    {"sens:cap:rang?\n", "+1.00000000E-07\n"},
                    {"SENS:CAP:rang? MAX\n", "+1.00000000E-04\n"},
                    {"CONF:RES\n", nullptr},
                    {"RES:RANGe:AUTO?\n", "1\n"},
                    {"RES:range?\n", "+1.00000000E+03\n"}, // 1000.5 ohm: the 1K range
                });
    // gtest evaluates the streamed message only when the check fails, so front() is only called on
    // a non-empty error list.
    EXPECT_TRUE(m.errors().empty()) << m.errors().front();
}

// Temperature starts on an RTD of type PT100 with alpha 3.85E-03, unit C, and thermocouple type K.
// Setting the transducer type to THER changes what TRAN? reports.
TEST(SimMultimeter, TemperatureQueries) {
    Multimeter m = make(Model::T8110A);
    runTable(m, {
                    {"CONF:TEMP\n", nullptr},
                    {"SENS:TEMP:TRAN?\n", "RTD\n"},
                    {"SENS:TEMP:RTD:TYPE?\n", "PT100\n"},
                    {"SENS:TEMP:RTD:TYPE PT385\n", nullptr},
                    {"SENS:TEMP:RTD:TYPE?\n", "PT385\n"},
                    {"SENS:TEMPerature:TRANsducer FRTD\n", nullptr},
                    {"SENS:TEMPerature:TRANsducer?\n", "FRTD\n"},
                    {"SENS:TEMP:FRTD:TYPE?\n", "PT100\n"},
                    {"SENS:TEMP:TRAN:TYPE THER\n", nullptr},
                    {"SENS:TEMP:TRAN:THER:TYPE USER\n", nullptr},
                    {"SENS:TEMP:TRAN?\n", "THER\n"},
                    {"SENS:TEMP:RTD:ALPH?\n", "+3.85000000E-03\n"},
                    {"SENS:TEMP:RTD:ALPH 0.0039\n", nullptr},
                    {"SENS:TEMP:RTD:ALPH?\n", "+3.90000000E-03\n"},
                    {"SENS:TEMP:RTD:RZER?\n", "+1.00000000E+02\n"},
                    {"SENS:TEMP:SPRTD:Ax 0.5\n", nullptr},
                    {"SENS:TEMP:SPRTD:AX?\n", "+5.00000000E-01\n"},
                    {"TEMP:NTCT:B 0.001\n", nullptr},
                    {"TEMP:NTCT:B?\n", "+1.00000000E-03\n"},
                    {"SENS:UNIT?\n", "C\n"},
                    {"SENS:UNIT F\n", nullptr},
                    {"UNIT?\n", "F\n"},
                    {"CONF:TCO\n", nullptr},
                    {"SENS:TCO:TYPE?\n", "K\n"},
                    {"SENS:TCO:TYPE J\n", nullptr},
                    {"TCO:TYPE?\n", "J\n"},
                    {"SENS:TCO:TYPE B\n", nullptr},
                    {"SENS:TCO:TYPE?\n", "B\n"},
                });
    EXPECT_TRUE(m.errors().empty());
    // Out of bounds coefficient: refused.
    ask(m, "SENS:TEMP:RTD:ALPH 0.02\n");
    EXPECT_EQ(ask(m, "SENS:TEMP:RTD:ALPH?\n"), "+3.90000000E-03\n");
    EXPECT_EQ(ask(m, "SYST:ERR?\n"), "-222,\"Data out of range\"\n");
}

// NPLC defaults to 1 and detector bandwidth to 20. Frequency and period share one aperture, so
// setting FREQ:APER also changes PER:APER?. The sample count replies as a plain signed integer,
// not in the exponent form.
TEST(SimMultimeter, OptionsOfDeviceSettings) {
    Multimeter m = make(Model::T8110A);
    runTable(m, {
                    {"SENS:VOLT:DC:NPLC?\n", "+1.00000000E+00\n"},
                    {"SENS:VOLT:DC:NPLC 0.006\n", nullptr},
                    {"SENS:VOLT:DC:NPLC?\n", "+6.00000000E-03\n"},
                    {"RES:nplc 0.2\n", nullptr},
                    {"RES:nplc?\n", "+2.00000000E-01\n"},
                    {"SENS:VOLT:DC:RAT:NPLC 10\n", nullptr},
                    {"SENS:VOLT:DC:RAT:NPLC?\n", "+1.00000000E+01\n"},
                    {"det:band?\n", "+2.00000000E+01\n"},
                    {"SENS:DET:BAND 3\n", nullptr},
                    {"DETector:BANDwidth?\n", "+3.00000000E+00\n"},
                    {"SENS:freq:APER 0.01\n", nullptr},
                    {"SENS:FREQ:APER?\n", "+1.00000000E-02\n"},
                    {"SENS:PER:APER?\n", "+1.00000000E-02\n"}, // one gate time for both
                    {"FREQ:APERture?\n", "+1.00000000E-02\n"},
                    {"sample:count 1\n", nullptr},
                    {"SAMP:COUN?\n", "+1\n"},
                });
    EXPECT_TRUE(m.errors().empty());
    // 8111: no 0.001 NPLC, 8100: its own resolution steps; 8120 TEMP:NPLC.
    Multimeter m8111 = make(Model::T8111A);
    ask(m8111, "SENS:VOLT:DC:NPLC 0.001\n");
    EXPECT_EQ(ask(m8111, "SENS:VOLT:DC:NPLC?\n"), "+6.00000000E-03\n");
    // The T8120 has its own temperature NPLC, accepts 0.0005, and its capacitance MAX range is
    // 1E-02, against 1E-04 on the T8110A.
    Multimeter m8120 = make(Model::T8120);
    ask(m8120, "TEMP:NPLC 0.0005\n");
    EXPECT_EQ(ask(m8120, "TEMP:NPLC?\n"), "+5.00000000E-04\n");
    EXPECT_EQ(ask(m8120, "SENS:CAP:rang? MAX\n"), "+1.00000000E-02\n");
    Multimeter m8110 = make(Model::T8110A);
    // The T8110A has no TEMP:NPLC, so the query gets no reply and the read comes back empty.
    EXPECT_EQ(ask(m8110, "TEMP:NPLC?\n"), "");
}

// Parameters may carry unit suffixes and trailing spaces. "10 mA" becomes 1E-02 and "1 KOHM"
// becomes 1E+03. A fixed range turns auto off, as VOLT:range:auto? answers 0. CURR:AC:range? reads
// 1 before anything sets it, which is its default.
TEST(SimMultimeter, SecondFunctionSettingsOfDeviceSettings) {
    // The commands that applying a second function sends, unit letters and all.
    Multimeter m = make(Model::T8110A);
    runTable(m, {
                    {"VOLT:range 0.1 V\n", nullptr},
                    {"VOLT:range?\n", "+1.00000000E-01\n"},
                    {"VOLT:range:auto?\n", "0\n"},
                    {"CURR:range 10 A\n", nullptr},
                    {"CURR:range?\n", "+1.00000000E+01\n"},
                    {"RES:range 1000000 \n", nullptr},
                    {"RES:range?\n", "+1.00000000E+06\n"},
                    {"CAP:range 10E-9\n", nullptr},
                    {"CAP:range?\n", "+1.00000000E-08\n"},
                    {"FREQ:CURR:range 1 \n", nullptr},
                    {"FREQ:CURR:range?\n", "+1.00000000E+00\n"},
                    {"FREQ:CURR:range:auto?\n", "0\n"},
                    {"CURR:AC:range?\n", "+1.00000000E+00\n"},
                    {"CURR:AC:range 1\n", nullptr},
                    {"CURR:AC:range:auto ON\n", nullptr},
                    {"CURR:AC:range:auto?\n", "1\n"},
                    {"FREQ:aper 0.01\n", nullptr},
                    {"FREQ:APERture?\n", "+1.00000000E-02\n"},
                    {"TCO:TYPE J\n", nullptr},
                    {"TCO:TYPE?\n", "J\n"},
                    {"TEMP:RTD:TYPE D100\n", nullptr},
                    {"TEMP:RTD:TYPE?\n", "D100\n"},
                    {"UNIT K\n", nullptr},
                    {"UNIT?\n", "K\n"},
                    {"DETector:BANDwidth 200\n", nullptr},
                    {"DETector:BANDwidth?\n", "+2.00000000E+02\n"},
                    {"SENS:CURR:DC:RANGE 10 mA\n", nullptr},
                    {"SENS:CURR:DC:RANGE?\n", "+1.00000000E-02\n"},
                    {"SENS:RES:RANGE 1 KOHM\n", nullptr},
                    {"SENS:RES:RANGE?\n", "+1.00000000E+03\n"},
                });
    EXPECT_TRUE(m.errors().empty()) << m.errors().front();
    // "Q" is not a unit the parser knows, so the whole command is refused with -224 instead of
    // being read as 0.1.
    ask(m, "VOLT:range 0.1 Q\n");
    EXPECT_EQ(ask(m, "SYST:ERR?\n"), "-224,\"Illegal parameter value\"\n");
}

// The second function starts as NONE. The functions it may take depend on the primary: with DC
// current both FREQ:CURR and PER:CURR are accepted, and with a thermocouple primary both RES and
// TEMP are.
TEST(SimMultimeter, SecondFunction) {
    Multimeter m = make(Model::T8110A);
    runTable(m, {
                    {"func2?\n", "\"NONE\"\n"},
                    {"Function2 \"VOLT:AC\"\n", nullptr},
                    {"func2?\n", "\"VOLT:AC\"\n"},
                    {"CONF:CURR:DC\n", nullptr},
                    {"Function2 \"FREQ:CURR\"\n", nullptr},
                    {"func2?\n", "\"FREQ:CURR\"\n"},
                    {"Function2 \"PER:CURR\"\n", nullptr},
                    {"func2?\n", "\"PER:CURR\"\n"},
                    {"func2 \"NONE\"\n", nullptr},
                    {"FUNCtion2?\n", "\"NONE\"\n"},
                    {"CONF:TCO\n", nullptr},
                    {"Function2 \"RES\"\n", nullptr},
                    {"func2?\n", "\"RES\"\n"},
                    {"Function2 \"TEMP\"\n", nullptr},
                    {"func2?\n", "\"TEMP\"\n"},
                });
    EXPECT_TRUE(m.errors().empty());
    // A second function the primary does not allow is refused; a new primary drops it.
    ask(m, "CONF:VOLT:DC\n");
    EXPECT_EQ(ask(m, "func2?\n"), "\"NONE\"\n");
    // RES is not allowed as a second function of DC volts, so it stays NONE and -221 is queued.
    ask(m, "Function2 \"RES\"\n");
    EXPECT_EQ(ask(m, "func2?\n"), "\"NONE\"\n");
    EXPECT_EQ(ask(m, "SYST:ERR?\n"), "-221,\"Settings conflict\"\n");
    ask(m, "Function2 \"VOLT:AC\"\n");
    // With a second function set, read? returns two values, primary then secondary, separated by a
    // comma.
    const std::string reading = ask(m, "read?\n");
    const auto comma = reading.find(',');
    ASSERT_NE(comma, std::string::npos);
    EXPECT_TRUE(IsReadingForm(reading.substr(0, comma))) << reading;
    // The length size - comma - 2 also drops the trailing newline. For example,
    // "+1.23450000E+00,+5.00000000E-01\n" has size 32 and its comma at 15, so substr(16, 15) is
    // exactly the second number.
    EXPECT_TRUE(IsReadingForm(reading.substr(comma + 1, reading.size() - comma - 2))) << reading;
    // atof stops at the comma, so this parses only the primary value, near the default 1.2345 V.
    // The next line parses from just after the comma, giving the secondary value near 0.5.
    EXPECT_NEAR(std::atof(reading.c_str()), 1.2345, 0.01);
    EXPECT_NEAR(std::atof(reading.c_str() + comma + 1), 0.5, 0.01);
}

TEST(SimMultimeter, ModelDifferences) {
    Multimeter m8100 = make(Model::T8100A);
    // On the T8100A the FUNC2 query is an undefined header. It is answered with nothing, and -113
    // is queued.
    EXPECT_EQ(ask(m8100, "func2?\n"), ""); // no second function: no reply, the read times out
    ask(m8100, "CONF:CAP\n");
    EXPECT_EQ(ask(m8100, "func?\n"), "\"VOLT\"\n");
    // Errors come out oldest first: the -113 from the func2? query above, then the -221 from
    // refusing CONF:CAP, which left the function at VOLT.
    EXPECT_EQ(ask(m8100, "SYST:ERR?\n"), "-113,\"Undefined header\"\n"); // the FUNC2 query
    EXPECT_EQ(ask(m8100, "SYST:ERR?\n"), "-221,\"Settings conflict\"\n");
    ask(m8100, "CONF:CURR:DC\n");
    // 10 A is outside the T8100A's DC current ranges, so -222 is queued.
    ask(m8100, "SENS:CURR:DC:RANGE 10\n");
    EXPECT_EQ(ask(m8100, "SYST:ERR?\n"), "-222,\"Data out of range\"\n");
    const std::string reading = ask(m8100, "read?\n");
    // With no second function on this model, a reading is a single value with no comma.
    EXPECT_EQ(reading.find(','), std::string::npos);

    Multimeter m8111 = make(Model::T8111A);
    // The T8111A accepts a thermocouple neither as primary nor as second function with RES. Both
    // attempts leave the state unchanged.
    ask(m8111, "CONF:TCO\n");
    EXPECT_EQ(ask(m8111, "func?\n"), "\"VOLT\"\n");
    ask(m8111, "Function2 \"TCO\"\n");
    EXPECT_EQ(ask(m8111, "func2?\n"), "\"NONE\"\n");
    ask(m8111, "CONF:RES\n");
    ask(m8111, "Function2 \"TCO\"\n");
    EXPECT_EQ(ask(m8111, "func2?\n"), "\"NONE\"\n");
    ask(m8111, "CONF:CURR:DC\n");
    ask(m8111, "SENS:CURR:DC:RANGE:AUTO 0\n");
    // A 3 A request lands on the 10 A range instead of being refused.
    ask(m8111, "SENS:CURR:DC:RANGE 3\n");
    EXPECT_EQ(ask(m8111, "SENS:CURR:DC:RANGE?\n"), "+1.00000000E+01\n"); // no 3 A range

    Multimeter m8120 = make(Model::T8120);
    // On the T8120, continuity allows VOLT as second function but not FREQ:CURR. The refused
    // request keeps the VOLT set before it.
    ask(m8120, "CONF:CONT\n");
    ask(m8120, "Function2 \"VOLT\"\n");
    EXPECT_EQ(ask(m8120, "func2?\n"), "\"VOLT\"\n");
    ask(m8120, "Function2 \"FREQ:CURR\"\n"); // not in its list
    EXPECT_EQ(ask(m8120, "func2?\n"), "\"VOLT\"\n");
    // The T8120 has a 1 µA DC current range, and the command sets it without CONF:CURR:DC first.
    ask(m8120, "SENS:CURR:DC:RANGE 0.000001\n");
    EXPECT_EQ(ask(m8120, "SENS:CURR:DC:RANGE?\n"), "+1.00000000E-06\n");
}

// Headers may be long or short, in any case, and may start with a colon. Quoted parameters may use
// single or double quotes. In a compound message, replies are joined with ';' into one line. ";:"
// returns the header path to the root, spaces around ';' are allowed, and an unterminated "*cls"
// is still executed.
TEST(SimMultimeter, ScpiForms) {
    Multimeter m = make(Model::T8110A);
    runTable(m, {
                    {"CONFigure:VOLTage:AC\n", nullptr},
                    {"FUNCtion?\n", "\"VOLT:AC\"\n"},
                    {"conf:volt:dc\n", nullptr},
                    {"SENSe:FUNCtion?\n", "\"VOLT\"\n"},
                    {":SENSe:VOLTage:DC:RANGe:AUTO OFF\n", nullptr},
                    {"sense:voltage:dc:range 100\n", nullptr},
                    {"VOLTAGE:DC:RANGE?\n", "+1.00000000E+02\n"},
                    {"FUNC 'CURR:AC'\n", nullptr},
                    {"func?\n", "\"CURR:AC\"\n"},
                    {"SENS:FUNC \"voltage:dc\"\n", nullptr},
                    {"func?\n", "\"VOLT\"\n"},
                    {"*IDN?;func?\n", "Tessivo,T8110A,SN1,2.04;\"VOLT\"\n"},
                    {"CONF:CURR:DC;:func?\n", "\"CURR\"\n"},
                    {"conf:res ; func?;func2?\n", "\"RES\";\"NONE\"\n"},
                    {"*CLS\n", nullptr},
                    {"*cls\n", nullptr},
                    {"*cls", nullptr},
                    {"*OPC?\n", "1\n"},
                    {"SYST:ERR?\n", "+0,\"No error\"\n"},
                });
    // Partial mnemonics are no SCPI.
    EXPECT_EQ(ask(m, "FUNCT?\n"), "");
    // "FUNCT" is neither the short nor the long form, so it gets no reply and queues -113 instead
    // of being taken as FUNC.
    EXPECT_EQ(ask(m, "SYST:ERR?\n"), "-113,\"Undefined header\"\n");
    // Garbage gives errors, never replies.
    EXPECT_EQ(ask(m, "\x01\x02\xFF;;::?\n"), "");
    EXPECT_EQ(ask(m, "read? \"unterminated\n"), "");
}

// Overload reads as +9.9E+37, or -9.9E+37 for negative input. The first reading is checked only
// for its form and its newline.
TEST(SimMultimeter, ReadingsHonourTheRange) {
    Multimeter m = make(Model::T8110A);
    const std::string first = ask(m, "read?\n");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), '\n');
    EXPECT_TRUE(IsReadingForm(first.substr(0, first.size() - 1))) << first;
    m.setSignal(Quantity::DcVoltage, 50);
    // Under auto range, 50 V moves the meter to a range that holds it, so there is no overload.
    EXPECT_NE(ask(m, "read?\n"), "+9.90000000E+37\n"); // auto range goes to 100 V
    // A range parameter on CONF fixes the range at 10 V, so 50 V, and then -50 V, overload.
    ask(m, "CONF:VOLT:DC 10\n");
    EXPECT_EQ(ask(m, "read?\n"), "+9.90000000E+37\n");
    m.setSignal(Quantity::DcVoltage, -50);
    EXPECT_EQ(ask(m, "read?\n"), "-9.90000000E+37\n");
    m.setSignal(Quantity::DcVoltage, 2000);
    // A plain CONF:VOLT:DC goes back to auto range. 2000 V still overloads because even the top
    // range cannot hold it.
    ask(m, "CONF:VOLT:DC\n");
    EXPECT_EQ(ask(m, "read?\n"), "+9.90000000E+37\n"); // past the top range
    m.setSignal(Quantity::DcVoltage, 0);
    EXPECT_LT(std::fabs(std::atof(ask(m, "read?\n").c_str())), 1e-6);
    ask(m, "CONF:DIOD\n");
    // 1.5 in diode mode and 5000 in continuity both read as overload.
    m.setSignal(Quantity::Diode, 1.5);
    EXPECT_EQ(ask(m, "read?\n"), "+9.90000000E+37\n");
    ask(m, "CONF:CONT\n");
    m.setSignal(Quantity::Continuity, 5000);
    EXPECT_EQ(ask(m, "read?\n"), "+9.90000000E+37\n");
    ask(m, "CONF:TEMP\n");
    ask(m, "UNIT K\n");
    // With the unit set to K, the default temperature reads about 296.5 K, roughly 23.4 °C.
    EXPECT_NEAR(std::atof(ask(m, "read?\n").c_str()), 296.5, 1);
    // Three samples give three comma-separated values, which means two commas.
    ask(m, "sample:count 3\n");
    const std::string three = ask(m, "read?\n");
    EXPECT_EQ(std::count(three.begin(), three.end(), ','), 2);
}

// The reading noise is fixed by model and serial. Two meters with the same serial give identical
// sequences, a different serial gives a different one, and successive readings within one meter
// differ.
TEST(SimMultimeter, ReadingsAreRepeatableAndPerInstrument) {
    Multimeter a = make(Model::T8110A, "AA1");
    Multimeter b = make(Model::T8110A, "AA1");
    Multimeter c = make(Model::T8110A, "CC3");
    std::vector<std::string> ra, rb, rc;
    for (int i = 0; i < 20; ++i) {
        ra.push_back(ask(a, "read?\n"));
        rb.push_back(ask(b, "read?\n"));
        rc.push_back(ask(c, "read?\n"));
    }
    EXPECT_EQ(ra, rb);
    EXPECT_NE(ra, rc);
    EXPECT_NE(ra[0], ra[1]); // the readings move a little
    // Each reading takes its integration time on the virtual clock (1 PLC = 20 ms).
    EXPECT_EQ(a.clock()->nowMicros(), 20 * 20000);
}

TEST(SimMultimeter, OutputHandling) {
    Multimeter m = make(Model::T8110A);
    // An unread reply is discarded by the next message (IEEE 488.2), with an error.
    ASSERT_TRUE(m.write("*IDN?\n"));
    EXPECT_EQ(ask(m, "func?\n"), "\"VOLT\"\n");
    EXPECT_EQ(ask(m, "SYST:ERR?\n"), "-410,\"Query INTERRUPTED\"\n");
    // Device clear discards a pending reply.
    ASSERT_TRUE(m.write("read?"));
    EXPECT_TRUE(m.hasPendingOutput());
    EXPECT_TRUE(m.clear());
    EXPECT_FALSE(m.hasPendingOutput());
    std::string piece;
    bool end = false;
    EXPECT_EQ(m.read(1024, piece, end), sim::ReadOutcome::Nothing);
}

TEST(SimMultimeter, Faults) {
    Multimeter silent = make(Model::T8110A);
    // The count 1 lets the first query through. From the second on, the meter stays silent.
    silent.setFault({sim::FaultKind::Silent, 1});
    EXPECT_NE(ask(silent, "*IDN?\n"), "");
    EXPECT_EQ(ask(silent, "*IDN?\n"), "");

    Multimeter garbage = make(Model::T8110A);
    // From the first query on, the reply is garbage, and two garbage replies differ from each
    // other.
    garbage.setFault({sim::FaultKind::Garbage, 0});
    const std::string g1 = ask(garbage, "read?\n");
    EXPECT_FALSE(g1.empty());
    EXPECT_NE(g1, ask(garbage, "read?\n"));

    Multimeter overlong = make(Model::T8110A);
    // The reply is padded or cut to exactly the 1500 bytes given, and still ends in a newline.
    overlong.setFault({sim::FaultKind::Overlong, 0, 1500});
    const std::string o = ask(overlong, "read?\n");
    EXPECT_EQ(o.size(), 1500u);
    EXPECT_EQ(o.back(), '\n');

    Multimeter lost = make(Model::T8110A);
    // After one good exchange the connection is lost. Writes fail, reads report Lost, and a device
    // clear fails too.
    lost.setFault({sim::FaultKind::Lost, 1});
    EXPECT_NE(ask(lost, "*IDN?\n"), "");
    EXPECT_FALSE(lost.write("*IDN?\n"));
    EXPECT_TRUE(lost.lost());
    std::string piece;
    bool end = false;
    EXPECT_EQ(lost.read(10, piece, end), sim::ReadOutcome::Lost);
    EXPECT_FALSE(lost.clear());
}

// The transcript records writes, reads, clears and timeouts in order. A reply may be read in
// several pieces, so only a lower bound of five entries is checked, and the last two are checked
// from the end.
TEST(SimMultimeter, Transcript) {
    Multimeter m = make(Model::T8110A);
    ask(m, "*IDN?\n");
    m.write("read?");
    m.clear();
    // noteTimeout appends a ReadTimeout entry without touching the device state.
    m.noteTimeout();
    const auto& t = m.transcript();
    ASSERT_GE(t.size(), 5u);
    EXPECT_EQ(t[0].kind, sim::TranscriptEntry::Write);
    EXPECT_EQ(t[0].bytes, "*IDN?\n");
    EXPECT_EQ(t[1].kind, sim::TranscriptEntry::Read);
    EXPECT_EQ(t.back().kind, sim::TranscriptEntry::ReadTimeout);
    EXPECT_EQ(t[t.size() - 2].kind, sim::TranscriptEntry::Clear);
    // writes() holds only the sent messages, exactly as sent, including the unterminated "read?".
    EXPECT_EQ(m.writes(), (std::vector<std::string>{"*IDN?\n", "read?"}));
    m.clearTranscript();
    EXPECT_TRUE(m.transcript().empty());
}

TEST(SimMultimeter, ResetRestoresPowerOnState) {
    Multimeter m = make(Model::T8110A);
    // One compound message changes the function, the second function and the unit. *RST must undo
    // all three: VOLT, NONE and C.
    ask(m, "CONF:CURR:AC;:Function2 \"CURR\";:SENS:UNIT K\n");
    ask(m, "*RST\n");
    EXPECT_EQ(ask(m, "func?;func2?;UNIT?\n"), "\"VOLT\";\"NONE\";C\n");
}

TEST(SimMultimeter, NumbersIgnoreTheUserLocale) {
    // The process runs under a locale whose decimal separator is a comma. SCPI numbers must still
    // be written and parsed with a point, and "1,5" must be rejected instead of read as 1.5.
    DecimalCommaLocale locale;
    // If the locale is not installed, the test stops here and reports kMissing.
    ASSERT_TRUE(locale.active()) << DecimalCommaLocale::kMissing;
    EXPECT_EQ(sim::scpi::formatNumber(-1.23456789e-3), "-1.23456789E-03");
    double v = 0;
    EXPECT_TRUE(sim::scpi::parseNumber("+1.5E-3", v));
    EXPECT_EQ(v, 1.5e-3);
    EXPECT_FALSE(sim::scpi::parseNumber("1,5", v));
    EXPECT_TRUE(sim::scpi::parseNumberWithUnit("0.1 V", v));
    EXPECT_EQ(v, 0.1);
    // Through the instrument: decimal parameters, numeric replies and readings.
    Multimeter m = make(Model::T8110A);
    runTable(m, {
                    {"SENS:TEMP:RTD:ALPH 0.0039\n", nullptr},
                    {"SENS:TEMP:RTD:ALPH?\n", "+3.90000000E-03\n"},
                    {"SENS:VOLT:DC:NPLC 0.2\n", nullptr},
                    {"SENS:VOLT:DC:NPLC?\n", "+2.00000000E-01\n"},
                    {"CONF:VOLT:DC 0.1\n", nullptr},
                    {"CONF?\n", "\"VOLT +1.00000000E-01\"\n"},
                    {"SYST:ERR?\n", "+0,\"No error\"\n"},
                });
    // 0.05 V on the fixed 0.1 V range is in range, so the reading must be a well-formed number,
    // not an overload.
    m.setSignal(Quantity::DcVoltage, 0.05);
    const std::string reading = ask(m, "read?\n");
    EXPECT_TRUE(IsReadingForm(reading.substr(0, reading.size() - 1))) << reading;
}

// The short form is the uppercase part of a mnemonic. An all-lowercase long form such as "voltage"
// maps to the same short form, while "voltag", which is not a complete long form, only comes back
// uppercased. Numbers are formatted with a sign, eight decimals and a two-digit signed exponent.
TEST(Scpi, ShortForms) {
    EXPECT_EQ(sim::scpi::shortForm("VOLTage"), "VOLT");
    EXPECT_EQ(sim::scpi::shortForm("voltage"), "VOLT");
    EXPECT_EQ(sim::scpi::shortForm("FUNCtion2"), "FUNC2");
    EXPECT_EQ(sim::scpi::shortForm("func2"), "FUNC2");
    EXPECT_EQ(sim::scpi::shortForm("TCOUPLE"), "TCO");
    EXPECT_EQ(sim::scpi::shortForm("diode"), "DIOD");
    EXPECT_EQ(sim::scpi::shortForm("voltag"), "VOLTAG");
    EXPECT_EQ(sim::scpi::formatNumber(1.23456789), "+1.23456789E+00");
    EXPECT_EQ(sim::scpi::formatNumber(9.9e37), "+9.90000000E+37");
    EXPECT_EQ(sim::scpi::formatNumber(-0.001), "-1.00000000E-03");
    double v = 0;
    EXPECT_TRUE(sim::scpi::parseNumber("10.000000000000", v));
    EXPECT_EQ(v, 10.0);
    // Infinity, hexadecimal and a value past the double range are all rejected.
    EXPECT_FALSE(sim::scpi::parseNumber("inf", v));
    EXPECT_FALSE(sim::scpi::parseNumber("0x10", v));
    EXPECT_FALSE(sim::scpi::parseNumber("1e999", v));
    // A doubled quote inside a quoted string unquotes to one quote.
    EXPECT_EQ(sim::scpi::unquote("\"a\"\"b\""), "a\"b");
}

TEST(Scpi, CommandHeadersExpandToEverySpelling) {
    using sim::scpi::expandHeader;
    // Rebuilds each expanded form as text and sorts the list, so the checks do not depend on the
    // order in which expandHeader returns forms.
    auto spell = [](const std::string& header) {
        std::vector<std::string> out;
        for (const auto& form : expandHeader(header)) {
            std::string text = form.common ? "*" : "";
            for (std::size_t i = 0; i < form.words.size(); ++i)
                text += (i ? ":" : "") + form.words[i];
            out.push_back(text + (form.query ? "?" : ""));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    using List = std::vector<std::string>;
    // Square brackets mark an optional word, and a trailing "[?]" yields both the command and the
    // query.
    EXPECT_EQ(spell("SYSTem:ERRor[:NEXT]?"), (List{"SYST:ERR:NEXT?", "SYST:ERR?"}));
    EXPECT_EQ(spell("FUNCtion[1][?]"), (List{"FUNC", "FUNC1", "FUNC1?", "FUNC?"}));
    EXPECT_EQ(spell("TEMPerature:[TRANsducer:]RTD:TYPE"), (List{"TEMP:RTD:TYPE", "TEMP:TRAN:RTD:TYPE"}));
    // "(A|B)" yields one form per alternative. A placeholder in angle brackets is kept as it
    // stands, and a leading '*' marks a common command.
    EXPECT_EQ(spell("TEMP:TRAN:(THERmistor|FTHermistor):TYPE?"),
              (List{"TEMP:TRAN:FTH:TYPE?", "TEMP:TRAN:THER:TYPE?"}));
    EXPECT_EQ(spell("<function>:RANGe:AUTO"), (List{"<function>:RANG:AUTO"}));
    EXPECT_EQ(spell("*(OPC|WAI)"), (List{"*OPC", "*WAI"}));
    // Malformed headers, and a long form the parser would not reduce to the marked short form.
    for (const char* bad : {"SYST:ERR[:NEXT", "SYST:[ERR[:NEXT]]", "SYST::ERR", "SYST:ERR)", "syst", "*idn?",
                            "VOLT-AGE", "ROUTe:CHANnelist"})
        EXPECT_THROW(expandHeader(bad), std::invalid_argument) << bad;
}

TEST(SimMultimeter, ReplyOverridesAnswerOneQueryByItsHeader) {
    Multimeter m = make(Model::T8110A);
    ask(m, "CONF:VOLT:DC 10\n");
    // Overrides are set for queries only, and the reply is given without its newline. The meter
    // appends "\n" when it answers, so "+1" comes back as "+1\n".
    m.setReplyOverride("SENS:VOLT:DC:RANGe:AUTO?\n", "+1");
    m.setReplyOverride("func?", "\"FRTD\"");
    // Any spelling of the header, with or without SENSe and parameters; the query changes nothing.
    EXPECT_EQ(ask(m, "volt:dc:rang:auto?\n"), "+1\n");
    EXPECT_EQ(ask(m, "SENS:VOLTage:DC:RANGE:AUTO? MAX\n"), "+1\n");
    EXPECT_EQ(ask(m, "FUNCtion?\n"), "\"FRTD\"\n");
    // The overridden query does not change state: CONF:VOLT:DC 10 left auto range off, and it
    // stays off.
    EXPECT_TRUE(m.autoRange(Quantity::DcVoltage) == false);
    // Other headers, and the command form, are the instrument's own.
    EXPECT_EQ(ask(m, "VOLT:RANG:AUTO?\n"), "0\n");
    EXPECT_EQ(ask(m, "VOLT:DC:RANG?\n"), "+1.00000000E+01\n");
    ask(m, "VOLT:DC:RANG:AUTO 1\n");
    EXPECT_TRUE(m.autoRange(Quantity::DcVoltage));
    m.clearReplyOverrides();
    EXPECT_EQ(ask(m, "VOLT:DC:RANG:AUTO?\n"), "1\n");
    // A header without '?' is a command, and setting an override for it throws.
    EXPECT_THROW(m.setReplyOverride("VOLT:DC:RANG 10", "x"), std::invalid_argument);
    EXPECT_TRUE(m.errors().empty()) << m.errors().front();
}

TEST(SimMultimeter, TemperatureSettingsAsATestReadsThem) {
    Multimeter m = make(Model::T8120);
    // Each temperature coefficient command is sent once to a T8120, then read back through the
    // typed accessors.
    for (const char* command :
         {"SENS:TEMP:RTD:ALPH 0.003850553\n", "SENS:TEMP:RTD:BETA 0.5\n", "SENS:TEMP:RTD:DELT 2\n",
          "SENS:TEMP:RTD:RZER 500\n", "SENS:TEMP:SPRTD:RZER 25\n", "SENS:TEMP:SPRTD:A4 -0.25\n",
          "SENS:TEMP:SPRTD:B4 0.125\n", "SENS:TEMP:SPRTD:Ax 0.5\n", "SENS:TEMP:SPRTD:Bx -1\n",
          "SENS:TEMP:SPRTD:Cx 1\n", "TEMP:NTCT:A 0.001\n", "TEMP:NTCT:B 0.002\n", "TEMP:NTCT:C 0.003\n",
          "SENS:TEMP:FRTD:TYPE USER\n", "SENS:TEMP:TRAN:FTH:TYPE 5000\n", "TEMP:NPLC 10\n"})
        ask(m, command);
    EXPECT_TRUE(m.errors().empty()) << m.errors().front();
    const Multimeter::Coefficients c = m.coefficients();
    // Exact equality with the source literals requires that parsing "0.003850553" gives the very
    // double the compiler produces for that literal.
    EXPECT_EQ(c.rtdAlpha, 0.003850553);
    EXPECT_EQ(c.rtdBeta, 0.5);
    EXPECT_EQ(c.rtdDelta, 2);
    EXPECT_EQ(c.rtdRzero, 500);
    EXPECT_EQ(c.sprtdRzero, 25);
    EXPECT_EQ(c.sprtdA4, -0.25);
    EXPECT_EQ(c.sprtdB4, 0.125);
    EXPECT_EQ(c.sprtdAx, 0.5);
    EXPECT_EQ(c.sprtdBx, -1);
    EXPECT_EQ(c.sprtdCx, 1);
    EXPECT_EQ(c.ntctA, 0.001);
    EXPECT_EQ(c.ntctB, 0.002);
    EXPECT_EQ(c.ntctC, 0.003);
    EXPECT_EQ(m.frtdType(), "USER");
    EXPECT_EQ(m.thermistorType(), "5000");
    EXPECT_EQ(m.temperatureNplc(), 10);
}

TEST(SimMultimeter, TheT8100HasNoThermistorCoefficients) {
    Multimeter m = make(Model::T8100A);
    // The T8100A accepts NTCT as an RTD type, but has no NTCT coefficient commands. Setting one
    // queues -113, the query gets no reply, and the stored coefficient keeps its old value.
    ask(m, "SENS:TEMP:RTD:TYPE NTCT\n");
    EXPECT_EQ(ask(m, "SENS:TEMP:RTD:TYPE?\n"), "NTCT\n");
    EXPECT_TRUE(m.errors().empty());
    const double before = m.coefficients().ntctA;
    ask(m, "TEMP:NTCT:A 0.001\n");
    EXPECT_EQ(ask(m, "SYST:ERR?\n"), "-113,\"Undefined header\"\n");
    EXPECT_EQ(ask(m, "TEMP:NTCT:A?\n"), "");
    EXPECT_EQ(m.coefficients().ntctA, before);
}

} // namespace multimeter_tests
