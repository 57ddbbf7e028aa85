#include "app/reading_settings_dlg.h"

#include "app/core/language.h"
#include "framework/data_exchange.h"

fw::DialogTemplate ReadingSettingsTemplate() {
    fw::DialogTemplate t;
    t.id = 137;
    t.caption = "Reading Settings";
    t.cx = 231;
    t.cy = 282;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    t.controls = {
        {fw::IdOk, fw::ControlKind::DefButton, "OK", 90, 258, 50, 16},
    };
    return t;
}

CSetDrawDlg::CSetDrawDlg(QWidget* parent) : fw::Dialog(ReadingSettingsTemplate(), parent) {}

void CSetDrawDlg::DoDataExchange(fw::DataExchange&) {}

bool CSetDrawDlg::OnInitDialog() {
    fw::Dialog::OnInitDialog();
    SetWindowText(LanguageText("02", "Reading Settings"));
    return true;
}

void CSetDrawDlg::OnOK() { fw::Dialog::OnOK(); }
