/*
 * Batches readings into single transactions: add() starts the age clock at a batch's first reading
 * and commits on the row or age limit, and finish() flushes the remainder through the same
 * commit().
 */
#include "database/batch_writer.h"

namespace recorddb {

BatchWriter::BatchWriter(RecordDatabase& db, BatchPolicy policy) : m_db(db), m_policy(policy) {
    m_batch.reserve(m_policy.rows);
}

Status BatchWriter::add(const Reading& reading, Clock::time_point now) {
    if (m_batch.empty())
        m_batchStart = now;
    m_batch.push_back(reading);
    if (m_batch.size() >= m_policy.rows || now - m_batchStart >= m_policy.maxAge)
        return commit();
    return {};
}

Status BatchWriter::finish() {
    return commit();
}

Status BatchWriter::commit() {
    if (m_batch.empty())
        return {};
    // One transaction: the rows and their commit.
    Status written = m_db.appendAndCommit(m_batch);
    if (written)
        m_committed += static_cast<std::int64_t>(m_batch.size());
    // Cleared on failure too, so a failed batch is dropped, not retried with the next reading.
    m_batch.clear();
    return written;
}

} // namespace recorddb
