// Applying a configuration from the Device Settings dialog: the function, its range, its option,
// the temperature transducer with its coefficients and the second function, in a fixed order,
// each setting the instrument can confirm confirmed before the next is sent. The first setting
// it does not confirm ends Submit with a message; a run that goes through reads the
// configuration back, so that the dialog shows what the instrument holds.
#include "core/instrument_query.h"
#include "core/language.h"
#include "core/models.h"
#include "core/tables.h"
#include "framework/numbers.h"
#include "framework/platform.h"
#include "framework/text.h"
#include "settings/device_settings_dlg.h"
#include "settings/device_settings_ids.h"

#include <cmath>

using namespace devset;

namespace {

const char* const kDciRangeText =
    "When 2ND function is activated, the DCI range must set between 1A to 10A.\n"
    "The Range will be set to 1A.\n";
const char* const kFunctionError = "Shift FUNCTION error.Try again.";
const char* const kAutoRangeError = "Shift AUTO RANGE error. Try again.";
const char* const kRangeError = "Shift RANGE error. Try again.";
const char* const kTypeError = "Converting data error\uff0cplease retry";
const char* const kThermocoupleError = "Shift TCopule TYPE error. Try again.";
const char* const kUnitError = "Shift UNIT error. Try again.";

bool InTable(int index, qsizetype size) {
    return index >= 0 && index < size;
}

// One coefficient of a sensor's set: its value, its bounds (both inclusive) and the message that
// refuses it.
struct Coefficient {
    double* value;
    double lower;
    double upper;
    const char* key;
    const char* message;
    const char* command; // its command, which the value follows with 15 significant digits
};

} // namespace

QString CSetDeviceDlg::OptionWord(int row, int position) const {
    // Submit took the positions from the lists and checked them before sending anything.
    return QLatin1String(OptionTableRow(row, Is8120())[static_cast<std::size_t>(position)].word);
}

QString CSetDeviceDlg::SendCommand(int device, const QString& command) {
    m_strCommand = command;
    return QueryInstrument(device, command);
}

void CSetDeviceDlg::WriteDirect(int device, const QString& command) {
    // Written byte for byte from the command buffer; no reply is read. After a failed exchange
    // nothing more is written.
    m_strCommand = command;
    m_szCommand = fw::CutUtf8(command.toStdString(), core::kCommandBytes);
    if (IsInstrument(device) && !m_exchangeFailed && core::WriteBytes(m_vi[device], m_szCommand) < VI_SUCCESS)
        m_exchangeFailed = true;
}

int CSetDeviceDlg::Refuse(const char* text) {
    return MessageBox(QString::fromUtf8(text), QString(), fw::MsgButtons::OkCancel, fw::MsgIcon::None);
}

bool CSetDeviceDlg::Confirmed(bool taken, const char* refusal) {
    // An unanswered confirmation says nothing about the setting: Submit names the connection.
    if (m_exchangeFailed)
        return false;
    if (!taken)
        Refuse(refusal);
    return taken;
}

