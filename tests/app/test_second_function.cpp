// The second function on the measurement window: the choices of combo 1019, the "Function2"
// command and the second-reading rows, in single- and multi-device mode.
#include <gtest/gtest.h>

#include "app/window_ids.h"
#include "tests/app/app_fixture.h"

#include <string>
#include <vector>

namespace {

using Writes = std::vector<std::string>;

class SecondFunctionTest : public AppTest {
protected:
    // Starts the window and empties the recorded UI messages, so any later check on them sees only
    // what the test itself caused.
    CT8100A_APDlg& Start() {
        CT8100A_APDlg& w = StartWindow();
        m_ui.Clear(); // the start-up's note on the missing language file
        return w;
    }
    // Used between the cases of the table test, so each case builds its bench from nothing before
    // adding its one instrument.
    void Restart() { RestartWithEmptyBench(); }
    // The user chooses multi-device reading of instruments `chosen` in Reading Settings.
    void ChooseMulti(CT8100A_APDlg& w, const std::vector<int>& chosen) {
        namespace rs = readingsettings;
        // The lambda works the Reading Settings dialog in a fixed order: switch to multi-device,
        // select the instruments, press Select, then press OK. Each click must succeed for the
        // helper to go on.
        ASSERT_TRUE(RunReadingSettings(w, [chosen](fw::Dialog& d) {
            ASSERT_TRUE(d.UserClick(rs::kMulti));
            ASSERT_TRUE(d.UserSelectMany(rs::kDeviceList, chosen));
            ASSERT_TRUE(d.UserClick(rs::kSelect));
            ASSERT_TRUE(d.UserClick(fw::IdOk));
        }));
        // Confirms that the dialog's OK actually put the window into multi-device mode before the
        // caller checks any slots.
        ASSERT_EQ(w.m_bMultiDevice, 1);
    }
    // Sends the commands to simulated instrument i and requires it to report no errors. The
    // streamed message, which shows the first error, is only evaluated when the assertion fails,
    // so front() is never called on an empty list.
    void Prepare(std::size_t i, const Writes& commands) {
        PrepareInstrument(i, commands);
        ASSERT_TRUE(m_sim->meter(i)->errors().empty()) << m_sim->meter(i)->errors().front();
    }
    // Reads every item in index order, so the tests compare the whole list, order included,
    // against their expected lists.
    QStringList ComboItems() const {
        QStringList items;
        for (int i = 0; i < m_window->ItemCount(ids::kSecondFunctionCombo); ++i)
            items << m_window->GetItemString(ids::kSecondFunctionCombo, i);
        return items;
    }
    QString ComboSelection() const {
        const int sel = m_window->GetItemCurSel(ids::kSecondFunctionCombo);
        // A negative index means nothing is selected. That gives an empty string, which is what
        // the table's "" entries compare against.
        return sel < 0 ? QString() : m_window->GetItemString(ids::kSecondFunctionCombo, sel);
    }
    bool Choose(const QString& item) {
        // An exact search from the start of the list. A missing text returns false instead of
        // selecting some other index.
        const int index = m_window->FindItemStringExact(ids::kSecondFunctionCombo, -1, item);
        return index >= 0 && m_window->UserSelect(ids::kSecondFunctionCombo, index);
    }
    // The second-reading controls of slot k, all shown or all hidden; fails when they disagree.
    ::testing::AssertionResult SecondRow(int k, bool shown) const {
        // Checks five per-slot controls plus the series marker offset by four. For example, k = 1
        // checks kSeriesMarker[5]. The first control that disagrees is named in the failure.
        for (int id : {ids::kSlotSecondValue[k], ids::kSlotSecondLabel[k], ids::kSlotSecondColor[k],
                       ids::kSlotSecondRadio[k], ids::kSlotSecondND[k], ids::kSeriesMarker[4 + k]})
            if (m_window->IsItemVisible(id) != shown)
                return ::testing::AssertionFailure() << "control " << id << (shown ? " hidden" : " shown");
        return ::testing::AssertionSuccess();
    }
};

// Each row of the table gives one instrument model, the commands that set its primary and second
// function, and the combo items, selection, enabled state and second-row label the window must
// then show for slot 0.
TEST_F(SecondFunctionTest, ChoicesSelectionAndSecondRowFollowTheInstrument) {
    const QStringList all8120 = {"DCV", "ACV",  "DCI",    "ACI",    "2W",   "4W",
                                 "CAP", "FREQ", "PERIOD", "TCOUPL", "TEMP", "NONE"};
    // For a primary with no second function, items is empty, selected is "" and enabled is false.
    const struct {
        const char* name;
        sim::Model model;
        Writes prepare;
        QStringList items;
        const char* selected; // "" for no selection
        bool enabled;
        const char* second; // label of the second row; nullptr when it stays hidden
    } cases[] = {
        {"T8110A DCV with ACV",
         sim::Model::T8110A,
         {"CONF:VOLT:DC", "FUNC2 \"VOLT:AC\""},
         {"DCI", "ACV", "FREQ", "PERIOD", "TCOUPL", "NONE"},
         "ACV",
         true,
         "ACV"},
        {"T8110A ACV with DCI",
         sim::Model::T8110A,
         {"CONF:VOLT:AC", "FUNC2 \"CURR\""},
         {"DCV", "DCI", "FREQ", "PERIOD", "TCOUPL", "NONE"},
         "DCI",
         true,
         "DCI"},
        {"T8110A ACI with DCI",
         sim::Model::T8110A,
         {"CONF:CURR:AC", "FUNC2 \"CURR\""},
         {"DCI", "CURR FREQ", "CURR PERIOD", "TCOUPL", "NONE"},
         "DCI",
         true,
         "DCI"},
        {"T8111A DCI with current period",
         sim::Model::T8111A,
         {"CONF:CURR:DC", "FUNC2 \"PER:CURR\""},
         {"DCV", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "NONE"},
         "CURR PERIOD",
         true,
         "CURR PERIOD"},
        {"T8111A DCI alone",
         sim::Model::T8111A,
         {"CONF:CURR:DC"},
         {"DCV", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "NONE"},
         "NONE",
         true,
         nullptr},
        {"T8111A 2W", sim::Model::T8111A, {"CONF:RES"}, {}, "", false, nullptr},
        {"T8111A 4W", sim::Model::T8111A, {"CONF:FRES"}, {}, "", false, nullptr},
        {"T8111A CAP", sim::Model::T8111A, {"CONF:CAP"}, {}, "", false, nullptr},
        {"T8111A TEMP", sim::Model::T8111A, {"CONF:TEMP"}, {}, "", false, nullptr},
        {"T8110A 2W with TCOUPL",
         sim::Model::T8110A,
         {"CONF:RES", "FUNC2 \"TCO\""},
         {"TCOUPL", "NONE"},
         "TCOUPL",
         true,
         "TCOUPL"},
        {"T8110A 4W alone", sim::Model::T8110A, {"CONF:FRES"}, {"TCOUPL", "NONE"}, "NONE", true, nullptr},
        {"T8110A CAP with TCOUPL",
         sim::Model::T8110A,
         {"CONF:CAP", "FUNC2 \"TCO\""},
         {"TCOUPL", "NONE"},
         "TCOUPL",
         true,
         "TCOUPL"},
        {"T8110A FREQ with DCV",
         sim::Model::T8110A,
         {"CONF:FREQ", "FUNC2 \"VOLT\""},
         {"DCV", "DCI", "ACV", "PERIOD", "TCOUPL", "NONE"},
         "DCV",
         true,
         "DCV"},
        {"T8110A PERIOD with ACV",
         sim::Model::T8110A,
         {"CONF:PER", "FUNC2 \"VOLT:AC\""},
         {"DCV", "DCI", "ACV", "FREQ", "TCOUPL", "NONE"},
         "ACV",
         true,
         "ACV"},
        {"T8110A TEMP alone", sim::Model::T8110A, {"CONF:TEMP"}, {"TCOUPL", "NONE"}, "NONE", true, nullptr},
        {"T8110A CONT", sim::Model::T8110A, {"CONF:CONT"}, {}, "", false, nullptr},
        {"T8110A DIOD", sim::Model::T8110A, {"CONF:DIOD"}, {}, "", false, nullptr},
        {"T8110A DC ratio", sim::Model::T8110A, {"CONF:VOLT:DC:RAT"}, {}, "", false, nullptr},
        {"T8110A TCOUPL with RES",
         sim::Model::T8110A,
         {"CONF:TCO", "FUNC2 \"RES\""},
         {"DCV", "DCI", "RES", "FRES", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "CAP",
          "TEMP", "NONE"},
         "RES",
         true,
         "RES"},
        {"T8120 DCV with ACV",
         sim::Model::T8120,
         {"CONF:VOLT:DC", "FUNC2 \"VOLT:AC\""},
         all8120,
         "ACV",
         true,
         "ACV"},
        {"T8120 DCV with RES",
         sim::Model::T8120,
         {"CONF:VOLT:DC", "FUNC2 \"RES\""},
         all8120,
         "2W",
         true,
         "RES"},
        {"T8120 PERIOD alone", sim::Model::T8120, {"CONF:PER"}, all8120, "NONE", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case restarts with an empty bench and adds just its own model, so the instrument is
        // always index 0.
        Restart();
        m_sim->addUsb(c.model);
        CT8100A_APDlg& w = Start();
        Prepare(0, c.prepare);
        // The instrument is prepared first and then selected in the device list. The checks that
        // follow read the combo and the row as the window shows them after that selection.
        ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 0));
        EXPECT_EQ(ComboItems(), c.items);
        EXPECT_EQ(ComboSelection(), c.selected);
        EXPECT_EQ(w.IsItemEnabled(ids::kSecondFunctionCombo), c.enabled);
        EXPECT_TRUE(SecondRow(0, c.second != nullptr));
        // The window-wide dual flag and the per-instrument flag must both agree with whether the
        // second row is shown.
        EXPECT_EQ(w.m_dlgSetDraw.m_bDual, c.second ? 1 : 0);
        EXPECT_EQ(w.m_bSecondShown[0], c.second ? 1 : 0);
        if (c.second) {
            EXPECT_EQ(w.GetDlgItemText(ids::kSlotSecondLabel[0]), c.second);
        }
        // Single-device mode uses slot 0 only, so the second rows of slots 1 to 3 must stay hidden
        // in every case.
        EXPECT_EQ(w.m_nDeviceCount, 1);
        for (int k = 1; k < 4; ++k)
            EXPECT_TRUE(SecondRow(k, false)) << k;
    }
}

