// Resource look-ups: opening a module's resources (mapping and checking the files), finding a
// resource by type and id, and reading a string list from first to last entry, which must cost
// one step per entry.
#include "core/kernel/class_list.h"
#include "core/kernel/resource_spec.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/kernel/type_registry.h"
#include "platform/host/ui_language.h"
#include "platform/win/win_res_container.h"
#include "runtime/domain.h"
#include "tools/rescomp/resource_compiler.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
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
        std::filesystem::create_directories(folder / "en");
        std::string source;
        for (int id = 1; id <= 2000; ++id)
            source += "resource 'DATA' " + std::to_string(id) + "\n  u32 " + std::to_string(id) +
                      "\nend\n";
        Write("Bench.rrc", "Bench", source);
        source = "resource 'Str#' " + std::to_string(kBenchList) + "\n";
        for (int i = 1; i <= entries; ++i)
            source += "  \"entry number " + std::to_string(i) + "\"\n";
        Write("en/Localized.rrc", "Bench", source + "end\n");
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
        CWinResContainer* c = CWinResContainer::Open(resources.Folder(), "Bench", {"en"});
        benchmark::DoNotOptimize(c);
        c->Release();
    }
}
BENCHMARK(BM_OpenModuleResources);

void BM_FindByTypeAndId(benchmark::State& state) {
    TBenchResources resources(100);
    CWinResContainer* c = CWinResContainer::Open(resources.Folder(), "Bench", {"en"});
    int16_t id = 1;
    for (auto _ : state) {
        TResourceBytes bytes;
        benchmark::DoNotOptimize(c->Find(kTypeData, id, &bytes));
        id = static_cast<int16_t>(id % 2000 + 1);
    }
    c->Release();
}
BENCHMARK(BM_FindByTypeAndId);

// Per entry, the time must stay flat as the list grows.
void BM_ReadStringListInOrder(benchmark::State& state) {
    CClassList::FirstStart();
    TBenchResources resources(static_cast<int>(state.range(0)));
    CDomain::SetResourceFolder(resources.Folder());
    SetUserInterfaceLanguage("en");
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
