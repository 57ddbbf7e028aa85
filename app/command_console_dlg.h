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

    void OnBnClickedQuery();
    void OnBnClickedOutput(); // Write
    void OnBnClickedInput();  // Read
    void OnBnClickedSetTimeout();
    void OnBnClickedExit();
    void OnCbnSelchangeHistory();
    // The send string is full: what was typed or pasted beyond its limit was left out.
    void OnEnMaxtextSend();

    // Strings kept in the history, newest first.
    static constexpr int kHistoryLength = 20;
    // Bytes asked for by one read; longer replies arrive in several reads.

    std::array<ViSession, 8> m_vi{};
    ViStatus m_viStatus = 0;  // status of the last read (Query, Read) or write (Write)
    ViUInt32 m_nRetCount = 0; // bytes received by the last read
    std::string m_szCommand;  // the bytes last sent: the send string and a line feed
    std::string m_szReply;    // the bytes of the last read
    int m_nDeviceCount = 0;
    std::array<QString, 20> m_strDevice{};
    fw::ComboBox m_cbHistory;
    fw::ComboBox m_cbDevice;
    QString m_strReceived;
    QString m_strSend;
    QString m_strTimeout;

private:
    void EnableIoControls(bool enable);
    // The session of the instrument chosen in the device combo, or VI_NULL when none is chosen.
    ViSession SelectedSession() const;
    // Writes the send string and a line feed, byte for byte; the status of the write.
    ViStatus SendCommand(ViSession vi);
    // Reads one whole reply, piece by piece, into m_strReceived: the reply without its trailing
    // white space, or "Couldn't return a value." when the last read failed.
    void ReadReply(ViSession vi);
    void AddToHistory();
};

fw::DialogTemplate AssistantTemplate();
