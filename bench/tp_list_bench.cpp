// Text pointers: reading every pointer's position, and one edit (a character inserted and
// removed in one block) with 10^2, 10^4 and 10^5 pointers spread over a text of 8 blocks,
// beside a plain array of positions that an edit walks whole.
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "core/persistence/cluster.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"
#include "text/engine/text_block_list.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Measures what it costs to keep many positions valid while a text changes, by the block list and
// by shifting an array. A fixture builds the same text and pointer spread for the read run and the
// edit run before timing starts. The array run uses the same spread and edits at the same place.
// Each edit round undoes itself, so every round starts from the same state.
constexpr int32_t kBlocks = 8;
constexpr int32_t kBlockChars = 4000;

// A text of kBlocks blocks with `n` pointers spread over it.
struct TBenchText {
    CMemoryClusterStore* container = new CMemoryClusterStore;
    CMivoDocument* document = new CMivoDocument;
    RClusterItem cluster;
    CTextBlockList* text = nullptr;
    std::vector<int32_t> pointers;

    explicit TBenchText(int32_t n) {
        // The static initialiser runs once per process, however many fixtures are built.
        static const bool started = [] {
            CClassList::FirstStart();
            TConverterRegistrator::BuildHashTable();
            return true;
        }();
        (void)started;
        container->SetDocument(document);
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, 0x62656E63, 1);
        text = new CTextBlockList(placeholder, false);
        cluster.SetClusterHead(text, &placeholder);
        // Drops the creating reference. The raw pointer is used from here on, so it depends on the
        // cluster for its life.
        text->Release();
        const std::u16string chars(kBlockChars * kBlocks, u'a');
        text->ReplaceText(text->Block(1), 0, 0, chars.data(), static_cast<int32_t>(chars.size()));
        // Block numbers start at 1, so this cuts the last block each time until there are eight of
        // 4000 characters.
        while (text->BlockCount() < kBlocks)
            text->SplitBlock(text->Block(text->BlockCount()), kBlockChars);
        const int32_t length = text->TextLength();
        // The product needs 64 bits: 99999 * 32000 is over 3.1 billion. With 100000 pointers
        // several share a position, the first four all at 0.
        for (int32_t i = 0; i < n; ++i)
            pointers.push_back(text->NewTPAt(static_cast<int32_t>(int64_t{i} * length / n), 0));
    }
    // The cluster item is emptied first, while its container and document still exist.
    ~TBenchText() {
        cluster = RClusterItem();
        container->Release();
        document->Release();
    }
};

void BM_ReadAllPointers(benchmark::State& state) {
    TBenchText t(static_cast<int32_t>(state.range(0)));
    for (auto _ : state)
        for (int32_t p : t.pointers)
            benchmark::DoNotOptimize(t.text->PosOfTP(p));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadAllPointers)->Arg(100)->Arg(10000)->Arg(100000);

void BM_EditWithPointers(benchmark::State& state) {
    TBenchText t(static_cast<int32_t>(state.range(0)));
    CUniBlock* block = t.text->Block(kBlocks / 2);
    const char16_t c = u'x';
    for (auto _ : state) {
        // One insertion and one removal at offset 10 restore the length, and count as two items.
        t.text->ReplaceText(block, 10, 0, &c, 1);
        t.text->ReplaceText(block, 10, 1, nullptr, 0);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_EditWithPointers)->Arg(100)->Arg(10000)->Arg(100000);

// The plain peer: positions in one array, every edit walks all of them.
void BM_PlainArrayEdit(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<int32_t> positions(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        positions[static_cast<size_t>(i)] =
            static_cast<int32_t>(int64_t{i} * kBlocks * kBlockChars / n);
    // The place of offset 10 in block 4: 4000 * 3 + 10 = 12010.
    const int32_t at = kBlockChars * (kBlocks / 2 - 1) + 10;
    for (auto _ : state) {
        // Only positions beyond the edit move: 12011 becomes 12012 and then 12011 again, while
        // 12010 stays.
        for (int32_t& p : positions)
            if (p > at) ++p;
        for (int32_t& p : positions)
            if (p > at) --p;
        benchmark::DoNotOptimize(positions.data());
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_PlainArrayEdit)->Arg(100)->Arg(10000)->Arg(100000);

} // namespace
