// The reading loop: Start Reading, the ticks of timer 1 and Stop Reading, against simulated
// instruments.
#include "app/window_ids.h"
#include "framework/numbers.h"
#include "tests/app/app_fixture.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

using sim::Model;

// What an instrument saw, one line per event: the bytes written, "<read>", "<timeout>", "<clear>".
std::vector<std::string> Events(const sim::Multimeter& m) {
    std::vector<std::string> events;
    for (const sim::TranscriptEntry& e : m.transcript()) {
        switch (e.kind) {
        case sim::TranscriptEntry::Write:
            events.push_back(e.bytes);
            break;
        case sim::TranscriptEntry::Read:
            events.push_back("<read>");
            break;
        case sim::TranscriptEntry::ReadTimeout:
            events.push_back("<timeout>");
            break;
        case sim::TranscriptEntry::Clear:
            events.push_back("<clear>");
            break;
        }
    }
    return events;
}

// The first events of an instrument (later ones belong to other steps, such as the readout that
// Stop Reading refreshes).
std::vector<std::string> FirstEvents(const sim::Multimeter& m, std::size_t count) {
    std::vector<std::string> events = Events(m);
    if (events.size() > count)
        events.resize(count);
    return events;
}

// The readings an instrument delivered: every reply it read, as numbers; `second` takes the second
// reading of two-value replies (the text after the comma).
std::vector<double> Readings(const sim::Multimeter& m, bool second = false) {
    std::vector<double> values;
    bool afterRead = false;
    for (const sim::TranscriptEntry& e : m.transcript()) {
        if (e.kind == sim::TranscriptEntry::Write) {
            afterRead = e.bytes.rfind("read?", 0) == 0;
        } else if (e.kind == sim::TranscriptEntry::Read && afterRead) {
            const std::size_t comma = e.bytes.find(',');
            values.push_back(fw::AtoF(second ? e.bytes.substr(comma + 1) : e.bytes));
        }
    }
    return values;
}

// The reply bytes of the last read.
std::string LastReply(const sim::Multimeter& m) {
    for (auto it = m.transcript().rbegin(); it != m.transcript().rend(); ++it)
        if (it->kind == sim::TranscriptEntry::Read)
            return it->bytes;
    return {};
}

ViUInt32 Timeout(ViSession vi) {
    ViUInt32 value = 0;
    viGetAttribute(vi, VI_ATTR_TMO_VALUE, &value);
    return value;
}

class ReadingLoopTest : public AppTest {
protected:
    // Starts the window on the bench and selects instrument n in the device list.
    CT8100A_APDlg& StartWith(const std::vector<Model>& models, int selected = 0) {
        for (Model m : models)
            m_sim->addUsb(m);
        CT8100A_APDlg& w = StartWindow();
        Select(w, selected);
        return w;
    }
    // The user selects instrument n in the device list.
    static void Select(CT8100A_APDlg& w, int n) { EXPECT_TRUE(w.UserSelect(ids::kDeviceList, n)); }
    // The user chooses multi-device reading of instruments `chosen` in Reading Settings.
    void ChooseMulti(CT8100A_APDlg& w, const std::vector<int>& chosen) {
        namespace rs = readingsettings;
        ASSERT_TRUE(RunReadingSettings(w, [chosen](fw::Dialog& d) {
            ASSERT_TRUE(d.UserClick(rs::kMulti));
            ASSERT_TRUE(d.UserSelectMany(rs::kDeviceList, chosen));
            ASSERT_TRUE(d.UserClick(rs::kSelect));
            ASSERT_TRUE(d.UserClick(fw::IdOk));
        }));
        ASSERT_EQ(w.m_dlgSetDraw.Result(), fw::IdOk);
        ASSERT_EQ(w.m_bMultiDevice, 1);
    }
    void ClearTranscripts() {
        for (std::size_t i = 0; i < m_sim->size(); ++i)
            m_sim->meter(i)->clearTranscript();
    }
    static void Tick(CT8100A_APDlg& w, int count = 1) {
        for (int i = 0; i < count; ++i)
            w.FireTimer(ids::kReadingTimer);
    }
    static bool Reading(const CT8100A_APDlg& w) { return w.HasTimer(ids::kReadingTimer); }
};

