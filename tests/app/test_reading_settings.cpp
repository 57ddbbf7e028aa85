// The Reading Settings dialog, driven as a user drives it, and the window's exchange with it.
#include <gtest/gtest.h>

#include "app/reading_settings_dlg.h"
#include "app/window_ids.h"
#include "core/instrument_naming.h"
#include "core/language.h"
#include "core/tables.h"
#include "database/record_database.h"
#include "database/record_files.h"
#include "framework/canvas.h"
#include "framework/platform.h"
#include "instruments/bench.h"
#include "tests/app/app_fixture.h"
#include "tests/support/layout_check.h"
#include "visa/sim_control.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <memory>

namespace {

constexpr int kSaveSingle = 1027, kSaveMulti = 1028, kPrev = 1029, kNext = 1030, kColorSingle = 1039;
constexpr int kRecordSingle = 1053, kRecordMulti = 1054, kDeviceList = 1157, kSelect = 1204;
constexpr int kColor2ndSingle = 1159, kColor2ndMulti = 1160, kSwatchSingle = 1038;

const QString kPlaceholder = "Please select a record.";
const QString kTaken = "The record has been selected, please select a different record.";

class ReadingSettingsTest : public AppTest {
protected:
    // The record folder below the current folder (the current folder itself when its path happens
    // to hold "DB").
    ReadingSettingsTest()
        : m_db(QString::fromStdString(recorddb::workingFolderFor(m_work.Path().toStdString()))) {
        QDir().mkpath(m_db);
    }

    // Attaches the instruments to a simulated bench and gives the dialog their sessions, names
    // and resource strings, as discovery does.
    void Attach(CSetDrawDlg& dlg, const std::vector<sim::Model>& models) {
        m_bench = std::make_shared<sim::Bench>();
        for (sim::Model m : models)
            m_bench->addUsb(m);
        UseBench(m_bench);
        ViSession rm = VI_NULL;
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        dlg.m_nDeviceCount = static_cast<int>(models.size());
        for (std::size_t i = 0; i < models.size(); ++i) {
            const std::string resource = m_bench->attachments()[i].resourceName();
            ViSession vi = VI_NULL;
            ASSERT_EQ(viOpen(rm, resource.c_str(), VI_NO_LOCK, 0, &vi), VI_SUCCESS);
            dlg.m_vi[i] = vi;
            dlg.m_strResource[i] = QString::fromStdString(resource);
            dlg.m_strDevice[i] = Name(i);
        }
    }
    QString Name(std::size_t i) const {
        return DescribeInstrument(QString::fromStdString(m_bench->meter(i)->identification()),
                                  QString::fromStdString(m_bench->attachments()[i].resourceName()));
    }
    int IdnQueries(std::size_t i) const {
        int n = 0;
        for (const std::string& w : m_bench->meter(i)->writes())
            n += w == "*IDN?\n";
        return n;
    }
    static QColor SwatchColour(CSetDrawDlg& dlg, int id) {
        fw::Canvas* c = dlg.CanvasItem(id);
        return c ? QColor(c->Surface().pixel(c->width() / 2, c->height() / 2)) : QColor();
    }
    std::string DbPath(const QString& name) const { return (m_db + "/" + name).toStdString(); }

    QString m_db;
    std::shared_ptr<sim::Bench> m_bench;
};

} // namespace

