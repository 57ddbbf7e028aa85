/*
 * Builds the constant tables of the Device Settings dialog and the lookups over them.
 * FillFunctionRecords copies the per-function range lists into FunctionRangeRecord rows, and the
 * option functions return spans over function-local static arrays. The second-function helpers
 * find rows by exact or substring matches on combo texts. PlanSecondFunction then turns the chosen
 * texts into SCPI command strings. Apart from the language texts fetched by
 * LookUpOptionTextGroups, everything here reads fixed tables and keeps no state between calls.
 */
#include "settings/device_settings_tables.h"

#include "core/language.h"

namespace {

// A shown range text paired with its value in the function's base unit; AUTO and named sensor or
// thermocouple types carry 0.
struct RangeText {
    const char* text;
    double value;
};
using RangeList = std::vector<RangeText>;

// Lists with AUTO put it first, so position 0 means automatic ranging in each of them; no list
// exceeds kRangeEntries (10), the most FillFunctionRecords copies (kDcCurrentFine has exactly
// ten).
const RangeList kDcVoltage = {{"AUTO", 0},    {"100m Vdc", 0.1}, {"1 Vdc", 1},
                              {"10 Vdc", 10}, {"100 Vdc", 100},  {"1000 Vdc", 1000}};
const RangeList kDcCurrent8100 = {
    {"AUTO", 0}, {"10m Adc", 0.01}, {"100m Adc", 0.1}, {"1 Adc", 1}, {"3 Adc", 3}};
const RangeList kDcCurrentBase = {{"AUTO", 0},  {"10m Adc", 0.01}, {"100m Adc", 0.1},
                                  {"1 Adc", 1}, {"3 Adc", 3},      {"10 Adc", 10}};
const RangeList kDcCurrentFine = {{"AUTO", 0},       {"1u Adc", 1e-6},  {"10u Adc", 1e-5}, {"100u Adc", 1e-4},
                                  {"1m Adc", 0.001}, {"10m Adc", 0.01}, {"100m Adc", 0.1}, {"1 Adc", 1},
                                  {"3 Adc", 3},      {"10 Adc", 10}};
const RangeList kAcVoltage = {{"AUTO", 0},    {"100m Vac", 0.1}, {"1 Vac", 1},
                              {"10 Vac", 10}, {"100 Vac", 100},  {"750 Vac", 750}};
const RangeList kAcCurrent8100 = {{"AUTO", 0}, {"1 Aac", 1}, {"3 Aac", 3}};
const RangeList kAcCurrentBase = {{"AUTO", 0}, {"1 Aac", 1}, {"3 Aac", 3}, {"10 Aac", 10}};
const RangeList kAcCurrentFine = {{"AUTO", 0},       {"100u Aac", 1e-4}, {"1m Aac", 0.001}, {"10m Aac", 0.01},
                                  {"100m Aac", 0.1}, {"1 Aac", 1},       {"3 Aac", 3},      {"10 Aac", 10}};
const RangeList kResistance = {{"AUTO", 0},       {"100 ohm", 100}, {"1K ohm", 1e3},  {"10K ohm", 1e4},
                               {"100K ohm", 1e5}, {"1M ohm", 1e6},  {"10M ohm", 1e7}, {"100M ohm", 1e8}};
const RangeList kResistanceFine = {{"AUTO", 0},      {"100 ohm", 100},   {"1K ohm", 1e3},
                                   {"10K ohm", 1e4}, {"100K ohm", 1e5},  {"1M ohm", 1e6},
                                   {"10M ohm", 1e7}, {">=100M ohm", 1e8}};
const RangeList kAutoOnly = {{"AUTO", 0}};
// Positions 5, 6 and 7 here (NTCT, SPRTD, USER) are the ones kSensorNtct, kSensorSprtd and
// kSensorUser name.
const RangeList kSensors = {{"PT100", 0},  {"D100", 0}, {"F100", 0},  {"PT385", 0},
                            {"PT3916", 0}, {"NTCT", 0}, {"SPRTD", 0}, {"USER", 0}};
// Variant 0 uses this order; the other variants use kThermocouples, which orders the types
// differently and adds B.
const RangeList kThermocouples8100 = {{"E", 0}, {"J", 0}, {"K", 0}, {"N", 0},
                                      {"R", 0}, {"S", 0}, {"T", 0}, {"C", 0}};
const RangeList kThermocouples = {{"K", 0}, {"J", 0}, {"R", 0}, {"S", 0}, {"T", 0},
                                  {"E", 0}, {"N", 0}, {"B", 0}, {"C", 0}};
const RangeList kCapacitance = {{"AUTO", 0},    {"1 nF", 1e-9},  {"10 nF", 1e-8}, {"100 nF", 1e-7},
                                {"1 uF", 1e-6}, {"10 uF", 1e-5}, {"100 uF", 1e-4}};
const RangeList kCapacitanceExtended = {{"AUTO", 0},      {"1 nF", 1e-9},  {"10 nF", 1e-8},
                                        {"100 nF", 1e-7}, {"1 uF", 1e-6},  {"10 uF", 1e-5},
                                        {"100 uF", 1e-4}, {"1 mF", 0.001}, {"10 mF", 0.01}};

// The lists of a function in variants 0 to 3.
struct FunctionLists {
    const char* scpi;
    // Indexed by RangeVariant; each pointer refers to one of the lists above, never null.
    const RangeList* variant[kRangeVariants];
};

// Rows follow FunctionIndex order. FREQ and PER reuse the AC voltage ranges, and only the CAP
// row's variant 2 points at the extended capacitance list.
const FunctionLists kFunctionLists[kFunctionCount] = {
    {"VOLT:DC", {&kDcVoltage, &kDcVoltage, &kDcVoltage, &kDcVoltage}},
    {"CURR:DC", {&kDcCurrent8100, &kDcCurrentBase, &kDcCurrentBase, &kDcCurrentFine}},
    {"VOLT:AC", {&kAcVoltage, &kAcVoltage, &kAcVoltage, &kAcVoltage}},
    {"CURR:AC", {&kAcCurrent8100, &kAcCurrentBase, &kAcCurrentBase, &kAcCurrentFine}},
    {"RES", {&kResistance, &kResistance, &kResistance, &kResistanceFine}},
    {"FRES", {&kResistance, &kResistance, &kResistance, &kResistanceFine}},
    {"FREQ", {&kAcVoltage, &kAcVoltage, &kAcVoltage, &kAcVoltage}},
    {"PER", {&kAcVoltage, &kAcVoltage, &kAcVoltage, &kAcVoltage}},
    {"CONT", {&kAutoOnly, &kAutoOnly, &kAutoOnly, &kAutoOnly}},
    {"DIODE", {&kAutoOnly, &kAutoOnly, &kAutoOnly, &kAutoOnly}},
    {"TEMP", {&kSensors, &kSensors, &kSensors, &kSensors}},
    {"TCOUPLE", {&kThermocouples8100, &kThermocouples, &kThermocouples, &kThermocouples}},
    {"VOLT:RAT", {&kDcVoltage, &kDcVoltage, &kDcVoltage, &kDcVoltage}},
    {"CAP", {&kCapacitance, &kCapacitance, &kCapacitanceExtended, &kCapacitance}},
};

// Builds a QStringList from literal texts decoded as UTF-8.
QStringList Texts(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts)
        out << QString::fromUtf8(t);
    return out;
}

