// The function buttons and the function/range readout.
//
// A function button sets the selected instrument's range-AUTO flag, switches the instrument to
// its function with one CONF command and refreshes the readout. The readout asks the instrument
// for its function, its auto-range state and its range (or its transducer type) and shows them in
// statics 1015 and 1016. Selecting an instrument in list 1000 refreshes the readout and fits the
// function buttons and the second-function controls to the instrument's model.
#include "app/measurement_window.h"
#include "app/window_helpers.h"
#include "app/window_ids.h"
#include "core/language.h"
#include "core/models.h"
#include "core/number_text.h"
#include "core/tables.h"
#include "framework/numbers.h"
#include "framework/text.h"

namespace {

struct FunctionButton {
    int id;
    const char* command; // sent with a line feed
    unsigned char rangeAuto;
};

// CONF leaves the range automatic; the temperature and capacitance functions are not counted as
// such.
constexpr FunctionButton kFunctionButtonTable[] = {
    {ids::kBtnDCV, "CONF:VOLT:DC", 1}, {ids::kBtnACV, "CONF:VOLT:AC", 1}, {ids::kBtn2W, "CONF:RES", 1},
    {ids::kBtnFREQ, "CONF:FREQ", 1},   {ids::kBtnACI, "CONF:CURR:AC", 1}, {ids::kBtnDCI, "CONF:CURR:DC", 1},
    {ids::kBtn4W, "CONF:FRES", 1},     {ids::kBtnPERIOD, "CONF:PER", 1},  {ids::kBtnCONT, "CONF:CONT", 1},
    {ids::kBtnDIODE, "CONF:DIOD", 1},  {ids::kBtnTCOUPL, "CONF:TCO", 0},  {ids::kBtnTEMP, "CONF:TEMP", 0},
    {ids::kBtnCAP, "CONF:CAP", 0},
};

// The row of the function table whose SCPI name starts the reply; -1 when none does.
int FunctionRowOfReply(const QString& reply) {
    for (int i = 0; i < kFunctionRows; ++i)
        if (reply.startsWith(g_functionTable[i].scpi))
            return i;
    return -1;
}

} // namespace

void CT8100A_APDlg::OnFunctionButton(int buttonId) {
    for (const FunctionButton& b : kFunctionButtonTable) {
        if (b.id != buttonId)
            continue;
        if (IsInstrument(m_nSelIndex))
            m_dlgSetDevice.m_bRangeAuto[m_nSelIndex] = b.rangeAuto;
        SendFunctionCommand(QString::fromLatin1(b.command));
        return;
    }
}

