// File lookups in folders of 10^3 and 10^4 files (unsorted and sorted by name), the check of a
// flattened lookup list, and resolving 10^3 file-list entries; each beside a plain C++ peer that
// does the same work with the standard library alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/kernel/class_list.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/type_registry.h"
#include "core/strings/str.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_finder.h"
#include "transfer/files/file_list.h"

namespace {

namespace fs = std::filesystem;

// Folders of n files ("file<i>.txt", every tenth ".dat"), made once and removed at exit.
struct TFolders {
    // Stays empty when the temporary folder could not be made; the destructor then has nothing to
    // remove.
    std::string root;
    TFolders() {
        // The kernel is started here because gFolders is constructed during static initialisation,
        // before main runs any benchmark.
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        // A writable array, since mkdtemp replaces the X characters in place.
        char templ[] = "/tmp/vorlano-file-list-bench-XXXXXX";
        if (!::mkdtemp(templ)) return;
        root = templ;
        for (int n : {1000, 10000}) {
            const std::string folder = Folder(n);
            fs::create_directories(folder);
            // Indexes divisible by ten get .dat, so the folder of 1000 holds 900 .txt files and
            // 100 .dat files.
            for (int i = 0; i < n; ++i)
                std::ofstream(folder + "/file" + std::to_string(i) + (i % 10 ? ".txt" : ".dat"))
                    << i;
        }
    }
    ~TFolders() {
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }
    std::string Folder(int n) const { return root + "/f" + std::to_string(n); }
};

// A global, so that creating the 11000 files falls outside the timed loops.
const TFolders gFolders;

// Returns a request looking for the extension txt, with no folder set yet. The caller sets the
// directory and releases the request.
CFileLookupRequest* MakeLookup(bool sorted) {
    CFileFinder* finder = CFileFinder::AcquireInstance();
    CFileLookupRequest* request = finder->NewRequest();
    // The finder reference is needed just to create the request and is given back at once.
    finder->Release();
    CStr txt(u"txt");
    request->AddCriteria(nullptr, &txt, 0, 0, 0);
    request->SetSortByName(sorted);
    return request;
}

void BM_Lookup(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // The folder specification is prepared once; the timed part is building the request, searching
    // and releasing.
    TDirSpec folder;
    folder.SetNativePath(gFolders.Folder(n) + "/");
    int32_t count = 0;
    for (auto _ : state) {
        // A new request each time: a request builds its list once.
        CFileLookupRequest* request = MakeLookup(state.range(1) != 0);
        request->SetDirectory(folder, false);
        request->Update();
        count = request->Count();
        benchmark::DoNotOptimize(count);
        request->Release();
    }
    // The expected number leaves out the .dat files: 1000 - 100 = 900, or 10000 - 1000 = 9000. A
    // mismatch marks the run as failed, so a fast but incomplete search cannot pass as a result.
    if (count != n - n / 10) state.SkipWithError("not every file was found");
    // Counts the files in the folder, not the matches, as the peer does, so both rates have the
    // same basis.
    state.SetItemsProcessed(state.iterations() * n);
}
// Four runs: both folder sizes, each unsorted (0) and sorted by name (1).
BENCHMARK(BM_Lookup)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);

