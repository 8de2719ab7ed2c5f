// The product document's windows kept with it: the persistent-window list that a save fills and
// a showing opens again, and the windows hidden by a close until the document closes them.
#include "storage/documents/mivo_document.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster_item.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "storage/address_lists/var_addr_list.h"
#include "storage/item_addresses/address.h"
#include "core/kernel/storage_item.h"
#include "core/persistence/cluster_store.h"

#include <algorithm>
#include <vector>

namespace {

// The open message's elements: what opens and the persistent-window index of its window.
constexpr uint32_t kElemOpenTarget = 0x3B017;
constexpr uint32_t kElemOpenIndex = 0x67817;
constexpr uint32_t kTypeOpenIndex = 0x45080;
// The list's options, as the other address lists of a document take them.
constexpr uint16_t kPersWindowListFlags = 0x4010;
// An index is a window's 16-bit field: the list never grows past it.
constexpr int32_t kMostPersWindows = 0x7FFF;

bool Hidden(IDocumentWindows* windows, CObject* window) {
    return (windows->WindowFlags(window) & kWindowFlagHidden) != 0;
}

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
    DocuSetNitDirty();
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

bool CMivoDocument::CloseWindowSelf(CObject* window, TMessage* message) {
    const std::vector<CObject*>* windows = WindowList();
    if (!windows || std::find(windows->begin(), windows->end(), window) == windows->end())
        return false;
    IDocumentWindows* side = DocumentWindows();
    if (!side) return CItemDocument::CloseWindowSelf(window, message);
    const auto shown = std::count_if(windows->begin(), windows->end(),
                                     [side](CObject* w) { return !Hidden(side, w); });
    if (shown <= 1) {
        // The last window on the screen: the document closes with it.
        if (message) {
            CloseWindowAsDocument(message);
            return true;
        }
        return CItemDocument::CloseWindowSelf(window, message);
    }
    side->HideWindow(window);
    SetHasHiddenWindows(true);
    DocuSetNitDirty();
    return true;
}

void CMivoDocument::CloseHiddenWindows() {
    if (sSaveServices.closeHiddenWindows) sSaveServices.closeHiddenWindows(this);
    if (hiddenWindows && !closingHidden) {
        RunOnMainThread([this] {
            IDocumentWindows* side = DocumentWindows();
            if (!side || closingHidden) return;
            closingHidden = true;
            TempRef<CMivoDocument> hold(this);
            AddRef();
            try {
                // Each pass closes what is hidden now; a window hidden meanwhile waits for
                // the next pass.
                while (hiddenWindows) {
                    hiddenWindows = false;
                    const std::vector<CObject*>* list = WindowList();
                    if (!list) break;
                    std::vector<CObject*> hidden;
                    for (CObject* w : *list)
                        if (Hidden(side, w) && CObject::TestZombie(w)) hidden.push_back(w);
                    for (CObject* w : hidden) {
                        w->AddRef();
                        TempRef<CObject> held(w);
                        try {
                            w->FlattenExtra(kFlattenWindowWillClose, nullptr);
                        } catch (CException* e) {
                            e->Release(); // a state that cannot be kept does not keep it open
                        }
                        side->CloseWindow(w);
                    }
                }
            } catch (...) {
                closingHidden = false;
                throw;
            }
            closingHidden = false;
        });
    }
    // None is hidden afterwards.
    SetHasHiddenWindows(false);
}
