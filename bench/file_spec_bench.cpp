// 10^6 splits, joins and comparisons of file specifications, each beside its plain peer in this
// program (named <name>Peer) on std::u16string.
#include "core/strings/str.h"
#include "transfer/files/file_spec.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Runs path splitting, joining and comparison a million times per iteration, for the specification
// classes and for plain UTF-16 strings. Both sides draw on the same short list of paths, cycled by
// index, so they meet the same mix of shapes. Inputs are built before the timed loops and output
// buffers are reused between operations.
constexpr int kOperations = 1000000;

const std::vector<std::u16string>& Paths() {
    // Built on first use and shared afterwards. The shapes differ on purpose for splitting: two
    // dots in a name, a dot just in the folder, a name starting with a dot, and a path ending in a
    // slash.
    static const std::vector<std::u16string> paths = {
        u"/home/user/documents/report.final.vld", u"/a.b/c",         u"/dir/.cfg",
        u"/srv/projects/2026/plans/budget.vls",   u"/tmp/Vln-1.tmp", u"/home/user/folder/"};
    return paths;
}

std::vector<TFileSpec> Specs() {
    std::vector<TFileSpec> specs;
    for (const std::u16string& path : Paths()) {
        TTextBuffer text;
        text.SetText(path);
        specs.emplace_back();
        // Set without an existence check, as these paths need not be present on the machine.
        specs.back().SetWithoutExistsCheck(&text);
    }
    return specs;
}

void BM_Split(benchmark::State& state) {
    const std::vector<TFileSpec> specs = Specs();
    // Declared outside the loops, so storage the buffers have gained can serve later splits.
    TTextBuffer folder, name, extension;
    for (auto _ : state) {
        for (int i = 0; i < kOperations; ++i) {
            specs[static_cast<size_t>(i) % specs.size()].SplitFileSpec(&folder, &name, &extension);
            benchmark::DoNotOptimize(name.Data());
        }
    }
}

void BM_SplitPeer(benchmark::State& state) {
    const std::vector<std::u16string>& paths = Paths();
    std::u16string folder, name, extension;
    for (auto _ : state) {
        for (int i = 0; i < kOperations; ++i) {
            const std::u16string& path = paths[static_cast<size_t>(i) % paths.size()];
            folder.clear(), name.clear(), extension.clear();
            // A trailing slash means the whole path is the folder, with name and extension left
            // empty. Calling back() needs a non-empty path, which holds for the entries of
            // Paths().
            if (path.back() == u'/') {
                folder = path;
                continue;
            }
            const size_t slash = path.rfind(u'/');
            const size_t dot = path.rfind(u'.');
            // A dot counts if it follows the last slash. In /a.b/c the slash is at 4 and the dot
            // at 2, so the name is c with no extension.
            const bool hasDot = dot != std::u16string::npos && (slash == path.npos || dot > slash);
            const size_t nameStart = slash == path.npos ? 0 : slash + 1;
            folder.assign(path, 0, nameStart);
            // The last dot ends the name: report.final.vld gives report.final and vld. For
            // /dir/.cfg the name has length 0 and the extension is cfg.
            name.assign(path, nameStart, (hasDot ? dot : path.size()) - nameStart);
            if (hasDot) extension.assign(path, dot + 1);
            benchmark::DoNotOptimize(name.data());
        }
    }
}

void BM_Join(benchmark::State& state) {
    TDirSpec folder;
    const CStr folderPath(u"/home/user/documents");
    // The folder is given without a closing slash here, while the peer's string already includes
    // it, so the peer's join is a bare append.
    folder.Set(&folderPath);
    const CStr name(u"report.vld");
    TFileSpec spec;
    for (auto _ : state) {
        for (int i = 0; i < kOperations; ++i) {
            spec.Set(folder, name);
            benchmark::DoNotOptimize(spec.ValidName());
        }
    }
}

void BM_JoinPeer(benchmark::State& state) {
    const std::u16string folder = u"/home/user/documents/";
    const std::u16string name = u"report.vld";
    std::u16string spec;
    for (auto _ : state) {
        for (int i = 0; i < kOperations; ++i) {
            // Assigning into the same string lets it keep its capacity, so later passes need not
            // allocate.
            spec = folder;
            spec += name;
            benchmark::DoNotOptimize(spec.data());
        }
    }
}

void BM_Compare(benchmark::State& state) {
    const std::vector<TFileSpec> specs = Specs();
    // A second, separately built set, so equal paths are compared as distinct objects.
    const std::vector<TFileSpec> copies = Specs();
    int equal = 0;
    for (auto _ : state) {
        // Stepping one side at half speed mixes outcomes: over twelve steps the indexes agree at 0
        // and 11, so about one comparison in six finds equal paths.
        for (int i = 0; i < kOperations; ++i)
            equal += specs[static_cast<size_t>(i) % specs.size()] ==
                     copies[static_cast<size_t>(i / 2) % copies.size()];
        benchmark::DoNotOptimize(equal);
    }
}

void BM_ComparePeer(benchmark::State& state) {
    // Copies the list twice instead of binding references, so that a string is never compared with
    // itself.
    const std::vector<std::u16string> paths = Paths();
    const std::vector<std::u16string> copies = Paths();
    int equal = 0;
    for (auto _ : state) {
        for (int i = 0; i < kOperations; ++i)
            equal += paths[static_cast<size_t>(i) % paths.size()] ==
                     copies[static_cast<size_t>(i / 2) % copies.size()];
        benchmark::DoNotOptimize(equal);
    }
}

// An iteration is 10^6 operations, so a reported time in milliseconds reads directly as
// nanoseconds per operation.
BENCHMARK(BM_Split)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Join)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JoinPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComparePeer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
