/*
 * Answers the model tests from two constant tables: kRules gives each rule the model numbers it
 * looks for and where they must stand, and kModels gives each model's row. Matches finds the
 * rule's row in kRules and tries its texts in order. RowOf and ModelOfName scan kModels. Every
 * lookup is a linear scan of a small table and keeps no state between calls.
 */
#include "core/models.h"

#include <initializer_list>

namespace models {

namespace {

// One rule's test: the texts are tried in order, and the first one that stands where `where` asks
// decides.
struct RuleRow {
    Rule rule;
    std::initializer_list<const char*> texts;
    Where where;
};

// Each rule has exactly one row here, and Matches stops at the first row of a rule, so a second
// row for the same rule would never be read.
const RuleRow kRules[] = {
    {Rule::TwoValueReadings, {"8110", "8111", "8120"}, Where::Anywhere},
    {Rule::StartAsksSecondFunction, {"8110", "8111"}, Where::Anywhere},
    {Rule::MultiDeviceSecondRow, {"8110", "T8111A"}, Where::Anywhere},
    {Rule::SecondColours, {"8110", "8111"}, Where::Anywhere},
    {Rule::FamilyIdentification, {"8100", "8110", "8111"}, Where::AfterFirstCharacter},
    {Rule::RatioRangeOwnHeader, {"T8110", "T8111"}, Where::Anywhere},
    {Rule::T8120Text, {"8120"}, Where::Anywhere},
    {Rule::CaptureAsksSecondFunction, {"8110", "8111"}, Where::AfterFirstCharacter},
    {Rule::CaptureWithoutSecondFunction, {"8100"}, Where::AfterFirstCharacter},
    {Rule::SettingsT8110, {"8110"}, Where::Anywhere},
    {Rule::SettingsT8111, {"8111"}, Where::Anywhere},
    {Rule::SettingsT8100, {"8100"}, Where::Anywhere},
    {Rule::SettingsT8120, {"8120"}, Where::Anywhere},
    {Rule::SettingsSecondFunctionLists, {"8110", "8111"}, Where::Anywhere},
    {Rule::SettingsSecondFunctionReadBack, {"8110", "8111", "8120"}, Where::Anywhere},
    {Rule::SettingsLegacyResolution, {"VRDN"}, Where::AtStart},
    {Rule::ScannerHost, {"T8100A"}, Where::AfterFirstCharacter},
};

// Returned by reference for Model::Unknown or any value without a row in kModels; as a
// namespace-scope constant it outlives every caller.
constexpr ModelRow kUnknown = {Model::Unknown, "", false, false, false};

} // namespace

const ModelRow& RowOf(Model model) {
    for (const ModelRow& row : kModels)
        if (row.model == model)
            return row;
    return kUnknown;
}

bool Matches(Rule rule, const QString& text) {
    for (const RuleRow& row : kRules) {
        if (row.rule != rule)
            continue;
        for (const char* t : row.texts) {
            // indexOf finds only the first occurrence, so with AfterFirstCharacter a text like
            // "8110 T8110A" fails, because its first "8110" stands at 0.
            const qsizetype at = text.indexOf(QLatin1String(t));
            // AtStart example: "VRDN8100" matches SettingsLegacyResolution, but " VRDN8100" with a
            // leading blank does not.
            const bool placed = row.where == Where::Anywhere              ? at >= 0
                                : row.where == Where::AfterFirstCharacter ? at > 0
                                                                          : at == 0;
            if (placed)
                return true;
        }
        // When every text of the rule's row misses, the answer is false at once and later rows are
        // not looked at.
        return false;
    }
    // Reached only for a rule with no row.
    return false;
}

Model ModelOfName(const QString& text) {
    for (Model m : {Model::T8110A, Model::T8111A, Model::T8100A}) {
        // The model field without its last letter: "T8110" also names a "T8110B".
        const QString name = QLatin1String(RowOf(m).name);
        // left(5) of "T8111A" is "T8111", so "MAKER,T8111B" gives T8111A. T8110A is tested first,
        // so a text naming both gives T8110A.
        if (text.contains(name.left(5)))
            return m;
    }
    return Model::Unknown;
}

} // namespace models
