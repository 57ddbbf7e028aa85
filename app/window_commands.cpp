// The measurement window's openers, command states, tooltips and shut-down.
#include "app/about_dlg.h"
#include "app/measurement_window.h"
#include "app/window_ids.h"
#include "core/language.h"
#include "core/tables.h"

#include <QMenuBar>

// ---- Openers ----
// Each runs one dialog modally. Those that work with the instruments first check that the
// connection has not changed since the last discovery; the check shows its own message.

void CT8100A_APDlg::OnDeviceSettings() {
    if (CheckConnectionChanged() == -1)
        return;
    m_dlgSetDevice.DoModal();
    // The dialog may have switched the selected instrument's function or range.
    if (m_nDeviceCount > 0)
        OnSelchangeDeviceList();
}

void CT8100A_APDlg::OnToolbarDeviceSettings() {
    OnDeviceSettings();
}

void CT8100A_APDlg::OnViewRecord() {
    m_dlgRecordView.DoModal();
}

void CT8100A_APDlg::OnChartRecord() {
    m_dlgDrawRecord.DoModal();
}

void CT8100A_APDlg::OnMultipleReadings() {
    if (CheckConnectionChanged() == -1)
        return;
    m_dlgRead2000.DoModal();
}

void CT8100A_APDlg::OnCommandControl() {
    if (CheckConnectionChanged() == -1)
        return;
    m_dlgAssistant.DoModal();
}

// The scanner dialog's opener, Tool > Setting Scan.
void CT8100A_APDlg::OnScannerSettings() {
    if (CheckConnectionChanged() == -1)
        return;
    m_dlgScanerSet.DoModal();
}

void CT8100A_APDlg::OnAbout() {
    CAboutDlg about;
    about.DoModal();
    // The box may have changed the language: rename the menus, tooltips and labels.
    ApplyLanguage(g_language);
    if (MenuBar())
        MenuBar()->update();
    // Without instruments the search runs again, so that the no-instrument texts come in the
    // new language.
    if (m_nDeviceCount == 0)
        OnRefresh();
}

// ---- States ----

void CT8100A_APDlg::SetCommandState(bool reading) {
    EnableToolBarButton(0, !reading); // Start
    EnableToolBarButton(1, reading);  // Stop
    EnableToolBarButton(3, !reading); // Set Device
    EnableMenuItem(ids::kCmdMenuStopReading, reading);
    for (int id : {ids::kCmdDeviceSettings, ids::kCmdReadingSettings, ids::kCmdViewRecord,
                   ids::kCmdChartRecord, ids::kCmdMultipleReadings, ids::kCmdMenuStartReading,
                   ids::kCmdCommandControl, ids::kCmdScannerSettings, ids::kCmdAbout, ids::kCmdRefresh})
        EnableMenuItem(id, !reading);
    // Exit stays available in every state.
}

// ---- Tooltips ----

bool CT8100A_APDlg::OnToolTipNotify(int id, QString& text) {
    switch (id) {
    case 0:
        return false;
    case ids::kDeviceList:
        text = m_szDeviceTip;
        break;
    case ids::kCmdStart:
        text = m_szTipStart;
        break;
    case ids::kCmdStop:
        text = m_szTipStop;
        break;
    case ids::kCmdSetDevice:
        text = m_szTipSetDevice;
        break;
    default:
        // The other controls have no tooltip text.
        text.clear();
        break;
    }
    return true;
}

QString CT8100A_APDlg::OnToolTipText(int id, bool& handled) {
    QString text;
    handled = OnToolTipNotify(id, text);
    return text;
}

// ---- Shut-down ----

void CT8100A_APDlg::OnExit() {
    // The base OK behaviour: members from the controls, then the window ends; the window's own
    // Enter handling (the offset) is bypassed.
    fw::Dialog::OnOK();
}

// Closes the instrument sessions, then both resource managers (USB first), which ends every
// session opened through them. Closing what is already closed is refused harmlessly.
void CT8100A_APDlg::CloseSessions() {
    for (int i = 0; i < m_nDeviceCount && i < static_cast<int>(m_viRaw.size()); ++i)
        viClose(m_viRaw[i]);
    viClose(m_viDefaultRM[0]);
    viClose(m_viDefaultRM[1]);
}

void CT8100A_APDlg::OnCancel() {
    CloseSessions();
    EndDialog(fw::IdCancel);
}

void CT8100A_APDlg::OnDestroy() {
    CloseSessions();
}
