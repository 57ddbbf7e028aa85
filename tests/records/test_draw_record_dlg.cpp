// The record plotter: the record list, choosing a record, the range check, Draw and 2ND Draw as
// pixels, the reading cursor, the colour, Y-scale and Clear, Enter in the range edits, the texts
// in three languages, and a drawing through the measurement window.
#include "app/measurement_window.h"
#include "app/resources.h"
#include "app/window_ids.h"
#include "core/language.h"
#include "core/tables.h"
#include "database/reading_markers.h"
#include "database/record_database.h"
#include "database/record_files.h"
#include "framework/canvas.h"
#include "framework/text_fit.h"
#include "framework/ui_recorder.h"
#include "instruments/bench.h"
#include "records/draw_record_dlg.h"
#include "records/draw_record_plot.h"
#include "tests/records/shipped_language.h"
#include "tests/support/layout_check.h"
#include "tests/support/simulated_bench.h"
#include "tests/support/temp_folder.h"
#include "visa/sim_control.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QRadioButton>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <vector>

namespace draw_record_tests {

namespace {

using D = CDrawRecordDlg;
using recorddb::DateTime;
using recorddb::NoSecondReading;
using recorddb::OverloadReading;

const QRgb kCyan = qRgb(0, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QString kRangeError = "The value is error ! Please re-enter.";
const QString kNoData = "No data in file";
constexpr int kMiddleRow = 168; // the row of height 0 in the 337-pixel plot

struct Cursor {
    QString index, value, date;
    bool operator==(const Cursor&) const = default;
};

int CountOf(const QImage& image, QRgb color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == color;
    return n;
}

class DrawRecordTest : public ::testing::Test {
protected:
    DrawRecordTest()
        : m_settingsScope(m_settings.Path()), m_cwd(m_work.Path()),
          m_db(recorddb::workingFolderFor(m_work.Path().toStdString())) {
        FillGlobalTables();
        QDir().mkpath(QString::fromStdString(m_db));
    }
    ~DrawRecordTest() override { m_dialog.DestroyWindow(); }

    // A record of the program in slot `slot`: the first and second readings, and its date row.
    void MakeRecord(int slot, const std::vector<double>& values, std::vector<double> seconds = {},
                    std::optional<DateTime> date = DateTime{2024, 5, 17, 14, 3, 59}, bool dbfile = false) {
        const std::string path =
            dbfile ? recorddb::dbfileFilePath(m_db, slot) : recorddb::recordFilePath(m_db, slot);
        auto db = recorddb::RecordDatabase::create(path, recorddb::RecordLayout::Capture);
        ASSERT_TRUE(db) << db.message();
        if (date) {
            ASSERT_TRUE(db->writeDate(*date));
        }
        seconds.resize(values.size(), NoSecondReading);
        std::vector<recorddb::Reading> rows;
        for (std::size_t i = 0; i < values.size(); ++i)
            rows.push_back({values[i], seconds[i], "10:00:00:000"});
        ASSERT_TRUE(db->appendAndCommit(rows));
        ASSERT_TRUE(db->close());
    }

    // A copy of one of the genuine Jet record files.
    void CopyJet(const char* name) {
        const QString target = QString::fromStdString(m_db) + "/" + name;
        ASSERT_TRUE(QFile::copy(QStringLiteral(FERRODESK_FIXTURES_DIR "/jet/") + name, target));
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }

    D& Open() {
        EXPECT_TRUE(m_dialog.Create());
        return m_dialog;
    }

    // Chooses the list entry of `slot`; false when there is none.
    bool Choose(int slot) {
        for (int i = 0; i < m_dialog.ItemCount(D::kRecordList); ++i)
            if (recorddb::slotFromEntryText(m_dialog.GetItemString(D::kRecordList, i).toStdString()) == slot)
                return m_dialog.UserSelect(D::kRecordList, i);
        return false;
    }

    // Draws from..to as a user does it: the range radio, the two edits, then Draw.
    bool DrawRange(const QString& from, const QString& to, bool second = false) {
        EXPECT_TRUE(m_dialog.UserClick(D::kDrawRange));
        // Set as a paste does it: the edits' key filter would drop anything but digits.
        m_dialog.SetDlgItemText(D::kFromEdit, from);
        m_dialog.SetDlgItemText(D::kToEdit, to);
        return m_dialog.UserClick(second ? D::kDraw2nd : D::kDraw);
    }

    QImage& Plot() { return m_dialog.CanvasItem(D::kPlot)->Surface(); }

    Cursor CursorTexts() const {
        return {m_dialog.GetDlgItemText(D::kReadIndex), m_dialog.GetDlgItemText(D::kReadValue),
                m_dialog.GetDlgItemText(D::kReadDate)};
    }

    TempFolder m_settings;
    TempFolder m_work; // the current folder; records go to its DB folder
    SettingsFolderScope m_settingsScope;
    ShippedLanguageFile m_language{m_settings.Path()};
    CurrentFolder m_cwd;
    std::string m_db;
    fw::UiRecorder m_ui;
    fw::ModalDriver m_modal;
    D m_dialog;
};

void PrintTo(const Cursor& c, std::ostream* os) {
    *os << c.index.toStdString() << " | " << c.value.toStdString() << " | " << c.date.toStdString();
}

} // namespace

// ---- Mapping -------------------------------------------------------------------------------------

TEST(DrawRecordMapping, ReadingHeightsAndRows) {
    struct Case {
        double value, scale;
        int height;
    } cases[] = {
        {0.0, 1.0, 0},
        {0.001, 1000.0, 100},            // "1m": one division above the middle
        {0.006, 1000.0, 600},            // beyond the top edge
        {-0.00999, 1.0, 0},              // cut toward zero
        {OverloadReading, 1.0, 2001},    // far above the area
        {-OverloadReading, 1e-8, -2001}, // the negative overload, far below it
        {1e300, 1.0, INT_MAX},           // beyond the 32-bit range: held at its ends
        {-1e300, 1e9, INT_MIN},
        {std::nan(""), 1.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plot::ReadingHeight(c.value, c.scale), c.height) << c.value << " at " << c.scale;

    EXPECT_EQ(plot::PixelRow(0, 337), kMiddleRow);
    EXPECT_EQ(plot::PixelRow(100, 337), kMiddleRow - 34); // one division: a tenth of the height
    EXPECT_LT(plot::PixelRow(INT_MAX, 337), -700000000);
    // Reading place p of E segments lies at p x 584 / E pixels, rounded to the nearest pixel.
    struct Column {
        std::int64_t place, segments;
        int column;
    } columns[] = {
        {0, 11, 0},
        {11, 11, 584},
        {0, 0, 0},
        {1, 3, 195},
        {2, 3, 389},
        {1, 16, 37},
        {3, 16, 110},
        {5, 16, 183},
        {857, 1000, 500},
        {1, 1000000, 0},
        {999, 1000, 583},
        {999999, 1000000, 584},
        {500000, 1000000, 292},
        {1, 1168, 1},
        {1, 1169, 0},
    };
    for (const Column& c : columns)
        EXPECT_EQ(plot::PixelColumn(c.place, c.segments, 584), c.column) << c.place << " of " << c.segments;
}

// Records with sharp spikes, overloads, NaN and (for 2ND Draw) readings without a second value,
// shorter and much longer than the plot is wide: drawn per pixel column they light exactly the
// pixels that drawing every segment lights.
TEST(DrawRecordPicture, ADrawingPerPixelColumnLightsThePixelsOfEverySegment) {
    std::mt19937 random(17);
    std::uniform_real_distribution<double> noise(-0.3, 0.3);
    std::uniform_int_distribution<int> pick(0, 999);
    for (int size : {2, 300, 5000, 200000}) {
        std::vector<double> values(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) {
            const int p = pick(random);
            double v = 2.0 * std::sin(i / 700.0) + noise(random);
            if (p < 8)
                v = p % 2 ? 4.8 : -4.9; // spikes to the edges
            else if (p < 10)
                v = p % 2 ? OverloadReading : -OverloadReading;
            else if (p < 11)
                v = std::nan("");
            else if (p < 40)
                v = NoSecondReading;
            values[static_cast<std::size_t>(i)] = v;
        }
        for (bool gaps : {false, true}) {
            SCOPED_TRACE(testing::Message() << size << (gaps ? " readings, 2ND" : " readings"));
            plot::Trace trace;
            trace.color = QColor(kCyan);
            trace.scale = 1.0;
            trace.gapsAtMarker = gaps;
            QImage decimated = plot::PlotBackground();
            QImage everySegment = decimated;
            plot::DrawReadings(decimated, values, trace);
            plot::DrawReadings(everySegment, values, trace, true);
            EXPECT_GT(CountOf(everySegment, kCyan), 0);
            EXPECT_TRUE(decimated == everySegment);
        }
    }
}

// ---- Record list ---------------------------------------------------------------------------------

TEST_F(DrawRecordTest, TheListNamesEveryRecordFileByItsSlot) {
    MakeRecord(1, {1, 2}, {}, DateTime{2024, 5, 17, 14, 3, 59});
    CopyJet("DBfile_DB2.mdb");
    CopyJet("Record 3.mdb"); // no date row
    // Both files of slot 5: the Record file's date.
    MakeRecord(5, {1}, {}, DateTime{2023, 1, 2, 3, 4, 5}, true);
    MakeRecord(5, {1}, {}, DateTime{2022, 12, 31, 23, 59, 58});
    MakeRecord(10, {}, {}, std::nullopt);

    D& d = Open();
    EXPECT_TRUE(m_ui.messages.empty());
    QStringList entries;
    for (int i = 0; i < d.ItemCount(D::kRecordList); ++i)
        entries << d.GetItemString(D::kRecordList, i);
    EXPECT_EQ(entries, (QStringList{"Record 1            ( 24 / 05 / 17 -- 14 : 03 : 59 )",
                                    "Record 2            ( 25 / 11 / 30 -- 23 : 59 : 59 )", "Record 3",
                                    "Record 5            ( 22 / 12 / 31 -- 23 : 59 : 58 )", "Record 10"}));
    EXPECT_EQ(d.GetDlgItemText(D::kRecordList), "Please select a record.");
    EXPECT_FALSE(d.IsItemEnabled(D::kDraw));
    EXPECT_FALSE(d.IsItemEnabled(D::kDraw2nd));
    EXPECT_FALSE(d.IsItemEnabled(D::kFromEdit));
    EXPECT_FALSE(d.IsItemVisible(D::kProgress));
    EXPECT_EQ(d.IsDlgButtonChecked(D::kDrawAll), 1);
    const QStringList scales = {"100 M", "10 M",  "1 M",  "500000", "200000", "100000", "50000", "20000",
                                "10000", "5000",  "2000", "1000",   "500",    "200",    "100",   "50",
                                "20",    "10",    "5",    "2",      "1",      "500m",   "200m",  "100m",
                                "50m",   "20m",   "10m",  "5m",     "2m",     "1m",     "500 u", "200 u",
                                "100 u", "50 u",  "20 u", "10 u",   "5 u",    "2 u",    "1 u",   "500 n",
                                "200 n", "100 n", "50 n", "20 n",   "10 n",   "5 n",    "2 n",   "1 n"};
    QStringList items;
    for (int i = 0; i < d.ItemCount(D::kScaleList); ++i)
        items << d.GetItemString(D::kScaleList, i);
    EXPECT_EQ(items, scales);
    EXPECT_EQ(d.GetDlgItemText(D::kScaleList), "1");
    for (auto [item, factor] : {std::pair{0, 1e-8}, std::pair{29, 1000.0}, std::pair{47, 1e9}}) {
        ASSERT_TRUE(d.UserSelect(D::kScaleList, item));
        EXPECT_EQ(d.m_dScale, factor) << item;
    }
    ASSERT_TRUE(d.UserSelect(D::kScaleList, 20));
    EXPECT_EQ(d.m_dScale, 1.0);
    EXPECT_EQ(Plot().size(), QSize(584, 337));

    // The Jet file of slot 2 gives its count; both buttons come on.
    ASSERT_TRUE(Choose(2));
    EXPECT_EQ(d.GetDlgItemText(D::kCount), "25");
    EXPECT_TRUE(d.IsItemEnabled(D::kDraw));
    EXPECT_TRUE(d.IsItemEnabled(D::kDraw2nd));
    EXPECT_TRUE(m_ui.messages.empty());

    // A record without a date row is drawn too; its cursor shows no date.
    ASSERT_TRUE(Choose(3));
    EXPECT_EQ(d.GetDlgItemText(D::kCount), "3");
    ASSERT_TRUE(d.UserClick(D::kDraw));
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
    EXPECT_TRUE(d.m_bPlotted);
    EXPECT_EQ(CursorTexts().index, "1");
    EXPECT_EQ(CursorTexts().date, "");
}

TEST_F(DrawRecordTest, WithoutRecordsOrFolderTheListIsEmpty) {
    D& d = Open();
    EXPECT_TRUE(m_ui.messages.empty());
    EXPECT_EQ(d.ItemCount(D::kRecordList), 0);
    EXPECT_EQ(d.GetDlgItemText(D::kRecordList), "No records were found.");
    d.DestroyWindow();

    // A missing folder is reported, and no other folder is searched instead.
    QDir(QString::fromStdString(m_db)).removeRecursively();
    // A record in the current folder itself is no record of the list.
    auto stray = recorddb::RecordDatabase::create(m_work.File("Record 1.mdb").toStdString(),
                                                  recorddb::RecordLayout::Capture);
    ASSERT_TRUE(stray);
    ASSERT_TRUE(stray->writeDate(DateTime{2024, 1, 1, 0, 0, 0}));
    ASSERT_TRUE(stray->close());
    QDir::setCurrent(m_work.Path());
    Open();
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().text, "Database working folder not found.\n"
                                "The folder looked for, which the program does not create:\n" +
                                    QString::fromStdString(m_db));
    EXPECT_EQ(m_ui.Last().caption, "Database check");
    EXPECT_EQ(d.ItemCount(D::kRecordList), 0);
    EXPECT_EQ(d.GetDlgItemText(D::kRecordList), "No records were found.");
}

TEST_F(DrawRecordTest, AnEmptyRecordCannotBeDrawn) {
    MakeRecord(4, {});
    MakeRecord(6, {0.5, 0.25});
    D& d = Open();
    ASSERT_TRUE(Choose(6));
    ASSERT_TRUE(d.IsItemEnabled(D::kDraw));
    ASSERT_TRUE(Choose(4));
    EXPECT_EQ(m_ui.Texts(), QStringList{kNoData});
    EXPECT_EQ(m_ui.Last().caption, "");
    EXPECT_EQ(d.GetDlgItemText(D::kCount), "0");
    EXPECT_FALSE(d.IsItemEnabled(D::kDraw));
    EXPECT_FALSE(d.IsItemEnabled(D::kDraw2nd));
    EXPECT_TRUE(d.IsItemEnabled(D::kClear));
}

// ---- Range check ---------------------------------------------------------------------------------

TEST_F(DrawRecordTest, TheRangeCheckRefusesWhatIsNotARangeOfTheRecord) {
    std::vector<double> values;
    for (int i = 1; i <= 25; ++i)
        values.push_back(i * 0.1);
    values[19] = -OverloadReading; // reading 20
    MakeRecord(1, values);
    D& d = Open();
    ASSERT_TRUE(Choose(1));
    const QImage bare = Plot().copy();

    struct Case {
        const char *from, *to;
        QString text, caption;
    } refused[] = {
        {"5", "3", kRangeError, ""},
        {"0", "3", kRangeError, ""},
        {"2", "2", kRangeError, ""},
        {"", "3", kRangeError, ""},
        {"1a", "3", kRangeError, ""},
        {"1", "26", "Over-range! Please re-enter.", "ERROR"},
        {"99999999998", "99999999999", "Input Data Error! Please re-enter.", "ERROR"}, // both read as INT_MAX
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.from) + ".." + c.to);
        m_ui.Clear();
        ASSERT_TRUE(DrawRange(c.from, c.to));
        ASSERT_EQ(m_ui.messages.size(), 1u);
        EXPECT_EQ(m_ui.Last().text, c.text);
        EXPECT_EQ(m_ui.Last().caption, c.caption);
        EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
        EXPECT_FALSE(d.m_bPlotted);
        EXPECT_TRUE(d.IsItemEnabled(D::kClear));
        EXPECT_FALSE(d.IsItemVisible(D::kProgress));
        EXPECT_EQ(Plot(), bare);
    }

