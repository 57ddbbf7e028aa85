// The measurement window's commands: which items are available in which state, the openers of
// the member dialogs, the tooltips and the three ways to close the window.
#include "app/window_ids.h"
#include "tests/app/app_fixture.h"
#include "visa/sim_control.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QListWidget>
#include <QToolBar>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

const int kMenuItemsOffWhileReading[] = {
    ids::kCmdDeviceSettings, ids::kCmdReadingSettings,  ids::kCmdViewRecord,
    ids::kCmdChartRecord,    ids::kCmdMultipleReadings, ids::kCmdMenuStartReading,
    ids::kCmdCommandControl, ids::kCmdScannerSettings,  ids::kCmdAbout,
    ids::kCmdRefresh};

// What a state makes available. `controls` stands for the thirteen function buttons and combo
// 1019, `list` for device list 1000.
struct Availability {
    bool stopItem;
    bool otherItems;
    bool toolStart;
    bool toolStop;
    bool toolSetDevice;
    bool controls;
    bool list;
};

void ExpectAvailability(CT8100A_APDlg& w, const Availability& a) {
    EXPECT_EQ(w.IsMenuItemEnabled(ids::kCmdMenuStopReading), a.stopItem);
    for (int id : kMenuItemsOffWhileReading)
        EXPECT_EQ(w.IsMenuItemEnabled(id), a.otherItems) << "menu " << id;
    EXPECT_TRUE(w.IsMenuItemEnabled(ids::kCmdExit));
    EXPECT_EQ(w.IsToolBarButtonEnabled(0), a.toolStart);
    EXPECT_EQ(w.IsToolBarButtonEnabled(1), a.toolStop);
    EXPECT_EQ(w.IsToolBarButtonEnabled(3), a.toolSetDevice);
    for (int id : ids::kFunctionButtons)
        EXPECT_EQ(w.IsItemEnabled(id), a.controls) << "button " << id;
    EXPECT_EQ(w.IsItemEnabled(ids::kSecondFunctionCombo), a.controls);
    EXPECT_EQ(w.IsItemEnabled(ids::kDeviceList), a.list);
    // The graph settings stay available in every state.
    for (int id : {ids::kShiftUp, ids::kShiftDown, ids::kYScaleUp, ids::kYScaleDown, ids::kSetOffset,
                   ids::kSpeedCombo, ids::kXMaxCombo})
        EXPECT_TRUE(w.IsItemEnabled(id)) << "graph setting " << id;
}

} // namespace

using WindowCommandsTest = AppTest;

// Each case builds its own bench and window, runs one action on it and compares every enabled
// state afterwards with one of the three Availability rows below.
TEST_F(WindowCommandsTest, StateTable) {
    // Idle and noInstrument differ only in the device list. Without an instrument, everything
    // except the list stays as available as when idle.
    const Availability idle{false, true, true, false, true, true, true};
    const Availability noInstrument{false, true, true, false, true, true, false};
    // While reading, every flag flips: only Stop Reading (menu and toolbar) and Exit stay usable.
    const Availability reading{true, false, false, true, false, false, false};

    struct Case {
        const char* state;
        bool instrument;
        bool acWideBand; // AC volts with the 3 Hz detector: readings are pipelined
        std::function<void(CT8100A_APDlg&)> act;
        Availability expected;
    } cases[] = {
        {"start-up with an instrument", true, false, [](CT8100A_APDlg&) {}, idle},
        {"start-up without instrument", false, false, [](CT8100A_APDlg&) {}, noInstrument},
        {"Start Reading from the toolbar", true, false,
         [](CT8100A_APDlg& w) { EXPECT_TRUE(w.UserCommand(ids::kCmdStart)); }, reading},
        {"Start Reading from the menu", true, false,
         [](CT8100A_APDlg& w) { EXPECT_TRUE(w.UserCommand(ids::kCmdMenuStartReading)); }, reading},
        {"pipelined reading", true, true,
         [](CT8100A_APDlg& w) {
             // Start must actually pipeline here, or the case would only repeat the plain Start
             // Reading case.
             EXPECT_TRUE(w.UserCommand(ids::kCmdStart));
             EXPECT_EQ(w.m_bPipelined, 1);
         },
         reading},
        {"Stop Reading from the toolbar", true, false,
         [](CT8100A_APDlg& w) {
             // Start's result is not checked here; this case is about what Stop leaves behind.
             w.UserCommand(ids::kCmdStart);
             EXPECT_TRUE(w.UserCommand(ids::kCmdStop));
         },
         idle},
        {"Stop Reading from the menu, pipelined", true, true,
         [](CT8100A_APDlg& w) {
             w.UserCommand(ids::kCmdStart);
             EXPECT_TRUE(w.UserCommand(ids::kCmdMenuStopReading));
             // Stopping ends the pipelining as well as the reading.
             EXPECT_EQ(w.m_bPipelined, 0);
         },
         idle},
        {"Start Reading without instrument is refused", false, false,
         [](CT8100A_APDlg& w) { EXPECT_TRUE(w.UserCommand(ids::kCmdStart)); }, noInstrument},
    };
    // The window of the previous case is destroyed and VISA reset before a new empty bench is
    // used, so each start-up discovers only this case's instrument.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        if (m_window)
            m_window->DestroyWindow();
        visa::resetForTests();
        UseBench(std::make_shared<sim::Bench>());
        if (c.instrument) {
            auto meter = m_sim->addUsb(sim::Model::T8110A);
            if (c.acWideBand) {
                // These are written straight to the simulated meter before the window starts, so
                // start-up finds AC volts at the 3 Hz detector and Start then pipelines.
                meter->write("CONF:VOLT:AC\n");
                meter->write("DET:BAND 3\n");
            }
        }
        CT8100A_APDlg& w = StartWindow();
        ASSERT_EQ(w.m_nDeviceCount, c.instrument ? 1 : 0);
        // The last case's Start is handled (UserCommand returns true) yet refused, so the state
        // stays noInstrument.
        c.act(w);
        ExpectAvailability(w, c.expected);
    }
}

