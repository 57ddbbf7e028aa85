// The Debian package, made with cpack from the build folder once per ctest run (the test
// packaging.MakePackage, the fixture ctest runs first): its control fields, its documents, the modes
// of its files and folders, and lintian's verdict.
#include "tests/support/temp_folder.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

struct Finished {
    int exitCode = -1;
    QByteArray output; // standard output
    QByteArray errors; // standard error
};

Finished RunCommand(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    Finished run;
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) {
        run.errors = process.errorString().toUtf8();
        return run;
    }
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

// The soname of the program's library whose name starts with `prefix`, from the program's dynamic
// section ("libxlsxwriter.so.8"); empty when it links none.
QString LinkedLibrary(const QString& prefix) {
    const Finished dump = RunCommand("objdump", {"-p", FERRODESK_BUILD_DIR "/app/ferrodesk"});
    const QRegularExpression needed("^\\s*NEEDED\\s+(" + QRegularExpression::escape(prefix) + "\\S*)$",
                                    QRegularExpression::MultilineOption);
    return needed.match(QString::fromUtf8(dump.output)).captured(1);
}

// The installed package that ships a file matching `pattern` (dpkg-query --search), without its
// architecture; empty when none does.
QString PackageShipping(const QString& pattern) {
    const Finished search = RunCommand("dpkg-query", {"--search", pattern});
    if (search.exitCode != 0)
        return {};
    const QString line = QString::fromUtf8(search.output).section('\n', 0, 0);
    return line.section(": ", 0, 0).section(',', 0, 0).section(':', 0, 0).trimmed();
}

class PackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QDir made(FERRODESK_TEST_PACKAGE_DIR);
        const QStringList debs = made.entryList({"*.deb"}, QDir::Files);
        ASSERT_EQ(debs.size(), 1) << "no single package in " << FERRODESK_TEST_PACKAGE_DIR
                                  << " (ctest makes it with the test packaging.MakePackage first): "
                                  << debs.join(' ').toStdString();
        m_deb = made.filePath(debs.front());
    }

    QString Field(const char* name) const {
        return QString::fromUtf8(RunCommand("dpkg-deb", {"--field", m_deb, name}).output).chopped(1);
    }

    // The names of a relationship field's packages ("a (>= 1), b | c" gives a, b and c), each once:
    // a name listed twice fails the test.
    static QSet<QString> PackageNames(const QString& field) {
        QSet<QString> seen;
        for (const QString& entry : field.split(QRegularExpression("[,|]"))) {
            const QString name = entry.trimmed().section(QRegularExpression("[ (]"), 0, 0);
            EXPECT_FALSE(seen.contains(name)) << name.toStdString() << " twice in " << field.toStdString();
            seen.insert(name);
        }
        return seen;
    }

    QString m_deb;
};

} // namespace

TEST_F(PackageTest, ControlFieldsAreWellFormed) {
    EXPECT_EQ(Field("Package"), "ferrodesk");
    EXPECT_EQ(Field("Maintainer"), "ferrodesk developers <ferrodesk@example.org>");

    // Debian keeps description lines within 80 characters.
    const QStringList description = Field("Description").split('\n');
    ASSERT_GE(description.size(), 2);
    for (const QString& line : description)
        EXPECT_LE(line.size() - (line.startsWith(' ') ? 1 : 0), 80) << line.toStdString();

    // Each package once, whether listed by hand or found by dpkg-shlibdeps: the platform plugins
    // and the package of the libxlsxwriter the program links, whose name follows its soname and so
    // the release (libxlsxwriter4 on Debian 12, libxlsxwriter8 on Debian 13).
    const QString depends = Field("Depends");
    const QSet<QString> required = PackageNames(depends);
    EXPECT_TRUE(required.contains("qt6-qpa-plugins")) << depends.toStdString();
    const QString xlsxwriter = LinkedLibrary("libxlsxwriter.so.");
    ASSERT_FALSE(xlsxwriter.isEmpty()) << "the program links no libxlsxwriter";
    const QString xlsxwriterPackage = PackageShipping("*/" + xlsxwriter);
    ASSERT_FALSE(xlsxwriterPackage.isEmpty()) << "no installed package ships " << xlsxwriter.toStdString();
    EXPECT_TRUE(required.contains(xlsxwriterPackage))
        << xlsxwriterPackage.toStdString() << " missing from " << depends.toStdString();
}

