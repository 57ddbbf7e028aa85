#include "records/record_view_dlg.h"

#include "core/language.h"
#include "core/number_text.h"
#include "database/reading_markers.h"
#include "database/record_files.h"
#include "framework/data_exchange.h"
#include "framework/grid.h"
#include "framework/numbers.h"
#include "framework/text_fit.h"
#include "records/record_list.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace {

const char kFolderCheckCaption[] = "RecordView Database folder check";

// The grid's column widths in twips: the row number (at least), then the two readings and the time.
constexpr int kNumberColumnTwips = 550;
constexpr int kReadingColumnTwips = 2000;

// The width in twips that the row-number column needs for the largest reading number of a record:
// ten digits, the most a record's count ("%d" of a 32-bit count) has, with the room the heading
// column keeps around its texts.
int NumberColumnTwips(QWidget* widget) {
    auto* grid = qobject_cast<QTableView*>(widget);
    if (!grid)
        return kNumberColumnTwips;
    const QHeaderView* header = grid->verticalHeader();
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, header->fontMetrics().horizontalAdvance(QLatin1Char(c)));
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int pixels = 10 * digit + 2 * margin + 2;
    const int dpi = std::max(grid->logicalDpiX(), 1);
    return std::max(kNumberColumnTwips, (pixels * 1440 + dpi - 1) / dpi);
}

// Readings above this are written with 7 decimals, the others with 12.
constexpr double kSevenDecimalsAbove = 100000.0;
// Readings above this are shown as "OVLD".
constexpr double kOverloadShownAbove = 9.9E25;
// Second readings above this are empty cells in the band search's grid.
constexpr double kSecondShownEmptyAbove = 9.9E20;

// How a grid cell writes a reading: as a marker text ("OVLD", or empty), or as its fixed form with
// a number of decimals.
struct CellForm {
    std::optional<int> decimals; // none for a marker
    QString marker;
};

CellForm ReadingForm(double value, bool secondColumn, RecordView::GridKind grid) {
    if (secondColumn && grid == RecordView::GridKind::Search) {
        if (value > kSecondShownEmptyAbove || value <= -recorddb::OverloadReading)
            return {};
    } else if (secondColumn && recorddb::isNoSecondReading(value)) {
        return {};
    }
    if (value > kOverloadShownAbove || value <= -recorddb::OverloadReading)
        return {std::nullopt, QStringLiteral("OVLD")};
    return {value > kSevenDecimalsAbove ? 7 : 12, QString()};
}

// The cells of one page (or of the band search's matches), formatted only when the grid shows or
// reads them: a page of a large record costs no formatting of rows nobody looks at.
class ReadingCells : public fw::GridCellProvider {
public:
    ReadingCells(std::vector<recorddb::Reading> readings, std::int64_t firstNumber, RecordView::GridKind grid)
        : m_readings(std::move(readings)), m_firstNumber(firstNumber), m_grid(grid) {}

    QString CellText(int row, int col) const override {
        const recorddb::Reading* reading = At(row);
        if (!reading)
            return {};
        switch (col) {
        case 0:
            return QString::number(m_firstNumber + row - 1);
        case 1:
            return RecordView::ReadingText(reading->value, false, m_grid);
        case 2:
            return RecordView::ReadingText(reading->second, true, m_grid);
        case 3:
            return QString::fromStdString(reading->time);
        default:
            return {};
        }
    }
    int CellAlignment(int row, int col) const override {
        return row >= 1 && col == 3 ? fw::GridAlignLeftCenter : fw::GridAlignGeneral;
    }
    // A reading too wide for its cell is shown with fewer decimals, and in the exponent form only
    // when its integer digits alone do not fit, rather than cut: a cut number would show as a
    // different value. A marker text stays as it is.
    QString NarrowCellText(int row, int col, const QString& text,
                           const std::function<bool(const QString&)>& fits) const override {
        const recorddb::Reading* reading = At(row);
        if (!reading || (col != 1 && col != 2))
            return text;
        const double value = col == 1 ? reading->value : reading->second;
        const CellForm form = ReadingForm(value, col == 2, m_grid);
        return form.decimals ? FittingFixedText(value, *form.decimals, fits) : text;
    }

private:
    const recorddb::Reading* At(int row) const {
        if (row < 1 || static_cast<std::size_t>(row) > m_readings.size())
            return nullptr;
        return &m_readings[static_cast<std::size_t>(row - 1)];
    }

