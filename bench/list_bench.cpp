// Lists from a thousand to a million elements: appending, inserting in order, lazy sorting,
// sorted finding, iterating, and the run-length lists' position lookups. The complexity fits
// show how each cost grows: appending and iterating linearly, a sorted find logarithmically,
// a batch sort as n log n, one ordered insertion linearly (the elements after it move). Each
// has its std::vector / standard algorithm peer in this program, named <name>Peer.
#include "core/lists/fixed_list.h"
#include "core/lists/list32.h"
#include "core/lists/list_iterator.h"
#include "core/lists/object_list.h"
#include "core/lists/range_fixed_list.h"
#include "core/lists/var_list.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Deterministic scattered keys.
int32_t Key(int64_t i) {
    // The product is taken in 64 bits and cut to its low 30, so a key is never negative and Key(i)
    // % n is a usable index. The multiplier is odd, so different i below 2^30 give different keys.
    // Key(0) is 0 and Key(1) is 506,952,113.
    return static_cast<int32_t>((static_cast<uint64_t>(i) * 2654435761u) & 0x3FFFFFFF);
}

// Sorts before returning, so the benchmarks that use the list do not pay for the first, lazy sort
// inside their timed loops. The caller releases the list.
CList32* SortedList(int64_t n) {
    auto* list = new CList32(nullptr, 0, 0, 0, 0);
    list->EnableSorting(true);
    for (int64_t i = 0; i < n; ++i)
        list->InsertBefore(list->Count() + 1, Key(i), true);
    list->Sort();
    return list;
}

// Positions count from 1, so inserting before Count() + 1 appends. Creating the list, growing it
// from empty and releasing it are part of the time, as they are for the vector in the peer.
void BM_Append(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        auto* list = new CList32(nullptr, 0, 0, 0, 0);
        for (int64_t i = 0; i < n; ++i)
            list->InsertBefore(list->Count() + 1, static_cast<int32_t>(i), true);
        benchmark::DoNotOptimize(list->Count());
        list->Release();
    }
    state.SetComplexityN(n);
}
// Runs with 1000, 10,000, 100,000 and 1,000,000 elements. Complexity without an argument lets the
// library choose the curve that fits best; the benchmarks further down that pass oN or oLogN fix
// the curve instead.
BENCHMARK(BM_Append)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

