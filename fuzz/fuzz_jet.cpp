// libFuzzer target: the Jet record reader (libmdb and the checks around it) over damaged copies
// of the genuine Jet fixtures.
//
// The fixtures are 140 KB files, too large for libFuzzer to mutate well as a whole, so an input
// describes the damage instead: its first byte picks the fixture (Record 1, DBfile_DB2, Record 3),
// and every following group of four bytes sets one byte of the copy (a 24-bit little-endian offset,
// taken modulo the file size, then the new value). An input that is itself a Jet file (the magic
// at offset 4) is read as it is, so that a damaged file can be run directly.
//
// Each damaged copy is opened and read the way the record operations read a file: date and
// function rows, counts, statistics, pages, columns, scans and the band search, and the writes,
// which must be refused. An error is a fine outcome; a crash or a sanitizer report is not, and
// neither is a table read with other contents than the undamaged fixture's where the damage left
// that table's own pages alone (its definition and data pages, and the file's header page): the
// damage then lies in what leads to the rows (catalog, usage maps, other tables), and a reader
// that follows it must either refuse the file or read the same rows.
#include "database/record_store.h"

#include <mdbtools.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

#ifndef FERRODESK_JET_FIXTURES
#define FERRODESK_JET_FIXTURES "tests/fixtures/jet"
#endif

namespace {

std::string fixtureFolder() {
    const char* folder = std::getenv("FERRODESK_JET_FIXTURES");
    return folder && *folder ? folder : FERRODESK_JET_FIXTURES;
}

// A fixture, what it reads undamaged, and the pages of its three tables.
struct Fixture {
    std::string bytes;
    std::vector<recorddb::Reading> readings;
    std::optional<recorddb::DateTime> date;
    std::optional<recorddb::FunctionNames> functions;
    std::set<std::size_t> readPages, datePages, functionPages;
};

// The pages of a table: its definition (with the pages it continues on) and its data pages.
std::set<std::size_t> tablePages(MdbHandle* mdb, const std::string& bytes, const char* name) {
    std::set<std::size_t> pages;
    const std::size_t pageSize = static_cast<std::size_t>(mdb->fmt->pg_size);
    for (unsigned int i = 0; mdb->catalog && i < mdb->catalog->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE || std::strcmp(entry->object_name, name) != 0)
            continue;
        for (std::size_t page = entry->table_pg;
             page != 0 && page * pageSize < bytes.size() && !pages.count(page);) {
            pages.insert(page);
            page = static_cast<std::size_t>(
                mdb_get_int32(const_cast<char*>(bytes.data()), static_cast<int>(page * pageSize + 4)));
        }
        for (std::size_t page = 1; (page + 1) * pageSize <= bytes.size(); ++page) {
            const char* start = bytes.data() + page * pageSize;
            if (start[0] == MDB_PAGE_DATA &&
                static_cast<std::size_t>(mdb_get_int32(const_cast<char*>(start), 4)) == entry->table_pg)
                pages.insert(page);
        }
    }
    return pages;
}

std::vector<Fixture> loadFixtures() {
    std::vector<Fixture> fixtures;
    for (const char* name : {"Record 1.mdb", "DBfile_DB2.mdb", "Record 3.mdb"}) {
        const std::string path = fixtureFolder() + "/" + name;
        std::ifstream in(path, std::ios::binary);
        Fixture fixture;
        fixture.bytes.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto store = recorddb::openJetStore(path);
        MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
        if (fixture.bytes.empty() || !store || !mdb || !mdb_read_catalog(mdb, MDB_TABLE)) {
            std::fprintf(stderr,
                         "fuzz_jet: fixture %s is missing or unreadable (set FERRODESK_JET_FIXTURES)\n",
                         path.c_str());
            std::abort();
        }
        fixture.readings = *(*store)->readReadings(0, -1);
        fixture.date = *(*store)->readDate();
        fixture.functions = *(*store)->readFunctions();
        fixture.readPages = tablePages(mdb, fixture.bytes, "read");
        fixture.datePages = tablePages(mdb, fixture.bytes, "read_date");
        fixture.functionPages = tablePages(mdb, fixture.bytes, "read_function");
        mdb_close(mdb);
        fixtures.push_back(std::move(fixture));
    }
    return fixtures;
}

bool sameReadings(const std::vector<recorddb::Reading>& a, const std::vector<recorddb::Reading>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i].value, &b[i].value, sizeof(double)) != 0 ||
            std::memcmp(&a[i].second, &b[i].second, sizeof(double)) != 0 || a[i].time != b[i].time)
            return false;
    }
    return true;
}