    m_ui.Clear();
    ASSERT_TRUE(DrawRange("11", "20"));
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
    EXPECT_TRUE(d.m_bPlotted);
    EXPECT_EQ(d.m_slider.GetRangeMin(), 0);
    EXPECT_EQ(d.m_slider.GetRangeMax(), 9);
    EXPECT_EQ(d.m_drawn.values.size(), 10u);
    EXPECT_EQ(CursorTexts().index, "11");
    EXPECT_EQ(CursorTexts().value, "1.100000000000000");
    ASSERT_TRUE(d.UserSlide(D::kSlider, 9));
    EXPECT_EQ(CursorTexts().index, "20");
    EXPECT_EQ(CursorTexts().value, "OVLD");
    EXPECT_TRUE(d.IsItemEnabled(D::kClear));
    EXPECT_FALSE(d.IsItemVisible(D::kProgress));
    EXPECT_GT(CountOf(Plot(), kCyan), 0);
}

// The progress bar of a drawing runs over the record's count for a whole drawing and moves every
// 20000 readings; over the segments for a from..to drawing, moving every 10000.
TEST_F(DrawRecordTest, TheProgressBarStepsByTheDrawingsMode) {
    CopyJet("DBfile_DB4.mdb"); // 25000 readings
    D& d = Open();
    ASSERT_TRUE(Choose(4));
    auto* bar = d.Item<QProgressBar>(D::kProgress);
    ASSERT_NE(bar, nullptr);
    std::vector<int> positions;
    QObject::connect(bar, &QProgressBar::valueChanged, [&positions](int value) {
        if (value > 0)
            positions.push_back(value);
    });
    struct Case {
        bool range;
        const char *from, *to;
        int upper;
        std::vector<int> positions;
    } cases[] = {
        {false, "", "", 25000, {20000}},
        {true, "2", "25000", 24998, {10000, 20000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range ? "from..to" : "whole");
        bar->reset();
        positions.clear();
        ASSERT_TRUE(c.range ? DrawRange(c.from, c.to) : d.UserClick(D::kDraw));
        EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
        ASSERT_TRUE(d.m_bPlotted);
        int lower = -1, upper = -1;
        d.m_progress.GetRange(lower, upper);
        EXPECT_EQ(lower, 0);
        EXPECT_EQ(upper, c.upper);
        EXPECT_EQ(positions, c.positions);
    }
}

// ---- Pixels --------------------------------------------------------------------------------------

TEST_F(DrawRecordTest, ZeroIsDrawnOnTheMiddleRow) {
    MakeRecord(1, std::vector<double>(50, 0.0));
    D& d = Open();
    ASSERT_TRUE(Choose(1));
    ASSERT_TRUE(d.UserClick(D::kDraw));
    ASSERT_TRUE(d.UserSlide(D::kSlider, 49)); // the mark goes to the right edge, past the plot
    const QImage& plot = Plot();
    int onMiddle = 0;
    for (int x = 0; x < plot.width(); ++x)
        onMiddle += plot.pixel(x, kMiddleRow) == kCyan;
    EXPECT_GE(onMiddle, 580); // the mark covers a few pixels at the right edge
    EXPECT_EQ(CountOf(plot, kCyan), onMiddle);
}

TEST_F(DrawRecordTest, SecondDrawLeavesGapsAroundReadingsWithoutASecondValue) {
    // Five readings across the plot at columns 0, 146, 292, 438 and 584.
    MakeRecord(1, {1, 1, 1, 1, 1}, {0, 0, NoSecondReading, 0, 0});
    D& d = Open();
    ASSERT_TRUE(Choose(1));
    ASSERT_TRUE(d.UserClick(D::kDraw2nd));
    EXPECT_TRUE(m_ui.messages.empty());
    EXPECT_EQ(d.m_b2ndPlot, 1);
    ASSERT_TRUE(d.UserSlide(D::kSlider, 2)); // the mark of a reading without a value is not drawn
    const QImage& plot = Plot();
    for (int x : {1, 100, 145, 439, 500, 583})
        EXPECT_EQ(plot.pixel(x, kMiddleRow), kCyan) << x;
    for (int x : {148, 200, 291, 293, 400, 436})
        EXPECT_NE(plot.pixel(x, kMiddleRow), kCyan) << x;
    // Nothing else is drawn: the marker is no height to draw a line to.
    int stray = 0;
    QPoint firstStray;
    for (int y = 0; y < plot.height(); ++y)
        for (int x = 0; x < plot.width(); ++x)
            if (plot.pixel(x, y) == kCyan && !(y == kMiddleRow && (x <= 146 || x >= 438)) && stray++ == 0)
                firstStray = QPoint(x, y);
    EXPECT_EQ(stray, 0) << "the first at " << firstStray.x() << "," << firstStray.y();
    EXPECT_EQ(CursorTexts().value, "NULL");
    EXPECT_EQ(CountOf(plot, kWhite), 0);
}

TEST_F(DrawRecordTest, DrawingsInTwoColoursStayUntilClear) {
    MakeRecord(1, std::vector<double>(20, 1.0));
    D& d = Open();
    ASSERT_TRUE(Choose(1));
    ASSERT_TRUE(d.UserClick(D::kDraw)); // cyan, one division up
    const int cyanRow = plot::PixelRow(100, 337);

    m_ui.colors.push_back(QColor(kRed));
    ASSERT_TRUE(d.UserClick(D::kChangeColor));
    EXPECT_EQ(m_ui.colorRequests.size(), 1u);
    EXPECT_EQ(d.CanvasItem(D::kColorSwatch)->Surface().pixel(4, 4), kRed);
    ASSERT_TRUE(d.UserSelect(D::kScaleList, 19)); // "2": half a division per unit
    EXPECT_EQ(d.m_dScale, 0.5);
    ASSERT_TRUE(d.UserClick(D::kDraw));
    const int redRow = plot::PixelRow(50, 337);

    EXPECT_EQ(Plot().pixel(300, cyanRow), kCyan);
    EXPECT_EQ(Plot().pixel(300, redRow), kRed);
    // A cancelled colour choice keeps the colour.
    ASSERT_TRUE(d.UserClick(D::kChangeColor));
    EXPECT_EQ(d.m_crLine, QColor(kRed));

    ASSERT_TRUE(d.UserClick(D::kClear));
    EXPECT_FALSE(d.m_bPlotted);
    EXPECT_EQ(CountOf(Plot(), kCyan), 0);
    EXPECT_EQ(CountOf(Plot(), kRed), 0);
    EXPECT_EQ(Plot(), plot::PlotBackground());
    // The cursor is off until the next drawing.
    const auto before = CursorTexts();
    ASSERT_TRUE(d.UserSlide(D::kSlider, 5));
    EXPECT_EQ(CursorTexts(), before);
    EXPECT_EQ(CountOf(Plot(), kWhite), 0);
}

// ---- Cursor --------------------------------------------------------------------------------------

TEST_F(DrawRecordTest, TheCursorShowsEachDrawnReading) {
    CopyJet("Record 1.mdb");
    D& d = Open();
    ASSERT_TRUE(Choose(1));
    ASSERT_TRUE(d.UserClick(D::kDraw));
    ASSERT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
    const QString date = "26 / 03 / 05 -- 09 : 05 : 03";
    struct Case {
        int position;
        const char *index, *value;
        bool mark;
    } first[] = {
        {3, "4", "OVLD", false},
        {0, "1", "1.234567890120000", true},
        {11, "12", "-0.000000004200000", true},
        {2, "3", "0.000000000000000", true},
        {9, "10", "OVLD", false},
        {5, "6", "123456.789000000004307", false}, // far above the plot: no mark seen
    };
    for (const Case& c : first) {
        SCOPED_TRACE(c.position);
        ASSERT_TRUE(d.UserSlide(D::kSlider, c.position));
        EXPECT_EQ(CursorTexts(), (Cursor{c.index, c.value, date}));
        EXPECT_EQ(CountOf(Plot(), kWhite) > 0, c.mark);
    }

    ASSERT_TRUE(d.UserClick(D::kDraw2nd));
    struct Case2 {
        int position;
        const char *index, *value;
    } second[] = {{6, "7", "0.250000000000000"}, {10, "11", "-0.001000000000000"}, {1, "2", "NULL"}};
    for (const Case2& c : second) {
        ASSERT_TRUE(d.UserSlide(D::kSlider, c.position));
        EXPECT_EQ(CursorTexts(), (Cursor{c.index, c.value, date}));
    }
}

// A value whose fixed form is wider than the cursor's field drops decimals, and shows in the
// exponent form only when its integer digits alone do not fit; it is never cut.
TEST_F(DrawRecordTest, TheCursorShowsAValueTooWideForItsFieldWithFewerDecimalsOrInTheExponentForm) {
    MakeRecord(1, {-1e30, 9.9e25, 1.5e40, 0.5, -1234567.1234567, 1442389.2499999667});
    D& d = Open();
    ASSERT_TRUE(Choose(1));
    ASSERT_TRUE(d.UserClick(D::kDraw));
    const struct {
        int position;
        const char* value;
    } cases[] = {
        {0, "-1000000000000000019884624838656.00000"},
        {1, "98999999999999994580959232.0000000000"},
        {2, "1.50000000E+40"},
        {3, "0.500000000000000"},
        {4, "-1234567.123456700006500"},
        {5, "1442389.249999966705218"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        ASSERT_TRUE(d.UserSlide(D::kSlider, c.position));
        EXPECT_EQ(d.GetDlgItemText(D::kReadValue).toStdString(), c.value);
        EXPECT_TRUE(fw::FitOfText(*d.GetDlgItem(D::kReadValue), c.value).fits());
    }
}

TEST_F(DrawRecordTest, ARecordOfOneReadingHasItsCursorAtTheLeftEdge) {
    MakeRecord(1, {0.5});
    D& d = Open();
    ASSERT_TRUE(Choose(1));
    ASSERT_TRUE(d.UserClick(D::kDraw));
    EXPECT_TRUE(m_ui.messages.empty());
    EXPECT_TRUE(d.m_bPlotted);
    EXPECT_EQ(d.m_slider.GetRangeMax(), 0);
    EXPECT_EQ(CursorTexts(), (Cursor{"1", "0.500000000000000", "24 / 05 / 17 -- 14 : 03 : 59"}));
    EXPECT_EQ(CountOf(Plot(), kCyan), 0);
    // The mark: at the left edge, half a division up.
    const int row = plot::PixelRow(50 + 15, 337);
    EXPECT_EQ(Plot().pixel(0, row), kWhite);
    EXPECT_NE(Plot().pixel(10, row), kWhite);
}

TEST_F(DrawRecordTest, TheCursorKeepsReadingTheDrawingWhenTheChoiceChanges) {
    MakeRecord(1, {1, 2, 3, 4, 5, 6});
    MakeRecord(2, {100, 200, 300}, {}, DateTime{2020, 2, 29, 1, 2, 3});
    D& d = Open();
    ASSERT_TRUE(Choose(1));
    ASSERT_TRUE(DrawRange("2", "5"));
    ASSERT_TRUE(Choose(2));
    ASSERT_TRUE(d.UserClick(D::kDrawAll));
    m_dialog.SetDlgItemText(D::kFromEdit, "0");
    ASSERT_TRUE(d.UserSlide(D::kSlider, 3));
    EXPECT_EQ(CursorTexts(), (Cursor{"5", "5.000000000000000", "24 / 05 / 17 -- 14 : 03 : 59"}));
    ASSERT_TRUE(d.UserSlide(D::kSlider, 0));
    EXPECT_EQ(CursorTexts(), (Cursor{"2", "2.000000000000000", "24 / 05 / 17 -- 14 : 03 : 59"}));
}

// ---- Small handlers ------------------------------------------------------------------------------

TEST_F(DrawRecordTest, EnterWritesTheRangeEditsAsNumbersAndKeepsTheDialogOpen) {
    MakeRecord(1, {1, 2});
    D& d = Open();
    ASSERT_TRUE(d.UserClick(D::kDrawRange));
    ASSERT_TRUE(d.UserType(D::kFromEdit, "007"));
    d.SetItemFocus(D::kFromEdit);
    d.UserEnter();
    EXPECT_EQ(d.GetDlgItemText(D::kFromEdit), "7");
    EXPECT_EQ(d.focusWidget(), d.GetDlgItem(D::kToEdit));
    d.UserEnter(); // the to edit was empty
    EXPECT_EQ(d.GetDlgItemText(D::kToEdit), "0");
    d.SetDlgItemText(D::kToEdit, "99999999999"); // pasted
    d.UserEnter();
    EXPECT_EQ(d.GetDlgItemText(D::kToEdit), "2147483647");
    EXPECT_TRUE(d.IsCreated());
    EXPECT_TRUE(m_ui.messages.empty());

    ASSERT_TRUE(d.UserClick(D::kDrawAll));
    EXPECT_FALSE(d.IsItemEnabled(D::kFromEdit));
    EXPECT_FALSE(d.IsItemEnabled(D::kToEdit));
    ASSERT_TRUE(d.UserClick(D::kExit));
    EXPECT_FALSE(d.IsCreated());
}

// Texts that are no whole number, pasted into the from edit: Enter writes a whole number of the
// 32-bit range in their place, and Draw refuses them.
TEST_F(DrawRecordTest, PastedTextsThatAreNoWholeNumberNeverReachADrawing) {
    MakeRecord(1, {1, 2, 3, 4});
    D& d = Open();
    ASSERT_TRUE(Choose(1));
    ASSERT_TRUE(d.UserClick(D::kDrawRange));
    struct Case {
        const char *pasted, *entered;
    } cases[] = {
        {"nan", "0"},
        {"nanx", "0"},
        {"inf", "2147483647"},
        {"-inf", "-2147483648"},
        {"1e999", "2147483647"},
        {"1e999x", "2147483647"},
        {"1e309", "2147483647"},
        {"-0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        m_ui.Clear();
        d.SetDlgItemText(D::kFromEdit, c.pasted);
        d.SetDlgItemText(D::kToEdit, "3");
        ASSERT_TRUE(d.UserClick(D::kDraw));
        EXPECT_EQ(m_ui.Texts(), QStringList{kRangeError});
        EXPECT_FALSE(d.m_bPlotted);
        d.SetItemFocus(D::kFromEdit);
        d.UserEnter();
        EXPECT_EQ(d.GetDlgItemText(D::kFromEdit), c.entered);
    }
}

// ---- Texts ---------------------------------------------------------------------------------------

TEST_F(DrawRecordTest, TextsComeInThreeLanguagesAndFit) {
    // Without records the list says so.
    for (const char* section : {"English(U.S)", "Chinese(Traditional)", "Chinese(Simplify)"}) {
        g_language = section;
        ExpectCleanLayout(Open(), std::string(section) + ", no records");
        m_dialog.DestroyWindow();
    }
    // The widest entry and cursor texts.
    MakeRecord(10, {-888888.875, 1}, {}, DateTime{2028, 8, 28, 8, 8, 8});
    struct Language {
        const char* section;
        QStringList texts; // caption, settings, colour, change colour, count, Y-scale, Draw, 2ND, Clear,
                           // all, from, to, after to, Exit
    } languages[] = {
        {"English(U.S)",
         {"Chart Record", "Settings", "Color Print", "Change Color", "Data Quantity：", "Y-Scale", "Draw",
          "2NDDraw", "Clear", "Drawing with all", "Drawing data from", "to", "", "Exit"}},
        {"Chinese(Traditional)",
         {"記錄圖表", "設定", "曲線顏色", "變更顏色", "資料筆數：", "Y 軸刻度", "繪圖", "2ND繪圖", "清除",
          "繪製全部資料", "繪製資料從", "到", "筆", "離開"}},
        {"Chinese(Simplify)",
         {"记录图表", "设置", "曲线颜色", "更改颜色", "数据数量：", "Y 轴刻度", "绘图", "2ND绘图", "清除",
          "绘制全部数据", "绘制数据从", "到", "笔", "退出"}},
    };
    const int ids[] = {D::kSettingsFrame, D::kColorLabel,   D::kChangeColor, D::kCountLabel, D::kScaleLabel,
                       D::kDraw,          D::kDraw2nd,      D::kClear,       D::kDrawAll,    D::kDrawRange,
                       D::kToLabel,       D::kAfterToLabel, D::kExit};
    for (const Language& language : languages) {
        SCOPED_TRACE(language.section);
        g_language = language.section;
        D& d = Open();
        EXPECT_EQ(d.GetWindowText(), language.texts[0]);
        for (int k = 0; k < 13; ++k)
            EXPECT_EQ(d.GetDlgItemText(ids[k]), language.texts[k + 1]) << ids[k];
        ExpectCleanLayout(d, std::string(language.section) + ", no record chosen");
        ASSERT_TRUE(Choose(10));
        ASSERT_TRUE(d.UserClick(D::kDraw));
        EXPECT_EQ(CursorTexts().value, "-888888.875000000000000");

        ExpectCleanLayout(d, language.section);
        // The plot, the slider and the cursor texts lie inside the dialog without overlapping.
        const QRect plotRect = d.ItemRect(D::kPlot);
        EXPECT_EQ(plotRect.size(), QSize(584, 337));
        EXPECT_LE(plotRect.bottom(), d.ItemRect(D::kSlider).top());
        EXPECT_LE(d.ItemRect(D::kSlider).bottom(), d.ItemRect(D::kReadDate).top());
        const QWidget* client = d.GetDlgItem(D::kPlot)->parentWidget();
        EXPECT_LE(d.ItemRect(D::kReadValue).bottom(), client->height());
        EXPECT_LE(plotRect.right(), client->width());
        d.DestroyWindow();
    }
    g_language.clear();
}

// ---- Through the measurement window --------------------------------------------------------------

// The genuine Jet records: the 25,000 readings of DBfile_DB4 whole and in part, in two colours.
TEST_F(DrawRecordTest, TheWindowOpensItAndDrawsAJetRecord) {
    RegisterAppResources();
    CopyJet("DBfile_DB4.mdb");
    InstallSimBench(std::make_shared<sim::Bench>());
    CT8100A_APDlg window;
    window.Create();
    m_ui.Clear();
    bool ran = false;
    m_modal.Push([&](fw::Dialog& dialog) {
        ran = true;
        auto& d = static_cast<D&>(dialog);
        ASSERT_EQ(d.ItemCount(D::kRecordList), 1);
        ASSERT_TRUE(d.UserSelect(D::kRecordList, 0));
        EXPECT_EQ(d.GetDlgItemText(D::kCount), "25000");
        ASSERT_TRUE(d.UserClick(D::kDraw));
        EXPECT_EQ(d.m_slider.GetRangeMax(), 24999);
        m_ui.colors.push_back(QColor(kRed));
        ASSERT_TRUE(d.UserClick(D::kChangeColor));
        ASSERT_TRUE(d.UserClick(D::kDrawRange));
        d.SetDlgItemText(D::kFromEdit, "1000");
        d.SetDlgItemText(D::kToEdit, "2000");
        ASSERT_TRUE(d.UserClick(D::kDraw));
        EXPECT_EQ(d.m_slider.GetRangeMax(), 1000);
        ASSERT_TRUE(d.UserSlide(D::kSlider, 1));
        EXPECT_EQ(d.GetDlgItemText(D::kReadIndex), "1001");
        EXPECT_EQ(d.GetDlgItemText(D::kReadDate), "24 / 01 / 02 -- 03 : 04 : 05");
        // The record holds no second readings: 2ND Draw draws nothing and its cursor says so.
        ASSERT_TRUE(d.UserClick(D::kDraw2nd));
        EXPECT_EQ(d.m_b2ndPlot, 1);
        ASSERT_TRUE(d.UserSlide(D::kSlider, 2));
        EXPECT_EQ(d.GetDlgItemText(D::kReadValue), "NULL");
        const QImage& plot = d.CanvasItem(D::kPlot)->Surface();
        EXPECT_GT(CountOf(plot, kCyan), 0);
        EXPECT_GT(CountOf(plot, kRed), 0);
    });
    ASSERT_TRUE(window.UserCommand(ids::kCmdChartRecord));
    ASSERT_TRUE(ran) << "the dialog's script never ran";
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
    EXPECT_EQ(m_modal.opened, std::vector<int>{146});
    window.DestroyWindow();
    visa::resetForTests();
}

} // namespace draw_record_tests