TEST_F(ReadingLoopTest, TheReadingSpeedReArmsTheTimerOnlyWhileReading) {
    CT8100A_APDlg& w = StartWith({Model::T8100A});
    const struct {
        int item;
        int interval;
        const char* text;
    } speeds[] = {
        {0, 25, "Trigger Interval : 25ms"},     {1, 50, "Trigger Interval : 50ms"},
        {2, 100, "Trigger Interval : 100ms"},   {3, 500, "Trigger Interval : 500ms"},
        {4, 1000, "Trigger Interval : 1000ms"}, {5, 2000, "Trigger Interval : 2000ms"},
    };
    for (const auto& s : speeds) {
        SCOPED_TRACE(s.text);
        EXPECT_TRUE(w.UserSelect(ids::kSpeedCombo, s.item));
        EXPECT_EQ(w.m_nInterval, s.interval);
        EXPECT_EQ(w.GetDlgItemText(ids::kIntervalText), s.text);
        EXPECT_FALSE(Reading(w));

        // Reading starts with the interval chosen, and a choice while reading re-arms the timer.
        EXPECT_TRUE(w.UserCommand(ids::kCmdStart));
        EXPECT_EQ(w.TimerInterval(ids::kReadingTimer), s.interval);
        const auto& other = speeds[(s.item + 3) % 6];
        EXPECT_TRUE(w.UserSelect(ids::kSpeedCombo, other.item));
        EXPECT_EQ(w.TimerInterval(ids::kReadingTimer), other.interval);
        EXPECT_EQ(w.GetDlgItemText(ids::kIntervalText), other.text);
        EXPECT_TRUE(w.UserCommand(ids::kCmdStop));
    }
}

TEST_F(ReadingLoopTest, TheWindowsStatesWhileReadingAndAfterStopReading) {
    CT8100A_APDlg& w = StartWith({Model::T8110A});
    using Check = std::function<bool(const CT8100A_APDlg&)>;
    auto menu = [](int id) -> Check {
        return [id](const CT8100A_APDlg& d) { return d.IsMenuItemEnabled(id); };
    };
    auto item = [](int id) -> Check { return [id](const CT8100A_APDlg& d) { return d.IsItemEnabled(id); }; };
    auto tool = [](int i) -> Check {
        return [i](const CT8100A_APDlg& d) { return d.IsToolBarButtonEnabled(i); };
    };
    struct Row {
        std::string element;
        Check enabled;
        bool reading;
        bool idle;
    };
    std::vector<Row> rows = {
        {"toolbar Start", tool(0), false, true},
        {"toolbar Stop", tool(1), true, false},
        {"toolbar Set Device", tool(3), false, true},
        {"menu Stop Reading", menu(ids::kCmdMenuStopReading), true, false},
        {"menu Exit", menu(ids::kCmdExit), true, true},
        {"timer 1", [](const CT8100A_APDlg& d) { return d.HasTimer(ids::kReadingTimer); }, true, false},
        {"second function combo", item(ids::kSecondFunctionCombo), false, true},
        {"device list", item(ids::kDeviceList), false, true},
        {"X-Max combo", item(ids::kXMaxCombo), true, true},
        {"reading speed combo", item(ids::kSpeedCombo), true, true},
        {"offset SET", item(ids::kSetOffset), true, true},
    };
    for (int id : {ids::kCmdDeviceSettings, ids::kCmdReadingSettings, ids::kCmdViewRecord,
                   ids::kCmdChartRecord, ids::kCmdMultipleReadings, ids::kCmdMenuStartReading,
                   ids::kCmdCommandControl, ids::kCmdScannerSettings, ids::kCmdAbout, ids::kCmdRefresh})
        rows.push_back({"menu " + std::to_string(id), menu(id), false, true});
    // A T8110A leaves every function button on under the model rules.
    for (int id : ids::kFunctionButtons)
        rows.push_back({"function button " + std::to_string(id), item(id), false, true});

    EXPECT_TRUE(w.UserCommand(ids::kCmdStart));
    for (const Row& r : rows)
        EXPECT_EQ(r.enabled(w), r.reading) << "reading: " << r.element;
    EXPECT_TRUE(w.UserCommand(ids::kCmdStop));
    for (const Row& r : rows)
        EXPECT_EQ(r.enabled(w), r.idle) << "idle: " << r.element;

    // The menu items reach the same handlers.
    EXPECT_TRUE(w.UserCommand(ids::kCmdMenuStartReading));
    EXPECT_TRUE(Reading(w));
    EXPECT_TRUE(w.UserCommand(ids::kCmdMenuStopReading));
    EXPECT_FALSE(Reading(w));
}

