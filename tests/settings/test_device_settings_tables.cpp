// The constant tables of the Device Settings dialog and their lookups, as tables.
#include "settings/device_settings_tables.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

// Fills the records once, then checks each (function, variant) pair against its row: the full
// fixed-size text array, the full value array and RangeListLength. It also checks that no pair is
// listed twice and that every pair in range has a row, and finally checks the SCPI name and both
// wiring arrays of each function.
TEST(DeviceSettingsTables, RangeListsOfEveryVariant) {
    FunctionRecords records;
    FillFunctionRecords(records);
    // The rows of the range table: the function, the variants the list serves, and its texts with
    // their values.
    using Entries = std::vector<std::pair<const char*, double>>;
    // Lists shared by several rows; frequency and period reuse the AC voltage list, and DC ratio
    // reuses the DC voltage list.
    const Entries dcVoltage = {{"AUTO", 0},    {"100m Vdc", 0.1}, {"1 Vdc", 1},
                               {"10 Vdc", 10}, {"100 Vdc", 100},  {"1000 Vdc", 1000}};
    const Entries acVoltage = {{"AUTO", 0},    {"100m Vac", 0.1}, {"1 Vac", 1},
                               {"10 Vac", 10}, {"100 Vac", 100},  {"750 Vac", 750}};
    const Entries resistance = {{"AUTO", 0},       {"100 ohm", 100}, {"1K ohm", 1000}, {"10K ohm", 1e4},
                                {"100K ohm", 1e5}, {"1M ohm", 1e6},  {"10M ohm", 1e7}, {"100M ohm", 1e8}};
    const Entries resistanceFine = {{"AUTO", 0},      {"100 ohm", 100},   {"1K ohm", 1000},
                                    {"10K ohm", 1e4}, {"100K ohm", 1e5},  {"1M ohm", 1e6},
                                    {"10M ohm", 1e7}, {">=100M ohm", 1e8}};
    // Named entries, like AUTO, expect the value 0.
    const Entries sensors = {{"PT100", 0},  {"D100", 0}, {"F100", 0},  {"PT385", 0},
                             {"PT3916", 0}, {"NTCT", 0}, {"SPRTD", 0}, {"USER", 0}};
    const Entries capacitance = {{"AUTO", 0},    {"1 nF", 1e-9},  {"10 nF", 1e-8}, {"100 nF", 1e-7},
                                 {"1 uF", 1e-6}, {"10 uF", 1e-5}, {"100 uF", 1e-4}};
    // One row may serve several variants that share one list, for example the DC voltage list for
    // variants 0 to 3.
    struct Row {
        int function;
        std::vector<int> variants;
        Entries entries;
    } rows[] = {
        {kFuncDcVoltage, {0, 1, 2, 3}, dcVoltage},
        {kFuncDcCurrent,
         {0},
         {{"AUTO", 0}, {"10m Adc", 0.01}, {"100m Adc", 0.1}, {"1 Adc", 1}, {"3 Adc", 3}}},
        {kFuncDcCurrent,
         {1, 2},
         {{"AUTO", 0}, {"10m Adc", 0.01}, {"100m Adc", 0.1}, {"1 Adc", 1}, {"3 Adc", 3}, {"10 Adc", 10}}},
        // The fine current list fills all ten entries.
        {kFuncDcCurrent,
         {3},
         {{"AUTO", 0},
          {"1u Adc", 1e-6},
          {"10u Adc", 1e-5},
          {"100u Adc", 1e-4},
          {"1m Adc", 0.001},
          {"10m Adc", 0.01},
          {"100m Adc", 0.1},
          {"1 Adc", 1},
          {"3 Adc", 3},
          {"10 Adc", 10}}},
        {kFuncAcVoltage, {0, 1, 2, 3}, acVoltage},
        {kFuncAcCurrent, {0}, {{"AUTO", 0}, {"1 Aac", 1}, {"3 Aac", 3}}},
        {kFuncAcCurrent, {1, 2}, {{"AUTO", 0}, {"1 Aac", 1}, {"3 Aac", 3}, {"10 Aac", 10}}},
        {kFuncAcCurrent,
         {3},
         {{"AUTO", 0},
          {"100u Aac", 1e-4},
          {"1m Aac", 0.001},
          {"10m Aac", 0.01},
          {"100m Aac", 0.1},
          {"1 Aac", 1},
          {"3 Aac", 3},
          {"10 Aac", 10}}},
        {kFuncRes2W, {0, 1, 2}, resistance},
        {kFuncRes2W, {3}, resistanceFine},
        {kFuncRes4W, {0, 1, 2}, resistance},
        {kFuncRes4W, {3}, resistanceFine},
        {kFuncFrequency, {0, 1, 2, 3}, acVoltage},
        {kFuncPeriod, {0, 1, 2, 3}, acVoltage},
        {kFuncContinuity, {0, 1, 2, 3}, {{"AUTO", 0}}},
        {kFuncDiode, {0, 1, 2, 3}, {{"AUTO", 0}}},
        {kFuncTemp, {0, 1, 2, 3}, sensors},
        {kFuncTcouple, {0}, {{"E", 0}, {"J", 0}, {"K", 0}, {"N", 0}, {"R", 0}, {"S", 0}, {"T", 0}, {"C", 0}}},
        {kFuncTcouple,
         {1, 2, 3},
         {{"K", 0}, {"J", 0}, {"R", 0}, {"S", 0}, {"T", 0}, {"E", 0}, {"N", 0}, {"B", 0}, {"C", 0}}},
        {kFuncDcRatio, {0, 1, 2, 3}, dcVoltage},
        {kFuncCap, {0, 1, 3}, capacitance},
        {kFuncCap,
         {2},
         {{"AUTO", 0},
          {"1 nF", 1e-9},
          {"10 nF", 1e-8},
          {"100 nF", 1e-7},
          {"1 uF", 1e-6},
          {"10 uF", 1e-5},
          {"100 uF", 1e-4},
          {"1 mF", 0.001},
          {"10 mF", 0.01}}},
    };
    // insert returns false in .second when a pair was already seen, so a pair listed in two rows
    // fails here.
    std::set<std::pair<int, int>> seen;
    for (const Row& r : rows) {
        for (int v : r.variants) {
            // Labels every failure in this iteration with its function and variant.
            SCOPED_TRACE(testing::Message() << "function " << r.function << " variant " << v);
            EXPECT_TRUE(seen.insert({r.function, v}).second);
            // All ten places: the texts of the list, then empty texts whose values are 0, except
            // that the capacitance values go on with 1 mF and 10 mF in every variant.
            std::array<QString, kRangeEntries> texts;
            // Value-initialised, so places after the list stay 0.0, just as the texts stay empty
            // QStrings; each list must fit in kRangeEntries places.
            std::array<double, kRangeEntries> values{};
            for (std::size_t k = 0; k < r.entries.size(); ++k) {
                texts[k] = r.entries[k].first;
                values[k] = r.entries[k].second;
            }
            // Places 7 and 8 hold 0.001 and 0.01 in every capacitance variant. In variants 0, 1
            // and 3 the list has seven entries, so these values sit under empty texts; in variant
            // 2 they match the 1 mF and 10 mF entries.
            if (r.function == kFuncCap) {
                values[7] = 0.001;
                values[8] = 0.01;
            }
            // std::array equality compares every place, so stray text after the list fails as much
            // as a wrong entry.
            EXPECT_EQ(records[r.function].m_strRange[v], texts);
            EXPECT_EQ(records[r.function].m_dRange[v], values);
            // For capacitance variant 0 this expects 7 even though values[7] is non-zero, so the
            // length cannot come from the first zero value.
            EXPECT_EQ(RangeListLength(records[r.function], v), static_cast<int>(r.entries.size()));
        }
    }
    // Every function in every variant has its row.
    for (int f = 0; f < kFunctionCount; ++f)
        for (int v = 0; v < kRangeVariants; ++v)
            EXPECT_EQ(seen.count({f, v}), 1u) << "function " << f << " variant " << v;
    // Indexed by function number: scpi[f] is the expected name of function f, from kFunctionCount
    // entries.
    const char* scpi[kFunctionCount] = {"VOLT:DC", "CURR:DC", "VOLT:AC",  "CURR:AC", "RES",
                                        "FRES",    "FREQ",    "PER",      "CONT",    "DIODE",
                                        "TEMP",    "TCOUPLE", "VOLT:RAT", "CAP"};
    for (int f = 0; f < kFunctionCount; ++f) {
        EXPECT_EQ(records[f].m_strScpi, scpi[f]);
        // Every function carries the same two wiring texts in both arrays.
        EXPECT_EQ(records[f].m_strWiringA, (std::array<QString, 2>{"2W RTD", "4W RTD"}));
        EXPECT_EQ(records[f].m_strWiringB, (std::array<QString, 2>{"2W RTD", "4W RTD"}));
    }
}