    std::vector<recorddb::Reading> m_readings;
    std::int64_t m_firstNumber;
    RecordView::GridKind m_grid;
};

} // namespace

fw::DialogTemplate RecordViewTemplate() {
    using K = fw::ControlKind;
    using V = RecordView;
    fw::DialogTemplate t;
    t.id = 142;
    t.caption = "View Record";
    t.cx = 347;
    t.cy = 340;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    t.controls = {
        {V::kRecordLabel, K::Static, "Record List", 16, 14, 151, 10, fw::NoWrap},
        {V::kRecordList, K::ListBox, "", 16, 29, 221, 55, fw::VScroll | fw::Border},
        {V::kRefreshButton, K::Button, "Refresh", 262, 30, 52, 13},
        {V::kDeleteButton, K::Button, "Delete Record", 262, 50, 52, 13, fw::Disabled},
        {V::kCsvButton, K::Button, "Output to CSV", 262, 71, 53, 12, fw::Disabled},
        {V::kContentsFrame, K::GroupBox, "Record Contents", 14, 90, 326, 225},
        {V::kGrid, K::Grid, "", 18, 101, 178, 207},
        {V::kCountLabel, K::Static, "Data Quantity：", 197, 101, 55, 10, fw::NoWrap},
        {V::kCount, K::Static, "", 261, 100, 66, 10, fw::NoWrap},
        {V::kMaxLabel, K::Static, "MAX：", 197, 113, 47, 10, fw::NoWrap},
        {V::kMax, K::Static, "", 249, 113, 84, 9, fw::NoWrap},
        {V::kMinLabel, K::Static, "MIN：", 197, 126, 48, 10, fw::NoWrap},
        {V::kMin, K::Static, "", 249, 126, 83, 9, fw::NoWrap},
        {V::kAvgLabel, K::Static, "AVG：", 199, 138, 42, 10, fw::NoWrap},
        {V::kAvg, K::Static, "", 249, 138, 80, 9, fw::NoWrap},
        {V::kMax2Label, K::Static, "", 198, 148, 54, 10, fw::Hidden | fw::NoWrap},
        {V::kMax2, K::Static, "", 257, 147, 71, 9, fw::Hidden | fw::NoWrap},
        {V::kMin2Label, K::Static, "", 198, 161, 56, 10, fw::Hidden | fw::NoWrap},
        {V::kMin2, K::Static, "", 258, 160, 70, 9, fw::Hidden | fw::NoWrap},
        {V::kAvg2Label, K::Static, "", 200, 173, 53, 10, fw::Hidden | fw::NoWrap},
        {V::kAvg2, K::Static, "", 259, 171, 73, 9, fw::Hidden | fw::NoWrap},
        {V::kBandFrame, K::GroupBox, "Band width", 201, 191, 139, 75},
        {V::kHiLabel, K::Static, "HI Limiter", 207, 210, 42, 10, fw::NoWrap},
        {V::kHiLimit, K::Edit, "", 250, 206, 75, 12, fw::Disabled | fw::Border},
        {V::kLoLabel, K::Static, "LO Limiter", 207, 230, 44, 10, fw::NoWrap},
        {V::kLoLimit, K::Edit, "", 250, 227, 75, 12, fw::Disabled | fw::Border},
        // The match label is wider than the others' texts need: "Match_sample：" takes 52 units.
        {V::kMatchLabel, K::Static, "Match_sample：", 203, 247, 52, 11, fw::NoWrap},
        {V::kMatchCount, K::Static, "", 255, 247, 36, 12, fw::NoWrap},
        {V::kSearchButton, K::Button, "Search", 297, 246, 37, 14},
        {V::kPageLabel, K::Static, "Range browsing", 204, 271, 109, 10,
         fw::Hidden | fw::Disabled | fw::NoWrap},
        {V::kPageList, K::ComboList, "", 203, 285, 127, 62, fw::Hidden | fw::VScroll},
        {V::kExitButton, K::Button, "Exit", 308, 320, 32, 13},
    };
    return t;
}

