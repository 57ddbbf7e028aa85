/*
 * Builds template 137 and runs the Reading Settings dialog, where the user picks single-device or
 * multi-device reading, whether each slot saves to a record, which record, and the colours of each
 * slot's first and second readings. In single mode only slot 0 is set; in multi mode Select
 * accepts two to four instruments from the list, and Prev and Next page through them. m_nCurDevice
 * is the slot on the multi page, and m_bSave, m_nRecord and m_crColor hold the per-slot choices.
 * m_crColor entries 0 to 3 are first colours and 4 to 7 second colours. Leaving a slot or pressing
 * OK first checks the slot's record choice against the placeholder and against records other
 * saving slots already hold.
 */
#include "app/reading_settings_dlg.h"

#include "core/instrument_naming.h"
#include "core/instrument_query.h"
#include "core/language.h"
#include "core/models.h"
#include "database/record_files.h"
#include "framework/canvas.h"
#include "framework/data_exchange.h"
#include "framework/ui_services.h"
#include "records/record_list.h"

#include <QPainter>
#include <algorithm>

namespace {

using fw::ControlKind;

// Controls of template 137.
constexpr int kIcon = 140;
constexpr int kModeGroup = 1130;
constexpr int kRadioSingle = 1025;
constexpr int kRadioMulti = 1026;
constexpr int kSaveSingle = 1027;
constexpr int kSaveMulti = 1028;
constexpr int kPrev = 1029;
constexpr int kNext = 1030;
constexpr int kSettingsGroup = 1031;
constexpr int kSaveLabel = 1032;
constexpr int kCurDevice = 1033;
constexpr int kColorLabelMulti = 1034;
constexpr int kSwatchMulti = 1035;
constexpr int kColorMulti = 1036;
constexpr int kColorLabelSingle = 1037;
constexpr int kSwatchSingle = 1038;
constexpr int kColorSingle = 1039;
constexpr int kSwatch2ndSingle = 1040;
constexpr int kSwatch2ndMulti = 1042;
constexpr int kRecordSingle = 1053;
constexpr int kRecordMulti = 1054;
constexpr int kColor2ndSingle = 1159;
constexpr int kColor2ndMulti = 1160;
constexpr int kDeviceList = 1157;
constexpr int kDual = 1192;
constexpr int kSelect = 1204;

// Swatch 1 to 4 by number.
constexpr int kSwatches[4] = {kSwatchSingle, kSwatchMulti, kSwatch2ndSingle, kSwatch2ndMulti};

// Slots a multi-device reading holds. Select refuses more than this, and every slot index into
// m_bSave, m_nRecord, m_crColor and m_viSelected is clamped or checked against it.
constexpr int kMaxSlots = 4;

} // namespace

