#include "framework/profile.h"
#include "tests/support/temp_folder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
                         "languageid=Chinese(Simplify)\r\nOther=x\r\n\r\n[New]\r\nk=v\r\n"));
    EXPECT_EQ(fw::GetProfileString(path, "Information", "LanguageID", ""), "Chinese(Simplify)");
}

TEST(ProfileWrite, CreatesAMissingFileAndFailsQuietlyWithoutAFolder) {
    TempFolder dir;
    const QString path = dir.File("new.ini");
    ASSERT_TRUE(fw::WriteProfileString(path, "Information", "LanguageID", "English(U.S)"));
    EXPECT_EQ(ReadFile(path), QByteArray("[Information]\nLanguageID=English(U.S)\n"));
    EXPECT_FALSE(fw::WriteProfileString(dir.File("no/such/folder/x.ini"), "A", "b", "c"));
}
