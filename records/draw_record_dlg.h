// The record plotter: draws a record's readings over a grid.
#pragma once

#include "framework/dialog.h"

class CDrawRecordDlg : public fw::Dialog {
    Q_OBJECT
public:
    explicit CDrawRecordDlg(QWidget* parent = nullptr);
    bool OnInitDialog() override;
};

fw::DialogTemplate DrawRecordTemplate();
