#include "framework/data_exchange.h"
#include "framework/dialog.h"
#include "framework/ui_recorder.h"
#include "tests/support/layout_check.h"

#include <QFontMetrics>
#include <cstdlib>
#include <gtest/gtest.h>

using fw::ControlKind;

namespace {

fw::DialogTemplate SampleTemplate() {
    fw::DialogTemplate t;
    t.id = 500;
    t.caption = "Sample";
    t.cx = 200;
    t.cy = 120;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    t.controls = {
        {10, ControlKind::Button, "Go", 5, 5, 40, 14},
        {11, ControlKind::Edit, "", 5, 25, 60, 12},
        {12, ControlKind::ComboList, "", 5, 40, 60, 60, fw::Sorted, {"pear", "Apple", "fig"}},
        {13, ControlKind::ListBox, "", 70, 5, 60, 50, fw::ExtendedSel},
        {20, ControlKind::Radio, "a", 140, 5, 30, 10, fw::Group},
        {21, ControlKind::Radio, "b", 140, 17, 30, 10},
        {22, ControlKind::Static, "ends the group", 140, 29, 50, 10, fw::Group},
        {23, ControlKind::Radio, "c", 140, 41, 30, 10, fw::Group},
        {30, ControlKind::CheckBox, "check", 5, 60, 50, 10},
        {31, ControlKind::Static, "hidden", 5, 75, 50, 10, fw::Hidden},
        {fw::IdOk, ControlKind::DefButton, "OK", 100, 100, 40, 14},
    };
    t.menu = {{"File", {{100, "Open"}, {0, ""}, {101, "Quit"}}}, {"Help", {{102, "About"}}}};
    return t;
}

class SampleDialog : public fw::Dialog {
public:
    SampleDialog() : fw::Dialog(SampleTemplate()) {
        Map(fw::Notify::Clicked, 10, [this] { ++clicks; });
        Map(fw::Notify::SelChange, 12, [this] { ++comboChanges; });
        Map(fw::Notify::EditChange, 11, [this] { ++edits; });
        Map(fw::Notify::Command, 100, [this] { ++commands; });
        Map(fw::Notify::Clicked, 20, [this] { ++radioClicks; });
    }
    bool OnInitDialog() override {
        ++inits;
        if (endAtInit) {
            EndDialog(fw::IdCancel);
            return true;
        }
        return fw::Dialog::OnInitDialog();
    }
    void OnTimer(int id) override {
        ++ticks;
        if (reenter)
            FireTimer(id); // a nested loop delivering the same timer again
        if (killInTick)
            KillTimer(id);
    }
    int clicks = 0, comboChanges = 0, edits = 0, commands = 0, radioClicks = 0, inits = 0, ticks = 0;
    bool reenter = false, killInTick = false, endAtInit = false;
};

} // namespace

TEST(Dialog, ProgramChangesRunNoHandlerButUserActionsDo) {
    SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.SetDlgItemText(11, "typed by the program");
    dlg.SetItemCurSel(12, 1);
    dlg.CheckDlgButton(20, 1);
    EXPECT_EQ(dlg.edits + dlg.comboChanges + dlg.radioClicks, 0);

    EXPECT_TRUE(dlg.UserType(11, "typed"));
    EXPECT_TRUE(dlg.UserSelect(12, 2));
    EXPECT_TRUE(dlg.UserClick(10));
    EXPECT_TRUE(dlg.UserCommand(100));
    EXPECT_EQ(dlg.edits, 1);
    EXPECT_EQ(dlg.comboChanges, 1);
    EXPECT_EQ(dlg.clicks, 1);
    EXPECT_EQ(dlg.commands, 1);

    // A user cannot use what is disabled or hidden.
    dlg.EnableItem(10, false);
    EXPECT_FALSE(dlg.UserClick(10));
    dlg.EnableMenuItem(100, false);
    EXPECT_FALSE(dlg.UserCommand(100));
    EXPECT_FALSE(dlg.IsItemVisible(31));
    EXPECT_EQ(dlg.clicks, 1);
    EXPECT_EQ(dlg.commands, 1);
}

