#include "settings/device_settings_dlg.h"

#include "core/language.h"

fw::DialogTemplate DeviceSettingsTemplate() {
    fw::DialogTemplate t;
    t.id = 133;
    t.caption = "Device Settings";
    t.cx = 315;
    t.cy = 255;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    return t;
}

CSetDeviceDlg::CSetDeviceDlg(QWidget* parent) : fw::Dialog(DeviceSettingsTemplate(), parent) {}

bool CSetDeviceDlg::OnInitDialog() {
    fw::Dialog::OnInitDialog();
    SetWindowText(LanguageText("01", "Device Settings"));
    return true;
}
