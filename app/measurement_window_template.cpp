// The measurement window's template (dialog units), menu and toolbar.
#include "app/measurement_window.h"
#include "app/window_ids.h"

using fw::ControlKind;
using fw::ControlSpec;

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

    // Graph area, its zero markers and the X axis texts.
    c.push_back({ids::kGraph, ControlKind::Picture, "", 14, 23, 334, 179, fw::Border, {}, ids::kGraphBitmap});
    c.push_back({1052, ControlKind::Picture, "", 0, 110, 14, 10, 0, {}, 141});
    c.push_back({1058, ControlKind::Picture, "", 0, 110, 14, 10, H, {}, 168});
    c.push_back({1060, ControlKind::Picture, "", 0, 110, 14, 10, H, {}, 171});
    c.push_back({1061, ControlKind::Picture, "", 0, 110, 14, 10, H, {}, 172});
    c.push_back({1062, ControlKind::Picture, "", 0, 110, 14, 10, H, {}, 173});
    c.push_back({1063, ControlKind::Picture, "", 0, 110, 14, 10, H, {}, 174});
    c.push_back({1065, ControlKind::Picture, "", 0, 110, 14, 10, H, {}, 169});
    c.push_back({1066, ControlKind::Picture, "", 0, 110, 14, 10, H, {}, 170});
    c.push_back({ids::kXMaxText, ControlKind::Static, "100", 4, 207, 60, 9, fw::NoWrap});
    c.push_back({-1, ControlKind::Static, "0", 341, 209, 10, 9, fw::NoWrap});
    c.push_back(
        {ids::kIntervalText, ControlKind::Static, "Trigger Interval : 25ms", 124, 210, 120, 9, fw::NoWrap});

    // Instruments and the readout.
    c.push_back({ids::kDeviceList, ControlKind::ListBox, "", 386, 26, 154, 48, fw::VScroll | fw::Group});
    c.push_back({-1, ControlKind::GroupBox, "MAIN", 386, 77, 154, 49});
    c.push_back({ids::kFunctionText, ControlKind::Static, "Function : ", 389, 87, 148, 9, fw::NoWrap});
    c.push_back({ids::kRangeText, ControlKind::Static, "Range : ", 389, 98, 148, 9, fw::NoWrap});
    c.push_back({ids::kMeasurementFunctionLabel, ControlKind::Static, "Measurement Function : ", 404, 111, 78,
                 9, fw::NoWrap});
    c.push_back(
        {ids::kSecondFunctionCombo,
         ControlKind::ComboList,
         "",
         483,
         109,
         54,
         120,
         fw::VScroll,
         {"NONE", "DCV", "DCI", "ACV", "ACI", "2W", "4W", "PERIOD", "FREQ", "TCOUPL", "TEMP", "CAP"}});
    c.push_back({ids::kSecondMark2, ControlKind::Static, "2", 389, 111, 5, 9, fw::NoWrap});
    c.push_back({ids::kSecondMarkND, ControlKind::Static, "ND", 394, 109, 10, 8, fw::NoWrap});

    // Graph settings.
    c.push_back({-1, ControlKind::GroupBox, "", 387, 127, 154, 107});
    c.push_back({ids::kLabelShiftGraph, ControlKind::Static, "Shift Graph", 392, 140, 62, 9, fw::NoWrap});
    c.push_back({ids::kShiftUp, ControlKind::Button, "Up", 458, 137, 30, 14});
    c.push_back({ids::kShiftDown, ControlKind::Button, "Dn", 492, 137, 30, 14});
    c.push_back({ids::kLabelYScale, ControlKind::Static, "Y-Scale :", 392, 159, 62, 9, fw::NoWrap});
    c.push_back({ids::kScaleEdit, ControlKind::Edit, "", 455, 156, 34, 13, fw::ReadOnly});
    c.push_back({ids::kYScaleUp, ControlKind::Button, "Up", 492, 156, 20, 14});
    c.push_back({ids::kYScaleDown, ControlKind::Button, "Dn", 514, 156, 20, 14});
    c.push_back({ids::kLabelDataOffset, ControlKind::Static, "Data Offset :", 392, 178, 62, 9, fw::NoWrap});
    c.push_back({ids::kOffsetEdit, ControlKind::Edit, "", 455, 175, 50, 13});
    c.push_back({ids::kSetOffset, ControlKind::Button, "SET", 508, 175, 26, 14});
    c.push_back(
        {ids::kLabelReadingSpeed, ControlKind::Static, "Reading Speed :", 392, 197, 62, 9, fw::NoWrap});
    c.push_back({ids::kSpeedCombo,
                 ControlKind::ComboList,
                 "",
                 455,
                 194,
                 80,
                 100,
                 fw::VScroll,
                 {"25ms", "50ms", "100ms", "500ms", "1000ms", "2000ms"}});
    c.push_back({ids::kLabelXMax, ControlKind::Static, "X-Max :", 392, 216, 62, 9, fw::NoWrap});
    c.push_back(
        {ids::kXMaxCombo,
         ControlKind::ComboList,
         "",
         455,
         213,
         80,
         100,
         fw::VScroll,
         {"50 readings", "100 readings", "200 readings", "500 readings", "1000 readings", "2000 readings"}});

    // Reading rows of the four slots (slot 1 visible); second readings half a row lower.
    // The series radios form one group, in series order, ending at static 1104.
    const int rowY[4] = {238, 262, 286, 310};
    for (int k = 0; k < 4; ++k) {
        unsigned first = (k == 0) ? 0u : H;
        c.push_back({ids::kSlotName[k], ControlKind::Static, QString("Multimeter Device -- %1").arg(k + 1),
                     293, rowY[k] + 1, 100, 9, fw::NoWrap | first});
    }
    for (int k = 0; k < 4; ++k) {
        unsigned group = (k == 0) ? unsigned(fw::Group) : 0u;
        c.push_back({ids::kSlotRadio[k], ControlKind::Radio, QString::number(k + 1), 395, rowY[k], 22, 10,
                     group | (k == 0 ? 0u : H)});
    }
    for (int k = 0; k < 4; ++k)
        c.push_back({ids::kSlotSecondRadio[k], ControlKind::Radio, QString("%1_2").arg(k + 1), 395,
                     rowY[k] + 11, 28, 10, H});
    for (int k = 0; k < 4; ++k) {
        unsigned group = (k == 0) ? unsigned(fw::Group) : 0u;
        c.push_back({ids::kSlotLabel[k], ControlKind::Static, k == 0 ? "MAIN" : "1", 419, rowY[k] + 1, 24, 9,
                     fw::NoWrap | group | H});
    }
    for (int k = 0; k < 4; ++k)
        c.push_back(
            {ids::kSlotSecondLabel[k], ControlKind::Static, "2", 419, rowY[k] + 12, 6, 9, fw::NoWrap | H});
    for (int k = 0; k < 4; ++k)
        c.push_back(
            {ids::kSlotSecondND[k], ControlKind::Static, "ND", 425, rowY[k] + 11, 12, 8, fw::NoWrap | H});
    for (int k = 0; k < 4; ++k)
        c.push_back({ids::kSlotColor[k], ControlKind::Picture, "", 445, rowY[k], 10, 10, k == 0 ? 0u : H});
    for (int k = 0; k < 4; ++k)
        c.push_back({ids::kSlotSecondColor[k], ControlKind::Picture, "", 445, rowY[k] + 11, 10, 10, H});
    for (int k = 0; k < 4; ++k)
        c.push_back({ids::kSlotValue[k], ControlKind::Static, "0", 459, rowY[k] + 1, 112, 9,
                     fw::NoWrap | (k == 0 ? 0u : H)});
    for (int k = 0; k < 4; ++k)
        c.push_back(
            {ids::kSlotSecondValue[k], ControlKind::Static, "0", 459, rowY[k] + 12, 112, 9, fw::NoWrap | H});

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
