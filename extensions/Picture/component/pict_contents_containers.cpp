// The picture in its containers beyond geometry: entering a container, selecting one, and the
// pre-flight check of a linked picture before printing.
#include "components/kernel/containers.h"
#include "components/kernel/traversal.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_geometry.h"
#include "extensions/Picture/component/pict_preflight.h"
#include "extensions/Picture/component/pict_selection.h"
#include "extensions/Picture/component/pict_view.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/view_list.h"
#include "ui/views/window_target_hold.h"

namespace {

// The select index that selects the component in its document, and the one read as 0.
constexpr int32_t kSelectComponent = -1;
// DoSelect turns this value into 0, and an index of 0 or less ends the call, so passing it selects
// nothing and raises no error.
constexpr int32_t kSelectWhole = -2;

// Accepts the container whose index is the wanted one; 0 on either side is accepted too.
bool WantedContainer(int32_t slot, int16_t, const TPipeElement*, CObject*, uint32_t wanted) {
    // With 3 wanted, slots 3 and 0 are accepted and slot 2 is refused. DoSelect passes an index
    // above 0, so there a 0 can come only from the slot side, and the view found may then stand
    // for another index than the one asked for.
    return slot == 0 || wanted == 0 || uint32_t(slot) == wanted;
}

// The four corners of the container's picture rectangle.
bool PictureShape(int32_t slot, int16_t, const TPipeElement*, CObject* object, uint32_t,
                  TPoint shape[4]) {
    // The cast is unchecked: it holds because DoSelect hands AcquireView the picture itself as the
    // object. The corners run left top, right top, right bottom, left bottom, and the answer is
    // true for every container, so none is refused for its shape.
    auto* picture = static_cast<CPictContents*>(object);
    TRect r;
    picture->GetPictDefRect(slot, &r);
    shape[0] = TPoint(r.left, r.top);
    shape[1] = TPoint(r.right, r.top);
    shape[2] = TPoint(r.right, r.bottom);
    shape[3] = TPoint(r.left, r.bottom);
    return true;
}

// The container index the token's part names: 0 for the whole picture; a part that names no
// container of the picture throws kStatusBadTokenPosition.
int32_t ContainerOfPart(CPictContents* picture, const TToken* token) {
    // The answer is 0 or a valid index above 0, since anything else throws. Callers can therefore
    // use it without a range check, but they must expect the exception.
    const TValue* part = token->PartCode();
    if (!part || part->IsEmpty()) return 0;
    const auto code = uint32_t(part->payload);
    // The kind of part is tested before the code is resolved, so that a part code of another kind
    // is not looked up as if it were a container address.
    if ((code & kPictContainerPartMask) != kPictContainerPart) ThrowError(kStatusBadTokenPosition);
    const int32_t index = CContainers::ResolveAddrData(picture->Containers(), code);
    if (index <= 0) ThrowError(kStatusBadTokenPosition);
    return index;
}

// Names the part of the picture in the token; the token keeps a counted part value of its own.
void SetPartToken(TToken* token, CObject* picture, uint32_t type, uint32_t part) {
    // Attach takes over the reference that new created, and the TempRef gives it up on return,
    // also when SetToken throws.
    TempRef<TValue> value;
    value.Attach(new TValue(type, uintptr_t(part)));
    token->SetToken(picture, value.Get());
}

} // namespace

// Adds the container to the list with a default placement of the picture and returns its index. An
// unconnected container gets the placement before it is installed, a connected one after, because
// that placement needs the container's extent and the extent is asked for by index.
int32_t CPictContents::InstallInContainer(const TToken* container) {
    CContainers* list = MakeContainers(kRecordPictContainerInfo);
    TPictContainerInfo info;
    uint16_t entryFlags = 0;
    GetContainerDefaults(&info, &entryFlags);
    const bool connected = (entryFlags & kPictEntryConnected) != 0;
    TPoint cropped;
    GetPictureSize(true, &cropped);
    // No extent is passed here, as the container has no index yet. An empty picture skips this and
    // keeps the placement that GetContainerDefaults filled in.
    if (!connected && HasPicture()) CalcDefaultPictRect(cropped, nullptr, &info);
    const int32_t index =
        list->InstallInContainer(container, entryFlags, &info, int32_t(sizeof(info)));
    // The list was given the record before this rectangle was known, so the changed record has to
    // be put back with PutContInfo. Without that the connected container would keep the default
    // placement.
    if (connected && HasPicture()) {
        const TPoint extent = ContainerExtent(index);
        CalcDefaultPictRect(cropped, &extent, &info);
        PutContInfo(index, info);
    }
    // The index limits the switch to the container just added; emptying the picture passes 0
    // instead.
    if (UsesClipPath()) SwitchDefaultFillStyles(true, index);
    return index;
}

