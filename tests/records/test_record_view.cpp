// The record viewer: the record list over Jet and SQLite records, the cell texts, pages, the
// statistics, the limit edits, the band search, the CSV export, Delete Record and the texts in
// three languages.
#include "app/measurement_window.h"
#include "app/resources.h"
#include "app/window_ids.h"
#include "core/tables.h"
#include "database/reading_markers.h"
#include "database/record_database.h"
#include "database/record_files.h"
#include "framework/grid.h"
#include "framework/text_fit.h"
#include "framework/ui_recorder.h"
#include "instruments/bench.h"
#include "records/read2000_dlg.h"
#include "records/record_view_dlg.h"
#include "tests/records/shipped_language.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/layout_check.h"
#include "tests/support/simulated_bench.h"
#include "tests/support/temp_folder.h"
#include "visa/sim_control.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <iomanip>
#include <optional>
#include <random>
#include <sys/resource.h>

namespace {

using recorddb::DateTime;
using recorddb::FunctionNames;
using recorddb::Reading;
using V = RecordView;

const QString kFixtures = QStringLiteral(FERRODESK_FIXTURES_DIR "/jet/");
const QString kNoData = QStringLiteral("No data in file");
const QString kNarrow = QStringLiteral("Please narrow the searching range.");
const QString kCrossed = QStringLiteral(
    "HI Limiter should define the maximum possible value in the filtered data. LO limiter should define the "
    "minimum possible value in the filtered data.");

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class RecordViewTest : public ::testing::Test {
protected:
    RecordViewTest() : m_cwd(m_work.Path()), m_db(m_work.File(QStringLiteral("DB"))) { QDir().mkpath(m_db); }
    ~RecordViewTest() override { m_dialog.DestroyWindow(); }

    QString DbFile(const QString& name) const { return m_db + "/" + name; }
    void CopyFixture(const QString& name) {
        ASSERT_TRUE(QFile::copy(kFixtures + name, DbFile(name))) << name.toStdString();
    }

    // A record file of the program's own with the given rows.
    void MakeRecord(const QString& name, std::optional<DateTime> date, std::optional<FunctionNames> functions,
                    const std::vector<Reading>& readings) {
        auto db =
            recorddb::RecordDatabase::create(DbFile(name).toStdString(), recorddb::RecordLayout::Capture);
        ASSERT_TRUE(db) << db.message();
        if (date) {
            ASSERT_TRUE(db->writeDate(*date));
        }
        if (functions) {
            ASSERT_TRUE(db->writeFunctions(*functions));
        }
        if (!readings.empty()) {
            ASSERT_TRUE(db->appendAndCommit(readings));
        }
        ASSERT_TRUE(db->close());
    }
    static std::vector<Reading> Values(const std::vector<double>& values) {
        std::vector<Reading> readings;
        for (double v : values)
            readings.push_back({v, recorddb::NoSecondReading, "10:00:00:000"});
        return readings;
    }

    RecordView& Open() {
        EXPECT_TRUE(m_dialog.Create());
        return m_dialog;
    }
    // Opens the dialog and chooses the entry that starts with `prefix` (its whole text when
    // `exact`).
    int Choose(const QString& text) {
        if (!m_dialog.IsCreated())
            Open();
        for (int i = 0; i < m_dialog.ItemCount(V::kRecordList); ++i) {
            if (m_dialog.GetItemString(V::kRecordList, i) == text) {
                EXPECT_TRUE(m_dialog.UserSelect(V::kRecordList, i));
                return i;
            }
        }
        ADD_FAILURE() << "no entry " << text.toStdString();
        return -1;
    }
    QString Cell(int row, int col) const { return m_dialog.m_grid.GetTextMatrix(row, col); }
    // What the grid shows of a body cell.
    QString Shown(int row, int col) const {
        const QAbstractItemModel* model = m_dialog.m_grid.View()->model();
        return model->data(model->index(row - 1, col - 1), Qt::DisplayRole).toString();
    }
    int Alignment(int row, int col) {
        EXPECT_TRUE(m_dialog.m_grid.SetRow(row));
        EXPECT_TRUE(m_dialog.m_grid.SetCol(col));
        return m_dialog.m_grid.GetCellAlignment();
    }
    // Types the two limits and presses Search.
    void Search(const char* hi, const char* lo) {
        ASSERT_TRUE(m_dialog.UserType(V::kHiLimit, hi));
        ASSERT_TRUE(m_dialog.UserType(V::kLoLimit, lo));
        ASSERT_TRUE(m_dialog.UserClick(V::kSearchButton));
    }
    // A band search and what it shows.
    struct BandCase {
        const char *hi, *lo, *matches;
        QString max, min, avg;
        int rows;        // grid rows, the header included; 0: left as it was
        QString message; // empty: none
    };
    void ExpectBand(const BandCase& c) {
        SCOPED_TRACE(std::string(c.hi) + " " + c.lo);
        m_ui.Clear();
        const QString countBefore = Text(V::kCount);
        const int rowsBefore = m_dialog.m_grid.GetRows();
        const QString maxBefore = Text(V::kMax);
        Search(c.hi, c.lo);
        EXPECT_EQ(Text(V::kMatchCount), c.matches);
        if (c.rows) {
            EXPECT_EQ(Text(V::kMax), c.max);
            EXPECT_EQ(Text(V::kMin), c.min);
            EXPECT_EQ(Text(V::kAvg), c.avg);
            EXPECT_EQ(m_dialog.m_grid.GetRows(), c.rows);
        } else {
            EXPECT_EQ(Text(V::kMax), maxBefore);
            EXPECT_EQ(m_dialog.m_grid.GetRows(), rowsBefore);
        }
        EXPECT_EQ(Text(V::kCount), countBefore);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
        } else {
            EXPECT_EQ(m_ui.Texts(), QStringList{c.message});
        }
    }
    QString Text(int id) const { return m_dialog.GetDlgItemText(id); }

    TempFolder m_settings;
    SettingsFolderScope m_settingsScope{m_settings.Path()};
    ShippedLanguageFile m_language{m_settings.Path()};
    TempFolder m_work;
    CurrentFolder m_cwd;
    QString m_db;
    fw::UiRecorder m_ui;
    RecordView m_dialog;
};

const QString kRecord1Entry =
    QStringLiteral("Record 1            ( 26 / 03 / 05 -- 09 : 05 : 03 )  - DCV NONE");
const QString kDbfile4Entry = QStringLiteral("Record 4            ( 24 / 01 / 02 -- 03 : 04 : 05 )");

// ---- The record list ---------------------------------------------------------------------------

TEST_F(RecordViewTest, ListsEveryFileOfTheFolderWithItsOwnTexts) {
    for (const char* name : {"Record 1.mdb", "DBfile_DB2.mdb", "Record 3.mdb", "DBfile_DB4.mdb"})
        CopyFixture(name);
    MakeRecord("Record 2.mdb", DateTime{2024, 5, 17, 14, 3, 59}, FunctionNames{"ACV", "FREQ"}, Values({1.0}));
    // A record without a function row shows no other record's names.
    MakeRecord("Record 10.mdb", DateTime{2030, 12, 31, 23, 59, 58}, std::nullopt, Values({2.0}));
    // A file the engine cannot read is reported once; the list goes on.
    {
        QFile damaged(DbFile("Record 5.mdb"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4096, 'x'));
    }
    RecordView& d = Open();
    const QStringList expected = {
        kRecord1Entry,
        "Record 2            ( 24 / 05 / 17 -- 14 : 03 : 59 )  - ACV FREQ",
        "Record 2            ( 25 / 11 / 30 -- 23 : 59 : 59 )",
        "Record 3",
        kDbfile4Entry,
        "Record 10            ( 30 / 12 / 31 -- 23 : 59 : 58 )  -  ",
    };
    QStringList entries;
    for (int i = 0; i < d.ItemCount(V::kRecordList); ++i)
        entries << d.GetItemString(V::kRecordList, i);
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(recorddb::slotFromEntryText(entries.last().toStdString()), 10);
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
    // The folder is the current folder afterwards.
    EXPECT_EQ(QDir::currentPath(), QDir(m_db).canonicalPath());
    // The opened state: record controls disabled, figures "0", the grid's header.
    for (int id : {V::kDeleteButton, V::kCsvButton, V::kHiLimit, V::kLoLimit})
        EXPECT_FALSE(d.IsItemEnabled(id)) << id;
    EXPECT_FALSE(d.IsItemVisible(V::kPageList));
    EXPECT_EQ(Text(V::kCount), "0");
    EXPECT_EQ(Cell(0, 1), "Value");
    EXPECT_EQ(Cell(0, 2), "Value_2ND");
    EXPECT_EQ(Cell(0, 3), "Time");
    EXPECT_GE(d.m_grid.GetColWidth(0), 550);
    EXPECT_EQ(d.m_grid.GetColWidth(3), 2000);
}