// The template opens on the single-device page. The multi page's controls start hidden, and the
// record combos and the dual box start disabled, until the handlers show or enable them.
fw::DialogTemplate ReadingSettingsTemplate() {
    fw::DialogTemplate t;
    t.id = 137;
    t.caption = "Reading Settings";
    t.cx = 231;
    t.cy = 282;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    const unsigned H = fw::Hidden;
    const unsigned D = fw::Disabled;
    t.controls = {
        {fw::IdOk, ControlKind::DefButton, "OK", 201, 261, 23, 14},
        {-1, ControlKind::Picture, "", 19, 15, 20, 20, 0, {}, kIcon},
        {-1, ControlKind::Static,
         "Reading Mode can be set to read data from a single device or multiple devices simultaneously.", 50,
         14, 164, 20},
        {kModeGroup, ControlKind::GroupBox, "Reading Mode", 17, 60, 197, 43},
        {kRadioSingle, ControlKind::Radio, "Single-Device", 24, 74, 87, 10, fw::Group},
        {kRadioMulti, ControlKind::Radio, "Multi-Device", 24, 90, 86, 10},
        {kSaveSingle, ControlKind::CheckBox, "Save", 18, 130, 28, 13, fw::Group},
        {kSettingsGroup, ControlKind::GroupBox, "Settings", 7, 145, 217, 111, H},
        {kSaveLabel, ControlKind::Static, "Save", 14, 203, 30, 10, H},
        {kPrev, ControlKind::Button, "<<", 46, 202, 13, 12, H},
        {kNext, ControlKind::Button, ">>", 189, 203, 13, 12, H},
        {kCurDevice, ControlKind::Static, "", 61, 199, 127, 17, H},
        {kColorLabelMulti, ControlKind::Static, "Color Print", 13, 223, 43, 11, H},
        {kSwatchMulti, ControlKind::Picture, "", 61, 220, 13, 15, H | fw::Border},
        {kColorMulti, ControlKind::Button, "Change Color", 75, 223, 59, 12, H},
        {kColorLabelSingle, ControlKind::Static, "Color Print", 19, 115, 39, 11},
        {kSwatchSingle, ControlKind::Picture, "", 61, 111, 14, 15, fw::Border},
        {kColorSingle, ControlKind::Button, "Change Color", 77, 113, 53, 12},
        {kRecordSingle, ControlKind::ComboEdit, "", 47, 130, 177, 65, D | fw::VScroll},
        {kSaveMulti, ControlKind::CheckBox, "Save", 13, 238, 28, 13, H},
        {kRecordMulti, ControlKind::ComboEdit, "", 42, 239, 177, 59, H | D | fw::VScroll},
        {kSwatch2ndSingle, ControlKind::Picture, "", 132, 111, 14, 15, fw::Border},
        {kColor2ndSingle, ControlKind::Button, "2ND Change Color", 148, 113, 68, 13, H},
        {kSwatch2ndMulti, ControlKind::Picture, "", 136, 221, 13, 15, fw::Border},
        {kColor2ndMulti, ControlKind::Button, "2ND Change Color", 151, 223, 68, 12, H},
        {kDual, ControlKind::CheckBox, "DUAL MEASURE", 19, 41, 99, 10, D},
        {kDeviceList, ControlKind::ListBox, "", 13, 157, 175, 40, fw::MultiSel | fw::VScroll},
        {kSelect, ControlKind::Button, "Select", 193, 183, 25, 15},
    };
    return t;
}

CSetDrawDlg::CSetDrawDlg(QWidget* parent) : fw::Dialog(ReadingSettingsTemplate(), parent) {
    using fw::Notify;
    Map(Notify::Clicked, kRadioSingle, &CSetDrawDlg::OnBnClickedSingleDevice);
    Map(Notify::Clicked, kRadioMulti, &CSetDrawDlg::OnBnClickedMultiDevice);
    Map(Notify::Clicked, kPrev, &CSetDrawDlg::OnBnClickedPrevDevice);
    Map(Notify::Clicked, kNext, &CSetDrawDlg::OnBnClickedNextDevice);
    Map(Notify::Clicked, kColorMulti, &CSetDrawDlg::OnBnClickedChangeColorMulti);
    Map(Notify::Clicked, kSaveMulti, &CSetDrawDlg::OnBnClickedSaveMulti);
    Map(Notify::Clicked, kSaveSingle, &CSetDrawDlg::OnBnClickedSaveSingle);
    Map(Notify::SelChange, kRecordSingle, &CSetDrawDlg::OnCbnSelchangeRecordSingle);
    Map(Notify::SelChange, kRecordMulti, &CSetDrawDlg::OnCbnSelchangeRecordMulti);
    Map(Notify::Clicked, kColorSingle, &CSetDrawDlg::OnBnClickedChangeColorSingle);
    Map(Notify::Clicked, kColor2ndSingle, &CSetDrawDlg::OnBnClickedChangeColor2ndSingle);
    Map(Notify::Clicked, kColor2ndMulti, &CSetDrawDlg::OnBnClickedChangeColor2ndMulti);
    Map(Notify::Clicked, kDual, &CSetDrawDlg::OnBnClickedDualMeasure);
    Map(Notify::Clicked, kSelect, &CSetDrawDlg::OnBnClickedSelectDevices);
}

