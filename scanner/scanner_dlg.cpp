#include "scanner/scanner_dlg.h"

#include "core/instrument_naming.h"
#include "core/language.h"
#include "core/models.h"
#include "core/number_text.h"
#include "core/reading_reply.h"
#include "framework/clock.h"
#include "framework/data_exchange.h"
#include "framework/grid.h"
#include "framework/numbers.h"
#include "scanner/scan_workbook.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace {

// The dialog's own discovery looks at every USB and GPIB resource and lists the T8100As.
const char kUsbSearch[] = "USB[0-9]::?*INSTR";
const char kGpibSearch[] = "GPIB[0-9]?*INSTR";
constexpr ViUInt32 kScannerTimeoutMs = 30000;

// The reply of a query is read whole, while a read fills its buffer; line feeds go and trailing
// white space is trimmed.
core::QueryRules ScannerQueryRules() {
    core::QueryRules rules;
    rules.mode = core::ReadMode::WholeReply;
    rules.removeLineFeeds = true;
    rules.trimRight = true;
    return rules;
}

// The waits between the poll that sees a scan complete and "fetch?": a second for the card to
// settle, and in a stepped plain run the time the last step may still take.
constexpr int kSettleMs = 1000;

// The overload reading and the readings as wide as it: shown as "OVLD".
constexpr double kOverloadReading = 9.9e37;
// A reading shows at most 13 characters of its "%.8f" text, but never fewer than its integer part.
constexpr int kReadingChars = 13;

const QString kOverloadText = QStringLiteral("OVLD");

// Controls the opening's keyed labels, in the order they are set, with their keys and defaults.
struct KeyedLabel {
    int id;
    const char* key;
    const char* text;
};
const KeyedLabel kKeyedLabels[] = {
    {CScanerSetDlg::kDeviceLabel, "84", "Device List"},
    {CScanerSetDlg::kSettingsGroup, "85", "Settings"},
    {CScanerSetDlg::kChannelLabel, "108", "Channel"},
    {CScanerSetDlg::kFunctionLabel, "86", "Function"},
    {CScanerSetDlg::kTimerLabel, "109", "Timer"},
    {CScanerSetDlg::kScanCountLabel, "110", "Scan count"},
    {CScanerSetDlg::kStartButton, "61", "Start Reading"},
    {CScanerSetDlg::kExitButton, "09", "Exit"},
    {CScanerSetDlg::kAtTimeCheck, "111", "At Time"},
    {CScanerSetDlg::kStopTimeCheck, "112", "Stop Time"},
    {CScanerSetDlg::kIntervalCheck, "113", "PerScan Interval"},
    {CScanerSetDlg::kStopAfterNCheck, "114", "Stop After N scans"},
};

// The R and I fields with their labels and the formula, shown for a current channel.
const int kCurrentFields[] = {CScanerSetDlg::kShuntRLabel,     CScanerSetDlg::kShuntREdit,
                              CScanerSetDlg::kOffsetILabel,    CScanerSetDlg::kOffsetIEdit,
                              CScanerSetDlg::kOffsetUnitLabel, CScanerSetDlg::kFormulaText};

const int kEnabledWithDevice[] = {
    CScanerSetDlg::kSettingsGroup,   CScanerSetDlg::kChannelLabel,   CScanerSetDlg::kFunctionLabel,
    CScanerSetDlg::kTimerLabel,      CScanerSetDlg::kScanCountLabel, CScanerSetDlg::kChannelList,
    CScanerSetDlg::kFunctionList,    CScanerSetDlg::kTimerEdit,      CScanerSetDlg::kScanCountEdit,
    CScanerSetDlg::kStartButton,     CScanerSetDlg::kModeList,       CScanerSetDlg::kAtTimeCheck,
    CScanerSetDlg::kAtTimePicker,    CScanerSetDlg::kIntervalCheck,  CScanerSetDlg::kIntervalPicker,
    CScanerSetDlg::kStopAfterNCheck, CScanerSetDlg::kScanNEdit,      CScanerSetDlg::kScanNSpin};

const int kLockedWhileScanning[] = {
    CScanerSetDlg::kScanCountEdit,   CScanerSetDlg::kStopTimeCheck, CScanerSetDlg::kStopTimePicker,
    CScanerSetDlg::kDeviceList,      CScanerSetDlg::kChannelList,   CScanerSetDlg::kStartButton,
    CScanerSetDlg::kFunctionList,    CScanerSetDlg::kShuntREdit,    CScanerSetDlg::kOffsetIEdit,
    CScanerSetDlg::kTimerEdit,       CScanerSetDlg::kModeList,      CScanerSetDlg::kAtTimeCheck,
    CScanerSetDlg::kAtTimePicker,    CScanerSetDlg::kIntervalCheck, CScanerSetDlg::kIntervalPicker,
    CScanerSetDlg::kStopAfterNCheck, CScanerSetDlg::kScanNEdit};

const int kUnlockedAfterScanning[] = {
    CScanerSetDlg::kDeviceList,      CScanerSetDlg::kChannelList,   CScanerSetDlg::kStartButton,
    CScanerSetDlg::kFunctionList,    CScanerSetDlg::kShuntREdit,    CScanerSetDlg::kOffsetIEdit,
    CScanerSetDlg::kTimerEdit,       CScanerSetDlg::kModeList,      CScanerSetDlg::kAtTimeCheck,
    CScanerSetDlg::kAtTimePicker,    CScanerSetDlg::kIntervalCheck, CScanerSetDlg::kIntervalPicker,
    CScanerSetDlg::kStopAfterNCheck, CScanerSetDlg::kScanNEdit};

bool IsCurrent(int function) {
    return function == CScanerSetDlg::FUNC_DCI || function == CScanerSetDlg::FUNC_ACI;
}

