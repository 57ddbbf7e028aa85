// The DB working folder rule, the slot file names, the record-list entry texts and the slot number
// read back from them, dates, and the deletion of a slot.
#include "database/record_database.h"
#include "database/record_files.h"
#include "tests/database/record_test_fixture.h"
#include "tests/support/decimal_comma_locale.h"

#include <fstream>
#include <limits>
#include <unistd.h>

namespace record_files_tests {

using namespace recorddb;
using namespace recordtest;

namespace {

// Adds nothing to RecordTest; the disk tests below rely on its m_temp to make folders and build
// paths under a temporary directory.
class RecordFilesTest : public RecordTest {};

// --- the folder rule ------------------------------------------------------------------------------

TEST(WorkingFolderRule, TableOfPaths) {
    // Each case pairs a current directory with the folder workingFolderFor must give. A path
    // holding "DB" anywhere, case-sensitively, is kept as it is, and any other path gets "/DB"
    // appended. For example, "/home/user/Db" lacks the uppercase pair and becomes
    // "/home/user/Db/DB", and "/" becomes "/DB" with no doubled slash.
    struct Case {
        const char* current;
        const char* folder;
    };
    const Case cases[] = {
        {"/home/user/Meter", "/home/user/Meter/DB"},
        {"/home/user/Meter/DB_2024", "/home/user/Meter/DB_2024"},
        {"/home/user/meter/db", "/home/user/meter/db/DB"}, // the test is case-sensitive
        {"/DBtools/Meter", "/DBtools/Meter"},              // "DB" anywhere in the path
        {"/home/user/xDBx", "/home/user/xDBx"},
        {"/home/user/Db", "/home/user/Db/DB"},
        {"/home/user/Meter/DB", "/home/user/Meter/DB"},
        {"/", "/DB"},
    };
    // Streaming c.current names the failing row, which the loop alone would not show.
    for (const Case& c : cases)
        EXPECT_EQ(workingFolderFor(c.current), c.folder) << c.current;
}

// Each case really changes the process's directory with chdir, so enterWorkingFolder is checked
// against the live current directory and not a passed-in path.
TEST_F(RecordFilesTest, EnteringTheFolderFollowsTheRuleAndStays) {
    struct Case {
        const char* current;  // made the current directory
        const char* existing; // folders that exist besides it
        const char* folder;   // expected working folder, relative to the temporary folder
    };
    // "Meter" and "meter/db" need an existing DB subfolder, since lowercase "db" does not count.
    // The two cases whose path already holds "DB" need no extra folder.
    const Case cases[] = {
        {"Meter", "Meter/DB", "Meter/DB"},
        {"Meter/DB_2024", "", "Meter/DB_2024"},
        {"meter/db", "meter/db/DB", "meter/db/DB"},
        {"DBtools/Meter", "", "DBtools/Meter"},
    };
    for (const Case& c : cases) {
        // Every failure inside this iteration is labelled with the case's current path.
        SCOPED_TRACE(c.current);
        const std::string current = m_temp.makeFolder(c.current);
        // An empty existing text skips making the extra folder.
        if (*c.existing)
            m_temp.makeFolder(c.existing);
        ASSERT_EQ(chdir(current.c_str()), 0);
        // The call both computes the folder and changes into it, as the currentDirectory check
        // after it shows.
        Result<std::string> folder = enterWorkingFolder();
        ASSERT_TRUE(folder.ok()) << folder.message();
        EXPECT_EQ(*folder, m_temp.file(c.folder));
        EXPECT_EQ(currentDirectory(), m_temp.file(c.folder));
        // Every later computation gives the same folder.
        Result<std::string> again = enterWorkingFolder();
        // The second call starts inside the folder itself, whose path now contains "DB", so the
        // rule keeps it instead of appending another "/DB". "Meter" moves to Meter/DB on the first
        // call and stays there on the second.
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(*again, *folder);
        EXPECT_EQ(currentDirectory(), m_temp.file(c.folder));
    }
}

// Without Meter/DB the call fails with FolderNotFound and a fixed message. It leaves the current
// directory unchanged and does not create the folder.
TEST_F(RecordFilesTest, MissingFolderIsReportedAndNotCreated) {
    const std::string current = m_temp.makeFolder("Meter");
    ASSERT_EQ(chdir(current.c_str()), 0);
    Result<std::string> folder = enterWorkingFolder();
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.code(), ErrorCode::FolderNotFound);
    EXPECT_EQ(folder.message(), "Database working folder not found.");
    EXPECT_STREQ(kFolderCheckCaption, "Database folder check");
    EXPECT_EQ(currentDirectory(), current);
    EXPECT_FALSE(exists(current + "/DB"));
}

TEST_F(RecordFilesTest, LongPathsWork) {
    // Paths far longer than 260 characters, the classic limit of a fixed path buffer.
    std::string relative;
    // There are six components of sixty repeated letters, each followed by a slash, plus "DB".
    // That gives 6 × 61 + 2 = 368 characters before the temporary prefix is added.
    for (int i = 0; i < 6; ++i)
        relative += std::string(60, static_cast<char>('a' + i)) + "/";
    relative += "DB";
    const std::string folderPath = m_temp.makeFolder(relative);
    ASSERT_GT(folderPath.size(), 300u);
    // Dropping the trailing "/DB", which is three characters, starts from the parent, so
    // enterWorkingFolder must append "/DB" and change into the long folder.
    ASSERT_EQ(chdir(folderPath.substr(0, folderPath.size() - 3).c_str()), 0);
    Result<std::string> folder = enterWorkingFolder();
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(*folder, folderPath);

    // Creating, dating, closing and inspecting a slot-7 file exercises the long path through real
    // file access, not only through the folder rule.
    Result<RecordDatabase> db = RecordDatabase::create(recordFilePath(*folder, 7), RecordLayout::Logging);
    ASSERT_TRUE(db.ok()) << db.message();
    ASSERT_TRUE(db->writeDate({2024, 5, 17, 14, 3, 59}).ok());
    ASSERT_TRUE(db->close().ok());
    SlotInfo info = inspectSlot(*folder, 7);
    EXPECT_TRUE(info.record.exists);
    ASSERT_TRUE(info.record.date.has_value());
}

// --- slot names -----------------------------------------------------------------------------------

TEST(SlotNames, TableOfSlots) {
    // Record names put a space before the number, while DBfile names join it directly to
    // "DBfile_DB".
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
        EXPECT_EQ(recordFileName(slot), "Record " + std::to_string(slot) + ".mdb");
        EXPECT_EQ(dbfileFileName(slot), "DBfile_DB" + std::to_string(slot) + ".mdb");
    }
    // These explicit slot-10 checks pin the two-digit form whatever the slot constants hold.
    EXPECT_EQ(recordFileName(10), "Record 10.mdb");
    EXPECT_EQ(dbfileFileName(10), "DBfile_DB10.mdb");
    // The folder and the name are joined with one slash, and even the root "/" gives no doubled
    // slash.
    EXPECT_EQ(recordFilePath("/home/u/DB", 3), "/home/u/DB/Record 3.mdb");
    EXPECT_EQ(dbfileFilePath("/home/u/DB", 3), "/home/u/DB/DBfile_DB3.mdb");
    EXPECT_EQ(recordFilePath("/", 1), "/Record 1.mdb");
}

