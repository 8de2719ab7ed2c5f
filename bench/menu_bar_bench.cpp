// The menu bar from its resources: reading a bar whose pull-downs hold 10^2 and 10^3 command
// items in all (ten items each, every pull-down a command item that opens its own sub-menu of
// ten more) and setting it up, with the menu handler giving every entry its identifier; and
// the command road, MenuSelection over a table of 10^4 identifiers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_kernel.h"
#include "components/commands/command.h"
#include "components/commands/command_interfaces.h"
#include "components/commands/command_list.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/stream_kinds.h"
#include "desktop/mdi/menu_handler.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_item.h"

namespace {

constexpr char kBenchGuid[] = "{0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9}";
constexpr uint32_t kFirstBenchTag = 0x7E0004;
constexpr int32_t kItemsPerMenu = 10;

CMenuHandler* BenchHandler() {
    static CMenuHandler* handler = [] {
        auto* list = new CCommandList;
        for (int32_t k = 0; k < 1000; ++k) {
            TempRef<CCommand> command(new CCommand);
            command->SetCommandTag(kFirstBenchTag + (static_cast<uint32_t>(k) << 4));
            command->SetCommandName(CStr("Command"));
            list->AddCommand(command.Get());
        }
        SetApplicationCommandList(list);
        return new CMenuHandler;
    }();
    return handler;
}

// A bar 'Menu' of `items` command items: groups of ten, each a command item (element flag
// 0x0008) that opens a sub-menu of its own, written high byte first.
std::vector<uint8_t> BarBytes(int32_t items) {
    TBufferStream out(1 << 16, true);
    out << uint16_t{0} << uint32_t{0};
    out.Write(kMenuIdentityLength, kBenchGuid);
    out << static_cast<int16_t>(items);
    for (int32_t k = 0; k < items; ++k) {
        const uint16_t flags = k % kItemsPerMenu == 0 ? 0x0008 : 0;
        out << kCCommandMenuItemClassTag << flags
            << (kFirstBenchTag + (static_cast<uint32_t>(k) << 4));
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(out.GetPos()));
    out.SetPos(0);
    out.Read(static_cast<int32_t>(bytes.size()), bytes.data());
    return bytes;
}

void BM_ReadAndSetUpMenuBar(benchmark::State& state) {
    StartBenchKernel();
    BenchHandler();
    const std::vector<uint8_t> bytes = BarBytes(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        TBufferStream in(static_cast<int32_t>(bytes.size()), true);
        in.Write(static_cast<int32_t>(bytes.size()), bytes.data());
        in.SetPos(0);
        TempRef<CMenu> bar(new CMenu(nullptr, kMenuKindBar, 0, false));
        bar->Activate(true);
        bar->ReadMenu(&in, TResSpec{}, false);
        bar->Setup(0);
        benchmark::DoNotOptimize(bar->SysCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadAndSetUpMenuBar)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

class TBenchPerform final : public ICommandPerform {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    int32_t Perform(CObject*, const TValue*, int16_t index, uint16_t) override {
        performed += index;
        return 0;
    }
    void GetHelpText(CObject*, const TValue*, int16_t, uint16_t, CStr*, CStr*) override {}
    int64_t performed = 0;
};

void BM_MenuSelection(benchmark::State& state) {
    StartBenchKernel();
    CMenuHandler* handler = BenchHandler();
    TBenchPerform perform;
    const auto count = static_cast<int16_t>(state.range(0));
    std::vector<int16_t> ids;
    for (int16_t k = 0; k < count; ++k)
        ids.push_back(handler->AddItemCommand(nullptr, &perform, nullptr, k));
    size_t next = 0;
    for (auto _ : state) {
        handler->MenuSelection(ids[next]);
        next = (next * 7919 + 1) % ids.size();
    }
    benchmark::DoNotOptimize(perform.performed);
    for (int16_t id : ids)
        handler->RemoveItemCommand(id);
}
BENCHMARK(BM_MenuSelection)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