// A text as the Timer field must hold it at a start: a number that is not negative, written with
// digits, at most one point, at most one exponent mark and minus signs, not ending in a point or
// an exponent mark.
bool TimerTextAccepted(const QString& text) {
    if (text.isEmpty() || fw::AtoF(text) < 0)
        return false;
    const QChar last = text.back();
    if (last == '.' || last == 'E' || last == 'e')
        return false;
    int points = 0, marks = 0;
    for (QChar c : text) {
        if (c == '.')
            ++points;
        else if (c == 'E' || c == 'e')
            ++marks;
        else if (!(c >= '0' && c <= '9') && c != '-')
            return false;
    }
    return points <= 1 && marks <= 1;
}

bool DigitsOnly(const QString& text) {
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

// A fetch reply holds at most the readings the scan made, each one a number; an empty place ends
// the readings (the fill stops there).
bool FetchReplyFits(const QString& reply, int made) {
    if (reply.isEmpty())
        return true;
    const QStringList values = reply.split(',');
    if (values.size() > made)
        return false;
    for (const QString& value : values) {
        double number = 0;
        if (!value.isEmpty() && core::LeadingNumber(value.toStdString(), number) != core::ReadingStatus::Ok)
            return false;
    }
    return true;
}

int CeilDiv(int a, int b) {
    return b > 0 ? (a + b - 1) / b : 0;
}

} // namespace

fw::DialogTemplate ScannerTemplate() {
    using K = fw::ControlKind;
    using S = CScanerSetDlg;
    fw::DialogTemplate t;
    t.id = 155;
    t.caption = "Setting Scan";
    t.cx = 351;
    t.cy = 304;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    QStringList channels;
    for (int ch = 1; ch <= 10; ++ch)
        channels << QStringLiteral("CH%1").arg(ch);
    t.controls = {
        {S::kDeviceLabel, K::Static, "Device List", 15, 15, 67, 10},
        // Wider than the names of the instruments need, serial numbers included.
        {S::kDeviceList, K::ListBox, "", 89, 12, 200, 33, fw::VScroll},
        {S::kSettingsGroup, K::GroupBox, "Settings", 15, 46, 323, 112},
        {S::kChannelLabel, K::Static, "Channel", 27, 56, 45, 9, fw::Right},
        {S::kChannelList, K::ComboList, "", 83, 55, 43, 61, fw::VScroll, channels},
        {S::kStartButton, K::Button, "Start Reading", 248, 54, 46, 13},
        {S::kFunctionLabel, K::Static, "Function", 26, 73, 46, 8, fw::Right},
        {S::kFunctionList, K::ComboList, "", 82, 72, 68, 85, fw::VScroll},
        {S::kShuntRLabel, K::Static, "R =", 161, 73, 14, 11, fw::Hidden},
        {S::kShuntREdit, K::Edit, "", 181, 72, 31, 12, fw::Hidden},
        {S::kOffsetILabel, K::Static, "(\u03a9)  , I =", 220, 73, 27, 9, fw::Hidden},
        {S::kOffsetIEdit, K::Edit, "", 254, 72, 29, 12, fw::Hidden},
        {S::kOffsetUnitLabel, K::Static, "(A)  (Offset)", 289, 73, 38, 11, fw::Hidden},
        {S::kFormulaText, K::Static, "DCI , ACI  =  (  Measurement  Voltage  /  R  )  +  Offset ", 84, 88,
         216, 9},
        {S::kScanCountLabel, K::Static, "Scan count", 22, 103, 53, 11, fw::Right},
        {S::kScanCountEdit, K::Edit, "", 85, 101, 38, 12, fw::Number},
        {S::kTimerLabel, K::Static, "Timer", 143, 103, 47, 13, fw::Right},
        {S::kTimerEdit, K::Edit, "", 199, 101, 37, 12},
        {S::kModeList, K::ComboList, "", 244, 101, 53, 48, 0, {"SCAN", "STEP"}},
        {S::kAtTimeCheck, K::CheckBox, "At Time", 34, 120, 43, 15},
        {S::kAtTimePicker, K::DateTimePicker, "", 85, 119, 80, 13},
        {S::kIntervalCheck, K::CheckBox, "PerScan Interval", 189, 119, 67, 14},
        {S::kIntervalPicker, K::DateTimePicker, "HH : mm : ss", 258, 118, 55, 12},
        {S::kStopTimeCheck, K::CheckBox, "Stop Time", 34, 138, 45, 15},
        {S::kStopTimePicker, K::DateTimePicker, "", 85, 139, 80, 12},
        {S::kStopAfterNCheck, K::CheckBox, "Stop After N scans", 189, 138, 75, 14},
        {S::kScanNEdit, K::Edit, "", 269, 138, 44, 12, fw::Number | fw::Right},
        {S::kScanNSpin, K::Spin, "", 317, 135, 10, 19},
        {S::kGrid, K::Grid, "", 15, 170, 329, 110},
        {S::kExportButton, K::Button, "Out_2_Exl", 250, 285, 37, 12},
        {S::kProgressText, K::Static, "", 139, 286, 63, 11, fw::Center},
        {S::kExitButton, K::Button, "Exit", 305, 285, 39, 12},
    };
    return t;
}

CScanerSetDlg::CScanerSetDlg(QWidget* parent) : fw::Dialog(ScannerTemplate(), parent) {
    Map(fw::Notify::SelChange, kDeviceList, &CScanerSetDlg::OnSelchangeDeviceList);
    Map(fw::Notify::SelChange, kChannelList, &CScanerSetDlg::OnSelchangeChannel);
    Map(fw::Notify::SelChange, kFunctionList, &CScanerSetDlg::OnSelchangeFunction);
    Map(fw::Notify::Clicked, kStartButton, &CScanerSetDlg::OnStartScan);
    Map(fw::Notify::Clicked, kExportButton, &CScanerSetDlg::OnExportExcel);
    Map(fw::Notify::Clicked, kIntervalCheck, &CScanerSetDlg::OnPerScanInterval);
    Map(fw::Notify::Clicked, kStopAfterNCheck, &CScanerSetDlg::OnStopAfterN);
    Map(fw::Notify::EditChange, kShuntREdit, &CScanerSetDlg::OnChangeShuntR);
    Map(fw::Notify::EditChange, kOffsetIEdit, &CScanerSetDlg::OnChangeOffsetI);
    Map(fw::Notify::EditChange, kScanCountEdit, &CScanerSetDlg::OnChangeScanCount);
    Map(fw::Notify::EditChange, kTimerEdit, &CScanerSetDlg::OnChangeTimer);
}

