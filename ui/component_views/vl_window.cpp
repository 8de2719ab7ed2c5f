/*
 * Implements a window that shows one content object and passes on to it much of what the window
 * itself does not answer, such as properties and token requests. SetWindowContent gives it the
 * content, the content's view is made when the window is first shown or measured, and CloseWindow
 * stores the state and lets the content go. The persistent list index decides where the state
 * lives: above 0 it is in the document's window list, at 0 in a value on the content's storage
 * item. Selections are saved for list windows, and their addresses are freed when a closing window
 * gives up its list entry.
 */
#include "ui/component_views/vl_window.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "runtime/application/actors/actor.h"
#include "ui/views/layout/layouter.h"
#include "core/strings/str.h"
#include "storage/documents/document.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/value.h"
#include "core/lists/var_list.h"
#include "core/kernel/message.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "components/kernel/mivo_sel.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_store.h"
#include "core/services/single_object_iterator.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "ui/component_views/contents_window.h"
#include "ui/component_views/window_content.h"
#include "ui/component_views/window_content_access.h"

#include <algorithm>
#include <cstring>
#include <vector>

TClass CVLWindow::sClass(kCVLWindowClassTag, kCWindowClassTag, 0, &CVLWindow::RegisterClass);

namespace {

// The default-selection message (any kind; bit 0x8 of its tag: do not create one) and the one
// a window posts when it comes up without a selection.
constexpr uint32_t kMsgDefaultSelection = 0x1451970;
constexpr uint32_t kMsgPostDefaultSelection = 0x1451974;
constexpr uint32_t kDefaultSelectionNoCreate = 0x8;
constexpr uint16_t kPostDefaultSelectionFlags = 16;
// The message handed to the content's token.
constexpr uint32_t kMsgDispatchToContent = 0x5004;
// The selections of kinds 8 and 16 that a closing window takes away.
constexpr uint16_t kRemoveSelectionsOnClose = 0x18;

// The status goes through uint32_t so that a negative one is not sign-extended on 64-bit: -1
// becomes 0xFFFFFFFF.
uintptr_t DefaultSelectionHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CVLWindow*>(self)->DefaultSelection(message));
}
uintptr_t DispatchHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CVLWindow*>(self)->DispatchToContent(message));
}

} // namespace

void CVLWindow::RegisterClass() {
    CObject::RegisterMessageMethod(&sClass, kMsgDefaultSelection, &DefaultSelectionHandler);
    CObject::RegisterMessageMethod(&sClass, kMsgDispatchToContent, &DispatchHandler);
}

int32_t CVLWindow::DefaultSelection(TMessage* message) {
    if (!content) return kStatusNotAvailable;
    // The content may send the same message back to this window while it makes the selection. The
    // flag tells the two calls apart: the outer one asks the content, the inner one falls through
    // to the actors instead of recursing without end.
    if (!makingDefaultSelection) {
        makingDefaultSelection = true;
        int32_t status = 0;
        try {
            status = content->MakeDefaultSelection(message);
        } catch (...) {
            // Cleared on a throw too, or each later request would skip the content.
            makingDefaultSelection = false;
            throw;
        }
        makingDefaultSelection = false;
        return status;
    }
    // The message came back while the content made the selection: the actors make one.
    const bool create = !message || !(message->MessageTag() & kDefaultSelectionNoCreate);
    // The posted tag 0x1451974 has bit 0x8 clear, so a selection may be made; 0x1451978 would have
    // it set. Success is judged by what the target holds afterwards, not by AquireSel.
    AquireSel(create ? 0 : kAquireSelNone);
    CContextTarget* target = ContextTarget();
    return target && target->TopSelection() ? 0 : kStatusNotAvailable;
}

int32_t CVLWindow::DispatchToContent(TMessage* message) {
    if (!content) return kStatusNotHandled;
    TToken token;
    content->GetContentToken(&token);
    if (!*token) return kStatusNotHandled;
    return token.Message(message, 0);
}

CVLWindow::CVLWindow(CObject* home, int8_t kind) : CWindow(home, kind) {
    // A document window: when it becomes the target it is the document targeteers' window.
    SetPanelFlags(static_cast<uint16_t>(PanelFlags() | kPanelFlagDocumentTarget));
    // The window lays out its content view itself: a new size fills it again.
    SetStateA(kStateDoesLayout, true);
}