TEST_F(SecondFunctionTest, AT8111ANeverAsksForTheSecondFunctionOfAPrimaryWithoutOne) {
    m_sim->addUsb(sim::Model::T8111A);
    CT8100A_APDlg& w = Start();
    // DCV offers choices: the choice list asks once, beside the two second-reading displays.
    const auto func2Queries = [&] {
        // Counts the lowercase "func2?" queries in the meter's write transcript as it stands when
        // the lambda is called.
        int n = 0;
        for (const std::string& s : m_sim->meter(0)->writes())
            n += s == "func2?\n";
        return n;
    };
    Prepare(0, {"CONF:VOLT:DC"});
    ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 0));
    // Three queries for a DCV primary, as the comment above explains.
    EXPECT_EQ(func2Queries(), 3);
    Prepare(0, {"CONF:RES"});
    ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 0));
    // With a 2W primary the expected count is two, so it no longer includes the choice list's
    // query.
    EXPECT_EQ(func2Queries(), 2);
}

TEST_F(SecondFunctionTest, AChoiceIsSentAndReadBack) {
    m_sim->addUsb(sim::Model::T8110A);
    CT8100A_APDlg& w = Start();
    auto meter = m_sim->meter(0);
    Prepare(0, {"CONF:CURR:DC"});
    ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 0));

    // The transcript is cleared so that writes().front() is the command caused by the choice, not
    // an earlier one.
    meter->clearTranscript();
    ASSERT_TRUE(Choose("CURR FREQ"));
    // The combo text "CURR FREQ" goes to the instrument as "FREQ:CURR" in a "Function2" command,
    // and the simulated meter then reports FreqCurrent as its second function.
    EXPECT_EQ(meter->writes().front(), "Function2 \"FREQ:CURR\"\n");
    EXPECT_EQ(meter->secondFunction(), sim::Quantity::FreqCurrent);
    EXPECT_EQ(ComboSelection(), "CURR FREQ");
    EXPECT_TRUE(SecondRow(0, true));
    EXPECT_EQ(w.GetDlgItemText(ids::kSlotSecondLabel[0]), "CURR FREQ");
    EXPECT_EQ(w.m_dlgSetDraw.m_bDual, 1);

    // NONE also puts the series radios back to the first series.
    w.ShowItem(ids::kSeriesRadio[4], true);
    ASSERT_TRUE(w.UserClick(ids::kSeriesRadio[4]));
    ASSERT_EQ(w.m_nCurSeries, 4);
    meter->clearTranscript();
    ASSERT_TRUE(Choose("NONE"));
    EXPECT_EQ(meter->writes().front(), "Function2 \"NONE\"\n");
    EXPECT_FALSE(meter->secondFunction().has_value());
    EXPECT_EQ(w.m_nCurSeries, 0);
    EXPECT_EQ(w.IsDlgButtonChecked(ids::kSeriesRadio[0]), 1);
    EXPECT_EQ(ComboSelection(), "NONE");
    EXPECT_TRUE(SecondRow(0, false));
    EXPECT_EQ(w.m_dlgSetDraw.m_bDual, 0);

    // Beside a thermocouple the resistances go by their own names.
    Prepare(0, {"CONF:TCO"});
    ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 0));
    for (const char* choice : {"RES", "FRES"}) {
        meter->clearTranscript();
        ASSERT_TRUE(Choose(choice));
        // For these two choices, the text sent is exactly the combo text.
        EXPECT_EQ(meter->writes().front(), std::string("Function2 \"") + choice + "\"\n");
        EXPECT_EQ(ComboSelection(), choice);
    }
}

