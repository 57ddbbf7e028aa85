// The measurement window's texts: the start-up check for the language file, the language of the
// system locale, and ApplyLanguage's menus, tooltips and labels.
#include "app/window_ids.h"
#include "core/language.h"
#include "core/tables.h"
#include "database/record_files.h"
#include "framework/platform.h"
#include "framework/profile.h"
#include "tests/app/app_fixture.h"
#include "tests/support/locale_scope.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

namespace {

using sim::Model;

// The menu as the user sees it: popup titles and item texts by position ("-" for a separator).
QStringList MenuTexts(const CT8100A_APDlg& w) {
    // Each popup yields one string, its title followed by its items in menu order.
    QStringList out;
    for (int i = 0; i < w.MenuPopupCount(); ++i) {
        QStringList items;
        for (int j = 0; j < w.MenuItemCount(i); ++j)
            items << (w.MenuItemId(i, j) == 0 ? QString("-") : w.MenuItemText(i, j));
        out << w.MenuPopupTitle(i) + ": " + items.join(", ");
    }
    return out;
}

// These are the built-in texts, used whenever no language file supplies a key.
const QStringList kEnglishMenu = {
    "Settings: Device Settings, Reading manager, -, Refresh, -, Exit",
    "Record: View Record, Chart Record",
    "Operation: Multiple Readings, Start Reading, Stop Reading",
    "Tool: Command Control, Setting Scan",
    "About: About",
};

// The five graph labels are joined in this fixed order.
QString Labels(const CT8100A_APDlg& w) {
    QStringList out;
    for (int id : {ids::kLabelYScale, ids::kLabelDataOffset, ids::kLabelReadingSpeed, ids::kLabelXMax,
                   ids::kLabelShiftGraph})
        out << w.GetDlgItemText(id);
    return out.join(" | ");
}

} // namespace

using WindowLanguageTest = AppTest;

// With the language file missing under a Chinese locale, exactly one error box appears.
TEST_F(WindowLanguageTest, WithoutTheLanguageFileTheCheckWarnsOnceAndEverythingIsEnglish) {
    LocaleScope locale("zh_TW.UTF-8");
    CT8100A_APDlg& w = StartWindow();

    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().text,
              "You lost the important file: FERRODESK.ini , Please reinstall.\n the application. "
              "Otherwise, the application can't support other \nlanguages except English.");
    EXPECT_EQ(m_ui.Last().caption, "Error");
    EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
    EXPECT_EQ(m_ui.Last().buttons, fw::MsgButtons::Ok);

    // The locale still decides g_language, even though every text falls back to English.
    EXPECT_EQ(g_language, "Chinese(Traditional)");
    EXPECT_EQ(MenuTexts(w), kEnglishMenu);
    EXPECT_EQ(Labels(w), "Y-Scale | Data Offset | Reading Speed | X-Max | Shift Graph");
    EXPECT_EQ(w.m_szTipStart, "START");
    EXPECT_EQ(w.m_szTipStop, "STOP");
    EXPECT_EQ(w.m_szTipSetDevice, "Set Device");
    EXPECT_EQ(w.GetItemString(ids::kDeviceList, 0), "No Device Connected");
    // Recording the language does not make up a language file, so the next start warns again.
    EXPECT_FALSE(QFile::exists(m_settings.File("FERRODESK.ini")));
}

// The start's copy of the installed language file failed (here: the disk was full): the check says
// so, where to and why, instead of sending the user to reinstall.
TEST_F(WindowLanguageTest, AFailedCopyOfTheInstalledFileIsReportedInsteadOfTheReinstallMessage) {
    // The window is built directly instead of through StartWindow, so that the copy outcome is set
    // before Create runs its check.
    m_window = std::make_unique<CT8100A_APDlg>();
    // The outcome carries the source path, the destination and the reason, and all three appear in
    // the message.
    m_window->m_languageFileCopy = {LanguageFileCopy::Outcome::Failed, "/usr/share/ferrodesk/FERRODESK.ini",
                                    m_settings.File("FERRODESK.ini"), "No space left on device"};
    m_window->Create();

    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().text,
              "The language file /usr/share/ferrodesk/FERRODESK.ini could not be copied to " +
                  m_settings.File("FERRODESK.ini") +
                  ": No space left on device.\nUntil it is there, the application can't "
                  "support other languages except English. It tries the copy again at its "
                  "next start.");
    EXPECT_EQ(m_ui.Last().caption, "Error");
    EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
    EXPECT_EQ(m_ui.Last().buttons, fw::MsgButtons::Ok);
}