CVLWindow::~CVLWindow() {
    if (contentProperties) contentProperties->Release();
    if (content) content->Release();
}

void CVLWindow::SetWindowContent(ISorvexWindowContent* newContent, int16_t persistentIndex) {
    if (!newContent) ThrowError(kStatusMissing);
    // Taken before the old content is released, so that setting the same content again does not
    // destroy it. A null content throws before anything has changed.
    newContent->AddRef();
    if (content) content->Release();
    content = newContent;
    // Null when the content does not offer the interface; the property methods test for that.
    IVLProperty* properties = static_cast<IVLProperty*>(content->AcquireInterface(IID_IVLProperty));
    if (contentProperties) contentProperties->Release();
    contentProperties = properties;
    content->SetWindowSite(&site);
    SetPersListIndex(persistentIndex);
    if (persistentIndex == 0) PersPosOrSizeChanged();
    CStr title;
    content->GetTitle(&title);
    SetTitle(title);
}

void CVLWindow::TakeContentView() {
    // Does its work once: a window that has a sub-view keeps it, while a content that returned no
    // view is asked again next time.
    if (!content || SubViewCount() > 0) return;
    CView* view = content->CreateContentView();
    if (!view) return;
    TempRef<CView> made(view);
    AddSubView(view, nullptr, 0);
    // Placed at once, so that a view that lays out its parts (the split panes) does so before
    // the window first draws.
    view->Resize(0, 0, Size().x, Size().y, 0);
}

void CVLWindow::SetVisible(bool visible) {
    // The view goes in before the base class shows the window, so the window does not come up
    // empty.
    if (visible) TakeContentView();
    CWindow::SetVisible(visible);
}

void CVLWindow::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return;
    if (SubViewCount() == 0) TakeContentView();
    CView* view = Index2SubView(1);
    if (!view) return;
    // Copied before the request goes to the view, whose answer may overwrite `desired`: the view
    // is resized to the size asked for, not to its own wish.
    const TPoint asked = request->desired;
    if (request->layouter)
        request->layouter->DesiredSize(view, request);
    else
        view->DesiredSize(request);
    // A parent that only measures does not move anything.
    if (request->query) return;
    if (request->layouter)
        request->layouter->Resize(view, 0, 0, asked.x, asked.y, 0);
    else
        view->SetSizeDirect(asked);
}

int32_t CVLWindow::TokenAccessor(int32_t request, void* params) {
    const int32_t status = CWindow::TokenAccessor(request, params);
    // Only the status for an unsupported request goes on to the content; success and other
    // failures of the window are final. A content token that is no actor leaves the window's
    // status as it was.
    if (status != kStatusTokenRequestUnsupported || !content) return status;
    TToken token;
    content->GetContentToken(&token);
    CObject* object = *token;
    if (!CObject::IsA(object, kCActorClassTag)) return status;
    return static_cast<CActor*>(object)->HandleTokenAccessor(request, params, nullptr);
}

void CVLWindow::CloseWindow(int32_t how) {
    // Keeps the window alive to the end of the method, since the last Release below may drop the
    // only other reference. A caller without a reference of its own must not use the window
    // afterwards.
    AddRef();
    TempRef<CVLWindow> hold(this);
    // Runs while the content is still held, because storing the state needs its address and its
    // flatten interface.
    if (content && !stored) {
        try {
            FlattenExtra(kFlattenWindowWillClose, nullptr);
        } catch (CException* e) {
            e->Release(); // a state that cannot be stored does not keep the window open
        }
    }
    if (contentProperties) {
        contentProperties->Release();
        contentProperties = nullptr;
    }
    if (ISorvexWindowContent* held = content) {
        // The field is cleared before the content is told, so a call back into the window, such as
        // UpdateTitle, finds no content and does nothing.
        content = nullptr;
        held->SetWindowSite(nullptr);
        held->Release();
    }
    // The window leaves its document's list of windows.
    if (CObject* data = WindowData(); CObject::IsA(data, kCDocumentClassTag)) {
        SetWindowData(nullptr);
        static_cast<CDocument*>(data)->SetWindow(this, false);
    }
    CWindow::CloseWindow(how);
    if (open) {
        // Cleared before the release, so closing a second time does not give up the same reference
        // twice.
        open = false;
        Release(); // the reference the window held on itself while open
    }
}

