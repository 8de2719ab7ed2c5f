// Listing a folder of 10^4 files with their attributes, sizes and times, beside the C++ library's
// directory iterator asked for the same facts.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/files/folder_listing.h"

namespace {

constexpr int kFiles = 10000;

// A folder of kFiles small files, made once and removed at exit.
struct TFolder {
    std::string path;
    TFolder() {
        char templ[] = "/tmp/vorlano-listing-bench-XXXXXX";
        if (::mkdtemp(templ)) path = templ;
        for (int i = 0; i < kFiles && !path.empty(); ++i)
            std::ofstream(path + "/file" + std::to_string(i) + ".txt") << i;
    }
    ~TFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

// Made before the benchmarks run, so that no timing includes it.
const TFolder gFolder;

const std::string& Folder() {
    return gFolder.path;
}

void BM_HostListing(benchmark::State& state) {
    std::vector<HostFile::TFileEntry> entries;
    int error = 0;
    for (auto _ : state) {
        HostFile::ListFolder(Folder(), &entries, &error);
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(entries.size()));
}
BENCHMARK(BM_HostListing)->Unit(benchmark::kMillisecond);

void BM_DirectoryIterator(benchmark::State& state) {
    struct TFact {
        std::string name;
        bool folder;
        std::uintmax_t size;
        std::filesystem::file_time_type time;
        std::filesystem::perms permissions;
    };
    std::vector<TFact> facts;
    for (auto _ : state) {
        facts.clear();
        for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
            const auto status = entry.status();
            facts.push_back({entry.path().filename().string(), entry.is_directory(),
                             entry.is_directory() ? 0 : entry.file_size(), entry.last_write_time(),
                             status.permissions()});
        }
        benchmark::DoNotOptimize(facts.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(facts.size()));
}
BENCHMARK(BM_DirectoryIterator)->Unit(benchmark::kMillisecond);

} // namespace