TEST_F(RecordViewTest, AMissingFolderIsReportedWithTheFolderLookedFor) {
    QDir(m_db).removeRecursively();
    Open();
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().text, "Database working folder not found.\n"
                                "The folder looked for, which the program does not create:\n" +
                                    m_db);
    EXPECT_EQ(m_ui.Last().caption, "RecordView Database folder check");
}

// ---- Cells, pages and statistics ---------------------------------------------------------------

TEST(RecordViewCells, TextsOfTheReadings) {
    constexpr auto kSearch = RecordView::GridKind::Search;
    struct Case {
        double value;
        bool second;
        const char* text;
        RecordView::GridKind grid = RecordView::GridKind::Page;
    } cases[] = {
        {100000.0, false, "100000.000000000000"},
        {100000.5, false, "100000.5000000"},
        {9.9E37, false, "OVLD"},
        {-9.9E37, false, "OVLD"},
        {9.9E37, true, "OVLD"},
        {1e26, false, "OVLD"},
        {1e26, true, "OVLD"},
        {9.9E25, false, "98999999999999994580959232.0000000"},
        {std::nextafter(9.9E25, 1e26), false, "OVLD"},
        {-1e30, false, "-1000000000000000019884624838656.000000000000"},
        {recorddb::NoSecondReading, true, ""},
        {recorddb::NoSecondReading, false, "9899999999999998951424.0000000"},
        {9.9E21, true, "9900000000000001048576.0000000"},
        {1.0E-12, false, "0.000000000001"},
        {-123456.5, false, "-123456.500000000000"},
        // The search grid: second readings above 9.9E20 are empty cells, overloads among them.
        {9.9E37, true, "", kSearch},
        {-9.9E37, true, "", kSearch},
        {recorddb::NoSecondReading, true, "", kSearch},
        {1e21, true, "", kSearch},
        {9.9E20, true, "990000000000000000000.0000000", kSearch},
        {100000.5, true, "100000.5000000", kSearch},
        {0.25, true, "0.250000000000", kSearch},
        {9.9E37, false, "OVLD", kSearch},
        {1e21, false, "1000000000000000000000.0000000", kSearch},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordView::ReadingText(c.value, c.second, c.grid), c.text)
            << c.value << (c.grid == kSearch ? " search" : " page");

    struct Figure {
        double value;
        const char* text;
    } figures[] = {
        {123.456, "123.45600000000"},
        {-98.7654321, "-98.76543210000"},
        {123456789012345.0, "123456789012345"},
        {-1.5e20, "-1.50000000E+20"},
    };
    for (const Figure& f : figures)
        EXPECT_EQ(RecordView::FigureText(f.value), f.text) << f.value;

    // CSV numbers read back to the stored double.
    struct Csv {
        double value;
        const char* text;
    } csv[] = {
        {0.25, "0.25000000000000"},
        {1e-12, "0.00000000000100"},
        {1e-16, "1e-16"},
        {2.718281828459045, "2.718281828459045"},
        {-0.0, "-0.00000000000000"},
    };
    for (const Csv& c : csv)
        EXPECT_EQ(RecordView::CsvNumberText(c.value), c.text) << c.value;
}

// The CSV text of a value is "%.14f" when that text reads back to the value, else the shortest
// text that does; over values of every kind, printf's own text is the reference.
TEST(RecordViewCsvNumbers, FixedTextWhereItReadsBackElseTheShortest) {
    const auto expected = [](double value) {
        char text[400];
        std::snprintf(text, sizeof text, "%.14f", value);
        const double back = std::strtod(text, nullptr);
        if (back == value && std::signbit(back) == std::signbit(value))
            return std::string(text);
        const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
        return std::string(text, r.ptr);
    };
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  1.0,
                                  2.0,
                                  0.1,
                                  0.3,
                                  1e-14,
                                  5e-15,
                                  4.9e-15,
                                  1e-15,
                                  123456.789,
                                  99999.99999999999,
                                  0.99999999999999,
                                  0.999999999999995,
                                  4503599627370495.5,
                                  4503599627370496.0,
                                  9007199254740993.0,
                                  1e300,
                                  -1e-300,
                                  5e-324,
                                  2.2250738585072014e-308,
                                  9.9e37,
                                  9.899999999999999e21};
    for (int j = 1; j < 70000; j += 7)
        values.push_back(j / 32768.0); // texts that end exactly half way: printf rounds to even
    for (int e = -60; e <= 60; ++e) {
        const double p = std::ldexp(1.0, e);
        values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 1e308), -p});
    }
    for (int i = 0; i < 25000; ++i)
        values.push_back(i * 0.001 - 5.0);
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        double value = std::bit_cast<double>(random());
        if (!std::isfinite(value))
            continue;
        values.push_back(value);
        // And values of the magnitudes readings have.
        values.push_back(std::ldexp(std::bit_cast<double>((random() >> 12) | 0x3FF0000000000000ULL),
                                    static_cast<int>(random() % 80) - 50));
    }
    for (double value : values)
        ASSERT_EQ(RecordView::CsvNumberText(value), expected(value)) << std::hexfloat << value;
}

TEST_F(RecordViewTest, EveryPageOfALargeRecordCanBeShown) {
    CopyFixture("DBfile_DB4.mdb");
    RecordView& d = m_dialog;
    Choose(kDbfile4Entry);
    ASSERT_TRUE(d.IsItemVisible(V::kPageList));
    QStringList pages;
    for (int i = 0; i < d.ItemCount(V::kPageList); ++i)
        pages << d.GetItemString(V::kPageList, i);
    EXPECT_EQ(pages, QStringList({" 1 - 10000 ", " 10001 - 20000 ", " 20001 - 25000 "}));
    EXPECT_EQ(d.m_grid.GetRows(), 10001);
    EXPECT_EQ(Cell(1, 0), "1");
    EXPECT_EQ(Cell(1, 1), "-5.000000000000");
    EXPECT_EQ(Cell(1, 2), "");
    EXPECT_EQ(Cell(1, 3), "03:04:05:000");
    EXPECT_EQ(Cell(997, 1), "OVLD");
    // The time is aligned left and vertically centred; the readings keep the grid's own alignment.
    EXPECT_EQ(Alignment(1, 3), fw::GridAlignLeftCenter);
    EXPECT_EQ(Alignment(1, 1), fw::GridAlignGeneral);

    ASSERT_TRUE(d.UserSelect(V::kPageList, 2));
    EXPECT_EQ(d.m_grid.GetRows(), 5001);
    EXPECT_EQ(Cell(1, 0), "20001");
    EXPECT_EQ(Cell(1, 1), "15.000000000000");
    EXPECT_EQ(Cell(1, 3), "03:37:25:000");
    EXPECT_EQ(Cell(5000, 0), "25000");
    EXPECT_EQ(Cell(5000, 1), "19.999000000000");
    EXPECT_EQ(Cell(0, 1), "Value");

    // Statistics without the 25 overloads: the count counts them.
    EXPECT_EQ(Text(V::kCount), "25000");
    EXPECT_EQ(Text(V::kMax), "19.999000000000");
    EXPECT_EQ(Text(V::kMin), "-5.000000000000");
    EXPECT_FALSE(d.IsItemVisible(V::kMax2));
}

