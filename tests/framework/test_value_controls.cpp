#include "framework/controls.h"
#include "framework/data_exchange.h"
#include "framework/dialog.h"
#include "framework/grid.h"
#include "framework/ui_recorder.h"
#include "framework/value_controls.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <gtest/gtest.h>
#include <vector>

namespace value_control_tests {

using fw::ControlKind;

namespace {

enum : int {
    kTimer = 1168,
    kScanCount = 1170,
    kScanN = 1186,
    kSpin = 1185,
    kSlider = 1114,
    kProgress = 1079,
    kPicker = 1181,
    kGrid = 1054,
};

fw::DialogTemplate ValueTemplate() {
    fw::DialogTemplate t;
    t.id = 520;
    t.cx = 351;
    t.cy = 320;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    t.controls = {
        {kTimer, ControlKind::Edit, "", 199, 101, 37, 12},
        {kScanCount, ControlKind::Edit, "", 85, 101, 38, 12, fw::Number},
        {kScanN, ControlKind::Edit, "", 269, 138, 44, 12, fw::Number | fw::Right},
        {kSpin, ControlKind::Spin, "", 317, 135, 10, 19},
        {kPicker, ControlKind::DateTimePicker, "", 85, 119, 80, 13},
        {kGrid, ControlKind::Grid, "", 15, 170, 329, 110},
        {kSlider, ControlKind::Slider, "", 8, 294, 342, 11},
        {kProgress, ControlKind::Progress, "", 107, 297, 100, 8, fw::Hidden},
    };
    return t;
}

// A dialog with the scanner's kinds of fields: a float Timer, digits-only counts, N with its
// up-down control, and the plotter's slider and progress bar. Every notification is logged.
class ValueDialog : public fw::Dialog {
public:
    ValueDialog() : fw::Dialog(ValueTemplate()) {
        // The Timer's change handler: exchange in, then out, whatever the first one found.
        Map(fw::Notify::EditChange, kTimer, [this] {
            heard.push_back("timer");
            UpdateData(true);
            UpdateData(false);
        });
        Map(fw::Notify::EditChange, kScanCount, [this] { heard.push_back("count"); });
        Map(fw::Notify::EditChange, kScanN, [this] { heard.push_back("n"); });
        Map(fw::Notify::PositionChange, kSpin, [this] { heard.push_back("spin"); });
        Map(fw::Notify::PositionChange, kSlider, [this] { heard.push_back("slider"); });
    }
    void DoDataExchange(fw::DataExchange& dx) override {
        dx.Control(kSpin, m_spinN);
        dx.Control(kSlider, m_slider);
        dx.Control(kProgress, m_progress);
        dx.Text(kTimer, m_fTimer);
        dx.MinMax(m_fTimer, 0.0f, 60.0f);
        dx.Text(kScanCount, m_nScanCount);
        dx.MinMax(m_nScanCount, 0, 2000);
        dx.Text(kScanN, m_nScanN);
        dx.MinMax(m_nScanN, 1, 200);
    }
    fw::SpinButton m_spinN;
    fw::Slider m_slider;
    fw::ProgressBar m_progress;
    float m_fTimer = 0.5f;
    int m_nScanCount = 10;
    int m_nScanN = 1;
    std::vector<std::string> heard;
};

} // namespace

TEST(ValueControls, MadeFromTheTemplateInDialogUnits) {
    ValueDialog dlg;
    ASSERT_TRUE(dlg.Create());
    for (const fw::ControlSpec& spec : dlg.Template().controls) {
        SCOPED_TRACE(spec.id);
        ASSERT_TRUE(dlg.HasItem(spec.id));
        EXPECT_EQ(dlg.GetDlgItem(spec.id)->geometry(),
                  dlg.DialogUnitsToClient(QRect(spec.x, spec.y, spec.cx, spec.cy)));
    }
    EXPECT_NE(dlg.Item<fw::UpDownWidget>(kSpin), nullptr);
    EXPECT_NE(dlg.Item<fw::DateTimePickerWidget>(kPicker), nullptr);
    EXPECT_NE(dlg.Item<fw::GridWidget>(kGrid), nullptr);
    EXPECT_NE(dlg.Item<QSlider>(kSlider), nullptr);
    EXPECT_NE(dlg.Item<QProgressBar>(kProgress), nullptr);
    EXPECT_EQ(dlg.m_spinN.GetBuddy(), kScanN); // the edit just before it
    EXPECT_EQ(dlg.Item<QLineEdit>(kScanN)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_FALSE(dlg.m_progress.IsWindowVisible());
    EXPECT_TRUE(dlg.heard.empty());
}

// A float field shows 6 significant digits both ways: what was typed comes back in its short form
// and 0.1 stays 0.1. A text that is no number prompts, and the exchange out that follows puts the
// member's unchanged value back.
TEST(FloatExchange, TheTimerFieldAfterTyping) {
    const struct {
        const char* typed;
        const char* shown; // after the handler's exchange in and out
        float value;
        const char* prompt; // nullptr: none
    } cases[] = {
        {"0.50", "0.5", 0.5f, nullptr},
        {"0.1", "0.1", 0.1f, nullptr},
        {"60", "60", 60.0f, nullptr},
        {" 2.5e1 ", "25", 25.0f, nullptr},
        {"0.123456789", "0.123457", 0.123456789f, nullptr},
        // Out of range: the member takes the value before the check refuses it (the scan's start
        // tests it again), so the exchange out shows it.
        {"61", "61", 61.0f, "Please enter a number between 0 and 60."},
        {"-1", "-1", -1.0f, "Please enter a number between 0 and 60."},
        {"0.5x", "0.25", 0.25f, "Please enter a number."},
        {"", "0.25", 0.25f, "Please enter a number."},
        {"1e39", "0.25", 0.25f, "Please enter a number."}, // no float holds it
        {"nan", "0.25", 0.25f, "Please enter a number."},
        {"inf", "0.25", 0.25f, "Please enter a number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        fw::UiRecorder ui;
        ValueDialog dlg;
        dlg.m_fTimer = 0.25f;
        ASSERT_TRUE(dlg.Create());
        EXPECT_EQ(dlg.GetDlgItemText(kTimer), "0.25");
        ASSERT_TRUE(dlg.UserType(kTimer, c.typed));
        EXPECT_EQ(dlg.GetDlgItemText(kTimer), c.shown);
        EXPECT_EQ(dlg.m_fTimer, c.value);
        if (c.prompt) {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.Last().text, c.prompt);
        } else {
            EXPECT_TRUE(ui.messages.empty());
        }
    }

    // Towards the control a float is written with 6 significant digits.
    const struct {
        float value;
        const char* text;
    } shown[] = {
        {0.1f, "0.1"}, {60.0f, "60"}, {1234567.0f, "1.23457e+06"}, {3e-5f, "3e-05"}, {-0.5f, "-0.5"}};
    for (const auto& s : shown) {
        ValueDialog dlg;
        dlg.m_fTimer = s.value;
        dlg.Create();
        EXPECT_EQ(dlg.GetDlgItemText(kTimer), s.text);
    }
}

TEST(DigitsOnlyEdit, RefusesEveryCharacterButDigitsAsTyped) {
    ValueDialog dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_TRUE(dlg.UserType(kScanCount, "12a3"));
    EXPECT_EQ(dlg.GetDlgItemText(kScanCount), "123");
    EXPECT_TRUE(dlg.UserType(kScanCount, "-.e")); // every character refused: nothing changes
    EXPECT_EQ(dlg.GetDlgItemText(kScanCount), "123");
    EXPECT_EQ(dlg.heard, std::vector<std::string>{"count"});

    // Keys as they come: a letter is refused, a digit is typed (and the program may set any text).
    dlg.SetDlgItemText(kScanCount, "x1");
    dlg.heard.clear();
    EXPECT_TRUE(dlg.UserKey(kScanCount, Qt::Key_A));
    EXPECT_TRUE(dlg.UserKey(kScanCount, Qt::Key_Minus));
    EXPECT_EQ(dlg.GetDlgItemText(kScanCount), "x1");
    EXPECT_TRUE(dlg.heard.empty());
    EXPECT_TRUE(dlg.UserKey(kScanCount, Qt::Key_7));
    EXPECT_EQ(dlg.GetDlgItemText(kScanCount), "x17");
    EXPECT_EQ(dlg.heard, std::vector<std::string>{"count"});
}

// The up-down control writes its position into its buddy: the program's changes run no handler;
// a user's click or arrow key changes the buddy (its handler runs) and then the position.
TEST(SpinButton, StepsItsBuddyInsideTheRange) {
    fw::UiRecorder ui;
    ValueDialog dlg;
    ASSERT_TRUE(dlg.Create());
    fw::SpinButton& spin = dlg.m_spinN;
    spin.SetRange(1, 200);
    EXPECT_EQ(spin.SetPos(5), 1);
    EXPECT_EQ(dlg.GetDlgItemText(kScanN), "5");
    EXPECT_TRUE(dlg.heard.empty());

    EXPECT_TRUE(dlg.UserSpin(kSpin, 2));
    EXPECT_EQ(dlg.GetDlgItemText(kScanN), "7");
    EXPECT_EQ(dlg.heard, (std::vector<std::string>{"n", "spin", "n", "spin"}));
    EXPECT_TRUE(dlg.UserKey(kScanN, Qt::Key_Down));
    EXPECT_EQ(dlg.GetDlgItemText(kScanN), "6");
    EXPECT_TRUE(dlg.UserKey(kScanN, Qt::Key_Up));
    EXPECT_TRUE(dlg.UserKey(kScanN, Qt::Key_Up));
    EXPECT_EQ(spin.GetPos(), 8);

    // A step starts from the number the buddy shows, kept inside the range.
    dlg.UserType(kScanN, "500");
    dlg.heard.clear();
    EXPECT_TRUE(dlg.UserSpin(kSpin, 1));
    EXPECT_EQ(dlg.GetDlgItemText(kScanN), "200");
    EXPECT_EQ(dlg.heard, (std::vector<std::string>{"n", "spin"}));
    dlg.heard.clear();
    EXPECT_TRUE(dlg.UserSpin(kSpin, 3)); // at the top: nothing changes, nothing is heard
    EXPECT_EQ(dlg.GetDlgItemText(kScanN), "200");
    EXPECT_TRUE(dlg.heard.empty());
    dlg.SetDlgItemText(kScanN, ""); // no number: the last position counts
    EXPECT_TRUE(dlg.UserSpin(kSpin, -1));
    EXPECT_EQ(dlg.GetDlgItemText(kScanN), "199");

    // N is exchanged as an int with the range 1 to 200.
    dlg.UserType(kScanN, "0");
    EXPECT_FALSE(dlg.UpdateData(true));
    EXPECT_EQ(ui.Last().text, "Please enter an integer between 1 and 200.");
    spin.SetPos(0); // kept inside the range
    EXPECT_EQ(dlg.GetDlgItemText(kScanN), "1");
    ASSERT_TRUE(dlg.UpdateData(true));
    EXPECT_EQ(dlg.m_nScanN, 1);

    // What is disabled cannot be used.
    dlg.heard.clear();
    dlg.EnableItem(kSpin, false);
    EXPECT_FALSE(dlg.UserSpin(kSpin, 1));
    EXPECT_TRUE(dlg.UserKey(kScanN, Qt::Key_Up)); // the key reaches the buddy, the spin ignores it
    EXPECT_EQ(dlg.GetDlgItemText(kScanN), "1");
    dlg.EnableItem(kScanN, false);
    EXPECT_FALSE(dlg.UserKey(kScanN, Qt::Key_Up));
    EXPECT_TRUE(dlg.heard.empty());
}

TEST(Slider, NotifiesWhenTheUserMovesIt) {
    ValueDialog dlg;
    ASSERT_TRUE(dlg.Create());
    fw::Slider& slider = dlg.m_slider;
    EXPECT_EQ(slider.GetRangeMin(), 0);
    EXPECT_EQ(slider.GetRangeMax(), 100);
    slider.SetRangeMax(9, true);
    slider.SetPos(4);
    EXPECT_EQ(slider.GetPos(), 4);
    EXPECT_TRUE(dlg.heard.empty());

    EXPECT_TRUE(dlg.UserSlide(kSlider, 7));
    EXPECT_EQ(slider.GetPos(), 7);
    EXPECT_TRUE(dlg.UserSlide(kSlider, 20)); // the thumb stops at the end
    EXPECT_EQ(slider.GetPos(), 9);
    EXPECT_TRUE(dlg.UserSlide(kSlider, 9)); // no move, no notification
    EXPECT_TRUE(dlg.UserKey(kSlider, Qt::Key_Left));
    EXPECT_EQ(slider.GetPos(), 8);
    EXPECT_EQ(dlg.heard, (std::vector<std::string>{"slider", "slider", "slider"}));

    // A range that no longer holds the position moves it, without a notification.
    slider.SetRange(0, 5);
    EXPECT_EQ(slider.GetPos(), 5);
    slider.SetRangeMin(6);
    EXPECT_EQ(slider.GetPos(), 6);
    EXPECT_EQ(dlg.heard.size(), 3u);
    dlg.EnableItem(kSlider, false);
    EXPECT_FALSE(dlg.UserSlide(kSlider, 0));
}

TEST(ProgressBar, RangePositionAndVisibility) {
    ValueDialog dlg;
    ASSERT_TRUE(dlg.Create());
    fw::ProgressBar& bar = dlg.m_progress;
    int lower = -1, upper = -1;
    bar.GetRange(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 100);
    bar.ShowWindow(true);
    EXPECT_TRUE(bar.IsWindowVisible());

    bar.SetRange(0, 1000000);
    EXPECT_EQ(bar.SetPos(20000), 0);
    EXPECT_EQ(bar.SetPos(40000), 20000);
    EXPECT_EQ(bar.GetPos(), 40000);
    bar.SetPos(2000000); // kept inside the range
    EXPECT_EQ(bar.GetPos(), 1000000);
    bar.SetRange(0, 9);
    EXPECT_EQ(bar.GetPos(), 9);

    // Equal ends: an empty bar, not a busy one.
    bar.SetRange(0, 0);
    bar.GetRange(lower, upper);
    EXPECT_EQ(upper, 0);
    auto* widget = dlg.Item<QProgressBar>(kProgress);
    EXPECT_GT(widget->maximum(), widget->minimum());
    EXPECT_EQ(widget->value(), widget->minimum());
    bar.ShowWindow(false);
    EXPECT_FALSE(bar.IsWindowVisible());
}

} // namespace value_control_tests