// Pairs with the release in CloseWindow; calling it again while open adds no second reference.
void CVLWindow::HoldWhileOpen() {
    if (open) return;
    open = true;
    AddRef();
}

bool CVLWindow::ShowsComponent(const CMivoComponent* component) const {
    if (!content || !component) return false;
    TToken token;
    content->GetContentToken(&token);
    return *token == component;
}

// ---- The content's interfaces through the window ----

IVLUnknown* CVLWindow::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    IVLUnknown* part = nullptr;
    if (iid == IID_ISorvexWindowContentHolder)
        part = &holder;
    else if (iid == IID_ISorvexWindowContentSite)
        part = &site;
    else if (iid == IID_ISorvexScrollZoomController)
        part = &scrollZoom;
    if (!part) return CWindow::DoAcquireInterface(iid, ownCount);
    if (ownCount) *ownCount = false;
    part->AddRef();
    return part;
}

IVLUnknown* CVLWindow::XHolder::AcquireActiveContent(const TGUID& iid) {
    ISorvexWindowContent* held = window->content;
    if (!held) return nullptr;
    // A content that is itself a holder passes the question further in, so with nested holders the
    // innermost content can answer.
    TempRef<ISorvexWindowContentHolder> inner(static_cast<ISorvexWindowContentHolder*>(
        held->AcquireInterface(IID_ISorvexWindowContentHolder)));
    return inner ? inner->AcquireActiveContent(iid) : held->AcquireInterface(iid);
}

IVLUnknown* CVLWindow::XHolder::NewContentIterator(const TGUID& iid) {
    ISorvexWindowContent* held = window->content;
    if (!held) return nullptr;
    TempRef<ISorvexWindowContentHolder> inner(static_cast<ISorvexWindowContentHolder*>(
        held->AcquireInterface(IID_ISorvexWindowContentHolder)));
    if (inner) return inner->NewContentIterator(iid);
    TempRef<IVLUnknown> iterator(CreateSingleObjectIterator(held));
    return iterator ? iterator->AcquireInterface(iid) : nullptr;
}

void CVLWindow::XSite::UpdateTitle() {
    if (!window->content) return;
    CStr title;
    window->content->GetTitle(&title);
    window->SetTitle(title);
}

namespace {

// The window's only sub-view answers for it; otherwise nothing does.
ISorvexScrollZoomController* AcquireSoleScrollZoom(CWindow* window) {
    // Two sub-views give null even when one of them could answer; the callers then return null
    // too.
    if (window->SubViewCount() != 1) return nullptr;
    CView* only = window->Index2SubView(1);
    return only ? static_cast<ISorvexScrollZoomController*>(
                      only->AcquireInterface(IID_ISorvexScrollZoomController))
                : nullptr;
}

} // namespace

IVLUnknown* CVLWindow::XScrollZoom::AcquireControllerInterface(const TGUID& iid) {
    TempRef<ISorvexScrollZoomController> only(AcquireSoleScrollZoom(window));
    return only ? only->AcquireControllerInterface(iid) : nullptr;
}

IVLUnknown* CVLWindow::XScrollZoom::AcquireContentInterface(const TGUID& iid) {
    TempRef<ISorvexScrollZoomController> only(AcquireSoleScrollZoom(window));
    return only ? only->AcquireContentInterface(iid) : nullptr;
}

// ---- Properties ----

namespace {

constexpr uint32_t kPropTitle = 0x7D01A;

} // namespace

int32_t CVLWindow::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropContentTitle) tag = kPropTitle;
    const int32_t status = CWindow::GetProperty(tag, out, parameter, flag);
    // Asked second: the content sees only tags that the window refuses. The content title has been
    // mapped to the window's title by then, so the window gets the first say on it.
    if (status == kStatusRefused && contentProperties)
        return contentProperties->GetProperty(tag, out, parameter, flag);
    return status;
}

