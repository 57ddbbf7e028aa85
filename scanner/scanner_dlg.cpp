#include "scanner/scanner_dlg.h"

fw::DialogTemplate ScannerTemplate() {
    fw::DialogTemplate t;
    t.id = 155;
    t.caption = "Scanner";
    t.cx = 351;
    t.cy = 304;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    return t;
}

CScanerSetDlg::CScanerSetDlg(QWidget* parent) : fw::Dialog(ScannerTemplate(), parent) {}

bool CScanerSetDlg::OnInitDialog() {
    fw::Dialog::OnInitDialog();
    return true;
}