// ---- selection ----

int32_t CPictContents::Select(TMessage* message, const TToken* token, const TToken* window) {
    // A missing token and a token of another object both throw here. After this the return value
    // is 0 even when DoSelect finds no view to select in, so 0 does not prove that something was
    // selected.
    if (!token || token->Object() != this) ThrowError(kStatusBadTokenPosition);
    const int32_t index = ContainerOfPart(this, token);
    CObject* windowObject = window ? window->Object() : nullptr;
    DoSelect(index, token, windowObject, message);
    return 0;
}

namespace {
// The state flag of a UI thread under which a select adds to (or takes from) the selection.
constexpr uint16_t kUIStateToggleSelection = 0x0001;
} // namespace

// Takes -1 for the component in its document and an index above 0 for a container; 0, -2 and other
// negative values do nothing. The token parameter is not used, so callers such as SetDataFromToken
// may pass null for it.
void CPictContents::DoSelect(int32_t index, const TToken*, CObject* window, TMessage* message) {
    if (index == kSelectComponent) {
        if (CMivoDocument* document = MivoDocument())
            document->SelectComp(ComponentIndex(), message);
        return;
    }
    if (index == kSelectWhole) index = 0;
    if (index <= 0) return;
    // The view that shows the container is brought into sight, and the picture's selection in
    // its window takes the container (a new selection when there is none).
    TempRef<CObject> object;
    // The TempRef holds the view that was acquired until the function ends, because the view is
    // still needed when a new selection is built in the last lines.
    object.Attach(AcquireView(&WantedContainer, nullptr, &PictureShape, this, uint32_t(index),
                              false, nullptr, window));
    // The view found may be the host's view of the container: the selection lives with the
    // picture's own view of it.
    auto* view = dynamic_cast<CPictView*>(object.Get());
    // The picture's own views are searched for the first one whose container index equals the
    // wanted one. This runs only when a view was found that is not a CPictView; when no view was
    // found at all, the function gives up below.
    if (!view && object.Get() && views) {
        TViewsIterator it(views, viewsIsList);
        CObject* element = nullptr;
        while (!view && it.PlusPlus(&element)) {
            auto* candidate = dynamic_cast<CPictView*>(element);
            if (candidate && candidate->ContainerIndex() == index) view = candidate;
        }
    }
    if (!view) return;
    TWindowTargetHold target(view);
    // The selection takes the index the view itself reports and not the one asked for, because
    // WantedContainer also lets a slot of 0 through.
    const int16_t shown = view->ContainerIndex();
    auto* existing = dynamic_cast<CPictSelection*>(target.Find(this));
    // A window that closed meanwhile keeps no selection.
    if (!target.Open()) return;
    if (existing) {
        // The TempRef adopts the pointer without counting it, as it does with a new object further
        // down. The AddRef next to it supplies the use that the TempRef gives back, so the two
        // lines belong together.
        TempRef<CPictSelection> keep(existing);
        existing->AddRef(); // the window may close while the selection changes
        existing->WillChangeSel(0);
        // Whether the step adds to the selection is the thread's toggle flag, held on while
        // the selection changes.
        CUIThread* thread = CUIThread::Current();
        // The flag's value is read before it is forced on, and ChangeSelected gets that earlier
        // value. If the flag was already set, it is neither set nor cleared here, so a toggle
        // state that began outside this call outlasts it.
        const bool toggle = thread && thread->TestStateFlag(kUIStateToggleSelection);
        if (thread && !toggle) thread->SetStateFlag(kUIStateToggleSelection, true);
        try {
            existing->ChangeSelected(shown, toggle);
        } catch (...) {
            // The flag has to be taken back on this path too; otherwise a failed change would
            // leave the thread in the toggle state, and the next select would add to the selection
            // instead of replacing it.
            if (thread && !toggle) thread->SetStateFlag(kUIStateToggleSelection, false);
            throw;
        }
        if (thread && !toggle) thread->SetStateFlag(kUIStateToggleSelection, false);
        target.Set(existing, 0);
        return;
    }
    TempRef<CPictSelection> made(new CPictSelection(this, target.Get(), shown, view));
    target.Set(made.Get(), 0);
}

