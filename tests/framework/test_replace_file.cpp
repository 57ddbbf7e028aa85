#include "framework/profile.h"
#include "framework/replace_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

TEST(ReplacingFile, ReplacesTheFileWholeAndKeepsItsPermissions) {
    TempFolder dir;
    const QString path = dir.File("out.csv");
    WriteFile(path, "old");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    fw::ReplacingFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_TRUE(file.Write(std::string("new ")));
    EXPECT_TRUE(file.Write("content", 7));
    EXPECT_EQ(ReadFile(path), "old"); // nothing is seen before the commit
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadFile(path), "new content");
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(dir.Path()), QStringList{"out.csv"});
}

// A full disk, a file size limit, a dropped writer and a folder that cannot be written each leave
// the old file byte for byte and no temporary beside it.
TEST(ReplacingFile, AFailedWriteLeavesTheOldFile) {
    const QByteArray old(100, 'o');
    const std::string large(64 * 1024, 'n');
    {
        TempFolder dir;
        const QString path = dir.File("FERRODESK.ini");
        WriteFile(path, old);
        {
            FileSizeLimit limit(4096);
            fw::ReplacingFile file;
            ASSERT_TRUE(file.Open(path));
            EXPECT_FALSE(file.Write(large));
            EXPECT_FALSE(file.Write("x", 1)); // once failed, always failed
            EXPECT_FALSE(file.Commit());
        }
        EXPECT_EQ(ReadFile(path), old);
        EXPECT_EQ(Entries(dir.Path()), QStringList{"FERRODESK.ini"});
    }
    {
        TempFolder dir;
        const QString path = dir.File("FERRODESK.ini");
        WriteFile(path, old);
        {
            fw::ReplacingFile file;
            ASSERT_TRUE(file.Open(path));
            EXPECT_TRUE(file.Write(large));
        } // dropped without a commit
        EXPECT_EQ(ReadFile(path), old);
        EXPECT_EQ(Entries(dir.Path()), QStringList{"FERRODESK.ini"});
    }
    {
        // A folder this user cannot write: the test's own folder made read-only. Root writes into
        // any folder whatever its mode, so run as root the write is tried by the user 65534.
        TempFolder dir;
        const QString path = dir.File("FERRODESK.ini");
        WriteFile(path, old);
        ASSERT_TRUE(QFile::setPermissions(dir.Path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                          QFile::ExeOther));
        const std::string report =
            testsupport::RunUnprivileged(QFile::encodeName(dir.Path()).toStdString(), [&] {
                fw::ReplacingFile file;
                if (file.Open(path))
                    return std::string("the file was opened for replacing");
                if (file.Commit())
                    return std::string("a commit without an open file succeeded");
                return std::string();
            });
        QFile::setPermissions(dir.Path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (report == testsupport::kUnreachableWithoutRoot)
            GTEST_SKIP() << report;
        EXPECT_EQ(report, "");
        EXPECT_EQ(ReadFile(path), old);
        EXPECT_EQ(Entries(dir.Path()), QStringList{"FERRODESK.ini"});
    }
}

TEST(ReplacingFile, TheProfileWriterKeepsTheLanguageFileOnAFullDisk) {
    TempFolder dir;
    const QString path = dir.File("FERRODESK.ini");
    const QByteArray old = "[Information]\r\nLanguageID=English(U.S)\r\n" + QByteArray(8000, ';') + "\r\n";
    WriteFile(path, old);
    {
        FileSizeLimit limit(1024);
        EXPECT_FALSE(fw::WriteProfileString(path, "Information", "LanguageID", "Chinese(Traditional)"));
    }
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(fw::GetProfileString(path, "Information", "LanguageID", ""), "English(U.S)");
    EXPECT_EQ(Entries(dir.Path()), QStringList{"FERRODESK.ini"});
}

// A temporary left by a killed process goes at the next clean-up of its folder; one of a process
// that still runs (this one) and every other file stay.
TEST(ReplacingFile, StaleTemporariesAreRemoved) {
    TempFolder dir;
    const pid_t child = ::fork();
    if (child == 0) {
        const QString made = fw::MakeTemporaryIn(dir.Path());
        ::_exit(made.isEmpty() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const QString own = fw::MakeTemporaryIn(dir.Path());
    ASSERT_FALSE(own.isEmpty());
    WriteFile(dir.File("Scan 2026-01-01 00-00-00.xlsx"), "kept");
    WriteFile(dir.File(".ferrodesk-notapid-1.part"), "kept");
    ASSERT_EQ(Entries(dir.Path()).size(), 4);

    fw::RemoveStaleTemporaries(dir.Path());
    QStringList kept{".ferrodesk-notapid-1.part", QFileInfo(own).fileName(), "Scan 2026-01-01 00-00-00.xlsx"};
    kept.sort();
    QStringList left = Entries(dir.Path());
    left.sort();
    EXPECT_EQ(left, kept);
}
