#include "framework/profile.h"

#include "framework/replace_file.h"
#include "framework/text.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fw {
namespace {

// ---- Lines of the file, as bytes ----------------------------------------------------------------
// The file is handled as bytes: a line ends at CR LF, LF or a lone CR, and its text is not decoded
// until a value is handed out, so that bytes that are not UTF-8 pass through unchanged.

constexpr std::string_view kBom = "\xEF\xBB\xBF";

struct Line {
    std::size_t begin = 0;   // first byte of the line's text
    std::size_t textEnd = 0; // end of its text, where its line end starts
    std::size_t end = 0;     // after its line end
};

// The next line from `pos`; false at the end of the data.
bool NextLine(std::string_view data, std::size_t pos, Line& line) {
    if (pos >= data.size())
        return false;
    line.begin = pos;
    std::size_t i = pos;
    while (i < data.size() && data[i] != '\n' && data[i] != '\r')
        ++i;
    line.textEnd = i;
    if (i < data.size())
        i += (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ? 2 : 1;
    line.end = i;
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The section name when the line is a section header.
bool SectionOf(std::string_view line, std::string_view& name) {
    const std::string_view t = TrimBlanks(line);
    if (t.empty() || t.front() != '[')
        return false;
    const std::size_t close = t.find(']');
    if (close == std::string_view::npos)
        return false;
    name = TrimBlanks(t.substr(1, close - 1));
    return true;
}

// Key and value of an entry line ("key = value"); comments, headers and lines without '=' are
// not entries. The value keeps its quotes; the views point into the line.
bool SplitEntry(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::string_view t = TrimBlanks(line);
    if (t.empty() || t.front() == ';' || t.front() == '[')
        return false;
    const std::size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = TrimBlanks(t.substr(0, eq));
    value = TrimBlanks(t.substr(eq + 1));
    return true;
}

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Section and key names are matched without regard to case: both sides are compared in their
// case-folded form (plain ASCII folds without decoding).
std::string FoldName(std::string_view name) {
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string folded(name);
        for (char& c : folded) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return folded;
    }
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded().toStdString();
}

std::string FoldName(const QString& name) {
    return FoldName(name.toStdString());
}

std::string_view Bytes(const QByteArray& data) {
    return std::string_view(data.constData(), static_cast<std::size_t>(data.size()));
}

// ---- The parsed file, kept until the file changes -------------------------------------------------

// What identifies one state of a file on disk: a rewrite changes the modification or change time
// (kept to the nanosecond), the size, or, when the file is replaced, the inode.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileStamp Of(const struct stat& info) {
        return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    }
    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

// Where a value lies in the file's bytes (unquoted).
struct ValueSpan {
    std::size_t begin = 0;
    std::size_t size = 0;
};

// Splits bytes into lines as NextLine does, with memchr: the next CR and the next LF are kept
// until passed, so a file of any size and any line ends is split in one pass.
class LineReader {
public:
    LineReader(std::string_view data, std::size_t pos, std::size_t end)
        : m_data(data.substr(0, end)), m_pos(pos) {}

    bool Next(Line& line) {
        if (m_pos >= m_data.size())
            return false;
        const std::size_t cr = Find(m_nextCr, '\r');
        const std::size_t lf = Find(m_nextLf, '\n');
        const std::size_t stop = std::min(cr, lf);
        line.begin = m_pos;
        line.textEnd = stop;
        line.end = stop == m_data.size() ? stop : stop + ((stop == cr && lf == cr + 1) ? 2 : 1);
        m_pos = line.end;
        return true;
    }

private:
    // The next position of `c` at or after the reader's position (the data's size when none).
    std::size_t Find(std::size_t& cached, char c) {
        if (cached != kUnknown && cached >= m_pos)
            return cached;
        const void* hit = std::memchr(m_data.data() + m_pos, c, m_data.size() - m_pos);
        cached =
            hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - m_data.data()) : m_data.size();
        return cached;
    }

    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
    std::string_view m_data;
    std::size_t m_pos;
    std::size_t m_nextCr = kUnknown;
    std::size_t m_nextLf = kUnknown;
};

// One section of a parsed file: where its lines are, and the values of its keys (first
// occurrence), indexed at the first lookup in the section. A file is indexed by its section
// headers only, so a large file costs one pass over its bytes, plus one over each section used.
struct SectionIndex {
    std::size_t begin = 0; // after the header's line
    std::size_t end = 0;   // the next header, or the end of the file
    mutable std::once_flag indexed;
    mutable std::unordered_map<std::string, ValueSpan> keys;
};

// A file read once and indexed: its bytes and its sections (first occurrence of each name).
struct ParsedFile {
    FileStamp stamp;
    QByteArray data;
    std::unordered_map<std::string, SectionIndex> sections;

