/*
 * Runs the Chart Record dialog. It lists the record slots of the working folder and counts the
 * chosen record's readings. It draws the Value or Second column, either whole or over a from..to
 * span, onto the plot bitmap. The slider then shows one drawn reading's index, value and record
 * date. A record must be chosen before drawing, because OnCbnSelchangeRecord sets the m_nRecord
 * and m_strCount that DrawRecord reads. New traces go over the image saved in m_dcBacking after
 * the last drawing, and the cursor mark is drawn over a fresh restore of that image, so marks
 * never pile up.
 */
#include "records/draw_record_dlg.h"

#include "core/graph_height.h"
#include "core/language.h"
#include "core/number_text.h"
#include "core/tables.h"
#include "database/reading_markers.h"
#include "database/record_database.h"
#include "database/record_files.h"
#include "framework/canvas.h"
#include "framework/data_exchange.h"
#include "framework/numbers.h"
#include "framework/resources.h"
#include "framework/text_fit.h"
#include "records/draw_record_plot.h"
#include "records/record_list.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace {

const char kOpeningFolderCaption[] = "Database check";
const char kFolderCaption[] = "DrawRecord Database folder check";
const char kRangeError[] = "The value is error ! Please re-enter.";

// The progress bar moves every so many readings drawn: whole record / from..to.
constexpr int kWholeProgressStep = 20000;
constexpr int kRangeProgressStep = 10000;

// Height of the cursor for a reading it shows no mark for: beyond the visible band.
constexpr int kNoMarkHeight = 1000;

QString Text(const char* key, const char* english) {
    return LanguageText(QString::fromLatin1(key), QString::fromUtf8(english));
}

// The Y-scale list's text of a g_scaleTable label: the list writes the mega steps with a blank
// before the M ("100 M"), as the micro and nano steps are written.
QString ScaleItemText(const QString& label) {
    return label.endsWith(QLatin1Char('M')) ? label.chopped(1) + QStringLiteral(" M") : label;
}