TEST_F(RecordViewTest, StatisticsLeaveOverloadsOutAndAnEmptyRecordClearsTheFigures) {
    CopyFixture("Record 1.mdb");
    MakeRecord(
        "Record 2.mdb", DateTime{2024, 1, 1, 0, 0, 0}, FunctionNames{"DCV", "NONE"},
        {{123.456, 9.9E37, "10:00:00:000"}, {100.0, 1.5, "10:00:01:000"}, {50.0, -2.5, "10:00:02:000"}});
    MakeRecord("Record 3.mdb", DateTime{2024, 1, 1, 0, 0, 0}, FunctionNames{"DCV", "NONE"},
               {{9.9E37, 0.25, "10:00:00:000"}, {-9.9E37, 0.75, "10:00:01:000"}});
    MakeRecord("Record 4.mdb", DateTime{2024, 1, 1, 0, 0, 0}, FunctionNames{"DCV", "NONE"}, {});
    Open();
    struct Case {
        const char* entry;
        const char *count, *max, *min, *avg;
        // The second readings' figures, "%.12f" of the column's max, min and avg: the markers
        // enter them as plain numbers.
        const char *max2, *min2, *avg2;
        int rows;
    } cases[] = {
        // Ten numbers of Record 1; their sum is 123486.3928838459... Its second readings: ten
        // no-second-reading markers, 0.25 and -0.001.
        {"Record 1 ", "12", "123456.78900000", "-98.76543210000", "12336.438344237",
         "9899999999999998951424.000000000000", "-0.001000000000", "8249999999999998427136.000000000000", 13},
        {"Record 2 ", "3", "123.45600000000", "50.000000000000", "91.152000000000",
         "98999999999999993426744560981400092672.000000000000", "-2.500000000000",
         "32999999999999996234792692703918292992.000000000000", 4},
        {"Record 3 ", "2", "OVLD", "OVLD", "OVLD", "0.750000000000", "0.250000000000", "0.500000000000", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        int index = -1;
        for (int i = 0; i < m_dialog.ItemCount(V::kRecordList); ++i)
            if (m_dialog.GetItemString(V::kRecordList, i).startsWith(c.entry))
                index = i;
        ASSERT_GE(index, 0);
        ASSERT_TRUE(m_dialog.UserSelect(V::kRecordList, index));
        EXPECT_EQ(Text(V::kCount), c.count);
        EXPECT_EQ(Text(V::kMax), c.max);
        EXPECT_EQ(Text(V::kMin), c.min);
        EXPECT_EQ(Text(V::kAvg), c.avg);
        EXPECT_EQ(Text(V::kMax2), c.max2);
        EXPECT_EQ(Text(V::kMin2), c.min2);
        EXPECT_EQ(Text(V::kAvg2), c.avg2);
        EXPECT_FALSE(m_dialog.IsItemVisible(V::kMax2));
        EXPECT_EQ(m_dialog.m_grid.GetRows(), c.rows);
    }
    EXPECT_TRUE(m_ui.messages.empty());
    // The empty record: its message, then no figures of the record before and an empty grid.
    ASSERT_TRUE(m_dialog.UserSelect(V::kRecordList, 3));
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().text, kNoData);
    EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Exclamation);
    for (int id : {V::kCount, V::kMax, V::kMin, V::kAvg})
        EXPECT_EQ(Text(id), "0") << id;
    EXPECT_EQ(m_dialog.m_grid.GetRows(), 1);
    EXPECT_FALSE(m_dialog.IsItemVisible(V::kPageList));
}

// ---- Limit edits and the band search -----------------------------------------------------------

TEST_F(RecordViewTest, LimitEditsRefuseWhatIsNoNumber) {
    MakeRecord("Record 1.mdb", DateTime{2024, 1, 1, 0, 0, 0}, FunctionNames{"DCV", "NONE"}, Values({1.0}));
    Choose("Record 1            ( 24 / 01 / 01 -- 00 : 00 : 00 )  - DCV NONE");
    struct Case {
        const char* typed;
        const char* message; // nullptr: accepted
        const char* caption;
        const char* shown;
    } cases[] = {
        {"12a", "The value is error.", "", "12.000000"},
        {"1.2.", "The value of \"R\" is error.", ".", "1.200000"},
        {"1e5e", "The value of \"R\" is error.", ".", "100000.000000"},
        {"+3", "The value is error.", "", "3.000000"},
        {"1e5", nullptr, nullptr, "1e5"},
        {"-3", nullptr, nullptr, "-3"},
        // No number that is not finite is taken, nor left in the edit as its replacement.
        {"nan", "The value is error.", "", "0.000000"},
        {"inf", "The value is error.", "", "0.000000"},
        {"-inf", "The value is error.", "", "0.000000"},
        {"nanx", "The value is error.", "", "0.000000"},
        {"1e999", "The value is error.", "", "0.000000"},
        {"1e309", "The value is error.", "", "0.000000"},
        {"1e999x", "The value is error.", "", "0.000000"},
        {"-0x", "The value is error.", "", "0.000000"},
        {"-0", nullptr, nullptr, "-0"},
    };
    for (int id : {V::kHiLimit, V::kLoLimit}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            m_ui.Clear();
            ASSERT_TRUE(m_dialog.UserType(id, c.typed));
            if (c.message) {
                ASSERT_EQ(m_ui.messages.size(), 1u);
                EXPECT_EQ(m_ui.Last().text, c.message);
                EXPECT_EQ(m_ui.Last().caption, c.caption);
            } else {
                EXPECT_TRUE(m_ui.messages.empty());
            }
            EXPECT_EQ(Text(id), c.shown);
        }
    }
}

