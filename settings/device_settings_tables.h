// The constant tables of the Device Settings dialog: the function table with its range lists in
// four variants, the option lists of the option combo, the second-function names, the matrix of
// allowed second functions, the 8120's fixed list, the second function's range and option lists,
// and the word tables the apply step turns list positions into.
//
// A position in one of these lists is what the dialog stores between its handlers; the read-back
// and the apply step hold value lists that correspond to the choice lists position by position.
#pragma once

#include "core/second_functions.h"

#include <QString>
#include <QStringList>
#include <array>
#include <span>
#include <vector>

// Function index: the row of the function table, the same as the row of g_functionTable.
enum FunctionIndex : int {
    kFuncDcVoltage = 0,
    kFuncDcCurrent = 1,
    kFuncAcVoltage = 2,
    kFuncAcCurrent = 3,
    kFuncRes2W = 4,
    kFuncRes4W = 5,
    kFuncFrequency = 6,
    kFuncPeriod = 7,
    kFuncContinuity = 8,
    kFuncDiode = 9,
    kFuncTemp = 10,
    kFuncTcouple = 11,
    kFuncDcRatio = 12,
    kFuncCap = 13,
};
constexpr int kFunctionCount = 14;

// The first index of a row's range texts and values.
enum RangeVariant : int {
    kVariant8100 = 0,        // the ranges of the 8100
    kVariantBase = 1,        // the 8110, 8111: the 10 A current ranges, the other thermocouple order
    kVariantCapExtended = 2, // the base ranges with the 1 mF and 10 mF capacitance ranges
    kVariantFineCurrent = 3, // the 8120: current from 1 uA DC and 100 uA AC, ">=100M ohm"
};
constexpr int kRangeVariants = 4;
constexpr int kRangeEntries = 10;

// Sensor positions of the TEMP row that carry coefficients.
constexpr int kSensorNtct = 5;
constexpr int kSensorSprtd = 6;
constexpr int kSensorUser = 7;

// One row of the function table.
struct FunctionRangeRecord {
    // [variant][entry]: a list ends at its first empty text or after its tenth.
    std::array<std::array<QString, kRangeEntries>, kRangeVariants> m_strRange;
    std::array<QString, 2> m_strWiringA; // items of transducer combo 1208
    std::array<QString, 2> m_strWiringB; // items of transducer combo 1210
    // [variant][entry]: the value of the text at the same place in the function's base unit;
    // 0 for AUTO and for sensor and thermocouple types.
    std::array<std::array<double, kRangeEntries>, kRangeVariants> m_dRange{};
    QString m_strScpi; // "CONF:<name>" and the SENS queries
};

using FunctionRecords = std::array<FunctionRangeRecord, kFunctionCount>;

// Overwrites every row completely: all four variants, both wiring pairs and the SCPI name.
void FillFunctionRecords(FunctionRecords& records);
// The number of texts of a row's list in a variant (up to the first empty text, at most ten).
int RangeListLength(const FunctionRangeRecord& row, int variant);
// The English Function list texts in function order ("DC Voltage" ... "CAP").
const std::array<const char*, kFunctionCount>& FunctionListTexts();
// Language keys of the Function list texts at set-up: "71" to "83" and "210" for CAP.
QString FunctionNameKey(int function);

// ---- Option lists of the option combo 1086 ----

// The 8100's option texts: four groups of language texts looked up at every use.
enum OptionGroup : int { kGroupBandwidth = 0, kGroupResolution = 1, kGroupUnit = 2, kGroupAperture = 3 };
using OptionTextGroups = std::array<std::array<QString, 4>, 4>;
OptionTextGroups LookUpOptionTextGroups();

// One choice of an option list: the text the option combo shows, the word Submit sends for it and
// the value the read-back finds it by in the instrument's reply.
struct OptionChoice {
    const char* text;
    const char* word;
    double value;
};
using OptionChoices = std::span<const OptionChoice>;

