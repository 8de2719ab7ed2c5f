// The product document's persistent-window list: the address list, in an item of its own, whose
// entries a save fills with the states of the document's windows and from which a showing opens
// them again.
#include "storage/documents/mivo_document.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "runtime/application/application.h"
#include "storage/address_lists/var_addr_list.h"
#include "storage/item_addresses/address.h"

namespace {

// The open message's elements: what opens and the persistent-window index of its window.
constexpr uint32_t kElemOpenTarget = 0x3B017;
constexpr uint32_t kElemOpenIndex = 0x67817;
constexpr uint32_t kTypeOpenIndex = 0x45080;
// The list's options, as the other address lists of a document take them.
constexpr uint16_t kPersWindowListFlags = 0x4010;
// An index is a window's 16-bit field: the list never grows past it.
constexpr int32_t kMostPersWindows = 0x7FFF;

} // namespace

int32_t CMivoDocument::CreatePersWindow(const TAddress* address) {
    CVarList* list = PersWndList();
    if (!list) {
        auto* container = dynamic_cast<IClusterStore*>(Container());
        if (!container) ThrowError(kStatusMissing);
        CObject* slot = nullptr;
        RClusterItem states(container, &slot, kCVarAddrListClassTag, 1);
        TempRef<CVarAddrList> made(
            new CVarAddrList(slot, 0, kAddrListNoAllocation, kPersWindowListFlags, 0));
        states.SetClusterHead(made.Get(), &slot);
        SetWindowStates(states);
        list = PersWndList();
        if (!list) ThrowError(kStatusMissing);
    }
    if (!list->IsA(kCVarAddrListClassTag) || list->Count() >= kMostPersWindows)
        ThrowError(kStatusBadListIndex);
    // An entry made while a save writes the windows goes into that save: no change is left.
    if (!keepingWindows) DocuSetNitDirty();
    auto* addresses = static_cast<CVarAddrList*>(list);
    return addresses->InsertBefore(addresses->Count() + 1, address, nullptr, 0, true);
}

void CMivoDocument::OpenPersWindow(int32_t index) {
    CVarList* list = PersWndList();
    if (!list) ThrowError(kStatusMissing);
    // A list of some other kind, or an index it does not have, opens nothing.
    if (!list->IsA(kCVarAddrListClassTag) || index < 1 || index > list->Count() ||
        index > kMostPersWindows)
        return;
    try {
        const TAddress address = static_cast<CVarAddrList*>(list)->AddressAt(index);
        if (address.IsEmpty()) return;
        TToken token;
        address.GetAddressToken(&token);
        // The document itself answers for its own parts (its inventory).
        CObject* shown = token.Object();
        if (!shown) return;
        TValue at(kTypeOpenIndex, static_cast<uintptr_t>(static_cast<uint16_t>(index)));
        TMessage open(kMsgOpen, nullptr, 0, 2, kElemOpenTarget, kEncodeCopy, &token, kElemOpenIndex,
                      kEncodeCopy, &at);
        shown->Message(&open);
    } catch (CException* e) {
        e->Release(); // a window that cannot open leaves the others to open
    }
}