TEST_F(SecondFunctionTest, AT8120TakesItsOwnNames) {
    m_sim->addUsb(sim::Model::T8120);
    CT8100A_APDlg& w = Start();
    auto meter = m_sim->meter(0);
    meter->clearTranscript();
    // On a T8120, the combo text "2W" is sent as "RES". The second-row label then shows "RES", not
    // the combo text.
    ASSERT_TRUE(Choose("2W"));
    EXPECT_EQ(meter->writes().front(), "Function2 \"RES\"\n");
    EXPECT_EQ(ComboSelection(), "2W");
    EXPECT_EQ(w.GetDlgItemText(ids::kSlotSecondLabel[0]), "RES");
}

TEST_F(SecondFunctionTest, EveryInstrumentOfAT8120DiscoveryUsesTheT8120List) {
    // The T8120 makes the T8110A beside it count as one too; its current frequency is not in the
    // T8120 list.
    m_sim->addUsb(sim::Model::T8120);
    // The second instrument is a GPIB instrument at address 9.
    m_sim->addGpib(sim::Model::T8110A, 9);
    CT8100A_APDlg& w = Start();
    // The T8110A at index 1 is recorded with the model name "T8120".
    ASSERT_EQ(w.m_strModel[1], "T8120");
    Prepare(1, {"CONF:CURR:DC", "FUNC2 \"FREQ:CURR\""});
    ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 1));
    // Twelve items is the length of the T8120 list used in the table test.
    EXPECT_EQ(ComboItems().size(), 12);
    // FREQ:CURR has no entry in the T8120 list, so the combo shows NONE. The second row is still
    // shown because the instrument does report a second function.
    EXPECT_EQ(ComboSelection(), "NONE");
    EXPECT_TRUE(SecondRow(0, true));

    // A primary without a second function disables the combo, which keeps its items.
    Prepare(1, {"CONF:CONT"});
    ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 1));
    EXPECT_FALSE(w.IsItemEnabled(ids::kSecondFunctionCombo));
    // The combo keeps the same twelve items while disabled.
    EXPECT_EQ(ComboItems().size(), 12);
}