// Spot checks of the second-function lookups; the later tests go through the tables in full.
TEST(DeviceSettingsTables, SecondFunctionLookups) {
    // Names: SCPI name -> index, either display name -> entry.
    EXPECT_EQ(SecondNameIndex("VOLT"), 0);
    // Name matching is exact: "FREQ:VOLT" is a range key and not a name in this table, and a
    // quoted "VOLT" is not unquoted before the search.
    EXPECT_EQ(SecondNameIndex("FREQ:CURR"), 8);
    EXPECT_EQ(SecondNameIndex("FREQ:VOLT"), kSecondNone);
    EXPECT_EQ(SecondNameIndex("\"VOLT\""), kSecondNone);
    // Display lookups are case-sensitive ("dcv" fails). "RES" and "2W" both give entry 2, and
    // "NONE" gives kSecondNone even though NONE appears as a list entry.
    EXPECT_EQ(SecondEntryOfDisplay("RES"), 2);
    EXPECT_EQ(SecondEntryOfDisplay("2W"), 2);
    EXPECT_EQ(SecondEntryOfDisplay("4W"), 3);
    EXPECT_EQ(SecondEntryOfDisplay("NONE"), kSecondNone);
    EXPECT_EQ(SecondEntryOfDisplay("dcv"), kSecondNone);

    // Matrix rows by the Function list text, keys tried in order, case-sensitively.
    struct Row {
        const char* text;
        int row;
    } rows[] = {{"DC Voltage", 0},     {"AC Voltage", 1},     {"DC Current", 2}, {"AC Current", 3},
                {"Resistance(2W)", 4}, {"Resistance(4W)", 5}, {"CAP", 6},        {"TEMP", 7},
                {"Frequency", 8},      {"Period", 9},         {"TCOUPLE", 10},   {"Continuity", 11},
                {"Diode", 11},         {"DC Ratio", 11},      {"FREQUENCY", 11}, {"", 11}};
    // The keys are tried in order and searched inside the text. "Resistance(2W)" holds "2W" and
    // gives row 4, and "Frequency" holds "Freq" and gives row 8. "FREQUENCY" does not hold "Freq"
    // in that case, so it falls to row 11, as do the empty text and the texts without a key.
    for (const Row& r : rows)
        EXPECT_EQ(SecondMatrixRow(r.text), r.row) << r.text;
    // Row 2 with the second argument true: the same entries as without it, minus TCOUPL.
    EXPECT_EQ(SecondMatrixEntries(2, true),
              QStringList({"DCV", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "NONE"}));
    EXPECT_EQ(SecondMatrixEntries(4, true), QStringList({"NONE"}));
    EXPECT_EQ(SecondMatrixEntries(10, false),
              QStringList({"DCV", "DCI", "RES", "FRES", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ",
                           "CURR PERIOD", "CAP", "TEMP", "NONE"}));
    // The none row has no entries in either variant.
    EXPECT_TRUE(SecondMatrixEntries(kMatrixNoneRow, false).isEmpty());
    EXPECT_EQ(SecondFunctionList8120(), QStringList({"DCV", "ACV", "DCI", "ACI", "2W", "4W", "CAP", "FREQ",
                                                     "PERIOD", "TCOUPL", "TEMP", "NONE"}));

    // Range rows: by the instrument's name (key first), and by a combo text.
    EXPECT_EQ(SecondRangeKey(SecondRangeRowOfName("FREQ")), "FREQ:VOLT");
    EXPECT_EQ(SecondRangeKey(SecondRangeRowOfName("FREQ:VOLT")), "FREQ:VOLT");
    EXPECT_EQ(SecondRangeKey(SecondRangeRowOfName("Resistance(2W)")), "NONE");
    EXPECT_EQ(SecondRangeKey(SecondRangeRowOfText("CURR FREQ")), "FREQ:CURR");
    EXPECT_EQ(SecondRangeKey(SecondRangeRowOfText("CURR PERIOD")), "PER:CURR");
    EXPECT_EQ(SecondRangeKey(SecondRangeRowOfText("PERIOD")), "PER:VOLT");
    // The display text "FRES" finds the row keyed "RES", and the text "2W" finds no row at all.
    EXPECT_EQ(SecondRangeKey(SecondRangeRowOfText("FRES")), "RES");
    EXPECT_EQ(SecondRangeRowOfText("2W"), kSecondNone);
    // Arguments are the row, the extended-capacitance flag and the model flag. The model flag
    // removes "3 A" from row 1 and "3 AAC" from row 8, and the extended flag extends row 10 from
    // 100u F to 10m F.
    EXPECT_EQ(SecondRangeChoices(1, false, false), QStringList({"1 A", "3 A", "10 A"}));
    EXPECT_EQ(SecondRangeChoices(1, false, true), QStringList({"1 A", "10 A"}));
    EXPECT_EQ(SecondRangeChoices(8, false, true), QStringList({"AUTO", "1 AAC", "10 AAC"}));
    EXPECT_EQ(SecondRangeChoices(10, false, false).last(), "100u F");
    EXPECT_EQ(SecondRangeChoices(10, true, false).last(), "10m F");
    // Rows 11 and 12 are the TCO and TEMP rows, whose combo lists units.
    EXPECT_TRUE(SecondRangeIsUnit(11));
    EXPECT_TRUE(SecondRangeIsUnit(12));
    EXPECT_FALSE(SecondRangeIsUnit(0));

    // Option kinds by key, in the order of the tests.
    struct Kind {
        const char* key;
        int kind;
    } kinds[] = {{"VOLT", kOptionNplc},          {"CURR", kOptionNplc},         {"RES", kOptionNplc},
                 {"FRES", kOptionNplc},          {"VOLT:AC", kOptionBandwidth}, {"CURR:AC", kOptionBandwidth},
                 {"FREQ:VOLT", kOptionAperture}, {"PER:CURR", kOptionAperture}, {"CAP", kOptionNone},
                 {"TCO", kOptionType},           {"TEMP", kOptionSensor},       {"NONE", kOptionNone}};
    // Each key maps to one option kind; the NONE row and CAP both have no option.
    for (const Kind& k : kinds)
        EXPECT_EQ(SecondOptionKindOfKey(k.key), k.kind) << k.key;
    // With the model flag set, the NPLC list loses 0.001 and starts at 0.006.
    EXPECT_EQ(SecondOptionChoices(kOptionNplc, true).first(), "0.006");
    EXPECT_EQ(SecondOptionChoices(kOptionNplc, false).first(), "0.001");
    // The thermocouple option order (B before N) differs from the order of either thermocouple
    // range list.
    EXPECT_EQ(SecondOptionChoices(kOptionType, false),
              QStringList({"K", "J", "R", "S", "T", "E", "B", "N", "C"}));
    EXPECT_EQ(SecondOptionLabel(kOptionBandwidth), "Bandwidth (Hz)");
}

