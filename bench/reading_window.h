// The measurement window reading four simulated T8110A side by side, each with its second reading
// shown, set up as a user does it: the second function chosen on the instrument, multi-device
// reading of the four (optionally each logging into record k + 1) chosen in Reading Settings, the
// X-Max chosen in its combo box and Start Reading. Then the graph is filled, so that every tick
// scrolls the series, as in the steady state of a long run.
//
// Shown, the window is on screen (the offscreen platform) and every tick is followed by the
// processing of the events it leaves, as the program's event loop does after each tick: the
// repaint of what the tick changed and the flush of the window. Not shown, a tick is its handler
// alone.
#pragma once

#include "app/measurement_window.h"
#include "app/window_ids.h"
#include "framework/dialog.h"
#include "instruments/bench.h"
#include "tests/support/simulated_bench.h"
#include "visa/sim_control.h"

#include <QApplication>
#include <memory>

class ReadingWindow {
public:
    static constexpr int kInstruments = 4;

    // `xMaxItem`: the item of the X-Max combo box (0: 50 readings ... 5: 2000 readings).
    ReadingWindow(bool shown, bool logging, int xMaxItem) : m_shown(shown) {
        for (int i = 0; i < kInstruments; ++i)
            m_bench->addUsb(sim::Model::T8110A)->write("FUNC2 \"CURR\"\n");
        InstallSimBench(m_bench);
        window = std::make_unique<CT8100A_APDlg>();
        window->Create();
        CT8100A_APDlg& w = *window;
        if (m_shown) {
            w.show();
            QApplication::processEvents();
        }
        {
            // Reading Settings: multi-device reading of the four, each logging into its record.
            fw::ModalDriver modal;
            modal.Push([logging](fw::Dialog& d) {
                d.UserClick(kMultiRadio);
                d.UserSelectMany(kDeviceList, {0, 1, 2, 3});
                d.UserClick(kSelect);
                for (int slot = 0; slot < kInstruments; ++slot) {
                    if (slot > 0)
                        d.UserClick(kNextSlot);
                    if (logging) {
                        d.UserClick(kSaveMulti);
                        d.UserSelect(kRecordMulti, slot);
                    }
                }
                d.UserClick(fw::IdOk);
            });
            w.UserCommand(ids::kCmdReadingSettings);
        }
        w.UserSelect(ids::kXMaxCombo, xMaxItem);
        w.UserCommand(ids::kCmdStart);
        Settle();
        for (int t = 0; t < w.m_nXMax; ++t)
            Tick();
    }
    ~ReadingWindow() {
        window->OnStopReading();
        window->DestroyWindow();
        window.reset();
        visa::resetForTests();
    }

    // Side by side, with both readings of every instrument shown, and reading.
    bool Reading() const {
        const CT8100A_APDlg& w = *window;
        if (w.m_bMultiDevice != 1 || w.m_slots.Count() != kInstruments || !w.HasTimer(ids::kReadingTimer))
            return false;
        for (int k = 0; k < kInstruments; ++k)
            if (!w.IsItemVisible(ids::kSlotValue[k]) || !w.IsItemVisible(ids::kSlotSecondValue[k]))
                return false;
        return !m_shown || w.isVisible();
    }
    bool Logging() const {
        for (int k = 0; k < kInstruments; ++k)
            if (!window->m_dbRecord[k])
                return false;
        return Reading();
    }

    // One tick of the reading timer and, shown, what the event loop does after it.
    void Tick() {
        window->FireTimer(ids::kReadingTimer);
        if (m_shown)
            Settle();
    }

    // The tick's exchanges alone: "read?" and one read on each instrument's session.
    void Exchanges() {
        static const char command[] = "read?\n";
        char reply[1024];
        for (int k = 0; k < kInstruments; ++k) {
            const ViSession vi = window->m_viDevice[k];
            ViUInt32 count = 0;
            viWrite(vi, reinterpret_cast<ViConstBuf>(command), 6, &count);
            viRead(vi, reinterpret_cast<ViBuf>(reply), sizeof reply, &count);
        }
    }

    std::unique_ptr<CT8100A_APDlg> window;

private:
    // Controls of the Reading Settings dialog.
    static constexpr int kMultiRadio = 1026;
    static constexpr int kSaveMulti = 1028;
    static constexpr int kNextSlot = 1030;
    static constexpr int kRecordMulti = 1054;
    static constexpr int kDeviceList = 1157;
    static constexpr int kSelect = 1204;

    void Settle() {
        if (m_shown)
            QApplication::processEvents();
    }

    bool m_shown;
    std::shared_ptr<sim::Bench> m_bench = std::make_shared<sim::Bench>();
};
