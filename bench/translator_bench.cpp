// A file matched against 200 translator entries (extension and leading bytes), beside its plain
// peer in this program (BM_MatchFilePeer): the same records in std::vector, the file read once
// with std::ifstream.
#include "bench/bench_kernel.h"
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "transfer/files/file_spec.h"
#include "transfer/tests/translator_fixture.h"
#include "transfer/translator_registry/translator_registry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Times the search for the one entry that fits a file, through the translator registry and through
// a hand-written scoring loop. Both runs build their entries from the same extension and magic
// helpers and create the same temporary file, which each removes at the end. Setup stays outside
// the timed loops, so a round covers only the lookup and the reading it needs.
constexpr int kEntries = 200;
// Must agree with the extension written out in MakeFile, or the file's name and its leading bytes
// point to different entries.
constexpr int kMatched = 150;

std::string ExtensionOf(int i) {
    char text[8];
    std::snprintf(text, sizeof text, "e%03d", i);
    return text;
}

// Three padded digits give all magics one length, so none is a prefix of another: without padding,
// entry 1 would also match the file of entry 150.
std::string MagicOf(int i) {
    return "MG" + ExtensionOf(i);
}

std::string MakeFile() {
    const std::string path =
        (std::filesystem::temp_directory_path() / "vorlano-translator-bench.e150").string();
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary) << MagicOf(kMatched) << std::string(4000, 'x');
    return path;
}

void BM_MatchFile(benchmark::State& state) {
    StartBenchKernel();
    TransferTest::TTranResource resource(TransferTest::kTestTranslatorClass);
    for (int i = 0; i < kEntries; ++i)
        resource.Add(TransferTest::TTranEntry(kMatchSourceFile, u"Format")
                         .Extension(ExtensionOf(i))
                         .Magic(0, MagicOf(i)));
    const std::vector<uint8_t> bytes = resource.Bytes();
    auto* registry = new CTranslators(true);
    registry->AddResourceData(bytes.data(), static_cast<int32_t>(bytes.size()), "bench");
    const std::string path = MakeFile();
    TFileSpec spec;
    spec.Set(path.c_str());
    int32_t found = 0;
    for (auto _ : state) {
        // Fresh parameters each round keep one lookup's results out of the next.
        TMatchParams params;
        params.file = &spec;
        params.flags = kMatchSourceFile;
        params.listMask = 0xFFFF;
        found += registry->Lookup(&params);
    }
    // The total equals the round count only if lookups return one on average, so finding nothing
    // every time is reported as an error.
    if (found != static_cast<int32_t>(state.iterations())) state.SkipWithError("no single match");
    registry->Release();
    std::filesystem::remove(path);
}

void BM_MatchFilePeer(benchmark::State& state) {
    struct TRecord {
        std::string extension;
        std::string magic;
    };
    std::vector<TRecord> records;
    for (int i = 0; i < kEntries; ++i)
        records.push_back({ExtensionOf(i), MagicOf(i)});
    const std::string path = MakeFile();
    int32_t found = 0;
    for (auto _ : state) {
        std::string extension = path.substr(path.rfind('.') + 1);
        // The unsigned char parameter matters, as tolower is undefined for negative values other
        // than EOF.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::ifstream in(path, std::ios::binary);
        // Zero-filled, so a short file leaves defined bytes; the 6-byte magics fit well within 16.
        char head[16] = {};
        in.read(head, sizeof head);
        int best = -1;
        std::vector<int> matches;
        for (int i = 0; i < kEntries; ++i) {
            const TRecord& r = records[static_cast<size_t>(i)];
            int score = r.extension == extension ? 50 : 0;
            const bool magic = std::memcmp(head, r.magic.data(), r.magic.size()) == 0;
            score += magic ? 100 : -30;
            // Entry 150 scores 50 + 100 = 150 and is kept; the others lack the magic and are
            // dropped. A higher score clears earlier matches, an equal one joins them.
            if (!magic || score < best) continue;
            if (score > best) matches.clear();
            best = score;
            matches.push_back(i);
        }
        found += static_cast<int32_t>(matches.size());
    }
    benchmark::DoNotOptimize(found);
    std::filesystem::remove(path);
}

BENCHMARK(BM_MatchFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchFilePeer)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
