// Genuine Jet (Access 2000) record files, read through libmdb: listing, dates, function rows,
// readings bit for bit, aggregates, pages, band search, and the refusal of every write with the
// file left byte for byte as it was. The values are those of the fixtures' README.
#include "database/record_database.h"
#include "database/record_files.h"
#include "tests/database/record_test_fixture.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace jet_records_tests {

using namespace recorddb;
using namespace recordtest;

namespace {

// The marker for a missing second value and the overload reading are kept as exact bit patterns,
// so that comparisons by bits catch any rounding.
constexpr std::uint64_t kMarkerBits = 0x4480C570CB5C6A79ULL;
constexpr std::uint64_t kOverloadBits = 0x47D29EAD3677AF6FULL;
// bit_cast gives doubles that carry exactly these bits, for use in the expected rows.
const double kMarker = std::bit_cast<double>(kMarkerBits);
const double kOverload = std::bit_cast<double>(kOverloadBits);

// One expected fixture row: the reading, its second value (kMarker where the row has none) and the
// time text as the file stores it.
struct Row {
    double value;
    double second;
    const char* time;
};

// Record 1.mdb, as the README lists it.
const Row kRecord1[] = {
    {1.23456789012, kMarker, "09:05:03:000"},
    {-1.234567890123, kMarker, "09:05:04:500"},
    {0.0, kMarker, "09:05:06:000"},
    {kOverload, kMarker, "09:05:07:500"},
    {1.0E-12, kMarker, "09:05:09:000"},
    {123456.789, kMarker, "09:05:10:500"},
    {0.5, 0.25, "09:05:12:000"},
    {-98.7654321, kMarker, "09:05:13:500"},
    {2.718281828459045, kMarker, "09:05:15:000"},
    {kOverload, kMarker, "09:05:16:500"},
    {3.141592653589793, -0.001, "09:05:18:000"},
    {-4.2E-9, kMarker, "09:05:19:500"},
};

// DBfile_DB2.mdb.
const Row kDbfile2[] = {
    {0.1, 49.9, "23:59:59:000"},
    {0.55678, 49.913, "00:00:01:000"},
    {1.01356, 49.926, "00:00:03:000"},
    {1.47034, 49.939, "00:00:05:000"},
    {1.92712, 49.952, "00:00:07:000"},
    {0.0, 0.0, "00:00:09:000"},
    {2.84068, 49.978, "00:00:11:000"},
    {3.29746, 49.991, "00:00:13:000"},
    {3.75424, 50.004, "00:00:15:000"},
    {4.21102, 50.017, "00:00:17:000"},
    {4.6678, 50.03, "00:00:19:000"},
    {5.12458, 50.043, "00:00:21:000"},
    {kOverload, 50.0, "00:00:23:000"},
    {6.03814, 50.069, "00:00:25:000"},
    {6.49492, 50.082, "00:00:27:000"},
    {6.9517, 50.095, "00:00:29:000"},
    {7.40848, 50.108, "00:00:31:000"},
    {1.0E-12, 123456.789, "00:00:33:000"},
    {8.32204, 50.134, "00:00:35:000"},
    {8.77882, 50.147, "00:00:37:000"},
    {-1.234567890123, 1.23456789012, "00:00:39:000"},
    {9.69238, 50.173, "00:00:41:000"},
    {10.14916, 50.186, "00:00:43:000"},
    {10.60594, 50.199, "00:00:45:000"},
    {11.06272, 50.212, "00:00:47:000"},
};

// Record 3.mdb.
const Row kRecord3[] = {
    {100.25, kMarker, "10:00:00:000"},
    {kOverload, kMarker, "10:00:01:000"},
    {0.0, kMarker, "10:00:02:000"},
};

// DBfile_DB4.mdb: 25000 rows made by a rule.
std::vector<Reading> dbfile4Rows() {
    std::vector<Reading> rows;
    for (int i = 0; i < 25000; ++i) {
        // Row i holds i * 0.001 - 5.0, except where i + 1 is a multiple of 997, which holds the
        // overload; for example i = 996 is an overload and i = 137 is -4.863.
        const double value = (i + 1) % 997 == 0 ? kOverload : i * 0.001 - 5.0;
        // Times start at 03:04:05.000 and step by 100 ms. For example, i = 25 gives 11047500 ms,
        // which splits into 3 hours, 4 minutes, 7 seconds and 500 ms.
        const long ms = 3 * 3600000L + 4 * 60000L + 5 * 1000L + i * 100L;
        rows.push_back({value, kMarker,
                        readTimeText(static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
                                     static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000))});
    }
    return rows;
}