// m_nMode follows the radio group that starts at kRadioSingle; the handlers read 0 as
// single-device and 1 as multi-device.
void CSetDrawDlg::DoDataExchange(fw::DataExchange& dx) {
    dx.Control(kDual, m_checkDual);
    dx.Control(kRecordMulti, m_comboRecordMulti);
    dx.Control(kRecordSingle, m_comboRecordSingle);
    dx.Control(kSaveMulti, m_checkSaveMulti);
    dx.Control(kSaveSingle, m_checkSaveSingle);
    dx.Control(kSwatchMulti, m_staticColorMulti);
    dx.Radio(kRadioSingle, m_nMode);
    dx.Text(kCurDevice, m_strCurDevice);
    dx.Control(kDeviceList, m_listDevice);
}

// The text a record combo shows when no record is chosen. OK and the record checks compare the
// combo's text against it.
QString CSetDrawDlg::Placeholder() {
    return LanguageText("1013", "Please select a record.");
}

// FillRecordLists runs before the enabling below because it sets m_bRecordListsFilled, which
// decides whether the single save box may be enabled.
bool CSetDrawDlg::OnInitDialog() {
    // Framework start-up: members into the controls.
    fw::Dialog::OnInitDialog();
    // The ten records.
    FillRecordLists();
    // Texts of the language.
    SetWindowText(LanguageText("02", "Reading Settings"));
    SetDlgItemText(fw::IdOk, LanguageText("07", "OK"));
    SetDlgItemText(kModeGroup, LanguageText("120", "Reading Mode"));
    SetDlgItemText(kRadioSingle, LanguageText("121", "Single-Device"));
    SetDlgItemText(kRadioMulti, LanguageText("122", "Multi-Device"));
    SetDlgItemText(kSaveSingle, LanguageText("125", "Save"));
    SetDlgItemText(kSettingsGroup, LanguageText("85", "Settings"));
    SetDlgItemText(kSaveLabel, LanguageText("126", "Save"));
    SetDlgItemText(kColorLabelMulti, LanguageText("123", "Color Print"));
    SetDlgItemText(kColorMulti, LanguageText("124", "Change Color"));
    SetDlgItemText(kColorLabelSingle, LanguageText("123", "Color Print"));
    SetDlgItemText(kColorSingle, LanguageText("124", "Change Color"));
    SetDlgItemText(kSaveMulti, LanguageText("125", "Save"));
    SetDlgItemText(kColor2ndSingle, "2ND " + LanguageText("124", "Change Color"));
    SetDlgItemText(kColor2ndMulti, "2ND " + LanguageText("124", "Change Color"));
    // The instruments found.
    FillDeviceList();
    // What the number of instruments allows.
    const int n = m_nDeviceCount;
    // With no instrument, neither mode can be chosen and nothing can be saved.
    if (n == 0) {
        EnableItem(kRadioSingle, false);
        EnableItem(kRadioMulti, false);
        EnableItem(kSaveSingle, false);
    } else if (n == 1) {
        EnableItem(kRadioSingle, true);
        // If the working folder was not found, the record lists stay empty and saving stays off.
        EnableItem(kSaveSingle, m_bRecordListsFilled);
        EnableItem(kRadioMulti, false);
        // One instrument is always read in single-device mode; the radios show it at once so that
        // the exchanges below read the same mode back.
        m_nMode = 0;
        CheckRadioButton(kRadioSingle, kRadioMulti, kRadioSingle);
    } else {
        EnableItem(kRadioSingle, true);
        EnableItem(kRadioMulti, true);
        EnableItem(kSaveSingle, m_bRecordListsFilled);
    }
    // The single page without its second-reading controls.
    ShowItem(kColorLabelSingle, true);
    // The device list and Select belong to the multi page; the second-colour pairs are shown only
    // by the dual rule.
    for (int id : {kColor2ndSingle, kColor2ndMulti, kSwatch2ndSingle, kSwatch2ndMulti, kDeviceList, kSelect})
        ShowItem(id, false);
    // Second readings as the window has them.
    if (m_bDual == 1) {
        CheckDlgButton(kDual, 1);
        // Runs the dual rule, which shows the second-colour pair of the page the radios now
        // select.
        OnBnClickedDualMeasure();
    } else {
        CheckDlgButton(kDual, 0);
    }
    // The single page's record list starts on the placeholder.
    ShowRecordChoice(kRecordSingle, 0);
    // The name of slot 0.
    m_strCurDevice = DescribeInstrument(0);
    // Pushes m_strCurDevice and m_nMode into the controls. The slot index is reset to 0 just
    // after, so later paging starts at slot 0.
    UpdateData(false);
    m_nCurDevice = 0;
    // The page of the mode.
    if (m_nMode == 1) {
        // The multi page opens with OK disabled until a Select is accepted.
        OnBnClickedMultiDevice();
    } else if (m_bSave[0] == 1) {
        // Single mode with slot 0 already saving restores its box and its chosen record.
        CheckDlgButton(kSaveSingle, 1);
        EnableItem(kRecordSingle, true);
        ShowRecordChoice(kRecordSingle, m_nRecord[0]);
    }
    // Paints the swatches once the page is set: 1 and 3 show slot 0's colours, and 2 and 4 show
    // the current slot's.
    OnPaint();
    return true;
}

