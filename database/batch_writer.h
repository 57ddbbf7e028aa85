// Appending readings in batches, as a capture does: each reading goes into the record's open batch,
// and the batch is committed when it holds a set number of rows or its first row has waited a set
// time, whichever comes first, and at finish(). A crash or a kill therefore loses at most the rows
// of the batch not yet committed, never the rows before it, and never the file.
#pragma once

#include "database/record_database.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace recorddb {

struct BatchPolicy {
    std::size_t rows = 1000;               // a batch is committed when it holds this many rows
    std::chrono::milliseconds maxAge{250}; // or when its first row is this old
};

class BatchWriter {
public:
    using Clock = std::chrono::steady_clock;

    // The writer appends to `db`, which stays open for its lifetime.
    explicit BatchWriter(RecordDatabase& db, BatchPolicy policy = {});

    // Appends one reading taken at `now` and commits the batch when it is full or old enough.
    // On an error the open batch is rolled back (its rows are lost, the committed rows stay).
    Status add(const Reading& reading, Clock::time_point now);
    // Commits the open batch.
    Status finish();

    // Rows this writer has committed, and rows appended and not yet committed.
    std::int64_t committedRows() const { return m_committed; }
    std::size_t pendingRows() const { return m_pending; }

private:
    Status commit();

    RecordDatabase& m_db;
    BatchPolicy m_policy;
    Clock::time_point m_batchStart{};
    std::size_t m_pending = 0;
    std::int64_t m_committed = 0;
};

} // namespace recorddb
