// The messages a button answers and its views: making and recycling views, measuring for the
// layout, installing, selecting, copying data onto it, deleting it, pressing it, and following
// changes of character styles.
#include "extensions/Button/contents/button_contents.h"

#include "calc/calculator/calc_interface.h"
#include "components/kernel/containers.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Button/selection/button_selection.h"
#include "extensions/Button/view/button_view.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/actors/context_target.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "ui/component_views/mivo_view.h"
#include "ui/component_views/select_in_window.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view_list.h"
#include "ui/views/windows/window.h"

namespace {

// The messages and their elements.
constexpr uint32_t kMsgBtCreateView = 0x1451864;
constexpr uint32_t kMsgBtDesiredSize = 0x65050;
constexpr uint32_t kMsgBtInstallInContainer = 0x1451814;
constexpr uint32_t kMsgBtSelect = 0x7D134;
constexpr uint32_t kMsgBtSetDataFromToken = 0x7D1A4;
constexpr uint32_t kMsgBtDelete = 0x7D060;
constexpr uint32_t kMsgBtStyleChange = 0x1451054;
constexpr uint32_t kMsgBtTextStyleInUse = 0x14548B4;
// Unlike the messages above, this one is sent, not answered: RebuildViews sends it to the
// container of a view whose layout has changed.
constexpr uint32_t kMsgBtLayoutChanged = 0x65014;
constexpr uint32_t kElemBtViewExtent = 0x1451867;
constexpr uint32_t kElemBtViewWindow = 0x1451B57;
constexpr uint32_t kElemBtViewResult = 0x1451887;
constexpr uint32_t kTypeBtViewResult = 0x65062;
constexpr uint32_t kTypeBtViewExtent = 0x74050;
constexpr uint32_t kTypeBtWindow = 0x66052;
constexpr uint32_t kElemBtLayout = 0x65137;
constexpr uint32_t kElemBtInstallContainer = 0x1451817;
constexpr uint32_t kElemBtSetDataClass = 0x7D167;
constexpr uint32_t kElemBtSetDataKind = 0x7D1E7;
constexpr uint32_t kElemBtDeleteKind = 0x7D1D7;
constexpr uint32_t kElemBtStylesInUse = 0x1454897;
// The view kind of views shown in containers.
constexpr uint32_t kBtViewKindContainer = 0x14519F7;
// A view made without extent: 200 x 200 points.
constexpr Fixed kBtDefaultViewSide = 200 * kFixedOne;
// The container's property that an aggregated button takes over.
constexpr uint32_t kPropBtContainerTakenOver = 0x147411A;

// The status passes through uint32_t so that a negative code is not sign-extended where uintptr_t
// has 64 bits: 0x8007D048 stays 0x8007D048 and does not become 0xFFFFFFFF8007D048.
uintptr_t Answer(int32_t status) {
    return static_cast<uintptr_t>(static_cast<uint32_t>(status));
}

CButtonContents* Self(CObject* self) {
    return static_cast<CButtonContents*>(self);
}

// The returned token is the object that `hold` keeps, so the caller must let `hold` live as long
// as it uses the pointer. Null stands both for a missing element and for one that is no token.
const TToken* TokenElement(TMessage* message, uint32_t key, TempRef<TValue>* hold) {
    *hold = TempRef<TValue>(message->LookupElement(key));
    return (*hold && TToken::IsToken(hold->Get())) ? static_cast<const TToken*>(hold->Get())
                                                   : nullptr;
}

// The result element carries the address of the caller's pointer, into which the view is written.
// It is tested before anything is made, because CreateView hands out a reference that would
// otherwise have no owner. Address, extent and window are optional: one that is missing or of
// another type counts as not given, and CreateView falls back to its defaults.
uintptr_t CreateViewHandler(CObject* self, TMessage* message) {
    TempRef<TValue> address(message->LookupElement(kElemDirectObject));
    TempRef<TValue> extent(message->LookupElement(kElemBtViewExtent));
    TempRef<TValue> window(message->LookupElement(kElemBtViewWindow));
    TempRef<TValue> out(message->LookupElement(kElemBtViewResult));
    if (!out || out->typeId != kTypeBtViewResult || !out->payload)
        return Answer(kStatusBadParameter);
    const TAddress* slot = address && address->typeId == kTypeAddressPointer
                               ? TAddress::TargetOf(address.Get())
                               : nullptr;
    const TPoint* size = extent && extent->typeId == kTypeBtViewExtent
                             ? reinterpret_cast<const TPoint*>(extent->payload)
                             : nullptr;
    CObject* windowObject = window && window->typeId == kTypeBtWindow
                                ? reinterpret_cast<CObject*>(window->payload)
                                : nullptr;
    // The payload is only an untyped object pointer, so its class is tested before the cast; an
    // object that is no window is treated like no window at all.
    CWindow* shownIn = CObject::IsA(windowObject, kCWindowClassTag)
                           ? static_cast<CWindow*>(windowObject)
                           : nullptr;
    *reinterpret_cast<CObject**>(out->payload) = Self(self)->CreateView(slot, size, shownIn);
    return 0;
}

uintptr_t DesiredSizeHandler(CObject* self, TMessage* message) {
    // Only a question is answered.
    if (!message->IsQuery()) return 0;
    TempRef<TValue> layout(message->LookupElement(kElemBtLayout));
    if (!layout || !layout->payload) return Answer(kStatusBadParameter);
    Self(self)->DesiredSize(reinterpret_cast<TLayoutPB*>(layout->payload));
    return 0;
}

// Only a missing or unsuitable token is an error here. The slot that InstallInContainer answers is
// not passed on to the sender.
uintptr_t InstallHandler(CObject* self, TMessage* message) {
    TempRef<TValue> hold;
    const TToken* container = TokenElement(message, kElemBtInstallContainer, &hold);
    if (!container) return Answer(kStatusBadParameter);
    Self(self)->InstallInContainer(container);
    return 0;
}

uintptr_t SelectHandler(CObject* self, TMessage* message) {
    TempRef<TValue> token(message->LookupElement(kElemDirectObject));
    return Answer(Self(self)->Select(message, token.Get()));
}

// Missing elements are passed on as 0 or null, which leaves it to SetDataFromToken to accept or
// refuse the request.
uintptr_t SetDataHandler(CObject* self, TMessage* message) {
    TempRef<TValue> classTag(message->LookupElement(kElemBtSetDataClass));
    TempRef<TValue> token(message->LookupElement(kElemDirectObject));
    TempRef<TValue> kind(message->LookupElement(kElemBtSetDataKind));
    return Answer(Self(self)->SetDataFromToken(
        message, classTag ? static_cast<uint32_t>(classTag->payload) : 0u, token.Get(),
        kind ? static_cast<int16_t>(kind->payload) : int16_t(0)));
}

uintptr_t DeleteHandler(CObject* self, TMessage* message) {
    TempRef<TValue> token(message->LookupElement(kElemDirectObject));
    // The menus ask before they offer Clear: only a delete that names the button does anything.
    if (message->IsQuery())
        return Answer(Self(self)->NamesButton(token.Get()) ? 0 : kStatusBtNotAvailable);
    TempRef<TValue> kind(message->LookupElement(kElemBtDeleteKind));
    return Answer(
        Self(self)->Delete(token.Get(), kind ? static_cast<int16_t>(kind->payload) : int16_t(0)));
}

uintptr_t ExecuteHandler(CObject* self, TMessage*) {
    return Answer(Self(self)->Execute());
}

// A message without the class element gives class 0, which is not the character style class, so
// StyleChangeNoti rebuilds nothing.
uintptr_t StyleChangeHandler(CObject* self, TMessage* message) {
    TempRef<TValue> styleClass(message->LookupElement(kElemDirectObject));
    return Answer(
        Self(self)->StyleChangeNoti(styleClass ? static_cast<uint32_t>(styleClass->payload) : 0u));
}

uintptr_t TextStyleInUseHandler(CObject* self, TMessage* message) {
    TempRef<TValue> list(message->LookupElement(kElemBtStylesInUse));
    // The payload is read as a raw pointer to records, hence the test of the type first. A list of
    // another type is left unmarked and the answer is still 0.
    if (list && list->typeId == kTypeFontUsesPtr && list->payload)
        Self(self)->TextStyleInUse(reinterpret_cast<TFontUseRecord*>(list->payload));
    return 0;
}

// The filter that GetViewsIterator gives its iterator. The kind asked for has already been checked
// there, so each view passes.
bool ViewOfButtonKind(CObject*, uint32_t) {
    return true;
}

// SelectInFirstWindow calls this to make the selection. The downcast holds because Select passes
// the button itself as the component.
CMivoSel* MakeButtonSelection(CMivoComponent* button, CContextTarget* target,
                              int16_t containerNumber, CView* view) {
    return new CButtonSelection(static_cast<CButtonContents*>(button), target, containerNumber,
                                view);
}

} // namespace

