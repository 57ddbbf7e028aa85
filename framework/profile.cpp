#include "framework/profile.h"

#include "framework/text.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace fw {
namespace {

struct IniLines {
    QStringList lines;
    QString eol = "\n";
    bool bom = false;
};

bool ReadLines(const QString& path, IniLines& out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = file.readAll();
    if (data.startsWith("\xEF\xBB\xBF")) {
        out.bom = true;
        data.remove(0, 3);
    }
    if (data.contains("\r\n"))
        out.eol = "\r\n";
    QString text = QString::fromUtf8(data);
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    out.lines = text.split('\n');
    // A final line break gives an empty last element that is not a line of the file.
    if (!out.lines.isEmpty() && out.lines.back().isEmpty())
        out.lines.pop_back();
    return true;
}

QString TrimBlanks(const QString& s) {
    int b = 0;
    int e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.mid(b, e - b);
}

// The section name when the line is a section header, else a null string.
QString SectionOf(const QString& line) {
    QString t = TrimBlanks(line);
    if (!t.startsWith('['))
        return {};
    int close = t.indexOf(']');
    if (close < 0)
        return {};
    return TrimBlanks(t.mid(1, close - 1));
}

bool SplitEntry(const QString& line, QString& key, QString& value) {
    QString t = TrimBlanks(line);
    if (t.isEmpty() || t.startsWith(';') || t.startsWith('['))
        return false;
    int eq = t.indexOf('=');
    if (eq < 0)
        return false;
    key = TrimBlanks(t.left(eq));
    value = TrimBlanks(t.mid(eq + 1));
    return true;
}

QString Unquote(const QString& v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString GetProfileString(const QString& path, const QString& section, const QString& key,
                         const QString& fallback, size_t maxBytes) {
    IniLines ini;
    QString result = fallback;
    if (ReadLines(path, ini)) {
        bool inSection = false;
        bool sectionSeen = false;
        for (const QString& line : ini.lines) {
            QString name = SectionOf(line);
            if (!name.isNull()) {
                // Only the first section of that name counts.
                if (inSection)
                    break;
                inSection = !sectionSeen && SameName(name, section);
                sectionSeen = sectionSeen || inSection;
                continue;
            }
            if (!inSection)
                continue;
            QString k, v;
            if (SplitEntry(line, k, v) && SameName(k, key)) {
                result = Unquote(v);
                break;
            }
        }
    }
    return CutToBytes(result, maxBytes);
}

bool WriteProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value) {
    IniLines ini;
    ReadLines(path, ini); // a missing file starts empty
    QString entry = key + "=" + value;

    int sectionStart = -1; // index of the header line
    int sectionEnd = -1;   // index after the last entry line of the section
    for (int i = 0; i < ini.lines.size(); ++i) {
        QString name = SectionOf(ini.lines[i]);
        if (!name.isNull()) {
            if (sectionStart >= 0)
                break;
            if (SameName(name, section)) {
                sectionStart = i;
                sectionEnd = i + 1;
            }
            continue;
        }
        if (sectionStart < 0)
            continue;
        QString k, v;
        if (SplitEntry(ini.lines[i], k, v)) {
            if (SameName(k, key)) {
                ini.lines[i] = entry;
                sectionEnd = -2; // replaced
                break;
            }
        }
        if (!TrimBlanks(ini.lines[i]).isEmpty())
            sectionEnd = i + 1;
    }
    if (sectionStart < 0) {
        if (!ini.lines.isEmpty() && !TrimBlanks(ini.lines.back()).isEmpty())
            ini.lines.append(QString());
        ini.lines.append("[" + section + "]");
        ini.lines.append(entry);
    } else if (sectionEnd != -2) {
        ini.lines.insert(sectionEnd, entry);
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray data;
    if (ini.bom)
        data += "\xEF\xBB\xBF";
    for (const QString& line : ini.lines) {
        data += line.toUtf8();
        data += ini.eol.toUtf8();
    }
    if (file.write(data) != data.size())
        return false;
    return file.commit();
}

} // namespace fw
