/*
 * Registers a placeholder component class, keeps the class name recorded for it and tracks the
 * views that show it. The name arrives through FlattenExtra, goes out again in that method's
 * fallback phase and fills the second slot of the description text. A create-view message runs
 * from CreateViewHandler to CreateViewMsg, which calls the maker in sViewMaker and enters the
 * result in the view list. All placeholders share that one maker, and it starts as null, so
 * SetViewMaker has to run before a view can be made.
 */
#include "components/component_list/dummy_comp.h"

#include "components/component_list/component_list.h"
#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "core/kernel/object_snapshot_iterator.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/iterator.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"

TClass CDummyComp::sClass(kCDummyCompClassTag, kCMivoComponentClassTag, 0,
                          &CDummyComp::RegisterClass);

namespace {

CDummyComp::TViewMaker sViewMaker = nullptr;

CObject* MakePlaceholder(uintptr_t owner, uintptr_t index) {
    return new CDummyComp(reinterpret_cast<CObject*>(owner), static_cast<int32_t>(index));
}

CObject* StoredPlaceholder(const RItem& item, TClassInstanceSize size) {
    return new CDummyComp(item, size);
}

uintptr_t CreateViewHandler(CObject* self, TMessage* message) {
    TCreateViewRequest r;
    // A message that cannot be read into r is answered before any view is made. The cast through
    // uint32_t keeps a negative status from being sign-extended into the upper half of a 64-bit
    // answer.
    if (!ReadCreateViewRequest(message, &r))
        return static_cast<uintptr_t>(static_cast<uint32_t>(kStatusBadParameter));
    const int32_t status = static_cast<CDummyComp*>(self)->CreateViewMsg(
        r.container, r.chainPosition, r.kind, r.extent, r.out);
    return static_cast<uintptr_t>(static_cast<uint32_t>(status));
}

} // namespace

void CDummyComp::RegisterClass() {
    const int32_t maker = RegisterMaker(kCDummyCompClassTag, &MakePlaceholder);
    gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamComponentEntry, kTypeComponentEntry, 0, 4, 0);
    gClassList->RegisterClass(&sClass, 0, sizeof(CDummyComp), &StoredPlaceholder);
    CObject::RegisterMessageMethod(&sClass, kMsgCreateView, &CreateViewHandler);
}

CDummyComp::CDummyComp(const CObject* owner, int32_t index)
    : CMivoComponent(owner, owner ? owner->Document() : nullptr,
                     kCompOpenable | kCompAutoDeleteOffered, index) {}

CDummyComp::CDummyComp(const RItem& item, TClassInstanceSize size) : CMivoComponent(item, size) {}

CDummyComp::~CDummyComp() {
    if (className) className->Release();
}

CObject* CDummyComp::Clone(TClonePB*) {
    ThrowError(kStatusPlaceholderNoCopy);
    return nullptr;
}

void CDummyComp::FlattenExtra(int16_t phase, void* parameterBlock) {
    CMivoComponent::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenReplaced) {
        auto* replaced = static_cast<TReplacedClass*>(parameterBlock);
        // A block for another object, or one without a name, leaves the recorded name as it was.
        if (!replaced || replaced->object != this || !replaced->className) return;
        // The new string is counted before the old one is released, so recording the same string
        // twice cannot free it in between.
        replaced->className->AddRef();
        if (className) className->Release();
        className = replaced->className;
    } else if (phase == kFlattenAskFallback) {
        // Written again, the entry keeps naming the kind that the placeholder stands for.
        auto* request = static_cast<TFallbackRequest*>(parameterBlock);
        if (!request || !className) return;
        if (request->className) request->className->Release();
        // The request receives a new string with a reference of its own, so releasing it later
        // does not touch className.
        request->className = new CStr(*className);
    }
}

TIterator* CDummyComp::GetViewsIterator(const TValue* filter, uint32_t viewKind) {
    if (views.empty()) return nullptr;
    // A non-empty filter selects all views, whatever viewKind says. With one own-window view and
    // two others, kind 0 gives three elements, kViewKindOwnWindow gives one, and an unknown kind
    // gives an empty iterator rather than null.
    const bool all = (filter && !filter->IsEmpty()) || viewKind == 0;
    std::vector<CObject*> chosen;
    for (const TView& v : views) {
        const bool take = all || (viewKind == kViewKindOwnWindow && v.ownWindow) ||
                          (viewKind == kViewKindContainer && !v.ownWindow);
        if (take) chosen.push_back(v.view);
    }
    return new TObjectSnapshotIterator(std::move(chosen));
}

CStr* CDummyComp::DescriptionText() {
    TempRef<CStr> text(new CStr); // a failure on the way leaves nothing behind
    ResGetString(kTextPlaceholderDescription, kCautionListComponents, nullptr, text.Get());
    CStr name;
    GetComponentName(&name);
    const CStr empty;
    text->ReplaceParam(&name, 0);
    text->ReplaceParam(className ? className : &empty, 1);
    return text.Forget();
}

int32_t CDummyComp::CreateViewMsg(const TAddress* address, int16_t chainPosition, uint32_t kind,
                                  const TPoint* extent, CObject** out) {
    if (!out) return kStatusBadParameter;
    const TRect frame(0, 0, extent ? extent->x : kPlaceholderViewSide,
                      extent ? extent->y : kPlaceholderViewSide);
    const int32_t slot = address ? CContainers::ResolveAddr(Containers(), address) : 0;
    CMivoDocument* document = MivoDocument();
    CObject* home = document ? static_cast<CObject*>(document->RuntimeOnlyHome()) : nullptr;
    // Both failure answers below leave *out untouched, so a caller must test the status before
    // using it.
    if (!sViewMaker) return kStatusMissing;
    const bool own = kind == kViewKindOwnWindow;
    CObject* view = sViewMaker(home, this, static_cast<int16_t>(slot), chainPosition, frame, own);
    if (!view) return kStatusMissing;
    // If the view entered itself while it was being made, AddView finds it there and adds nothing;
    // the ownWindow value given first then stands.
    AddView(view, own);
    *out = view;
    return 0;
}

void CDummyComp::AddView(CObject* view, bool ownWindow) {
    if (!view) return;
    for (const TView& v : views)
        if (v.view == view) return;
    views.push_back({view, ownWindow});
}

void CDummyComp::RemoveView(CObject* view) {
    for (auto it = views.begin(); it != views.end(); ++it)
        if (it->view == view) {
            // Erasing invalidates the iterator, so the search has to end here. AddView keeps
            // duplicates out, so no second entry can remain.
            views.erase(it);
            return;
        }
}

// Handing the answer back in later restores the earlier maker. Passing null turns view making off,
// and CreateViewMsg then answers kStatusMissing.
CDummyComp::TViewMaker CDummyComp::SetViewMaker(TViewMaker maker) {
    const TViewMaker before = sViewMaker;
    sViewMaker = maker;
    return before;
}
