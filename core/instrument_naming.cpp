#include "core/instrument_naming.h"

namespace {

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

QString DescribeInstrument(const QString& idn, const QString& resource) {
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
