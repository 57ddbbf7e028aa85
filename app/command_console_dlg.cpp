#include "app/command_console_dlg.h"

#include "app/core/language.h"
#include "framework/data_exchange.h"

fw::DialogTemplate AssistantTemplate() {
    fw::DialogTemplate t;
    t.id = 148;
    t.caption = "Assistant";
    t.cx = 300;
    t.cy = 200;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    return t;
}

CAssistantDlg::CAssistantDlg(QWidget* parent) : fw::Dialog(AssistantTemplate(), parent) {}

void CAssistantDlg::DoDataExchange(fw::DataExchange&) {}

bool CAssistantDlg::OnInitDialog() {
    fw::Dialog::OnInitDialog();
    SetWindowText(LanguageText("31", "Command Control"));
    return true;
}
