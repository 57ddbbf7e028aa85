// The language of the measurement window's menus, tooltips and labels, and the start-up check for
// the language file.
#include "app/measurement_window.h"
#include "app/window_ids.h"
#include "core/language.h"
#include "framework/platform.h"
#include "framework/profile.h"
#include "framework/qt_translations.h"
#include "framework/text.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

// The English texts of the menu by position: per popup its title (column 0) and its items
// (columns 1 to 6); separators and places without an item are empty.
constexpr int kMenuRows = 5;
constexpr int kMenuColumns = 7;
const char* const kMenuDefaults[kMenuRows][kMenuColumns] = {
    {"Settings", "Device Settings", "Reading manager", "", "Refresh", "", "Exit"},
    {"Record", "View Record", "Chart Record", "", "", "", ""},
    {"Operation", "Multiple Readings", "Start Reading", "Stop Reading", "", "", ""},
    {"Tool", "Command Control", "Setting Scan", "", "", "", ""},
    {"About", "About", "", "", "", "", ""},
};

// Each tooltip is kept in a buffer of 30 bytes: 29 bytes of text and the terminator.
constexpr size_t kToolTipBytes = 29;

} // namespace

void CT8100A_APDlg::ApplyLanguage(const QString& section) {
    // The language last applied is recorded in the language file. It is written only into a
    // file that exists: writing would otherwise create a file without any texts, after which
    // the start-up check no longer reports the missing language file. It is written only when it
    // changes, so a start in the same language leaves the file as it is. A write that fails (a
    // full disk) leaves the file as it was and is named on standard error; the texts are read
    // either way.
    const QString profile = fw::ProfilePath();
    if (QFileInfo::exists(profile) &&
        fw::GetProfileString(profile, "Information", "LanguageID", QString()) != section &&
        !fw::WriteProfileString(profile, "Information", "LanguageID", section))
        std::fprintf(stderr, "ferrodesk: the language could not be recorded in %s; the file is unchanged\n",
                     QFile::encodeName(profile).constData());

    // Menus by position: popup i takes key "i0", its item at position j key "i(j+1)"; separators
    // keep their place and are not looked up. Places the default table does not cover keep
    // their present text as the default.
    if (HasMenu()) {
        for (int i = 0; i < MenuPopupCount(); ++i) {
            QString title = i < kMenuRows ? QString::fromLatin1(kMenuDefaults[i][0]) : MenuPopupTitle(i);
            SetMenuPopupTitle(i, LanguageTextIn(section, QString::number(i) + "0", title));
            for (int j = 0; j < MenuItemCount(i); ++j) {
                if (MenuItemId(i, j) == 0)
                    continue;
                QString text = (i < kMenuRows && j + 1 < kMenuColumns)
                                   ? QString::fromLatin1(kMenuDefaults[i][j + 1])
                                   : MenuItemText(i, j);
                SetMenuItemText(i, j,
                                LanguageTextIn(section, QString::number(i) + QString::number(j + 1), text));
            }
        }
    }

    // Qt's own texts (the standard buttons, the colour and file dialogs) in the same language.
    fw::UseQtTranslations(section == kLanguageTraditional  ? QStringLiteral("zh_TW")
                          : section == kLanguageSimplified ? QStringLiteral("zh_CN")
                                                           : QStringLiteral("en_US"));

    // Toolbar tooltips, each cut at a character boundary to fit its buffer.
    m_szTipStart = fw::CutToBytes(LanguageTextIn(section, "61", "START"), kToolTipBytes);
    m_szTipStop = fw::CutToBytes(LanguageTextIn(section, "62", "STOP"), kToolTipBytes);
    m_szTipSetDevice = fw::CutToBytes(LanguageTextIn(section, "63", "Set Device"), kToolTipBytes);

    // The labels of the graph settings.
    SetDlgItemText(ids::kLabelYScale, LanguageTextIn(section, "51", "Y-Scale"));
    SetDlgItemText(ids::kLabelDataOffset, LanguageTextIn(section, "52", "Data Offset"));
    SetDlgItemText(ids::kLabelReadingSpeed, LanguageTextIn(section, "53", "Reading Speed"));
    SetDlgItemText(ids::kLabelXMax, LanguageTextIn(section, "54", "X-Max"));
    SetDlgItemText(ids::kLabelShiftGraph, LanguageTextIn(section, "55", "Shift Graph"));
}

void CT8100A_APDlg::CheckLanguageFile() {
    // Only a file that is not there is reported; start-up goes on either way. When this start's
    // copy of the installed file failed (a full disk, a folder that cannot be written), reinstalling
    // would not help: the warning says what failed instead.
    if (!LanguageFileMissing())
        return;
    if (m_languageFileCopy.outcome == LanguageFileCopy::Outcome::Failed)
        MessageBox(LanguageFileCopyFailedMessage(m_languageFileCopy), "Error", fw::MsgButtons::Ok,
                   fw::MsgIcon::Error);
    else
        MessageBox(kLanguageFileMissingMessage, "Error", fw::MsgButtons::Ok, fw::MsgIcon::Error);
}
