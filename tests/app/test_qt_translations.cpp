// Qt's own texts and the framework's prompts follow the program's language: the standard buttons
// of a message box and the prompt for a refused number come in the language chosen at start and
// after the About box has changed it.
#include "app/window_ids.h"
#include "core/language.h"
#include "core/tables.h"
#include "framework/qt_translations.h"
#include "tests/app/app_fixture.h"
#include "tests/support/locale_scope.h"

#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

constexpr int kAboutTabs = 1121;
constexpr int kLanguageCombo = 1149;

// The texts of a message box's OK and Cancel buttons, as Qt makes them now, and the framework's
// prompt for a text that is no integer.
QString StandardButtons() {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    return box.button(QMessageBox::Ok)->text() + " | " + box.button(QMessageBox::Cancel)->text() + " | " +
           fw::PromptText(fw::Prompt::Integer);
}

class QtTranslationsTest : public AppTest {
protected:
    // Picks language item `item` (0 English, 1 Traditional, 2 Simplified) in the About box.
    void PickLanguage(CT8100A_APDlg& w, int item) {
        bool picked = false;
        m_modal.Push([&](fw::Dialog& d) {
            d.show();
            ASSERT_TRUE(d.UserSelect(kAboutTabs, 1));
            ASSERT_TRUE(d.UserSelect(kLanguageCombo, item));
            picked = true;
            d.UserEscape();
        });
        ASSERT_TRUE(w.UserCommand(ids::kCmdAbout));
        ASSERT_TRUE(picked);
    }
};

} // namespace

TEST_F(QtTranslationsTest, TheStandardButtonsFollowTheLanguageOfTheLocaleAndOfTheAboutBox) {
    InstallShippedLanguageFile();
    LocaleScope locale("en_US.UTF-8");
    CT8100A_APDlg& w = StartWindow();
    EXPECT_EQ(StandardButtons(), "OK | Cancel | Please enter an integer.");

    PickLanguage(w, 1);
    ASSERT_EQ(g_language, kLanguageTraditional);
    EXPECT_EQ(StandardButtons(), QString::fromUtf8("確定 | 取消 | 輸入整數。"));

    PickLanguage(w, 2);
    ASSERT_EQ(g_language, kLanguageSimplified);
    EXPECT_EQ(StandardButtons(), QString::fromUtf8("确定 | 取消 | 输入整数。"));

    PickLanguage(w, 0);
    ASSERT_EQ(g_language, kLanguageEnglish);
    EXPECT_EQ(StandardButtons(), "OK | Cancel | Please enter an integer.");
}

TEST_F(QtTranslationsTest, AChineseLocaleGivesChineseButtonsFromTheStart) {
    InstallShippedLanguageFile();
    LocaleScope locale("zh_TW.UTF-8");
    StartWindow();
    ASSERT_EQ(g_language, kLanguageTraditional);
    EXPECT_EQ(StandardButtons(), QString::fromUtf8("確定 | 取消 | 輸入整數。"));
}