TEST_F(SecondFunctionTest, SingleDeviceModeShowsTheSelectedInstrumentsSecondReading) {
    // Instruments 0 to 5; the T8110A at index 5 has a second function.
    for (int i = 0; i < 5; ++i)
        m_sim->addUsb(sim::Model::T8100A);
    m_sim->addUsb(sim::Model::T8110A);
    CT8100A_APDlg& w = Start();
    // Index 5 is the sixth instrument, the T8110A. Indexes 0 to 4 are T8100A instruments.
    Prepare(5, {"CONF:VOLT:DC", "FUNC2 \"FREQ\""});
    ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 5));
    EXPECT_TRUE(SecondRow(0, true));
    EXPECT_EQ(w.GetDlgItemText(ids::kSlotLabel[0]), "DCV");
    EXPECT_EQ(w.GetDlgItemText(ids::kSlotSecondLabel[0]), "FREQ");
    // m_bSecondShown is indexed by instrument, not by slot. Here the flag is at 5, while the row
    // shown is slot 0.
    EXPECT_EQ(w.m_bSecondShown[5], 1);
    EXPECT_EQ(w.m_dlgSetDraw.m_bDual, 1);

    // An instrument without a second display hides the row; the flag of the other stays.
    ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 2));
    EXPECT_TRUE(SecondRow(0, false));
    EXPECT_EQ(w.m_bSecondShown[2], 0);
    EXPECT_EQ(w.m_bSecondShown[5], 1);
    EXPECT_EQ(w.m_dlgSetDraw.m_bDual, 0);
}

