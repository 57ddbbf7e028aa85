/*
 * Reads the first worksheet of an .xlsx workbook into WorkbookContents and supplies the
 * ScannerTest fixture helpers. The reader finds the zip central directory, inflates members with
 * zlib, and resolves cell style indices through styles.xml and shared string indices through
 * sharedStrings.xml while walking sheet1.xml. The fixture installs a simulated bench on
 * construction and drives the scanner dialog through its selection and timer hooks. It also
 * inspects what the simulated meter was sent and what it replied.
 */
#include "tests/scanner/scanner_fixture.h"

#include "core/tables.h"
#include "tests/support/simulated_bench.h"
#include "visa/sim_control.h"

#include <QFile>
#include <QXmlStreamReader>
#include <cstdint>
#include <zlib.h>

// ---- Workbook reader ------------------------------------------------------------------------------

namespace {

// Builds an unsigned little-endian value from `bytes` bytes starting at `at`, folding from the
// highest byte down; bytes 0x50 0x4b give 0x4b50.
std::uint32_t Le(const QByteArray& b, qsizetype at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b.at(at + i));
    return v;
}

// The members of a zip archive by name, from its central directory.
std::optional<std::map<QString, QByteArray>> Unzip(const QByteArray& zip) {
    // The end-of-central-directory record is 22 bytes long, so the search starts 22 bytes before
    // the end and walks backward past any archive comment; an input shorter than 22 bytes makes
    // end negative and yields nullopt.
    qsizetype end = zip.size() - 22;
    while (end >= 0 && Le(zip, end, 4) != 0x06054b50)
        --end;
    if (end < 0)
        return std::nullopt;
    // Offset 10 of that record holds the total entry count and offset 16 holds the start offset of
    // the central directory.
    const int entries = static_cast<int>(Le(zip, end + 10, 2));
    qsizetype at = Le(zip, end + 16, 4);
    std::map<QString, QByteArray> members;
    for (int e = 0; e < entries; ++e) {
        // Each central header has 46 fixed bytes; a truncated or wrongly signed header fails the
        // whole archive, not just that entry.
        if (at + 46 > zip.size() || Le(zip, at, 4) != 0x02014b50)
            return std::nullopt;
        const int method = static_cast<int>(Le(zip, at + 10, 2));
        const std::uint32_t packed = Le(zip, at + 20, 4);
        const std::uint32_t size = Le(zip, at + 24, 4);
        const int nameLength = static_cast<int>(Le(zip, at + 28, 2));
        const int extra = static_cast<int>(Le(zip, at + 30, 2));
        const int comment = static_cast<int>(Le(zip, at + 32, 2));
        const qsizetype local = Le(zip, at + 42, 4);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLength));
        // Steps to the next central header past the variable name, extra and comment fields.
        at += 46 + nameLength + extra + comment;
        // File data follows the 30-byte local header plus the local header's own name and extra
        // lengths, which are read there because they need not match the central copies.
        const qsizetype data = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
        const QByteArray stored = zip.mid(data, packed);
        // Method 0 is stored data and is kept as is; method 8 is deflate; any other method fails
        // the archive.
        if (method == 0) {
            members[name] = stored;
            continue;
        }
        if (method != 8)
            return std::nullopt;
        // The output buffer is sized from the central directory's uncompressed size, and the
        // single Z_FINISH call must reach Z_STREAM_END, so any member whose output does not fit
        // fails.
        QByteArray out(static_cast<qsizetype>(size), '\0');
        z_stream z{};
        // Window bits of -15 select raw deflate without a zlib header, which is how zip stores
        // members.
        if (inflateInit2(&z, -15) != Z_OK)
            return std::nullopt;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.constData()));
        z.avail_in = static_cast<uInt>(stored.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        const int result = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (result != Z_STREAM_END)
            return std::nullopt;
        members[name] = out;
    }
    return members;
}

// The formatting of one cellXfs entry, as needed by the tests.
struct CellStyle {
    bool bold = false;
    bool centred = false;
    QString format;
};

