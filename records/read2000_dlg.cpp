#include "records/read2000_dlg.h"

#include "core/language.h"

fw::DialogTemplate Read2000Template() {
    fw::DialogTemplate t;
    t.id = 147;
    t.caption = "Multiple Readings";
    t.cx = 300;
    t.cy = 200;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    return t;
}

CRead2000Dlg::CRead2000Dlg(QWidget* parent) : fw::Dialog(Read2000Template(), parent) {}

bool CRead2000Dlg::OnInitDialog() {
    fw::Dialog::OnInitDialog();
    SetWindowText(LanguageText("21", "Multiple Readings"));
    return true;
}