TEST_F(RecordViewTest, EnterMovesFromHiToLoAndSearchesFromLo) {
    MakeRecord("Record 1.mdb", DateTime{2024, 1, 1, 0, 0, 0}, FunctionNames{"DCV", "NONE"},
               Values({1.0, 2.0, 3.0}));
    Choose("Record 1            ( 24 / 01 / 01 -- 00 : 00 : 00 )  - DCV NONE");
    for (auto [typed, shown] :
         {std::pair{"5", "5.000000000000"}, std::pair{"1e-13", "1e-13"}, std::pair{"-0", "0.000000000000"}}) {
        ASSERT_TRUE(m_dialog.UserType(V::kHiLimit, typed));
        m_dialog.SetItemFocus(V::kHiLimit);
        m_dialog.UserEnter();
        EXPECT_EQ(Text(V::kHiLimit), shown);
        EXPECT_EQ(m_dialog.focusWidget(), m_dialog.GetDlgItem(V::kLoLimit));
    }
    ASSERT_TRUE(m_dialog.UserType(V::kHiLimit, "2.5"));
    ASSERT_TRUE(m_dialog.UserType(V::kLoLimit, "1.5"));
    m_dialog.SetItemFocus(V::kLoLimit);
    m_dialog.UserEnter();
    EXPECT_EQ(Text(V::kMatchCount), "1");
    EXPECT_EQ(Cell(1, 1), "2.000000000000");
    EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(RecordViewTest, BandSearch) {
    // 1e-12, 2e-12, 3e-12, then 1 to 12000, then an overload.
    std::vector<double> values = {1e-12, 2e-12, 3e-12};
    for (int i = 1; i <= 12000; ++i)
        values.push_back(i);
    values.push_back(9.9E37);
    MakeRecord("Record 1.mdb", DateTime{2024, 1, 1, 0, 0, 0}, FunctionNames{"DCV", "NONE"}, Values(values));
    Choose("Record 1            ( 24 / 01 / 01 -- 00 : 00 : 00 )  - DCV NONE");
    const QString zero = "0.000000000000000";
    const BandCase cases[] = {
        // Every reading but the overload, which only a HI limit of 9.9E37 or more takes in.
        {"20000", "-5", "12003", "12000.000000000000000", "0.000000000001000", "5999.000249937515946", 10001,
         kNarrow},
        {"12000", "0.000000000001", "12003", "12000.000000000000000", "0.000000000001000",
         "5999.000249937515946", 10001, kNarrow},
        {"9.9E37", "-5", "12004", "12000.000000000000000", "0.000000000001000", "5999.000249937515946", 10001,
         kNarrow},
        {"20000", "15000", "0", "", "", "", 0, kCrossed},
        {"-5", "-10", "0", "", "", "", 0, kCrossed},
        {"4.9", "5.1", "0", "", "", "", 0, kCrossed},
        {"5.7", "5.2", "0", zero, zero, zero, 1, ""},
        // Exactly 10000 matches fill the grid: the message too.
        {"10000", "1", "10000", "10000.000000000000000", "1.000000000000000", "5000.500000000000000", 10001,
         kNarrow},
        {"9999", "1", "9999", "9999.000000000000000", "1.000000000000000", "5000.000000000000000", 10000, ""},
        {"10001", "1", "10001", "10001.000000000000000", "1.000000000000000", "5001.000000000000000", 10001,
         kNarrow},
        {"2.5e-12", "1.5e-12", "1", "0.000000000002000", "0.000000000002000", "0.000000000002000", 2, ""},
    };
    for (const BandCase& c : cases)
        ExpectBand(c);
    // A band's rows are numbered by match.
    Search("20", "10");
    EXPECT_EQ(Cell(1, 0), "1");
    EXPECT_EQ(Cell(1, 1), "10.000000000000");
    EXPECT_EQ(Cell(11, 1), "20.000000000000");
}

// The band as typed: 47 readings between 1.2 and 1.3 and 13 overloads among them. The limits are
// checked against the maximum and minimum as shown (1.299500000000 and 1.200000000000, while the
// smallest reading is 1.2000000000004); the overloads match only under a HI limit of 9.9E37 or
// more and never enter the figures.
TEST_F(RecordViewTest, TheBandTakesOverloadsOnlyUnderAHiLimitThatReachesThem) {
    std::vector<double> values;
    int overloads = 0;
    for (int k = 0; k < 47; ++k) {
        values.push_back(k == 0 ? 1.2000000000004 : k < 45 ? 1.2 + k * 0.002 : 1.2995);
        if (k % 3 == 2 && overloads < 13) {
            values.push_back(9.9E37);
            ++overloads;
        }
    }
    MakeRecord("Record 1.mdb", DateTime{2024, 1, 1, 0, 0, 0}, FunctionNames{"DCV", "NONE"}, Values(values));
    Choose("Record 1            ( 24 / 01 / 01 -- 00 : 00 : 00 )  - DCV NONE");
    ASSERT_EQ(Text(V::kCount), "60");
    ASSERT_EQ(Text(V::kMax), "1.299500000000");
    ASSERT_EQ(Text(V::kMin), "1.200000000000");
    const QString zero = "0.000000000000000";
    const BandCase cases[] = {
        {"1.3", "1.2", "47", "1.299500000000000", "1.200000000000400", "1.246361702127668", 48, ""},
        {"9.9E37", "1.2", "60", "1.299500000000000", "1.200000000000400", "1.246361702127668", 61, ""},
        {"1.299500000000", "1.299500000000", "2", "1.299500000000000", "1.299500000000000",
         "1.299500000000000", 3, ""},
        {"1.200000000000", "1.200000000000", "0", zero, zero, zero, 1, ""},
        // Overloads alone lie above the maximum: refused like any band above it.
        {"1e38", "9.9E37", "0", "", "", "", 0, kCrossed},
    };
    for (const BandCase& c : cases)
        ExpectBand(c);
    // The overloads keep their place among the matches.
    Search("9.9E37", "1.2");
    EXPECT_EQ(Cell(3, 1), "1.204000000000");
    EXPECT_EQ(Cell(4, 1), "OVLD");
}

// Matches close together are read from their positions, scattered ones by a scan of the band:
// both give the same rows.
TEST_F(RecordViewTest, ScatteredAndGatheredMatchesShowTheSameRows) {
    std::vector<double> values;
    for (int i = 0; i < 1200; ++i)
        values.push_back(i < 600 ? i % 20 : (i - 600) / 20);
    MakeRecord("Record 1.mdb", DateTime{2024, 1, 1, 0, 0, 0}, FunctionNames{"DCV", "NONE"}, Values(values));
    Choose("Record 1            ( 24 / 01 / 01 -- 00 : 00 : 00 )  - DCV NONE");
    // 7 is every 20th reading of the first half (30 of them) and 20 readings in a row of the second.
    ASSERT_TRUE(m_dialog.UserType(V::kHiLimit, "7"));
    ASSERT_TRUE(m_dialog.UserType(V::kLoLimit, "7"));
    ASSERT_TRUE(m_dialog.UserClick(V::kSearchButton));
    EXPECT_EQ(Text(V::kMatchCount), "50");
    ASSERT_EQ(m_dialog.m_grid.GetRows(), 51);
    for (int row = 1; row <= 50; ++row)
        EXPECT_EQ(Cell(row, 1), "7.000000000000") << row;
    EXPECT_EQ(Cell(30, 0), "30");
    EXPECT_EQ(Cell(31, 3), "10:00:00:000");
    // 25 and 26: 40 readings in one run.
    ASSERT_TRUE(m_dialog.UserType(V::kHiLimit, "26"));
    ASSERT_TRUE(m_dialog.UserType(V::kLoLimit, "25"));
    ASSERT_TRUE(m_dialog.UserClick(V::kSearchButton));
    EXPECT_EQ(Text(V::kMatchCount), "40");
    ASSERT_EQ(m_dialog.m_grid.GetRows(), 41);
    EXPECT_EQ(Cell(1, 1), "25.000000000000");
    EXPECT_EQ(Cell(20, 1), "25.000000000000");
    EXPECT_EQ(Cell(21, 1), "26.000000000000");
    EXPECT_EQ(Cell(40, 1), "26.000000000000");
    EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(RecordViewTest, EmptyLimitsAreRefused) {
    MakeRecord("Record 1.mdb", DateTime{2024, 1, 1, 0, 0, 0}, FunctionNames{"DCV", "NONE"}, Values({1.0}));
    Choose("Record 1            ( 24 / 01 / 01 -- 00 : 00 : 00 )  - DCV NONE");
    struct Case {
        const char *hi, *lo, *message;
    } cases[] = {
        {"", "", "Please input a valid value."},
        {"", "1", "Please input a valid Max_value."},
        {"1", "", "Please input a valid Min_value."},
    };
    // The texts of the shipped file, then the built-in ones.
    for (bool languageFile : {true, false}) {
        SCOPED_TRACE(languageFile ? "language file" : "built-in texts");
        if (!languageFile) {
            ASSERT_TRUE(QFile::remove(m_settings.File("FERRODESK.ini")));
        }
        for (const Case& c : cases) {
            m_ui.Clear();
            m_dialog.SetDlgItemText(V::kHiLimit, c.hi);
            m_dialog.SetDlgItemText(V::kLoLimit, c.lo);
            ASSERT_TRUE(m_dialog.UserClick(V::kSearchButton));
            ASSERT_EQ(m_ui.messages.size(), 1u);
            EXPECT_EQ(m_ui.Last().text, c.message);
            EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Exclamation);
            EXPECT_EQ(Text(V::kMatchCount), "0");
        }
    }
}

// A reading wider than its cell is shown with fewer decimals, or in the exponent form when its
// integer digits alone do not fit, never cut; the search grid leaves the second readings above
// 9.9E20 empty, an overload among them, where the page shows "OVLD".
TEST_F(RecordViewTest, GridsShowWideReadingsWholeAndTheSearchItsOwnSecondColumn) {
    const std::vector<Reading> readings = {
        {1.5, 9.9E37, "10:00:00:000"},
        {-1e30, 0.5, "10:00:01:000"},
        {9.9E25, recorddb::NoSecondReading, "10:00:02:000"},
        {2.5, 1e21, "10:00:03:000"},
        {-123456789012.5, -2.0, "10:00:04:000"},
    };
    MakeRecord("Record 1.mdb", DateTime{2024, 1, 1, 0, 0, 0}, FunctionNames{"DCV", "NONE"}, readings);
    Choose("Record 1            ( 24 / 01 / 01 -- 00 : 00 : 00 )  - DCV NONE");
    struct Shows {
        int row, col;
        const char* text;  // the cell's text
        const char* shown; // what the grid shows of it
    };
    const Shows page[] = {
        {1, 1, "1.500000000000", "1.500000000000"},
        {1, 2, "OVLD", "OVLD"},
        {2, 1, "-1000000000000000019884624838656.000000000000", "-1.00000000E+30"},
        {3, 1, "98999999999999994580959232.0000000", "9.90000000E+25"},
        {3, 2, "", ""},
        {4, 2, "1000000000000000000000.0000000", "1.00000000E+21"},
        {5, 1, "-123456789012.500000000000", "-123456789012.500000"},
    };
    for (const Shows& c : page) {
        EXPECT_EQ(Cell(c.row, c.col), c.text) << c.row << "," << c.col;
        EXPECT_EQ(Shown(c.row, c.col), c.shown) << c.row << "," << c.col;
    }
    Search("10", "-1e31");
    EXPECT_EQ(Text(V::kMatchCount), "4");
    const Shows search[] = {
        {1, 1, "1.500000000000", "1.500000000000"},
        {1, 2, "", ""},
        {2, 1, "-1000000000000000019884624838656.000000000000", "-1.00000000E+30"},
        {2, 2, "0.500000000000", "0.500000000000"},
        {3, 2, "", ""},
        {4, 2, "-2.000000000000", "-2.000000000000"},
    };
    for (const Shows& c : search) {
        EXPECT_EQ(Cell(c.row, c.col), c.text) << c.row << "," << c.col;
        EXPECT_EQ(Shown(c.row, c.col), c.shown) << c.row << "," << c.col;
    }
    EXPECT_EQ(Alignment(1, 3), fw::GridAlignLeftCenter);
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
}

// Figures too wide for their fields, before and after a band search, show in the exponent form
// that fits, never cut: "%.15f" of 9.9E25 has 26 integer digits.
TEST_F(RecordViewTest, FiguresTooWideForTheirFieldsShowInTheExponentForm) {
    MakeRecord("Record 1.mdb", DateTime{2024, 1, 1, 0, 0, 0}, FunctionNames{"DCV", "NONE"},
               Values({-1E30, 1.5E22, 9.9E25, -9.9E36}));
    Choose("Record 1            ( 24 / 01 / 01 -- 00 : 00 : 00 )  - DCV NONE");
    EXPECT_EQ(Text(V::kMax), "9.90000000E+25");
    EXPECT_EQ(Text(V::kMin), "-9.90000000E+36");
    EXPECT_EQ(Text(V::kAvg), "-2.47500025E+36");
    const BandCase cases[] = {
        {"1e26", "-1e37", "4", "9.90000000E+25", "-9.90000000E+36", "-2.47500025E+36", 5, ""},
        {"1e23", "1e20", "1", "1.50000000E+22", "1.50000000E+22", "1.50000000E+22", 2, ""},
        {"-1e29", "-1e31", "1", "-1.00000000E+30", "-1.00000000E+30", "-1.00000000E+30", 2, ""},
    };
    for (const BandCase& c : cases)
        ExpectBand(c);
}

// What each field and cell shows of a reading: a text too wide for it drops decimals (rounded) and
// takes the exponent form only when the integer digits alone do not fit. Each record holds one
// reading, first and second alike; the search takes it in with a band around every reading.
TEST_F(RecordViewTest, AFigureDropsDecimalsBeforeItTakesTheExponentForm) {
    enum class Field {
        Record,    // the record's MAX, MIN and AVG: "%.12f" cut to 15 characters
        SearchMax, // the search's figures: "%.15f"
        SearchMin,
        SearchAvg,
        Cells, // both readings in the page grid and in the search grid
    };
    struct FieldText {
        double value;
        Field field;
        const char* text;
    } rows[] = {
        {1442389.2499999667, Field::Record, "1442389.2499999"},
        {1442389.2499999667, Field::SearchMax, "1442389.249999966705218"},
        {1442389.2499999667, Field::SearchMin, "1442389.24999996670522"},
        {1442389.2499999667, Field::SearchAvg, "1442389.24999996670522"},
        {1442389.2499999667, Field::Cells, "1442389.2500000"},
        {-1234567.1234567, Field::Record, "-1234567.123456"},
        {-1234567.1234567, Field::SearchMax, "-1234567.12345670000650"},
        {-1234567.1234567, Field::SearchMin, "-1234567.12345670000650"},
        {-1234567.1234567, Field::SearchAvg, "-1234567.1234567000065"},
        {-1234567.1234567, Field::Cells, "-1234567.12345670001"},
        {1234567.1234567, Field::Record, "1234567.1234567"},
        {1234567.1234567, Field::SearchMax, "1234567.123456700006500"},
        {1234567.1234567, Field::SearchMin, "1234567.12345670000650"},
        {1234567.1234567, Field::SearchAvg, "1234567.12345670000650"},
        {1234567.1234567, Field::Cells, "1234567.1234567"},
        {-123456789012.5, Field::Record, "-123456789012.5"},
        {-123456789012.5, Field::SearchMax, "-123456789012.500000000"},
        {-123456789012.5, Field::SearchMin, "-123456789012.500000000"},
        {-123456789012.5, Field::SearchAvg, "-123456789012.50000000"},
        {-123456789012.5, Field::Cells, "-123456789012.500000"},
        {-1e30, Field::Record, "-1.00000000E+30"},
        {-1e30, Field::SearchMax, "-1.00000000E+30"},
        {-1e30, Field::SearchMin, "-1.00000000E+30"},
        {-1e30, Field::SearchAvg, "-1.00000000E+30"},
        {-1e30, Field::Cells, "-1.00000000E+30"},
        {-98765.4321, Field::Record, "-98765.43210000"},
        {-98765.4321, Field::SearchMax, "-98765.432100000005448"},
        {-98765.4321, Field::SearchMin, "-98765.432100000005448"},
        {-98765.4321, Field::SearchAvg, "-98765.432100000005448"},
        {-98765.4321, Field::Cells, "-98765.432100000005"},
        {0.5, Field::Record, "0.500000000000"},
        {0.5, Field::SearchMax, "0.500000000000000"},
        {0.5, Field::SearchMin, "0.500000000000000"},
        {0.5, Field::SearchAvg, "0.500000000000000"},
        {0.5, Field::Cells, "0.500000000000"},
        // Integer digits that leave a cell room for two decimals, or one.
        {1234567890123456.25, Field::Record, "1.23456789E+15"},
        {1234567890123456.25, Field::SearchMax, "1234567890123456.250000"},
        {1234567890123456.25, Field::SearchMin, "1234567890123456.25000"},
        {1234567890123456.25, Field::SearchAvg, "1234567890123456.25000"},
        {1234567890123456.25, Field::Cells, "1234567890123456.25"},
        {-1234567890123456.25, Field::Record, "-1.23456789E+15"},
        {-1234567890123456.25, Field::SearchMax, "-1234567890123456.25000"},
        {-1234567890123456.25, Field::SearchMin, "-1234567890123456.25000"},
        {-1234567890123456.25, Field::SearchAvg, "-1234567890123456.2500"},
        {-1234567890123456.25, Field::Cells, "-1234567890123456.25"},
        {12345678901234568.0, Field::Record, "1.23456789E+16"},
        {12345678901234568.0, Field::SearchMax, "12345678901234568.00000"},
        {12345678901234568.0, Field::SearchMin, "12345678901234568.0000"},
        {12345678901234568.0, Field::SearchAvg, "12345678901234568.0000"},
        {12345678901234568.0, Field::Cells, "12345678901234568.0"},
    };
    std::vector<double> values;
    for (const FieldText& row : rows)
        if (std::find(values.begin(), values.end(), row.value) == values.end())
            values.push_back(row.value);
    for (std::size_t i = 0; i < values.size(); ++i)
        MakeRecord(QStringLiteral("Record %1.mdb").arg(i + 1),
                   DateTime{2024, 1, static_cast<int>(i + 1), 0, 0, 0}, FunctionNames{"DCV", "NONE"},
                   {{values[i], values[i], "10:00:00:000"}});
    Open();
    for (const FieldText& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << std::setprecision(17) << row.value << " field " << static_cast<int>(row.field));
        const auto slot =
            static_cast<int>(std::find(values.begin(), values.end(), row.value) - values.begin()) + 1;
        Choose(QStringLiteral("Record %1            ( 24 / 01 / %2 -- 00 : 00 : 00 )  - DCV NONE")
                   .arg(slot)
                   .arg(slot, 2, 10, QLatin1Char('0')));
        const QString text = QString::fromLatin1(row.text);
        switch (row.field) {
        case Field::Record:
            for (int id : {V::kMax, V::kMin, V::kAvg})
                EXPECT_EQ(Text(id), text) << id;
            break;
        case Field::Cells:
            for (int col : {1, 2})
                EXPECT_EQ(Shown(1, col), text) << "page, column " << col;
            Search("1e31", "-1e31");
            ASSERT_EQ(Text(V::kMatchCount), "1");
            for (int col : {1, 2})
                EXPECT_EQ(Shown(1, col), text) << "search, column " << col;
            break;
        default:
            Search("1e31", "-1e31");
            ASSERT_EQ(Text(V::kMatchCount), "1");
            const int id = row.field == Field::SearchMax   ? V::kMax
                           : row.field == Field::SearchMin ? V::kMin
                                                           : V::kAvg;
            EXPECT_EQ(Text(id), text);
        }
    }
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
}

