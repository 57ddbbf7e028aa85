// The places and facts of the platform that the program asks for: the settings folder (which
// stands for the system folder where the language file lives), the profile file's name, the
// program's name and the system locale.
#pragma once

#include <QString>
#include <QStringList>

namespace fw {

// Locale identifiers the program distinguishes.
constexpr int LocaleEnglishUS = 0x409;
constexpr int LocaleChineseTraditional = 0x404;
constexpr int LocaleChineseSimplified = 0x804;

// $FERRODESK_WINDIR, else $XDG_CONFIG_HOME/ferrodesk, else ~/.config/ferrodesk. Not created here.
QString SettingsFolder();

// The folders that installed data files of the program are looked for in, first match first:
// "ferrodesk" below $XDG_DATA_HOME (else ~/.local/share) and below each folder of $XDG_DATA_DIRS
// (else /usr/local/share:/usr/share), then the executable's ../share/ferrodesk, so that a tree
// installed under any prefix finds its own files. Relative entries of the variables are skipped.
QStringList DataFolders();

// The first file called `name` in DataFolders(), or an empty string when there is none.
QString FindDataFile(const QString& name);

// The program's base name ("ferrodesk"), taken from the executable unless set with SetProgramName
// (tests do, so that they read the same profile file as the program).
QString ProgramName();
void SetProgramName(const QString& name);

// The profile file: the program's base name in upper case plus ".ini", in the settings folder.
QString ProfilePath();

// The application name that message boxes without a caption of their own show.
QString ApplicationName();

// The system locale from LC_ALL, LC_MESSAGES or LANG (the first one set): zh_TW gives 0x404,
// zh_CN 0x804, anything else 0x409.
int SystemLocaleId();

} // namespace fw
