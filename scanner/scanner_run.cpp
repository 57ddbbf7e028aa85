// The scanner dialog's run: the start and its checks, the programming of the card, the poll of
// its count, the waits before "fetch?", the At Time and the passes of an interval run. Where the
// run is, is its phase (scanner::RunPhase); each phase but the start's runs on its own timer.
#include "scanner/scanner_dlg.h"

#include "core/language.h"
#include "framework/clock.h"
#include "framework/numbers.h"

#include <QStringList>
#include <algorithm>
#include <span>

using scanner::AtTimeState;
using scanner::RunPhase;

namespace {

// The waits between the poll that sees a scan complete and "fetch?": a second for the card to
// settle, and in a stepped plain run the time the last step may still take.
constexpr int kSettleMs = 1000;

constexpr int kPollMs = 500;
constexpr int kAtTimeMs = 200;
constexpr int kIntervalMs = 200;

bool DigitsOnly(const QString& text) {
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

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

void CScanerSetDlg::EnterPhase(RunPhase phase) {
    m_runPhase = phase;
    const struct {
        int timer;
        RunPhase phase;
        int ms;
    } timers[] = {{TIMER_SCAN_POLL, RunPhase::Polling, kPollMs},
                  {TIMER_AT_TIME, RunPhase::WaitingForAtTime, kAtTimeMs},
                  {TIMER_SCAN_INTERVAL, RunPhase::BetweenPasses, kIntervalMs}};
    for (const auto& t : timers) {
        if (t.phase == phase)
            SetTimer(t.timer, t.ms);
        else
            KillTimer(t.timer);
    }
}

scanner::RunKind CScanerSetDlg::RunKind() const {
    if (IsDlgButtonChecked(kIntervalCheck))
        return scanner::RunKind::Interval;
    if (IsDlgButtonChecked(kStopAfterNCheck))
        return scanner::RunKind::StopAfterN;
    return scanner::RunKind::Plain;
}

int CScanerSetDlg::RunTarget() const {
    return scanner::RunTarget(RunKind(), m_nReadingsPerScan, m_nScanN, m_nScanCount);
}

void CScanerSetDlg::OnStartScan() {
    // A pass waiting for its interval gives way to the user's start.
    KillTimer(TIMER_SCAN_INTERVAL);
    StartScan(false);
}

void CScanerSetDlg::EndRun() {
    EnterPhase(RunPhase::Idle);
    m_nGridRow = 1;
    m_nBurstCount = 1;
    RestoreScanControls();
}

void CScanerSetDlg::FailRun() {
    EndRun();
    // The progress text goes back to the last pass that filled the grid.
    SetDlgItemText(kProgressText, m_strDoneProgress);
    UpdateData(false);
    MessageBox(LanguageText(QStringLiteral("1001"), QStringLiteral("Check Device Connection")), QString(),
               fw::MsgButtons::Ok, fw::MsgIcon::Error);
}

void CScanerSetDlg::StartScan(bool furtherPass) {
    // The stop-time check dispatches waiting events; a click on Start among them waits its turn.
    if (m_runPhase == RunPhase::Starting)
        return;
    EnterPhase(RunPhase::Starting);
    // A start that goes no further leaves the run idle.
    struct Settle {
        RunPhase& phase;
        ~Settle() {
            if (phase == RunPhase::Starting)
                phase = RunPhase::Idle;
        }
    } settle{m_runPhase};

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
            EnterPhase(RunPhase::Idle);
            m_nAtTimePending = AtTimeState::Pending;
            m_nGridRow = 1;
            RestoreScanControls();
            return;
        }
    }
    if (!scanner::TimerTextAccepted(GetDlgItemText(kTimerEdit))) {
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
    if (scanner::IsCurrent(m_cboFunction.GetCurSel()) && fw::AtoF(m_strShuntR) == 0.0) {
        MessageBox(QStringLiteral("The value of \"R\" can't equal to 0 ! Please re-enter."), QString(),
                   fw::MsgButtons::Ok, fw::MsgIcon::Error);
        refuse();
        return;
    }

    DisableScanControls();
    const std::span<int> functions(m_nFunction.data(), static_cast<std::size_t>(m_nChannels));
    scanner::MeasureUnshuntedCurrentsAsVoltage(functions, m_dShuntR);
    m_nReadingsPerScan = scanner::ReadingsPerScan(functions);
    // Without a channel to read the card would never reach its count.
    if (m_nReadingsPerScan <= 0) {
        EndRun();
        return;
    }

    m_tIntervalRef = fw::CurrentTime();
    if (IsDlgButtonChecked(kIntervalCheck))
        m_dInterval = m_dtInterval.GetHour() * 3600.0 + m_dtInterval.GetMinute() * 60.0 +
                      m_dtInterval.GetSecond() - 1.0;

    if (IsDlgButtonChecked(kAtTimeCheck) && m_nAtTimePending == AtTimeState::Pending) {
        EnterPhase(RunPhase::WaitingForAtTime);
        return;
    }
    if (!RunChecksPass()) {
        EndRun();
        return;
    }
    ProgramAndStartRun();
}

bool CScanerSetDlg::RunChecksPass() {
    if (RunKind() == scanner::RunKind::Plain && (m_nScanCount < 0 || m_nScanCount > 2000))
        return false;
    return m_fTimer >= 0.0f && m_fTimer <= 60.0f;
}

void CScanerSetDlg::ProgramAndStartRun() {
    const scanner::ChannelProgram program = scanner::ProgramChannels(
        std::span<const int>(m_nFunction.data(), static_cast<std::size_t>(m_nChannels)));
    for (const std::string& command : program.commands)
        QueryInstrument(m_nSelDevice, QString::fromStdString(command));
    m_nActiveCount = static_cast<int>(program.active.size());
    for (int k = 0; k < m_nActiveCount; ++k)
        m_nActiveChannel[static_cast<std::size_t>(k + 1)] = program.active[static_cast<std::size_t>(k)];
    QueryInstrument(m_nSelDevice, fw::Format("Rout:scan:count %d\n", RunTarget()));
    QueryInstrument(m_nSelDevice, fw::Format("Rout:scan:timer %f\n", static_cast<double>(m_fTimer)));
    m_tScanStart = fw::CurrentTime();
    if (m_cboMode.GetCurSel() == 0)
        QueryInstrument(m_nSelDevice, QStringLiteral("route:scan\n"));
    else
        QueryInstrument(m_nSelDevice, QStringLiteral("route:scan:step\n"));
    EnableItem(kExportButton, false);
    UpdateData(false);
    EnterPhase(RunPhase::Polling);
}

void CScanerSetDlg::OnTimer(int id) {
    switch (id) {
    case TIMER_SCAN_POLL:
        if (m_runPhase == RunPhase::Polling)
            OnPollTimer();
        break;
    case TIMER_AT_TIME:
        if (m_runPhase == RunPhase::WaitingForAtTime)
            OnAtTimeTimer();
        break;
    case TIMER_SCAN_INTERVAL:
        // No pass starts while another is waited for or runs.
        if (m_runPhase == RunPhase::BetweenPasses)
            OnIntervalTimer();
        break;
    default:
        break;
    }
}

void CScanerSetDlg::OnPollTimer() {
    const core::Reply state = QueryInstrument(m_nSelDevice, QStringLiteral("Rout:scan:state?\n"));
    // The card no longer answers, or answers with no count: the run is over.
    int taken = 0;
    if (!state.ok() || !scanner::ScanCountFromReply(state.text, taken)) {
        FailRun();
        return;
    }
    const int target = RunTarget();
    SetDlgItemText(kProgressText, fw::Format("%d/%d", taken, target));
    if (IsDlgButtonChecked(kStopAfterNCheck))
        m_nScanCount = m_nScanN * m_nReadingsPerScan;
    if (IsDlgButtonChecked(kIntervalCheck))
        m_tIntervalRef = fw::CurrentTime();
    if (taken == target && !FetchAndContinue(target))
        return;
    UpdateData(false);
}

bool CScanerSetDlg::FetchAndContinue(int target) {
    EnterPhase(RunPhase::Fetching);
    fw::Wait(kSettleMs);
    if (!IsCreated())
        return false;
    const scanner::RunKind kind = RunKind();
    if (kind == scanner::RunKind::Plain && m_cboMode.GetCurSel() == 1) {
        const int more = scanner::SteppedFetchWaitMs(m_fTimer);
        if (more > 0) {
            fw::Wait(more);
            if (!IsCreated())
                return false;
        }
    }
    const core::Reply readings = QueryInstrument(m_nSelDevice, QStringLiteral("fetch?\n"));
    // Readings that did not come, or a reply that is not the readings of this scan, end the run;
    // the grid keeps the last good pass.
    if (!readings.ok() || !scanner::FetchReplyFits(readings.text, target)) {
        FailRun();
        return false;
    }
    SaveChannelFunctions();
    FillResultGrid(readings.text);
    m_strDoneProgress = GetDlgItemText(kProgressText);

    if (kind != scanner::RunKind::Interval) {
        EnterPhase(RunPhase::Idle);
        RestoreScanControls();
        return true;
    }
    if (IsDlgButtonChecked(kStopTimeCheck)) {
        const double left = SecondsToStopTime();
        if (!IsCreated())
            return false;
        if (left < 0) {
            EnterPhase(RunPhase::Idle);
            m_nAtTimePending = AtTimeState::Pending;
            m_nGridRow = 1;
            RestoreScanControls();
        } else {
            EnterPhase(RunPhase::BetweenPasses);
        }
    } else if (IsDlgButtonChecked(kStopAfterNCheck)) {
        if (m_nBurstCount < m_nScanN) {
            EnterPhase(RunPhase::BetweenPasses);
        } else {
            m_nBurstCount = 1;
            EnterPhase(RunPhase::Idle);
            m_nGridRow = 1;
            RestoreScanControls();
        }
    } else {
        // An open-ended interval run: the passes go on with the settings usable.
        EnterPhase(RunPhase::BetweenPasses);
        RestoreScanControls();
    }
    return true;
}

void CScanerSetDlg::OnAtTimeTimer() {
    const double left = SecondsToAtTime();
    // The wait may have been given up while events were dispatched.
    if (!IsCreated() || left >= 0 || m_runPhase != RunPhase::WaitingForAtTime)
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
    const qint64 elapsed = fw::CurrentTime() - m_tIntervalRef;
    if (static_cast<double>(elapsed) > m_dInterval) {
        ++m_nBurstCount;
        m_nAtTimePending = AtTimeState::RepeatedPasses;
        KillTimer(TIMER_SCAN_INTERVAL);
        StartScan(true);
    }
}
