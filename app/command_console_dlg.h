// The command console: sends any command to an instrument and shows the reply.
#pragma once

#include "framework/controls.h"
#include "framework/dialog.h"
#include "visa/visa.h"

#include <QString>
#include <array>
#include <string>

class CAssistantDlg : public fw::Dialog {
    Q_OBJECT
public:
    explicit CAssistantDlg(QWidget* parent = nullptr);

    void DoDataExchange(fw::DataExchange& dx) override;
    bool OnInitDialog() override;

    std::array<ViSession, 8> m_vi{};
    ViStatus m_viStatus = 0;
    ViUInt32 m_nRetCount = 0;
    std::string m_szCommand;
    std::string m_szReply;
    int m_nDeviceCount = 0;
    std::array<QString, 20> m_strDevice{};
    fw::ComboBox m_cbHistory;
    fw::ComboBox m_cbDevice;
    QString m_strReceived;
    QString m_strSend;
    QString m_strTimeout;
};

fw::DialogTemplate AssistantTemplate();