// Each opener runs twice: once with the connection unchanged, where exactly its dialog opens, and
// once with the check made to refuse. In the second run only the openers marked checked show the
// message and open nothing.
TEST_F(WindowCommandsTest, OpenersRunTheirDialogAfterTheConnectionCheck) {
    struct Case {
        const char* what;
        std::function<void(CT8100A_APDlg&)> open;
        int dialog;   // template id of the dialog run
        bool checked; // the connection check comes first
    } cases[] = {
        {"Device Settings", [](CT8100A_APDlg& w) { w.UserCommand(ids::kCmdDeviceSettings); }, 133, true},
        {"toolbar Set Device", [](CT8100A_APDlg& w) { w.UserCommand(ids::kCmdSetDevice); }, 133, true},
        {"Reading Settings", [](CT8100A_APDlg& w) { w.UserCommand(ids::kCmdReadingSettings); }, 137, true},
        {"View Record", [](CT8100A_APDlg& w) { w.UserCommand(ids::kCmdViewRecord); }, 142, false},
        {"Chart Record", [](CT8100A_APDlg& w) { w.UserCommand(ids::kCmdChartRecord); }, 146, false},
        {"Multiple Readings", [](CT8100A_APDlg& w) { w.UserCommand(ids::kCmdMultipleReadings); }, 147, true},
        {"Command Control", [](CT8100A_APDlg& w) { w.UserCommand(ids::kCmdCommandControl); }, 148, true},
        {"Setting Scan", [](CT8100A_APDlg& w) { w.UserCommand(ids::kCmdScannerSettings); }, 155, true},
        {"About", [](CT8100A_APDlg& w) { w.UserCommand(ids::kCmdAbout); }, 100, false},
    };
    // One USB instrument is enough for every opener to have a connection to check.
    m_sim->addUsb(sim::Model::T8110A);
    QDir(m_work.Path()).mkdir("DB"); // the record folder the record dialogs look for
    CT8100A_APDlg& w = StartWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Connection unchanged: the dialog runs, and only that one.
        m_modal.opened.clear();
        m_ui.Clear();
        c.open(w);
        EXPECT_EQ(m_modal.opened, std::vector<int>{c.dialog});
        EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();

        // The connection check refuses (a discovery without instruments, one chosen since).
        w.m_bNoDevice = 1;
        w.m_nDevice = 1;
        m_modal.opened.clear();
        c.open(w);
        EXPECT_EQ(m_modal.opened.empty(), c.checked);
        if (c.checked) {
            ASSERT_EQ(m_ui.messages.size(), 1u);
            EXPECT_EQ(m_ui.Last().text, "Connection status has changed.Please select \"Refresh\".");
        } else {
            EXPECT_TRUE(m_ui.messages.empty());
        }
        // Both are reset so the next case starts with the connection unchanged.
        w.m_bNoDevice = 0;
        w.m_nDevice = 0;
    }
}

// The two commands that open Device Settings must query the instrument afterwards while an
// instrument is counted, and must not query it once the counts are zero.
TEST_F(WindowCommandsTest, DeviceSettingsRefreshTheReadoutOnlyWithInstruments) {
    auto meter = m_sim->addUsb(sim::Model::T8110A);
    CT8100A_APDlg& w = StartWindow();
    for (int command : {ids::kCmdDeviceSettings, ids::kCmdSetDevice}) {
        // The instrument's function changed behind the window's back: the readout follows.
        meter->write("CONF:FREQ\n");
        meter->clearTranscript();
        EXPECT_TRUE(w.UserCommand(command));
        EXPECT_FALSE(meter->transcript().empty()) << command;
        // The meter is put back on DC volts and the transcript cleared, so the next command, and
        // the zero-count loop below, start from an empty transcript.
        meter->write("CONF:VOLT\n");
        meter->clearTranscript();
    }
    // No instrument counted (as discovery writes it, in the dialog too): nothing is asked.
    w.m_nDeviceCount = 0;
    w.m_dlgSetDevice.m_nDeviceCount = 0;
    for (int command : {ids::kCmdDeviceSettings, ids::kCmdSetDevice}) {
        EXPECT_TRUE(w.UserCommand(command));
        // The transcript is still the one cleared at the end of the first loop, so it must stay
        // empty.
        EXPECT_TRUE(meter->transcript().empty()) << command;
    }
}