TEST_F(ReadingSettingsTest, SelectTakesTwoToFourInstrumentsAndARefusalKeepsTheLastSelection) {
    struct Case {
        int selected;
        const char* message; // nullptr: accepted
    } cases[] = {{0, "At least 2 Devices."},
                 {1, "At least 2 Devices."},
                 {2, nullptr},
                 {4, nullptr},
                 {5, "MAX. 4 Devices."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        CSetDrawDlg dlg;
        Attach(dlg, {sim::Model::T8110A, sim::Model::T8100A, sim::Model::T8111A, sim::Model::T8110A,
                     sim::Model::T8100A});
        dlg.m_nMode = 1;
        dlg.Create();
        EXPECT_FALSE(dlg.IsItemEnabled(fw::IdOk)); // the multi page waits for a Select
        std::vector<int> items;
        for (int i = 0; i < c.selected; ++i)
            items.push_back(i);
        ASSERT_TRUE(dlg.UserSelectMany(kDeviceList, items));
        m_ui.Clear();
        ASSERT_TRUE(dlg.UserClick(kSelect));
        if (c.message) {
            ASSERT_EQ(m_ui.messages.size(), 1u);
            EXPECT_EQ(m_ui.Last().text, c.message);
            EXPECT_EQ(m_ui.Last().caption, fw::ApplicationName());
            EXPECT_EQ(m_ui.Last().buttons, fw::MsgButtons::Ok);
            EXPECT_FALSE(dlg.IsItemEnabled(fw::IdOk));
            EXPECT_FALSE(dlg.IsItemEnabled(kNext));
            EXPECT_FALSE(dlg.IsItemEnabled(kSaveMulti));
            // Nothing was selected before, so nothing is selected now: no count to index with.
            EXPECT_EQ(dlg.m_nSelCount, 0);
            EXPECT_EQ(dlg.m_nMultiCount, 0);
        } else {
            EXPECT_TRUE(m_ui.messages.empty());
            EXPECT_TRUE(dlg.IsItemEnabled(fw::IdOk));
            EXPECT_FALSE(dlg.IsItemEnabled(kPrev));
            EXPECT_TRUE(dlg.IsItemEnabled(kNext));
            EXPECT_EQ(dlg.m_nSelCount, c.selected);
            for (int k = 0; k < c.selected; ++k) {
                EXPECT_EQ(dlg.m_nSelIndex[k], k);
                EXPECT_EQ(dlg.m_viSelected[k], dlg.m_vi[k]);
                EXPECT_EQ(dlg.m_strSelResource[k], dlg.m_strResource[k]);
            }
            // Slot 0 is named from its own identification.
            EXPECT_EQ(IdnQueries(0), 1);
            EXPECT_EQ(dlg.GetDlgItemText(1033), Name(0));
        }
        // Esc ends the dialog without the checks of OK, keeping what was stored.
        dlg.UserEscape();
        EXPECT_EQ(dlg.Result(), fw::IdCancel);
        EXPECT_EQ(dlg.m_nSelCount, c.message ? 0 : c.selected);
        visa::resetForTests();
    }
}

TEST_F(ReadingSettingsTest, ARefusedSelectLeavesTheAcceptedSelectionInPlace) {
    CSetDrawDlg dlg;
    Attach(dlg, {sim::Model::T8110A, sim::Model::T8100A, sim::Model::T8111A, sim::Model::T8110A,
                 sim::Model::T8100A});
    dlg.m_nMode = 1;
    dlg.Create();
    dlg.UserSelectMany(kDeviceList, {1, 2, 4});
    dlg.UserClick(kSelect);
    ASSERT_EQ(dlg.m_nSelCount, 3);
    dlg.UserSelectMany(kDeviceList, {0, 1, 2, 3, 4});
    dlg.UserClick(kSelect);
    EXPECT_EQ(m_ui.Last().text, "MAX. 4 Devices.");
    EXPECT_EQ(dlg.m_nSelCount, 3);
    EXPECT_EQ(dlg.m_nMultiCount, 3);
    EXPECT_EQ(dlg.m_nSelIndex[0], 1);
    EXPECT_EQ(dlg.m_nSelIndex[1], 2);
    EXPECT_EQ(dlg.m_nSelIndex[2], 4);
    EXPECT_FALSE(dlg.IsItemEnabled(fw::IdOk));
    // Enter does not pass the disabled OK button.
    dlg.UserEnter();
    EXPECT_TRUE(dlg.IsRunning());
    dlg.UserEscape();
}

TEST_F(ReadingSettingsTest, PagingShowsEachSlotWithItsNameColoursAndSecondColourControls) {
    CSetDrawDlg dlg;
    Attach(dlg, {sim::Model::T8110A, sim::Model::T8100A, sim::Model::T8111A});
    const QColor colours[9] = {Qt::red,     Qt::green,  Qt::blue, Qt::black, Qt::cyan,
                               Qt::magenta, Qt::yellow, Qt::gray, Qt::white};
    for (int i = 0; i < 9; ++i)
        dlg.m_crColor[i] = colours[i];
    dlg.m_nMode = 1;
    dlg.Create();
    dlg.UserSelectMany(kDeviceList, {0, 1, 2});
    dlg.UserClick(kSelect);
    // Without DUAL MEASURE, the second colour shows for the models with a second reading.
    const bool secondColour[3] = {true, false, true};
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(dlg.m_nCurDevice, slot);
        EXPECT_EQ(dlg.GetDlgItemText(1033), Name(slot));
        EXPECT_EQ(SwatchColour(dlg, 1035), colours[slot]);
        EXPECT_EQ(SwatchColour(dlg, 1042), colours[4 + slot]);
        EXPECT_EQ(dlg.IsItemVisible(kColor2ndMulti), secondColour[slot]);
        EXPECT_EQ(dlg.IsItemEnabled(kPrev), slot > 0);
        EXPECT_EQ(dlg.IsItemEnabled(kNext), slot < 2);
        if (slot < 2) {
            ASSERT_TRUE(dlg.UserClick(kNext));
        }
    }
    EXPECT_FALSE(dlg.UserClick(kNext));
    ASSERT_TRUE(dlg.UserClick(kPrev));
    EXPECT_EQ(dlg.m_nCurDevice, 1);
    EXPECT_TRUE(m_ui.messages.empty());
    dlg.UserEscape();
}

