// The Device Settings dialog: its template, message map, data exchange, set-up and query routine.
#include "settings/device_settings_dlg.h"

#include "core/instrument_naming.h"
#include "core/instrument_query.h"
#include "core/instrument_search.h"
#include "core/language.h"
#include "framework/data_exchange.h"
#include "settings/device_settings_ids.h"

#include <algorithm>

using namespace devset;

int g_readFunction = 0;
int g_transducerWiring = 0;
int g_transducerSelection = 0;
int g_optionIndex = 0;
int g_rangeIndex = 0;
int g_readRangeIndex = 0;
int g_capRangeExtended = 0;
int g_readOptionIndex = 0;
int g_rangeEntryCount = 0;

// Built by value on each call; the constructor hands a fresh copy to the base dialog. Each control
// entry gives its id, kind and text, then four numbers for position and size, then optional style
// flags; the option combo alone also carries one initial item, an empty string.
fw::DialogTemplate DeviceSettingsTemplate() {
    using fw::ControlKind;
    fw::DialogTemplate t;
    t.id = kTemplateId;
    t.caption = "Device Settings";
    t.cx = 321;
    t.cy = 255;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    // The six coefficient labels and edits start hidden; LayOutCoefficients shows and labels those
    // a sensor needs, and HideCoefficients hides them again.
    const unsigned H = fw::Hidden;
    const unsigned L = fw::NoWrap; // labels stay on one line
    const unsigned list = fw::Border | fw::VScroll;
    // kSubmit and kGetSetting are the only Custom entries, so CreateCustomControl builds exactly
    // these two as CVtxButton; every other kind is left to the framework.
    t.controls = {
        {kExit, ControlKind::Button, "Exit", 288, 238, 27, 12},
        {kDeviceLabel, ControlKind::Static, "", 15, 16, 169, 10, L},
        {kDeviceList, ControlKind::ListBox, "", 15, 26, 186, 41, list},
        {kSettingsGroup, ControlKind::GroupBox, "", 14, 72, 302, 162},
        {kFunctionLabel, ControlKind::Static, "", 21, 83, 42, 10, L},
        {kRangeLabel, ControlKind::Static, "Range", 86, 83, 45, 10, L},
        {kRangeCombo, ControlKind::ComboList, "", 84, 94, 59, 90, fw::VScroll},
        {kSubmit, ControlKind::Custom, "Set", 238, 210, 55, 14},
        {kOptionLabel, ControlKind::Static, "Digits", 146, 83, 44, 10, L},
        {kOptionCombo, ControlKind::ComboList, "", 144, 94, 70, 95, fw::VScroll, {""}},
        {kFunctionList, ControlKind::ListBox, "", 21, 94, 60, 120, list},
        {kGetSetting, ControlKind::Custom, "", 207, 53, 90, 14},
        {kAlphaLabel, ControlKind::Static, "Alpha", 115, 143, 21, 9, H | L},
        {kDeltaLabel, ControlKind::Static, "Delta", 115, 166, 21, 9, H | L},
        {kBetaLabel, ControlKind::Static, "Beta", 199, 143, 21, 9, H | L},
        {kRzeroLabel, ControlKind::Static, "Rezero", 199, 166, 21, 9, H | L},
        {kAlphaEdit, ControlKind::Edit, "", 139, 142, 47, 13, H | fw::Border},
        {kDeltaEdit, ControlKind::Edit, "", 139, 165, 47, 13, H | fw::Border},
        {kBetaEdit, ControlKind::Edit, "", 223, 142, 47, 13, H | fw::Border},
        {kRzeroEdit, ControlKind::Edit, "", 223, 165, 47, 13, H | fw::Border},
        {kB7Label, ControlKind::Static, "B7", 115, 190, 21, 9, H | L},
        {kC7Label, ControlKind::Static, "C7", 199, 190, 21, 9, H | L},
        {kB7Edit, ControlKind::Edit, "", 139, 189, 47, 13, H | fw::Border},
        {kC7Edit, ControlKind::Edit, "", 223, 189, 47, 13, H | fw::Border},
        {kSecondFunctionLabel, ControlKind::Static, "2ND function", 87, 111, 49, 8, L},
        {kSecondOptionLabel, ControlKind::Static, "NPLC", 209, 111, 56, 8, L},
        {kSecondFunctionCombo, ControlKind::ComboList, "", 87, 120, 66, 90, fw::VScroll},
        {kSecondOptionCombo, ControlKind::ComboList, "", 209, 120, 48, 90, fw::VScroll},
        {kSecondRangeLabel, ControlKind::Static, "Range", 156, 111, 36, 8, L},
        {kSecondRangeCombo, ControlKind::ComboList, "", 154, 120, 54, 90, fw::VScroll},
        {kTransducerCombo, ControlKind::ComboList, "", 267, 120, 44, 62, fw::VScroll},
        {kTransducerLabel, ControlKind::Static, "Transducer", 267, 111, 38, 8, L},
        {kWiringCombo, ControlKind::ComboList, "", 217, 94, 44, 45, fw::VScroll},
        {kWiringLabel, ControlKind::Static, "Transducer", 218, 84, 52, 8, L},
    };
    return t;
}

