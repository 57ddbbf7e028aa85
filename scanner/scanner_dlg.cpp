// The scanner dialog: its controls, opening and closing, the discovery of its instruments, the
// query routine, the card's read-back and the channel table. The run is in scanner_run.cpp, the
// grid and its export in scanner_results.cpp.
#include "scanner/scanner_dlg.h"

#include "core/instrument_naming.h"
#include "core/instrument_search.h"
#include "core/language.h"
#include "core/models.h"
#include "core/number_text.h"
#include "core/reading_reply.h"
#include "framework/clock.h"
#include "framework/data_exchange.h"
#include "framework/numbers.h"

#include <cmath>

using scanner::AtTimeState;
using scanner::RunPhase;

namespace {

// The dialog's own discovery looks at every USB and GPIB resource, whatever its ids, with a 30 s
// time-out, and lists the T8100As (only they carry a scanner card).
constexpr const char* kScannerCommands[] = {"L0\n", "*IDN?\n"};
const core::DiscoveryRules kScannerDiscovery = {
    .patterns = {core::kAnyUsbPattern, core::kGpibPattern},
    .order = core::WalkOrder::ListsFirst,
    .classProbes = {},
    .timeoutMs = 30000,
    .commands = kScannerCommands,
    .keep = models::Rule::ScannerHost,
    .maxResources = 0,
};

// The reply of a query is read whole, while a read fills its buffer; line feeds go and trailing
// white space is trimmed.
core::QueryRules ScannerQueryRules() {
    core::QueryRules rules;
    rules.mode = core::ReadMode::WholeReply;
    rules.removeLineFeeds = true;
    rules.trimRight = true;
    return rules;
}

// Controls the opening's keyed labels, in the order they are set, with their keys and defaults.
struct KeyedLabel {
    // The control the text goes to. `key` is looked up by LanguageText with `text` as its default.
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

// Controls that EnableScanControls turns on or off together. They work with a card whose state was
// read; with no device, or an unknown state reply, they are off.
const int kEnabledWithDevice[] = {
    CScanerSetDlg::kSettingsGroup,   CScanerSetDlg::kChannelLabel,   CScanerSetDlg::kFunctionLabel,
    CScanerSetDlg::kTimerLabel,      CScanerSetDlg::kScanCountLabel, CScanerSetDlg::kChannelList,
    CScanerSetDlg::kFunctionList,    CScanerSetDlg::kTimerEdit,      CScanerSetDlg::kScanCountEdit,
    CScanerSetDlg::kStartButton,     CScanerSetDlg::kModeList,       CScanerSetDlg::kAtTimeCheck,
    CScanerSetDlg::kAtTimePicker,    CScanerSetDlg::kIntervalCheck,  CScanerSetDlg::kIntervalPicker,
    CScanerSetDlg::kStopAfterNCheck, CScanerSetDlg::kScanNEdit,      CScanerSetDlg::kScanNSpin};

// Disabled by DisableScanControls. The Exit and export buttons and the grid are not in the list,
// so the dialog can still be left.
const int kLockedWhileScanning[] = {
    CScanerSetDlg::kScanCountEdit,   CScanerSetDlg::kStopTimeCheck, CScanerSetDlg::kStopTimePicker,
    CScanerSetDlg::kDeviceList,      CScanerSetDlg::kChannelList,   CScanerSetDlg::kStartButton,
    CScanerSetDlg::kFunctionList,    CScanerSetDlg::kShuntREdit,    CScanerSetDlg::kOffsetIEdit,
    CScanerSetDlg::kTimerEdit,       CScanerSetDlg::kModeList,      CScanerSetDlg::kAtTimeCheck,
    CScanerSetDlg::kAtTimePicker,    CScanerSetDlg::kIntervalCheck, CScanerSetDlg::kIntervalPicker,
    CScanerSetDlg::kStopAfterNCheck, CScanerSetDlg::kScanNEdit};

// Differs from the locked list by leaving out Scan count and both Stop Time controls.
// RestoreScanControls enables those only as the Interval and Stop After N checks allow.
const int kUnlockedAfterScanning[] = {
    CScanerSetDlg::kDeviceList,      CScanerSetDlg::kChannelList,   CScanerSetDlg::kStartButton,
    CScanerSetDlg::kFunctionList,    CScanerSetDlg::kShuntREdit,    CScanerSetDlg::kOffsetIEdit,
    CScanerSetDlg::kTimerEdit,       CScanerSetDlg::kModeList,      CScanerSetDlg::kAtTimeCheck,
    CScanerSetDlg::kAtTimePicker,    CScanerSetDlg::kIntervalCheck, CScanerSetDlg::kIntervalPicker,
    CScanerSetDlg::kStopAfterNCheck, CScanerSetDlg::kScanNEdit};

} // namespace

// Builds the dialog's layout: each control's id, kind, text, position and size, with optional
// style flags and list entries. The channel list starts with CH1 to CH10 and is refilled once a
// card's channel count is read; the mode list offers SCAN and STEP.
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
        {S::kChannelLabel, K::Static, "Channel", 27, 56, 45, 10, fw::Right},
        {S::kChannelList, K::ComboList, "", 83, 55, 43, 61, fw::VScroll, channels},
        {S::kStartButton, K::Button, "Start Reading", 248, 54, 46, 13},
        {S::kFunctionLabel, K::Static, "Function", 26, 73, 46, 10, fw::Right},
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

// Ties each control notification to its handler. The edit handlers run on every text change,
// including when code sets the text.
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

// Runs after OnCancel or OnDestroy may already have closed everything. In that case CloseSessions
// finds an empty list and null managers and closes nothing again.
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
    // The Stop After N count is held to 1 to 200, the same range the spin button is given when the
    // dialog opens.
    dx.MinMax(m_nScanN, 1, 200);
    dx.Text(kOffsetIEdit, m_strOffsetI);
    dx.Text(kShuntREdit, m_strShuntR);
}