TEST_F(ReadingSettingsTest, ARecordOfAnotherLoggingSlotIsRefusedUntilAnotherIsChosen) {
    CSetDrawDlg dlg;
    Attach(dlg, {sim::Model::T8110A, sim::Model::T8100A});
    dlg.m_bSave[0] = 1;
    dlg.m_nRecord[0] = 2;
    dlg.m_nMode = 1;
    dlg.Create();
    dlg.UserSelectMany(kDeviceList, {0, 1});
    dlg.UserClick(kSelect);
    // Slot 0 shows its record; paging on checks it.
    EXPECT_EQ(dlg.IsDlgButtonChecked(kSaveMulti), 1);
    EXPECT_EQ(dlg.GetItemCurSel(kRecordMulti), 1);
    ASSERT_TRUE(dlg.UserClick(kNext));
    EXPECT_EQ(dlg.GetDlgItemText(kRecordMulti), kPlaceholder);
    EXPECT_FALSE(dlg.IsItemEnabled(kRecordMulti));

    ASSERT_TRUE(dlg.UserClick(kSaveMulti));
    EXPECT_EQ(dlg.m_bSave[1], 1);
    m_ui.Clear();
    // A logging slot without a record neither pages nor ends the dialog.
    dlg.UserClick(kPrev);
    dlg.UserClick(fw::IdOk);
    EXPECT_EQ(m_ui.Texts(), QStringList({kPlaceholder, kPlaceholder}));
    EXPECT_TRUE(dlg.IsRunning());

    // Record 2 belongs to slot 0: the choice, paging and OK are refused with the same message.
    m_ui.Clear();
    dlg.UserSelect(kRecordMulti, 1);
    EXPECT_EQ(dlg.m_nRecord[1], 0);
    dlg.UserClick(kPrev);
    dlg.UserClick(fw::IdOk);
    EXPECT_EQ(m_ui.Texts(), QStringList({kTaken, kTaken, kTaken}));
    EXPECT_EQ(m_ui.Last().caption, "");
    EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Exclamation);
    EXPECT_EQ(dlg.m_nCurDevice, 1);
    EXPECT_TRUE(dlg.IsRunning());

    m_ui.Clear();
    dlg.UserSelect(kRecordMulti, 2);
    EXPECT_EQ(dlg.m_nRecord[1], 3);
    dlg.UserClick(fw::IdOk);
    EXPECT_TRUE(m_ui.messages.empty());
    EXPECT_EQ(dlg.Result(), fw::IdOk);
    EXPECT_EQ(dlg.m_bSave[1], 1);
    EXPECT_EQ(dlg.m_nRecord[1], 3);
    EXPECT_EQ(dlg.m_nRecord[0], 2);
}

