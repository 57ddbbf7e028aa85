/*
 * Tests dialog data exchange. ExchangeDialog binds seven controls to its members in
 * DoDataExchange. Create fills the controls from the members, and UpdateData(true) reads them back
 * after simulated user input. A failed conversion or range check shows one exclamation prompt and
 * stops the exchange at that field, and the prompt follows the language chosen with
 * UseQtTranslations. A failed exchange also keeps OK from closing the dialog.
 */
#include "framework/data_exchange.h"
#include "framework/dialog.h"
#include "framework/qt_translations.h"
#include "framework/ui_recorder.h"

#include <gtest/gtest.h>

using fw::ControlKind;

namespace {

fw::DialogTemplate ExchangeTemplate() {
    fw::DialogTemplate t;
    t.id = 501;
    t.cx = 100;
    t.cy = 100;
    // The Group flag on control 4 starts the radio group that 5 joins, and the flag on 6 starts a
    // new group, so the check box is not part of it.
    t.controls = {
        {1, ControlKind::Edit, "", 0, 0, 50, 12},  // int in 1..100
        {2, ControlKind::Edit, "", 0, 15, 50, 12}, // double
        {3, ControlKind::Edit, "", 0, 30, 50, 12}, // text
        {4, ControlKind::Radio, "a", 0, 45, 20, 10, fw::Group},
        {5, ControlKind::Radio, "b", 0, 57, 20, 10},
        {6, ControlKind::CheckBox, "c", 50, 45, 20, 10, fw::Group},
        {7, ControlKind::ComboList, "", 50, 60, 40, 40, 0, {"x", "y"}},
    };
    return t;
}

class ExchangeDialog : public fw::Dialog {
public:
    ExchangeDialog() : fw::Dialog(ExchangeTemplate()) {}
    void DoDataExchange(fw::DataExchange& dx) override {
        // The order matters. MinMax checks number right after control 1 is read, and a failure at
        // control 1 or 2 leaves text unexchanged.
        dx.Text(1, number);
        dx.MinMax(number, 1, 100);
        dx.Text(2, value);
        dx.Text(3, text);
        dx.Radio(4, radio);
        dx.Check(6, check);
        dx.ComboIndex(7, combo);
    }
    int number = 5;
    double value = 0.1;
    QString text = "hello";
    int radio = 1;
    int check = 1;
    int combo = 1;
};

} // namespace

TEST(DataExchange, RoundTripBothWays) {
    ExchangeDialog dlg;
    dlg.Create();
    // Create writes the members into the controls. radio = 1 checks the second button (control 5),
    // and combo = 1 selects "y".
    EXPECT_EQ(dlg.GetDlgItemText(1), "5");
    EXPECT_EQ(dlg.GetDlgItemText(2), "0.1"); // 15 significant digits, shortest form
    EXPECT_EQ(dlg.IsDlgButtonChecked(5), 1);
    EXPECT_EQ(dlg.GetItemCurSel(7), 1);

    // Padding around " 42 " is accepted. Clicking 4 makes radio 0, clicking the check box clears
    // check, and selecting entry 0 sets combo to 0.
    dlg.UserType(1, " 42 ");
    dlg.UserType(2, "-2.5e-3");
    dlg.UserType(3, "world");
    dlg.UserClick(4);
    dlg.UserClick(6);
    dlg.UserSelect(7, 0);
    ASSERT_TRUE(dlg.UpdateData(true));
    EXPECT_EQ(dlg.number, 42);
    EXPECT_DOUBLE_EQ(dlg.value, -2.5e-3);
    EXPECT_EQ(dlg.text, "world");
    EXPECT_EQ(dlg.radio, 0);
    EXPECT_EQ(dlg.check, 0);
    EXPECT_EQ(dlg.combo, 0);
}

