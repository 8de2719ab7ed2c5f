// Finding shared picture data among 10, 100 and 1000 pictures of 10^5 bytes in a container
// file, each differing from the others in its last chunk: data equal to the last one stored,
// and data equal to none (every candidate compared to its end). Beside it the peer: memcmp over
// the same bytes held in memory.
#include "core/kernel/class_list.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/type_registry.h"
#include "extensions/Picture/component/pict_shared_data.h"
#include "extensions/Picture/component/pict_stored_values.h"
#include "storage/item_containers/bento_container.h"

#include "bench/bench_kernel.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t kPictureSize = 100000;
constexpr const char* kType = "Varnholtia:PNG";

// Picture `index`: a common pattern, the index in the last four bytes.
std::vector<uint8_t> Picture(uint32_t index) {
    std::vector<uint8_t> b(kPictureSize);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t(i * 13);
    std::memcpy(b.data() + b.size() - 4, &index, 4);
    return b;
}

struct TStore {
    explicit TStore(int count) : container(new CBentoContainer(nullptr, "VBch")) {
        container->OpenTemporary(nullptr);
        for (int i = 0; i < count; ++i) {
            const std::vector<uint8_t> bytes = Picture(uint32_t(i));
            RItem item;
            InsertSharedPictValue(container, new TPtrStream(bytes.data(), int32_t(bytes.size())),
                                  kPropPictData, kType, &item, 0);
            items.push_back(item);
        }
    }
    ~TStore() {
        items.clear();
        container->Close();
        container->Release();
    }
    CBentoContainer* container;
    std::vector<RItem> items;
};

// range(0): the pictures stored; range(1): 1 the data equal the last one, 0 none.
void BM_FindShared(benchmark::State& state) {
    StartBenchKernel();
    const int count = int(state.range(0));
    TStore store(count);
    const std::vector<uint8_t> data = Picture(state.range(1) ? uint32_t(count - 1) : 0xFFFFFFFF);
    for (auto _ : state) {
        TPtrStream* stream = new TPtrStream(data.data(), int32_t(data.size()));
        RItem found = FindSharedPictValue(store.container, stream, kPropPictData, kType);
        benchmark::DoNotOptimize(found.Record());
        stream->Release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * count * int64_t(kPictureSize));
}

void BM_FindSharedPeer(benchmark::State& state) {
    const int count = int(state.range(0));
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < count; ++i)
        pictures.push_back(Picture(uint32_t(i)));
    const std::vector<uint8_t> data = Picture(state.range(1) ? uint32_t(count - 1) : 0xFFFFFFFF);
    for (auto _ : state) {
        const std::vector<uint8_t>* found = nullptr;
        for (const auto& p : pictures)
            if (p.size() == data.size() && std::memcmp(p.data(), data.data(), p.size()) == 0) {
                found = &p;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * count * int64_t(kPictureSize));
}

BENCHMARK(BM_FindShared)->ArgsProduct({{10, 100, 1000}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindSharedPeer)->ArgsProduct({{10, 100, 1000}, {1, 0}})->Unit(benchmark::kMillisecond);

} // namespace