void CT8100A_APDlg::SendFunctionCommand(const QString& command) {
    const QString line = command + '\n';
    if (m_bMultiDevice == 0 && m_nSelIndex == ids::kNoSelection) {
        MessageBox(LanguageText(QStringLiteral("1003"), QStringLiteral("Select Device First")), QString(),
                   fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
        return;
    }
    // In multi-device mode the command goes to the instrument last selected in the list; with
    // none selected there is no instrument to send it to.
    if (!IsInstrument(m_nSelIndex))
        return;
    m_nSelDevice = m_nSelIndex;
    SetDlgItemText(ids::kSlotValue[0], QStringLiteral("0"));
    QueryInstrument(m_nSelDevice, line);
    UpdateFunctionRangeDisplay(m_nSelIndex);
}

void CT8100A_APDlg::UpdateFunctionRangeDisplay(int device) {
    const int n = m_nSelDevice;
    if (!IsInstrument(n))
        return;
    const QString model = m_strModel[n];
    const bool rangeAuto = IsInstrument(device) && m_dlgSetDevice.m_bRangeAuto[device] == 1;

    // The function, bare. The queries below are built from the reply, so only a reply that names
    // a function of the table, whole, is taken: any other (empty, cut at the buffer, garbage, or a
    // command such as "*RST;VOLT") changes nothing on screen and nothing more is sent.
    const core::Reply answer = Query(n, QStringLiteral("func?\n"));
    if (!IsFunctionReply(answer))
        return;
    QString reply = answer.text;
    reply.remove('\n');
    reply.remove('"');
    // Long forms of the functions that the instrument names short.
    if (reply == "VOLT" || reply == "CURR")
        reply += QStringLiteral(":DC");
    if (reply == "FREQ" || reply == "PER")
        reply += QStringLiteral(":VOLT");

    // Is the range automatic?
    const bool dualModel = models::Matches(models::Rule::RatioRangeOwnHeader, model);
    QString autoQuery;
    if (reply.contains(QLatin1String("VOLT:RAT"))) {
        autoQuery =
            dualModel ? QStringLiteral("VOLT:DC:RAT:RANG:AUTO?\n") : QStringLiteral("VOLT:DC:RANG:AUTO?\n");
    } else if (ContainsAny(reply, {"CURR", "VOLT", "FRES", "RES", "PER", "FREQ", "CAP"})) {
        if (reply.contains(QLatin1String("RAT")))
            return;
        autoQuery = reply + QStringLiteral(":RANGe:AUTO?\n");
    } else if (!ContainsAny(reply, {"CONT", "DIOD", "TEMP", "TCO"})) {
        return;
    }
    bool autoMark = false;
    if (!autoQuery.isEmpty())
        autoMark = QueryInstrument(n, autoQuery).contains('1');

    // The function's row; a function that no row names leaves the readout as it was.
    const int row = FunctionRowOfReply(reply);
    if (row < 0)
        return;
    const FunctionRow& function = g_functionTable[row];
    m_strFunctionText = QStringLiteral("Function : %1").arg(function.label);

    // The range, or the transducer type.
    const QString& scpi = function.scpi;
    if (row < 8 || scpi == "VOLT:RAT") {
        QString rangeName = reply;
        QString unit = function.unit;
        if (scpi == "VOLT:RAT") {
            rangeName = dualModel ? QStringLiteral("VOLT:DC:RAT") : QStringLiteral("VOLT:DC");
            unit = g_functionTable[FindFunctionRow(QStringLiteral("VOLT:DC"))].unit;
        }
        const double value = fw::AtoF(QueryInstrument(n, rangeName + QStringLiteral(":range?\n")));
        m_strRangeText = RangeReadoutText(reply, value, unit, rangeAuto);
    } else if (scpi == "CONT" || scpi == "DIOD") {
        m_strRangeText.clear();
    } else if (scpi == "TEMP") {
        const QString transducer = QueryInstrument(n, QStringLiteral("SENS:TEMP:TRAN?\n"));
        QString typeQuery = QStringLiteral("SENS:TEMP:RTD:TYPE?\n");
        if (ContainsAny(transducer, {"THER", "FTH"}))
            typeQuery = QStringLiteral("SENS:TEMP:TRAN?\n");
        else if (transducer.contains(QLatin1String("FRTD")))
            typeQuery = QStringLiteral("SENS:TEMP:FRTD:TYPE?\n");
        m_strRangeText = QStringLiteral("Type : %1").arg(QueryInstrument(n, typeQuery));
    } else if (scpi == "TCO") {
        m_strRangeText =
            QStringLiteral("Type : %1").arg(QueryInstrument(n, QStringLiteral("SENS:TCO:TYPE?\n")));
    } else if (scpi == "CAP") {
        const double value = fw::AtoF(QueryInstrument(n, QStringLiteral("sens:cap:rang?\n")));
        m_strRangeText = rangeAuto ? QStringLiteral("Range : AUTO")
                                   : QStringLiteral("Range : %1F").arg(CapacitanceRangeText(value));
    }

    // The instrument's own auto-range state has the last word.
    if (autoMark)
        m_strRangeText = QStringLiteral("Range : AUTO");

    // The second readings, the second-function choice, then both texts on screen.
    UpdateSecondValueDisplay();
    if (models::Matches(models::Rule::TwoValueReadings, model))
        UpdateSecondFunctionChoices();
    UpdateData(false);
}

void CT8100A_APDlg::OnSelchangeDeviceList() {
    ShowSelectedInstrument(true);
}

void CT8100A_APDlg::ShowSelectedInstrument(bool refreshReadout) {
    // The instrument chosen; with none chosen there is nothing to show.
    const int sel = m_listDevice.GetCurSel();
    if (!IsInstrument(sel))
        return;
    m_nSelIndex = sel;
    QString name = m_listDevice.GetText(sel);
    m_nSelDevice = m_nSelIndex;

    // The readout of the chosen instrument.
    if (refreshReadout)
        UpdateFunctionRangeDisplay(m_nSelIndex);

    // Names of the scanner-card hosts are shown from their model number on.
    if (name.indexOf(QLatin1String("MODEL 7400")) > 0)
        name = name.mid(name.indexOf(QLatin1String("7400")));
    else if (name.indexOf(QLatin1String("ZRV-6490")) > 0)
        name = name.mid(name.indexOf(QLatin1String("6490")));

    const QString& model = m_strModel[m_nSelIndex];
    auto enableButtons = [this](std::initializer_list<int> buttons, bool on) {
        for (int id : buttons)
            EnableItem(id, on);
    };
    auto showSecondControls = [this](bool show, bool marks) {
        ShowItem(ids::kMeasurementFunctionLabel, show);
        ShowItem(ids::kSecondFunctionCombo, show);
        if (marks) {
            ShowItem(ids::kSecondMarkND, show);
            ShowItem(ids::kSecondMark2, show);
        }
    };

    // The functions and the second function the model has: the display name names the model, a
    // T8120 is known by its model text. Multi-device mode offers them for a T8110A or T8111A only.
    models::Model m = models::ModelOfName(name);
    const bool single = m_bMultiDevice == 0;
    if (single && m == models::Model::Unknown && models::Matches(models::Rule::T8120Text, model))
        m = models::Model::T8120;
    if (!single && m != models::Model::T8110A && m != models::Model::T8111A)
        m = models::Model::Unknown;
    const models::ModelRow& row = models::RowOf(m);

    if (single) {
        SetDlgItemText(ids::kSlotName[0], name);
        m_szDeviceTip = fw::CutToBytes(model, 1023);
    }
    if (m == models::Model::Unknown) {
        enableButtons({ids::kBtnCAP}, false);
        if (single) {
            showSecondControls(false, true);
        } else {
            enableButtons({ids::kBtnTCOUPL}, false);
            EnableItem(ids::kSecondFunctionCombo, false);
        }
        return;
    }
    // A T8100A measures thermocouples: TCOUPL comes back on after a T8111A.
    enableButtons({ids::kBtnCAP}, row.capacitance);
    enableButtons({ids::kBtnTCOUPL}, row.thermocouple);
    if (row.secondFunction)
        enableButtons({ids::kBtnCONT, ids::kBtnDIODE}, true);
    showSecondControls(row.secondFunction, single);
}