TEST_F(ReadingSettingsTest, TheSinglePageNeedsAChosenRecordWhenItSaves) {
    CSetDrawDlg dlg;
    Attach(dlg, {sim::Model::T8110A, sim::Model::T8100A});
    dlg.m_nMode = 0;
    dlg.Create();
    EXPECT_FALSE(dlg.IsItemEnabled(kRecordSingle));
    ASSERT_TRUE(dlg.UserClick(kSaveSingle));
    EXPECT_TRUE(dlg.IsItemEnabled(kRecordSingle));
    dlg.UserClick(fw::IdOk);
    // Typed text names no record either.
    ASSERT_TRUE(dlg.UserType(kRecordSingle, "Record 5"));
    dlg.UserClick(fw::IdOk);
    EXPECT_EQ(m_ui.Texts(), QStringList({kPlaceholder, kPlaceholder}));
    EXPECT_TRUE(dlg.IsRunning());
    ASSERT_TRUE(dlg.UserSelect(kRecordSingle, 4));
    dlg.UserClick(fw::IdOk);
    EXPECT_EQ(dlg.Result(), fw::IdOk);
    EXPECT_EQ(dlg.m_bSave[0], 1);
    EXPECT_EQ(dlg.m_nRecord[0], 5);
    EXPECT_EQ(dlg.m_nMode, 0);
}

