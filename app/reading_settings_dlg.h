// The Reading Settings dialog: single- or multi-device reading, the instruments read side by side,
// their colours, and per reading slot the record the readings are logged into.
#pragma once

#include "framework/controls.h"
#include "framework/dialog.h"
#include "visa/visa.h"

#include <QColor>
#include <QString>
#include <array>
#include <string>

class CSetDrawDlg : public fw::Dialog {
    Q_OBJECT
public:
    explicit CSetDrawDlg(QWidget* parent = nullptr);

    void DoDataExchange(fw::DataExchange& dx) override;
    bool OnInitDialog() override;
    void OnOK() override;

    std::array<int, 10> m_nItemRecord{};
    std::array<int, 4> m_nRecord{};  // per reading slot: record 1 to 10, 0 none
    std::array<int, 4> m_bSave{};    // per reading slot: 1 when its readings are logged
    std::array<QColor, 9> m_crColor{};
    int m_nDeviceCount = 0;
    int m_nMultiCount = 0;
    std::array<ViSession, 9> m_viSelected{};
    std::array<ViSession, 8> m_vi{};
    ViUInt32 m_nRetCount = 0;
    std::string m_szCommand;
    std::string m_szReply;
    int m_bDual = 0;
    std::array<QString, 9> m_strSelResource{};
    std::array<QString, 9> m_strResource{};
    std::array<int, 4> m_nSelIndex{}; // per reading slot: instrument index (multi-device mode)
    std::array<QString, 20> m_strDevice{};
    int m_nSelCount = 0;
    fw::Button m_checkDual;
    fw::ComboBox m_comboRecordMulti;
    fw::ComboBox m_comboRecordSingle;
    fw::Button m_checkSaveMulti;
    fw::Button m_checkSaveSingle;
    fw::Static m_staticColorMulti;
    int m_nMode = -1;
    QString m_strCurDevice;
    fw::ListBox m_listDevice;
    int m_nCurDevice = 0;
};

fw::DialogTemplate ReadingSettingsTemplate();
