// The record viewer: lists the records, shows a record's readings with statistics, searches a
// band and exports CSV.
#pragma once

#include "framework/dialog.h"

class RecordView : public fw::Dialog {
    Q_OBJECT
public:
    explicit RecordView(QWidget* parent = nullptr);
    bool OnInitDialog() override;
};

fw::DialogTemplate RecordViewTemplate();