// ---- Opening and closing ---------------------------------------------------------------------

bool CScanerSetDlg::OnInitDialog() {
    // Discovery comes first. With no listed card, the dialog opens with its scan controls off and
    // the list explaining why.
    fw::Dialog::OnInitDialog();
    m_nDeviceCount = 0;
    Discover();

    // The card names and shown names must be in place before the device selection below, because
    // FunctionIndexFromReply matches the card's replies against m_strScpi.
    for (int i = 0; i < kFunctionCount; ++i) {
        m_strScpi[i] = QString::fromLatin1(scanner::kFunctionScpi[i]);
        m_strFunctionName[i] = QString::fromLatin1(scanner::kFunctionNames[i]);
    }
    // The combo position equals the function index, which the channel table relies on. The list is
    // filled only when it is empty.
    if (m_cboFunction.GetCount() == 0)
        for (const QString& name : m_strFunctionName)
            m_cboFunction.AddString(name);

    if (m_nDeviceCount > 0) {
        m_lstDevice.SetCurSel(0);
        m_cboMode.SetCurSel(0);
        m_nSelDevice = 0;
        EnableScanControls(true);
        // Reads the card's channel count and each channel's function. The defaults after it are
        // set once that count is known, so Scan count starts at one reading per channel.
        OnSelchangeDeviceList();
        m_fTimer = 0.5f;
        m_nScanCount = m_nChannels;
        m_nAtTimePending = AtTimeState::Pending;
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
    // Runs after the card's read-back set each listed channel's shunt to 0, so every channel holds
    // 1.0 until the R field is edited or the card is read back again.
    m_dShuntR.fill(1.0);
    SetWindowText(LanguageText(QStringLiteral("03"), QStringLiteral("Setting Scan")));
    for (const KeyedLabel& label : kKeyedLabels)
        SetDlgItemText(label.id,
                       LanguageText(QString::fromLatin1(label.key), QString::fromLatin1(label.text)));
    InitDatePickers();
    // Stop Time only works in an interval run without Stop After N, which OnPerScanInterval
    // checks. Neither box is ticked at opening.
    EnableItem(kStopTimeCheck, false);
    EnableItem(kStopTimePicker, false);
    // The formula is shown with the other current fields when a current channel is chosen.
    ShowItem(kFormulaText, false);
    m_spinN.SetRange(1, 200);
    m_nHeaderState = scanner::HeadingState::Current;
    m_strDoneProgress.clear();
    // The run state starts idle, with the heading taken as matching the channel functions.
    m_runPhase = RunPhase::Idle;
    return true;
}

void CScanerSetDlg::InitDatePickers() {
    // At Time and Stop Time start at the current local moment; the interval starts at 10 s.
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
    // Closes what an earlier discovery opened before m_vi and the index map are rebuilt.
    // m_nDeviceCount is not reset here; OnInitDialog resets it before calling.
    CloseSessions();
    m_nRawIndex.clear();

    core::DiscoverySteps steps;
    // A session for every resource, listed or not; each stays open until the dialog closes.
    steps.opened = [this](int, ViSession vi) { m_vi.push_back(vi); };
    // Discovery passes raw session indexes with "L0" or "*IDN?", which QueryInstrument uses
    // without mapping them through the list.
    steps.ask = [this](int i, const QString& command) { return QueryInstrument(i, command); };
    steps.keep = [this](int i, const QString& idn, const std::string& descriptor, bool) {
        m_lstDevice.AddString(DescribeInstrument(idn, QString::fromStdString(descriptor)));
        // Maps the list position just added to its session index, for every later exchange with
        // that instrument.
        m_nRawIndex.push_back(i);
        ++m_nDeviceCount;
    };
    const core::Discovery walk = core::DiscoverResources(kScannerDiscovery, steps);

    // The resource managers are kept so that CloseSessions can close them together with the
    // sessions.
    m_viDefaultRM = walk.managers;
    m_findList = walk.lists;
    m_nFound = walk.counts;
    m_szDescriptor = walk.descriptor;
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
        // Each manager is set to VI_NULL after closing, and m_vi is emptied above, so a second
        // call closes nothing twice.
        rm = VI_NULL;
    }
}