// Readings whose integer digits fill a cell: the digits alone where they fit, the exponent form
// where the sign leaves no room for them; in the page grid and in the search grid alike.
TEST_F(RecordViewTest, CellsFilledByTheIntegerDigitsShowThemWholeOrInTheExponentForm) {
    const std::vector<Reading> readings = {
        {123456789012345680.0, 123456789012345680.0, "10:00:00:000"},
        {-1234567890123456768.0, -1234567890123456768.0, "10:00:01:000"},
    };
    MakeRecord("Record 1.mdb", DateTime{2024, 1, 1, 0, 0, 0}, FunctionNames{"DCV", "NONE"}, readings);
    Choose("Record 1            ( 24 / 01 / 01 -- 00 : 00 : 00 )  - DCV NONE");
    EXPECT_EQ(Text(V::kMax), QStringLiteral("1.23456789E+17"));
    EXPECT_EQ(Text(V::kMin), QStringLiteral("-1.23456789E+18"));
    const auto expectCells = [this](const char* grid) {
        for (int col : {1, 2}) {
            EXPECT_EQ(Shown(1, col), QStringLiteral("123456789012345680")) << grid << ", column " << col;
            EXPECT_EQ(Shown(2, col), QStringLiteral("-1.23456789E+18")) << grid << ", column " << col;
        }
    };
    expectCells("page");
    Search("1e19", "-1e19");
    ASSERT_EQ(Text(V::kMatchCount), "2");
    expectCells("search");
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
}

