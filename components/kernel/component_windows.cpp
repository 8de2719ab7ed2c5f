// A component's own window: its open-content proxy, the window made for it, the open message,
// and the selections taken away from the component.
#include "components/kernel/component_windows.h"

#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "components/kernel/mivo_sel.h"
#include "core/kernel/exception.h"
#include "core/kernel/interfaces.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "components/kernel/container_views.h"
#include "core/kernel/iterator.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// All pointers start null, so each use tests its call first: making a proxy or window then throws
// kStatusMissing, while searches are skipped.
TComponentWindowCalls sWindowCalls;

constexpr uint32_t kMsgSelectContainer = 0x7D134;
constexpr uint32_t kElemSelectWindow = 0x7D287;
constexpr uint32_t kMsgSelectionRemoved = 0x1451974;
constexpr uint16_t kRemoveOwnSelection = 16;

} // namespace

TComponentWindowCalls SetComponentWindowCalls(const TComponentWindowCalls& calls) {
    const TComponentWindowCalls before = sWindowCalls;
    sWindowCalls = calls;
    return before;
}

const TComponentWindowCalls& ComponentWindowCalls() {
    return sWindowCalls;
}

// Only one proxy may be recorded at a time: while singleProxy is set, a further request throws
// kStatusNotOpenable. The answer is null when the proxy lacks the interface, which the caller must
// test.
IVLUnknown* CMivoComponent::NewProxy(const TGUID& iid) {
    if (!(componentFlags & kCompOpenable) || singleProxy) ThrowError(kStatusNotOpenable);
    if (!sWindowCalls.newProxy) ThrowError(kStatusMissing);
    IVLUnknown* proxy = sWindowCalls.newProxy(this);
    if (!proxy) ThrowError(kStatusMissing);
    // Recorded before the Release below, so that a proxy destroyed there finds its record already
    // set and can clear it.
    singleProxy = proxy;
    IVLUnknown* answer = proxy->AcquireInterface(iid);
    proxy->Release(); // the proxy lives on in what was answered (or goes, clearing the record)
    return answer;
}

// Given content must offer the window-content interface and needs no openable component; without
// content the component supplies a new proxy. The temporary reference is given back on every way
// out, including a throw.
CObject* CMivoComponent::MakeWindow(int16_t kind, IVLUnknown* content) {
    TempRef<IVLUnknown> taken;
    if (content) {
        taken.Attach(content->AcquireInterface(IID_ISorvexWindowContent));
        if (!taken) ThrowError(kStatusMissing);
    } else {
        if (!(componentFlags & kCompOpenable)) ThrowError(kStatusNotOpenable);
        // Must come before NewProxy, which refuses as long as an earlier proxy is still recorded.
        if (CMivoDocument* document = MivoDocument()) document->CloseHiddenWindows();
        taken.Attach(NewProxy(IID_ISorvexWindowContent));
        if (!taken) ThrowError(kStatusMissing);
    }
    if (!sWindowCalls.makeWindow) ThrowError(kStatusMissing);
    return sWindowCalls.makeWindow(this, kind, taken.Get());
}

// A query learns from the status alone whether the component can be opened, and no window is made.
// Kind 0 brings an existing window forward; kind 1, for example, skips the search and goes
// straight to MakeWindow, whose failures arrive as exceptions, not as a returned status.
int32_t CMivoComponent::OpenMsg(TMessage* message, const TValue*, int16_t kind) {
    if (!(componentFlags & kCompOpenable)) return kStatusNotOpenable;
    if (message && message->IsQuery()) return 0;
    if (kind == 0 && sWindowCalls.findComponentWindow) {
        if (CObject* window = sWindowCalls.findComponentWindow(this)) {
            if (sWindowCalls.selectWindow) sWindowCalls.selectWindow(window);
            return 0;
        }
    }
    MakeWindow(kind, nullptr);
    return 0;
}

void CMivoDocument::RemoveComponentWindows(CMivoComponent* component) {
    IDocumentWindows* side = DocumentWindows();
    if (!component || !side || !sWindowCalls.findComponentWindow) return;
    // The windows found are the shown ones: the hidden ones go first, with the others.
    CloseHiddenWindows();
    // Addresses for comparison only: a window listed here may already be gone and must not be used
    // through this list.
    std::vector<CObject*> tried;
    while (CObject* window = sWindowCalls.findComponentWindow(component)) {
        // A window that stayed would be found for ever.
        if (std::find(tried.begin(), tried.end(), window) != tried.end()) break;
        tried.push_back(window);
        if (ShownWindowCount(window) == 0 && Visible() && !AboutToBeClosed()) OpenInv(0);
        CloseWindowKeepingState(window);
    }
}

