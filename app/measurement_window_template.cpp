// The measurement window's template (dialog units), menu and toolbar.
#include "app/measurement_window.h"
#include "app/window_ids.h"

using fw::ControlKind;
using fw::ControlSpec;

namespace {

// Horizontal places, in dialog units. The graph (a bitmap of 584 by 338 pixels, 334 units wide)
// leaves room at its left for the zero markers; the instrument list, the readout and the graph
// settings form a column right of it.
constexpr int kGraphLeft = 65;
constexpr int kGraphRight = kGraphLeft + 334;
constexpr int kRightColumn = 401;
constexpr int kRightWidth = 170;
// A reading row.
constexpr int kRowName = 293;
constexpr int kRowRadio = 390;
constexpr int kRowLabel = 426;
constexpr int kRowLabelWidth = 51; // "CURR PERIOD"
constexpr int kRowColor = 479;
constexpr int kRowValue = 491;
constexpr int kRowValueWidth = 82; // "120000000.000000000000"

// The zero markers' lanes, a unit apart: a first reading's marker ("1") is 5 units wide, a second
// reading's ("1-2") 9; series 0 is nearest to the graph, then series 4, 1, 5, 2, 6, 3, 7.
int MarkerWidth(int series) {
    return series < 4 ? 5 : 9;
}
int MarkerLane(int series) {
    const int right = kGraphLeft - (series % 4) * 16; // a slot's two lanes end here
    return series < 4 ? right - 6 : right - 16;
}

} // namespace

