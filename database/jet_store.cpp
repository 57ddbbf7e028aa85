// Genuine Jet (Access 2000) record files, read through libmdb and never written.
//
// libmdb opens the file read-only. Numbers and dates are taken from the 8 bytes the row stores
// (libmdb's text conversion prints only 16 significant digits, which does not give every double
// back); texts go through libmdb's conversion to UTF-8. The table read is loaded once, on the first
// access to its rows, and every later operation works on that copy: the file cannot change under
// it, and positions and pages are then direct.
//
// A damaged file is refused, never read through. Every result of libmdb is checked, and what
// libmdb follows without a check of its own (the catalog's and each table's definition, column
// list and usage map) is checked before a row is fetched; a field whose place does not fit its page
// is a damaged row. A file whose definitions are damaged is refused at its opening, as a damaged
// SQLite file is (ErrorCode::JetRead, with a message naming the file).
#include "database/record_store.h"

#include <mdbtools.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace recorddb {
namespace {

constexpr double kNullNumber = std::numeric_limits<double>::quiet_NaN();

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

Error jetError(const std::string& path, const std::string& what) {
    return Error{ErrorCode::JetRead, "Jet record file " + quoted(path) + ": " + what};
}

Error damagedError(const std::string& path, const std::string& what) {
    return jetError(path, "it is damaged: " + what);
}

// A name stored in a fixed array of libmdb, read no further than the array.
std::string_view storedName(const char* name, std::size_t capacity) {
    return std::string_view(name, strnlen(name, capacity));
}

// Names compared as Jet compares them, without regard to case.
bool sameName(std::string_view stored, const char* wanted) {
    const std::size_t length = std::strlen(wanted);
    return stored.size() == length && g_ascii_strncasecmp(stored.data(), wanted, length) == 0;
}

// What the record format keeps in a column: a number (read from its stored bytes) or a text
// (bound to a buffer and converted by libmdb).
enum class JetKind { Number, Text };

struct JetColumnSpec {
    const char* name;
    JetKind kind;
};

bool hasKind(const MdbColumn* column, JetKind kind) {
    switch (column->col_type) {
    case MDB_DOUBLE:
    case MDB_DATETIME:
    case MDB_FLOAT:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return kind == JetKind::Number;
    case MDB_TEXT:
    case MDB_MEMO:
        return kind == JetKind::Text;
    default:
        return false;
    }
}

// The columns of the three tables that the record operations read.
const JetColumnSpec kReadColumns[] = {
    {"read_value", JetKind::Number}, {"read_value_2ND", JetKind::Number}, {"read_time", JetKind::Text}};
const JetColumnSpec kDateColumns[] = {{"r_date", JetKind::Number}};
const JetColumnSpec kFunctionColumns[] = {{"r_function1", JetKind::Text}, {"r_function2", JetKind::Text}};

// One column of a table being read; text columns are bound to a buffer of libmdb's bind size.
struct JetField {
    MdbColumn* column = nullptr;
    std::vector<char> text;
};

std::uint64_t littleEndian(const unsigned char* bytes, int count) {
    std::uint64_t bits = 0;
    for (int i = count - 1; i >= 0; --i)
        bits = bits << 8 | bytes[i];
    return bits;
}

// The number stored in a field of the current row: NaN for NULL, none when the field's place or
// length does not fit the page or the column's type (a damaged row).
std::optional<double> fieldNumber(MdbHandle* mdb, const JetField& field) {
    const MdbColumn* column = field.column;
    const long length = column->cur_value_len;
    if (length <= 0)
        return kNullNumber;
    int size = 0;
    switch (column->col_type) {
    case MDB_DOUBLE:
    case MDB_DATETIME:
        size = 8;
        break;
    case MDB_FLOAT:
    case MDB_LONGINT:
        size = 4;
        break;
    case MDB_INT:
        size = 2;
        break;
    case MDB_BYTE:
        size = 1;
        break;
    default:
        return std::nullopt;
    }
    const long start = column->cur_value_start;
    const long pageSize = std::min<long>(static_cast<long>(mdb->fmt->pg_size), sizeof mdb->pg_buf);
    if (length < size || start < 0 || start > pageSize - size)
        return std::nullopt;
    const std::uint64_t bits = littleEndian(mdb->pg_buf + start, size);
    switch (column->col_type) {
    case MDB_DOUBLE:
    case MDB_DATETIME:
        return std::bit_cast<double>(bits);
    case MDB_FLOAT:
        return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    case MDB_LONGINT:
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    case MDB_INT:
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
    default:
        return static_cast<double>(bits);
    }
}

// The text of a field of the current row; libmdb ends it within the buffer.
void fieldText(const JetField& field, std::string& out) {
    if (field.column->cur_value_len > 0 && !field.text.empty())
        out.assign(field.text.data(), strnlen(field.text.data(), field.text.size()));
    else
        out.clear();
}

// A table definition with its columns, freed with the object. The definition is checked before it
// is used: libmdb reads the column count from the file and leaves the column list empty, or
// shorter than the count, when it cannot read the columns.
class JetTable {
public:
    explicit JetTable(MdbCatalogEntry* entry) {
        m_table = mdb_read_table(entry);
        // The usage map lists the table's data pages; libmdb keeps an empty one as a null pointer
        // and would read through it when the rows are fetched.
        if (!m_table || !m_table->usage_map || m_table->map_sz < 1 || m_table->num_cols == 0 ||
            m_table->num_cols > MDB_MAX_COLS)
            return;
        GPtrArray* columns = mdb_read_columns(m_table);
        if (!columns || columns != m_table->columns || columns->len != m_table->num_cols)
            return;
        for (unsigned int i = 0; i < columns->len; ++i) {
            if (!g_ptr_array_index(columns, i))
                return;
        }
        m_ready = true;
    }
    JetTable(const JetTable&) = delete;
    JetTable& operator=(const JetTable&) = delete;
    ~JetTable() {
        if (m_table)
            mdb_free_tabledef(m_table);
    }
    MdbTableDef* get() const { return m_table; }
    // True when the definition and every column of it were read.
    bool ready() const { return m_ready; }

