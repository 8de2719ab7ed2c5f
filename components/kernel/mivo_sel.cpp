/*
 * Implements a selection inside a component: which container slot and chain position it stands
 * for, which view has the focus, and what follows when either changes. Message handlers registered
 * in RegisterClass cast the receiver and forward to methods that copy the selection, bring it into
 * view or act on its sections. Live selections of one component form a singly linked list through
 * nextSelection, joined and left in BeInTargetObj. View and ruler code is reached through tables
 * of function pointers, so entries are tested before they are called. Many methods start from
 * Component(), which turns null once the component is gone, and then do nothing or fall back.
 */
#include "components/kernel/mivo_sel.h"

#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "components/kernel/pipeline_access.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/lists/list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "runtime/hooks/scrap_service.h"
#include "storage/address_lists/fixed_addr_list.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/docu_scrap.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/mivo_scrap_document.h"
#include "storage/sections/section_list.h"
#include "runtime/application/application.h"

#include "core/kernel/class_list.h"
#include "core/kernel/iterator.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_views.h"
#include "runtime/application/actors/context_target.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>
#include <memory>

TClass CMivoSel::sClass(kCMivoSelClassTag, kCSelectionClassTag, 0, &CMivoSel::RegisterClass);

namespace {

// The views live in a higher area: they are counted through the object they are.
void HoldView(CView* view, bool hold) {
    // Calls with hold true and hold false must pair up per view, since they add and drop a
    // reference on the object behind it. A null view is accepted, which lets SetFocusView pass an
    // old or new view without testing it first.
    if (!view || !gFocusViews) return;
    CObject* object = gFocusViews->ViewObject(view);
    if (!object) return;
    if (hold)
        object->AddRef();
    else
        object->Release();
}

} // namespace

namespace {

constexpr uint32_t kMsgCopySelection = 0x7D194;
// The clone kind of a copy to the clipboard.
constexpr int16_t kCloneKindScrapCopy = 15;
constexpr uint32_t kElemCloneCode = 0x7D1D7;
// A target token of the property itself: the property change checks on its own.
constexpr uint16_t kTokenIsProperty = 0x8000;

// The handler serves both the set-data and the change-data message. The cast of self relies on the
// handler being registered for this class alone.
uintptr_t DataChangeHandler(CObject* self, TMessage* message) {
    TempRef<TValue> target(message->LookupElement(kElemContTarget));
    return StatusAnswer(static_cast<CMivoSel*>(self)->CheckDataChange(message, target.Get()));
}

uintptr_t ShowSelectionHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CMivoSel*>(self)->ShowSelection(message));
}

uintptr_t FormulaPaletteHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CMivoSel*>(self)->OpenFormulaPalette(message));
}

// An absent or empty force element counts as false, so sections are updated by force only when the
// sender passes a nonzero payload.
uintptr_t UpdateSectionsHandler(CObject* self, TMessage* message) {
    TempRef<TValue> force(message->LookupElement(kElemSectionForce));
    return StatusAnswer(static_cast<CMivoSel*>(self)->UpdateSectionData(
        message, force && !force->IsEmpty() && force->payload != 0));
}

uintptr_t CancelSectionsHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CMivoSel*>(self)->CancelSection(message));
}

// The table starts without hooks and is filled through SetSubRulerCalls. An unset entry makes the
// step that needs it do nothing, except isZoomValid, whose absence counts as a valid zoom.
TSubRulerCalls sSubRulerCalls;

// Without a clone code in the message, 0 is passed on, and CopyPieceToScrap turns that 0 into kind
// 15, the clipboard copy.
uintptr_t CopySelectionHandler(CObject* self, TMessage* message) {
    TempRef<TValue> target(message->LookupElement(kElemContTarget));
    TempRef<TValue> code(message->LookupElement(kElemCloneCode));
    return StatusAnswer(static_cast<CMivoSel*>(self)->DoCopy(
        message, target.Get(), static_cast<int16_t>(code && !code->IsEmpty() ? code->payload : 0)));
}

CObject* ViewObjectOf(CView* view) {
    return view && gFocusViews ? gFocusViews->ViewObject(view) : nullptr;
}

// A component view other than `except` that shows the selection's container (and its chain
// position, unless any will do: then the caret's first) in the selection's window or else in
// none, with a reference.
CObject* AcquireViewOfPlace(const CMivoSel* selection, CObject* except, bool anyPosition) {
    CMivoComponent* component = selection->Component();
    const TViewCalls& calls = ViewCalls();
    if (!component || !calls.componentViewPlace) return nullptr;
    CContextTarget* target = selection->ContextTarget();
    CObject* window = target ? target->GetWindow() : nullptr;
    std::unique_ptr<TIterator> views(component->GetViewsIterator(nullptr, 0));
    CObject* view = nullptr;
    // A view in no window serves only when the selection's window shows none; with any
    // position, one of another position only when the caret's is not shown.
    CObject* windowless = nullptr;
    CObject* otherPosition = nullptr;
    // The search ends at the first view that lies in the selection's window and shows its place.
    // Weaker candidates are only remembered on the way, because a better one may still follow in
    // the iterator.
    while (views && views->UPlusPlus(&view)) {
        int16_t number = 0, position = 0;
        if (view == except || !calls.componentViewPlace(view, &number, &position) ||
            number != selection->ContainerNumber() ||
            (position != selection->ChainPosition() && !anyPosition))
            continue;
        CObject* own = calls.windowOf ? calls.windowOf(view) : nullptr;
        if (!own) {
            if (!windowless) windowless = view;
            continue;
        }
        // If the selection has no target, window is null, and a view that does have a window fails
        // this test. Then only windowless views can be returned.
        if (own != window || (calls.windowCounts && !calls.windowCounts(own))) continue;
        if (anyPosition && !selection->ShowsPlace(number, position)) {
            if (!otherPosition) otherPosition = view;
            continue;
        }
        view->AddRef();
        return view;
    }
    // The order of preference matters: a view in the right window at another position beats a view
    // in no window at all. The reference is added here because the candidates were kept as plain
    // pointers during the walk; the caller has to release the result.
    CObject* found = otherPosition ? otherPosition : windowless;
    if (found) found->AddRef();
    return found;
}

