// Every text of the measurement window and of Reading Settings fits its control, in each of the
// three languages, and no control covers another. The window is walked through what a user meets:
// every function button, every second function the combo offers, readings, multi-device reading
// with every pair of functions in every slot, and Reading Settings on both pages with every record.
#include "app/window_ids.h"
#include "core/tables.h"
#include "database/record_database.h"
#include "database/record_files.h"
#include "framework/numbers.h"
#include "tests/app/app_fixture.h"
#include "tests/support/layout_check.h"
#include "tests/support/locale_scope.h"

#include <QDir>
#include <gtest/gtest.h>
#include <string>

namespace {

using sim::Model;
using sim::Quantity;

namespace rs = readingsettings;

constexpr int kDual = 1192; // Reading Settings: the DUAL MEASURE box

// Each parameter pairs the locale the test runs under with the language-file section the window
// must pick for it.
struct Language {
    const char* locale;
    const char* section;
};

// gtest uses this to print the parameter in failure messages as its section name.
void PrintTo(const Language& language, std::ostream* out) {
    *out << language.section;
}

// The function names as the instruments report them, primary functions first.
constexpr Quantity kQuantities[] = {
    Quantity::DcVoltage,    Quantity::DcCurrent,    Quantity::AcVoltage,   Quantity::AcCurrent,
    Quantity::Resistance2W, Quantity::Resistance4W, Quantity::Frequency,   Quantity::Period,
    Quantity::Continuity,   Quantity::Diode,        Quantity::Temperature, Quantity::Thermocouple,
    Quantity::DcRatio,      Quantity::Capacitance,  Quantity::FreqCurrent, Quantity::PeriodCurrent,
};

class WindowFitTest : public AppTest, public ::testing::WithParamInterface<Language> {
protected:
    // The locale is set in the constructor, ahead of any StartWindow in the tests, so the window's
    // start-up sees it.
    WindowFitTest() : m_locale(GetParam().locale) {
        InstallShippedLanguageFile();
        // The record working folder is created in advance, because the record dialogs look for it.
        QDir().mkpath(QString::fromStdString(recorddb::workingFolderFor(m_work.Path().toStdString())));
    }

    // The layout of a dialog as it stands.
    void ExpectClean(const fw::Dialog& d, const std::string& state) {
        // Tests assert on this count to prove their walk checked enough states.
        ++m_checks;
        ExpectCleanLayout(d, std::string(GetParam().section) + ", " + state);
    }

    // Every slot from kFirstSlot to kLastSlot gets a logging record with a date, so the record
    // lists of Reading Settings show a dated entry in each slot.
    void AddRecordsWithDates() {
        const std::string folder = recorddb::workingFolderFor(m_work.Path().toStdString());
        for (int n = recorddb::kFirstSlot; n <= recorddb::kLastSlot; ++n) {
            auto db = recorddb::RecordDatabase::create(recorddb::recordFilePath(folder, n),
                                                       recorddb::RecordLayout::Logging);
            ASSERT_TRUE(db) << db.message();
            ASSERT_TRUE(db->writeDate(recorddb::DateTime{2028, 12, 28, 23, 58, 58}));
            ASSERT_TRUE(db->close());
        }
    }

    // Puts instrument i on primary p with second function s (when the model takes them), as its
    // front panel would.
    void SetFunctions(std::size_t i, Quantity p, Quantity s) {
        auto meter = m_sim->meter(i);
        meter->write(std::string("CONF:") + sim::quantityName(p) + "\n");
        meter->write(std::string("FUNC2 \"") + sim::quantityName(s) + "\"\n");
        // The setup writes are cleared from the transcript, so later checks see only what the
        // window asked.
        meter->clearTranscript();
    }

    LocaleScope m_locale;
    int m_checks = 0;
};

} // namespace