RecordView::RecordView(QWidget* parent) : fw::Dialog(RecordViewTemplate(), parent) {
    Map(fw::Notify::SelChange, kRecordList, &RecordView::OnLbnSelchangeRecordList);
    Map(fw::Notify::Clicked, kRefreshButton, &RecordView::OnBnClickedRefresh);
    Map(fw::Notify::SelChange, kPageList, &RecordView::FillGridPage);
    Map(fw::Notify::Clicked, kDeleteButton, &RecordView::OnBnClickedDeleteRecord);
    Map(fw::Notify::Clicked, kSearchButton, &RecordView::OnBnClickedSearch);
    Map(fw::Notify::Clicked, kExitButton, &RecordView::OnBnClickedExit);
    Map(fw::Notify::Clicked, kCsvButton, &RecordView::OnBnClickedOutputCsv);
    Map(fw::Notify::EditChange, kHiLimit, &RecordView::OnEnChangeHiLimit);
    Map(fw::Notify::EditChange, kLoLimit, &RecordView::OnEnChangeLoLimit);
}

RecordView::~RecordView() = default;

void RecordView::DoDataExchange(fw::DataExchange& dx) {
    fw::Dialog::DoDataExchange(dx);
    dx.Control(kPageList, m_cboPage);
    dx.Control(kRecordList, m_lstRecord);
    dx.Control(kGrid, m_grid);
    dx.Text(kCount, m_strCount);
    dx.Text(kMatchCount, m_strMatchCount);
    dx.Text(kMin, m_strMin);
    dx.Text(kMax, m_strMax);
    dx.Text(kAvg, m_strAvg);
    dx.Text(kHiLimit, m_strHiLimit);
    dx.Text(kLoLimit, m_strLoLimit);
    dx.Text(kMax2, m_strMax2);
    dx.Text(kAvg2, m_strAvg2);
    dx.Text(kMin2, m_strMin2);
}

bool RecordView::OnInitDialog() {
    fw::Dialog::OnInitDialog();
    ResetDisplays();
    return true;
}

void RecordView::SetTexts() {
    SetWindowText(LanguageText(QStringLiteral("11"), QStringLiteral("View Record")));
    SetDlgItemText(kRecordLabel, LanguageText(QStringLiteral("130"), QStringLiteral("Record List")));
    SetDlgItemText(kRefreshButton, LanguageText(QStringLiteral("131"), QStringLiteral("Refresh")));
    SetDlgItemText(kDeleteButton, LanguageText(QStringLiteral("132"), QStringLiteral("Delete Record")));
    SetDlgItemText(kCsvButton, LanguageText(QStringLiteral("142"), QStringLiteral("Output to CSV")));
    SetDlgItemText(kContentsFrame, LanguageText(QStringLiteral("133"), QStringLiteral("Record Contents")));
    SetDlgItemText(kCountLabel, LanguageText(QStringLiteral("150"), QStringLiteral("Data Quantity：")));
    const QString max = LanguageText(QStringLiteral("134"), QStringLiteral("MAX："));
    const QString min = LanguageText(QStringLiteral("135"), QStringLiteral("MIN："));
    const QString avg = LanguageText(QStringLiteral("136"), QStringLiteral("AVG："));
    SetDlgItemText(kMaxLabel, max);
    SetDlgItemText(kMinLabel, min);
    SetDlgItemText(kAvgLabel, avg);
    SetDlgItemText(kMax2Label, QStringLiteral("2ND ") + max);
    SetDlgItemText(kMin2Label, QStringLiteral("2ND ") + min);
    SetDlgItemText(kAvg2Label, QStringLiteral("2ND ") + avg);
    SetDlgItemText(kBandFrame, LanguageText(QStringLiteral("137"), QStringLiteral("Band width")));
    SetDlgItemText(kHiLabel, LanguageText(QStringLiteral("139"), QStringLiteral("HI Limiter")));
    SetDlgItemText(kLoLabel, LanguageText(QStringLiteral("138"), QStringLiteral("LO Limiter")));
    SetDlgItemText(kMatchLabel, LanguageText(QStringLiteral("1032"), QStringLiteral("Match_sample：")));
    SetDlgItemText(kSearchButton, LanguageText(QStringLiteral("141"), QStringLiteral("Search")));
    SetDlgItemText(kPageLabel, LanguageText(QStringLiteral("140"), QStringLiteral("Range browsing")));
    SetDlgItemText(kExitButton, LanguageText(QStringLiteral("95"), QStringLiteral("Exit")));
}

