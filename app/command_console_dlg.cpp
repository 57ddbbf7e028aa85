// The command console: the user picks an instrument, types any command and sends it as a query
// (write, then read the reply), as a plain write, or reads what the instrument has to say. The
// strings sent are kept in a history; the I/O time-out of the instrument's session can be set.
#include "app/command_console_dlg.h"

#include "core/instrument_query.h"
#include "core/language.h"
#include "framework/data_exchange.h"

#include <QLineEdit>
#include <algorithm>

namespace {

enum : int {
    kDeviceCombo = 1033,
    kSendLabel = 1137,
    kSendEdit = 1088,
    kQueryButton = 1094,
    kWriteButton = 1095,
    kReadButton = 1096,
    kReceivedLabel = 1138,
    kReceivedEdit = 1097,
    kHistoryCombo = 1149,
    kExitButton = 1150,
    kTimeoutEdit = 1230,
    kSetButton = 1159,
};

// True when the text at `i` goes on with a number after a whole number's digits: a decimal point
// or comma ("2.5", "1,5") or an exponent ("1e309", "2E+3").
bool ContinuesNumber(const QString& text, qsizetype i) {
    if (i >= text.size())
        return false;
    if (text[i] == '.' || text[i] == ',')
        return true;
    if (text[i] != 'e' && text[i] != 'E')
        return false;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// A time-out typed into the console, read as the C library reads a leading number: white space,
// a sign and the digits that follow ("2500ms" is 2500); a unit or other text after the digits is
// ignored. False when that number is not a whole number of milliseconds from 1 to the largest
// value the session takes, when the text does not begin with one, or when the digits are only the
// start of another number (a fraction or an exponent follows).
bool ParseTimeout(const QString& text, ViUInt32& value) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    unsigned long long v = 0;
    qsizetype digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        v = v * 10 + static_cast<unsigned>(text[i].unicode() - '0');
        if (v > VI_TMO_INFINITE)
            return false; // beyond the largest time-out, however many digits follow
    }
    if (digits == 0 || negative || v < 1 || ContinuesNumber(text, i))
        return false;
    value = static_cast<ViUInt32>(v);
    return true;
}

} // namespace

fw::DialogTemplate AssistantTemplate() {
    using fw::ControlKind;
    fw::DialogTemplate t;
    t.id = 148;
    t.caption = "Assistant";
    t.cx = 300;
    t.cy = 200;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    auto& c = t.controls;
    c.push_back({kDeviceCombo, ControlKind::ComboList, "", 10, 8, 180, 100, fw::VScroll});
    c.push_back({kExitButton, ControlKind::Button, "Exit", 245, 7, 45, 14});
    c.push_back({kSendLabel, ControlKind::Static, "Send String", 10, 27, 90, 10, fw::NoWrap});
    c.push_back({kSendEdit, ControlKind::Edit, "", 10, 38, 180, 13});
    c.push_back({kQueryButton, ControlKind::Button, "Query", 196, 37, 30, 14});
    c.push_back({kWriteButton, ControlKind::Button, "Output", 228, 37, 30, 14});
    c.push_back({kReadButton, ControlKind::Button, "Input", 260, 37, 30, 14});
    c.push_back(
        {kHistoryCombo, ControlKind::ComboList, "", 10, 54, 180, 120, fw::Sorted | fw::Hidden | fw::VScroll});
    c.push_back({kReceivedLabel, ControlKind::Static, QStringLiteral("String Received\uff1a"), 10, 72, 90, 10,
                 fw::NoWrap});
    c.push_back({kReceivedEdit, ControlKind::Edit, "", 10, 83, 280, 88,
                 fw::Multiline | fw::ReadOnly | fw::VScroll | fw::Border});
    c.push_back({-1, ControlKind::Static, "TimeOut(ms)", 10, 180, 50, 9, fw::NoWrap});
    c.push_back({kTimeoutEdit, ControlKind::Edit, "", 62, 178, 50, 13});
    c.push_back({kSetButton, ControlKind::Button, "Set", 116, 177, 30, 14});
    return t;
}

CAssistantDlg::CAssistantDlg(QWidget* parent) : fw::Dialog(AssistantTemplate(), parent) {
    using fw::Notify;
    Map(Notify::Clicked, kQueryButton, &CAssistantDlg::OnBnClickedQuery);
    Map(Notify::Clicked, kWriteButton, &CAssistantDlg::OnBnClickedOutput);
    Map(Notify::Clicked, kReadButton, &CAssistantDlg::OnBnClickedInput);
    Map(Notify::Clicked, kSetButton, &CAssistantDlg::OnBnClickedSetTimeout);
    Map(Notify::Clicked, kExitButton, &CAssistantDlg::OnBnClickedExit);
    Map(Notify::SelChange, kHistoryCombo, &CAssistantDlg::OnCbnSelchangeHistory);
    Map(Notify::MaxText, kSendEdit, &CAssistantDlg::OnEnMaxtextSend);
}

void CAssistantDlg::DoDataExchange(fw::DataExchange& dx) {
    dx.Control(kHistoryCombo, m_cbHistory);
    dx.Control(kDeviceCombo, m_cbDevice);
    dx.Text(kReceivedEdit, m_strReceived);
    dx.Text(kSendEdit, m_strSend);
    dx.Text(kTimeoutEdit, m_strTimeout);
}

