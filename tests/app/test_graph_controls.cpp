// The graph's per-series controls: series radios, Y-scale, Shift Graph, the Data Offset field
// with SET and Enter, and the number texts they use.
#include <gtest/gtest.h>

#include "app/window_ids.h"
#include "core/number_text.h"
#include "core/tables.h"
#include "framework/numbers.h"
#include "tests/app/app_fixture.h"

#include <QLineEdit>
#include <cmath>

namespace {

TEST(NumberTextTest, OffsetsShowTrimmedSixDecimalTexts) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2.5, "2.5"},
        {100, "100"},
        {0, "0"},
        {-0.0000001, "-0"},
        {0.0000004, "0"},
        {1000, "1000"},
        {-2.25, "-2.25"},
        {0.125, "0.125"},
        {1.2, "1.2"},
        {-0.5, "-0.5"},
        {1e20, "100000000000000000000"},
        {123.456789, "123.456789"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrimmedFixedText(c.value), c.text) << c.value;
}

TEST(NumberTextTest, EveryScaleLabelReadsAsTheReciprocalOfItsFactor) {
    FillGlobalTables();
    for (int row = 0; row < kScaleRowsFilled; ++row) {
        const ScaleRow& r = g_scaleTable[row];
        const double value = fw::AtoF(ScaleLabelNumberText(r.label));
        EXPECT_NEAR(value * r.factor, 1.0, 1e-12) << r.label.toStdString();
    }
    const struct {
        const char* label;
        const char* text;
    } cases[] = {
        {"500m", "500E-3"}, {"200 u", "200E-6"}, {"1 n", "1E-9"}, {"10M", "10000000"}, {"500000", "500000"}};
    for (const auto& c : cases)
        EXPECT_EQ(ScaleLabelNumberText(c.label), c.text) << c.label;
}

TEST(NumberTextTest, OffsetCheckStopsAtTheFirstFault) {
    const QString longDigits(5000, '1');
    const struct {
        QString text;
        OffsetTextCheck result;
    } cases[] = {
        {"1e3", OffsetTextCheck::Ok},
        {"--5", OffsetTextCheck::Ok},
        {"-1.5E-3", OffsetTextCheck::Ok},
        {"", OffsetTextCheck::Ok},
        {"1.2.3", OffsetTextCheck::Repeated},
        {"1e3e4", OffsetTextCheck::Repeated},
        {"+5", OffsetTextCheck::BadCharacter},
        {"1 2", OffsetTextCheck::BadCharacter},
        {"1.5x", OffsetTextCheck::BadCharacter},
        {QString::fromUtf8("1\u00b5"), OffsetTextCheck::BadCharacter},
        // The first fault decides: a second point before a bad character, and the other way round.
        {"1..x", OffsetTextCheck::Repeated},
        {"x1..", OffsetTextCheck::BadCharacter},
        // Texts of any length are examined whole.
        {longDigits, OffsetTextCheck::Ok},
        {longDigits + "+", OffsetTextCheck::BadCharacter},
        {longDigits + "..", OffsetTextCheck::Repeated},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckOffsetText(c.text), c.result) << c.text.left(20).toStdString();
}

class GraphControlsTest : public AppTest {
protected:
    CT8100A_APDlg& Start() {
        CT8100A_APDlg& w = StartWindow();
        // The radios and markers are shown with the readings in use; the tests show them.
        for (int s = 0; s < 8; ++s) {
            w.ShowItem(ids::kSeriesRadio[s], true);
            w.ShowItem(ids::kSeriesMarker[s], true);
        }
        m_ui.Clear(); // the start-up's note on the missing language file
        return w;
    }
    void Press(int id, int times = 1) {
        for (int i = 0; i < times; ++i)
            ASSERT_TRUE(m_window->UserClick(id)) << id;
    }
    void TypeOffset(const QString& text) { ASSERT_TRUE(m_window->UserType(ids::kOffsetEdit, text)); }
    QString OffsetField() const { return m_window->GetDlgItemText(ids::kOffsetEdit); }
    QString ScaleField() const { return m_window->GetDlgItemText(ids::kScaleEdit); }
    int MarkerTop(int s) const { return m_window->ItemRect(ids::kSeriesMarker[s]).top(); }
};