    // The value of a key, or nullptr.
    const ValueSpan* Find(const std::string& section, const std::string& key) const {
        const auto s = sections.find(section);
        if (s == sections.end())
            return nullptr;
        const SectionIndex& index = s->second;
        std::call_once(index.indexed, [&] {
            const std::string_view bytes = Bytes(data);
            LineReader lines(bytes, index.begin, index.end);
            Line line;
            while (lines.Next(line)) {
                std::string_view k, v;
                if (!SplitEntry(bytes.substr(line.begin, line.textEnd - line.begin), k, v))
                    continue;
                v = Unquote(v);
                index.keys.try_emplace(
                    FoldName(k), ValueSpan{static_cast<std::size_t>(v.data() - bytes.data()), v.size()});
            }
        });
        const auto k = index.keys.find(key);
        return k == index.keys.end() ? nullptr : &k->second;
    }
};

std::shared_ptr<ParsedFile> Parse(QByteArray data, const FileStamp& stamp) {
    auto parsed = std::make_shared<ParsedFile>();
    parsed->stamp = stamp;
    parsed->data = std::move(data);
    const std::string_view bytes = Bytes(parsed->data);
    SectionIndex* section = nullptr;
    LineReader lines(bytes, bytes.starts_with(kBom) ? kBom.size() : 0, bytes.size());
    Line line;
    while (lines.Next(line)) {
        std::size_t first = line.begin;
        while (first < line.textEnd && IsBlank(bytes[first]))
            ++first;
        std::string_view name;
        if (first == line.textEnd || bytes[first] != '[' ||
            !SectionOf(bytes.substr(first, line.textEnd - first), name))
            continue;
        if (section)
            section->end = line.begin;
        // Only the first section of a name is read; a later one of the same name is skipped.
        auto [it, added] = parsed->sections.try_emplace(FoldName(name));
        section = added ? &it->second : nullptr;
        if (section)
            section->begin = line.end;
    }
    if (section)
        section->end = bytes.size();
    return parsed;
}

std::atomic<std::size_t> g_parseCount{0};

// The parsed files of the last few paths looked up (the program uses one).
class ProfileCache {
public:
    // The file as it is now on disk; nullptr when it cannot be read.
    std::shared_ptr<const ParsedFile> Get(const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        struct stat info;
        if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            return nullptr;
        const FileStamp now = FileStamp::Of(info);
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                if (it->first == path && it->second->stamp == now) {
                    std::rotate(m_entries.begin(), it, it + 1); // most recent first
                    return m_entries.front().second;
                }
            }
        }
        std::shared_ptr<const ParsedFile> parsed = Load(name);
        if (!parsed)
            return nullptr;
        std::lock_guard lock(m_mutex);
        Forget(path);
        m_entries.insert(m_entries.begin(), {path, parsed});
        if (m_entries.size() > kEntries)
            m_entries.pop_back();
        return parsed;
    }

    void Drop(const QString& path) {
        std::lock_guard lock(m_mutex);
        Forget(path);
    }

private:
    static constexpr std::size_t kEntries = 4;

    // Reads the file through one descriptor; the stamp is taken before the bytes, so a change
    // made while they are read shows as a new stamp at the next lookup.
    static std::shared_ptr<const ParsedFile> Load(const QByteArray& name) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        struct stat info;
        QByteArray data;
        bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        if (ok) {
            // Read into place, with a byte to spare so that the end of the file is met without
            // growing the buffer; a file that grew since fstat is read to its end.
            qsizetype got = 0;
            data.resize(static_cast<qsizetype>(info.st_size) + 1);
            for (;;) {
                if (got == data.size())
                    data.resize(got + 65536);
                const ssize_t n = ::read(fd, data.data() + got, static_cast<std::size_t>(data.size() - got));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    ok = false;
                if (n <= 0)
                    break;
                got += n;
            }
            data.resize(got);
        }
        ::close(fd);
        if (!ok)
            return nullptr;
        ++g_parseCount;
        return Parse(std::move(data), FileStamp::Of(info));
    }

    void Forget(const QString& path) {
        std::erase_if(m_entries, [&](const auto& entry) { return entry.first == path; });
    }

    std::mutex m_mutex;
    std::vector<std::pair<QString, std::shared_ptr<const ParsedFile>>> m_entries;
};

ProfileCache& Cache() {
    static ProfileCache cache;
    return cache;
}

// Replaces the file with `data` (the whole file is written beside it and renamed into place) and
// forgets its parsed form.
bool SaveProfile(const QString& path, const QByteArray& data) {
    Cache().Drop(path);
    ReplacingFile file;
    return file.Open(path) && file.Write(data.constData(), static_cast<std::size_t>(data.size())) &&
           file.Commit();
}