// Returns styles in cellXfs order so a cell's s attribute indexes them directly. Font bold flags
// are collected in document order, and each xf looks up its fontId and numFmtId. Unknown format
// ids map to an empty string through operator[], and numFmt entries that come after cellXfs are
// not applied.
std::vector<CellStyle> ReadStyles(const QByteArray& xml) {
    // Built-in formats are named by number only.
    std::map<int, QString> formats = {{0, QString()}, {20, "h:mm"}, {21, "h:mm:ss"}};
    std::vector<bool> fontBold;
    std::vector<CellStyle> styles;
    QXmlStreamReader r(xml);
    // These flags keep xf elements outside cellXfs, such as cellStyleXfs, from shifting the
    // indices.
    bool inFonts = false, inCellXfs = false;
    while (!r.atEnd()) {
        r.readNext();
        const auto name = r.name();
        if (r.isStartElement()) {
            if (name == u"numFmt")
                formats[r.attributes().value("numFmtId").toInt()] =
                    r.attributes().value("formatCode").toString();
            else if (name == u"fonts")
                inFonts = true;
            else if (name == u"cellXfs")
                inCellXfs = true;
            else if (inFonts && name == u"font")
                fontBold.push_back(false);
            else if (inFonts && name == u"b" && !fontBold.empty())
                fontBold.back() = true;
            else if (inCellXfs && name == u"xf") {
                CellStyle s;
                const auto font = static_cast<std::size_t>(r.attributes().value("fontId").toInt());
                s.bold = font < fontBold.size() && fontBold[font];
                s.format = formats[r.attributes().value("numFmtId").toInt()];
                styles.push_back(s);
            } else if (inCellXfs && name == u"alignment" && !styles.empty())
                styles.back().centred = r.attributes().value("vertical") == u"center";
        } else if (r.isEndElement()) {
            if (name == u"fonts")
                inFonts = false;
            else if (name == u"cellXfs")
                inCellXfs = false;
        }
    }
    return styles;
}

// Each si starts a new entry and all t texts inside it are appended, so rich-text runs become one
// string.
QStringList ReadSharedStrings(const QByteArray& xml) {
    QStringList strings;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"si")
            strings << QString();
        else if (r.isStartElement() && r.name() == u"t" && !strings.isEmpty())
            strings.back() += r.readElementText();
    }
    return strings;
}

} // namespace

// Yields nullopt if the file cannot be opened, the zip cannot be read, or sheet1.xml is absent;
// styles and shared strings are optional.
std::optional<WorkbookContents> ReadWorkbook(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto members = Unzip(file.readAll());
    if (!members || !members->count("xl/worksheets/sheet1.xml"))
        return std::nullopt;
    const std::vector<CellStyle> styles =
        members->count("xl/styles.xml") ? ReadStyles(members->at("xl/styles.xml")) : std::vector<CellStyle>{};
    const QStringList strings = members->count("xl/sharedStrings.xml")
                                    ? ReadSharedStrings(members->at("xl/sharedStrings.xml"))
                                    : QStringList{};
    WorkbookContents contents;
    QXmlStreamReader r(members->at("xl/worksheets/sheet1.xml"));
    // The address, type and style of the last c element carry over to the v element that follows
    // it.
    QString address, type;
    int style = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        // A col range applies one width to every column from min to max; min=2, max=4, width=12
        // sets columns 2, 3 and 4 to 12.
        if (r.name() == u"col") {
            const int min = r.attributes().value("min").toInt();
            const int max = r.attributes().value("max").toInt();
            for (int c = min; c <= max; ++c)
                contents.columnWidths[c] = r.attributes().value("width").toDouble();
        } else if (r.name() == u"c") {
            address = r.attributes().value("r").toString();
            type = r.attributes().value("t").toString();
            // A missing s attribute reads as 0, the first style.
            style = r.attributes().value("s").toInt();
            // The cell is created even when it has no v element, so styled empty cells still
            // appear.
            WorkbookCell& cell = contents.cells[address];
            if (style >= 0 && static_cast<std::size_t>(style) < styles.size()) {
                cell.bold = styles[static_cast<std::size_t>(style)].bold;
                cell.verticallyCentred = styles[static_cast<std::size_t>(style)].centred;
                cell.numberFormat = styles[static_cast<std::size_t>(style)].format;
            }
        } else if (r.name() == u"v") {
            WorkbookCell& cell = contents.cells[address];
            const QString v = r.readElementText();
            // With t="s" the value is a shared string index, and an out-of-range index gives empty
            // text; every other type is stored as a number.
            if (type == u"s") {
                const int index = v.toInt();
                cell.text = index >= 0 && index < strings.size() ? strings[index] : QString();
            } else {
                cell.number = true;
                cell.value = v.toDouble();
            }
        }
    }
    return contents;
}

