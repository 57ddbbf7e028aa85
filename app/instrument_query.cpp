// QueryInstrument and DescribeInstrument.
#include "app/measurement_window.h"
#include "framework/text.h"

namespace {

// Room of the command buffer: 99 bytes and the terminator.
constexpr size_t kCommandBytes = 99;
// One read takes at most this many bytes.
constexpr ViUInt32 kReplyBytes = 1024;

bool IsTrailingSpace(QChar c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The part of `text` from `start` that is `count` characters long, with the rules of the dialog
// framework's string class: a negative start counts as 0, a negative count gives nothing and a
// part reaching past the end stops there.
QString Mid(const QString& text, qsizetype start, qsizetype count) {
    if (start < 0)
        start = 0;
    if (count < 0 || start >= text.size())
        return {};
    return text.mid(start, count);
}

} // namespace

QString CT8100A_APDlg::QueryInstrument(int device, const QString& command) {
    // An identification goes to a resource index (discovery identifies a resource before it has
    // an instrument index); every other command to an instrument index.
    int raw = -1;
    if (command.contains(QLatin1String("*IDN?")))
        raw = device;
    else if (device >= 0 && device < static_cast<int>(m_nRawIndex.size()))
        raw = m_nRawIndex[device];
    const ViSession vi = raw >= 0 && raw < static_cast<int>(m_viRaw.size()) ? m_viRaw[raw] : VI_NULL;

    m_szReply.clear();
    m_szCommand = fw::CutUtf8(command.toStdString(), kCommandBytes);
    // The command goes out byte for byte: nothing is added and nothing in it is interpreted.
    viWrite(vi, reinterpret_cast<ViConstBuf>(m_szCommand.data()), static_cast<ViUInt32>(m_szCommand.size()),
            &m_nRetCount);

    // Only a query whose first '?' follows at least one character is answered.
    const size_t question = m_szCommand.find('?');
    if (question != std::string::npos && question > 0) {
        char buffer[kReplyBytes];
        ViUInt32 got = 0;
        m_viStatus = viRead(vi, reinterpret_cast<ViBuf>(buffer), kReplyBytes, &got);
        m_nRetCount = got;
        m_bReadOk = m_viStatus == VI_SUCCESS ? 1 : 0;
        const size_t count = got < kReplyBytes ? got : kReplyBytes;
        // The reply ends at its first NUL byte, or at the bytes received.
        size_t end = 0;
        while (end < count && buffer[end] != '\0')
            ++end;
        m_szReply.assign(buffer, end);
    }

    QString reply = QString::fromUtf8(m_szReply.data(), static_cast<qsizetype>(m_szReply.size()));
    reply.remove('"');
    qsizetype size = reply.size();
    while (size > 0 && IsTrailingSpace(reply[size - 1]))
        --size;
    reply.truncate(size);
    return reply;
}

QString CT8100A_APDlg::DescribeInstrument(const QString& idn, const QString& resource) {
    // The model: the second field of the identification maker,model,serial,firmware.
    QString name;
    if (idn.isEmpty()) {
        name = QStringLiteral("Unknow Manufacture");
    } else {
        const qsizetype first = idn.indexOf(',');
        const QString rest = first >= 0 ? idn.mid(first + 1) : idn;
        const qsizetype second = rest.indexOf(',');
        name = second >= 0 ? rest.left(second).toUpper() : QString();
    }

    // The interface and the serial number or address, cut from the resource string's fixed layout
    // USB0::0xVVVV::0xPPPP::SERIAL::INSTR or GPIB0::ADDRESS::INSTR.
    QString serial;
    bool bus = false;
    if (resource.contains(QLatin1String("USB"))) {
        const QString upper = resource.toUpper();
        name += QStringLiteral("-USBTMC");
        const qsizetype a = upper.size() >= 14 ? upper.indexOf(QLatin1String("::"), 14) : -1;
        const qsizetype b = upper.size() >= 22 ? upper.indexOf(QLatin1String("::"), 22) : -1;
        serial = Mid(upper, a + 2, b - a - 2);
        bus = true;
    } else if (resource.contains(QLatin1String("GPIB"))) {
        name += QStringLiteral("-GPIB");
        serial = Mid(resource, resource.indexOf(QLatin1String("::")) + 2, 2);
        bus = true;
    }
    if (bus)
        name += '-' + serial;
    name.remove(':');
    return name;
}