int32_t CVLWindow::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropContentTitle) tag = kPropTitle;
    int32_t status = CWindow::SetProperty(tag, value, parameter);
    if (status == kStatusRefused && contentProperties)
        status = contentProperties->SetProperty(tag, value, parameter);
    // Only a status above 0 is announced, whether the window or the content took the value. `tag`
    // is the mapped one here, so setting the content title reports 0x7D01A.
    if (status > 0) Changed(tag, true);
    return status;
}

// ---- The stored state ----

namespace {

// The content's storage item (one reference in the handle), or an empty handle.
RItem ContentItem(CVLWindow* window, TAddress* address) {
    if (!VLGetWindowContentAddress(window, address) || !address->Item()) return RItem();
    // The handle takes over one reference, so one is added for it; `address` keeps its own and
    // also goes back to the caller.
    address->Item()->AddRef();
    return RItem(address->Item());
}

} // namespace

ISorvexFlattenState* CVLWindow::AcquireContentState() {
    return content ? static_cast<ISorvexFlattenState*>(
                         content->AcquireInterface(IID_ISorvexFlattenState))
                   : nullptr;
}

bool CVLWindow::ContentShownElsewhere(const TAddress& address) {
    CDocument* document = WindowDocument(this);
    if (!document || !document->WindowList()) return false;
    for (CObject* w : *document->WindowList()) {
        if (w == this || !CObject::IsA(w, kCWindowClassTag)) continue;
        TAddress other;
        // Item and part must both match: two windows on different parts of one storage item do not
        // show the same content.
        if (VLGetWindowContentAddress(static_cast<CWindow*>(w), &other) &&
            other.Item() == address.Item() && other.Part() == address.Part())
            return true;
    }
    return false;
}

bool CVLWindow::StoreStateWithContent(bool closing) {
    TAddress address;
    RItem item = ContentItem(this, &address);
    if (item.IsEmpty()) return false;
    // The window that closes last writes the state.
    if (ContentShownElsewhere(address)) return false;
    if (closing) {
        // The closing window's selections go before its views store themselves.
        RemoveSelections(kRemoveSelectionsOnClose);
        MarkPersStateChanged();
    }
    // The state is first built in memory because the stored value must be sized before it is
    // filled, and the length is known only then.
    TTaggedMallocAccess block(0);
    SavePersState(&block);
    RItem value;
    if (!item.SubItem(&value, kWindowStateValue, nullptr, true) || value.IsEmpty()) return false;
    const int32_t length = block.BlockSize();
    value.SetSize(length, kAllocThrow);
    THandle handle;
    value.Lock(&handle, true);
    if (length > 0 && handle.handle) std::memcpy(handle.Lock(), block.BlockStart(), length);
    value.Unlock(&handle, true);
    value.Record()->SetByteOrder(false); // written in this machine's order
    return true;
}

void CVLWindow::FlattenExtra(int16_t phase, void* data) {
    CWindow::FlattenExtra(phase, data);
    if (phase == kFlattenWindowWillClose) {
        if (stored) return; // the document and the closing window both ask: the state goes once
        stored = true;
        if (PersListIndex() > 0) {
            // The window now keeps its state with the content, not in the document's list.
            if (CDocument* document = WindowDocument(this))
                if (CVarList* list = document->PersWndList();
                    list && PersListIndex() <= list->Count()) {
                    {
                        // The saved selections' addresses are freed while the entry still exists;
                        // deleting it first would lose the ids needed to find them. The inner
                        // scope ends the access to the element before the entry is deleted.
                        TTaggedListAccess element(list, PersListIndex(), 0);
                        FreePersSels(&element, 0);
                    }
                    DeletePersWindowEntry(document, PersListIndex());
                }
            // Must come before the state is stored: index 0 keeps the save phase below from
            // writing selections, and makes RestorePersState look for the state with the content.
            SetPersListIndex(0);
            PersPosOrSizeChanged();
        }
        StoreStateWithContent(true);
        return;
    }
    if (phase != kFlattenSavePersState && phase != kFlattenRestorePersState) return;
    auto* pb = static_cast<TPersStatePB*>(data);
    if (!pb || !pb->access) return;
    // The content's state goes first in both directions, so on a restore the content is set up
    // before selections are set.
    if (TempRef<ISorvexFlattenState> state(AcquireContentState()); state) {
        if (phase == kFlattenSavePersState)
            state->StoreState(pb->access);
        else
            state->RestoreState(pb->access);
    }
    if (phase == kFlattenSavePersState) {
        if (PersListIndex() > 0) SaveSelections(this, pb->access);
    } else {
        RestoreSelections(this, pb->access);
    }
}