TEST(Dialog, RadioGroupsCheckBoxesAndSortedLists) {
    SampleDialog dlg;
    dlg.Create();
    dlg.UserClick(20);
    dlg.UserClick(23); // another group: 20 stays checked
    EXPECT_EQ(dlg.IsDlgButtonChecked(20), 1);
    dlg.UserClick(21);
    EXPECT_EQ(dlg.IsDlgButtonChecked(20), 0);
    EXPECT_EQ(dlg.IsDlgButtonChecked(21), 1);
    dlg.UserClick(21); // clicking a checked radio keeps it checked
    EXPECT_EQ(dlg.IsDlgButtonChecked(21), 1);
    EXPECT_EQ(dlg.radioClicks, 1);
    dlg.CheckRadioButton(20, 21, 20);
    EXPECT_EQ(dlg.IsDlgButtonChecked(21), 0);

    dlg.UserClick(30);
    EXPECT_EQ(dlg.IsDlgButtonChecked(30), 1);
    dlg.UserClick(30);
    EXPECT_EQ(dlg.IsDlgButtonChecked(30), 0);

    // Sorted combo: items in order without regard to case; search wraps around from the start.
    EXPECT_EQ(dlg.GetItemString(12, 0), "Apple");
    EXPECT_EQ(dlg.AddItemString(12, "banana"), 1);
    EXPECT_EQ(dlg.ItemCount(12), 4);
    EXPECT_EQ(dlg.FindItemString(12, -1, "F"), 2);
    EXPECT_EQ(dlg.FindItemString(12, 2, "app"), 0);
    EXPECT_EQ(dlg.FindItemStringExact(12, -1, "PEAR"), 3);
    EXPECT_EQ(dlg.FindItemString(12, -1, "kiwi"), -1);
    EXPECT_EQ(dlg.GetItemCurSel(12), -1);
    EXPECT_EQ(dlg.SetItemCurSel(12, 9), -1);

    for (const char* s : {"one", "two", "three"})
        dlg.AddItemString(13, s);
    dlg.UserSelectMany(13, {0, 2});
    EXPECT_EQ(dlg.GetItemSelItems(13), (std::vector<int>{0, 2}));
    dlg.DeleteItemString(13, 0);
    EXPECT_EQ(dlg.GetItemString(13, 0), "two");
}

TEST(Dialog, MenuByPositionAndDefaultButtons) {
    SampleDialog dlg;
    dlg.Create();
    ASSERT_TRUE(dlg.HasMenu());
    EXPECT_EQ(dlg.MenuPopupCount(), 2);
    EXPECT_EQ(dlg.MenuItemCount(0), 3);
    EXPECT_EQ(dlg.MenuItemId(0, 1), 0); // separator
    dlg.SetMenuItemText(0, 1, "ignored on a separator");
    dlg.SetMenuItemText(0, 2, "Exit");
    dlg.SetMenuPopupTitle(1, "About");
    EXPECT_EQ(dlg.MenuItemText(0, 2), "Exit");
    EXPECT_EQ(dlg.MenuItemText(0, 1), "");
    EXPECT_EQ(dlg.MenuPopupTitle(1), "About");
    EXPECT_TRUE(dlg.IsMenuItemEnabled(101));

    // The OK button without a handler of its own is the dialog's OK: exchange, then end.
    EXPECT_TRUE(dlg.UserClick(fw::IdOk));
    EXPECT_FALSE(dlg.IsCreated());
    EXPECT_EQ(dlg.Result(), fw::IdOk);
}

TEST(Dialog, ModalRunsUnderADriverAndControlsAreMadeAnewEachRun) {
    SampleDialog dlg;
    fw::ModalDriver driver;
    driver.Push([](fw::Dialog& d) {
        d.SetDlgItemText(11, "changed in run 1");
        d.UserClick(fw::IdOk);
    });
    EXPECT_EQ(dlg.DoModal(), fw::IdOk);
    EXPECT_FALSE(dlg.IsCreated());
    // A script that leaves the dialog running: the run ends as with Esc.
    driver.Push([](fw::Dialog& d) { EXPECT_EQ(d.GetDlgItemText(11), ""); });
    EXPECT_EQ(dlg.DoModal(), fw::IdCancel);
    EXPECT_EQ(dlg.inits, 2);
    EXPECT_EQ(driver.opened, (std::vector<int>{500, 500}));
    EXPECT_EQ(driver.Pending(), 0);
}

// A script that no dialog ran checked nothing: the driver reports it when it ends. A dialog that
// ends while it starts runs no script.
TEST(Dialog, ADriverReportsTheScriptsThatNeverRan) {
    std::vector<int> reported; // Pending() of each driver reported
    fw::ModalDriver::UnrunReport previous = fw::ModalDriver::SetUnrunReport(
        [&reported](const fw::ModalDriver& driver) { reported.push_back(driver.Pending()); });
    {
        SampleDialog dlg;
        dlg.endAtInit = true;
        fw::ModalDriver driver;
        bool ran = false;
        driver.Push([&ran](fw::Dialog&) { ran = true; });
        driver.Push([&ran](fw::Dialog&) { ran = true; });
        EXPECT_EQ(dlg.DoModal(), fw::IdCancel);
        EXPECT_FALSE(ran);
        EXPECT_EQ(driver.Pending(), 2);
        EXPECT_EQ(driver.opened, std::vector<int>{500});
    }
    EXPECT_EQ(reported, std::vector<int>{2});
    {
        SampleDialog dlg;
        fw::ModalDriver driver;
        driver.Push([](fw::Dialog& d) { d.UserEscape(); });
        EXPECT_EQ(dlg.DoModal(), fw::IdCancel);
    }
    EXPECT_EQ(reported, std::vector<int>{2}); // every script ran: nothing to report
    fw::ModalDriver::SetUnrunReport(std::move(previous));
}

