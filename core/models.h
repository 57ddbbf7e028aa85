// The instrument models and the tests the program makes to tell them apart.
//
// Instruments are told apart by case-sensitive model numbers found in a text: the measurement
// window's model text (the identification, or "T8120" for every instrument of a discovery that
// met a T8120-class resource), an identification reply, or a display name. Each place that makes
// such a test names its rule here; where two places look for different numbers on purpose, each
// has a rule of its own, and the comment says why.
#pragma once

#include <QString>
#include <array>

namespace models {

enum class Model { Unknown, T8100A, T8110A, T8111A, T8120 };

// What a model has. Whether an instrument has the 1 mF and 10 mF capacitance ranges is asked of
// the instrument itself, and a T8120-class instrument is known by its USB ids (kT8120Probes).
struct ModelRow {
    Model model;
    const char* name;    // "T8110A": the model field of its identification
    bool secondFunction; // measures a second function beside the first
    bool capacitance;    // has the CAP function
    bool thermocouple;   // has the thermocouple function
};

inline constexpr std::array<ModelRow, 4> kModels = {{
    {Model::T8100A, "T8100A", false, false, true},
    {Model::T8110A, "T8110A", true, true, true},
    {Model::T8111A, "T8111A", true, true, false},
    {Model::T8120, "T8120", true, true, true},
}};

// The row of a model; a row with every capability off for Model::Unknown.
const ModelRow& RowOf(Model model);

// Where a model number has to stand in the text for a rule to match.
enum class Where {
    Anywhere,
    AfterFirstCharacter, // a family identification names its maker first
    AtStart,             // the text begins with it
};

enum class Rule {
    // The measurement window's model text names a model with a second function, so a reading
    // reply holds a second value after its comma, the window shows second readings and offers
    // second functions: "8110", "8111", "8120" anywhere.
    TwoValueReadings,
    // Start Reading asks "func2?" for the record's second function when the identification holds
    // "8110" or "8111"; a T8120's records store "NONE" as their second function.
    StartAsksSecondFunction,
    // Multi-device mode shows a slot's second row for "8110" and "T8111A" only: the window shows no
    // second row for a T8120 read beside others.
    MultiDeviceSecondRow,
    // Reading Settings offers the second colours for a display name holding "8110" or "8111".
    SecondColours,
    // Discovery keeps a resource whose identification names "8100", "8110" or "8111" after its
    // first character (a T8120 is kept through the T8120-class search instead).
    FamilyIdentification,
    // The function readout asks a ratio's auto range on "VOLT:DC:RAT" for "T8110" and "T8111",
    // on "VOLT:DC" for the others.
    RatioRangeOwnHeader,
    // The model text of a T8120, as discovery writes it: "8120" anywhere.
    T8120Text,
    // Multiple Readings asks "func2?" when the identification reply names "8110" or "8111" after
    // its first character (the maker's name comes first). Unlike StartAsksSecondFunction, a reply
    // that starts with the number does not count; a T8120 is found by the T8120-class search.
    CaptureAsksSecondFunction,
    // Multiple Readings does not ask "func2?" of an identification that names "8100" after its
    // first character, even when a T8120-class instrument is present: a T8100A has no second
    // function and would let the question time out.
    CaptureWithoutSecondFunction,
    // Device Settings decides the model of the selected instrument from its identification, in
    // this order: "8110", then "8111", then "8100" anywhere (an identification naming both 8110 and
    // 8100 is an 8110); after that a T8120-class search of the instrument's own resource, or
    // "8120" anywhere.
    SettingsT8110,
    SettingsT8111,
    SettingsT8100,
    SettingsT8120,
    // Device Settings offers second-function lists when the identification names "8110" or "8111"
    // (the T8120 is tested by its chosen model instead, since its identification may not name it).
    SettingsSecondFunctionLists,
    // Device Settings reads the second function back at the end of a selection when the
    // identification, or "8120" after a successful T8120-class search, names "8110", "8111" or
    // "8120".
    SettingsSecondFunctionReadBack,
    // An 8100 whose identification begins "VRDN" has other resolution steps (its NPLC values
    // differ position by position).
    SettingsLegacyResolution,
    // The scanner dialog lists an instrument whose identification names "T8100A" after its first
    // character: only that model carries a scanner card (the maker's name comes first).
    ScannerHost,
};

// True when `text` matches the rule.
bool Matches(Rule rule, const QString& text);

// The model a display name or identification names by its model field ("T8110", "T8111",
// "T8100", tested in this order), else Unknown.
Model ModelOfName(const QString& text);

} // namespace models