    // Column number (1-based, as mdb_bind_column counts) of a name; 0 when the table has no such
    // column.
    int columnNumber(const char* name) const {
        for (unsigned int i = 0; i < m_table->columns->len; ++i) {
            if (sameName(storedName(column(i + 1)->name, sizeof column(i + 1)->name), name))
                return static_cast<int>(i) + 1;
        }
        return 0;
    }
    MdbColumn* column(int number) const {
        return static_cast<MdbColumn*>(g_ptr_array_index(m_table->columns, number - 1));
    }

private:
    MdbTableDef* m_table = nullptr;
    bool m_ready = false;
};

// The catalog entry of a table; nullptr when the file has no table of that name.
MdbCatalogEntry* findTable(MdbHandle* mdb, const char* name) {
    GPtrArray* catalog = mdb->catalog;
    if (!catalog)
        return nullptr;
    for (unsigned int i = 0; i < catalog->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
        if (entry && entry->object_type == MDB_TABLE &&
            sameName(storedName(entry->object_name, sizeof entry->object_name), name))
            return entry;
    }
    return nullptr;
}

// Opens a table with the given columns and checks them: the table exists, its definition can be
// read, and every column exists with the kind the record format gives it. Text columns are bound.
Status openJetTable(MdbHandle* mdb, const std::string& path, const char* tableName,
                    std::span<const JetColumnSpec> specs, std::unique_ptr<JetTable>& table,
                    std::vector<JetField>& fields) {
    MdbCatalogEntry* entry = findTable(mdb, tableName);
    if (!entry)
        return jetError(path, std::string("it is not a record database: it has no table ") + tableName + ".");
    table = std::make_unique<JetTable>(entry);
    if (!table->ready())
        return damagedError(path,
                            std::string("the definition of its table ") + tableName + " cannot be read.");
    fields.assign(specs.size(), JetField());
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const int number = table->columnNumber(specs[i].name);
        if (number == 0)
            return jetError(path,
                            std::string("its table ") + tableName + " has no column " + specs[i].name + ".");
        JetField& field = fields[i];
        field.column = table->column(number);
        if (!hasKind(field.column, specs[i].kind))
            return damagedError(path, std::string("the column ") + specs[i].name + " of its table " +
                                          tableName + " does not hold " +
                                          (specs[i].kind == JetKind::Number ? "numbers." : "texts."));
        if (specs[i].kind == JetKind::Text) {
            field.text.assign(mdb->bind_size > 0 ? mdb->bind_size : MDB_BIND_SIZE, '\0');
            if (mdb_bind_column(table->get(), number, field.text.data(), nullptr) != number)
                return damagedError(path, std::string("the column ") + specs[i].name + " of its table " +
                                              tableName + " cannot be read.");
        }
    }
    return {};
}