// ---- Second function ----

constexpr const auto& kSecondNames = core::kSecondFunctionNames;

// A row of the allowed second functions for a primary whose Function list text contains `key`.
struct MatrixRow {
    const char* key;
    std::initializer_list<const char*> entries; // "NONE" last
};

// Order matters because SecondMatrixRow takes the first key that occurs as a substring. For
// example, "DC Voltage" hits "DC V" (row 0), while "DC Ratio" or "Continuity" match no key and
// fall to the "NONE" row.
const MatrixRow kMatrix[kMatrixRows] = {
    {"DC V", {"DCI", "ACV", "FREQ", "PERIOD", "TCOUPL", "NONE"}},
    {"AC V", {"DCV", "DCI", "FREQ", "PERIOD", "TCOUPL", "NONE"}},
    {"DC C", {"DCV", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "TCOUPL", "NONE"}},
    {"AC C", {"DCI", "CURR FREQ", "CURR PERIOD", "TCOUPL", "NONE"}},
    {"2W", {"TCOUPL", "NONE"}},
    {"4W", {"TCOUPL", "NONE"}},
    {"CAP", {"TCOUPL", "NONE"}},
    {"TEMP", {"TCOUPL", "NONE"}},
    {"Freq", {"DCV", "DCI", "ACV", "PERIOD", "TCOUPL", "NONE"}},
    {"Per", {"DCV", "DCI", "ACV", "FREQ", "TCOUPL", "NONE"}},
    {"TCOUPL",
     {"DCV", "DCI", "RES", "FRES", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "CAP", "TEMP",
      "NONE"}},
    {"NONE", {}},
};