// The state of a fresh opening: texts, the list refilled, the grid's header, the figures "0" and
// empty limits. Refresh comes back here too.
void RecordView::ResetDisplays() {
    CloseRecord();
    SetTexts();
    m_szFolder.clear();
    for (int id : {kMax2, kMin2, kAvg2, kMax2Label, kMin2Label, kAvg2Label})
        ShowItem(id, false);
    ShowPageList(false);
    m_cboPage.ResetContent();

    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (!error)
        m_szFolder = recorddb::workingFolderFor(current.string());
    FillRecordList();

    m_grid.SetCols(4);
    m_grid.SetColWidth(0, NumberColumnTwips(m_grid.Widget()));
    for (int col = 1; col <= 3; ++col)
        m_grid.SetColWidth(col, kReadingColumnTwips);
    m_grid.SetRow(0);
    const char* headings[] = {"Value", "Value_2ND", "Time"};
    for (int col = 1; col <= 3; ++col) {
        m_grid.SetCol(col);
        m_grid.SetText(QString::fromLatin1(headings[col - 1]));
    }

    m_strAvg = m_strMax = m_strMin = m_strCount = m_strMatchCount = QStringLiteral("0");
    m_strHiLimit.clear();
    m_strLoLimit.clear();
    m_strMax2.clear();
    m_strMin2.clear();
    m_strAvg2.clear();
    m_strRecordMax.clear();
    m_strRecordMin.clear();
    UpdateData(false);
}

void RecordView::ShowPageList(bool show) {
    ShowItem(kPageLabel, show);
    EnableItem(kPageLabel, show);
    ShowItem(kPageList, show);
}

void RecordView::FillRecordList() {
    std::error_code error;
    if (m_szFolder.empty())
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    else
        std::filesystem::current_path(m_szFolder, error);
    if (error) {
        MessageBox(records::FolderNotFoundMessage(m_szFolder), QString::fromUtf8(kFolderCheckCaption),
                   fw::MsgButtons::Ok, fw::MsgIcon::None);
        return;
    }
    m_lstRecord.ResetContent();
    m_entryFiles.clear();
    for (int n = recorddb::kFirstSlot; n <= recorddb::kLastSlot; ++n) {
        const recorddb::SlotInfo slot = recorddb::inspectSlot(m_szFolder, n);
        for (const recorddb::RecordFileInfo* file : {&slot.record, &slot.dbfile}) {
            // A file that cannot be read is reported and left out; the other files are still listed.
            if (!records::ListableRecord(*this, *file))
                continue;
            std::string entry;
            if (!file->date)
                entry = recorddb::recordListEntry(n);
            else if (file == &slot.record)
                entry = recorddb::recordListEntry(n, *file->date,
                                                  file->functions.value_or(recorddb::FunctionNames{}));
            else
                entry = recorddb::recordListEntry(n, *file->date);
            m_lstRecord.AddString(QString::fromStdString(entry));
            m_entryFiles.push_back(file->path);
        }
    }
}

void RecordView::OnLbnSelchangeRecordList() {
    EnableItem(kDeleteButton, true);
    EnableItem(kCsvButton, true);
    EnableItem(kHiLimit, true);
    EnableItem(kLoLimit, true);
    ShowStatistics();
}

void RecordView::OnBnClickedRefresh() {
    m_grid.Clear();
    ResetDisplays();
    EnableItem(kLoLimit, false);
    EnableItem(kHiLimit, false);
    EnableItem(kDeleteButton, false);
    EnableItem(kCsvButton, false);
}

void RecordView::OnBnClickedDeleteRecord() {
    const int answer = MessageBox(
        LanguageText(QStringLiteral("1021"), QStringLiteral("Are you sure you want to delete this record?")),
        QString(), fw::MsgButtons::YesNo, fw::MsgIcon::Information);
    if (answer == fw::IdYes) {
        const int entry = m_lstRecord.GetCurSel();
        if (entry >= 0 && static_cast<std::size_t>(entry) < m_entryFiles.size()) {
            // The file is closed first: an open connection would keep its journal alive.
            CloseRecord();
            if (recorddb::Status deleted =
                    recorddb::deleteRecordFile(m_entryFiles[static_cast<std::size_t>(entry)]);
                !deleted)
                ReportEngineError(deleted.message());
            m_lstRecord.DeleteString(entry);
        }
    }
    OnBnClickedRefresh();
}

