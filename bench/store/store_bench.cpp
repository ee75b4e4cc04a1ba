// The index store at the size of a large machine: a million folder paths of about 100 bytes.
//   SaveFolderIndex     against  WriteOnceAndFlush: the same bytes in one write, then fsync
//   LoadFolderIndex     against  ReadAndSplit: the whole file read at once and cut into
//                                std::strings by its length prefixes
// and the memory the loaded index takes, as the growth of the resident set when loading into an
// empty index, against the store's size. The ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "index/folder_index.h"
#include "kit/fs.h"

#include "../common/remove_folder.h"

namespace {

// Besides sizing the generated list, this is the count the load and split benchmarks check their
// result against, so a store that comes back short is reported as an error.
constexpr int kEntries = 1'000'000;

std::string g_strFolder;  // the throw-away state folder
std::string g_strStore;
std::string g_strRaw;  // where the plain write goes
// Set once in main after the first save; it is the byte count per iteration for the throughput
// figures and the divisor for the memory ratio.
std::size_t g_nStoreSize = 0;

// Folder paths as a walk produces them: a few roots, common names, some non-ASCII, numbered and
// hashed names; deep enough to average about 100 bytes.
void MakeIndex(CFolderList& list)
{
    static const char* const kRoots[] = {"/home/ann", "/home/bob", "/usr/share",      "/usr/lib/x86_64-linux-gnu",
                                         "/var/lib",  "/srv/data", "/mnt/nas/backup", "/opt"};
    static const char* const kNames[] = {"projects",      "src",      "include",      "lib",     "tests",
                                         "Documents",     "Pictures", "Musik",        "Bücher",  "Música",
                                         "写真",          "résumé",   "node_modules", ".cache",  "build",
                                         "assets",        "icons",    "hicolor",      "48x48",   "apps",
                                         "locale",        "de",       "LC_MESSAGES",  "python3", "dist-packages",
                                         "site-packages", "docs",     "examples",     "Фото",    "2023",
                                         "2024",          "archive",  "old",          "drafts",  "vendor",
                                         "third_party",   "modules",  "plugins"};
    // The fixed seed gives the same list on every run with the same standard library, so times
    // from different runs are comparable.
    std::mt19937 rng(42);
    // The distribution includes both of its bounds, hence the - 1 here and for the names.
    std::uniform_int_distribution<int> root(0, std::size(kRoots) - 1);
    std::uniform_int_distribution<int> name(0, std::size(kNames) - 1);
    std::uniform_int_distribution<int> depth(7, 16);
    // One component in ten is a hashed name, one in ten a numbered one, and the other eight come
    // from kNames.
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<unsigned> hex(0, 0xFFFFFF);
    for (int i = 0; i < kEntries; ++i) {
        std::string path = kRoots[root(rng)];
        const int nDepth = depth(rng);
        for (int d = 0; d < nDepth; ++d) {
            path += '/';
            const int k = kind(rng);
            if (k == 0) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%06x", hex(rng));
                path += buf;
            } else if (k == 1) {
                path += "item-" + std::to_string(hex(rng) % 1000);
            } else {
                path += kNames[name(rng)];
            }
        }
        // Repeated paths are not filtered out here; the count checks after loading expect kEntries
        // entries.
        list.Append(CString(std::move(path)).View());
    }
}

// The second field of statm is the resident set in pages, so it is multiplied by the page size. If
// the file can't be opened or parsed the result is 0.
std::size_t ResidentBytes()
{
    long nPages = 0, nResident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &nPages, &nResident) != 2) nResident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(nResident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::string ReadWhole(const std::string& strPath)
{
    std::string data;
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) std::abort();
    data.resize(static_cast<std::size_t>(st.st_size));
    std::size_t nDone = 0;
    // A read may return fewer bytes than asked for, so it is repeated until the size from fstat is
    // reached. An end of file before that aborts, as an error does.
    while (nDone < data.size()) {
        const ssize_t n = ::read(fd, data.data() + nDone, data.size() - nDone);
        if (n <= 0) std::abort();
        nDone += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return data;
}

// The plain reader of the comparison: the forms the writer makes, no wide entries.
void Split(const std::string& data, std::vector<std::string>& out)
{
    // Unsigned bytes keep values above 0x7F from being sign-extended when they are shifted
    // together below.
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const unsigned char* const pEnd = p + data.size();
    auto u16 = [&] {
        // Low byte first: the bytes 34 12 give 0x1234.
        const unsigned v = p[0] | (p[1] << 8);
        p += 2;
        return v;
    };
    auto u32 = [&] {
        const unsigned v = p[0] | (p[1] << 8) | (p[2] << 16) | (unsigned(p[3]) << 24);
        p += 4;
        return v;
    };
    // The count takes two bytes unless they are FF FF, which announces a four-byte count. A
    // million entries is too many for two bytes, so the store begins FF FF 40 42 0F 00.
    unsigned nCount = u16();
    if (nCount == 0xFFFF) nCount = u32();
    // Reserving up front keeps the vector from reallocating, and moving its strings, while it
    // fills.
    out.reserve(nCount);
    for (unsigned i = 0; i < nCount && p < pEnd; ++i) {
        // Lengths widen in the same way, starting from one byte: 100 is stored as 64, and 300 as
        // FF 2C 01.
        unsigned n = *p++;
        if (n == 0xFF) {
            n = u16();
            if (n == 0xFFFF) n = u32();
        }
        out.emplace_back(reinterpret_cast<const char*>(p), n);
        p += n;
    }
}

// Saves the index main left loaded and rewrites the store file that the load and split benchmarks
// read afterwards.
void BM_SaveFolderIndex(benchmark::State& state)
{
    for (auto _ : state) SaveFolderIndex();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_nStoreSize));
}