struct SecondRangeRow {
    const char* key;
    std::initializer_list<const char*> choices;
};

// Indexed like kSecondNames.
const SecondRangeRow kSecondRanges[14] = {
    {"VOLT", {"AUTO", "0.1 V", "1 V", "10 V", "100 V", "1000 V"}},
    {"CURR", {"1 A", "3 A", "10 A"}},
    {"RES", {"AUTO", "100 OHM", "1K OHM", "10K OHM", "100K OHM", "1M OHM", "10M OHM", "100M OHM"}},
    {"FRES", {"AUTO", "100 OHM", "1K OHM", "10K OHM", "100K OHM", "1M OHM", "10M OHM", "100M OHM"}},
    {"VOLT:AC", {"AUTO", "0.1 V", "1 V", "10 V", "100 V", "750 V"}},
    {"CURR:AC", {"AUTO", "1 A", "3 A", "10 A"}},
    {"FREQ:VOLT", {"AUTO", "0.1 VAC", "1 VAC", "10 VAC", "100 VAC", "750 VAC"}},
    {"PER:VOLT", {"AUTO", "0.1 VAC", "1 VAC", "10 VAC", "100 VAC", "750 VAC"}},
    {"FREQ:CURR", {"AUTO", "1 AAC", "3 AAC", "10 AAC"}},
    {"PER:CURR", {"AUTO", "1 AAC", "3 AAC", "10 AAC"}},
    {"CAP", {"AUTO", "1n F", "10n F", "100n F", "1u F", "10u F", "100u F"}},
    {"TCO", {"C", "F", "K"}},
    {"TEMP", {"C", "F", "K"}},
    {"NONE", {}},
};

// The order in which a combo-1015 text is matched against the display names: the current
// frequency and period rows before the voltage ones, whose names they contain.
constexpr int kTextLookupOrder[13] = {0, 1, 2, 3, 4, 5, 8, 9, 6, 7, 10, 11, 12};

} // namespace