// A record {name, token} of the path list.
void AddPathEntry(TValueList* list, CStr* name, const TToken& token) {
    TRecord entry(0, 2);
    TValue nameValue;
    nameValue.Set(name, kCStrClassTag);
    entry.AddElement(kPropElementValue, &nameValue, true);
    TToken copy = token;
    entry.AddElement(kPropElementToken, &copy, true);
    list->AddElement(&entry, true);
}

} // namespace

void CMivoSel::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CMivoSel), nullptr);
    // Setting and changing data share one handler, so both go through the same request for
    // permission in CheckDataChange before the base class treats the message.
    RegisterMessageMethod(&sClass, kMsgSetData, &DataChangeHandler);
    RegisterMessageMethod(&sClass, kMsgChangeData, &DataChangeHandler);
    RegisterMessageMethod(&sClass, kMsgCopySelection, &CopySelectionHandler);
    RegisterMessageMethod(&sClass, kMsgShowSelection, &ShowSelectionHandler);
    RegisterMessageMethod(&sClass, kMsgOpenFormulaPalette, &FormulaPaletteHandler);
    RegisterMessageMethod(&sClass, kMsgUpdateSelSections, &UpdateSectionsHandler);
    RegisterMessageMethod(&sClass, kMsgCancelSelSections, &CancelSectionsHandler);
    gClassList->AddField(c, kFieldSelContainerNumber, kTypeSelContainerNumber, 2,
                         VL_FIELD_OFFSET(CMivoSel, containerNumber));
    gClassList->AddField(c, kFieldSelContainerChain, kTypeFixedAddrListPtr, 0,
                         VL_FIELD_OFFSET(CMivoSel, containerChain));
}

CMivoSel::CMivoSel(const CObject* owner, CContextTarget* target, CMivoComponent* component,
                   int16_t containerNumber_, CView* view)
    : CSelection(owner, target, component), focusView(view), containerNumber(containerNumber_) {
    HoldView(focusView, true);
}

CMivoSel::CMivoSel(const RItem& item, TClassInstanceSize size) : CSelection(item, size) {}

// Sub-rulers and the component's list both point at this object, so both are detached before the
// memory goes. Unlinking has to come while Component() can still find the owner. The references on
// the container chain and the focus view are dropped last.
CMivoSel::~CMivoSel() {
    RemoveSubRulers(nullptr);
    DisconnectFromOwner();
    if (containerChain) containerChain->Release();
    HoldView(focusView, false);
}

// Only a notice sent by the selection's own component is taken; any other is left to the base
// class. An accepted notice is answered with 0 even if there is no context target to forward it
// to.
int32_t CMivoSel::ForwardComponentNotice(TMessage* message) {
    constexpr uint32_t kElemNoticeSender = 0x3B027;
    TempRef<TValue> sender(message ? message->LookupElement(kElemNoticeSender) : nullptr);
    CObject* object = sender ? sender->ObjectPayload() : nullptr;
    CMivoComponent* component = Component();
    if (!object || !component || object != component) return kStatusPassToBase;
    if (CContextTarget* target = ContextTarget()) target->ForwardNotification(message);
    return 0;
}

// A fixed chainPosition must match exactly. With chainPosition 0 the caret's position decides, and
// if that is 0 too, any position in the container will do. For example, with chainPosition 0 and
// the caret at 2, position 2 is shown and position 3 is not.
bool CMivoSel::ShowsPlace(int16_t number, int16_t position) const {
    if (number != containerNumber) return false;
    if (chainPosition != 0) return position == chainPosition;
    const int16_t caret = CaretChainPosition();
    return caret == 0 || position == caret;
}

// Returns null after ComponentGone, without an owner, or when the owner is of another class.
// Callers must be ready for null, as a selection can outlive its component.
CMivoComponent* CMivoSel::Component() const {
    if (componentGone) return nullptr;
    CObject* owner = OwnerObject();
    return owner && owner->IsA(kCMivoComponentClassTag) ? static_cast<CMivoComponent*>(owner)
                                                        : nullptr;
}

// The new view is held before the old one is released, and the field is switched in between, so
// focusView does not point at a view whose reference has already been given up. Passing the
// current view changes nothing and returns false.
bool CMivoSel::SetFocusView(CView* view) {
    if (view == focusView) return false;
    HoldView(view, true);
    CView* old = focusView;
    focusView = view;
    HoldView(old, false);
    UpdateRulers(false);
    return true;
}

// A non-null target puts the selection at the head of its component's list; null takes it off the
// list and gives up its sub-rulers and focus view. The base class runs first in both cases.
void CMivoSel::BeInTargetObj(CContextTarget* target) {
    CSelection::BeInTargetObj(target);
    CMivoComponent* component = Component();
    if (target) {
        // A selection already at the head stays as it is. One that sits deeper in the list is
        // unlinked before it is pushed, otherwise it would be linked twice. DisconnectFromOwner
        // clears nextSelection, so it must run before the new link is written.
        if (component && component->Selections() != this) {
            DisconnectFromOwner();
            nextSelection = component->Selections();
            component->SetSelections(this);
        }
    } else {
        RemoveSubRulers(nullptr);
        DisconnectFromOwner();
        SetFocusView(nullptr);
        // Told it left for good while it was still on the stack: off it now, its views show
        // what remains. A target that just goes away tells nothing and asks for nothing.
        if (leftForGood) {
            // The flag is cleared before the views are checked, so it is used up once. Notify sets
            // it again the next time the selection leaves for good.
            leftForGood = false;
            CheckHilite();
        }
    }
}

// The walk goes over the addresses of the links, so removing the head and removing a later entry
// are the same assignment. A selection that is not on the list leaves the list as it was.
void CMivoSel::DisconnectFromOwner() {
    CMivoComponent* component = Component();
    if (!component) return;
    for (CMivoSel** link = component->SelectionsLink(); *link; link = &(*link)->nextSelection) {
        if (*link == this) {
            *link = nextSelection;
            break;
        }
    }
    nextSelection = nullptr;
}