int CSetDeviceDlg::TakeChoices(SubmitChoices& c) {
    c.device = m_listDevice.GetCurSel();
    c.function = FunctionOfPosition(m_listFunction.GetCurSel());
    c.variant = RangeVariantInUse();
    // Without a model the Function list offers nothing to choose.
    if (c.function < 0 || c.variant < 0)
        return kFunctionLabel;
    const int f = c.function;
    const bool dual = Is8110() || Is8111();
    c.legacy = models::Matches(models::Rule::SettingsLegacyResolution, m_strIdn[c.device]);
    c.rangeChoice = m_comboRange.GetCurSel();
    if (!InTable(c.rangeChoice, m_comboRange.GetCount()))
        return kRangeLabel;
    c.transducer = m_comboTransducerA.GetCurSel();
    c.wiring = Is8120() ? g_transducerWiring : m_comboTransducerB.GetCurSel();
    c.option = m_comboResolution.GetCurSel();
    c.r2 = Is8120() ? -1 : m_comboSecondRange.GetCurSel();
    if (dual || Is8120()) {
        const int chosen = m_comboSecondFunction.GetCurSel();
        if (chosen < 0 && m_comboSecondFunction.GetCount() > 0)
            return kSecondFunctionLabel;
        if (dual && chosen >= 0)
            c.s2 = m_comboSecondFunction.GetLBText(chosen);
    }

    // The range entry applied: the 1 A range with a second function on DC current, and the 8111's
    // 10 A ranges one entry on (its lists have no 3 A).
    c.rangeIndex = c.rangeChoice;
    c.dciRule = dual && f == kFuncDcCurrent && c.rangeIndex < 3 && c.s2 != QLatin1String("NONE");
    if (c.dciRule)
        c.rangeIndex = 3;
    const QString rangeText = m_comboRange.GetLBText(c.dciRule ? 3 : c.rangeChoice);
    if (Is8111() && rangeText.contains(QLatin1String("10 A")))
        ++c.rangeIndex;
    const int rowOfRange = Is8100() && f == kFuncDcRatio ? kFuncDcVoltage : f;
    if (!InTable(c.rangeIndex, RangeListLength(m_functionRecords[rowOfRange], c.variant)))
        return kRangeLabel;

    // The option, and the unit and transducer words of the temperatures.
    auto optionIn = [&](OptionChoices choices, int shift) {
        return c.option >= 0 && InTable(c.option + shift, static_cast<qsizetype>(choices.size())) &&
               *choices[static_cast<std::size_t>(c.option + shift)].word != '\0';
    };
    const OptionChoices units = OptionTableRow(kRowUnit, false);
    switch (f) {
    case kFuncDcVoltage:
    case kFuncDcCurrent:
    case kFuncRes2W:
    case kFuncRes4W:
    case kFuncDcRatio:
        if (Is8100() ? !optionIn(ResolutionChoices8100(c.legacy), 0)
                     : !optionIn(OptionTableRow(kRowNplc, Is8120()), Is8111() ? 1 : 0))
            return kOptionLabel;
        break;
    case kFuncAcVoltage:
    case kFuncAcCurrent:
        if (!optionIn(OptionTableRow(kRowBandwidth, Is8120()), 0))
            return kOptionLabel;
        break;
    case kFuncFrequency:
    case kFuncPeriod:
        if (!optionIn(OptionTableRow(kRowAperture, Is8120()), 0))
            return kOptionLabel;
        break;
    case kFuncTemp:
    case kFuncTcouple:
        if (f == kFuncTemp && !InTable(c.wiring, TransducerWords().size()))
            return kWiringLabel;
        if (f == kFuncTcouple && !Is8120() && !InTable(c.transducer, TransducerWords().size()))
            return kTransducerLabel;
        if (Is8120() && !optionIn(OptionTableRow(kRowNplc, true), 0))
            return kOptionLabel;
        if (dual) {
            // The unit of the first step, and of the last: the second display's while the two
            // functions are a temperature pair, else the option's.
            const bool pairFirst = c.s2 == QLatin1String(f == kFuncTemp ? "TCOUPL" : "TEMP");
            const bool pairLast = c.s2 == QLatin1String("TEMP") || c.s2 == QLatin1String("TCOUPL");
            for (bool pair : {pairFirst, pairLast}) {
                if (pair && !InTable(c.r2, static_cast<qsizetype>(units.size())))
                    return kSecondRangeLabel;
                if (!pair && !optionIn(units, 0))
                    return kOptionLabel;
            }
        }
        break;
    default:
        break;
    }
    // The second function's range (or unit) and its option.
    const int entry = SecondEntryOfDisplay(c.s2);
    if (dual && !c.s2.isEmpty() && entry != kSecondNone) {
        if (m_comboSecondRange.GetCurSel() < 0)
            return kSecondRangeLabel;
        const bool cap = QLatin1String(SecondFunctionNames()[entry].buttonName) == QLatin1String("CAP");
        if (!cap && m_comboSecondOption.GetCurSel() < 0)
            return kSecondOptionLabel;
    }
    return 0;
}