TEST_F(ReadingSettingsTest, TheRecordListsNameEveryRecordWithItsDate) {
    // Record 4: a file of ours with a date; record 2: both files, the DBfile record is listed;
    // record 1: a Jet file with a date; record 3: a Jet file without a date row; record 10.
    auto make = [&](const QString& name, std::optional<recorddb::DateTime> date) {
        auto db = recorddb::RecordDatabase::create(DbPath(name), recorddb::RecordLayout::Logging);
        ASSERT_TRUE(db) << db.message();
        if (date) {
            ASSERT_TRUE(db->writeDate(*date));
        }
        ASSERT_TRUE(db->close());
    };
    make("Record 4.mdb", recorddb::DateTime{2015, 3, 27, 14, 5, 9});
    make("Record 2.mdb", recorddb::DateTime{2020, 1, 1, 0, 0, 0});
    make("Record 10.mdb", recorddb::DateTime{2024, 5, 17, 14, 3, 59});
    for (const char* jet : {"Record 1.mdb", "Record 3.mdb", "DBfile_DB2.mdb"})
        ASSERT_TRUE(QFile::copy(QString(FERRODESK_FIXTURES_DIR "/jet/") + jet, m_db + "/" + jet));

    CSetDrawDlg dlg;
    Attach(dlg, {sim::Model::T8110A});
    dlg.Create();
    const QStringList expected = {
        "Record 1            ( 26 / 03 / 05 -- 09 : 05 : 03 )",
        "Record 2            ( 25 / 11 / 30 -- 23 : 59 : 59 )",
        "Record 3",
        "Record 4            ( 15 / 03 / 27 -- 14 : 05 : 09 )",
        "Record 5",
        "Record 6",
        "Record 7",
        "Record 8",
        "Record 9",
        "Record 10            ( 24 / 05 / 17 -- 14 : 03 : 59 )",
    };
    for (int id : {kRecordSingle, kRecordMulti}) {
        QStringList items;
        for (int i = 0; i < dlg.ItemCount(id); ++i)
            items << dlg.GetItemString(id, i);
        EXPECT_EQ(items, expected) << id;
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(dlg.m_nItemRecord[i], i + 1);
    EXPECT_TRUE(m_ui.messages.empty());
    dlg.UserEscape();
}

namespace {

// A folder of the test's own whose path holds no "DB", also where the system's temporary folder
// does, so that its record folder is the "DB" folder below it.
std::unique_ptr<QTemporaryDir> FolderWithoutDb() {
    for (const QString& parent : {QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")}) {
        for (int i = 0; i < 100; ++i) {
            auto dir = std::make_unique<QTemporaryDir>(parent + "/ferrodesk-test-XXXXXX");
            if (!dir->isValid())
                break;
            if (!QDir(dir->path()).canonicalPath().contains("DB"))
                return dir;
        }
    }
    return nullptr;
}

} // namespace

// The message names the folder that was looked for, in the language of the window.
TEST_F(ReadingSettingsTest, WithoutTheRecordFolderNoRecordCanBeChosen) {
    const auto work = FolderWithoutDb();
    ASSERT_TRUE(work);
    CurrentFolder cwd(work->path());
    ASSERT_FALSE(QDir(work->path()).exists("DB"));
    const QString folder = QDir(work->path()).canonicalPath() + "/DB";
    InstallShippedLanguageFile();
    const std::pair<QString, QString> languages[] = {
        {kLanguageEnglish, "The folder looked for, which the program does not create:"},
        {kLanguageTraditional, "程式尋找的資料夾（程式不會建立它）："},
        {kLanguageSimplified, "程序查找的文件夹（程序不会创建它）："},
    };
    for (const auto& [language, lookedFor] : languages) {
        SCOPED_TRACE(language.toStdString());
        g_language = language;
        m_ui.Clear();
        CSetDrawDlg dlg;
        Attach(dlg, {sim::Model::T8110A, sim::Model::T8100A});
        dlg.m_nMode = 0;
        dlg.Create();
        ASSERT_EQ(m_ui.messages.size(), 1u);
        EXPECT_EQ(m_ui.Last().text, "Database working folder not found.\n" + lookedFor + "\n" + folder);
        EXPECT_EQ(m_ui.Last().caption, "Database check");
        EXPECT_EQ(dlg.ItemCount(kRecordSingle), 0);
        EXPECT_EQ(dlg.ItemCount(kRecordMulti), 0);
        EXPECT_FALSE(dlg.IsItemEnabled(kSaveSingle));
        dlg.UserEscape();
    }
    g_language.clear();
}

TEST_F(ReadingSettingsTest, TheInstrumentCountDecidesTheModesOnOffer) {
    {
        CSetDrawDlg dlg; // no instrument
        dlg.m_nMode = 0;
        dlg.Create();
        EXPECT_FALSE(dlg.IsItemEnabled(1025));
        EXPECT_FALSE(dlg.IsItemEnabled(1026));
        EXPECT_FALSE(dlg.IsItemEnabled(kSaveSingle));
        dlg.UserEscape();
    }
    // One instrument: single-device mode, also when the window read several before, and also
    // with second readings on.
    CSetDrawDlg dlg;
    Attach(dlg, {sim::Model::T8110A});
    dlg.m_nMode = 1;
    dlg.m_bDual = 1;
    dlg.Create();
    EXPECT_EQ(dlg.m_nMode, 0);
    EXPECT_EQ(dlg.IsDlgButtonChecked(1025), 1);
    EXPECT_FALSE(dlg.IsItemEnabled(1026));
    EXPECT_TRUE(dlg.IsItemEnabled(fw::IdOk));
    EXPECT_FALSE(dlg.IsItemVisible(kDeviceList));
    EXPECT_TRUE(dlg.IsItemVisible(kColor2ndSingle));
    EXPECT_FALSE(dlg.IsItemVisible(kColor2ndMulti));
    // Without a Select, slot 0 has no instrument: nothing is asked.
    EXPECT_EQ(IdnQueries(0), 0);
    dlg.UserClick(fw::IdOk);
    EXPECT_EQ(dlg.Result(), fw::IdOk);
    EXPECT_EQ(dlg.m_nMode, 0);
}

TEST_F(ReadingSettingsTest, AColourChosenBeforeEscIsKept) {
    CSetDrawDlg dlg;
    Attach(dlg, {sim::Model::T8110A, sim::Model::T8100A});
    dlg.m_crColor[0] = Qt::blue;
    dlg.m_nMode = 0;
    dlg.Create();
    EXPECT_EQ(SwatchColour(dlg, kSwatchSingle), QColor(Qt::blue));
    // A cancelled chooser changes nothing.
    m_ui.colors = {std::nullopt, QColor(10, 20, 30)};
    dlg.UserClick(kColorSingle);
    EXPECT_EQ(dlg.m_crColor[0], QColor(Qt::blue));
    dlg.UserClick(kColorSingle);
    EXPECT_EQ(dlg.m_crColor[0], QColor(10, 20, 30));
    EXPECT_EQ(SwatchColour(dlg, kSwatchSingle), QColor(10, 20, 30));
    // The chooser never starts from the stored colour.
    ASSERT_EQ(m_ui.colorRequests.size(), 2u);
    EXPECT_FALSE(m_ui.colorRequests[1].isValid());
    dlg.UserEscape();
    EXPECT_EQ(dlg.m_crColor[0], QColor(10, 20, 30));
}

// The window's side: what it takes from the dialog is the same whether the dialog ended with OK or
// with Esc: mode, colours and pens, the instruments and their rows of reading controls.
TEST_F(ReadingSettingsTest, TheWindowTakesTheSameChoicesAfterOkAndAfterEsc) {
    m_sim->addUsb(sim::Model::T8110A);
    m_sim->addUsb(sim::Model::T8100A);
    m_sim->addGpib(sim::Model::T8111A, 22);
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Esc");
        CT8100A_APDlg& w = StartWindow();
        m_ui.colors = {QColor(10, 20, 30)};
        m_modal.Push([ok](fw::Dialog& d) {
            ASSERT_TRUE(d.UserClick(1026));
            ASSERT_TRUE(d.UserSelectMany(kDeviceList, {0, 2}));
            ASSERT_TRUE(d.UserClick(kSelect));
            ASSERT_TRUE(d.UserClick(1036)); // the colour of slot 0
            if (ok)
                d.UserClick(fw::IdOk);
            else
                d.UserEscape();
        });
        ASSERT_TRUE(w.UserCommand(ids::kCmdReadingSettings));
        EXPECT_EQ(w.m_dlgSetDraw.Result(), ok ? fw::IdOk : fw::IdCancel);
        EXPECT_EQ(w.m_bMultiDevice, 1);
        EXPECT_EQ(w.m_crColor[0], QColor(10, 20, 30));
        EXPECT_EQ(w.m_pen[0].color(), QColor(10, 20, 30));
        EXPECT_EQ(w.m_nDevice, 2);
        EXPECT_EQ(w.m_nDeviceMap[0], 0);
        EXPECT_EQ(w.m_nDeviceMap[1], 2);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(w.IsItemVisible(ids::kSlotName[k]), k < 2) << k;
            EXPECT_EQ(w.IsItemVisible(ids::kSlotValue[k]), k < 2) << k;
        }
        EXPECT_EQ(w.GetDlgItemText(ids::kSlotName[0]), w.m_strDevice[0]);
        EXPECT_EQ(w.GetDlgItemText(ids::kSlotName[1]), w.m_strDevice[2]);
        EXPECT_TRUE(w.IsItemVisible(1060)); // the zero marker of slot 1
        m_window->DestroyWindow();
        m_window.reset();
    }
}

