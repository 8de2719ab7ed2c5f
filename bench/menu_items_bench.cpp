// Menu items: the set-up before a menu opens, for a menu of 10^2 and 10^3 command items whose
// commands are unchanged or all changed since the last set-up (their state set up again), and
// for a command-list item of 10^3 and 10^4 entries: building the entries, a set-up with an
// unchanged seed (nothing to do) and one after the seed moved (every entry's state renewed).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_kernel.h"
#include "components/commands/command.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str_spec.h"
#include "ui/menus/command_list_menu_item.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_item.h"

namespace {

// A list command of `count` named entries, every tenth one marked.
class CBenchListCommand : public CCommand {
public:
    explicit CBenchListCommand(int32_t count) {
        for (int32_t k = 1; k <= count; ++k) {
            TempRef<CStr> name(new CStr(("Entry " + std::to_string(k)).c_str()));
            names.emplace_back(name.Get(), kTypeCStr);
        }
    }
    int32_t Available(CObject*) override { return 1; }
    void GetInfo(CObject*, TCommandInfo* info) override {
        if (info->item == 0) {
            info->kind = kCommandHasVariants;
            info->itemBase = static_cast<int16_t>(info->itemBase + names.size());
            return;
        }
        if (info->item < 1 || info->item > static_cast<int32_t>(names.size())) return;
        if (info->name) info->name->Set(&names[static_cast<size_t>(info->item - 1)], false);
        if (info->state) *info->state = info->item % 10 == 0 ? 1 : 0;
    }
    void Touch() { ++uiSeed; }
    std::vector<TValue> names;
};

// A menu of `count` command items, each of its own command.
struct TCommandMenu {
    explicit TCommandMenu(int32_t count) : menu(new CMenu(nullptr, kMenuKindPullDown, 0, false)) {
        for (int32_t k = 0; k < count; ++k) {
            TempRef<CCommand> command(new CCommand);
            command->SetCommandTag(0x7F0004 + (static_cast<uint32_t>(k) << 4));
            command->SetCommandName(CStr(("Command " + std::to_string(k)).c_str()));
            TempRef<CCommandMenuItem> item(new CCommandMenuItem(command.Get(), nullptr, 0));
            menu->InsertInOrder(item.Get());
            commands.push_back(command);
        }
        menu->Setup(0);
    }
    TempRef<CMenu> menu;
    std::vector<TempRef<CCommand>> commands;
};

void BM_CommandItemsUnchanged(benchmark::State& state) {
    StartBenchKernel();
    TCommandMenu m(static_cast<int32_t>(state.range(0)));
    for (auto _ : state)
        m.menu->Setup(0);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CommandItemsChanged(benchmark::State& state) {
    StartBenchKernel();
    TCommandMenu m(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        for (TempRef<CCommand>& command : m.commands)
            command->MarkStateDirty(false);
        m.menu->Setup(0);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

struct TListMenu {
    explicit TListMenu(int32_t count)
        : menu(new CMenu(nullptr, kMenuKindPullDown, 0, false)),
          command(new CBenchListCommand(count)),
          item(new CCommandListMenuItem(command.Get(), 0)) {
        menu->InsertInOrder(item.Get());
        menu->Setup(0);
    }
    TempRef<CMenu> menu;
    TempRef<CBenchListCommand> command;
    TempRef<CCommandListMenuItem> item;
};

void BM_CommandListBuild(benchmark::State& state) {
    StartBenchKernel();
    TListMenu m(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        m.item->RemoveSysItems();
        m.menu->Setup(0);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CommandListUnchangedSeed(benchmark::State& state) {
    StartBenchKernel();
    TListMenu m(static_cast<int32_t>(state.range(0)));
    for (auto _ : state)
        m.menu->Setup(0);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CommandListChangedSeed(benchmark::State& state) {
    StartBenchKernel();
    TListMenu m(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        m.command->Touch();
        m.menu->Setup(0);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_CommandItemsUnchanged)->Arg(100)->Arg(1000);
BENCHMARK(BM_CommandItemsChanged)->Arg(100)->Arg(1000);
BENCHMARK(BM_CommandListBuild)->Arg(1000)->Arg(10000);
BENCHMARK(BM_CommandListUnchangedSeed)->Arg(1000)->Arg(10000);
BENCHMARK(BM_CommandListChangedSeed)->Arg(1000)->Arg(10000);
