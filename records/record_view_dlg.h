// The record viewer: lists the records of the DB folder, shows a record's readings page by page
// with their count, maximum, minimum and average, searches the readings inside a band of limits,
// exports a record as CSV and deletes record files.
//
// Each list entry stands for one file ("Record %d.mdb" or "DBfile_DB%d.mdb"); every operation on
// an entry uses that file alone. The chosen file stays open while its entry is selected, and its
// first readings column is kept in memory for the statistics and the band search's figures.
#pragma once

#include "database/record_database.h"
#include "framework/controls.h"
#include "framework/dialog.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RecordView : public fw::Dialog {
    Q_OBJECT
public:
    // Controls of the dialog.
    static constexpr int kRecordLabel = 1139;
    static constexpr int kRecordList = 1055;
    static constexpr int kRefreshButton = 1056;
    static constexpr int kDeleteButton = 1058;
    static constexpr int kCsvButton = 1159;
    static constexpr int kContentsFrame = 1140;
    static constexpr int kGrid = 1054;
    static constexpr int kCountLabel = 1141;
    static constexpr int kCount = 1059;
    static constexpr int kMaxLabel = 1142;
    static constexpr int kMax = 1060;
    static constexpr int kMinLabel = 1143;
    static constexpr int kMin = 1061;
    static constexpr int kAvgLabel = 1144;
    static constexpr int kAvg = 1062;
    static constexpr int kMax2Label = 1149;
    static constexpr int kMax2 = 1063;
    static constexpr int kMin2Label = 1151;
    static constexpr int kMin2 = 1064;
    static constexpr int kAvg2Label = 1153;
    static constexpr int kAvg2 = 1067;
    static constexpr int kBandFrame = 1145;
    static constexpr int kHiLabel = 1146;
    static constexpr int kHiLimit = 1065;
    static constexpr int kLoLabel = 1147;
    static constexpr int kLoLimit = 1066;
    static constexpr int kMatchLabel = 1203;
    static constexpr int kMatchCount = 1202;
    static constexpr int kSearchButton = 1152;
    static constexpr int kPageLabel = 1148;
    static constexpr int kPageList = 1053;
    static constexpr int kExitButton = 1150;

    // Readings per grid page, and the most matches a band search shows.
    static constexpr int kPageSize = 10000;
    static constexpr int kMatchLimit = 10000;
    // Maximum, minimum and average of a record are cut to this many characters.
    static constexpr int kFigureWidth = 15;

    explicit RecordView(QWidget* parent = nullptr);
    ~RecordView() override;

    bool OnInitDialog() override;
    void DoDataExchange(fw::DataExchange& dx) override;
    // Enter: in the HI limit edit it moves on to the LO limit edit, in the LO limit edit it runs
    // the band search; the dialog stays open.
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

    void FillRecordList();
    void OnLbnSelchangeRecordList();
    void OnBnClickedRefresh();
    void OnBnClickedDeleteRecord();
    void FillGridPage();
    void OnBnClickedExit();
    void ShowStatistics();
    void OnBnClickedSearch();
    void OnEnChangeHiLimit();
    void OnEnChangeLoLimit();
    void OnBnClickedOutputCsv();

    // The grid of a record's page, or of the band search's matches.
    enum class GridKind { Page, Search };
    // The text of a reading in a grid: "OVLD" above 9.9E25 and for a negative overload, "%.7f"
    // above 100000, else "%.12f". In the second column the page grid shows the no-second-reading
    // marker as an empty text; the search grid shows every second reading above 9.9E20 (the
    // marker and an overload) and a negative overload as an empty text.
    static QString ReadingText(double value, bool secondColumn, GridKind grid = GridKind::Page);
    // A record figure (maximum, minimum, average): "%.12f" cut to 15 characters, and further to
    // what `fits` accepts (a field's width), or the exponent form when the cut would fall inside the
    // integer part.
    static QString FigureText(double value, const std::function<bool(const QString&)>& fits = {});
    // A value of the CSV export: "%.14f" when that text reads back to the value, otherwise the
    // shortest text that does.
    static std::string CsvNumberText(double value);
    static void AppendCsvNumber(std::string& out, double value);
    // The number of a limit text: its leading number, 0 when there is none; -0 is 0.
    static double LimitValue(const QString& text);
    // Whether a reading is 9.9E37 or more in magnitude: the overload reading, its negative and
    // anything beyond them, which the figures leave out.
    static bool MagnitudeAtLeastOverload(double value);

    QString m_strRecordMax; // the record's maximum as the statistics showed it
    QString m_strRecordMin; // the record's minimum, likewise
    fw::ComboBox m_cboPage;
    fw::ListBox m_lstRecord;
    fw::Grid m_grid;
    QString m_strCount;
    QString m_strMatchCount;
    QString m_strMin;
    QString m_strMax;
    QString m_strAvg;
    QString m_strHiLimit;
    QString m_strLoLimit;
    QString m_strMax2;
    QString m_strAvg2;
    QString m_strMin2;
    std::string m_szFolder; // the DB working folder

    // The file of each list entry, by the entry's position.
    std::vector<std::string> m_entryFiles;
    // The file of the selected entry, open while it is selected.
    recorddb::RecordDatabase m_db;
    // The selected record's first readings, in the record's order.
    std::vector<double> m_values;
    // The record's largest and smallest reading that is not an overload; none when it has none.
    std::optional<double> m_recordMax;
    std::optional<double> m_recordMin;
    // Why the selected record could not be shown, as the viewer said it; empty while it is shown.
    QString m_strRefusal;

private:
    bool OpenSelectedRecord();
    void RefuseRecord(const std::string& message);
    void CloseRecord();
    void ResetDisplays();
    void SetTexts();
    void ShowPageList(bool show);
    void ShowNoRecord();
    // Whether figure field `id` shows a text whole (every text, while the field does not exist).
    std::function<bool(const QString&)> FieldFits(int id) const;
    void ShowReadings(std::vector<recorddb::Reading> readings, std::int64_t firstNumber,
                      GridKind grid = GridKind::Page);
    void CheckLimitText(int id, QString& member);
    void ReportEngineError(const std::string& message);
    QString SelectedEntryText() const;
    enum class CsvOutcome { Written, NoReadings, WriteFailed, ReadFailed };
    // `readError` gets the engine's words when the record could not be read.
    CsvOutcome WriteCsv(const QString& path, const QString& header, std::string& readError);
};

fw::DialogTemplate RecordViewTemplate();
