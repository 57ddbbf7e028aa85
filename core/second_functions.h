// The second functions of the dual-display models: how the window's combo and the Device
// Settings lists name each one, and how the instruments name it in "func2?" replies and in the
// "Function2" command. The measurement window and Device Settings share this one table.
#pragma once

#include <array>

namespace core {

struct SecondFunctionName {
    const char* name;       // as the second-function lists name it ("RES")
    const char* buttonName; // the same with the function buttons' resistance names ("2W")
    const char* scpi;       // as "func?" and "func2?" report it and "Function2" takes it
};

// The entry "NONE": no second function. The entries before it are the functions.
inline constexpr int kNoSecondFunction = 13;

inline constexpr std::array<SecondFunctionName, 14> kSecondFunctionNames = {{
    {"DCV", "DCV", "VOLT"},
    {"DCI", "DCI", "CURR"},
    {"RES", "2W", "RES"},
    {"FRES", "4W", "FRES"},
    {"ACV", "ACV", "VOLT:AC"},
    {"ACI", "ACI", "CURR:AC"},
    {"FREQ", "FREQ", "FREQ"},
    {"PERIOD", "PERIOD", "PER"},
    {"CURR FREQ", "CURR FREQ", "FREQ:CURR"},
    {"CURR PERIOD", "CURR PERIOD", "PER:CURR"},
    {"CAP", "CAP", "CAP"},
    {"TCOUPL", "TCOUPL", "TCO"},
    {"TEMP", "TEMP", "TEMP"},
    {"NONE", "NONE", "NONE"},
}};

} // namespace core