// A Select refused for too few or too many instruments and then Esc: the window never takes more
// than four reading slots, nor a count that no accepted Select gave.
TEST_F(ReadingSettingsTest, AfterARefusedSelectTheWindowReadsNoInstrumentsSideBySide) {
    for (int i = 0; i < 5; ++i)
        m_sim->addUsb(i % 2 ? sim::Model::T8100A : sim::Model::T8110A);
    for (int selected : {1, 5}) {
        SCOPED_TRACE(selected);
        CT8100A_APDlg& w = StartWindow();
        m_ui.Clear();
        m_modal.Push([selected](fw::Dialog& d) {
            ASSERT_TRUE(d.UserClick(1026));
            std::vector<int> items;
            for (int i = 0; i < selected; ++i)
                items.push_back(i);
            ASSERT_TRUE(d.UserSelectMany(kDeviceList, items));
            ASSERT_TRUE(d.UserClick(kSelect));
            d.UserEscape();
        });
        ASSERT_TRUE(w.UserCommand(ids::kCmdReadingSettings));
        EXPECT_EQ(m_ui.Texts(), QStringList({selected == 1 ? "At least 2 Devices." : "MAX. 4 Devices."}));
        EXPECT_EQ(w.m_bMultiDevice, 1);
        EXPECT_EQ(w.m_nDevice, 0);
        EXPECT_EQ(w.m_dlgSetDraw.m_nSelCount, 0);
        for (int k = 1; k < 4; ++k)
            EXPECT_FALSE(w.IsItemVisible(ids::kSlotName[k])) << k;
        m_window->DestroyWindow();
        m_window.reset();
    }
}