CScanerSetDlg::~CScanerSetDlg() {
    CloseSessions();
}

void CScanerSetDlg::DoDataExchange(fw::DataExchange& dx) {
    fw::Dialog::DoDataExchange(dx);
    dx.Control(kScanNSpin, m_spinN);
    dx.Control(kStopAfterNCheck, m_btnStopAfterN);
    dx.Control(kIntervalCheck, m_btnInterval);
    dx.Control(kStopTimeCheck, m_btnStopTime);
    dx.Control(kAtTimeCheck, m_btnAtTime);
    dx.Control(kModeList, m_cboMode);
    dx.Control(kFunctionList, m_cboFunction);
    dx.Control(kChannelList, m_cboChannel);
    dx.Control(kDeviceList, m_lstDevice);
    dx.Text(kTimerEdit, m_fTimer);
    // "-0" is 0: the card is never sent a negative timer.
    if (dx.Saving() && m_fTimer == 0.0f)
        m_fTimer = 0.0f;
    dx.MinMax(m_fTimer, 0.0f, 60.0f);
    dx.Text(kScanCountEdit, m_nScanCount);
    // Scan count is the run's target only in a plain run; an interval or Stop After N run shows
    // its own target there, which may pass 2000.
    if (m_btnInterval.GetCheck() == 0 && m_btnStopAfterN.GetCheck() == 0)
        dx.MinMax(m_nScanCount, 0, 2000);
    dx.Control(kGrid, m_grid);
    dx.Control(kAtTimePicker, m_dtAtTime);
    dx.Control(kStopTimePicker, m_dtStopTime);
    dx.Control(kIntervalPicker, m_dtInterval);
    dx.Text(kScanNEdit, m_nScanN);
    dx.MinMax(m_nScanN, 1, 200);
    dx.Text(kOffsetIEdit, m_strOffsetI);
    dx.Text(kShuntREdit, m_strShuntR);
}

// ---- Opening and closing ---------------------------------------------------------------------

bool CScanerSetDlg::OnInitDialog() {
    fw::Dialog::OnInitDialog();
    m_nDeviceCount = 0;
    Discover();

    m_strScpi = {"NONE", "VOLT:DC", "VOLT:AC", "VOLT:DC", "VOLT:AC", "FREQ", "RES", "FRES"};
    m_strFunctionName = {"None", "DCV", "ACV", "DCI", "ACI", "Freq", "2W", "4W"};
    if (m_cboFunction.GetCount() == 0)
        for (const QString& name : m_strFunctionName)
            m_cboFunction.AddString(name);

    if (m_nDeviceCount > 0) {
        m_lstDevice.SetCurSel(0);
        m_cboMode.SetCurSel(0);
        m_nSelDevice = 0;
        EnableScanControls(true);
        OnSelchangeDeviceList();
        m_fTimer = 0.5f;
        m_nScanCount = m_nChannels;
        m_nAtTimePending = 1;
        m_nGridRow = 1;
        m_nScanN = 1;
        m_nBurstCount = 1;
        UpdateData(false);
    } else {
        EnableScanControls(false);
        // The list says why it is empty.
        m_lstDevice.AddString(LanguageText(QStringLiteral("1000"), QStringLiteral("No Device Connected")));
        EnableItem(kDeviceList, false);
    }

    EnableItem(kExportButton, false);
    m_dShuntR.fill(1.0);
    SetWindowText(LanguageText(QStringLiteral("03"), QStringLiteral("Setting Scan")));
    for (const KeyedLabel& label : kKeyedLabels)
        SetDlgItemText(label.id,
                       LanguageText(QString::fromLatin1(label.key), QString::fromLatin1(label.text)));
    InitDatePickers();
    EnableItem(kStopTimeCheck, false);
    EnableItem(kStopTimePicker, false);
    ShowItem(kFormulaText, false);
    m_spinN.SetRange(1, 200);
    m_nHeaderState = 1;
    m_strDoneProgress.clear();
    return true;
}

