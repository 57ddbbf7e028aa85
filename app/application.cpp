#include "app/application.h"

#include "app/core/tables.h"
#include "app/measurement_window.h"
#include "app/resources.h"

CT8100A_APApp theApp;

bool CT8100A_APApp::InitInstance() {
    RegisterAppResources();
    FillGlobalTables();
    CT8100A_APDlg dlg;
    dlg.DoModal();
    return false;
}
