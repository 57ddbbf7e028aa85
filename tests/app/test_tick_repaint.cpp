// What a tick of the reading loop repaints on screen: the window shown, every tick followed by
// the processing of the events it leaves (the repaint of what it changed), as the event loop does.
#include "app/window_ids.h"
#include "framework/canvas.h"
#include "tests/app/app_fixture.h"

#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

using sim::Model;

// Every widget that gets a paint event while it records, with the region it was asked to paint.
class PaintRecorder : public QObject {
public:
    PaintRecorder() { qApp->installEventFilter(this); }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }

    std::map<QWidget*, QRegion> painted;
    // Widgets asked to lay out their children again: the window has no layout a reading changes.
    std::set<QWidget*> laidOut;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (auto* w = qobject_cast<QWidget*>(watched)) {
            if (event->type() == QEvent::Paint)
                painted[w] += static_cast<QPaintEvent*>(event)->region();
            else if (event->type() == QEvent::LayoutRequest)
                laidOut.insert(w);
        }
        return false;
    }
};

class TickRepaintTest : public AppTest {
protected:
    // Ticks the reading timer once, processes the events the tick leaves and answers what they
    // painted.
    static std::map<QWidget*, QRegion> PaintedByTick(CT8100A_APDlg& w) {
        PaintRecorder recorder;
        w.FireTimer(ids::kReadingTimer);
        QApplication::processEvents();
        EXPECT_EQ(recorder.laidOut.size(), 0u) << "a tick asked widgets for a new layout";
        return recorder.painted;
    }
    // The names of painted widgets, for the failure message.
    static std::string Names(const CT8100A_APDlg& w, const std::map<QWidget*, QRegion>& painted) {
        std::string names;
        for (const auto& [widget, region] : painted) {
            const QRect r = region.boundingRect();
            names += std::string(widget == &w ? "the window" : widget->metaObject()->className()) + " (" +
                     std::to_string(r.width()) + "x" + std::to_string(r.height()) + ") ";
        }
        return names;
    }
};

// Two instruments read side by side: the first one's readings change every tick, the second one
// answers the same reading every time. Between graph redraws a tick repaints the first one's
// reading display and nothing else (not the second one's, whose text stays, nor the window behind
// the display); a redraw adds the graph area. Nothing the tick leaves alone is repainted.
TEST_F(TickRepaintTest, ATickRepaintsTheReadingsThatChangedAndTheGraphWhenItIsRedrawn) {
    m_sim->addUsb(Model::T8100A);
    m_sim->addUsb(Model::T8100A)->setReplyOverride("read?", "+1.23450000E+00");
    CT8100A_APDlg& w = StartWindow();
    ChooseMultiRecords(w, {0, 0});
    w.show();
    QApplication::processEvents();
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    // The first ticks show the second instrument's one reading; from then on only the first
    // instrument's text changes.
    for (int t = 0; t < 4; ++t) {
        w.FireTimer(ids::kReadingTimer);
        QApplication::processEvents();
    }
    ASSERT_EQ(w.GetDlgItemText(ids::kSlotValue[1]), "1.234500000000");
    ASSERT_EQ(w.m_nXMax, 100); // the graph is redrawn every second tick

    QWidget* changing = w.GetDlgItem(ids::kSlotValue[0]);
    QWidget* graph = w.GetDlgItem(ids::kGraph);
    int redraws = 0;
    for (int tick = 0; tick < 4; ++tick) {
        SCOPED_TRACE(tick);
        const QString before = w.GetDlgItemText(ids::kSlotValue[0]);
        const qint64 drawing = w.m_dcMem.cacheKey();
        const std::map<QWidget*, QRegion> painted = PaintedByTick(w);
        ASSERT_NE(w.GetDlgItemText(ids::kSlotValue[0]), before);
        const bool redrawn = w.m_dcMem.cacheKey() != drawing;
        redraws += redrawn ? 1 : 0;

        std::set<QWidget*> expected = {changing};
        if (redrawn)
            expected.insert(graph);
        std::set<QWidget*> widgets;
        for (const auto& [widget, region] : painted)
            widgets.insert(widget);
        EXPECT_EQ(widgets, expected) << "painted: " << Names(w, painted);
        // The reading display repaints its own area; the graph no more than its own.
        if (painted.count(changing)) {
            EXPECT_EQ(painted.at(changing), QRegion(changing->rect()));
        }
        if (painted.count(graph)) {
            EXPECT_EQ(painted.at(graph) - QRegion(graph->rect()), QRegion());
        }
    }
    EXPECT_EQ(redraws, 2);
    EXPECT_TRUE(w.UserCommand(ids::kCmdStop));
}

// The graph is repainted only where its old and new curves lie, and its background is put back
// only where the old curves were. Curves that jump across the graph, leave it and come back: after
// every redraw the graph drawn this way is the one a whole redraw gives, and the screen shows what
// a repaint of the whole window shows.
TEST_F(TickRepaintTest, TheGraphRedrawnWhereItsCurvesLieIsTheGraphRedrawnWhole) {
    m_sim->addUsb(Model::T8100A);
    m_sim->addUsb(Model::T8100A);
    CT8100A_APDlg& w = StartWindow();
    ChooseMultiRecords(w, {0, 0});
    w.show();
    QApplication::processEvents();
    ASSERT_TRUE(w.UserSelect(ids::kXMaxCombo, 0)); // a redraw every tick
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    fw::Canvas* graph = w.CanvasItem(ids::kGraph);
    ASSERT_NE(graph, nullptr);
    const QRect area(graph->mapTo(&w, QPoint(0, 0)), graph->size());
    auto screen = [&] { return w.screen()->grabWindow(w.winId()).toImage().copy(area); };
    // Volts on the first instrument, tick by tick: on the graph, above it, far below it, back.
    const double volts[] = {1.0, 2.5, -3.0, 4.0, 40.0, 40.0, 1.0, -1.0e6, 0.5, 0.5, 3.0, -4.5};
    int tick = 0;
    for (double v : volts) {
        SCOPED_TRACE(++tick);
        m_sim->meter(0)->setSignal(sim::Quantity::DcVoltage, v);
        m_sim->meter(1)->setSignal(sim::Quantity::DcVoltage, -v / 2);
        w.FireTimer(ids::kReadingTimer);
        QApplication::processEvents();
        const QImage drawn = graph->Surface().copy();
        const QImage shown = screen();

        // The same drawing made whole: the background put back everywhere first.
        w.EraseGraph();
        w.DrawGraph();
        EXPECT_TRUE(graph->Surface() == drawn);
        w.update();
        QApplication::processEvents();
        EXPECT_TRUE(screen() == shown);
    }
    EXPECT_TRUE(w.UserCommand(ids::kCmdStop));
}

} // namespace