TEST_F(GraphControlsTest, YScaleStaysBetween100MAnd200n) {
    CT8100A_APDlg& w = Start();
    Press(ids::kYScaleUp, 25);
    EXPECT_EQ(w.m_nCurScaleIndex, 0);
    EXPECT_EQ(w.m_nScaleIndex[0], 0);
    EXPECT_EQ(ScaleField(), "100M");
    EXPECT_EQ(w.m_dSeriesScale[0], 1e8);

    // At the end of the range the row stays, but the typed offset is still taken.
    TypeOffset("2");
    Press(ids::kYScaleUp);
    EXPECT_EQ(ScaleField(), "100M");
    EXPECT_EQ(w.m_dOffset[0], 2.0);

    Press(ids::kYScaleDown, 45);
    EXPECT_EQ(w.m_nCurScaleIndex, 40);
    EXPECT_EQ(ScaleField(), "200 n");
    EXPECT_EQ(w.m_strSeriesScale[0], "200E-9");
    EXPECT_DOUBLE_EQ(w.m_dSeriesScale[0], 2e-7);
    TypeOffset("3");
    Press(ids::kYScaleDown);
    EXPECT_EQ(w.m_nScaleIndex[0], 40);
    EXPECT_EQ(w.m_dOffset[0], 3.0);
}

TEST_F(GraphControlsTest, ShiftMovesTheMarkerAndTheOffsetByOneScaleValue) {
    CT8100A_APDlg& w = Start();
    const int top = MarkerTop(0);
    Press(ids::kYScaleDown); // "500m"
    Press(ids::kShiftUp);
    EXPECT_EQ(MarkerTop(0), top - 33);
    EXPECT_EQ(w.m_nShiftStep[0], -1);
    EXPECT_DOUBLE_EQ(w.m_dOffset[0], -0.5);
    EXPECT_EQ(OffsetField(), "0");

    // A typed offset that was not applied is not used by Shift, but by the Y-scale buttons.
    TypeOffset("2");
    Press(ids::kShiftDown);
    EXPECT_EQ(MarkerTop(0), top);
    EXPECT_EQ(w.m_nShiftStep[0], 0);
    EXPECT_DOUBLE_EQ(w.m_dOffset[0], 0.0);
    EXPECT_EQ(OffsetField(), "2");

    // After a shift the scale change recomputes the marker term with the new label value.
    Press(ids::kYScaleUp); // "1"
    Press(ids::kShiftUp);
    TypeOffset("2");
    Press(ids::kYScaleDown); // "500m"
    EXPECT_DOUBLE_EQ(w.m_dOffset[0], -0.5 + 2);
    // Other series are untouched.
    for (int s = 1; s < 8; ++s) {
        EXPECT_EQ(w.m_dOffset[s], 0.0) << s;
        EXPECT_EQ(w.m_nShiftStep[s], 0) << s;
        EXPECT_EQ(w.m_nScaleIndex[s], 20) << s;
    }
}

TEST_F(GraphControlsTest, ShiftStopsAtTheEdgesOfTheGraph) {
    CT8100A_APDlg& w = Start();
    const int start = MarkerTop(0);
    ASSERT_GT(start, 100);
    ASSERT_LT(start, 330);
    int up = 0;
    for (int i = 0; i < 30; ++i) {
        const int before = MarkerTop(0);
        Press(ids::kShiftUp);
        if (MarkerTop(0) != before) {
            EXPECT_EQ(MarkerTop(0), before - 33);
            ++up;
        }
    }
    EXPECT_LE(MarkerTop(0), 100);
    EXPECT_GT(MarkerTop(0), 100 - 33);
    EXPECT_EQ(w.m_nShiftStep[0], -up);
    EXPECT_DOUBLE_EQ(w.m_dOffset[0], -up * 1.0);

    for (int i = 0; i < 60; ++i)
        Press(ids::kShiftDown);
    EXPECT_GE(MarkerTop(0), 330);
    EXPECT_LT(MarkerTop(0), 330 + 33);
    EXPECT_EQ(w.m_nShiftStep[0], (MarkerTop(0) - start) / 33);
}

TEST_F(GraphControlsTest, SetChecksAndAppliesTheTypedOffset) {
    const QString error = "The value of \"Offset\" is error.";
    const struct {
        QString typed;
        const char* caption; // nullptr: no message
        double offset;
        const char* shown;
    } cases[] = {
        {"1.2.3", ".", 1.2, "1.2"},
        {"+5", "", 5, "5"},
        {"1e3", nullptr, 1000, "1000"},
        {"--5", nullptr, 0, "0"},
        {"0.0000004", nullptr, 0.0000004, "0"},
        {"-2.5", nullptr, -2.5, "-2.5"},
        {"abc", "", 0, "0"},
        // A fault far behind the start of a long text is still found.
        {"0." + QString(300, '0') + "x", "", 0, "0"},
    };
    CT8100A_APDlg& w = Start();
    for (const auto& c : cases) {
        m_ui.Clear();
        TypeOffset(c.typed);
        Press(ids::kSetOffset);
        if (c.caption) {
            ASSERT_EQ(m_ui.messages.size(), 1u) << c.typed.left(20).toStdString();
            EXPECT_EQ(m_ui.Last().text, error);
            EXPECT_EQ(m_ui.Last().caption, c.caption);
            EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Exclamation);
        } else {
            EXPECT_TRUE(m_ui.messages.empty()) << c.typed.toStdString();
        }
        EXPECT_DOUBLE_EQ(w.m_dOffset[0], c.offset) << c.typed.left(20).toStdString();
        EXPECT_EQ(OffsetField(), c.shown);
    }
}

