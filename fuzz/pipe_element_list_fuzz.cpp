// Feeds raw bytes to the reader of text-flow chains and their element lists, as a document's
// stored clusters reach them. The first byte's bit 0x4 picks the high-byte-first order, bit 0x1
// a chain whose records carry a text's data; the next two give the length of the chain's
// cluster value, which follows; the rest is the element list's data item. The container first
// holds a template chain (so that its class dictionary names the classes) of four elements
// whose containers name three items of the container. Whatever reads must fail cleanly or give
// a chain whose every walk ends, that changes, writes, reads back and lets go of everything.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/persistence/cluster.h"
#include "fuzz/cluster_store_run.h"
#include "fuzz/fuzz_kernel.h"
#include "layout/chains/pipeline.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

namespace {

constexpr uint32_t kClusterType = 0x66757A63;
constexpr int kItems = 3;

// 1 -> 2 -> 3 with 2 sideways to 4, containers in the items, data in each element.
void BuildTemplate(CMemoryClusterStore* container, bool text, const std::vector<RItem>& items,
                   RClusterItem* cluster, RItem* data) {
    CObject* placeholder = nullptr;
    *cluster = RClusterItem(container, &placeholder, kClusterType, 1);
    auto* chain = new CPipeline(placeholder, 0);
    if (text) chain->SetContentsDataSize(kPipeTextDataSize, kRecPipeElementText);
    const int16_t links[][3] = {{2, 0, 0}, {3, 4, 1}, {0, 0, 2}, {0, 0, 2}};
    for (int k = 0; k < 4; ++k) {
        TPipeElement e;
        e.extent = TPoint(0x10000 * (k + 1), 0x20000);
        e.next = links[k][0];
        e.hori = links[k][1];
        e.prev = links[k][2];
        e.flags = k == 3 ? kPipeEleMadeHori : kPipeEleExtendable;
        chain->InsertElement(TAddress(items[static_cast<size_t>(k % kItems)].Record(),
                                      0x40000000u | uint32_t(k + 1)),
                             e);
        const uint32_t bytes = 0x01020304u * uint32_t(k + 1);
        chain->SetContentsDataAt(static_cast<int16_t>(k + 1), &bytes);
    }
    chain->SetHead(1);
    *data = chain->Elements()->DataItem();
    cluster->SetClusterHead(chain, &placeholder);
    chain->Release();
    gClassList->FlattenCluster(cluster);
    cluster->DisposeClusterObjects();
}

// Every walk from every element, with every option, and the navigation between elements.
void Exercise(CPipeline* chain) {
    const int16_t n = std::min<int16_t>(chain->ElementCount(), 64);
    for (int16_t start = 0; start <= n; ++start) {
        for (int options = 0; options < 8; ++options) {
            TPipelineIter walk(chain, start, options & 1, options & 2, options & 4);
            TPipeElement e;
            bool hori = false;
            int32_t steps = 0;
            while (walk.PlusPlus(&e, &hori))
                if (++steps > chain->ElementCount()) __builtin_trap(); // a walk that loops
            walk.More();
        }
        for (int16_t other = 0; other <= n; ++other) {
            chain->CommonPrev(start, other);
            chain->IsDirectSuccessor(other, start, false);
            chain->IsDirectSuccessor(other, start, true);
        }
        chain->IsHoriSuccessor(start, nullptr);
        TPipeTokenData end;
        try {
            chain->FindEndInsertPos(start, &end);
        } catch (CException* e) {
            e->Release();
        }
        uint8_t data[kPipeContentsBytes];
        chain->GetContentsDataAt(start, data);
        TAddress address;
        chain->GetAt(start, &address, nullptr, true);
        chain->ResolveAddrData(kPipeElementPart | static_cast<uint16_t>(start));
    }
    chain->OneElementPipeline();
    // A change: the last valid element goes, a new one comes.
    for (int16_t i = chain->ElementCount(); i >= 1; --i) {
        if (!chain->ElementValid(i)) continue;
        chain->Delete(i, false, false);
        break;
    }
    TPipeElement fresh;
    chain->InsertElement(TAddress(), fresh);
}

void Run(CMemoryClusterStore* container, const uint8_t* data, size_t size) {
    const bool text = (data[0] & 0x1) != 0;
    TClusterInput input;
    if (!input.Split(data, size)) return;
    std::vector<RItem> items;
    for (int i = 0; i < kItems; ++i)
        items.emplace_back(container->MakeItem(4, 0, nullptr));
    RClusterItem cluster;
    RItem dataItem;
    BuildTemplate(container, text, items, &cluster, &dataItem);
    input.WriteInto(cluster, dataItem);
    CObject* head = *cluster;
    if (!head) return;
    // The input may name another class for the head: only a chain is worked.
    if (head->Class() == &CPipeline::sClass) Exercise(static_cast<CPipeline*>(head));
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
    if (size < 3) return 0;
    RunOnClusterStore(true, [&](CMemoryClusterStore* container) { Run(container, data, size); });
    return 0;
}