// A figure field narrower than the record's figure shows fewer of the figure's first characters,
// cut as the figure is, not rounded; a cell too narrow for "OVLD" keeps that text, never a number
// made of the overload reading.
TEST_F(RecordViewTest, NarrowFieldsCutTheRecordsFiguresFurtherAndKeepOvld) {
    MakeRecord("Record 1.mdb", DateTime{2024, 1, 1, 0, 0, 0}, FunctionNames{"DCV", "NONE"},
               {{1442389.2499999667, recorddb::OverloadReading, "10:00:00:000"}});
    Open();
    QWidget* max = m_dialog.GetDlgItem(V::kMax);
    ASSERT_NE(max, nullptr);
    const int margin = max->width() - fw::FitOfText(*max, QString()).room.width();
    max->setFixedWidth(fw::FitOfText(*max, "1442389.24").needed.width() + margin);
    ASSERT_TRUE(fw::FitOfText(*max, "1442389.24").fits());
    ASSERT_FALSE(fw::FitOfText(*max, "1442389.249").fits());
    m_dialog.m_grid.SetColWidth(2, 300);
    const QTableView* view = m_dialog.m_grid.View();
    ASSERT_GT(view->fontMetrics().horizontalAdvance(QStringLiteral("OVLD")), view->columnWidth(1));

    Choose("Record 1            ( 24 / 01 / 01 -- 00 : 00 : 00 )  - DCV NONE");
    EXPECT_EQ(Text(V::kMax), QStringLiteral("1442389.24"));
    EXPECT_EQ(Text(V::kMin), QStringLiteral("1442389.2499999"));
    EXPECT_EQ(Shown(1, 2), QStringLiteral("OVLD"));
}

// A record the viewer could not show is not searched: Search says why, as the viewer did, and no
// figure of the record searched before stays beside it.
TEST_F(RecordViewTest, ASearchOnARefusedRecordSaysWhyAndShowsNoOtherRecordsFigures) {
    MakeRecord("Record 1.mdb", DateTime{2024, 1, 1, 0, 0, 0}, FunctionNames{"DCV", "NONE"},
               Values({1.0, 2.0, 3.0}));
    MakeRecord("Record 2.mdb", DateTime{2024, 1, 2, 0, 0, 0}, FunctionNames{"DCV", "NONE"}, Values({5.0}));
    Open();
    // Overwritten after the list was made: it is no database any more.
    {
        QFile damaged(DbFile("Record 2.mdb"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(QByteArray(8192, '\xA5'));
    }
    Choose("Record 1            ( 24 / 01 / 01 -- 00 : 00 : 00 )  - DCV NONE");
    Search("2.5", "1.5");
    ASSERT_EQ(Text(V::kMatchCount), "1");
    m_ui.Clear();
    Choose("Record 2            ( 24 / 01 / 02 -- 00 : 00 : 00 )  - DCV NONE");
    ASSERT_EQ(m_ui.messages.size(), 1u);
    const fw::RecordedMessage refused = m_ui.Last();
    EXPECT_TRUE(refused.text.contains("Record 2.mdb")) << refused.text.toStdString();
    EXPECT_EQ(refused.icon, fw::MsgIcon::Error);
    for (int id : {V::kCount, V::kMatchCount, V::kMax, V::kMin, V::kAvg})
        EXPECT_EQ(Text(id), "0") << id;
    EXPECT_EQ(m_dialog.m_grid.GetRows(), 1);

    m_ui.Clear();
    ASSERT_TRUE(m_dialog.UserClick(V::kSearchButton));
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().text, refused.text);
    EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
    for (int id : {V::kCount, V::kMatchCount, V::kMax, V::kMin, V::kAvg})
        EXPECT_EQ(Text(id), "0") << id;
    EXPECT_EQ(m_dialog.m_grid.GetRows(), 1);
}

// A chosen record, a page and a search's matches are shown from their first row, wherever the
// grid was scrolled before.
TEST_F(RecordViewTest, ReadingsAreShownFromTheirFirstRow) {
    std::vector<double> values;
    for (int i = 0; i < 12000; ++i)
        values.push_back(i);
    MakeRecord("Record 1.mdb", DateTime{2024, 1, 1, 0, 0, 0}, FunctionNames{"DCV", "NONE"}, Values(values));
    MakeRecord("Record 2.mdb", DateTime{2024, 1, 2, 0, 0, 0}, FunctionNames{"DCV", "NONE"}, Values(values));
    RecordView& d = Open();
    d.show();
    const std::function<void()> showAgain[] = {
        [&] { Choose("Record 2            ( 24 / 01 / 02 -- 00 : 00 : 00 )  - DCV NONE"); },
        [&] { ASSERT_TRUE(d.UserSelect(V::kPageList, 1)); },
        [&] { Search("11000", "10"); },
    };
    Choose("Record 1            ( 24 / 01 / 01 -- 00 : 00 : 00 )  - DCV NONE");
    for (const auto& show : showAgain) {
        d.m_grid.SetTopRow(20);
        ASSERT_EQ(d.m_grid.GetTopRow(), 20);
        show();
        EXPECT_EQ(d.m_grid.GetTopRow(), 1);
    }
}

// ---- CSV export --------------------------------------------------------------------------------

TEST_F(RecordViewTest, CsvOfAJetRecordReadsBackExactly) {
    CopyFixture("Record 1.mdb");
    Choose(kRecord1Entry);
    const QString out = m_work.File("out");
    m_ui.files.push_back(out);
    ASSERT_TRUE(m_dialog.UserClick(V::kCsvButton));
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().text, "Output to CSV completed.");
    EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Information);
    const QByteArray golden =
        "Time,Value ,Value_2ND , ,DateTime : ( 26 / 03 / 05 -- 09 : 05 : 03 )  - DCV NONE\r\n"
        "09:05:03:000,1.23456789012000, \r\n"
        "09:05:04:500,-1.23456789012300, \r\n"
        "09:05:06:000,0.00000000000000, \r\n"
        "09:05:07:500,OVLD, \r\n"
        "09:05:09:000,0.00000000000100, \r\n"
        "09:05:10:500,123456.78900000000431, \r\n"
        "09:05:12:000,0.50000000000000,0.25000000000000\r\n"
        "09:05:13:500,-98.76543210000000, \r\n"
        "09:05:15:000,2.718281828459045, \r\n"
        "09:05:16:500,OVLD, \r\n"
        "09:05:18:000,3.141592653589793,-0.00100000000000\r\n"
        "09:05:19:500,-0.00000000420000, \r\n";
    EXPECT_EQ(ReadAll(out + ".csv"), golden);
}

