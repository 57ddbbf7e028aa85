// QueryInstrument and DescribeInstrument.
#include "app/measurement_window.h"

QString CT8100A_APDlg::QueryInstrument(int, const QString&) { return {}; }

QString CT8100A_APDlg::DescribeInstrument(const QString&, const QString&) { return {}; }
