#include "database/batch_writer.h"

namespace recorddb {

BatchWriter::BatchWriter(RecordDatabase& db, BatchPolicy policy) : m_db(db), m_policy(policy) {}

Status BatchWriter::add(const Reading& reading, Clock::time_point now) {
    if (m_pending == 0)
        m_batchStart = now;
    Status appended = m_db.append(reading);
    if (!appended) {
        m_pending = 0;
        return appended;
    }
    ++m_pending;
    if (m_pending >= m_policy.rows || now - m_batchStart >= m_policy.maxAge)
        return commit();
    return {};
}

Status BatchWriter::finish() {
    return commit();
}

Status BatchWriter::commit() {
    if (m_pending == 0)
        return {};
    Status committed = m_db.commit();
    if (committed)
        m_committed += static_cast<std::int64_t>(m_pending);
    m_pending = 0;
    return committed;
}

} // namespace recorddb
