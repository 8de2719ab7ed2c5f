// Reading the chart module's resource tables (BuildLists) from a module's resource file of n
// records (a quarter each of graph types, displayers with two alternatives, value-list kinds
// and gallery entries), against a plain C++ reading of the same record bytes into vectors with
// the same sorts.
#include "core/kernel/class_list.h"
#include "core/kernel/module_resources.h"
#include "core/resources/resource_dict.h"
#include "core/tests/test_domain_list.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/tests/Chartwork/chart_resource_writer.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace CgTablesTesting;

namespace {

// Builds n synthetic resource records, writes them to a temporary resource file and times new
// modules building their lists from it, while the peer parses the same bytes straight from memory.
// A TTablesFolder must live around the module's run, since it starts the class list, pins the
// language and adds the file's domain. Each of the four kinds gets n / 4 ids, so n should be a
// multiple of 4: 100 gives ids 1 to 25 of each.
TCgtResources Tables(int32_t n) {
    TCgtResources resources;
    for (int32_t i = 0; i < n / 4; ++i) {
        const auto id = static_cast<int16_t>(i + 1);
        const auto k = static_cast<uint32_t>(i);
        resources[{kResTypeCgGraphTypes, id}] =
            TCgtBytes().U32(0x16B6042 + k).U32(0x16AE042).I16(0).U16(0xF).I16(40).Str("Type").bytes;
        // The U16 of 2 counts the U32 pairs after it, (1, 2) and (3, 4). The peer reads that count
        // at offset 14, so count and pairs must change together.
        resources[{kResTypeCgDisplayers, id}] = TCgtBytes()
                                                    .U32(0x16A8D01 + k % 16)
                                                    .U32(0x16AE042 + k)
                                                    .U32(0x16B6042)
                                                    .I16(3)
                                                    .U16(2)
                                                    .U32(1)
                                                    .U32(2)
                                                    .U32(3)
                                                    .U32(4)
                                                    .bytes;
        resources[{kResTypeCgValueLists, id}] =
            TCgtBytes().U32(0x16B4A1A + k).U32(0x16B481A + k).U16(k % 3 ? 0 : 8).Str("List").bytes;
        // k % 8 == k holds only for k below 8, so the first record with each of the eight leading
        // values gets 0x4000 and later ones 0x8000. n - i falls as the ids rise, from 100 to 76
        // for n = 100, and must fit 16 bits, which limits n to 32767.
        resources[{kResTypeCgGallery, id}] = TCgtBytes()
                                                 .U32(0x16A8E01 + k % 8)
                                                 .U32(0)
                                                 .I16(1)
                                                 .U16(k % 8 == k ? 0x4000 : 0x8000)
                                                 .I16(0)
                                                 .I16(static_cast<int16_t>(n - i))
                                                 .I16(1)
                                                 .U32(kCgStepHelpText)
                                                 .StrValue("Entry")
                                                 .bytes;
    }
    return resources;
}

// Holds the folder and the process-wide state for one run. Two must not overlap, since the
// destructor shuts down the class list and resets the language for both.
class TTablesFolder {
public:
    explicit TTablesFolder(int32_t n) {
        CClassList::FirstStart();
        folder = std::filesystem::temp_directory_path() /
                 ("vorlano-cgbench-" + std::to_string(::getpid()) + "-" + std::to_string(n));
        std::filesystem::create_directories(folder / "EN");
        Write("Vorlano", {});
        Write("Chart", Tables(n));
        PinUILanguage("EN");
        domains = std::make_unique<TTestDomainList>(folder.string());
        domains->Add("Chart");
    }
    ~TTablesFolder() {
        // Reset by hand, because as a member the domain list would otherwise be destroyed only
        // after this body, with the folder deleted and the class list shut down.
        domains.reset();
        TResourceDict::FreeDict();
        PinUILanguage("");
        std::filesystem::remove_all(folder);
        CClassList::ShutDown();
    }
    TTablesFolder(const TTablesFolder&) = delete;
    TTablesFolder& operator=(const TTablesFolder&) = delete;

private:
    void Write(const std::string& name, const TCgtResources& resources) {
        const std::vector<uint8_t> image = ResourceFile(resources);
        // The stream closes when Write returns, so both files are complete before the constructor
        // creates the domain list.
        std::ofstream out(folder / (name + ".rrc"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
    }
    std::filesystem::path folder;
    std::unique_ptr<TTestDomainList> domains;
};

void BuildLists(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    TTablesFolder tables(n);
    for (auto _ : state) {
        // A new module in each iteration keeps BuildLists from running on one already filled; its
        // construction and release are timed too.
        auto* module = new CGModule;
        module->BuildLists();
        benchmark::DoNotOptimize(module->GetNumOfGraphTypes());
        module->Release();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The peer: the same record bytes, read field by field into plain structs.
struct TPlainRecord {
    uint32_t a = 0, b = 0;
    uint16_t flags = 0;
    int16_t order = 0;
    std::u16string name;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
};

void BuildListsPeer(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    CClassList::FirstStart();
    const TCgtResources resources = Tables(n);
    CClassList::ShutDown();
    for (auto _ : state) {
        std::vector<TPlainRecord> records;
        records.reserve(resources.size());
        for (const auto& [key, bytes] : resources) {
            TPlainRecord r;
            // These four reads use the same offsets for every kind, whatever field lies there, so
            // each record needs at least 12 bytes.
            std::memcpy(&r.a, bytes.data(), 4);
            std::memcpy(&r.b, bytes.data() + 4, 4);
            std::memcpy(&r.flags, bytes.data() + 8, 2);
            std::memcpy(&r.order, bytes.data() + 10, 2);
            if (key.first == kResTypeCgDisplayers) {
                uint16_t count = 0;
                std::memcpy(&count, bytes.data() + 14, 2);
                for (uint16_t i = 0; i < count; ++i) {
                    uint32_t t = 0, d = 0;
                    std::memcpy(&t, bytes.data() + 16 + 8 * i, 4);
                    std::memcpy(&d, bytes.data() + 20 + 8 * i, 4);
                    r.pairs.emplace_back(t, d);
                }
            } else {
                // Takes the last eight bytes as four 16-bit units, low byte first: 0x54 0x00 gives
                // 0x0054. A shorter record is read from its start, and an odd last byte is
                // dropped.
                const size_t at = bytes.size() > 8 ? bytes.size() - 8 : 0;
                for (size_t i = at; i + 1 < bytes.size(); i += 2)
                    r.name.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
            }
            records.push_back(std::move(r));
        }
        // Stable, so records with equal a, such as the displayers for k = 0 and k = 16, stay in
        // reading order.
        std::stable_sort(records.begin(), records.end(),
                         [](const TPlainRecord& x, const TPlainRecord& y) { return x.a < y.a; });
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(BuildLists)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BuildListsPeer)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