// ---- ScannerTest ----------------------------------------------------------------------------------

ScannerTest::ScannerTest() : m_settingsScope(m_settings.Path()), m_bench(std::make_shared<sim::Bench>()) {
    // Points the dialog's export folder at the fixture's m_export path.
    InstallSimBench(m_bench);
    m_dialog.m_strExportFolder = m_export.Path();
}

// Destroys the dialog window before resetting visa state and clearing g_language, so the next test
// starts without either.
ScannerTest::~ScannerTest() {
    m_dialog.DestroyWindow();
    visa::resetForTests();
    g_language.clear();
}

// Destroys the dialog window, swaps in a new empty bench and clears m_ui; Open can then create the
// dialog again against the new bench.
void ScannerTest::FreshBench() {
    m_dialog.DestroyWindow();
    m_bench = std::make_shared<sim::Bench>();
    InstallSimBench(m_bench);
    m_ui.Clear();
}

// Takes a row-major snapshot of every grid cell, header rows included.
std::vector<QStringList> ScannerTest::GridCells(const CScanerSetDlg& d) {
    std::vector<QStringList> rows;
    for (int r = 0; r < d.m_grid.GetRows(); ++r) {
        QStringList row;
        for (int c = 0; c < d.m_grid.GetCols(); ++c)
            row << d.m_grid.GetTextMatrix(r, c);
        rows.push_back(row);
    }
    return rows;
}

// Adds a T8100A USB meter with a scanner card of the given channel count and returns it so tests
// can read its transcript.
std::shared_ptr<sim::Multimeter> ScannerTest::AddScanner(int channels, const std::string& serial) {
    auto meter = m_bench->addUsb(sim::Model::T8100A, serial);
    meter->setScannerCard(channels);
    return meter;
}

CScanerSetDlg& ScannerTest::Open() {
    EXPECT_TRUE(m_dialog.Create());
    return m_dialog;
}

// Channels are 1-based while the channel list is 0-based; a failed selection aborts this helper
// and reports the channel.
void ScannerTest::SetFunction(CScanerSetDlg& d, int ch, int function) {
    ASSERT_TRUE(d.UserSelect(CScanerSetDlg::kChannelList, ch - 1)) << ch;
    ASSERT_TRUE(d.UserSelect(CScanerSetDlg::kFunctionList, function)) << ch;
}

// Before each poll the simulated clock advances 500 ms, so maxTicks 10 covers 5 simulated seconds.
// Returns true once the poll timer is gone and false if it is still running after maxTicks.
bool ScannerTest::PollToEnd(CScanerSetDlg& d, int maxTicks) {
    for (int tick = 0; tick < maxTicks && d.HasTimer(CScanerSetDlg::TIMER_SCAN_POLL); ++tick) {
        m_clock.Advance(500);
        d.FireTimer(CScanerSetDlg::TIMER_SCAN_POLL);
    }
    return !d.HasTimer(CScanerSetDlg::TIMER_SCAN_POLL);
}

std::vector<std::string> ScannerTest::Writes(const sim::Multimeter& meter) {
    return meter.writes();
}

// Returns the reads after the last "fetch?\n" write with one trailing newline stripped. Any other
// write stops collection, and each new fetch resets the reply, so the result is empty if no fetch
// was sent.
std::string ScannerTest::LastFetch(const sim::Multimeter& meter) {
    std::string reply;
    bool fetching = false;
    for (const sim::TranscriptEntry& e : meter.transcript()) {
        if (e.kind == sim::TranscriptEntry::Write) {
            fetching = e.bytes == "fetch?\n";
            if (fetching)
                reply.clear();
        } else if (e.kind == sim::TranscriptEntry::Read && fetching) {
            reply += e.bytes;
        }
    }
    if (!reply.empty() && reply.back() == '\n')
        reply.pop_back();
    return reply;
}
