#include "framework/controls.h"
#include "framework/data_exchange.h"
#include "framework/dialog.h"
#include "framework/grid.h"

#include <QHeaderView>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using fw::ControlKind;

namespace {

constexpr int kGridId = 1054;

fw::DialogTemplate GridTemplate() {
    fw::DialogTemplate t;
    t.id = 510;
    t.cx = 347;
    t.cy = 340;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    t.controls = {{kGridId, ControlKind::Grid, "", 18, 101, 178, 207}};
    return t;
}

class GridDialog : public fw::Dialog {
public:
    GridDialog() : fw::Dialog(GridTemplate()) {}
    void DoDataExchange(fw::DataExchange& dx) override { dx.Control(kGridId, m_grid); }
    fw::Grid m_grid;
};

void Put(fw::Grid& g, int row, int col, const QString& text) {
    ASSERT_TRUE(g.SetRow(row));
    ASSERT_TRUE(g.SetCol(col));
    g.SetText(text);
}

// What the view shows of a cell: the heading row and column are its headers, the rest its items.
QVariant Shown(fw::GridWidget* view, int row, int col, int role) {
    QAbstractItemModel* m = view->model();
    if (row == 0 && col == 0)
        return {};
    if (row == 0)
        return m->headerData(col - 1, Qt::Horizontal, role);
    if (col == 0)
        return m->headerData(row - 1, Qt::Vertical, role);
    return m->data(m->index(row - 1, col - 1), role);
}

Qt::Alignment ShownAlignment(fw::GridWidget* view, int row, int col) {
    return Qt::Alignment(Shown(view, row, col, Qt::TextAlignmentRole).toInt());
}

constexpr Qt::Alignment kLeftTop = Qt::AlignLeft | Qt::AlignTop;
constexpr Qt::Alignment kLeftCentre = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment kRightCentre = Qt::AlignRight | Qt::AlignVCenter;

} // namespace

// The grid's rules, one step after another on one grid: each step states the size, the current
// cell and some cells (their text, and what the view shows of them) that must hold after it.
TEST(Grid, RowsColsTextAndAlignmentFollowTheGridRules) {
    GridDialog dlg;
    ASSERT_TRUE(dlg.Create());
    fw::Grid& g = dlg.m_grid;
    fw::GridWidget* view = g.View();
    ASSERT_NE(view, nullptr);

    struct Probe {
        int row, col;
        const char* text;
        Qt::Alignment shown = {}; // checked when set
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        int rows, cols, row, col;
        std::vector<Probe> probes;
    };
    const std::vector<Step> steps = {
        {"a new grid: two rows and two columns, the first of each fixed", [] {}, 2, 2, 1, 1, {{1, 1, ""}}},
        {"cells written in the heading row, the heading column and the body",
         [&] {
             g.SetCols(4);
             g.SetRows(3);
             Put(g, 0, 1, "Value");
             Put(g, 2, 3, "09:05:03:007");
             Put(g, 1, 0, "1");
         },
         3,
         4,
         1,
         0,
         {{0, 1, "Value", kLeftCentre}, {2, 3, "09:05:03:007", kLeftCentre}, {1, 0, "1", kRightCentre}}},
        {"more rows keep every cell; the new ones are empty",
         [&] {
             g.SetRows(10001);
             Put(g, 130, 1, "far");
             Put(g, 1, 0, "1");
         },
         10001,
         4,
         1,
         0,
         {{2, 3, "09:05:03:007"}, {130, 1, "far"}, {10000, 3, ""}}},
        {"fewer rows cut the cells beyond; the current row moves inside",
         [&] {
             g.SetRow(10000);
             g.SetRows(2);
         },
         2,
         4,
         1,
         0,
         {{0, 1, "Value"}, {1, 0, "1"}, {2, 3, ""}}},
        {"rows added again come back empty",
         [&] { g.SetRows(200); },
         200,
         4,
         1,
         0,
         {{2, 3, ""}, {130, 1, ""}}},
        {"columns cut and added again come back empty; the others keep their cells",
         [&] {
             Put(g, 150, 1, "kept");
             Put(g, 1, 3, "c");
             g.SetCols(2);
             g.SetCols(4);
         },
         200,
         4,
         1,
         1,
         {{1, 3, ""}, {0, 1, "Value"}, {150, 1, "kept"}}},
        {"a row or column outside the grid is refused and the current cell stays",
         [&] {
             g.SetRow(2);
             g.SetCol(2);
             EXPECT_FALSE(g.SetRow(200));
             EXPECT_FALSE(g.SetRow(-1));
             EXPECT_FALSE(g.SetCol(4));
         },
         200,
         4,
         2,
         2,
         {}},
        {"Text and CellAlignment act on the current cell; 9 (general) puts numbers right, texts left",
         [&] {
             g.SetText("100000.5000000");
             Put(g, 1, 3, "12.5");
             g.SetCellAlignment(1);
             Put(g, 0, 2, "CH1(DCV)");
             g.SetCellAlignment(4);
             g.SetCellAlignment(10); // not an alignment: ignored
             Put(g, 1, 1, "OVLD");
             g.SetCellAlignment(0);
             EXPECT_EQ(g.GetCellAlignment(), 0);
             EXPECT_EQ(g.GetText(), "OVLD");
         },
         200,
         4,
         1,
         1,
         {{2, 2, "100000.5000000", kRightCentre},
          {1, 3, "12.5", kLeftCentre},
          {0, 2, "CH1(DCV)", kCentre},
          {1, 1, "OVLD", kLeftTop}}},
        {"Clear empties every cell, headings included, and keeps the rows and columns",
         [&] { g.Clear(); },
         200,
         4,
         1,
         1,
         {{0, 1, ""}, {0, 2, "", kLeftCentre}, {1, 0, ""}, {2, 2, ""}, {150, 1, ""}}},
        {"rows and columns never go below the fixed ones",
         [&] {
             g.SetRows(0);
             g.SetCols(-5);
         },
         1,
         1,
         0,
         0,
         {}},
    };

    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(g.GetRows(), step.rows);
        EXPECT_EQ(g.GetCols(), step.cols);
        EXPECT_EQ(g.GetRow(), step.row);
        EXPECT_EQ(g.GetCol(), step.col);
        // The view always has the grid's size less the heading row and column.
        EXPECT_EQ(view->model()->rowCount(), step.rows - 1);
        EXPECT_EQ(view->model()->columnCount(), step.cols - 1);
        for (const Probe& p : step.probes) {
            SCOPED_TRACE(testing::Message() << "cell " << p.row << "," << p.col);
            EXPECT_EQ(g.GetTextMatrix(p.row, p.col), p.text);
            if (p.row < g.GetRows() && p.col < g.GetCols()) {
                EXPECT_EQ(Shown(view, p.row, p.col, Qt::DisplayRole).toString(), p.text);
            }
            if (p.shown != Qt::Alignment{}) {
                EXPECT_EQ(ShownAlignment(view, p.row, p.col), p.shown);
            }
        }
    }
}