// For each function and variant, it copies the list's texts and values into the ten slots and pads
// the rest with empty texts and 0.0, so RangeListLength stops at the first pad.
void FillFunctionRecords(FunctionRecords& records) {
    for (int f = 0; f < kFunctionCount; ++f) {
        FunctionRangeRecord& row = records[f];
        for (int v = 0; v < kRangeVariants; ++v) {
            const RangeList& list = *kFunctionLists[f].variant[v];
            for (int k = 0; k < kRangeEntries; ++k) {
                // Slots past the list's size get an empty text, which marks the list's end.
                const bool has = k < static_cast<int>(list.size());
                row.m_strRange[v][k] = has ? QString::fromLatin1(list[k].text) : QString();
                row.m_dRange[v][k] = has ? list[k].value : 0.0;
            }
            // The capacitance values go on past the texts in every variant.
            if (f == kFuncCap) {
                row.m_dRange[v][7] = 0.001;
                row.m_dRange[v][8] = 0.01;
            }
        }
        // Every row gets the same two wiring texts.
        row.m_strWiringA = {QStringLiteral("2W RTD"), QStringLiteral("4W RTD")};
        row.m_strWiringB = {QStringLiteral("2W RTD"), QStringLiteral("4W RTD")};
        row.m_strScpi = QString::fromLatin1(kFunctionLists[f].scpi);
    }
}

// Counts texts up to the first empty one or ten. For example, CAP in variant 0 gives 7 and DC
// current in variant 3 gives 10. A variant outside 0 to 3 gives 0.
int RangeListLength(const FunctionRangeRecord& row, int variant) {
    if (variant < 0 || variant >= kRangeVariants)
        return 0;
    int n = 0;
    // The bound check comes first, so a full list of ten never reads past the array.
    while (n < kRangeEntries && !row.m_strRange[variant][n].isEmpty())
        ++n;
    return n;
}

// A function-local static, built once and returned by reference.
const std::array<const char*, kFunctionCount>& FunctionListTexts() {
    static const std::array<const char*, kFunctionCount> texts = {
        "DC Voltage",     "DC Current", "AC Voltage", "AC Current", "Resistance(2W)",
        "Resistance(4W)", "Frequency",  "Period",     "Continuity", "Diode",
        "TEMP",           "TCOUPLE",    "DC Ratio",   "CAP"};
    return texts;
}

// Functions 0 to 12 map to "71" through "83" (kFuncTemp 10 gives "81"); CAP (13) breaks the
// sequence with "210".
QString FunctionNameKey(int function) {
    return function == kFuncCap ? QStringLiteral("210") : QString::number(71 + function);
}

// Each group has four slots. Groups with fewer keys (bandwidth, aperture, unit) leave the later
// slots empty. The texts come from LanguageText on every call, so a changed language shows at the
// next use.
OptionTextGroups LookUpOptionTextGroups() {
    // The language's texts, with the English texts of the option rows as their defaults.
    auto lookUp = [](std::initializer_list<const char*> keys, OptionChoices choices) {
        // The keys and default choices are walked in step. Each choices span must hold at least as
        // many entries as keys, and no call passes more than four keys.
        std::array<QString, 4> texts;
        std::size_t i = 0;
        for (const char* key : keys) {
            // The choice's English text is the fallback when the language has no text for the key.
            texts[i] = LanguageText(QLatin1String(key), QLatin1String(choices[i].text));
            ++i;
        }
        return texts;
    };
    OptionTextGroups g;
    // Keys "99", "101", "103" and "104" map in order to the first four non-legacy resolution
    // steps; the two empty-text steps get no key.
    g[kGroupBandwidth] = lookUp({"96", "97", "98"}, OptionTableRow(kRowBandwidth, false));
    g[kGroupResolution] = lookUp({"99", "101", "103", "104"}, ResolutionChoices8100(false));
    // The unit texts have no option-row defaults of their own, so they are written out, and the
    // fourth slot is left empty.
    g[kGroupUnit] = {LanguageText("105", QString::fromUtf8("\u00b0 C")),
                     LanguageText("106", QString::fromUtf8("\u00b0 F")), LanguageText("107", "K"), QString()};
    // The aperture's keys are its words.
    g[kGroupAperture] = lookUp({"0.01", "0.1", "1"}, OptionTableRow(kRowAperture, false));
    return g;
}

