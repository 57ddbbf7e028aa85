// Control ids of the Device Settings dialog (template 133).
#pragma once

#include <array>

namespace devset {

constexpr int kTemplateId = 133;

constexpr int kExit = 2;
constexpr int kDeviceLabel = 1129;
constexpr int kDeviceList = 1007;
constexpr int kSettingsGroup = 1011;
constexpr int kFunctionLabel = 1012;
constexpr int kRangeLabel = 1013;
constexpr int kRangeCombo = 1010;
constexpr int kSubmit = 1014;
constexpr int kOptionLabel = 1085;
constexpr int kOptionCombo = 1086;
constexpr int kFunctionList = 1110;
constexpr int kGetSetting = 1111;
constexpr int kSecondFunctionLabel = 1201;
constexpr int kSecondOptionLabel = 1200;
constexpr int kSecondFunctionCombo = 1015;
constexpr int kSecondOptionCombo = 1016;
constexpr int kSecondRangeLabel = 1199;
constexpr int kSecondRangeCombo = 1017;
constexpr int kTransducerCombo = 1208; // wiring sent as the transducer
constexpr int kTransducerLabel = 1209;
constexpr int kWiringCombo = 1210; // wiring of the type and thermistor commands
constexpr int kWiringLabel = 1211;

// Coefficient labels and edits, in pairs: label 1032 names edit 1118 and so on.
constexpr int kAlphaLabel = 1032;
constexpr int kBetaLabel = 1034;
constexpr int kDeltaLabel = 1037;
constexpr int kRzeroLabel = 1035;
constexpr int kB7Label = 1038;
constexpr int kC7Label = 1036;
constexpr int kAlphaEdit = 1118;
constexpr int kBetaEdit = 1120;
constexpr int kDeltaEdit = 1119;
constexpr int kRzeroEdit = 1121;
constexpr int kB7Edit = 1122;
constexpr int kC7Edit = 1123;

constexpr std::array<int, 6> kCoefficientLabels = {kAlphaLabel, kBetaLabel, kDeltaLabel,
                                                   kRzeroLabel, kB7Label,   kC7Label};
constexpr std::array<int, 6> kCoefficientEdits = {kAlphaEdit, kBetaEdit, kDeltaEdit,
                                                  kRzeroEdit, kB7Edit,   kC7Edit};

// The controls the no-device state disables, in this order.
constexpr std::array<int, 19> kNoDeviceDisabled = {
    kSettingsGroup,     kFunctionLabel,       kRangeLabel,       kFunctionList,        kRangeCombo,
    kTransducerCombo,   kWiringCombo,         kSubmit,           kOptionLabel,         kTransducerLabel,
    kWiringLabel,       kOptionCombo,         kGetSetting,       kSecondFunctionCombo, kSecondRangeCombo,
    kSecondOptionCombo, kSecondFunctionLabel, kSecondRangeLabel, kSecondOptionLabel};

// The second-function group.
constexpr std::array<int, 6> kSecondGroup = {kSecondFunctionCombo, kSecondRangeCombo, kSecondOptionCombo,
                                             kSecondFunctionLabel, kSecondRangeLabel, kSecondOptionLabel};

// The controls that show a function's settings: its labels and lists, the transducer and the
// second function.
constexpr std::array<int, 14> kFunctionSettings = {
    kRangeLabel,        kRangeCombo,          kOptionLabel,      kOptionCombo,         kTransducerLabel,
    kTransducerCombo,   kWiringLabel,         kWiringCombo,      kSecondFunctionCombo, kSecondRangeCombo,
    kSecondOptionCombo, kSecondFunctionLabel, kSecondRangeLabel, kSecondOptionLabel};

} // namespace devset
