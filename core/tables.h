// The global tables every subsystem shares: the measurement functions, the graph's scale steps and
// the name of the current language.
#pragma once

#include <QString>
#include <array>

struct FunctionRow {
    QString scpi;  // SCPI name, as sent after "CONF:" and as "func?" answers
    QString label; // short label shown and stored in the records
    QString unit;  // unit text behind a range value; empty where the function has none
};

struct ScaleRow {
    QString label;       // the step as the Y-scale field shows it
    double factor = 0.0; // graph units per reading unit: 1 / the labelled value
};

constexpr int kFunctionRows = 14;
constexpr int kScaleRows = 81;
constexpr int kScaleRowsFilled = 48;
constexpr int kStartScaleRow = 20; // "1", the scale every series starts with

extern std::array<FunctionRow, kFunctionRows> g_functionTable;
extern std::array<ScaleRow, kScaleRows> g_scaleTable;
// Section name of the current language: "English(U.S)", "Chinese(Traditional)" or "Chinese(Simplify)".
extern QString g_language;

// Fills both tables; the application does it once at start.
void FillGlobalTables();

// The row whose SCPI name is `scpi`, or -1.
int FindFunctionRow(const QString& scpi);