// The marker pictures' face, Liberation Sans Narrow, comes in fonts-liberation on Debian 12 and in
// fonts-liberation-sans-narrow on Debian 13: the package recommends the one that ships it here.
TEST_F(PackageTest, RecommendsTheNarrowFace) {
    const QString recommends = Field("Recommends");
    const QSet<QString> recommended = PackageNames(recommends);
    const QString narrow = PackageShipping("LiberationSansNarrow-Regular.ttf");
    ASSERT_FALSE(narrow.isEmpty())
        << "Liberation Sans Narrow is not installed: scripts/install-deps.sh installs it";
    EXPECT_TRUE(recommended.contains(narrow))
        << narrow.toStdString() << " missing from " << recommends.toStdString();
}

TEST_F(PackageTest, CarriesItsCopyrightAndChangelog) {
    const TempFolder output;
    const QString tree = output.File("tree");
    ASSERT_EQ(RunCommand("dpkg-deb", {"--extract", m_deb, tree}).exitCode, 0);
    const QString doc = tree + "/usr/share/doc/ferrodesk/";

    QFile copyright(doc + "copyright"), shipped(FERRODESK_SOURCE_DIR "/packaging/copyright");
    ASSERT_TRUE(copyright.open(QIODevice::ReadOnly) && shipped.open(QIODevice::ReadOnly));
    EXPECT_EQ(copyright.readAll(), shipped.readAll());

    // A package whose version has a Debian revision keeps changelog.Debian.gz, whose latest entry
    // is that version.
    const QString version = Field("Version");
    EXPECT_TRUE(version.contains('-')) << version.toStdString();
    const Finished changelog = RunCommand("gzip", {"-dc", doc + "changelog.Debian.gz"});
    ASSERT_EQ(changelog.exitCode, 0) << changelog.errors.toStdString();
    EXPECT_TRUE(changelog.output.startsWith(("ferrodesk (" + version + ") ").toUtf8()))
        << changelog.output.toStdString();
}

// Every folder 0755, every file 0644 and every program in usr/bin 0755, whatever the umask of the
// user who built it (Debian 13 gives users 0002, and cpack would take a build folder's 0775).
TEST_F(PackageTest, FoldersAndFilesHaveDebiansModes) {
    const Finished contents = RunCommand("dpkg-deb", {"--contents", m_deb});
    ASSERT_EQ(contents.exitCode, 0) << contents.errors.toStdString();
    // "drwxr-xr-x root/root         0 2025-01-01 00:00 ./usr/share/"
    const QRegularExpression entry("^(\\S{10}) \\S+\\s+\\d+ \\S+ \\S+ (\\S.*)$");
    int checked = 0;
    for (const QString& line : QString::fromUtf8(contents.output).split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = entry.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const QString mode = match.captured(1), path = match.captured(2);
        const QString wanted = mode.startsWith('d')            ? "drwxr-xr-x"
                               : path.startsWith("./usr/bin/") ? "-rwxr-xr-x"
                                                               : "-rw-r--r--";
        EXPECT_EQ(mode, wanted) << path.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// No error and no warning: every program has its manual page, among the rest. The findings that do
// not apply to a package built from this tree are overridden in the package, each with its reason.
TEST_F(PackageTest, LintianFindsNoErrorAndNoWarning) {
    const QString lintian = QStandardPaths::findExecutable("lintian");
    ASSERT_FALSE(lintian.isEmpty()) << "lintian is not installed: scripts/install-deps.sh installs it";
    const Finished run = RunCommand(lintian, {"--fail-on", "error,warning", m_deb});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString() << run.errors.toStdString();
    const QRegularExpression finding("^([EW]): ferrodesk[^:]*: (\\S+)", QRegularExpression::MultilineOption);
    for (auto match = finding.globalMatch(QString::fromUtf8(run.output)); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        ADD_FAILURE() << found.captured(0).toStdString();
    }
}