// ---- tokens ----

int32_t CPictContents::TokenAccessor(int32_t request, void* params) {
    // Every case either answers the request itself and returns, or breaks out to the base class at
    // the end. A break therefore means "not ours" and is no error. Without parameters there is
    // nothing to read, so the base gets the request at once.
    if (!params) return CMivoComponent::TokenAccessor(request, params);
    const auto isWhole = [](const TValue* part) {
        return part && part->Type() == kTypeTag && part->GetTag() == kPictPropWholeContents;
    };
    switch (request) {
    case kTokRequestGetElement: {
        auto* p = static_cast<TTokGetElementParams*>(params);
        // Only containers asked for by index are found here. Another element class, another key
        // form or a missing result goes to the base.
        if (p->elementClass != kPictContainerElementClass || p->keyForm != kKeyFormIndex ||
            !p->result)
            break;
        const int32_t count = Containers() ? Containers()->Count() : 0;
        const int32_t n = p->ResolveAbsolutePosToIndex(count);
        // Indexes run from 1 to count. With 3 containers 1 to 3 pass and 4 throws; without a list
        // count is 0, so every position throws.
        if (n <= 0 || n > count) ThrowError(kStatusBadTokenPosition);
        TToken token;
        // The index is combined with the container mark into one part code. ContainerOfPart and
        // the relation request take such a code apart again through ResolveAddrData, so the form
        // must stay the same in all of them.
        SetPartToken(&token, this, kTypeAddressPart, kPictContainerPart | uint32_t(n));
        p->result->Set(&token, true);
        return 0;
    }
    case kTokRequestPiece: {
        auto* p = static_cast<TTokPieceParams*>(params);
        if (p->propertyTag != kPictPropWholeContents || !p->destination) break;
        SetPartToken(p->destination, this, kTypeTag, kPictPropWholeContents);
        return 0;
    }
    case kTokRequestContainer: {
        auto* p = static_cast<TTokContainerParams*>(params);
        if (!p->result) break;
        // Containment has two levels: a part lies in the picture, and the picture lies in its
        // document. A picture without a document leaves the answer to the base.
        const bool part = p->partCode && !p->partCode->IsEmpty();
        if (part) {
            p->result->SetToken(this, nullptr);
        } else if (Document()) {
            p->result->SetToken(Document(), nullptr);
        } else {
            break;
        }
        return 0;
    }
    case kTokRequestDescribe: {
        auto* p = static_cast<TTokDescribeParams*>(params);
        // The whole contents are described as a property of the picture, and the key is filled in
        // only if the caller gave a value for it. All other parts are described by the document.
        if (isWhole(p->partCode)) {
            p->keyForm = kKeyFormProperty;
            if (p->keyData) p->keyData->Set(kTypeTag, uintptr_t(kPictPropWholeContents));
            return 0;
        }
        if (!Document()) break;
        const int32_t answer = Document()->HandleTokenAccessor(request, params);
        // Only the "unsupported" status sends the request on to the base. Any other status of the
        // document, failures included, is the final answer.
        if (answer == kStatusTokenRequestUnsupported) break;
        return answer;
    }
    case kTokRequestRelation: {
        auto* p = static_cast<TTokRelationParams*>(params);
        // The relation becomes 1 only when the other token names an existing container of this
        // very picture. A token for the picture as a whole has no part and goes to the base.
        if (!p->other || p->other->Object() != this) break;
        const TValue* part = p->other->PartCode();
        if (!part || part->IsEmpty()) break;
        // The type is tested first because the payload is an address code only under this type;
        // the whole contents, for example, carry a property tag there.
        if (part->Type() != kTypeAddressPart ||
            CContainers::ResolveAddrData(Containers(), uint32_t(part->payload)) <= 0)
            break;
        p->relation = 1;
        return 0;
    }
    case kTokRequestAddressToken: {
        auto* p = static_cast<TTokAddressParams*>(params);
        if (!p->token) break;
        // Subscriber and publisher addresses belong to no single container, so both lead to the
        // whole contents. A container part is passed on unchanged, with its index still in it.
        if (p->part == kPictAddressSubscriber || p->part == kPictAddressPublisher) {
            SetPartToken(p->token, this, kTypeTag, kPictPropWholeContents);
            return 0;
        }
        if ((p->part & kPictContainerPartMask) != kPictContainerPart) break;
        SetPartToken(p->token, this, kTypeAddressPart, p->part);
        return 0;
    }
    default:
        break;
    }
    return CMivoComponent::TokenAccessor(request, params);
}