TEST_F(ReadingLoopTest, StartReadingRefusalsLeaveTheWindowAsItWas) {
    namespace rs = readingsettings;
    struct Case {
        const char* name;
        std::vector<Model> models;
        std::function<void(CT8100A_APDlg&)> prepare;
        QString message;
    } cases[] = {
        {"no instrument", {}, [](CT8100A_APDlg&) {}, "No Device Connected"},
        // The one way a user is left without a selected instrument while instruments are listed:
        // a Select refused in Reading Settings and left with Esc leaves multi-device reading
        // without instruments, so the window counts none in use; single-device mode chosen next
        // drops the selection, and a second function chosen for the T8110A selected before counts
        // one in use again.
        {"none selected",
         {Model::T8100A, Model::T8110A},
         [this](CT8100A_APDlg& w) {
             ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 1));
             ASSERT_TRUE(RunReadingSettings(w, [](fw::Dialog& d) {
                 ASSERT_TRUE(d.UserClick(rs::kMulti));
                 ASSERT_TRUE(d.UserSelectMany(rs::kDeviceList, {0}));
                 ASSERT_TRUE(d.UserClick(rs::kSelect));
                 d.UserEscape();
             }));
             ASSERT_TRUE(RunReadingSettings(w, [](fw::Dialog& d) {
                 ASSERT_TRUE(d.UserClick(rs::kSingle));
                 ASSERT_TRUE(d.UserClick(fw::IdOk));
             }));
             ASSERT_TRUE(w.UserSelect(ids::kSecondFunctionCombo, 1));
             ASSERT_EQ(w.m_nSelIndex, ids::kNoSelection);
         },
         "Select Device"},
        // Written into the window, as no user step leads there: a discovery that found no
        // instrument leaves m_nDevice at 0, and Reading Settings gives 0 or 2 to 4, never 1.
        {"connection changed",
         {Model::T8110A},
         [](CT8100A_APDlg& w) {
             w.m_bNoDevice = 1;
             w.m_nDevice = 1;
         },
         "Connection status has changed.Please select \"Refresh\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseBench(std::make_shared<sim::Bench>());
        for (Model m : c.models)
            m_sim->addUsb(m);
        CT8100A_APDlg& w = StartWindow();
        c.prepare(w);
        if (HasFatalFailure())
            return;
        // Stands for a button the model rules turned off (the window without instruments has none).
        w.EnableItem(ids::kBtnCAP, false);
        m_ui.Clear();

        EXPECT_TRUE(w.UserCommand(ids::kCmdStart));

        ASSERT_EQ(m_ui.messages.size(), 1u);
        EXPECT_EQ(m_ui.Last().text, c.message);
        EXPECT_EQ(m_ui.Last().caption, "");
        EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Exclamation);
        EXPECT_FALSE(Reading(w));
        EXPECT_TRUE(w.IsToolBarButtonEnabled(0));
        EXPECT_FALSE(w.IsToolBarButtonEnabled(1));
        EXPECT_FALSE(w.IsMenuItemEnabled(ids::kCmdMenuStopReading));
        EXPECT_FALSE(w.IsItemEnabled(ids::kBtnCAP));
        EXPECT_TRUE(w.IsItemEnabled(ids::kBtnDCV));
        EXPECT_TRUE(w.IsItemEnabled(ids::kSecondFunctionCombo));
        EXPECT_EQ(w.IsItemEnabled(ids::kDeviceList), !c.models.empty());
        m_window->DestroyWindow();
        m_window.reset();
    }
}

