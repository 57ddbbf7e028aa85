// The Setting Scan dialog: discovery and the card's read-back, the channel table, the start's
// checks and the programming of a run, polling and the waits before "fetch?", interval runs, a
// lost card, the result grid, the spreadsheet export and the texts in three languages.
#include "app/measurement_window.h"
#include "app/resources.h"
#include "app/window_ids.h"
#include "core/instrument_naming.h"
#include "core/tables.h"
#include "framework/grid.h"
#include "framework/numbers.h"
#include "framework/profile.h"
#include "scanner/scan_workbook.h"
#include "tests/scanner/scanner_fixture.h"
#include "tests/support/case_process.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/layout_check.h"
#include "tests/support/simulated_bench.h"
#include "visa/sim_control.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <cmath>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

using S = CScanerSetDlg;

// The dialog's English messages, compared whole, so any change to the dialog's wording must be
// made here as well.
const QString kRError = "The value of \"R\" is error.";
const QString kIError = "The value of \"I\" is error.";
const QString kTimerError = "The value of \"Timer\" is error ! Please re-enter.";
const QString kNError = "The value of \"N Scan\" is error ! Please re-enter.";
const QString kRZero = "The value of \"R\" can't equal to 0 ! Please re-enter.";

// The texts of a list control's items, in order.
std::vector<QString> ListTexts(const S& d, int id) {
    std::vector<QString> texts;
    for (int i = 0; i < d.ItemCount(id); ++i)
        texts.push_back(d.GetItemString(id, i));
    return texts;
}

// Counts exact matches only, so a command must be given with its line feed.
int Count(const std::vector<std::string>& writes, const std::string& command) {
    return static_cast<int>(std::count(writes.begin(), writes.end(), command));
}

// The grid's text of a reading as the dialog shows it.
QString Shown(double value) {
    // Any magnitude of 9.9e37 or more, of either sign, is the overload mark. Other values are
    // printed with eight decimals and cut to 13 characters, so 123456.789 gives "123456.789000".
    return std::fabs(value) >= 9.9e37 ? QStringLiteral("OVLD") : fw::Format("%.8f", value).left(13);
}

// Splits at each comma and keeps empty fields: "1,,3" gives three parts and "" gives one empty
// part. This works because k runs up to text.size(), which pushes the last field.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t k = 0; k <= text.size(); ++k)
        if (k == text.size() || text[k] == ',') {
            out.push_back(text.substr(start, k - start));
            start = k + 1;
        }
    return out;
}

} // namespace

using ScannerDlgTest = ScannerTest;

// ---- Discovery ------------------------------------------------------------------------------------