TEST(Grid, MadeFromDialogUnitsWithColumnWidthsInTwips) {
    GridDialog dlg;
    ASSERT_TRUE(dlg.Create());
    fw::Grid& g = dlg.m_grid;
    fw::GridWidget* view = g.View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->geometry(), dlg.DialogUnitsToClient(QRect(18, 101, 178, 207)));

    EXPECT_EQ(fw::TwipsToPixels(1440, 96), 96); // 1440 twips make an inch
    EXPECT_EQ(fw::TwipsToPixels(2000, 96), 133);
    EXPECT_EQ(fw::TwipsToPixels(550, 96), 37);

    g.SetCols(4);
    g.SetColWidth(0, 550);
    for (int c = 1; c < 4; ++c)
        g.SetColWidth(c, 2000);
    g.SetColWidth(4, 700); // no such column
    EXPECT_EQ(g.GetColWidth(0), 550);
    EXPECT_EQ(g.GetColWidth(3), 2000);
    EXPECT_EQ(g.GetColWidth(4), 0);
    const int dpi = view->logicalDpiX();
    EXPECT_EQ(view->verticalHeader()->width(), fw::TwipsToPixels(550, dpi)); // the heading column
    EXPECT_EQ(view->horizontalHeader()->sectionSize(0), fw::TwipsToPixels(2000, dpi));
    EXPECT_EQ(view->horizontalHeader()->sectionSize(2), fw::TwipsToPixels(2000, dpi));

    // A column cut and added again has the default width.
    g.SetCols(3);
    g.SetCols(4);
    EXPECT_EQ(g.GetColWidth(3), fw::GridWidget::kDefaultColWidthTwips);
    EXPECT_EQ(view->horizontalHeader()->sectionSize(2),
              fw::TwipsToPixels(fw::GridWidget::kDefaultColWidthTwips, dpi));
    g.SetColWidth(1, -1);
    EXPECT_EQ(g.GetColWidth(1), fw::GridWidget::kDefaultColWidthTwips);

    // Without controls the grid object does nothing.
    dlg.DestroyWindow();
    g.SetRows(5);
    g.SetText("nowhere");
    EXPECT_EQ(g.GetRows(), 0);
    EXPECT_EQ(g.View(), nullptr);
}

