// The choice lists of the Device Settings dialog: what a chosen function and a chosen second
// function put into the range, option, transducer and second-function combos.
#include "core/language.h"
#include "core/models.h"
#include "settings/device_settings_dlg.h"
#include "settings/device_settings_ids.h"

using namespace devset;

namespace {

// Labels and option list of a function (the 8100 takes a group of language texts, the other
// models a row of the fixed option table; -1 where the function offers no list).
struct FunctionLabels {
    // Text for kOptionLabel and, next, for kRangeLabel; OnSelchangeFunctionList sets both only for
    // a valid function index.
    QString option;
    QString range;
    // group is read only on the 8100, and row only on the 8110, 8111 and 8120.
    int group = -1;
    int row = -1;
};

// Each case returns option label, range label, group and row in that order; an unknown index, -1
// included, gets empty labels and -1 for both, which no caller uses because each checks f >= 0
// first.
FunctionLabels LabelsOf(int f, bool t8120) {
    const QString range = LanguageText("87", "Range");
    switch (f) {
    case kFuncDcVoltage:
    case kFuncDcCurrent:
    case kFuncRes2W:
    case kFuncRes4W:
    case kFuncDcRatio:
        return {LanguageText("90", "Resolution"), range, kGroupResolution, kRowNplc};
    case kFuncAcVoltage:
    case kFuncAcCurrent:
        return {LanguageText("91", "Bandwidth"), range, kGroupBandwidth, kRowBandwidth};
    case kFuncFrequency:
    case kFuncPeriod:
        return {LanguageText("88", "Aperture (s)"), range, kGroupAperture, kRowAperture};
    case kFuncContinuity:
    case kFuncDiode:
        return {LanguageText("88", ""), LanguageText("88", ""), kGroupBandwidth, kRowNplc};
    case kFuncTemp:
    case kFuncTcouple: {
        // On an 8120, TEMP and TCOUPLE take resolution steps from the NPLC row instead of units.
        const QString option = t8120 ? LanguageText("90", "Resolution") : LanguageText("92", "Unit");
        const QString label = f == kFuncTemp ? LanguageText("89", "Sensor") : LanguageText("89", "TYPE");
        return {option, label, kGroupUnit, t8120 ? kRowNplc : kRowUnit};
    }
    case kFuncCap:
        // Capacitance has no option group, so the 8100 adds no option texts for it; the other
        // models still fill the NPLC row, though its combo is then hidden.
        return {QString(), range, -1, kRowNplc};
    default:
        return {};
    }
}

} // namespace

