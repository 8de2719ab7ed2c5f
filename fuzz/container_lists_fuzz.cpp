// Feeds changed forms of a stored container list to its reader, as a document's clusters reach
// it. A template list (slots with and without a transform, with client data, hidden and view
// slots) is written first; the input then changes that stored form: its first byte picks the
// byte order (bit 0x1: high byte first) and the client data (bit 0x2: a described record, the
// component list's 4-byte entry record, in place of untyped bytes), the next two give the
// length the stored value is cut to (0xFFFF: uncut), and every following triple (offset low,
// offset high, byte) is XORed into the value. Whatever reads must fail cleanly or give a list
// that works, writes, reads back and lets go of everything it held.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "components/component_list/component_list.h"
#include "components/kernel/containers.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/persistence/cluster.h"
#include "fuzz/cluster_store_run.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

namespace {

constexpr uint32_t kContFuzzClusterType = 0x636F6E66;

std::vector<uint8_t> BuildContainersTemplate(CMemoryClusterStore* container,
                                             const std::vector<RItem>& items, RClusterItem* cluster,
                                             uint32_t clientDataType) {
    CObject* placeholder = nullptr;
    *cluster = RClusterItem(container, &placeholder, kContFuzzClusterType, 1);
    auto* list = new CContainers(placeholder, clientDataType);
    TContData head;
    head.flags = kContHasTransform | kContConnected;
    head.transform.tx = 0x12345;
    uint8_t bytes[kContHeadWithTransformBytes + 4];
    const int32_t n = PackContHead(head, bytes);
    std::copy_n("data", 4, bytes + n);
    const TAddress first(items[0].Record(), 0xC0000001), second(items[1].Record(), 0xC0000002);
    list->CVarAddrList::InsertInOrder(&first, bytes, static_cast<int16_t>(n + 4));
    const uint16_t hidden = kContHidden;
    list->CVarAddrList::InsertInOrder(&second, &hidden, 2);
    const uint16_t view = kContViewSlot;
    list->CVarAddrList::InsertInOrder(nullptr, &view, 2);
    cluster->SetClusterHead(list, &placeholder);
    list->Release();
    gClassList->FlattenCluster(cluster);
    cluster->DisposeClusterObjects();
    const RItem item = cluster->Item();
    std::vector<uint8_t> stored(static_cast<size_t>(item.Size()));
    item.Record()->Read(0, stored.data(), static_cast<int32_t>(stored.size()));
    return stored;
}

void ExerciseContainers(CContainers* list) {
    char buffer[64];
    for (int32_t i = 1; i <= list->Count(); ++i) {
        if (!list->ElementValid(i)) continue;
        TAddress address;
        TContData head;
        int32_t size = 0;
        list->GetAt(i, &address, &head, buffer, sizeof buffer, &size);
        CContainers::ReadContFlag(list, i, kContHidden);
        TContData plain;
        plain.flags = static_cast<uint16_t>(head.flags & ~kContHasTransform);
        list->ReplaceAt(i, nullptr, &plain, nullptr, 0);
        list->ReplaceAt(i, nullptr, &head, nullptr, 0);
    }
    list->IsEmpty();
    list->HasVisibleContainers();
}

void RunContainers(CMemoryClusterStore* container, const uint8_t* data, size_t size) {
    std::vector<RItem> items;
    for (int i = 0; i < 2; ++i)
        items.emplace_back(container->MakeItem(4, 0, nullptr));
    RClusterItem cluster;
    std::vector<uint8_t> stored = BuildContainersTemplate(
        container, items, &cluster, (data[0] & 0x2) ? kRecordComponentEntry : 0);
    const size_t cut = static_cast<size_t>(data[1] | data[2] << 8);
    if (cut != 0xFFFF && cut < stored.size()) stored.resize(cut);
    for (size_t at = 3; at + 2 < size && !stored.empty(); at += 3) {
        const size_t offset = static_cast<size_t>(data[at] | data[at + 1] << 8) % stored.size();
        stored[offset] ^= data[at + 2];
    }
    Sorvex::IItemRecord* record = cluster.Item().Record();
    record->SetSize(0, 0);
    record->Write(0, stored.data(), static_cast<int32_t>(stored.size()));
    record->SetByteOrder((data[0] & 0x1) != 0);
    CObject* head = *cluster;
    if (!head) return;
    if (head->Class() == &CContainers::sClass) ExerciseContainers(static_cast<CContainers*>(head));
    head->SetClusterDirty();
    gClassList->FlattenCluster(&cluster);
    cluster.DisposeClusterObjects();
    // What was written reads back, unless the cluster item lost its last stored use (its
    // contents are deleted then).
    const bool kept = cluster.Item().Record()->StoredUseCount() > 0;
    if (!*cluster && kept) __builtin_trap();
    cluster.DisposeClusterObjects();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 3) return 0;
    RunOnClusterStore(
        true, [&](CMemoryClusterStore* container) { RunContainers(container, data, size); });
    return 0;
}