// The other models' option lists, fixed texts.
enum OptionRow : int { kRowNplc = 0, kRowBandwidth = 1, kRowAperture = 2, kRowUnit = 3 };
// A row for the 8110 and 8111 (t8120 false) or the 8120, which has no unit row. The units are
// found in a reply by their words; they have no value.
OptionChoices OptionTableRow(int row, bool t8120);
// The 8100's resolution steps as NPLC words and values: identification beginning "VRDN" (legacy)
// or any other. The option combo shows the language's texts of the first four (the texts here
// are their English ones); the last two are never offered.
OptionChoices ResolutionChoices8100(bool legacy);
QStringList OptionTexts(OptionChoices choices);

const QStringList& TransducerWords(); // "RTD", "FRTD"

// ---- Second function ----

constexpr int kSecondNone = core::kNoSecondFunction;

using core::SecondFunctionName;
const std::array<SecondFunctionName, 14>& SecondFunctionNames();

// Index of the first of entries 0 to 12 whose SCPI name equals `scpi`; kSecondNone otherwise.
int SecondNameIndex(const QString& scpi);
// Entry of a combo-1015 text: the first entry either of whose display names equals it.
int SecondEntryOfDisplay(const QString& text);

// The matrix of second functions allowed with a primary function: rows in order, the last row
// "NONE" serving every other primary.
constexpr int kMatrixRows = 12;
constexpr int kMatrixNoneRow = 11;
// The first row whose key occurs in the Function list text (case-sensitive); the "NONE" row when
// none does.
int SecondMatrixRow(const QString& functionText);
// The row's display names, "NONE" last (the "NONE" row holds none); without "TCOUPL" for the 8111.
QStringList SecondMatrixEntries(int row, bool t8111);
// The row's first entry ("" for the "NONE" row).
QString SecondMatrixFirstEntry(int row);
// The 8120's list, "NONE" last.
QStringList SecondFunctionList8120();

// The second function's range (or unit) lists: one store, indexed like SecondFunctionNames.
// The key is the SCPI name, except "FREQ:VOLT" and "PER:VOLT" for FREQ and PER.
QString SecondRangeKey(int row);
// Range row of a second-function name: the row whose key equals it, else its name index.
int SecondRangeRowOfName(const QString& name);
// Range row of a combo-1015 text: the first row (current frequency and period before the voltage
// ones) whose display name occurs in the text; kSecondNone when none does.
int SecondRangeRowOfText(const QString& text);
// The row's choices; the CAP row goes on with "1m F", "10m F" when extended; without the
// "3 A" choices in the current rows for the 8111.
QStringList SecondRangeChoices(int row, bool extended, bool t8111);
// True for the rows that hold units ("TCO", "TEMP").
bool SecondRangeIsUnit(int row);

// The option kinds of the second function.
enum SecondOptionKind : int {
    kOptionNone = -1,
    kOptionNplc = 0,
    kOptionBandwidth = 1,
    kOptionType = 2,
    kOptionSensor = 3,
    kOptionAperture = 4,
};
// The kind of a range-row key, by the ordered tests: "NONE" or "CAP" none; "FREQ"/"PER"
// aperture; "AC" bandwidth; "TEMP" sensor; "TCO" type; else NPLC.
int SecondOptionKindOfKey(const QString& key);
QString SecondOptionLabel(int kind);
// The kind's choices; without "0.001" for the 8111.
QStringList SecondOptionChoices(int kind, bool t8111);

// ---- Applying the second function ----

// A range choice of combo 1017 as the number text of the range command: the unit words VAC, AAC
// and OHM go, then the first of the multiplier rules that applies (M, K, m F, u F, n F after the
// first character).
QString SecondRangeNumberText(const QString& choice);

// The commands of the second function, as far as they follow from the chosen texts alone.
struct SecondFunctionPlan {
    QString function2;     // "Function2 \"<scpi>\"\n"; always sent
    bool stop = false;     // nothing after function2 (an 8120, or NONE)
    QString autoQuery;     // AUTO: the present range is asked first ("<scpi>:range?\n")
    QString autoFromTen;   // sent first when that range reads 10 ("<scpi>:range 1\n")
    QString rangeCommand;  // unit or range command; empty when it is not sent
    QString optionCommand; // empty when there is none
};
// `second`, `range` and `option` are the texts of combos 1015, 1017 and 1016, `primary` the
// Function list text.
SecondFunctionPlan PlanSecondFunction(bool t8120, const QString& primary, const QString& second,
                                      const QString& range, const QString& option);