// Only ASCII digits pass, so a sign, a decimal point or a blank makes the range check fail; the
// empty text is rejected too.
bool DigitsOnly(const QString& text) {
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

// A range edit's text read as a number and cut toward zero; a number beyond the 32-bit range is
// held at its ends, and a text that is no number gives 0.
int WholeNumber(const QString& text) {
    const double value = fw::AtoF(text);
    if (std::isnan(value))
        return 0;
    // For example, 3.9 gives 3, -3.9 gives -3 and 5e9 gives 2147483647. Clamping before the cast
    // keeps the conversion within int.
    return static_cast<int>(std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// The static initializer runs once per process, so only the first dialog made registers the
// bitmap. Later dialogs reuse that registration.
void RegisterPlotBitmap() {
    static const bool registered = [] {
        fw::RegisterBitmap(CDrawRecordDlg::kPlotBitmap,
                           [] { return QPixmap::fromImage(plot::PlotBackground()); });
        return true;
    }();
    (void)registered;
}

} // namespace

// Every control id comes from CDrawRecordDlg. The from and to edits start disabled, and so does
// Draw, which OnCbnSelchangeRecord enables for a record with readings.
fw::DialogTemplate DrawRecordTemplate() {
    using K = fw::ControlKind;
    using D = CDrawRecordDlg;
    fw::DialogTemplate t;
    t.id = 146;
    t.caption = "Chart Record";
    t.cx = 359;
    t.cy = 338;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    t.controls = {
        {D::kSettingsFrame, K::GroupBox, "Settings", 7, 2, 345, 103},
        {D::kRecordList, K::ComboEdit, "", 14, 14, 196, 140, fw::VScroll},
        {D::kCountLabel, K::Static, "Data Quantity：", 218, 17, 66, 10, fw::NoWrap},
        {D::kCount, K::Static, "", 286, 17, 60, 10, fw::NoWrap},
        {D::kColorLabel, K::Static, "Color Print", 14, 36, 52, 10, fw::NoWrap},
        {D::kColorSwatch, K::Picture, "", 68, 36, 9, 9},
        {D::kChangeColor, K::Button, "Change Color", 82, 32, 66, 15},
        {D::kScaleLabel, K::Static, "Y-Scale", 218, 36, 46, 10, fw::NoWrap},
        {D::kScaleList, K::ComboList, "", 266, 33, 80, 150, fw::VScroll},
        {D::kDrawAll, K::Radio, "Drawing with all", 14, 49, 120, 14, fw::Group},
        {D::kDrawRange, K::Radio, "Drawing data from", 14, 65, 92, 14},
        {D::kFromEdit, K::Edit, "", 108, 66, 56, 12, fw::Number | fw::Disabled},
        {D::kToLabel, K::Static, "to", 166, 68, 16, 10, fw::NoWrap | fw::Center},
        {D::kToEdit, K::Edit, "", 184, 66, 56, 12, fw::Number | fw::Disabled},
        {D::kAfterToLabel, K::Static, "", 244, 68, 20, 10, fw::NoWrap},
        {D::kDraw, K::Button, "Draw", 14, 84, 62, 15, fw::Disabled},
        {D::kDraw2nd, K::Button, "2NDDraw", 82, 84, 62, 15},
        {D::kClear, K::Button, "Clear", 150, 84, 62, 15},
        {D::kExit, K::Button, "Exit", 284, 84, 62, 15},
        {D::kPlot, K::Picture, "", 13, 110, 334, 207, 0, {}, D::kPlotBitmap},
        {D::kSlider, K::Slider, "", 8, 294, 342, 11},
        {D::kProgress, K::Progress, "", 107, 297, 100, 8, fw::Hidden},
        {D::kReadIndex, K::Static, "", 14, 312, 60, 10, fw::NoWrap},
        {D::kReadDate, K::Static, "", 80, 312, 130, 10, fw::NoWrap},
        {D::kReadValue, K::Static, "", 214, 312, 138, 10, fw::NoWrap},
    };
    return t;
}

// The comma expression registers the plot bitmap before the template that names it is built and
// handed to the base class.
CDrawRecordDlg::CDrawRecordDlg(QWidget* parent)
    : fw::Dialog((RegisterPlotBitmap(), DrawRecordTemplate()), parent) {
    Map(fw::Notify::Clicked, kChangeColor, &CDrawRecordDlg::OnBnClickedChangeColor);
    Map(fw::Notify::SelChange, kRecordList, &CDrawRecordDlg::OnCbnSelchangeRecord);
    Map(fw::Notify::Clicked, kDrawAll, &CDrawRecordDlg::OnBnClickedDrawAll);
    Map(fw::Notify::Clicked, kDrawRange, &CDrawRecordDlg::OnBnClickedDrawRange);
    Map(fw::Notify::Clicked, kDraw, &CDrawRecordDlg::OnBnClickedDraw);
    Map(fw::Notify::SelChange, kScaleList, &CDrawRecordDlg::OnCbnSelchangeResolution);
    Map(fw::Notify::Clicked, kClear, &CDrawRecordDlg::OnBnClickedClear);
    Map(fw::Notify::PositionChange, kSlider, &CDrawRecordDlg::OnNMCustomdrawSlider);
    Map(fw::Notify::Clicked, kExit, &CDrawRecordDlg::OnBnClickedExit);
    Map(fw::Notify::Clicked, kDraw2nd, &CDrawRecordDlg::OnBnClickedDraw2nd);
}

// The radio group starting at kDrawAll fills m_nDrawMode, which DrawRecord treats as 1 for the
// from..to range and anything else for the whole record.
void CDrawRecordDlg::DoDataExchange(fw::DataExchange& dx) {
    fw::Dialog::DoDataExchange(dx);
    dx.Control(kSlider, m_slider);
    dx.Control(kScaleList, m_cboScale);
    dx.Control(kProgress, m_progress);
    dx.Control(kPlot, m_picPlot);
    dx.Control(kRecordList, m_cboRecord);
    dx.Text(kCount, m_strCount);
    dx.Text(kFromEdit, m_strFrom);
    dx.Text(kToEdit, m_strTo);
    dx.Radio(kDrawAll, m_nDrawMode);
    dx.Text(kReadDate, m_strReadDate);
    dx.Text(kReadValue, m_strReadValue);
    dx.Text(kReadIndex, m_strReadIndex);
}

bool CDrawRecordDlg::OnInitDialog() {
    fw::Dialog::OnInitDialog();
    m_b2ndPlot = 0;

    SetWindowText(Text("12", "Chart Record"));
    SetDlgItemText(kSettingsFrame, Text("85", "Settings"));
    SetDlgItemText(kColorLabel, Text("123", "Color Print"));
    SetDlgItemText(kChangeColor, Text("124", "Change Color"));
    SetDlgItemText(kCountLabel, Text("150", "Data Quantity："));
    SetDlgItemText(kScaleLabel, Text("51", "Y-Scale"));
    SetDlgItemText(kDraw, Text("151", "Draw"));
    // The second Draw button reuses the Draw text behind a fixed 2ND prefix.
    SetDlgItemText(kDraw2nd, QStringLiteral("2ND") + Text("151", "Draw"));
    SetDlgItemText(kClear, Text("152", "Clear"));
    SetDlgItemText(kDrawAll, Text("153", "Drawing with all"));
    SetDlgItemText(kDrawRange, Text("154", "Drawing data from"));
    SetDlgItemText(kToLabel, Text("155", "to"));
    SetDlgItemText(kAfterToLabel, Text("156", ""));
    SetDlgItemText(kExit, Text("09", "Exit"));

    // 2NDDraw stays off, like Draw in the template, until a record with readings is chosen.
    EnableItem(kDraw2nd, false);
    m_cboRecord.ResetContent();

    // The plot area is the grid bitmap, at the bitmap's size.
    if (QWidget* picture = GetDlgItem(kPlot))
        picture->resize(fw::Bitmap(kPlotBitmap).size());

    // The folder stays current for every later record operation of the dialog. Without it the
    // list stays empty.
    m_szFolder.clear();
    recorddb::Result<std::string> folder = recorddb::enterWorkingFolder();
    if (folder) {
        m_szFolder = *folder;
    } else {
        MessageBox(records::FolderNotFoundMessage(recorddb::workingFolderOfCurrentDirectory()),
                   QString::fromUtf8(kOpeningFolderCaption));
        m_bPlotted = false;
    }
    // When no folder was entered, FillRecordList adds nothing and the edit shows the no-records
    // text.
    FillRecordList();
    SetDlgItemText(kRecordList, m_cboRecord.GetCount() == 0 ? Text("1024", "No records were found.")
                                                            : Text("1013", "Please select a record."));

    m_nDrawMode = 0;
    ErasePlot();
    m_strFrom.clear();
    m_strTo.clear();
    m_strReadDate.clear();
    m_strReadValue.clear();
    m_strReadIndex.clear();
    m_strCount.clear();
    // A null backing image makes RestorePlotBackground leave the plot alone until
    // SavePlotBackground first stores one.
    m_dcBacking = QImage();
    m_drawn = Drawing();
    UpdateData(false);

    // The Y-scale steps from 100 M down to 1 n: item s is row s of g_scaleTable.
    m_cboScale.ResetContent();
    for (int s = 0; s < kScaleRowsFilled; ++s)
        m_cboScale.AddString(ScaleItemText(g_scaleTable[s].label));
    // m_dScale is set to 1.0 here, not read from the selected row. OnCbnSelchangeResolution takes
    // a factor from g_scaleTable only when the selection changes.
    m_cboScale.SetCurSel(kStartScale);
    m_dScale = 1.0;
    // Cyan is the starting trace colour.
    m_crLine = QColor(0, 255, 255);
    m_bPlotted = false;
    PaintLineColorSwatch(m_crLine);
    return true;
}

// Slots are visited from kFirstSlot to kLastSlot in order, so list entries come out in slot order.
void CDrawRecordDlg::FillRecordList() {
    if (m_szFolder.empty())
        return;
    for (int n = recorddb::kFirstSlot; n <= recorddb::kLastSlot; ++n) {
        // A slot's "Record" file comes before its "DBfile_DB" file. A record without a date row is
        // listed by its slot alone; one that cannot be read is reported and left out.
        const recorddb::SlotInfo slot = recorddb::inspectSlot(m_szFolder, n);
        // When the Record file is absent, the DBfile_DB info is used whether or not that file
        // exists, and ListableRecord decides whether the slot is listed.
        const recorddb::RecordFileInfo* file = slot.record.exists ? &slot.record : &slot.dbfile;
        if (!records::ListableRecord(*this, *file))
            continue;
        const std::string entry =
            file->date ? recorddb::recordListEntry(n, *file->date) : recorddb::recordListEntry(n);
        m_cboRecord.AddString(QString::fromStdString(entry));
    }
}

// Makes the dialog's folder the process's current directory before a record operation. An empty
// folder counts as not found and leaves the current directory as it is. Returns false after
// showing the message with the given caption.
bool CDrawRecordDlg::EnterFolder(const char* caption) {
    std::error_code error;
    if (m_szFolder.empty())
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    else
        std::filesystem::current_path(m_szFolder, error);
    if (!error)
        return true;
    // Without a folder of the opening, the one the rule gives now is the one that was looked for.
    MessageBox(records::FolderNotFoundMessage(m_szFolder.empty() ? recorddb::workingFolderOfCurrentDirectory()
                                                                 : m_szFolder),
               QString::fromUtf8(caption));
    return false;
}

// Returns the chosen slot's Record file, or its DBfile_DB file when the Record file is absent.
// Returns an empty string when neither exists or m_nRecord is outside the slot range, and callers
// treat an empty path as no readings.
std::string CDrawRecordDlg::RecordFile() const {
    if (m_nRecord < recorddb::kFirstSlot || m_nRecord > recorddb::kLastSlot)
        return {};
    std::string path = recorddb::recordFilePath(m_szFolder, m_nRecord);
    if (recorddb::fileExists(path))
        return path;
    path = recorddb::dbfileFilePath(m_szFolder, m_nRecord);
    return recorddb::fileExists(path) ? path : std::string();
}

void CDrawRecordDlg::OnCbnSelchangeRecord() {
    if (!EnterFolder(kFolderCaption))
        return;
    fw::WaitCursor wait;
    // The slot number is parsed back out of the entry text, so list entries must keep the form
    // recordListEntry gives them.
    m_nRecord = recorddb::slotFromEntryText(m_cboRecord.GetLBText(m_cboRecord.GetCurSel()).toStdString());

    // Draw needs readings: a record without any, or one that cannot be read, leaves both off.
    bool readings = false;
    m_strCount.clear();
    const std::string path = RecordFile();
    QString failure;
    if (!path.empty()) {
        recorddb::Result<recorddb::RecordDatabase> db = recorddb::RecordDatabase::open(path);
        if (db) {
            recorddb::Result<std::int64_t> count = db->count(recorddb::Column::Value);
            if (count) {
                // DrawRecord later reads this text back as the reading count n.
                m_strCount = fw::Format("%lld", static_cast<long long>(*count));
                readings = *count > 0;
            } else {
                failure = QString::fromStdString(count.message());
            }
        } else {
            failure = QString::fromStdString(db.message());
        }
    }
    UpdateData(false);
    EnableItem(kDraw, readings);
    EnableItem(kDraw2nd, readings);
    // A database failure shows its own message as an error. A missing file and a record with zero
    // readings both get the plain no-data notice.
    if (!failure.isEmpty())
        MessageBox(failure, QString(), fw::MsgButtons::Ok, fw::MsgIcon::Error);
    else if (!readings)
        MessageBox(Text("1020", "No data in file"));
}

void CDrawRecordDlg::OnBnClickedDraw() {
    DrawRecord(false);
}

void CDrawRecordDlg::OnBnClickedDraw2nd() {
    DrawRecord(true);
}

// Reads the edits directly rather than m_strFrom and m_strTo. From must be at least 1 and to must
// be greater than from. For example, 5 to 12 passes, while 12 to 5 and 0 to 3 fail.
bool CDrawRecordDlg::CheckRangeEdits() {
    const QString from = GetDlgItemText(kFromEdit);
    const QString to = GetDlgItemText(kToEdit);
    if (DigitsOnly(from) && DigitsOnly(to)) {
        const double a = fw::AtoF(from);
        const double b = fw::AtoF(to);
        if (b - a > 0.0 && a >= 1.0)
            return true;
    }
    MessageBox(QString::fromUtf8(kRangeError), QString(), fw::MsgButtons::Ok, fw::MsgIcon::Error);
    return false;
}

// In range mode, from a to b reads b-a+1 readings starting at row a-1, and the progress bar ends
// at b-a. In whole mode it reads all n readings, and the bar ends at n. For example, from 3 to 10
// reads rows 2 to 9: 8 readings and 7 segments.
void CDrawRecordDlg::DrawRecord(bool second) {
    const recorddb::Column column = second ? recorddb::Column::Second : recorddb::Column::Value;
    const int n = fw::AtoI(m_strCount);
    fw::WaitCursor wait;
    EnableItem(kClear, false);
    m_progress.ShowWindow(true);
    // Every way out of a drawing gives Clear back and hides the progress bar.
    struct EndOfDrawing {
        CDrawRecordDlg& dialog;
        ~EndOfDrawing() {
            dialog.EnableItem(kClear, true);
            dialog.m_progress.ShowWindow(false);
        }
    } end{*this};

    if (!EnterFolder(kFolderCaption))
        return;
    // Pulls the radio and edit texts into the members before the mode and range are read from
    // them.
    UpdateData(true);
    m_bPlotted = false;
    // The cursor's copy of the previous drawing goes before the new column is read, so that the
    // two are never held together.
    m_drawn = Drawing();

    // A file that went away since the record was chosen has no readings to draw.
    const std::string path = RecordFile();
    if (path.empty()) {
        MessageBox(Text("1020", "No data in file"));
        return;
    }
    recorddb::Result<recorddb::RecordDatabase> db = recorddb::RecordDatabase::open(path);
    if (!db) {
        MessageBox(QString::fromStdString(db.message()), QString(), fw::MsgButtons::Ok, fw::MsgIcon::Error);
        return;
    }

    std::int64_t first = 0;
    std::int64_t segments = 0;
    std::int64_t progressEnd = 0;
    int progressStep = kWholeProgressStep;
    if (m_nDrawMode == 1) {
        if (!CheckRangeEdits())
            return;
        const int a = fw::AtoI(m_strFrom);
        const int b = fw::AtoI(m_strTo);
        if (a < 1 || b < 1 || a == b) {
            MessageBox(Text("1026", "Input Data Error! Please re-enter."), QStringLiteral("ERROR"),
                       fw::MsgButtons::Ok, fw::MsgIcon::Error);
            return;
        }
        // Both ends must lie within the count shown at selection; with 100 readings, 1 to 101 is
        // over-range.
        if (a > n || b > n) {
            MessageBox(Text("1027", "Over-range! Please re-enter."), QStringLiteral("ERROR"),
                       fw::MsgButtons::Ok, fw::MsgIcon::Error);
            return;
        }
        first = a - 1;
        segments = static_cast<std::int64_t>(b) - a;
        progressEnd = segments;
        progressStep = kRangeProgressStep;
    } else {
        // A whole drawing of n readings has n-1 segments. An n of 0 gives -1, which is stopped
        // below as no data.
        segments = static_cast<std::int64_t>(n) - 1;
        progressEnd = n;
    }
    if (segments < 0) {
        MessageBox(Text("1020", "No data in file"));
        return;
    }

    // The column is read once; the cursor reads the same readings afterwards.
    recorddb::Result<std::vector<double>> values = db->readColumn(column, first, segments + 1);
    if (!values) {
        MessageBox(QString::fromStdString(values.message()), QString(), fw::MsgButtons::Ok,
                   fw::MsgIcon::Error);
        return;
    }
    if (values->empty()) {
        MessageBox(Text("1020", "No data in file"));
        return;
    }
    // A record that lost rows since it was chosen is drawn as far as it goes.
    segments = static_cast<std::int64_t>(values->size()) - 1;
    // The date is read before the database is closed. A failed or absent date leaves the cursor's
    // date text empty.
    recorddb::Result<std::optional<recorddb::DateTime>> date = db->readDate();
    (void)db->close();

    // Slider positions 0..segments map one to one onto the readings read, so position p is reading
    // first+p+1 of the record.
    m_slider.SetRangeMax(static_cast<int>(segments), true);
    m_progress.SetRange(0, static_cast<int>(progressEnd));

    if (fw::Canvas* canvas = m_picPlot.GetCanvas()) {
        // The new drawing goes over the drawings kept so far, without the cursor's mark.
        RestorePlotBackground();
        plot::Trace trace;
        trace.color = m_crLine;
        trace.scale = m_dScale;
        trace.gapsAtMarker = second;
        trace.progressStep = progressStep;
        trace.progress = [this](std::int64_t i) { m_progress.SetPos(static_cast<int>(i)); };
        plot::DrawReadings(canvas->Surface(), *values, trace);
        canvas->Refresh();
    }

    // m_drawn takes the readings only after drawing. A failure above leaves it emptied by the
    // reset, so the slider handler does nothing.
    m_drawn.values = std::move(*values);
    m_drawn.firstIndex = first;
    m_drawn.segments = segments;
    m_drawn.second = second;
    m_drawn.date =
        date && date->has_value() ? QString::fromStdString(recorddb::formatRecordDate(**date)) : QString();
    m_b2ndPlot = second ? 1 : 0;
    m_bPlotted = true;
    // The drawing is saved without any cursor mark, so cursor moves and later drawings restore
    // onto it.
    SavePlotBackground();
    // The slider shows its cursor for the new drawing once the progress bar over it has gone.
    m_progress.ShowWindow(false);
    // Calls the slider handler directly, which puts the mark at the slider's current position,
    // clamped to the new drawing.
    OnNMCustomdrawSlider();
}

// Each move restores the saved drawing and then draws one mark. The index shown counts from 1
// across the whole record: slider 4 in a drawing from 10 gives 14 (4+1+9).
void CDrawRecordDlg::OnNMCustomdrawSlider() {
    UpdateData(true);
    if (!m_bPlotted || m_drawn.values.empty())
        return;
    RestorePlotBackground();

    const std::int64_t last = static_cast<std::int64_t>(m_drawn.values.size()) - 1;
    // The slider can still sit past the end of a shorter new drawing, so its position is clamped
    // to the readings held.
    const std::int64_t p = std::clamp<std::int64_t>(m_slider.GetPos(), 0, last);
    m_strReadIndex = fw::Format("%lld", static_cast<long long>(p + 1 + m_drawn.firstIndex));
    const double v = m_drawn.values[static_cast<std::size_t>(p)];
    std::int64_t y = kNoMarkHeight;
    if (plot::IsOverloadEitherSign(v)) {
        m_strReadValue = QStringLiteral("OVLD");
    } else if (recorddb::isNoSecondReading(v)) {
        m_strReadValue = QStringLiteral("NULL");
    } else {
        // "%.15f"; a value too wide for its field shows with fewer decimals, or in the exponent
        // form when its integer digits alone do not fit, rather than cut.
        if (const QWidget* field = GetDlgItem(kReadValue)) {
            const auto fits = [field](const QString& text) { return fw::FitOfText(*field, text).fits(); };
            m_strReadValue = FittingFixedText(v, 15, fits);
        } else {
            m_strReadValue = FixedDecimalsText(v, 15);
        }
        // The mark's height is the reading times the scale factor times 100, before ClampedHeight;
        // for example, 0.25 at scale 1.0 gives 25.
        y = core::ClampedHeight(m_dScale * v * 100.0);
    }
    if (fw::Canvas* canvas = m_picPlot.GetCanvas()) {
        plot::DrawCursorMark(canvas->Surface(), p, m_drawn.segments, y);
        canvas->Refresh();
    }
    // Every reading of a drawing shows the same record date.
    m_strReadDate = m_drawn.date;
    UpdateData(false);
}

// The new factor applies to the next drawing and to the cursor mark's height from its next move;
// traces already drawn are not redrawn.
void CDrawRecordDlg::OnCbnSelchangeResolution() {
    const int s = m_cboScale.GetCurSel();
    if (s >= 0 && s < kScaleRows)
        m_dScale = g_scaleTable[s].factor;
}

// Only enables or disables the edits; DrawRecord reads the mode itself from the radio through
// UpdateData.
void CDrawRecordDlg::OnBnClickedDrawAll() {
    UpdateData(true);
    EnableItem(kFromEdit, false);
    EnableItem(kToEdit, false);
}

void CDrawRecordDlg::OnBnClickedDrawRange() {
    UpdateData(true);
    EnableItem(kFromEdit, true);
    EnableItem(kToEdit, true);
}

// Enter in the from edit moves focus to the to edit and rewrites from as a whole number. Enter in
// the to edit only rewrites it. The base OnOK is not called, so Enter never closes the dialog.
void CDrawRecordDlg::OnOK() {
    UpdateData(true);
    QWidget* focus = focusWidget();
    if (focus && focus == GetDlgItem(kFromEdit)) {
        SetItemFocus(kToEdit);
        m_strFrom = fw::Format("%d", WholeNumber(m_strFrom));
    } else if (focus && focus == GetDlgItem(kToEdit)) {
        m_strTo = fw::Format("%d", WholeNumber(m_strTo));
    }
    UpdateData(false);
}

// Saving the bare grid as the backing makes every later drawing start from an empty plot.
void CDrawRecordDlg::OnBnClickedClear() {
    ErasePlot();
    SavePlotBackground();
    m_bPlotted = false;
}

void CDrawRecordDlg::OnClose() {
    ErasePlot();
    SavePlotBackground();
    fw::Dialog::OnClose();
}

void CDrawRecordDlg::OnBnClickedExit() {
    OnCancel();
}

// The colour changes only when the chooser returns one. Either way the plot is erased and the
// saved image restored, so kept drawings come back in their old colours, and the swatch is
// repainted.
void CDrawRecordDlg::OnBnClickedChangeColor() {
    if (std::optional<QColor> chosen = fw::Ui().ChooseColor(this, QColor()))
        m_crLine = *chosen;
    ErasePlot();
    RestorePlotBackground();
}

// Paints the canvas pixmap over the surface. m_dcBacking is untouched, so RestorePlotBackground
// can bring the drawings back until SavePlotBackground replaces it.
void CDrawRecordDlg::ErasePlot() {
    fw::Canvas* canvas = m_picPlot.GetCanvas();
    if (!canvas)
        return;
    QImage& surface = canvas->Surface();
    QPainter painter(&surface);
    painter.drawPixmap(0, 0, canvas->Pixmap());
    painter.end();
    canvas->Refresh();
}

// QImage::copy makes a deep copy, so later painting on the canvas leaves the backing unchanged.
void CDrawRecordDlg::SavePlotBackground() {
    if (fw::Canvas* canvas = m_picPlot.GetCanvas())
        m_dcBacking = canvas->Surface().copy();
}

void CDrawRecordDlg::RestorePlotBackground() {
    // The swatch is repainted even when there is no canvas or no backing image yet.
    PaintLineColorSwatch(m_crLine);
    fw::Canvas* canvas = m_picPlot.GetCanvas();
    if (!canvas || m_dcBacking.isNull())
        return;
    QImage& surface = canvas->Surface();
    QPainter painter(&surface);
    painter.drawImage(0, 0, m_dcBacking);
    painter.end();
    canvas->Refresh();
}

// The outline rectangle is shrunk by one pixel so that its right and bottom edges fall inside the
// image.
void CDrawRecordDlg::PaintLineColorSwatch(const QColor& color) {
    fw::Canvas* swatch = CanvasItem(kColorSwatch);
    if (!swatch)
        return;
    QImage& surface = swatch->Surface();
    QPainter painter(&surface);
    painter.fillRect(surface.rect(), color);
    painter.setPen(Qt::black);
    painter.drawRect(surface.rect().adjusted(0, 0, -1, -1));
    painter.end();
    swatch->Refresh();
}