// Each option source gives, at every position, the shown text, the word sent on Submit and the
// number matched on read-back; all three must line up position by position.
TEST(DeviceSettingsTables, OptionListsAndTheirValuesAgreePositionByPosition) {
    // Every option: its text, the word Submit sends and the value the read-back matches.
    struct Choice {
        std::string text;
        std::string word;
        double value;
    };
    using Choices = std::vector<Choice>;
    // Copies each choice into a plain struct so that rows can be compared as a whole.
    auto of = [](OptionChoices choices) {
        Choices out;
        for (const OptionChoice& c : choices)
            out.push_back({c.text, c.word, c.value});
        return out;
    };
    // The four-iterator std::equal fails on a length difference instead of reading past the
    // shorter list. Values are compared exactly, which holds because both sides come from the same
    // decimal literals.
    auto equal = [](const Choices& a, const Choices& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Choice& x, const Choice& y) {
            return x.text == y.text && x.word == y.word && x.value == y.value;
        });
    };
    // The two resolution rows hold six places, and the last two have empty texts. With the flag
    // set those places still carry the words 10 and 100; without it they are empty with value 0.
    // The unit row with the model flag set has no choices.
    struct Row {
        const char* what;
        OptionChoices choices;
        Choices expected;
    } rows[] = {
        {"NPLC of the 8110 and 8111",
         OptionTableRow(kRowNplc, false),
         {{"0.001 PLC", "0.001", 0.001},
          {"0.006 PLC", "0.006", 0.006},
          {"0.02 PLC", "0.02", 0.02},
          {"0.06 PLC", "0.06", 0.06},
          {"0.2 PLC", "0.2", 0.2},
          {"0.6 PLC", "0.6", 0.6},
          {"1 PLC", "1", 1},
          {"2 PLC", "2", 2},
          {"10 PLC", "10", 10},
          {"100 PLC", "100", 100}}},
        {"NPLC of the 8120",
         OptionTableRow(kRowNplc, true),
         {{"0.0005 PLC", "0.0005", 0.0005},
          {"0.001 PLC", "0.001", 0.001},
          {"0.002 PLC", "0.002", 0.002},
          {"0.006 PLC", "0.006", 0.006},
          {"0.02 PLC", "0.02", 0.02},
          {"0.06 PLC", "0.06", 0.06},
          {"0.2 PLC", "0.2", 0.2},
          {"1 PLC", "1", 1},
          {"10 PLC", "10", 10},
          {"100 PLC", "100", 100}}},
        {"bandwidth",
         OptionTableRow(kRowBandwidth, false),
         {{"3 HZ", "3", 3}, {"20 HZ", "20", 20}, {"200 HZ", "200", 200}}},
        {"bandwidth of the 8120",
         OptionTableRow(kRowBandwidth, true),
         {{"3 HZ", "3", 3}, {"20 HZ", "20", 20}, {"200 HZ", "200", 200}}},
        {"aperture",
         OptionTableRow(kRowAperture, false),
         {{"0.01s", "0.01", 0.01}, {"0.1s", "0.1", 0.1}, {"1s", "1", 1}}},
        {"aperture of the 8120",
         OptionTableRow(kRowAperture, true),
         {{"0.001s", "0.001", 0.001}, {"0.01s", "0.01", 0.01}, {"0.1s", "0.1", 0.1}, {"1s", "1", 1}}},
        {"unit", OptionTableRow(kRowUnit, false), {{"C", "C", 0}, {"F", "F", 0}, {"K", "K", 0}}},
        {"unit of the 8120", OptionTableRow(kRowUnit, true), {}},
        {"8100 resolution, VRDN",
         ResolutionChoices8100(true),
         {{"Fast 4 Digits", "0.02", 0.02},
          {"Fast 5 Digits", "1", 1},
          {"Fast 6 Digits", "0.2", 0.2},
          {"Slow 6 Digits", "10", 10},
          {"", "10", 10},
          {"", "100", 100}}},
        {"8100 resolution",
         ResolutionChoices8100(false),
         {{"Fast 4 Digits", "0.02", 0.02},
          {"Fast 5 Digits", "0.1", 0.1},
          {"Fast 6 Digits", "1", 1},
          {"Slow 6 Digits", "10", 10},
          {"", "", 0},
          {"", "", 0}}},
    };
    for (const Row& r : rows)
        EXPECT_TRUE(equal(of(r.choices), r.expected)) << r.what;
    // OptionTexts keeps only the shown texts, in order.
    EXPECT_EQ(OptionTexts(OptionTableRow(kRowAperture, false)), QStringList({"0.01s", "0.1s", "1s"}));
}