TEST_F(WindowLanguageTest, TheSystemLocaleChoosesTheShippedTexts) {
    InstallShippedLanguageFile();
    struct Case {
        const char* locale;
        QString language;
        QStringList menu;
        QString labels;
        QString startTip;
        QString noDevice;
    } cases[] = {
        {"en_US.UTF-8", "English(U.S)", kEnglishMenu,
         "Y-Scale | Data Offset | Reading Speed | X-Max | Shift Graph", "START", "No Device Connected"},
        {"C", "English(U.S)", kEnglishMenu, "Y-Scale | Data Offset | Reading Speed | X-Max | Shift Graph",
         "START", "No Device Connected"},
        {"zh_TW.UTF-8",
         "Chinese(Traditional)",
         {QString::fromUtf8("設定: 儀器設定, 讀值設定, -, 重新搜尋, -, 結束"),
          QString::fromUtf8("記錄: 檢視記錄, 記錄圖表"),
          QString::fromUtf8("操作: 多筆讀值, 開始讀值, 停止讀值"),
          QString::fromUtf8("工具: 命令控制, 掃描設定"), QString::fromUtf8("關於: 關於")},
         QString::fromUtf8("Y 軸刻度 | 資料偏移 | 讀值速度 | X 軸長度 | 圖形平移"),
         QString::fromUtf8("開始"),
         QString::fromUtf8("未連接儀器")},
        {"zh_CN.UTF-8",
         "Chinese(Simplify)",
         {QString::fromUtf8("设置: 仪器设置, 读数设置, -, 重新搜索, -, 退出"),
          QString::fromUtf8("记录: 查看记录, 记录图表"),
          QString::fromUtf8("操作: 多次读数, 开始读数, 停止读数"),
          QString::fromUtf8("工具: 命令控制, 扫描设置"), QString::fromUtf8("关于: 关于")},
         QString::fromUtf8("Y 轴刻度 | 数据偏移 | 读数速度 | X 轴长度 | 图形平移"),
         QString::fromUtf8("开始"),
         QString::fromUtf8("未连接仪器")},
    };
    // The locale is set before StartWindow in each case, and the window is destroyed at the end so
    // the next case starts afresh.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        LocaleScope locale(c.locale);
        CT8100A_APDlg& w = StartWindow();
        EXPECT_TRUE(m_ui.messages.empty());
        EXPECT_EQ(g_language, c.language);
        EXPECT_EQ(MenuTexts(w), c.menu);
        EXPECT_EQ(Labels(w), c.labels);
        EXPECT_EQ(w.m_szTipStart, c.startTip);
        EXPECT_EQ(w.GetItemString(ids::kDeviceList, 0), c.noDevice);
        // The language applied is recorded at every start.
        EXPECT_EQ(fw::GetProfileString(m_settings.File("FERRODESK.ini"), "Information", "LanguageID", "?"),
                  c.language);
        w.DestroyWindow();
    }
}

