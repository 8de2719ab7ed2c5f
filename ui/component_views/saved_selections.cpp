/*
 * Keeps a window's chain of selections as 8-byte entries in one element of a tagged block, and
 * makes the chain again from them. Saving walks the chain from the front, gives the selection at
 * position n the entry at byte 8n, then hands any leftover tail to the freeing code. Restoring
 * reads the entries backwards, so that the front selection is set last. The component makes the
 * address that an entry names and later resolves it to a selection. Such an address lives in the
 * component's table, so dropping an entry also means freeing its address.
 */
#include "ui/component_views/saved_selections.h"

#include "components/kernel/mivo_component.h"
#include "components/kernel/mivo_sel.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/lists/var_list.h"
#include "core/persistence/cluster_store.h"
#include "runtime/application/actors/context_target.h"
#include "storage/documents/document.h"
#include "storage/documents/item_document.h"
#include "storage/item_addresses/address.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct TSavedEntry {
    uint32_t item = 0;
    uint32_t part = 0;
};

// Copied with memcpy because `offset` may leave the fields unaligned for a direct read. There is
// no bounds check here: callers make sure that offset + 8 lies within the element's size.
TSavedEntry EntryAt(const uint8_t* entries, int32_t offset) {
    TSavedEntry e;
    std::memcpy(&e.item, entries + offset, sizeof e.item);
    std::memcpy(&e.part, entries + offset + sizeof e.item, sizeof e.part);
    return e;
}

// The store of the document's storage items, where the entries' item ids lie.
IClusterStore* DocumentStore(CWindow* window) {
    CDocument* document = WindowDocument(window);
    if (!CObject::IsA(document, kCItemDocumentClassTag)) return nullptr;
    return dynamic_cast<IClusterStore*>(static_cast<CItemDocument*>(document)->Container());
}

// The address an entry names; empty when its item id names no item of the document.
TAddress EntryAddress(IClusterStore* store, const TSavedEntry& entry) {
    if (!store || entry.item == 0) return TAddress();
    Sorvex::IItemRecord* record = store->ItemForId(entry.item);
    TAddress address(record, entry.part);
    if (record) record->Release(); // the address holds its own reference
    return address;
}

// The selection an entry's address stands for, or null (a failing read is thrown).
CMivoSel* ResolvedSelection(const TAddress& address) {
    CObject* object = address.Object();
    if (!CObject::IsA(object, kCMivoComponentClassTag)) return nullptr;
    // The counterpart of MakeGenericAddr in SaveSelections. Stored data may lead to an object of
    // another class, so both the component and the result are checked before their casts.
    CObject* resolved = static_cast<CMivoComponent*>(object)->ResolveGenericAddr(address);
    return CObject::IsA(resolved, kCMivoSelClassTag) ? static_cast<CMivoSel*>(resolved) : nullptr;
}

} // namespace

void FreeSavedSelections(CWindow* window, Sorvex::ITaggedAccess* block, int32_t kept) {
    if (!block) return;
    int32_t size = 0;
    // Nothing beyond the entries kept: the element stays as it is, not opened for a change.
    if (!block->FindTyped(kElemSavedSelections, kTypeSavedSelections, &size, false)) return;
    // With size 16, kept 16 ends here, while kept 0 goes on even for an empty element, so that the
    // element itself is removed.
    if (kept >= 1 && kept >= size) return;
    auto* entries = static_cast<uint8_t*>(
        block->FindTyped(kElemSavedSelections, kTypeSavedSelections, &size, true));
    if (!entries) return;
    // Rounds the limit down to whole entries: size 20 and kept 8 keep 8 bytes, free the entry at 8
    // and leave the 4 bytes from 16 on unread.
    kept = std::clamp(kept, 0, size - size % kSavedSelectionBytes);
    IClusterStore* store = DocumentStore(window);
    std::vector<TSavedEntry> freed;
    for (int32_t at = kept; at + kSavedSelectionBytes <= size; at += kSavedSelectionBytes)
        freed.push_back(EntryAt(entries, at));
    for (const TSavedEntry& entry : freed) {
        try {
            EntryAddress(store, entry).FreeAddress(true);
        } catch (CException* e) {
            e->Release(); // the other entries are still freed
        }
    }
    if (kept < 1) {
        block->Remove(kElemSavedSelections);
        return;
    }
    // Looked up again after the addresses were freed, since Resize names no element itself. The
    // new size counts the 4 bytes ahead of the entries: kept 8 gives 12.
    if (block->FindTyped(kElemSavedSelections, kTypeSavedSelections, &size, true))
        block->Resize(static_cast<uint32_t>(kept + sizeof(uint32_t)), nullptr);
}