// Rebuilds every function-dependent control for the selected instrument, then restores the
// positions of the last read-back. Its scope nests inside any caller's, so a failure found here is
// reported when the outermost scope ends.
void CSetDeviceDlg::OnSelchangeFunctionList() {
    ReadBackScope readBack(*this);
    // The device is read again from the list, so the handler works both after a device change and
    // when the user picks a function.
    m_nSelDevice = m_listDevice.GetCurSel();
    if (!IsInstrument(m_nSelDevice) || ReadBackFailed())
        return;
    const QString& idn = m_strIdn[m_nSelDevice];
    // The second-function lists are filled before anything is reset; if that exchange fails the
    // handler stops at once and the outer scope's EndFailedReadBack empties the combos.
    if (models::Matches(models::Rule::SettingsSecondFunctionLists, idn) || Is8120())
        FillSecondFunctionLists();
    if (ReadBackFailed())
        return;

    const OptionTextGroups groups = LookUpOptionTextGroups();
    // All four combos are emptied before refilling, so no item of a previous function or model
    // stays.
    HideCoefficients();
    m_comboRange.ResetContent();
    m_comboResolution.ResetContent();
    m_comboTransducerA.ResetContent();
    m_comboTransducerB.ResetContent();

    // f is -1 when nothing is selected; then neither model branch runs and the combos stay empty.
    const int f = FunctionOfPosition(m_listFunction.GetCurSel());
    const FunctionLabels labels = LabelsOf(f, Is8120());
    if (f >= 0) {
        SetDlgItemText(kOptionLabel, labels.option);
        SetDlgItemText(kRangeLabel, labels.range);
    }
    UpdateData(false);

    auto show = [this](std::initializer_list<int> ids, bool on) {
        for (int id : ids)
            ShowItem(id, on);
    };
    auto showGroup = [this](bool on) {
        for (int id : kSecondGroup)
            ShowItem(id, on);
    };
    // The 8100 never touches the second-function group; for TEMP it shows the wiring combo 1210
    // and keeps the transducer combo 1208 hidden.
    if (f >= 0 && Is8100()) {
        if (f == kFuncContinuity || f == kFuncDiode) {
            show({kOptionLabel, kRangeLabel, kRangeCombo, kOptionCombo, kTransducerLabel, kTransducerCombo,
                  kWiringLabel, kWiringCombo},
                 false);
        } else if (f == kFuncTemp) {
            show({kOptionLabel, kRangeLabel, kRangeCombo, kOptionCombo, kWiringLabel, kWiringCombo}, true);
            EnableItem(kWiringLabel, true);
            EnableItem(kWiringCombo, true);
            show({kTransducerLabel, kTransducerCombo}, false);
        } else {
            show({kOptionLabel, kRangeLabel, kRangeCombo, kOptionCombo}, true);
            show({kTransducerLabel, kTransducerCombo, kWiringLabel, kWiringCombo}, false);
        }
        // FillRangeCombo also puts the first two wiring texts into both transducer combos, which
        // the wiring position selects below.
        FillRangeCombo(f);
        if (f == kFuncTemp)
            g_transducerWiring = QueryTransducerWiring();
        // Only the 8100 takes option texts from the language groups; capacitance, with group -1,
        // gets none.
        if (labels.group >= 0) {
            QStringList texts;
            for (const QString& t : groups[labels.group])
                texts << t;
            AddOptionTexts(texts);
        }
    } else if (f >= 0 && (Is8110() || Is8111() || Is8120())) {
        if (f == kFuncContinuity || f == kFuncDiode) {
            show({kOptionLabel, kRangeLabel, kRangeCombo, kOptionCombo, kTransducerLabel, kTransducerCombo,
                  kWiringLabel, kWiringCombo},
                 false);
            showGroup(false);
        } else if (f == kFuncDcRatio) {
            show({kOptionLabel, kRangeLabel, kRangeCombo, kOptionCombo}, true);
            show({kTransducerLabel, kTransducerCombo, kWiringLabel, kWiringCombo}, false);
            showGroup(false);
        } else if (f == kFuncTemp) {
            show({kOptionLabel, kRangeLabel, kRangeCombo, kOptionCombo, kWiringLabel, kWiringCombo,
                  kSecondFunctionLabel, kSecondFunctionCombo},
                 true);
            show({kTransducerLabel, kTransducerCombo, kSecondRangeLabel, kSecondRangeCombo,
                  kSecondOptionLabel, kSecondOptionCombo},
                 false);
            // The 8111 hides the whole second group for TEMP, the function combo just shown
            // included.
            if (Is8111())
                showGroup(false);
        } else {
            show({kOptionLabel, kRangeLabel, kRangeCombo, kOptionCombo, kSecondFunctionLabel,
                  kSecondFunctionCombo},
                 true);
            show({kTransducerLabel, kTransducerCombo, kWiringLabel, kWiringCombo, kSecondRangeLabel,
                  kSecondRangeCombo, kSecondOptionLabel, kSecondOptionCombo},
                 false);
            if (f == kFuncCap)
                ShowItem(kOptionCombo, false);
            // The 8111 has no second function beside resistance and capacitance.
            if (Is8111() && (f == kFuncRes2W || f == kFuncRes4W || f == kFuncCap))
                show({kSecondFunctionLabel, kSecondFunctionCombo}, false);
        }
        if (f == kFuncTemp)
            g_transducerWiring = QueryTransducerWiring();
        FillRangeCombo(f);
        m_comboResolution.ResetContent();
        // LabelsOf picks the row, and Is8120 which option table; DC voltage on an 8110, for
        // example, takes kRowNplc.
        AddOptionTexts(OptionTexts(OptionTableRow(labels.row, Is8120())));
    }

    // The positions the last read-back found; a position the refilled lists lack selects the
    // first item.
    if (m_comboRange.GetCount() > 0) {
        // OnSelchangeRange runs right after the range is restored, so whatever it sets for that
        // range is done before the option position is restored.
        SelectOrFirst(kRangeCombo, g_readRangeIndex);
        OnSelchangeRange();
        // A value read back that the list has no item for (-1) leaves the option unselected.
        if (g_readOptionIndex < 0)
            m_comboResolution.SetCurSel(-1);
        else
            SelectOrFirst(kOptionCombo, g_readOptionIndex);
        // The second function is read back only when the selected function is the one the
        // read-back found.
        if ((Is8110() || Is8111()) && f == g_readFunction)
            ReadSecondFunctionState();
        // Wiring 0 or 1 selects the two-wire or four-wire item; the transducer combo returns to
        // the selection Submit last took.
        SelectOrFirst(kWiringCombo, g_transducerWiring);
        SelectOrFirst(kTransducerCombo, g_transducerSelection);
    }
    UpdateData(false);
}

