// A folder's members sorted for the inventory by name, and by kind with the application's
// preference (10^3, 10^4 and 10^5 members of one folder, each a component of its own with a
// shuffled name; all of one kind, so by kind every pair ties and the component indexes
// decide), beside the peer: std::sort of the same names with strcmp.
#include "components/component_list/component_list.h"
#include "components/component_list/folder_comp.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/type_registry.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "core/tests/test_domain_list.h"
#include "bench/bench_document.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Times CFolderComp::SortedMembers on a folder filled with small test components, by name and by
// kind, and a plain sort of the same names. The component class registers a maker, through which
// the document's component list creates the members. FolderOf then names them and places them in
// the folder before the timing starts. Kernel start-up must come before any document, and the
// document must be gone before the shutdown, which the order of the locals ensures.
constexpr uint32_t kMemberClass = 0x7E64842;

// The members' names, shuffled once for every size.
std::vector<std::string> MemberNames(int64_t n) {
    std::vector<std::string> names;
    for (int64_t i = 0; i < n; ++i)
        names.push_back("Part " + std::to_string(i));
    // The fixed seed gives the same order for the same n, so the peer sorts the very sequence the
    // folder received.
    std::mt19937 random(42);
    std::shuffle(names.begin(), names.end(), random);
    return names;
}

// The smallest component the list can create: it adds no state of its own, just the registration
// and the two ways of construction.
class CMemberComponent : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {
        // Ties the class tag to Make. The two parameters added next, an object pointer and a
        // component entry, stand in the order in which Make takes its arguments.
        const int32_t maker = RegisterMaker(sClass.tag, &Make);
        gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
        gConstructorList->AddParameter(maker, kParamComponentEntry, kTypeComponentEntry, 0, 4, 0);
        // Registers Stored as the second way in, building a component from an item rather than
        // from an owner and an index.
        gClassList->RegisterClass(&sClass, 0, sizeof(CMemberComponent), &Stored);
    }
    TClass* Class() const override { return &sClass; }
    CMemberComponent(const CObject* owner, int32_t index)
        : CMivoComponent(owner, nullptr, 0, index) {}
    CMemberComponent(const RItem& item, TClassInstanceSize size) : CMivoComponent(item, size) {}
    // Offers no default name; FolderOf gives each member its name explicitly.
    CStr* CreateDefaultName() override { return nullptr; }
    static CObject* Make(uintptr_t home, uintptr_t index) {
        // The arguments arrive as plain integers and are cast back to the owner pointer and the
        // index.
        return new CMemberComponent(reinterpret_cast<CObject*>(home), static_cast<int32_t>(index));
    }
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CMemberComponent(item, size);
    }
};
TClass CMemberComponent::sClass(kMemberClass, kCMivoComponentClassTag, 1,
                                &CMemberComponent::RegisterClass);

// Declared first in a benchmark, so it is destroyed last, after the document and the resources
// that depend on the running kernel.
struct TStarted {
    TStarted() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
    }
    ~TStarted() { CClassList::ShutDown(); }
};

// A folder of the document with n members of shuffled names.
CFolderComp* FolderOf(TBenchDocumentFile* d, int64_t n) {
    auto* list = static_cast<CComponentList*>(d->document->ComponentList());
    const RClusterItem folderItem = list->CreateComponent(d->document, kCFolderCompClassTag, 0,
                                                          nullptr, nullptr, nullptr);
    // Creation returns an item, so the object is reached in two steps: item to index, then index
    // to component.
    auto* folder = static_cast<CFolderComp*>(list->ComponentObjectAt(list->IndexOfItem(folderItem)));
    for (const std::string& name : MemberNames(n)) {
        // The class tag leads to the maker registered by CMemberComponent, which makes the cast to
        // its base class below valid.
        const RClusterItem item =
            list->CreateComponent(d->document, kMemberClass, 0, nullptr, nullptr, nullptr);
        const int32_t index = list->IndexOfItem(item);
        // Named before it joins the folder, so the member already has its final name when it is
        // added.
        list->SetComponentName(index, CStr(name.c_str()));
        // Membership is recorded on the member, by the folder's component index.
        static_cast<CMivoComponent*>(list->ComponentObjectAt(index))
            ->SetFolderComponent(folder->ComponentIndex(), false);
    }
    return folder;
}

void BM_FolderMembersSortedByName(benchmark::State& state) {
    TStarted started;
    TEnglishProgramResources english;
    TBenchDocumentFile d("folder.vld");
    CFolderComp* folder = FolderOf(&d, state.range(0));
    // Sorting is requested anew in each iteration on an unchanged folder; building the folder is
    // not timed.
    for (auto _ : state)
        benchmark::DoNotOptimize(folder->SortedMembers());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// An application whose preferences sort the inventory by kind.
class CByKindApp : public CApplication {
public:
    int32_t GetPropertyPreference(uint32_t property, TValue* into) override {
        // Answers this one property with true. For others it reports not handled and leaves the
        // output untouched.
        if (property != kPrefSortByKindTag) return kStatusNotHandled;
        *into = TValue(kTypeBoolean, 1u);
        return 0;
    }
    static constexpr uint32_t kPrefSortByKindTag = 0x145025A;
};

void BM_FolderMembersSortedByKind(benchmark::State& state) {
    TStarted started;
    TEnglishProgramResources english;
    // Created before the document and released after the inner block has closed it, so the
    // preference can be asked for as long as the document lives.
    auto* app = new CByKindApp;
    {
        TBenchDocumentFile d("folder.vld");
        CFolderComp* folder = FolderOf(&d, state.range(0));
        for (auto _ : state)
            benchmark::DoNotOptimize(folder->SortedMembers());
    }
    app->Release();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FolderMembersSortedByKind)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderMembersSortedByName)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_FolderMembersSortedByNamePeer(benchmark::State& state) {
    // Has to outlive the loop unchanged, since the sorted vector holds pointers into these
    // strings.
    const std::vector<std::string> names = MemberNames(state.range(0));
    for (auto _ : state) {
        // Rebuilt in each pass, so the sort starts from the shuffled order again; filling the
        // vector is part of the measured time.
        std::vector<const char*> sorted;
        for (const std::string& n : names)
            sorted.push_back(n.c_str());
        // Orders by bytes, so Part 10 comes before Part 2.
        std::sort(sorted.begin(), sorted.end(),
                  [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FolderMembersSortedByNamePeer)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

} // namespace