// Enter does not close the dialog.
void CScanerSetDlg::OnOK() {}

// Sessions are closed before the dialog ends, so none outlives the window.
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
    // Built once and shared by every call.
    static const core::QueryRules rules = ScannerQueryRules();
    // The discovery addresses sessions directly; every other exchange a listed instrument.
    if (!command.contains(QLatin1String("L0")) && !command.contains(QLatin1String("*IDN?")))
        device = device >= 0 && device < static_cast<int>(m_nRawIndex.size()) ? m_nRawIndex[device] : -1;
    // An index that names no session gives VI_NULL, which is passed on to core::QueryInstrument as
    // it is.
    const ViSession vi = device >= 0 && device < static_cast<int>(m_vi.size()) ? m_vi[device] : VI_NULL;
    core::Reply reply = core::QueryInstrument(vi, command, rules);
    // The last command, reply bytes and count are kept on the dialog.
    m_szCommand = reply.command;
    m_szReply = reply.bytes;
    m_retCount = reply.lastCount;
    return reply;
}

int CScanerSetDlg::FunctionIndexFromReply(const QString& reply) const {
    // Quotes and line feeds are removed: "\"VOLT\"\n" becomes "VOLT", which is then completed to
    // "VOLT:DC".
    QString text = reply;
    text.remove('"');
    text.remove('\n');
    if (text == QLatin1String("VOLT") || text == QLatin1String("CURR"))
        text += QLatin1String(":DC");
    // The first match wins, so "VOLT:DC" gives FUNC_DCV and "VOLT:AC" gives FUNC_ACV, never a
    // current function. A reply matching no name gives FUNC_NONE.
    for (int i = 0; i < kFunctionCount; ++i)
        if (text == m_strScpi[i])
            return i;
    return FUNC_NONE;
}