void CSetDeviceDlg::RefuseMissingChoice(int label) {
    // The choice is named as its label reads; the second function's own are named with it.
    QString name = GetDlgItemText(label);
    if (label == kSecondRangeLabel || label == kSecondOptionLabel)
        name = GetDlgItemText(kSecondFunctionLabel) + ' ' + name;
    MessageBox(
        LanguageText(QStringLiteral("1050"), QStringLiteral("Please choose a setting for \"%1\".")).arg(name),
        QString(), fw::MsgButtons::Ok, fw::MsgIcon::None);
}

void CSetDeviceDlg::OnSet() {
    // Submit is disabled while no instrument is listed.
    if (!IsInstrument(m_listDevice.GetCurSel()))
        return;
    // The first exchange that fails ends the run: nothing more is sent, no setting is blamed and
    // the controls keep the choices.
    m_submitting = true;
    m_exchangeFailed = false;
    const bool readBack = SendConfiguration();
    m_submitting = false;
    if (m_exchangeFailed) {
        ReportLostConnection();
        return;
    }
    if (readBack)
        ReadPrimarySettings();
}

bool CSetDeviceDlg::SendConfiguration() {
    // ---- The selections, every position checked before anything is sent ----
    SubmitChoices c;
    if (const int missing = TakeChoices(c)) {
        RefuseMissingChoice(missing);
        return false;
    }
    const int d = c.device;
    const int f = c.function;
    const bool dual = Is8110() || Is8111();
    // The coefficient texts of the sensor: a text that is no number ends Submit here, with the
    // framework's prompt, before anything is sent.
    const bool coefficients =
        f == kFuncTemp && (c.rangeIndex == kSensorUser || c.rangeIndex == kSensorSprtd ||
                           (c.rangeIndex == kSensorNtct && !Is8100()));
    if (coefficients && !UpdateData(true))
        return false;

    // ---- The selections as the steps use them ----
    g_rangeIndex = c.rangeChoice;
    g_readRangeIndex = c.rangeChoice;
    if (InTable(c.transducer, TransducerWords().size()))
        g_transducerSelection = c.transducer;
    if (!Is8120())
        g_transducerWiring = c.wiring;
    if (c.option >= 0)
        g_optionIndex = c.option;

    // DC current with a second function (8110, 8111): the range goes to 1 A; without one, the
    // instrument's second function is switched off.
    if (c.dciRule) {
        g_rangeIndex = 3;
        m_comboRange.SetCurSel(3);
        MessageBox(QString::fromUtf8(kDciRangeText), fw::ApplicationName(), fw::MsgButtons::Ok,
                   fw::MsgIcon::None);
    } else if (dual && f == kFuncDcCurrent && g_rangeIndex < 3) {
        const QString second = QueryInstrument(d, QStringLiteral("func2?\n"));
        if (m_exchangeFailed)
            return false;
        if (!second.contains(QLatin1String("NONE")))
            SendCommand(d, QStringLiteral("func2 \"NONE\"\n"));
    }
    g_rangeIndex = c.rangeIndex;

    // ---- The function, confirmed ----
    const FunctionRangeRecord& row = m_functionRecords[f];
    m_strConfCommand = QStringLiteral("CONF:") + row.m_strScpi + '\n';
    SendCommand(d, m_strConfCommand);
    QString reply = Cleaned(QueryInstrument(d, QStringLiteral("func?\n")));
    if (reply == QLatin1String("VOLT"))
        reply = QStringLiteral("VOLT:DC");
    else if (reply == QLatin1String("CURR"))
        reply = QStringLiteral("CURR:DC");
    if (!Confirmed(!reply.isEmpty() && reply == g_functionTable[f].scpi, kFunctionError))
        return false;
    // The readout claims AUTO only once the instrument has confirmed it.
    const bool autoChosen = row.m_strRange[kVariant8100][g_rangeIndex] == QLatin1String("AUTO");
    m_bRangeAuto[d] = (f == kFuncContinuity || f == kFuncDiode) ? 1 : 0;

    switch (f) {
    case kFuncContinuity:
    case kFuncDiode:
        return false;
    case kFuncTemp:
        if (!ApplyTemperature(d, c.s2, c.r2))
            return false;
        break;
    case kFuncTcouple:
        if (!ApplyThermocouple(d, c.s2, c.r2))
            return false;
        break;
    case kFuncFrequency:
    case kFuncPeriod: {
        // The voltage range of the signal and the aperture, unconfirmed.
        const double v = row.m_dRange[c.variant][g_rangeIndex];
        const QByteArray scpi = row.m_strScpi.toLatin1();
        if (v == 0)
            SendCommand(d, fw::Format("SENS:%s:volt:rang:auto on\n", scpi.constData()));
        else
            SendCommand(d, fw::Format("SENS:%s:volt:rang %.1f\n", scpi.constData(), v));
        m_bRangeAuto[d] = v == 0 ? 1 : 0;
        SendCommand(d, "SENS:freq:APER " + OptionWord(kRowAperture, g_optionIndex) + '\n');
        break;
    }
    default:
        if (!ApplyRange(d, f, c.variant, autoChosen))
            return false;
        break;
    }

    // ---- The option, the second function, the final commands ----
    const int o = g_optionIndex;
    const int applied = Is8100() && f == kFuncDcRatio ? kFuncDcVoltage : f;
    const QString scpi = m_functionRecords[applied].m_strScpi;
    if (Is8100()) {
        if (f == kFuncAcVoltage || f == kFuncAcCurrent)
            SendCommand(d, "SENS:DET:BAND " + OptionWord(kRowBandwidth, o) + '\n');
        else if (applied == kFuncDcVoltage || applied == kFuncDcCurrent || applied == kFuncRes2W ||
                 applied == kFuncRes4W)
            SendCommand(d,
                        "SENS:" + scpi + ":NPLC " +
                            QLatin1String(ResolutionChoices8100(c.legacy)[static_cast<std::size_t>(o)].word) +
                            '\n');
        else
            return false; // frequency, period and the temperatures are not read back on the 8100
    } else {
        ApplySecondFunction();
        switch (f) {
        case kFuncDcVoltage:
        case kFuncDcCurrent:
        case kFuncRes2W:
        case kFuncRes4W:
        case kFuncDcRatio: {
            if (Is8111())
                ++g_optionIndex; // its list has no 0.001 PLC
            const QString word = OptionWord(kRowNplc, g_optionIndex);
            if (f == kFuncDcRatio)
                SendCommand(d, "SENS:VOLT:DC:RAT:NPLC " + word + '\n');
            else
                SendCommand(d, "SENS:" + scpi + ":NPLC " + word + '\n');
            break;
        }
        case kFuncAcVoltage:
        case kFuncAcCurrent:
            SendCommand(d, "SENS:DET:BAND " + OptionWord(kRowBandwidth, o) + '\n');
            break;
        case kFuncFrequency:
        case kFuncPeriod:
            SendCommand(d, "SENS:freq:APER " + OptionWord(kRowAperture, o) + '\n');
            break;
        case kFuncTemp:
        case kFuncTcouple:
            if (!ApplyTemperatureOption(d, c.s2, c.r2))
                return false;
            break;
        case kFuncCap:
            return false;
        default:
            break;
        }
    }
    return true;
}