// Whether none of the changed pages is the header page or one of the table's pages.
bool untouched(const std::set<std::size_t>& changedPages, const std::set<std::size_t>& tablePages) {
    for (std::size_t page : changedPages) {
        if (page == 0 || tablePages.count(page))
            return false;
    }
    return true;
}

// What a damaged copy of the fixture reads of each table whose own pages the damage left alone
// is what the fixture reads, unless it is refused.
void compareWithFixture(recorddb::RecordDatabase::Store& store, const Fixture& fixture,
                        const std::set<std::size_t>& changedPages) {
    if (untouched(changedPages, fixture.readPages)) {
        auto readings = store.readReadings(0, -1);
        if (readings && !sameReadings(*readings, fixture.readings))
            __builtin_trap(); // the table read was read with other rows
    }
    if (untouched(changedPages, fixture.datePages)) {
        auto date = store.readDate();
        if (date && *date != fixture.date)
            __builtin_trap();
    }
    if (untouched(changedPages, fixture.functionPages)) {
        auto functions = store.readFunctions();
        if (functions && *functions != fixture.functions)
            __builtin_trap();
    }
}

bool isJetImage(const std::uint8_t* data, std::size_t size) {
    return size >= 19 && std::memcmp(data + 4, "Standard Jet DB", 15) == 0;
}

// The file libmdb opens: an in-memory file reached through its /proc path, rewritten per input.
class MemoryFile {
public:
    MemoryFile() {
        m_fd = memfd_create("fuzz_jet.mdb", 0);
        if (m_fd < 0) {
            std::perror("fuzz_jet: memfd_create");
            std::abort();
        }
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    const std::string& path() const { return m_path; }
    void assign(const void* data, std::size_t size) {
        if ((size != m_size && ftruncate(m_fd, static_cast<off_t>(size)) != 0) ||
            pwrite(m_fd, data, size, 0) != static_cast<ssize_t>(size)) {
            std::perror("fuzz_jet: writing the memory file");
            std::abort();
        }
        m_size = size;
    }

private:
    int m_fd = -1;
    std::size_t m_size = 0;
    std::string m_path;
};

void readEverything(recorddb::RecordDatabase::Store& store) {
    using namespace recorddb;
    (void)store.readDate();
    (void)store.readFunctions();
    (void)store.count(Column::Value);
    (void)store.rowCount();
    (void)store.statistics();
    (void)store.statistics(Column::Second);
    (void)store.readReadings(0, 10000);
    (void)store.readReadings(2, 3);
    StatsAccumulator second;
    (void)store.readColumn(Column::Value, 0, -1, &second);
    std::size_t visited = 0;
    (void)store.forEachReading(
        [&](std::int64_t, const Reading& reading) {
            visited += reading.time.size();
            return true;
        },
        0);
    (void)store.forEachReadingInBand(1e300, -1e300,
                                     [&](std::int64_t, const Reading&) { return ++visited < 50; });
    const Reading row{1.0, NoSecondReading, "10:00:00:000"};
    if (store.writeDate(DateTime{2024, 5, 17, 14, 3, 59}, RowWrite::EditOrAdd) ||
        store.writeFunctions(FunctionNames{"DCV", "NONE"}, RowWrite::EditOrAdd) ||
        store.append(std::span<const Reading>(&row, 1)))
        __builtin_trap(); // a Jet file is never written
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::vector<Fixture> fixtures = loadFixtures();
    static MemoryFile file;
    if (size == 0)
        return 0;
    const Fixture* damaged = nullptr;
    std::set<std::size_t> changedPages;
    if (isJetImage(data, size)) {
        file.assign(data, size);
    } else {
        // The damage is made in the fixture itself and undone after the write, in reverse order so
        // that an offset set twice gets its original byte back.
        Fixture& fixture = fixtures[data[0] % fixtures.size()];
        std::string& bytes = fixture.bytes;
        std::vector<std::pair<std::size_t, char>> undo;
        for (std::size_t i = 1; i + 4 <= size; i += 4) {
            const std::size_t offset = (data[i] | data[i + 1] << 8 | data[i + 2] << 16) % bytes.size();
            undo.emplace_back(offset, bytes[offset]);
            if (bytes[offset] != static_cast<char>(data[i + 3]))
                changedPages.insert(offset / 4096);
            bytes[offset] = static_cast<char>(data[i + 3]);
        }
        file.assign(bytes.data(), bytes.size());
        for (auto it = undo.rbegin(); it != undo.rend(); ++it)
            bytes[it->first] = it->second;
        damaged = &fixture;
    }
    recorddb::Result<std::unique_ptr<recorddb::RecordDatabase::Store>> store =
        recorddb::openJetStore(file.path());
    if (store) {
        readEverything(**store);
        if (damaged)
            compareWithFixture(**store, *damaged, changedPages);
    }
    return 0;
}
