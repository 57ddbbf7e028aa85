// Appending readings in batches, as a capture does: each reading joins the open batch, and the
// batch is written and committed in one transaction when it holds a set number of rows or its first
// row has waited a set time, whichever comes first, and at finish(). A crash or a kill therefore
// loses at most the rows of the batch not yet committed, never the rows before it, and never the
// file. The batch is held here until it is written: call finish() before closing the record.
#pragma once

#include "database/record_database.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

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

    // Adds one reading taken at `now` to the batch and commits the batch when it is full or old
    // enough. On an error the batch is lost, the committed rows stay.
    Status add(const Reading& reading, Clock::time_point now);
    // Commits the batch.
    Status finish();

    // Rows this writer has committed, and rows of the batch not yet committed.
    std::int64_t committedRows() const { return m_committed; }
    std::size_t pendingRows() const { return m_batch.size(); }

private:
    Status commit();

    RecordDatabase& m_db;
    BatchPolicy m_policy;
    std::vector<Reading> m_batch;
    Clock::time_point m_batchStart{};
    std::int64_t m_committed = 0;
};

} // namespace recorddb