// Returns spans over static arrays, so the spans stay valid after return. The bandwidth row is the
// same for both models; an unknown row gives an empty span.
OptionChoices OptionTableRow(int row, bool t8120) {
    static const OptionChoice nplc[] = {{"0.001 PLC", "0.001", 0.001},
                                        {"0.006 PLC", "0.006", 0.006},
                                        {"0.02 PLC", "0.02", 0.02},
                                        {"0.06 PLC", "0.06", 0.06},
                                        {"0.2 PLC", "0.2", 0.2},
                                        {"0.6 PLC", "0.6", 0.6},
                                        {"1 PLC", "1", 1},
                                        {"2 PLC", "2", 2},
                                        {"10 PLC", "10", 10},
                                        {"100 PLC", "100", 100}};
    // The 8120 list starts at 0.0005 PLC and has no 0.6 or 2 PLC steps; its aperture list adds
    // 0.001 s.
    static const OptionChoice nplc8120[] = {{"0.0005 PLC", "0.0005", 0.0005},
                                            {"0.001 PLC", "0.001", 0.001},
                                            {"0.002 PLC", "0.002", 0.002},
                                            {"0.006 PLC", "0.006", 0.006},
                                            {"0.02 PLC", "0.02", 0.02},
                                            {"0.06 PLC", "0.06", 0.06},
                                            {"0.2 PLC", "0.2", 0.2},
                                            {"1 PLC", "1", 1},
                                            {"10 PLC", "10", 10},
                                            {"100 PLC", "100", 100}};
    static const OptionChoice bandwidth[] = {{"3 HZ", "3", 3}, {"20 HZ", "20", 20}, {"200 HZ", "200", 200}};
    static const OptionChoice aperture[] = {{"0.01s", "0.01", 0.01}, {"0.1s", "0.1", 0.1}, {"1s", "1", 1}};
    static const OptionChoice aperture8120[] = {
        {"0.001s", "0.001", 0.001}, {"0.01s", "0.01", 0.01}, {"0.1s", "0.1", 0.1}, {"1s", "1", 1}};
    // The units are found by their words; value 0 carries no meaning.
    static const OptionChoice unit[] = {{"C", "C", 0}, {"F", "F", 0}, {"K", "K", 0}};
    switch (row) {
    case kRowNplc:
        return t8120 ? OptionChoices(nplc8120) : OptionChoices(nplc);
    case kRowBandwidth:
        return bandwidth;
    case kRowAperture:
        return t8120 ? OptionChoices(aperture8120) : OptionChoices(aperture);
    case kRowUnit:
        // The 8120 has no unit row, so an empty span comes back.
        return t8120 ? OptionChoices() : OptionChoices(unit);
    default:
        return {};
    }
}

// The legacy and current tables differ in the words for the Fast 5 and Fast 6 steps: 1 and 0.2 in
// the legacy table, against 0.1 and 1. The read-back finds a step by these values.
OptionChoices ResolutionChoices8100(bool legacy) {
    static const OptionChoice legacySteps[] = {{"Fast 4 Digits", "0.02", 0.02},
                                               {"Fast 5 Digits", "1", 1},
                                               {"Fast 6 Digits", "0.2", 0.2},
                                               {"Slow 6 Digits", "10", 10},
                                               {"", "10", 10},
                                               {"", "100", 100}};
    static const OptionChoice steps[] = {{"Fast 4 Digits", "0.02", 0.02},
                                         {"Fast 5 Digits", "0.1", 0.1},
                                         {"Fast 6 Digits", "1", 1},
                                         {"Slow 6 Digits", "10", 10},
                                         {"", "", 0},
                                         {"", "", 0}};
    return legacy ? OptionChoices(legacySteps) : OptionChoices(steps);
}

// Converts each text as Latin-1; entries with empty text become empty strings in the list.
QStringList OptionTexts(OptionChoices choices) {
    QStringList out;
    for (const OptionChoice& c : choices)
        out << QString::fromLatin1(c.text);
    return out;
}

const QStringList& TransducerWords() {
    static const QStringList w = Texts({"RTD", "FRTD"});
    return w;
}