void CScanerSetDlg::InitDatePickers() {
    const fw::LocalTime now = fw::LocalNow();
    for (fw::DateTimePicker* picker : {&m_dtAtTime, &m_dtStopTime}) {
        picker->SetHour(now.hour);
        picker->SetMinute(now.minute);
        picker->SetSecond(now.second);
        picker->SetYear(now.year);
        picker->SetMonth(now.month);
        picker->SetDay(now.day);
        picker->SetCustomFormat(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    }
    m_dtInterval.SetHour(0);
    m_dtInterval.SetMinute(0);
    m_dtInterval.SetSecond(10);
}

void CScanerSetDlg::Discover() {
    CloseSessions();
    m_nRawIndex.clear();
    m_viDefaultRM = {VI_NULL, VI_NULL};
    viOpenDefaultRM(&m_viDefaultRM[0]);
    viOpenDefaultRM(&m_viDefaultRM[1]);

    // Every resource of the two searches, USB first, each in the order the library returns them.
    struct Found {
        std::string descriptor;
        int manager;
    };
    std::vector<Found> found;
    const char* const searches[2] = {kUsbSearch, kGpibSearch};
    for (int r = 0; r < 2; ++r) {
        std::array<ViChar, VI_FIND_BUFLEN + 1> descriptor{};
        m_findList[r] = VI_NULL;
        m_nFound[r] = 0;
        if (viFindRsrc(m_viDefaultRM[r], searches[r], &m_findList[r], &m_nFound[r], descriptor.data()) <
            VI_SUCCESS) {
            m_nFound[r] = 0;
            continue;
        }
        for (ViUInt32 k = 0; k < m_nFound[r]; ++k) {
            if (k > 0) {
                descriptor.fill(0);
                if (viFindNext(m_findList[r], descriptor.data()) < VI_SUCCESS)
                    break;
            }
            found.push_back({descriptor.data(), r});
        }
        viClose(m_findList[r]);
        m_findList[r] = VI_NULL;
    }

    // A session for every resource, listed or not; each stays open until the dialog closes.
    for (const Found& f : found) {
        m_szDescriptor = f.descriptor;
        ViSession vi = VI_NULL;
        if (viOpen(m_viDefaultRM[f.manager], m_szDescriptor.c_str(), VI_NO_LOCK, 0, &vi) < VI_SUCCESS)
            vi = VI_NULL;
        if (vi != VI_NULL)
            viSetAttribute(vi, VI_ATTR_TMO_VALUE, kScannerTimeoutMs);
        m_vi.push_back(vi);
        const int i = static_cast<int>(m_vi.size()) - 1;
        QueryInstrument(i, QStringLiteral("L0\n"));
        const core::Reply idn = QueryInstrument(i, QStringLiteral("*IDN?\n"));
        if (models::Matches(models::Rule::ScannerHost, idn.text)) {
            m_lstDevice.AddString(DescribeInstrument(idn.text, QString::fromStdString(m_szDescriptor)));
            m_nRawIndex.push_back(i);
            ++m_nDeviceCount;
        }
    }
}

// Closes exactly what the discovery opened: its sessions, then both resource managers.
void CScanerSetDlg::CloseSessions() {
    for (ViSession vi : m_vi)
        if (vi != VI_NULL)
            viClose(vi);
    m_vi.clear();
    for (ViSession& rm : m_viDefaultRM) {
        if (rm != VI_NULL)
            viClose(rm);
        rm = VI_NULL;
    }
}

void CScanerSetDlg::OnOK() {}

void CScanerSetDlg::OnCancel() {
    CloseSessions();
    EndDialog(fw::IdCancel);
}

void CScanerSetDlg::OnDestroy() {
    // The window may go without Exit (its owner closing): the sessions go with it.
    CloseSessions();
}

// ---- Instrument link ---------------------------------------------------------------------------

core::Reply CScanerSetDlg::QueryInstrument(int device, const QString& command) {
    static const core::QueryRules rules = ScannerQueryRules();
    // The discovery addresses sessions directly; every other exchange a listed instrument.
    if (!command.contains(QLatin1String("L0")) && !command.contains(QLatin1String("*IDN?")))
        device = device >= 0 && device < static_cast<int>(m_nRawIndex.size()) ? m_nRawIndex[device] : -1;
    const ViSession vi = device >= 0 && device < static_cast<int>(m_vi.size()) ? m_vi[device] : VI_NULL;
    core::Reply reply = core::QueryInstrument(vi, command, rules);
    m_szCommand = reply.command;
    m_szReply = reply.bytes;
    m_retCount = reply.lastCount;
    return reply;
}

int CScanerSetDlg::FunctionIndexFromReply(const QString& reply) const {
    QString text = reply;
    text.remove('"');
    text.remove('\n');
    if (text == QLatin1String("VOLT") || text == QLatin1String("CURR"))
        text += QLatin1String(":DC");
    for (int i = 0; i < kFunctionCount; ++i)
        if (text == m_strScpi[i])
            return i;
    return FUNC_NONE;
}

void CScanerSetDlg::OnSelchangeDeviceList() {
    const int selected = m_lstDevice.GetCurSel();
    if (selected < 0 || selected >= m_nDeviceCount)
        return;
    m_nSelDevice = selected;
    const QString state = QueryInstrument(m_nSelDevice, QStringLiteral("Rout:state?\n")).text;
    if (state.startsWith('1')) {
        m_nChannels = 10;
    } else if (state.startsWith('2')) {
        m_nChannels = 20;
    } else {
        EnableScanControls(false);
        return;
    }
    m_cboChannel.ResetContent();
    EnableScanControls(true);
    for (int ch = 1; ch <= m_nChannels; ++ch) {
        m_cboChannel.AddString(QStringLiteral("CH%1").arg(ch));
        const core::Reply reply = QueryInstrument(m_nSelDevice, fw::Format("Rout:scan:func? %d\n", ch));
        m_nFunction[ch - 1] = FunctionIndexFromReply(reply.text);
        m_dOffset[ch - 1] = 0.0;
        m_dShuntR[ch - 1] = 0.0;
    }
    m_strShuntR = QStringLiteral("0");
    m_strOffsetI = QStringLiteral("0");
    m_cboChannel.SetCurSel(0);
    m_cboFunction.SetCurSel(m_nFunction[0]);
}

void CScanerSetDlg::EnableScanControls(bool enable) {
    for (int id : kEnabledWithDevice)
        EnableItem(id, enable);
}

// ---- Channel table -----------------------------------------------------------------------------

void CScanerSetDlg::ShowCurrentFields(bool show) {
    for (int id : kCurrentFields)
        ShowItem(id, show);
}

void CScanerSetDlg::OnSelchangeChannel() {
    const int ch = m_cboChannel.GetCurSel();
    if (ch < 0 || ch >= m_nChannels)
        return;
    const int half = m_nChannels / 2;
    // Only the lower half takes four-wire resistance; an upper channel is a four-wire sense pair.
    if (ch >= half && m_cboFunction.GetCount() == kFunctionCount)
        m_cboFunction.DeleteString(FUNC_4W);
    if (ch < half && m_cboFunction.GetCount() == kFunctionCount - 1)
        m_cboFunction.AddString(m_strFunctionName[FUNC_4W]);
    EnableItem(kFunctionList, !(ch >= half && m_nFunction[ch - half] == FUNC_4W));
    m_cboFunction.SetCurSel(m_nFunction[ch]);

    if (IsCurrent(m_nFunction[ch])) {
        ShowCurrentFields(true);
        // Setting a field's text runs its change handler, which stores the value for the channel.
        m_strShuntR = TrimmedFixedText(m_dShuntR[ch]);
        SetDlgItemText(kShuntREdit, m_strShuntR);
        OnChangeShuntR();
        m_strOffsetI = TrimmedFixedText(m_dOffset[ch]);
        SetDlgItemText(kOffsetIEdit, m_strOffsetI);
        OnChangeOffsetI();
    } else {
        ShowCurrentFields(false);
        m_strShuntR = QStringLiteral("0");
        m_strOffsetI = QStringLiteral("0");
    }
}

void CScanerSetDlg::OnSelchangeFunction() {
    const int ch = m_cboChannel.GetCurSel();
    const int function = m_cboFunction.GetCurSel();
    if (ch < 0 || ch >= m_nChannels || function < 0 || function >= kFunctionCount)
        return;
    m_nFunction[ch] = function;
    if (IsCurrent(function)) {
        OnSelchangeChannel();
        ShowCurrentFields(true);
    } else {
        ShowCurrentFields(false);
    }
}

void CScanerSetDlg::OnChangeCurrentField(int editId, QString& text, std::array<double, kMaxChannels>& values,
                                         const char* message, bool singlePrecision) {
    UpdateData(true);
    // The leading number of the text; a number too large for a double is refused like a wrong
    // character, so that every value the field takes is finite.
    double number = 0;
    const bool finite = core::LeadingNumber(text.toStdString(), number) != core::ReadingStatus::NotFinite;
    double rewritten = singlePrecision ? static_cast<double>(static_cast<float>(number)) : number;
    if (!std::isfinite(rewritten))
        rewritten = 0;
    OffsetTextCheck check = CheckOffsetText(text);
    if (check == OffsetTextCheck::Ok && !finite)
        check = OffsetTextCheck::BadCharacter;
    if (check != OffsetTextCheck::Ok) {
        MessageBox(QString::fromLatin1(message),
                   check == OffsetTextCheck::Repeated ? QStringLiteral(".") : QString(), fw::MsgButtons::Ok);
        // The replacement passes the check: it is taken as it stands, without another round.
        SetDlgItemText(editId, fw::Format("%.2f", rewritten));
        UpdateData(true);
    }
    const int ch = m_cboChannel.GetCurSel();
    double value = 0; // no number at the front stores 0
    core::LeadingNumber(text.toStdString(), value);
    if (ch >= 0 && ch < kMaxChannels)
        values[ch] = value + 0.0; // -0 is 0
    UpdateData(false);
}

void CScanerSetDlg::OnChangeShuntR() {
    OnChangeCurrentField(kShuntREdit, m_strShuntR, m_dShuntR, "The value of \"R\" is error.", false);
}

void CScanerSetDlg::OnChangeOffsetI() {
    OnChangeCurrentField(kOffsetIEdit, m_strOffsetI, m_dOffset, "The value of \"I\" is error.", true);
}

void CScanerSetDlg::OnChangeTimer() {
    // A number being typed is left alone until it can be one.
    const QString text = GetDlgItemText(kTimerEdit);
    if (!text.isEmpty()) {
        const QChar last = text.back();
        if (last == '.' || last == 'E' || last == 'e' || last == '-')
            return;
    }
    UpdateData(true);
    UpdateData(false);
}

void CScanerSetDlg::OnChangeScanCount() {
    UpdateData(true);
    UpdateData(false);
}

void CScanerSetDlg::OnPerScanInterval() {
    if (IsDlgButtonChecked(kIntervalCheck)) {
        EnableItem(kScanCountEdit, false);
        if (!IsDlgButtonChecked(kStopAfterNCheck)) {
            EnableItem(kStopTimeCheck, true);
            EnableItem(kStopTimePicker, true);
        }
    } else {
        EnableItem(kScanCountEdit, true);
        EnableItem(kStopTimeCheck, false);
        EnableItem(kStopTimePicker, false);
        CheckDlgButton(kStopTimeCheck, 0);
        if (IsDlgButtonChecked(kStopAfterNCheck))
            EnableItem(kScanCountEdit, false);
        m_nAtTimePending = 1;
        m_nGridRow = 1;
        m_nBurstCount = 1;
        KillTimer(TIMER_SCAN_INTERVAL);
    }
}

void CScanerSetDlg::OnStopAfterN() {
    if (IsDlgButtonChecked(kStopAfterNCheck)) {
        CheckDlgButton(kStopTimeCheck, 0);
        EnableItem(kStopTimePicker, false);
        EnableItem(kStopTimeCheck, false);
        EnableItem(kScanCountEdit, false);
    } else if (IsDlgButtonChecked(kIntervalCheck)) {
        EnableItem(kStopTimePicker, true);
        EnableItem(kStopTimeCheck, true);
        EnableItem(kScanCountEdit, false);
    } else {
        EnableItem(kScanCountEdit, true);
    }
    m_nBurstCount = 1;
}

void CScanerSetDlg::DisableScanControls() {
    for (int id : kLockedWhileScanning)
        EnableItem(id, false);
}

void CScanerSetDlg::RestoreScanControls() {
    if (!IsDlgButtonChecked(kStopAfterNCheck)) {
        if (IsDlgButtonChecked(kIntervalCheck)) {
            EnableItem(kStopTimeCheck, true);
            EnableItem(kStopTimePicker, true);
        } else {
            EnableItem(kScanCountEdit, true);
        }
    }
    m_nAtTimePending = 1;
    for (int id : kUnlockedAfterScanning)
        EnableItem(id, true);
}

// ---- Scan run ----------------------------------------------------------------------------------

namespace {

// Seconds from now to the time a picker shows, both as local calendar times.
double SecondsTo(const fw::DateTimePicker& picker) {
    const qint64 now = fw::LocalToSeconds(fw::LocalNow());
    const qint64 then = fw::LocalToSeconds(picker.GetYear(), picker.GetMonth(), picker.GetDay(),
                                           picker.GetHour(), picker.GetMinute(), picker.GetSecond());
    return static_cast<double>(then - now);
}

} // namespace

double CScanerSetDlg::SecondsToAtTime() {
    UpdateData(false);
    fw::PumpMessages();
    return SecondsTo(m_dtAtTime);
}

double CScanerSetDlg::SecondsToStopTime() {
    UpdateData(false);
    fw::PumpMessages();
    return SecondsTo(m_dtStopTime);
}

int CScanerSetDlg::RunTarget() const {
    if (IsDlgButtonChecked(kIntervalCheck))
        return m_nReadingsPerScan;
    if (IsDlgButtonChecked(kStopAfterNCheck))
        return m_nScanN * m_nReadingsPerScan;
    return m_nScanCount;
}

void CScanerSetDlg::OnStartScan() {
    // A pass waiting for its interval gives way to the user's start.
    KillTimer(TIMER_SCAN_INTERVAL);
    StartScan(false);
}

void CScanerSetDlg::EndRun() {
    KillTimer(TIMER_SCAN_POLL);
    KillTimer(TIMER_AT_TIME);
    KillTimer(TIMER_SCAN_INTERVAL);
    m_nGridRow = 1;
    m_nBurstCount = 1;
    RestoreScanControls();
}

void CScanerSetDlg::StartScan(bool furtherPass) {
    // The stop-time check dispatches waiting events; a click on Start among them waits its turn.
    if (m_bStarting)
        return;
    m_bStarting = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_bStarting};

    // A refusal of a further pass ends the interval run; a refused first start changes nothing.
    auto refuse = [&] {
        if (furtherPass)
            EndRun();
    };

    if (IsDlgButtonChecked(kStopTimeCheck)) {
        const double left = SecondsToStopTime();
        if (!IsCreated())
            return;
        if (left < 0) {
            KillTimer(TIMER_SCAN_INTERVAL);
            m_nAtTimePending = 1;
            m_nGridRow = 1;
            RestoreScanControls();
            return;
        }
    }
    if (!TimerTextAccepted(GetDlgItemText(kTimerEdit))) {
        MessageBox(QStringLiteral("The value of \"Timer\" is error ! Please re-enter."), QString(),
                   fw::MsgButtons::Ok, fw::MsgIcon::Error);
        refuse();
        return;
    }
    const QString nText = GetDlgItemText(kScanNEdit);
    if (!DigitsOnly(nText)) {
        MessageBox(QStringLiteral("The value of \"N Scan\" is error ! Please re-enter."), QString(),
                   fw::MsgButtons::Ok, fw::MsgIcon::Error);
        refuse();
        return;
    }
    // Timer and Scan count out of range are refused below; N at once (the exchange has said why).
    UpdateData(true);
    const int n = fw::AtoI(nText);
    if (n < 1 || n > 200) {
        refuse();
        return;
    }
    if (m_grid.GetRows() > kGridRowLimit) {
        refuse();
        return;
    }
    const int shown = m_cboFunction.GetCurSel();
    if (IsCurrent(shown) && fw::AtoF(m_strShuntR) == 0.0) {
        MessageBox(QStringLiteral("The value of \"R\" can't equal to 0 ! Please re-enter."), QString(),
                   fw::MsgButtons::Ok, fw::MsgIcon::Error);
        refuse();
        return;
    }

    DisableScanControls();
    // A current channel without a shunt is measured as the voltage it is.
    for (int i = 0; i < m_nChannels; ++i) {
        if (m_nFunction[i] == FUNC_DCI && m_dShuntR[i] == 0.0)
            m_nFunction[i] = FUNC_DCV;
        else if (m_nFunction[i] == FUNC_ACI && m_dShuntR[i] == 0.0)
            m_nFunction[i] = FUNC_ACV;
    }

    const int half = m_nChannels / 2;
    m_nReadingsPerScan = m_nChannels;
    for (int i = 0; i < m_nChannels; ++i) {
        const QString& scpi = m_strScpi[m_nFunction[i]];
        if (i < half && (scpi == QLatin1String("FRES") || scpi == QLatin1String("NONE")))
            --m_nReadingsPerScan;
        else if (i >= half && scpi == QLatin1String("NONE") &&
                 m_strScpi[m_nFunction[i - half]] != QLatin1String("FRES"))
            --m_nReadingsPerScan;
    }
    // Without a channel to read the card would never reach its count.
    if (m_nReadingsPerScan <= 0) {
        EndRun();
        return;
    }

    m_tIntervalRef = fw::CurrentTime();
    if (IsDlgButtonChecked(kIntervalCheck))
        m_dInterval = m_dtInterval.GetHour() * 3600.0 + m_dtInterval.GetMinute() * 60.0 +
                      m_dtInterval.GetSecond() - 1.0;

    if (IsDlgButtonChecked(kAtTimeCheck) && m_nAtTimePending > 0) {
        SetTimer(TIMER_AT_TIME, 200);
        return;
    }
    if (!RunChecksPass()) {
        EndRun();
        return;
    }
    ProgramAndStartRun();
}