// The same values appended at once (AppendValues: runs copied under one lock of the storage),
// as callers that hold many values do.
void BM_AppendValues(benchmark::State& state) {
    const int64_t n = state.range(0);
    // Filled before the loop, so the time holds the bulk append and not the making of the values.
    std::vector<int32_t> values(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        values[static_cast<size_t>(i)] = static_cast<int32_t>(i);
    for (auto _ : state) {
        auto* list = new CList32(nullptr, 0, 0, 0, 0);
        list->AppendValues(values.data(), static_cast<int32_t>(n), true);
        benchmark::DoNotOptimize(list->Count());
        list->Release();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_AppendValues)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

void BM_AppendValuesPeer(benchmark::State& state) {
    const int64_t n = state.range(0);
    std::vector<int32_t> values(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        values[static_cast<size_t>(i)] = static_cast<int32_t>(i);
    for (auto _ : state) {
        std::vector<int32_t> v;
        // The length of the range is known up front, so the vector can allocate once, unlike the
        // push_back peer, which regrows as it goes.
        v.insert(v.end(), values.begin(), values.end());
        benchmark::DoNotOptimize(v.data());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_AppendValuesPeer)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

void BM_AppendPeer(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        std::vector<int32_t> v;
        for (int64_t i = 0; i < n; ++i)
            v.push_back(static_cast<int32_t>(i));
        benchmark::DoNotOptimize(v.data());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_AppendPeer)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

// The other kinds' appends one at a time: 16-byte fixed elements, and an object list's
// pointer-wide elements (that keeps no references); their peers push the same elements onto
// a vector.
struct TSixteen {
    unsigned char bytes[16];
};

void BM_FixedListAppend(benchmark::State& state) {
    const int64_t n = state.range(0);
    // Zeroed once; the loop changes its first byte, so successive elements differ at next to no
    // cost.
    TSixteen element{};
    for (auto _ : state) {
        auto* list = new CFixedList(nullptr, sizeof element, 0, 0, 0, 0);
        for (int64_t i = 0; i < n; ++i) {
            element.bytes[0] = static_cast<unsigned char>(i);
            list->InsertBefore(list->Count() + 1, &element, true);
        }
        benchmark::DoNotOptimize(list->Count());
        list->Release();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_FixedListAppend)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

void BM_FixedListAppendPeer(benchmark::State& state) {
    const int64_t n = state.range(0);
    TSixteen element{};
    for (auto _ : state) {
        std::vector<TSixteen> v;
        for (int64_t i = 0; i < n; ++i) {
            element.bytes[0] = static_cast<unsigned char>(i);
            v.push_back(element);
        }
        benchmark::DoNotOptimize(v.data());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_FixedListAppendPeer)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

void BM_ObjectListAppend(benchmark::State& state) {
    const int64_t n = state.range(0);
    // One object stands in for the non-null elements, which keeps object creation out of the time.
    // It is released after the loop, once the lists that point to it are gone.
    auto* object = new CObject;
    for (auto _ : state) {
        auto* list = new CObjectList(nullptr, 0, 0, false, 0, 0);
        for (int64_t i = 0; i < n; ++i)
            list->InsertBefore(list->Count() + 1, (i & 1) ? object : nullptr, true);
        benchmark::DoNotOptimize(list->Count());
        list->Release();
    }
    object->Release();
    state.SetComplexityN(n);
}
BENCHMARK(BM_ObjectListAppend)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

void BM_ObjectListAppendPeer(benchmark::State& state) {
    const int64_t n = state.range(0);
    auto* object = new CObject;
    for (auto _ : state) {
        std::vector<CObject*> v;
        for (int64_t i = 0; i < n; ++i)
            v.push_back((i & 1) ? object : nullptr);
        benchmark::DoNotOptimize(v.data());
    }
    object->Release();
    state.SetComplexityN(n);
}
BENCHMARK(BM_ObjectListAppendPeer)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

// A 32-bit list grown to n elements at once (SetArrayCount, zeroed), then emptied; the peer
// resizes a vector the same way.
void BM_List32Resize(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        auto* list = new CList32(nullptr, 0, 0, 0, 0);
        list->SetArrayCount(static_cast<int32_t>(n), 0);
        benchmark::DoNotOptimize(list->Count());
        // Emptying the list explicitly puts the shrinking into the time, beside the release that
        // follows.
        list->SetArrayCount(0, 0);
        list->Release();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_List32Resize)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

void BM_List32ResizePeer(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        std::vector<int32_t> v;
        v.resize(static_cast<size_t>(n));
        benchmark::DoNotOptimize(v.data());
        // clear keeps the vector's capacity, so shrink_to_fit follows to ask for the memory back,
        // as the counterpart of emptying the list.
        v.clear();
        v.shrink_to_fit();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_List32ResizePeer)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

void BM_BatchThenSort(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        auto* list = new CList32(nullptr, 0, 0, 0, 0);
        // Switched on before the appends, which still go to the end; the order is made up later,
        // when the list is first searched.
        list->EnableSorting(true);
        for (int64_t i = 0; i < n; ++i)
            list->InsertBefore(list->Count() + 1, Key(i), true);
        // Without this search the loop would measure appending alone. The key is one of those
        // inserted, as n / 2 is below n.
        benchmark::DoNotOptimize(list->Find(Key(n / 2), 0)); // the first read sorts once
        list->Release();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_BatchThenSort)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

void BM_BatchThenSortPeer(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        std::vector<int32_t> v;
        for (int64_t i = 0; i < n; ++i)
            v.push_back(Key(i));
        // The vector has no lazy sort, so the peer sorts explicitly and then does the same single
        // search.
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(std::lower_bound(v.begin(), v.end(), Key(n / 2)));
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_BatchThenSortPeer)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

void BM_InsertInOrderOne(benchmark::State& state) {
    const int64_t n = state.range(0);
    CList32* list = SortedList(n);
    // Keys 0 to n-1 are already in the list, so starting at n inserts values that are not there
    // yet, each at a scattered place.
    int64_t i = n;
    for (auto _ : state) {
        const int32_t at = list->InsertInOrder(Key(i++));
        // Taking the element out again keeps the list at n elements, so each iteration meets the
        // same size. The time therefore covers one ordered insertion and one deletion.
        list->DeleteAt(at);
    }
    list->Release();
    state.SetComplexityN(n);
}
BENCHMARK(BM_InsertInOrderOne)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

void BM_SortedFind(benchmark::State& state) {
    const int64_t n = state.range(0);
    CList32* list = SortedList(n);
    int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(list->Find(Key(i++ % n), 0));
    list->Release();
    state.SetComplexityN(n);
}
BENCHMARK(BM_SortedFind)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oLogN);

void BM_SortedFindPeer(benchmark::State& state) {
    const int64_t n = state.range(0);
    std::vector<int32_t> v;
    for (int64_t i = 0; i < n; ++i)
        v.push_back(Key(i));
    // Sorted before the loop, as SortedList does for the list, so that both sides time the search
    // alone.
    std::sort(v.begin(), v.end());
    int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(std::lower_bound(v.begin(), v.end(), Key(i++ % n)));
    state.SetComplexityN(n);
}
BENCHMARK(BM_SortedFindPeer)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity(benchmark::oLogN);

// Element at scattered indexes.
void BM_At(benchmark::State& state) {
    const int64_t n = state.range(0);
    auto* list = new CList32(nullptr, 0, 0, 0, 0);
    // The elements are zeros, as the benchmark is about reaching them and not about their values.
    list->SetArrayCount(static_cast<int32_t>(n), 0);
    int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(list->At(1 + Key(i++) % static_cast<int32_t>(n)));
    list->Release();
}
BENCHMARK(BM_At)->RangeMultiplier(10)->Range(1000, 1000000);

void BM_AtPeer(benchmark::State& state) {
    const int64_t n = state.range(0);
    std::vector<int32_t> v(static_cast<size_t>(n));
    int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(v[static_cast<size_t>(Key(i++) % static_cast<int32_t>(n))]);
}
BENCHMARK(BM_AtPeer)->RangeMultiplier(10)->Range(1000, 1000000);

// The same reads through a reader, which locks the storage once for many reads.
void BM_ReaderAt(benchmark::State& state) {
    const int64_t n = state.range(0);
    auto* list = new CList32(nullptr, 0, 0, 0, 0);
    list->SetArrayCount(static_cast<int32_t>(n), 0);
    {
        // Made once before the timed loop, so its lock is not part of the time. The inner block
        // ends the reader's life before the list it reads is released.
        const CList32::TReader reader(list);
        int64_t i = 0;
        for (auto _ : state)
            benchmark::DoNotOptimize(reader.At(1 + Key(i++) % static_cast<int32_t>(n)));
    }
    list->Release();
}
BENCHMARK(BM_ReaderAt)->RangeMultiplier(10)->Range(1000, 1000000);

// Object lists (pointer-wide elements): a walk by index through At, which locks the storage
// item for every read, and through a reader, which locks it once; the peer walks a vector of
// pointers.
CObjectList* FilledObjectList(int64_t n, CObject* object) {
    // Alternates null and the one object given, like the append benchmark. The list keeps no
    // reference, so the caller must hold the object until the list is released.
    auto* list = new CObjectList(nullptr, 0, 0, false, 0, 0);
    for (int64_t i = 0; i < n; ++i)
        list->InsertBefore(list->Count() + 1, (i & 1) ? object : nullptr, true);
    return list;
}

void BM_ObjectListAt(benchmark::State& state) {
    const int64_t n = state.range(0);
    auto* object = new CObject;
    CObjectList* list = FilledObjectList(n, object);
    for (auto _ : state) {
        // Counting the non-null elements makes each read matter; the result is n / 2 for the sizes
        // used.
        int64_t found = 0;
        // Count is asked again at each step, as a plain loop over a list would do, so its cost
        // belongs to the result.
        for (int32_t i = 1; i <= list->Count(); ++i)
            found += list->At(i) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    list->Release();
    object->Release();
}
BENCHMARK(BM_ObjectListAt)->RangeMultiplier(10)->Range(1000, 1000000);

void BM_ObjectListReaderAt(benchmark::State& state) {
    const int64_t n = state.range(0);
    auto* object = new CObject;
    CObjectList* list = FilledObjectList(n, object);
    for (auto _ : state) {
        // Made inside the loop, so each walk pays for its own lock, spread over n reads.
        const CObjectList::TReader reader(list);
        int64_t found = 0;
        for (int32_t i = 1; i <= reader.Count(); ++i)
            found += reader.At(i) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    list->Release();
    object->Release();
}
BENCHMARK(BM_ObjectListReaderAt)->RangeMultiplier(10)->Range(1000, 1000000);

void BM_ObjectListAtPeer(benchmark::State& state) {
    const int64_t n = state.range(0);
    auto* object = new CObject;
    std::vector<CObject*> v(static_cast<size_t>(n));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = (i & 1) ? object : nullptr;
    for (auto _ : state) {
        const CObject* const* p = v.data();
        // Makes the compiler treat the pointer as used elsewhere, so it cannot work out the count
        // from the fill loop above and skip the walk.
        benchmark::DoNotOptimize(p);
        int64_t found = 0;
        for (size_t i = 0; i < v.size(); ++i)
            found += p[i] != nullptr;
        benchmark::DoNotOptimize(found);
    }
    object->Release();
}
BENCHMARK(BM_ObjectListAtPeer)->RangeMultiplier(10)->Range(1000, 1000000);

// A walk summing every element: through the iterator's own steps, or through a local walk of
// the iterator, which keeps its place in registers.
template <bool kLocalWalk>
void IterateWith(benchmark::State& state) {
    // Shared body of the two iterator benchmarks. The way of walking is chosen at compile time, so
    // the loops carry no test for it and differ in nothing but the stepping.
    const int64_t n = state.range(0);
    auto* list = new CList32(nullptr, 0, 0, 0, 0);
    list->SetArrayCount(static_cast<int32_t>(n), 0);
    for (auto _ : state) {
        // An iterator is used up by a full walk, so each pass starts with a new one.
        TList32Iterator it(list);
        int64_t sum = 0;
        int32_t v = 0;
        if constexpr (kLocalWalk) {
            // Takes its starting place from the iterator just made, so it covers the same elements
            // as the other branch.
            TList32Iterator::TWalk walk(it);
            while (walk.PlusPlus(&v))
                sum += v;
        } else {
            while (it.PlusPlus(&v))
                sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    list->Release();
    state.SetComplexityN(n);
}

void BM_Iterate(benchmark::State& state) {
    IterateWith<false>(state);
}
BENCHMARK(BM_Iterate)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN);

void BM_IterateWalk(benchmark::State& state) {
    IterateWith<true>(state);
}
BENCHMARK(BM_IterateWalk)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN);

void BM_IteratePeer(benchmark::State& state) {
    const int64_t n = state.range(0);
    // Zero-filled like the lists, so the sums are 0 on both sides and the time is that of the
    // walk.
    std::vector<int32_t> v(static_cast<size_t>(n));
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t x : v)
            sum += x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(n);
}
// A walk through a reader: one lock, the elements read in place.
void BM_ReaderIterate(benchmark::State& state) {
    const int64_t n = state.range(0);
    auto* list = new CList32(nullptr, 0, 0, 0, 0);
    list->SetArrayCount(static_cast<int32_t>(n), 0);
    for (auto _ : state) {
        const CList32::TReader reader(list);
        // Read once, unlike in the object list walks, so the loop condition compares two locals.
        const int32_t count = reader.Count();
        int64_t sum = 0;
        for (int32_t i = 1; i <= count; ++i)
            sum += reader.At(i);
        benchmark::DoNotOptimize(sum);
    }
    list->Release();
    state.SetComplexityN(n);
}
BENCHMARK(BM_ReaderIterate)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN);

BENCHMARK(BM_IteratePeer)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN);

void BM_FixedIterate(benchmark::State& state) {
    const int64_t n = state.range(0);
    // The element size must match the 16-byte buffer below, into which each step of the iterator
    // copies an element.
    auto* list = new CFixedList(nullptr, 16, 0, 0, 0, 0);
    list->SetArrayCount(static_cast<int32_t>(n), 0);
    for (auto _ : state) {
        TFixedListIterator it(list);
        uint8_t element[16];
        int64_t count = 0;
        while (it.PlusPlus(element))
            ++count;
        benchmark::DoNotOptimize(count);
    }
    list->Release();
    state.SetComplexityN(n);
}
BENCHMARK(BM_FixedIterate)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN);

void BM_RunLookup(benchmark::State& state) {
    // A run-length list of n positions in runs of 4; lookups of scattered positions bisect.
    const int64_t n = state.range(0);
    auto* runs = new CRangeFixedList(nullptr, 4, 0, 0, 0, 0);
    // Run starts are 1, 5, 9 and so on, so 1000 positions make 250 runs. The sizes used are
    // multiples of 4, so the last run ends exactly at n and no lookup falls outside.
    for (int64_t p = 1; p <= n; p += 4) {
        // Each run holds its own first position, so neighbouring runs never have equal values. A
        // lookup of position 6 falls in the second run and finds 5.
        const int32_t value = static_cast<int32_t>(p);
        runs->InsertRange(runs->Count() + 1, 4, &value);
    }
    int64_t i = 0;
    int32_t value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(runs->GetAt(1 + (Key(i++) % static_cast<int32_t>(n)), &value, 0));
    runs->Release();
    state.SetComplexityN(n);
}
BENCHMARK(BM_RunLookup)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oLogN);

// Appending variable-size elements one at a time; the peer keeps the same offsets and packed
// bytes in standard vectors.
void BM_VarListAppend(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        auto* list = new CVarList(nullptr, 0, 0, 0, 0);
        for (int64_t i = 0; i < n; ++i)
            list->InsertBefore(list->Count() + 1, "element", 7, true);
        benchmark::DoNotOptimize(list->EndOffset());
        list->Release();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_VarListAppend)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN);

void BM_VarListAppendPeer(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        // Starts with the offset 0, so element i lies between offsets i and i + 1 and the last
        // entry is the end of the packed bytes.
        std::vector<int32_t> offsets{0};
        std::string bytes;
        for (int64_t i = 0; i < n; ++i) {
            bytes.append("element", 7);
            offsets.push_back(static_cast<int32_t>(bytes.size()));
        }
        benchmark::DoNotOptimize(offsets.back());
        benchmark::DoNotOptimize(bytes.size());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_VarListAppendPeer)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity(benchmark::oN);

// Resizing every element of a list of n once to 12 bytes and back to 8, in index order or at
// scattered places (a stride prime to n); the peer holds the elements as standard strings.
int64_t ResizedPlace(int64_t k, int64_t n, bool scattered) {
    // 7919 shares no factor with the sizes used, so k from 0 to n-1 reaches each place exactly
    // once. With n = 100 the places run 0, 19, 38, 57 and so on.
    return scattered ? (k * 7919) % n : k;
}

// Makes ten runs, the five sizes in index order and then the same five scattered. The pair's order
// must match the benchmarks, which read the size from range(0) and the flag from range(1).
void ArgsResize(benchmark::internal::Benchmark* b) {
    for (const int64_t scattered : {0, 1})
        for (const int64_t n : {100, 2000, 10000, 100000, 1000000})
            b->Args({n, scattered});
}

void BM_VarListResize(benchmark::State& state) {
    const int64_t n = state.range(0);
    const bool scattered = state.range(1) != 0;
    auto* list = new CVarList(nullptr, 0, 0, 0, 0);
    // Built once at 8 bytes an element. A pass grows the elements to 12 and then shrinks them to
    // 8, so the next pass starts from the same state.
    for (int64_t i = 0; i < n; ++i)
        list->InsertBefore(list->Count() + 1, "elements", 8, true);
    for (auto _ : state) {
        // The text passed below has 12 characters and its first 8 are "elements", so the second
        // round restores the original contents as well as the size.
        for (const uint32_t size : {12u, 8u})
            for (int64_t k = 0; k < n; ++k)
                list->ReplaceAt(static_cast<int32_t>(ResizedPlace(k, n, scattered)) + 1,
                                "elements+add", size);
        benchmark::DoNotOptimize(list->EndOffset());
    }
    list->Release();
    // Two rounds of n replacements make 2 * n items a pass, so the rate is in single resizes and
    // can be compared across sizes.
    state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(BM_VarListResize)->Apply(ArgsResize);

void BM_VarListResizePeer(benchmark::State& state) {
    const int64_t n = state.range(0);
    const bool scattered = state.range(1) != 0;
    // Each string has its own storage, so a resize moves no neighbours, unlike in a packed layout.
    // In the common standard libraries 12 characters fit inside the string object, so no heap
    // allocation is needed.
    std::vector<std::string> list(static_cast<size_t>(n), "elements");
    for (auto _ : state) {
        for (const size_t size : {size_t{12}, size_t{8}})
            for (int64_t k = 0; k < n; ++k)
                list[static_cast<size_t>(ResizedPlace(k, n, scattered))].assign("elements+add",
                                                                                size);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(BM_VarListResizePeer)->Apply(ArgsResize);

} // namespace