TEST_F(ScannerDlgTest, DiscoveryListsTheT8100AsAndExitClosesEverySession) {
    // Each case attaches instruments to a fresh bench and opens the dialog. It then checks the
    // list, the raw indices, that every session was asked, and that Exit closes all sessions.
    struct Case {
        const char* what;
        std::function<void(sim::Bench&)> attach;
        std::vector<QString> listed;
        // Holds, for each listed entry, its index among the dialog's sessions (m_vi, one per
        // attachment). In the first case the USB T8100A is listed before the GPIB one, though it
        // was attached later; the unlisted T8110A holds the remaining index, 0.
        std::vector<int> raw;
    } cases[] = {
        {"USB and GPIB T8100As beside a T8110A",
         [](sim::Bench& b) {
             b.addGpib(sim::Model::T8100A, 5)->setScannerCard(20);
             b.addUsb(sim::Model::T8110A, "TB00001");
             b.addUsb(sim::Model::T8100A, "SN01")->setScannerCard(10);
         },
         {"T8100A-USBTMC-SN01", "T8100A-GPIB-5"},
         {1, 2}},
        {"seven resources",
         [](sim::Bench& b) {
             for (const char* sn : {"A1", "A2", "A3", "A4", "A5", "A6"})
                 b.addUsb(sim::Model::T8100A, sn)->setScannerCard(10);
             b.addGpib(sim::Model::T8100A, 7)->setScannerCard(10);
         },
         {"T8100A-USBTMC-A1", "T8100A-USBTMC-A2", "T8100A-USBTMC-A3", "T8100A-USBTMC-A4", "T8100A-USBTMC-A5",
          "T8100A-USBTMC-A6", "T8100A-GPIB-7"},
         {0, 1, 2, 3, 4, 5, 6}},
        {"a silent T8100A",
         [](sim::Bench& b) {
             // The silent unit is asked but not listed, so its index 0 is not in raw.
             b.addUsb(sim::Model::T8100A, "QUIET")->setFault({sim::FaultKind::Silent, 0});
             b.addUsb(sim::Model::T8100A, "LOUD")->setScannerCard(10);
         },
         {"T8100A-USBTMC-LOUD"},
         {1}},
        {"an identification that begins with the model",
         [](sim::Bench& b) {
             // An identification that begins with the model is not enough to be listed, so only
             // SECOND appears.
             b.addUsb(sim::Model::T8100A, "FIRST")->setIdentification("T8100A,Maker,FIRST,1.0");
             b.addUsb(sim::Model::T8100A, "SECOND")->setScannerCard(10);
         },
         {"T8100A-USBTMC-SECOND"},
         {1}},
        {"none", [](sim::Bench&) {}, {"No Device Connected"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh bench for each case, installed as the VISA backend before the dialog opens, so
        // discovery sees only this case's units.
        m_bench = std::make_shared<sim::Bench>();
        InstallSimBench(m_bench);
        c.attach(*m_bench);
        S& d = Open();
        EXPECT_EQ(ListTexts(d, S::kDeviceList), c.listed);
        EXPECT_EQ(d.m_nRawIndex, c.raw);
        EXPECT_EQ(d.m_nDeviceCount, static_cast<int>(c.raw.size()));
        // Asserted because the loop below reads one meter per attachment.
        ASSERT_EQ(d.m_vi.size(), m_bench->attachments().size());
        // Every resource was asked who it is, listed or not.
        for (std::size_t i = 0; i < m_bench->attachments().size(); ++i) {
            const auto writes = m_bench->meter(i)->writes();
            ASSERT_GE(writes.size(), 2u) << i;
            // Every session is first sent "L0" and then "*IDN?", including units that end up
            // unlisted.
            EXPECT_EQ(writes[0], "L0\n");
            EXPECT_EQ(writes[1], "*IDN?\n");
        }
        // The device list, Start and the channel list follow whether any unit was listed. Export
        // stays off until a grid is filled.
        const bool any = !c.raw.empty();
        EXPECT_EQ(d.IsItemEnabled(S::kDeviceList), any);
        EXPECT_EQ(d.IsItemEnabled(S::kStartButton), any);
        EXPECT_EQ(d.IsItemEnabled(S::kChannelList), any);
        EXPECT_FALSE(d.IsItemEnabled(S::kExportButton));
        EXPECT_GT(visa::openObjectCount(), 0u);
        // Exit destroys the window, closes every VISA object opened and raises no message.
        ASSERT_TRUE(d.UserClick(S::kExitButton));
        EXPECT_FALSE(d.IsCreated());
        EXPECT_EQ(visa::openObjectCount(), 0u);
        EXPECT_TRUE(m_ui.messages.empty());
    }
}

// Destroying the window directly, without Exit, also leaves no VISA object open.
TEST_F(ScannerDlgTest, ClosingWithoutExitClosesTheSessionsToo) {
    AddScanner(10);
    Open();
    EXPECT_GT(visa::openObjectCount(), 0u);
    m_dialog.DestroyWindow();
    EXPECT_EQ(visa::openObjectCount(), 0u);
}

// The reply to "Rout:state?" picks the card: "1" gives ten channels and "2" gives twenty. Any
// other text, even "+1" or an empty reply, is refused: the template's ten channels stay and the
// setting controls are disabled, although the simulated card has twenty.
TEST_F(ScannerDlgTest, TheCardStateGivesTheChannels) {
    struct Case {
        const char* reply;
        int items;     // channel list items afterwards (the template's ten when refused)
        bool settings; // the setting controls enabled
    } cases[] = {{"1", 10, true}, {"2", 20, true}, {"0", 10, false}, {"", 10, false}, {"+1", 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // The fixture's one dialog is reused, so it is closed before each new bench.
        m_dialog.DestroyWindow();
        m_bench = std::make_shared<sim::Bench>();
        InstallSimBench(m_bench);
        auto meter = AddScanner(20);
        meter->setReplyOverride("Rout:state?", c.reply);
        S& d = Open();
        EXPECT_EQ(d.ItemCount(S::kChannelList), c.items);
        EXPECT_EQ(d.GetItemString(S::kChannelList, c.items - 1), QStringLiteral("CH%1").arg(c.items));
        for (int id : {S::kStartButton, S::kChannelList, S::kFunctionList, S::kTimerEdit, S::kScanNSpin})
            EXPECT_EQ(d.IsItemEnabled(id), c.settings) << id;
        const auto writes = meter->writes();
        // With an accepted card, each channel's function is asked once, ending with the last
        // channel. A refused card is asked for none.
        EXPECT_EQ(Count(writes, "Rout:scan:func? 1\n"), c.settings ? 1 : 0);
        if (c.settings) {
            EXPECT_EQ(writes.back(), fw::FormatStd("Rout:scan:func? %d\n", c.items));
        }
    }
}

// One override answers every channel's query. Quoted names map by exact text: "VOLT" is DCV, while
// lower-case "volt" and the unknown "CURR" fall to None. The unquoted "VOLT:DC" is also DCV.
TEST_F(ScannerDlgTest, ChannelFunctionsAreReadBack) {
    struct Case {
        const char* reply;
        int function;
    } cases[] = {{"\"VOLT\"", S::FUNC_DCV},  {"\"VOLT:AC\"", S::FUNC_ACV}, {"\"FREQ\"", S::FUNC_FREQ},
                 {"\"RES\"", S::FUNC_2W},    {"\"FRES\"", S::FUNC_4W},     {"\"NONE\"", S::FUNC_NONE},
                 {"\"CURR\"", S::FUNC_NONE}, {"\"volt\"", S::FUNC_NONE},   {"VOLT:DC", S::FUNC_DCV}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        m_dialog.DestroyWindow();
        m_bench = std::make_shared<sim::Bench>();
        InstallSimBench(m_bench);
        AddScanner(10)->setReplyOverride("Rout:scan:func?", c.reply);
        S& d = Open();
        for (int ch = 0; ch < 10; ++ch)
            EXPECT_EQ(d.m_nFunction[ch], c.function) << ch;
        // The function list's selection equals the FUNC value of the selected channel.
        EXPECT_EQ(d.GetItemCurSel(S::kFunctionList), c.function);
    }
}

// ---- Channel table --------------------------------------------------------------------------------

TEST_F(ScannerDlgTest, FourWireIsOfferedOnTheLowerHalfAndLocksItsPartner) {
    // Both card sizes are tried; the sense partner of channel ch is ch + half.
    for (int channels : {10, 20}) {
        SCOPED_TRACE(channels);
        m_dialog.DestroyWindow();
        m_bench = std::make_shared<sim::Bench>();
        InstallSimBench(m_bench);
        AddScanner(channels);
        S& d = Open();
        const int half = channels / 2;
        for (int ch = 1; ch <= channels; ++ch) {
            ASSERT_TRUE(d.UserSelect(S::kChannelList, ch - 1));
            // Channels in the lower half offer eight functions, 4W among them; those in the upper
            // half offer seven.
            EXPECT_EQ(d.ItemCount(S::kFunctionList), ch <= half ? 8 : 7) << ch;
        }
        // CH3 on four wires: its partner's function list is locked and shows its own function.
        SetFunction(d, 3, S::FUNC_4W);
        SetFunction(d, 4, S::FUNC_FREQ);
        // CH3 + half is CH8 or CH13, which is locked and shows DCV. CH4 is on Freq, not four
        // wires, so its partner (CH9 or CH14) stays free.
        ASSERT_TRUE(d.UserSelect(S::kChannelList, 3 + half - 1));
        EXPECT_FALSE(d.IsItemEnabled(S::kFunctionList));
        EXPECT_EQ(d.GetItemCurSel(S::kFunctionList), S::FUNC_DCV);
        ASSERT_TRUE(d.UserSelect(S::kChannelList, 4 + half - 1));
        EXPECT_TRUE(d.IsItemEnabled(S::kFunctionList));
    }
}

TEST_F(ScannerDlgTest, ShuntAndOffsetEntries) {
    AddScanner(10);
    S& d = Open();
    SetFunction(d, 2, S::FUNC_DCI);
    for (int id : {S::kShuntREdit, S::kOffsetIEdit, S::kFormulaText})
        EXPECT_TRUE(d.IsItemVisible(id)) << id;
    // The device selection set R to 0, the opening afterwards to 1.
    EXPECT_EQ(d.GetDlgItemText(S::kShuntREdit), "1");
    EXPECT_EQ(d.GetDlgItemText(S::kOffsetIEdit), "0");

    // Each case types into R or I. A text that is not a whole number raises one message naming the
    // field, and the edit is replaced by the leading number read, with two decimals: "1a" gives
    // 1.00, "2e1e" gives 20.00, "abc" gives 0.00. That number is stored. An accepted text stays as
    // typed.
    struct Case {
        int edit;
        const char* typed;
        const char* message; // nullptr: accepted
        // The message box caption as the dialog gives it: "." for "1.2.3" and "2e1e", empty for
        // the others.
        const char* caption;
        const char* shown;
        double stored;
    } cases[] = {
        {S::kShuntREdit, "1a", "R", "", "1.00", 1.0},
        {S::kShuntREdit, "1.2.3", "R", ".", "1.20", 1.2},
        {S::kShuntREdit, "abc", "R", "", "0.00", 0.0},
        {S::kShuntREdit, "2e1e", "R", ".", "20.00", 20.0},
        {S::kShuntREdit, "1e-3", nullptr, "", "1e-3", 0.001},
        {S::kOffsetIEdit, "0.5x", "I", "", "0.50", 0.5},
        {S::kOffsetIEdit, "-0.001", nullptr, "", "-0.001", -0.001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        m_ui.Clear();
        ASSERT_TRUE(d.UserType(c.edit, c.typed));
        if (c.message) {
            ASSERT_EQ(m_ui.messages.size(), 1u);
            EXPECT_EQ(m_ui.Last().text, QString(c.message) == "R" ? kRError : kIError);
            EXPECT_EQ(m_ui.Last().caption, c.caption);
            EXPECT_EQ(m_ui.Last().buttons, fw::MsgButtons::Ok);
        } else {
            EXPECT_TRUE(m_ui.messages.empty());
        }
        EXPECT_EQ(d.GetDlgItemText(c.edit), c.shown);
        // Index 1 is CH2.
        const double stored = c.edit == S::kShuntREdit ? d.m_dShuntR[1] : d.m_dOffset[1];
        EXPECT_DOUBLE_EQ(stored, c.stored);
    }
    // Shown again in their short form when the channel is selected again; hidden for a voltage.
    d.m_dShuntR[1] = 2.5;
    d.m_dOffset[1] = 100.0;
    ASSERT_TRUE(d.UserSelect(S::kChannelList, 0));
    EXPECT_FALSE(d.IsItemVisible(S::kShuntREdit));
    ASSERT_TRUE(d.UserSelect(S::kChannelList, 1));
    EXPECT_EQ(d.GetDlgItemText(S::kShuntREdit), "2.5");
    EXPECT_EQ(d.GetDlgItemText(S::kOffsetIEdit), "100");
}

// A number no double holds is refused once, its replacement is 0.00 and the channel holds 0; the
// handler does not run again for its own replacement. "-0" is 0. The Timer takes none of them.
TEST_F(ScannerDlgTest, ShuntAndOffsetTakeOnlyFiniteNumbers) {
    // These are typed into CH2's R and I. Non-finite or out-of-range numbers (nan, inf, 1e309,
    // 1e999 with or without a tail) get one message, are shown as "0.00" and store +0. "-0" and
    // "-0.0e5" are accepted as typed, yet still store +0, which signbit checks.
    AddScanner(10);
    S& d = Open();
    SetFunction(d, 2, S::FUNC_DCI);
    struct Case {
        const char* typed;
        const char* caption; // nullptr: accepted
        const char* shown;
    } cases[] = {
        {"nan", "", "0.00"},   {"inf", "", "0.00"},           {"-inf", "", "0.00"},
        {"1e999", "", "0.00"}, {"1e999x", "", "0.00"},        {"nanx", "", "0.00"},
        {"1e309", "", "0.00"}, {"-1e999", "", "0.00"},        {"1e999.5.", ".", "0.00"},
        {"-0", nullptr, "-0"}, {"-0.0e5", nullptr, "-0.0e5"},
    };
    for (int edit : {S::kShuntREdit, S::kOffsetIEdit}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << edit << " " << c.typed);
            m_ui.Clear();
            ASSERT_TRUE(d.UserType(edit, c.typed));
            if (c.caption) {
                // Exactly one message shows that writing the replacement "0.00" does not raise a
                // second.
                ASSERT_EQ(m_ui.messages.size(), 1u);
                EXPECT_EQ(m_ui.Last().text, edit == S::kShuntREdit ? kRError : kIError);
                EXPECT_EQ(m_ui.Last().caption, c.caption);
            } else {
                EXPECT_TRUE(m_ui.messages.empty());
            }
            EXPECT_EQ(d.GetDlgItemText(edit), c.shown);
            const double stored = edit == S::kShuntREdit ? d.m_dShuntR[1] : d.m_dOffset[1];
            EXPECT_EQ(stored, 0.0);
            EXPECT_FALSE(std::signbit(stored));
        }
    }
    // The Timer refuses them with the framework's prompt and keeps its value.
    for (const char* typed : {"nan", "inf", "-inf", "1e999", "1e999x", "nanx"}) {
        SCOPED_TRACE(typed);
        m_ui.Clear();
        ASSERT_TRUE(d.UserType(S::kTimerEdit, typed));
        // One message per text, and 0.5 is kept both in the edit and in m_fTimer.
        EXPECT_EQ(m_ui.messages.size(), 1u);
        EXPECT_EQ(d.GetDlgItemText(S::kTimerEdit), "0.5");
        EXPECT_EQ(d.m_fTimer, 0.5f);
    }
}

// Scan count is enabled only with neither box ticked. Stop Time and its picker are enabled only
// with the interval box alone.
TEST_F(ScannerDlgTest, ScanModeBoxesEnableTheirControls) {
    AddScanner(10);
    S& d = Open();
    struct Case {
        bool interval, stopAfterN;
        bool scanCount, stopTime;
    } cases[] = {{true, false, false, true},  {true, true, false, false}, {false, true, false, false},
                 {false, false, true, false}, {true, false, false, true}, {false, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interval << c.stopAfterN);
        // A box is clicked only when its state differs, so each case starts from the state the
        // previous case left. The table passes through each pair of states both ways.
        if ((d.IsDlgButtonChecked(S::kIntervalCheck) != 0) != c.interval) {
            ASSERT_TRUE(d.UserClick(S::kIntervalCheck));
        }
        if ((d.IsDlgButtonChecked(S::kStopAfterNCheck) != 0) != c.stopAfterN) {
            ASSERT_TRUE(d.UserClick(S::kStopAfterNCheck));
        }
        EXPECT_EQ(d.IsItemEnabled(S::kScanCountEdit), c.scanCount);
        EXPECT_EQ(d.IsItemEnabled(S::kStopTimeCheck), c.stopTime);
        EXPECT_EQ(d.IsItemEnabled(S::kStopTimePicker), c.stopTime);
        if (c.stopTime) {
            ASSERT_TRUE(d.UserClick(S::kStopTimeCheck)); // ticked, for the next change to clear
        } else {
            // The Stop Time tick set in an earlier case was cleared when the box was disabled.
            EXPECT_EQ(d.IsDlgButtonChecked(S::kStopTimeCheck), 0);
        }
    }
}

// The defaults are Timer 0.5, Scan count 10 and N 1.
TEST_F(ScannerDlgTest, TimerAndScanCountEntries) {
    AddScanner(10);
    S& d = Open();
    EXPECT_EQ(d.GetDlgItemText(S::kTimerEdit), "0.5");
    EXPECT_EQ(d.GetDlgItemText(S::kScanCountEdit), "10");
    EXPECT_EQ(d.GetDlgItemText(S::kScanNEdit), "1");
    // Partial numbers stay as typed, with no message, so the user can go on typing.
    for (const char* partial : {"0.", "1e", "-"}) {
        ASSERT_TRUE(d.UserType(S::kTimerEdit, partial));
        EXPECT_EQ(d.GetDlgItemText(S::kTimerEdit), partial);
    }
    // A complete entry is rewritten in short form: "0.50" becomes "0.5".
    ASSERT_TRUE(d.UserType(S::kTimerEdit, "0.50"));
    EXPECT_EQ(d.GetDlgItemText(S::kTimerEdit), "0.5");
    EXPECT_TRUE(m_ui.messages.empty());
    // 2001 is past Scan count's range, and the message names the bound, 2000.
    ASSERT_TRUE(d.UserType(S::kScanCountEdit, "2001"));
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_TRUE(m_ui.Last().text.contains("2000")) << m_ui.Last().text.toStdString();
}

// ---- Start ------------------------------------------------------------------------------------------
// "-0" in the Timer is 0: typed it reads back as 0, and pasted it is sent as 0.
TEST_F(ScannerDlgTest, ANegativeZeroTimerIsSentAsZero) {
    // When typed, the edit's handler rewrites "-0" as "0". When set by the program, "-0" stays
    // until Start, which still sends the timer with six decimals as 0.000000 and stores +0.
    for (bool typed : {true, false}) {
        SCOPED_TRACE(typed);
        FreshBench();
        auto meter = AddScanner(10);
        S& d = Open();
        if (typed) {
            ASSERT_TRUE(d.UserType(S::kTimerEdit, "-0"));
            EXPECT_EQ(d.GetDlgItemText(S::kTimerEdit), "0");
        } else {
            d.SetDlgItemText(S::kTimerEdit, "-0");
        }
        // Cleared so that only Start's commands are counted.
        meter->clearTranscript();
        ASSERT_TRUE(d.UserClick(S::kStartButton));
        EXPECT_EQ(Count(meter->writes(), "Rout:scan:timer 0.000000\n"), 1);
        EXPECT_FALSE(std::signbit(d.m_fTimer));
    }
}

TEST_F(ScannerDlgTest, StartChecksRefuseBeforeAnythingIsSent) {
    // Each case opens a fresh dialog and sets Timer and N without their typing handlers, so only
    // Start's checks judge them. A refusal gives one error message with an empty caption, writes
    // nothing to the card and keeps Start enabled. An accepted case sets the poll timer and sends
    // one "route:scan".
    struct Case {
        const char* timer;
        const char* n;
        bool dciWithZeroR;
        QString message; // empty: the run starts
    } cases[] = {
        {"0.5", "1", false, {}},           {"", "1", false, kTimerError},   {"1e", "1", false, kTimerError},
        {"1..5", "1", false, kTimerError}, {"-1", "1", false, kTimerError}, {"1x", "1", false, kTimerError},
        {"0.5", "", false, kNError},       {"0.5", "1x", false, kNError},   {"0.5", "1", true, kRZero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timer << " / " << c.n << " / " << c.dciWithZeroR);
        m_dialog.DestroyWindow();
        m_bench = std::make_shared<sim::Bench>();
        InstallSimBench(m_bench);
        auto meter = AddScanner(10);
        S& d = Open();
        if (c.dciWithZeroR) {
            // CH1 as DCI with a typed shunt of 0 triggers the R-zero refusal.
            SetFunction(d, 1, S::FUNC_DCI);
            ASSERT_TRUE(d.UserType(S::kShuntREdit, "0"));
        }
        // The program's setters: what a paste would leave there.
        d.SetDlgItemText(S::kTimerEdit, c.timer);
        d.SetDlgItemText(S::kScanNEdit, c.n);
        meter->clearTranscript();
        m_ui.Clear();
        ASSERT_TRUE(d.UserClick(S::kStartButton));
        if (c.message.isEmpty()) {
            EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
            EXPECT_TRUE(d.HasTimer(S::TIMER_SCAN_POLL));
            EXPECT_EQ(Count(meter->writes(), "route:scan\n"), 1);
            continue;
        }
        ASSERT_EQ(m_ui.messages.size(), 1u);
        EXPECT_EQ(m_ui.Last().text, c.message);
        EXPECT_EQ(m_ui.Last().caption, "");
        EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
        // Nothing was written, which shows that every check runs before the first command, channel
        // functions included.
        EXPECT_TRUE(meter->writes().empty());
        EXPECT_TRUE(d.IsItemEnabled(S::kStartButton));
    }
}

// Channel 2 on four wires (its partner 7 says nothing), 9 and 10 None, the rest DC volts, a DCI
// channel without shunt measured as volts: the commands in order, and the readings of each pass.
TEST_F(ScannerDlgTest, TheTenChannelExampleProgramsAndFillsTheGrid) {
    auto meter = AddScanner(10);
    S& d = Open();
    // CH7 gets ACV before CH2 goes to four wires and claims it as sense pair. CH7 then gets no
    // command and no column, and its ACV is not heard of again.
    SetFunction(d, 7, S::FUNC_ACV);
    SetFunction(d, 2, S::FUNC_4W);
    SetFunction(d, 9, S::FUNC_NONE);
    SetFunction(d, 10, S::FUNC_NONE);
    SetFunction(d, 5, S::FUNC_DCI);
    // CH5's shunt is typed as 5 while CH5 is selected.
    ASSERT_TRUE(d.UserType(S::kShuntREdit, "5"));
    d.m_dShuntR[4] = 0.0; // not the selected channel: it becomes DCV at the start
    SetFunction(d, 1, S::FUNC_DCV);
    ASSERT_TRUE(d.UserType(S::kScanCountEdit, "14"));
    meter->clearTranscript();
    ASSERT_TRUE(d.UserClick(S::kStartButton));
    // The order: each channel's function except the sense partner, then the count, then the timer
    // with six decimals, then the start of the scan.
    const std::vector<std::string> expected = {
        "rout:scan:func 1,\"VOLT:DC\"\n", "rout:scan:func 2,\"FRES\"\n",    "rout:scan:func 3,\"VOLT:DC\"\n",
        "rout:scan:func 4,\"VOLT:DC\"\n", "rout:scan:func 5,\"VOLT:DC\"\n", "rout:scan:func 6,\"VOLT:DC\"\n",
        "rout:scan:func 8,\"VOLT:DC\"\n", "rout:scan:func 9,\"NONE\"\n",    "rout:scan:func 10,\"NONE\"\n",
        "Rout:scan:count 14\n",           "Rout:scan:timer 0.500000\n",     "route:scan\n"};
    EXPECT_EQ(meter->writes(), expected);
    EXPECT_EQ(d.m_nFunction[4], S::FUNC_DCV);
    // m_nActiveChannel is 1-based: slots 1 to 7 hold the 0-based channels read.
    EXPECT_EQ(d.m_nReadingsPerScan, 7);
    ASSERT_EQ(d.m_nActiveCount, 7);
    EXPECT_EQ(std::vector<int>(d.m_nActiveChannel.begin() + 1, d.m_nActiveChannel.begin() + 8),
              (std::vector<int>{0, 1, 2, 3, 4, 5, 7}));
    // While the run goes on, Start and the settings are disabled.
    for (int id : {S::kStartButton, S::kDeviceList, S::kChannelList, S::kTimerEdit, S::kScanNEdit})
        EXPECT_FALSE(d.IsItemEnabled(id)) << id;

    // 14 readings at 7 per scan give 2 data rows under the heading (3 rows). The columns are row
    // number, time and 7 readings (9).
    ASSERT_TRUE(PollToEnd(d));
    EXPECT_EQ(meter->writes().back(), "fetch?\n");
    EXPECT_EQ(d.GetDlgItemText(S::kProgressText), "14/14");
    const std::vector<std::string> values = Split(LastFetch(*meter));
    ASSERT_EQ(values.size(), 14u);
    const QStringList heading = {"Time",     "CH1(DCV)", "CH2(4W)",  "CH3(DCV)",
                                 "CH4(DCV)", "CH5(DCV)", "CH6(DCV)", "CH8(DCV)"};
    fw::Grid& g = d.m_grid;
    ASSERT_EQ(g.GetRows(), 3);
    ASSERT_EQ(g.GetCols(), 9);
    for (int c = 1; c < 9; ++c)
        EXPECT_EQ(g.GetTextMatrix(0, c), heading[c - 1]);
    for (int r = 1; r <= 2; ++r) {
        EXPECT_EQ(g.GetTextMatrix(r, 0), QString::number(r));
        EXPECT_EQ(g.GetTextMatrix(r, 1), "9:5:3");
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(g.GetTextMatrix(r, k + 2), Shown(std::atof(values[(r - 1) * 7 + k].c_str()))) << r << k;
    }
    // Once the run ends, Export, Start and Scan count are enabled.
    EXPECT_TRUE(d.IsItemEnabled(S::kExportButton));
    EXPECT_TRUE(d.IsItemEnabled(S::kStartButton));
    EXPECT_TRUE(d.IsItemEnabled(S::kScanCountEdit));
}

// Channels chosen by the names the function list shows: an ACI channel is measured as AC volts
// across its 2 ohm shunt and shows the current, half the volts read.
TEST_F(ScannerDlgTest, AnAciChannelWithAShuntShowsItsCurrent) {
    auto meter = AddScanner(10);
    S& d = Open();
    EXPECT_EQ(ListTexts(d, S::kFunctionList),
              (std::vector<QString>{"None", "DCV", "ACV", "DCI", "ACI", "Freq", "2W", "4W"}));
    for (int ch = 1; ch <= 10; ++ch) {
        ASSERT_TRUE(d.UserSelect(S::kChannelList, ch - 1));
        // Channels are chosen by their shown names: CH1 ACV, CH3 ACI with a 2 ohm shunt, and the
        // rest None.
        const char* name = ch == 3 ? "ACI" : ch == 1 ? "ACV" : "None";
        ASSERT_TRUE(d.UserSelect(S::kFunctionList, d.FindItemString(S::kFunctionList, -1, name))) << ch;
        if (ch == 3) {
            ASSERT_TRUE(d.UserType(S::kShuntREdit, "2"));
        }
    }
    // Scan count 2 gives one row of two readings.
    ASSERT_TRUE(d.UserType(S::kScanCountEdit, "2"));
    meter->clearTranscript();
    ASSERT_TRUE(d.UserClick(S::kStartButton));
    const std::vector<std::string> writes = meter->writes();
    EXPECT_EQ(Count(writes, "rout:scan:func 1,\"VOLT:AC\"\n"), 1);
    EXPECT_EQ(Count(writes, "rout:scan:func 3,\"VOLT:AC\"\n"), 1);
    ASSERT_TRUE(PollToEnd(d));
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
    const std::vector<std::string> values = Split(LastFetch(*meter));
    ASSERT_EQ(values.size(), 2u);
    ASSERT_EQ(d.m_grid.GetCols(), 4);
    EXPECT_EQ(d.m_grid.GetTextMatrix(0, 2), "CH1(ACV)");
    EXPECT_EQ(d.m_grid.GetTextMatrix(0, 3), "CH3(ACI)");
    // values[1] is CH3's reading. It must not be zero so that halving it shows, and with the
    // offset left at 0 the shown current is volts / 2.
    const double volts = std::atof(values[1].c_str());
    ASSERT_NE(volts, 0.0);
    EXPECT_EQ(d.m_grid.GetTextMatrix(1, 2), Shown(std::atof(values[0].c_str())));
    EXPECT_EQ(d.m_grid.GetTextMatrix(1, 3), Shown(volts / 2.0));
}

// Every channel of a 20-channel card gives a reading; under the sanitizers this shows that the
// active list's last place is in bounds.
TEST_F(ScannerDlgTest, TwentyActiveChannels) {
    // Scan count 40 on twenty channels gives two rows, so the grid has 3 rows and 22 columns (row
    // number, time, 20 readings).
    auto meter = AddScanner(20);
    S& d = Open();
    ASSERT_TRUE(d.UserType(S::kScanCountEdit, "40"));
    ASSERT_TRUE(d.UserClick(S::kStartButton));
    ASSERT_EQ(d.m_nActiveCount, 20);
    // Slot 20, the last of the 1-based active list, holds channel index 19.
    EXPECT_EQ(d.m_nActiveChannel[20], 19);
    ASSERT_TRUE(PollToEnd(d));
    const std::vector<std::string> values = Split(LastFetch(*meter));
    ASSERT_EQ(values.size(), 40u);
    ASSERT_EQ(d.m_grid.GetRows(), 3);
    ASSERT_EQ(d.m_grid.GetCols(), 22);
    EXPECT_EQ(d.m_grid.GetTextMatrix(0, 21), "CH20(DCV)");
    EXPECT_EQ(d.m_grid.GetTextMatrix(2, 21), Shown(std::atof(values[39].c_str())));
    // The workbook's last column is U.
    ASSERT_TRUE(d.UserClick(S::kExportButton));
    // The one workbook the export wrote in the folder.
    const QStringList files = QDir(m_export.Path()).entryList({"*.xlsx"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const auto book = ReadWorkbook(m_export.File(files[0]));
    ASSERT_TRUE(book);
    // The workbook has no row-number column: Time is in A and CH20 in U. That makes 21 columns by
    // 3 rows, 63 cells, with nothing in V.
    EXPECT_EQ(book->cells.at("U1").text, "CH20(DCV)");
    EXPECT_TRUE(book->cells.at("U3").number);
    EXPECT_FALSE(book->cells.count("V1"));
    EXPECT_EQ(book->cells.size(), 21u * 3u);
}

TEST_F(ScannerDlgTest, AStartWithoutActiveChannelIsRefused) {
    // With every channel set to None, Start sends nothing and starts no polling, both in a plain
    // run and with the interval ticked.
    auto meter = AddScanner(10);
    S& d = Open();
    for (int ch = 1; ch <= 10; ++ch)
        SetFunction(d, ch, S::FUNC_NONE);
    for (bool interval : {false, true}) {
        SCOPED_TRACE(interval);
        if (interval) {
            ASSERT_TRUE(d.UserClick(S::kIntervalCheck));
        }
        meter->clearTranscript();
        ASSERT_TRUE(d.UserClick(S::kStartButton));
        EXPECT_TRUE(meter->writes().empty());
        EXPECT_FALSE(d.HasTimer(S::TIMER_SCAN_POLL));
        EXPECT_TRUE(d.IsItemEnabled(S::kStartButton));
        EXPECT_TRUE(d.IsItemEnabled(S::kChannelList));
    }
}

// ---- Waits, progress and schedules -----------------------------------------------------------------

TEST_F(ScannerDlgTest, WaitsBeforeFetch) {
    // CH1 and CH2 are active with scan count 4, so the fetch fills 2 rows. Every run waits one
    // second before "fetch?". A stepped run adds its timer's stepped wait: 2 s adds 1300 ms and 5
    // s adds 5000 ms, while 0.5 s and 12 s add none.
    struct Case {
        int mode; // 0 SCAN, 1 STEP
        const char* timer;
        std::vector<int> waits;
    } cases[] = {{0, "0.5", {1000}},     {0, "5", {1000}},   {1, "2", {1000, 1300}},
                 {1, "5", {1000, 5000}}, {1, "0.5", {1000}}, {1, "12", {1000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.timer);
        m_dialog.DestroyWindow();
        m_bench = std::make_shared<sim::Bench>();
        InstallSimBench(m_bench);
        auto meter = AddScanner(10);
        S& d = Open();
        for (int ch = 3; ch <= 10; ++ch)
            SetFunction(d, ch, S::FUNC_NONE);
        ASSERT_TRUE(d.UserSelect(S::kModeList, c.mode));
        ASSERT_TRUE(d.UserType(S::kTimerEdit, c.timer));
        ASSERT_TRUE(d.UserType(S::kScanCountEdit, "4"));
        ASSERT_TRUE(d.UserClick(S::kStartButton));
        // The last command at Start tells the mode: "route:scan" or "route:scan:step".
        EXPECT_EQ(meter->writes().back(), c.mode == 0 ? "route:scan\n" : "route:scan:step\n");
        // Waits from opening and starting are dropped, so only the polling's waits are compared.
        m_clock.waits.clear();
        ASSERT_TRUE(PollToEnd(d));
        EXPECT_EQ(m_clock.waits, c.waits);
        EXPECT_EQ(meter->writes().back(), "fetch?\n");
        // Row 2, column 3 (CH2's second reading) is filled, which shows both rows came.
        EXPECT_EQ(d.m_grid.GetTextMatrix(2, 3).isEmpty(), false);
    }
}

// Stop After N without interval: one run of N passes, its count shown as the target.
TEST_F(ScannerDlgTest, StopAfterNIsOneRunOfNPasses) {
    // CH1 to CH7 are active, 7 readings a pass. The spin moves N from 1 to 3, and 7 × 3 = 21 is
    // sent as the count and shown as the target.
    auto meter = AddScanner(10);
    S& d = Open();
    for (int ch : {8, 9, 10})
        SetFunction(d, ch, S::FUNC_NONE);
    ASSERT_TRUE(d.UserClick(S::kStopAfterNCheck));
    ASSERT_TRUE(d.UserSpin(S::kScanNSpin, 2));
    EXPECT_EQ(d.GetDlgItemText(S::kScanNEdit), "3");
    ASSERT_TRUE(d.UserClick(S::kStartButton));
    EXPECT_EQ(Count(meter->writes(), "Rout:scan:count 21\n"), 1);
    // One poll tick is enough for the progress text to show the target.
    d.FireTimer(S::TIMER_SCAN_POLL);
    const QString progress = d.GetDlgItemText(S::kProgressText);
    EXPECT_TRUE(progress.endsWith("/21")) << progress.toStdString();
    EXPECT_EQ(d.GetDlgItemText(S::kScanCountEdit), "21");
    ASSERT_TRUE(PollToEnd(d));
    // 21 readings over 7 columns give 3 rows plus the heading. Row 3, column 8 is CH7's last
    // reading.
    EXPECT_EQ(d.m_grid.GetRows(), 4);
    EXPECT_FALSE(d.m_grid.GetTextMatrix(3, 8).isEmpty());
    EXPECT_TRUE(d.IsItemEnabled(S::kStartButton));
    // Scan count stays disabled while Stop After N is ticked.
    EXPECT_FALSE(d.IsItemEnabled(S::kScanCountEdit));
}

// An interval run with Stop After N: each pass programmed separately, the next one a full interval
// after the last poll of the one before; the grid gains a row per pass; the run ends after N.
TEST_F(ScannerDlgTest, IntervalRunStopsAfterNPasses) {
    // CH1 to CH3 are active, 3 readings a pass. Interval with Stop After N 3 targets one pass of
    // 3, so each pass sends its own count 3 and "route:scan".
    auto meter = AddScanner(10);
    S& d = Open();
    for (int ch = 4; ch <= 10; ++ch)
        SetFunction(d, ch, S::FUNC_NONE);
    ASSERT_TRUE(d.UserClick(S::kIntervalCheck));
    ASSERT_TRUE(d.UserClick(S::kStopAfterNCheck));
    ASSERT_TRUE(d.UserType(S::kScanNEdit, "3"));
    meter->clearTranscript();
    ASSERT_TRUE(d.UserClick(S::kStartButton));
    // Each pass adds one grid row, numbered by the pass. The loop stops after the third pass,
    // since no interval follows it.
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(d.HasTimer(S::TIMER_SCAN_POLL));
        EXPECT_EQ(Count(meter->writes(), "route:scan\n"), pass);
        EXPECT_EQ(Count(meter->writes(), "Rout:scan:count 3\n"), pass);
        ASSERT_TRUE(PollToEnd(d));
        EXPECT_EQ(d.GetDlgItemText(S::kProgressText), "3/3");
        EXPECT_EQ(d.m_grid.GetRows(), pass + 1);
        EXPECT_EQ(d.m_grid.GetTextMatrix(pass, 0), QString::number(pass));
        EXPECT_FALSE(d.m_grid.GetTextMatrix(pass, 4).isEmpty());
        if (pass == 3)
            break;
        // With Stop After N, Start stays disabled between passes.
        EXPECT_FALSE(d.IsItemEnabled(S::kStartButton));
        ASSERT_TRUE(d.HasTimer(S::TIMER_SCAN_INTERVAL));
        // Ten seconds from the last poll (the second before "fetch?" counts): nine are not enough.
        m_clock.Advance(8000);
        // Nine seconds have been counted (the 1 s wait before "fetch?" plus 8 s), so no pass
        // starts yet.
        d.FireTimer(S::TIMER_SCAN_INTERVAL);
        EXPECT_FALSE(d.HasTimer(S::TIMER_SCAN_POLL));
        // At ten seconds the next pass starts and the interval timer stops.
        m_clock.Advance(1000);
        d.FireTimer(S::TIMER_SCAN_INTERVAL);
        EXPECT_FALSE(d.HasTimer(S::TIMER_SCAN_INTERVAL));
    }
    EXPECT_FALSE(d.HasTimer(S::TIMER_SCAN_INTERVAL));
    EXPECT_TRUE(d.IsItemEnabled(S::kStartButton));
    // After the last pass, the grid row and the pass count are back at 1.
    EXPECT_EQ(d.m_nGridRow, 1);
    EXPECT_EQ(d.m_nBurstCount, 1);
    EXPECT_TRUE(m_ui.messages.empty());
}

// N passes of 20 readings add up to more than Scan count's 2000: the run goes on without prompts.
TEST_F(ScannerDlgTest, IntervalRunOfManyReadingsIsNotStoppedByTheScanCountRange) {
    // Twenty channels with N 150: one pass is 20 readings and the whole run 20 × 150 = 3000. That
    // total is shown in Scan count, though its range ends at 2000.
    auto meter = AddScanner(20);
    S& d = Open();
    ASSERT_TRUE(d.UserClick(S::kIntervalCheck));
    ASSERT_TRUE(d.UserClick(S::kStopAfterNCheck));
    ASSERT_TRUE(d.UserType(S::kScanNEdit, "150"));
    ASSERT_TRUE(d.UserClick(S::kStartButton));
    ASSERT_TRUE(PollToEnd(d));
    EXPECT_EQ(d.GetDlgItemText(S::kScanCountEdit), "3000");
    // Ten seconds on, the second pass starts with no range message.
    m_clock.Advance(10000);
    d.FireTimer(S::TIMER_SCAN_INTERVAL);
    EXPECT_TRUE(d.HasTimer(S::TIMER_SCAN_POLL));
    EXPECT_EQ(Count(meter->writes(), "route:scan\n"), 2);
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
}

TEST_F(ScannerDlgTest, IntervalRunEndsAtTheStopTime) {
    // The clock starts at 09:05:03, and the stop time is 09:05:20.
    auto meter = AddScanner(10);
    S& d = Open();
    ASSERT_TRUE(d.UserClick(S::kIntervalCheck));
    ASSERT_TRUE(d.UserClick(S::kStopTimeCheck));
    ASSERT_TRUE(d.UserType(S::kStopTimePicker, "2024/05/01 09:05:20"));
    ASSERT_TRUE(d.UserClick(S::kStartButton));
    ASSERT_TRUE(PollToEnd(d));
    ASSERT_TRUE(d.HasTimer(S::TIMER_SCAN_INTERVAL));
    // The next pass would start after the stop time: nothing more is sent and the run ends.
    m_clock.Advance(20000);
    meter->clearTranscript();
    d.FireTimer(S::TIMER_SCAN_INTERVAL);
    EXPECT_TRUE(meter->writes().empty());
    EXPECT_FALSE(d.HasTimer(S::TIMER_SCAN_POLL));
    EXPECT_FALSE(d.HasTimer(S::TIMER_SCAN_INTERVAL));
    EXPECT_TRUE(d.IsItemEnabled(S::kStartButton));
    EXPECT_EQ(d.m_nGridRow, 1);
    // A stop time already past at Start: nothing is sent.
    ASSERT_TRUE(d.UserClick(S::kStartButton));
    EXPECT_TRUE(meter->writes().empty());
}

// The stop-time check dispatches waiting events: a second click on Start among them starts nothing.
TEST_F(ScannerDlgTest, StartIsNotReenteredWhileItsChecksDispatchEvents) {
    auto meter = AddScanner(10);
    S& d = Open();
    ASSERT_TRUE(d.UserClick(S::kIntervalCheck));
    ASSERT_TRUE(d.UserClick(S::kStopTimeCheck));
    ASSERT_TRUE(d.UserType(S::kStopTimePicker, "2024/05/01 10:00:00"));
    // The queued click runs while the first Start dispatches events during its stop-time check.
    QObject context;
    bool clicked = false;
    QMetaObject::invokeMethod(
        &context, [&] { clicked = d.UserClick(S::kStartButton); }, Qt::QueuedConnection);
    ASSERT_TRUE(d.UserClick(S::kStartButton));
    // The inner click was handled, but only one "route:scan" and one function command for CH1 were
    // sent.
    ASSERT_TRUE(clicked);
    EXPECT_EQ(Count(meter->writes(), "route:scan\n"), 1);
    EXPECT_EQ(Count(meter->writes(), "rout:scan:func 1,\"VOLT:DC\"\n"), 1);
}

// Between the passes of an open-ended interval run the settings are usable; Start then gives the
// waiting pass up, and no pass starts while another runs.
TEST_F(ScannerDlgTest, StartWhileAPassIsPending) {
    // An interval run with no stop condition. After the first pass Start is enabled; clicking it
    // cancels the pending interval and starts a new pass at once, the second "route:scan".
    auto meter = AddScanner(10);
    S& d = Open();
    ASSERT_TRUE(d.UserClick(S::kIntervalCheck));
    ASSERT_TRUE(d.UserClick(S::kStartButton));
    ASSERT_TRUE(PollToEnd(d));
    ASSERT_TRUE(d.HasTimer(S::TIMER_SCAN_INTERVAL));
    EXPECT_TRUE(d.IsItemEnabled(S::kStartButton));
    ASSERT_TRUE(d.UserClick(S::kStartButton));
    EXPECT_FALSE(d.HasTimer(S::TIMER_SCAN_INTERVAL));
    ASSERT_TRUE(d.HasTimer(S::TIMER_SCAN_POLL));
    EXPECT_EQ(Count(meter->writes(), "route:scan\n"), 2);
    // A tick of the interval timer while a pass runs starts nothing.
    d.SetTimer(S::TIMER_SCAN_INTERVAL, 200);
    m_clock.Advance(60000);
    d.FireTimer(S::TIMER_SCAN_INTERVAL);
    EXPECT_EQ(Count(meter->writes(), "route:scan\n"), 2);
}

// At Time is 09:05:05 and the clock 09:05:03. Start sends nothing and arms the at-time timer. At
// +2 s the clock equals the time and nothing starts; at +3 s it is past, so the run starts and the
// timer stops.
TEST_F(ScannerDlgTest, AtTimeStartsTheRunOnceItHasPassed) {
    auto meter = AddScanner(10);
    S& d = Open();
    ASSERT_TRUE(d.UserClick(S::kAtTimeCheck));
    ASSERT_TRUE(d.UserType(S::kAtTimePicker, "2024/05/01 09:05:05"));
    meter->clearTranscript();
    ASSERT_TRUE(d.UserClick(S::kStartButton));
    ASSERT_TRUE(d.HasTimer(S::TIMER_AT_TIME));
    EXPECT_TRUE(meter->writes().empty());
    m_clock.Advance(2000);
    d.FireTimer(S::TIMER_AT_TIME);
    EXPECT_TRUE(meter->writes().empty());
    m_clock.Advance(1000);
    d.FireTimer(S::TIMER_AT_TIME);
    EXPECT_FALSE(d.HasTimer(S::TIMER_AT_TIME));
    EXPECT_EQ(Count(meter->writes(), "route:scan\n"), 1);
    EXPECT_TRUE(d.HasTimer(S::TIMER_SCAN_POLL));
}

TEST_F(ScannerDlgTest, ALostCardEndsTheRunWithAMessage) {
    auto meter = AddScanner(10);
    S& d = Open();
    ASSERT_TRUE(d.UserClick(S::kStartButton));
    // The fault is set at the current exchange count, so the very next exchange, the poll, fails.
    meter->setFault({sim::FaultKind::Lost, meter->exchanges()});
    d.FireTimer(S::TIMER_SCAN_POLL);
    // The poll timer is gone, one error message is shown, and Start is enabled again.
    EXPECT_FALSE(d.HasTimer(S::TIMER_SCAN_POLL));
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().text, "Check Device Connection");
    EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
    EXPECT_TRUE(d.IsItemEnabled(S::kStartButton));
}

// A card that is lost, silent or answers what no scan gives, at the poll or at "fetch?": the run
// ends with the message, the grid and the progress text keep the last good run, no export.
TEST_F(ScannerDlgTest, AMisbehavingCardEndsTheRunAndKeepsTheLastGoodPass) {
    // Each case first runs a good pass of 4 readings (CH1 and CH2, 2 rows) and exports it. A run
    // of 6 is then stopped at 5/6 and the card is armed. Faults set at exchanges() + 1 spare the
    // poll that sees the scan done and hit "fetch?". The overrides either send more values than
    // made or values that are not finite numbers, or they break the poll reply itself.
    struct Case {
        const char* what;
        std::function<void(sim::Multimeter&)> arm; // before the poll that sees the scan complete
    } cases[] = {
        {"lost at fetch?", [](sim::Multimeter& m) { m.setFault({sim::FaultKind::Lost, m.exchanges() + 1}); }},
        {"silent at fetch?",
         [](sim::Multimeter& m) { m.setFault({sim::FaultKind::Silent, m.exchanges() + 1}); }},
        {"overlong fetch reply",
         [](sim::Multimeter& m) { m.setFault({sim::FaultKind::Overlong, m.exchanges() + 1}); }},
        {"more values than the scan made",
         [](sim::Multimeter& m) { m.setReplyOverride("fetch?", "1,2,3,4,5,6,7"); }},
        {"a value that is no number",
         [](sim::Multimeter& m) { m.setReplyOverride("fetch?", "1,2,abc,4,5,6"); }},
        {"a value that is not finite",
         [](sim::Multimeter& m) { m.setReplyOverride("fetch?", "1,2,3,1e999,5,6"); }},
        {"a poll reply that is no count",
         [](sim::Multimeter& m) { m.setReplyOverride("Rout:scan:state?", "abc"); }},
        {"an empty poll reply", [](sim::Multimeter& m) { m.setReplyOverride("Rout:scan:state?", ""); }},
    };
    // A fresh bench and dialog for each case, so no fault or override carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshBench();
        auto meter = AddScanner(10);
        S& d = Open();
        for (int ch = 3; ch <= 10; ++ch)
            SetFunction(d, ch, S::FUNC_NONE);
        ASSERT_TRUE(d.UserType(S::kScanCountEdit, "4"));
        ASSERT_TRUE(d.UserClick(S::kStartButton));
        ASSERT_TRUE(PollToEnd(d));
        ASSERT_EQ(d.GetDlgItemText(S::kProgressText), "4/4");
        // The export disables Export before the second run; it must stay off after the failure.
        ASSERT_TRUE(d.UserClick(S::kExportButton));
        const std::vector<QStringList> good = GridCells(d);

        ASSERT_TRUE(d.UserType(S::kScanCountEdit, "6"));
        ASSERT_TRUE(d.UserClick(S::kStartButton));
        // The card takes one reading between two polls.
        for (int tick = 0; tick < 20 && d.GetDlgItemText(S::kProgressText) != "5/6"; ++tick)
            d.FireTimer(S::TIMER_SCAN_POLL);
        ASSERT_EQ(d.GetDlgItemText(S::kProgressText), "5/6");
        c.arm(*meter);
        d.FireTimer(S::TIMER_SCAN_POLL);
        // Exactly one message for the failure.
        EXPECT_EQ(m_ui.messages.size(), 1u);
        if (!m_ui.messages.empty()) {
            EXPECT_EQ(m_ui.Last().text, "Check Device Connection");
            EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
        }
        // All three timers are stopped, so nothing resumes the run.
        for (int timer : {S::TIMER_SCAN_POLL, S::TIMER_AT_TIME, S::TIMER_SCAN_INTERVAL})
            EXPECT_FALSE(d.HasTimer(timer)) << timer;
        EXPECT_TRUE(d.IsItemEnabled(S::kStartButton));
        EXPECT_TRUE(d.IsItemEnabled(S::kScanCountEdit));
        EXPECT_FALSE(d.IsItemEnabled(S::kExportButton));
        // The progress text and the grid are still those of the good run of 4.
        EXPECT_EQ(d.GetDlgItemText(S::kProgressText), "4/4");
        EXPECT_EQ(GridCells(d), good);
    }
}

// A run that ends on a lost card before any pass filled the grid leaves no count under way.
TEST_F(ScannerDlgTest, AFailedFirstRunLeavesNoProgressShown) {
    // The first poll after Start shows progress. The second poll meets the lost card, and the
    // progress text is then emptied because no pass had filled the grid.
    auto meter = AddScanner(10);
    S& d = Open();
    ASSERT_TRUE(d.UserClick(S::kStartButton));
    d.FireTimer(S::TIMER_SCAN_POLL);
    ASSERT_FALSE(d.GetDlgItemText(S::kProgressText).isEmpty());
    meter->setFault({sim::FaultKind::Lost, meter->exchanges()});
    d.FireTimer(S::TIMER_SCAN_POLL);
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(d.GetDlgItemText(S::kProgressText), "");
}

// ---- Result grid ----------------------------------------------------------------------------------

class ResultGridTest : public ScannerTest {
protected:
    // The dialog set up as a run of CH1 DCV, CH2 DCI (R 10, offset 0.001) and CH5 2W leaves it.
    S& Prepare() {
        AddScanner(10);
        S& d = Open();
        Configure(d);
        return d;
    }
    static void Configure(S& d) {
        // The run's state is set directly: every channel None except CH1 DCV, CH2 DCI (R 10,
        // offset 0.001) and CH5 2W.
        d.m_nFunction.fill(S::FUNC_NONE);
        d.m_nFunction[0] = S::FUNC_DCV;
        d.m_nFunction[1] = S::FUNC_DCI;
        d.m_nFunction[4] = S::FUNC_2W;
        d.m_dShuntR[1] = 10.0;
        d.m_dOffset[1] = 0.001;
        d.m_nActiveCount = 3;
        // 1-based: slot 0 is unused, and slots 1 to 3 hold channels 0, 1 and 4.
        d.m_nActiveChannel = {0, 0, 1, 4};
        d.m_nReadingsPerScan = 3;
        // Scan count 6 over 3 readings sizes the grid to 2 data rows.
        d.m_nScanCount = 6;
        // The start time gives the "9:5:3" time column and the export's file name.
        d.m_tScanStart = fw::LocalToSeconds(2024, 5, 1, 9, 5, 3);
    }
    void Fill(S& d, const QString& reply) {
        // Both steps, in this order, make up each fill in these grid tests.
        d.SaveChannelFunctions();
        d.FillResultGrid(reply);
    }
};

TEST_F(ResultGridTest, RepliesFillTheGrid) {
    const QStringList head = {"", "Time", "CH1(DCV)", "CH2(DCI)", "CH5(2W)"};
    struct Case {
        const char* reply;
        std::vector<QStringList> data; // rows 1 ..
    } cases[] = {
        {"1.0,0.5,100.0,2.0,0.25,200.0",
         {{"1", "9:5:3", "1.00000000", "0.05100000", "100.00000000"},
          {"2", "9:5:3", "2.00000000", "0.02600000", "200.00000000"}}},
        {"+9.90000000E+37,+9.90000000E+37,-9.90000000E+37,1E+38,-1E+39,123456.789",
         {{"1", "9:5:3", "OVLD", "OVLD", "OVLD"}, {"2", "9:5:3", "OVLD", "OVLD", "123456.789000"}}},
        {"1.5E+20,-2.5E+15,-0.5",
         {{"1", "9:5:3", "150000000000000000000", "-250000000000000", "-0.50000000"}, {"", "", "", "", ""}}},
        {"1.0,,3.0,4.0", {{"1", "9:5:3", "1.00000000", "", ""}, {"", "", "", "", ""}}},
        {"1.0,0.5", {{"1", "9:5:3", "1.00000000", "0.05100000", ""}, {"", "", "", "", ""}}},
        {"", {{"", "", "", "", ""}, {"", "", "", "", ""}}},
        // A value that is no number is never shown: the fill ends there.
        {"abc,xyz,1", {{"1", "9:5:3", "", "", ""}, {"", "", "", "", ""}}},
        {"1.0,1e999,1", {{"1", "9:5:3", "1.00000000", "", ""}, {"", "", "", "", ""}}},
    };
    // The grid is sized by scan count 6 over 3 columns, so there are always 2 data rows; missing
    // values leave empty cells. Magnitudes of 1E+38 and 1E+39 show OVLD. CH2's -2.5E+15 gives
    // -2.5e14 + 0.001, printed whole as -250000000000000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        m_dialog.DestroyWindow();
        m_bench = std::make_shared<sim::Bench>();
        InstallSimBench(m_bench);
        S& d = Prepare();
        // An earlier run's readings never stay under a new one.
        Fill(d, "7,7,7,7,7,7");
        Fill(d, c.reply);
        std::vector<QStringList> expected = {head};
        expected.insert(expected.end(), c.data.begin(), c.data.end());
        EXPECT_EQ(GridCells(d), expected);
        // Every fill, even of an empty reply, enables Export.
        EXPECT_TRUE(d.IsItemEnabled(S::kExportButton));
    }
}

// Column widths in twips and alignments: the row-number and time columns, then the channels,
// heading cells centred (4), readings left and top (0).
TEST_F(ResultGridTest, ColumnWidthsAndAlignments) {
    S& d = Prepare();
    Fill(d, "1.0,0.5,100.0,2.0,0.25,200.0");
    struct Column {
        int col;
        int width;
        int headingAlignment; // -1: not looked at
        int readingAlignment;
    } columns[] = {{0, 600, -1, -1}, {1, 1600, -1, -1}, {2, 1580, 4, 0}, {3, 1580, 4, 0}, {4, 1580, 4, 0}};
    // Five columns: row number, time and the three channels.
    ASSERT_EQ(d.m_grid.GetCols(), 5);
    for (const Column& c : columns) {
        SCOPED_TRACE(c.col);
        EXPECT_EQ(d.m_grid.GetColWidth(c.col), c.width);
        if (c.headingAlignment < 0)
            continue;
        // SetRow and SetCol pick the cell whose alignment is read.
        ASSERT_TRUE(d.m_grid.SetRow(0));
        ASSERT_TRUE(d.m_grid.SetCol(c.col));
        EXPECT_EQ(d.m_grid.GetCellAlignment(), c.headingAlignment);
        for (int row : {1, 2}) {
            ASSERT_TRUE(d.m_grid.SetRow(row));
            EXPECT_EQ(d.m_grid.GetCellAlignment(), c.readingAlignment) << row;
        }
    }
}

// With interval ticked, each fill appends. After two fills there are 3 rows and m_nGridRow is 3,
// the next row to fill.
TEST_F(ResultGridTest, IntervalPassesAreAppendedAndANewFunctionStartsAgain) {
    S& d = Prepare();
    ASSERT_TRUE(d.UserClick(S::kIntervalCheck));
    Fill(d, "1,2,3");
    Fill(d, "4,5,6");
    ASSERT_EQ(d.m_grid.GetRows(), 3);
    EXPECT_EQ(d.m_grid.GetTextMatrix(1, 2), "1.00000000");
    EXPECT_EQ(d.m_grid.GetTextMatrix(2, 0), "2");
    EXPECT_EQ(d.m_grid.GetTextMatrix(2, 4), "6.00000000");
    EXPECT_EQ(d.m_nGridRow, 3);
    // A changed function rebuilds the heading and starts at row 1.
    d.m_nFunction[4] = S::FUNC_FREQ;
    Fill(d, "7,8,9");
    ASSERT_EQ(d.m_grid.GetRows(), 2);
    EXPECT_EQ(d.m_grid.GetTextMatrix(0, 4), "CH5(Freq)");
    EXPECT_EQ(d.m_grid.GetTextMatrix(1, 4), "9.00000000");
    // A plain run after the interval run starts afresh too.
    ASSERT_TRUE(d.UserClick(S::kIntervalCheck));
    Fill(d, "1,1,1,2,2,2");
    // Six readings over 3 columns give 2 rows under the heading, numbered from 1 again.
    EXPECT_EQ(d.m_grid.GetRows(), 3);
    EXPECT_EQ(d.m_grid.GetTextMatrix(2, 0), "2");
}

TEST_F(ResultGridTest, ALongerReplyGrowsTheGrid) {
    S& d = Prepare();
    // Scan count 3 sizes one row, but 7 values need three (3 + 3 + 1). The grid grows to 4 rows,
    // with the 7th value first in row 3.
    d.m_nScanCount = 3;
    Fill(d, "1,2,3,4,5,6,7");
    ASSERT_EQ(d.m_grid.GetRows(), 4);
    EXPECT_EQ(d.m_grid.GetTextMatrix(3, 2), "7.00000000");
}

// ---- Export -----------------------------------------------------------------------------------------

TEST_F(ResultGridTest, ExportWritesTheGridIntoANewWorkbook) {
    struct Case {
        const char* what;
        std::function<void(S&)> fill;
        std::map<QString, WorkbookCell> cells; // text cells: number false; checked: all of them
    } cases[] = {
        {"heading only",
         [](S& d) {
             // Scan count 0 with an empty reply leaves only the heading row, so 4 cells are
             // written and no empty ones.
             d.m_nScanCount = 0;
             d.SaveChannelFunctions();
             d.FillResultGrid("");
         },
         {{"A1", {false, 0, "Time", true, true, {}}},
          {"B1", {false, 0, "CH1(DCV)", true, true, {}}},
          {"C1", {false, 0, "CH2(DCI)", true, true, {}}},
          {"D1", {false, 0, "CH5(2W)", true, true, {}}}}},
        {"two rows with an overload",
         [](S& d) {
             d.SaveChannelFunctions();
             // Row 2 is 1.0, 0.5 and +9.9E+37; row 3 is -2.0, 0.25 and 200.0. In the workbook the
             // time 09:05:03 is 32703 / 86400 ≈ 0.3785 of a day with format h:mm:ss, CH2's 0.5
             // becomes 0.5 / 10 + 0.001 = 0.051, and the overload is the text OVLD.
             d.FillResultGrid("1.0,0.5,+9.90000000E+37,-2.0,0.25,200.0");
         },
         {{"A1", {false, 0, "Time", true, true, {}}},
          {"B1", {false, 0, "CH1(DCV)", true, true, {}}},
          {"C1", {false, 0, "CH2(DCI)", true, true, {}}},
          {"D1", {false, 0, "CH5(2W)", true, true, {}}},
          {"A2", {true, (9 * 3600 + 5 * 60 + 3) / 86400.0, {}, false, false, "h:mm:ss"}},
          {"B2", {true, 1.0, {}, false, false, {}}},
          {"C2", {true, 0.051, {}, false, false, {}}},
          {"D2", {false, 0, "OVLD", false, false, {}}},
          {"A3", {true, (9 * 3600 + 5 * 60 + 3) / 86400.0, {}, false, false, "h:mm:ss"}},
          {"B3", {true, -2.0, {}, false, false, {}}},
          {"C3", {true, 0.026, {}, false, false, {}}},
          {"D3", {true, 200.0, {}, false, false, {}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_dialog.DestroyWindow();
        m_bench = std::make_shared<sim::Bench>();
        InstallSimBench(m_bench);
        m_ui.Clear();
        // Files from earlier cases are removed, so each export gets the plain name.
        for (const QString& f : QDir(m_export.Path()).entryList(QDir::Files))
            QFile::remove(m_export.File(f));
        S& d = Prepare();
        c.fill(d);
        ASSERT_TRUE(d.UserClick(S::kExportButton));
        EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
        // A successful export disables Export.
        EXPECT_FALSE(d.IsItemEnabled(S::kExportButton));
        const QString path = m_export.File("Scan 2024-05-01 09-05-03.xlsx");
        // The written file is handed to the opener once, by its full path.
        ASSERT_EQ(m_ui.openedFiles, QStringList{path});
        const auto book = ReadWorkbook(path);
        ASSERT_TRUE(book);
        ASSERT_EQ(book->cells.size(), c.cells.size());
        for (const auto& [address, want] : c.cells) {
            SCOPED_TRACE(address.toStdString());
            ASSERT_TRUE(book->cells.count(address));
            const WorkbookCell& got = book->cells.at(address);
            EXPECT_EQ(got.number, want.number);
            if (want.number)
                EXPECT_NEAR(got.value, want.value, 1e-12);
            else
                EXPECT_EQ(got.text, want.text);
            EXPECT_EQ(got.bold, want.bold);
            EXPECT_EQ(got.verticallyCentred, want.verticallyCentred);
            EXPECT_EQ(got.numberFormat, want.numberFormat);
        }
        // Columns as wide as a heading, and a time or reading.
        ASSERT_EQ(book->columnWidths.size(), 4u);
        // Every written column is at least 13 characters wide.
        for (const auto& [column, width] : book->columnWidths)
            EXPECT_GE(width, 13.0) << column;
    }
    // A second export of the same moment takes a new name; the first file stays.
    m_dialog.SaveChannelFunctions();
    // "5,5,5" is filled into the last case's dialog.
    m_dialog.FillResultGrid("5,5,5");
    ASSERT_TRUE(m_dialog.UserClick(S::kExportButton));
    EXPECT_TRUE(QFile::exists(m_export.File("Scan 2024-05-01 09-05-03 (2).xlsx")));
    const auto first = ReadWorkbook(m_export.File("Scan 2024-05-01 09-05-03.xlsx"));
    ASSERT_TRUE(first);
    // The first file is left as it was; its D3 still holds 200.
    EXPECT_EQ(first->cells.at("D3").value, 200.0);
}

// Written, but no program opens it (the opener could not be started, or it ended with a failure):
// the user is told where the workbook is. A workbook the opener took shows nothing.
TEST_F(ResultGridTest, AWorkbookNoProgramOpensIsNamedWhereItWasWritten) {
    struct Case {
        const char* what;
        fw::OpenResult result;
        bool told;
    } cases[] = {
        {"opened", fw::OpenResult::Opened, false},
        {"the opener did not start", fw::OpenResult::NotStarted, true},
        {"the opener ended with a failure", fw::OpenResult::Failed, true},
    };
    // One dialog for all cases. Each case removes the file so the same name is written again, and
    // queues the opener's result.
    S& d = Prepare();
    const QString path = m_export.File("Scan 2024-05-01 09-05-03.xlsx");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_ui.Clear();
        QFile::remove(path);
        Fill(d, "1,2,3");
        m_ui.openResults = {c.result};
        ASSERT_TRUE(d.UserClick(S::kExportButton));
        EXPECT_TRUE(ReadWorkbook(path));
        EXPECT_EQ(m_ui.openedFiles, QStringList{path});
        EXPECT_FALSE(d.IsItemEnabled(S::kExportButton));
        if (!c.told) {
            EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
            continue;
        }
        ASSERT_EQ(m_ui.messages.size(), 1u);
        EXPECT_EQ(m_ui.Last().text, "No program opened the spreadsheet file. It was written to:\n" + path);
        EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Information);
    }
}

// The opener reports when it has ended, which can be long after the export: the message comes
// then, while the dialog is open and after it was closed; a report that arrives after the dialog
// is gone does nothing.
TEST_F(ResultGridTest, AnOpenerThatFailsLateStillNamesTheWorkbook) {
    const QString unopened = "No program opened the spreadsheet file. It was written to:\n";
    // Held results reach the dialog only at ReportHeldOpens.
    m_ui.holdOpenResults = true;
    m_ui.openResults = {fw::OpenResult::Failed, fw::OpenResult::Failed, fw::OpenResult::Failed};
    S& d = Prepare();
    Fill(d, "1,2,3");
    ASSERT_TRUE(d.UserClick(S::kExportButton));
    EXPECT_TRUE(m_ui.messages.empty()); // the opener still runs
    EXPECT_FALSE(d.IsItemEnabled(S::kExportButton));
    // Exactly one held report, and the message comes with it.
    ASSERT_EQ(m_ui.ReportHeldOpens(), 1u);
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().text, unopened + m_export.File("Scan 2024-05-01 09-05-03.xlsx"));

    m_ui.Clear();
    Fill(d, "4,5,6");
    ASSERT_TRUE(d.UserClick(S::kExportButton));
    // The second export's report arrives after the dialog was closed; the message still shows,
    // naming "(2)".
    d.DestroyWindow();
    ASSERT_EQ(m_ui.ReportHeldOpens(), 1u);
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().text, unopened + m_export.File("Scan 2024-05-01 09-05-03 (2).xlsx"));

    m_ui.Clear();
    // A separate dialog that is destroyed and deleted before its report arrives. The report is
    // delivered but shows nothing. Its file is "(3)" because the first two names exist.
    auto gone = std::make_unique<S>();
    // The folder is set before Create.
    gone->m_strExportFolder = m_export.Path();
    ASSERT_TRUE(gone->Create());
    Configure(*gone);
    Fill(*gone, "7,8,9");
    ASSERT_TRUE(gone->UserClick(S::kExportButton));
    EXPECT_TRUE(QFile::exists(m_export.File("Scan 2024-05-01 09-05-03 (3).xlsx")));
    gone->DestroyWindow();
    gone.reset();
    EXPECT_EQ(m_ui.ReportHeldOpens(), 1u);
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
}

TEST_F(ResultGridTest, AFailedExportSaysWhereAndKeepsTheButton) {
    S& d = Prepare();
    Fill(d, "1,2,3");
    // A folder that does not exist.
    d.m_strExportFolder = m_export.File("missing/folder");
    ASSERT_TRUE(d.UserClick(S::kExportButton));
    ASSERT_EQ(m_ui.messages.size(), 1u);
    // The message names the full intended path; Export stays enabled and the opener is not called.
    EXPECT_EQ(m_ui.Last().text, "The spreadsheet file could not be written:\n" +
                                    QDir(d.m_strExportFolder).filePath("Scan 2024-05-01 09-05-03.xlsx"));
    EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
    EXPECT_TRUE(d.IsItemEnabled(S::kExportButton));
    EXPECT_TRUE(m_ui.openedFiles.isEmpty());
}

// An export killed while it writes leaves its temporary behind; the next export removes it, so the
// folder keeps only the workbooks asked for. An export on a full disk leaves nothing.
TEST_F(ResultGridTest, AKilledOrFailedExportLeavesNoStrayFile) {
    // When CaseProcess starts this test in a child, it passes the folder as the argument and only
    // this branch runs there.
    if (const std::optional<std::string> folder = testsupport::CaseProcessArgument()) {
        // The export that is killed: the kernel ends the process at its first write past the
        // limit, without any clean-up.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // A 4096-byte file size limit with SIGXFSZ at its default action, so a write past it ends
        // the process without a core dump.
        const rlimit size{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &size);
        std::signal(SIGXFSZ, SIG_DFL);
        // 300 rows of 20 texts of 13 characters, far over 4096 bytes.
        const std::vector<QStringList> table(300, QStringList(20, "123456.789000"));
        QString failed;
        scanner::WriteNewScanWorkbook(QString::fromStdString(*folder), table, 2024, 5, 1, 9, 5, 3, failed);
        // Reached only if the export returned instead of being killed.
        ADD_FAILURE() << "the export ended: " << failed.toStdString();
        return;
    }
    // Hidden and system files are listed too, so a hidden temporary is counted.
    const auto entries = [this] {
        return QDir(m_export.Path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    };
    {
        // Runs this test again in a child process with the export folder as the argument.
        testsupport::CaseProcess killed(m_export.Path().toStdString());
        ASSERT_EQ(killed.Error(), "");
        const int status = killed.Wait();
        // The child must have been ended by SIGXFSZ.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)
            << testsupport::CaseProcess::Describe(status);
    }
    // The killed export left a file behind.
    ASSERT_FALSE(entries().isEmpty());

    S& d = Prepare();
    Fill(d, "1,2,3");
    ASSERT_TRUE(d.UserClick(S::kExportButton));
    // After the next export only its workbook remains; the stray file is gone.
    EXPECT_EQ(entries(), QStringList{"Scan 2024-05-01 09-05-03.xlsx"});

    Fill(d, "4,5,6");
    {
        // A 1024-byte limit in this process for the second export only.
        FileSizeLimit limit(1024);
        ASSERT_TRUE(d.UserClick(S::kExportButton));
    }
    ASSERT_EQ(m_ui.messages.size(), 1u);
    // One error message names the file; Export stays enabled and the folder is unchanged.
    EXPECT_EQ(m_ui.Last().text, "The spreadsheet file could not be written:\n" +
                                    m_export.File("Scan 2024-05-01 09-05-03.xlsx"));
    EXPECT_TRUE(d.IsItemEnabled(S::kExportButton));
    EXPECT_EQ(entries(), QStringList{"Scan 2024-05-01 09-05-03.xlsx"});
}

// ---- Texts ------------------------------------------------------------------------------------------

TEST_F(ScannerDlgTest, TextsComeInThreeLanguagesAndFit) {
    // The shipped language file is copied into the settings folder so the dialog's texts come from
    // it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(FERRODESK_SOURCE_DIR "/lang/FERRODESK.ini"),
                            m_settings.File("FERRODESK.ini")));
    // A twenty-channel card whose serial shows in the device list entry whose fit is checked.
    AddScanner(20, "WWWWWWWW");
    struct Language {
        const char* section;
        QString caption;
        QString start;
    } languages[] = {{"English(U.S)", "Setting Scan", "START"},
                     {"Chinese(Traditional)", "掃描設定", "開始"},
                     {"Chinese(Simplify)", "扫描设置", "开始"}};
    for (const Language& language : languages) {
        SCOPED_TRACE(language.section);
        // g_language picks the section of the file.
        g_language = language.section;
        S& d = Open();
        EXPECT_EQ(d.GetWindowText(), language.caption);
        EXPECT_EQ(d.GetDlgItemText(S::kStartButton), language.start);
        SetFunction(d, 1, S::FUNC_DCI); // the R and I fields shown
        ASSERT_EQ(d.ItemCount(S::kDeviceList), 1);
        ExpectCleanLayout(d, language.section);
        // After a scan: the result grid with a heading over every channel's column.
        ASSERT_TRUE(d.UserType(S::kScanCountEdit, "1"));
        ASSERT_TRUE(d.UserClick(S::kStartButton));
        ASSERT_TRUE(PollToEnd(d));
        ASSERT_EQ(d.m_grid.GetCols(), 22);
        ExpectCleanLayout(d, std::string(language.section) + ", after a scan");
        d.DestroyWindow();
    }
}

