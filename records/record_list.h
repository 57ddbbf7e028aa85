// The rules every record list (the record viewer, the plotter, Multiple Readings and Reading
// Settings) and the logging start share: a record file that exists but cannot be read is named
// with the engine's words, in the dialog's message box with the error icon, the way the readers of
// a record report it, and is not offered as a record of its own; a missing DB working folder is
// reported with the folder that was looked for, and one where no new record can be made (Multiple
// Readings and the logging start) with its name.
#pragma once

#include "database/record_files.h"

#include <QString>
#include <string>

namespace fw {
class Dialog;
}

namespace records {

// True when the file exists and its date and function rows could be read, so that a list may name
// it by them. False for a missing file, and for a file that cannot be read, which is reported in
// `dialog` first. A list that names records leaves a refused file out; a list of slots keeps the
// slot's plain entry (its item stands for the slot that is written), whose use is refused with the
// same words when the record is opened.
bool ListableRecord(fw::Dialog& dialog, const recorddb::RecordFileInfo& file);

// The message of a DB working folder that cannot be entered: "Database working folder not found.",
// then, in the current language, that the program looked for `folder` and does not create it, with
// the folder on a line of its own. Without a folder (the current directory could not be read) the
// first sentence alone.
QString FolderNotFoundMessage(const std::string& folder);

// The message of a DB working folder that this user cannot write into, met when a new record is
// to be made in it: in the current language, that the record folder cannot be written, then the
// folder on a line of its own.
QString FolderNotWritableMessage(const std::string& folder);

} // namespace records
