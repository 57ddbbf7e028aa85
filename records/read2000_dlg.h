// The Multiple Readings dialog: captures a chosen number of readings of one instrument into a record.
#pragma once

#include "framework/dialog.h"
#include "visa/visa.h"

#include <QString>
#include <array>

class CRead2000Dlg : public fw::Dialog {
    Q_OBJECT
public:
    explicit CRead2000Dlg(QWidget* parent = nullptr);
    bool OnInitDialog() override;

    std::array<ViSession, 8> m_vi{};       // session of instrument n, written by discovery
    std::array<QString, 20> m_strDevice{}; // display name of instrument n
    int m_nDeviceCount = 0;
};

fw::DialogTemplate Read2000Template();
