// The language of the measurement window's menus, tooltips and labels.
#include "app/core/language.h"
#include "app/measurement_window.h"
#include "app/window_ids.h"

void CT8100A_APDlg::ApplyLanguage(const QString& section) {
    m_szTipStart = LanguageTextIn(section, "61", "START");
    m_szTipStop = LanguageTextIn(section, "62", "STOP");
    m_szTipSetDevice = LanguageTextIn(section, "63", "Set Device");
}

void CT8100A_APDlg::CheckLanguageFile() {}