// Copies a fixed Row table into Readings in the same order; N is deduced from the array.
template <std::size_t N> std::vector<Reading> toReadings(const Row (&rows)[N]) {
    std::vector<Reading> readings;
    for (const Row& row : rows)
        readings.push_back({row.value, row.second, row.time});
    return readings;
}

class JetRecordTest : public RecordTest {
protected:
    // The base SetUp runs first so that the directory is saved. Every test then works on copies in
    // a folder named "DB", never on the source fixtures.
    void SetUp() override {
        RecordTest::SetUp();
        m_folder = m_temp.makeFolder("DB");
        for (const char* name : {"Record 1.mdb", "DBfile_DB2.mdb", "Record 3.mdb", "DBfile_DB4.mdb"})
            copyFile(kJetFixtures + "/" + name, m_folder + "/" + name);
    }

    // On failure the failure is recorded and a default RecordDatabase is returned, so the rest of
    // the test runs on that empty object instead of crashing.
    RecordDatabase openJet(const std::string& name) {
        Result<RecordDatabase> db = RecordDatabase::open(m_folder + "/" + name);
        EXPECT_TRUE(db.ok()) << db.message();
        if (!db.ok())
            return RecordDatabase();
        EXPECT_EQ(db->format(), RecordFormat::Jet);
        EXPECT_TRUE(db->isReadOnly());
        return std::move(*db);
    }

    // Readings are compared by the bits of both doubles, so 0.0 against -0.0 or a difference in
    // the last digit fails. ASSERT stops at the first bad row and names it counting from 1.
    static void expectSameReadings(const std::vector<Reading>& actual, const std::vector<Reading>& expected) {
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(bitsOf(actual[i].value), bitsOf(expected[i].value)) << "row " << i + 1;
            ASSERT_EQ(bitsOf(actual[i].second), bitsOf(expected[i].second)) << "row " << i + 1;
            ASSERT_EQ(actual[i].time, expected[i].time) << "row " << i + 1;
        }
    }

    std::string m_folder;
};

TEST_F(JetRecordTest, FixturesAreRecognisedAsJet) {
    for (const char* name : {"Record 1.mdb", "DBfile_DB2.mdb", "Record 3.mdb", "DBfile_DB4.mdb"}) {
        // Both the source fixtures and their copies must be recognised.
        EXPECT_TRUE(isJetFile(kJetFixtures + "/" + name)) << name;
        EXPECT_TRUE(isJetFile(m_folder + "/" + name)) << name;
    }
    // A text file and a path that does not exist are not Jet files.
    EXPECT_FALSE(isJetFile(kJetFixtures + "/README.md"));
    EXPECT_FALSE(isJetFile(m_folder + "/missing.mdb"));
}