// "OVLD" stands for the overload reading 9.9E37 alone: a negative overload, and any other value
// however large, is written as its number with its sign.
TEST_F(RecordViewTest, CsvWritesOvldForTheOverloadReadingAloneAndTheNumberOfEveryOtherValue) {
    MakeRecord("Record 1.mdb", DateTime{2024, 1, 1, 0, 0, 0}, FunctionNames{"DCV", "NONE"},
               {{9.9E37, -9.9E37, "10:00:00:000"},
                {-9.9E37, 9.9E37, "10:00:01:000"},
                {-9.9E37, recorddb::NoSecondReading, "10:00:02:000"},
                {1e38, -1e38, "10:00:03:000"}});
    Choose("Record 1            ( 24 / 01 / 01 -- 00 : 00 : 00 )  - DCV NONE");
    const QString out = m_work.File("overloads");
    m_ui.files.push_back(out);
    ASSERT_TRUE(m_dialog.UserClick(V::kCsvButton));
    EXPECT_EQ(m_ui.Texts(), QStringList{"Output to CSV completed."});
    EXPECT_EQ(ReadAll(out + ".csv"),
              "Time,Value ,Value_2ND , ,DateTime : ( 24 / 01 / 01 -- 00 : 00 : 00 )  - DCV NONE\r\n"
              "10:00:00:000,OVLD,-98999999999999993426744560981400092672.00000000000000\r\n"
              "10:00:01:000,-98999999999999993426744560981400092672.00000000000000,OVLD\r\n"
              "10:00:02:000,-98999999999999993426744560981400092672.00000000000000, \r\n"
              "10:00:03:000,99999999999999997748809823456034029568.00000000000000,"
              "-99999999999999997748809823456034029568.00000000000000\r\n");
}