bool CScanerSetDlg::RunChecksPass() {
    const bool plain = !IsDlgButtonChecked(kIntervalCheck) && !IsDlgButtonChecked(kStopAfterNCheck);
    if (plain && (m_nScanCount < 0 || m_nScanCount > 2000))
        return false;
    return m_fTimer >= 0.0f && m_fTimer <= 60.0f;
}

void CScanerSetDlg::ProgramAndStartRun() {
    const int half = m_nChannels / 2;
    m_nActiveCount = 0;
    for (int i = 0; i < m_nChannels; ++i) {
        // The sense pair of a four-wire channel is left as it is.
        if (i >= half && m_nFunction[i - half] == FUNC_4W)
            continue;
        const std::string scpi = m_strScpi[m_nFunction[i]].toStdString();
        QueryInstrument(m_nSelDevice, fw::Format("rout:scan:func %d,\"%s\"\n", i + 1, scpi.c_str()));
        if (m_nFunction[i] != FUNC_NONE) {
            ++m_nActiveCount;
            m_nActiveChannel[m_nActiveCount] = i;
        }
    }
    QueryInstrument(m_nSelDevice, fw::Format("Rout:scan:count %d\n", RunTarget()));
    QueryInstrument(m_nSelDevice, fw::Format("Rout:scan:timer %f\n", static_cast<double>(m_fTimer)));
    m_tScanStart = fw::CurrentTime();
    if (m_cboMode.GetCurSel() == 0)
        QueryInstrument(m_nSelDevice, QStringLiteral("route:scan\n"));
    else
        QueryInstrument(m_nSelDevice, QStringLiteral("route:scan:step\n"));
    EnableItem(kExportButton, false);
    UpdateData(false);
    SetTimer(TIMER_SCAN_POLL, 500);
}