TEST_F(ReadingSettingsTest, TheDialogTakesItsTextsFromTheLanguageInForce) {
    InstallShippedLanguageFile();
    g_language = kLanguageTraditional;
    CSetDrawDlg dlg;
    Attach(dlg, {sim::Model::T8110A, sim::Model::T8100A});
    dlg.m_bSave[0] = 1; // record 0: the list shows the placeholder
    dlg.m_nMode = 0;
    dlg.Create();
    EXPECT_EQ(dlg.GetWindowText(), QString::fromUtf8("讀值設定"));
    EXPECT_EQ(dlg.GetDlgItemText(1025), QString::fromUtf8("單一儀器"));
    EXPECT_EQ(dlg.GetDlgItemText(kSaveSingle), QString::fromUtf8("儲存"));
    EXPECT_EQ(dlg.GetDlgItemText(kColor2ndSingle), QString::fromUtf8("2ND 變更顏色"));
    EXPECT_EQ(dlg.GetDlgItemText(kRecordSingle), QString::fromUtf8("請選擇一筆記錄。"));
    dlg.UserClick(fw::IdOk);
    EXPECT_EQ(m_ui.Texts(), QStringList({QString::fromUtf8("請選擇一筆記錄。")}));
    dlg.UserEscape();
    g_language.clear();
}

// The record list's text sits in its field, and the Save box's label beside it, in Chinese as they
// do in English, on the single page and on the multi page.
TEST_F(ReadingSettingsTest, TheRecordListAndItsSaveBoxLineUpInEveryLanguageAsInEnglish) {
    InstallShippedLanguageFile();
    const struct {
        QString section;
        QString placeholder;
    } cases[] = {{kLanguageEnglish, kPlaceholder},
                 {kLanguageTraditional, QString::fromUtf8("請選擇一筆記錄。")},
                 {kLanguageSimplified, QString::fromUtf8("请选择一条记录。")}};
    // Per page, in English: the text's centre less the field's, the label's less the text's (in
    // half pixels).
    int english[2][2] = {};
    for (const auto& [section, placeholder] : cases) {
        g_language = section;
        CSetDrawDlg dlg;
        Attach(dlg, {sim::Model::T8110A, sim::Model::T8100A});
        dlg.m_bSave[0] = 1; // record 0: the lists show the placeholder
        dlg.m_nRecord[0] = 0;
        dlg.m_nMode = 0;
        dlg.Create();
        dlg.show();
        const auto expectLinedUp = [&](int page, int box, int list) {
            SCOPED_TRACE(testing::Message() << section.toStdString() << (page == 0 ? ", single" : ", multi"));
            ASSERT_EQ(dlg.GetDlgItemText(list), placeholder);
            const QRect field =
                dlg.Item<QComboBox>(list)->lineEdit()->geometry().translated(dlg.Item<QWidget>(list)->pos());
            const QRect text = TextInk(*dlg.Item<QWidget>(list));
            const QRect label = TextInk(*dlg.Item<QWidget>(box));
            ASSERT_FALSE(text.isEmpty());
            ASSERT_FALSE(label.isEmpty());
            const int textInField = text.top() + text.bottom() - field.top() - field.bottom();
            const int labelBesideText = label.top() + label.bottom() - text.top() - text.bottom();
            if (section == kLanguageEnglish) {
                english[page][0] = textInField;
                english[page][1] = labelBesideText;
            }
            // Within a pixel of where the English ones are.
            EXPECT_LE(std::abs(textInField - english[page][0]), 2)
                << "text rows " << text.top() << ".." << text.bottom() << " in " << field.top() << ".."
                << field.bottom();
            EXPECT_LE(std::abs(labelBesideText - english[page][1]), 2)
                << "label rows " << label.top() << ".." << label.bottom() << ", text rows " << text.top()
                << ".." << text.bottom();
        };
        expectLinedUp(0, kSaveSingle, kRecordSingle);
        ASSERT_TRUE(dlg.UserClick(1026));
        ASSERT_TRUE(dlg.UserSelectMany(kDeviceList, {0, 1}));
        ASSERT_TRUE(dlg.UserClick(kSelect));
        expectLinedUp(1, kSaveMulti, kRecordMulti);
        dlg.UserEscape();
    }
    // In English the text is in the middle of its field and the single page's label on its line.
    EXPECT_LE(std::abs(english[0][0]), 1);
    EXPECT_LE(std::abs(english[1][0]), 1);
    EXPECT_LE(std::abs(english[0][1]), 1);
    g_language.clear();
}