const std::array<SecondFunctionName, 14>& SecondFunctionNames() {
    return kSecondNames;
}

// Only entries before kSecondNone are compared, so a name that matches none gives kSecondNone, the
// NONE entry's index.
int SecondNameIndex(const QString& scpi) {
    for (int i = 0; i < kSecondNone; ++i)
        if (scpi == QLatin1String(kSecondNames[i].scpi))
            return i;
    return kSecondNone;
}

// Compares the text exactly with each entry's name and button name, first match winning.
// PlanSecondFunction uses the result to index kSecondNames directly.
int SecondEntryOfDisplay(const QString& text) {
    for (int i = 0; i < kSecondNone; ++i)
        if (text == QLatin1String(kSecondNames[i].name) || text == QLatin1String(kSecondNames[i].buttonName))
            return i;
    return kSecondNone;
}

// The match is a case-sensitive substring test over rows in order, skipping the "NONE" row's own
// key. For example, "Resistance(4W)" gives row 5 and "Diode" gives kMatrixNoneRow.
int SecondMatrixRow(const QString& functionText) {
    for (int r = 0; r < kMatrixNoneRow; ++r)
        if (functionText.contains(QLatin1String(kMatrix[r].key)))
            return r;
    return kMatrixNoneRow;
}

// An out-of-range row gives an empty list. For the 8111, every entry containing "TCOUPL" is
// dropped, so row 4 ("2W") becomes just "NONE".
QStringList SecondMatrixEntries(int row, bool t8111) {
    QStringList out;
    if (row < 0 || row >= kMatrixRows)
        return out;
    for (const char* e : kMatrix[row].entries) {
        const QString text = QString::fromLatin1(e);
        if (t8111 && text.contains(QLatin1String("TCOUPL")))
            continue;
        out << text;
    }
    return out;
}

// The "NONE" row has no entries and gives an empty string; row 0 gives "DCI".
QString SecondMatrixFirstEntry(int row) {
    if (row < 0 || row >= kMatrixRows || kMatrix[row].entries.size() == 0)
        return {};
    return QString::fromLatin1(*kMatrix[row].entries.begin());
}

QStringList SecondFunctionList8120() {
    return Texts({"DCV", "ACV", "DCI", "ACI", "2W", "4W", "CAP", "FREQ", "PERIOD", "TCOUPL", "TEMP", "NONE"});
}

// Rows are valid up to and including kSecondNone. Any other row answers "NONE", the same key the
// table's last row holds.
QString SecondRangeKey(int row) {
    if (row < 0 || row > kSecondNone)
        return QStringLiteral("NONE");
    return QString::fromLatin1(kSecondRanges[row].key);
}

// Exact keys are tried first, then SCPI names through the shared indexing. For example, "FREQ" is
// not a key (that row's key is "FREQ:VOLT"), but SecondNameIndex finds its entry, which is the
// same row.
int SecondRangeRowOfName(const QString& name) {
    for (int r = 0; r <= kSecondNone; ++r)
        if (name == QLatin1String(kSecondRanges[r].key))
            return r;
    return SecondNameIndex(name);
}

// Rows are tried in kTextLookupOrder and the first display name found inside the text wins.
// Current frequency and period (8, 9) are tested before the voltage ones (6, 7) so their longer
// texts are not taken for the voltage rows.
int SecondRangeRowOfText(const QString& text) {
    for (int r : kTextLookupOrder)
        if (text.contains(QLatin1String(kSecondNames[r].name)))
            return r;
    return kSecondNone;
}

