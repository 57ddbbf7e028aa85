// The reading loop: Start Reading, the ticks of timer 1, Stop Reading and the reading speed. The
// reading slots and the series store are described in app/reading_slots.h.
#include "app/measurement_window.h"
#include "app/window_helpers.h"
#include "app/window_ids.h"
#include "core/instrument_query.h"
#include "core/language.h"
#include "core/models.h"
#include "core/reading_reply.h"
#include "database/reading_markers.h"
#include "framework/numbers.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reading markers: the display threshold of an overload, what stands for a missing second reading
// and for a reading of exactly 0 (a stored 0.0 means "no reading" to the graph).
constexpr double kOverloadThreshold = 9.9E20;
constexpr double kNoSecondReading = recorddb::NoSecondReading;
constexpr double kZeroReading = 1e-25;
// A diode reading above this is an open junction.
constexpr double kDiodeOpen = 1.2;

// The request of a reading one tick ahead goes out without its line feed; so does the status
// clear after a device clear.
const char kReadRequest[] = "read?";
const char kClearStatus[] = "*cls";

// The readings of a reply: the first, and the second after the first comma when the model
// measures two. False when the reply is not a reading.
bool ParseReading(const std::string& text, bool twoValues, double& first, double& second) {
    const core::ReplyReading reading =
        core::ReadingFromReply(text, twoValues ? core::ReplyValues::UpToTwo : core::ReplyValues::One);
    if (reading.status != core::ReadingStatus::Ok)
        return false;
    first = reading.first;
    second = reading.hasSecond ? reading.second : kNoSecondReading;
    return true;
}

// The function labels stored with the readings of a record.
QString FunctionLabel(const QString& function) {
    static const char* const kLabels[][2] = {{"VOLT", "DCV"},    {"CURR", "DCI"}, {"VOLT:AC", "ACV"},
                                             {"CURR:AC", "ACI"}, {"RES", "2W"},   {"FRES", "4W"}};
    for (const auto& row : kLabels)
        if (function == QLatin1String(row[0]))
            return QString::fromLatin1(row[1]);
    return function;
}

} // namespace

// ---- Reading speed -------------------------------------------------------------------------------

void CT8100A_APDlg::OnSelchangeReadingSpeed() {
    m_nInterval = fw::AtoI(m_comboSpeed.GetLBText(m_comboSpeed.GetCurSel()));
    // Start is disabled only while reading: the running timer takes the new interval.
    if (!IsToolBarButtonEnabled(0))
        SetTimer(ids::kReadingTimer, m_nInterval);
    m_strIntervalText = fw::Format("Trigger Interval : %dms", m_nInterval);
    UpdateData(false);
}

// ---- Start Reading -------------------------------------------------------------------------------

