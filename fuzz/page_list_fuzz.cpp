// Feeds bytes to the reader of a layout's page list, as a document's stored cluster reaches it.
// The container first holds a template layout of four pages with a reference to each and an
// insertion point after the second; with bit 0x8 of the first byte, a template master-page list
// instead: three master pages with rules (one of two parts), a reference to each master page
// and part. Bit 0x2 of the first byte keeps the template's bytes and
// applies the rest as patches of four bytes each (bit 0 of the first: the reference
// table's item, else the cluster; the next two the offset, low byte first; the last is xor-ed
// in); otherwise the input is split as the list targets split theirs (bit 0x4 high byte first,
// two length bytes, the cluster value, the reference table's item). Whatever reads must fail
// cleanly or give a page list whose references name its pages or nothing, that changes, writes,
// reads back and lets go of everything. A master-page list that reads must resolve its references
// to its own master pages and parts, and its rules must choose for the pages of a layout without
// looping.
#include <cstddef>
#include <cstdint>

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
#include "core/persistence/cluster.h"
#include "fuzz/cluster_store_run.h"
#include "fuzz/fuzz_kernel.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/page_iterator.h"
#include "layout/pages/pages.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

namespace {

constexpr uint32_t kClusterType = 0x66757A70;
constexpr int kPages = 4;

void BuildTemplate(CMemoryClusterStore* container, RClusterItem* cluster, RItem* refsItem) {
    CObject* placeholder = nullptr;
    *cluster = RClusterItem(container, &placeholder, kClusterType, 1);
    auto* pages = new CPages(placeholder, CPages::TApart{0});
    for (int k = 0; k < kPages; ++k) {
        auto* page = new CPage(pages);
        pages->InsertPage(page, kNoPageIndex);
        page->Release();
    }
    for (int k = 1; k <= kPages; ++k)
        pages->PageAt(k)->MakePageRef(0);
    pages->MakePageRef(TPageRefData{kPageRefAfter, 2});
    if (pages->PageRefs()) *refsItem = pages->PageRefs()->DataItem();
    cluster->SetClusterHead(pages, &placeholder);
    pages->Release();
    gClassList->FlattenCluster(cluster);
    cluster->DisposeClusterObjects();
}

// Three master pages: index 1 from the start, index 1 from the end, and a general one with a
// left and a right part.
void BuildMasterTemplate(CMemoryClusterStore* container, RClusterItem* cluster, RItem* refsItem) {
    CObject* placeholder = nullptr;
    *cluster = RClusterItem(container, &placeholder, kClusterType, 1);
    auto* list = new CMasterPages(placeholder, CPages::TApart{0});
    const uint32_t rules[] = {kEnumRuleIndexStart, kEnumRuleIndexEnd, kEnumRuleGeneral};
    for (const uint32_t rule : rules) {
        auto* master = new CMasterPage(list);
        list->InsertPage(master, kNoPageIndex);
        for (bool right : {true, false}) {
            if (!right && rule != kEnumRuleGeneral) continue;
            auto* part = new CMPagePart(list, master);
            master->SetPart(part, right);
            part->Release();
        }
        const TValue kind(kTypeEnumeration, rule);
        master->SetProperty(kPropRuleKind, &kind, nullptr);
        const TValue parameter(kTypeInt16, 1u);
        master->SetProperty(kPropRuleParam, &parameter, nullptr);
        master->MakePageRef(0);
        if (master->Left()) master->Left()->MakePageRef(0);
        master->Right()->MakePageRef(0);
        master->Release();
    }
    if (list->PageRefs()) *refsItem = list->PageRefs()->DataItem();
    cluster->SetClusterHead(list, &placeholder);
    list->Release();
    gClassList->FlattenCluster(cluster);
    cluster->DisposeClusterObjects();
}

void Patch(Sorvex::IItemRecord* record, uint16_t offset, uint8_t bits) {
    if (!record || offset >= record->Size()) return;
    uint8_t byte = 0;
    record->Read(offset, &byte, 1);
    byte ^= bits;
    record->Write(offset, &byte, 1);
}

// Every reference names a page of the list or nothing; the walks end; then a change of each
// kind.
void Exercise(CPages* pages) {
    const int32_t n = pages->PageCount();
    for (int16_t r = 1; pages->PageRefs() && r <= pages->PageRefs()->Count(); ++r) {
        TPageRefData data;
        if (!pages->GetPageRef(r, &data)) continue;
        if (data.index > n) __builtin_trap(); // a reference past the pages
        if (CPage* page = pages->ResolvePageRef(r); page && pages->GetPageIndex(page) == 0)
            __builtin_trap();
    }
    for (int mode = 0; mode < 4; ++mode) {
        TempRef<TPageIterator> walk;
        walk.Attach(pages->PageIterator(mode, (mode & 1) != 0));
        CPage* page = nullptr;
        int32_t steps = 0;
        while (walk.Get()->PlusPlus(&page))
            if (++steps > 2 * n + 2) __builtin_trap(); // a walk that loops
    }
    for (int16_t v = 0; v <= pages->VisiblePageCount() + 1; ++v)
        pages->GetVisiblePage(v);
    if (n >= 2) pages->MovePage(1, static_cast<int16_t>(n));
    auto* page = new CPage(pages);
    pages->InsertPage(page, 2);
    page->Release();
    pages->DeletePage(pages->PageAt(pages->PageCount()));
}

// Every reference of the list names one of its master pages or parts, or nothing; every master
// page gives parts of its own for each side; the rules choose for the pages of a layout.
void ExerciseMasters(CMasterPages* list, CMemoryClusterStore* container) {
    const int32_t n = list->PageCount();
    for (int16_t r = 1; list->PageRefs() && r <= list->PageRefs()->Count(); ++r) {
        CPage* page = list->ResolvePageRef(r);
        if (!page) continue;
        CPage* owner = CObject::IsA(page, kCMPagePartClassTag)
                           ? static_cast<CMPagePart*>(page)->Master()
                           : page;
        if (!owner || list->GetPageIndex(owner) == 0) __builtin_trap();
    }
    for (int32_t i = 1; i <= n; ++i) {
        CMasterPage* master = list->MasterPageAt(i);
        if (!master) __builtin_trap(); // a list read holds master pages only
        for (int16_t side = 0; side <= 2; ++side)
            if (CMPagePart* part = master->PartForSide(side); part && part->Master() != master)
                __builtin_trap();
    }
    list->ComputeRuleCounts();
    list->HasTwoPartMaster();
    for (int mode = 0; mode < 4; ++mode) {
        TempRef<TPageIterator> walk;
        walk.Attach(list->PageIterator(mode, (mode & 1) != 0));
        CPage* page = nullptr;
        int32_t steps = 0;
        while (walk.Get()->PlusPlus(&page))
            if (++steps > 4 * n + 4) __builtin_trap(); // a walk that loops
    }
    // A layout of its own cluster follows the list by its rules.
    CObject* placeholder = nullptr;
    RClusterItem layoutCluster(container, &placeholder, kClusterType, 1);
    auto* layout = new CPages(placeholder, CPages::TApart{0});
    layoutCluster.SetClusterHead(layout, &placeholder);
    layout->Release();
    for (int k = 0; k < kPages; ++k) {
        auto* page = new CPage(layout);
        layout->InsertPage(page, kNoPageIndex);
        page->Release();
    }
    for (int32_t i = 1; i <= layout->PageCount(); ++i) {
        CPage* page = layout->PageAt(i);
        TAddress link;
        list->AssignMasterPage(page, static_cast<int16_t>(i % 3), &link);
        if (!link.IsEmpty()) {
            CPage* part = list->ResolvePageRef(static_cast<int16_t>(link.Part() & 0xFFFF));
            if (!CObject::IsA(part, kCMPagePartClassTag)) __builtin_trap();
            list->FreePageRef(static_cast<int16_t>(link.Part() & 0xFFFF));
        }
    }
    layoutCluster.DisposeClusterObjects();
}

void Run(CMemoryClusterStore* container, const uint8_t* data, size_t size) {
    RClusterItem cluster;
    RItem refsItem;
    const bool masters = (data[0] & 0x8) != 0;
    if (masters)
        BuildMasterTemplate(container, &cluster, &refsItem);
    else
        BuildTemplate(container, &cluster, &refsItem);
    if (data[0] & 0x2) {
        for (size_t at = 1; at + 4 <= size; at += 4) {
            const uint16_t offset = static_cast<uint16_t>(data[at + 1] | data[at + 2] << 8);
            Sorvex::IItemRecord* record =
                (data[at] & 1) ? refsItem.Record() : cluster.Item().Record();
            Patch(record, offset, data[at + 3]);
        }
    } else {
        TClusterInput input;
        if (!input.Split(data, size)) return;
        input.WriteInto(cluster, refsItem);
    }
    CObject* head = *cluster;
    if (!head) return;
    // The input may name another class for the head: only page lists are worked.
    if (head->Class() == &CPages::sClass) Exercise(static_cast<CPages*>(head));
    if (head->Class() == &CMasterPages::sClass)
        ExerciseMasters(static_cast<CMasterPages*>(head), container);
    if (cluster.ClusterHead() != head) return;
    head->SetClusterDirty();
    gClassList->FlattenCluster(&cluster);
    cluster.DisposeClusterObjects();
    // What was written reads back.
    if (!*cluster) __builtin_trap();
    cluster.DisposeClusterObjects();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1) return 0;
    RunOnClusterStore(true, [&](CMemoryClusterStore* container) { Run(container, data, size); });
    return 0;
}
