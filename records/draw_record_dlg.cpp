#include "records/draw_record_dlg.h"

#include "core/language.h"

fw::DialogTemplate DrawRecordTemplate() {
    fw::DialogTemplate t;
    t.id = 146;
    t.caption = "Chart Record";
    t.cx = 400;
    t.cy = 300;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    return t;
}

CDrawRecordDlg::CDrawRecordDlg(QWidget* parent) : fw::Dialog(DrawRecordTemplate(), parent) {}

bool CDrawRecordDlg::OnInitDialog() {
    fw::Dialog::OnInitDialog();
    SetWindowText(LanguageText("12", "Chart Record"));
    return true;
}
