#include "framework/profile.h"
#include "framework/replace_file.h"
#include "tests/support/case_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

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
// the old file byte for byte and no temporary beside it. Root writes into any folder whatever its
// mode, so run as root the case runs as user 65534.
TEST(ReplacingFile, AFailedWriteLeavesTheOldFile) {
    if (testsupport::RerunAsNormalUserWhenRoot())
        return;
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
        // A folder this user cannot write: the test's own folder made read-only.
        TempFolder dir;
        const QString path = dir.File("FERRODESK.ini");
        WriteFile(path, old);
        ASSERT_TRUE(QFile::setPermissions(dir.Path(), QFile::ReadOwner | QFile::ExeOwner));
        {
            fw::ReplacingFile file;
            EXPECT_FALSE(file.Open(path));
            EXPECT_FALSE(file.Commit()); // a commit without an open file
        }
        QFile::setPermissions(dir.Path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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

// A temporary left by a process that has ended goes at the next clean-up of its folder; one of a
// process that still runs (this one) and every other file stay.
TEST(ReplacingFile, StaleTemporariesAreRemoved) {
    if (const std::optional<std::string> folder = testsupport::CaseProcessArgument()) {
        // The process that ends: it makes a temporary in the case's folder and leaves it there.
        ASSERT_FALSE(fw::MakeTemporaryIn(QString::fromStdString(*folder)).isEmpty());
        return;
    }
    TempFolder dir;
    {
        testsupport::CaseProcess ended(dir.Path().toStdString());
        ASSERT_EQ(ended.Error(), "");
        const int status = ended.Wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << testsupport::CaseProcess::Describe(status);
    }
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