bool RecordView::OpenSelectedRecord() {
    CloseRecord();
    const int entry = m_lstRecord.GetCurSel();
    if (entry < 0 || static_cast<std::size_t>(entry) >= m_entryFiles.size())
        return false;
    recorddb::Result<recorddb::RecordDatabase> opened =
        recorddb::RecordDatabase::open(m_entryFiles[static_cast<std::size_t>(entry)]);
    if (!opened) {
        RefuseRecord(opened.message());
        return false;
    }
    m_db = std::move(*opened);
    return true;
}

// A record that cannot be shown: the engine's words, then no figure, page or reading of it or of
// the record before; a band search repeats the words.
void RecordView::RefuseRecord(const std::string& message) {
    ReportEngineError(message);
    CloseRecord();
    ShowNoRecord();
    m_strRefusal = QString::fromStdString(message);
}

void RecordView::CloseRecord() {
    if (m_db.isOpen())
        (void)m_db.close();
    m_values.clear();
    m_values.shrink_to_fit();
    m_recordMax.reset();
    m_recordMin.reset();
    m_strRefusal.clear();
}

void RecordView::FillGridPage() {
    if (!m_db.isOpen())
        return;
    const int page = std::max(m_cboPage.GetCurSel(), 0);
    const std::int64_t first = static_cast<std::int64_t>(page) * kPageSize;
    recorddb::Result<std::vector<recorddb::Reading>> readings = m_db.readReadings(first, kPageSize);
    if (!readings) {
        ReportEngineError(readings.message());
        return;
    }
    ShowReadings(std::move(*readings), first + 1);
}

void RecordView::ShowReadings(std::vector<recorddb::Reading> readings, std::int64_t firstNumber,
                              GridKind grid) {
    const int rows = static_cast<int>(readings.size()) + 1;
    m_grid.SetCellProvider(std::make_shared<ReadingCells>(std::move(readings), firstNumber, grid));
    m_grid.SetRows(rows);
    // New readings are shown from their first row, wherever the grid was scrolled before.
    m_grid.SetTopRow(1);
}

// A record the statistics could not show: no figures, no match count of an earlier search, the
// header row alone, no pages.
void RecordView::ShowNoRecord() {
    m_strAvg = m_strMax = m_strMin = m_strCount = m_strMatchCount = QStringLiteral("0");
    m_strMax2.clear();
    m_strMin2.clear();
    m_strAvg2.clear();
    m_strRecordMax.clear();
    m_strRecordMin.clear();
    m_cboPage.ResetContent();
    ShowPageList(false);
    m_grid.SetCellProvider(nullptr);
    m_grid.SetRows(1);
    UpdateData(false);
}

void RecordView::OnOK() {
    QWidget* focus = focusWidget();
    UpdateData(true);
    if (focus && focus == GetDlgItem(kHiLimit)) {
        SetItemFocus(kLoLimit);
        // Written with 12 decimals only when that text still reads as the same number: a limit
        // such as 1e-13 keeps its own text.
        const double hi = LimitValue(m_strHiLimit);
        const QString fixed = FixedDecimalsText(hi, 12);
        if (std::isfinite(hi) && fw::AtoF(fixed) == hi)
            m_strHiLimit = fixed;
    } else if (focus && focus == GetDlgItem(kLoLimit)) {
        OnBnClickedSearch();
    }
    UpdateData(false);
}

void RecordView::OnCancel() {
    fw::Dialog::OnCancel();
}

void RecordView::OnBnClickedExit() {
    fw::Dialog::OnCancel();
}

void RecordView::OnDestroy() {
    CloseRecord();
}

void RecordView::ReportEngineError(const std::string& message) {
    MessageBox(QString::fromStdString(message), QString(), fw::MsgButtons::Ok, fw::MsgIcon::Error);
}

QString RecordView::SelectedEntryText() const {
    const int entry = m_lstRecord.GetCurSel();
    return entry >= 0 ? m_lstRecord.GetText(entry) : QString();
}

bool RecordView::MagnitudeAtLeastOverload(double value) {
    return std::fabs(value) >= recorddb::OverloadReading;
}

QString RecordView::ReadingText(double value, bool secondColumn, GridKind grid) {
    const CellForm form = ReadingForm(value, secondColumn, grid);
    return form.decimals ? FixedDecimalsText(value, *form.decimals) : form.marker;
}