// Routes control notifications to handlers by id. The Get Multimeter Setting button stays mapped
// though OnInitDialog hides it, and OnInitDialog also calls OnGetMultimeterSetting directly.
CSetDeviceDlg::CSetDeviceDlg(QWidget* parent) : fw::Dialog(DeviceSettingsTemplate(), parent) {
    using fw::Notify;
    Map(Notify::Clicked, kSubmit, &CSetDeviceDlg::OnSet);
    Map(Notify::SelChange, kDeviceList, &CSetDeviceDlg::OnSelchangeDeviceList);
    Map(Notify::SelChange, kFunctionList, &CSetDeviceDlg::OnSelchangeFunctionList);
    Map(Notify::Clicked, kGetSetting, &CSetDeviceDlg::OnGetMultimeterSetting);
    Map(Notify::SelChange, kRangeCombo, &CSetDeviceDlg::OnSelchangeRange);
    Map(Notify::SelChange, kSecondFunctionCombo, &CSetDeviceDlg::OnSelchangeSecondFunction);
    Map(Notify::EditChange, kSecondRangeCombo, &CSetDeviceDlg::OnEditchangeSecondRange);
}

// Returning nullptr for any other kind lets the framework create its own control; the button's
// caption starts as the template text and is later replaced from the language table.
QWidget* CSetDeviceDlg::CreateCustomControl(const fw::ControlSpec& spec, QWidget* parent) {
    if (spec.kind == fw::ControlKind::Custom)
        return new CVtxButton(spec.text, parent);
    return nullptr;
}

// The button pointers are fetched only when the control bindings succeeded, so after a failed
// binding m_btnSet and m_btnGetSetting stay null and OnInitDialog skips SetShape on them.
void CSetDeviceDlg::DoDataExchange(fw::DataExchange& dx) {
    dx.Control(kSecondRangeCombo, m_comboSecondRange);
    dx.Control(kSecondOptionCombo, m_comboSecondOption);
    dx.Control(kSecondFunctionCombo, m_comboSecondFunction);
    dx.Control(kFunctionList, m_listFunction);
    dx.Control(kOptionCombo, m_comboResolution);
    dx.Control(kRangeCombo, m_comboRange);
    dx.Control(kTransducerCombo, m_comboTransducerA);
    dx.Control(kWiringCombo, m_comboTransducerB);
    dx.Control(kDeviceList, m_listDevice);
    if (!dx.Failed()) {
        m_btnSet = Item<CVtxButton>(kSubmit);
        m_btnGetSetting = Item<CVtxButton>(kGetSetting);
    }
    // The coefficients, written with 15 significant digits, read back as whole numbers only.
    dx.Text(kBetaEdit, m_dBeta);
    dx.Text(kDeltaEdit, m_dDelta);
    dx.Text(kRzeroEdit, m_dRzero);
    dx.Text(kAlphaEdit, m_dAlpha);
    dx.Text(kB7Edit, m_dB7);
    dx.Text(kC7Edit, m_dC7);
}

