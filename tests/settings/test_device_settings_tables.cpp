// The constant tables of the Device Settings dialog and their lookups, as tables.
#include "settings/device_settings_tables.h"

#include <gtest/gtest.h>

namespace {

QStringList ListOf(const FunctionRangeRecord& row, int variant) {
    QStringList out;
    for (int k = 0; k < RangeListLength(row, variant); ++k)
        out << row.m_strRange[variant][k];
    return out;
}

std::vector<double> ValuesOf(const FunctionRangeRecord& row, int variant) {
    std::vector<double> out;
    for (int k = 0; k < RangeListLength(row, variant); ++k)
        out.push_back(row.m_dRange[variant][k]);
    return out;
}

} // namespace

TEST(DeviceSettingsTables, RangeListsOfEveryVariant) {
    FunctionRecords records;
    FillFunctionRecords(records);
    struct Case {
        int function;
        int variant;
        QStringList texts;
        std::vector<double> values;
    } cases[] = {
        {kFuncDcVoltage,
         0,
         {"AUTO", "100m Vdc", "1 Vdc", "10 Vdc", "100 Vdc", "1000 Vdc"},
         {0, 0.1, 1, 10, 100, 1000}},
        {kFuncDcCurrent, 0, {"AUTO", "10m Adc", "100m Adc", "1 Adc", "3 Adc"}, {0, 0.01, 0.1, 1, 3}},
        {kFuncDcCurrent,
         2,
         {"AUTO", "10m Adc", "100m Adc", "1 Adc", "3 Adc", "10 Adc"},
         {0, 0.01, 0.1, 1, 3, 10}},
        // The fine current list fills all ten entries.
        {kFuncDcCurrent,
         3,
         {"AUTO", "1u Adc", "10u Adc", "100u Adc", "1m Adc", "10m Adc", "100m Adc", "1 Adc", "3 Adc",
          "10 Adc"},
         {0, 1e-6, 1e-5, 1e-4, 0.001, 0.01, 0.1, 1, 3, 10}},
        {kFuncAcCurrent, 0, {"AUTO", "1 Aac", "3 Aac"}, {0, 1, 3}},
        {kFuncAcCurrent, 1, {"AUTO", "1 Aac", "3 Aac", "10 Aac"}, {0, 1, 3, 10}},
        {kFuncAcCurrent,
         3,
         {"AUTO", "100u Aac", "1m Aac", "10m Aac", "100m Aac", "1 Aac", "3 Aac", "10 Aac"},
         {0, 1e-4, 0.001, 0.01, 0.1, 1, 3, 10}},
        {kFuncRes4W,
         3,
         {"AUTO", "100 ohm", "1K ohm", "10K ohm", "100K ohm", "1M ohm", "10M ohm", ">=100M ohm"},
         {0, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8}},
        {kFuncPeriod,
         1,
         {"AUTO", "100m Vac", "1 Vac", "10 Vac", "100 Vac", "750 Vac"},
         {0, 0.1, 1, 10, 100, 750}},
        {kFuncDiode, 3, {"AUTO"}, {0}},
        {kFuncTemp,
         0,
         {"PT100", "D100", "F100", "PT385", "PT3916", "NTCT", "SPRTD", "USER"},
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {kFuncTcouple, 0, {"E", "J", "K", "N", "R", "S", "T", "C"}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {kFuncTcouple, 3, {"K", "J", "R", "S", "T", "E", "N", "B", "C"}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {kFuncDcRatio,
         1,
         {"AUTO", "100m Vdc", "1 Vdc", "10 Vdc", "100 Vdc", "1000 Vdc"},
         {0, 0.1, 1, 10, 100, 1000}},
        {kFuncCap,
         1,
         {"AUTO", "1 nF", "10 nF", "100 nF", "1 uF", "10 uF", "100 uF"},
         {0, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4}},
        {kFuncCap,
         2,
         {"AUTO", "1 nF", "10 nF", "100 nF", "1 uF", "10 uF", "100 uF", "1 mF", "10 mF"},
         {0, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 0.001, 0.01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "function " << c.function << " variant " << c.variant);
        EXPECT_EQ(ListOf(records[c.function], c.variant), c.texts);
        EXPECT_EQ(ValuesOf(records[c.function], c.variant), c.values);
    }
    // The capacitance values go on past the texts in every variant.
    for (int v = 0; v < kRangeVariants; ++v) {
        EXPECT_EQ(records[kFuncCap].m_dRange[v][7], 0.001);
        EXPECT_EQ(records[kFuncCap].m_dRange[v][8], 0.01);
    }
    const char* scpi[kFunctionCount] = {"VOLT:DC", "CURR:DC", "VOLT:AC",  "CURR:AC", "RES",
                                        "FRES",    "FREQ",    "PER",      "CONT",    "DIODE",
                                        "TEMP",    "TCOUPLE", "VOLT:RAT", "CAP"};
    for (int f = 0; f < kFunctionCount; ++f) {
        EXPECT_EQ(records[f].m_strScpi, scpi[f]);
        EXPECT_EQ(records[f].m_strWiringA[0], "2W RTD");
        EXPECT_EQ(records[f].m_strWiringB[1], "4W RTD");
    }
}

TEST(DeviceSettingsTables, SecondFunctionLookups) {
    // Names: SCPI name -> index, either display name -> entry.
    EXPECT_EQ(SecondNameIndex("VOLT"), 0);
    EXPECT_EQ(SecondNameIndex("FREQ:CURR"), 8);
    EXPECT_EQ(SecondNameIndex("FREQ:VOLT"), kSecondNone);
    EXPECT_EQ(SecondNameIndex("\"VOLT\""), kSecondNone);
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
    for (const Row& r : rows)
        EXPECT_EQ(SecondMatrixRow(r.text), r.row) << r.text;
    EXPECT_EQ(SecondMatrixEntries(2, true),
              QStringList({"DCV", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "NONE"}));
    EXPECT_EQ(SecondMatrixEntries(4, true), QStringList({"NONE"}));
    EXPECT_EQ(SecondMatrixEntries(10, false),
              QStringList({"DCV", "DCI", "RES", "FRES", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ",
                           "CURR PERIOD", "CAP", "TEMP", "NONE"}));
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
    EXPECT_EQ(SecondRangeKey(SecondRangeRowOfText("FRES")), "RES");
    EXPECT_EQ(SecondRangeRowOfText("2W"), kSecondNone);
    EXPECT_EQ(SecondRangeChoices(1, false, false), QStringList({"1 A", "3 A", "10 A"}));
    EXPECT_EQ(SecondRangeChoices(1, false, true), QStringList({"1 A", "10 A"}));
    EXPECT_EQ(SecondRangeChoices(8, false, true), QStringList({"AUTO", "1 AAC", "10 AAC"}));
    EXPECT_EQ(SecondRangeChoices(10, false, false).last(), "100u F");
    EXPECT_EQ(SecondRangeChoices(10, true, false).last(), "10m F");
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
    for (const Kind& k : kinds)
        EXPECT_EQ(SecondOptionKindOfKey(k.key), k.kind) << k.key;
    EXPECT_EQ(SecondOptionChoices(kOptionNplc, true).first(), "0.006");
    EXPECT_EQ(SecondOptionChoices(kOptionNplc, false).first(), "0.001");
    EXPECT_EQ(SecondOptionChoices(kOptionType, false),
              QStringList({"K", "J", "R", "S", "T", "E", "B", "N", "C"}));
    EXPECT_EQ(SecondOptionLabel(kOptionBandwidth), "Bandwidth (Hz)");
}

TEST(DeviceSettingsTables, OptionListsAndTheirValuesAgreePositionByPosition) {
    EXPECT_EQ(OptionTableRow(kRowNplc, false).size(), static_cast<qsizetype>(NplcValues8110().size()));
    EXPECT_EQ(OptionTableRow(kRowNplc, true).size(), static_cast<qsizetype>(NplcValues8120().size()));
    EXPECT_EQ(OptionTableRow(kRowAperture, true).size(), static_cast<qsizetype>(ApertureValues(true).size()));
    EXPECT_EQ(OptionTableRow(kRowAperture, false).size(),
              static_cast<qsizetype>(ApertureValues(false).size()));
    EXPECT_TRUE(OptionTableRow(kRowUnit, true).isEmpty());
    for (bool t8120 : {false, true}) {
        const QStringList texts = OptionTableRow(kRowNplc, t8120);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            // "1 PLC" is the value 1, and the word sent for it is "1".
            EXPECT_EQ(texts[i], NplcWords(t8120)[i] + " PLC");
            EXPECT_EQ(NplcWords(t8120)[i].toDouble(), (t8120 ? NplcValues8120() : NplcValues8110())[i]);
        }
    }
    EXPECT_EQ(ResolutionWords8100(true), QStringList({"0.02", "1", "0.2", "10", "10", "100"}));
    EXPECT_EQ(ResolutionWords8100(false), QStringList({"0.02", "0.1", "1", "10", "", ""}));
}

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
    for (const Case& c : cases)
        EXPECT_EQ(SecondRangeNumberText(c.choice), c.text) << c.choice;
}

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
        const SecondFunctionPlan plan = PlanSecondFunction(c.t8120, c.primary, c.second, c.range, c.option);
        EXPECT_EQ(plan.function2, c.function2);
        EXPECT_EQ(plan.stop, c.t8120 || QString(c.second) == "NONE");
        EXPECT_EQ(plan.autoQuery, c.autoQuery);
        EXPECT_EQ(plan.autoFromTen, c.range1);
        EXPECT_EQ(plan.rangeCommand, c.rangeCommand);
        EXPECT_EQ(plan.optionCommand, c.optionCommand);
    }
}
