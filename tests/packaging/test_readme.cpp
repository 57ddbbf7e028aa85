// The README names what the repository holds: every benchmark program, every top-level folder in
// its layout table, and installs stripped.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The text of the README's section `heading`, up to the next section.
QString Section(const QString& readme, const QString& heading) {
    // Searching for the heading between newlines matches only a whole "## heading" line, so
    // "Layout" does not match a "## Layouts" line. A heading on the README's very first line has
    // no newline before it and is not found.
    const qsizetype start = readme.indexOf("\n## " + heading + "\n");
    if (start < 0)
        return {};
    // Searching from start + 1 skips this section's own leading newline. With no later heading,
    // mid with -1 runs the section to the end of the README.
    const qsizetype end = readme.indexOf("\n## ", start + 1);
    return readme.mid(start, end < 0 ? -1 : end - start);
}

// Whether git ignores the top-level folder `name`, by the root .gitignore's "/pattern/" lines.
bool IgnoredFolder(const QString& gitignore, const QString& name) {
    for (const QString& line : gitignore.split('\n')) {
        if (line.size() > 2 && line.startsWith('/') && line.endsWith('/')) {
            const QString pattern = QRegularExpression::wildcardToRegularExpression(line.mid(1).chopped(1));
            if (QRegularExpression(pattern).match(name).hasMatch())
                return true;
        }
    }
    return false;
}

} // namespace

TEST(Readme, NamesEveryBenchmarkAndFolderAndInstallsStripped) {
    const QString source = FERRODESK_SOURCE_DIR;
    const QString readme = ReadText(source + "/README.md");
    ASSERT_FALSE(readme.isEmpty());

    const QString benchmarks = Section(readme, "Tests and benchmarks");
    const QStringList programs = QDir(source + "/bench").entryList({"bench_*.cpp"}, QDir::Files);
    ASSERT_FALSE(programs.isEmpty());
    // chopped(4) drops ".cpp". The trailing space means "bench_parse" is not satisfied by a listed
    // "build/bench/bench_parse_fast".
    for (const QString& program : programs)
        EXPECT_TRUE(benchmarks.contains("build/bench/" + program.chopped(4) + " "))
            << program.toStdString() << " is not in the list of benchmarks";

    const QString layout = Section(readme, "Layout");
    const QString gitignore = ReadText(source + "/.gitignore");
    // Hidden folders such as .git are not listed, because QDir::Hidden is not passed.
    const QStringList folders = QDir(source).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders) {
        if (IgnoredFolder(gitignore, folder))
            continue;
        // MultilineOption lets ^ match at each line start. The folder, in backticks with a
        // trailing slash, must appear before the row's second "|", that is, in its first cell.
        // Escaping keeps dots and other characters in the name literal.
        const QRegularExpression row("^\\|[^|]*`" + QRegularExpression::escape(folder) + "/`",
                                     QRegularExpression::MultilineOption);
        EXPECT_TRUE(row.match(layout).hasMatch()) << folder.toStdString() << "/ is not in the layout table";
    }

    // filter keeps each line containing the text, case-sensitively. Every such line must also pass
    // --strip, not just the first.
    const QStringList installs = readme.split('\n').filter("cmake --install");
    ASSERT_FALSE(installs.isEmpty());
    for (const QString& line : installs)
        EXPECT_TRUE(line.contains("--strip")) << line.toStdString();
}