TEST_F(SecondFunctionTest, MultiDeviceModeShowsTheRowsOfTheSlotsWithASecondReading) {
    m_sim->addUsb(sim::Model::T8100A);
    m_sim->addUsb(sim::Model::T8110A);
    m_sim->addUsb(sim::Model::T8111A);
    m_sim->addUsb(sim::Model::T8111A);
    CT8100A_APDlg& w = Start();
    Prepare(1, {"CONF:VOLT:AC", "FUNC2 \"FREQ\""});
    Prepare(2, {"CONF:CURR:DC"});
    Prepare(3, {"CONF:VOLT:DC", "FUNC2 \"CURR\""});

    // Instruments 0, 1 and 2 go into slots 0, 1 and 2 in list order. Instrument 3 is left out even
    // though it has a second function.
    ChooseMulti(w, {0, 1, 2});
    EXPECT_EQ(w.m_nDeviceCount, 3);
    EXPECT_TRUE(SecondRow(0, false));
    // Only slot 1 holds an instrument with a second function: the T8110A with ACV and FREQ. The
    // T8111A in slot 2 has a DCI primary and no FUNC2.
    EXPECT_TRUE(SecondRow(1, true));
    EXPECT_TRUE(SecondRow(2, false));
    EXPECT_TRUE(SecondRow(3, false)); // beyond the slots in use
    EXPECT_EQ(w.GetDlgItemText(ids::kSlotLabel[1]), "ACV");
    EXPECT_EQ(w.GetDlgItemText(ids::kSlotLabel[2]), "DCI");
    EXPECT_EQ(w.GetDlgItemText(ids::kSlotSecondLabel[1]), "FREQ");
    EXPECT_EQ(w.m_bSecondShown[0], 0);
    EXPECT_EQ(w.m_bSecondShown[1], 1);
    EXPECT_EQ(w.m_bSecondShown[2], 0);
    // The dual flag is 1 because at least one slot shows a second row.
    EXPECT_EQ(w.m_dlgSetDraw.m_bDual, 1);

    // A selection count beyond four slots, and a slot without an instrument, reach no array: only
    // the slots that hold an instrument are looked at. Reading Settings never leaves such a choice
    // (it refuses a fifth instrument and takes the instruments in list order), so it is written.
    w.m_dlgSetDraw.m_nSelCount = 6;
    w.m_nDeviceMap = {3, 1, 2, 10};
    // Traced through the new map: slot 0 now holds instrument 3 (DCV with CURR, so its row shows
    // with label DCI). Slot 1 still holds instrument 1. Slot 2 holds instrument 2 with no second
    // function. Slot 3 maps to 10, which has no instrument, so its row stays hidden.
    w.UpdateSecondValueDisplay();
    EXPECT_TRUE(SecondRow(0, true));
    EXPECT_TRUE(SecondRow(1, true));
    EXPECT_TRUE(SecondRow(2, false));
    EXPECT_TRUE(SecondRow(3, false));
    EXPECT_EQ(w.GetDlgItemText(ids::kSlotSecondLabel[0]), "DCI");
}