void CButtonContents::RegisterMessageHandlers() {
    RegisterMessageMethod(&sClass, kMsgBtCreateView, &CreateViewHandler);
    RegisterMessageMethod(&sClass, kMsgBtDesiredSize, &DesiredSizeHandler);
    // The same handler serves the plain message and its query form, which is why it tests IsQuery
    // itself: the plain form gets 0 and leaves the layout record untouched.
    RegisterMessageMethod(&sClass, kMsgBtDesiredSize | kMsgQueryBit, &DesiredSizeHandler);
    RegisterMessageMethod(&sClass, kMsgBtInstallInContainer, &InstallHandler);
    RegisterMessageMethod(&sClass, kMsgBtSelect, &SelectHandler);
    RegisterMessageMethod(&sClass, kMsgBtSetDataFromToken, &SetDataHandler);
    RegisterMessageMethod(&sClass, kMsgBtDelete, &DeleteHandler);
    RegisterMessageMethod(&sClass, kMsgBtExecute, &ExecuteHandler);
    RegisterMessageMethod(&sClass, kMsgBtStyleChange, &StyleChangeHandler);
    RegisterMessageMethod(&sClass, kMsgBtTextStyleInUse, &TextStyleInUseHandler);
}

IVLUnknown* CButtonContents::AcquireInterface(const TGUID& iid) {
    if (iid == RAVudoro::IID_IReferenceTrackerFactory)
        return MakeButtonReferenceTrackerFactory(this);
    return CMivoComponent::AcquireInterface(iid);
}

