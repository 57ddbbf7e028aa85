// The model table: which texts each named rule matches.
#include "core/models.h"

#include <gtest/gtest.h>

namespace {

using models::Model;
using models::Rule;

// Each row pairs a rule with a text and states whether the rule matches it. For example,
// TwoValueReadings accepts T8110A, T8111A and a bare "T8120" but not T8100A. FamilyIdentification
// accepts "x8111" but not "8100,x".
TEST(Models, RulesMatchTheirModelNumbersWhereTheyMustStand) {
    const struct {
        Rule rule;
        const char* text;
        bool matches;
    } cases[] = {
        {Rule::TwoValueReadings, "Tessivo,T8110A,TB1,1.0", true},
        {Rule::TwoValueReadings, "Tessivo,T8111A,TB1,1.0", true},
        {Rule::TwoValueReadings, "T8120", true},
        {Rule::TwoValueReadings, "Tessivo,T8100A,TB1,1.0", false},
        {Rule::StartAsksSecondFunction, "Tessivo,T8110A,TB1,1.0", true},
        {Rule::StartAsksSecondFunction, "Tessivo,T8120,TB1,1.0", false},
        {Rule::MultiDeviceSecondRow, "Tessivo,T8111A,TB1,1.0", true},
        {Rule::MultiDeviceSecondRow, "Tessivo,T8111B,TB1,1.0", false},
        {Rule::MultiDeviceSecondRow, "T8120", false},
        {Rule::SecondColours, "T8111A-GPIB-22", true},
        {Rule::SecondColours, "T8100A-USBTMC-TA1", false},
        // The family's identifications name the maker first.
        {Rule::FamilyIdentification, "Tessivo,T8100A,TA1,1.0", true},
        {Rule::FamilyIdentification, "8100,x", false},
        {Rule::FamilyIdentification, "x8111", true},
        {Rule::FamilyIdentification, "Tessivo,T8120,TA1,1.0", false},
        {Rule::RatioRangeOwnHeader, "Tessivo,T8110A,x", true},
        {Rule::RatioRangeOwnHeader, "Tessivo,8110,x", false},
        {Rule::T8120Text, "T8120", true},
        {Rule::T8120Text, "Tessivo,T8110A,x", false},
        // Model numbers are case-sensitive texts.
        {Rule::RatioRangeOwnHeader, "tessivo,t8110a,x", false},
    };
    // The rule is printed as its integer so that a failing row can be found.
    for (const auto& c : cases)
        EXPECT_EQ(models::Matches(c.rule, c.text), c.matches) << static_cast<int>(c.rule) << " " << c.text;
}

// ModelOfName takes the model from a device name such as "T8110A-USBTMC-TB1". "T8120" and an
// unknown maker both give Model::Unknown. RowOf then gives that model's feature flags: here T8100A
// lacks the second function and capacitance, T8111A lacks thermocouple, and Unknown has no second
// function.
TEST(Models, NamesAndRows) {
    EXPECT_EQ(models::ModelOfName("T8110A-USBTMC-TB1"), Model::T8110A);
    EXPECT_EQ(models::ModelOfName("T8111A-GPIB-22"), Model::T8111A);
    EXPECT_EQ(models::ModelOfName("T8100A-USBTMC-TA1"), Model::T8100A);
    EXPECT_EQ(models::ModelOfName("T8120-USBTMC-X"), Model::Unknown);
    EXPECT_EQ(models::ModelOfName("Unknow Manufacture-GPIB-5"), Model::Unknown);

    EXPECT_FALSE(models::RowOf(Model::T8100A).secondFunction);
    EXPECT_FALSE(models::RowOf(Model::T8100A).capacitance);
    EXPECT_FALSE(models::RowOf(Model::T8111A).thermocouple);
    EXPECT_FALSE(models::RowOf(Model::Unknown).secondFunction);
}

} // namespace
