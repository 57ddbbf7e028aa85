// The scan's pure parts as tables: the channels a run programs and reads, its target and waits,
// the checks of the Timer text and of the card's replies, and the grid rows and cell texts a
// fetch reply gives.
#include "scanner/scan_grid.h"
#include "scanner/scan_plan.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace scanner {

// Each case passes the functions through MeasureUnshuntedCurrentsAsVoltage first, then counts
// readings and builds the program from that list. In the first case, CH2 on four wires takes CH7
// (2 + 5 on a ten-channel card) as its sense pair. CH7 therefore gets no command and is not read.
// CH9 and CH10 get "NONE" commands but no reading, which leaves seven readings at indices 0–5 and
// 7.
TEST(ScanPlan, ChannelsProgrammedAndRead) {
    struct Case {
        const char* what;
        // Indexed by channel minus one; shuntR runs parallel to it.
        std::vector<int> functions;
        std::vector<double> shuntR;
        int readings;
        // 0-based indices of the channels read, in scan order.
        std::vector<int> active;
        // Exact command strings, line feed included, in the order they are sent.
        std::vector<std::string> commands;
    } cases[] = {
        {"CH2 on four wires, CH7 its sense pair, CH9 and CH10 off, CH5 DCI without a shunt",
         {FUNC_DCV, FUNC_4W, FUNC_DCV, FUNC_DCV, FUNC_DCI, FUNC_DCV, FUNC_ACV, FUNC_DCV, FUNC_NONE,
          FUNC_NONE},
         {1, 1, 1, 1, 0, 1, 1, 1, 1, 1},
         7,
         {0, 1, 2, 3, 4, 5, 7},
         {"rout:scan:func 1,\"VOLT:DC\"\n", "rout:scan:func 2,\"FRES\"\n", "rout:scan:func 3,\"VOLT:DC\"\n",
          "rout:scan:func 4,\"VOLT:DC\"\n", "rout:scan:func 5,\"VOLT:DC\"\n",
          "rout:scan:func 6,\"VOLT:DC\"\n", "rout:scan:func 8,\"VOLT:DC\"\n", "rout:scan:func 9,\"NONE\"\n",
          "rout:scan:func 10,\"NONE\"\n"}},
        {"currents with a shunt, frequency and two wires stay; ACI without a shunt is ACV",
         {FUNC_DCI, FUNC_ACI, FUNC_FREQ, FUNC_2W, FUNC_ACI, FUNC_NONE, FUNC_NONE, FUNC_NONE, FUNC_NONE,
          FUNC_NONE},
         {10, 2, 1, 1, 0, 1, 1, 1, 1, 1},
         5,
         {0, 1, 2, 3, 4},
         {"rout:scan:func 1,\"VOLT:DC\"\n", "rout:scan:func 2,\"VOLT:AC\"\n", "rout:scan:func 3,\"FREQ\"\n",
          "rout:scan:func 4,\"RES\"\n", "rout:scan:func 5,\"VOLT:AC\"\n", "rout:scan:func 6,\"NONE\"\n",
          "rout:scan:func 7,\"NONE\"\n", "rout:scan:func 8,\"NONE\"\n", "rout:scan:func 9,\"NONE\"\n",
          "rout:scan:func 10,\"NONE\"\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken as a copy, because the adjusted list is passed on while the case table must stay
        // as written.
        std::vector<int> functions = c.functions;
        MeasureUnshuntedCurrentsAsVoltage(functions, c.shuntR);
        EXPECT_EQ(ReadingsPerScan(functions), c.readings);
        const ChannelProgram program = ProgramChannels(functions);
        EXPECT_EQ(program.active, c.active);
        EXPECT_EQ(program.commands, c.commands);
    }
    // A 20-channel card: CH3 on four wires leaves CH13 out; an upper channel that is off reads
    // nothing, unless it is a sense pair.
    std::vector<int> twenty(20, FUNC_DCV);
    twenty[2] = FUNC_4W;
    twenty[12] = FUNC_NONE;
    twenty[15] = FUNC_NONE;
    // On twenty channels the partner is ten up, so CH3 pairs with CH13. Twenty channels less CH13
    // and the off CH16 give 18 readings.
    EXPECT_EQ(ReadingsPerScan(twenty), 18);
    const ChannelProgram program = ProgramChannels(twenty);
    // CH13 gets no command, so 19 commands remain and CH14's command moves into place 12.
    EXPECT_EQ(program.commands.size(), 19u);
    EXPECT_EQ(program.active.size(), 18u);
    EXPECT_EQ(program.commands[12], "rout:scan:func 14,\"VOLT:DC\"\n");
}

// With 7 readings per scan, N 3 and scan count 14, the targets differ by kind. An interval run
// targets one pass (7), Stop After N targets 7 × 3 = 21, and a plain run targets the scan count,
// 14.
TEST(ScanPlan, TargetsRowsAndWaits) {
    struct Target {
        RunKind kind;
        int perScan, n, scanCount, target;
    } targets[] = {{RunKind::Interval, 7, 3, 14, 7},
                   {RunKind::StopAfterN, 7, 3, 14, 21},
                   {RunKind::Plain, 7, 3, 14, 14}};
    for (const Target& t : targets)
        EXPECT_EQ(RunTarget(t.kind, t.perScan, t.n, t.scanCount), t.target) << static_cast<int>(t.kind);

    // Rows include the heading. In a plain run, 7 readings over 3 columns need 3 data rows, so 4;
    // 6 readings need 2, so 3; 0 readings leave the heading alone. An interval fill at grid row 3
    // adds one row, giving 4. With no active column, 5 readings still give 6 rows.
    struct Rows {
        RunKind kind;
        int gridRow, target, active, rows;
    } rows[] = {{RunKind::Interval, 3, 3, 3, 4}, {RunKind::StopAfterN, 1, 6, 3, 3},
                {RunKind::Plain, 1, 7, 3, 4},    {RunKind::Plain, 1, 6, 3, 3},
                {RunKind::Plain, 1, 0, 3, 1},    {RunKind::Plain, 1, 5, 0, 6}};
    for (const Rows& r : rows)
        EXPECT_EQ(GridRowsForFill(r.kind, r.gridRow, r.target, r.active), r.rows)
            << static_cast<int>(r.kind) << " " << r.target << "/" << r.active;

    // Stepped waits: timers of 1, 2 and 3 s wait 700 ms less (300, 1300, 2300 ms). Timers of 5 and
    // 10 s wait the whole timer, while 0.5 and 12 s give no wait.
    struct Wait {
        float timer;
        int ms;
    } waits[] = {{2.0f, 1300}, {5.0f, 5000}, {0.5f, 0},     {12.0f, 0},
                 {1.0f, 300},  {3.0f, 2300}, {10.0f, 10000}};
    for (const Wait& w : waits)
        EXPECT_EQ(SteppedFetchWaitMs(w.timer), w.ms) << w.timer;
}

// Timer texts accepted: "0.5", "12", "1e1" and "-0". Refused: an empty text, a lone exponent, a
// trailing or doubled point, a second exponent, "-1", trailing letters and a leading space.
TEST(ScanPlan, TextsAndRepliesTaken) {
    struct Timer {
        const char* text;
        bool accepted;
    } timers[] = {{"0.5", true},   {"12", true},  {"1e1", true}, {"-0", true},
                  {"", false},     {"1e", false}, {"1.", false}, {"1..5", false},
                  {"1e1e", false}, {"-1", false}, {"1x", false}, {" 1", false}};
    for (const Timer& t : timers)
        EXPECT_EQ(TimerTextAccepted(t.text), t.accepted) << t.text;

    // A sign and a fraction are taken ("+7" and "7.9" both give 7), and 1e10 is taken but gives
    // -1. Text, an empty reply and non-finite values are refused; `taken` is only checked for
    // replies that are accepted.
    struct Count {
        const char* reply;
        bool count;
        int taken;
    } counts[] = {{"7", true, 7},     {"+7", true, 7},   {"7.9", true, 7}, {"0", true, 0},
                  {"1e10", true, -1}, {"abc", false, 0}, {"", false, 0},   {"1e999", false, 0},
                  {"nan", false, 0},  {"-inf", false, 0}};
    for (const Count& c : counts) {
        int taken = 0;
        EXPECT_EQ(ScanCountFromReply(c.reply, taken), c.count) << c.reply;
        if (c.count) {
            EXPECT_EQ(taken, c.taken) << c.reply;
        }
    }

    // A reply fits when it has no more values than the scan made and each value given is a finite
    // number. Empty fields, an empty reply and spaces before a value all fit; four values for
    // three do not, and neither does 1e999.
    struct Fetch {
        const char* reply;
        int made;
        bool fits;
    } fetches[] = {{"1,2,3", 3, true},  {"1,2", 3, true},    {"", 3, true},
                   {"1,,3", 3, true},   {" 1, 2", 2, true},  {"1,2,3,4", 3, false},
                   {"1,abc", 3, false}, {"1,inf", 3, false}, {"1e999", 3, false}};
    for (const Fetch& f : fetches)
        EXPECT_EQ(FetchReplyFits(f.reply, f.made), f.fits) << f.reply;
}

TEST(ScanGrid, RowsAndCellTexts) {
    const std::vector<ReadingColumn> columns = {
        {"CH1(DCV)", 0.0, 0.0}, {"CH2(DCI)", 10.0, 0.001}, {"CH5(2W)", 0.0, 0.0}};
    // The fill stops at the first empty or unreadable field. "1.0,,3.0,4.0" gives one reading, and
    // "1.0,2.0,3.0,,5.0" gives a full first row and no second. ±9.9E+37 shows as OVLD, and
    // 123456.789 is cut to 13 characters while 1.5E+20 keeps all its digits.
    struct Case {
        const char* reply;
        std::vector<QStringList> rows;
    } cases[] = {
        {"1.0,0.5,100.0,2.0,0.25,200.0",
         {{"1", "9:5:3", "1.00000000", "0.05100000", "100.00000000"},
          {"2", "9:5:3", "2.00000000", "0.02600000", "200.00000000"}}},
        {"+9.90000000E+37,+9.90000000E+37,-9.90000000E+37,123456.789",
         {{"1", "9:5:3", "OVLD", "OVLD", "OVLD"}, {"2", "9:5:3", "123456.789000"}}},
        {"1.5E+20, -0.5", {{"1", "9:5:3", "150000000000000000000", "-0.04900000"}}},
        {"1.0,,3.0,4.0", {{"1", "9:5:3", "1.00000000"}}},
        {"1.0,2.0,3.0,,5.0", {{"1", "9:5:3", "1.00000000", "0.20100000", "3.00000000"}}},
        {",1.0", {{"1", "9:5:3"}}},
        {"1.0,abc,3.0", {{"1", "9:5:3", "1.00000000"}}},
        {"", {}},
    };
    // Rows are numbered from 1 and all carry the time text given.
    for (const Case& c : cases)
        EXPECT_EQ(ReadingRows(c.reply, columns, "9:5:3", 1), c.rows) << c.reply;
    // Rows are numbered from the row the fill starts at.
    EXPECT_EQ(ReadingRows("4,5,6", columns, "10:0:0", 3),
              (std::vector<QStringList>{{"3", "10:0:0", "4.00000000", "0.50100000", "6.00000000"}}));
    // No columns give no rows, whatever the reply holds.
    EXPECT_TRUE(ReadingRows("1,2,3", {}, "9:5:3", 1).empty());

    EXPECT_EQ(ChannelHeading(3, "DCI"), "CH3(DCI)");
    EXPECT_EQ(ScanTimeText(9, 5, 3), "9:5:3");
    EXPECT_EQ(ScanTimeText(23, 59, 59), "23:59:59");
    // A current column whose shunt is 0 shows the voltage.
    EXPECT_EQ(ReadingText(0.5, {"CH2(ACI)", 0.0, 0.001}), "0.50000000");
    // With shunt 2 and offset 0, the current is 0.5 / 2 = 0.25.
    EXPECT_EQ(ReadingText(0.5, {"CH2(ACI)", 2.0, 0.0}), "0.25000000");
}

} // namespace scanner