// ---- views ----

CView* CButtonContents::CreateView(const TAddress* address, const TPoint* extent, CWindow* window) {
    const TRect frame(0, 0, extent ? extent->x : kBtDefaultViewSide,
                      extent ? extent->y : kBtDefaultViewSide);
    // Number 0 means that the view belongs to no container; RebuildViews relies on this and sends
    // such a view's container nothing.
    const int32_t number = address ? CContainers::ResolveAddr(Containers(), address) : 0;
    CMivoView* reused = nullptr;
    if (window) reused = RecycleSelectionView(window, kCButtonSelectionClassTag, this, number, 0);
    // The button's own views are searched only when the window's selection gave none, or when no
    // window was named.
    if (!reused) reused = ViewsRecycleView(views, viewsIsList, number, 0);
    if (reused) {
        // A recycled view still has the frame of its last use, so it takes the new one here; a new
        // view gets its frame through the constructor in StdView.
        reused->Resize(frame.left, frame.top, frame.right, frame.bottom, CView::kMoveNoRedraw);
        return reused;
    }
    return StdView(frame, static_cast<int16_t>(number));
}

// The reference from `new` goes to the caller, while the button's list keeps a bare pointer. A
// view must therefore call RemoveView before it is gone, or the list would point at a destroyed
// object.
CButtonView* CButtonContents::StdView(const TRect& frame, int16_t containerNumber) {
    CMivoDocument* document = ButtonDocument();
    CObject* home = document ? static_cast<CObject*>(document->RuntimeOnlyHome()) : nullptr;
    // Kinds other than radio groups pass layouter 0, whatever layouterId holds. RebuildViews
    // applies the same rule, so new and existing views agree.
    auto* view = new CButtonView(home, this, containerNumber, frame,
                                 kind == kBtKindRadio ? layouterId : int16_t(0));
    // Not counted by the button: each view leaves as it goes.
    ViewsAddView(&views, &viewsIsList, view, false);
    return view;
}

void CButtonContents::RemoveView(CView* view) {
    // The last argument must match the one StdView passes to ViewsAddView: the list took no
    // reference, so none is given back here.
    if (view) ViewsRemoveView(&views, &viewsIsList, view, false);
}

int32_t CButtonContents::ViewCount() const {
    if (!views) return 0;
    int32_t count = 0;
    // `views` is either a single view or a list, and `viewsIsList` tells which. The two must be
    // passed together, since the pointer alone does not show how to walk it.
    TViewsIterator each(views, viewsIsList);
    CObject* view = nullptr;
    while (each.PlusPlus(&view))
        ++count;
    return count;
}

TIterator* CButtonContents::GetViewsIterator(const TValue*, uint32_t viewKind) {
    if (!views || (viewKind != 0 && viewKind != kBtViewKindContainer)) return nullptr;
    return new TViewsIterator(views, viewsIsList, &ViewOfButtonKind, 0);
}

// The order within the loop matters: the layouter is set before the items are measured, so that
// they are measured for the new arrangement, and the redraw is requested after the container has
// heard of the change.
void CButtonContents::RebuildViews(bool layout) {
    if (!views) return;
    TViewsIterator each(views, viewsIsList);
    CObject* element = nullptr;
    while (each.PlusPlus(&element)) {
        if (!CObject::IsA(element, kCButtonViewClassTag)) continue;
        auto* view = static_cast<CButtonView*>(element);
        // Only a radio group arranges its items.
        view->SetLayouterId(kind == kBtKindRadio ? layouterId : int16_t(0));
        view->RecalcButtons();
        // The message goes out once per view, not once per container: views numbered 0, 2 and 2
        // give two messages to container 2 and none for the first view.
        if (layout && Containers() && view->ContainerNumber() > 0) {
            TMessage changed(kMsgBtLayoutChanged, this);
            TValue empty;
            changed.AddElement(kElemDirectObject, &empty, true);
            Containers()->SendMsgToContainer(view->ContainerNumber(), &changed);
        }
        view->Invalidate(nullptr, nullptr, 0);
    }
}

