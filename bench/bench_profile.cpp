// Profile lookups on a 50 MB language file: the text of one key (the program looks up dozens at a
// start and several per reading tick), and the first lookup after the file changed, which reads
// and indexes the whole file once.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <utime.h>

#include "framework/profile.h"

namespace {

constexpr std::size_t kFileBytes = 50u * 1024 * 1024;

// A language file of about 50 MB: the three language sections with their keys, a line of 10 MB,
// and filler sections with many keys in between.
class LargeLanguageFile {
public:
    LargeLanguageFile() : m_path(m_dir.filePath("FERRODESK.ini")) {
        std::string text = "[Information]\r\nLanguageID=English(U.S)\r\n";
        for (const char* section : {"English(U.S)", "Chinese(Traditional)", "Chinese(Simplify)"}) {
            text += std::string("[") + section + "]\r\n";
            for (int key = 1000; key < 1100; ++key)
                text += std::to_string(key) + "=Check Device Connection " + std::to_string(key) + "\r\n";
        }
        text += "[Huge]\r\nline=" + std::string(10u * 1024 * 1024, 'x') + "\r\n";
        for (int section = 0; text.size() < kFileBytes; ++section) {
            text += "[Filler " + std::to_string(section) + "]\r\n";
            for (int key = 0; key < 500; ++key)
                text += "key" + std::to_string(key) + "=" + std::string(60, 'a' + key % 26) + "\r\n";
        }
        std::FILE* file = std::fopen(QFile::encodeName(m_path).constData(), "wb");
        if (file) {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
        }
        m_bytes = text.size();
    }
    const QString& path() const { return m_path; }
    std::size_t bytes() const { return m_bytes; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::size_t m_bytes = 0;
};

const LargeLanguageFile& File() {
    static const LargeLanguageFile file;
    return file;
}

void BM_ProfileLookup50MB(benchmark::State& state) {
    const LargeLanguageFile& file = File();
    benchmark::DoNotOptimize(fw::GetProfileString(file.path(), "Chinese(Traditional)", "1001", ""));
    const std::size_t parses = fw::ProfileParseCount();
    int key = 0;
    for (auto _ : state) {
        QString text = fw::GetProfileString(file.path(), "Chinese(Traditional)", QString::number(1000 + key),
                                            "Check Device Connection", 4095);
        benchmark::DoNotOptimize(text);
        key = (key + 1) % 100;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["file_MB"] = static_cast<double>(file.bytes()) / (1024.0 * 1024.0);
    state.counters["reads_of_the_file"] = static_cast<double>(fw::ProfileParseCount() - parses);
}
BENCHMARK(BM_ProfileLookup50MB);

// The first lookup after the file changed on disk: the file is read and indexed again.
void BM_ProfileFirstLookup50MB(benchmark::State& state) {
    const LargeLanguageFile& file = File();
    const QByteArray name = QFile::encodeName(file.path());
    long stamp = 1000000000;
    for (auto _ : state) {
        state.PauseTiming();
        const utimbuf times{stamp, stamp}; // a new modification time: the kept copy is stale
        ++stamp;
        utime(name.constData(), &times);
        state.ResumeTiming();
        benchmark::DoNotOptimize(fw::GetProfileString(file.path(), "English(U.S)", "1001", ""));
    }
}
BENCHMARK(BM_ProfileFirstLookup50MB)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
