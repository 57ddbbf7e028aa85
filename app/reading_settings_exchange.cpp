// Running the Reading Settings dialog and taking its choices.
#include "app/measurement_window.h"

void CT8100A_APDlg::OnReadingSettings() {
    if (CheckConnectionChanged() == -1)
        return;
    m_dlgSetDraw.DoModal();
}