// Setting the flag makes Component() return null from now on, so the later DisconnectFromOwner in
// the destructor does not walk the list of a component that no longer exists. The link is dropped
// as well, because the list it belonged to is gone.
void CMivoSel::ComponentGone() {
    componentGone = true;
    nextSelection = nullptr;
}

int32_t CMivoSel::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropSelRefused) return kStatusPropertyRefused;
    if (tag == kPropSelPathText) {
        if (out) {
            TempRef<CStr> text(new CStr);
            ResGetString(kTextSelectionInPath, kCautionListComponents, nullptr, text.Get());
            out->Set(text.Get(), kCStrClassTag);
        }
        return 0;
    }
    // Builds a list of name and token records from the inside out: the selection itself if it can
    // be copied, then its component, then the enclosing components. The list is built even when
    // out is null, and is then discarded.
    if (tag == kPropSelPath) {
        TValueList list;
        list.ConvertToList(4);
        TValue listed;
        // Only the status counts; the value is thrown away. The base class is asked by name, so an
        // override in a derived class does not take part in this decision.
        if (CSelection::GetProperty(kPropSelCanCopy, &listed, nullptr, false) >= 0) {
            TempRef<CStr> text(new CStr);
            ResGetString(kTextSelectionInPath, kCautionListComponents, nullptr, text.Get());
            AddPathEntry(&list, text.Get(), TToken(this, nullptr));
        }
        // The component and each enclosing one that the views up from the focus view show.
        std::vector<CMivoComponent*> path;
        // The component comes first because the later search skips objects already on the path.
        // The views going up from the focus view usually show this same component again, and it
        // must appear only once.
        if (CMivoComponent* own = Component()) path.push_back(own);
        const TViewCalls& calls = ViewCalls();
        // A selection that no click has placed yet (a window's first one) has no focus view and
        // may not know its place in the chain: a view of its container in its window stands
        // for it, so that the enclosing layout is on the path as it is after a click.
        TempRef<CObject> placeView;
        CObject* start = ViewObjectOf(focusView);
        if (!start) {
            placeView.Attach(AcquireViewOfPlace(this, nullptr, chainPosition == 0));
            start = placeView.Get();
        }
        // The bound of 64 counts components found, not views visited. A view that cannot name what
        // it shows is passed over, and the walk goes on with its parent.
        for (CObject* v = start; v && path.size() < 64;
             v = calls.superView ? calls.superView(v) : nullptr) {
            TValue shown;
            if (v->GetProperty(kPropViewShownToken, &shown, nullptr, false) < 0 ||
                !TToken::IsToken(&shown))
                continue;
            CObject* object = **TToken::Verify(&shown);
            if (CObject::IsA(object, kCMivoComponentClassTag) &&
                std::find(path.begin(), path.end(), object) == path.end())
                path.push_back(static_cast<CMivoComponent*>(object));
        }
        for (CMivoComponent* component : path) {
            // Unnamed components are dropped only here, after the walk, so they count toward the
            // limit of 64 but give no entry.
            if (component->ComponentFlags() & kCompUnnamed) continue;
            TempRef<CStr> text(new CStr);
            ResGetString(kTextComponentInPath, kCautionListComponents, nullptr, text.Get());
            CStr name;
            component->GetComponentName(&name);
            text->ReplaceParam(&name, 0);
            AddPathEntry(&list, text.Get(), TToken(component, nullptr));
        }
        if (out) out->Set(&list, true);
        return 0;
    }
    // Without a component these two tags fall through to the base class, so a token with a null
    // object is not handed out here.
    if ((tag == kPropSelComponent || tag == kPropSelComponentClass) && Component()) {
        TToken token(Component(), nullptr);
        out->AddToList(&token, true, true);
        return 0;
    }
    return CSelection::GetProperty(tag, out, parameter, flag);
}

// The container is only tested for null; the number is what gets stored. A new number resets
// chainPosition to 0, since a position belongs to the chain of the old container. The updateRulers
// argument governs just the call at the end: SetFocusView refreshes the rulers itself whenever the
// view differs.
bool CMivoSel::SetContainer(CObject* container, int16_t number, CView* view, bool updateRulers) {
    if (!container) return false;
    bool changed = false;
    if (number != containerNumber) {
        containerNumber = number;
        chainPosition = 0;
        SetClusterDirty();
        changed = true;
    }
    if (view && SetFocusView(view)) changed = true;
    if (changed && updateRulers) UpdateRulers(false);
    return changed;
}

// Stores both values without checking them and without touching the rulers or the focus view.
// ValidateContainer can tell afterwards whether the slot and position exist.
void CMivoSel::SetContainerNumber(int16_t number, int16_t position) {
    containerNumber = number;
    chainPosition = position;
    SetClusterDirty();
}

// A negative answer from WantChange stops the message with that status. Otherwise the base class
// carries out the change, because this method only gives permission. Targets marked as a property
// skip the question here.
int32_t CMivoSel::CheckDataChange(TMessage*, const TValue* target) {
    if (!(target && (target->flags & kTokenIsProperty))) {
        const int32_t agreed = WantChange(0, 0, nullptr);
        if (agreed < 0) return agreed;
    }
    return kStatusPassToBase;
}

