// Dictionary lookups by tag and by name, the paths every lookup of a class, command or resource
// takes, each beside std::unordered_map (named <name>Peer) with the same keys.
#include "core/kernel/class_list.h"
#include "core/dictionaries/dictionary.h"
#include "core/services/atom_tables.h"
#include "core/strings/str.h"
#include "bench/bench_kernel.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Times lookups in a filled dictionary, the building and editing of a dictionary of names, and the
// making of atoms. Each benchmark is followed by its peer, which runs the same keys and arguments
// through a standard map, so keys or arguments changed in one must be changed in the other.
// Registry keeps the class list started for as long as it lives; the benchmarks that use it
// declare it first, so it is destroyed after the strings and dictionaries made below it. The atom
// benchmark calls StartBenchKernel instead.
struct Registry {
    Registry() { CClassList::FirstStart(); }
    ~Registry() { CClassList::ShutDown(); }
};

// The keys are 2,048 apart (0x42, 0x842, 0x1042, ...), so their low 11 bits are all alike and only
// the higher bits tell them apart. The dictionary is filled before timing.
void BM_LookupTag(benchmark::State& state) {
    Registry registry;
    auto* d = new CUDict(nullptr, 0);
    const auto n = static_cast<uint32_t>(state.range(0));
    for (uint32_t i = 0; i < n; ++i)
        d->Set(i * 2048 + 0x42, nullptr);
    uint32_t i = 0;
    for (auto _ : state) {
        // The remainder keeps the index within the keys that were set, so every lookup is for a
        // key that is present; misses are not measured.
        benchmark::DoNotOptimize(d->Lookup((i % n) * 2048 + 0x42));
        ++i;
    }
    d->Release();
}
BENCHMARK(BM_LookupTag)->Arg(10)->Arg(100)->Arg(10000);

void BM_LookupTagPeer(benchmark::State& state) {
    std::unordered_map<uint32_t, void*> d;
    const auto n = static_cast<uint32_t>(state.range(0));
    for (uint32_t i = 0; i < n; ++i)
        d.emplace(i * 2048 + 0x42, nullptr);
    uint32_t i = 0;
    for (auto _ : state) {
        // The iterator found is handed to DoNotOptimize, otherwise the compiler could drop a
        // search whose result nobody uses.
        benchmark::DoNotOptimize(d.find((i % n) * 2048 + 0x42));
        ++i;
    }
}
BENCHMARK(BM_LookupTagPeer)->Arg(10)->Arg(100)->Arg(10000);

// Names that differ in their first word, or (second argument) share it: lookups must cost the
// same for both.
std::string NameText(int32_t i, bool sharedFirstWord) {
    // For i = 7 this gives "Style name 7" when the first word is shared and "Style7 name" when it
    // is not.
    return sharedFirstWord ? "Style name " + std::to_string(i)
                           : "Style" + std::to_string(i) + " name";
}

// The second argument picks the kind of name: 0 for differing first words, 1 for a shared one. The
// strings are made before the loop, so the timing holds lookups and no string building.
void BM_LookupName(benchmark::State& state) {
    Registry registry;
    auto* d = new CUDict(nullptr, 0);
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<CStr*> names;
    for (int32_t i = 0; i < n; ++i) {
        const std::string text = NameText(i, state.range(1) != 0);
        names.push_back(new CStr(text.c_str()));
        d->Set(*names.back(), nullptr);
    }
    int32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d->Lookup(*names[static_cast<size_t>(i % n)]));
        ++i;
    }
    // The strings were made with new and are reference counted, so each is released here, once the
    // lookups that use them are over.
    for (CStr* s : names)
        s->Release();
    d->Release();
}
BENCHMARK(BM_LookupName)->Args({100, 0})->Args({2000, 0})->Args({100, 1})->Args({2000, 1});

void BM_LookupNamePeer(benchmark::State& state) {
    std::unordered_map<std::string, void*> d;
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<std::string> names;
    for (int32_t i = 0; i < n; ++i) {
        names.push_back(NameText(i, state.range(1) != 0));
        d.emplace(names.back(), nullptr);
    }
    int32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.find(names[static_cast<size_t>(i % n)]));
        ++i;
    }
}
BENCHMARK(BM_LookupNamePeer)->Args({100, 0})->Args({2000, 0})->Args({100, 1})->Args({2000, 1});

// 100, 2,000 and 10,000 names, differing in their first word or sharing it.
void NameCounts(benchmark::internal::Benchmark* b) {
    // The six runs come in the order of the loops: 100, 2,000 and 10,000 names with differing
    // first words, then the same three counts with a shared one.
    for (int shared : {0, 1})
        for (int n : {100, 2000, 10000})
            b->Args({n, shared});
}

