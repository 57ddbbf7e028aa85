// The reading loop: Start Reading, the ticks of timer 1, Stop Reading and the reading speed.
//
// Up to four instruments are read side by side, each in a reading slot k. In single-device mode
// slot 0 is the instrument selected in the device list and its readings go to series n and n + 4
// (n its position in the list, 0 to 7); in multi-device mode slot k reads the k-th instrument
// chosen in Reading Settings into series k and k + 4.
#include "app/measurement_window.h"
#include "app/window_helpers.h"
#include "app/window_ids.h"
#include "core/language.h"
#include "database/reading_markers.h"
#include "framework/numbers.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kSlots = 4;
constexpr ViUInt32 kReplyBytes = 1024;
// Time-outs: the discovery's for every exchange, a shorter one while a reading is requested one
// tick ahead.
constexpr ViAttrState kNormalTimeout = 20000;
constexpr ViAttrState kPipelinedTimeout = 1000;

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

bool HasSecondReading(const QString& model) {
    return ContainsAny(model, {"8110", "8111", "8120"});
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
    for (auto& series : m_dSeries)
        series.fill(0.0);

    if (m_bMultiDevice == 0 && m_nSelIndex == 10) {
        MessageBox(LanguageText(QStringLiteral("1002"), QStringLiteral("Select Device")), QString(),
                   fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
        unlock();
        return;
    }

    SetCommandState(true);

    // The reading slots.
    m_nTick = 1;
    if (m_bMultiDevice != 0) {
        TakeReadingSlots();
    } else {
        m_nDeviceCount = 1;
    }

    ResetRecordCheck();

    // Per slot: its function, its model and, when it logs, its record.
    for (int k = 0; k < SlotCount(); ++k) {
        if (m_bMultiDevice == 0)
            m_nSelDevice = m_nSelIndex;
        const int n = SlotInstrument(k);
        // The function and the second function, as the labels a record stores.
        m_strDeviceFunction[k] = QueryInstrument(n, QStringLiteral("func?\n"));
        m_strStartFunction = m_strDeviceFunction[k];
        m_strStartIdn = QueryInstrument(n, QStringLiteral("*idn?\n"));
        if (m_strStartIdn.contains(QLatin1String("8110")) || m_strStartIdn.contains(QLatin1String("8111")))
            m_strStartFunction2 = QueryInstrument(n, QStringLiteral("func2?\n"));
        else
            m_strStartFunction2 = QStringLiteral("NONE");
        m_strStartFunction = FunctionLabel(m_strStartFunction);
        m_strStartFunction2 = FunctionLabel(m_strStartFunction2);
        // The record check stops reading itself when the user does not continue the record.
        if (m_dlgSetDraw.m_bSave[k] != 0 && !CheckRecord(k))
            return;
        // AC with the slowest detector bandwidth is read one tick ahead.
        if (m_strDeviceFunction[k] == QLatin1String("VOLT:AC") ||
            m_strDeviceFunction[k] == QLatin1String("CURR:AC"))
            m_bPipelined = fw::AtoI(QueryInstrument(n, QStringLiteral("det:band?\n"))) == 3 ? 1 : 0;
    }

    // The selected instrument's status is cleared.
    QueryInstrument(m_nSelDevice, QStringLiteral("*cls\n"));

    if (RecordCheckRefused()) {
        OnStopReading();
        return;
    }

    // Reading ahead: each instrument starts its first reading now; it is collected at the first tick.
    if (m_bPipelined == 1) {
        for (int k = 0; k < SlotCount(); ++k) {
            const ViSession vi = SlotSession(k);
            viWrite(vi, reinterpret_cast<ViConstBuf>(kReadRequest), 5, &m_nRetCount);
            viSetAttribute(vi, VI_ATTR_TMO_VALUE, kPipelinedTimeout);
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

    // A new point for every series, or, once the graph is full, every series in use moves one
    // place to the front. Reading one tick ahead adds the point when the reading arrives.
    const bool pipelined = m_bPipelined == 1;
    if (m_nPointCount < m_nXMax) {
        if (!pipelined)
            ++m_nPointCount;
    } else {
        m_nPointCount = std::min<int>(m_nXMax, static_cast<int>(m_dSeries[0].size()));
        for (int k = 0; k < SlotCount(); ++k) {
            const int i = SlotSeries(k);
            if (i < 0)
                continue;
            for (int s : {i, i + 4}) {
                auto& series = m_dSeries[s];
                if (m_nPointCount > 1)
                    std::copy(series.begin() + 1, series.begin() + m_nPointCount, series.begin());
            }
        }
    }

    if (m_bMultiDevice != 0)
        TakeReadingSlots();

    bool pointAdded = false;
    for (int k = 0; k < SlotCount(); ++k) {
        const int n = SlotInstrument(k);
        const int i = SlotSeries(k);

        // Read. The reply used is the raw text, up to its first NUL.
        if (!pipelined) {
            QueryInstrument(n, QStringLiteral("read?\n"));
            // A reply longer than the buffer: the rest of that message is read and dropped, so
            // that no later exchange takes it for its own reply.
            if (m_viStatus == VI_SUCCESS_MAX_CNT)
                DiscardRestOfReply(SlotSession(k));
        } else {
            const ViSession vi = SlotSession(k);
            char buffer[kReplyBytes];
            ViUInt32 got = 0;
            m_viStatus = viRead(vi, reinterpret_cast<ViBuf>(buffer), kReplyBytes, &got);
            m_nRetCount = got;
            size_t end = 0;
            while (end < got && end < kReplyBytes && buffer[end] != '\0')
                ++end;
            m_szReply.assign(buffer, end);
            if (m_viStatus == VI_SUCCESS) {
                // The next reading is requested at once; the graph gains its point with the first
                // reading of the tick.
                viWrite(vi, reinterpret_cast<ViConstBuf>(kReadRequest), 5, &m_nRetCount);
                m_bReadOk = 1;
                if (!pointAdded && m_nPointCount < m_nXMax)
                    ++m_nPointCount;
                pointAdded = true;
            } else {
                m_bReadOk = 0;
            }
        }

        // A read that failed is neither shown nor stored: reading stops. A reading requested
        // ahead counts only when it arrived whole.
        const bool failed = pipelined
                                ? m_viStatus != VI_SUCCESS
                                : m_viStatus < VI_SUCCESS || (m_szReply.empty() && m_viStatus > VI_SUCCESS);
        if (failed) {
            OnStopReading();
            MessageBox(LanguageText(QStringLiteral("1001"), QStringLiteral("Check Device Connection")),
                       QStringLiteral("ERROR"), fw::MsgButtons::Ok, fw::MsgIcon::Error);
            return;
        }

        // One or two readings.
        double r1 = 0;
        double r2 = kNoSecondReading;
        const size_t comma = m_szReply.find(',');
        if (HasSecondReading(IsInstrument(n) ? m_strModel[n] : QString()) && comma != std::string::npos) {
            r1 = fw::AtoF(m_szReply.substr(0, comma));
            r2 = fw::AtoF(m_szReply.substr(comma + 1));
        } else {
            r1 = fw::AtoF(m_szReply);
        }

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
        if (m_dlgSetDraw.m_bSave[k] != 0 && m_bReadOk == 1 && !LogReading(k, r1, r2))
            return;

        UpdateData(false);
    }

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
        const double shown = fw::AtoF(text);
        if (diode) {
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
    for (int k = 0; k < SlotCount(); ++k) {
        if (m_bMultiDevice == 0)
            m_nSelDevice = m_nSelIndex;
        const ViSession vi = SlotSession(k);
        viClear(vi);
        viWrite(vi, reinterpret_cast<ViConstBuf>(kClearStatus), 4, &m_nRetCount);
    }
    m_bPipelined = 0;
    for (int k = 0; k < SlotCount(); ++k)
        viSetAttribute(SlotSession(k), VI_ATTR_TMO_VALUE, kNormalTimeout);
    // The readout of the selected instrument.
    if (m_nDeviceCount > 0)
        OnSelchangeDeviceList();
    ResetSeriesRadios();
}

void CT8100A_APDlg::OnMenuStopReading() {
    OnStopReading();
}

void CT8100A_APDlg::DiscardRestOfReply(ViSession vi) {
    char scratch[kReplyBytes];
    ViUInt32 got = 0;
    // Bounded: a reply never ends only when the instrument keeps talking; give up after 1 MB.
    for (int pieces = 0; pieces < 1024; ++pieces)
        if (viRead(vi, reinterpret_cast<ViBuf>(scratch), kReplyBytes, &got) != VI_SUCCESS_MAX_CNT)
            break;
}

// ---- Reading slots -------------------------------------------------------------------------------

void CT8100A_APDlg::TakeReadingSlots() {
    // The window reads at most four instruments side by side, whatever count Reading Settings holds.
    m_nDeviceCount = std::clamp(m_dlgSetDraw.m_nSelCount, 0, kSlots);
    for (int k = 0; k < m_nDeviceCount; ++k)
        m_nDeviceMap[k] = m_dlgSetDraw.m_nSelIndex[k];
}

int CT8100A_APDlg::SlotCount() const {
    return std::clamp(m_nDeviceCount, 0, kSlots);
}

int CT8100A_APDlg::SlotInstrument(int k) const {
    return m_bMultiDevice == 0 ? m_nSelDevice : m_nDeviceMap[k];
}

int CT8100A_APDlg::SlotSeries(int k) const {
    if (m_bMultiDevice != 0)
        return k;
    return IsInstrument(m_nSelDevice) ? m_nSelDevice : -1;
}

ViSession CT8100A_APDlg::SlotSession(int k) const {
    const int n = SlotInstrument(k);
    return IsInstrument(n) ? m_viDevice[n] : VI_NULL;
}
