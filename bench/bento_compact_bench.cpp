// Compaction of a document file of about 8 MB (items of 64 KB, a quarter of them emptied before
// the last save) into a new file beside it, in MB of the old file per second; beside it the
// peer: the same file copied byte for byte through the C library. Both wait for the disk: wall
// time.
#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/streams/file_stream.h"
#include "storage/item_containers/bento_container.h"
#include "storage/item_containers/bento_item_record.h"

#include "bench/bench_temp_path.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kItems = 128;
constexpr int32_t kItemSize = 65536;

// The document: items of mixed bytes (packed to about half), a quarter emptied.
void MakeDocument(const std::string& path) {
    const TFilePath spec(path);
    TempRef<TStream> stream;
    stream.Attach(spec.Create(kPermReadWriteExclusive));
    auto* c = new CBentoContainer(nullptr, "VBch");
    c->OpenNew(stream.Get());
    std::vector<uint8_t> data(kItemSize);
    uint32_t state = 1;
    std::vector<RItem> items;
    for (int i = 0; i < kItems; ++i) {
        for (int32_t k = 0; k < kItemSize; ++k) {
            state = state * 1103515245u + 12345u;
            data[size_t(k)] = uint8_t(k % 2 ? state >> 16 : k / 64);
        }
        items.emplace_back(c->MakeItem(0, 0, nullptr));
        items.back().Record()->Write(0, data.data(), kItemSize);
        if (i == 0) c->SetRootItem(items.back().Record());
    }
    c->Save();
    for (int i = 1; i < kItems; i += 4)
        items[size_t(i)].Record()->SetSize(0, 0);
    c->Save();
    items.clear();
    c->Close();
    c->Release();
}

void BM_CopyCompacted(benchmark::State& state) {
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    const std::string original = BenchTempPath("compact_original.vbch");
    const std::string path = BenchTempPath("compact.vbch");
    MakeDocument(original);
    const auto size = int64_t(std::filesystem::file_size(original));
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(original, path,
                                   std::filesystem::copy_options::overwrite_existing);
        state.ResumeTiming();
        CBentoContainer::CompactFile(path, "VBch");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    state.counters["compacted %"] = 100.0 * double(std::filesystem::file_size(path)) / double(size);
    std::remove(original.c_str());
    std::remove(path.c_str());
    CClassList::ShutDown();
}
BENCHMARK(BM_CopyCompacted)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the file copied through stdio into a new file and flushed to the disk.
void BM_CopyCompactedPeer(benchmark::State& state) {
    CClassList::FirstStart();
    TConverterRegistrator::BuildHashTable();
    const std::string original = BenchTempPath("copy_original.vbch");
    const std::string path = BenchTempPath("copy.vbch");
    MakeDocument(original);
    const auto size = int64_t(std::filesystem::file_size(original));
    std::vector<char> block(4096);
    for (auto _ : state) {
        FILE* in = std::fopen(original.c_str(), "rb");
        FILE* out = std::fopen(path.c_str(), "wb");
        for (size_t n; (n = std::fread(block.data(), 1, block.size(), in)) > 0;)
            std::fwrite(block.data(), 1, n, out);
        std::fflush(out);
        fsync(fileno(out));
        std::fclose(out);
        std::fclose(in);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    std::remove(original.c_str());
    std::remove(path.c_str());
    CClassList::ShutDown();
}
BENCHMARK(BM_CopyCompactedPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
