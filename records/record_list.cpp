#include "records/record_list.h"

#include "framework/dialog.h"

namespace records {

bool ListableRecord(fw::Dialog& dialog, const recorddb::RecordFileInfo& file) {
    if (!file.exists)
        return false;
    if (file.error) {
        dialog.MessageBox(QString::fromStdString(file.error->message), QString(), fw::MsgButtons::Ok,
                          fw::MsgIcon::Error);
        return false;
    }
    return true;
}

} // namespace records
