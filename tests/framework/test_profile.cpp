#include "framework/profile.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_folder.h"

#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct stat StatOf(const QString& path) {
    struct stat info{};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

// True when the file is the same file, not written since `before` was taken.
bool Untouched(const QString& path, const struct stat& before) {
    const struct stat now = StatOf(path);
    return now.st_ino == before.st_ino && now.st_size == before.st_size &&
           now.st_mtim.tv_sec == before.st_mtim.tv_sec && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
           now.st_ctim.tv_sec == before.st_ctim.tv_sec && now.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
}

} // namespace

TEST(ProfileRead, FollowsTheProfileStringRules) {
    TempFolder dir;
    const QString path = dir.File("T.ini");
    WriteFile(path, "\xEF\xBB\xBF"
                    "; a comment line\r\n"
                    "[English(U.S)]\r\n"
                    "01=Device Settings\r\n"
                    "  02  =   Reading manager   \r\n"
                    "03=\"  quoted  \"\r\n"
                    "04=a, b, c\r\n"
                    "05=\r\n"
                    "01=second occurrence\r\n"
                    "[chinese(traditional)]\r\n"
                    "01=\xE8\xA3\x9D\xE7\xBD\xAE\xE8\xA8\xAD\xE5\xAE\x9A\r\n"
                    "[English(U.S)]\r\n"
                    "06=a later section of the same name is not read\r\n");
    struct Case {
        const char* section;
        const char* key;
        QString expected;
    } cases[] = {
        {"English(U.S)", "01", "Device Settings"},                     // first occurrence wins
        {"english(u.s)", "02", "Reading manager"},                     // names without case, values trimmed
        {"English(U.S)", "03", "  quoted  "},                          // matching quotes removed
        {"English(U.S)", "04", "a, b, c"},                             // commas are plain text
        {"English(U.S)", "05", ""},                                    // an empty value is a value
        {"English(U.S)", "06", "fallback"},                            // only the first section counts
        {"English(U.S)", "99", "fallback"},                            // missing key
        {"Chinese(Simplify)", "01", "fallback"},                       // missing section
        {"Chinese(Traditional)", "01", QString::fromUtf8("裝置設定")}, // UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(fw::GetProfileString(path, c.section, c.key, "fallback"), c.expected)
            << c.section << " " << c.key;
    EXPECT_EQ(fw::GetProfileString(dir.File("missing.ini"), "English(U.S)", "01", "dflt"), "dflt");
}

TEST(ProfileRead, LongValuesAreCutAtACharacterBoundary) {
    TempFolder dir;
    const QString path = dir.File("T.ini");
    // 10 three-byte characters: a cut at 8 bytes keeps two whole characters.
    WriteFile(path, "[S]\nk=" + QString(10, QChar(0x4E2D)).toUtf8() + "\n");
    EXPECT_EQ(fw::GetProfileString(path, "S", "k", "", 8), QString(2, QChar(0x4E2D)));
    EXPECT_EQ(fw::GetProfileString(path, "S", "k", "", 30), QString(10, QChar(0x4E2D)));
    // The default is cut by the same rule.
    EXPECT_EQ(fw::GetProfileString(path, "S", "missing", "abcdef", 3), "abc");
}

TEST(ProfileWrite, ReplacesAddsAndKeepsEverythingElse) {
    TempFolder dir;
    const QString path = dir.File("T.ini");
    WriteFile(path,
              "; keep me\r\n[English(U.S)]\r\n01=One\r\n\r\n[Information]\r\nLanguageID=English(U.S)\r\n"
              "Other=x\r\n");

    ASSERT_TRUE(fw::WriteProfileString(path, "information", "languageid", "Chinese(Simplify)"));
    ASSERT_TRUE(fw::WriteProfileString(path, "English(U.S)", "02", "Two"));
    ASSERT_TRUE(fw::WriteProfileString(path, "New", "k", "v"));

    EXPECT_EQ(ReadFile(path),
              QByteArray("; keep me\r\n[English(U.S)]\r\n01=One\r\n02=Two\r\n\r\n[Information]\r\n"
                         "LanguageID=Chinese(Simplify)\r\nOther=x\r\n\r\n[New]\r\nk=v\r\n"));
    EXPECT_EQ(fw::GetProfileString(path, "Information", "LanguageID", ""), "Chinese(Simplify)");
}

TEST(ProfileWrite, CreatesAMissingFileAndFailsQuietlyWithoutAFolder) {
    TempFolder dir;
    const QString path = dir.File("new.ini");
    ASSERT_TRUE(fw::WriteProfileString(path, "Information", "LanguageID", "English(U.S)"));
    EXPECT_EQ(ReadFile(path), QByteArray("[Information]\nLanguageID=English(U.S)\n"));
    EXPECT_FALSE(fw::WriteProfileString(dir.File("no/such/folder/x.ini"), "A", "b", "c"));
}

// Files another editor saved in other encodings, with stray bytes or other line ends: a write
// changes the bytes of the value it writes, or adds its line (or section) with the file's line
// end, and leaves every other byte as it was.
TEST(ProfileWrite, ChangesOnlyTheBytesOfTheValue) {
    // "Device Settings" in Big5 and in GBK, as an editor set to those encodings saves them.
    const QByteArray big5 = "01=\xB8\xCB\xB8\x6D\xB3\x5D\xA9\x77";
    const QByteArray gbk = "01=\xD7\xB0\xD6\xC3\xC9\xE8\xB6\xA8";
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"Big5 section, value replaced",
         "[Information]\r\nLanguageID = English(U.S)  \r\n[Chinese(Traditional)]\r\n" + big5 + "\r\n",
         "[Information]\r\nLanguageID = Chinese(Simplify)  \r\n[Chinese(Traditional)]\r\n" + big5 + "\r\n"},
        {"GBK section, key added to its section",
         "[Information]\nOther=\xFF\xFE\n\n[Chinese(Simplify)]\n" + gbk + "\n",
         "[Information]\nOther=\xFF\xFE\nLanguageID=Chinese(Simplify)\n\n[Chinese(Simplify)]\n" + gbk + "\n"},
        {"lone CR line ends, section added", "; \x80\x81 comment\r[English(U.S)]\r01=Device Settings\r",
         "; \x80\x81 comment\r[English(U.S)]\r01=Device "
         "Settings\r\r[Information]\rLanguageID=Chinese(Simplify)\r"},
        {"no final line end, quoted value in the last line",
         "[Chinese(Traditional)]\r\n" + big5 + "\r\n[information]\r\nlanguageid=\"English(U.S)\"",
         "[Chinese(Traditional)]\r\n" + big5 + "\r\n[information]\r\nlanguageid=Chinese(Simplify)"},
        {"no final line end, key added", "\xEF\xBB\xBF[Information]\r\nOther=\xC3",
         "\xEF\xBB\xBF[Information]\r\nOther=\xC3\r\nLanguageID=Chinese(Simplify)"},
        {"random bytes, section added", QByteArray("\x01\xFE\x00\x9C=\xE4\xB8\n\x7F\xC0\xAF", 11),
         QByteArray("\x01\xFE\x00\x9C=\xE4\xB8\n\x7F\xC0\xAF", 11) +
             "\n\n[Information]\nLanguageID=Chinese(Simplify)\n"},
        {"byte-order mark only", "\xEF\xBB\xBF", "\xEF\xBB\xBF[Information]\nLanguageID=Chinese(Simplify)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const QString path = dir.File("FERRODESK.ini");
        WriteFile(path, c.before);
        ASSERT_TRUE(fw::WriteProfileString(path, "Information", "LanguageID", "Chinese(Simplify)"));
        EXPECT_EQ(ReadFile(path), c.after);
        EXPECT_EQ(fw::GetProfileString(path, "Information", "LanguageID", "?"), "Chinese(Simplify)");

        // The same value again: the file is not written at all.
        const struct stat before = StatOf(path);
        ASSERT_TRUE(fw::WriteProfileString(path, "Information", "LanguageID", "Chinese(Simplify)"));
        EXPECT_TRUE(Untouched(path, before));
        EXPECT_EQ(ReadFile(path), c.after);
    }
}