void CT8100A_APDlg::OnStartReading() {
    if (m_nDeviceCount == 0) {
        MessageBox(LanguageText(QStringLiteral("1000"), QStringLiteral("No Device Connected")), QString(),
                   fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
        return;
    }

    // The controls that change an instrument's function or selection are locked while reading;
    // a refusal before reading starts gives them their former state back.
    std::vector<int> locked(std::begin(ids::kFunctionButtons), std::end(ids::kFunctionButtons));
    locked.push_back(ids::kSecondFunctionCombo);
    locked.push_back(ids::kDeviceList);
    std::vector<bool> wasEnabled;
    for (int id : locked) {
        wasEnabled.push_back(IsItemEnabled(id));
        EnableItem(id, false);
    }
    auto unlock = [&] {
        for (size_t j = 0; j < locked.size(); ++j)
            EnableItem(locked[j], wasEnabled[j]);
    };

    if (CheckConnectionChanged() == -1) {
        unlock();
        return;
    }

    // Every series the loop can write starts empty.
    m_dSeries.Clear();

    if (m_bMultiDevice == 0 && m_nSelIndex == ids::kNoSelection) {
        MessageBox(LanguageText(QStringLiteral("1002"), QStringLiteral("Select Device")), QString(),
                   fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
        unlock();
        return;
    }

    SetCommandState(true);

    // The reading slots.
    m_nTick = 1;
    if (m_bMultiDevice != 0) {
        m_slots.Take(m_dlgSetDraw.m_nSelCount, m_dlgSetDraw.m_nSelIndex);
    } else {
        m_nDeviceCount = 1;
    }

    ResetRecordCheck();

    // Per slot: its function, its model and whether it is read one tick ahead. A slot that does
    // not answer, or whose function the function table does not hold, stops Start Reading before
    // any record is opened, created or written.
    std::array<std::pair<QString, QString>, ReadingSlots::kMaxSlots> labels;
    for (int k = 0; k < m_slots.Count(); ++k) {
        if (m_bMultiDevice == 0)
            m_nSelDevice = m_nSelIndex;
        const int n = m_slots.Instrument(k);
        const core::Reply function = Query(n, QStringLiteral("func?\n"));
        m_strDeviceFunction[k] = function.text;
        m_strStartFunction = m_strDeviceFunction[k];
        bool answered = IsFunctionReply(function);
        if (answered) {
            const core::Reply idn = Query(n, QStringLiteral("*idn?\n"));
            m_strStartIdn = idn.text;
            answered = idn.ok();
        }
        if (answered && models::Matches(models::Rule::StartAsksSecondFunction, m_strStartIdn)) {
            const core::Reply function2 = Query(n, QStringLiteral("func2?\n"));
            m_strStartFunction2 = function2.text;
            answered = function2.ok() && IsSecondFunctionName(function2.text);
        } else {
            m_strStartFunction2 = QStringLiteral("NONE");
        }
        // AC with the slowest detector bandwidth is read one tick ahead.
        if (answered && (m_strDeviceFunction[k] == QLatin1String("VOLT:AC") ||
                         m_strDeviceFunction[k] == QLatin1String("CURR:AC"))) {
            const core::Reply band = Query(n, QStringLiteral("det:band?\n"));
            answered = band.ok();
            m_bPipelined = fw::AtoI(band.text) == 3 ? 1 : 0;
        }
        if (!answered) {
            StopReadingAfterFailure();
            return;
        }
        // The function and the second function, as the labels a record stores.
        labels[k] = {FunctionLabel(m_strStartFunction), FunctionLabel(m_strStartFunction2)};
        m_strStartFunction = labels[k].first;
        m_strStartFunction2 = labels[k].second;
    }

    // The record checks of the logging slots. No record is created or changed until every slot
    // has passed them; the check stops reading itself when the user does not continue a record.
    for (int k = 0; k < m_slots.Count(); ++k) {
        if (m_dlgSetDraw.m_bSave[k] == 0)
            continue;
        m_strStartFunction = labels[k].first;
        m_strStartFunction2 = labels[k].second;
        if (!CheckRecord(k))
            return;
    }

    // The selected instrument's status is cleared.
    QueryInstrument(m_nSelDevice, QStringLiteral("*cls\n"));

    if (RecordCheckRefused()) {
        OnStopReading();
        return;
    }

    // Every slot passed: the accepted records are prepared for logging. A record the engine
    // cannot prepare has shown its error; reading does not start.
    if (!PrepareAcceptedRecords()) {
        OnStopReading();
        return;
    }

    // Reading ahead: each instrument starts its first reading now; it is collected at the first tick.
    m_nCollectionWaitMs.fill(0);
    if (m_bPipelined == 1) {
        for (int k = 0; k < m_slots.Count(); ++k) {
            const ViSession vi = SlotSession(k);
            core::WriteBytes(vi, kReadRequest, &m_nRetCount);
            viSetAttribute(vi, VI_ATTR_TMO_VALUE, core::kCollectionTimeoutMs);
        }
    }

    EraseGraph();
    SetTimer(ids::kReadingTimer, m_nInterval);
    m_nPointCount = 0;
    SetGraphMapping();
}

void CT8100A_APDlg::OnMenuStartReading() {
    OnStartReading();
}

// ---- One tick ------------------------------------------------------------------------------------

void CT8100A_APDlg::OnTimer(int id) {
    if (id != ids::kReadingTimer)
        return;
    ++m_nTick;
    UpdateData(true);

    if (m_bMultiDevice != 0)
        m_slots.Take(m_dlgSetDraw.m_nSelCount, m_dlgSetDraw.m_nSelIndex);

    // Every slot is read first. A read that fails, or a reply that is not a reading, stops
    // reading before anything of the tick is shown, drawn or stored. Reading one tick ahead, a
    // reading that is not ready yet is ordinary: the slot keeps what it shows, nothing is stored
    // for it, and the next tick collects again (its request is still outstanding).
    const bool pipelined = m_bPipelined == 1;
    struct Arrival {
        bool arrived = false;
        double first = 0;
        double second = kNoSecondReading;
    };
    std::array<Arrival, ReadingSlots::kMaxSlots> arrivals{};
    bool anyArrived = false;
    for (int k = 0; k < m_slots.Count(); ++k) {
        const int n = m_slots.Instrument(k);
        core::Reply reply;
        if (!pipelined) {
            // A reply longer than the buffer has the rest of its message read and dropped, so
            // that no later exchange takes it for its own reply.
            reply = Query(n, QStringLiteral("read?\n"));
        } else {
            const ViSession vi = SlotSession(k);
            static const core::ReplyRules collect{core::ReadMode::OneRead, false, false, false};
            reply = core::ReadReply(vi, collect);
            m_viStatus = reply.status;
            m_nRetCount = reply.lastCount;
            m_szReply = reply.bytes;
            if (reply.status == VI_ERROR_TMO) {
                // Not ready yet; an instrument that delivers nothing for the normal time-out
                // has stopped answering.
                m_nCollectionWaitMs[k] += static_cast<int>(core::kCollectionTimeoutMs);
                if (m_nCollectionWaitMs[k] < static_cast<int>(core::kNormalTimeoutMs))
                    continue;
            }
        }
        Arrival& a = arrivals[k];
        const bool twoValues =
            models::Matches(models::Rule::TwoValueReadings, IsInstrument(n) ? m_strModel[n] : QString());
        if (!IsWholeReply(reply) || !ParseReading(reply.bytes, twoValues, a.first, a.second)) {
            m_bReadOk = 0;
            StopReadingAfterFailure();
            return;
        }
        if (pipelined) {
            // The next reading is requested at once.
            core::WriteBytes(SlotSession(k), kReadRequest, &m_nRetCount);
            m_nCollectionWaitMs[k] = 0;
        }
        a.arrived = true;
        anyArrived = true;
    }

    // A new point for every series, or, once the graph is full, every series in use moves one
    // place to the front. Reading one tick ahead, a tick without any reading adds no point.
    if (!pipelined || anyArrived) {
        if (m_nPointCount < m_nXMax) {
            ++m_nPointCount;
        } else {
            m_nPointCount = std::min<int>(m_nXMax, static_cast<int>(m_dSeries[0].size()));
            for (int k = 0; k < m_slots.Count(); ++k) {
                const int i = m_slots.Series(k);
                if (i < 0)
                    continue;
                m_dSeries.Scroll(i, m_nPointCount);
                m_dSeries.Scroll(i + 4, m_nPointCount);
            }
        }
    }

    bool shown = false;
    for (int k = 0; k < m_slots.Count(); ++k) {
        if (!arrivals[k].arrived)
            continue;
        shown = true;
        const int i = m_slots.Series(k);
        double r1 = arrivals[k].first;
        double r2 = arrivals[k].second;
        m_bReadOk = 1;

        // Show and store: the first reading, then the second when it is measured and shown.
        const int firstDisplay = ids::kSlotValue[k];
        const int secondDisplay = ids::kSlotSecondValue[k];
        const QString& function = m_strDeviceFunction[k];
        const int passes = m_dlgSetDraw.m_bDual != 0 ? 2 : 1;
        for (int p = 0; p < passes; ++p) {
            if (p == 1 && (i < 0 || i >= static_cast<int>(m_bSecondShown.size()) || m_bSecondShown[i] == 0))
                continue;
            SetDlgItemText(secondDisplay,
                           r2 > kOverloadThreshold ? QStringLiteral("OVLD") : fw::Format("%.12f", r2));
            double& v = p == 0 ? r1 : r2;
            ShowReading(v, p == 0 ? firstDisplay : secondDisplay, i < 0 ? -1 : i + 4 * p, function);
        }

        // The logging row; a record that failed has stopped reading.
        if (m_dlgSetDraw.m_bSave[k] != 0 && !LogReading(k, r1, r2))
            return;
    }
    // The members into the controls, once for the tick: nothing the tick does between its
    // readings changes them, and the window is painted only after the tick.
    if (shown)
        UpdateData(false);

    // The graph is redrawn 50 times across its width.
    if (m_nTick % std::max(1, m_nXMax / 50) == 0) {
        DrawGraph();
        m_nTick = 0;
    }
}

void CT8100A_APDlg::ShowReading(double& v, int display, int series, const QString& function) {
    const bool diode = function.contains(QLatin1String("DIOD"));
    bool store = true;
    QString text;
    if (v >= 0 && v < kOverloadThreshold) {
        if (v == 0)
            v = kZeroReading;
        text = fw::Format("%.12f", v);
        if (diode) {
            const double shown = fw::AtoF(text);
            if (shown > kDiodeOpen)
                text = QStringLiteral("OPEN");
            store = shown < kDiodeOpen;
        }
    } else if (v < 0 && v > -kOverloadThreshold) {
        text = fw::Format("%.15f", v);
    } else {
        // An overload (or a NaN) keeps the point as it was.
        text = diode || function.contains(QLatin1String("CONT")) ? QStringLiteral("OPEN")
                                                                 : QStringLiteral("OVLD");
        store = false;
    }
    SetDlgItemText(display, text);
    // Reading one tick ahead, the first tick may come before the first reading: no point yet.
    if (store && series >= 0 && m_nPointCount >= 1)
        m_dSeries[series][m_nPointCount - 1] = v;
}

// ---- Stop Reading --------------------------------------------------------------------------------

void CT8100A_APDlg::OnStopReading() {
    StopReading(true);
}

void CT8100A_APDlg::StopReadingAfterFailure() {
    StopReading(false);
    MessageBox(LanguageText(QStringLiteral("1001"), QStringLiteral("Check Device Connection")),
               QStringLiteral("ERROR"), fw::MsgButtons::Ok, fw::MsgIcon::Error);
}

void CT8100A_APDlg::StopReading(bool refreshReadout) {
    m_strRecordMessage.clear();
    SetCommandState(false);
    KillTimer(ids::kReadingTimer);
    CloseRecords();
    DrawGraph();
    for (int id : ids::kFunctionButtons)
        EnableItem(id, true);
    EnableItem(ids::kSecondFunctionCombo, true);
    EnableItem(ids::kDeviceList, true);
    // The instruments drop any reading still requested and take the normal time-out again.
    for (int k = 0; k < m_slots.Count(); ++k) {
        if (m_bMultiDevice == 0)
            m_nSelDevice = m_nSelIndex;
        const ViSession vi = SlotSession(k);
        viClear(vi);
        core::WriteBytes(vi, kClearStatus, &m_nRetCount);
    }
    m_bPipelined = 0;
    for (int k = 0; k < m_slots.Count(); ++k)
        viSetAttribute(SlotSession(k), VI_ATTR_TMO_VALUE, core::kNormalTimeoutMs);
    // The readout of the selected instrument; after a failed exchange only the controls follow
    // the selection: an instrument that has just failed would keep the window waiting again.
    if (m_nDeviceCount > 0)
        ShowSelectedInstrument(refreshReadout);
    ResetSeriesRadios();
}

void CT8100A_APDlg::OnMenuStopReading() {
    OnStopReading();
}

ViSession CT8100A_APDlg::SlotSession(int k) const {
    const int n = m_slots.Instrument(k);
    return IsInstrument(n) ? m_viDevice[n] : VI_NULL;
}
