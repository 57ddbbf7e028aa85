// The record viewer's work on the selected record: its statistics and pages, the checks of the
// two limit edits, the band search and the CSV export.
#include "records/record_view_dlg.h"

#include "core/language.h"
#include "core/number_text.h"
#include "database/reading_markers.h"
#include "framework/numbers.h"
#include "framework/replace_file.h"
#include "framework/ui_services.h"

#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Figures over a set of readings: every reading counts, the overloads stay out of the maximum,
// the minimum and the average.
struct Figures {
    std::int64_t count = 0;   // readings
    std::int64_t numbers = 0; // readings that are not overloads
    double sum = 0.0;
    double maximum = 0.0;
    double minimum = 0.0;

    void Add(double value) {
        ++count;
        if (RecordView::MagnitudeAtLeastOverload(value))
            return;
        if (numbers == 0 || value > maximum)
            maximum = value;
        if (numbers == 0 || value < minimum)
            minimum = value;
        sum += value;
        ++numbers;
    }
};

const QString kOverloadText = QStringLiteral("OVLD");

// The margins by which the band's limits are moved before they are checked against the record's
// maximum and minimum: out from either extreme, and down from the maximum for a LO limit on it.
constexpr double kLimitMargin = 6e-15;
constexpr double kLoAtMaxMargin = 1e-15;

// The CSV export writes its lines into a buffer and hands it to the file in pieces of this size.
constexpr std::size_t kCsvChunkBytes = 1 << 20;

// Positions closer than this are read in one query, with the readings between them.
constexpr std::int64_t kLargestGap = 16;

// The number of queries ReadAt makes for these positions.
std::size_t CountRuns(const std::vector<std::int64_t>& positions) {
    std::size_t runs = positions.empty() ? 0 : 1;
    for (std::size_t i = 1; i < positions.size(); ++i)
        if (positions[i] - positions[i - 1] > kLargestGap)
            ++runs;
    return runs;
}

// The readings at the given positions (ascending), reading runs of near positions in one query.
recorddb::Result<std::vector<recorddb::Reading>> ReadAt(recorddb::RecordDatabase& db,
                                                        const std::vector<std::int64_t>& positions) {
    std::vector<recorddb::Reading> readings;
    readings.reserve(positions.size());
    std::size_t i = 0;
    while (i < positions.size()) {
        std::size_t j = i + 1;
        while (j < positions.size() && positions[j] - positions[j - 1] <= kLargestGap)
            ++j;
        const std::int64_t first = positions[i];
        recorddb::Result<std::vector<recorddb::Reading>> run =
            db.readReadings(first, positions[j - 1] - first + 1);
        if (!run)
            return run.error();
        for (std::size_t k = i; k < j; ++k) {
            const auto offset = static_cast<std::size_t>(positions[k] - first);
            if (offset >= run->size())
                return recorddb::Error{recorddb::ErrorCode::Engine, "The record changed while it was read."};
            readings.push_back(std::move((*run)[offset]));
        }
        i = j;
    }
    return readings;
}

recorddb::Result<std::vector<recorddb::Reading>> FindInBand(recorddb::RecordDatabase& db, double upper,
                                                            double lower) {
    recorddb::Result<recorddb::BandMatches> matches = db.findInBand(upper, lower, RecordView::kMatchLimit);
    if (!matches)
        return matches.error();
    return std::move(matches->readings);
}

} // namespace

