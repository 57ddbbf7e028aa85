// The plan of a scan run over plain data: the card's function names, which channels a run
// programs and reads, how many readings it takes, how long it waits before fetching them, and the
// checks of the texts and replies it takes.
#pragma once

#include <QString>
#include <array>
#include <span>
#include <string>
#include <vector>

namespace scanner {

// Function indexes of a channel (the order of the function list).
enum Function { FUNC_NONE, FUNC_DCV, FUNC_ACV, FUNC_DCI, FUNC_ACI, FUNC_FREQ, FUNC_2W, FUNC_4W };
inline constexpr int kFunctionCount = 8;

// By function index: the name sent to and matched from the card, and the name shown. Current
// channels are measured as the voltage across their shunt.
inline constexpr std::array<const char*, kFunctionCount> kFunctionScpi = {
    "NONE", "VOLT:DC", "VOLT:AC", "VOLT:DC", "VOLT:AC", "FREQ", "RES", "FRES"};
inline constexpr std::array<const char*, kFunctionCount> kFunctionNames = {"None", "DCV",  "ACV", "DCI",
                                                                           "ACI",  "Freq", "2W",  "4W"};

bool IsCurrent(int function);

// What ends a run: its target of readings is taken (plain), N passes of it are (Stop After N),
// or each pass is a run of its own, repeated after a pause (PerScan Interval).
enum class RunKind { Plain, StopAfterN, Interval };

// Where the scanner dialog's run is.
enum class RunPhase {
    Idle,
    Starting,         // the start's checks run (they may dispatch waiting events)
    WaitingForAtTime, // the At Time timer ticks
    Polling,          // the poll timer asks the card for its count
    Fetching,         // the count is complete: the waits before "fetch?", then the readings
    BetweenPasses,    // the interval timer waits for the next pass
};

// Whether a start waits for the At Time: the first pass of a run does, the further passes of an
// interval run do not.
enum class AtTimeState { Pending, RepeatedPasses };

// Readings a run takes in all: one pass over the channels with an interval, N passes with Stop
// After N, else the Scan count.
int RunTarget(RunKind kind, int readingsPerScan, int scanN, int scanCount);

// Rows a fill of the result grid needs (the heading row included) for `target` readings spread
// over `activeCount` columns, from grid row `gridRow` on in an interval run.
int GridRowsForFill(RunKind kind, int gridRow, int target, int activeCount);

// A current channel without a shunt is measured as the voltage it is.
void MeasureUnshuntedCurrentsAsVoltage(std::span<int> functions, std::span<const double> shuntR);

// Readings one pass over the channels gives: every channel, less the lower ones on four wires or
// off, less the upper ones that are off unless they are the sense pair of a four-wire channel.
int ReadingsPerScan(std::span<const int> functions);

// The programming of the channels: one command per channel, none for the sense pair of a
// four-wire channel; and the channels that give readings, as indexes in channel order.
struct ChannelProgram {
    std::vector<std::string> commands;
    std::vector<int> active;
};
ChannelProgram ProgramChannels(std::span<const int> functions);

// The wait before "fetch?" after the settling second, in a stepped plain run: the last step may
// take up to a timer period.
int SteppedFetchWaitMs(float timer);

// A Timer text as a start takes it: a number that is not negative, of digits, at most one point,
// at most one exponent mark and minus signs, not ending in a point or an exponent mark.
bool TimerTextAccepted(const QString& text);

// The count of a poll reply, truncated; -1 for a count no int holds. False when the reply holds
// no finite number.
bool ScanCountFromReply(const QString& reply, int& taken);

// True when a fetch reply holds no more values than the `made` readings of the scan and each
// of them is a finite number; an empty place is not looked at (the fill of the grid ends there).
bool FetchReplyFits(const QString& reply, int made);

} // namespace scanner
