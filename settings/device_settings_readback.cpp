// Selecting an instrument in the Device Settings dialog and reading its configuration back: the
// model decision, the primary function with its option, range, transducer and coefficients; the
// second function's own read-back is in device_settings_second.cpp.
#include "core/instrument_naming.h"
#include "core/instrument_search.h"
#include "core/models.h"
#include "core/tables.h"
#include "framework/numbers.h"
#include "framework/text.h"
#include "settings/device_settings_dlg.h"
#include "settings/device_settings_ids.h"

using namespace devset;

namespace {

// The coefficient edits show every digit a double holds.
QString CoefficientText(double value) {
    // The %.15g format gives up to 15 significant digits and drops trailing zeros, so 0.0039083
    // prints as "0.0039083" and 100 prints as "100".
    return fw::Format("%.15g", value);
}

} // namespace

// ---- Selecting an instrument ----

void CSetDeviceDlg::OnSelchangeDeviceList() {
    ReadBackScope readBack(*this);
    // The range index is cleared before the no-device check, so even selecting the no-device line
    // leaves no stale index from the previous instrument.
    g_readRangeIndex = 0;
    // Every per-instrument array below (m_strIdn, m_strResource) is indexed by this selection.
    m_nSelDevice = m_listDevice.GetCurSel();
    // The no-device line is not an instrument: nothing is asked.
    if (!IsInstrument(m_nSelDevice))
        return;
    // Only ReadPrimarySettings sets this flag, and only for the 8110, 8111 and 8120. Clearing it
    // here makes an 8100 read back as not extended.
    g_capRangeExtended = 0;
    // This is a working copy of the identity. It may be replaced by "8120" below, so the later
    // rules test that text and not the identity.
    QString working = m_strIdn[m_nSelDevice];
    m_listFunction.ResetContent();

    const auto& names = FunctionListTexts();
    // Adds every function name except index leftOut; -1 leaves none out. Rows after the left-out
    // one sit one position earlier, which ReadPrimarySettings corrects for on the 8111.
    auto list = [&](int leftOut) {
        for (int f = 0; f < kFunctionCount; ++f)
            if (f != leftOut)
                m_listFunction.AddString(QLatin1String(names[f]));
    };
    auto showGroup = [this](bool on) {
        for (int id : kSecondGroup)
            ShowItem(id, on);
    };
    // The rules are tried in order and the first match wins. If none matches and the T8120 search
    // fails, m_model is left as it was and the function list stays empty.
    if (models::Matches(models::Rule::SettingsT8110, working)) {
        m_model = m_models[1];
        showGroup(true);
        list(-1);
    } else if (models::Matches(models::Rule::SettingsT8111, working)) {
        m_model = m_models[2];
        showGroup(true);
        list(kFuncTcouple);
    } else if (models::Matches(models::Rule::SettingsT8100, working)) {
        m_model = m_models[0];
        showGroup(false);
        list(kFuncCap);
    } else {
        // The resource search runs only when none of the first three rules matched the identity.
        if (SearchT8120())
            working = QStringLiteral("8120");
        if (models::Matches(models::Rule::SettingsT8120, working)) {
            m_model = m_models[5];
            showGroup(false);
            list(-1);
        }
    }

    // Order matters. The settings read selects the function, option and range first, then the two
    // change handlers lay out the controls that depend on those selections.
    OnGetMultimeterSetting();
    OnSelchangeFunctionList();
    OnSelchangeRange();
    // This tests the possibly substituted working text, not the stored identity.
    if (models::Matches(models::Rule::SettingsSecondFunctionReadBack, working))
        ReadSecondFunctionState();
}

// Returns true only when a probe reports a resource equal, ignoring case, to the selected
// instrument's own resource. An empty own resource never matches.
bool CSetDeviceDlg::SearchT8120() {
    // Only the selected instrument's own resource makes it a T8120: another T8120-class
    // instrument on the bus says nothing about this one.
    const QString own = m_strResource[m_nSelDevice];
    const core::ProbeSearch search =
        core::SearchProbes(core::kT8120Probes, [&own](const std::string& resource) {
            return !own.isEmpty() && own.compare(QString::fromLatin1(resource), Qt::CaseInsensitive) == 0;
        });
    m_viSearchRM = VI_NULL;
    m_searchList = VI_NULL;
    m_searchStatus = search.status;
    m_nSearchCount = search.count;
    // The descriptor is overwritten only on a find, so a failed search keeps the previous
    // descriptor.
    if (search.found)
        m_szSearchDescriptor = fw::CutUtf8(search.descriptor, 99);
    return search.found;
}

