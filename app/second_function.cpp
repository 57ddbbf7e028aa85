// The second function and the second readings.
#include "app/measurement_window.h"

void CT8100A_APDlg::OnSelchangeSecondFunction() {}
