// The values that go into and come out of a record file: the record's date, its function names,
// one reading row, the column choice of scans and aggregates, and their results.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace recorddb {

// A local date and time to the whole second (no time zone: record files store local time).
// r_date is stored in SQLite record files as the text "YYYY-MM-DD HH:MM:SS", which round-trips
// every field exactly; Jet files store it as an OLE Automation date (days since 1899-12-30), which
// fromOleDate rounds to the nearest second.
struct DateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;

    auto operator<=>(const DateTime&) const = default;

    // True for a real calendar date in the years 100 to 9999 (the range of an OLE date) with a
    // time of day from 00:00:00 to 23:59:59.
    bool isValid() const;

    // OLE Automation date conversions. fromOleDate rounds to the nearest second; a value that is
    // not finite or lies outside the years 100 to 9999 gives a DateTime for which isValid() is false.
    static DateTime fromOleDate(double oleDate);
    double toOleDate() const;

    // "YYYY-MM-DD HH:MM:SS", the form r_date takes in SQLite record files.
    std::string toIsoText() const;
    // Reads that form back; false when the text is not one (the DateTime is then left unchanged).
    bool parseIsoText(const std::string& text);
};

// The local date and time now, whole seconds (what a writer stores into r_date).
DateTime localDateTimeNow();

// r_date as the record lists show it: "%y / %m / %d -- %H : %M : %S", e.g. "24 / 05 / 17 -- 14 : 03 : 59".
std::string formatRecordDate(const DateTime& date);

// read_time of a row: "%02d:%02d:%02d:%03d" of hour, minute, second and millisecond, e.g. 09:05:03:007.
std::string readTimeText(int hour, int minute, int second, int millisecond);
// read_time of the local time now.
std::string localReadTimeNow();

// The short name a record stores for a function reply (the answer to "func?" or "func2?" with its
// double quotes and line feeds removed): "VOLT" DCV, "CURR" DCI, "VOLT:AC" ACV, "CURR:AC" ACI,
// "RES" 2W, "FRES" 4W; any other reply is stored as it came ("FREQ", "CAP", "NONE", ...).
std::string functionShortName(const std::string& reply);

// The one row of read_function: short names of the primary and the second function
// ("DCV", "NONE", ...). A NULL field reads as an empty text.
struct FunctionNames {
    std::string primary;
    std::string second;

    bool operator==(const FunctionNames&) const = default;
};

// One row of the table read. A NULL number reads as a quiet NaN, a NULL time as an empty text.
// read_func and read_func2 are never written and not read.
struct Reading {
    double value = 0.0;  // read_value
    double second = 0.0; // read_value_2ND (NoSecondReading when the reply held one value)
    std::string time;    // read_time, readTimeText()

    bool operator==(const Reading&) const = default;
};

// The two reading columns of the table read.
enum class Column {
    Value,  // read_value
    Second, // read_value_2ND
};

// count, avg, max and min of one reading column, as the SQL aggregates give them: NULL values are
// left out; the markers enter as the plain numbers they are. With count 0 the other three are 0.
struct ColumnStats {
    std::int64_t count = 0;
    double average = 0.0;
    double maximum = 0.0;
    double minimum = 0.0;
};

struct RecordStatistics {
    ColumnStats value;  // read_value
    ColumnStats second; // read_value_2ND
};

// A whole reading column, in the record's order, with the statistics of the other column.
struct ColumnWithStatistics {
    std::vector<double> values;
    ColumnStats other;
};

} // namespace recorddb