void CSetDeviceDlg::OnGetMultimeterSetting() {
    ReadBackScope readBack(*this);
    m_nSelDevice = m_listDevice.GetCurSel();
    if (!IsInstrument(m_nSelDevice) || ReadBackFailed())
        return;
    ReadPrimarySettings();
    if (ReadBackFailed())
        return;
    // This tests the stored identity, not the "8120" substitution; Is8120() covers that case.
    if (models::Matches(models::Rule::SettingsSecondFunctionLists, m_strIdn[m_nSelDevice]) || Is8120())
        ReadSecondFunctionState();
}

// ---- The primary function ----

void CSetDeviceDlg::ReadPrimarySettings() {
    ReadBackScope readBack(*this);
    m_nSelDevice = m_listDevice.GetCurSel();
    const int d = m_nSelDevice;
    if (!IsInstrument(d) || ReadBackFailed())
        return;
    // Chooses which 8100 resolution table is used below.
    const bool legacy = models::Matches(models::Rule::SettingsLegacyResolution, m_strIdn[d]);
    auto ask = [&](const QString& command) { return QueryInstrument(d, command); };

    // The function.
    const QString functionReply = ask(QStringLiteral("func?\n"));
    // An empty reply stops the read-back with no function selected.
    if (functionReply.isEmpty())
        return;
    QString text = Cleaned(functionReply);
    // A bare "VOLT" or "CURR" reply is widened to its DC form so FindFunctionRow finds the DC row.
    // For example, "CURR" becomes "CURR:DC".
    if (text == QLatin1String("VOLT"))
        text = QStringLiteral("VOLT:DC");
    else if (text == QLatin1String("CURR"))
        text = QStringLiteral("CURR:DC");
    const int f = FindFunctionRow(text);
    if (f < 0)
        return;
    // The 8111 list lacks the thermocouple row, so rows past kFuncTemp show one position earlier.
    // g_readFunction keeps the unshifted index.
    m_listFunction.SetCurSel(Is8111() && f > kFuncTemp ? f - 1 : f);
    g_readFunction = f;
    g_readOptionIndex = 0;

    // The option. The 8110 and 8111 read a ratio back in its own form; the others as DC voltage.
    int working = f;
    bool ratioForm = false;
    if (f == kFuncDcRatio) {
        text = QStringLiteral("VOLT:DC");
        working = kFuncDcVoltage;
        ratioForm = Is8110() || Is8111();
    }
    // Walks the positions of an option list; the first whose value equals `value` is selected.
    auto matchOption = [&](OptionChoices choices, double value, int shift) {
        if (ReadBackFailed())
            return false;
        for (std::size_t i = 0; i < choices.size(); ++i) {
            if (choices[i].value != value)
                continue;
            const int position = static_cast<int>(i) + shift;
            g_readOptionIndex = position;
            // The 8111's list lacks the first value: no item stands for it, so none is selected,
            // and the read-back goes on.
            if (position < 0)
                m_comboResolution.SetCurSel(-1);
            else
                SelectOrFirst(kOptionCombo, position);
            return true;
        }
        g_readOptionIndex = static_cast<int>(choices.size());
        return false;
    };
    switch (working) {
    case kFuncDcVoltage:
    case kFuncDcCurrent:
    case kFuncRes2W:
    case kFuncRes4W: {
        // Without the ratio form, the query is built from the function record's SCPI text as
        // "SENS:" + text + ":NPLC?\n".
        const QString query = ratioForm ? QStringLiteral("SENS:VOLT:DC:RAT:NPLC?\n")
                                        : "SENS:" + m_functionRecords[working].m_strScpi + ":NPLC?\n";
        m_dOptionReply = fw::AtoF(ask(query));
        // An unknown model gets an empty table, and the short-circuit at the next step skips
        // option matching without stopping.
        const OptionChoices steps = Is8100()                 ? ResolutionChoices8100(legacy)
                                    : (Is8110() || Is8111()) ? OptionTableRow(kRowNplc, false)
                                    : Is8120()               ? OptionTableRow(kRowNplc, true)
                                                             : OptionChoices();
        if (!steps.empty() && !matchOption(steps, m_dOptionReply, Is8111() ? -1 : 0))
            return;
        if (ratioForm) {
            text = QStringLiteral("VOLT:DC:RAT");
            working = kFuncDcRatio;
        }
        break;
    }
    case kFuncAcVoltage:
    case kFuncAcCurrent:
        if (!matchOption(OptionTableRow(kRowBandwidth, false),
                         fw::AtoF(ask(QStringLiteral("SENS:DET:BAND?\n"))), 0))
            return;
        break;
    case kFuncFrequency:
    case kFuncPeriod: {
        const QString query = working == kFuncFrequency ? QStringLiteral("SENS:FREQ:APER?\n")
                                                        : QStringLiteral("SENS:PER:APER?\n");
        // The table's second argument is true only on the 8120, here and in its NPLC rows.
        if (!matchOption(OptionTableRow(kRowAperture, Is8120()), fw::AtoF(ask(query)), 0))
            return;
        break;
    }
    case kFuncTemp:
    case kFuncTcouple:
        if (Is8120()) {
            if (!matchOption(OptionTableRow(kRowNplc, true), fw::AtoF(ask(QStringLiteral("TEMP:NPLC?\n"))),
                             0))
                return;
        } else {
            const QString unit = ask(QStringLiteral("SENS:UNIT?\n"));
            const OptionChoices units = OptionTableRow(kRowUnit, false);
            int position = -1;
            // The first unit word contained anywhere in the reply wins, so table order decides
            // between words that overlap. The loop also stops when a query fails, leaving position
            // at -1.
            for (std::size_t i = 0; i < units.size() && position < 0 && !ReadBackFailed(); ++i)
                if (unit.contains(QLatin1String(units[i].word)))
                    position = static_cast<int>(i);
            if (position < 0) {
                g_readOptionIndex = static_cast<int>(units.size());
                return;
            }
            g_readOptionIndex = position;
            SelectOrFirst(kOptionCombo, position);
        }
        break;
    default:
        break;
    }

    // The capacitance maximum decides the range lists of the models with a second function.
    g_readRangeIndex = 0;
    // Only these three models ask for the maximum. A reply of exactly 0.01 sets the extended flag
    // to 1; any other value sets 0.
    if (Is8110() || Is8111() || Is8120()) {
        const double maximum = fw::AtoF(ask(QStringLiteral("SENS:CAP:rang? MAX\n")));
        if (ReadBackFailed())
            return;
        g_capRangeExtended = maximum == 0.01 ? 1 : 0;
    }

    // These remember whether a fixed range was read and its value, for the 8111 current correction
    // at the end.
    bool fixedRead = false;
    double fixedReply = 0;
    // For temperature and thermocouple, the range index holds the sensor or thermocouple type
    // position rather than a numeric range.
    if (working == kFuncTemp || working == kFuncTcouple) {
        // The sensor or thermocouple type.
        QString type;
        if (working == kFuncTemp) {
            g_transducerWiring = QueryTransducerWiring();
            const QString kind = ask(QStringLiteral("SENS:TEMP:TRAN?\n"));
            // Any thermistor reply is mapped to the table text "NTCT". Only the 8120 with wiring 1
            // asks for the FRTD type.
            if (kind.contains(QLatin1String("THER")) || kind.contains(QLatin1String("FTH")))
                type = QStringLiteral("NTCT");
            else if (Is8120() && g_transducerWiring == 1)
                type = ask(QStringLiteral("SENS:TEMP:FRTD:TYPE?\n")); // the 8120's 4-wire type
            else
                type = ask(QStringLiteral("SENS:TEMP:RTD:TYPE?\n"));
        } else {
            type = ask(QStringLiteral("SENS:TCO:TYPE?\n"));
        }
        if (ReadBackFailed())
            return;
        // Positions 0 to 8 are searched, or 0 to 9 on the 8120. An unknown model keeps variant -1,
        // which leaves the range index at 0.
        int variant = -1;
        int last = 8;
        bool exact = false;
        // The 8100 needs an exact text match. The other models accept a reply that contains the
        // table text, and the first such position wins.
        if (Is8100()) {
            variant = kVariant8100;
            exact = true;
        } else if (Is8110() || Is8111()) {
            ReadSecondFunctionState();
            if (ReadBackFailed())
                return;
            // The variant follows the capacitance flag read above: 1 selects kVariantCapExtended.
            variant = g_capRangeExtended == 1 ? kVariantCapExtended : kVariantBase;
        } else if (Is8120()) {
            variant = kVariantFineCurrent;
            last = 9;
        }
        if (variant >= 0) {
            const auto& texts = m_functionRecords[working].m_strRange[variant];
            int found = -1;
            for (int p = 0; p <= last && found < 0; ++p)
                if (exact ? texts[p] == type : type.contains(texts[p]))
                    found = p;
            if (found < 0) {
                // One past the last position marks a type that was not found; the read-back stops.
                g_readRangeIndex = last + 1;
                return;
            }
            g_readRangeIndex = found;
        }
        if (working == kFuncTemp) {
            // The coefficients of the sensors that have them.
            const int sensor = g_readRangeIndex;
            if (sensor == kSensorUser || sensor == kSensorSprtd || sensor == kSensorNtct) {
                // An 8100 has no thermistor coefficients: their controls go.
                if (sensor == kSensorNtct && Is8100())
                    HideCoefficients();
                ReadCoefficients(sensor);
                if (ReadBackFailed())
                    return;
                if (sensor == kSensorNtct)
                    SelectOrFirst(kRangeCombo, g_readRangeIndex);
                UpdateData(false);
            }
        }
    } else if (working <= kFuncRes4W || working == kFuncDcRatio || working == kFuncCap) {
        // The range: AUTO ends the read-back here.
        const QString autoReply = Cleaned(ask(ratioForm ? QStringLiteral("SENS:VOLT:DC:RAT:RANGE:AUTO?\n")
                                                        : text + QStringLiteral(":range:auto?\n")));
        if (ReadBackFailed())
            return;
        // An AUTO reply selects position 0 and returns. That skips both the 8111 correction and
        // the coefficient layout at the end.
        if (autoReply.contains('1')) {
            m_comboRange.SetCurSel(0);
            return;
        }
        fixedReply = fw::AtoF(ask(ratioForm ? QStringLiteral("SENS:VOLT:DC:RAT:RANGE?\n")
                                            : text + QStringLiteral(":range?\n")));
        if (ReadBackFailed())
            return;
        fixedRead = true;
        const int variant = RangeVariantInUse();
        // The last range position is 7 on the 8100, 9 on the 8120 and 8 otherwise.
        const int last = Is8100() ? 7 : Is8120() ? 9 : 8;
        if (variant >= 0) {
            const auto& values = m_functionRecords[working].m_dRange[variant];
            int found = -1;
            // Position 0 is tested first. AC voltage answering 1000 is placed at 5 before the
            // loop, so the loop is skipped.
            if (fixedReply == values[0])
                found = 0;
            else if (working == kFuncAcVoltage && fixedReply == 1000)
                found = 5; // the 750 V range answers 1000
            for (int p = 1; p <= last && found < 0; ++p)
                if (values[p] == fixedReply)
                    found = p;
            // If no value matches, the read-back stops with the range index still 0 from its reset
            // above.
            if (found < 0)
                return;
            g_readRangeIndex = found;
        }
    } else if (working == kFuncFrequency || working == kFuncPeriod) {
        // The voltage range of the signal.
        const QString autoReply = Cleaned(ask("SENS:" + text + QStringLiteral(":volt:rang:auto?\n")));
        if (ReadBackFailed())
            return;
        // Unlike the range branch above, the auto reply must be exactly "1" here.
        if (autoReply == QLatin1String("1")) {
            m_comboRange.SetCurSel(0);
            return;
        }
        const double v = fw::AtoF(ask("SENS:" + text + QStringLiteral(":volt:rang?\n")));
        if (ReadBackFailed())
            return;
        const int variant = RangeVariantInUse();
        if (variant >= 0) {
            const auto& values = m_functionRecords[working].m_dRange[variant];
            int found = -1;
            // Any voltage of 750 or more that is not the first value goes to position 5.
            if (v == values[0])
                found = 0;
            else if (v >= 750)
                found = 5;
            for (int p = 1; p <= 7 && found < 0; ++p)
                if (values[p] == v)
                    found = p;
            if (found < 0)
                return;
            g_readRangeIndex = found;
        }
    }

    // The 8111's current lists lack the 3 A entry: 10 A sits one position earlier.
    if (Is8111() && (working == kFuncDcCurrent || working == kFuncAcCurrent) && fixedRead &&
        fixedReply == 10) {
        --g_readRangeIndex;
        SelectOrFirst(kRangeCombo, g_readRangeIndex);
    }
    // This is reached only when no step above returned early.
    LayOutCoefficients(m_listFunction.GetCurSel(), m_comboRange.GetCurSel());
}