// ---- the print pre-flight ----

TIterator* CPictContents::CreateTIterator(uint32_t kind) {
    // Null is a normal answer and means there is nothing to check. PictIteratorHandler passes it
    // on with a status of 0, so whoever asks has to test the pointer.
    if (kind != kPictPreFlightKind || !(pictInfo.contentFlags & kPictContentLinked)) return nullptr;
    return new TPreFlightIterator(this);
}

TPreFlightIterator::TPreFlightIterator(CPictContents* picture) : picture(picture) {
    // The hold is paired with ZombieFree in the destructor. It does not promise that the picture
    // is still in use, which is why UPlusPlus asks TestZombie before it touches the picture.
    picture->ZombieHold();
}

TPreFlightIterator::~TPreFlightIterator() {
    CObject::ZombieFree(picture);
}

namespace {

// Whether the record carries the boolean answer set; a set one is taken off with `take`.
bool Answered(TRecord* record, uint32_t key, bool take) {
    // A missing answer and one that is not boolean both count as "no".
    TempRef<TValue> answer;
    answer.Attach(record->LookupElement(key));
    const bool set = answer.Get() && answer->Type() == kTypeBoolean && answer->GetBoolean();
    // The reference to the value is given up before the element is deleted from the record.
    answer.Attach(nullptr);
    if (set && take) record->DeleteElement(key);
    return set;
}

} // namespace

// Checks that the linked file can be opened and lets the user find it if not. Every way out
// returns false, so the iterator yields no elements: the work is done as a side effect of the
// call, and the return value says nothing about whether the file was found.
bool TPreFlightIterator::UPlusPlus(void* parameter) {
    CPictContents* p = CObject::TestZombie(picture) ? picture : nullptr;
    if (!p) return false;
    const uint16_t content = p->PictInfo().contentFlags;
    if (!(content & kPictContentLinked) || (content & kPictContentKeepsData) ||
        !(p->PictInfo().infoFlags & kPictInfoFromFile))
        return false;
    // Tries the link by acquiring a reader that lives only for this test. A CException counts as
    // "cannot be opened" and is released here; exceptions of other types pass through to the
    // caller.
    const auto open = [p]() -> bool {
        try {
            TTempPictReader reader(p->AcquireLinkReader(true));
            return reader.Get() != nullptr;
        } catch (CException* e) {
            e->Release();
            return false;
        }
    };
    if (open()) return false;
    auto* step = static_cast<TPreFlightStep*>(parameter);
    TRecord own(0);
    // With a record from the step, "skip all" stays in it and silences the check for later
    // pictures that share the record. Without one the local record is used, and the answer is
    // forgotten when the call ends.
    TRecord* answers = step && step->answers ? step->answers : &own;
    if (Answered(answers, kPictAnswerSkipAll, false)) return false;
    for (;;) {
        if (!gApplication) return false;
        gApplication->AskUser(kPictAskMissingLink, p, answers);
        // This answer is removed once read, since it holds for one picture. Left in a shared
        // record, it would also skip the next picture with a missing file.
        if (Answered(answers, kPictAnswerSkipThis, true)) return false;
        if (Answered(answers, kPictAnswerSkipAll, false)) return false;
        try {
            // The user is asked again if the located file still does not open or if locating it
            // throws, in which case the error is shown first. The loop ends with a file that
            // opens, a skip answer or the application gone.
            p->LocateOrgFile();
            if (open()) return false;
        } catch (CException* e) {
            e->ErrorAlert(nullptr, 0);
            e->Release();
        }
    }
}

// ---- the messages ----

