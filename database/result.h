// Error reporting of the record database: a small status and result type instead of exceptions.
//
// Every operation of database/ returns a Status (success or an Error) or a Result<T> (a value or an
// Error). Nothing in this folder throws to its callers; only std::bad_alloc can pass through, as
// from any standard container. Reading the value of a failed Result is a programming error and
// aborts the process.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <variant>

namespace recorddb {

// What kind of failure an Error reports, so that a caller can pick its message and caption.
enum class ErrorCode {
    FolderNotFound,    // the DB working folder could not be made the current directory
    FileNotFound,      // the record file does not exist
    FileExists,        // a record file was to be created where a file already exists
    ReadOnlyJet,       // a write into a genuine Jet (Access) file was refused; nothing was changed
    ReadOnlyFile,      // a write into a record file that cannot be written here was refused; likewise
    FolderNotWritable, // a record file was to be created in a folder this process cannot write into
    InvalidArgument,   // a value the record format does not take (zero-length text, bad date, slot)
    NoCurrentRecord,   // a row was to be edited in a table that has none
    Engine,            // SQLite reported an error (locked, damaged or full disk, missing table, ...)
    JetRead,           // libmdb could not read the Jet file, or a table or column is missing in it
    Io,                // a file-system call failed
};

struct Error {
    ErrorCode code = ErrorCode::Engine;
    std::string message; // English text, complete enough to show to the user as it is
};

// The texts of a missing DB working folder at the logging start; the other record operations use
// the same text with captions of their own.
inline constexpr const char* kFolderNotFoundText = "Database working folder not found.";
inline constexpr const char* kFolderCheckCaption = "Database folder check";

class [[nodiscard]] Status {
public:
    Status() = default; // success
    Status(Error error) : m_error(std::move(error)), m_failed(true) {}

    static Status success() { return Status(); }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return m_error; }
    ErrorCode code() const { return m_error.code; }
    const std::string& message() const { return m_error.message; }

private:
    Error m_error;
    bool m_failed = false;
};

template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_data(std::in_place_index<1>, std::move(error)) {}
    Result(Status status) : m_data(std::in_place_index<1>, status.error()) {
        if (status.ok())
            fail("Result built from a successful Status");
    }

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        if (!ok())
            fail(std::get<1>(m_data).message.c_str());
        return std::get<0>(m_data);
    }
    const T& value() const& {
        if (!ok())
            fail(std::get<1>(m_data).message.c_str());
        return std::get<0>(m_data);
    }
    T&& value() && {
        if (!ok())
            fail(std::get<1>(m_data).message.c_str());
        return std::get<0>(std::move(m_data));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const {
        static const Error none{ErrorCode::Engine, {}};
        return ok() ? none : std::get<1>(m_data);
    }
    ErrorCode code() const { return error().code; }
    const std::string& message() const { return error().message; }
    Status status() const { return ok() ? Status() : Status(std::get<1>(m_data)); }

private:
    [[noreturn]] static void fail(const char* what) {
        std::fprintf(stderr, "recorddb::Result: value of a failed result used: %s\n", what);
        std::abort();
    }

    std::variant<T, Error> m_data;
};

} // namespace recorddb