// --- entry texts ----------------------------------------------------------------------------------

TEST(EntryTexts, TheThreeForms) {
    // The year keeps only two digits (2024 becomes "24"). Every field is zero-padded to two, with
    // " / " between date parts, " -- " before the time and " : " between time parts.
    const DateTime date{2024, 5, 17, 14, 3, 59};
    EXPECT_EQ(formatRecordDate(date), "24 / 05 / 17 -- 14 : 03 : 59");
    // There are three forms: the bare "Record n", then the date in parentheses after a run of
    // spaces, then the function texts after "  - ", separated by a space.
    EXPECT_EQ(recordListEntry(3), "Record 3");
    EXPECT_EQ(recordListEntry(3, date), "Record 3            ( 24 / 05 / 17 -- 14 : 03 : 59 )");
    EXPECT_EQ(recordListEntry(3, date, {"DCV", "NONE"}),
              "Record 3            ( 24 / 05 / 17 -- 14 : 03 : 59 )  - DCV NONE");
    // The year 2005 shows as "05", so the leading zero of the two-digit year is kept.
    EXPECT_EQ(recordListEntry(10, DateTime{2005, 1, 2, 3, 4, 5}),
              "Record 10            ( 05 / 01 / 02 -- 03 : 04 : 05 )");
}