TEST_P(WindowFitTest, EveryFunctionButtonAndSecondFunctionInSingleDeviceMode) {
    // No instrument: the list holds the language's "No Device Connected".
    ExpectClean(StartWindow(), "no instrument");
    for (Model model : {Model::T8110A, Model::T8111A, Model::T8120}) {
        SCOPED_TRACE(sim::modelName(model));
        // Each model gets a fresh empty bench and window, so only that model is discovered.
        RestartWithEmptyBench();
        m_sim->addUsb(model);
        CT8100A_APDlg& w = StartWindow();
        // This confirms that the locale chose the section whose texts are being measured.
        ASSERT_EQ(g_language, GetParam().section);
        ExpectClean(w, "start");
        int choices = 0;
        for (int button : ids::kFunctionButtons) {
            const std::string name = w.GetDlgItemText(button).toStdString();
            // A button that the model does not offer refuses the click and is skipped.
            if (!w.UserClick(button))
                continue;
            ExpectClean(w, name);
            const int count = w.ItemCount(ids::kSecondFunctionCombo);
            // The walk stops early once the combo is disabled for the function, even if it still
            // lists items.
            for (int i = 0; i < count && w.IsItemEnabled(ids::kSecondFunctionCombo); ++i) {
                const std::string second = w.GetItemString(ids::kSecondFunctionCombo, i).toStdString();
                ASSERT_TRUE(w.UserSelect(ids::kSecondFunctionCombo, i));
                ++choices;
                ExpectClean(w, name + " with " + second);
            }
        }
        // The second-function label shows each name a model offers.
        EXPECT_GT(choices, 20);
    }
    // This total counts every ExpectClean across the three models, including the no-instrument
    // one.
    EXPECT_GT(m_checks, 60);
}

TEST_P(WindowFitTest, TheWidestReadingsAndTheRowsOfFourInstruments) {
    // Slot 1 holds a T8111A and the other three hold a T8110A.
    for (int i = 0; i < 4; ++i)
        m_sim->addUsb(i == 1 ? Model::T8111A : Model::T8110A);
    CT8100A_APDlg& w = StartWindow();
    ASSERT_EQ(g_language, GetParam().section);

    // Readings of nine whole digits, negative readings and overloads.
    SetFunctions(0, Quantity::Resistance2W, Quantity::Thermocouple);
    // At 1.19e8 ohm, the 2W reading shows nine whole digits: 119,000,000.
    m_sim->meter(0)->setSignal(Quantity::Resistance2W, 1.19e8);
    // The device is selected again so the window reads the functions just set. One timer tick then
    // brings the reading into slot 0.
    ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 0));
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    w.FireTimer(ids::kReadingTimer);
    ASSERT_GE(fw::AtoF(w.GetDlgItemText(ids::kSlotValue[0])), 1e8);
    ExpectClean(w, "2W reading of 119 MOhm");
    // The reading is stopped before the functions change, and started again after the reselect.
    ASSERT_TRUE(w.UserCommand(ids::kCmdStop));
    SetFunctions(0, Quantity::DcVoltage, Quantity::AcCurrent);
    m_sim->meter(0)->setSignal(Quantity::DcVoltage, -999.99);
    ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 0));
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    w.FireTimer(ids::kReadingTimer);
    ASSERT_LE(fw::AtoF(w.GetDlgItemText(ids::kSlotValue[0])), -999.0);
    ExpectClean(w, "DCV reading of -999.99 V");
    ASSERT_TRUE(w.UserCommand(ids::kCmdStop));

    // Four instruments side by side, through Reading Settings.
    bool ran = false;
    // The handler runs when Reading Settings opens: multi-device mode, all four instruments,
    // Select, then OK. The flag proves it ran.
    m_modal.Push([&](fw::Dialog& d) {
        ASSERT_TRUE(d.UserClick(rs::kMulti));
        ASSERT_TRUE(d.UserSelectMany(rs::kDeviceList, {0, 1, 2, 3}));
        ASSERT_TRUE(d.UserClick(rs::kSelect));
        ASSERT_TRUE(d.UserClick(fw::IdOk));
        ran = true;
    });
    ASSERT_TRUE(w.UserCommand(ids::kCmdReadingSettings));
    ASSERT_TRUE(ran);
    ASSERT_EQ(w.m_bMultiDevice, 1);

    // Every pair of functions the instruments take, in every slot at once.
    int shownSeconds = 0;
    for (Quantity p : kQuantities) {
        for (Quantity s : kQuantities) {
            // Pairs are filtered by what instrument 0 takes, and each pair that passes is set on
            // all four instruments.
            if (!m_sim->meter(0)->supportsPrimary(p) || !m_sim->meter(0)->allowsSecond(p, s))
                continue;
            for (std::size_t i = 0; i < 4; ++i)
                SetFunctions(i, p, s);
            // Selecting instrument 0 again makes the window reread the functions of every slot.
            ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 0));
            for (int k = 0; k < 4; ++k)
                shownSeconds += w.IsItemVisible(ids::kSlotSecondLabel[k]) ? 1 : 0;
            ExpectClean(w, std::string("four slots on ") + sim::quantityName(p) + " and " +
                               sim::quantityName(s));
        }
    }
    // The count is summed over every slot and every pair, so at least 100 second-function labels
    // must have been shown.
    EXPECT_GT(shownSeconds, 100);
    // Every marker shown at once, all at the zero line.
    for (int id : ids::kSeriesMarker)
        w.ShowItem(id, true);
    ExpectClean(w, "every zero marker");
}