// With the shipped language file, every keyed text of the dialog comes from its own key: the
// caption, the labels, the list's "no device" entry and the messages, in the three languages.
TEST_F(ScannerDlgTest, KeyedTextsComeFromTheirKeysInTheShippedFile) {
    const QString file = QStringLiteral(FERRODESK_SOURCE_DIR "/lang/FERRODESK.ini");
    ASSERT_TRUE(QFile::copy(file, m_settings.File("FERRODESK.ini")));
    const QString sections[] = {"English(U.S)", "Chinese(Traditional)", "Chinese(Simplify)"};
    struct Text {
        int id; // 0: the caption
        const char* key;
        const char* texts[3];
    } labels[] = {
        {0, "03", {"Setting Scan", "掃描設定", "扫描设置"}},
        {S::kDeviceLabel, "84", {"Device List", "儀器清單", "仪器列表"}},
        {S::kSettingsGroup, "85", {"Settings", "設定", "设置"}},
        {S::kChannelLabel, "108", {"Channel", "通道", "通道"}},
        {S::kFunctionLabel, "86", {"Function", "功能", "功能"}},
        {S::kTimerLabel, "109", {"Timer", "計時器", "计时器"}},
        {S::kScanCountLabel, "110", {"Scan count", "掃描次數", "扫描次数"}},
        {S::kStartButton, "61", {"START", "開始", "开始"}},
        {S::kExitButton, "09", {"Exit", "離開", "退出"}},
        {S::kAtTimeCheck, "111", {"At Time", "定時", "定时"}},
        {S::kStopTimeCheck, "112", {"Stop Time", "停止時間", "停止时间"}},
        {S::kIntervalCheck, "113", {"PerScan Interval", "每次掃描間隔", "每次扫描间隔"}},
        {S::kStopAfterNCheck, "114", {"Stop After N scans", "N 次掃描後停止", "N 次扫描后停止"}},
    };
    const Text noDevice = {S::kDeviceList, "1000", {"No Device Connected", "未連接儀器", "未连接仪器"}};
    const Text lost = {0, "1001", {"Check Device Connection", "請檢查儀器連線", "请检查仪器连接"}};
    const Text unwritten = {
        0,
        "1040",
        {"The spreadsheet file could not be written:", "無法寫入試算表檔案：", "无法写入电子表格文件："}};
    const Text unopened = {
        0,
        "1041",
        {"No program opened the spreadsheet file. It was written to:", "沒有程式開啟試算表檔案。檔案已寫入：",
         "没有程序打开电子表格文件。文件已写入："}};
    // The table's texts are checked against the file first, so a mismatch shows whether the file
    // or the dialog differs. The dialog is then checked with an empty bench, its labels, both
    // export messages and a lost card.
    for (int l = 0; l < 3; ++l) {
        SCOPED_TRACE(sections[l].toStdString());
        // The texts above are the file's own under their keys.
        for (const Text& t : labels)
            EXPECT_EQ(fw::GetProfileString(file, sections[l], t.key, "?"), QString::fromUtf8(t.texts[l]))
                << t.key;
        for (const Text* t : {&noDevice, &lost, &unwritten, &unopened})
            EXPECT_EQ(fw::GetProfileString(file, sections[l], t->key, "?"), QString::fromUtf8(t->texts[l]))
                << t->key;
        g_language = sections[l];
        // With an empty bench the list holds only the no-device text.
        FreshBench();
        S& empty = Open();
        EXPECT_EQ(ListTexts(empty, S::kDeviceList),
                  std::vector<QString>{QString::fromUtf8(noDevice.texts[l])});
        empty.DestroyWindow();

        auto meter = AddScanner(10);
        S& d = Open();
        for (const Text& t : labels)
            EXPECT_EQ(t.id == 0 ? d.GetWindowText() : d.GetDlgItemText(t.id), QString::fromUtf8(t.texts[l]))
                << t.key;
        m_ui.Clear();
        // A folder that does not exist gives the unwritten message. Because a failed export keeps
        // Export enabled, a second click into the real folder with a failing opener gives the
        // unopened message as the second one.
        d.m_strExportFolder = m_export.File("missing");
        d.SaveChannelFunctions();
        d.FillResultGrid("1");
        ASSERT_TRUE(d.UserClick(S::kExportButton));
        ASSERT_EQ(m_ui.messages.size(), 1u);
        EXPECT_TRUE(m_ui.Last().text.startsWith(QString::fromUtf8(unwritten.texts[l]) + "\n"));
        d.m_strExportFolder = m_export.Path();
        m_ui.openResults = {fw::OpenResult::Failed};
        ASSERT_TRUE(d.UserClick(S::kExportButton));
        ASSERT_EQ(m_ui.messages.size(), 2u);
        EXPECT_TRUE(m_ui.Last().text.startsWith(QString::fromUtf8(unopened.texts[l]) + "\n"));
        m_ui.Clear();
        // A lost card at the first poll gives the lost text.
        ASSERT_TRUE(d.UserClick(S::kStartButton));
        meter->setFault({sim::FaultKind::Lost, meter->exchanges()});
        d.FireTimer(S::TIMER_SCAN_POLL);
        ASSERT_EQ(m_ui.messages.size(), 1u);
        EXPECT_EQ(m_ui.Last().text, QString::fromUtf8(lost.texts[l]));
        d.DestroyWindow();
        d.m_strExportFolder = m_export.Path();
    }
}

