// The language file as the window's start meets it: files in other encodings, with stray bytes or
// other line ends keep every byte except the language recorded; a start in the recorded language
// writes nothing; the file is read once per start; oversized texts are cut.
#include "core/language.h"
#include "core/tables.h"
#include "framework/profile.h"
#include "tests/app/app_fixture.h"
#include "tests/support/locale_scope.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The bytes of a literal, NUL bytes included.
template <std::size_t N> QByteArray Bytes(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

struct stat StatOf(const QString& path) {
    struct stat info{};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info;
}

using LanguageFileTest = AppTest;

} // namespace

TEST_F(LanguageFileTest, AStartChangesNoByteButTheLanguageRecorded) {
    LocaleScope locale("zh_TW.UTF-8");
    // "Device Settings" as Big5 and as GBK bytes.
    const QByteArray big5 = "01=\xB8\xCB\xB8\x6D\xB3\x5D\xA9\x77";
    const QByteArray gbk = "01=\xD7\xB0\xD6\xC3\xC9\xE8\xB6\xA8";
    struct Case {
        const char* what;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"Big5 and GBK sections",
         "[Information]\r\nLanguageID=English(U.S)\r\n[Chinese(Traditional)]\r\n" + big5 +
             "\r\n[Chinese(Simplify)]\r\n" + gbk + "\r\n",
         "[Information]\r\nLanguageID=Chinese(Traditional)\r\n[Chinese(Traditional)]\r\n" + big5 +
             "\r\n[Chinese(Simplify)]\r\n" + gbk + "\r\n"},
        {"random bytes and lone CR line ends",
         Bytes("\x9C\x00\xFF\r[Information]\rLanguageID=English(U.S)\r\xC0\xAF=\x80\r"),
         Bytes("\x9C\x00\xFF\r[Information]\rLanguageID=Chinese(Traditional)\r\xC0\xAF=\x80\r")},
        {"no LanguageID", "[Chinese(Traditional)]\n" + big5 + "\n",
         "[Chinese(Traditional)]\n" + big5 + "\n\n[Information]\nLanguageID=Chinese(Traditional)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteLanguageFile(c.before);
        CT8100A_APDlg& w = StartWindow();
        EXPECT_EQ(g_language, kLanguageTraditional);
        w.DestroyWindow();
        QFile file(m_settings.File("FERRODESK.ini"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.after);
        file.close();

        // A second start in the same language does not write the file.
        const struct stat before = StatOf(file.fileName());
        StartWindow().DestroyWindow();
        const struct stat after = StatOf(file.fileName());
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.after);
    }
}

TEST_F(LanguageFileTest, AStartReadsTheFileOnceAndCutsOversizedTexts) {
    LocaleScope locale("en_US.UTF-8");
    // A menu title of 10 MB: the menu gets its first 4095 bytes.
    const QByteArray huge(10 * 1024 * 1024, 'M');
    WriteLanguageFile("[Information]\nLanguageID=English(U.S)\n[English(U.S)]\n00=" + huge + "\n10=Record\n");
    const std::size_t parses = fw::ProfileParseCount();
    CT8100A_APDlg& w = StartWindow();
    EXPECT_EQ(fw::ProfileParseCount(), parses + 1);
    EXPECT_EQ(w.MenuPopupTitle(0), QString(4095, 'M'));
    EXPECT_EQ(w.MenuPopupTitle(1), "Record");
    EXPECT_EQ(LanguageText("00", "Settings").toUtf8().size(), 4095);
    EXPECT_EQ(fw::ProfileParseCount(), parses + 1);
}