std::function<bool(const QString&)> RecordView::FieldFits(int id) const {
    const QWidget* field = GetDlgItem(id);
    if (!field)
        return [](const QString&) { return true; };
    return [field](const QString& shown) { return fw::FitOfText(*field, shown).fits(); };
}

QString RecordView::FigureText(double value, const std::function<bool(const QString&)>& fits) {
    // The integer part (with its sign) fits into the width: the decimals are cut. Too many integer
    // digits: the most significant digits with an exponent, within the width.
    return CutFixedText(value, 12, [&fits](const QString& text) {
        return text.size() <= kFigureWidth && (!fits || fits(text));
    });
}

std::string RecordView::CsvNumberText(double value) {
    std::string text;
    AppendCsvNumber(text, value);
    return text;
}

namespace {

// What AppendFixed14IfExact did: appended "%.14f" of the value, found that this text does not read
// back to it, or left the value to the general path.
enum class Fixed14 { Appended, NotExact, Unknown };

// "%.14f" of a value, appended through integer arithmetic when that text reads back to the value.
// Nothing is appended when it does not read back, nor for the values the arithmetic leaves to the
// general path (whole numbers from 2^52 on, not finite ones, and those far below 1e-14). A value
// m * 2^-k (m its significand) times 10^14 is m * 10^14 / 2^k: the quotient, rounded half to even
// as printf rounds, gives the digits of the text, and the remainder how far the text lies from the
// value. The text reads back to the value when it lies nearer to it than to either neighbour.
Fixed14 AppendFixed14IfExact(std::string& out, double value) {
    using u128 = unsigned __int128;
    constexpr std::uint64_t kScale = 100000000000000ULL; // 10^14
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const int biased = static_cast<int>(bits >> 52 & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
    if (biased == 0x7ff)
        return Fixed14::Unknown; // not finite
    const std::uint64_t m = biased == 0 ? fraction : fraction | std::uint64_t(1) << 52;
    const int k = biased == 0 ? 1074 : 1075 - biased; // value = m / 2^k
    std::uint64_t whole = 0;
    std::uint64_t decimals = 0;
    if (m != 0) {
        if (k <= 0 || k >= 127)
            return Fixed14::Unknown; // whole numbers from 2^52 on, and values far below the last decimal
        const u128 scaled = static_cast<u128>(m) * kScale;
        const u128 unit = static_cast<u128>(1) << k;
        u128 quotient = scaled >> k;
        const u128 remainder = scaled & (unit - 1);
        const u128 half = unit >> 1;
        u128 distance = remainder; // |text - value| * 10^14 * 2^k
        bool above = false;
        if (remainder > half || (remainder == half && (quotient & 1) != 0)) {
            ++quotient;
            distance = unit - remainder;
            above = true;
        }
        // The neighbour below a power of two lies half as far away as the one above.
        const bool nearerBelow = !above && fraction == 0 && biased > 1;
        const u128 limit = static_cast<u128>(kScale) >> (nearerBelow ? 1 : 0);
        const u128 twice = distance * 2;
        // Half way between two doubles the reading goes to the even significand.
        if (twice > limit || (twice == limit && (m & 1) != 0))
            return Fixed14::NotExact;
        whole = static_cast<std::uint64_t>(quotient / kScale);
        decimals = static_cast<std::uint64_t>(quotient % kScale);
    }
    char text[48];
    char* end = text;
    if (std::signbit(value))
        *end++ = '-';
    end = std::to_chars(end, text + sizeof text, whole).ptr;
    *end++ = '.';
    for (int i = 13; i >= 0; --i) {
        end[i] = static_cast<char>('0' + decimals % 10);
        decimals /= 10;
    }
    out.append(text, end + 14);
    return Fixed14::Appended;
}

} // namespace

void RecordView::AppendCsvNumber(std::string& out, double value) {
    const Fixed14 fixed = AppendFixed14IfExact(out, value);
    if (fixed == Fixed14::Appended)
        return;
    char text[400];
    std::to_chars_result r{text, std::errc()};
    bool readsBack = false;
    if (fixed == Fixed14::Unknown) {
        r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 14);
        double back = 0.0;
        const std::from_chars_result parsed = std::from_chars(text, r.ptr, back);
        readsBack = parsed.ec == std::errc() && back == value && std::signbit(back) == std::signbit(value);
    }
    if (!readsBack) // the shortest text that reads back to the value
        r = std::to_chars(text, text + sizeof text, value);
    out.append(text, r.ptr);
}