bool CSetDeviceDlg::ApplyRange(int d, int f, int variant, bool autoChosen) {
    // The ratio has range commands of its own on the models with a second function; the 8100 sets
    // the ratio's range as DC voltage's.
    const bool ratioForm = f == kFuncDcRatio && !Is8100();
    const int row = Is8100() && f == kFuncDcRatio ? kFuncDcVoltage : f;
    const QByteArray scpi = m_functionRecords[row].m_strScpi.toLatin1();
    if (autoChosen) {
        if (row == kFuncDcCurrent || row == kFuncAcCurrent) {
            // From the 10 A input the instrument first goes back to the 1 A range.
            if (fw::AtoF(QueryInstrument(d, fw::Format("SENS:%s:RANG?\n", scpi.constData()))) == 10)
                SendCommand(d, fw::Format("SENS:%s:RANG 1\n", scpi.constData()));
        }
        SendCommand(d, ratioForm ? QStringLiteral("SENS:VOLT:DC:RAT:RANGE:AUTO 1\n")
                                 : fw::Format("SENS:%s:RANG:AUTO 1\n", scpi.constData()));
        const QString reply =
            Cleaned(QueryInstrument(d, ratioForm ? QStringLiteral("SENS:VOLT:DC:RAT:RANGE:AUTO?\n")
                                                 : fw::Format("SENS:%s:RANG:AUTO?\n", scpi.constData())));
        if (!Confirmed(reply.contains('1'), kAutoRangeError))
            return false;
        m_bRangeAuto[d] = 1;
        return true;
    }
    SendCommand(d, ratioForm ? QStringLiteral("SENS:VOLT:DC:RAT:RANGE:AUTO 0\n")
                             : fw::Format("SENS:%s:RANGE:AUTO 0\n", scpi.constData()));
    const double v = ratioForm ? m_functionRecords[kFuncDcRatio].m_dRange[kVariantBase][g_rangeIndex]
                               : m_functionRecords[row].m_dRange[variant][g_rangeIndex];
    SendCommand(d, ratioForm ? fw::Format("SENS:VOLT:DC:RAT:RANGE %.12f\n", v)
                             : fw::Format("SENS:%s:RANGE %.12f\n", scpi.constData(), v));
    const double r =
        fw::AtoF(QueryInstrument(d, ratioForm ? QStringLiteral("SENS:VOLT:DC:RAT:RANGE?\n")
                                              : fw::Format("SENS:%s:RANGE?\n", scpi.constData())));
    // Every model confirms the range it took; the 750 V AC range may answer 1000.
    const bool taken =
        r == v || (row == kFuncAcVoltage && g_rangeIndex >= 5 && g_rangeIndex <= 7 && v == 750 && r == 1000);
    return Confirmed(taken, kRangeError);
}