// The component is asked first and its refusal is thrown, not returned. After that, the views are
// walked upward to separate a container from a component it shares, which needs a view to start
// from: the focus view if it is in a window, else one from AcquireView, which may create it.
int32_t CMivoSel::WantChangeSelf(uint32_t notice, uint32_t flags) {
    CMivoComponent* component = Component();
    if (component) {
        const int32_t agreed = component->WantChange(notice, flags, nullptr);
        if (agreed < 0) ThrowError(agreed);
    }
    if (sharedCheck == 2 || !component) return 0;
    const TViewCalls& calls = ViewCalls();
    CObject* view = ViewObjectOf(focusView);
    if (view && calls.windowOf && !calls.windowOf(view)) view = nullptr;
    TempRef<CObject> acquired;
    if (!view) {
        acquired.Attach(AcquireView());
        view = acquired.Get();
    }
    // Up from the view, the first container that can say whether it shares the component
    // decides; a shared one gets a copy of its own and the change is cancelled.
    for (int32_t level = 0; view && level < 64 && sharedCheck != 2; ++level) {
        TValue address;
        const int32_t status =
            view->GetProperty(kPropViewContainerAddress, &address, nullptr, false);
        if (status == kStatusViewWalkEnds) break;
        if (status >= 0 && address.typeId == kTypeAddressPointer) {
            if (TAddress* place = TAddress::TargetOf(&address)) {
                TToken container;
                place->GetAddressToken(&container);
                TToken holder;
                // The value 1 marks a check in progress. If the call throws, the field stays at 1,
                // and as only 2 ends this method early, the next request walks the views again.
                sharedCheck = 1;
                if (component->DeconnectSlaveAndMaster(container, &holder))
                    sharedCheck = 2;
                else
                    sharedCheck = 0;
            }
        }
        view = calls.superView ? calls.superView(view) : nullptr;
    }
    // With 2 stored, later calls stop after asking the component and neither acquire a view nor
    // repeat the walk.
    sharedCheck = 2;
    return 0;
}

// The target picks what is copied. A token with a part code must name a selection property, and
// the token that property resolves to is copied. A token without one must be this very selection.
// In that last case, or with no token, the selection's own piece is taken, and failing that the
// selection as a whole.
int32_t CMivoSel::DoCopy(TMessage* message, const TValue* target, int16_t cloneCode) {
    const TToken* token = target && TToken::IsToken(target) ? TToken::Verify(target) : nullptr;
    if (token && token->PartCode() && !token->PartCode()->IsEmpty()) {
        if (token->PartCode()->typeId != kTypeSelProperty) ThrowError(kStatusBadParameter);
    } else if (token) {
        token->VerifyIsObj(this);
    }
    // Nothing is copied when the copy could not reach the clipboard.
    TempRef<IVLUnknown> service;
    service.Attach(FindScrapService(IID_IScrapService));
    if (!service) ThrowError(kStatusMissing);
    TToken piece;
    if (token && token->PartCode() && !token->PartCode()->IsEmpty()) {
        TValue resolved;
        const int32_t status = ResolveSelProp(SelPartCodeOf(token->PartCode()), &resolved);
        if (status < 0) ThrowError(status);
        if (!TToken::IsToken(&resolved)) ThrowError(kStatusBadParameter);
        piece = static_cast<const TToken&>(resolved);
    } else if (!SelectionPieceToken(&piece)) {
        piece.SetToken(this, nullptr);
    }
    CopyPieceToScrap(piece, cloneCode, message);
    return 0;
}

// Returns false, with out untouched, when the selection's token has no object, the list is empty,
// or its first entry is not a token with an object. DoCopy then falls back to a token of the
// selection itself.
bool CMivoSel::SelectionPieceToken(TToken* out) {
    // The selection's own token names what it selects (a text selection: the component with the
    // selected range); of a list of ranges the first is copied.
    const TValue& own = SelectionToken();
    if (TToken::IsToken(&own) && static_cast<const TToken&>(own).Object()) {
        *out = static_cast<const TToken&>(own);
        return true;
    }
    if (!TToken::IsTokenList(&own) || TValueList::CountOf(&own) < 1) return false;
    TempRef<TValue> first(
        static_cast<const TValueList*>(static_cast<const TSimpleValue*>(&own))->NthElement(1));
    if (!first || !TToken::IsToken(first.Get())) return false;
    const auto& token = *static_cast<const TToken*>(first.Get());
    if (!token.Object()) return false;
    *out = token;
    return true;
}

// Clones the piece into a new scrap document and hands that document to the scrap service. The
// clone run is bracketed by a begin phase and either an end or a failed phase, so an error inside
// the try block is reported to the clipboard document before it is passed on. The returned pointer
// carries no reference for the caller.
CObject* CMivoSel::CopyPieceToScrap(const TToken& piece, int16_t kind, TMessage* message) {
    CObject* object = piece.Object();
    CDocument* from = object ? object->SearchDocument() : nullptr;
    if (!object || !from) ThrowError(kStatusBadParameter);
    if (kind == 0) kind = kCloneKindScrapCopy;
    TempRef<CDocuScrap> scrap;
    scrap.Attach(CMivoScrapDocu::PrepareScrap(from));
    auto* clipboard = static_cast<CMivoScrapDocu*>(scrap->RealScrap());
    clipboard->CloneControl(kClonePhaseBegin, kind, message);
    CObject* made = nullptr;
    try {
        TClonePB make;
        make.kind = kind;
        make.value1 = kClonePurposePiece;
        make.destination = clipboard;
        make.element = piece.PartCode();
        make.message = message;
        made = object->Clone(&make);
        // A selection cloned as a piece leaves the clone of what it selects in the request.
        if (!made) made = make.result;
        // The clone must be a new object. Getting the source back would put the live object on the
        // clipboard, so it is refused like a missing clone, and the catch block closes the run as
        // failed.
        if (!made || made == object) ThrowError(kStatusCloneRequestRefused);
        // The later passes of the clone run as the run ends.
        clipboard->AddClone(object, piece.PartCode(), made, nullptr);
        made->Release(); // the clone table holds it until the run ends, its cluster after
    } catch (...) {
        clipboard->CloneControl(kClonePhaseFailed, kind, message);
        throw;
    }
    clipboard->CloneControl(kClonePhaseEnd, kind, message);
    if (CObject::IsA(made, kCMivoComponentClassTag))
        static_cast<CMivoComponent*>(made)->SetAutoDelete(false);
    // The piece is named only after the end phase, when the later passes of the clone have run,
    // and before the document is given to the service.
    clipboard->SetScrapPiece({TToken(made, nullptr)});
    TempRef<IScrapService> service(
        static_cast<IScrapService*>(gApplication->AcquireScrapService(IID_IScrapService)));
    service->SetScrap(scrap.Get());
    return made;
}

