/*
 * Fills the global scale table, then checks sample rows by label and factor, rows 48 and 80 past
 * the filled part included, which must hold an empty label and a zero factor, and checks that each
 * filled factor is 2, 2.5 or 10 times the one before it.
 */
#include "core/tables.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(GlobalTables, ScaleRows) {
    // The rows are read only after this call has filled them.
    FillGlobalTables();
    struct Case {
        int row;
        const char* label;
        double factor;
    } cases[] = {{0, "100M", 1e-8}, {2, "1M", 1e-6},    {3, "500000", 2e-6},   {20, "1", 1.0},
                 {21, "500m", 2.0}, {29, "1m", 1000.0}, {30, "500 u", 2000.0}, {40, "200 n", 5e6},
                 {47, "1 n", 1e9},  {48, "", 0.0},      {80, "", 0.0}};
    for (const Case& c : cases) {
        EXPECT_EQ(g_scaleTable[c.row].label, c.label) << c.row;
        EXPECT_DOUBLE_EQ(g_scaleTable[c.row].factor, c.factor) << c.row;
    }
    // Every filled row's factor is the reciprocal of the value its label names, in 1-2-5 steps.
    for (int i = 1; i < kScaleRowsFilled; ++i) {
        // For example, row 2 "1M" has 1e-6 and row 3 "500000" has 2e-6, a ratio of 2; factors grow
        // as the labelled value falls.
        double ratio = g_scaleTable[i].factor / g_scaleTable[i - 1].factor;
        EXPECT_TRUE(std::abs(ratio - 2.0) < 1e-9 || std::abs(ratio - 2.5) < 1e-9 ||
                    std::abs(ratio - 10.0) < 1e-9)
            << i;
    }
}