// ---- Coefficients ----

void CSetDeviceDlg::OnSelchangeRange() {
    ReadBackScope readBack(*this);
    if (!IsInstrument(m_nSelDevice) || ReadBackFailed())
        return;
    const int position = m_listFunction.GetCurSel();
    const int sensor = m_comboRange.GetCurSel();
    LayOutCoefficients(position, sensor);
    // Only the temperature row reads coefficients again. The sensor is the range combo position.
    if (position == kFuncTemp)
        ReadCoefficients(sensor);
}

void CSetDeviceDlg::HideCoefficients() {
    for (int id : kCoefficientLabels)
        ShowItem(id, false);
    for (int id : kCoefficientEdits)
        ShowItem(id, false);
}

void CSetDeviceDlg::LayOutCoefficients(int position, int sensor) {
    auto label = [this](int id, const char* text) {
        SetDlgItemText(id, QLatin1String(text));
        ShowItem(id, true);
    };
    auto show = [this](std::initializer_list<int> ids, bool on) {
        for (int id : ids)
            ShowItem(id, on);
    };
    // The same six edits serve every sensor, relabelled per case. SPRTD uses all six, the user
    // sensor four, and the thermistor three; any other combination hides them all.
    if (position == kFuncTemp && sensor == kSensorUser) {
        label(kAlphaLabel, "Alpha");
        label(kBetaLabel, "Beta");
        label(kDeltaLabel, "Delta");
        label(kRzeroLabel, "R-zero");
        show({kB7Label, kC7Label, kB7Edit, kC7Edit}, false);
        show({kAlphaEdit, kBetaEdit, kDeltaEdit, kRzeroEdit}, true);
    } else if (position == kFuncTemp && sensor == kSensorSprtd) {
        label(kAlphaLabel, "R-zero");
        label(kBetaLabel, "A4");
        label(kDeltaLabel, "B4");
        label(kRzeroLabel, "A7");
        label(kB7Label, "B7");
        label(kC7Label, "C7");
        show({kAlphaEdit, kBetaEdit, kDeltaEdit, kRzeroEdit, kB7Edit, kC7Edit}, true);
    } else if (position == kFuncTemp && sensor == kSensorNtct && !Is8100()) {
        label(kAlphaLabel, "A");
        label(kDeltaLabel, "B");
        label(kB7Label, "C");
        show({kAlphaEdit, kDeltaEdit, kB7Edit}, true);
        show({kBetaLabel, kRzeroLabel, kC7Label, kBetaEdit, kRzeroEdit, kC7Edit}, false);
    } else {
        HideCoefficients();
    }
}