// The text of a value, cut to fit `maxBytes` bytes of UTF-8. Only the bytes that can be kept are
// decoded: the cut steps back before a character that does not fit, and bytes that are not UTF-8
// become U+FFFD (whose three bytes are counted by the final cut).
QString DecodeValue(std::string_view value, size_t maxBytes) {
    if (value.size() > maxBytes) {
        std::size_t n = maxBytes;
        for (int back = 0; back < 3 && n > 0 && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80; ++back)
            --n;
        if ((static_cast<unsigned char>(value[n]) & 0xC0) == 0x80)
            n = maxBytes; // not a character of UTF-8: every byte stands alone
        value = value.substr(0, n);
    }
    return CutToBytes(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())), maxBytes);
}

} // namespace

QString GetProfileString(const QString& path, const QString& section, const QString& key,
                         const QString& fallback, size_t maxBytes) {
    std::shared_ptr<const ParsedFile> file = Cache().Get(path);
    if (file) {
        if (const ValueSpan* value = file->Find(FoldName(section), FoldName(key)))
            return DecodeValue(Bytes(file->data).substr(value->begin, value->size), maxBytes);
    }
    return CutToBytes(fallback, maxBytes);
}

bool WriteProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value) {
    QByteArray data;
    {
        // A missing file starts empty; a file that exists but cannot be read is left alone, as
        // writing it would replace its contents with the one entry.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            data = file.readAll();
        else if (file.exists())
            return false;
    }
    const std::string_view bytes = Bytes(data);
    const std::string wantedSection = FoldName(section);
    const std::string wantedKey = FoldName(key);
    const QByteArray newValue = value.toUtf8();

    // Find the section (its first occurrence), the key in it (its first occurrence) and the end
    // of the section's last line that is not blank, where a missing key is added.
    bool inSection = false, sectionFound = false;
    std::size_t insertAt = 0;      // after the line end of the section's last non-blank line
    Line insertAfter;              // that line
    std::string_view firstLineEnd; // the file's first line end, for lines added to the file
    Line line;
    for (std::size_t pos = bytes.starts_with(kBom) ? kBom.size() : 0; NextLine(bytes, pos, line);
         pos = line.end) {
        if (firstLineEnd.empty())
            firstLineEnd = bytes.substr(line.textEnd, line.end - line.textEnd);
        const std::string_view text = bytes.substr(line.begin, line.textEnd - line.begin);
        std::string_view name, k, v;
        if (SectionOf(text, name)) {
            if (inSection)
                break;
            if (FoldName(name) == wantedSection) {
                inSection = sectionFound = true;
                insertAt = line.end;
                insertAfter = line;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (SplitEntry(text, k, v) && FoldName(k) == wantedKey) {
            // Only the value's bytes change; a value that is already there is not written again.
            const std::size_t at = static_cast<std::size_t>(v.data() - bytes.data());
            if (v == Bytes(newValue))
                return true;
            data.replace(static_cast<qsizetype>(at), static_cast<qsizetype>(v.size()), newValue);
            return SaveProfile(path, data);
        }
        if (!TrimBlanks(text).empty()) {
            insertAt = line.end;
            insertAfter = line;
        }
    }

    const QByteArray entry = key.toUtf8() + "=" + newValue;
    if (sectionFound) {
        // The new line takes the line end of the line before it.
        std::string_view eol = bytes.substr(insertAfter.textEnd, insertAfter.end - insertAfter.textEnd);
        QByteArray added;
        if (eol.empty()) { // the last line of a file without a final line end
            eol = firstLineEnd.empty() ? "\n" : firstLineEnd;
            added = QByteArray(eol.data(), static_cast<qsizetype>(eol.size())) + entry;
        } else {
            added = entry + QByteArray(eol.data(), static_cast<qsizetype>(eol.size()));
        }
        data.insert(static_cast<qsizetype>(insertAt), added);
        return SaveProfile(path, data);
    }

    // A new section at the end of the file, after a blank line.
    const std::string_view eolView = firstLineEnd.empty() ? std::string_view("\n") : firstLineEnd;
    const QByteArray eol(eolView.data(), static_cast<qsizetype>(eolView.size()));
    const std::size_t textStart = bytes.starts_with(kBom) ? kBom.size() : 0;
    bool lastBlank = true;
    for (std::size_t pos = textStart; NextLine(bytes, pos, line); pos = line.end)
        lastBlank = TrimBlanks(bytes.substr(line.begin, line.textEnd - line.begin)).empty();
    if (bytes.size() > textStart && bytes.back() != '\n' && bytes.back() != '\r')
        data += eol; // the last line had no line end
    if (!lastBlank)
        data += eol;
    data += "[" + section.toUtf8() + "]" + eol + entry + eol;
    return SaveProfile(path, data);
}

std::size_t ProfileParseCount() {
    return g_parseCount.load();
}

} // namespace fw
