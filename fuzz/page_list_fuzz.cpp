// Feeds bytes to the reader of a layout's page list, as a document's stored cluster reaches it.
// The container first holds a template layout of four pages with a reference to each and an
// insertion point after the second. Bit 0x2 of the first byte keeps the template's bytes and
// applies the rest as patches of four bytes each (bit 0 of the first: the reference
// table's item, else the cluster; the next two the offset, low byte first; the last is xor-ed
// in); otherwise the input is split as the list targets split theirs (bit 0x4 high byte first,
// two length bytes, the cluster value, the reference table's item). Whatever reads must fail
// cleanly or give a page list whose references name its pages or nothing, that changes, writes,
// reads back and lets go of everything.
#include <cstddef>
#include <cstdint>

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
#include "core/persistence/cluster.h"
#include "fuzz/cluster_store_run.h"
#include "fuzz/fuzz_kernel.h"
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

void Run(CMemoryClusterStore* container, const uint8_t* data, size_t size) {
    RClusterItem cluster;
    RItem refsItem;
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
    // The input may name another class for the head: only a page list is worked.
    if (head->Class() == &CPages::sClass) Exercise(static_cast<CPages*>(head));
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