// FRTD or FTH gives 1; RTD, THER, any other reply and an empty one give 0.
int CSetDeviceDlg::QueryTransducerWiring() {
    const QString reply = QueryInstrument(m_nSelDevice, QStringLiteral("SENS:TEMPerature:TRANsducer?\n"));
    // An exchange that failed tells nothing: the wiring stays as it was.
    if (ReadBackFailed())
        return g_transducerWiring;
    return reply == QLatin1String("FRTD") || reply == QLatin1String("FTH") ? 1 : 0;
}

void CSetDeviceDlg::FillRangeCombo(int f) {
    // With no variant (-1) or no function nothing is added and g_rangeEntryCount keeps its last
    // value.
    const int variant = RangeVariantInUse();
    if (f < 0 || variant < 0)
        return;
    const FunctionRangeRecord& row = m_functionRecords[f];
    int walked = 0;
    // Walks entries until the first empty text or kRangeEntries; on an 8111 a DC current list of
    // six entries adds five ranges, skipping k = 4, while walked still counts six.
    for (int k = 0; k < kRangeEntries && !row.m_strRange[variant][k].isEmpty(); ++k, ++walked) {
        // The 8111 has no 3 A current range: the entries after it sit one position earlier.
        const bool left = Is8111() && ((f == kFuncDcCurrent && k == 4) || (f == kFuncAcCurrent && k == 2));
        if (!left)
            m_comboRange.AddString(row.m_strRange[variant][k]);
        // Only the first two entries add wiring texts, so each transducer combo holds at most two
        // items, matching wiring 0 and 1.
        if (k < 2) {
            m_comboTransducerA.AddString(row.m_strWiringA[k]);
            m_comboTransducerB.AddString(row.m_strWiringB[k]);
        }
    }
    g_rangeEntryCount = walked;
}

// Stops at the first empty text; on the 8111 any step containing 0.001 is left out, so the later
// steps sit one position earlier than in the table.
void CSetDeviceDlg::AddOptionTexts(const QStringList& texts) {
    for (const QString& t : texts) {
        if (t.isEmpty())
            break;
        if (Is8111() && t.contains(QLatin1String("0.001")))
            continue;
        m_comboResolution.AddString(t);
    }
}