bool CSetDeviceDlg::ApplyTemperature(int d, const QString& s2, int r2) {
    const int g = g_rangeIndex;
    const FunctionRangeRecord& row = m_functionRecords[kFuncTemp];
    const QString sensor = row.m_strRange[Is8100() ? kVariant8100 : kVariantBase][g];

    // The sensor type, and its check.
    QString query;
    QString expected;
    if (Is8120() && g == kSensorNtct) {
        const bool twoWire = g_transducerWiring == 0;
        SendCommand(d, twoWire ? QStringLiteral("SENS:TEMP:TRAN:TYPE THER\n")
                               : QStringLiteral("SENS:TEMP:TRAN:TYPE FTH\n"));
        SendCommand(d, twoWire ? QStringLiteral("SENS:TEMP:TRAN:THER:TYPE USER\n")
                               : QStringLiteral("SENS:TEMP:TRAN:FTH:TYPE USER\n"));
        query = QStringLiteral("SENS:TEMP:TRAN?\n");
        expected = twoWire ? QStringLiteral("THER") : QStringLiteral("FTH");
    } else if (Is8120() && g_transducerWiring == 1) {
        SendCommand(d, "SENS:TEMP:FRTD:TYPE " + sensor + '\n');
        query = QStringLiteral("SENS:TEMP:FRTD:TYPE?\n");
        expected = sensor;
    } else {
        SendCommand(d, "SENS:TEMP:RTD:TYPE " + sensor + '\n');
        query = QStringLiteral("SENS:TEMP:RTD:TYPE?\n");
        expected = sensor;
    }
    if (!Confirmed(QueryInstrument(d, query).contains(expected), kTypeError))
        return false;

    // The transducer.
    if (!(Is8120() && g == kSensorNtct))
        SendCommand(d, "SENS:TEMPerature:TRANsducer " + TransducerWords()[g_transducerWiring] + '\n');

    // The coefficients: every one within its bounds before any is sent.
    if (!ApplyCoefficients(d, g))
        return false;

    // The first unit step.
    if (Is8120()) {
        QueryInstrument(d, QStringLiteral("TEMP:NPLC?\n"));
    } else if (!Is8100()) {
        if (!ApplyUnit(d, s2 == QLatin1String("TCOUPL") ? r2 : g_optionIndex, s2 == QLatin1String("TCOUPL"),
                       false))
            return false;
    }
    return true;
}