TEST_F(ReadingLoopTest, SingleDeviceModeExchangesAndDisplays) {
    CT8100A_APDlg& w = StartWith({Model::T8100A, Model::T8110A}, 1);
    auto meter = m_sim->meter(1);
    meter->write("FUNC2 \"VOLT:AC\"\n");
    ClearTranscripts();

    EXPECT_TRUE(w.UserCommand(ids::kCmdStart));
    EXPECT_EQ(Events(*meter), (std::vector<std::string>{"func?\n", "<read>", "*idn?\n", "<read>", "func2?\n",
                                                        "<read>", "*cls\n"}));
    EXPECT_TRUE(Events(*m_sim->meter(0)).empty());
    EXPECT_EQ(w.m_strDeviceFunction[0], "VOLT");
    EXPECT_EQ(w.m_strStartFunction, "DCV");
    EXPECT_EQ(w.m_strStartFunction2, "ACV");
    EXPECT_EQ(w.m_bPipelined, 0);
    EXPECT_EQ(w.m_nPointCount, 0);
    EXPECT_EQ(w.m_nDeviceCount, 1);
    EXPECT_EQ(w.TimerInterval(ids::kReadingTimer), 25);

    meter->clearTranscript();
    Tick(w);
    EXPECT_EQ(Events(*meter), (std::vector<std::string>{"read?\n", "<read>"}));
    // A two-value reply of a model with a second reading: both are shown; series 1 holds the first.
    const std::string reply = LastReply(*meter);
    const std::size_t comma = reply.find(',');
    ASSERT_NE(comma, std::string::npos);
    const double r1 = fw::AtoF(reply.substr(0, comma));
    const double r2 = fw::AtoF(reply.substr(comma + 1));
    EXPECT_EQ(w.GetDlgItemText(ids::kSlotValue[0]), fw::Format("%.12f", r1));
    EXPECT_EQ(w.GetDlgItemText(ids::kSlotSecondValue[0]), fw::Format("%.12f", r2));
    EXPECT_EQ(w.m_nPointCount, 1);
    EXPECT_EQ(w.m_dSeries[1][0], r1);
    EXPECT_EQ(w.m_dSeries[0][0], 0.0);

    // The same reply from a model text without a second reading gives the first value alone. No
    // instrument of the family changes its identification while it is read: written directly.
    w.m_strModel[1] = "Other,M1,1,1";
    Tick(w);
    EXPECT_EQ(w.m_dSeries[1][1], fw::AtoF(LastReply(*meter)));
    EXPECT_EQ(w.GetDlgItemText(ids::kSlotSecondValue[0]), "OVLD");

    meter->clearTranscript();
    EXPECT_TRUE(w.UserCommand(ids::kCmdStop));
    EXPECT_EQ(FirstEvents(*meter, 2), (std::vector<std::string>{"<clear>", "*cls"}));
    EXPECT_EQ(Timeout(w.m_viDevice[1]), 20000u);
    EXPECT_TRUE(Events(*m_sim->meter(0)).empty());
}

TEST_F(ReadingLoopTest, MultiDeviceModeReadsEachChosenInstrumentIntoItsSlot) {
    CT8100A_APDlg& w = StartWith({Model::T8100A, Model::T8110A, Model::T8100A, Model::T8111A}, 0);
    ChooseMulti(w, {1, 3});
    ClearTranscripts();

    EXPECT_TRUE(w.UserCommand(ids::kCmdStart));
    const std::vector<std::string> prepared = {"func?\n", "<read>",   "*idn?\n",
                                               "<read>",  "func2?\n", "<read>"};
    EXPECT_EQ(Events(*m_sim->meter(1)), prepared);
    EXPECT_EQ(Events(*m_sim->meter(3)), prepared);
    // The status clear goes to the instrument selected in the list only.
    EXPECT_EQ(Events(*m_sim->meter(0)), std::vector<std::string>{"*cls\n"});
    EXPECT_TRUE(Events(*m_sim->meter(2)).empty());
    EXPECT_EQ(w.m_nDeviceCount, 2);
    EXPECT_EQ(w.m_nDeviceMap[0], 1);
    EXPECT_EQ(w.m_nDeviceMap[1], 3);

    ClearTranscripts();
    Tick(w);
    for (int k : {0, 1}) {
        SCOPED_TRACE(k);
        const auto& meter = *m_sim->meter(k == 0 ? 1 : 3);
        EXPECT_EQ(Events(meter), (std::vector<std::string>{"read?\n", "<read>"}));
        const double r1 = fw::AtoF(LastReply(meter)); // no second function: one value
        EXPECT_EQ(w.GetDlgItemText(ids::kSlotValue[k]), fw::Format("%.12f", r1));
        EXPECT_EQ(w.m_dSeries[k][0], r1);
    }
    EXPECT_TRUE(Events(*m_sim->meter(0)).empty());

    EXPECT_TRUE(w.UserCommand(ids::kCmdStop));

    // Four instruments, and a count beyond four: reading keeps to four slots. No Select gives
    // that count (the dialog refuses a fifth instrument and keeps its last accepted choice), so
    // it is written into the dialog's member.
    ChooseMulti(w, {0, 1, 2, 3});
    w.m_dlgSetDraw.m_nSelCount = 6;
    EXPECT_TRUE(w.UserCommand(ids::kCmdStart));
    EXPECT_EQ(w.m_nDeviceCount, 4);
    Tick(w);
    EXPECT_EQ(w.m_nDeviceCount, 4);

    ClearTranscripts();
    EXPECT_TRUE(w.UserCommand(ids::kCmdStop));
    for (int n : {0, 1, 2, 3})
        EXPECT_EQ(FirstEvents(*m_sim->meter(n), 2), (std::vector<std::string>{"<clear>", "*cls"})) << n;
}