TEST_F(WindowCommandsTest, Tooltips) {
    // Keys 61 to 63 replace the Start, Stop and Set Device tooltips.
    WriteLanguageFile("[English(U.S)]\n61=Start now\n62=Stop now\n63=Instrument setup\n");
    CT8100A_APDlg& w = StartWindow();
    // The device tip is set directly, so the list's tooltip is this exact string.
    w.m_szDeviceTip = "T8110A-USBTMC-TB30001";
    struct Case {
        int id;
        bool supplied;
        QString text;
    } cases[] = {
        {0, false, ""},
        {ids::kDeviceList, true, "T8110A-USBTMC-TB30001"},
        {ids::kCmdStart, true, "Start now"},
        {ids::kCmdStop, true, "Stop now"},
        {ids::kCmdSetDevice, true, "Instrument setup"},
        {ids::kShiftUp, true, ""}, // other tools have no text
        {ids::kBtnDCV, true, ""},
    };
    for (const Case& c : cases) {
        // The sentinel is compared only when a text is supplied. For id 0 nothing is supplied, and
        // what is left in text is not checked.
        QString text = "unchanged";
        EXPECT_EQ(w.OnToolTipNotify(c.id, text), c.supplied) << c.id;
        if (c.supplied) {
            EXPECT_EQ(text, c.text) << c.id;
        }
    }

    // Hovering shows them: the toolbar's Start button and the instrument list.
    QWidget* start = w.ToolBar()->widgetForAction(w.ToolBar()->actions().at(0));
    ASSERT_NE(start, nullptr);
    QHelpEvent overStart(QEvent::ToolTip, QPoint(2, 2), start->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(start, &overStart);
    EXPECT_EQ(QToolTip::text(), "Start now");
    QToolTip::hideText();

    auto* list = w.Item<QListWidget>(ids::kDeviceList);
    ASSERT_NE(list, nullptr);
    // A list widget takes its help events on its viewport, so the event goes there with viewport
    // coordinates.
    QHelpEvent overList(QEvent::ToolTip, QPoint(5, 5), list->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(list->viewport(), &overList);
    EXPECT_EQ(QToolTip::text(), "T8110A-USBTMC-TB30001");
    QToolTip::hideText();
}

// Each way of closing is tried while idle and while reading. Esc and the close box close every
// VISA object inside the close call itself; Exit closes them only when the modal run ends. In
// every case nothing is left open after DoModal returns.
TEST_F(WindowCommandsTest, EveryWayOfClosingEndsTheSessions) {
    struct Way {
        const char* name;
        std::function<void(CT8100A_APDlg&)> close;
        int result;
        bool closedAtOnce; // the sessions are closed by the close itself, before the window goes
    } ways[] = {
        {"Esc", [](CT8100A_APDlg& w) { w.UserEscape(); }, fw::IdCancel, true},
        {"close box", [](CT8100A_APDlg& w) { w.UserCloseBox(); }, fw::IdCancel, true},
        {"Exit", [](CT8100A_APDlg& w) { EXPECT_TRUE(w.UserCommand(ids::kCmdExit)); }, fw::IdOk, false},
    };
    for (const Way& way : ways) {
        for (bool reading : {false, true}) {
            SCOPED_TRACE(std::string(way.name) + (reading ? " while reading" : " while idle"));
            // VISA is reset and a new bench made for each pass, so the open-object counts start
            // from zero.
            visa::resetForTests();
            UseBench(std::make_shared<sim::Bench>());
            m_sim->addUsb(sim::Model::T8110A);
            // A GPIB instrument at address 22 joins the USB one, giving the two resource managers
            // and two sessions counted below.
            m_sim->addGpib(sim::Model::T8111A, 22);
            CT8100A_APDlg w;
            size_t openDuringRun = 0;
            size_t openAfterClose = 0;
            // The pushed handler runs inside DoModal, while the window is up, so it can start a
            // reading and close the window from within the modal run.
            m_modal.Push([&](fw::Dialog&) {
                if (reading) {
                    EXPECT_TRUE(w.UserCommand(ids::kCmdStart));
                }
                openDuringRun = visa::openObjectCount();
                way.close(w);
                openAfterClose = visa::openObjectCount();
            });
            EXPECT_EQ(w.DoModal(), way.result);
            EXPECT_GE(openDuringRun, 4u) << openDuringRun; // two resource managers and two sessions
            EXPECT_EQ(openAfterClose == 0, way.closedAtOnce);
            EXPECT_EQ(visa::openObjectCount(), 0u);
            EXPECT_FALSE(w.IsCreated());
        }
    }
}
