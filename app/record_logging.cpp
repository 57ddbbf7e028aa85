// Logging readings into record databases.
#include "app/measurement_window.h"

void CT8100A_APDlg::OpenRecord(int, int) {}
void CT8100A_APDlg::PrepareRecord(int, int) {}
