// Resource look-ups: opening a module's resources (mapping and checking the files), finding a
// resource by type and id, and reading a string list from first to last entry, which must cost
// one step per entry.
#include "core/kernel/class_list.h"
#include "core/kernel/resource_spec.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/module_resources.h"
#include "desktop/resources/win_res_container.h"
#include "runtime/extensions/domain.h"
#include "tools/rescomp/resource_compiler.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

constexpr uint32_t kTypeData = ResType("DATA");
constexpr int16_t kBenchList = 900;

// A resource folder with 2000 data resources and one string list of `entries` entries.
class TBenchResources {
public:
    explicit TBenchResources(int entries) {
        folder = std::filesystem::temp_directory_path() /
                 ("vorlano-res-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "EN");
        std::string source;
        for (int id = 1; id <= 2000; ++id)
            source += "resource 'DATA' " + std::to_string(id) + "\n  u32 " + std::to_string(id) +
                      "\nend\n";
        Write("Bench.rrc", "Bench", source);
        source = "resource 'Str#' " + std::to_string(kBenchList) + "\n";
        for (int i = 1; i <= entries; ++i)
            source += "  \"entry number " + std::to_string(i) + "\"\n";
        Write("EN/Localized.rrc", "Bench", source + "end\n");
    }
    ~TBenchResources() { std::filesystem::remove_all(folder); }
    std::string Folder() const { return folder.string(); }

private:
    void Write(const std::string& file, const std::string& module, const std::string& source) {
        std::vector<ResComp::TModuleResources> modules{{module, {}}};
        std::vector<std::string> errors;
        std::vector<uint8_t> image;
        ResComp::ParseSource(source, file, &modules[0].resources, &errors);
        ResComp::WriteResourceFile(modules, &image, &errors);
        std::ofstream(folder / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
    }
    std::filesystem::path folder;
};

void BM_OpenModuleResources(benchmark::State& state) {
    TBenchResources resources(100);
    for (auto _ : state) {
        CWinResContainer* c = CWinResContainer::Open(resources.Folder(), "Bench", {"EN"});
        benchmark::DoNotOptimize(static_cast<const void*>(c));
        c->Release();
    }
}
BENCHMARK(BM_OpenModuleResources);

void BM_FindByTypeAndId(benchmark::State& state) {
    TBenchResources resources(100);
    CWinResContainer* c = CWinResContainer::Open(resources.Folder(), "Bench", {"EN"});
    int16_t id = 1;
    for (auto _ : state) {
        TResourceBytes bytes;
        benchmark::DoNotOptimize(c->Find(kTypeData, id, &bytes));
        id = static_cast<int16_t>(id % 2000 + 1);
    }
    c->Release();
}
BENCHMARK(BM_FindByTypeAndId);

// Lookups among 10^4 resources of one type: the first (which reads the type's resource table)
// and repeated ones, of present and missing ids, beside a plain sorted map of the same ids.
// The record is kept from the optimiser as a value: the library's form for a pointer variable
// lets this compiler hand back a different pointer, which is then released.
class TManyResources {
public:
    TManyResources() {
        folder = std::filesystem::temp_directory_path() /
                 ("vorlano-res-many-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::vector<ResComp::TModuleResources> modules{{"Many", {}}};
        for (int id = 0; id < kCount; ++id) {
            ResComp::TResource res;
            res.type = kTypeData;
            res.id = static_cast<int16_t>(2 * id); // the odd ids are missing
            res.bytes = {uint8_t(id), uint8_t(id >> 8)};
            modules[0].resources.push_back(res);
        }
        std::vector<std::string> errors;
        std::vector<uint8_t> image;
        ResComp::WriteResourceFile(modules, &image, &errors);
        std::ofstream(folder / "Many.rrc", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
    }
    ~TManyResources() { std::filesystem::remove_all(folder); }
    std::string Folder() const { return folder.string(); }
    static constexpr int kCount = 10000;

private:
    std::filesystem::path folder;
};

int16_t NthId(int64_t n, bool present) {
    return static_cast<int16_t>(2 * (n * 7919 % TManyResources::kCount) + (present ? 0 : 1));
}

void BM_LookupFirst(benchmark::State& state) {
    TManyResources resources;
    const bool present = state.range(0) != 0;
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CWinResContainer* c = CWinResContainer::Open(resources.Folder(), "Many", {});
        state.ResumeTiming();
        Sorvex::IItemRecord* record = c->LookupItem(kTypeData, NthId(n++, present));
        benchmark::DoNotOptimize(static_cast<const void*>(record));
        state.PauseTiming();
        if (record) record->Release();
        c->Release();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LookupFirst)->ArgName("present")->Arg(1)->Arg(0);

void BM_LookupRepeated(benchmark::State& state) {
    TManyResources resources;
    const bool present = state.range(0) != 0;
    CWinResContainer* c = CWinResContainer::Open(resources.Folder(), "Many", {});
    int64_t n = 0;
    for (auto _ : state) {
        Sorvex::IItemRecord* record = c->LookupItem(kTypeData, NthId(n++, present));
        benchmark::DoNotOptimize(static_cast<const void*>(record));
        if (record) record->Release();
    }
    c->Release();
}
BENCHMARK(BM_LookupRepeated)->ArgName("present")->Arg(1)->Arg(0);

// The peer: the same ids in a std::map of byte vectors, built once.
void BM_LookupPlainMap(benchmark::State& state) {
    std::map<std::pair<uint32_t, int16_t>, std::vector<uint8_t>> map;
    for (int id = 0; id < TManyResources::kCount; ++id)
        map[{kTypeData, static_cast<int16_t>(2 * id)}] = {uint8_t(id), uint8_t(id >> 8)};
    const bool present = state.range(0) != 0;
    int64_t n = 0;
    for (auto _ : state) {
        const auto found = map.find({kTypeData, NthId(n++, present)});
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_LookupPlainMap)->ArgName("present")->Arg(1)->Arg(0);

// Per entry, the time must stay flat as the list grows.
void BM_ReadStringListInOrder(benchmark::State& state) {
    CClassList::FirstStart();
    TBenchResources resources(static_cast<int>(state.range(0)));
    CDomain::SetResourceFolder(resources.Folder());
    PinUILanguage("EN");
    CDomain* domain = CDomain::Add("Bench");
    CStr text;
    for (auto _ : state) {
        TStringList list(kBenchList, domain);
        for (int32_t i = 1; i <= list.Count(); ++i)
            list.GetString(i, &text);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    CDomain::SetResourceFolder("");
    CClassList::ShutDown();
}
BENCHMARK(BM_ReadStringListInOrder)->Arg(100)->Arg(1000)->Arg(10000);

} // namespace