void BM_WriteOnceAndFlush(benchmark::State& state)
{
    // Read before the loop, so the timed part is opening, writing, flushing and closing.
    const std::string data = ReadWhole(g_strStore);
    for (auto _ : state) {
        const int fd = ::open(g_strRaw.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // A short write counts as a failure, because the comparison needs the whole store to go
        // out in one call.
        if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) || ::fsync(fd) != 0)
            std::abort();
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_nStoreSize));
}

void BM_LoadFolderIndex(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Emptying the index while the clock is stopped keeps the cost of freeing the previous
        // load out of the result.
        g_folderIndex.RemoveAll();
        ::malloc_trim(0);  // start each load from a settled heap, as at start-up
        state.ResumeTiming();
        LoadFolderIndex();
    }
    // Looks at the index left by the last iteration, which also stays loaded when the benchmark
    // ends.
    if (g_folderIndex.GetCount() != kEntries) state.SkipWithError("the store did not load whole");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_nStoreSize));
}

void BM_ReadAndSplit(benchmark::State& state)
{
    std::vector<std::string> entries;
    for (auto _ : state) {
        state.PauseTiming();
        // Swapping with an empty vector gives up the capacity too, which clear() would keep, so
        // the next split pays for its allocation again.
        std::vector<std::string>().swap(entries);
        ::malloc_trim(0);
        state.ResumeTiming();
        // The file's buffer is a temporary freed at the end of this statement, so reading,
        // splitting and that release are all timed.
        Split(ReadWhole(g_strStore), entries);
        benchmark::DoNotOptimize(entries.data());
    }
    if (entries.size() != kEntries) state.SkipWithError("the plain reader did not split the store whole");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_nStoreSize));
}

BENCHMARK(BM_SaveFolderIndex)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_WriteOnceAndFlush)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_LoadFolderIndex)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ReadAndSplit)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Keeps each benchmark's time per iteration for the ratios.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Aggregates and failed runs are passed over, so a benchmark that failed has no entry and
        // its ratio comes out as 0. A repeated name keeps its last time.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        // The base class still prints the usual table.
        ConsoleReporter::ReportRuns(runs);
    }
    double Ratio(const std::string& a, const std::string& b) const
    {
        // Names carry their arguments ("BM_X/min_time:3.000"): match on the function's name.
        auto find = [&](const std::string& name) {
            // The added slash stops a name from matching a longer one that merely begins with it.
            for (const auto& [key, value] : m_times)
                if (key == name || key.rfind(name + "/", 0) == 0) return value;
            return 0.0;
        };
        const double da = find(a), db = find(b);
        // A missing or zero divisor gives 0 instead of a division by zero.
        return db > 0 ? da / db : 0.0;
    }

private:
    std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const char* pszTmp = std::getenv("TMPDIR");
    std::string strTemplate = std::string(pszTmp != nullptr && *pszTmp ? pszTmp : "/tmp") + "/tv-store-bench-XXXXXX";
    // mkdtemp overwrites the X's in place, so strTemplate holds the real folder name from here on.
    if (::mkdtemp(strTemplate.data()) == nullptr) return 1;
    g_strFolder = strTemplate;
    ::setenv("XDG_STATE_HOME", g_strFolder.c_str(), 1);
    // Must come after XDG_STATE_HOME is set, since the store's path is derived from it.
    g_strStore = GetStorePath();
    // Replaces the file name after the last slash, so the plain write lands in the store's own
    // folder and both writers are timed on the same file system.
    g_strRaw = g_strStore.substr(0, g_strStore.rfind('/')) + "/plain.dat";

    MakeIndex(g_folderIndex);
    // Has to precede the size, the memory measurement and the benchmarks, which all depend on this
    // file.
    SaveFolderIndex();
    struct stat st {};
    ::stat(g_strStore.c_str(), &st);
    g_nStoreSize = static_cast<std::size_t>(st.st_size);

    // Memory: load into an empty index, with the generated one given back to the system first.
    g_folderIndex.RemoveAll();
    ::malloc_trim(0);
    // Taken after the trim: pages still resident from the generated list could be reused by the
    // load and hide part of its growth.
    const std::size_t nBefore = ResidentBytes();
    LoadFolderIndex();
    const std::size_t nAfter = ResidentBytes();
    // Growth of 200 MB for a store of 100 MB gives 2.00.
    const double dMemory = static_cast<double>(nAfter - nBefore) / static_cast<double>(g_nStoreSize);
    std::printf("store: %zu entries, %zu bytes (%.1f per entry); loaded index: %zu bytes resident (%.2fx the store)\n",
                g_folderIndex.GetCount(), g_nStoreSize, static_cast<double>(g_nStoreSize) / kEntries, nAfter - nBefore,
                dMemory);

    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Shows 0.00 when either benchmark was filtered out or failed. The targets are only printed
    // and don't affect the exit status.
    std::printf("load / read-and-split: %.2f (target <= 1.5)\n",
                reporter.Ratio("BM_LoadFolderIndex", "BM_ReadAndSplit"));
    std::printf("save / write-once-and-flush: %.2f (target <= 1.5)\n",
                reporter.Ratio("BM_SaveFolderIndex", "BM_WriteOnceAndFlush"));
    std::printf("loaded index resident / store size: %.2f (target <= 2.5)\n", dMemory);

    benchmark::Shutdown();
    g_folderIndex.RemoveAll();
    bench_folder::RemoveFolder(g_strFolder);
    return 0;
}
