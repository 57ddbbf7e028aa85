// The series radios, Y-scale, shift and offset controls of the graph.
#include "app/measurement_window.h"

void CT8100A_APDlg::OnSeriesRadio(int) {}
void CT8100A_APDlg::ShowSeriesScale(int) {}
void CT8100A_APDlg::ResetSeriesRadios() {}
void CT8100A_APDlg::OnYScaleUp() {}
void CT8100A_APDlg::OnYScaleDown() {}
void CT8100A_APDlg::ParseScaleLabel() {}
void CT8100A_APDlg::OnShiftUp() {}
void CT8100A_APDlg::OnShiftDown() {}
void CT8100A_APDlg::OnSetOffset() {}
void CT8100A_APDlg::OnOK() {}
