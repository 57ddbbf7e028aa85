// Reading the second function back into the Device Settings dialog: its list of second functions,
// the second function the instrument measures, its range or unit and its option.
#include "framework/numbers.h"
#include "settings/device_settings_dlg.h"
#include "settings/device_settings_ids.h"

using namespace devset;

namespace {

// The position in a second-function range list (as filled) that a range reply selects, or -1.
int MatchSecondRange(const QString& key, const QStringList& choices, const QString& reply, bool extended) {
    // Returns the first choice whose numeric parse equals v exactly, or -1.
    auto byNumber = [&](double v) {
        for (int i = 0; i < choices.size(); ++i)
            if (fw::AtoF(choices[i]) == v)
                return i;
        return -1;
    };
    // Codes are tried in list order, and the first code found in the reply wins. The k-th code
    // gives position firstPosition + k - 1, so with firstPosition 2, "04" (third code) gives 3. A
    // position past the list gives -1.
    auto byExponent = [&](std::initializer_list<const char*> codes, int firstPosition) {
        // The exponent digits of the reply name the choice; none names AUTO.
        int position = firstPosition;
        for (const char* code : codes) {
            if (reply.contains(QLatin1String(code)))
                return position - 1 < choices.size() ? position - 1 : -1;
            ++position;
        }
        return 0;
    };
    if (key == QLatin1String("VOLT") || key == QLatin1String("CURR"))
        return byNumber(fw::AtoF(reply));
    if (key == QLatin1String("RES") || key == QLatin1String("FRES"))
        return byExponent({"02", "03", "04", "05", "06", "07", "08"}, 2);
    if (key == QLatin1String("CAP")) {
        // The extended capacitance list adds the "03" and "02" codes.
        if (extended)
            return byExponent({"09", "08", "07", "06", "05", "04", "03", "02"}, 2);
        return byExponent({"09", "08", "07", "06", "05", "04"}, 2);
    }
    // The AC rows: 750 and above is the top range (an instrument may report it as 1000).
    double v = fw::AtoF(reply);
    // For example, a reply of 1000 is clamped to 750 before lookup.
    if (v >= 750)
        v = 750;
    return byNumber(v);
}

} // namespace

