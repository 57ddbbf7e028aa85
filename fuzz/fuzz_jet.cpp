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
// which must be refused. An error is a fine outcome; a crash or a sanitizer report is not.
#include "database/record_store.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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

std::vector<std::string> loadFixtures() {
    std::vector<std::string> files;
    for (const char* name : {"Record 1.mdb", "DBfile_DB2.mdb", "Record 3.mdb"}) {
        std::ifstream in(fixtureFolder() + "/" + name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty()) {
            std::fprintf(stderr, "fuzz_jet: fixture %s/%s is missing (set FERRODESK_JET_FIXTURES)\n",
                         fixtureFolder().c_str(), name);
            std::abort();
        }
        files.push_back(std::move(bytes));
    }
    return files;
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
    (void)store.readColumn(Column::Value, 0, -1);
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
    static std::vector<std::string> fixtures = loadFixtures();
    static MemoryFile file;
    if (size == 0)
        return 0;
    if (isJetImage(data, size)) {
        file.assign(data, size);
    } else {
        // The damage is made in the fixture itself and undone after the write, in reverse order so
        // that an offset set twice gets its original byte back.
        std::string& fixture = fixtures[data[0] % fixtures.size()];
        std::vector<std::pair<std::size_t, char>> undo;
        for (std::size_t i = 1; i + 4 <= size; i += 4) {
            const std::size_t offset = (data[i] | data[i + 1] << 8 | data[i + 2] << 16) % fixture.size();
            undo.emplace_back(offset, fixture[offset]);
            fixture[offset] = static_cast<char>(data[i + 3]);
        }
        file.assign(fixture.data(), fixture.size());
        for (auto it = undo.rbegin(); it != undo.rend(); ++it)
            fixture[it->first] = it->second;
    }
    recorddb::Result<std::unique_ptr<recorddb::RecordDatabase::Store>> store =
        recorddb::openJetStore(file.path());
    if (store)
        readEverything(**store);
    return 0;
}