TEST(DataExchange, ABadNumberPromptsAndStopsTheExchange) {
    struct Case {
        const char* intText;
        const char* doubleText;
        const char* prompt;
    } cases[] = {
        {"4x", "1", "Please enter an integer."},
        {"", "1", "Please enter an integer."},
        {"101", "1", "Please enter an integer between 1 and 100."},
        {"7", "abc", "Please enter a number."},
        {"7", "nan", "Please enter a number."}, // reads as a number, but no range check stops it
        {"7", "-inf", "Please enter a number."},
    };
    for (const Case& c : cases) {
        // A fresh recorder and dialog for each case, so exactly one message is expected.
        fw::UiRecorder ui;
        ExchangeDialog dlg;
        dlg.Create();
        dlg.UserType(1, c.intText);
        dlg.UserType(2, c.doubleText);
        dlg.UserType(3, "not taken");
        EXPECT_FALSE(dlg.UpdateData(true)) << c.intText;
        ASSERT_EQ(ui.messages.size(), 1u) << c.intText;
        EXPECT_EQ(ui.Last().text, c.prompt);
        EXPECT_EQ(ui.Last().icon, fw::MsgIcon::Exclamation);
        // Control 3 comes after the failing field, so the member keeps its initial "hello".
        EXPECT_EQ(dlg.text, "hello") << "values after the failing one are not exchanged";
    }
}

TEST(DataExchange, ThePromptsFollowTheLanguageOfQtsOwnTexts) {
    struct Case {
        const char* locale;
        const char* intText;
        const char* doubleText;
        const char* prompt;
    } cases[] = {
        {"zh_TW", "4x", "1", "輸入整數。"},
        {"zh_TW", "101", "1", "輸入 1 和 100 之間的整數。"},
        {"zh_TW", "7", "abc", "輸入數字。"},
        {"zh_CN", "4x", "1", "输入整数。"},
        {"zh_CN", "101", "1", "输入 1 和 100 之间的整数。"},
        {"zh_CN", "7", "abc", "输入数字。"},
        {"en_US", "4x", "1", "Please enter an integer."},
        {"en_US", "101", "1", "Please enter an integer between 1 and 100."},
        {"en_US", "7", "abc", "Please enter a number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // Each case switches the language before the dialog is built, so the prompt is taken from
        // that language's texts.
        fw::UseQtTranslations(c.locale);
        fw::UiRecorder ui;
        ExchangeDialog dlg;
        dlg.Create();
        dlg.UserType(1, c.intText);
        dlg.UserType(2, c.doubleText);
        EXPECT_FALSE(dlg.UpdateData(true));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.Last().text, QString::fromUtf8(c.prompt));
    }
    // The number range prompts, which no field of this dialog checks.
    const struct {
        const char* locale;
        const char* prompt;
    } ranges[] = {
        {"zh_TW", "輸入 0.5 和 60 之間的數字。"},
        {"zh_CN", "输入 0.5 和 60 之间的数字。"},
        {"en_US", "Please enter a number between 0.5 and 60."},
    };
    for (const auto& r : ranges) {
        fw::UseQtTranslations(r.locale);
        fw::UiRecorder ui;
        ExchangeDialog dlg;
        dlg.Create();
        // A saving exchange is built directly so that a double MinMax check can be triggered: 61
        // exceeds 60, which shows the number-range prompt.
        fw::DataExchange dx(dlg, true);
        dx.MinMax(61.0, 0.5, 60.0);
        ASSERT_EQ(ui.messages.size(), 1u) << r.locale;
        EXPECT_EQ(ui.Last().text, QString::fromUtf8(r.prompt));
    }
    // English is restored so later tests see the English prompts.
    fw::UseQtTranslations("en_US");
}

TEST(DataExchange, OkStaysOpenWhenTheExchangeFails) {
    fw::UiRecorder ui;
    ExchangeDialog dlg;
    dlg.Create();
    // Enter with an unreadable number keeps the dialog open. After a valid number, it closes with
    // IdOk and the member holds 3.
    dlg.UserType(1, "zero");
    dlg.UserEnter();
    EXPECT_TRUE(dlg.IsCreated());
    dlg.UserType(1, "3");
    dlg.UserEnter();
    EXPECT_FALSE(dlg.IsCreated());
    EXPECT_EQ(dlg.Result(), fw::IdOk);
    EXPECT_EQ(dlg.number, 3);
}