void CVLWindow::RestorePersState(const CStr* name, TIntPoint* size, bool* sizeFound,
                                 TWindowPos* pos, bool* posFound) {
    if (sizeFound) *sizeFound = false;
    if (posFound) *posFound = false;
    if (PersListIndex() > 0) {
        CWindow::RestorePersState(name, size, sizeFound, pos, posFound);
        return;
    }
    TAddress address;
    RItem item = ContentItem(this, &address);
    RItem value;
    if (!item.IsEmpty() && item.SubItem(&value, kWindowStateValue, nullptr, false) &&
        !value.IsEmpty()) {
        const int32_t length = value.Size();
        // The length comes from storage, so it is bounded before memory is taken for it.
        if (length > 0 && length <= kMostWindowStateBytes) {
            // Works on a copy: the swap leaves the stored value alone, and the value is locked
            // just for the copying.
            std::vector<uint8_t> bytes(static_cast<size_t>(length));
            THandle handle;
            value.Lock(&handle, false);
            bool readable = handle.handle != nullptr;
            if (readable) std::memcpy(bytes.data(), handle.Lock(), bytes.size());
            value.Unlock(&handle, false);
            // A state written high byte first is turned element by element, each by its type;
            // one whose elements do not read is not used.
            if (readable && !value.Record()->IsNativeOrder()) {
                try {
                    SwapTaggedBlocks(bytes.data(), static_cast<uint32_t>(bytes.size()));
                } catch (CException* e) {
                    e->Release();
                    readable = false;
                }
            }
            TTaggedMallocAccess block(0);
            if (readable) block.ReadBytes(bytes.data(), length);
            // Stored state is outside data: a block that is not well formed is not used.
            if (readable && block.IsWellFormed()) {
                DoRestorePersState(&block, size, sizeFound, pos, posFound);
                PostDefaultSelection();
                return;
            }
        }
    }
    // Reached when a step above gave no usable state: no item, no value, a length out of range, a
    // failed swap or a malformed block.
    CWindow::RestorePersState(name, size, sizeFound, pos, posFound);
    PostDefaultSelection();
}

void CVLWindow::PostDefaultSelection() {
    CContextTarget* target = ContextTarget();
    // A restored selection is left alone; a default one is asked for only when the target has
    // none.
    if (!target || target->TopSelection() || !gApplication || !gApplication->MsgDispatcher())
        return;
    // Posted rather than sent, so the selection is made later, from the dispatcher, and not in the
    // middle of the restore.
    TempRef<TMessage> message(new TMessage(kMsgPostDefaultSelection, nullptr));
    gApplication->MsgDispatcher()->PostMessage(message.Get(), this, nullptr,
                                               kPostDefaultSelectionFlags);
}

// ---- Saved selections ----

void CVLWindow::FreePersSels(Sorvex::ITaggedAccess* block, int32_t kept) {
    FreeSavedSelections(this, block, kept);
}

void CVLWindow::FreePersSelsOfComponent(CMivoComponent* component) {
    FreeSavedSelectionsOfComponent(this, component);
}

namespace {

// The document has each of its windows free the selections saved in a component that goes.
struct TFreeSavedSelectionsInstaller {
    // Runs when the static object below is initialised, and so installs the function without an
    // explicit call. Windows of other classes are passed over.
    TFreeSavedSelectionsInstaller() {
        CMivoDocument::SetFreeSavedSelections([](CObject* window, CMivoComponent* component) {
            if (CObject::IsA(window, kCVLWindowClassTag))
                static_cast<CVLWindow*>(window)->FreePersSelsOfComponent(component);
            else if (CObject::IsA(window, kCContentsWindowClassTag))
                FreeSavedSelectionsOfComponent(static_cast<CWindow*>(window), component);
        });
    }
} sFreeSavedSelectionsInstaller;

} // namespace