bool CSetDeviceDlg::ApplyCoefficients(int d, int sensor) {
    std::vector<Coefficient> set;
    if (sensor == kSensorUser) {
        set = {{&m_dAlpha, 0, 0.01, "1004", "ALPHA range is 0 - 0.01\uff0cplease re-enter.",
                "SENS:TEMP:RTD:ALPH "},
               {&m_dBeta, 0, 1, "1005", "BETA range is 0 - 1\uff0cplease re-enter.", "SENS:TEMP:RTD:BETA "},
               {&m_dDelta, 0, 5, "1006", "DELTA range is 0 - 5\uff0cplease re-enter.", "SENS:TEMP:RTD:DELT "},
               {&m_dRzero, 10, 1000, "1007", "R-ZERO range is 10 - 1000\uff0cplease re-enter.",
                "SENS:TEMP:RTD:RZER "}};
    } else if (sensor == kSensorSprtd) {
        set = {
            {&m_dAlpha, 10, 1000, "1007", "R-ZERO range is 10 - 1000\uff0cplease re-enter.",
             "SENS:TEMP:SPRTD:RZER "},
            {&m_dBeta, -1, 1, "1008", "A4 range is (-1) - 1\uff0cplease re-enter.", "SENS:TEMP:SPRTD:A4 "},
            {&m_dDelta, -1, 1, "1009", "B4 range is (-1) - 1\uff0cplease re-enter.", "SENS:TEMP:SPRTD:B4 "},
            {&m_dRzero, -1, 1, "1010", "A7 range is (-1) - 1\uff0cplease re-enter.", "SENS:TEMP:SPRTD:Ax "},
            {&m_dB7, -1, 1, "1011", "B7 range is (-1) - 1\uff0cplease re-enter.", "SENS:TEMP:SPRTD:Bx "},
            {&m_dC7, -1, 1, "1012", "C7 range is (-1) - 1\uff0cplease re-enter.", "SENS:TEMP:SPRTD:Cx "}};
    } else if (sensor == kSensorNtct && !Is8100()) {
        set = {{&m_dAlpha, 0, 0.01, "1035", "A range is 0.01 - 0\uff0cplease re-enter.", "TEMP:NTCT:A "},
               {&m_dDelta, 0, 0.01, "1036", "B range is 0.01 - 0\uff0cplease re-enter.", "TEMP:NTCT:B "},
               {&m_dB7, 0, 0.01, "1037", "C range is 0.01 - 0\uff0cplease re-enter.", "TEMP:NTCT:C "}};
    } else {
        return true;
    }
    // The transducer's command went unanswered: no bound is judged.
    if (m_exchangeFailed)
        return false;
    // The texts were taken and found to be numbers before the first command.
    for (const Coefficient& c : set) {
        // Written so that a NaN fails it.
        if (!(*c.value >= c.lower && *c.value <= c.upper)) {
            MessageBox(LanguageText(QLatin1String(c.key), QString::fromUtf8(c.message)), QString(),
                       fw::MsgButtons::Ok, fw::MsgIcon::None);
            return false;
        }
    }
    for (const Coefficient& c : set) {
        const QString command = QLatin1String(c.command) + fw::Format("%.15g", *c.value) + '\n';
        // The user RTD's coefficients go straight to the session from the command buffer.
        if (sensor == kSensorUser)
            WriteDirect(d, command);
        else
            SendCommand(d, command);
    }
    return true;
}