void CSetDeviceDlg::ReadSecondFunctionState() {
    ReadBackScope readBack(*this);
    if (!IsInstrument(m_nSelDevice) || ReadBackFailed())
        return;
    const int d = m_nSelDevice;
    // All three combos are emptied first, so repeated calls do not append duplicates.
    m_comboSecondFunction.ResetContent();
    m_comboSecondOption.ResetContent();
    m_comboSecondRange.ResetContent();
    auto primaryText = [this] {
        const int p = m_listFunction.GetCurSel();
        return p >= 0 ? m_listFunction.GetText(p) : QString();
    };
    auto enable = [this](std::initializer_list<int> ids, bool on) {
        for (int id : ids)
            EnableItem(id, on);
    };
    auto show = [this](std::initializer_list<int> ids, bool on) {
        for (int id : ids)
            ShowItem(id, on);
    };

    // The second function.
    QString name = primaryText();
    // Rows without a second function leave name as the primary function text, and that text then
    // picks the range row below.
    const int row = SecondMatrixRow(name);
    // On the 8111, a row whose first entry contains TCOUPL gets a disabled second-function combo
    // but visible range and option combos.
    const bool noSecond8111 = Is8111() && SecondMatrixFirstEntry(row).contains(QLatin1String("TCOUPL"));
    if (row == kMatrixNoneRow) {
        // Continuity, diode and ratio have no second function.
    } else if (noSecond8111) {
        EnableItem(kSecondFunctionCombo, false);
        show({kSecondRangeCombo, kSecondOptionCombo}, true);
    } else {
        EnableItem(kSecondFunctionCombo, true);
        name = Cleaned(QueryInstrument(d, QStringLiteral("func2?\n")));
        if (ReadBackFailed())
            return;
        const int index = SecondNameIndex(name);
        QStringList entries;
        QString wanted;
        if (Is8120()) {
            enable({kSecondRangeCombo, kSecondOptionCombo}, false);
            entries = SecondFunctionList8120();
            // The 8120 list is matched by button name; the others are matched by name.
            wanted = QLatin1String(SecondFunctionNames()[index].buttonName);
        } else {
            entries = SecondMatrixEntries(row, Is8111());
            wanted = QLatin1String(SecondFunctionNames()[index].name);
        }
        for (const QString& e : entries)
            m_comboSecondFunction.AddString(e);
        const int at = entries.indexOf(wanted);
        // A second function missing from the list selects NONE. If NONE is also absent, indexOf
        // gives -1 and nothing is selected.
        m_comboSecondFunction.SetCurSel(at >= 0 ? at : entries.indexOf(QStringLiteral("NONE")));

        const int chosen = m_comboSecondFunction.GetCurSel();
        const QString second = chosen >= 0 ? m_comboSecondFunction.GetLBText(chosen) : QString();
        const QString primary = primaryText();
        if (Is8120()) {
            enable({kSecondRangeCombo, kSecondOptionCombo}, false);
        } else if (primary.contains(QLatin1String("TEMP")) && second.contains(QLatin1String("TCO"))) {
            show({kSecondRangeCombo, kSecondRangeLabel, kSecondOptionCombo, kSecondOptionLabel}, true);
            show({kTransducerLabel, kTransducerCombo}, false);
        } else if (primary.contains(QLatin1String("TCO")) && second.contains(QLatin1String("TEMP"))) {
            show({kTransducerLabel, kTransducerCombo}, true);
        }
    }

    // The range or unit.
    const bool extended = g_capRangeExtended == 1;
    // An extended 8120 stops here with the range and option combos disabled.
    if (extended && Is8120()) {
        enable({kSecondRangeCombo, kSecondOptionCombo}, false);
        return;
    }
    const int rangeRow = SecondRangeRowOfName(name);
    const QString key = SecondRangeKey(rangeRow);
    if (key.contains(QLatin1String("NONE"))) {
        show({kSecondRangeCombo, kSecondRangeLabel, kSecondOptionCombo, kSecondOptionLabel}, false);
        return;
    }
    if (!extended) {
        if (Is8120())
            enable({kSecondRangeCombo, kSecondOptionCombo}, false);
        else
            show({kSecondRangeCombo, kSecondRangeLabel, kSecondOptionCombo, kSecondOptionLabel}, true);
    } else {
        show({kSecondRangeCombo, kSecondRangeLabel, kSecondOptionCombo, kSecondOptionLabel}, true);
        // On an extended 8111, these keys hide the whole second-function group, including its
        // function combo.
        if (Is8111() && (key.contains(QLatin1String("TEMP")) || key.contains(QLatin1String("RES")) ||
                         key.contains(QLatin1String("FRES")) || key.contains(QLatin1String("CAP"))))
            show({kSecondFunctionCombo, kSecondOptionCombo, kSecondRangeCombo, kSecondFunctionLabel,
                  kSecondOptionLabel, kSecondRangeLabel},
                 false);
    }
    const QStringList choices = SecondRangeChoices(rangeRow, extended, Is8111());
    if (SecondRangeIsUnit(rangeRow)) {
        SetDlgItemText(kSecondRangeLabel, QStringLiteral("UNIT"));
        const QString unit = QueryInstrument(d, QStringLiteral("UNIT?\n"));
        if (ReadBackFailed())
            return;
        for (const QString& c : choices)
            m_comboSecondRange.AddString(c);
        // The unit reply must equal a choice exactly, otherwise -1 leaves nothing selected.
        m_comboSecondRange.SetCurSel(static_cast<int>(choices.indexOf(unit)));
    } else {
        SetDlgItemText(kSecondRangeLabel, QStringLiteral("Range"));
        const QString autoReply = QueryInstrument(d, key + QStringLiteral(":range:auto?\n"));
        if (ReadBackFailed())
            return;
        // A reply with '0' reads the fixed range, and one with '1' selects AUTO at position 0. A
        // reply with neither leaves the range combo empty.
        if (autoReply.contains('0')) {
            const QString range = QueryInstrument(d, key + QStringLiteral(":range?\n"));
            if (ReadBackFailed())
                return;
            for (const QString& c : choices)
                m_comboSecondRange.AddString(c);
            m_comboSecondRange.SetCurSel(MatchSecondRange(key, choices, range, extended));
        } else if (autoReply.contains('1')) {
            for (const QString& c : choices)
                m_comboSecondRange.AddString(c);
            m_comboSecondRange.SetCurSel(0);
        }
    }

    // The option.
    const int kind = SecondOptionKindOfKey(key);
    if (kind == kOptionNone) {
        show({kSecondOptionLabel, kSecondOptionCombo}, false);
        return;
    }
    QString query;
    switch (kind) {
    case kOptionAperture: {
        // The source is removed from the key. For example, "FREQ:VOLT" becomes "FREQ:", so the
        // query is "FREQ:APERture?\n".
        QString head = key;
        head.replace(QLatin1String(":VOLT"), QLatin1String(":"));
        head.replace(QLatin1String(":CURR"), QLatin1String(":"));
        query = head + QStringLiteral("APERture?\n");
        break;
    }
    case kOptionBandwidth:
        query = QStringLiteral("DETector:BANDwidth?\n");
        break;
    case kOptionSensor:
        query = QStringLiteral("TEMP:RTD:TYPE?\n");
        break;
    case kOptionType:
        query = QStringLiteral("TCO:TYPE?\n");
        break;
    default:
        query = key + QStringLiteral(":nplc?\n");
        break;
    }
    const QString reply = QueryInstrument(d, query);
    if (ReadBackFailed())
        return;
    SetDlgItemText(kSecondOptionLabel, SecondOptionLabel(kind));
    const QStringList options = SecondOptionChoices(kind, Is8111());
    for (const QString& o : options)
        m_comboSecondOption.AddString(o);
    int at = -1;
    for (int i = 0; i < options.size() && at < 0; ++i) {
        // Types and sensors must match as exact text. Other options compare numerically, so
        // differently written forms of the same number match.
        const bool byText = kind == kOptionType || kind == kOptionSensor;
        if (byText ? options[i] == reply : fw::AtoF(options[i]) == fw::AtoF(reply))
            at = i;
    }
    SelectOrFirst(kSecondOptionCombo, at);
}