TEST_F(JetRecordTest, Record1) {
    RecordDatabase db = openJet("Record 1.mdb");
    EXPECT_TRUE(db.hasFunc2Column());
    // readDate and readFunctions return a result that holds an optional, hence the double
    // dereference.
    EXPECT_EQ(**db.readDate(), (DateTime{2026, 3, 5, 9, 5, 3}));
    EXPECT_EQ(**db.readFunctions(), (FunctionNames{"DCV", "NONE"}));
    // A count of -1 reads to the last row.
    expectSameReadings(*db.readReadings(0, -1), toReadings(kRecord1));
    // Row 0 carries kMarker as its second value, which isNoSecondReading must recognise.
    EXPECT_TRUE(isNoSecondReading(db.readingAt(0)->value().second));
    EXPECT_TRUE(isOverloadReading(db.readingAt(3)->value().value));
    // Index 10 is the row whose second value is -0.001, checked by its bits.
    EXPECT_EQ(bitsOf(db.readingAt(10)->value().second), bitsOf(-0.001));
}

TEST_F(JetRecordTest, Dbfile2) {
    RecordDatabase db = openJet("DBfile_DB2.mdb");
    EXPECT_FALSE(db.hasFunc2Column());
    EXPECT_EQ(**db.readDate(), (DateTime{2025, 11, 30, 23, 59, 59})); // stored a hair below the second
    EXPECT_EQ(**db.readFunctions(), (FunctionNames{"ACV", "FREQ"}));
    // A count of 1000, far above the 25 rows, gives just those 25.
    expectSameReadings(*db.readReadings(0, 1000), toReadings(kDbfile2));
}

TEST_F(JetRecordTest, Record3HasNoDateRow) {
    RecordDatabase db = openJet("Record 3.mdb");
    // The result is ok but empty: a file without a date row is not an error.
    EXPECT_FALSE(db.readDate()->has_value());
    EXPECT_EQ(**db.readFunctions(), (FunctionNames{"2W", "NONE"}));
    expectSameReadings(*db.readReadings(0, -1), toReadings(kRecord3));
}

TEST_F(JetRecordTest, Dbfile4ReadingsAreExact) {
    RecordDatabase db = openJet("DBfile_DB4.mdb");
    EXPECT_EQ(**db.readDate(), (DateTime{2024, 1, 2, 3, 4, 5}));
    EXPECT_EQ(**db.readFunctions(), (FunctionNames{"DCI", "NONE"}));
    const std::vector<Reading> expected = dbfile4Rows();
    // The bytes are exact even where libmdb's text form is not (e.g. -4.8629999999999995).
    EXPECT_EQ(bitsOf(expected[137].value), bitsOf(-4.8629999999999995));
    expectSameReadings(*db.readReadings(0, -1), expected);

    // `next` checks that indices arrive as 0, 1, 2 and so on. The callback's return says whether
    // the walk goes on; here it goes on only while the bits agree, and `next` must reach 25000, so
    // any early stop shows.
    std::int64_t next = 0;
    ASSERT_TRUE(db.forEachReading([&](std::int64_t index, const Reading& r) {
                      EXPECT_EQ(index, next++);
                      return bitsOf(r.value) == bitsOf(expected[index].value);
                  }).ok());
    EXPECT_EQ(next, 25000);

    // Asking for 100 values from row 24990 gives only the 10 that remain, and each must carry the
    // marker's bits.
    Result<std::vector<double>> seconds = db.readColumn(Column::Second, 24990, 100);
    ASSERT_TRUE(seconds.ok());
    ASSERT_EQ(seconds->size(), 10u);
    for (double value : *seconds)
        EXPECT_EQ(bitsOf(value), kMarkerBits);
}