TEST(ProfileRead, BytesThatAreNotUtf8ReadAsReplacementCharactersAndTheFileStays) {
    TempFolder dir;
    const QString path = dir.File("T.ini");
    const QByteArray content = "[S]\rbad=\xFF"
                               "abc\xC0\r\n"
                               "big5=\xB8\xCB\xB8\x6D\rtail=\xE4\xB8";
    WriteFile(path, content);
    const struct stat before = StatOf(path);
    const QChar bad(QChar::ReplacementCharacter);
    EXPECT_EQ(fw::GetProfileString(path, "S", "bad", "?"), QString(bad) + "abc" + bad);
    const QString tail = fw::GetProfileString(path, "S", "tail", "?"); // a character cut short
    EXPECT_FALSE(tail.isEmpty());
    EXPECT_EQ(tail.count(bad), tail.size());
    const QString big5 = fw::GetProfileString(path, "S", "big5", "?");
    EXPECT_TRUE(big5.contains(bad)) << big5.toStdString();
    // A cut that falls inside the bytes that are not UTF-8 still fits its buffer.
    EXPECT_LE(fw::GetProfileString(path, "S", "bad", "?", 2).toUtf8().size(), 2);
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_TRUE(Untouched(path, before));
}

// A file is read once and kept: further lookups do not read it, until it changes on disk, also by
// a rewrite in place of the same size, or by another file put in its place with the old times.
TEST(ProfileRead, AFileIsParsedOnceUntilItChanges) {
    TempFolder dir;
    const QString path = dir.File("T.ini");
    WriteFile(path, "[English(U.S)]\n01=One\n02=Two\n");
    const std::size_t start = fw::ProfileParseCount();
    EXPECT_EQ(fw::GetProfileString(path, "English(U.S)", "01", "?"), "One");
    EXPECT_EQ(fw::ProfileParseCount(), start + 1);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(fw::GetProfileString(path, "english(u.s)", "02", "?"), "Two");
        EXPECT_EQ(fw::GetProfileString(path, "English(U.S)", "03", "?"), "?");
    }
    EXPECT_EQ(fw::ProfileParseCount(), start + 1);

    WriteFile(path, "[English(U.S)]\n01=Uno\n02=Dos\n"); // in place, same size
    EXPECT_EQ(fw::GetProfileString(path, "English(U.S)", "01", "?"), "Uno");
    EXPECT_EQ(fw::ProfileParseCount(), start + 2);

    const struct stat old = StatOf(path);
    const QString other = dir.File("other.ini");
    WriteFile(other, "[English(U.S)]\n01=Ein\n02=Zwo\n");
    const timespec times[2] = {old.st_atim, old.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(other).constData(), times, 0), 0);
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    EXPECT_EQ(fw::GetProfileString(path, "English(U.S)", "01", "?"), "Ein");
    EXPECT_EQ(fw::ProfileParseCount(), start + 3);

    // The program's own write is seen at once.
    ASSERT_TRUE(fw::WriteProfileString(path, "English(U.S)", "01", "One"));
    EXPECT_EQ(fw::GetProfileString(path, "English(U.S)", "01", "?"), "One");

    // A file that is gone gives the defaults.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(fw::GetProfileString(path, "English(U.S)", "01", "?"), "?");
}
