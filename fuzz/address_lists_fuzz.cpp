// Feeds raw bytes to the readers of the dependency store, the two address lists, the value
// format list and the fixed item list, as a document's stored clusters reach them. The first
// byte picks the kind (its low two bits: store, variable list, fixed list, format list; the
// fixed list with bit 0x8 is the fixed item list) and, with bit 0x4, the high-byte-first order;
// the next two give the length of the cluster value, which follows; the rest is the fixed list's
// data item. The container first holds a template cluster of the kind (so that its class
// dictionary names the classes) and three items that stored ids may name; the format list's
// container belongs to a document. Whatever reads must fail cleanly or give a list that works,
// writes, reads back and lets go of everything it held.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/address_lists/fixed_addr_list.h"
#include "storage/address_lists/var_addr_list.h"
#include "calc/dependency/dependency_store.h"
#include "calc/format/format_data_list.h"
#include "calc/format/format_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/lists/fixed_list.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "fuzz/cluster_store_run.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/item_addresses/address.h"
#include "storage/testing/memory_cluster_store.h"
#include "storage/documents/mivo_document.h"

namespace {

constexpr uint32_t kClusterType = 0x66757A7A;
constexpr int kItems = 3;

enum TKind { kStore, kVarList, kFixedList, kFormatList, kFixedItemList };

TKind KindOf(uint8_t first) {
    const auto kind = static_cast<TKind>(first & 0x3);
    return kind == kFixedList && (first & 0x8) ? kFixedItemList : kind;
}

// The template of the kind, heading `cluster`, written; its fixed list's data item in *data.
void BuildTemplate(CMemoryClusterStore* container, TKind kind, const std::vector<RItem>& items,
                   RClusterItem* cluster, RItem* data) {
    CObject* placeholder = nullptr;
    *cluster = RClusterItem(container, &placeholder, kClusterType, 1);
    CObject* head = nullptr;
    const TAddress first(items[0].Record(), 1), second(items[1].Record(), 0x00020003);
    if (kind == kStore) {
        auto* store = new CDependencyStore(placeholder);
        const int32_t index = store->AddDependent(0, first, 0x8000);
        store->AddDependent(index, second, 0);
        store->AddDependent(0, second, 0x4000);
        head = store;
    } else if (kind == kVarList) {
        auto* list = new CVarAddrList(placeholder, 0, 0, kAddrListCounting, 0);
        list->InsertInOrder(&first, "ab", 2);
        list->InsertInOrder(&second, nullptr, 0);
        head = list;
    } else if (kind == kFormatList) {
        auto* list = new CFormatList(placeholder, 0);
        const CStr general(u""), fixed(u"0.00"), name(u"Fixed");
        list->AddFormat(&general, 1, nullptr);
        list->AddFormat(&fixed, 1, &name);
        head = list;
    } else if (kind == kFixedItemList) {
        auto* list = new CFixedItemList(placeholder, 4, 0, 0, 0, 0);
        list->InsertInOrder(items[0].Record(), "abcd");
        list->InsertInOrder(nullptr, "efgh");
        list->InsertInOrder(items[1].Record(), "ijkl");
        *data = list->DataItem();
        head = list;
    } else {
        auto* list =
            new CFixedAddrList(placeholder, 4, 0, 0, kAddrListCounting | kListReuseSlots, 0);
        list->InsertInOrder(&first, "abcd");
        list->InsertInOrder(&second, "efgh");
        *data = list->DataItem();
        head = list;
    }
    cluster->SetClusterHead(head, &placeholder);
    head->Release();
    gClassList->FlattenCluster(cluster);
    cluster->DisposeClusterObjects();
}

// Works the list read: reads every element, adds and removes.
void Exercise(CObject* head, TKind kind, const std::vector<RItem>& items) {
    const TAddress formula(items[2].Record(), 5);
    if (kind == kStore) {
        auto* store = static_cast<CDependencyStore*>(head);
        for (int32_t i = 1; i <= store->Count(); ++i) {
            for (int32_t k = 0; k < store->DependentCount(i); ++k)
                store->DependentAt(i, k);
            const int32_t index = store->AddDependent(i, formula, 0x8000);
            store->RemoveDependent(index, formula, 0x8000);
        }
        store->RemoveDependent(store->AddDependent(0, formula, 0), formula, 0);
    } else if (kind == kVarList) {
        auto* list = static_cast<CVarAddrList*>(head);
        char buffer[16];
        for (int32_t i = 1; i <= list->Count(); ++i) {
            TAddress address;
            int16_t size = 0;
            list->GetAt(i, &address, buffer, sizeof buffer, &size);
        }
        list->InsertInOrder(&formula, "x", 1);
        if (list->Count() > 0) list->DeleteAt(1);
    } else if (kind == kFormatList) {
        auto* list = static_cast<CFormatList*>(head);
        const int32_t count = std::min<int32_t>(list->Formats()->Count(), 0x7FFF);
        CStr text;
        for (int32_t i = 1; i <= count; ++i) {
            const auto index = static_cast<int16_t>(i);
            list->Name(index, &text);
            list->UseCountAt(index);
            list->FormatHasNumberPart(index);
            Free(list->CompiledPicture(index));
            list->ValueToText(index, -1234.5, &text);
        }
        list->FindNamedFormat(CStr(u"Fixed"));
        const CStr picture(u"#,##0.0"), name(u"Fuzz");
        list->DeleteAt(list->AddFormat(&picture, 1, &name));
    } else if (kind == kFixedItemList) {
        auto* list = static_cast<CFixedItemList*>(head);
        std::vector<uint8_t> buffer(static_cast<size_t>(list->ElementSize() - kItemRecordBytes) +
                                    1);
        for (int32_t i = 1; i <= list->Count(); ++i) {
            RItem record;
            list->GetAt(i, &record, buffer.data());
        }
        list->Find(items[1].Record(), nullptr, 0, 0, 0);
        list->InsertInOrder(items[2].Record(), buffer.data());
        if (list->Count() > 0) list->DeleteAt(1);
    } else {
        auto* list = static_cast<CFixedAddrList*>(head);
        std::vector<uint8_t> buffer(
            static_cast<size_t>(list->DataSize() > 0 ? list->DataSize() : 0) + 1);
        for (int32_t i = 1; i <= list->Count(); ++i) {
            TAddress address;
            if (!list->SlotFree(i)) list->GetAt(i, &address, buffer.data());
        }
        list->InsertInOrder(&formula, nullptr);
        if (list->Count() > 0) list->DeleteAt(1);
    }
}

void Run(CMemoryClusterStore* container, const uint8_t* data, size_t size) {
    const TKind kind = KindOf(data[0]);
    TClusterInput input;
    if (!input.Split(data, size)) return;
    std::vector<RItem> items;
    for (int i = 0; i < kItems; ++i)
        items.emplace_back(container->MakeItem(4, 0, nullptr));
    RClusterItem cluster;
    RItem dataItem;
    BuildTemplate(container, kind, items, &cluster, &dataItem);
    input.WriteInto(cluster, dataItem);
    CObject* head = *cluster;
    if (!head) return;
    // The input may name another class for the head: only the kind's own is worked.
    const TClass* expected = kind == kStore           ? &CDependencyStore::sClass
                             : kind == kVarList       ? &CVarAddrList::sClass
                             : kind == kFormatList    ? &CFormatList::sClass
                             : kind == kFixedItemList ? &CFixedItemList::sClass
                                                      : &CFixedAddrList::sClass;
    if (head->Class() == expected) Exercise(head, kind, items);
    // A list that gave back the last use of its own cluster went with it.
    if (cluster.ClusterHead() != head) return;
    head->SetClusterDirty();
    gClassList->FlattenCluster(&cluster);
    cluster.DisposeClusterObjects();
    // What was written reads back, unless the list gave back the last use of its own
    // cluster item, which deletes the item's contents.
    const bool kept = cluster.Item().Record()->StoredUseCount() > 0;
    if (!*cluster && kept) __builtin_trap();
    cluster.DisposeClusterObjects();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 3) return 0;
    // Only the format list needs a document.
    RunOnClusterStore((data[0] & 0x3) == kFormatList,
                      [&](CMemoryClusterStore* container) { Run(container, data, size); });
    return 0;
}
