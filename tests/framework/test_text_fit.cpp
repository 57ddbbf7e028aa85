// The layout check's rules for the texts of controls that hold more than one: the items and the
// placeholder of a combo box, the entries of a list box, the range of an up-down control's buddy,
// a date-time picker's text and a grid's column headings. Each rule with a text that fits and one
// that does not.
#include "framework/dialog.h"
#include "framework/grid.h"
#include "framework/text_fit.h"
#include "framework/value_controls.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QListWidget>
#include <QStyle>
#include <functional>
#include <gtest/gtest.h>

using fw::ControlKind;

namespace {

constexpr int kControl = 1001;
constexpr int kSpin = 1002;

struct Case {
    const char* name;
    std::vector<fw::ControlSpec> controls;
    std::function<void(fw::Dialog&)> set;
    const char* fault; // a part of the one fault expected; nullptr: none
};

QString Ws(int n) {
    return QString(n, QLatin1Char('W'));
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class TextFitTest : public ::testing::TestWithParam<Case> {};

TEST_P(TextFitTest, FindsTheTextThatDoesNotFit) {
    const Case& c = GetParam();
    fw::DialogTemplate t;
    t.id = 530;
    t.cx = 200;
    t.cy = 120;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    t.controls = c.controls;
    fw::Dialog d(t);
    ASSERT_TRUE(d.Create());
    c.set(d);
    const QStringList faults = fw::LayoutFaults(*d.GetDlgItem(kControl)->parentWidget());
    if (c.fault) {
        ASSERT_EQ(faults.size(), 1) << faults.join('\n').toStdString();
        EXPECT_TRUE(faults[0].contains(QString::fromUtf8(c.fault))) << faults[0].toStdString();
    } else {
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    }
    d.DestroyWindow();
}

void Items(fw::Dialog& d, const QStringList& items) {
    for (const QString& item : items)
        d.AddItemString(kControl, item);
    d.SetItemCurSel(kControl, 0);
}

// A list entry as wide as the list's inside less half a scroll bar: shown whole while the list
// has no bar, cut once one shows.
void EntryUnderTheScrollBar(fw::Dialog& d) {
    auto* list = d.Item<QListWidget>(kControl);
    const int inside = list->contentsRect().width();
    const int bar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    const QFontMetrics fm(list->font());
    QString entry;
    while (fm.horizontalAdvance(entry + QLatin1Char('i')) < inside - bar / 2)
        entry += QLatin1Char('i');
    d.AddItemString(kControl, entry);
}

void Range(fw::Dialog& d, int lower, int upper) {
    d.Item<fw::UpDownWidget>(kSpin)->SetRange(lower, upper);
}

void Headings(fw::Dialog& d, const QString& heading, int twips) {
    auto* grid = d.Item<fw::GridWidget>(kControl);
    grid->SetCols(3);
    grid->SetColWidth(2, twips);
    grid->SetRow(0);
    grid->SetCol(1);
    grid->SetText(QStringLiteral("CH1"));
    grid->SetCol(2);
    grid->SetText(heading);
}

const fw::ControlSpec kCombo{kControl, ControlKind::ComboList, "", 10, 10, 60, 80};
const fw::ControlSpec kList{kControl, ControlKind::ListBox, "", 10, 10, 60, 40};
const fw::ControlSpec kBuddy{kControl, ControlKind::Edit, "", 10, 10, 24, 12, fw::Number};
const fw::ControlSpec kUpDown{kSpin, ControlKind::Spin, "", 36, 8, 10, 16};
const fw::ControlSpec kGrid{kControl, ControlKind::Grid, "", 10, 10, 180, 100};

INSTANTIATE_TEST_SUITE_P(
    Rules, TextFitTest,
    ::testing::Values(
        Case{"ComboItemsFit", {kCombo}, [](fw::Dialog& d) { Items(d, {"DCV", "ACV", "FREQ"}); }, nullptr},
        // The current item fits; another one does not.
        Case{"ComboItemTooWide",
             {kCombo},
             [](fw::Dialog& d) { Items(d, {"DCV", Ws(12), "FREQ"}); },
             "item \"WWWWWWWWWWWW\" does not fit"},
        // With no item chosen a drop-down list shows its placeholder text.
        Case{"ComboPlaceholderFits",
             {kCombo},
             [](fw::Dialog& d) { d.SetDlgItemText(kControl, "None"); },
             nullptr},
        Case{"ComboPlaceholderTooWide",
             {kCombo},
             [](fw::Dialog& d) { d.SetDlgItemText(kControl, Ws(12)); },
             "QComboBox 1001 \"WWWWWWWWWWWW\" does not fit"},
        Case{"ListEntriesFit", {kList}, [](fw::Dialog& d) { Items(d, {"T8110A", "T8120"}); }, nullptr},
        Case{"ListEntryUnderTheScrollBar", {kList}, EntryUnderTheScrollBar, "entry \"iii"},
        Case{"BuddyHoldsTheRange", {kBuddy, kUpDown}, [](fw::Dialog& d) { Range(d, 1, 200); }, nullptr},
        Case{"BuddyTooNarrowForTheUpperEnd",
             {kBuddy, kUpDown},
             [](fw::Dialog& d) { Range(d, 1, 2000000000); },
             "buddy 1001 of 1 to 2000000000"},
        Case{"PickerFieldHoldsTheDate",
             {{kControl, ControlKind::DateTimePicker, "", 10, 10, 80, 13}},
             [](fw::Dialog&) {},
             nullptr},
        Case{"PickerFieldTooNarrow",
             {{kControl, ControlKind::DateTimePicker, "", 10, 10, 60, 13}},
             [](fw::Dialog&) {},
             "DateTimePickerWidget 1001"},
        Case{"TimePickerFieldHoldsTheTime",
             {{kControl, ControlKind::DateTimePicker, "HH : mm : ss", 10, 10, 55, 12}},
             [](fw::Dialog&) {},
             nullptr},
        Case{"GridHeadingsFit", {kGrid}, [](fw::Dialog& d) { Headings(d, "CH2", 960); }, nullptr},
        Case{"GridHeadingTooWide",
             {kGrid},
             [](fw::Dialog& d) { Headings(d, "Measurement Voltage", 960); },
             "heading of column 2 \"Measurement Voltage\""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