namespace {

// The object that holds the slot (its container's host object), or null for no valid slot.
CObject* SlotHolder(CContainers* slots, int32_t slot, TToken* token) {
    // Slots count from 1 to Count(), so 0 and negative numbers are refused before the slot is
    // looked up. The token is written only for a slot that passes these tests and has an item.
    if (!slots || slot < 1 || slot > slots->Count() || !slots->ElementValid(slot)) return nullptr;
    const TAddress address = slots->SlotAddress(slot);
    if (!address.Item()) return nullptr;
    address.GetAddressToken(token);
    return **token;
}

// Fixed holds 16 fraction bits, so the raw value 98304 becomes 98304 / 65536 = 1.5.
double FixedValue(Fixed f) {
    return static_cast<double>(f) / 65536.0;
}

} // namespace

// Container number 0 means no slot and is valid even without a component. Otherwise the slot must
// have a holder, and a nonzero chainPosition must also be found in the chain that holder starts.
bool CMivoSel::ValidateContainer() {
    if (containerNumber == 0) return true;
    CMivoComponent* component = Component();
    TToken container;
    CObject* holder =
        SlotHolder(component ? component->Containers() : nullptr, containerNumber, &container);
    if (!holder) return false;
    if (chainPosition == 0) return true;
    // A text chain must still hold the position.
    if (!IsWalkablePipeline(holder) || !PipelineCalls().getAt) return false;
    TAddress element;
    TPipeElement record{};
    return PipelineCalls().getAt(holder, chainPosition, &element, &record, false);
}

// Takes a container's mapped corners, origin, end of width and end of height, and projects them on
// one ruler. With corners (10,20), (110,20), (10,45) and size 200 by 50, the horizontal ruler gets
// origin 10, length 100 and scale 100 / 200 = 0.5; the vertical one gets origin 20, length 25 and
// scale 25 / 50 = 0.5.
TRulerPlacement PlaceAlongRuler(const TPoint points[3], TPoint size, bool vertical) {
    TRulerPlacement p;
    const double dx = FixedValue(points[1].x - points[0].x);
    const double dy = FixedValue(points[1].y - points[0].y);
    const double width = FixedValue(size.x);
    const double height = FixedValue(size.y);
    // The width edge running more along y than along x means the container is turned on its side,
    // so the horizontal ruler measures its height. With corners (0,0), (0,100), (-50,0) and size
    // 100 by 50, the horizontal ruler gets origin -50, length 50 and scale -1. At exactly 45
    // degrees the axes are not swapped.
    p.swapped = std::fabs(dx) < std::fabs(dy);
    // The origin is the smaller end and the length has no sign, so a mirrored direction shows only
    // in the sign of the scale. A zero extent gives scale 1 to avoid dividing by zero.
    const auto along = [&](Fixed a, Fixed b, double extent) {
        const double from = FixedValue(a), to = FixedValue(b);
        p.origin = std::min(from, to);
        p.length = static_cast<float>(std::fabs(to - from));
        p.scale = extent != 0 ? (to - from) / extent : 1;
    };
    if (vertical)
        p.swapped ? along(points[0].y, points[1].y, width)
                  : along(points[0].y, points[2].y, height);
    else
        p.swapped ? along(points[0].x, points[2].x, height)
                  : along(points[0].x, points[1].x, width);
    return p;
}

// Each output pointer may be null. The outputs are written even when nothing could be computed,
// and then hold the default placement, so the return value tells whether they describe the
// container. Orientation 1 is the vertical ruler.
bool CMivoSel::RulerInfo(int16_t orientation, double* origin, float* length, double* scale,
                         bool* swapped) {
    TRulerPlacement placement;
    bool computed = false;
    try {
        CMivoComponent* component = Component();
        CContainers* slots = component ? component->Containers() : nullptr;
        TToken container;
        if (SlotHolder(slots, containerNumber, &container)) {
            TPoint extent;
            bool flag = false;
            slots->GetContainerExtend(containerNumber, &extent, &flag);
            TPoint points[3] = {TPoint(0, 0), TPoint(extent.x, 0), TPoint(0, extent.y)};
            // Mapped out through the host that holds the container.
            if (CObject::IsA((*container)->ClusterHead(), kCMivoComponentClassTag)) {
                auto* host = static_cast<CMivoComponent*>((*container)->ClusterHead());
                host->TransformForTenant(container.PartCode(), points, 3, true, nullptr);
            }
            placement = PlaceAlongRuler(points, extent, orientation == 1);
            computed = true;
        }
    } catch (CException* e) {
        // The placement is set back to its defaults, so a failure leaves no half-computed values
        // in the outputs. The exception is released here because it is not passed on.
        e->Release();
        placement = TRulerPlacement();
        computed = false;
    }
    if (origin) *origin = placement.origin;
    if (length) *length = placement.length;
    if (scale) *scale = placement.scale;
    if (swapped) *swapped = placement.swapped;
    return computed;
}

namespace {

// The most containers a chain of views holds.
constexpr int32_t kMaxChain = 64;
// The most sub-rulers a selection's chain is walked for (a window has two rulers).
constexpr int32_t kMaxSubRulers = 64;

} // namespace

void CMivoSel::CheckHilite() {
    CMivoComponent* component = Component();
    const TViewCalls& calls = ViewCalls();
    if (!component || !calls.checkHilite) return;
    // The views are gathered first: a view that checks its hilite draws, and drawing may run
    // other threads that change the component's list of views.
    std::vector<CObject*> shown;
    std::unique_ptr<TIterator> views(component->GetViewsIterator(nullptr, 0));
    CObject* view = nullptr;
    while (views && views->UPlusPlus(&view))
        if (view) shown.push_back(view);
    // The iterator is closed before any view draws, so none is open on the list while that list
    // may change.
    views.reset();
    // Every view is held before the first one is checked, since checking one may destroy another.
    // TestZombie then tells which are still alive, and the holds must be given back on the normal
    // path and on the throwing one alike.
    for (CObject* v : shown)
        v->ZombieHold();
    try {
        for (CObject* v : shown)
            if (CObject* alive = CObject::TestZombie(v)) calls.checkHilite(alive);
    } catch (...) {
        for (CObject* v : shown)
            CObject::ZombieFree(v);
        throw;
    }
    for (CObject* v : shown)
        CObject::ZombieFree(v);
}