TEST_F(WindowLanguageTest, ShippedFileTranslatesEveryKeyInBothChineseSections) {
    // The file is read from the source tree, not from the installed copy.
    QFile f(QStringLiteral(FERRODESK_SOURCE_DIR "/lang/FERRODESK.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // QString::fromUtf8 turns invalid byte sequences into U+FFFD, so finding none means the file
    // decoded cleanly.
    ASSERT_FALSE(text.contains(QChar::ReplacementCharacter)); // valid UTF-8

    // Every key the program's windows look up so far.
    const QStringList keys =
        QString("00 01 02 04 06 07 09 10 11 12 20 21 22 23 30 31 40 41 51 52 53 54 55 61 62 63 "
                "85 120 121 122 123 124 125 126 180 181 182 183 184 200 201 1000 1001 1002 "
                "1003 1013 1014 1031 1060 1061")
            .split(' ');
    const QString path = m_settings.File("check.ini");
    // The checks read a copy placed in the settings folder through GetProfileString.
    QFile::copy(f.fileName(), path);
    // Each Chinese text must contain at least one character from the CJK Unified Ideographs block.
    const QRegularExpression han("[\\x{4E00}-\\x{9FFF}]");
    for (const QString& key : keys) {
        QString english = fw::GetProfileString(path, "English(U.S)", key, "");
        EXPECT_FALSE(english.isEmpty()) << key.toStdString();
        for (const char* section : {"Chinese(Traditional)", "Chinese(Simplify)"}) {
            QString chinese = fw::GetProfileString(path, section, key, "");
            EXPECT_TRUE(chinese.contains(han)) << section << " " << key.toStdString();
        }
    }
}

// Keys follow menu positions, separators included: 00 is the title of the first popup, 01 to 05
// are its items, so 03 and 05 fall on separators. Key 40 names the fifth popup, and 51 and 52 name
// the first two labels.
TEST_F(WindowLanguageTest, ApplyLanguageRenamesByPositionFromTheGivenSection) {
    // A partial section, keys for separators ("03", "05") that must never be used, and texts
    // too long for the tooltip buffers.
    WriteLanguageFile("[English(U.S)]\n"
                      "00=Setup\n"
                      "02=Reading Settings\n"
                      "03=WRONG03\n"
                      "04=Search again\n"
                      "05=WRONG05\n"
                      "40=Help\n"
                      "52=Offset\n"
                      "61=Start reading every selected instrument now\n"
                      "62=停止讀值停止讀值停止\n" // ten three-byte characters: 30 bytes
                      "[Other]\n"
                      "01=Instrument\n"
                      "51=Scale\n");
    CT8100A_APDlg& w = StartWindow();
    EXPECT_EQ(MenuTexts(w), (QStringList{"Setup: Device Settings, Reading Settings, -, Search again, -, Exit",
                                         "Record: View Record, Chart Record",
                                         "Operation: Multiple Readings, Start Reading, Stop Reading",
                                         "Tool: Command Control, Setting Scan", "Help: About"}));
    // Separators keep their place and their commands keep their ids.
    EXPECT_EQ(w.MenuItemId(0, 2), 0);
    EXPECT_EQ(w.MenuItemId(0, 3), ids::kCmdRefresh);
    EXPECT_EQ(w.MenuItemId(0, 4), 0);
    EXPECT_EQ(w.MenuItemId(0, 5), ids::kCmdExit);
    EXPECT_EQ(Labels(w), "Y-Scale | Offset | Reading Speed | X-Max | Shift Graph");
    // Tooltips are cut to 29 bytes at a character boundary.
    EXPECT_EQ(w.m_szTipStart, "Start reading every selected ");
    // Nine characters of three bytes each make 27; a tenth would reach 30, over 29.
    EXPECT_EQ(w.m_szTipStop, QString::fromUtf8("停止讀值停止讀值停"));
    // With no key 63, the built-in text stays.
    EXPECT_EQ(w.m_szTipSetDevice, "Set Device");

    // Another section: only what it holds changes, the rest falls back to English.
    w.ApplyLanguage("Other");
    // Other's 01 renames item 0. The popup title falls back to the built-in "Settings", not to
    // "Setup" from the English section.
    EXPECT_EQ(w.MenuItemText(0, 0), "Instrument");
    EXPECT_EQ(w.MenuPopupTitle(0), "Settings");
    // Key 02 is missing in Other, so the item shows the built-in "Reading manager" rather than the
    // English section's text.
    EXPECT_EQ(w.MenuItemText(0, 1), "Reading manager");
    // Other's 51 gives the first label; without 52 the second falls back to "Data Offset".
    EXPECT_EQ(Labels(w), "Scale | Data Offset | Reading Speed | X-Max | Shift Graph");
    EXPECT_EQ(w.m_szTipStart, "START");
    EXPECT_EQ(fw::GetProfileString(m_settings.File("FERRODESK.ini"), "Information", "LanguageID", "?"),
              "Other");
    // The texts themselves are untouched by the record of the language.
    EXPECT_EQ(fw::GetProfileString(m_settings.File("FERRODESK.ini"), "English(U.S)", "04", "?"),
              "Search again");
}

TEST_F(WindowLanguageTest, TheCheckAndTheLookupsConcernDifferentFilesUnderAnotherProgramName) {
    // The scope sets the program name and puts "ferrodesk" back when the test ends, even on a
    // failed assertion.
    struct NameScope {
        explicit NameScope(const char* name) { fw::SetProgramName(name); }
        ~NameScope() { fw::SetProgramName("ferrodesk"); }
    } name("benchpanel");
    InstallShippedLanguageFile(); // FERRODESK.ini: the check passes
    LocaleScope locale("zh_CN.UTF-8");
    CT8100A_APDlg& w = StartWindow();
    EXPECT_TRUE(m_ui.messages.empty());
    EXPECT_EQ(MenuTexts(w), kEnglishMenu); // BENCHPANEL.ini holds no texts
    w.DestroyWindow();

    // The other way round: texts from BENCHPANEL.ini, while FERRODESK.ini is missing.
    QFile::rename(m_settings.File("FERRODESK.ini"), m_settings.File("BENCHPANEL.ini"));
    m_ui.Clear();
    CT8100A_APDlg& again = StartWindow();
    // The check warns because FERRODESK.ini is gone, yet the menus come from BENCHPANEL.ini in
    // Simplified Chinese.
    EXPECT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(again.MenuPopupTitle(0), QString::fromUtf8("设置"));
}

// The window's messages and the labels of its dialogs, each read by its own key from the shipped
// language file, in English and in Traditional Chinese: a key mixed up with another shows the
// other's text.
TEST_F(WindowLanguageTest, MessagesAndLabelsReadTheirOwnKeysOfTheShippedFile) {
    InstallShippedLanguageFile();
    QDir().mkpath(QString::fromStdString(recorddb::workingFolderFor(m_work.Path().toStdString())));
    // The texts of controls of a dialog, joined; 0 stands for the caption.
    auto texts = [](fw::Dialog& d, std::initializer_list<int> controls) {
        QStringList out;
        for (int id : controls)
            out << (id == 0 ? d.GetWindowText() : d.GetDlgItemText(id));
        return out.join(" | ");
    };
    // The messages an action shows, joined.
    auto messages = [this](const std::function<void(CT8100A_APDlg&)>& action) {
        CT8100A_APDlg& w = StartWindow();
        m_ui.Clear();
        action(w);
        return m_ui.Texts().join(" | ");
    };
    // Each row's what names the language-file key whose text the row expects.
    const struct {
        const char* what;
        std::vector<Model> instruments;
        std::function<QString()> shown;
        const char* english;
        const char* traditional;
    } rows[] = {
        {"Start without instruments (1000)",
         {},
         [&] { return messages([](CT8100A_APDlg& w) { ASSERT_TRUE(w.UserCommand(ids::kCmdStart)); }); },
         "No Device Connected",
         "未連接儀器"},
        {"a silent instrument (1001)",
         {Model::T8110A},
         [&] {
             return messages([this](CT8100A_APDlg& w) {
                 // The silence starts from the exchanges made so far, so discovery at start-up has
                 // already found the instrument.
                 m_sim->meter(0)->setFault({sim::FaultKind::Silent, m_sim->meter(0)->exchanges()});
                 ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
             });
         },
         "Check Device Connection",
         "請檢查儀器連線"},
        {"Start with no instrument selected (1002)",
         {Model::T8110A},
         [&] {
             return messages([](CT8100A_APDlg& w) {
                 w.m_nSelIndex = ids::kNoSelection;
                 ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
             });
         },
         "Select Device",
         "請選擇儀器"},
        {"a function button without an instrument (1003)",
         {},
         [&] { return messages([](CT8100A_APDlg& w) { ASSERT_TRUE(w.UserClick(ids::kBtnDCV)); }); },
         "Select Device First",
         "請先選擇儀器"},
        {"logging without a record (1013)",
         {Model::T8110A},
         [&] {
             return messages([this](CT8100A_APDlg& w) {
                 // The start-up and record-choice messages are cleared, so only Start's message
                 // counts.
                 ChooseSingleRecord(w, 0);
                 m_ui.Clear();
                 ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
             });
         },
         "Please select a record.",
         "請選擇一筆記錄。"},
        {"a record of another slot (1014)",
         {Model::T8110A, Model::T8110A},
         [&] {
             return messages([&](CT8100A_APDlg& w) {
                 // Both slots log into record 1: the second choice is refused.
                 ASSERT_TRUE(RunReadingSettings(w, [](fw::Dialog& d) {
                     // Record 1 is chosen for both slots; Escape then leaves the dialog.
                     ChooseMultiRecordsIn(d, {1, 1});
                     d.UserEscape();
                 }));
             });
         },
         "The record has been selected, please select a different record.",
         "此記錄已被選用，請選擇其他記錄。"},
        {"the connection changed (1031)",
         {Model::T8110A},
         [&] {
             return messages([](CT8100A_APDlg& w) {
                 w.m_bNoDevice = 1;
                 w.m_nDevice = 1;
                 ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
             });
         },
         "Connection status has changed.Please select \"Refresh\".",
         "連線狀態已改變，請選擇「重新搜尋」。"},
        {"Reading Settings",
         {Model::T8110A},
         [&] {
             QString shown;
             CT8100A_APDlg& w = StartWindow();
             EXPECT_TRUE(RunReadingSettings(w, [&](fw::Dialog& d) {
                 // The list of ids begins with 0, for the caption.
                 shown = texts(d, {0, fw::IdOk, 1130, 1025, 1026, 1027, 1031, 1032, 1034, 1036, 1037, 1039,
                                   1028, 1159, 1160});
             }));
             return shown;
         },
         "Reading manager | OK | Reading Mode | Single-Device | Multi-Device | Save | Settings | Save | "
         "Color "
         "Print | Change Color | Color Print | Change Color | Save | 2ND Change Color | 2ND Change Color",
         "讀值設定 | 確定 | 讀值模式 | 單一儀器 | 多部儀器 | 儲存 | 設定 | 儲存 | 曲線顏色 | 變更顏色 | "
         "曲線顏色 | 變更顏色 | 儲存 | 2ND 變更顏色 | 2ND 變更顏色"},
        {"the command console",
         {Model::T8110A},
         [&] {
             QString shown;
             CT8100A_APDlg& w = StartWindow();
             m_modal.Push([&](fw::Dialog& d) { shown = texts(d, {0, 1137, 1138, 1094, 1095, 1096, 1150}); });
             EXPECT_TRUE(w.UserCommand(ids::kCmdCommandControl));
             return shown;
         },
         "Command Control | Send String | String Received | Query | Write | Read | Exit",
         "命令控制 | 傳送字串 | 接收字串 | 查詢 | 寫入 | 讀取 | 離開"},
        {"the About box",
         {},
         [&] {
             QString shown;
             CT8100A_APDlg& w = StartWindow();
             m_modal.Push([&](fw::Dialog& d) {
                 // The tab texts are read only after show, when the box sets them.
                 d.show(); // the tab titles come when the box is shown
                 shown = texts(d, {fw::IdOk}) + " | " + d.GetItemString(1121, 0) + " | " +
                         d.GetItemString(1121, 1);
             });
             EXPECT_TRUE(w.UserCommand(ids::kCmdAbout));
             return shown;
         },
         "OK | About | Language",
         "確定 | 關於 | 語言"},
    };
    for (const char* locale : {"en_US.UTF-8", "zh_TW.UTF-8"}) {
        LocaleScope scope(locale);
        // Only the en_US locale expects the English column; zh_TW expects the Traditional one.
        const bool english = QLatin1String(locale).startsWith(QLatin1String("en"));
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(locale) + ", " + row.what);
            // Each row gets an empty bench with its own instruments before shown starts a window.
            RestartWithEmptyBench();
            for (Model m : row.instruments)
                m_sim->addUsb(m);
            EXPECT_EQ(row.shown(), QString::fromUtf8(english ? row.english : row.traditional));
        }
    }
}
