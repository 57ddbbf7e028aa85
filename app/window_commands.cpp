// The measurement window's openers, tooltips and shut-down.
#include "app/core/language.h"
#include "app/core/tables.h"
#include "app/measurement_window.h"
#include "app/window_ids.h"

void CT8100A_APDlg::OnDeviceSettings() {
    if (CheckConnectionChanged() == -1)
        return;
    m_dlgSetDevice.DoModal();
    if (m_nDeviceCount > 0)
        OnSelchangeDeviceList();
}

void CT8100A_APDlg::OnToolbarDeviceSettings() { OnDeviceSettings(); }

void CT8100A_APDlg::OnViewRecord() { m_dlgRecordView.DoModal(); }

void CT8100A_APDlg::OnChartRecord() { m_dlgDrawRecord.DoModal(); }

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

void CT8100A_APDlg::OnScannerSettings() {
    if (CheckConnectionChanged() == -1)
        return;
    m_dlgScanerSet.DoModal();
}

void CT8100A_APDlg::OnAbout() { ApplyLanguage(g_language); }

void CT8100A_APDlg::OnExit() { fw::Dialog::OnOK(); }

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

void CT8100A_APDlg::OnDestroy() { CloseSessions(); }

QString CT8100A_APDlg::OnToolTipText(int id, bool& handled) {
    handled = true;
    switch (id) {
    case ids::kDeviceList:
        return m_szDeviceTip;
    case ids::kCmdStart:
        return m_szTipStart;
    case ids::kCmdStop:
        return m_szTipStop;
    case ids::kCmdSetDevice:
        return m_szTipSetDevice;
    default:
        handled = false;
        return {};
    }
}