fw::DialogTemplate MeasurementWindowTemplate() {
    fw::DialogTemplate t;
    t.id = ids::kMainTemplate;
    t.caption = "T81XXA_AP";
    t.cx = 574;
    t.cy = 346;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;

    auto& c = t.controls;
    const unsigned H = fw::Hidden;

    // Graph area and the zero markers of its eight series. Each marker has a lane of its own
    // left of the graph (the first reading of slot 1 nearest to it), so markers standing at the
    // same height never cover one another.
    c.push_back(
        {ids::kGraph, ControlKind::Picture, "", kGraphLeft, 23, 334, 179, fw::Border, {}, ids::kGraphBitmap});
    for (int s = 0; s < 8; ++s)
        c.push_back({ids::kSeriesMarker[s],
                     ControlKind::Picture,
                     "",
                     MarkerLane(s),
                     110,
                     MarkerWidth(s),
                     10,
                     s == 0 ? 0u : H,
                     {},
                     ids::kSeriesMarkerBitmap[s]});
    c.push_back({ids::kXMaxText, ControlKind::Static, "100", kGraphLeft, 207, 60, 9, fw::NoWrap});
    c.push_back({-1, ControlKind::Static, "0", kGraphRight - 6, 209, 6, 9, fw::NoWrap | fw::Right});
    c.push_back({ids::kIntervalText, ControlKind::Static, "Trigger Interval : 25ms", kGraphLeft + 110, 210,
                 120, 9, fw::NoWrap});

    // Instruments and the readout.
    const int col = kRightColumn;
    c.push_back(
        {ids::kDeviceList, ControlKind::ListBox, "", col, 26, kRightWidth, 48, fw::VScroll | fw::Group});
    c.push_back({-1, ControlKind::GroupBox, "MAIN", col, 77, kRightWidth, 49});
    c.push_back({ids::kFunctionText, ControlKind::Static, "Function : ", col + 3, 87, kRightWidth - 6, 9,
                 fw::NoWrap});
    c.push_back(
        {ids::kRangeText, ControlKind::Static, "Range : ", col + 3, 98, kRightWidth - 6, 9, fw::NoWrap});
    c.push_back({ids::kMeasurementFunctionLabel, ControlKind::Static, "Measurement Function : ", col + 20,
                 111, 75, 9, fw::NoWrap});
    c.push_back(
        {ids::kSecondFunctionCombo,
         ControlKind::ComboList,
         "",
         col + 96,
         109,
         kRightWidth - 99,
         120,
         fw::VScroll,
         {"NONE", "DCV", "DCI", "ACV", "ACI", "2W", "4W", "PERIOD", "FREQ", "TCOUPL", "TEMP", "CAP"}});
    // "2ND": the "ND" raised beside the "2", clear of the label.
    c.push_back({ids::kSecondMark2, ControlKind::Static, "2", col + 3, 111, 4, 9, fw::NoWrap});
    c.push_back({ids::kSecondMarkND, ControlKind::Static, "ND", col + 7, 109, 11, 8, fw::NoWrap});

    // Graph settings; the labels are tall enough for the Chinese texts.
    const int label = col + 5;
    const int field = col + 68;
    c.push_back({-1, ControlKind::GroupBox, "", col, 127, kRightWidth, 107});
    c.push_back({ids::kLabelShiftGraph, ControlKind::Static, "Shift Graph", label, 139, 62, 11, fw::NoWrap});
    c.push_back({ids::kShiftUp, ControlKind::Button, "Up", field + 3, 137, 30, 14});
    c.push_back({ids::kShiftDown, ControlKind::Button, "Dn", field + 37, 137, 30, 14});
    c.push_back({ids::kLabelYScale, ControlKind::Static, "Y-Scale :", label, 158, 62, 11, fw::NoWrap});
    c.push_back({ids::kScaleEdit, ControlKind::Edit, "", field, 156, 34, 13, fw::ReadOnly});
    c.push_back({ids::kYScaleUp, ControlKind::Button, "Up", field + 37, 156, 20, 14});
    c.push_back({ids::kYScaleDown, ControlKind::Button, "Dn", field + 59, 156, 20, 14});
    c.push_back(
        {ids::kLabelDataOffset, ControlKind::Static, "Data Offset :", label, 177, 62, 11, fw::NoWrap});
    c.push_back({ids::kOffsetEdit, ControlKind::Edit, "", field, 175, 50, 13});
    c.push_back({ids::kSetOffset, ControlKind::Button, "SET", field + 53, 175, 26, 14});
    c.push_back(
        {ids::kLabelReadingSpeed, ControlKind::Static, "Reading Speed :", label, 196, 62, 11, fw::NoWrap});
    c.push_back({ids::kSpeedCombo,
                 ControlKind::ComboList,
                 "",
                 field,
                 194,
                 80,
                 100,
                 fw::VScroll,
                 {"25ms", "50ms", "100ms", "500ms", "1000ms", "2000ms"}});
    c.push_back({ids::kLabelXMax, ControlKind::Static, "X-Max :", label, 215, 62, 11, fw::NoWrap});
    c.push_back(
        {ids::kXMaxCombo,
         ControlKind::ComboList,
         "",
         field,
         213,
         80,
         100,
         fw::VScroll,
         {"50 readings", "100 readings", "200 readings", "500 readings", "1000 readings", "2000 readings"}});

    // Reading rows of the four slots (slot 1 visible); second readings half a row lower. A row:
    // the instrument's name, the series radio, the function's name, the colour box and the
    // reading; the second row's radio "k_2" carries a raised "ND" ("k_2nd").
    // The series radios form one group, in series order, ending at static 1104.
    const int rowY[4] = {238, 262, 286, 310};
    for (int k = 0; k < 4; ++k) {
        unsigned first = (k == 0) ? 0u : H;
        c.push_back({ids::kSlotName[k], ControlKind::Static, QString("Multimeter Device -- %1").arg(k + 1),
                     kRowName, rowY[k] + 1, 96, 9, fw::NoWrap | first});
    }
    for (int k = 0; k < 4; ++k) {
        unsigned group = (k == 0) ? unsigned(fw::Group) : 0u;
        c.push_back({ids::kSlotRadio[k], ControlKind::Radio, QString::number(k + 1), kRowRadio, rowY[k], 16,
                     10, group | (k == 0 ? 0u : H)});
    }
    for (int k = 0; k < 4; ++k)
        c.push_back({ids::kSlotSecondRadio[k], ControlKind::Radio, QString("%1_2").arg(k + 1), kRowRadio,
                     rowY[k] + 11, 23, 10, H});
    for (int k = 0; k < 4; ++k) {
        unsigned group = (k == 0) ? unsigned(fw::Group) : 0u;
        c.push_back({ids::kSlotLabel[k], ControlKind::Static, k == 0 ? "MAIN" : "1", kRowLabel, rowY[k] + 1,
                     kRowLabelWidth, 9, fw::NoWrap | group | H});
    }
    for (int k = 0; k < 4; ++k)
        c.push_back({ids::kSlotSecondLabel[k], ControlKind::Static, "2", kRowLabel, rowY[k] + 12,
                     kRowLabelWidth, 9, fw::NoWrap | H});
    for (int k = 0; k < 4; ++k)
        c.push_back({ids::kSlotSecondND[k], ControlKind::Static, "ND", kRowRadio + 23, rowY[k] + 10, 11, 8,
                     fw::NoWrap | H});
    for (int k = 0; k < 4; ++k)
        c.push_back(
            {ids::kSlotColor[k], ControlKind::Picture, "", kRowColor, rowY[k], 10, 10, k == 0 ? 0u : H});
    for (int k = 0; k < 4; ++k)
        c.push_back({ids::kSlotSecondColor[k], ControlKind::Picture, "", kRowColor, rowY[k] + 11, 10, 10, H});
    for (int k = 0; k < 4; ++k)
        c.push_back({ids::kSlotValue[k], ControlKind::Static, "0", kRowValue, rowY[k] + 1, kRowValueWidth, 9,
                     fw::NoWrap | (k == 0 ? 0u : H)});
    for (int k = 0; k < 4; ++k)
        c.push_back({ids::kSlotSecondValue[k], ControlKind::Static, "0", kRowValue, rowY[k] + 12,
                     kRowValueWidth, 9, fw::NoWrap | H});

    // Function buttons.
    c.push_back({-1, ControlKind::GroupBox, "FUNCTION", 7, 232, 282, 88, fw::Group});
    const struct {
        int id;
        const char* text;
        int x, y;
    } buttons[] = {{ids::kBtnDCI, "DCI", 13, 249},      {ids::kBtnACI, "ACI", 58, 249},
                   {ids::kBtn4W, "4W", 103, 249},       {ids::kBtnPERIOD, "PERIOD", 148, 249},
                   {ids::kBtnDIODE, "DIODE", 193, 249}, {ids::kBtnTCOUPL, "TCOUPL", 238, 249},
                   {ids::kBtnDCV, "DCV", 13, 274},      {ids::kBtnACV, "ACV", 58, 274},
                   {ids::kBtn2W, "2W", 103, 274},       {ids::kBtnFREQ, "FREQ", 148, 274},
                   {ids::kBtnCONT, "CONT", 193, 274},   {ids::kBtnTEMP, "TEMP", 238, 274},
                   {ids::kBtnCAP, "CAP", 13, 297}};
    for (const auto& b : buttons)
        c.push_back({b.id, ControlKind::Custom, b.text, b.x, b.y, 38, 16});

    t.menu = {
        {"Settings",
         {{ids::kCmdDeviceSettings, "Device Settings"},
          {ids::kCmdReadingSettings, "Reading Settings"},
          {0, ""},
          {ids::kCmdRefresh, "Refresh"},
          {0, ""},
          {ids::kCmdExit, "Exit"}}},
        {"Record", {{ids::kCmdViewRecord, "View Record"}, {ids::kCmdChartRecord, "Chart Record"}}},
        {"Operation",
         {{ids::kCmdMultipleReadings, "Multiple Readings"},
          {ids::kCmdMenuStartReading, "Start Reading"},
          {ids::kCmdMenuStopReading, "Stop Reading"}}},
        {"Tool", {{ids::kCmdCommandControl, "Command Control"}, {ids::kCmdScannerSettings, "Setting Scan"}}},
        {"Help", {{ids::kCmdAbout, "About"}}},
    };
    return t;
}