void CScanerSetDlg::OnSelchangeDeviceList() {
    const int selected = m_lstDevice.GetCurSel();
    // Ignores an empty selection and the explanatory line shown when no device was found.
    if (selected < 0 || selected >= m_nDeviceCount)
        return;
    m_nSelDevice = selected;
    const QString state = QueryInstrument(m_nSelDevice, QStringLiteral("Rout:state?\n")).text;
    // A state starting with 1 means a 10-channel card, and with 2 a 20-channel one. Any other
    // reply turns the scan controls off and leaves the channel table as it was.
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
    // Each channel's function is read back from the card, and its shunt and offset start at 0.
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
    // The combo position is the function index. This holds because only the last entry, 4W, is
    // ever taken out.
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
    // With 20 channels, CH11 to CH20 form the upper half, and CH13 is the sense pair of CH3.
    const int half = m_nChannels / 2;
    // Only the lower half takes four-wire resistance; an upper channel is a four-wire sense pair.
    if (ch >= half && m_cboFunction.GetCount() == kFunctionCount)
        m_cboFunction.DeleteString(FUNC_4W);
    if (ch < half && m_cboFunction.GetCount() == kFunctionCount - 1)
        m_cboFunction.AddString(m_strFunctionName[FUNC_4W]);
    // The sense pair of a four-wire channel takes no function of its own, so its list is off.
    EnableItem(kFunctionList, !(ch >= half && m_nFunction[ch - half] == FUNC_4W));
    m_cboFunction.SetCurSel(m_nFunction[ch]);

    if (scanner::IsCurrent(m_nFunction[ch])) {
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
        // A channel without current fields shows "0" in both, and its stored shunt and offset are
        // kept.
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
    if (scanner::IsCurrent(function)) {
        OnSelchangeChannel();
        ShowCurrentFields(true);
    } else {
        ShowCurrentFields(false);
    }
}

void CScanerSetDlg::OnChangeCurrentField(int editId, QString& text, std::array<double, kMaxChannels>& values,
                                         const char* message, bool singlePrecision) {
    // Reads every control into the members first, so `text` holds the field's new content.
    UpdateData(true);
    // The leading number of the text; a number too large for a double is refused like a wrong
    // character, so that every value the field takes is finite.
    double number = 0;
    // Only a value too large for a double counts as not finite; text with no leading number still
    // passes here.
    const bool finite = core::LeadingNumber(text.toStdString(), number) != core::ReadingStatus::NotFinite;
    // The offset goes through float, as its field holds single precision. A double too large for
    // float turns infinite and is replaced by 0.
    double rewritten = singlePrecision ? static_cast<double>(static_cast<float>(number)) : number;
    if (!std::isfinite(rewritten))
        rewritten = 0;
    OffsetTextCheck check = CheckOffsetText(text);
    if (check == OffsetTextCheck::Ok && !finite)
        check = OffsetTextCheck::BadCharacter;
    // A rejected text brings up the field's message, with "." passed as a second text when the
    // cause is a repeated mark. The field is then rewritten from its leading number with two
    // decimals, for example 1.5 as "1.50".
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
    // The value goes to the channel chosen in the channel list; nothing is stored without a valid
    // choice.
    if (ch >= 0 && ch < kMaxChannels)
        values[ch] = value + 0.0; // -0 is 0
    // Shows the members, possibly rewritten above, in the controls.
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
    // Reading and then writing the controls shows the clamped Timer; for example, 75 becomes 60.
    UpdateData(true);
    UpdateData(false);
}

void CScanerSetDlg::OnChangeScanCount() {
    // The same round trip: in a plain run, a count over 2000 is shown as 2000.
    UpdateData(true);
    UpdateData(false);
}

void CScanerSetDlg::OnPerScanInterval() {
    // An interval run shows its own target in Scan count, so the field is locked. Stop Time
    // becomes usable unless Stop After N is ticked.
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
        // Leaving interval mode resets the pass state. The next start waits for At Time again,
        // filling starts from grid row 1, and m_nBurstCount is back at 1.
        m_nAtTimePending = AtTimeState::Pending;
        m_nGridRow = 1;
        m_nBurstCount = 1;
        // A pass waiting for its interval is given up.
        KillTimer(TIMER_SCAN_INTERVAL);
        if (m_runPhase == RunPhase::BetweenPasses)
            m_runPhase = RunPhase::Idle;
    }
}

void CScanerSetDlg::OnStopAfterN() {
    // Stop After N and Stop Time exclude each other. Ticking Stop After N clears and locks Stop
    // Time, and Scan count is locked because the run's target comes from N.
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
    // Any change sets m_nBurstCount back to 1.
    m_nBurstCount = 1;
}

// Locks every setting in kLockedWhileScanning; RestoreScanControls reverses it according to the
// current checks.
void CScanerSetDlg::DisableScanControls() {
    for (int id : kLockedWhileScanning)
        EnableItem(id, false);
}

void CScanerSetDlg::RestoreScanControls() {
    // Scan count and Stop Time are re-enabled only as the mode checks allow: neither with Stop
    // After N, Stop Time with an interval, and otherwise Scan count.
    if (!IsDlgButtonChecked(kStopAfterNCheck)) {
        if (IsDlgButtonChecked(kIntervalCheck)) {
            EnableItem(kStopTimeCheck, true);
            EnableItem(kStopTimePicker, true);
        } else {
            EnableItem(kScanCountEdit, true);
        }
    }
    // After restoring, the next start waits for At Time again.
    m_nAtTimePending = AtTimeState::Pending;
    for (int id : kUnlockedAfterScanning)
        EnableItem(id, true);
}