TEST(EntryTexts, SlotReadBack) {
    struct Case {
        const char* text;
        int slot;
    };
    // slotFromEntryText takes the number right after "Record " and ignores the rest. Digits later
    // in the text, such as the "2" in "2W", are not read. Text with no number there, empty text,
    // or only "Record" gives 0.
    const Case cases[] = {
        {"Record 1", 1},
        {"Record 3            ( 24 / 05 / 17 -- 14 : 03 : 59 )", 3},
        {"Record 10            ( 24 / 05 / 17 -- 14 : 03 : 59 )  - DCV NONE", 10},
        {"Record 10", 10},
        {"Record 9            ( 24 / 05 / 17 -- 14 : 03 : 59 )  - 2W NONE", 9},
        {"Record x", 0},
        {"", 0},
        {"Record", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(slotFromEntryText(c.text), c.slot) << c.text;
}

TEST_F(RecordFilesTest, EntriesOfAllTenSlotsReadBack) {
    const std::string folder = m_temp.makeFolder("DB");
    // Slots 1 to 10 with a date row each; slot 10 is the one whose number has two digits.
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
        Result<RecordDatabase> db =
            RecordDatabase::create(recordFilePath(folder, slot), RecordLayout::Capture);
        ASSERT_TRUE(db.ok()) << db.message();
        // Each slot gets a distinct valid date, since month ≤ 10 and day ≤ 20. Slot 10 gives
        // {2030, 10, 20, 10, 50, 49}, which formats as "30 / 10 / 20 -- 10 : 50 : 49" in the check
        // below. Slot 1 gives {2021, 1, 11, 1, 5, 58}.
        ASSERT_TRUE(db->writeDate({2020 + slot, slot, slot + 10, slot, slot * 5, 59 - slot}).ok());
        ASSERT_TRUE(db->writeFunctions({"DCV", "NONE"}).ok());
        ASSERT_TRUE(db->close().ok());
    }
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
        SlotInfo info = inspectSlot(folder, slot);
        ASSERT_TRUE(info.record.exists);
        ASSERT_FALSE(info.record.error.has_value()) << info.record.error->message;
        // Only record files were written, so every DBfile side reports absent.
        EXPECT_FALSE(info.dbfile.exists);
        ASSERT_TRUE(info.record.date.has_value());
        EXPECT_EQ(*info.record.date, (DateTime{2020 + slot, slot, slot + 10, slot, slot * 5, 59 - slot}));
        const std::string dated = recordListEntry(slot, *info.record.date);
        const std::string viewer = recordListEntry(slot, *info.record.date, *info.record.functions);
        // All three entry forms of every slot must give back its number, including the two-digit
        // slot 10.
        EXPECT_EQ(slotFromEntryText(dated), slot);
        EXPECT_EQ(slotFromEntryText(viewer), slot);
        EXPECT_EQ(slotFromEntryText(recordListEntry(slot)), slot);
        if (slot == 10) {
            // Index 7 is just past "Record ", where both digits of slot 10 sit.
            EXPECT_EQ(dated.substr(7, 2), "10");
            EXPECT_EQ(dated, "Record 10            ( 30 / 10 / 20 -- 10 : 50 : 49 )");
            EXPECT_EQ(viewer, "Record 10            ( 30 / 10 / 20 -- 10 : 50 : 49 )  - DCV NONE");
        }
    }
}

TEST_F(RecordFilesTest, SlotWithoutFileOrDateRow) {
    const std::string folder = m_temp.makeFolder("DB");
    // An empty folder gives a slot with neither file and no date, yet its bare entry still reads
    // back as slot 1.
    SlotInfo empty = inspectSlot(folder, 1);
    EXPECT_FALSE(empty.record.exists);
    EXPECT_FALSE(empty.dbfile.exists);
    EXPECT_FALSE(empty.record.date.has_value());
    EXPECT_EQ(slotFromEntryText(recordListEntry(1)), 1);

    // A record file whose read_date has no row is listed as "Record %d".
    Result<RecordDatabase> db = RecordDatabase::create(recordFilePath(folder, 4), RecordLayout::Capture);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->close().ok());
    // A freshly created Capture file without writeDate or writeFunctions exists and opens without
    // error, but yields neither a date nor functions.
    SlotInfo undated = inspectSlot(folder, 4);
    EXPECT_TRUE(undated.record.exists);
    EXPECT_FALSE(undated.record.error.has_value());
    EXPECT_FALSE(undated.record.date.has_value());
    EXPECT_FALSE(undated.record.functions.has_value());
}

TEST_F(RecordFilesTest, DamagedFileIsReportedInTheSlotInfo) {
    const std::string folder = m_temp.makeFolder("DB");
    // The file has the slot's name but arbitrary content. inspectSlot still reports it as existing
    // and stores an Engine error naming the file, rather than failing the inspection.
    std::ofstream(recordFilePath(folder, 5)) << "this is not a database, it only carries the name";
    SlotInfo info = inspectSlot(folder, 5);
    EXPECT_TRUE(info.record.exists);
    ASSERT_TRUE(info.record.error.has_value());
    EXPECT_EQ(info.record.error->code, ErrorCode::Engine);
    EXPECT_NE(info.record.error->message.find("Record 5.mdb"), std::string::npos);
}