// SecondRangeNumberText turns a combo choice into the number text of a range command.
TEST(DeviceSettingsTables, SecondRangeChoicesAsNumberTexts) {
    struct Case {
        const char* choice;
        const char* text;
    } cases[] = {
        {"0.1 V", "0.1 V"},         {"1000 V", "1000 V"}, {"1 A", "1 A"},          {"10 A", "10 A"},
        {"100 OHM", "100 "},        {"1K OHM", "1000 "},  {"100K OHM", "100000 "}, {"1M OHM", "1000000 "},
        {"100M OHM", "100000000 "}, {"0.1 VAC", "0.1 "},  {"750 VAC", "750 "},     {"10 AAC", "10 "},
        {"1n F", "1E-9"},           {"100n F", "100E-9"}, {"1u F", "1E-6"},        {"10u F", "10E-6"},
        {"1m F", "1E-3"},           {"10m F", "10E-3"},
    };
    // OHM, VAC and AAC choices drop their unit but keep the trailing space, and K and M in an OHM
    // choice multiply, so "1K OHM" gives "1000 ". V and A choices pass through unchanged.
    // Capacitance prefixes n, u and m become E-9, E-6 and E-3 with no space, so "10u F" gives
    // "10E-6".
    for (const Case& c : cases)
        EXPECT_EQ(SecondRangeNumberText(c.choice), c.text) << c.choice;
}