TEST_F(JetRecordTest, AggregatesPagesAndBand) {
    RecordDatabase db = openJet("DBfile_DB4.mdb");
    const std::vector<Reading> expected = dbfile4Rows();
    // The averages are compared with EXPECT_EQ against these plain sums in row order, not within a
    // tolerance.
    double sum = 0.0, sum2 = 0.0;
    for (const Reading& r : expected) {
        sum += r.value;
        sum2 += r.second;
    }

    EXPECT_EQ(*db.rowCount(), 25000);
    EXPECT_EQ(*db.count(Column::Value), 25000);
    EXPECT_EQ(*db.count(Column::Second), 25000);
    Result<RecordStatistics> stats = db.statistics();
    ASSERT_TRUE(stats.ok());
    EXPECT_EQ(stats->value.count, 25000);
    // The overload rows hold the largest value; -5.0, from row 0, is the smallest.
    EXPECT_EQ(bitsOf(stats->value.maximum), kOverloadBits);
    EXPECT_EQ(stats->value.minimum, -5.0);
    EXPECT_EQ(stats->value.average, sum / 25000);
    // Every second value is the marker, so the marker is both the maximum and the minimum.
    EXPECT_EQ(bitsOf(stats->second.maximum), kMarkerBits);
    EXPECT_EQ(bitsOf(stats->second.minimum), kMarkerBits);
    EXPECT_EQ(stats->second.average, sum2 / 25000); // the markers enter as plain numbers
    // Asking for the Value column alone must give the same average as the combined statistics.
    EXPECT_EQ(db.statistics(Column::Value)->average, stats->value.average);

    // Pages of 10000: the third holds 5000 readings.
    Result<std::vector<Reading>> page = db.readReadings(20000, 10000);
    // Offset 20000 with a count of 10000 runs past the end, so only the last 5000 rows come back.
    ASSERT_TRUE(page.ok());
    ASSERT_EQ(page->size(), 5000u);
    EXPECT_EQ((*page)[0], expected[20000]);
    EXPECT_EQ(**db.readingAt(24999), expected[24999]);
    // Index 25000 is one past the last row: the result is ok but holds no reading.
    EXPECT_FALSE(db.readingAt(25000)->has_value());

    // The band search: in the record's order, with the match limit.
    std::vector<std::int64_t> inBand;
    // The expected band is every reading from -1.0 to 1.0, both ends included, in row order.
    for (int i = 0; i < 25000; ++i)
        if (expected[i].value <= 1.0 && expected[i].value >= -1.0)
            inBand.push_back(i);
    std::vector<std::int64_t> found;
    // The band is given as the upper bound, then the lower bound.
    ASSERT_TRUE(db.forEachReadingInBand(1.0, -1.0, [&](std::int64_t index, const Reading&) {
                      found.push_back(index);
                      return true;
                  }).ok());
    EXPECT_EQ(found, inBand);
    // Every reading that is not an overload lies between -5.0 and about 20, which is far more than
    // 10000 rows, so the search stops at the limit and reports that it did.
    Result<BandMatches> limited = db.findInBand(20.0, -5.0, 10000);
    EXPECT_EQ(limited->readings.size(), 10000u);
    EXPECT_TRUE(limited->limitReached);
    // A band holding only the overload finds the 25 rows whose i + 1 is a multiple of 997 (997 ×
    // 25 = 24925 ≤ 25000 < 997 × 26).
    EXPECT_EQ(db.findInBand(kOverload, kOverload, 10000)->readings.size(), 25u);
}

TEST_F(JetRecordTest, SmallFixtureAggregates) {
    RecordDatabase db = openJet("Record 1.mdb");
    // The expected values come from the table, with the overload rows counted as plain numbers.
    double sum = 0, maximum = -INFINITY, minimum = INFINITY;
    for (const Row& row : kRecord1) {
        sum += row.value;
        maximum = std::max(maximum, row.value);
        minimum = std::min(minimum, row.value);
    }
    Result<ColumnStats> stats = db.statistics(Column::Value);
    ASSERT_TRUE(stats.ok());
    EXPECT_EQ(stats->count, 12);
    EXPECT_EQ(stats->average, sum / 12);
    EXPECT_EQ(stats->maximum, maximum);
    EXPECT_EQ(stats->minimum, minimum);
    Result<ColumnStats> second = db.statistics(Column::Second);
    // -0.001 is the smallest second value in Record 1; the marker is the largest.
    EXPECT_EQ(second->minimum, -0.001);
    EXPECT_EQ(bitsOf(second->maximum), kMarkerBits);
}

