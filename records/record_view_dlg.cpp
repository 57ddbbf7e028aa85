#include "records/record_view_dlg.h"

#include "core/language.h"

fw::DialogTemplate RecordViewTemplate() {
    fw::DialogTemplate t;
    t.id = 142;
    t.caption = "View Record";
    t.cx = 347;
    t.cy = 340;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    return t;
}

RecordView::RecordView(QWidget* parent) : fw::Dialog(RecordViewTemplate(), parent) {}

bool RecordView::OnInitDialog() {
    fw::Dialog::OnInitDialog();
    SetWindowText(LanguageText("11", "View Record"));
    return true;
}