TEST_F(ReadingLoopTest, AcWithTheSlowestDetectorIsReadOneTickAhead) {
    for (int band : {3, 20}) {
        SCOPED_TRACE(band);
        UseBench(std::make_shared<sim::Bench>());
        CT8100A_APDlg& w = StartWith({Model::T8110A});
        auto meter = m_sim->meter(0);
        meter->write("CONF:VOLT:AC\n");
        meter->write(band == 3 ? "DET:BAND 3\n" : "DET:BAND 20\n");
        meter->clearTranscript();

        EXPECT_TRUE(w.UserCommand(ids::kCmdStart));
        std::vector<std::string> start = {"func?\n", "<read>",      "*idn?\n", "<read>", "func2?\n",
                                          "<read>",  "det:band?\n", "<read>",  "*cls\n"};
        if (band == 3)
            start.push_back("read?");
        EXPECT_EQ(Events(*meter), start);
        EXPECT_EQ(w.m_bPipelined, band == 3 ? 1 : 0);
        EXPECT_EQ(Timeout(w.m_viDevice[0]), band == 3 ? 1000u : 20000u);

        if (band == 3) {
            // Each tick collects the reading asked for earlier once it is measured (7 s at 3 Hz;
            // a collection waits 1 s) and asks for the next; until then it times out.
            int points = 0;
            for (int tick = 1; tick <= 24; ++tick) {
                meter->clearTranscript();
                Tick(w);
                if (Events(*meter) == std::vector<std::string>{"<timeout>"})
                    continue;
                EXPECT_EQ(Events(*meter), (std::vector<std::string>{"<read>", "read?"}));
                ++points;
                EXPECT_EQ(w.m_nPointCount, points);
                EXPECT_EQ(w.m_dSeries[0][points - 1], fw::AtoF(LastReply(*meter)));
            }
            EXPECT_EQ(points, 3);
            meter->clearTranscript();
            EXPECT_TRUE(w.UserCommand(ids::kCmdStop));
            EXPECT_EQ(FirstEvents(*meter, 2), (std::vector<std::string>{"<clear>", "*cls"}));
            EXPECT_EQ(Timeout(w.m_viDevice[0]), 20000u);
            EXPECT_EQ(w.m_bPipelined, 0);
            EXPECT_FALSE(meter->hasPendingOutput());
        }
        m_window->DestroyWindow();
        m_window.reset();
    }
}