// The first selection in chain order whose context target has a top selection; null when none has.
CMivoSel* CMivoComponent::ActiveSelection() {
    for (CMivoSel* s = selections; s; s = s->NextSelection())
        if (CContextTarget* target = s->ContextTarget(); target && target->TopSelection()) return s;
    return nullptr;
}

// Slot 0 takes the selections shown in any container, and for an unnamed component also those with
// container number 0. Slot 3 takes only those with number 3. Each pass searches from the head
// again, because the messages sent below can change the chain.
void CMivoComponent::RemoveSelections(int32_t slot) {
    // Each pass takes one selection away; a selection that stays (no context target to let it
    // go) ends the walk, so that the passes always end.
    for (int32_t passes = 0; passes < 10000; ++passes) {
        CMivoSel* found = nullptr;
        for (CMivoSel* s = selections; s && !found; s = s->NextSelection()) {
            const int16_t shown = s->ContainerNumber();
            if (shown != 0 ? (slot == 0 || slot == shown)
                           : (slot == 0 && (componentFlags & kCompUnnamed)))
                found = s;
        }
        if (!found) return;
        TempRef<CMivoSel> hold(found);
        // The temporary reference gives back this count at the end of the pass. It keeps the
        // selection valid for the chain tests and the disconnection even if a message drops it.
        found->AddRef();
        CContextTarget* target = found->ContextTarget();
        CObject* window = target ? target->GetWindow() : nullptr;
        const auto inChain = [&] {
            for (CMivoSel* s = selections; s; s = s->NextSelection())
                if (s == found) return true;
            return false;
        };
        // First the container showing the selection is asked to select itself, addressed by its
        // slot number within the part code. The message carries a pointer to the local address,
        // which must therefore live until the send returns. A failure is swallowed so that the
        // later steps still run.
        if (const int16_t shown = found->ContainerNumber(); shown != 0) {
            try {
                const TAddress address(this, kContSlotPart | static_cast<uint32_t>(shown));
                TToken container;
                address.GetAddressToken(&container);
                TToken slotToken(this, nullptr);
                TMessage select(kMsgSelectContainer, this);
                TValue addressValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&address));
                select.AddElement(kElemContTarget, &addressValue, true);
                if (window) {
                    TToken windowToken(window, nullptr);
                    select.AddElement(kElemSelectWindow, &windowToken, true);
                }
                container.Message(&select, 0);
            } catch (CException* e) {
                e->Release();
            }
        }
        // The window is told only when the container's answer left the selection in the chain.
        if (inChain() && window) {
            try {
                TMessage notice(kMsgSelectionRemoved, this);
                window->Message(&notice);
            } catch (CException* e) {
                e->Release();
            }
        }
        if (!inChain()) continue;
        // Without a target another pass would find this same selection again, so the whole walk
        // ends here.
        if (!target) return;
        target->RemoveSelection(this, kRemoveOwnSelection);
        // The last resort when the target kept the selection: taking it out of the chain lets the
        // next pass move on.
        if (inChain()) found->DisconnectFromOwner();
    }
}

// Passes the message to the top selection of a window showing the component and answers its
// result, or 0 without a target or selection. With several suitable windows the last one visited
// wins.
int32_t CMivoComponent::PreparePrint(TMessage* message) {
    const TViewCalls& calls = ViewCalls();
    CContextTarget* target = nullptr;
    std::unique_ptr<TIterator> views(GetViewsIterator(nullptr, kViewsIteratorTag));
    CObject* view = nullptr;
    while (views && views->UPlusPlus(&view)) {
        CObject* window = calls.windowOf ? calls.windowOf(view) : nullptr;
        // Without a windowCounts call every window is accepted.
        if (!window || (calls.windowCounts && !calls.windowCounts(window))) continue;
        if (CContextTarget* own = calls.windowTarget ? calls.windowTarget(window) : nullptr)
            target = own;
    }
    if (!target) return 0;
    {
        // The guard covers only the popping and is gone before the message is sent.
        TSynchMessages synchronous(false);
        target->PopTempSels(0);
    }
    // Read after the temporary selections are popped, since popping can change which selection is
    // on top.
    CSelection* first = target->TopSelection();
    return first ? first->Message(message) : 0;
}