// Walks every row of a table with the given columns; onRow gets the fields in the order of the
// specs and returns false to skip the rest (the walk goes on to check them), or an error for a
// damaged row.
//
// The walk goes over the pages the table's usage map lists, as libmdb's mdb_fetch_row does, but
// refuses what mdb_fetch_row passes over without a word: a listed page that is not a data page of
// this table (a zeroed or overwritten page), a row whose place does not lie inside its page, a row
// libmdb cannot take apart, and a table whose rows do not add up to the count its definition keeps.
// Such a table would otherwise be read with readings missing.
template <typename OnRow>
Status readJetTable(MdbHandle* mdb, const std::string& path, const char* tableName,
                    std::span<const JetColumnSpec> specs, OnRow&& onRow) {
    std::unique_ptr<JetTable> table;
    std::vector<JetField> fields;
    if (Status status = openJetTable(mdb, path, tableName, specs, table, fields); !status)
        return status;
    MdbTableDef* def = table->get();
    const int pageSize = static_cast<int>(mdb->fmt->pg_size);
    const int rowCountOffset = static_cast<int>(mdb->fmt->row_count_offset);
    const std::string name = std::string("its table ") + tableName;
    const auto onPage = [&](std::int64_t page) { return " on page " + std::to_string(page) + " of " + name; };
    std::uint64_t rows = 0;
    bool wanted = true;
    std::int64_t page = 0;
    while (true) {
        const gint32 next = mdb_map_find_next(mdb, def->usage_map, static_cast<unsigned int>(def->map_sz),
                                              static_cast<guint32>(page));
        if (next == 0)
            break;
        if (next < 0 || next <= page)
            return damagedError(path, "the list of the pages of " + name + " cannot be read.");
        page = next;
        if (mdb_read_pg(mdb, static_cast<unsigned long>(page)) != pageSize ||
            mdb->pg_buf[0] != MDB_PAGE_DATA ||
            mdb_get_int32(mdb->pg_buf, 4) != static_cast<long>(def->entry->table_pg))
            return damagedError(path, name + " lists page " + std::to_string(page) +
                                          ", which is not one of its data pages.");
        // The row offsets follow the row count; the rows lie between them and the end of the page,
        // each ending where the one before it starts.
        const int count = mdb_get_int16(mdb->pg_buf, rowCountOffset);
        const int offsetsEnd = rowCountOffset + 2 + 2 * count;
        if (offsetsEnd > pageSize)
            return damagedError(path, "the row count" + onPage(page) + " does not fit the page.");
        constexpr int kOffsetMask = 0x1fff;
        constexpr int kDeletedRow = 0x4000;
        for (int row = 0; row < count; ++row) {
            const int offset = mdb_get_int16(mdb->pg_buf, rowCountOffset + 2 + 2 * row);
            if (offset & kDeletedRow)
                continue;
            const int start = offset & kOffsetMask;
            const int end =
                row == 0 ? pageSize : mdb_get_int16(mdb->pg_buf, rowCountOffset + 2 * row) & kOffsetMask;
            if (start < offsetsEnd || start >= end || end > pageSize)
                return damagedError(path, "a row" + onPage(page) + " lies outside its page.");
            if (!mdb_read_row(def, static_cast<unsigned int>(row)))
                return damagedError(path, "a row" + onPage(page) + " cannot be read.");
            ++rows;
            if (wanted) {
                Result<bool> more = onRow(static_cast<const std::vector<JetField>&>(fields));
                if (!more)
                    return more.status();
                wanted = *more;
            }
        }
    }
    if (rows != def->num_rows)
        return damagedError(path, name + " holds " + std::to_string(rows) +
                                      " rows where its definition counts " + std::to_string(def->num_rows) +
                                      ".");
    return {};
}

Error damagedRow(const std::string& path, const char* tableName) {
    return damagedError(path, std::string("a row of its table ") + tableName + " cannot be read.");
}