TEST_F(ReadingLoopTest, AFailedReadStopsReadingAndIsNeitherShownNorStored) {
    struct Case {
        const char* name;
        bool pipelined;
        sim::FaultKind fault;
    } cases[] = {
        {"time-out", false, sim::FaultKind::Silent},
        {"lost instrument", false, sim::FaultKind::Lost},
        {"time-out, read ahead", true, sim::FaultKind::Silent},
        {"lost instrument, read ahead", true, sim::FaultKind::Lost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseBench(std::make_shared<sim::Bench>());
        CT8100A_APDlg& w = StartWith({Model::T8110A});
        auto meter = m_sim->meter(0);
        if (c.pipelined) {
            meter->write("CONF:VOLT:AC\n");
            meter->write("DET:BAND 3\n");
        }
        ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
        ASSERT_EQ(w.m_bPipelined, c.pipelined ? 1 : 0);
        Tick(w);
        // From here the instrument fails; a reading already asked for ahead may still arrive.
        meter->setFault({c.fault, meter->exchanges()});
        m_ui.Clear();
        int ticks = 0;
        QString shown;
        std::array<double, 2000> stored{};
        while (Reading(w) && ticks < 30) {
            shown = w.GetDlgItemText(ids::kSlotValue[0]);
            stored = w.m_dSeries[0];
            Tick(w);
            ++ticks;
        }
        ASSERT_FALSE(Reading(w));
        // Reading ahead, the reading asked for before the fault still comes (7 s at 3 Hz), and a
        // reading that is not ready is waited for up to the normal 20 s.
        EXPECT_LE(ticks, c.pipelined ? 28 : 2);
        ASSERT_EQ(m_ui.messages.size(), 1u);
        EXPECT_EQ(m_ui.Last().text, "Check Device Connection");
        EXPECT_EQ(m_ui.Last().caption, "ERROR");
        EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
        EXPECT_EQ(m_ui.Last().buttons, fw::MsgButtons::Ok);
        // The failed tick changed neither the display nor the series.
        EXPECT_EQ(w.GetDlgItemText(ids::kSlotValue[0]), shown);
        EXPECT_EQ(w.m_dSeries[0], stored);
        // Back in the idle state.
        EXPECT_TRUE(w.IsToolBarButtonEnabled(0));
        EXPECT_FALSE(w.IsToolBarButtonEnabled(1));
        EXPECT_TRUE(w.IsItemEnabled(ids::kDeviceList));
        EXPECT_EQ(w.m_bPipelined, 0);
        m_window->DestroyWindow();
        m_window.reset();
    }
}

// An instrument that has just failed an exchange is asked nothing more: the message comes after
// the one time-out already waited, whether Start's first query or a tick's read failed, and
// whichever slot it reads.
TEST_F(ReadingLoopTest, AnInstrumentThatFailedIsAskedNothingMore) {
    const struct {
        const char* name;
        int instruments; // the last one fails
        bool whileReading;
        std::vector<std::string> events; // of the failing instrument, from the fault on
    } cases[] = {
        {"Start", 1, false, {"func?\n", "<timeout>", "<clear>", "*cls"}},
        {"a tick", 1, true, {"read?\n", "<timeout>", "<clear>", "*cls"}},
        {"a tick, second slot", 2, true, {"read?\n", "<timeout>", "<clear>", "*cls"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseBench(std::make_shared<sim::Bench>());
        CT8100A_APDlg& w = StartWith(std::vector<Model>(c.instruments, Model::T8110A));
        if (c.instruments > 1)
            ChooseMulti(w, {0, 1});
        if (c.whileReading) {
            ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
            Tick(w);
        }
        auto meter = m_sim->meter(c.instruments - 1);
        meter->setFault({sim::FaultKind::Silent, meter->exchanges()});
        ClearTranscripts();
        m_ui.Clear();
        if (c.whileReading)
            Tick(w);
        else
            ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
        EXPECT_FALSE(Reading(w));
        EXPECT_EQ(Events(*meter), c.events);
        EXPECT_EQ(m_ui.Texts(), QStringList{"Check Device Connection"});
        m_window->DestroyWindow();
        m_window.reset();
    }
}

TEST_F(ReadingLoopTest, DisplayAndStoreRules) {
    CT8100A_APDlg& w = StartWith({Model::T8100A});
    const double nan = std::nan("");
    const struct {
        double v;
        const char* function;
        const char* text;
        bool stored;
        double kept; // v after the rule
    } cases[] = {
        {0.0, "VOLT", "0.000000000000", true, 1e-25},     {1.5, "VOLT", "1.500000000000", true, 1.5},
        {-0.5, "VOLT", "-0.500000000000000", true, -0.5}, {9.9E37, "VOLT", "OVLD", false, 9.9E37},
        {-9.9E37, "VOLT", "OVLD", false, -9.9E37},        {9.9E20, "CURR", "OVLD", false, 9.9E20},
        {-9.9E20, "CURR", "OVLD", false, -9.9E20},        {9.9E37, "CONT", "OPEN", false, 9.9E37},
        {9.9E37, "DIOD", "OPEN", false, 9.9E37},          {1.5, "DIOD", "OPEN", false, 1.5},
        {0.6, "DIOD", "0.600000000000", true, 0.6},       {1.2, "DIOD", "1.200000000000", false, 1.2},
        {0.0, "DIOD", "0.000000000000", true, 1e-25},     {nan, "VOLT", "OVLD", false, nan},
    };
    // Three readings in: the rules apply to the third point.
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    Tick(w, 3);
    ASSERT_EQ(w.m_nPointCount, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.v));
        // The values go straight to the display rule: no instrument sends each of them. Series 6
        // (not read here) holds a point of its own, to see whether the rule stores over it.
        w.m_dSeries[6][2] = 7.0;
        double v = c.v;
        w.ShowReading(v, ids::kSlotValue[2], 6, c.function);
        EXPECT_EQ(w.GetDlgItemText(ids::kSlotValue[2]), c.text);
        EXPECT_EQ(w.m_dSeries[6][2], c.stored ? c.kept : 7.0);
        if (std::isnan(c.kept))
            EXPECT_TRUE(std::isnan(v));
        else
            EXPECT_EQ(v, c.kept);
    }
    // Right after Start Reading, before the first reading has arrived, there is no point to store
    // into.
    ASSERT_TRUE(w.UserCommand(ids::kCmdStop));
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    ASSERT_EQ(w.m_nPointCount, 0);
    double v = 1.0;
    w.ShowReading(v, ids::kSlotValue[2], 6, "VOLT");
    EXPECT_EQ(w.m_dSeries[6], (std::array<double, 2000>{}));
}

TEST_F(ReadingLoopTest, TheSeriesScrollOnceTheGraphIsFull) {
    // A one-value T8100A, and a T8110A measuring a second function, whose second readings scroll
    // in series 4 beside the first ones.
    for (Model model : {Model::T8100A, Model::T8110A}) {
        const bool second = model == Model::T8110A;
        SCOPED_TRACE(sim::modelName(model));
        UseBench(std::make_shared<sim::Bench>());
        m_sim->addUsb(model);
        if (second)
            PrepareInstrument(0, {"FUNC2 \"VOLT:AC\""});
        CT8100A_APDlg& w = StartWindow();
        ASSERT_EQ(w.m_bSecondShown[0], second ? 1 : 0);
        auto meter = m_sim->meter(0);
        EXPECT_TRUE(w.UserSelect(ids::kXMaxCombo, 0)); // 50 readings
        EXPECT_TRUE(w.UserCommand(ids::kCmdStart));
        meter->clearTranscript();
        Tick(w, 60);

        const std::vector<double> readings = Readings(*meter);
        const std::vector<double> seconds = Readings(*meter, true);
        ASSERT_EQ(readings.size(), 60u);
        EXPECT_EQ(w.m_nPointCount, 50);
        for (int j = 0; j < 50; ++j) {
            EXPECT_EQ(w.m_dSeries[0][j], readings[10 + j]) << j;
            EXPECT_EQ(w.m_dSeries[4][j], second ? seconds[10 + j] : 0.0) << j;
        }

        // A smaller X-Max while reading: the next tick brings the count down and stores at the end.
        EXPECT_TRUE(w.UserSelect(ids::kXMaxCombo, 1)); // 100
        Tick(w, 30);
        EXPECT_EQ(w.m_nPointCount, 80);
        EXPECT_TRUE(w.UserSelect(ids::kXMaxCombo, 0)); // 50
        EXPECT_EQ(w.GetDlgItemText(ids::kXMaxText), "50 readings");
        Tick(w);
        EXPECT_EQ(w.m_nPointCount, 50);
        EXPECT_EQ(w.m_dSeries[0][49], Readings(*meter).back());
        m_window->DestroyWindow();
        m_window.reset();
    }
}

TEST_F(ReadingLoopTest, TheGraphIsRedrawnFiftyTimesAcrossItsWidth) {
    const struct {
        int item;
        int every;
    } cases[] = {{0, 1}, {1, 2}, {3, 10}, {5, 40}};
    CT8100A_APDlg& w = StartWith({Model::T8100A});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.every);
        EXPECT_TRUE(w.UserSelect(ids::kXMaxCombo, c.item));
        EXPECT_TRUE(w.UserCommand(ids::kCmdStart));
        std::vector<int> drawnAt;
        for (int tick = 1; tick <= 80; ++tick) {
            const qint64 before = w.m_dcMem.cacheKey();
            Tick(w);
            if (w.m_dcMem.cacheKey() != before)
                drawnAt.push_back(tick);
        }
        // The tick counter starts at 1, so the first drawing comes one tick early.
        std::vector<int> expected;
        for (int tick = c.every == 1 ? 1 : c.every - 1; tick <= 80; tick += c.every)
            expected.push_back(tick);
        EXPECT_EQ(drawnAt, expected);
        EXPECT_TRUE(w.UserCommand(ids::kCmdStop));
    }
}