void CScanerSetDlg::OnTimer(int id) {
    switch (id) {
    case TIMER_SCAN_POLL:
        OnPollTimer();
        break;
    case TIMER_AT_TIME:
        OnAtTimeTimer();
        break;
    case TIMER_SCAN_INTERVAL:
        OnIntervalTimer();
        break;
    default:
        break;
    }
}

void CScanerSetDlg::FailRun() {
    EndRun();
    // The progress text goes back to the last pass that filled the grid.
    SetDlgItemText(kProgressText, m_strDoneProgress);
    UpdateData(false);
    MessageBox(LanguageText(QStringLiteral("1001"), QStringLiteral("Check Device Connection")), QString(),
               fw::MsgButtons::Ok, fw::MsgIcon::Error);
}

void CScanerSetDlg::OnPollTimer() {
    const core::Reply state = QueryInstrument(m_nSelDevice, QStringLiteral("Rout:scan:state?\n"));
    // The card no longer answers, or answers with no count: the run is over.
    double count = 0;
    if (!state.ok() || core::LeadingNumber(state.text.toStdString(), count) != core::ReadingStatus::Ok) {
        FailRun();
        return;
    }
    // The count truncated; one no int holds can never be the target.
    const int taken = std::fabs(count) < 2e9 ? static_cast<int>(count) : -1;
    const bool interval = IsDlgButtonChecked(kIntervalCheck);
    const bool stopAfterN = IsDlgButtonChecked(kStopAfterNCheck);
    const int target = RunTarget();
    SetDlgItemText(kProgressText, fw::Format("%d/%d", taken, target));
    if (stopAfterN)
        m_nScanCount = m_nScanN * m_nReadingsPerScan;
    if (interval)
        m_tIntervalRef = fw::CurrentTime();

    if (taken == target) {
        KillTimer(TIMER_SCAN_POLL);
        fw::Wait(kSettleMs);
        if (!IsCreated())
            return;
        if (!interval && !stopAfterN && m_cboMode.GetCurSel() == 1) {
            // A stepped run: the last step may take up to a timer period.
            const double timer = m_fTimer;
            int more = 0;
            if (timer >= 1.0 && timer <= 3.0)
                more = static_cast<int>((timer - 1.0) * 1000) + 300;
            else if (timer > 3.0 && timer <= 10.0)
                more = static_cast<int>(timer * 1000);
            if (more > 0) {
                fw::Wait(more);
                if (!IsCreated())
                    return;
            }
        }
        const core::Reply readings = QueryInstrument(m_nSelDevice, QStringLiteral("fetch?\n"));
        // Readings that did not come, or a reply that is not the readings of this scan, end the
        // run; the grid keeps the last good pass.
        if (!readings.ok() || !FetchReplyFits(readings.text, target)) {
            FailRun();
            return;
        }
        SaveChannelFunctions();
        FillResultGrid(readings.text);
        m_strDoneProgress = GetDlgItemText(kProgressText);

        if (interval) {
            if (IsDlgButtonChecked(kStopTimeCheck)) {
                const double left = SecondsToStopTime();
                if (!IsCreated())
                    return;
                if (left < 0) {
                    KillTimer(TIMER_SCAN_INTERVAL);
                    m_nAtTimePending = 1;
                    m_nGridRow = 1;
                    RestoreScanControls();
                } else {
                    SetTimer(TIMER_SCAN_INTERVAL, 200);
                }
            } else if (stopAfterN) {
                if (m_nBurstCount < m_nScanN) {
                    SetTimer(TIMER_SCAN_INTERVAL, 200);
                } else {
                    m_nBurstCount = 1;
                    KillTimer(TIMER_SCAN_INTERVAL);
                    m_nGridRow = 1;
                    RestoreScanControls();
                }
            } else {
                SetTimer(TIMER_SCAN_INTERVAL, 200);
                RestoreScanControls();
            }
        } else {
            RestoreScanControls();
        }
    }
    UpdateData(false);
}