// Records are committed here as well as by the selection handlers, so a choice whose selection
// event never fired is still taken on OK.
void CSetDrawDlg::OnOK() {
    // The default button is disabled while the multi page waits for an accepted Select: Enter
    // does not leave the dialog then.
    if (!IsItemEnabled(fw::IdOk))
        return;
    // The single page's save box needs a record, in both modes.
    if (IsDlgButtonChecked(kSaveSingle) && GetDlgItemText(kRecordSingle) == Placeholder()) {
        MessageBox(Placeholder(), QString(), fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
        return;
    }
    if (m_nMode == 1) {
        // The slot shown last takes its record.
        if (IsDlgButtonChecked(kSaveMulti)) {
            if (!CurrentSlotRecordOk())
                return;
            m_bSave[m_nCurDevice] = 1;
            // m_nItemRecord maps a list item to a record number. FillRecordLists stores n at index
            // n-1, so item 2 gives record 3.
            m_nRecord[m_nCurDevice] = m_nItemRecord[ChosenRecordItem(kRecordMulti)];
        }
    } else if (m_nMode == 0) {
        if (IsDlgButtonChecked(kSaveSingle)) {
            // -1 when nothing is selected or the typed text no longer matches the selected entry.
            int item = ChosenRecordItem(kRecordSingle);
            if (item < 0) {
                MessageBox(Placeholder(), QString(), fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
                return;
            }
            m_bSave[0] = 1;
            m_nRecord[0] = m_nItemRecord[item];
        }
    }
    fw::Dialog::OnOK();
}

// ---- Mode and pages ----------------------------------------------------------------------------

void CSetDrawDlg::OnBnClickedSingleDevice() {
    // Reads the radios into m_nMode before the page swap; the single page needs no Select, so OK
    // is enabled again.
    UpdateData(true);
    EnableItem(fw::IdOk, true);
    for (int id :
         {kSettingsGroup, kDeviceList, kCurDevice, kPrev, kNext, kSaveLabel, kColorLabelMulti, kSwatchMulti,
          kColorMulti, kRecordMulti, kSaveMulti, kColor2ndMulti, kSwatch2ndMulti, kSelect})
        ShowItem(id, false);
    for (int id : {kColorSingle, kColorLabelSingle, kSwatchSingle, kRecordSingle, kSaveSingle})
        ShowItem(id, true);
    ApplyDualRule();
}

void CSetDrawDlg::OnBnClickedMultiDevice() {
    UpdateData(true);
    // OK waits for an accepted Select.
    EnableItem(fw::IdOk, false);
    for (int id : {kSettingsGroup, kCurDevice, kPrev, kNext, kSaveLabel, kColorLabelMulti, kSwatchMulti,
                   kColorMulti, kRecordMulti, kSaveMulti, kDeviceList, kSelect})
        ShowItem(id, true);
    for (int id : {kColorSingle, kColorLabelSingle, kSwatchSingle, kRecordSingle, kSaveSingle,
                   kColor2ndSingle, kSwatch2ndSingle})
        ShowItem(id, false);
    // The slot controls stay disabled until a Select is accepted.
    for (int id : {kCurDevice, kPrev, kNext, kSwatchMulti, kSwatch2ndMulti, kColorMulti, kRecordMulti,
                   kSaveMulti, kColor2ndMulti})
        EnableItem(id, false);
    // The current slot as it stands, without asking its name again; its save box stays
    // disabled until a Select is accepted.
    const int cur = std::clamp(m_nCurDevice, 0, kMaxSlots - 1);
    // Restores the clamped slot's swatches, save box and record from the stored choices.
    ShowSlotChoices(cur);
    ApplyDualRule();
    // Runs after ApplyDualRule, so the model rule, not the dual box, decides the multi page's
    // second-colour pair.
    UpdateSecondColorControls();
}

void CSetDrawDlg::OnBnClickedDualMeasure() {
    ApplyDualRule();
}

// m_bDual follows the box. Only the pair of the page that m_nMode selects is shown; clearing the
// box hides all four controls.
void CSetDrawDlg::ApplyDualRule() {
    UpdateData(true);
    m_bDual = IsDlgButtonChecked(kDual);
    if (m_bDual) {
        const bool single = m_nMode == 0;
        ShowItem(kColor2ndSingle, single);
        ShowItem(kSwatch2ndSingle, single);
        ShowItem(kColor2ndMulti, !single);
        ShowItem(kSwatch2ndMulti, !single);
    } else {
        for (int id : {kColor2ndSingle, kColor2ndMulti, kSwatch2ndSingle, kSwatch2ndMulti})
            ShowItem(id, false);
    }
}

// Shown when the current instrument's description matches the second-colour rule, whatever the
// dual box says.
void CSetDrawDlg::UpdateSecondColorControls() {
    const bool second = models::Matches(models::Rule::SecondColours, m_strCurDevice);
    ShowItem(kColor2ndMulti, second);
    ShowItem(kSwatch2ndMulti, second);
}

// ---- Select and paging -------------------------------------------------------------------------

void CSetDrawDlg::OnBnClickedSelectDevices() {
    // Reset even when Select is refused; the refusal then redraws the multi page at slot 0 with OK
    // disabled again.
    m_nCurDevice = 0;
    const std::vector<int> selected = GetItemSelItems(kDeviceList);
    const int n = static_cast<int>(selected.size());
    // A refused Select leaves the last accepted selection (count and table) as it was, so that
    // the window never takes a count of more than four slots, or a count without its table.
    if (n > kMaxSlots) {
        fw::AppMessageBox("MAX. 4 Devices.", fw::MsgButtons::Ok, fw::MsgIcon::None);
        OnBnClickedMultiDevice();
        return;
    }
    if (n < 2) {
        fw::AppMessageBox("At least 2 Devices.", fw::MsgButtons::Ok, fw::MsgIcon::None);
        OnBnClickedMultiDevice();
        return;
    }
    // The window reads m_nSelCount and m_nSelIndex to set its reading slots, so both are written
    // only for an accepted count of two to four.
    m_nSelCount = n;
    m_nMultiCount = n;
    for (int id : {kCurDevice, kNext, kSwatchMulti, kSwatch2ndMulti, kColorMulti, kRecordMulti, kSaveMulti,
                   kColor2ndMulti, static_cast<int>(fw::IdOk)})
        EnableItem(id, true);
    // Paging starts at slot 0, so there is nothing before it.
    EnableItem(kPrev, false);
    // Only list rows the present discovery holds get a session. Any other row gets VI_NULL and an
    // empty resource, so its queries answer empty.
    const int known = std::min(m_nDeviceCount, static_cast<int>(m_vi.size()));
    for (int k = 0; k < n; ++k) {
        const int i = selected[k];
        m_nSelIndex[k] = i;
        m_viSelected[k] = i < known ? m_vi[i] : VI_NULL;
        m_strSelResource[k] = i < known ? m_strResource[i] : QString();
    }
    // Asks the first selected instrument for its name and shows slot 0's choices.
    ShowCurrentSlot(true);
}

// Swatch 2 shows the slot's first colour and swatch 4 its second. A slot that saves gets its box
// checked and its record selected; any other slot gets the placeholder.
void CSetDrawDlg::ShowSlotChoices(int cur) {
    PaintColorSwatch(m_crColor[cur], 2);
    PaintColorSwatch(m_crColor[4 + cur], 4);
    if (m_bSave[cur] == 1) {
        CheckDlgButton(kSaveMulti, 1);
        EnableItem(kRecordMulti, true);
        ShowRecordChoice(kRecordMulti, m_nRecord[cur]);
    } else {
        CheckDlgButton(kSaveMulti, 0);
        EnableItem(kRecordMulti, false);
        ShowRecordChoice(kRecordMulti, 0);
    }
}

// With askName the slot's instrument is sent *IDN? again. UpdateData(false) comes last so that the
// new name reaches the kCurDevice static.
void CSetDrawDlg::ShowCurrentSlot(bool askName) {
    const int cur = std::clamp(m_nCurDevice, 0, kMaxSlots - 1);
    if (askName)
        m_strCurDevice = DescribeInstrument(cur);
    ShowSlotChoices(cur);
    UpdateSecondColorControls();
    UpdateData(false);
}

// Refuses an unchosen or retyped record, then a record another saving slot already holds.
bool CSetDrawDlg::CurrentSlotRecordOk() {
    if (IsDlgButtonChecked(kSaveMulti) && ChosenRecordItem(kRecordMulti) < 0) {
        MessageBox(Placeholder(), QString(), fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
        return false;
    }
    return IsRecordFree(m_nCurDevice);
}

// The check runs before paging, so a slot with an invalid record choice cannot be left.
void CSetDrawDlg::OnBnClickedPrevDevice() {
    if (!CurrentSlotRecordOk())
        return;
    if (m_nCurDevice <= 0)
        return;
    --m_nCurDevice;
    EnableItem(kNext, true);
    if (m_nCurDevice == 0)
        EnableItem(kPrev, false);
    ShowCurrentSlot(true);
}

void CSetDrawDlg::OnBnClickedNextDevice() {
    if (!CurrentSlotRecordOk())
        return;
    // The upper bound is the accepted count, capped at four. With three instruments, Next from
    // slot 1 moves to slot 2 and then disables itself because 2 + 1 == 3.
    if (m_nCurDevice + 1 >= std::min(m_nMultiCount, kMaxSlots))
        return;
    ++m_nCurDevice;
    EnableItem(kPrev, true);
    if (m_nCurDevice + 1 == m_nMultiCount)
        EnableItem(kNext, false);
    ShowCurrentSlot(true);
}

// ---- Records -----------------------------------------------------------------------------------

void CSetDrawDlg::FillRecordLists() {
    // Stays false on any failure, which leaves both combos empty and saving disabled.
    m_bRecordListsFilled = false;
    recorddb::Result<std::string> folder = recorddb::enterWorkingFolder();
    if (!folder) {
        MessageBox(records::FolderNotFoundMessage(recorddb::workingFolderOfCurrentDirectory()),
                   "Database check", fw::MsgButtons::Ok, fw::MsgIcon::None);
        EnableItem(kSaveSingle, false);
        CheckDlgButton(kSaveMulti, 0);
        return;
    }
    // Both combos get the same entries in record order, so the item index and m_nItemRecord index
    // agree between the single and multi lists.
    for (int n = recorddb::kFirstSlot; n <= recorddb::kLastSlot; ++n) {
        m_nItemRecord[n - 1] = n;
        // A slot's DBfile record is listed in place of its Record file when both exist.
        std::string path = recorddb::dbfileFilePath(*folder, n);
        if (!recorddb::fileExists(path))
            path = recorddb::recordFilePath(*folder, n);
        std::string entry = recorddb::recordListEntry(n);
        if (recorddb::fileExists(path)) {
            // A file that cannot be read is reported and its record listed without a date; the
            // record check at Start Reading refuses it with the same words.
            const recorddb::RecordFileInfo info = recorddb::inspectRecordFile(path);
            // The date appears only when the file is listable and has a date; otherwise the plain
            // entry is used.
            if (records::ListableRecord(*this, info) && info.date)
                entry = recorddb::recordListEntry(n, *info.date);
        }
        const QString text = QString::fromStdString(entry);
        AddItemString(kRecordSingle, text);
        AddItemString(kRecordMulti, text);
    }
    m_bRecordListsFilled = true;
}

// Returns -1 when nothing is selected, when the index lies outside the mapping, or when the edit
// text differs from the selected entry.
int CSetDrawDlg::ChosenRecordItem(int listId) const {
    const int item = GetItemCurSel(listId);
    if (item < 0 || item >= static_cast<int>(m_nItemRecord.size()))
        return -1;
    if (GetDlgItemText(listId) != GetItemString(listId, item))
        return -1;
    return item;
}

// Record numbers are 1-based: record 3 selects item 2. Record 0, or one beyond the list, clears
// the selection and shows the placeholder.
void CSetDrawDlg::ShowRecordChoice(int listId, int record) {
    if (record >= 1 && record <= ItemCount(listId)) {
        SetItemCurSel(listId, record - 1);
        return;
    }
    SetItemCurSel(listId, -1);
    SetDlgItemText(listId, Placeholder());
}

// A slot that does not save always passes. Otherwise the record selected in the multi combo, not
// the slot's stored one, is compared with the records of the other saving slots. For example, if
// slot 0 saves record 2 and slot 1 picks record 2, the message is shown and false is returned.
bool CSetDrawDlg::IsRecordFree(int slot) {
    if (slot < 0 || slot >= kMaxSlots || m_bSave[slot] == 0)
        return true;
    const int item = GetItemCurSel(kRecordMulti);
    if (item < 0 || item >= static_cast<int>(m_nItemRecord.size()))
        return true; // nothing chosen: the placeholder checks refuse that
    const int record = m_nItemRecord[item];
    for (int j = 0; j < kMaxSlots; ++j) {
        if (j == slot || m_bSave[j] != 1)
            continue;
        if (record == m_nRecord[j]) {
            MessageBox(
                LanguageText("1014", "The record has been selected, please select a different record."),
                QString(), fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
            return false;
        }
    }
    return true;
}

// Stores slot 0's record on every selection, whether or not Save is checked.
void CSetDrawDlg::OnCbnSelchangeRecordSingle() {
    const int item = GetItemCurSel(kRecordSingle);
    if (item >= 0 && item < static_cast<int>(m_nItemRecord.size()))
        m_nRecord[0] = m_nItemRecord[item];
}

void CSetDrawDlg::OnCbnSelchangeRecordMulti() {
    const int item = GetItemCurSel(kRecordMulti);
    if (item < 0 || item >= static_cast<int>(m_nItemRecord.size()))
        return;
    // A duplicate choice shows the message and keeps the slot's earlier record.
    if (m_nCurDevice >= 0 && m_nCurDevice < kMaxSlots && IsRecordFree(m_nCurDevice))
        m_nRecord[m_nCurDevice] = m_nItemRecord[item];
}

void CSetDrawDlg::OnBnClickedSaveSingle() {
    UpdateData(true);
    const bool on = IsDlgButtonChecked(kSaveSingle);
    EnableItem(kRecordSingle, on);
    // The save flag is set straight from the box, so unchecking it drops slot 0 from logging even
    // though its record number is kept.
    m_bSave[0] = on ? 1 : 0;
}

void CSetDrawDlg::OnBnClickedSaveMulti() {
    UpdateData(true);
    const bool on = IsDlgButtonChecked(kSaveMulti);
    EnableItem(kRecordMulti, on);
    // Only the slot shown on the multi page changes; the other slots keep their flags.
    if (m_nCurDevice >= 0 && m_nCurDevice < kMaxSlots)
        m_bSave[m_nCurDevice] = on ? 1 : 0;
}

// ---- Colours -----------------------------------------------------------------------------------

void CSetDrawDlg::ChangeColor(int entry, int swatch) {
    // The chooser starts without a colour of its own; the stored one is not preselected.
    std::optional<QColor> chosen = fw::Ui().ChooseColor(this, QColor());
    // Cancelling the chooser leaves both the stored colour and the swatch unchanged.
    if (!chosen)
        return;
    m_crColor[entry] = *chosen;
    PaintColorSwatch(*chosen, swatch);
}

void CSetDrawDlg::OnBnClickedChangeColorSingle() {
    // Entry 0 is slot 0's first colour, drawn in swatch 1. The handlers below use entry 4 for its
    // second colour and entries cur and 4 + cur for the multi page.
    ChangeColor(0, 1);
}

void CSetDrawDlg::OnBnClickedChangeColor2ndSingle() {
    ChangeColor(4, 3);
}

void CSetDrawDlg::OnBnClickedChangeColorMulti() {
    ChangeColor(std::clamp(m_nCurDevice, 0, kMaxSlots - 1), 2);
}

void CSetDrawDlg::OnBnClickedChangeColor2ndMulti() {
    ChangeColor(4 + std::clamp(m_nCurDevice, 0, kMaxSlots - 1), 4);
}

void CSetDrawDlg::PaintColorSwatch(const QColor& colour, int swatch) {
    // Swatch numbers are 1-based positions in kSwatches; any other number draws nothing.
    if (swatch < 1 || swatch > 4)
        return;
    fw::Canvas* canvas = CanvasItem(kSwatches[swatch - 1]);
    fw::Canvas* reference = CanvasItem(kSwatchMulti);
    if (!canvas || !reference)
        return;
    // Every swatch is drawn at the size of swatch 2: a filled square with a one-pixel black edge.
    const QSize size = reference->size();
    // Draws into the canvas surface and then refreshes the canvas, rather than painting a window
    // directly.
    QImage& surface = canvas->Surface();
    QPainter p(&surface);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(colour);
    // Width and height less one keep the zero-width pen's one-pixel edge inside the reference
    // size.
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    p.end();
    canvas->Refresh();
}

void CSetDrawDlg::OnPaint() {
    // The multi swatches follow the clamped current slot, so an index outside 0 to 3 still paints
    // a valid entry.
    const int cur = std::clamp(m_nCurDevice, 0, kMaxSlots - 1);
    PaintColorSwatch(m_crColor[0], 1);
    PaintColorSwatch(m_crColor[4], 3);
    PaintColorSwatch(m_crColor[cur], 2);
    PaintColorSwatch(m_crColor[4 + cur], 4);
}

// ---- Instruments -------------------------------------------------------------------------------

void CSetDrawDlg::FillDeviceList() {
    // Lists only rows both the device count and the session table cover, so each row's index
    // matches its m_vi entry.
    const int n = std::min(m_nDeviceCount, static_cast<int>(m_vi.size()));
    for (int i = 0; i < n; ++i)
        AddItemString(kDeviceList, m_strDevice[i]);
}

bool CSetDrawDlg::IsPresentSession(ViSession vi) const {
    if (vi == VI_NULL)
        return false;
    const int n = std::min(m_nDeviceCount, static_cast<int>(m_vi.size()));
    // Only the first n sessions count; a session outside that range is not present.
    return std::find(m_vi.begin(), m_vi.begin() + std::max(n, 0), vi) != m_vi.begin() + std::max(n, 0);
}

QString CSetDrawDlg::QueryInstrument(int slot, const QString& command) {
    if (slot < 0 || slot >= kMaxSlots)
        return {};
    const ViSession vi = m_viSelected[slot];
    m_szReply.clear();
    // The command is cut to kCommandBytes and kept in m_szCommand even when no instrument is
    // asked.
    m_szCommand = command.toStdString().substr(0, core::kCommandBytes);
    // Only an instrument that the present discovery opened is asked: a session of an earlier
    // discovery, or none at all, gives an empty reply.
    if (!IsPresentSession(vi))
        return {};
    // One read of the reply, trimmed at the right.
    static const core::QueryRules rules;
    // On success the command as sent, the reply bytes and the last read count replace the stored
    // ones.
    const core::Reply reply = core::QueryInstrument(vi, command, rules);
    m_szCommand = reply.command;
    m_szReply = reply.bytes;
    m_nRetCount = reply.lastCount;
    return reply.text;
}

QString CSetDrawDlg::DescribeInstrument(int slot) {
    const int s = std::clamp(slot, 0, kMaxSlots - 1);
    // The slot is clamped, and the description combines the *IDN? reply with the slot's resource
    // name; a session that is not present gives an empty reply.
    return ::DescribeInstrument(QueryInstrument(s, "*IDN?\n"), m_strSelResource[s]);
}
