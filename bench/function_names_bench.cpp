// Printing function names: 10^5 names asked of their group the way the formula printer asks
// them, over a list of 400 functions (about the program's own), against a plain
// std::unordered_map from function tag to name; and 10^5 typed names looked up. The group answers
// through the program-wide name list, so that of two groups declaring one function the one that
// keeps it names it.
#include "bench/bench_kernel.h"
#include "calc/functions/function_group.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/function_name_list.h"
#include "calc/functions/runtime_function.h"
#include "core/strings/str.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kFunctions = 400;
constexpr int kPrints = 100000;
constexpr uint32_t kGroupId = 0x42454E07;

// The tag of the n-th function: an identifier of the function kind.
uint32_t Tag(int n) {
    return 0x42450007u + static_cast<uint32_t>(n) * 0x10u;
}

std::u16string Name(int n) {
    std::u16string name = u"FUNCTION";
    for (char c : std::to_string(n))
        name.push_back(static_cast<char16_t>(c));
    return name;
}

class CBenchGroup final : public CFunctionGroup {
public:
    CBenchGroup() : CFunctionGroup(kGroupId, 1) {}
    void EnterFunctionNames(CFunctionNameList* names) override {
        for (int n = 0; n < kFunctions; ++n)
            names->Add(Name(n), Name(n), this, Tag(n));
    }
    bool GetFunctionDesc(uint32_t id, TRuntimeFunctionDesc* desc) override {
        *desc = TRuntimeFunctionDesc{};
        return id >= Tag(0) && id <= Tag(kFunctions - 1);
    }
};

// The tags in the order a sheet's formulas print them: spread over the list.
std::vector<uint32_t> PrintOrder() {
    std::vector<uint32_t> order;
    order.reserve(kPrints);
    for (int i = 0; i < kPrints; ++i)
        order.push_back(Tag((i * 37) % kFunctions));
    return order;
}

void GroupFunctionNames(benchmark::State& state) {
    StartBenchKernel();
    auto* group = new CBenchGroup;
    CFunctionGroupList::Existing()->Add(group);
    const std::vector<uint32_t> order = PrintOrder();
    CStr text;
    for (auto _ : state) {
        size_t length = 0;
        for (const uint32_t tag : order)
            if (group->GetFunctionName(tag, &text, 0)) length += static_cast<size_t>(text.Len());
        benchmark::DoNotOptimize(length);
    }
    if (!group->GetFunctionName(Tag(7), &text, 0) || text.ToUTF16() != Name(7))
        state.SkipWithError("the group names its function wrongly");
    state.SetItemsProcessed(state.iterations() * kPrints);
    CFunctionNameList::Close();
    CFunctionGroupList::Close();
    group->Release();
}
BENCHMARK(GroupFunctionNames)->Unit(benchmark::kMillisecond);

// The formula compiler's look-up of a typed function name, its letters in another case.
void LookUpFunctionNames(benchmark::State& state) {
    StartBenchKernel();
    auto* group = new CBenchGroup;
    CFunctionGroupList::Existing()->Add(group);
    CFunctionGroupList::Complete();
    CFunctionNameList* names = CFunctionNameList::Complete();
    CFunctionGroupList::EnterNames(group, names);
    std::vector<std::u16string> typed;
    for (int n = 0; n < kFunctions; ++n) {
        std::u16string name = Name(n);
        name[1] = static_cast<char16_t>(name[1] - u'A' + u'a');
        typed.push_back(std::move(name));
    }
    for (auto _ : state) {
        int64_t found = 0;
        for (int i = 0; i < kPrints; ++i) {
            const std::u16string& name = typed[static_cast<size_t>((i * 37) % kFunctions)];
            found += names->LookupName(name.data(), static_cast<int32_t>(name.size()), false);
        }
        benchmark::DoNotOptimize(found);
    }
    const std::u16string seventh = typed[7];
    const int32_t index =
        names->LookupName(seventh.data(), static_cast<int32_t>(seventh.size()), false);
    uint32_t function = 0;
    if (!names->Function(index, nullptr, &function) || function != Tag(7))
        state.SkipWithError("the name finds another function");
    state.SetItemsProcessed(state.iterations() * kPrints);
    CFunctionNameList::Close();
    CFunctionGroupList::Close();
    group->Release();
}
BENCHMARK(LookUpFunctionNames)->Unit(benchmark::kMillisecond);

void PlainMapFunctionNames(benchmark::State& state) {
    std::unordered_map<uint32_t, std::u16string> names;
    for (int n = 0; n < kFunctions; ++n)
        names.emplace(Tag(n), Name(n));
    const std::vector<uint32_t> order = PrintOrder();
    CStr text;
    for (auto _ : state) {
        size_t length = 0;
        for (const uint32_t tag : order) {
            const auto at = names.find(tag);
            if (at == names.end()) continue;
            text = at->second.c_str();
            length += static_cast<size_t>(text.Len());
        }
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * kPrints);
}
BENCHMARK(PlainMapFunctionNames)->Unit(benchmark::kMillisecond);

} // namespace