bool CAssistantDlg::OnInitDialog() {
    fw::Dialog::OnInitDialog();
    if (m_nDeviceCount > 0) {
        // Discovery names every instrument, so the combo position is the instrument index.
        const int count = std::min(m_nDeviceCount, static_cast<int>(m_vi.size()));
        for (int n = 0; n < count; ++n)
            if (!m_strDevice[n].isEmpty())
                m_cbDevice.AddString(m_strDevice[n]);
        m_cbDevice.SetCurSel(0);
    } else {
        m_cbDevice.SetWindowText(LanguageText("1000", "No Device Connected"));
    }
    EnableIoControls(m_nDeviceCount > 0);

    SetWindowText(LanguageText("31", "Command Control"));
    SetDlgItemText(kSendLabel, LanguageText("180", "Send String"));
    SetDlgItemText(kReceivedLabel, LanguageText("181", "String Received"));
    SetDlgItemText(kQueryButton, LanguageText("182", "Query"));
    SetDlgItemText(kWriteButton, LanguageText("183", "Write"));
    SetDlgItemText(kReadButton, LanguageText("184", "Read"));
    SetDlgItemText(kExitButton, LanguageText("09", "Exit"));

    // The time-out text stays from the last opening.
    m_strSend = QStringLiteral("*IDN?");
    m_strReceived.clear();
    UpdateData(false);
    return true;
}

void CAssistantDlg::EnableIoControls(bool enable) {
    for (int id : {kSendEdit, kReceivedEdit, kQueryButton, kWriteButton, kReadButton})
        EnableItem(id, enable);
}

ViSession CAssistantDlg::SelectedSession() const {
    const int sel = m_cbDevice.GetCurSel();
    if (sel < 0 || sel >= static_cast<int>(m_vi.size()) || sel >= m_nDeviceCount)
        return VI_NULL;
    return m_vi[sel];
}

ViStatus CAssistantDlg::SendCommand(ViSession vi) {
    // The typed text goes out exactly as typed, whatever its length or its characters: it is
    // never a format.
    m_szCommand = m_strSend.toStdString();
    m_szCommand += '\n';
    return core::WriteBytes(vi, m_szCommand);
}

void CAssistantDlg::ReadReply(ViSession vi) {
    // A read that fills the buffer leaves the rest of the reply for the next read: the reply is
    // read whole, up to the instrument's END.
    static const core::ReplyRules rules{core::ReadMode::WholeReply, false, false, true};
    const core::Reply reply = core::ReadReply(vi, rules);
    m_viStatus = reply.status;
    m_nRetCount = reply.lastCount;
    m_szReply = reply.bytes;
    if (!reply.ok())
        m_strReceived = QStringLiteral("Couldn't return a value.");
    else
        m_strReceived = reply.text;
}

void CAssistantDlg::OnBnClickedQuery() {
    UpdateData(true);
    const ViSession vi = SelectedSession();
    if (vi == VI_NULL)
        return;
    SendCommand(vi);
    ReadReply(vi);
    AddToHistory();
    UpdateData(false);
    SetItemFocus(kSendEdit);
}

void CAssistantDlg::OnBnClickedOutput() {
    UpdateData(true);
    const ViSession vi = SelectedSession();
    if (vi == VI_NULL)
        return;
    m_viStatus = SendCommand(vi);
    if (m_viStatus != VI_SUCCESS)
        m_strReceived = QStringLiteral("FAIL.");
    else
        m_strReceived.clear();
    AddToHistory();
    UpdateData(false);
    SetItemFocus(kSendEdit);
}

void CAssistantDlg::OnBnClickedInput() {
    UpdateData(true);
    const ViSession vi = SelectedSession();
    if (vi == VI_NULL)
        return;
    ReadReply(vi);
    UpdateData(false);
}

void CAssistantDlg::AddToHistory() {
    for (int i = 0; i < m_cbHistory.GetCount(); ++i) {
        if (m_cbHistory.GetLBText(i) == m_strSend) {
            m_cbHistory.DeleteString(i);
            break;
        }
    }
    m_cbHistory.InsertString(0, m_strSend);
    if (m_cbHistory.GetCount() > kHistoryLength)
        m_cbHistory.DeleteString(kHistoryLength);
    m_cbHistory.SetCurSel(0);
    m_cbHistory.ShowWindow(true);
}

void CAssistantDlg::OnCbnSelchangeHistory() {
    const int sel = m_cbHistory.GetCurSel();
    if (sel < 0)
        return;
    m_strSend = m_cbHistory.GetLBText(sel);
    UpdateData(false);
}

void CAssistantDlg::OnBnClickedSetTimeout() {
    UpdateData(true);
    const ViSession vi = SelectedSession();
    if (vi == VI_NULL)
        return;
    // A time-out that is not a whole number of milliseconds would make every later exchange on
    // this shared session time out at once: it is refused and the session keeps its time-out.
    ViUInt32 timeout = 0;
    if (!ParseTimeout(m_strTimeout, timeout)) {
        MessageBox(LanguageText("1060", "The time-out must be a whole number of milliseconds from 1 to %1.")
                       .arg(static_cast<qulonglong>(VI_TMO_INFINITE)),
                   QString(), fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
        return;
    }
    viSetAttribute(vi, VI_ATTR_TMO_VALUE, timeout);
    UpdateData(false);
}

void CAssistantDlg::OnEnMaxtextSend() {
    // Nothing is sent with the message: the user sees what the send string holds before sending.
    const auto* edit = Item<QLineEdit>(kSendEdit);
    MessageBox(LanguageText("1061",
                            "The send string holds at most %1 characters: the text beyond them was left "
                            "out.")
                   .arg(edit ? edit->maxLength() : 0),
               QString(), fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
}

void CAssistantDlg::OnBnClickedExit() {
    OnCancel();
}