TEST_F(RecordViewTest, CsvFileNames) {
    CopyFixture("Record 3.mdb");
    struct Case {
        const char* chosen;
        const char* written;
    } cases[] = {{"a.csv", "a.csv"}, {"b.CSV", "b.CSV"}, {"c", "c.csv"}, {"d.txt", "d.txt.csv"}};
    Choose("Record 3");
    for (const Case& c : cases) {
        m_ui.files.push_back(m_work.File(c.chosen));
        ASSERT_TRUE(m_dialog.UserClick(V::kCsvButton));
        EXPECT_TRUE(
            ReadAll(m_work.File(c.written)).startsWith("Time,Value ,Value_2ND , ,DateTime : Record 3\r\n"))
            << c.written;
    }
    EXPECT_FALSE(QFile::exists(m_work.File("a.csv.csv")));
    // "c" again: c.csv exists, so the save dialog is shown again with that name and asks there;
    // cancelled, nothing is written.
    QFile::resize(m_work.File("c.csv"), 3);
    m_ui.Clear();
    m_ui.fileRequests.clear();
    m_ui.files = {m_work.File("c"), std::nullopt};
    ASSERT_TRUE(m_dialog.UserClick(V::kCsvButton));
    EXPECT_EQ(m_ui.fileRequests.size(), 2);
    EXPECT_EQ(ReadAll(m_work.File("c.csv")).size(), 3);
    EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(RecordViewTest, AFailedCsvWriteLeavesNoFileAndSaysSo) {
    CopyFixture("Record 1.mdb");
    Choose(kRecord1Entry);
    // A folder that does not exist.
    m_ui.files.push_back(m_work.File("missing/out.csv"));
    ASSERT_TRUE(m_dialog.UserClick(V::kCsvButton));
    // A write the file-size limit stops half way.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    m_ui.files.push_back(m_work.File("big.csv"));
    const bool clicked = m_dialog.UserClick(V::kCsvButton);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(clicked);
    ASSERT_EQ(m_ui.messages.size(), 2u);
    for (const fw::RecordedMessage& m : m_ui.messages) {
        EXPECT_EQ(m.text, "Save As Error.");
        EXPECT_EQ(m.caption, "Error");
    }
    EXPECT_FALSE(QFile::exists(m_work.File("missing/out.csv")));
    EXPECT_FALSE(QFile::exists(m_work.File("big.csv"))) << ReadAll(m_work.File("big.csv")).size();
    EXPECT_EQ(QDir(m_work.Path()).entryList(QDir::Files).size(), 0);
}

TEST_F(RecordViewTest, AFailedCsvExportLeavesTheOlderFileAndNoStrayFile) {
    CopyFixture("Record 1.mdb");
    Choose(kRecord1Entry);
    // An older export, and the temporary of an export whose process was killed half way.
    const QString out = m_work.File("out.csv");
    const QByteArray older = "Time,Value ,Value_2ND , ,DateTime : older\r\n";
    const QString stale = m_work.File(".ferrodesk-2147483646-a1B2c3.part");
    for (const auto& [path, bytes] : {std::pair{out, older}, std::pair{stale, QByteArray(4096, 'x')}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    m_ui.files.push_back(out);
    bool clicked = false;
    {
        FileSizeLimit limit(200);
        clicked = m_dialog.UserClick(V::kCsvButton);
    }
    ASSERT_TRUE(clicked);
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().text, "Save As Error.");
    EXPECT_EQ(m_ui.Last().caption, "Error");
    EXPECT_EQ(ReadAll(out), older);
    EXPECT_EQ(QDir(m_work.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"});
}

// A record the viewer could not show, however it was closed when Output to CSV is pressed, is not
// exported: the export says why in the engine's words, as the viewer did, and the chosen file
// keeps every byte, with no temporary beside it.
TEST_F(RecordViewTest, ACsvExportOfARecordThatCannotBeReadSaysWhyAndKeepsTheChosenFile) {
    const QString entry = QStringLiteral("Record 2            ( 25 / 11 / 30 -- 23 : 59 : 59 )");
    const QString path = DbFile("DBfile_DB2.mdb");
    const auto writeBytes = [](const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    struct Case {
        const char* what;
        // Done to the listed file before its entry is chosen.
        std::function<void()> damage;
        const char* words; // a part of the engine's message
    } cases[] = {
        // A data page of the table read damaged: the file opens, its readings cannot be read.
        {"a damaged data page",
         [&] {
             QByteArray bytes = ReadAll(kFixtures + "DBfile_DB2.mdb");
             ASSERT_EQ(bytes[30 * 4096 + 15], '\x0F');
             bytes[30 * 4096 + 15] = '\x1F';
             writeBytes(path, bytes);
         },
         "a row on page 30 of its table read lies outside its page."},
        // The file went away after the list was made: it cannot be opened.
        {"a file removed", [&] { ASSERT_TRUE(QFile::remove(path)); }, "DBfile_DB2.mdb"},
        // The file was overwritten: it is no database any more.
        {"a file overwritten", [&] { writeBytes(path, QByteArray(8192, '\xA5')); }, "DBfile_DB2.mdb"},
    };
    const QString out = m_work.File("out.csv");
    const QByteArray older = "Time,Value ,Value_2ND , ,DateTime : older\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        CopyFixture("DBfile_DB2.mdb");
        writeBytes(out, older);
        m_dialog.DestroyWindow();
        Open();
        c.damage();
        m_ui.Clear();
        Choose(entry);
        ASSERT_EQ(m_ui.messages.size(), 1u);
        const fw::RecordedMessage refused = m_ui.Last();
        EXPECT_TRUE(refused.text.contains(c.words)) << refused.text.toStdString();
        EXPECT_EQ(refused.icon, fw::MsgIcon::Error);
        EXPECT_TRUE(m_dialog.IsItemEnabled(V::kCsvButton));

        m_ui.Clear();
        m_ui.files.push_back(out);
        // Nothing of the export stays beside the chosen file while its message is up.
        QStringList whileShown;
        m_ui.whileShown = [&](const fw::RecordedMessage&) {
            whileShown = QDir(m_work.Path()).entryList(QDir::Files | QDir::Hidden);
        };
        ASSERT_TRUE(m_dialog.UserClick(V::kCsvButton));
        m_ui.whileShown = nullptr;
        EXPECT_EQ(m_ui.Texts(), QStringList{refused.text});
        EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
        EXPECT_EQ(whileShown, QStringList{"out.csv"});
        EXPECT_EQ(ReadAll(out), older);
        EXPECT_EQ(QDir(m_work.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"});
    }
}

// ---- Delete and Refresh ------------------------------------------------------------------------

TEST_F(RecordViewTest, DeleteRemovesOnlyTheChosenFile) {
    CopyFixture("DBfile_DB2.mdb");
    MakeRecord("Record 2.mdb", DateTime{2024, 5, 17, 14, 3, 59}, FunctionNames{"ACV", "FREQ"}, Values({1.0}));
    for (const char* companion : {"DBfile_DB2.mdb-wal", "DBfile_DB2.mdb-shm"}) {
        QFile file(DbFile(companion));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString dbfileEntry = "Record 2            ( 25 / 11 / 30 -- 23 : 59 : 59 )";
    // Answered No: the files stay, the dialog is refreshed.
    Choose(dbfileEntry);
    m_ui.answers.push_back(fw::IdNo);
    ASSERT_TRUE(m_dialog.UserClick(V::kDeleteButton));
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().text, "Are you sure you want to delete this record?");
    EXPECT_EQ(m_ui.Last().buttons, fw::MsgButtons::YesNo);
    EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Information);
    EXPECT_TRUE(QFile::exists(DbFile("DBfile_DB2.mdb")));
    EXPECT_FALSE(m_dialog.IsItemEnabled(V::kDeleteButton));
    EXPECT_EQ(Text(V::kCount), "0");
    // Answered Yes: the chosen file and its companions go, the slot's other file stays.
    Choose(dbfileEntry);
    m_ui.answers.push_back(fw::IdYes);
    ASSERT_TRUE(m_dialog.UserClick(V::kDeleteButton));
    for (const char* gone : {"DBfile_DB2.mdb", "DBfile_DB2.mdb-wal", "DBfile_DB2.mdb-shm"})
        EXPECT_FALSE(QFile::exists(DbFile(gone))) << gone;
    EXPECT_TRUE(QFile::exists(DbFile("Record 2.mdb")));
    ASSERT_EQ(m_dialog.ItemCount(V::kRecordList), 1);
    EXPECT_EQ(m_dialog.GetItemString(V::kRecordList, 0),
              "Record 2            ( 24 / 05 / 17 -- 14 : 03 : 59 )  - ACV FREQ");
    // The other entry still shows its own file.
    ASSERT_TRUE(m_dialog.UserSelect(V::kRecordList, 0));
    EXPECT_EQ(Text(V::kCount), "1");
}

// ---- Through the measurement window ------------------------------------------------------------

// The demo bench: 1,000 readings captured into record 5, genuine records of an older installation
// beside it; Record > View Record lists them all and shows each file's own readings.
TEST_F(RecordViewTest, TheWindowOpensItOverCapturedAndOlderRecords) {
    FillGlobalTables();
    RegisterAppResources();
    InstallSimBench(sim::Bench::demo());
    CopyFixture("Record 1.mdb");
    CopyFixture("DBfile_DB4.mdb");
    fw::ModalDriver modal;
    CT8100A_APDlg window;
    window.Create();
    m_ui.Clear();
    bool captured = false;
    modal.Push([&](fw::Dialog& dialog) {
        captured = true;
        const int t8110 = dialog.FindItemString(CRead2000Dlg::kDeviceList, -1, "T8110A");
        ASSERT_GE(t8110, 0);
        ASSERT_TRUE(dialog.UserSelect(CRead2000Dlg::kDeviceList, t8110));
        ASSERT_TRUE(dialog.UserSelect(CRead2000Dlg::kRecordList, 4));
        ASSERT_TRUE(dialog.UserType(CRead2000Dlg::kCountEdit, "1000"));
        ASSERT_TRUE(dialog.UserClick(CRead2000Dlg::kStartButton));
    });
    ASSERT_TRUE(window.UserCommand(ids::kCmdMultipleReadings));
    ASSERT_TRUE(captured);
    bool viewed = false;
    modal.Push([&](fw::Dialog& dialog) {
        viewed = true;
        auto& d = static_cast<RecordView&>(dialog);
        ASSERT_EQ(d.ItemCount(V::kRecordList), 3);
        EXPECT_EQ(d.GetItemString(V::kRecordList, 0), kRecord1Entry);
        EXPECT_EQ(d.GetItemString(V::kRecordList, 1), kDbfile4Entry);
        EXPECT_TRUE(d.GetItemString(V::kRecordList, 2).startsWith("Record 5            ( "));
        EXPECT_TRUE(d.GetItemString(V::kRecordList, 2).endsWith(" )  - DCV NONE"));
        ASSERT_TRUE(d.UserSelect(V::kRecordList, 2));
        EXPECT_EQ(d.GetDlgItemText(V::kCount), "1000");
        EXPECT_EQ(d.m_grid.GetRows(), 1001);
        ASSERT_TRUE(d.UserSelect(V::kRecordList, 1));
        EXPECT_EQ(d.GetDlgItemText(V::kCount), "25000");
        ASSERT_TRUE(d.UserClick(V::kExitButton));
    });
    ASSERT_TRUE(window.UserCommand(ids::kCmdViewRecord));
    ASSERT_TRUE(viewed);
    EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
    EXPECT_EQ(modal.opened, (std::vector<int>{147, 142}));
    window.DestroyWindow();
    visa::resetForTests();
}

// ---- Texts ---------------------------------------------------------------------------------------

TEST_F(RecordViewTest, TextsComeInThreeLanguagesAndFit) {
    MakeRecord("Record 10.mdb", DateTime{2028, 8, 28, 8, 8, 8}, FunctionNames{"ACV", "FREQ"},
               Values({-123456.789, 88888.888}));
    // Every keyed text in English, as the shipped file gives it.
    {
        RecordView& d = Open();
        const std::pair<int, const char*> texts[] = {
            {V::kRecordLabel, "Record List"},
            {V::kRefreshButton, "Refresh"},
            {V::kDeleteButton, "Delete Record"},
            {V::kCsvButton, "Output to CSV"},
            {V::kContentsFrame, "Record Contents"},
            {V::kCountLabel, "Data Quantity："},
            {V::kMaxLabel, "MAX："},
            {V::kMinLabel, "MIN："},
            {V::kAvgLabel, "AVG："},
            {V::kMax2Label, "2ND MAX："},
            {V::kMin2Label, "2ND MIN："},
            {V::kAvg2Label, "2ND AVG："},
            {V::kBandFrame, "Band width"},
            {V::kHiLabel, "HI Limiter"},
            {V::kLoLabel, "LO Limiter"},
            {V::kMatchLabel, "Match_sample："},
            {V::kSearchButton, "Search"},
            {V::kPageLabel, "Range browsing"},
            {V::kExitButton, "Exit"},
        };
        EXPECT_EQ(d.GetWindowText(), "View Record");
        for (auto [id, text] : texts)
            EXPECT_EQ(Text(id), QString::fromUtf8(text)) << id;
        d.DestroyWindow();
    }
    struct Language {
        const char* section;
        QString caption, refresh, max;
    } languages[] = {
        {"English(U.S)", "View Record", "Refresh", "MAX："},
        {"Chinese(Traditional)", "檢視記錄", "重新整理", "最大值："},
        {"Chinese(Simplify)", "查看记录", "刷新", "最大值："},
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.section);
        g_language = language.section;
        RecordView& d = Open();
        ASSERT_TRUE(d.UserSelect(V::kRecordList, 0));
        EXPECT_EQ(d.GetWindowText(), language.caption);
        EXPECT_EQ(Text(V::kRefreshButton), language.refresh);
        EXPECT_EQ(Text(V::kMaxLabel), language.max);
        ExpectCleanLayout(d, language.section);
        // The row-number column holds the reading numbers of the largest records: a record of a
        // million readings, and the largest count a record's count field takes.
        auto* grid = d.Item<QTableView>(V::kGrid);
        ASSERT_TRUE(grid);
        const QHeaderView* header = grid->verticalHeader();
        for (const QString& number : {QStringLiteral("1000000"), QStringLiteral("2147483647")}) {
            QStyleOptionHeader option;
            option.initFrom(header);
            option.rect = QRect(0, 0, header->width(), header->defaultSectionSize());
            option.orientation = Qt::Vertical;
            option.text = number;
            const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
            EXPECT_LE(header->fontMetrics().horizontalAdvance(number), label.width()) << number.toStdString();
        }
        d.DestroyWindow();
    }
    g_language.clear();
}

} // namespace