// For the 8111, rows whose key contains "CURR" drop choices containing "3 A", which also catches
// "3 AAC". For example, CURR:AC becomes AUTO, 1 A, 10 A. The extended CAP row gains the two
// millifarad ranges after its own list.
QStringList SecondRangeChoices(int row, bool extended, bool t8111) {
    QStringList out;
    if (row < 0 || row > kSecondNone)
        return out;
    const QString key = QString::fromLatin1(kSecondRanges[row].key);
    for (const char* c : kSecondRanges[row].choices) {
        const QString text = QString::fromLatin1(c);
        if (t8111 && key.contains(QLatin1String("CURR")) && text.contains(QLatin1String("3 A")))
            continue;
        out << text;
    }
    if (extended && key == QLatin1String("CAP"))
        out << QStringLiteral("1m F") << QStringLiteral("10m F");
    return out;
}

bool SecondRangeIsUnit(int row) {
    const QString key = SecondRangeKey(row);
    return key.contains(QLatin1String("TCO")) || key.contains(QLatin1String("TEMP"));
}

// The first test that passes decides. For example, "CURR:AC" gives bandwidth, "FREQ:CURR" gives
// aperture, "TCO" gives type and "FRES" falls through to NPLC.
int SecondOptionKindOfKey(const QString& key) {
    if (key == QLatin1String("NONE") || key.contains(QLatin1String("CAP")))
        return kOptionNone;
    if (key.contains(QLatin1String("FREQ")) || key.contains(QLatin1String("PER")))
        return kOptionAperture;
    if (key.contains(QLatin1String("AC")))
        return kOptionBandwidth;
    if (key.contains(QLatin1String("TEMP")))
        return kOptionSensor;
    if (key.contains(QLatin1String("TCO")))
        return kOptionType;
    return kOptionNplc;
}

// Any kind without a label, kOptionNone included, gives an empty string.
QString SecondOptionLabel(int kind) {
    switch (kind) {
    case kOptionNplc:
        return QStringLiteral("NPLC");
    case kOptionBandwidth:
        return QStringLiteral("Bandwidth (Hz)");
    case kOptionType:
        return QStringLiteral("TYPE");
    case kOptionSensor:
        return QStringLiteral("SENSOR");
    case kOptionAperture:
        return QStringLiteral("Aperture (s)");
    default:
        return {};
    }
}

// NPLC is the only kind with a model variation; the 8111 loses its "0.001" step. kOptionNone and
// unknown kinds give an empty list.
QStringList SecondOptionChoices(int kind, bool t8111) {
    QStringList out;
    switch (kind) {
    case kOptionNplc:
        out = Texts({"0.001", "0.006", "0.02", "0.06", "0.2", "0.6", "1", "2", "10", "100"});
        if (t8111)
            out.removeAll(QStringLiteral("0.001"));
        break;
    case kOptionBandwidth:
        out = Texts({"3", "20", "200"});
        break;
    case kOptionType:
        out = Texts({"K", "J", "R", "S", "T", "E", "B", "N", "C"});
        break;
    case kOptionSensor:
        out = Texts({"PT100", "D100", "F100", "PT385", "PT3916", "USER", "SPRTD", "NTCT"});
        break;
    case kOptionAperture:
        out = Texts({"0.01s", "0.1s", "1s"});
        break;
    default:
        break;
    }
    return out;
}

// The unit words are removed first because "OHM" holds an M that would otherwise trigger the mega
// rule. For example, "10K OHM" becomes "10000" followed by the space before the removed word, and
// "1u F" becomes "1E-6".
QString SecondRangeNumberText(const QString& choice) {
    QString t = choice;
    t.remove(QLatin1String("VAC"));
    t.remove(QLatin1String("AAC"));
    t.remove(QLatin1String("OHM"));
    // The first multiplier that stands after the first character decides; only that one is
    // replaced.
    auto after = [&](const char* letter) { return t.indexOf(QLatin1String(letter), 1) >= 1; };
    // Each test starts at index 1, so a letter in the first position is never taken for a
    // multiplier. The M and K rules replace every occurrence, not just the first.
    if (after("M"))
        t.replace(QLatin1String("M"), QLatin1String("000000"));
    else if (after("K"))
        t.replace(QLatin1String("K"), QLatin1String("000"));
    else if (after("m"))
        t.replace(QLatin1String("m F"), QLatin1String("E-3"));
    else if (after("u"))
        t.replace(QLatin1String("u F"), QLatin1String("E-6"));
    else if (after("n"))
        t.replace(QLatin1String("n F"), QLatin1String("E-9"));
    return t;
}