void FreeSavedSelectionsOfComponent(CWindow* window, CMivoComponent* component) {
    CDocument* document = WindowDocument(window);
    CVarList* list = document ? document->PersWndList() : nullptr;
    IClusterStore* store = DocumentStore(window);
    if (!component || !list || !store || window->PersListIndex() <= 0 ||
        window->PersListIndex() > list->Count())
        return;
    TTaggedListAccess element(list, window->PersListIndex(), 0);
    bool holds = false;
    try {
        // A component without a storage item gets id 0 and the scan is skipped; otherwise it would
        // match entries saved with item 0.
        const uint32_t id =
            component->ClusterItem() ? store->PersistentId(component->ClusterItem()) : 0;
        int32_t size = 0;
        auto* entries = static_cast<uint8_t*>(
            element.FindTyped(kElemSavedSelections, kTypeSavedSelections, &size, false));
        for (int32_t at = 0; entries && id && at + kSavedSelectionBytes <= size;
             at += kSavedSelectionBytes)
            if (EntryAt(entries, at).item == id) {
                holds = true;
                break;
            }
    } catch (CException* e) {
        e->Release(); // the scan ends
    }
    // One match is enough: kept 0 drops the whole element, entries of other components included.
    // After an exception `holds` is still false and nothing is freed.
    if (holds) FreeSavedSelections(window, &element, 0);
}

void SaveSelections(CWindow* window, Sorvex::ITaggedAccess* block) {
    if (!window || !block) return;
    CContextTarget* target = window->ContextTarget();
    IClusterStore* store = DocumentStore(window);
    if (!target || !store) return;
    CSelection* first = target->TopSelection();
    // Hidden selections are passed over at the front only; one further down the chain gets an
    // entry like the others.
    while (first && (first->SelFlags() & kSelFlagHidden))
        first = first->Pushed();
    if (!CObject::IsA(first, kCMivoSelClassTag)) return;
    int32_t count = 0;
    for (CSelection* s = first; s; s = s->Pushed(), ++count) {
        const int32_t at = count * kSavedSelectionBytes;
        int32_t size = 0;
        // Looked at without a change first: a selection saved as it is changes nothing stored.
        const auto* saved = static_cast<const uint8_t*>(
            block->FindTyped(kElemSavedSelections, kTypeSavedSelections, &size, false));
        if (saved && at + kSavedSelectionBytes <= size) {
            const TSavedEntry old = EntryAt(saved, at);
            TAddress address = EntryAddress(store, old);
            try {
                // `continue` still runs the loop's step, so the next selection is compared with
                // the next entry. Identity counts here: an address that resolves to a different
                // selection object is freed and replaced.
                if (!address.IsEmpty() && ResolvedSelection(address) == s) continue;
                address.FreeAddress(true);
            } catch (CException* e) {
                e->Release(); // an entry that cannot be read is replaced
            }
        }
        // A new address for the selection, in its component's table of addresses.
        TSavedEntry entry;
        // A selection without a component keeps the zero entry. It holds the place, so that later
        // selections stay at 8 times their position, and is skipped on restore.
        if (CObject::IsA(s, kCMivoSelClassTag))
            if (CMivoComponent* component = static_cast<CMivoSel*>(s)->Component()) {
                TAddress made;
                component->MakeGenericAddr(&made, s, nullptr);
                entry.item = made.Item() ? store->PersistentId(made.Item()) : 0;
                entry.part = made.Part();
            }
        auto* entries = static_cast<uint8_t*>(
            block->FindTyped(kElemSavedSelections, kTypeSavedSelections, &size, true));
        if (!entries) {
            block->SetTypedData(kElemSavedSelections, kTypeSavedSelections, &entry, sizeof entry);
            continue;
        }
        // Appending the second entry: at is 8 and size is 8, so the element grows to 4 + 8 + 8 =
        // 20 bytes. Resize may move the data, so `entries` is taken anew from its result, past the
        // 4 leading bytes.
        if (at + kSavedSelectionBytes > size)
            entries =
                static_cast<uint8_t*>(block->Resize(
                    static_cast<uint32_t>(sizeof(uint32_t) + at + kSavedSelectionBytes), nullptr)) +
                sizeof(uint32_t);
        std::memcpy(entries + at, &entry.item, sizeof entry.item);
        std::memcpy(entries + at + sizeof entry.item, &entry.part, sizeof entry.part);
    }
    // Frees what an earlier, longer chain left: three entries stored and one selection now give
    // kept 8, and the entries at 8 and 16 go.
    FreeSavedSelections(window, block, count * kSavedSelectionBytes);
}

void RestoreSelections(CWindow* window, Sorvex::ITaggedAccess* block) {
    if (!window || !block) return;
    CContextTarget* target = window->ContextTarget();
    IClusterStore* store = DocumentStore(window);
    if (!target || !store) return;
    int32_t size = 0;
    const auto* data = static_cast<const uint8_t*>(
        block->FindTyped(kElemSavedSelections, kTypeSavedSelections, &size, false));
    if (!data || size < kSavedSelectionBytes) return;
    // The element may move while selections change: the entries are read first.
    std::vector<TSavedEntry> entries;
    for (int32_t at = 0; at + kSavedSelectionBytes <= size; at += kSavedSelectionBytes)
        entries.push_back(EntryAt(data, at));
    bool first = true;
    try {
        // Entries A, B, C have A in front: C is set first, then a push comes before B and another
        // before A. An entry that resolves to nothing is skipped without a push.
        for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
            CMivoSel* selection = ResolvedSelection(EntryAddress(store, *e));
            if (!selection) continue;
            if (first) {
                // The bottom selection's container must still be there, or none is restored.
                if (!selection->ValidateContainer()) return;
                target->SetSelection(selection, 0);
                first = false;
                continue;
            }
            target->PushSelection();
            target->SetSelection(selection, 0);
        }
    } catch (CException* e) {
        e->Release(); // a storage error ends the restore of selections
    }
}