TEST(Dialog, TimersDropReentrantTicksAndMayBeKilledFromTheirTick) {
    SampleDialog dlg;
    dlg.Create();
    dlg.SetTimer(1, 25);
    EXPECT_TRUE(dlg.HasTimer(1));
    EXPECT_EQ(dlg.TimerInterval(1), 25);
    dlg.reenter = true;
    dlg.FireTimer(1);
    EXPECT_EQ(dlg.ticks, 1); // the nested delivery was dropped
    dlg.reenter = false;
    dlg.SetTimer(1, 500); // set again: replaced
    EXPECT_EQ(dlg.TimerInterval(1), 500);
    dlg.killInTick = true;
    dlg.FireTimer(1);
    EXPECT_FALSE(dlg.HasTimer(1));
    dlg.FireTimer(1);
    EXPECT_EQ(dlg.ticks, 2);
}

// A group box's title in Chinese (drawn in a taller fallback font) sits on the line of the dialog's
// font, where the English title sits, not lower by the fallback font's extra height.
TEST(Dialog, AGroupBoxTitleInChineseSitsWhereTheEnglishOneDoes) {
    fw::DialogTemplate t;
    t.id = 501;
    t.caption = "Frames";
    t.cx = 200;
    t.cy = 80;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    t.controls = {{40, ControlKind::GroupBox, "", 10, 10, 180, 60}};
    fw::Dialog dlg(t);
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    // The rows of the title's ink, top plus bottom (twice the middle row), per title.
    const auto middle = [&dlg](const QString& title) {
        dlg.SetDlgItemText(40, title);
        const QRect ink = TextInk(*dlg.GetDlgItem(40));
        EXPECT_FALSE(ink.isEmpty()) << title.toStdString();
        return ink.top() + ink.bottom();
    };
    const int english = middle(QStringLiteral("Record Contents"));
    for (const char* chinese : {"記錄內容", "记录内容", "設定"}) {
        SCOPED_TRACE(chinese);
        // Within a pixel of the English title's middle.
        EXPECT_LE(std::abs(middle(QString::fromUtf8(chinese)) - english), 2);
    }
}

