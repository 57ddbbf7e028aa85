// The scanner dialog: programs and runs scans of the instrument's scanner card.
#pragma once

#include "framework/dialog.h"

class CScanerSetDlg : public fw::Dialog {
    Q_OBJECT
public:
    explicit CScanerSetDlg(QWidget* parent = nullptr);
    bool OnInitDialog() override;
};

fw::DialogTemplate ScannerTemplate();