TEST_F(ReadingLoopTest, SingleDeviceReadingOfTheSixthInstrumentUsesSeriesFiveAndNine) {
    for (int i = 0; i < 5; ++i)
        m_sim->addUsb(Model::T8100A);
    m_sim->addUsb(Model::T8110A);
    PrepareInstrument(5, {"FUNC2 \"CURR\""});
    ASSERT_TRUE(m_sim->meter(5)->errors().empty());
    CT8100A_APDlg& w = StartWindow();
    auto meter = m_sim->meter(5);
    // Selecting it shows its second reading.
    Select(w, 5);
    ASSERT_TRUE(w.IsItemVisible(ids::kSlotSecondValue[0]));
    ASSERT_EQ(w.m_dlgSetDraw.m_bDual, 1);
    ASSERT_EQ(w.m_bSecondShown[5], 1);

    // An earlier run leaves its readings behind; the next start clears them.
    EXPECT_TRUE(w.UserCommand(ids::kCmdStart));
    Tick(w);
    EXPECT_TRUE(w.UserCommand(ids::kCmdStop));
    ASSERT_NE(w.m_dSeries[9][0], 0.0);
    EXPECT_TRUE(w.UserCommand(ids::kCmdStart));
    EXPECT_EQ(w.m_dSeries[9][0], 0.0);
    Tick(w, 2);

    const std::string reply = LastReply(*meter);
    const std::size_t comma = reply.find(',');
    ASSERT_NE(comma, std::string::npos);
    EXPECT_EQ(w.m_dSeries[5][1], fw::AtoF(reply.substr(0, comma)));
    EXPECT_EQ(w.m_dSeries[9][1], fw::AtoF(reply.substr(comma + 1)));
    EXPECT_EQ(w.GetDlgItemText(ids::kSlotValue[0]), fw::Format("%.12f", w.m_dSeries[5][1]));
    EXPECT_EQ(w.GetDlgItemText(ids::kSlotSecondValue[0]), fw::Format("%.12f", w.m_dSeries[9][1]));
    for (int s : {0, 1, 2, 3, 4, 6, 7, 8, 10, 11})
        EXPECT_EQ(w.m_dSeries[s][1], 0.0) << s;
    EXPECT_TRUE(w.UserCommand(ids::kCmdStop));
}