bool CSetDeviceDlg::ApplyThermocouple(int d, const QString& s2, int r2) {
    const int g = g_rangeIndex;
    // The transducer.
    if (Is8120())
        SendCommand(d, QStringLiteral("SENS:TEMPerature:TRANsducer TCO\n"));
    else
        SendCommand(d, "SENS:TEMPerature:TRANsducer " + TransducerWords()[g_transducerSelection] + '\n');
    // The type, and its check: the 8100 answers the type alone.
    const int typeVariant = Is8100() ? kVariant8100 : Is8120() ? kVariantFineCurrent : kVariantBase;
    const QString type = m_functionRecords[kFuncTcouple].m_strRange[typeVariant][g];
    SendCommand(d, "SENS:TCO:TYPE " + type + '\n');
    const QString reply = QueryInstrument(d, QStringLiteral("SENS:TCO:TYPE?\n"));
    if (!Confirmed(Is8100() ? reply == type : reply.contains(type), kThermocoupleError))
        return false;
    // The first unit step.
    if (Is8120()) {
        QueryInstrument(d, QStringLiteral("TEMP:NPLC?\n"));
    } else if (!Is8100()) {
        if (!ApplyUnit(d, s2 == QLatin1String("TEMP") ? r2 : g_optionIndex, s2 == QLatin1String("TEMP"),
                       false))
            return false;
    }
    return true;
}

bool CSetDeviceDlg::ApplyTemperatureOption(int d, const QString& s2, int r2) {
    if (Is8120()) {
        SendCommand(d, "TEMP:NPLC " + OptionWord(kRowNplc, g_optionIndex) + '\n');
        return true;
    }
    const bool pair = s2 == QLatin1String("TEMP") || s2 == QLatin1String("TCOUPL");
    return ApplyUnit(d, pair ? r2 : g_optionIndex, pair, true);
}

bool CSetDeviceDlg::ApplyUnit(int d, int position, bool secondUnit, bool repeat) {
    // A temperature pair shares the second display's unit; otherwise the primary's own.
    const QString word = OptionWord(kRowUnit, position);
    const QString command =
        (secondUnit ? QStringLiteral("UNIT ") : QStringLiteral("SENS:UNIT ")) + word + '\n';
    SendCommand(d, command);
    const QString reply =
        QueryInstrument(d, secondUnit ? QStringLiteral("UNIT?\n") : QStringLiteral("SENS:UNIT?\n"));
    if (!Confirmed(reply.contains(word), kUnitError))
        return false;
    if (repeat)
        SendCommand(d, command);
    return true;
}

void CSetDeviceDlg::ApplySecondFunction() {
    const int d = m_nSelDevice;
    const int chosen = m_comboSecondFunction.GetCurSel();
    const int position = m_listFunction.GetCurSel();
    // Nothing is sent without a second function and a primary function chosen.
    if (!IsInstrument(d) || chosen < 0 || position < 0)
        return;
    const int r = m_comboSecondRange.GetCurSel();
    const int o = m_comboSecondOption.GetCurSel();
    const SecondFunctionPlan plan = PlanSecondFunction(Is8120(), m_listFunction.GetText(position),
                                                       m_comboSecondFunction.GetLBText(chosen),
                                                       r >= 0 ? m_comboSecondRange.GetLBText(r) : QString(),
                                                       o >= 0 ? m_comboSecondOption.GetLBText(o) : QString());
    SendCommand(d, plan.function2);
    // Nothing after a choice that is missing.
    if (plan.stop || r < 0)
        return;
    if (!plan.autoQuery.isEmpty() && fw::AtoF(QueryInstrument(d, plan.autoQuery)) == 10)
        SendCommand(d, plan.autoFromTen);
    if (!plan.rangeCommand.isEmpty())
        SendCommand(d, plan.rangeCommand);
    if (plan.optionCommand.isEmpty() || o < 0)
        return;
    SendCommand(d, plan.optionCommand);
}