// Building a dictionary of n names, then renaming and deleting every other one: the work of
// making, naming and removing components, whose default names share their first word.
void BM_AddRenameDeleteNames(benchmark::State& state) {
    // Declared before the string vectors, because locals are destroyed in reverse order: the
    // strings go first and the class list shuts down last.
    Registry registry;
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<CStr> names, renamed;
    // New names are numbered from n up, so a rename never meets a name already in use: with n =
    // 100, entry 0 goes from "Style0 name" to "Style100 name".
    for (int32_t i = 0; i < n; ++i) {
        names.emplace_back(NameText(i, state.range(1) != 0).c_str());
        renamed.emplace_back(NameText(i + n, state.range(1) != 0).c_str());
    }
    for (auto _ : state) {
        // A fresh dictionary is made and released in every iteration, so both costs are part of
        // the time, as the map's construction and destruction are in the peer.
        auto* d = new CUDict(nullptr, 0);
        std::vector<int32_t> at;
        for (const CStr& name : names)
            at.push_back(d->Set(name, nullptr));
        // Even entries are renamed and odd ones deleted, through the indexes that Set returned.
        // Those indexes are all collected before the first change, so the code relies on them
        // still naming the same entries while others are renamed and deleted.
        for (int32_t i = 0; i < n; i += 2)
            d->UpdateKey(at[static_cast<size_t>(i)], renamed[static_cast<size_t>(i)]);
        for (int32_t i = 1; i < n; i += 2)
            d->DeleteAt(at[static_cast<size_t>(i)]);
        benchmark::DoNotOptimize(d->UsedCount());
        d->Release();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddRenameDeleteNames)->Apply(NameCounts)->Unit(benchmark::kMicrosecond);

void BM_AddRenameDeleteNamesPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<std::string> names, renamed;
    for (int32_t i = 0; i < n; ++i) {
        names.push_back(NameText(i, state.range(1) != 0));
        renamed.push_back(NameText(i + n, state.range(1) != 0));
    }
    for (auto _ : state) {
        std::unordered_map<std::string, int32_t> d;
        for (int32_t i = 0; i < n; ++i)
            d.emplace(names[static_cast<size_t>(i)], i + 1);
        // A map's key cannot be changed in place, so a rename is an erase followed by an insertion
        // with the same value. With n = 100, 50 entries are renamed, 50 are erased below and 50
        // remain.
        for (int32_t i = 0; i < n; i += 2) {
            d.erase(names[static_cast<size_t>(i)]);
            d.emplace(renamed[static_cast<size_t>(i)], i + 1);
        }
        for (int32_t i = 1; i < n; i += 2)
            d.erase(names[static_cast<size_t>(i)]);
        benchmark::DoNotOptimize(d.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddRenameDeleteNamesPeer)->Apply(NameCounts)->Unit(benchmark::kMicrosecond);

// Atoms of typeface names as the font list makes them at start-up: many names share their
// first word, so a hash of the first word alone would put them all in one bucket.
std::vector<std::u16string> FaceNames(int64_t n) {
    std::vector<std::u16string> names;
    names.reserve(size_t(n));
    for (int64_t i = 0; i < n; ++i) {
        // Gives "Font 0 Regular", "Font 1 Bold" and so on. The text is plain ASCII, so widening it
        // char by char on the next line yields valid UTF-16.
        const std::string name = "Font " + std::to_string(i) + (i % 2 ? " Bold" : " Regular");
        names.emplace_back(name.begin(), name.end());
    }
    return names;
}

void BM_AtomizeFaceNames(benchmark::State& state) {
    StartBenchKernel();
    const std::vector<std::u16string> names = FaceNames(state.range(0));
    std::vector<CStr*> texts;
    for (const std::u16string& name : names)
        texts.push_back(new CStr(name.c_str()));
    for (auto _ : state) {
        // A new table for every iteration: the names are all different, so each Atomize meets its
        // text for the first time. A table kept across iterations would time repeated lookups
        // instead.
        auto* atoms = new Sorvex::XStringAtoms;
        for (const CStr* text : texts)
            benchmark::DoNotOptimize(atoms->Atomize(text));
        atoms->Release();
    }
    for (CStr* text : texts)
        text->Release();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AtomizeFaceNames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_AtomizeFaceNamesPeer(benchmark::State& state) {
    const std::vector<std::u16string> names = FaceNames(state.range(0));
    for (auto _ : state) {
        std::unordered_map<std::u16string, uint32_t> atoms;
        std::vector<const std::u16string*> byAtom;
        for (const std::u16string& name : names) {
            // The atom offered is the next free number, starting at 1. If the name were already
            // there, emplace would keep the old entry and its atom, and made.second would be
            // false.
            auto made = atoms.emplace(name, uint32_t(byAtom.size() + 1));
            // Atom k has its name at byAtom[k - 1]. Pointers to the keys may be stored because an
            // unordered_map does not move its elements when it rehashes.
            if (made.second) byAtom.push_back(&made.first->first);
            benchmark::DoNotOptimize(made.first->second);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AtomizeFaceNamesPeer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