CObject* CMivoSel::AcquireExistingView(CObject* except) {
    return AcquireViewOfPlace(this, except, false);
}

// Prefers a view that already shows the place and otherwise has the component create one by
// message. The result carries a reference that the caller must release. A failed creation throws,
// while a missing component gives null.
CObject* CMivoSel::AcquireView() {
    CMivoComponent* component = Component();
    if (!component) return nullptr;
    if (CObject* existing = AcquireExistingView(nullptr)) return existing;
    CContextTarget* target = ContextTarget();
    CObject* window = target ? target->GetWindow() : nullptr;
    CObject* made = nullptr;
    TValue kind(kTypeTag, containerNumber ? kViewKindContainer : kViewKindOwnWindow);
    TValue result(kTypeViewResult, reinterpret_cast<uintptr_t>(&made));
    TMessage create(kMsgCreateView, this, 0, 2, kElemViewKind, kEncodeCopy, &kind, kElemViewResult,
                    kEncodeCopy, &result);
    // The slot and the extent are declared outside the block below because the message carries
    // their addresses, and it is sent only after that block has ended.
    const TAddress slot(component, kContSlotPart | static_cast<uint32_t>(containerNumber));
    TPoint extent;
    if (containerNumber) {
        TValue address(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&slot));
        create.AddElement(kElemContTarget, &address, true);
        bool flag = false;
        if (CContainers* slots = component->Containers())
            slots->GetContainerExtend(containerNumber, &extent, &flag);
        TValue size(kTypeViewExtent, reinterpret_cast<uintptr_t>(&extent));
        create.AddElement(kElemViewExtent, &size, true);
        TValue windowValue(kTypeViewWindow, reinterpret_cast<uintptr_t>(window));
        create.AddElement(kElemViewWindow, &windowValue, true);
        if (chainPosition) {
            // The cast through uint16_t keeps the upper bits of the payload zero; without it a
            // negative position would be sign-extended across the whole value.
            TValue position(kTypeInt16,
                            static_cast<uintptr_t>(static_cast<uint16_t>(chainPosition)));
            create.AddElement(kElemViewChainPosition, &position, true);
        }
    }
    const int32_t status = component->Message(&create);
    // A view may have been handed over before the failure was reported, so its reference is
    // released before the error is thrown.
    if (status < 0) {
        if (made) made->Release();
        ThrowError(status);
    }
    return made;
}

// Records the addresses of the containers around the focus view, innermost first. If the focus
// view is missing or in no window, the method returns early and the earlier chain stays as it was.
void CMivoSel::UpdateContChain() {
    const TViewCalls& calls = ViewCalls();
    CObject* view = ViewObjectOf(focusView);
    if (!view || !calls.windowOf || !calls.windowOf(view)) return;
    if (!containerChain) containerChain = new CFixedAddrList(this, 0, 0, 4, 0, 0);
    if (!containerChain->IsA(kCFixedAddrListClassTag)) return;
    auto* chain = static_cast<CFixedAddrList*>(containerChain);
    int32_t written = 0;
    for (; view && written < kMaxChain; view = calls.superView ? calls.superView(view) : nullptr) {
        TValue address;
        const int32_t status =
            view->GetProperty(kPropViewContainerAddress, &address, nullptr, false);
        if (status == kStatusViewWalkEnds) break;
        if (status != 0 || address.typeId != kTypeAddressPointer) continue;
        const TAddress* place = TAddress::TargetOf(&address);
        if (!place) continue;
        // Existing entries are overwritten in place and new ones appended. With 1 entry stored and
        // 3 containers found, entry 1 is replaced and 2 and 3 are inserted at the end. The count
        // moves only for a view that gives an address, so the chain has no gaps.
        ++written;
        if (written <= chain->Count())
            chain->ReplaceAt(written, place, nullptr);
        else
            chain->InsertBefore(written, place, nullptr, true);
    }
    // Entries left over from a longer earlier chain are cut from the end, so the remaining
    // positions do not shift. With 3 stored and 2 found, entry 3 goes.
    while (chain->Count() > written)
        chain->DeleteAt(chain->Count());
    SetClusterDirty();
}

// The caller's list is emptied before the chain is looked at, so a selection without a chain
// yields an empty list and not the caller's old entries. The order is that of UpdateContChain,
// innermost first.
void CMivoSel::GetContTokens(TValueList* list) {
    if (!list) return;
    list->ConvertToList(4);
    while (list->ElementCount() > 0)
        list->DeleteElement(list->ElementCount());
    if (!containerChain || !containerChain->IsA(kCFixedAddrListClassTag)) return;
    auto* chain = static_cast<CFixedAddrList*>(containerChain);
    for (int32_t i = 1; i <= chain->Count(); ++i) {
        TToken token;
        chain->AddressAt(i).GetAddressToken(&token);
        list->AddElement(&token, true);
    }
}

int32_t CMivoSel::ContainerChainCount() const {
    return containerChain && containerChain->IsA(kCFixedAddrListClassTag)
               ? static_cast<CFixedAddrList*>(containerChain)->Count()
               : 0;
}

// ---- sub-rulers ----

TSubRulerCalls SetSubRulerCalls(const TSubRulerCalls& calls) {
    // The former table is returned so that a caller can put it back later.
    const TSubRulerCalls before = sSubRulerCalls;
    sSubRulerCalls = calls;
    return before;
}

const TSubRulerCalls& SubRulerCalls() {
    return sSubRulerCalls;
}

namespace {

CSubRuler* NextSubRuler(CSubRuler* sub) {
    return sSubRulerCalls.next ? sSubRulerCalls.next(sub) : nullptr;
}

} // namespace