// The opening names slot 0 from its instrument's identification, but only while that instrument
// is one that the present discovery opened.
TEST_F(ReadingSettingsTest, TheOpeningAsksOnlyAnInstrumentOfThePresentDiscovery) {
    CSetDrawDlg dlg;
    Attach(dlg, {sim::Model::T8110A, sim::Model::T8100A});
    dlg.m_nMode = 1;
    dlg.Create();
    dlg.UserSelectMany(kDeviceList, {0, 1});
    dlg.UserClick(kSelect);
    dlg.UserEscape();

    m_bench->meter(0)->clearTranscript();
    dlg.Create();
    EXPECT_EQ(IdnQueries(0), 1);
    EXPECT_EQ(dlg.GetDlgItemText(1033), Name(0));
    dlg.UserEscape();

    // A new discovery closes the sessions and opens new ones.
    ViSession rm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    for (int i = 0; i < 2; ++i) {
        viClose(dlg.m_vi[i]);
        ASSERT_EQ(viOpen(rm, dlg.m_strResource[i].toStdString().c_str(), VI_NO_LOCK, 0, &dlg.m_vi[i]),
                  VI_SUCCESS);
    }
    m_bench->meter(0)->clearTranscript();
    dlg.Create();
    EXPECT_EQ(IdnQueries(0), 0);
    EXPECT_TRUE(dlg.GetDlgItemText(1033).startsWith("Unknow Manufacture"))
        << dlg.GetDlgItemText(1033).toStdString();
    dlg.UserEscape();
}

TEST_F(ReadingSettingsTest, ReadingRowsNameTheirInstrumentsAlsoBesideAT8120) {
    // With a T8120 on the bus every instrument's model text is "T8120"; the rows still show the
    // names of the instrument list.
    m_sim->addUsb(sim::Model::T8110A);
    m_sim->addUsb(sim::Model::T8120);
    CT8100A_APDlg& w = StartWindow();
    ASSERT_EQ(w.m_strModel[0], "T8120");
    bool ran = false;
    m_modal.Push([&](fw::Dialog& d) {
        ASSERT_TRUE(d.UserClick(1026));
        ASSERT_TRUE(d.UserSelectMany(kDeviceList, {0, 1}));
        ASSERT_TRUE(d.UserClick(kSelect));
        d.UserClick(fw::IdOk);
        ran = true;
    });
    ASSERT_TRUE(w.UserCommand(ids::kCmdReadingSettings));
    ASSERT_TRUE(ran);
    EXPECT_TRUE(w.GetDlgItemText(ids::kSlotName[0]).startsWith("T8110A-USBTMC-"));
    EXPECT_TRUE(w.GetDlgItemText(ids::kSlotName[1]).startsWith("T8120-USBTMC-"));
}
