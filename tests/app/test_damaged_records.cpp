// Damaged record files, genuine Jet files and files of ours alike, as every record list and the
// record check of Start Reading meet them: each list names the file with the engine's message and
// offers no record of it, the check refuses its slot with the same message, and the file keeps
// every byte.
#include <gtest/gtest.h>

#include "app/reading_settings_dlg.h"
#include "database/record_database.h"
#include "database/record_files.h"
#include "instruments/bench.h"
#include "records/draw_record_dlg.h"
#include "records/read2000_dlg.h"
#include "records/record_view_dlg.h"
#include "tests/app/app_fixture.h"
#include "tests/support/file_bytes.h"
#include "visa/sim_control.h"

#include <QDir>
#include <QFile>

namespace {

QByteArray Fixture(const char* name) {
    return ReadFile(QString(FERRODESK_FIXTURES_DIR "/jet/") + name);
}

// A fixture with one byte changed (the byte it had is checked).
QByteArray Changed(const char* fixture, qsizetype offset, char from, char to) {
    QByteArray bytes = Fixture(fixture);
    EXPECT_GT(bytes.size(), offset);
    if (bytes.size() <= offset)
        return bytes;
    EXPECT_EQ(bytes[offset], from);
    bytes[offset] = to;
    return bytes;
}

class DamagedRecordTest : public AppTest {
protected:
    DamagedRecordTest()
        : m_db(QString::fromStdString(recorddb::workingFolderFor(m_work.Path().toStdString()))) {
        QDir().mkpath(m_db);
    }

    // A record file of ours with a date, a function row and a reading.
    QByteArray SoundRecord() {
        const std::string path = (m_db + "/sound.mdb").toStdString();
        auto db = recorddb::RecordDatabase::create(path, recorddb::RecordLayout::Logging);
        EXPECT_TRUE(db) << db.message();
        if (!db)
            return {};
        EXPECT_TRUE(db->writeDate({2024, 5, 17, 14, 3, 59}));
        EXPECT_TRUE(db->writeFunctions({"DCV", "NONE"}));
        const recorddb::Reading reading{1.5, recorddb::NoSecondReading, "14:03:59:000"};
        EXPECT_TRUE(db->appendAndCommit(std::span<const recorddb::Reading>(&reading, 1)));
        EXPECT_TRUE(db->close());
        const QByteArray bytes = ReadFile(m_db + "/sound.mdb");
        QFile::remove(m_db + "/sound.mdb");
        return bytes;
    }

    // The two record lists of Reading Settings, opened with one instrument attached.
    QStringList RecordLists() {
        auto bench = std::make_shared<sim::Bench>();
        bench->addUsb(sim::Model::T8110A);
        UseBench(bench);
        CSetDrawDlg dlg;
        ViSession rm = VI_NULL;
        EXPECT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        const std::string resource = bench->attachments()[0].resourceName();
        ViSession vi = VI_NULL;
        EXPECT_EQ(viOpen(rm, resource.c_str(), VI_NO_LOCK, 0, &vi), VI_SUCCESS);
        dlg.m_nDeviceCount = 1;
        dlg.m_vi[0] = vi;
        dlg.m_strResource[0] = QString::fromStdString(resource);
        dlg.Create();
        QStringList items;
        for (int id : {readingsettings::kRecordSingle, readingsettings::kRecordMulti}) {
            for (int i = 0; i < dlg.ItemCount(id); ++i)
                items << dlg.GetItemString(id, i);
        }
        dlg.UserEscape();
        viClose(rm);
        return items;
    }

    // The entries of the record viewer, the plotter and Multiple Readings, each opened and closed.
    static QStringList Entries(fw::Dialog& dialog, int list) {
        EXPECT_TRUE(dialog.Create());
        QStringList items;
        for (int i = 0; i < dialog.ItemCount(list); ++i)
            items << dialog.GetItemString(list, i);
        dialog.DestroyWindow();
        return items;
    }

    QString m_db;
};

} // namespace