// --- dates ----------------------------------------------------------------------------------------

TEST(Dates, OleDatesRoundToTheNearestSecond) {
    struct Case {
        double ole;
        DateTime date;
    };
    // OLE dates count days from 1899-12-30, with the fraction giving the time of day, rounded here
    // to the nearest second. For example, 2.5 is two days on, 1900-01-01, at half a day, 12:00.
    // For -1.25 the fraction still counts forward, giving 1899-12-29 06:00. The last case's
    // fraction is about 86399.9999 s, which rounds to 86400 and carries into 1 December.
    const Case cases[] = {
        {46086.37850694444, {2026, 3, 5, 9, 5, 3}},
        {45991.99998842592, {2025, 11, 30, 23, 59, 59}}, // lies just below the whole second
        {45293.12783564815, {2024, 1, 2, 3, 4, 5}},
        {0.0, {1899, 12, 30, 0, 0, 0}},
        {-1.25, {1899, 12, 29, 6, 0, 0}},
        {2.5, {1900, 1, 1, 12, 0, 0}},
        {45991.999999999, {2025, 12, 1, 0, 0, 0}}, // rounds up into the next day
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateTime::fromOleDate(c.ole), c.date) << c.ole;
        // Going through toOleDate and back must return the same fields for every case, negative
        // dates included.
        EXPECT_EQ(DateTime::fromOleDate(c.date.toOleDate()), c.date) << c.ole;
    }
    // NaN and a billion days give invalid dates rather than a wrapped or clamped one.
    EXPECT_FALSE(DateTime::fromOleDate(std::numeric_limits<double>::quiet_NaN()).isValid());
    EXPECT_FALSE(DateTime::fromOleDate(1e9).isValid());
}

TEST(Dates, ValidityAndIsoText) {
    // The year 2024 allows 29 February and 2023 does not. Month 13, hour 24 and the year 99 are
    // all rejected.
    EXPECT_TRUE((DateTime{2024, 2, 29, 23, 59, 59}).isValid());
    EXPECT_FALSE((DateTime{2023, 2, 29, 0, 0, 0}).isValid());
    EXPECT_FALSE((DateTime{2024, 13, 1, 0, 0, 0}).isValid());
    EXPECT_FALSE((DateTime{2024, 1, 1, 24, 0, 0}).isValid());
    EXPECT_FALSE((DateTime{99, 1, 1, 0, 0, 0}).isValid());
    DateTime date;
    // The text must be exactly "YYYY-MM-DD HH:MM:SS" naming a real date. Trailing words or 30
    // February make the parse fail.
    EXPECT_TRUE(date.parseIsoText("2024-05-17 14:03:59"));
    EXPECT_EQ(date, (DateTime{2024, 5, 17, 14, 3, 59}));
    EXPECT_EQ(date.toIsoText(), "2024-05-17 14:03:59");
    EXPECT_FALSE(date.parseIsoText("2024-05-17 14:03:59 extra"));
    EXPECT_FALSE(date.parseIsoText("2024-02-30 00:00:00"));
    // Hours, minutes and seconds get two digits and milliseconds get three, all joined by colons.
    // That is twelve characters, the length localReadTimeNow must also have.
    EXPECT_EQ(readTimeText(9, 5, 3, 7), "09:05:03:007");
    EXPECT_EQ(localReadTimeNow().size(), 12u);
    EXPECT_TRUE(localDateTimeNow().isValid());
}