// PlanSecondFunction turns the chosen texts into the commands to send. An empty string means that
// command is not sent.
TEST(DeviceSettingsTables, SecondFunctionCommandsFollowFromTheChosenTexts) {
    struct Case {
        bool t8120;
        const char* primary;
        const char* second;
        const char* range;
        const char* option;
        const char* function2;
        const char* autoQuery;
        const char* range1;
        const char* rangeCommand;
        const char* optionCommand;
    } cases[] = {
        {false, "DC Voltage", "NONE", "", "", "Function2 \"NONE\"\n", "", "", "", ""},
        {true, "DC Voltage", "ACI", "AUTO", "20", "Function2 \"CURR:AC\"\n", "", "", "", ""},
        {false, "DC Current", "ACI", "AUTO", "20", "Function2 \"CURR:AC\"\n", "CURR:AC:range?\n",
         "CURR:AC:range 1\n", "CURR:AC:range:auto ON\n", "DETector:BANDwidth 20\n"},
        {false, "TCOUPLE", "CAP", "10n F", "", "Function2 \"CAP\"\n", "", "", "CAP:range 10E-9\n", ""},
        // A temperature pair: the unit is the primary's step.
        {false, "TEMP", "TCOUPL", "F", "J", "Function2 \"TCO\"\n", "", "", "", "TCO:TYPE J\n"},
        {false, "DC Voltage", "TCOUPL", "F", "J", "Function2 \"TCO\"\n", "", "", "UNIT F\n", "TCO:TYPE J\n"},
        {false, "TCOUPLE", "TEMP", "K", "PT385", "Function2 \"TEMP\"\n", "", "", "", "TEMP:RTD:TYPE PT385\n"},
        {false, "DC Current", "CURR FREQ", "1 AAC", "0.01s", "Function2 \"FREQ:CURR\"\n", "", "",
         "FREQ:CURR:range 1 \n", "FREQ:aper 0.01\n"},
        {false, "DC Voltage", "PERIOD", "10 VAC", "1s", "Function2 \"PER\"\n", "", "", "PER:range 10 \n",
         "PER:aper 1\n"},
        {false, "TCOUPLE", "RES", "1M OHM", "0.2", "Function2 \"RES\"\n", "", "", "RES:range 1000000 \n",
         "RES:nplc 0.2\n"},
        {false, "TCOUPLE", "2W", "1M OHM", "0.2", "Function2 \"RES\"\n", "", "", "RES:range 1000000 \n",
         "RES:nplc 0.2\n"},
        {false, "TCOUPLE", "FRES", "AUTO", "1", "Function2 \"FRES\"\n", "FRES:range?\n", "FRES:range 1\n",
         "FRES:range:auto ON\n", "FRES:nplc 1\n"},
        {false, "AC Voltage", "DCV", "0.1 V", "10", "Function2 \"VOLT\"\n", "", "", "VOLT:range 0.1 V\n",
         "VOLT:nplc 10\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.primary << " with " << c.second);
        // With t8120 set, only function2 is filled. "AUTO" produces a range query, a range of 1
        // and an auto-ON command. A unit is sent as UNIT only when the primary is not a
        // temperature function. Commands use the SCPI name ("PER:range") rather than the range key
        // ("PER:VOLT"), and "2W" plans exactly like "RES".
        const SecondFunctionPlan plan = PlanSecondFunction(c.t8120, c.primary, c.second, c.range, c.option);
        EXPECT_EQ(plan.function2, c.function2);
        // stop is expected exactly when the model flag is set or the second function is NONE.
        EXPECT_EQ(plan.stop, c.t8120 || QString(c.second) == "NONE");
        EXPECT_EQ(plan.autoQuery, c.autoQuery);
        EXPECT_EQ(plan.autoFromTen, c.range1);
        EXPECT_EQ(plan.rangeCommand, c.rangeCommand);
        EXPECT_EQ(plan.optionCommand, c.optionCommand);
    }
}

// Goes through every matrix row with both model variants, the first-entry lookup and the key
// search.
TEST(DeviceSettingsTables, EveryMatrixRowOnTheModelsWithASecondFunction) {
    // The rows in order, the 8110's entries and the 8111's (no "TCOUPL"; rows 4 to 7, whose first
    // entry is "TCOUPL", keep only "NONE").
    struct Row {
        const char* key;
        QStringList t8110;
        QStringList t8111;
    } rows[kMatrixRows] = {
        {"DC V",
         {"DCI", "ACV", "FREQ", "PERIOD", "TCOUPL", "NONE"},
         {"DCI", "ACV", "FREQ", "PERIOD", "NONE"}},
        {"AC V",
         {"DCV", "DCI", "FREQ", "PERIOD", "TCOUPL", "NONE"},
         {"DCV", "DCI", "FREQ", "PERIOD", "NONE"}},
        {"DC C",
         {"DCV", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "TCOUPL", "NONE"},
         {"DCV", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "NONE"}},
        {"AC C",
         {"DCI", "CURR FREQ", "CURR PERIOD", "TCOUPL", "NONE"},
         {"DCI", "CURR FREQ", "CURR PERIOD", "NONE"}},
        {"2W", {"TCOUPL", "NONE"}, {"NONE"}},
        {"4W", {"TCOUPL", "NONE"}, {"NONE"}},
        {"CAP", {"TCOUPL", "NONE"}, {"NONE"}},
        {"TEMP", {"TCOUPL", "NONE"}, {"NONE"}},
        {"Freq", {"DCV", "DCI", "ACV", "PERIOD", "TCOUPL", "NONE"}, {"DCV", "DCI", "ACV", "PERIOD", "NONE"}},
        {"Per", {"DCV", "DCI", "ACV", "FREQ", "TCOUPL", "NONE"}, {"DCV", "DCI", "ACV", "FREQ", "NONE"}},
        {"TCOUPL",
         {"DCV", "DCI", "RES", "FRES", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "CAP",
          "TEMP", "NONE"},
         {"DCV", "DCI", "RES", "FRES", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "CAP",
          "TEMP", "NONE"}},
        {"NONE", {}, {}},
    };
    for (int r = 0; r < kMatrixRows; ++r) {
        SCOPED_TRACE(rows[r].key);
        EXPECT_EQ(SecondMatrixEntries(r, false), rows[r].t8110);
        EXPECT_EQ(SecondMatrixEntries(r, true), rows[r].t8111);
        // value(0) gives an empty QString for the none row, so its first entry is expected to be
        // empty.
        EXPECT_EQ(SecondMatrixFirstEntry(r), rows[r].t8110.value(0));
        // A Function list text holding the key finds the row (none before it holds the key).
        if (r != kMatrixNoneRow) {
            // The "x " prefix shows that the key is found inside the text, not only at its start.
            EXPECT_EQ(SecondMatrixRow(QString("x ") + rows[r].key), r);
        }
    }
}

// Goes through each range row: its key, its three choice lists, whether it lists units, its option
// kind, and both ways of finding it by name.
TEST(DeviceSettingsTables, EverySecondRangeRowInBothVariants) {
    const QStringList resistance = {"AUTO",     "100 OHM", "1K OHM",  "10K OHM",
                                    "100K OHM", "1M OHM",  "10M OHM", "100M OHM"};
    const QStringList voltsAc = {"AUTO", "0.1 VAC", "1 VAC", "10 VAC", "100 VAC", "750 VAC"};
    const QStringList ampsAc = {"AUTO", "1 AAC", "3 AAC", "10 AAC"};
    const QStringList capacitance = {"AUTO", "1n F", "10n F", "100n F", "1u F", "10u F", "100u F"};
    const QStringList units = {"C", "F", "K"};
    // Row by row: key, the label of combo 1017 ("" for none), the base and the extended-capacitance
    // choices, the 8111's base choices, and the option kind.
    struct Row {
        const char* key;
        const char* label;
        QStringList base;
        QStringList extended;
        QStringList t8111;
        int option;
    } rows[] = {
        {"VOLT",
         "Range",
         {"AUTO", "0.1 V", "1 V", "10 V", "100 V", "1000 V"},
         {"AUTO", "0.1 V", "1 V", "10 V", "100 V", "1000 V"},
         {"AUTO", "0.1 V", "1 V", "10 V", "100 V", "1000 V"},
         kOptionNplc},
        {"CURR", "Range", {"1 A", "3 A", "10 A"}, {"1 A", "3 A", "10 A"}, {"1 A", "10 A"}, kOptionNplc},
        {"RES", "Range", resistance, resistance, resistance, kOptionNplc},
        {"FRES", "Range", resistance, resistance, resistance, kOptionNplc},
        {"VOLT:AC",
         "Range",
         {"AUTO", "0.1 V", "1 V", "10 V", "100 V", "750 V"},
         {"AUTO", "0.1 V", "1 V", "10 V", "100 V", "750 V"},
         {"AUTO", "0.1 V", "1 V", "10 V", "100 V", "750 V"},
         kOptionBandwidth},
        {"CURR:AC",
         "Range",
         {"AUTO", "1 A", "3 A", "10 A"},
         {"AUTO", "1 A", "3 A", "10 A"},
         {"AUTO", "1 A", "10 A"},
         kOptionBandwidth},
        {"FREQ:VOLT", "Range", voltsAc, voltsAc, voltsAc, kOptionAperture},
        {"PER:VOLT", "Range", voltsAc, voltsAc, voltsAc, kOptionAperture},
        {"FREQ:CURR", "Range", ampsAc, ampsAc, {"AUTO", "1 AAC", "10 AAC"}, kOptionAperture},
        {"PER:CURR", "Range", ampsAc, ampsAc, {"AUTO", "1 AAC", "10 AAC"}, kOptionAperture},
        {"CAP", "Range", capacitance, capacitance + QStringList{"1m F", "10m F"}, capacitance, kOptionNone},
        {"TCO", "UNIT", units, units, units, kOptionType},
        {"TEMP", "UNIT", units, units, units, kOptionSensor},
        {"NONE", "", {}, {}, {}, kOptionNone},
    };
    // The bound is inclusive, so kSecondNone is both the not-found result and the index of the
    // final "NONE" row.
    for (int r = 0; r <= kSecondNone; ++r) {
        SCOPED_TRACE(rows[r].key);
        EXPECT_EQ(SecondRangeKey(r), rows[r].key);
        EXPECT_EQ(SecondRangeChoices(r, false, false), rows[r].base);
        EXPECT_EQ(SecondRangeChoices(r, true, false), rows[r].extended);
        EXPECT_EQ(SecondRangeChoices(r, false, true), rows[r].t8111);
        // A row lists units exactly when its label is "UNIT".
        EXPECT_EQ(SecondRangeIsUnit(r), QString(rows[r].label) == "UNIT");
        EXPECT_EQ(SecondOptionKindOfKey(rows[r].key), rows[r].option);
        // The instrument's name of the row, and its key, find the row.
        EXPECT_EQ(SecondRangeRowOfName(rows[r].key), r);
        // The index in SecondFunctionNames must equal the range row index, since the name at r has
        // to find row r.
        EXPECT_EQ(SecondRangeRowOfName(SecondFunctionNames()[r].scpi), r);
    }
}

// Checks each option kind's label and both choice lists; the model flag removes only 0.001 from
// NPLC.
TEST(DeviceSettingsTables, EverySecondOptionKind) {
    struct Kind {
        int kind;
        const char* label;
        QStringList choices;
        QStringList t8111;
    } kinds[] = {
        {kOptionNplc,
         "NPLC",
         {"0.001", "0.006", "0.02", "0.06", "0.2", "0.6", "1", "2", "10", "100"},
         {"0.006", "0.02", "0.06", "0.2", "0.6", "1", "2", "10", "100"}},
        {kOptionBandwidth, "Bandwidth (Hz)", {"3", "20", "200"}, {"3", "20", "200"}},
        {kOptionType,
         "TYPE",
         {"K", "J", "R", "S", "T", "E", "B", "N", "C"},
         {"K", "J", "R", "S", "T", "E", "B", "N", "C"}},
        {kOptionSensor,
         "SENSOR",
         {"PT100", "D100", "F100", "PT385", "PT3916", "USER", "SPRTD", "NTCT"},
         {"PT100", "D100", "F100", "PT385", "PT3916", "USER", "SPRTD", "NTCT"}},
        {kOptionAperture, "Aperture (s)", {"0.01s", "0.1s", "1s"}, {"0.01s", "0.1s", "1s"}},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.label);
        EXPECT_EQ(SecondOptionLabel(k.kind), k.label);
        EXPECT_EQ(SecondOptionChoices(k.kind, false), k.choices);
        EXPECT_EQ(SecondOptionChoices(k.kind, true), k.t8111);
    }
    // kOptionNone has no choices, which matches the CAP and NONE rows having no option.
    EXPECT_TRUE(SecondOptionChoices(kOptionNone, false).isEmpty());
}
