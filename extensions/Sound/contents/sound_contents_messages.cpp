// The messages a sound answers: play, stop, pause and record (moved onto the main thread),
// prepare, data from a transfer or another sound, clear, show, its views and their size, and
// its installation in a container.
#include "extensions/Sound/contents/sound_contents.h"

#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "extensions/Sound/selection/sound_selection.h"
#include "extensions/Sound/view/sound_view.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "ui/component_views/mivo_view.h"
#include "ui/component_views/select_in_window.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view_list.h"
#include "ui/views/windows/window.h"

#include <algorithm>

namespace {

constexpr uint32_t kMsgSndCreateView = 0x1451864;
constexpr uint32_t kMsgSndDesiredSize = 0x65050;
constexpr uint32_t kMsgSndInstall = 0x1451814;
constexpr uint32_t kMsgSndShow = 0x7D134;
constexpr uint32_t kMsgSndCopyFrom = 0x7D1A4;
constexpr uint32_t kMsgSndFromTransfer = 0x7D1B4;
constexpr uint32_t kMsgSndDelete = 0x7D060;
constexpr uint32_t kElemSndViewWindow = 0x1451B57;
constexpr uint32_t kTypeSndWindow = 0x66052;
constexpr uint32_t kElemSndLayout = 0x65137;
constexpr uint32_t kElemSndInstallContainer = 0x1451817;
constexpr uint32_t kElemSndDataType = 0x7D167;
constexpr uint32_t kElemSndSource = 0x7D267;
constexpr uint32_t kElemSndTransfer = 0x7D257;
constexpr uint32_t kElemSndDeleteKind = 0x7D1D7;
// A view made without extent: 200 x 200 points.
constexpr Fixed kSndDefaultViewSide = 200 * kFixedOne;
// The sizing modes of a layout request: take the icon within the limits, take the icon.
constexpr uint8_t kSizeWithinLimits = 0;
constexpr uint8_t kSizeExactly = 2;

uintptr_t Answer(int32_t status) {
    return static_cast<uintptr_t>(static_cast<uint32_t>(status));
}

CSoundContents* Self(CObject* self) {
    return static_cast<CSoundContents*>(self);
}

bool BoolElement(TMessage* message, uint32_t key) {
    TempRef<TValue> value(message->LookupElement(key));
    return value && value->GetBoolean();
}

// The device's messages run on the main thread: from another thread the caller waits there.
bool ElsewhereThanMain(CObject* self, TMessage* message, int32_t* status) {
    CThread* main = gLoom ? gLoom->MainThread() : nullptr;
    if (!main || main->IsCurrentThread()) return false;
    *status = gLoom->SendMainThreadMessage(message, self);
    return true;
}

// The menus ask whether play, stop or pause can act: the question changes nothing.
uintptr_t DeviceQuery(CObject* self, TMessage* message) {
    return Self(self)->DeviceCommandApplies(message->MessageTag()) ? 0
                                                                   : Answer(kStatusSndNotAvailable);
}

uintptr_t PlayHandler(CObject* self, TMessage* message) {
    if (message->IsQuery()) return DeviceQuery(self, message);
    int32_t status = 0;
    if (ElsewhereThanMain(self, message, &status)) return Answer(status);
    if (!Self(self)->IsOpen())
        Self(self)->PlayStop(BoolElement(message, kElemSndFirst),
                             BoolElement(message, kElemSndSecond));
    return 0;
}

uintptr_t StopHandler(CObject* self, TMessage* message) {
    if (message->IsQuery()) return DeviceQuery(self, message);
    int32_t status = 0;
    if (ElsewhereThanMain(self, message, &status)) return Answer(status);
    if (Self(self)->IsOpen())
        Self(self)->PlayStop(BoolElement(message, kElemSndFirst),
                             BoolElement(message, kElemSndSecond));
    return 0;
}

uintptr_t PauseHandler(CObject* self, TMessage* message) {
    if (message->IsQuery()) return DeviceQuery(self, message);
    int32_t status = 0;
    if (ElsewhereThanMain(self, message, &status)) return Answer(status);
    Self(self)->PauseResume();
    return 0;
}

uintptr_t RecordHandler(CObject* self, TMessage* message) {
    if (message->IsQuery()) return 0;
    // The recording runs its progress on the main thread; the caller does not wait for it.
    if (!Self(self)->IsRecording()) Self(self)->PostRecord();
    return 0;
}

uintptr_t PrepareHandler(CObject* self, TMessage* message) {
    int32_t status = 0;
    if (ElsewhereThanMain(self, message, &status)) return Answer(status);
    Self(self)->Prepare();
    return 0;
}

uintptr_t FromTransferHandler(CObject* self, TMessage* message) {
    TempRef<TValue> token(message->LookupElement(kElemDirectObject));
    TempRef<TValue> type(message->LookupElement(kElemSndDataType));
    TempRef<TValue> transfer(message->LookupElement(kElemSndTransfer));
    CObject* object = transfer ? transfer->ObjectPayload() : nullptr;
    auto* channel =
        CObject::IsA(object, CTransfer::sClass.tag) ? static_cast<CTransfer*>(object) : nullptr;
    return Answer(
        Self(self)->SetDataFromTransfer(token.Get(), type ? type->GetTag() : 0u, channel));
}

uintptr_t CopyFromHandler(CObject* self, TMessage* message) {
    TempRef<TValue> token(message->LookupElement(kElemDirectObject));
    TempRef<TValue> source(message->LookupElement(kElemSndSource));
    return Answer(Self(self)->CopySoundOf(token.Get(), source.Get()));
}

uintptr_t DeleteHandler(CObject* self, TMessage* message) {
    TempRef<TValue> token(message->LookupElement(kElemDirectObject));
    TempRef<TValue> kind(message->LookupElement(kElemSndDeleteKind));
    return Answer(Self(self)->Clear(message, token.Get(),
                                    kind ? static_cast<int16_t>(kind->payload) : int16_t(0)));
}

uintptr_t ShowHandler(CObject* self, TMessage* message) {
    TempRef<TValue> token(message->LookupElement(kElemDirectObject));
    return Answer(Self(self)->Show(token.Get()));
}

uintptr_t CreateViewHandler(CObject* self, TMessage* message) {
    TCreateViewRequest request;
    if (!ReadCreateViewRequest(message, &request)) return Answer(kStatusBadParameter);
    // A window given takes back a view of its selection of the sound.
    TempRef<TValue> window(message->LookupElement(kElemSndViewWindow));
    CObject* windowObject = window && window->typeId == kTypeSndWindow
                                ? reinterpret_cast<CObject*>(window->payload)
                                : nullptr;
    CWindow* shownIn = CObject::IsA(windowObject, kCWindowClassTag)
                           ? static_cast<CWindow*>(windowObject)
                           : nullptr;
    *request.out = Self(self)->CreateView(request.container, request.extent, shownIn);
    return 0;
}

uintptr_t DesiredSizeHandler(CObject* self, TMessage* message) {
    if (!message->IsQuery()) return 0;
    TempRef<TValue> layout(message->LookupElement(kElemSndLayout));
    if (!layout || !layout->payload) return Answer(kStatusBadParameter);
    Self(self)->DesiredSize(reinterpret_cast<TLayoutPB*>(layout->payload));
    return 0;
}

uintptr_t InstallHandler(CObject* self, TMessage* message) {
    TempRef<TValue> container(message->LookupElement(kElemSndInstallContainer));
    const TToken* token = container && TToken::IsToken(container.Get())
                              ? static_cast<const TToken*>(container.Get())
                              : nullptr;
    if (!token) return Answer(kStatusBadParameter);
    Self(self)->InstallInContainer(token);
    return 0;
}

CMivoSel* MakeSoundSelection(CMivoComponent* sound, CContextTarget* target, int16_t containerNumber,
                             CView* view) {
    return new CSoundSelection(static_cast<CSoundContents*>(sound), target, containerNumber, view);
}

Fixed ByMode(uint8_t mode, Fixed asked, Fixed icon, Fixed least, Fixed most) {
    if (mode == kSizeExactly) return icon;
    if (mode != kSizeWithinLimits) return asked;
    Fixed size = icon;
    if (least > 0) size = std::max(size, least);
    if (most > 0) size = std::min(size, most);
    return size;
}

} // namespace