// Rebuilds the second range and option combos for the chosen second function. The checks on the
// row's table name choose the option list, while the TEMP/TCOUPLE transducer swap tests the
// displayed texts of both functions.
void CSetDeviceDlg::OnSelchangeSecondFunction() {
    const QString primary =
        m_listFunction.GetCurSel() >= 0 ? m_listFunction.GetText(m_listFunction.GetCurSel()) : QString();
    const int chosen = m_comboSecondFunction.GetCurSel();
    const QString second = chosen >= 0 ? m_comboSecondFunction.GetLBText(chosen) : QString();
    m_comboSecondOption.ResetContent();
    m_comboSecondRange.ResetContent();
    // NONE hides the second range and option controls and the transducer combo, leaving both
    // second combos empty.
    if (second.contains(QLatin1String("NONE"))) {
        for (int id : {kSecondRangeCombo, kSecondOptionCombo, kTransducerCombo, kTransducerLabel,
                       kSecondOptionLabel, kSecondRangeLabel})
            ShowItem(id, false);
        return;
    }
    const int row = SecondRangeRowOfText(second);
    const QString name = QLatin1String(SecondFunctionNames()[row].name);
    // The choices depend on g_capRangeExtended and on whether the model is an 8111; the first one
    // is preselected below.
    for (const QString& choice : SecondRangeChoices(row, g_capRangeExtended == 1, Is8111()))
        m_comboSecondRange.AddString(choice);
    m_comboSecondRange.SetCurSel(0);
    // On an 8120 both second combos are disabled and their visibility is left as it was.
    if (Is8120()) {
        EnableItem(kSecondRangeCombo, false);
        EnableItem(kSecondOptionCombo, false);
    } else {
        for (int id : {kSecondRangeCombo, kSecondRangeLabel, kSecondOptionCombo, kSecondOptionLabel})
            ShowItem(id, true);
        ShowItem(kTransducerCombo, false);
        ShowItem(kTransducerLabel, false);
    }
    // Capacitance has no option, so its combo and label are hidden.
    if (name.contains(QLatin1String("CAP"))) {
        SetDlgItemText(kSecondRangeLabel, QStringLiteral("Range"));
        ShowItem(kSecondOptionCombo, false);
        ShowItem(kSecondOptionLabel, false);
        return;
    }
    // The 8120 stops here, leaving the option combo it emptied above without items.
    if (Is8120())
        return;
    // TCOUPLE first with TEMP second shows the transducer combo 1208 and hides the wiring combo
    // 1210; TEMP first with TCOUPLE second does the opposite; other pairings leave both as they
    // are.
    if (primary.contains(QLatin1String("TCO")) && second.contains(QLatin1String("TEMP"))) {
        for (int id : {kTransducerCombo, kTransducerLabel}) {
            ShowItem(id, true);
            EnableItem(id, true);
        }
        ShowItem(kWiringCombo, false);
        ShowItem(kWiringLabel, false);
    } else if (primary.contains(QLatin1String("TEMP")) && second.contains(QLatin1String("TCO"))) {
        ShowItem(kTransducerCombo, false);
        EnableItem(kTransducerCombo, false);
        ShowItem(kWiringCombo, true);
        ShowItem(kWiringLabel, true);
    }
    // The option list follows the table name, tested in order: TCO gives thermocouple types, TEMP
    // sensors, FREQ or PER aperture, AC bandwidth and anything else NPLC; both TCO and TEMP label
    // the range combo UNIT.
    int kind = kOptionNplc;
    if (name.contains(QLatin1String("TCO"))) {
        SetDlgItemText(kSecondRangeLabel, QStringLiteral("UNIT"));
        kind = kOptionType;
    } else if (name.contains(QLatin1String("TEMP"))) {
        SetDlgItemText(kSecondRangeLabel, QStringLiteral("UNIT"));
        kind = kOptionSensor;
    } else {
        SetDlgItemText(kSecondRangeLabel, QStringLiteral("Range"));
        if (name.contains(QLatin1String("FREQ")) || name.contains(QLatin1String("PER")))
            kind = kOptionAperture;
        else if (name.contains(QLatin1String("AC")))
            kind = kOptionBandwidth;
    }
    SetDlgItemText(kSecondOptionLabel, SecondOptionLabel(kind));
    for (const QString& choice : SecondOptionChoices(kind, Is8111()))
        m_comboSecondOption.AddString(choice);
    // Enabled on this path because the 8120 path leaves it disabled; the first option is
    // preselected.
    EnableItem(kSecondOptionCombo, true);
    m_comboSecondOption.SetCurSel(0);
}