TEST_F(ReadingLoopTest, AfterARefreshWithFewerInstrumentsNoEarlierSessionIsRead) {
    CT8100A_APDlg& w = StartWith({Model::T8110A, Model::T8100A, Model::T8111A}, 0);
    ChooseMulti(w, {1, 2});

    // The new discovery finds an instrument outside the family at resource 0 and one instrument
    // of the family at resource 1: instrument 1 of the earlier discovery must not reach it.
    auto bench = std::make_shared<sim::Bench>();
    bench->addUsb(Model::T8100A)->setIdentification("Othermaker,DM3000,A1,1.0");
    auto remaining = bench->addUsb(Model::T8100A);
    UseBench(bench);
    EXPECT_TRUE(w.UserCommand(ids::kCmdRefresh));
    ASSERT_EQ(w.m_nDevice, 1);
    ASSERT_EQ(w.m_bMultiDevice, 1);
    Select(w, 0);
    remaining->clearTranscript();

    m_ui.Clear();
    EXPECT_TRUE(w.UserCommand(ids::kCmdStart));
    Tick(w);
    EXPECT_FALSE(Reading(w));
    ASSERT_FALSE(m_ui.messages.empty());
    EXPECT_EQ(m_ui.Last().text, "Check Device Connection");
    for (const std::string& sent : remaining->writes())
        EXPECT_EQ(sent.find("read?"), std::string::npos) << sent;
    EXPECT_TRUE(bench->meter(0)->writes().size() <= 1u); // its identification only
}

} // namespace