void CScanerSetDlg::OnAtTimeTimer() {
    const double left = SecondsToAtTime();
    if (!IsCreated() || left >= 0)
        return;
    m_tIntervalRef = fw::CurrentTime();
    KillTimer(TIMER_AT_TIME);
    if (!RunChecksPass()) {
        EndRun();
        return;
    }
    ProgramAndStartRun();
}

void CScanerSetDlg::OnIntervalTimer() {
    // No pass starts while another is waited for or running.
    if (HasTimer(TIMER_SCAN_POLL) || HasTimer(TIMER_AT_TIME) || m_bStarting)
        return;
    const qint64 elapsed = fw::CurrentTime() - m_tIntervalRef;
    if (static_cast<double>(elapsed) > m_dInterval) {
        ++m_nBurstCount;
        m_nAtTimePending = -1;
        KillTimer(TIMER_SCAN_INTERVAL);
        StartScan(true);
    }
}

// ---- Result grid -------------------------------------------------------------------------------

void CScanerSetDlg::SaveChannelFunctions() {
    for (int i = 0; i < kMaxChannels; ++i) {
        if (m_nGridFunction[i] != m_nFunction[i]) {
            m_nGridFunction[i] = m_nFunction[i];
            m_nHeaderState = -1;
        }
    }
}

