// The reading loop: Start Reading, the ticks of timer 1, Stop Reading and the reading speed.
#include "app/measurement_window.h"

void CT8100A_APDlg::OnSelchangeReadingSpeed() {}
void CT8100A_APDlg::OnStartReading() {}
void CT8100A_APDlg::OnMenuStartReading() { OnStartReading(); }
void CT8100A_APDlg::OnStopReading() {}
void CT8100A_APDlg::OnMenuStopReading() { OnStopReading(); }
void CT8100A_APDlg::OnTimer(int) {}
