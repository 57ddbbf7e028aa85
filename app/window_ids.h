// Numbers of the measurement window's template, menu, toolbar, pictures and timer.
#pragma once

namespace ids {

// Templates of the program's dialogs.
constexpr int kAboutTemplate = 100;
constexpr int kMainTemplate = 102;
constexpr int kDeviceSettingsTemplate = 133;
constexpr int kReadingSettingsTemplate = 137;
constexpr int kRecordViewTemplate = 142;
constexpr int kDrawRecordTemplate = 146;
constexpr int kRead2000Template = 147;
constexpr int kAssistantTemplate = 148;
constexpr int kScannerTemplate = 155;

// Pictures.
constexpr int kProgramIcon = 140;
constexpr int kMainMarkerBitmap = 141;
constexpr int kGraphBitmap = 149;
constexpr int kToolbar = 130;
constexpr int kMenu = 132;
constexpr int kHandCursor = 165;

// Menu commands.
constexpr int kCmdDeviceSettings = 32775;
// While a reading runs, SetCommandState disables every menu command from here down except Stop
// Reading and Exit; when the reading stops, those commands are enabled again.
constexpr int kCmdReadingSettings = 32776;
constexpr int kCmdViewRecord = 32777;
constexpr int kCmdChartRecord = 32778;
constexpr int kCmdMultipleReadings = 32779;
constexpr int kCmdMenuStartReading = 32780;
// Enabled only while a reading runs, the reverse of the other menu commands.
constexpr int kCmdMenuStopReading = 32781;
constexpr int kCmdCommandControl = 32782;
constexpr int kCmdScannerSettings = 32790;
constexpr int kCmdAbout = 32785;
constexpr int kCmdRefresh = 32786;
// SetCommandState never passes this number, so Exit is never disabled.
constexpr int kCmdExit = 32789;
// Toolbar commands.
constexpr int kCmdStart = 32771;
// SetCommandState enables the toolbar buttons by position (0, 1 and 3), not by these numbers;
// OnToolTipNotify uses these numbers to choose each button's tooltip.
constexpr int kCmdStop = 32772;
constexpr int kCmdSetDevice = 32784;

// Controls of the measurement window.
constexpr int kDeviceList = 1000;
constexpr int kGraph = 1003;
constexpr int kFunctionText = 1015;
constexpr int kRangeText = 1016;
constexpr int kSpeedCombo = 1017;
constexpr int kXMaxCombo = 1018;
constexpr int kSecondFunctionCombo = 1019;
constexpr int kIntervalText = 1020;
constexpr int kXMaxText = 1021;
constexpr int kShiftUp = 1050;
constexpr int kShiftDown = 1051;
// Also kSeriesMarker[0]; the main marker shows kMainMarkerBitmap, which is kSeriesMarkerBitmap[0].
constexpr int kMainMarker = 1052;
constexpr int kYScaleUp = 1053;
constexpr int kYScaleDown = 1054;
constexpr int kScaleEdit = 1102;
constexpr int kOffsetEdit = 1108;
constexpr int kSetOffset = 1109;
constexpr int kMeasurementFunctionLabel = 1197;
constexpr int kSecondMarkND = 1226;
constexpr int kSecondMark2 = 1227;
// Has the same number as kSlotLabel[0], so both names address one control.
constexpr int kMainLabel = 1104;

// Per reading slot k (0..3).
constexpr int kSlotName[4] = {1037, 1038, 1039, 1040};
// kSeriesRadio repeats these four and then the four of kSlotSecondRadio.
constexpr int kSlotRadio[4] = {1098, 1099, 1100, 1101};
constexpr int kSlotSecondRadio[4] = {1103, 1110, 1111, 1112};
constexpr int kSlotLabel[4] = {1104, 1105, 1106, 1107};
constexpr int kSlotSecondLabel[4] = {1113, 1114, 1115, 1117};
constexpr int kSlotColor[4] = {1044, 1045, 1046, 1047};
constexpr int kSlotSecondColor[4] = {1048, 1049, 1055, 1056};
constexpr int kSlotValue[4] = {901, 902, 903, 904};
constexpr int kSlotSecondValue[4] = {905, 906, 907, 908};
constexpr int kSlotSecondND[4] = {1219, 1220, 1221, 1222};

// The series radios in series order 0..7 and their zero markers; the marker pictures bound in
// the member order of m_picMarker (every marker but the main one, series 7 first).
constexpr int kSeriesRadio[8] = {1098, 1099, 1100, 1101, 1103, 1110, 1111, 1112};
constexpr int kSeriesMarker[8] = {1052, 1060, 1062, 1065, 1058, 1061, 1063, 1066};
constexpr int kSeriesMarkerBitmap[8] = {141, 171, 173, 169, 168, 172, 174, 170};
// Holds kSeriesMarker's entries 1 to 7, but not in series order (series 4's 1058 comes last), so
// an index here is not a series number.
constexpr int kBoundMarkers[7] = {1066, 1063, 1061, 1065, 1062, 1060, 1058};

// Function buttons.
constexpr int kBtnDCV = 1078;
constexpr int kBtnACV = 1079;
constexpr int kBtn2W = 1080;
constexpr int kBtnFREQ = 1081;
constexpr int kBtnCONT = 1082;
constexpr int kBtnTEMP = 1083;
constexpr int kBtnDCI = 1087;
constexpr int kBtnACI = 1088;
constexpr int kBtn4W = 1089;
constexpr int kBtnPERIOD = 1090;
constexpr int kBtnDIODE = 1091;
constexpr int kBtnTCOUPL = 1092;
constexpr int kBtnCAP = 1093;
// The kBtn numbers above, in the order they are declared; the numbers 1084 to 1086 are skipped.
constexpr int kFunctionButtons[13] = {1078, 1079, 1080, 1081, 1082, 1083, 1087,
                                      1088, 1089, 1090, 1091, 1092, 1093};

// Labels renamed with the language.
constexpr int kLabelYScale = 1125;
constexpr int kLabelDataOffset = 1126;
constexpr int kLabelReadingSpeed = 1127;
constexpr int kLabelXMax = 1128;
constexpr int kLabelShiftGraph = 1129;

constexpr int kReadingTimer = 1;

// m_nSelIndex while no instrument is selected.
constexpr int kNoSelection = 10;

} // namespace ids