SecondFunctionPlan PlanSecondFunction(bool t8120, const QString& primary, const QString& second,
                                      const QString& range, const QString& option) {
    SecondFunctionPlan plan;
    // An unmatched second text gives kSecondNone, whose SCPI name still goes into function2.
    const int entry = SecondEntryOfDisplay(second);
    QString scpi = QString::fromLatin1(kSecondNames[entry].scpi);
    const QString display = QString::fromLatin1(kSecondNames[entry].buttonName);
    plan.function2 = QStringLiteral("Function2 \"") + scpi + QStringLiteral("\"\n");
    // function2 is filled before this check, so even a stopped plan carries it.
    if (t8120 || entry == kSecondNone) {
        plan.stop = true;
        return plan;
    }

    // The range, or the unit of the temperature functions.
    QString rangeCommand;
    // For the temperature functions, the range combo holds a unit (C, F or K), sent as the UNIT
    // argument.
    if (display.contains(QLatin1String("TCO")) || display.contains(QLatin1String("TEMP"))) {
        rangeCommand = QStringLiteral("UNIT ") + range + '\n';
    } else if (range.contains(QLatin1String("AUTO"))) {
        plan.autoQuery = scpi + QStringLiteral(":range?\n");
        plan.autoFromTen = scpi + QStringLiteral(":range 1\n");
        rangeCommand = scpi + QStringLiteral(":range:auto ON\n");
    } else {
        // A fixed range becomes a numeric argument; for example, choice "1K OHM" gives
        // "<scpi>:range 1000" with the space left from the removed OHM.
        rangeCommand = scpi + QStringLiteral(":range ") + SecondRangeNumberText(range) + '\n';
    }
    // A temperature pair shares one unit: the primary function's unit step sets it.
    const bool pair = (primary.contains(QLatin1String("TEMP")) && second.contains(QLatin1String("TCO"))) ||
                      (primary.contains(QLatin1String("TCO")) && second.contains(QLatin1String("TEMP")));
    // Within a TEMP/TCO pair, the second function's unit is left unset so the primary's unit step
    // alone decides it.
    if (!pair)
        plan.rangeCommand = rangeCommand;

    // Capacitance has no option command.
    if (display.contains(QLatin1String("CAP")))
        return plan;
    // TCO and TEMP are tested before "AC", so each display is matched by the first test it passes.
    if (display.contains(QLatin1String("TCO"))) {
        plan.optionCommand = QStringLiteral("TCO:TYPE ") + option + '\n';
    } else if (display.contains(QLatin1String("TEMP"))) {
        plan.optionCommand = QStringLiteral("TEMP:RTD:TYPE ") + option + '\n';
    } else if (display.contains(QLatin1String("AC"))) {
        plan.optionCommand = QStringLiteral("DETector:BANDwidth ") + option + '\n';
    } else if (display.contains(QLatin1String("FREQ")) || display.contains(QLatin1String("PER"))) {
        // The "s" is stripped from the aperture text, and :VOLT and :CURR from the SCPI name. For
        // example, SCPI "FREQ" with option "0.1s" gives "FREQ:aper 0.1".
        QString seconds = option;
        seconds.remove('s');
        scpi.remove(QLatin1String(":VOLT"));
        scpi.remove(QLatin1String(":CURR"));
        plan.optionCommand = scpi + QStringLiteral(":aper ") + seconds + '\n';
    } else {
        // Every remaining display gets an NPLC command with the option text as given.
        plan.optionCommand = scpi + QStringLiteral(":nplc ") + option + '\n';
    }
    return plan;
}