// Writing cells only stores them: the view hears of a whole page's changes at once, when the event
// loop next runs, and shows the cells written.
TEST(Grid, TheViewHearsOfAPageOfWritesAtOnce) {
    GridDialog dlg;
    ASSERT_TRUE(dlg.Create());
    fw::Grid& g = dlg.m_grid;
    QAbstractItemModel* model = g.View()->model();
    int bodySignals = 0, headingSignals = 0;
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&] { ++bodySignals; });
    QObject::connect(model, &QAbstractItemModel::headerDataChanged, [&] { ++headingSignals; });

    g.SetCols(4);
    g.SetRows(10001);
    for (int r = 1; r <= 10000; ++r) {
        Put(g, r, 0, QString::number(r));
        for (int c = 1; c <= 3; ++c)
            Put(g, r, c, "1.000000000000");
    }
    EXPECT_EQ(bodySignals + headingSignals, 0);
    fw::PumpMessages();
    EXPECT_EQ(bodySignals, 1);
    EXPECT_EQ(headingSignals, 1); // the heading column's row numbers
    EXPECT_EQ(Shown(g.View(), 10000, 0, Qt::DisplayRole).toString(), "10000");
    EXPECT_EQ(Shown(g.View(), 10000, 3, Qt::DisplayRole).toString(), "1.000000000000");

    // The largest grid a scan fills keeps its rows and can show its last one.
    g.SetCols(22);
    g.SetRows(65535);
    Put(g, 65534, 21, "OVLD");
    fw::PumpMessages();
    g.View()->scrollToBottom();
    EXPECT_EQ(model->rowCount(), 65534);
    EXPECT_EQ(Shown(g.View(), 65534, 21, Qt::DisplayRole).toString(), "OVLD");
}

namespace {

// Formats the cells of a very large table when they are asked for.
class CountingProvider : public fw::GridCellProvider {
public:
    QString CellText(int row, int col) const override {
        ++asked;
        return QString("r%1c%2").arg(row).arg(col);
    }
    int CellAlignment(int, int col) const override {
        return col == 3 ? fw::GridAlignLeftCenter : fw::GridAlignGeneral;
    }
    mutable int asked = 0;
};

} // namespace

TEST(Grid, CellsTheProgramDidNotWriteComeFromTheProviderWhenAsked) {
    GridDialog dlg;
    ASSERT_TRUE(dlg.Create());
    fw::Grid& g = dlg.m_grid;
    auto provider = std::make_shared<CountingProvider>();
    g.SetCols(4);
    g.SetRows(65535);
    g.SetCellProvider(provider);
    EXPECT_EQ(provider->asked, 0) << "nothing is formatted before it is shown or read";

    EXPECT_EQ(g.GetTextMatrix(65534, 2), "r65534c2");
    EXPECT_EQ(Shown(g.View(), 40000, 3, Qt::DisplayRole).toString(), "r40000c3");
    EXPECT_EQ(ShownAlignment(g.View(), 40000, 3), kLeftCentre);
    EXPECT_EQ(g.GetTextMatrix(0, 1), "r0c1"); // headings too
    EXPECT_EQ(g.GetTextMatrix(65535, 1), "") << "nothing outside the grid";
    EXPECT_GT(provider->asked, 0);

    // What the program writes wins; Clear drops the provider with every text.
    Put(g, 7, 1, "written");
    Put(g, 7, 2, "");
    EXPECT_EQ(g.GetTextMatrix(7, 1), "written");
    EXPECT_EQ(g.GetTextMatrix(7, 2), "");
    EXPECT_EQ(g.GetTextMatrix(7, 3), "r7c3");
    g.Clear();
    EXPECT_EQ(g.View()->CellProvider(), nullptr);
    EXPECT_EQ(g.GetTextMatrix(7, 3), "");
    EXPECT_EQ(g.GetTextMatrix(7, 1), "");
    EXPECT_EQ(g.GetRows(), 65535);
}

namespace {

// Row 1 holds texts too wide for any cell; the provider offers the narrowest form it has that fits.
class NarrowingProvider : public fw::GridCellProvider {
public:
    QString CellText(int row, int) const override { return row == 1 ? QString(300, QLatin1Char('8')) : "8"; }
    QString NarrowCellText(int, int, const QString& text,
                           const std::function<bool(const QString&)>& fits) const override {
        for (const QString& form : {QString(300, QLatin1Char('7')), QStringLiteral("8E+299")})
            if (fits(form))
                return form;
        return text;
    }
};

} // namespace

// A text too wide for its cell shows as its provider's narrower form; the program still reads the
// text itself. Without such a form, and for texts the program wrote, the cell shows the text,
// cut at its edge.
TEST(Grid, AProvidersNarrowerFormShowsWhereItsTextDoesNotFit) {
    GridDialog dlg;
    ASSERT_TRUE(dlg.Create());
    fw::Grid& g = dlg.m_grid;
    g.SetCols(3);
    g.SetRows(3);
    g.SetCellProvider(std::make_shared<NarrowingProvider>());
    const QString wide(300, QLatin1Char('8'));
    EXPECT_EQ(Shown(g.View(), 1, 1, Qt::DisplayRole).toString(), "8E+299");
    EXPECT_EQ(g.GetTextMatrix(1, 1), wide);
    EXPECT_EQ(Shown(g.View(), 2, 1, Qt::DisplayRole).toString(), "8");
    Put(g, 1, 2, wide);
    EXPECT_EQ(Shown(g.View(), 1, 2, Qt::DisplayRole).toString(), wide);
    g.SetCellProvider(std::make_shared<CountingProvider>());
    g.SetColWidth(2, 15); // one pixel
    EXPECT_EQ(Shown(g.View(), 2, 2, Qt::DisplayRole).toString(), "r2c2");
}
