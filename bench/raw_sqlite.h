// The anchors of the record figures: the same work done on the same record file by a plain loop
// over the SQLite C API, with nothing of the program's own around it.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace raw {

// A connection of its own to a record file, opened to read unless `flags` say otherwise.
class Connection {
public:
    explicit Connection(const std::string& path, int flags = SQLITE_OPEN_READONLY) {
        if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    ~Connection() { sqlite3_close(m_db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    sqlite3* get() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// "SELECT <column> FROM read" stepped through, each value stored into an array reserved for the
// number of rows the caller knows: the floor of a column read, the file opened afresh on a
// connection without mutexes. Empty when the file cannot be read.
inline std::vector<double> ReadColumn(const std::string& path, std::size_t rows,
                                      const char* column = "read_value") {
    std::vector<double> values;
    values.reserve(rows);
    Connection db(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string("SELECT ") + column + " FROM \"read\"";
    if (!db.get() || sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return values;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        values.push_back(sqlite3_column_double(stmt, 0));
    sqlite3_finalize(stmt);
    return values;
}

// What the sqlite3 command line tool's CSV mode does with "SELECT * FROM read" (its connection
// opened as the tool opens it): every column as SQLite's text of it, quoted where CSV needs it,
// comma-separated, rows ended by CR LF, through a buffered stream into `out`. Returns the bytes
// written (0 on failure).
inline long ExportCsv(const std::string& path, const std::string& out) {
    Connection db(path);
    sqlite3_stmt* stmt = nullptr;
    if (!db.get() || sqlite3_prepare_v2(db.get(), "SELECT * FROM \"read\"", -1, &stmt, nullptr) != SQLITE_OK)
        return 0;
    std::FILE* file = std::fopen(out.c_str(), "wb");
    if (!file) {
        sqlite3_finalize(stmt);
        return 0;
    }
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            if (i > 0)
                std::fputc(',', file);
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            if (!text)
                continue;
            if (std::strpbrk(text, ",\"\r\n") || (*text == ' ' || *text == '\t')) {
                std::fputc('"', file);
                for (const char* c = text; *c; ++c) {
                    if (*c == '"')
                        std::fputc('"', file);
                    std::fputc(*c, file);
                }
                std::fputc('"', file);
            } else {
                std::fputs(text, file);
            }
        }
        std::fputs("\r\n", file);
    }
    sqlite3_finalize(stmt);
    const long size = std::ftell(file);
    return std::fclose(file) == 0 ? size : 0;
}

// A record file written row by row as logging writes it, by a plain loop over a connection of its
// own: exclusive locking mode, WAL, synchronous=NORMAL, each row inserted and committed in a
// transaction of its own (BEGIN IMMEDIATE ... COMMIT) with statements prepared once. The file
// must already have the record's tables.
class RowLogger {
public:
    explicit RowLogger(const std::string& path) : m_db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX) {
        m_ok = m_db.get() && Exec("PRAGMA locking_mode=EXCLUSIVE") && Exec("PRAGMA journal_mode=WAL") &&
               Exec("PRAGMA synchronous=NORMAL") && Prepare("BEGIN IMMEDIATE", m_begin) &&
               Prepare("INSERT INTO \"read\" (read_value, read_value_2ND, read_time) VALUES (?1, ?2, ?3)",
                       m_insert) &&
               Prepare("COMMIT", m_commit);
    }
    ~RowLogger() {
        sqlite3_finalize(m_begin);
        sqlite3_finalize(m_insert);
        sqlite3_finalize(m_commit);
    }
    RowLogger(const RowLogger&) = delete;
    RowLogger& operator=(const RowLogger&) = delete;

    bool ok() const { return m_ok; }

    // One row in a transaction of its own; false when any step failed.
    bool Row(double value, double second, const std::string& time) {
        if (!m_ok)
            return false;
        sqlite3_bind_double(m_insert, 1, value);
        sqlite3_bind_double(m_insert, 2, second);
        sqlite3_bind_text(m_insert, 3, time.data(), static_cast<int>(time.size()), SQLITE_STATIC);
        m_ok = Step(m_begin) && Step(m_insert) && Step(m_commit);
        return m_ok;
    }

private:
    bool Exec(const char* sql) {
        return sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    bool Prepare(const char* sql, sqlite3_stmt*& stmt) {
        return sqlite3_prepare_v2(m_db.get(), sql, -1, &stmt, nullptr) == SQLITE_OK;
    }
    static bool Step(sqlite3_stmt* stmt) {
        const bool done = sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_reset(stmt);
        return done;
    }

    Connection m_db;
    sqlite3_stmt* m_begin = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_commit = nullptr;
    bool m_ok = false;
};

} // namespace raw