class JetStore final : public RecordDatabase::Store {
public:
    JetStore(std::string path, MdbHandle* mdb, bool func2)
        : Store(std::move(path)), m_mdb(mdb), m_func2(func2) {}
    ~JetStore() override { (void)close(); }

    RecordFormat format() const override { return RecordFormat::Jet; }
    bool hasFunc2Column() const override { return m_func2; }
    bool isReadOnly() const override { return true; }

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
        Status status = readJetTable(m_mdb, path(), "read_date", kDateColumns,
                                     [&](const std::vector<JetField>& f) -> Result<bool> {
                                         const std::optional<double> stored = fieldNumber(m_mdb, f[0]);
                                         if (!stored)
                                             return damagedRow(path(), "read_date");
                                         if (*stored == *stored) {
                                             const DateTime value = DateTime::fromOleDate(*stored);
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
        Status status = readJetTable(m_mdb, path(), "read_function", kFunctionColumns,
                                     [&](const std::vector<JetField>& f) -> Result<bool> {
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

    Result<std::vector<double>> readColumn(Column column, std::int64_t first, std::int64_t maxCount,
                                           StatsAccumulator* other) override {
        if (Status status = load(); !status)
            return status;
        const auto [begin, end] = window(first, maxCount);
        std::vector<double> values;
        values.reserve(end - begin);
        for (std::size_t i = begin; i < end; ++i) {
            values.push_back(column == Column::Value ? m_rows[i].value : m_rows[i].second);
            if (other)
                other->add(column == Column::Value ? m_rows[i].second : m_rows[i].value);
        }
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
        Status status = readJetTable(m_mdb, path(), "read", kReadColumns,
                                     [&](const std::vector<JetField>& f) -> Result<bool> {
                                         const std::optional<double> value = fieldNumber(m_mdb, f[0]);
                                         const std::optional<double> second = fieldNumber(m_mdb, f[1]);
                                         if (!value || !second)
                                             return damagedRow(path(), "read");
                                         Reading& reading = rows.emplace_back();
                                         reading.value = *value;
                                         reading.second = *second;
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
    if (!mdb->fmt || mdb->fmt->pg_size <= 0 ||
        static_cast<std::size_t>(mdb->fmt->pg_size) > sizeof mdb->pg_buf) {
        mdb_close(mdb);
        return damagedError(path, "its page size is not one of Jet's.");
    }
    // The catalog is the table MSysObjects, whose definition is on page 2. libmdb reads its rows
    // without checking the definition first, so the definition is checked here the same way as
    // the record tables' ones. libmdb also binds the catalog's names to buffers of
    // MDB_MAX_OBJ_NAME bytes: the bind size is kept to that while the catalog is read.
    {
        MdbCatalogEntry catalogTable{};
        catalogTable.mdb = mdb;
        catalogTable.object_type = MDB_TABLE;
        catalogTable.table_pg = 2;
        std::strcpy(catalogTable.object_name, "MSysObjects");
        if (!JetTable(&catalogTable).ready()) {
            mdb_close(mdb);
            return damagedError(path, "its catalog cannot be read.");
        }
    }
    // The catalog is read once: the table definitions read later refer to its entries.
    mdb_set_bind_size(mdb, MDB_MAX_OBJ_NAME);
    const bool catalogRead = mdb_read_catalog(mdb, MDB_TABLE) != nullptr;
    mdb_set_bind_size(mdb, MDB_BIND_SIZE);
    if (!catalogRead) {
        mdb_close(mdb);
        return jetError(path, "its catalog cannot be read.");
    }
    // Every table and column the record operations read is checked here, so that a file whose
    // definitions are damaged is refused at its opening, as a damaged SQLite file is.
    bool func2 = false;
    const std::pair<const char*, std::span<const JetColumnSpec>> tables[] = {
        {"read", kReadColumns}, {"read_date", kDateColumns}, {"read_function", kFunctionColumns}};
    for (const auto& [name, specs] : tables) {
        std::unique_ptr<JetTable> table;
        std::vector<JetField> fields;
        if (Status status = openJetTable(mdb, path, name, specs, table, fields); !status) {
            table.reset();
            mdb_close(mdb);
            return status.error();
        }
        if (std::strcmp(name, "read") == 0)
            func2 = table->columnNumber("read_func2") != 0;
    }
    return std::unique_ptr<RecordDatabase::Store>(new JetStore(path, mdb, func2));
}

} // namespace recorddb