TEST_F(JetRecordTest, ListingWithDates) {
    // Slot 1: a Record file (the viewer's entry with the functions); 2 and 4: DBfile files;
    // 3: a Record file without a date row.
    SlotInfo one = inspectSlot(m_folder, 1);
    ASSERT_TRUE(one.record.exists);
    ASSERT_FALSE(one.record.error.has_value());
    // The name is padded to a fixed width, then the date appears as two-digit year, month and day,
    // with the time after it. Only the three-argument form appends the function names.
    EXPECT_EQ(recordListEntry(1, *one.record.date, *one.record.functions),
              "Record 1            ( 26 / 03 / 05 -- 09 : 05 : 03 )  - DCV NONE");
    EXPECT_EQ(recordListEntry(1, *one.record.date), "Record 1            ( 26 / 03 / 05 -- 09 : 05 : 03 )");

    SlotInfo two = inspectSlot(m_folder, 2);
    EXPECT_FALSE(two.record.exists);
    ASSERT_TRUE(two.dbfile.exists);
    EXPECT_EQ(recordListEntry(2, *two.dbfile.date), "Record 2            ( 25 / 11 / 30 -- 23 : 59 : 59 )");
    EXPECT_EQ(*two.dbfile.functions, (FunctionNames{"ACV", "FREQ"}));

    SlotInfo three = inspectSlot(m_folder, 3);
    ASSERT_TRUE(three.record.exists);
    EXPECT_FALSE(three.record.error.has_value());
    EXPECT_FALSE(three.record.date.has_value()); // listed as "Record 3"

    SlotInfo four = inspectSlot(m_folder, 4);
    ASSERT_TRUE(four.dbfile.exists);
    const std::string entry = recordListEntry(4, *four.dbfile.date);
    EXPECT_EQ(entry, "Record 4            ( 24 / 01 / 02 -- 03 : 04 : 05 )");
    // The slot number is read back from the entry's text.
    EXPECT_EQ(slotFromEntryText(entry), 4);
}

TEST_F(JetRecordTest, EveryWriteIsRefusedAndNothingChanges) {
    for (const char* name : {"Record 1.mdb", "DBfile_DB2.mdb", "Record 3.mdb", "DBfile_DB4.mdb"}) {
        SCOPED_TRACE(name);
        const std::string path = m_folder + "/" + name;
        // Both the bytes and the modification time are captured, so the test can show that no
        // write reached the file.
        const std::string before = readFileBytes(path);
        struct stat statBefore;
        ASSERT_EQ(stat(path.c_str(), &statBefore), 0);
        {
            RecordDatabase db = openJet(name);
            const Reading row{1.0, NoSecondReading, "10:00:00:000"};
            const std::vector<Reading> rows(100, row);

            // Every write path is tried: the date, the date added only if missing, the functions,
            // one row, a batch, and a batch committed at once. Each must fail with ReadOnlyJet,
            // naming the path and saying "not changed".
            for (Status status : {db.writeDate({2024, 5, 17, 14, 3, 59}),
                                  db.writeDate({2024, 5, 17, 14, 3, 59}, RowWrite::AddIfMissing),
                                  db.writeFunctions({"DCV", "NONE"}), db.append(row), db.append(rows),
                                  db.appendAndCommit(rows)}) {
                ASSERT_FALSE(status.ok());
                EXPECT_EQ(status.code(), ErrorCode::ReadOnlyJet);
                EXPECT_NE(status.message().find(path), std::string::npos);
                EXPECT_NE(status.message().find("not changed"), std::string::npos);
            }
            // The refused appends leave nothing queued, so the commit has nothing to write and
            // succeeds.
            EXPECT_EQ(db.pendingRows(), 0u);
            EXPECT_TRUE(db.commit().ok());
            // Still readable after the refusals.
            EXPECT_GT(*db.rowCount(), 0);
            EXPECT_TRUE(db.close().ok());
        }
        // create refuses a path that exists. openOrCreate opens the Jet file that is already there
        // instead of replacing it, and it stays read-only.
        Result<RecordDatabase> created = RecordDatabase::create(path, RecordLayout::Logging);
        EXPECT_EQ(created.code(), ErrorCode::FileExists);
        Result<RecordDatabase> opened = RecordDatabase::openOrCreate(path, RecordLayout::Logging);
        ASSERT_TRUE(opened.ok());
        EXPECT_EQ(opened->format(), RecordFormat::Jet);
        EXPECT_EQ(opened->writeDate({2024, 5, 17, 14, 3, 59}).code(), ErrorCode::ReadOnlyJet);
        (void)opened->close();

        EXPECT_EQ(readFileBytes(path), before);
        struct stat statAfter;
        ASSERT_EQ(stat(path.c_str(), &statAfter), 0);
        // The modification time must match to the nanosecond.
        EXPECT_EQ(statAfter.st_mtim.tv_sec, statBefore.st_mtim.tv_sec);
        EXPECT_EQ(statAfter.st_mtim.tv_nsec, statBefore.st_mtim.tv_nsec);
        // No journal, WAL, shared-memory or ".creating" file may be left beside the Jet file.
        for (const char* companion : {"-wal", "-shm", "-journal", ".creating"})
            EXPECT_FALSE(exists(path + companion)) << companion;
    }
    // The fixtures in the source tree were only read.
    for (const char* name : {"Record 1.mdb", "DBfile_DB2.mdb", "Record 3.mdb", "DBfile_DB4.mdb"})
        EXPECT_EQ(readFileBytes(kJetFixtures + "/" + name), readFileBytes(m_folder + "/" + name));
}