int32_t CButtonContents::StyleChangeNoti(uint32_t styleClass) {
    // Titles are measured in the character style, so a change can alter the button's size as well
    // as its look; `layout` is true so that the containers hear of it. The message names only the
    // class, not the style, so a change to a style this button does not use rebuilds its views
    // too.
    if (styleClass == kCCharStyleClassTag) RebuildViews(true);
    return 0;
}

// The record with style 0 ends the list. With textStyle 5 and the styles 3, 5, 0, the second
// record is marked. A button whose textStyle is 0 marks nothing, because the loop stops before
// comparing that record.
void CButtonContents::TextStyleInUse(TFontUseRecord* list) const {
    for (TFontUseRecord* entry = list; entry && entry->style != 0; ++entry)
        if (entry->style == textStyle) entry->inUse = 1;
}

int32_t CButtonContents::InstallInContainer(const TToken* container) {
    CContainers* list = MakeContainers(0);
    const int32_t slot = list->InstallInContainer(container, 0, nullptr, 0);
    // The installation itself is done by now; what follows concerns only aggregated buttons and
    // needs the object that holds the container.
    if (!(ComponentFlags() & kCompBtAggregated) || !container || !container->Object()) return slot;
    CObject* host = container->Object();
    TValue taken;
    // A negative status means that the host did not supply the property; the button then keeps its
    // own setting but is still made to fill the container.
    if (host->GetProperty(kPropBtContainerTakenOver, &taken, container->PartCode(), false) >= 0)
        SetProperty(kPropBtContainerTakenOver, &taken, nullptr);
    const TValue fill(kTypeBoolean, 1);
    host->SetProperty(kPropBtFillContainer, &fill, container->PartCode());
    return slot;
}

// A token that does not name the button is no error: nothing happens and the answer is 0. No
// member is used after DeleteComp, and code added here should keep to that, since the button may
// be gone.
int32_t CButtonContents::Delete(const TValue* token, int16_t kind) {
    if (NamesButton(token)) DeleteComp(nullptr, kind);
    return 0;
}

// A nonzero part code means that only a part of the button is named, which does not count. Delete
// and the query in DeleteHandler share this test, so the answer to the query matches what a delete
// would do.
bool CButtonContents::NamesButton(const TValue* token) const {
    const TToken* named =
        token && TToken::IsToken(token) ? static_cast<const TToken*>(token) : nullptr;
    return named && !named->PartCode() && **named == this;
}

void CButtonContents::ShowHide(bool show) {
    CMivoComponent::ShowHide(show);
    auto* service = static_cast<CCalculator*>(CMivoService::LookupService(kServiceCalculator));
    if (!service || !service->IsA(kCCalculatorClassTag)) return;
    if (show)
        service->ValidateRefs(this);
    else
        service->InvalidateRefs(this);
}

// Unlike Delete, this refuses a token that does not name the whole button. Once the token fits,
// the answer is 0 whether or not a window shows a view to select.
int32_t CButtonContents::Select(TMessage*, const TValue* token) {
    const TToken* named =
        token && TToken::IsToken(token) ? static_cast<const TToken*>(token) : nullptr;
    if (!named || named->PartCode() || **named != this) return kStatusBtPartCode;
    // The first view of the button that a window shows gets the selection.
    SelectInFirstWindow(views, viewsIsList, kCButtonViewClassTag, kCButtonSelectionClassTag, this,
                        &MakeButtonSelection);
    return 0;
}

bool CButtonContents::ChangesAreRecorded() {
    return gApplication && gApplication->MsgDispatcher();
}

// The two paths report failure differently. Set at once, a negative status is thrown: 0x8003B028
// throws, while 0x3C028 is positive and passes. When the change is posted, no status is handed
// back here.
void CButtonContents::PostRecordedChange(uint32_t tag, const TValue& value) {
    if (!ChangesAreRecorded()) {
        const int32_t status = SetProperty(tag, &value, nullptr);
        if (status < 0) ThrowError(status);
        return;
    }
    // The token names one property of this button, so the general set-data message reaches that
    // property and not the button as a whole.
    TToken property(this, tag, nullptr);
    TempRef<TMessage> message(new TMessage(kMsgSetData, nullptr));
    message->SetElement(kElemTarget, &property, false);
    TValue data = value;
    message->SetElement(kElemData, &data, false);
    // gApplication is used without a test because ChangesAreRecorded has already established that
    // both it and its dispatcher exist.
    gApplication->MsgDispatcher()->PostMessage(message.Get(), this, nullptr, kPostRecord);
}