TEST_F(DamagedRecordTest, ADamagedRecordIsNamedByEveryListRefusedWithItsMessageAndKeptAsItWas) {
    const QByteArray sound = SoundRecord();
    ASSERT_GT(sound.size(), 4096);
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* message; // a part of the message of the record check
    } cases[] = {
        // The file that crashed the program: the column count of the table read damaged.
        {"Jet, column definitions of read", Changed("Record 3.mdb", 98350, '\x00', '\x5C'),
         "it is damaged: the definition of its table read cannot be read."},
        {"Jet, usage map of the catalog", Changed("Record 3.mdb", 2 * 4096 + 55, '\x00', '\x37'),
         "it is damaged: its catalog cannot be read."},
        {"Jet, header page only", Fixture("Record 1.mdb").left(4096), "it is damaged"},
        {"SQLite, garbage", QByteArray(8192, '\xA5'), "file is not a database"},
        {"SQLite, empty", QByteArray(), "is not a record database: it has no table read."},
        {"SQLite, truncated to its first page", sound.left(4096), "database disk image is malformed"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = m_db + "/Record 5.mdb";
        WriteFile(path, c.bytes);
        m_ui.Clear();

        // Every record list names the file with the engine's message, once, and offers no record
        // of it: the lists of records leave it out, the lists of slots keep slot 5 without a date.
        const auto expectRefused = [&](const char* list) {
            SCOPED_TRACE(list);
            ASSERT_EQ(m_ui.messages.size(), 1u) << m_ui.Texts().join("\n").toStdString();
            EXPECT_TRUE(m_ui.Last().text.contains("Record 5.mdb")) << m_ui.Last().text.toStdString();
            EXPECT_TRUE(m_ui.Last().text.contains(c.message)) << m_ui.Last().text.toStdString();
            EXPECT_EQ(m_ui.Last().caption, "");
            EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
            m_ui.Clear();
        };
        const QStringList lists = RecordLists();
        ASSERT_EQ(lists.size(), 20);
        EXPECT_EQ(lists[4], "Record 5");
        EXPECT_EQ(lists[14], "Record 5");
        expectRefused("Reading Settings");
        {
            CRead2000Dlg capture;
            const QStringList entries = Entries(capture, CRead2000Dlg::kRecordList);
            ASSERT_EQ(entries.size(), 10);
            EXPECT_EQ(entries[4], "Record 5");
            expectRefused("Multiple Readings");
        }
        {
            RecordView viewer;
            EXPECT_EQ(Entries(viewer, RecordView::kRecordList), QStringList());
            expectRefused("View Record");
        }
        {
            CDrawRecordDlg plotter;
            EXPECT_EQ(Entries(plotter, CDrawRecordDlg::kRecordList), QStringList());
            expectRefused("Chart Record");
        }

        // The record check of Start Reading: the slot is refused with the engine's message.
        CT8100A_APDlg& w = StartWindow();
        m_ui.Clear();
        w.m_dlgSetDraw.m_bSave[0] = 1;
        w.m_dlgSetDraw.m_nRecord[0] = 5;
        w.m_strStartFunction = "DCV";
        w.m_strStartFunction2 = "NONE";
        w.ResetRecordCheck();
        EXPECT_TRUE(w.CheckRecord(0));
        EXPECT_TRUE(w.RecordCheckRefused());
        ASSERT_EQ(m_ui.messages.size(), 1u) << m_ui.Texts().join("\n").toStdString();
        EXPECT_TRUE(m_ui.Last().text.contains("Record 5.mdb")) << m_ui.Last().text.toStdString();
        EXPECT_TRUE(m_ui.Last().text.contains(c.message)) << m_ui.Last().text.toStdString();
        EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
        EXPECT_EQ(w.m_nRecordSlotState[0], 1);
        EXPECT_EQ(w.m_dbRecord[0], nullptr);
        RestartWithEmptyBench();

        // Every byte stays, and nothing is left beside the file.
        EXPECT_EQ(ReadFile(path), c.bytes);
        const QStringList files = QDir(m_db).entryList(QDir::Files);
        EXPECT_EQ(files, QStringList{"Record 5.mdb"});
        QDir::setCurrent(m_work.Path());
    }
}