TEST_F(JetRecordTest, FixturesReadInPlace) {
    // Opening the read-only source copies works and leaves no file beside them.
    Result<RecordDatabase> db = RecordDatabase::open(kJetFixtures + "/Record 3.mdb");
    // This file is opened in the source tree, not from a copy, and must still open and count its 3
    // rows.
    ASSERT_TRUE(db.ok()) << db.message();
    EXPECT_EQ(*db->rowCount(), 3);
    EXPECT_FALSE(exists(kJetFixtures + "/Record 3.mdb-wal"));
}

TEST_F(JetRecordTest, DeletingAJetSlotIsAFileOperation) {
    // deleteSlot removes whichever file the slot has, a DBfile for slot 2 and a Record file for
    // slot 1, and leaves the other slots alone.
    ASSERT_TRUE(deleteSlot(m_folder, 2).ok());
    EXPECT_FALSE(exists(m_folder + "/DBfile_DB2.mdb"));
    ASSERT_TRUE(deleteSlot(m_folder, 1).ok());
    EXPECT_FALSE(exists(m_folder + "/Record 1.mdb"));
    EXPECT_TRUE(exists(m_folder + "/Record 3.mdb"));
}

// A fixture with some of its bytes changed, written as `name` in the test's folder.
struct ByteChange {
    // A position in the fixture's bytes, after any cut to `keep`.
    std::size_t offset;
    unsigned char from; // the fixture's byte, checked
    unsigned char to;
};

// Makes the changes in `bytes` (each checked against the byte it changes) and writes them to `path`.
void writeChangedCopy(std::string& bytes, const std::vector<ByteChange>& changes, const std::string& path) {
    // Each change is checked to lie inside the bytes and to meet the expected original byte. A
    // failed ASSERT only returns from this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    for (const ByteChange& change : changes) {
        ASSERT_LT(change.offset, bytes.size());
        ASSERT_EQ(static_cast<unsigned char>(bytes[change.offset]), change.from);
        bytes[change.offset] = static_cast<char>(change.to);
    }
    // The copy is written whole in binary mode; with no changes it writes the bytes as they are,
    // as for a file cut to its header page.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
}