void RecordView::ShowStatistics() {
    fw::WaitCursor wait;
    if (!OpenSelectedRecord()) {
        ShowNoRecord();
        return;
    }
    // One pass over the rows: the first readings, which stay in memory for the band search's
    // figures, and the second readings' figures.
    recorddb::Result<recorddb::ColumnWithStatistics> column =
        m_db.readColumnWithOtherStatistics(recorddb::Column::Value);
    if (!column) {
        RefuseRecord(column.message());
        return;
    }
    m_values = std::move(column->values);
    const recorddb::ColumnStats second = column->other;
    Figures figures;
    for (double value : m_values) {
        if (!std::isnan(value)) // an empty field is no reading
            figures.Add(value);
    }
    if (figures.count == 0) {
        MessageBox(LanguageText(QStringLiteral("1020"), QStringLiteral("No data in file")), QString(),
                   fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
        ShowNoRecord();
        return;
    }
    m_strCount = QString::number(figures.count);
    if (figures.numbers > 0) {
        m_recordMax = figures.maximum;
        m_recordMin = figures.minimum;
        const double average = figures.sum / static_cast<double>(figures.numbers);
        m_strMax = FigureText(figures.maximum, FieldFits(kMax));
        m_strMin = FigureText(figures.minimum, FieldFits(kMin));
        m_strAvg = FigureText(average, FieldFits(kAvg));
    } else {
        m_strMax = m_strMin = m_strAvg = kOverloadText;
    }
    m_strRecordMax = m_strMax;
    m_strRecordMin = m_strMin;
    // The second readings' figures, "%.12f" and not cut, as the column's aggregates give them:
    // the no-second-reading marker and the overloads enter them as the plain numbers they are.
    m_strMax2 = FixedDecimalsText(second.maximum, 12);
    m_strMin2 = FixedDecimalsText(second.minimum, 12);
    m_strAvg2 = FixedDecimalsText(second.average, 12);
    UpdateData(false);

    // The page list: " %d - %d " of the first and last reading number of each page.
    const std::int64_t rows = static_cast<std::int64_t>(m_values.size());
    m_cboPage.ResetContent();
    for (std::int64_t first = 1; first <= rows; first += kPageSize) {
        const std::int64_t last = std::min<std::int64_t>(first + kPageSize - 1, rows);
        m_cboPage.AddString(QStringLiteral(" %1 - %2 ").arg(first).arg(last));
    }
    ShowPageList(true);
    m_cboPage.SetCurSel(0);
    FillGridPage();
}

double RecordView::LimitValue(const QString& text) {
    const double value = fw::AtoF(text);
    return value == 0.0 ? 0.0 : value; // -0 is 0
}

void RecordView::CheckLimitText(int id, QString& member) {
    UpdateData(true);
    QString message;
    QString caption;
    switch (CheckOffsetText(member)) {
    case OffsetTextCheck::BadCharacter:
        message = QStringLiteral("The value is error.");
        break;
    case OffsetTextCheck::Repeated:
        message = QStringLiteral("The value of \"R\" is error.");
        caption = QStringLiteral(".");
        break;
    case OffsetTextCheck::Ok:
        // A number beyond the double's range ("1e999") is no limit either.
        if (!std::isfinite(LimitValue(member)))
            message = QStringLiteral("The value is error.");
        break;
    }
    if (!message.isEmpty()) {
        MessageBox(message, caption, fw::MsgButtons::Ok, fw::MsgIcon::None);
        // The refused text is replaced by "%f" of its leading number, or by the zero text when
        // that number is not finite: "inf" or "nan" would be refused in turn. Texts set here
        // do not come back to this handler.
        double value = LimitValue(member);
        if (!std::isfinite(value))
            value = 0.0;
        SetDlgItemText(id, fw::Format("%f", value));
        UpdateData(true);
    }
    UpdateData(false);
}

void RecordView::OnEnChangeHiLimit() {
    CheckLimitText(kHiLimit, m_strHiLimit);
}

void RecordView::OnEnChangeLoLimit() {
    CheckLimitText(kLoLimit, m_strLoLimit);
}

void RecordView::OnBnClickedSearch() {
    fw::WaitCursor wait;
    UpdateData(true);
    const auto warn = [this](const char* key, const char* english) {
        MessageBox(LanguageText(QString::fromLatin1(key), QString::fromUtf8(english)), QString(),
                   fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
    };
    if (m_strHiLimit.isEmpty() && m_strLoLimit.isEmpty()) {
        warn("1022", "Please input a valid value.");
        return;
    }
    if (m_strHiLimit.isEmpty()) {
        warn("1034", "Please input a valid Max_value.");
        return;
    }
    if (m_strLoLimit.isEmpty()) {
        warn("1033", "Please input a valid Min_value.");
        return;
    }
    // A record the viewer could not show is not searched: the same words say why.
    if (!m_db.isOpen()) {
        if (!m_strRefusal.isEmpty())
            ReportEngineError(m_strRefusal.toStdString());
        return;
    }

    const double hi = LimitValue(m_strHiLimit);
    const double lo = LimitValue(m_strLoLimit);
    // The limits are checked against the record's maximum and minimum as the figures show them,
    // each moved out by a margin, so that limits typed as shown take in the readings equal to
    // them; a band that lies wholly outside the readings, or whose limits are crossed, is
    // refused. A record of overloads alone shows no maximum or minimum to check against.
    if (m_recordMax && m_recordMin) {
        const double shownMax = fw::AtoF(m_strRecordMax);
        const double shownMin = fw::AtoF(m_strRecordMin);
        const double adjustedHi = hi >= shownMax   ? shownMax + kLimitMargin
                                  : hi == shownMin ? shownMin + kLimitMargin
                                                   : hi;
        const double adjustedLo = lo <= shownMin   ? shownMin - kLimitMargin
                                  : lo == shownMax ? shownMax - kLoAtMaxMargin
                                                   : lo;
        if (adjustedLo > adjustedHi) {
            MessageBox(
                QStringLiteral("HI Limiter should define the maximum possible value in the filtered data. "
                               "LO limiter should define the minimum possible value in the filtered data."),
                QString(), fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
            m_strMatchCount = QStringLiteral("0");
            UpdateData(false);
            return;
        }
    }

    // The figures of every match, from the stored values, and where the first matches lie.
    Figures figures;
    std::vector<std::int64_t> positions;
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        const double value = m_values[i];
        // The band as typed: an overload enters it only under a HI limit of 9.9E37 or more.
        if (value <= hi && value >= lo) {
            figures.Add(value);
            if (positions.size() < static_cast<std::size_t>(kMatchLimit))
                positions.push_back(static_cast<std::int64_t>(i));
        }
    }
    // The grid shows at most kMatchLimit matches; when it is full, the user is asked to narrow the
    // band, also when no match was left out.
    const bool limitReached = figures.count >= kMatchLimit;
    // Matches that lie in few runs are read from their positions; scattered ones are left to the
    // engine's own scan of the band, which costs about as much as a query per thousand readings.
    const std::size_t queryBudget = std::max<std::size_t>(m_values.size() / 1000, 16);
    recorddb::Result<std::vector<recorddb::Reading>> rows =
        CountRuns(positions) <= queryBudget ? ReadAt(m_db, positions) : FindInBand(m_db, hi, lo);
    if (!rows) {
        ReportEngineError(rows.message());
        return;
    }
    ShowReadings(std::move(*rows), 1, GridKind::Search);
    m_strMatchCount = QString::number(figures.count);
    if (figures.count == 0) {
        m_strAvg = m_strMax = m_strMin = FixedDecimalsText(0.0, 15);
    } else if (figures.numbers == 0) {
        m_strAvg = m_strMax = m_strMin = kOverloadText;
    } else {
        // "%.15f" where each field shows it whole, else with fewer decimals, or in the exponent
        // form when the integer digits alone do not fit.
        const double average = figures.sum / static_cast<double>(figures.numbers);
        m_strAvg = FittingFixedText(average, 15, FieldFits(kAvg));
        m_strMax = FittingFixedText(figures.maximum, 15, FieldFits(kMax));
        m_strMin = FittingFixedText(figures.minimum, 15, FieldFits(kMin));
    }
    UpdateData(false);
    if (limitReached)
        MessageBox(LanguageText(QStringLiteral("1023"), QStringLiteral("Please narrow the searching range.")),
                   QString(), fw::MsgButtons::Ok, fw::MsgIcon::None);
}

void RecordView::OnBnClickedOutputCsv() {
    const QString filter = QStringLiteral("CSV Files(*.CSV)");
    std::optional<QString> chosen = fw::Ui().GetSaveFileName(this, QString(), QString(), filter);
    if (!chosen)
        return;
    QString path = *chosen;
    // The extension is added to a name without it. The save dialog asked before replacing the name
    // it was given; when the added extension names a file that exists, the dialog is shown again
    // with that name, so that a file is never replaced without its question.
    while (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".csv");
        if (!QFileInfo::exists(path))
            break;
        chosen = fw::Ui().GetSaveFileName(this, QString(), path, filter);
        if (!chosen)
            return;
        path = *chosen;
    }

    const QString entry = SelectedEntryText();
    const int open = entry.indexOf(QLatin1Char('('));
    const QString header =
        QStringLiteral("Time,Value ,Value_2ND , ,DateTime : ") + (open >= 0 ? entry.mid(open) : entry);
    // The outcome is told once the export has finished with its files: no temporary of it is left
    // beside the chosen file while the message is up.
    std::string readError;
    switch (WriteCsv(path, header, readError)) {
    case CsvOutcome::WriteFailed:
        MessageBox(QStringLiteral("Save As Error."), QStringLiteral("Error"), fw::MsgButtons::Ok,
                   fw::MsgIcon::None);
        break;
    case CsvOutcome::ReadFailed:
        if (!readError.empty())
            ReportEngineError(readError);
        break;
    case CsvOutcome::NoReadings:
        MessageBox(LanguageText(QStringLiteral("1020"), QStringLiteral("No data in file")), QString(),
                   fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
        break;
    case CsvOutcome::Written:
        MessageBox(QStringLiteral("Output to CSV completed."), QString(), fw::MsgButtons::Ok,
                   fw::MsgIcon::Information);
        break;
    }
}

// Writes the header and every reading of the selected record into `path`. The lines go into a
// new file beside it, which replaces `path` only when everything was written and closed: a failed
// write leaves no partial file behind and an existing file as it was. A record that cannot be read
// leaves the chosen file as it was; the engine's words go to `readError`.
RecordView::CsvOutcome RecordView::WriteCsv(const QString& path, const QString& header,
                                            std::string& readError) {
    // A record the statistics could not open or read was closed then: the export opens it afresh,
    // so that what still cannot be read is reported before the chosen file is touched.
    recorddb::RecordDatabase reopened;
    recorddb::RecordDatabase* db = &m_db;
    if (!m_db.isOpen()) {
        const int entry = m_lstRecord.GetCurSel();
        if (entry < 0 || static_cast<std::size_t>(entry) >= m_entryFiles.size())
            return CsvOutcome::ReadFailed;
        recorddb::Result<recorddb::RecordDatabase> opened =
            recorddb::RecordDatabase::open(m_entryFiles[static_cast<std::size_t>(entry)]);
        if (!opened) {
            readError = opened.message();
            return CsvOutcome::ReadFailed;
        }
        reopened = std::move(*opened);
        db = &reopened;
    }
    // Temporaries of an export that was killed half way are removed first.
    fw::RemoveStaleTemporaries(QFileInfo(path).absolutePath());
    fw::ReplacingFile file;
    if (!file.Open(path))
        return CsvOutcome::WriteFailed;
    std::string buffer = header.toStdString();
    buffer += "\r\n";
    bool writeFailed = false;
    std::int64_t lines = 0;
    // "OVLD" stands for the instrument's overload reading alone; every other value, a negative
    // overload included, is written as its number, so the file keeps what the record holds.
    const auto appendValue = [&buffer](double value) {
        if (recorddb::isOverloadReading(value))
            buffer += "OVLD";
        else
            AppendCsvNumber(buffer, value);
    };
    buffer.reserve(kCsvChunkBytes + 4096);
    const recorddb::Status scanned = db->forEachReading([&](std::int64_t, const recorddb::Reading& r) {
        buffer += r.time;
        buffer += ',';
        appendValue(r.value);
        buffer += ',';
        if (recorddb::isNoSecondReading(r.second))
            buffer += ' ';
        else
            appendValue(r.second);
        buffer += "\r\n";
        ++lines;
        if (buffer.size() >= kCsvChunkBytes) {
            if (!file.Write(buffer)) {
                writeFailed = true;
                return false;
            }
            buffer.clear();
        }
        return true;
    });
    if (!scanned && !writeFailed) {
        // The temporary goes with `file`; the chosen file stays as it was.
        readError = scanned.message();
        return CsvOutcome::ReadFailed;
    }
    if (writeFailed || !file.Write(buffer) || !file.Commit())
        return CsvOutcome::WriteFailed;
    return lines == 0 ? CsvOutcome::NoReadings : CsvOutcome::Written;
}
