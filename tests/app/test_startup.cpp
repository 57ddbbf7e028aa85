// The measurement window right after start-up.
#include "app/window_ids.h"
#include "tests/app/app_fixture.h"

#include <gtest/gtest.h>

using StartupTest = AppTest;

// With no instrument attached, the device list holds one disabled placeholder entry, the tip and
// no-device flag agree with it, and the slot and measurement labels are hidden.
TEST_F(StartupTest, WithoutInstrumentsTheWindowShowsItsNoDeviceState) {
    CT8100A_APDlg& w = StartWindow();

    EXPECT_EQ(w.ItemCount(ids::kDeviceList), 1);
    EXPECT_EQ(w.GetItemString(ids::kDeviceList, 0), "No Device Connected");
    EXPECT_FALSE(w.IsItemEnabled(ids::kDeviceList));
    EXPECT_EQ(w.m_szDeviceTip, "No Device Connected");
    EXPECT_EQ(w.m_bNoDevice, 1);
    EXPECT_EQ(w.m_nSelIndex, 10);
    // The id streamed after each check names the failing item in the test output.
    for (int id : {ids::kSlotName[0], ids::kSlotColor[0], ids::kSlotValue[0], ids::kMainLabel,
                   ids::kMeasurementFunctionLabel, ids::kSecondMarkND, ids::kSecondMark2, 1098})
        EXPECT_FALSE(w.IsItemVisible(id)) << id;
    EXPECT_TRUE(w.IsItemVisible(ids::kSecondFunctionCombo));

    // These texts follow the start fields checked further down: an interval of 25 shows as "25ms"
    // and an X-Max of 100 as "100".
    EXPECT_EQ(w.GetDlgItemText(ids::kIntervalText), "Trigger Interval : 25ms");
    EXPECT_EQ(w.GetDlgItemText(ids::kScaleEdit), "1");
    EXPECT_EQ(w.GetDlgItemText(ids::kOffsetEdit), "0");
    EXPECT_EQ(w.GetDlgItemText(ids::kXMaxText), "100");
    EXPECT_EQ(w.GetDlgItemText(ids::kFunctionText), "");
    EXPECT_EQ(w.GetDlgItemText(ids::kRangeText), "");
    EXPECT_EQ(w.GetItemCurSel(ids::kSpeedCombo), 0);
    EXPECT_EQ(w.GetItemCurSel(ids::kXMaxCombo), 1);

    // Toolbar Start enabled, Stop disabled; Stop Reading greyed, the rest of the menu enabled.
    EXPECT_TRUE(w.IsToolBarButtonEnabled(0));
    // Stop stays disabled because no reading is running yet.
    EXPECT_FALSE(w.IsToolBarButtonEnabled(1));
    EXPECT_TRUE(w.IsToolBarButtonEnabled(3));
    EXPECT_FALSE(w.IsMenuItemEnabled(ids::kCmdMenuStopReading));
    EXPECT_TRUE(w.IsMenuItemEnabled(ids::kCmdMenuStartReading));
    EXPECT_TRUE(w.IsMenuItemEnabled(ids::kCmdExit));

    // Start values of the window's fields.
    EXPECT_EQ(w.m_nInterval, 25);
    EXPECT_EQ(w.m_nXMax, 100);
    EXPECT_EQ(w.m_nCurScaleIndex, 20);
    // All eight slots start on the same scale row as the current scale index (20), with no offset
    // and no shift.
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(w.m_nScaleIndex[s], 20);
        EXPECT_EQ(w.m_dOffset[s], 0.0);
        EXPECT_EQ(w.m_nShiftStep[s], 0);
    }
    EXPECT_EQ(w.m_nSeriesRadio, 0);
    // Item 1098 is checked although it is hidden above.
    EXPECT_EQ(w.IsDlgButtonChecked(1098), 1);
    EXPECT_EQ(w.m_bMultiDevice, 0);
    // The colours of the four slots' first readings and of the first slot's second reading.
    const QColor colours[] = {QColor(0, 0, 255), QColor(0, 255, 0), QColor(255, 0, 0), QColor(0, 0, 0),
                              QColor(0, 0, 255)};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(w.m_crColor[i], colours[i]) << i;
    EXPECT_EQ(w.m_dlgSetDraw.m_bDual, 0);
    // All four record choices and save flags start at zero.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(w.m_dlgSetDraw.m_nRecord[k], 0);
        EXPECT_EQ(w.m_dlgSetDraw.m_bSave[k], 0);
    }
    // The reading timer only starts with a Start command, so none runs after start-up.
    EXPECT_FALSE(w.HasTimer(ids::kReadingTimer));
}

// Each way closes a fresh modal window, and each window must be destroyed afterwards: Esc and the
// close box end the modal run with IdCancel, Exit with IdOk.
TEST_F(StartupTest, TheWindowClosesWithEscapeTheCloseBoxAndExit) {
    struct Way {
        const char* name;
        std::function<void(CT8100A_APDlg&)> close;
        int result;
    } ways[] = {
        {"Esc", [](CT8100A_APDlg& w) { w.UserEscape(); }, fw::IdCancel},
        {"close box", [](CT8100A_APDlg& w) { w.UserCloseBox(); }, fw::IdCancel},
        {"Exit", [](CT8100A_APDlg& w) { EXPECT_TRUE(w.UserCommand(ids::kCmdExit)); }, fw::IdOk},
    };
    for (const Way& way : ways) {
        CT8100A_APDlg w;
        // The queued action runs on the dialog during DoModal. It captures way and w by reference,
        // and both outlive the DoModal call.
        m_modal.Push([&](fw::Dialog&) { way.close(w); });
        EXPECT_EQ(w.DoModal(), way.result) << way.name;
        EXPECT_FALSE(w.IsCreated()) << way.name;
    }
    // Enter does not close the window.
    CT8100A_APDlg& w = StartWindow();
    // Enter is tried on the fixture's window, which is started outside DoModal.
    w.UserEnter();
    EXPECT_TRUE(w.IsCreated());
}