// Fills the second-function lists without reading range or option. Only the 8120 asks the
// instrument which second function is set; the other models select NONE.
void CSetDeviceDlg::FillSecondFunctionLists() {
    ReadBackScope readBack(*this);
    if (!IsInstrument(m_nSelDevice) || ReadBackFailed())
        return;
    m_comboSecondFunction.ResetContent();
    m_comboSecondOption.ResetContent();
    m_comboSecondRange.ResetContent();
    if (Is8120()) {
        // Its present second function, from the 8120's own list.
        EnableItem(kSecondRangeCombo, false);
        EnableItem(kSecondOptionCombo, false);
        const QString name = Cleaned(QueryInstrument(m_nSelDevice, QStringLiteral("func2?\n")));
        if (ReadBackFailed())
            return;
        EnableItem(kSecondFunctionCombo, true);
        const QStringList entries = SecondFunctionList8120();
        for (const QString& e : entries)
            m_comboSecondFunction.AddString(e);
        const int at =
            entries.indexOf(QLatin1String(SecondFunctionNames()[SecondNameIndex(name)].buttonName));
        m_comboSecondFunction.SetCurSel(at >= 0 ? at : entries.indexOf(QStringLiteral("NONE")));
        return;
    }
    const int p = m_listFunction.GetCurSel();
    const int row = SecondMatrixRow(p >= 0 ? m_listFunction.GetText(p) : QString());
    if (row == kMatrixNoneRow)
        return;
    // On the 8111, thermocouple rows disable all three second-function combos and leave them
    // empty.
    if (Is8111() && SecondMatrixFirstEntry(row).contains(QLatin1String("TCOUPL"))) {
        for (int id : {kSecondFunctionCombo, kSecondRangeCombo, kSecondOptionCombo})
            EnableItem(id, false);
        return;
    }
    // The range and option combos are enabled here even though nothing fills them in this method.
    for (int id : {kSecondFunctionCombo, kSecondRangeCombo, kSecondOptionCombo})
        EnableItem(id, true);
    const QStringList entries = SecondMatrixEntries(row, Is8111());
    for (const QString& e : entries)
        m_comboSecondFunction.AddString(e);
    m_comboSecondFunction.SetCurSel(entries.indexOf(QStringLiteral("NONE")));
}