namespace {

constexpr uint32_t kMsgPictInstall = 0x01451814;
constexpr uint32_t kElemPictContainer = 0x01451817;
constexpr uint32_t kMsgPictSelect = 0x0007D134;
constexpr uint32_t kElemPictSelectWindow = 0x0007D1F7;
constexpr uint32_t kMsgPictXferRequest = 0x0009E854;
constexpr uint32_t kElemPictXferRequest = 0x0009E817;
constexpr uint32_t kTypePictXferRequest = 0x000AB850;
constexpr uint32_t kElemPictSection = 0x01486027;
constexpr uint32_t kMsgPictDesiredSize = 0x00065050;
constexpr uint32_t kElemPictLayout = 0x00065137;
constexpr uint32_t kTypePictLayout = 0x000AE050;
constexpr uint32_t kMsgPictExtendChanged = 0x01451874;

// The step through uint32_t keeps a negative status from being sign-extended. Where uintptr_t has
// 64 bits, the status 0x8003B018 stays 0x000000008003B018 and does not become 0xFFFFFFFF8003B018.
uintptr_t Answer(int32_t status) {
    return static_cast<uintptr_t>(static_cast<uint32_t>(status));
}

// The returned pointer refers to the value kept in hold, so the caller's TempRef must live as long
// as the token is used. Null stands both for a missing element and for one that is not a token.
const TToken* TokenElement(TMessage* message, uint32_t key, TempRef<TValue>* hold) {
    *hold = TempRef<TValue>(message->LookupElement(key));
    return (*hold && TToken::IsToken(hold->Get())) ? static_cast<const TToken*>(hold->Get())
                                                   : nullptr;
}

uintptr_t PictInstallHandler(CObject* self, TMessage* message) {
    TempRef<TValue> hold;
    const TToken* container = TokenElement(message, kElemPictContainer, &hold);
    if (!container) return Answer(kStatusBadParameter);
    static_cast<CPictContents*>(self)->InstallInContainer(container);
    return 0;
}

uintptr_t PictSelectHandler(CObject* self, TMessage* message) {
    TempRef<TValue> tokenHold;
    TempRef<TValue> windowHold;
    const TToken* token = TokenElement(message, kElemDirectObject, &tokenHold);
    const TToken* window = TokenElement(message, kElemPictSelectWindow, &windowHold);
    // A missing token is not caught here: Select throws for it. A missing window is allowed and
    // reaches DoSelect as null.
    return Answer(static_cast<CPictContents*>(self)->Select(message, token, window));
}

uintptr_t PictIteratorHandler(CObject* self, TMessage* message) {
    TempRef<TValue> kind(message->LookupElement(kElemIteratorKind));
    TempRef<TValue> out(message->LookupElement(kElemIteratorOut));
    // The payload of the out element is the address of the caller's iterator pointer, so it is
    // tested before it is written through.
    if (!kind || !out || !out->payload) return Answer(kStatusBadParameter);
    *reinterpret_cast<TIterator**>(out->payload) =
        static_cast<CPictContents*>(self)->CreateTIterator(uint32_t(kind->payload));
    return 0;
}

uintptr_t PictMakeAddressHandler(CObject* self, TMessage* message) {
    TempRef<TValue> tokenHold;
    const TToken* token = TokenElement(message, kElemAddressToken, &tokenHold);
    TempRef<TValue> kind(message->LookupElement(kElemAddressPartTag));
    TempRef<TValue> section(message->LookupElement(kElemPictSection));
    TempRef<TValue> where(message->LookupElement(kElemAddressTarget));
    TAddress* out = TAddress::TargetOf(where.Get());
    if (!out) return Answer(kStatusBadParameter);
    // The section is cut to 16 bits and read as signed: a payload of 0xFFFF arrives as -1. A
    // missing kind or section is passed as 0.
    return Answer(static_cast<CPictContents*>(self)->MakeAddress(
        token, kind ? uint32_t(kind->payload) : 0u,
        section ? int32_t(int16_t(section->payload)) : 0, out));
}

uintptr_t PictFreeAddressHandler(CObject* self, TMessage* message) {
    TempRef<TValue> part(message->LookupElement(kElemAddressPart));
    return Answer(
        static_cast<CPictContents*>(self)->FreeAddress(part ? uint32_t(part->payload) : 0u));
}

uintptr_t PictXferHandler(CObject* self, TMessage* message) {
    auto* picture = static_cast<CPictContents*>(self);
    TempRef<TValue> tokenHold;
    const TToken* token = TokenElement(message, kElemDirectObject, &tokenHold);
    // The index is not used; the call is made for its check. A token whose part names no container
    // throws here, before the request is looked at.
    if (token) ContainerOfPart(picture, token);
    TempRef<TValue> request(message->LookupElement(kElemPictXferRequest));
    // The type is compared before the payload is cast, because the payload is a pointer to a
    // TXferRequest only under that type.
    if (!request || request->typeId != kTypePictXferRequest || !request->payload)
        return Answer(kStatusBadParameter);
    return Answer(picture->DoXferRequest(reinterpret_cast<TXferRequest*>(request->payload)));
}

// The layout asks what size the picture wants in a container (a question only).
uintptr_t PictDesiredSizeHandler(CObject* self, TMessage* message) {
    // A message that is no query is answered with 0 and leaves the layout untouched.
    if (!message->IsQuery()) return 0;
    TempRef<TValue> layout(message->LookupElement(kElemPictLayout));
    if (!layout || layout->typeId != kTypePictLayout || !layout->payload)
        return Answer(kStatusBadParameter);
    auto* picture = static_cast<CPictContents*>(self);
    TempRef<TValue> address(message->LookupElement(kElemContTarget));
    const TAddress* slot = address && address->typeId == kTypeAddressPointer
                               ? TAddress::TargetOf(address.Get())
                               : nullptr;
    // Without a usable address the index is 0 and the size is still answered. A changed extent is
    // stricter: its handler refuses a message without a container.
    const int32_t index = slot ? CContainers::ResolveAddr(picture->Containers(), slot) : 0;
    picture->DesiredSize(reinterpret_cast<TLayoutPB*>(layout->payload), index);
    return 0;
}

// A container has a new size.
uintptr_t PictExtendChangedHandler(CObject* self, TMessage* message) {
    auto* picture = static_cast<CPictContents*>(self);
    TempRef<TValue> address(message->LookupElement(kElemContTarget));
    TempRef<TValue> extent(message->LookupElement(kElemContNewExtent));
    const TAddress* slot = address && address->typeId == kTypeAddressPointer
                               ? TAddress::TargetOf(address.Get())
                               : nullptr;
    if (!slot || !extent || extent->typeId != kTypeContPoint || !extent->payload)
        return Answer(kStatusBadParameter);
    const int32_t index = CContainers::ResolveAddr(picture->Containers(), slot);
    if (index <= 0) return Answer(kStatusBadParameter);
    return Answer(picture->ExtendChanged(index, *reinterpret_cast<const TPoint*>(extent->payload)));
}

// The picture itself is deleted (hidden under undo).
uintptr_t PictDeleteHandler(CObject* self, TMessage* message) {
    TempRef<TValue> hold;
    const TToken* token = TokenElement(message, kElemDirectObject, &hold);
    // Deleting needs a token of this picture, and a missing or foreign one throws before anything
    // is changed.
    if (!token || token->Object() != self) ThrowError(kStatusBadTokenPosition);
    token->VerifyIsObj(self);
    TempRef<TValue> kind(message->LookupElement(kElemMode));
    auto* picture = static_cast<CPictContents*>(self);
    picture->WantChange(0, 0, nullptr);
    // A picture whose cluster went is no more; one hidden for undo gets its state anew.
    if (!picture->DeleteComp(message, kind ? int16_t(kind->payload) : int16_t(0)))
        picture->InvalidateLinkAndProfileState();
    return 0;
}

// Set data: a picture reader's value has been taken already; everything else is the base's.
uintptr_t PictSetDataHandler(CObject*, TMessage* message) {
    TempRef<TValue> value(message->LookupElement(kElemData));
    if (value && value->Type() == kTypePictReader) return 0;
    return Answer(kStatusPassToBase);
}

} // namespace

// Ties the handlers above to the class. Each handler casts its object to CPictContents without a
// check, except the set-data one, which ignores it, so they must stay registered on this class or
// on classes derived from it.
void CPictContents::RegisterContainerMessages() {
    RegisterMessageMethod(&sClass, kMsgPictInstall, &PictInstallHandler);
    RegisterMessageMethod(&sClass, kMsgPictSelect, &PictSelectHandler);
    RegisterMessageMethod(&sClass, kMsgCreateTIterator, &PictIteratorHandler);
    RegisterMessageMethod(&sClass, kMsgMakeAddress, &PictMakeAddressHandler);
    RegisterMessageMethod(&sClass, kMsgFreeAddress, &PictFreeAddressHandler);
    RegisterMessageMethod(&sClass, kMsgPictXferRequest, &PictXferHandler);
    RegisterMessageMethod(&sClass, kMsgPictDesiredSize, &PictDesiredSizeHandler);
    RegisterMessageMethod(&sClass, kMsgPictExtendChanged, &PictExtendChangedHandler);
    RegisterMessageMethod(&sClass, kCmdDeleteComponent, &PictDeleteHandler);
    RegisterMessageMethod(&sClass, kMsgSetData, &PictSetDataHandler);
}
