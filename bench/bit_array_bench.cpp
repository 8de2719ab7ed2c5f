// Inserting into and deleting from a large bit array: a shift by whole words moves words as
// they are; any other shift moves the bits in 32-bit pieces.
#include "core/lists/bit_array.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int32_t kEntries = 1 << 20;

// Entries of 8 bits: inserting 4 shifts by one word, inserting 3 by 24 bits.
void BM_InsertDelete(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    auto* a = new CBitArray(nullptr, 8, false, kEntries, false);
    a->EnableCache();
    for (auto _ : state) {
        a->Insert(1, n);
        a->Delete(1, n);
    }
    state.SetBytesProcessed(state.iterations() * 2 * kEntries);
    a->DisableCache();
    a->Release();
}
BENCHMARK(BM_InsertDelete)->Arg(4)->Arg(3);

} // namespace
