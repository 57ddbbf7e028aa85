// The function buttons and the function/range readout.
#include "app/measurement_window.h"

void CT8100A_APDlg::OnFunctionButton(int) {}
void CT8100A_APDlg::UpdateFunctionRangeDisplay() {}
void CT8100A_APDlg::OnSelchangeDeviceList() {}