TEST_F(GraphControlsTest, EnterAppliesTheTypedValueAloneAndOnlyFromTheOffsetField) {
    CT8100A_APDlg& w = Start();
    Press(ids::kShiftUp); // scale "1": the marker term is -1
    TypeOffset("3.50");
    w.SetItemFocus(ids::kOffsetEdit);
    w.UserEnter();
    EXPECT_TRUE(w.IsCreated());
    EXPECT_EQ(w.m_dOffset[0], 3.5);
    EXPECT_EQ(OffsetField(), "3.5");
    EXPECT_TRUE(m_ui.messages.empty());

    Press(ids::kSetOffset);
    EXPECT_EQ(w.m_dOffset[0], 2.5);

    // With the focus elsewhere Enter does nothing.
    TypeOffset("7");
    w.SetItemFocus(ids::kShiftUp);
    w.UserEnter();
    EXPECT_TRUE(w.IsCreated());
    EXPECT_EQ(w.m_dOffset[0], 2.5);
    EXPECT_EQ(OffsetField(), "7");
}

// While reading, every tick moves the fields into the members and back. An offset being typed
// keeps its text, its cursor and its selection through the ticks; what is typed is still taken.
TEST_F(GraphControlsTest, TheTicksLeaveTheOffsetBeingTypedAsTheUserLeftIt) {
    m_sim->addUsb(sim::Model::T8100A);
    CT8100A_APDlg& w = Start();
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    auto* field = w.Item<QLineEdit>(ids::kOffsetEdit);
    ASSERT_NE(field, nullptr);
    TypeOffset("12.5");
    field->setSelection(1, 2); // "2.", the cursor after it
    for (int t = 0; t < 3; ++t)
        w.FireTimer(ids::kReadingTimer);
    EXPECT_EQ(OffsetField(), "12.5");
    EXPECT_EQ(field->selectedText(), "2.");
    EXPECT_EQ(field->cursorPosition(), 3);
    EXPECT_EQ(w.m_strOffsetText, "12.5");
    // A member that differs from its field is still shown.
    w.m_strOffsetText = "7";
    w.UpdateData(false);
    EXPECT_EQ(OffsetField(), "7");
}

TEST_F(GraphControlsTest, EachSeriesKeepsItsOwnScaleAndOffset) {
    CT8100A_APDlg& w = Start();
    Press(ids::kSeriesRadio[5]);
    EXPECT_EQ(w.m_nCurSeries, 5);
    EXPECT_EQ(w.m_nSeriesRadio, 5);
    Press(ids::kYScaleDown, 2); // "200m"
    Press(ids::kShiftDown);
    TypeOffset("4");
    Press(ids::kSetOffset);
    EXPECT_DOUBLE_EQ(w.m_dOffset[5], 0.2 + 4);
    EXPECT_EQ(w.m_nScaleIndex[5], 22);

    // Back to series 0: its own label and typed offset.
    Press(ids::kSeriesRadio[0]);
    EXPECT_EQ(ScaleField(), "1");
    EXPECT_EQ(OffsetField(), "0");
    EXPECT_EQ(w.m_nCurScaleIndex, 20);

    // Series 5 again: the field shows the typed part, without the marker term.
    Press(ids::kSeriesRadio[5]);
    EXPECT_EQ(ScaleField(), "200m");
    EXPECT_EQ(OffsetField(), "4");

    w.ResetSeriesRadios();
    EXPECT_EQ(w.m_nCurSeries, 0);
    EXPECT_EQ(w.IsDlgButtonChecked(ids::kSeriesRadio[0]), 1);
    for (int s = 1; s < 8; ++s)
        EXPECT_EQ(w.IsDlgButtonChecked(ids::kSeriesRadio[s]), 0) << s;
    EXPECT_EQ(ScaleField(), "1");
}

} // namespace