void CSoundContents::RegisterMessageHandlers() {
    // Handlers entered under a number whose low four bits are 0 answer the sent form (4) too.
    const uint32_t device[] = {kMsgSndPlay, kMsgSndStop, kMsgSndPause, kMsgSndRecord};
    uintptr_t (*handlers[])(CObject*, TMessage*) = {&PlayHandler, &StopHandler, &PauseHandler,
                                                    &RecordHandler};
    for (size_t i = 0; i < std::size(device); ++i) {
        RegisterMessageMethod(&sClass, device[i], handlers[i]);
        RegisterMessageMethod(&sClass, device[i] | kMsgQueryBit, handlers[i]);
    }
    RegisterMessageMethod(&sClass, kMsgSndPrepare, &PrepareHandler);
    RegisterMessageMethod(&sClass, kMsgSndFromTransfer, &FromTransferHandler);
    RegisterMessageMethod(&sClass, kMsgSndCopyFrom, &CopyFromHandler);
    RegisterMessageMethod(&sClass, kMsgSndDelete, &DeleteHandler);
    RegisterMessageMethod(&sClass, kMsgSndShow, &ShowHandler);
    RegisterMessageMethod(&sClass, kMsgSndCreateView, &CreateViewHandler);
    RegisterMessageMethod(&sClass, kMsgSndDesiredSize, &DesiredSizeHandler);
    RegisterMessageMethod(&sClass, kMsgSndDesiredSize | kMsgQueryBit, &DesiredSizeHandler);
    RegisterMessageMethod(&sClass, kMsgSndInstall, &InstallHandler);
}

