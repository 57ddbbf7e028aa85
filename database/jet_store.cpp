// Genuine Jet (Access 2000) record files, read through libmdb and never written.
//
// libmdb opens the file read-only. Numbers and dates are taken from the 8 bytes the row stores
// (libmdb's text conversion prints only 16 significant digits, which does not give every double
// back); texts go through libmdb's conversion to UTF-8. The table read is loaded once, on the first
// access to its rows, and every later operation works on that copy: the file cannot change under
// it, and positions and pages are then direct.
#include "database/record_store.h"

#include <mdbtools.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace recorddb {
namespace {

constexpr double kNullNumber = std::numeric_limits<double>::quiet_NaN();

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

Error jetError(const std::string& path, const std::string& what) {
    return Error{ErrorCode::JetRead, "Jet record file " + quoted(path) + ": " + what};
}

// One column of a table being read; text columns are bound to a buffer of libmdb's bind size.
struct JetField {
    MdbColumn* column = nullptr;
    std::vector<char> text;
};

std::uint64_t littleEndian64(const unsigned char* bytes) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | bytes[i];
    return bits;
}

// The number stored in a field of the current row; NaN for NULL.
double fieldNumber(MdbHandle* mdb, const JetField& field) {
    const MdbColumn* column = field.column;
    const int length = column->cur_value_len;
    if (length <= 0)
        return kNullNumber;
    const unsigned char* bytes = mdb->pg_buf + column->cur_value_start;
    switch (column->col_type) {
    case MDB_DOUBLE:
    case MDB_DATETIME:
        if (length >= 8) {
            const std::uint64_t bits = littleEndian64(bytes);
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        return kNullNumber;
    case MDB_FLOAT:
        if (length >= 4) {
            const std::uint32_t bits = static_cast<std::uint32_t>(littleEndian64(bytes) & 0xFFFFFFFFu);
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        return kNullNumber;
    case MDB_BYTE:
        return bytes[0];
    case MDB_INT:
        return static_cast<std::int16_t>(bytes[0] | bytes[1] << 8);
    case MDB_LONGINT:
        return static_cast<std::int32_t>(littleEndian64(bytes) & 0xFFFFFFFFu);
    default:
        return kNullNumber;
    }
}

bool isNumberColumn(const MdbColumn* column) {
    switch (column->col_type) {
    case MDB_DOUBLE:
    case MDB_DATETIME:
    case MDB_FLOAT:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return true;
    default:
        return false;
    }
}

void fieldText(const JetField& field, std::string& out) {
    if (field.column->cur_value_len > 0 && !field.text.empty())
        out.assign(field.text.data());
    else
        out.clear();
}

// A table definition with its columns, freed with the object.
class JetTable {
public:
    JetTable(MdbHandle* mdb, const char* name) {
        std::string copy(name); // libmdb takes a non-const name
        m_table = mdb_read_table_by_name(mdb, copy.data(), MDB_TABLE);
        if (m_table)
            mdb_read_columns(m_table);
    }
    JetTable(const JetTable&) = delete;
    JetTable& operator=(const JetTable&) = delete;
    ~JetTable() {
        if (m_table)
            mdb_free_tabledef(m_table);
    }
    MdbTableDef* get() const { return m_table; }
    explicit operator bool() const { return m_table != nullptr; }

    // Column number (1-based, as mdb_bind_column counts) of a name, compared as Jet does, without
    // regard to case; 0 when the table has no such column.
    int columnNumber(const char* name) const {
        for (unsigned int i = 0; i < m_table->num_cols; ++i) {
            auto* column = static_cast<MdbColumn*>(g_ptr_array_index(m_table->columns, i));
            if (g_ascii_strcasecmp(column->name, name) == 0)
                return static_cast<int>(i) + 1;
        }
        return 0;
    }
    MdbColumn* column(int number) const {
        return static_cast<MdbColumn*>(g_ptr_array_index(m_table->columns, number - 1));
    }

private:
    MdbTableDef* m_table = nullptr;
};

// Walks every row of a table with the named columns; onRow gets the fields in the order of the
// names and returns false to stop.
template <typename OnRow>
Status readJetTable(MdbHandle* mdb, const std::string& path, const char* tableName,
                    std::initializer_list<const char*> columnNames, OnRow&& onRow) {
    JetTable table(mdb, tableName);
    if (!table)
        return jetError(path, std::string("it has no table ") + tableName + ".");
    std::vector<JetField> fields(columnNames.size());
    std::size_t i = 0;
    for (const char* name : columnNames) {
        const int number = table.columnNumber(name);
        if (number == 0)
            return jetError(path, std::string("its table ") + tableName + " has no column " + name + ".");
        JetField& field = fields[i++];
        field.column = table.column(number);
        if (!isNumberColumn(field.column)) {
            field.text.assign(mdb->bind_size > 0 ? mdb->bind_size : MDB_BIND_SIZE, '\0');
            mdb_bind_column(table.get(), number, field.text.data(), nullptr);
        }
    }
    mdb_rewind_table(table.get());
    while (mdb_fetch_row(table.get())) {
        if (!onRow(static_cast<const std::vector<JetField>&>(fields)))
            break;
    }
    return {};
}

class JetStore final : public RecordDatabase::Store {
public:
    JetStore(std::string path, MdbHandle* mdb, bool func2)
        : Store(std::move(path)), m_mdb(mdb), m_func2(func2) {}
    ~JetStore() override { (void)close(); }

    RecordFormat format() const override { return RecordFormat::Jet; }
    bool hasFunc2Column() const override { return m_func2; }

    Status close() override {
        if (m_mdb)
            mdb_close(m_mdb);
        m_mdb = nullptr;
        m_rows.clear();
        m_rows.shrink_to_fit();
        m_loaded = false;
        return {};
    }

    Result<std::optional<DateTime>> readDate() override {
        std::optional<DateTime> date;
        bool invalid = false;
        Status status =
            readJetTable(m_mdb, path(), "read_date", {"r_date"}, [&](const std::vector<JetField>& f) {
                const double stored = fieldNumber(m_mdb, f[0]);
                if (stored == stored) {
                    const DateTime value = DateTime::fromOleDate(stored);
                    if (value.isValid())
                        date = value;
                    else
                        invalid = true;
                }
                return false; // the first row only
            });
        if (!status)
            return status;
        if (invalid)
            return jetError(path(), "r_date does not hold a date.");
        return date;
    }

    Result<std::optional<FunctionNames>> readFunctions() override {
        std::optional<FunctionNames> names;
        Status status = readJetTable(m_mdb, path(), "read_function", {"r_function1", "r_function2"},
                                     [&](const std::vector<JetField>& f) {
                                         FunctionNames row;
                                         fieldText(f[0], row.primary);
                                         fieldText(f[1], row.second);
                                         names = std::move(row);
                                         return false;
                                     });
        if (!status)
            return status;
        return names;
    }

    // RecordDatabase refuses every write into a Jet file before it reaches the store.
    Status writeDate(const DateTime&, RowWrite) override { return refused(); }
    Status writeFunctions(const FunctionNames&, RowWrite) override { return refused(); }
    Status append(std::span<const Reading>) override { return refused(); }
    Status commit() override { return {}; }
    Status rollback() override { return {}; }
    std::size_t pendingRows() const override { return 0; }

    Result<std::int64_t> count(Column column) override {
        if (Status status = load(); !status)
            return status;
        std::int64_t n = 0;
        for (const Reading& reading : m_rows) {
            const double value = column == Column::Value ? reading.value : reading.second;
            n += value == value;
        }
        return n;
    }

    Result<std::int64_t> rowCount() override {
        if (Status status = load(); !status)
            return status;
        return static_cast<std::int64_t>(m_rows.size());
    }

    Result<RecordStatistics> statistics() override {
        if (Status status = load(); !status)
            return status;
        StatsAccumulator value, second;
        for (const Reading& reading : m_rows) {
            value.add(reading.value);
            second.add(reading.second);
        }
        return RecordStatistics{value.finish(), second.finish()};
    }

    Result<ColumnStats> statistics(Column column) override {
        Result<RecordStatistics> both = statistics();
        if (!both)
            return both.error();
        return column == Column::Value ? both->value : both->second;
    }

    Result<std::vector<Reading>> readReadings(std::int64_t first, std::int64_t maxCount) override {
        if (Status status = load(); !status)
            return status;
        const auto [begin, end] = window(first, maxCount);
        return std::vector<Reading>(m_rows.begin() + begin, m_rows.begin() + end);
    }

    Result<std::vector<double>> readColumn(Column column, std::int64_t first,
                                           std::int64_t maxCount) override {
        if (Status status = load(); !status)
            return status;
        const auto [begin, end] = window(first, maxCount);
        std::vector<double> values;
        values.reserve(end - begin);
        for (std::size_t i = begin; i < end; ++i)
            values.push_back(column == Column::Value ? m_rows[i].value : m_rows[i].second);
        return values;
    }

    Status forEachReading(const RecordDatabase::ReadingVisitor& visitor, std::int64_t first) override {
        if (Status status = load(); !status)
            return status;
        for (std::size_t i = window(first, -1).first; i < m_rows.size(); ++i) {
            if (!visitor(static_cast<std::int64_t>(i), m_rows[i]))
                break;
        }
        return {};
    }

    Status forEachReadingInBand(double hi, double lo,
                                const RecordDatabase::ReadingVisitor& visitor) override {
        if (Status status = load(); !status)
            return status;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const Reading& reading = m_rows[i];
            if (reading.value <= hi && reading.value >= lo && !visitor(static_cast<std::int64_t>(i), reading))
                break;
        }
        return {};
    }

private:
    Status refused() const {
        return Error{ErrorCode::ReadOnlyJet, "Jet record file " + quoted(path()) + " is read-only."};
    }

    std::pair<std::size_t, std::size_t> window(std::int64_t first, std::int64_t maxCount) const {
        const std::size_t size = m_rows.size();
        const std::size_t begin =
            first <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(first), size);
        const std::size_t end =
            maxCount < 0 ? size
                         : begin + std::min<std::size_t>(static_cast<std::size_t>(maxCount), size - begin);
        return {begin, end};
    }

    Status load() {
        if (m_loaded)
            return {};
        std::vector<Reading> rows;
        Status status = readJetTable(m_mdb, path(), "read", {"read_value", "read_value_2ND", "read_time"},
                                     [&](const std::vector<JetField>& f) {
                                         Reading& reading = rows.emplace_back();
                                         reading.value = fieldNumber(m_mdb, f[0]);
                                         reading.second = fieldNumber(m_mdb, f[1]);
                                         fieldText(f[2], reading.time);
                                         return true;
                                     });
        if (!status)
            return status;
        m_rows = std::move(rows);
        m_loaded = true;
        return {};
    }

    MdbHandle* m_mdb = nullptr;
    bool m_func2 = false;
    bool m_loaded = false;
    std::vector<Reading> m_rows;
};

} // namespace

Result<std::unique_ptr<RecordDatabase::Store>> openJetStore(const std::string& path) {
    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS); // read-only
    if (!mdb)
        return jetError(path, "it cannot be opened as an Access database.");
    if (!mdb_read_catalog(mdb, MDB_TABLE)) {
        mdb_close(mdb);
        return jetError(path, "its catalog cannot be read.");
    }
    bool func2 = false;
    for (const char* name : {"read", "read_date", "read_function"}) {
        JetTable table(mdb, name);
        if (!table) {
            mdb_close(mdb);
            return jetError(path, std::string("it is not a record database: it has no table ") + name + ".");
        }
        if (std::strcmp(name, "read") == 0)
            func2 = table.columnNumber("read_func2") != 0;
    }
    return std::unique_ptr<RecordDatabase::Store>(new JetStore(path, mdb, func2));
}

} // namespace recorddb
