/*
 * Registers resources, fills the global tables, then runs the measurement window modally with the
 * language-file copy result.
 */
#include "app/application.h"

#include "app/measurement_window.h"
#include "app/resources.h"
#include "core/tables.h"

CT8100A_APApp theApp;

bool CT8100A_APApp::InitInstance() {
    RegisterAppResources();
    FillGlobalTables();
    CT8100A_APDlg dlg;
    dlg.m_languageFileCopy = m_languageFileCopy;
    dlg.DoModal();
    return false;
}