bool CSetDeviceDlg::OnInitDialog() {
    // Framework start-up: the option combo gets the template's empty item, the controls are
    // bound and the coefficients go into their edits.
    fw::Dialog::OnInitDialog();
    // QPointer also reads as null once a button has been destroyed, so this check covers both a
    // missing and a deleted button.
    if (m_btnSet)
        m_btnSet->SetShape(3);
    if (m_btnGetSetting)
        m_btnGetSetting->SetShape(3);

    // The per-function range and wiring records must be in place before the device selection below
    // reaches FillRangeCombo, which indexes them by function.
    FillFunctionRecords(m_functionRecords);

    // The Function list in the language's names; an instrument's selection replaces them.
    if (m_listFunction.GetCount() == 0)
        for (int f = 0; f < kFunctionCount; ++f)
            m_listFunction.AddString(LanguageText(FunctionNameKey(f), QLatin1String(FunctionListTexts()[f])));

    SetWindowText(LanguageText("01", "Device Settings"));
    SetDlgItemText(kDeviceLabel, LanguageText("84", "Device List"));
    SetDlgItemText(kSettingsGroup, LanguageText("85", "Settings"));
    SetDlgItemText(kFunctionLabel, LanguageText("86", "Function"));
    SetDlgItemText(kSubmit, LanguageText("93", "Submit"));
    SetDlgItemText(kGetSetting, LanguageText("94", "Get Multimeter Setting"));
    SetDlgItemText(kExit, LanguageText("95", "Exit"));
    // The button never shows; its read-back runs once from the start-up sequence below.
    ShowItem(kGetSetting, false);

    // The model starts as "0", which equals no entry of m_models, so every Is8100-style check is
    // false until a device selection sets the model.
    m_model = QStringLiteral("0");
    m_models = {QStringLiteral("8100"), QStringLiteral("8110"), QStringLiteral("8111"),
                QStringLiteral("7400"), QStringLiteral("7430"), QStringLiteral("8120")};

    // The instruments of the present discovery; there is room for eight.
    const int listed = std::clamp(m_nDeviceCount, 0, core::kMaxInstruments);
    // List position i describes slot i, so device list positions line up with the m_vi, m_strIdn
    // and m_strResource indexes; with room for eight, a count of 10 lists eight and -1 lists none.
    for (int i = 0; i < listed; ++i) {
        m_strDescription[i] = DescribeInstrument(m_strIdn[i], m_strResource[i]);
        m_listDevice.AddString(m_strDescription[i]);
    }
    UpdateData(true);

    // With no instrument the placeholder text takes position 0, and IsInstrument rejects that
    // position because the clamped count is 0, so no handler sends anything for it.
    if (listed == 0) {
        for (int id : kNoDeviceDisabled)
            EnableItem(id, false);
        m_listDevice.AddString(LanguageText("1000", "No Device Connected"));
    } else {
        // One read-back: an instrument that does not answer is reported once.
        ReadBackScope readBack(*this);
        // The handlers run in this order inside one scope: the device selection decides the model,
        // the function list handler fills the combos for it, and the read-back queries the
        // settings. OnSelchangeFunctionList opens a nested scope, so a failure anywhere is
        // reported once, when this one ends.
        m_nSelDevice = m_listDevice.SetCurSel(0);
        OnSelchangeDeviceList();
        OnSelchangeFunctionList();
        OnGetMultimeterSetting();
    }
    UpdateData(true);
    return true;
}

void CSetDeviceDlg::OnOK() {
    // Enter does not close the dialog: Submit is an ordinary button.
}

void CSetDeviceDlg::OnCancel() {
    fw::Dialog::OnCancel();
}

// Edits in the second range combo are mapped but change nothing at once; Submit takes the combo's
// selection when it runs.
void CSetDeviceDlg::OnEditchangeSecondRange() {}

// Takes the reply by value, so the caller's string is left as it was; a reply of FRTD in double
// quotes followed by a line feed becomes FRTD.
QString CSetDeviceDlg::Cleaned(QString reply) {
    reply.remove('"');
    reply.remove('\n');
    return reply;
}

// Uses the same clamp as OnInitDialog, so -1 from an empty selection and the no-device placeholder
// at position 0 both give false.
bool CSetDeviceDlg::IsInstrument(int device) const {
    return device >= 0 && device < std::clamp(m_nDeviceCount, 0, core::kMaxInstruments);
}