CSubRuler* CMivoSel::SubRuler(CObject* ruler) const {
    if (!sSubRulerCalls.ruler) return nullptr;
    for (CSubRuler* sub = firstSubRuler; sub; sub = NextSubRuler(sub))
        if (sSubRulerCalls.ruler(sub) == ruler) return sub;
    return nullptr;
}

// A null ruler removes every sub-ruler up to the limit; otherwise those of the given ruler go. The
// remove hook is expected to unlink the sub-ruler from firstSubRuler.
void CMivoSel::RemoveSubRulers(CObject* ruler) {
    if (!sSubRulerCalls.remove) return;
    // The number of rounds is fixed before anything is removed, so the loop ends even if a removal
    // leaves the chain unchanged. Starting again from the head avoids following the link of a
    // sub-ruler that has just been removed.
    int32_t count = 0;
    for (CSubRuler* sub = firstSubRuler; sub && count < kMaxSubRulers; sub = NextSubRuler(sub))
        ++count;
    // Each removal takes the sub-ruler out of the chain; the walk starts again at its head.
    for (int32_t round = 0; round < count; ++round) {
        CSubRuler* found = nullptr;
        for (CSubRuler* sub = firstSubRuler; sub && !found; sub = NextSubRuler(sub))
            if (!ruler || (sSubRulerCalls.ruler && sSubRulerCalls.ruler(sub) == ruler)) found = sub;
        if (!found) return;
        sSubRulerCalls.remove(found);
    }
}

// Sub-rulers whose zoom is not valid are passed over and keep their size. The walk stops after 64
// entries.
void CMivoSel::UpdateRulers(bool keepSize) {
    if (!sSubRulerCalls.updateSize) return;
    int32_t count = 0;
    for (CSubRuler* sub = firstSubRuler; sub && count < kMaxSubRulers;
         sub = NextSubRuler(sub), ++count)
        if (!sSubRulerCalls.isZoomValid || sSubRulerCalls.isZoomValid(sub))
            sSubRulerCalls.updateSize(sub, keepSize);
}

namespace {

// Whether two selections are of one kind. A milieu names the kind of a selection; a selection
// without one (a text's, a button's) is of its class's kind: a text's ruler strip never goes to
// a button's selection.
bool SameKind(const CSelection* one, const CSelection* other) {
    if (other->Milieu() != one->Milieu()) return false;
    return one->Milieu() != 0 || other->ClassTag() == one->ClassTag();
}

} // namespace

// The base class is told first. Beyond the leftForGood flag, only notices of kind 0 with the
// lowest flag bit set matter here: code 0 refreshes the rulers, and code 2 hands the sub-rulers to
// the selection that takes over, if it is another one of the same kind.
void CMivoSel::Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) {
    CSelection::Notify(code, flags, kind, other);
    // Codes 0 and 2 both rewrite the flag, so a selection that comes back is no longer marked as
    // leaving. BeInTargetObj reads it when the target is taken away, which makes this notice a
    // precondition for the hilite check there.
    if (code == 0 || code == 2) leftForGood = code == 2 && kind == 0 && (flags & 0x01);
    if (kind != 0 || !(flags & 0x01)) return;
    if (code == 0) {
        UpdateRulers(false);
    } else if (code == 2 && CObject::IsA(other, kCMivoSelClassTag) && other != this &&
               SameKind(this, other)) {
        // The selection that takes this one's place shows the same: it keeps the sub-rulers.
        auto* next = static_cast<CMivoSel*>(other);
        // The head moves on before the sub-ruler is handed over, so the loop does not depend on
        // what setSelection does to that sub-ruler's link. Emptying the chain also keeps a later
        // RemoveSubRulers on this selection from removing rulers that now belong to the other.
        while (CSubRuler* sub = firstSubRuler) {
            firstSubRuler = NextSubRuler(sub);
            if (sSubRulerCalls.setSelection) sSubRulerCalls.setSelection(sub, next);
        }
        firstSubRuler = nullptr;
        if (CMivoComponent* component = Component()) component->InvalGenericAddr(this, nullptr);
    }
}

// ---- bringing into view ----

namespace {

// Accepts only the selection's container slot (and chain position), never the component as a
// whole: `data` holds the container number in its high half, the chain position in its low.
bool SelectionSlotOnly(int32_t slot, int16_t pipeIndex, const TPipeElement*, CObject*,
                       uint32_t data) {
    // Container 3 at position 2 arrives as 0x00030002 and unpacks to 3 and 2. The filter then
    // accepts slot 3 with pipeIndex 2, or with pipeIndex 0, where no position is given. A position
    // of 0 in the data accepts the slot at any index.
    const int32_t number = static_cast<int16_t>(data >> 16);
    const int16_t position = static_cast<int16_t>(data & 0xFFFF);
    if (slot == 0) return false;
    return slot == number && (position == 0 || pipeIndex == 0 || pipeIndex == position);
}

int32_t ChooseSelectionPosition(int32_t, CObject*, CObject*, uint32_t data) {
    const int16_t position = static_cast<int16_t>(data & 0xFFFF);
    return position ? position : 1;
}

// The polygon's bounds as the four-point shape the scroll message carries.
void RevealIn(CObject* view, const TPolygon* shape, CObject* sender) {
    // The quad must outlive the Message call, since the message carries a pointer to its polygon.
    TRect bounds;
    shape->Bounds(&bounds);
    const TFourPointShape quad(bounds);
    TValue polygon(kTypeScrollPolygon, reinterpret_cast<uintptr_t>(quad.Polygon()));
    TMessage scroll(kMsgScrollIntoView, sender, 0, 1, kElemScrollPolygon, kEncodeCopy, &polygon);
    view->Message(&scroll);
}

} // namespace