// SPRTD values are stored by edit position, not by name, matching LayOutCoefficients; for example,
// R-zero lands in m_dAlpha. A failed query leaves that value and its edit unchanged, but the next
// query is still sent.
void CSetDeviceDlg::ReadCoefficients(int sensor) {
    // Each reply into its value and its edit; an empty reply reads as 0.
    auto read = [&](const char* command, double& value, int edit) {
        const QString reply = QueryInstrument(m_nSelDevice, QLatin1String(command));
        if (ReadBackFailed())
            return;
        value = fw::AtoF(reply);
        SetDlgItemText(edit, CoefficientText(value));
    };
    if (sensor == kSensorUser) {
        read("SENS:TEMP:RTD:ALPH?\n", m_dAlpha, kAlphaEdit);
        read("SENS:TEMP:RTD:BETA?\n", m_dBeta, kBetaEdit);
        read("SENS:TEMP:RTD:DELT?\n", m_dDelta, kDeltaEdit);
        read("SENS:TEMP:RTD:RZER?\n", m_dRzero, kRzeroEdit);
    } else if (sensor == kSensorSprtd) {
        // The instrument names A7, B7 and C7 AX, BX and CX.
        read("SENS:TEMP:SPRTD:RZER?\n", m_dAlpha, kAlphaEdit);
        read("SENS:TEMP:SPRTD:A4?\n", m_dBeta, kBetaEdit);
        read("SENS:TEMP:SPRTD:B4?\n", m_dDelta, kDeltaEdit);
        read("SENS:TEMP:SPRTD:AX?\n", m_dRzero, kRzeroEdit);
        read("SENS:TEMP:SPRTD:BX?\n", m_dB7, kB7Edit);
        read("SENS:TEMP:SPRTD:CX?\n", m_dC7, kC7Edit);
    } else if (sensor == kSensorNtct && !Is8100()) {
        read("TEMP:NTCT:A?\n", m_dAlpha, kAlphaEdit);
        read("TEMP:NTCT:B?\n", m_dDelta, kDeltaEdit);
        read("TEMP:NTCT:C?\n", m_dB7, kB7Edit);
    }
}