// ---- Through the measurement window -------------------------------------------------------------

// The demo bench: Tool > Setting Scan lists the T8100A with its ten channels; a stepped run fills
// the grid, and an interval run with Stop After N 3 runs three passes.
TEST_F(ScannerDlgTest, TheWindowOpensItOnTheDemoBench) {
    FillGlobalTables();
    RegisterAppResources();
    // The ModalDriver runs the pushed script when the window opens a dialog modally.
    fw::ModalDriver modal;
    auto bench = sim::Bench::demo();
    InstallSimBench(bench);
    CT8100A_APDlg window;
    // The export folder is set on the window's scanner dialog before the window is created.
    window.m_dlgScanerSet.m_strExportFolder = m_export.Path();
    window.Create();
    m_ui.Clear();
    bool ran = false;
    modal.Push([&](fw::Dialog& dialog) {
        ran = true;
        auto& d = static_cast<S&>(dialog);
        // The demo bench lists one T8100A on USB with ten channels.
        ASSERT_EQ(d.ItemCount(S::kDeviceList), 1);
        EXPECT_TRUE(d.GetItemString(S::kDeviceList, 0).startsWith("T8100A-USBTMC-"));
        EXPECT_EQ(d.ItemCount(S::kChannelList), 10);
        for (int ch = 4; ch <= 10; ++ch)
            SetFunction(d, ch, S::FUNC_NONE);
        // STEP mode with CH1 to CH3 and scan count 6 gives 2 rows; row 2, column 4 is CH3.
        ASSERT_TRUE(d.UserSelect(S::kModeList, 1));
        ASSERT_TRUE(d.UserType(S::kScanCountEdit, "6"));
        ASSERT_TRUE(d.UserClick(S::kStartButton));
        ASSERT_TRUE(PollToEnd(d));
        EXPECT_FALSE(d.m_grid.GetTextMatrix(2, 4).isEmpty());

        ASSERT_TRUE(d.UserClick(S::kIntervalCheck));
        ASSERT_TRUE(d.UserClick(S::kStopAfterNCheck));
        ASSERT_TRUE(d.UserType(S::kScanNEdit, "3"));
        ASSERT_TRUE(d.UserClick(S::kStartButton));
        // Each pass is polled to its end, then 10 s pass and the interval tick starts the next.
        // The cap of 10 ends the loop if the run never stops.
        int passes = 0;
        while (passes < 10 && d.HasTimer(S::TIMER_SCAN_POLL)) {
            ASSERT_TRUE(PollToEnd(d));
            ++passes;
            m_clock.Advance(10000);
            d.FireTimer(S::TIMER_SCAN_INTERVAL);
        }
        // Three passes give 3 rows under the heading.
        EXPECT_EQ(passes, 3);
        EXPECT_EQ(d.m_grid.GetRows(), 4);
        EXPECT_TRUE(d.IsItemEnabled(S::kExportButton));
        ASSERT_TRUE(d.UserClick(S::kExportButton));
    });
    ASSERT_TRUE(window.UserCommand(ids::kCmdScannerSettings));
    // Checked here because the ASSERTs inside the script only return from the script.
    ASSERT_TRUE(ran) << "the dialog's script never ran";
    // Exactly one modal dialog was opened through the window's command.
    EXPECT_EQ(modal.opened, std::vector<int>{155});
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
    // The export in the script wrote one workbook.
    EXPECT_EQ(QDir(m_export.Path()).entryList({"*.xlsx"}, QDir::Files).size(), 1);
    window.DestroyWindow();
}