struct DamagedJet {
    const char* what;
    const char* fixture;
    std::vector<ByteChange> changes;
    // Cutting to 4096 bytes, the size the tests use for a page, keeps only the header page.
    std::size_t keep = 0; // bytes kept of the fixture; 0: all
    const char* message;  // a part of the error's text
};

// Damaged Jet files that libmdb reads partly: each is refused when it is opened, with a message
// naming the file, and stays as it was. The first is the file that made the program crash (the
// column count of the table read damaged: libmdb then has no column list); the others damage the
// usage maps that list a table's pages, which libmdb reads through without a check.
const DamagedJet kDamagedJets[] = {
    {"column definitions of read",
     "Record 3.mdb",
     {{98350, 0x00, 0x5C}},
     0,
     "it is damaged: the definition of its table read cannot be read."},
    {"usage map of the catalog",
     "Record 3.mdb",
     {{2 * 4096 + 55, 0x00, 0x37}},
     0,
     "it is damaged: its catalog cannot be read."},
    {"usage map of a record table",
     "Record 1.mdb",
     {{28 * 4096 + 55, 0x00, 0x2D}},
     0,
     "it is damaged: the definition of its table read_function cannot be read."},
    {"header page only", "Record 1.mdb", {}, 4096, "it is damaged: its catalog cannot be read."},
};

TEST_F(JetRecordTest, DamagedJetFilesAreRefusedAtTheirOpeningAndStayUnchanged) {
    // Each case starts from the source fixture's bytes, cut to `keep` bytes when set, then
    // changed.
    for (const DamagedJet& c : kDamagedJets) {
        SCOPED_TRACE(c.what);
        std::string bytes = readFileBytes(kJetFixtures + "/" + c.fixture);
        if (c.keep)
            bytes.resize(c.keep);
        // Written as slot 5 with a Record name, so inspectSlot(m_folder, 5) finds it under
        // `record`.
        const std::string path = m_folder + "/Record 5.mdb";
        ASSERT_NO_FATAL_FAILURE(writeChangedCopy(bytes, c.changes, path));
        // The damage leaves the file recognisable as Jet, so the refusal must come when it is
        // opened.
        ASSERT_TRUE(isJetFile(path));

        Result<RecordDatabase> db = RecordDatabase::open(path);
        ASSERT_FALSE(db.ok());
        EXPECT_EQ(db.code(), ErrorCode::JetRead);
        EXPECT_NE(db.message().find(path), std::string::npos) << db.message();
        EXPECT_NE(db.message().find(c.message), std::string::npos) << db.message();
        // The listing's view: the file exists and cannot be read, so it is listed without a date.
        SlotInfo info = inspectSlot(m_folder, 5);
        EXPECT_TRUE(info.record.exists);
        ASSERT_TRUE(info.record.error.has_value());
        // The listing reports the same message as the failed open.
        EXPECT_EQ(info.record.error->message, db.message());
        EXPECT_FALSE(info.record.date.has_value());
        // Even an exclusive openOrCreate refuses instead of creating a new file over the damaged
        // one.
        EXPECT_EQ(RecordDatabase::openOrCreate(path, RecordLayout::Logging, Access::Exclusive).code(),
                  ErrorCode::JetRead);

        // `bytes` now holds the changed copy, so the file must still equal what was written.
        EXPECT_EQ(readFileBytes(path), bytes);
        for (const char* companion : {"-wal", "-shm", "-journal", ".creating"})
            EXPECT_FALSE(exists(path + companion)) << companion;
    }
}

// Damaged rows and pages of the table read, which libmdb's row fetch passes over without a word:
// the file opens (its definitions are sound), its date and functions read, and every operation
// that reads the readings is refused instead of reading the record with readings missing.
struct DamagedTable {
    const char* what;
    const char* fixture;
    // Pages span 4096 bytes, so page p starts at byte p * 4096; change offsets use the same page
    // size.
    std::size_t zeroPage; // a page zeroed whole; 0: none
    std::vector<ByteChange> changes;
    const char* message;
};