TEST_F(RecordFilesTest, RecordTextsAndNumbersIgnoreTheUserLocale) {
    DecimalCommaLocale locale;
    // If the system lacks the decimal-comma locale, the test stops with kMissing as its message
    // instead of passing unchecked.
    ASSERT_TRUE(locale.active()) << DecimalCommaLocale::kMissing;
    const DateTime date{2024, 5, 17, 14, 3, 59};
    EXPECT_EQ(date.toIsoText(), "2024-05-17 14:03:59");
    EXPECT_EQ(formatRecordDate(date), "24 / 05 / 17 -- 14 : 03 : 59");
    EXPECT_EQ(readTimeText(9, 5, 3, 7), "09:05:03:007");
    DateTime read;
    EXPECT_TRUE(read.parseIsoText("2024-05-17 14:03:59"));
    EXPECT_EQ(read, date);
    // The viewer's "%.16f" limits keep sixteen decimals.
    EXPECT_EQ(bandLimitAsFormatted(1.2345678901234568e-4), 1.234567890123e-4);
    EXPECT_EQ(bandLimitAsFormatted(-2.5), -2.5);

    // A record written and read back in that locale keeps its date and its fractional readings.
    const std::string path = m_temp.file("Record 1.mdb");
    Result<RecordDatabase> db = RecordDatabase::create(path, RecordLayout::Logging);
    ASSERT_TRUE(db.ok()) << db.message();
    ASSERT_TRUE(db->writeDate(date).ok());
    const Reading rows[] = {{1.25, NoSecondReading, "09:05:03:007"}, {-0.5, 2.75, "09:05:04:007"}};
    ASSERT_TRUE(db->appendAndCommit(rows).ok());
    ASSERT_TRUE(db->close().ok());
    db = RecordDatabase::open(path);
    ASSERT_TRUE(db.ok()) << db.message();
    EXPECT_EQ(**db->readDate(), date);
    EXPECT_EQ(**db->readingAt(1), rows[1]);
    // Comparing bits checks that the exact marker value survives storage in the comma locale, not
    // just a value that compares equal.
    EXPECT_EQ(bitsOf((*db->readingAt(0))->second), bitsOf(NoSecondReading));
    // Only the first row's 1.25 lies between 1.0 and 1.5, so exactly one reading is found.
    EXPECT_EQ(db->findInBand(bandLimitAsFormatted(1.5), bandLimitAsFormatted(1.0), 10)->readings.size(), 1u);
}

// --- deleting a slot ------------------------------------------------------------------------------

TEST_F(RecordFilesTest, DeleteRemovesBothNamesAndTheirCompanions) {
    const std::string folder = m_temp.makeFolder("DB");
    // Slot 2 gets both names plus the record's -wal and -shm companions. Slot 3 gets only a record
    // file, and slot 4 only a DBfile file.
    for (const std::string& name :
         {recordFilePath(folder, 2), dbfileFilePath(folder, 2), recordFilePath(folder, 3),
          recordFilePath(folder, 2) + "-wal", recordFilePath(folder, 2) + "-shm", dbfileFilePath(folder, 4)})
        std::ofstream(name) << "x";
    // Deleting slot 2 removes its two names and the record's companions, while slot 3's file
    // beside them stays.
    ASSERT_TRUE(deleteSlot(folder, 2).ok());
    EXPECT_FALSE(exists(recordFilePath(folder, 2)));
    EXPECT_FALSE(exists(dbfileFilePath(folder, 2)));
    EXPECT_FALSE(exists(recordFilePath(folder, 2) + "-wal"));
    EXPECT_FALSE(exists(recordFilePath(folder, 2) + "-shm"));
    EXPECT_TRUE(exists(recordFilePath(folder, 3)));

    // Only a DBfile file: that one goes. An empty slot: nothing changes, no error.
    ASSERT_TRUE(deleteSlot(folder, 4).ok());
    EXPECT_FALSE(exists(dbfileFilePath(folder, 4)));
    // Slot 6 has no files, and its deletion still succeeds and touches nothing else.
    ASSERT_TRUE(deleteSlot(folder, 6).ok());
    EXPECT_TRUE(exists(recordFilePath(folder, 3)));
}

TEST_F(RecordFilesTest, DeletedRecordCanBeCreatedAgain) {
    const std::string folder = m_temp.makeFolder("DB");
    const std::string path = recordFilePath(folder, 1);
    {
        Result<RecordDatabase> db = RecordDatabase::create(path, RecordLayout::Logging);
        ASSERT_TRUE(db.ok());
        const Reading reading{1.0, NoSecondReading, "10:00:00:000"};
        // A committed row ensures the file and its companions hold data when the slot is deleted.
        ASSERT_TRUE(db->appendAndCommit(std::span(&reading, 1)).ok());
        // Deleted while the file is still open, as after an interrupted session: the WAL
        // companions go with it.
        ASSERT_TRUE(deleteSlot(folder, 1).ok());
    }
    (void)deleteSlot(folder, 1);
    // Recreating the path as Capture must start with zero rows and no func2 column, so nothing of
    // the deleted Logging file carries over.
    Result<RecordDatabase> fresh = RecordDatabase::create(path, RecordLayout::Capture);
    ASSERT_TRUE(fresh.ok()) << fresh.message();
    EXPECT_EQ(*fresh->rowCount(), 0);
    EXPECT_FALSE(fresh->hasFunc2Column());
}

} // namespace

} // namespace record_files_tests