// The peer: the standard library's directory walk, the extension compared ignoring case.
void BM_LookupPeer(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool sorted = state.range(1) != 0;
    std::vector<fs::path> found;
    for (auto _ : state) {
        found.clear();
        for (const fs::directory_entry& entry : fs::directory_iterator(gFolders.Folder(n))) {
            std::string extension = entry.path().extension().string();
            // The lambda takes unsigned char because tolower is undefined for negative values
            // other than EOF.
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (!entry.is_directory() && extension == ".txt") found.push_back(entry.path());
        }
        if (sorted)
            std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
                // Compares names by character code, so file10.txt sorts before file2.txt.
                return a.filename().string() < b.filename().string();
            });
        benchmark::DoNotOptimize(found.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LookupPeer)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_CheckSaved(benchmark::State& state) {
    CFileLookupRequest* request = MakeLookup(false);
    TDirSpec folder;
    folder.SetNativePath(gFolders.Folder(1000) + "/");
    request->SetDirectory(folder, false);
    // One mebibyte to hold the flattened list; its size is also the limit given to both streams.
    std::vector<uint8_t> block(1 << 20);
    {
        TPtrStream out(block.data(), static_cast<int32_t>(block.size()), true);
        // Flattened once outside the timing. The folder does not change afterwards, so the checks
        // below are expected to succeed.
        request->Flatten(&out);
    }
    bool same = false;
    for (auto _ : state) {
        // A new stream in each pass starts reading at the beginning of the block again.
        TPtrStream in(block.data(), static_cast<int32_t>(block.size()), false);
        same = request->CheckSaved(&in);
        benchmark::DoNotOptimize(same);
    }
    if (!same) state.SkipWithError("the unchanged folder was not recognised");
    // The rate is per matched file, comparable with the peer's count of kept .txt files.
    state.SetItemsProcessed(state.iterations() * request->Count());
    request->Release();
}
BENCHMARK(BM_CheckSaved)->Unit(benchmark::kMillisecond);

// The peer: each file's modification time compared with a kept one.
void BM_CheckSavedPeer(benchmark::State& state) {
    // Filled before the timing with paths and times, the counterpart of the flattened block.
    std::vector<std::pair<fs::path, fs::file_time_type>> kept;
    for (const fs::directory_entry& entry : fs::directory_iterator(gFolders.Folder(1000)))
        if (entry.path().extension() == ".txt")
            kept.emplace_back(entry.path(), entry.last_write_time());
    for (auto _ : state) {
        bool same = true;
        // The && stops reading file times after the first mismatch, so the full cost is measured
        // just while the folder is unchanged.
        for (const auto& [path, time] : kept)
            same = same && fs::last_write_time(path) == time;
        benchmark::DoNotOptimize(same);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kept.size()));
}
BENCHMARK(BM_CheckSavedPeer)->Unit(benchmark::kMillisecond);

void BM_ResolveEntries(benchmark::State& state) {
    auto* list = new CFileList;
    TFileSpec anchor;
    // The anchor is a document path inside the same folder; the file itself is not created. The
    // same anchor is used for creating and for resolving the entries.
    anchor.SetNativePath(gFolders.Folder(1000) + "/document.vld");
    std::vector<int32_t> entries;
    // Starts at 1, giving 999 entries, .dat files included. The suffix rule has to match the one
    // in TFolders, or the paths would name files that do not exist.
    for (int i = 1; i < 1000; i += 1) {
        TFileSpec file;
        file.SetNativePath(gFolders.Folder(1000) + "/file" + std::to_string(i) +
                           (i % 10 ? ".txt" : ".dat"));
        entries.push_back(list->Create(&file, 1, 0, &anchor));
    }
    for (auto _ : state) {
        int resolved = 0;
        for (int32_t entry : entries) {
            // A fresh specification per entry, so no lookup starts from the result of the one
            // before.
            TFileSpec file;
            // A non-null return counts as resolved, adding 1.
            resolved +=
                list->GetFileSpec(entry, &file, &anchor, nullptr, kFileListNoAsk) != nullptr;
        }
        benchmark::DoNotOptimize(resolved);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(entries.size()));
    list->Release();
}
BENCHMARK(BM_ResolveEntries)->Unit(benchmark::kMillisecond);

// The peer: the kept paths tested for existence.
void BM_ResolveEntriesPeer(benchmark::State& state) {
    // Builds the same 999 paths as BM_ResolveEntries, as plain strings.
    std::vector<std::string> paths;
    for (int i = 1; i < 1000; ++i)
        paths.push_back(gFolders.Folder(1000) + "/file" + std::to_string(i) +
                        (i % 10 ? ".txt" : ".dat"));
    for (auto _ : state) {
        int resolved = 0;
        for (const std::string& path : paths)
            resolved += fs::exists(path);
        benchmark::DoNotOptimize(resolved);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}
BENCHMARK(BM_ResolveEntriesPeer)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main, so these benchmarks form a program of their own.
BENCHMARK_MAIN();