// Scrolls the focus view when it is in a window. Otherwise it acquires a view of the selection's
// place from the component, scrolls that, and makes it the focus view. With neither a focus view
// nor a container number there is no place to look for, so nothing happens.
void CMivoSel::RevealSelection(uint16_t how) {
    CMivoComponent* component = Component();
    if (!focusView && containerNumber == 0) return;
    // The shape is released with free, so CalcRevealShape has to return memory from the C
    // allocator. A null or empty shape ends the method.
    std::unique_ptr<TPolygon, void (*)(void*)> shape(CalcRevealShape(how), &std::free);
    if (!shape || shape->count < 1) return;
    const TViewCalls& calls = ViewCalls();
    if (CObject* view = ViewObjectOf(focusView); view && calls.windowOf && calls.windowOf(view)) {
        RevealIn(view, shape.get(), this);
        return;
    }
    if (!component) return;
    TempRef<CObject> found;
    if (component->ComponentFlags() & kCompUnnamed) {
        TValue place;
        if (GetProperty(kPropSelRevealContainer, &place, nullptr, false) < 0 ||
            !TToken::IsToken(&place))
            return;
        TToken container = *TToken::Verify(&place);
        found.Attach(component->AcquireView(nullptr, nullptr, nullptr, nullptr, 0, false,
                                            &container, nullptr));
    } else {
        // Packs the container number into the high half and the position into the low half, as
        // SelectionSlotOnly unpacks them. The casts through uint16_t keep a negative position from
        // spilling its sign bits into the container number.
        const uint32_t data =
            (static_cast<uint32_t>(static_cast<uint16_t>(containerNumber)) << 16) |
            static_cast<uint16_t>(chainPosition);
        found.Attach(component->AcquireView(&SelectionSlotOnly,
                                            chainPosition ? &ChooseSelectionPosition : nullptr,
                                            nullptr, nullptr, data, false, nullptr, nullptr));
    }
    if (!found) return;
    RevealIn(found.Get(), shape.get(), this);
    // The found view becomes the focus view, so the next reveal can take the direct path above.
    // SetFocusView takes its own reference, which lets the temporary one end with this method.
    if (calls.asView)
        if (CView* view = calls.asView(found.Get())) SetFocusView(view);
}

// Goes from the view to its window, then to the window's target and its top selection. A missing
// hook or object on the way, or a top selection of another class, ends it without effect.
void CMivoSel::RevealWndSelection(CObject* view) {
    const TViewCalls& calls = ViewCalls();
    CObject* window = view && calls.windowOf ? calls.windowOf(view) : nullptr;
    CContextTarget* target = window && calls.windowTarget ? calls.windowTarget(window) : nullptr;
    CSelection* first = target ? target->TopSelection() : nullptr;
    if (CObject::IsA(first, kCMivoSelClassTag)) static_cast<CMivoSel*>(first)->RevealSelection(0);
}

// A query only asks whether the command is possible: it gets the same 0 as the real command, but
// nothing is scrolled.
int32_t CMivoSel::ShowSelection(TMessage* message) {
    if (!(message && message->IsQuery())) RevealSelection(0);
    return 0;
}

int32_t CMivoSel::OpenFormulaPalette(TMessage* message) {
    if (!(message && message->IsQuery()) && gApplication)
        gApplication->OpenModelessWindow(kFormulaPaletteWindow, nullptr);
    return 0;
}

// ---- sections ----

int32_t CMivoSel::SectionNumbers(std::vector<int32_t>* numbers) {
    // The property may hold a single number or a list, and both end up in the vector. Numbers are
    // appended, so the caller passes an empty vector. Empty list entries are skipped, and an empty
    // property returns its status with nothing added, which is why callers test both the status
    // and the vector.
    TValue sections;
    const int32_t status = GetProperty(kPropSelSections, &sections, nullptr, false);
    if (status < 0 || sections.IsEmpty()) return status;
    if (sections.Kind() == kKindList) {
        const auto* list =
            static_cast<const TValueList*>(static_cast<const TSimpleValue*>(&sections));
        for (int32_t n = 1; n <= list->ElementCount(); ++n) {
            TempRef<TValue> number(list->NthElement(n));
            if (number && !number->IsEmpty()) numbers->push_back(number->GetInt32());
        }
    } else {
        numbers->push_back(sections.GetInt32());
    }
    return status;
}

namespace {

// Only the status is of use: it becomes the answer to a query on the update and cancel commands.
int32_t SectionsPossible(CMivoSel* selection) {
    TValue possible;
    return selection->GetProperty(kPropSelSectionsPossible, &possible, nullptr, false);
}

CSectionList* SectionsOf(CMivoComponent* component) {
    CMivoDocument* document = component ? component->MivoDocument() : nullptr;
    return document ? document->SectionList() : nullptr;
}

} // namespace

// The numbers are collected before the first update, so the loop does not read the property again
// while sections change. Having no section list is not an error; the status of the property is
// returned.
int32_t CMivoSel::UpdateSectionData(TMessage* message, bool force) {
    if (message && message->IsQuery()) return SectionsPossible(this);
    std::vector<int32_t> numbers;
    const int32_t status = SectionNumbers(&numbers);
    if (status < 0 || numbers.empty()) return status;
    if (CSectionList* sections = SectionsOf(Component()))
        for (int32_t number : numbers)
            sections->UpdateSection(number, force, true);
    return status;
}

int32_t CMivoSel::CancelSection(TMessage* message) {
    if (message && message->IsQuery()) return SectionsPossible(this);
    std::vector<int32_t> numbers;
    const int32_t status = SectionNumbers(&numbers);
    if (status < 0 || numbers.empty()) return status;
    CSectionList* sections = SectionsOf(Component());
    if (!sections) return status;
    // The user is told before the first section is cancelled. The message carries the number of
    // collected entries, so three sections give 3. Without an application object this step is left
    // out and the sections are still cancelled.
    if (gApplication) {
        TRecord record;
        TValue count(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(numbers.size())));
        record.SetElement(kElemDirectObject, &count, true);
        gApplication->CautionUser(kCautionListComponents, kCautionCancelSections, nullptr, &record,
                                  this, nullptr);
    }
    for (int32_t number : numbers)
        sections->CancelSection(number, false);
    return status;
}