TEST_F(SecondFunctionTest, MultiDeviceModeShowsNoSecondRowForAT8120) {
    m_sim->addUsb(sim::Model::T8120);
    m_sim->addGpib(sim::Model::T8110A, 9);
    CT8100A_APDlg& w = Start();
    Prepare(0, {"CONF:VOLT:DC", "FUNC2 \"VOLT:AC\""});
    Prepare(1, {"CONF:VOLT:DC", "FUNC2 \"VOLT:AC\""});
    ChooseMulti(w, {0, 1});
    // Both instruments were given a second function, yet no row appears, because this is a T8120
    // discovery in multi-device mode.
    EXPECT_TRUE(SecondRow(0, false));
    EXPECT_TRUE(SecondRow(1, false));
    EXPECT_EQ(w.m_dlgSetDraw.m_bDual, 0);
}

TEST_F(SecondFunctionTest, TheDemoBenchSwitchesFunctionsAndShowsSecondReadings) {
    UseBench(sim::Bench::demo());
    CT8100A_APDlg& w = Start();
    // Scans the eight device names and keeps the last one that starts with "T8110A". If none
    // matches, t8110 stays at -1 and the next assertion fails.
    int t8110 = -1;
    for (int n = 0; n < 8; ++n)
        if (w.m_strDevice[n].startsWith("T8110A"))
            t8110 = n;
    ASSERT_GE(t8110, 0);
    ASSERT_TRUE(w.UserSelect(ids::kDeviceList, t8110));
    // The ACV button changes the primary. The function and range texts show ACV with AUTO range.
    ASSERT_TRUE(w.UserClick(ids::kBtnACV));
    EXPECT_EQ(w.GetDlgItemText(ids::kFunctionText), "Function : ACV");
    EXPECT_EQ(w.GetDlgItemText(ids::kRangeText), "Range : AUTO");
    // With an ACV primary, DCV is among the choices, and choosing it shows the second row with the
    // label DCV.
    ASSERT_TRUE(Choose("DCV"));
    EXPECT_EQ(ComboSelection(), "DCV");
    EXPECT_TRUE(SecondRow(0, true));
    EXPECT_EQ(w.GetDlgItemText(ids::kSlotSecondLabel[0]), "DCV");
    EXPECT_EQ(w.m_dlgSetDraw.m_bDual, 1);
}

} // namespace
