/*
 * Derives a scan run's numbers and card commands from the per-channel function indexes. These are
 * how many readings one pass and a whole run give, how many grid rows their fill needs, which
 * channels get a function command and which yield readings, and how long a stepped run waits
 * before fetching. The file also checks the texts and replies a start reads.
 */
#include "scanner/scan_plan.h"

#include "core/number_text.h"
#include "core/reading_reply.h"
#include "framework/numbers.h"

#include <QStringList>
#include <cmath>
#include <cstring>

namespace scanner {

namespace {

// Rounds up: 7 over 3 gives 3, and a divisor of 0 or less gives 0.
int CeilDiv(int a, int b) {
    return b > 0 ? (a + b - 1) / b : 0;
}

// Compares by card name, so FUNC_DCI matches "VOLT:DC" just as FUNC_DCV does. `function` must be 0
// to 7.
bool ScpiIs(int function, const char* name) {
    return std::strcmp(kFunctionScpi[static_cast<std::size_t>(function)], name) == 0;
}

} // namespace

bool IsCurrent(int function) {
    return function == FUNC_DCI || function == FUNC_ACI;
}

int RunTarget(RunKind kind, int readingsPerScan, int scanN, int scanCount) {
    switch (kind) {
    case RunKind::Interval:
        return readingsPerScan;
    case RunKind::StopAfterN:
        return scanN * readingsPerScan;
    case RunKind::Plain:
        break;
    }
    return scanCount;
}

int GridRowsForFill(RunKind kind, int gridRow, int target, int activeCount) {
    // No active column counts as one. Seven readings over three columns need 3 rows; an interval
    // run adds them to `gridRow`, and any other run adds the heading row, giving 4.
    const int rows = CeilDiv(target, activeCount > 0 ? activeCount : 1);
    return kind == RunKind::Interval ? gridRow + rows : rows + 1;
}

void MeasureUnshuntedCurrentsAsVoltage(std::span<int> functions, std::span<const double> shuntR) {
    for (std::size_t i = 0; i < functions.size() && i < shuntR.size(); ++i) {
        if (functions[i] == FUNC_DCI && shuntR[i] == 0.0)
            functions[i] = FUNC_DCV;
        else if (functions[i] == FUNC_ACI && shuntR[i] == 0.0)
            functions[i] = FUNC_ACV;
    }
}

int ReadingsPerScan(std::span<const int> functions) {
    const int channels = static_cast<int>(functions.size());
    const int half = channels / 2;
    int readings = channels;
    // With 10 channels, CH1 on FRES and CH6 off, CH1 is taken off (9) and CH6, as its sense pair,
    // is kept, so the pass gives 9.
    for (int i = 0; i < channels; ++i) {
        const int f = functions[static_cast<std::size_t>(i)];
        if (i < half && (ScpiIs(f, "FRES") || ScpiIs(f, "NONE")))
            --readings;
        else if (i >= half && ScpiIs(f, "NONE") &&
                 !ScpiIs(functions[static_cast<std::size_t>(i - half)], "FRES"))
            --readings;
    }
    return readings;
}

ChannelProgram ProgramChannels(std::span<const int> functions) {
    const int channels = static_cast<int>(functions.size());
    const int half = channels / 2;
    ChannelProgram program;
    for (int i = 0; i < channels; ++i) {
        // The sense pair of a four-wire channel is left as it is.
        if (i >= half && functions[static_cast<std::size_t>(i - half)] == FUNC_4W)
            continue;
        const int f = functions[static_cast<std::size_t>(i)];
        program.commands.push_back(
            fw::FormatStd("rout:scan:func %d,\"%s\"\n", i + 1, kFunctionScpi[static_cast<std::size_t>(f)]));
        if (f != FUNC_NONE)
            program.active.push_back(i);
    }
    return program;
}

int SteppedFetchWaitMs(float timer) {
    const double t = timer;
    // A timer of 2 s waits 1300 ms and 5 s waits 5000 ms; under 1 s or over 10 s there is no wait.
    if (t >= 1.0 && t <= 3.0)
        return static_cast<int>((t - 1.0) * 1000) + 300;
    if (t > 3.0 && t <= 10.0)
        return static_cast<int>(t * 1000);
    return 0;
}

bool TimerTextAccepted(const QString& text) {
    if (text.isEmpty() || fw::AtoF(text) < 0)
        return false;
    const QChar last = text.back();
    if (last == '.' || last == 'E' || last == 'e')
        return false;
    return CheckOffsetText(text) == OffsetTextCheck::Ok;
}

bool ScanCountFromReply(const QString& reply, int& taken) {
    double count = 0;
    if (core::LeadingNumber(reply.toStdString(), count) != core::ReadingStatus::Ok)
        return false;
    // The 2e9 bound keeps the cast inside int: "12.7" gives 12, while 3e9 gives -1.
    taken = std::fabs(count) < 2e9 ? static_cast<int>(count) : -1;
    return true;
}

bool FetchReplyFits(const QString& reply, int made) {
    if (reply.isEmpty())
        return true;
    const QStringList values = reply.split(',');
    if (values.size() > made)
        return false;
    for (const QString& value : values) {
        double number = 0;
        if (!value.isEmpty() && core::LeadingNumber(value.toStdString(), number) != core::ReadingStatus::Ok)
            return false;
    }
    return true;
}

} // namespace scanner
