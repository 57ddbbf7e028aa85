// Finding, opening and naming the instruments.
#include "app/measurement_window.h"

void CT8100A_APDlg::DiscoverInstruments() {
    m_nDevice = 0;
    m_nDeviceCount = 0;
}

void CT8100A_APDlg::OnRefresh() {}

int CT8100A_APDlg::CheckConnectionChanged() { return 1; }
