// Language texts: every caption, label, menu item and message is looked up by key in the section of
// the current language of the profile file, with the English text built in as the default.
#pragma once

#include <QString>
#include <cstddef>

// Section names of the three languages.
extern const QString kLanguageEnglish;     // "English(U.S)"
extern const QString kLanguageTraditional; // "Chinese(Traditional)"
extern const QString kLanguageSimplified;  // "Chinese(Simplify)"

// The longest text taken from the language file, in bytes of UTF-8: every text is cut to it, at a
// character boundary, so that a damaged or oversized file cannot make a caption, menu item or
// message of any length.
inline constexpr size_t kLanguageTextBytes = 4095;

// The text of `key` in section g_language of the profile file, or `fallback` when the file, the
// section or the key is missing. At most kLanguageTextBytes bytes. The file is read once and kept
// until it changes on disk, so a lookup costs no file access.
QString LanguageText(const QString& key, const QString& fallback);

// The same lookup in a section given by name.
QString LanguageTextIn(const QString& section, const QString& key, const QString& fallback);

// The language of a system locale: 0x404 Traditional, 0x804 Simplified, anything else English.
QString LanguageForLocale(int localeId);

// The language file the start-up check looks for in the settings folder, whatever the program
// file is called, and the warning shown when it is not there.
extern const QString kLanguageFileName; // "FERRODESK.ini"
extern const QString kLanguageFileMissingMessage;

// True when the language file does not exist in the settings folder. Only a missing file counts:
// a file that exists but cannot be looked at (no access to the folder) gives false.
bool LanguageFileMissing();

// What the start's copy of the installed language file did.
struct LanguageFileCopy {
    enum class Outcome {
        NotNeeded,       // the settings folder has a language file (or cannot be looked at)
        Copied,          // the installed file is now in the settings folder
        NoInstalledFile, // none was found to copy
        Failed,          // one was found, but the copy could not be made
    };
    Outcome outcome = Outcome::NotNeeded;
    QString source;      // the installed file (Copied, Failed)
    QString destination; // the language file the copy was to make (Copied, Failed)
    QString reason;      // the system's reason of a failed copy (Failed)
};

// When the settings folder has no language file, copies the installed one (the first found in the
// program's data folders) there, making the folder if needed, as an installer would have put it
// in place. An existing file is never replaced; when no installed file is found or the copy
// fails, nothing changes and the start-up check warns.
LanguageFileCopy CopyInstalledLanguageFile();

// The start-up check's warning after a failed copy: that the file could not be copied, where to,
// and the system's reason. English, as the warning about a missing file is: it is shown before a
// language is chosen, and its translations are in the very file that could not be copied.
QString LanguageFileCopyFailedMessage(const LanguageFileCopy& copy);