const DamagedTable kDamagedTables[] = {
    {"a data page zeroed",
     "DBfile_DB4.mdb",
     33,
     {},
     "it is damaged: its table read lists page 33, which is not one of its data pages."},
    {"a row offset outside its page",
     "DBfile_DB2.mdb",
     0,
     {{30 * 4096 + 15, 0x0F, 0x1F}},
     "it is damaged: a row on page 30 of its table read lies outside its page."},
    {"a row counted in the definition that is not there",
     "DBfile_DB2.mdb",
     0,
     {{24 * 4096 + 16, 25, 26}},
     "it is damaged: its table read holds 25 rows where its definition counts 26."},
};

TEST_F(JetRecordTest, DamagedTablesAreRefusedWhereTheirRowsAreRead) {
    for (const DamagedTable& c : kDamagedTables) {
        SCOPED_TRACE(c.what);
        std::string bytes = readFileBytes(kJetFixtures + "/" + c.fixture);
        // Page 33, for example, starts at byte 135168 and is filled with zeros up to 4096 bytes
        // on.
        if (c.zeroPage)
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(c.zeroPage * 4096), 4096, '\0');
        const std::string path = m_folder + "/DBfile_DB9.mdb";
        ASSERT_NO_FATAL_FAILURE(writeChangedCopy(bytes, c.changes, path));
        // Listed with its date.
        SlotInfo info = inspectSlot(m_folder, 9);
        ASSERT_TRUE(info.dbfile.exists);
        EXPECT_FALSE(info.dbfile.error.has_value());
        EXPECT_TRUE(info.dbfile.date.has_value());

        // openJet expects success: damage in the rows does not stop the file from opening.
        RecordDatabase db = openJet("DBfile_DB9.mdb");
        // Each operation that reads the rows must fail with JetRead, naming the path and giving
        // the case's message.
        const auto expectRefused = [&](const Status& status, const char* operation) {
            EXPECT_FALSE(status.ok()) << operation;
            EXPECT_EQ(status.code(), ErrorCode::JetRead) << operation;
            EXPECT_NE(status.message().find(path), std::string::npos)
                << operation << ": " << status.message();
            EXPECT_NE(status.message().find(c.message), std::string::npos)
                << operation << ": " << status.message();
        };
        const auto visitAll = [](std::int64_t, const Reading&) { return true; };
        expectRefused(db.rowCount().status(), "rowCount");
        expectRefused(db.count(Column::Value).status(), "count");
        expectRefused(db.statistics().status(), "statistics");
        expectRefused(db.readReadings(0, 10000).status(), "readReadings");
        expectRefused(db.readingAt(1).status(), "readingAt");
        expectRefused(db.readColumn(Column::Value).status(), "readColumn");
        expectRefused(db.forEachReading(visitAll), "forEachReading");
        // The band is wide enough that any finite reading lies inside, so the walk must reach the
        // damaged rows.
        expectRefused(db.forEachReadingInBand(1e300, -1e300, visitAll), "forEachReadingInBand");
        // The functions still read; only the readings are refused.
        EXPECT_TRUE(db.readFunctions().ok());
    }
}

TEST_F(JetRecordTest, DamagedJetFileIsAnError) {
    const std::string path = m_folder + "/Record 5.mdb";
    // The copy's first 4096 bytes, its header page.
    std::string bytes = readFileBytes(m_folder + "/Record 1.mdb").substr(0, 4096); // the header page only
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    // The header alone is still recognised as Jet, so the failure must come from open.
    EXPECT_TRUE(isJetFile(path));
    Result<RecordDatabase> db = RecordDatabase::open(path);
    ASSERT_FALSE(db.ok());
    EXPECT_EQ(db.code(), ErrorCode::JetRead);
    SlotInfo info = inspectSlot(m_folder, 5);
    // The listing carries the error for the Record file in slot 5.
    ASSERT_TRUE(info.record.error.has_value());
}

} // namespace

} // namespace jet_records_tests