QString CSetDeviceDlg::QueryInstrument(int device, const QString& command) {
    // One read of at most 1024 bytes, trailing white space trimmed; quotes stay. The dialog never
    // identifies an instrument: discovery did.
    static const core::QueryRules rules = [] {
        // Built once, on the first call, and shared by every later call and dialog.
        core::QueryRules r;
        r.refused = "*IDN?";
        r.mode = core::ReadMode::OneRead;
        return r;
    }();
    // Cleared first, so an early return leaves the reply fields empty instead of holding an older
    // exchange.
    m_szReply.clear();
    m_nRetCount = 0;
    // After a failed exchange neither the read-back nor Submit sends anything more.
    const bool watched = m_readBackDepth > 0 || m_submitting;
    // Once m_exchangeFailed is set during a read-back or Submit, every later call returns empty
    // without touching the session; outside both, a failure is not recorded and each call is
    // tried.
    if (!IsInstrument(device) || (watched && m_exchangeFailed))
        return {};
    const core::Reply reply = core::QueryInstrument(m_vi[device], command, rules);
    // Only a status below VI_SUCCESS counts; VISA reports warnings and completion codes as values
    // at or above it.
    if (watched && reply.status < VI_SUCCESS)
        m_exchangeFailed = true;
    // When nothing went out, m_szCommand keeps the command of the last exchange that did.
    if (!reply.sent)
        return {};
    m_szCommand = reply.command;
    m_szReply = reply.bytes;
    m_nRetCount = reply.lastCount;
    return reply.text;
}

// Only the outermost scope clears the flag: depth 0 to 1 clears it, 1 to 2 leaves it, so a nested
// handler cannot hide a failure the outer read-back already saw.
CSetDeviceDlg::ReadBackScope::ReadBackScope(CSetDeviceDlg& dlg) : m_dlg(dlg) {
    if (m_dlg.m_readBackDepth++ == 0)
        m_dlg.m_exchangeFailed = false;
}

// The failure is handled only when depth returns to 0, so EndFailedReadBack and its message run
// once per read-back however many scopes saw it; the flag stays set until the next outermost scope
// opens.
CSetDeviceDlg::ReadBackScope::~ReadBackScope() {
    if (--m_dlg.m_readBackDepth == 0 && m_dlg.m_exchangeFailed)
        m_dlg.EndFailedReadBack();
}

void CSetDeviceDlg::EndFailedReadBack() {
    // Clearing the function selection first leaves no function that the emptied combos could seem
    // to belong to.
    m_listFunction.SetCurSel(-1);
    for (fw::ComboBox* combo : {&m_comboRange, &m_comboResolution, &m_comboTransducerA, &m_comboTransducerB,
                                &m_comboSecondFunction, &m_comboSecondRange, &m_comboSecondOption})
        combo->ResetContent();
    HideCoefficients();
    for (int id : kFunctionSettings)
        ShowItem(id, false);
    // -1 is no valid function index, so OnSelchangeFunctionList treats no function as the one read
    // back until a new read-back sets it.
    g_readFunction = -1;
    g_readRangeIndex = 0;
    g_readOptionIndex = 0;
    // The message comes last, over a dialog that already shows the cleared state.
    ReportLostConnection();
}

void CSetDeviceDlg::ReportLostConnection() {
    MessageBox(LanguageText(QStringLiteral("1001"), QStringLiteral("Check Device Connection")),
               QStringLiteral("ERROR"), fw::MsgButtons::Ok, fw::MsgIcon::Error);
}

// Falls back to item 0 for -1 or a position past the end, and leaves an empty control with no
// selection; index 5 on a three-item combo selects item 0.
void CSetDeviceDlg::SelectOrFirst(int id, int index) {
    const int count = ItemCount(id);
    if (count == 0)
        return;
    SetItemCurSel(id, index >= 0 && index < count ? index : 0);
}

// On an 8111, position kFuncTemp + 1 maps to function kFuncTemp + 2; any position that maps to
// kFunctionCount or beyond gives -1.
int CSetDeviceDlg::FunctionOfPosition(int position) const {
    if (position < 0)
        return -1;
    // The 8111's list has no TCOUPLE: its positions after TEMP stand for the next row.
    const int f = Is8111() && position > kFuncTemp ? position + 1 : position;
    return f < kFunctionCount ? f : -1;
}

// Gives -1 for any model without a range variant, such as "0" before a selection or a 7400, and
// FillRangeCombo then adds nothing.
int CSetDeviceDlg::RangeVariantInUse() const {
    if (Is8100())
        return kVariant8100;
    // A T8120 always has the fine current ranges; filling, reading back and applying use one list.
    if (Is8120())
        return kVariantFineCurrent;
    // The 8110 and 8111 variant follows g_capRangeExtended, so it can change between calls without
    // a new model.
    if (Is8110() || Is8111())
        return g_capRangeExtended == 1 ? kVariantCapExtended : kVariantBase;
    return -1;
}
