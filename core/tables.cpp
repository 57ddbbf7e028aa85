/*
 * Defines the shared tables and fills them from constant arrays whose entries are paired by index.
 * FillGlobalTables has to run before FindFunctionRow or any other reader of the tables. Until then
 * every row holds empty texts and a zero factor. g_language is only defined here.
 */
#include "core/tables.h"

// Default-constructed at start: every text stays empty until FillGlobalTables runs.
std::array<FunctionRow, kFunctionRows> g_functionTable;
// Only the first kScaleRowsFilled of the kScaleRows rows are filled; the rest keep an empty label
// and a factor of 0.
std::array<ScaleRow, kScaleRows> g_scaleTable;
QString g_language;

void FillGlobalTables() {
    // From 100 mega down to 1 nano in 1-2-5 steps; below one mega the steps are written out.
    static const char* const labels[kScaleRowsFilled] = {
        "100M", "10M", "1M",  "500000", "200000", "100000", "50000", "20000", "10000", "5000", "2000", "1000",
        "500",  "200", "100", "50",     "20",     "10",     "5",     "2",     "1",     "500m", "200m", "100m",
        "50m",  "20m", "10m", "5m",     "2m",     "1m",     "500 u", "200 u", "100 u", "50 u", "20 u", "10 u",
        "5 u",  "2 u", "1 u", "500 n",  "200 n",  "100 n",  "50 n",  "20 n",  "10 n",  "5 n",  "2 n",  "1 n"};
    // factors[i] is 1 over the value that labels[i] writes: "100M" gives 1e-8, "500m" gives 2 and
    // "1 n" gives 1e9. Index 20 is "1" with factor 1, the kStartScaleRow.
    static const double factors[kScaleRowsFilled] = {
        1e-8, 1e-7, 1e-6, 2e-6, 5e-6, 1e-5, 2e-5, 5e-5, 1e-4, 2e-4, 5e-4, 1e-3, 2e-3, 5e-3, 0.01, 0.02,
        0.05, 0.1,  0.2,  0.5,  1,    2,    5,    10,   20,   50,   100,  200,  500,  1000, 2000, 5000,
        1e4,  2e4,  5e4,  1e5,  2e5,  5e5,  1e6,  2e6,  5e6,  1e7,  2e7,  5e7,  1e8,  2e8,  5e8,  1e9};
    for (int i = 0; i < kScaleRowsFilled; ++i)
        g_scaleTable[i] = {QString::fromLatin1(labels[i]), factors[i]};

    // scpi, label and unit are read by the same index, so a function added or moved must be added
    // or moved in all three arrays at the same place.
    static const char* const scpi[kFunctionRows] = {"VOLT:DC", "CURR:DC", "VOLT:AC",  "CURR:AC", "RES",
                                                    "FRES",    "FREQ",    "PER",      "CONT",    "DIOD",
                                                    "TEMP",    "TCO",     "VOLT:RAT", "CAP"};
    static const char* const label[kFunctionRows] = {"DCV",  "DCI",    "ACV",      "ACI",  "2W",
                                                     "4W",   "FREQ",   "PERIOD",   "CONT", "DIOD",
                                                     "TEMP", "TCOUPL", "DC Ratio", "CAP"};
    // Frequency and period show a voltage range, so they carry "VAC".
    static const char* const unit[kFunctionRows] = {"VDC", "ADC", "VAC", "AAC", "Ohm", "Ohm", "VAC",
                                                    "VAC", "Ohm", "",    "",    "",    "",    ""};
    for (int i = 0; i < kFunctionRows; ++i)
        g_functionTable[i] = {QString::fromLatin1(scpi[i]), QString::fromLatin1(label[i]),
                              QString::fromLatin1(unit[i])};
}

int FindFunctionRow(const QString& scpiName) {
    // The match is exact and case-sensitive: the second-function name "VOLT" finds no row, since
    // the table holds "VOLT:DC".
    for (int i = 0; i < kFunctionRows; ++i)
        if (g_functionTable[i].scpi == scpiName)
            return i;
    return -1;
}
