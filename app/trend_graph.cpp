// The live trend graph.
#include "app/measurement_window.h"

void CT8100A_APDlg::SetGraphMapping() {}
void CT8100A_APDlg::DrawGraph() {}
void CT8100A_APDlg::DrawLegends() {}
void CT8100A_APDlg::OnSelchangeXMax() {}
void CT8100A_APDlg::OnPaint() {}
