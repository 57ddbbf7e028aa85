// The measurement window's QueryInstrument.
#include "core/instrument_query.h"
#include "app/measurement_window.h"

namespace {

// The window reads one buffer of a reply and drops the rest of a longer one; the reply text loses
// its double quotes and its trailing white space.
core::QueryRules WindowQueryRules() {
    core::QueryRules rules;
    rules.mode = core::ReadMode::OneReadDropRest;
    rules.removeQuotes = true;
    return rules;
}

} // namespace

QString CT8100A_APDlg::QueryInstrument(int device, const QString& command) {
    return Query(device, command).text;
}

core::Reply CT8100A_APDlg::Query(int device, const QString& command) {
    // An identification goes to a resource index (discovery identifies a resource before it has
    // an instrument index); every other command to an instrument index.
    int raw = -1;
    if (command.contains(QLatin1String("*IDN?")))
        raw = device;
    else if (device >= 0 && device < static_cast<int>(m_nRawIndex.size()))
        raw = m_nRawIndex[device];
    const ViSession vi = raw >= 0 && raw < static_cast<int>(m_viRaw.size()) ? m_viRaw[raw] : VI_NULL;

    static const core::QueryRules rules = WindowQueryRules();
    core::Reply reply = core::QueryInstrument(vi, command, rules);
    m_szCommand = reply.command;
    m_szReply = reply.bytes;
    m_nRetCount = reply.lastCount;
    if (reply.read) {
        m_viStatus = reply.status;
        m_bReadOk = reply.ok() ? 1 : 0;
    }
    return reply;
}