TEST(Dialog, DialogUnitsFollowTheFontsAverageCharacter) {
    QFont font = fw::TemplateFont("Times New Roman", 10);
    QFontMetrics fm(font);
    int cx = (fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    QRect r = fw::DialogUnitsToPixels(font, QRect(4, 8, 40, 16));
    EXPECT_EQ(r.x(), cx);
    EXPECT_EQ(r.y(), fm.height());
    EXPECT_EQ(r.width(), 10 * cx);
    EXPECT_EQ(r.height(), 2 * fm.height());
}

namespace {

fw::DialogTemplate ItemsTemplate() {
    fw::DialogTemplate t;
    t.id = 501;
    t.cx = 200;
    t.cy = 120;
    t.controls = {
        {40, ControlKind::ComboList, "", 5, 5, 60, 60},
        {41, ControlKind::ComboEdit, "", 5, 20, 60, 60},
        {42, ControlKind::ListBox, "", 70, 5, 60, 40},
        {43, ControlKind::ComboList, "", 5, 35, 60, 60, fw::Sorted},
        {44, ControlKind::ListBox, "", 70, 50, 60, 40, fw::Sorted},
        {45, ControlKind::ListBox, "", 135, 5, 60, 40, fw::MultiSel},
    };
    return t;
}

class ItemsDialog : public fw::Dialog {
public:
    ItemsDialog() : fw::Dialog(ItemsTemplate()) {
        for (int id : {40, 41, 42, 43, 44, 45})
            Map(fw::Notify::SelChange, id, [this, id] { changed.push_back(id); });
    }
    std::vector<int> changed;
};

} // namespace

// The item calls work alike on combo and list boxes: adding, inserting, deleting, choosing,
// searching and emptying, with the same answers at the ends of the list.
TEST(Dialog, ComboAndListBoxesHoldTheirItemsAlike) {
    ItemsDialog dlg;
    ASSERT_TRUE(dlg.Create());
    const struct {
        const char* kind;
        int id;
    } kinds[] = {{"drop-down list", 40}, {"combo box with an edit field", 41}, {"list box", 42}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        const int id = k.id;
        EXPECT_EQ(dlg.AddItemString(id, "b"), 0);
        EXPECT_EQ(dlg.AddItemString(id, "a"), 1); // unsorted: at the end
        EXPECT_EQ(dlg.InsertItemString(id, 0, "c"), 0);
        EXPECT_EQ(dlg.InsertItemString(id, -1, "d"), 3);
        EXPECT_EQ(dlg.InsertItemString(id, 9, "e"), 4); // past the end: appended
        ASSERT_EQ(dlg.ItemCount(id), 5);
        EXPECT_EQ(dlg.GetItemString(id, 0) + dlg.GetItemString(id, 1) + dlg.GetItemString(id, 2) +
                      dlg.GetItemString(id, 3) + dlg.GetItemString(id, 4),
                  "cbade");
        EXPECT_EQ(dlg.GetItemString(id, 5), "");
        EXPECT_EQ(dlg.GetItemString(id, -1), "");
        EXPECT_EQ(dlg.GetItemCurSel(id), -1); // nothing chosen by adding items

        EXPECT_EQ(dlg.SetItemCurSel(id, 1), 1);
        EXPECT_EQ(dlg.GetItemCurSel(id), 1);
        EXPECT_EQ(dlg.SetItemCurSel(id, 5), -1); // out of range: no selection
        EXPECT_EQ(dlg.GetItemCurSel(id), -1);

        EXPECT_EQ(dlg.FindItemString(id, -1, "A"), 2);
        EXPECT_EQ(dlg.FindItemStringExact(id, 2, "C"), 0); // the search goes round
        EXPECT_EQ(dlg.FindItemString(id, 99, "c"), 0);     // a start out of range: from the top
        EXPECT_EQ(dlg.FindItemStringExact(id, -1, "z"), -1);

        EXPECT_EQ(dlg.DeleteItemString(id, 0), 4);
        EXPECT_EQ(dlg.DeleteItemString(id, 4), -1);
        EXPECT_EQ(dlg.GetItemString(id, 0), "b");

        dlg.changed.clear();
        EXPECT_TRUE(dlg.UserSelect(id, 3));
        EXPECT_FALSE(dlg.UserSelect(id, 4));
        EXPECT_EQ(dlg.GetItemCurSel(id), 3);
        EXPECT_EQ(dlg.changed, std::vector<int>{id});

        dlg.ResetItemContent(id);
        EXPECT_EQ(dlg.ItemCount(id), 0);
        EXPECT_EQ(dlg.GetItemCurSel(id), -1);
        EXPECT_EQ(dlg.GetDlgItemText(id), "");
    }

    // Sorted kinds add in order, without regard to case, after equal items.
    for (int id : {43, 44}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(dlg.AddItemString(id, "pear"), 0);
        EXPECT_EQ(dlg.AddItemString(id, "Apple"), 0);
        EXPECT_EQ(dlg.AddItemString(id, "fig"), 1);
        EXPECT_EQ(dlg.AddItemString(id, "apple"), 1);
        EXPECT_EQ(dlg.InsertItemString(id, 0, "zz"), 0); // inserting places the item where asked
        EXPECT_EQ(dlg.GetItemString(id, 2), "apple");
        EXPECT_EQ(dlg.GetItemCurSel(id), -1);
    }

    // A list box with several selections: the program adds to them, a user's click chooses one.
    for (const char* s : {"one", "two", "three"})
        dlg.AddItemString(45, s);
    EXPECT_EQ(dlg.SetItemCurSel(45, 0), 0);
    EXPECT_EQ(dlg.SetItemCurSel(45, 2), 2);
    EXPECT_EQ(dlg.GetItemSelItems(45), (std::vector<int>{0, 2}));
    EXPECT_EQ(dlg.GetItemCurSel(45), 2); // the item with the focus rectangle
    EXPECT_TRUE(dlg.UserSelect(45, 1));
    EXPECT_EQ(dlg.GetItemSelItems(45), std::vector<int>{1});
    // A single-selection list box holds one selection whoever makes it.
    for (int i : {0, 1, 2})
        dlg.AddItemString(42, QString::number(i));
    dlg.SetItemCurSel(42, 0);
    dlg.SetItemCurSel(42, 2);
    EXPECT_EQ(dlg.GetItemSelItems(42), std::vector<int>{2});
}
