// Applying a configuration from the Device Settings dialog.
#include "settings/device_settings_dlg.h"

void CSetDeviceDlg::OnSet() {}

void CSetDeviceDlg::ApplySecondFunction() {}
