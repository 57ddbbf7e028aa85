// The Device Settings dialog: reads an instrument's measurement configuration back and applies a
// new one. The measurement window writes the instruments into it and shares its range-AUTO flags.
#pragma once

#include "framework/dialog.h"
#include "visa/visa.h"

#include <QString>
#include <array>

class CSetDeviceDlg : public fw::Dialog {
    Q_OBJECT
public:
    explicit CSetDeviceDlg(QWidget* parent = nullptr);

    bool OnInitDialog() override;

    // Per instrument index: 1 when its range was last switched to AUTO.
    std::array<unsigned char, 8> m_bRangeAuto{};
    std::array<ViSession, 8> m_vi{};
    std::array<QString, 8> m_strIdn{};
    std::array<QString, 8> m_strResource{};
    int m_nDeviceCount = 0;
};

fw::DialogTemplate DeviceSettingsTemplate();