// ---- views ----

CView* CSoundContents::CreateView(const TAddress* address, const TPoint* extent, CWindow* shownIn) {
    const TRect frame(0, 0, extent ? extent->x : kSndDefaultViewSide,
                      extent ? extent->y : kSndDefaultViewSide);
    const int32_t number = address ? CContainers::ResolveAddr(Containers(), address) : 0;
    CMivoView* reused = nullptr;
    if (shownIn) reused = RecycleSelectionView(shownIn, kCSoundSelectionClassTag, this, number, 0);
    if (!reused) reused = ViewsRecycleView(views, viewsIsList, number, 0);
    if (reused) {
        reused->Resize(frame.left, frame.top, frame.right, frame.bottom, CView::kMoveNoRedraw);
        return reused;
    }
    CMivoDocument* document = MivoDocument();
    CObject* home = document ? static_cast<CObject*>(document->RuntimeOnlyHome()) : nullptr;
    auto* view = new CSoundView(home, this, static_cast<int16_t>(number), nullptr, frame);
    // Not counted by the sound: each view leaves as it goes.
    ViewsAddView(&views, &viewsIsList, view, false);
    return view;
}

void CSoundContents::DesiredSize(TLayoutPB* layout) {
    if (!layout) return;
    const TPoint icon = CSoundView::IconSize();
    layout->desired.x =
        ByMode(layout->kindX, layout->desired.x, icon.x, layout->min.x, layout->max.x);
    layout->desired.y =
        ByMode(layout->kindY, layout->desired.y, icon.y, layout->min.y, layout->max.y);
}

int32_t CSoundContents::InstallInContainer(const TToken* container) {
    CContainers* list = MakeContainers(0);
    return list->InstallInContainer(container, 0, nullptr, 0);
}

int32_t CSoundContents::Show(const TValue* token) {
    const TToken* named =
        token && TToken::IsToken(token) ? static_cast<const TToken*>(token) : nullptr;
    if (!named || named->PartCode() || **named != this) return kStatusSndPartCode;
    // The first view of the sound that a window shows gets the selection.
    SelectInFirstWindow(views, viewsIsList, kCSoundViewClassTag, kCSoundSelectionClassTag, this,
                        &MakeSoundSelection);
    return 0;
}