TEST_P(WindowFitTest, ReadingSettingsOnBothPagesWithEveryRecord) {
    // The records exist before the window starts, so both record combos list every slot.
    AddRecordsWithDates();
    for (int i = 0; i < 4; ++i)
        m_sim->addUsb(Model::T8110A);
    // With a second function on instrument 0, the window turns DUAL MEASURE on, as the next
    // assertion checks.
    SetFunctions(0, Quantity::DcVoltage, Quantity::AcVoltage); // second readings: DUAL MEASURE
    CT8100A_APDlg& w = StartWindow();
    ASSERT_EQ(g_language, GetParam().section);
    ASSERT_EQ(w.m_dlgSetDraw.m_bDual, 1);

    int pages = 0;
    m_modal.Push([&](fw::Dialog& d) {
        ASSERT_EQ(d.IsDlgButtonChecked(kDual), 1);
        ExpectClean(d, "single page");
        // Save is clicked before the single page's record combo is walked, one entry at a time.
        ASSERT_TRUE(d.UserClick(rs::kSaveSingle));
        for (int i = 0; i < d.ItemCount(rs::kRecordSingle); ++i) {
            ASSERT_TRUE(d.UserSelect(rs::kRecordSingle, i));
            ExpectClean(d, "single page, " + d.GetDlgItemText(rs::kRecordSingle).toStdString());
        }
        ASSERT_TRUE(d.UserClick(rs::kMulti));
        ExpectClean(d, "multi page before Select");
        ASSERT_TRUE(d.UserSelectMany(rs::kDeviceList, {0, 1, 2, 3}));
        ASSERT_TRUE(d.UserClick(rs::kSelect));
        for (int slot = 0; slot < 4; ++slot) {
            // Save is clicked only when it is not already checked on the slot's page.
            if (d.IsDlgButtonChecked(rs::kSaveMulti) == 0) {
                ASSERT_TRUE(d.UserClick(rs::kSaveMulti));
            }
            ASSERT_TRUE(d.UserSelect(rs::kRecordMulti, slot));
            ExpectClean(d, "multi page, slot " + std::to_string(slot));
            ++pages;
            // Next moves to the following slot; the last slot has none to move to.
            if (slot < 3) {
                ASSERT_TRUE(d.UserClick(rs::kNext));
            }
        }
        // The records beyond the four slots are set with SetItemCurSel directly, not through a
        // user selection.
        for (int i = 4; i < d.ItemCount(rs::kRecordMulti); ++i) {
            d.SetItemCurSel(rs::kRecordMulti, i);
            ExpectClean(d, "multi page, " + d.GetDlgItemText(rs::kRecordMulti).toStdString());
        }
    });
    ASSERT_TRUE(w.UserCommand(ids::kCmdReadingSettings));
    EXPECT_EQ(pages, 4);
    EXPECT_GT(m_checks, 15);
}

// The suite runs once per language. Test names come from the index, because the sections contain
// characters that are not allowed in a test name.
INSTANTIATE_TEST_SUITE_P(Languages, WindowFitTest,
                         ::testing::Values(Language{"en_US.UTF-8", "English(U.S)"},
                                           Language{"zh_TW.UTF-8", "Chinese(Traditional)"},
                                           Language{"zh_CN.UTF-8", "Chinese(Simplify)"}),
                         [](const ::testing::TestParamInfo<Language>& info) {
                             return std::string(info.index == 0   ? "English"
                                                : info.index == 1 ? "ChineseTraditional"
                                                                  : "ChineseSimplified");
                         });

using WindowFrameTest = AppTest;

// The window has minimise and close boxes and a title bar, but no maximise box, and it is a
// top-level Qt::Window.
TEST_F(WindowFrameTest, TheWindowHasATitleBarWithCloseAndMinimiseBoxes) {
    CT8100A_APDlg& w = StartWindow();
    const Qt::WindowFlags flags = w.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(w.windowType(), Qt::Window);
}