void CScanerSetDlg::WriteHeading() {
    m_grid.SetRow(0);
    m_grid.SetColWidth(0, 600);
    m_grid.SetCol(1);
    m_grid.SetColWidth(1, 1600);
    m_grid.SetText(QStringLiteral("Time"));
    for (int k = 1; k <= m_nActiveCount; ++k) {
        const int channel = m_nActiveChannel[k];
        m_grid.SetCol(k + 1);
        m_grid.SetColWidth(k + 1, 1580);
        m_grid.SetText(
            QStringLiteral("CH%1(%2)").arg(channel + 1).arg(m_strFunctionName[m_nFunction[channel]]));
        m_grid.SetCellAlignment(fw::GridAlignCenterCenter);
    }
}

void CScanerSetDlg::FillResultGrid(QString reply) {
    m_grid.SetCols(m_nActiveCount + 2);
    const fw::LocalTime start = fw::LocalTimeOf(m_tScanStart);
    const QString time = fw::Format("%d:%d:%d", start.hour, start.minute, start.second);
    const bool interval = IsDlgButtonChecked(kIntervalCheck);
    const bool stopAfterN = IsDlgButtonChecked(kStopAfterNCheck);

    if (m_nHeaderState < 0)
        m_nGridRow = 1;
    // Only the passes of one interval run stay together; every other fill starts on a grid
    // without data rows, so that no reading of an earlier run stays under a new one.
    if (interval && m_nGridRow > 1) {
        m_grid.SetRows(m_nGridRow);
    } else {
        m_nGridRow = 1;
        m_grid.SetRows(1);
        WriteHeading();
    }

    const int perRow = std::max(m_nActiveCount, 1);
    int rows = 0;
    if (interval)
        rows = m_nGridRow + CeilDiv(m_nReadingsPerScan, perRow);
    else if (stopAfterN)
        rows = CeilDiv(m_nScanN * m_nReadingsPerScan, perRow) + 1;
    else
        rows = CeilDiv(m_nScanCount, perRow) + 1;
    m_grid.SetRows(rows);

    int begun = 0;
    if (!reply.isEmpty() && m_nActiveCount > 0) {
        reply += ',';
        bool more = true;
        for (int r = 1; more; ++r) {
            const int row = m_nGridRow + r - 1;
            if (row >= m_grid.GetRows())
                m_grid.SetRows(row + 1);
            ++begun;
            m_grid.SetRow(row);
            m_grid.SetCol(0);
            m_grid.SetText(QString::number(row));
            m_grid.SetCol(1);
            m_grid.SetText(time);
            for (int k = 0; k < m_nActiveCount; ++k) {
                const int ch = m_nActiveChannel[k + 1];
                const qsizetype p = reply.indexOf(',');
                if (p <= 0) {
                    more = false;
                    break;
                }
                const QString value = reply.left(p);
                const double number = fw::AtoF(value);
                QString text =
                    std::fabs(number) >= kOverloadReading ? kOverloadText : fw::Format("%.8f", number);
                m_grid.SetCol(k + 2);
                m_grid.SetCellAlignment(fw::GridAlignLeftTop);
                if (text != kOverloadText) {
                    const QString heading = m_grid.GetTextMatrix(0, k + 2);
                    if ((heading.indexOf(QLatin1String("DCI")) > 0 ||
                         heading.indexOf(QLatin1String("ACI")) > 0) &&
                        m_dShuntR[ch] != 0.0)
                        text = fw::Format("%.8f", fw::AtoF(text) / m_dShuntR[ch] + m_dOffset[ch]);
                    // The cut keeps a large number's integer part whole.
                    text = text.left(std::max<qsizetype>(kReadingChars, text.indexOf('.')));
                }
                m_grid.SetText(text);
                reply.remove(0, p + 1);
            }
            if (more)
                more = reply.indexOf(',') > 0;
        }
    }
    if (interval && m_grid.GetRows() > 1)
        m_nGridRow += begun;

    m_nHeaderState = 1;
    EnableItem(kExportButton, true);
    UpdateData(false);
}

// ---- Spreadsheet export ------------------------------------------------------------------------

QString CScanerSetDlg::WriteWorkbook(const QString& folder, QString& failedPath) {
    // The grid from its Time column on; the row numbers stay behind.
    std::vector<QStringList> table;
    const int rows = m_grid.GetRows();
    const int cols = m_grid.GetCols();
    table.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c = 1; c < cols; ++c)
            row << m_grid.GetTextMatrix(r, c);
        table.push_back(row);
    }
    const fw::LocalTime now = fw::LocalNow();
    return scanner::WriteNewScanWorkbook(folder, table, now.year, now.month, now.day, now.hour, now.minute,
                                         now.second, failedPath);
}

void CScanerSetDlg::OnExportExcel() {
    fw::WaitCursor wait;
    QString folder = m_strExportFolder;
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QDir().mkpath(folder);
    }
    QString failedPath;
    const QString written = WriteWorkbook(folder, failedPath);
    if (written.isEmpty()) {
        MessageBox(LanguageText(QStringLiteral("1040"),
                                QStringLiteral("The spreadsheet file could not be written:")) +
                       QStringLiteral("\n") + failedPath,
                   QString(), fw::MsgButtons::Ok, fw::MsgIcon::Error);
        return;
    }
    fw::Ui().OpenUrl(QUrl::fromLocalFile(written).toString());
    EnableItem(kExportButton, false);
}
