/*
 * Keeps a sound as a document component, with its bytes in a storage item and its flags, mode and
 * data type stored beside it. The open device, the notice window and the temporary file belong to
 * the running object and are not stored. Copying makes a new head in the destination's cluster
 * store, lets the base fill its part and then copies the sound's own fields and bytes. A property
 * change first asks WantChange; those that start, stop or pause the sound then send a request and
 * pass through ReportChange, which marks the component dirty and tells its listeners.
 */
#include "extensions/Sound/contents/sound_contents.h"

#include "components/kernel/clone_kinds.h"
#include "components/kernel/containers.h"
#include "core/collections/default_value.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "core/strings/str.h"
#include "extensions/Sound/contents/sound_bytes.h"
#include "extensions/Sound/module_entry.h"
#include "storage/documents/mivo_document.h"
#include "ui/component_views/mivo_view.h"
#include "ui/views/view_list.h"

TClass CSoundContents::sClass(kCSoundContentsClassTag, kCMivoComponentClassTag, 2,
                              &CSoundContents::RegisterClass);

namespace {

constexpr uint32_t kTypeItemReference = 0x1F4000;
// The constructor's parameters: the owner object and the component's entry.
constexpr uint32_t kParamSndOwner = 0x3C037;
constexpr uint32_t kTypeSndOwner = 0x3C052;
constexpr uint32_t kParamSndEntry = 0x1454017;
constexpr uint32_t kTypeSndEntry = 0x35800;
// The class-tag answers of a sound.
constexpr uint32_t kPropClassTagA = 0x7D0DA;
constexpr uint32_t kPropClassTagB = 0x7D0EA;
constexpr uint32_t kPropClassTagC = 0x7D0FA;
// The base component's answer for a change it made.
constexpr int32_t kStatusComponentChanged = 0x1454818;
// How a value given at creation becomes the sound's data.
constexpr int16_t kSetDataKind = 10;
constexpr uint32_t kSetDataCode = 0x416C6F6E; // 'Alon'
// The view kind of views shown in containers.
constexpr uint32_t kSndViewKindContainer = 0x14519F7;

// The documents' default of the mode.
const TDefaultValue gSndModeDefault(kPropSndMode, kTypeEnumeration, kSndModeDefault, 0,
                                    &gDocumentDefaults);

// True for the kinds that move the sound or show it again, and for a piece whose result value is
// already filled. Clone then makes no new head and leaves the result to the base.
bool MakesNoCopy(const TClonePB* pb) {
    return pb->kind == kCloneKindMoveFirst || pb->kind == kCloneKindMoveSecond ||
           pb->kind == kCloneKindShowAgain ||
           (pb->value1 == kClonePurposePiece && pb->resultValue && !pb->resultValue->IsEmpty());
}

// A null destination, an object without a document and a container that is not a cluster store all
// end as a null store, and so in the same kStatusMissing.
CSoundContents* NewSoundHead(const CObject* destination) {
    CDocument* document = destination ? destination->Document() : nullptr;
    auto* store = dynamic_cast<IClusterStore*>(document ? document->ItemContainer() : nullptr);
    if (!store) ThrowError(kStatusMissing);
    return NewClusterHead(store, kCSoundContentsClassTag,
                          [](CObject* placeholder) { return new CSoundContents(placeholder, 0); });
}

bool AnyView(CObject*, uint32_t) {
    return true;
}

} // namespace

CObject* CSoundContents::Make(uintptr_t owner, uintptr_t index) {
    // The index arrives widened to pointer size. Narrowing it to 32 bits before the signed cast
    // brings back a negative one: 0xFFFFFFFF becomes -1.
    return new CSoundContents(reinterpret_cast<const CObject*>(owner),
                              static_cast<int32_t>(static_cast<uint32_t>(index)));
}

CObject* CSoundContents::MakeStored(const RItem& item, TClassInstanceSize size) {
    return new CSoundContents(item, size);
}

void CSoundContents::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 2, sizeof(CSoundContents), &MakeStored);
    // Of this class's own members these four are stored; a new stored member needs an entry here,
    // while views, device and recording state are left out on purpose of being tied to the running
    // object.
    const TClassField fields[] = {
        {kFieldSndFlags, kTypeUInt32, VL_FIELD_OFFSET(CSoundContents, flags)},
        {kFieldSndData, kTypeItemReference, VL_FIELD_OFFSET(CSoundContents, data)},
        {kFieldSndMode, kTypeUInt32, VL_FIELD_OFFSET(CSoundContents, mode)},
        {kFieldSndDataType, kTypeTag, VL_FIELD_OFFSET(CSoundContents, dataType)},
    };
    gClassList->AddFields(c, fields);
    RegisterMessageHandlers();
    if (gConstructorList) {
        const int32_t maker = RegisterMaker(kCSoundContentsClassTag, &Make);
        gConstructorList->AddParameter(maker, kParamSndOwner, kTypeSndOwner, 0, 4, 0);
        gConstructorList->AddParameter(maker, kParamSndEntry, kTypeSndEntry, 0, 4, 0);
    }
}

CSoundContents::CSoundContents(const CObject* owner, int32_t index)
    : CMivoComponent(owner, DocumentActor(owner), 2, index) {}

CSoundContents::CSoundContents(const RItem& item, TClassInstanceSize size)
    : CMivoComponent(item, size) {
    // Every stored field comes from the cluster.
    data = RItem();
}

CSoundContents::~CSoundContents() {
    // A device still open is stopped and closed without a notice: nobody is left to hear it,
    // and a recording going on is dropped.
    if (open) HostSound::WaveDevices().Close(device);
    open = false;
    recording = false;
    device = 0;
    ReleaseViews();
    // The device is closed before the window and the temporary file go, so neither is removed
    // while the device is open.
    if (window) {
        DestroyNoticeWindow();
        window = nullptr;
    }
    DeleteTempFile();
}

void CSoundContents::ReleaseViews() {
    if (!views) return;
    {
        // The inner block ends the iterator before the list it walks is released.
        TViewsIterator each(views, viewsIsList);
        CObject* view = nullptr;
        while (each.PlusPlus(&view))
            if (CObject::IsA(view, kCMivoViewClassTag)) static_cast<CMivoView*>(view)->ClearOwner();
    }
    // `views` is either a single view or a list of them, as viewsIsList says. Only the list is
    // released here; a single view merely has its owner cleared, so that it does not point to a
    // sound that is gone.
    if (viewsIsList) views->Release();
    views = nullptr;
    viewsIsList = false;
}

// The cleared flag outweighs the bytes: an item of 1000 bytes with the flag set counts as no data,
// though DataSize() still answers 1000.
bool CSoundContents::HasData() const {
    return !(flags & kSndFlagCleared) && !data.IsEmpty() && data.Size() > 0;
}

int32_t CSoundContents::DataSize() const {
    return data.IsEmpty() ? 0 : data.Size();
}

void CSoundContents::Initialize(const TValue* initial, bool* done, const TValue* properties,
                                bool apply, TMessage* message) {
    // The base gets false for `apply`, because the properties are processed below, once the
    // initial value has become the sound's data.
    CMivoComponent::Initialize(initial, done, properties, false, message);
    // The base may have used the initial value already, which `done` tells; it is then not set a
    // second time.
    if (initial && done && !*done) {
        // Without a list of its own the exchange reads the kinds the sound accepts.
        TToken self(this, nullptr);
        self.SetData(message, initial, nullptr, kSetDataKind, kSetDataCode, nullptr);
        *done = true;
    }
    if (apply) {
        if (properties && !ProcessPropRecord(properties, nullptr, nullptr))
            ThrowError(kStatusPropertyRefused);
        // Recording at the start is considered only for a sound without data, so a sound created
        // from an existing value is not recorded over. The record type is tested before the cast
        // to TRecord.
        bool recordNow = false;
        if (properties && !HasData() && properties->RecordType() != 0) {
            TempRef<TValue> asked(
                static_cast<const TRecord*>(properties)->LookupElement(kPropSndRecordAtStart));
            recordNow = asked && asked->GetBoolean();
        }
        if (recordNow) PostRecord();
    }
    // The device's window and temporary file are made on the main thread when the sound first
    // plays or records: a sound may be made or read on any thread.
}

CStr* CSoundContents::CreateDefaultName() {
    return CreateDefaultNameFromDocuProp(kDocuPropSoundNumber, kSndStringList, kSndStrDefaultName,
                                         SndModuleDomain());
}

void CSoundContents::FlattenExtra(int16_t phase, void* parameter) {
    if (phase == kFlattenClusterRead) {
        // A damaged file may give any bits: only the stored ones count, and a sound read is
        // never paused.
        flags &= kSndFlagCleared;
        // The bytes have just come from the cluster, so a temporary file made earlier can no
        // longer be taken to match them.
        tempStale = true;
    }
    CMivoComponent::FlattenExtra(phase, parameter);
}

void CSoundContents::CopyInto(CSoundContents* copy) const {
    // The list and paused bits describe the original's own views and playback, which the copy does
    // not share.
    copy->flags = flags & ~(kSndFlagViewsList | kSndFlagPaused);
    copy->mode = mode;
    copy->dataType = dataType;
    // The bytes go into the copy's own container, which may belong to another document, so the two
    // sounds share no storage item.
    if (!data.IsEmpty()) CopySoundBytes(data, &copy->data, copy->ItemContainer());
    copy->tempStale = true;
}

CObject* CSoundContents::Clone(TClonePB* pb) {
    // Only the making pass creates and fills a sound; the other passes go straight to the base.
    if (pb->phase == kClonePassMake) {
        CSoundContents* head = nullptr;
        // When a result is already set, `head` stays null, which tells MakeCopyOrDrop that no
        // sound was made here.
        if (!pb->result && !MakesNoCopy(pb)) {
            if (pb->value1 != 0 && pb->value1 != kClonePurposePiece)
                ThrowError(kStatusSndCloneClass);
            // Without a destination the copy goes into this sound's own document. The head is
            // placed in pb->result before the base runs, so the base finds the object it is to
            // fill.
            pb->result = head = NewSoundHead(pb->destination ? pb->destination : this);
        }
        // A copy that fails on the way leaves no sound made for it behind.
        return MakeCopyOrDrop(pb, head, [&] {
            CObject* made = CMivoComponent::Clone(pb);
            // The base may answer this very sound, which must not be copied onto itself, or an
            // object of another class, which lacks these fields.
            if (made != this && CObject::IsA(made, kCSoundContentsClassTag))
                CopyInto(static_cast<CSoundContents*>(made));
            return made;
        });
    }
    return CMivoComponent::Clone(pb);
}

// `out` may be null in the cases handled here; the caller then learns from the status alone
// whether the property is available.
int32_t CSoundContents::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    switch (tag) {
    case kPropClassTagA:
    case kPropClassTagB:
    case kPropClassTagC:
        if (out) out->Set(kTypeTag, kCSoundContentsClassTag);
        return 0;
    case kPropSndAccepted:
        if (out) {
            out->AddToList(kTypeTag, uintptr_t(kCSoundContentsClassTag), true);
            out->AddToList(kTypeTag, uintptr_t(kSoundDataType), true);
        }
        return 0;
    case kPropSndSize:
        // Tested through HasData() and not DataSize(), so a cleared sound answers that it has no
        // size instead of the size of leftover bytes.
        if (!HasData()) return kStatusSndNotAvailable;
        if (out) out->Set(kTypeInt32, uintptr_t(uint32_t(DataSize())));
        return 0;
    case kPropSndPlaying:
    case kPropSndPlayingOwn:
        // An open device may also be recording, which does not count as playing.
        if (out) out->Set(kTypeBoolean, uintptr_t(open && !recording));
        return 0;
    case kPropSndEmpty:
        if (out) out->Set(kTypeBoolean, uintptr_t(!HasData()));
        return 0;
    case kPropSndMode:
        if (out) out->Set(kTypeEnumeration, mode);
        return 0;
    case kPropSndPaused:
        // Paused has a meaning only while the device is open; a closed one answers not available,
        // not false.
        if (!open) return kStatusSndNotAvailable;
        if (out) out->Set(kTypeBoolean, uintptr_t(IsPaused()));
        return 0;
    default:
        return CMivoComponent::GetProperty(tag, out, parameter, flag);
    }
}

// Returns kStatusSndChanged so that SetProperty can pass the answer straight on. Views are redrawn
// only on request, as playing and pausing do not ask for it.
int32_t CSoundContents::ReportChange(uint32_t tag, bool redraw) {
    IncDirty();
    Changed(tag, true);
    if (redraw) InvalidateViews();
    return kStatusSndChanged;
}

int32_t CSoundContents::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    switch (tag) {
    case kPropSndPlaying:
    case kPropSndPlayingOwn: {
        const int32_t want = WantChange(tag, 0, nullptr);
        if (want < 0) return want;
        // SendPlayStop gets the same arguments for starting and for stopping, so a request for the
        // present state has to end here or it would reverse it.
        if (!value || value->GetBoolean() == open) return 0;
        SendPlayStop(false, false);
        return ReportChange(tag, false);
    }
    // Accepted without effect, because Initialize reads this entry from the property record
    // itself; refusing it would make the whole record fail there.
    case kPropSndRecordAtStart:
        return 0;
    case kPropSndMode: {
        const int32_t want = WantChange(tag, 0, nullptr);
        if (want < 0) return want;
        if (!value) return 0;
        // A four-character code as it stands, any other value as a number.
        mode = value->Type() == kTypeEnumeration ? uint32_t(value->GetEnumeration())
                                                 : uint32_t(value->GetInt32());
        // The mode is a stored field, so the cluster must be written again; the answer is 0,
        // without the notice that ReportChange sends.
        SetClusterDirty();
        return 0;
    }
    case kPropSndPaused: {
        const int32_t want = WantChange(tag, 0, nullptr);
        if (want < 0) return want;
        // The pause message carries no wanted state either, so a value that equals the present one
        // is dropped first.
        if (!value || value->GetBoolean() == IsPaused()) return 0;
        TMessage pause(kMsgSndPause, nullptr);
        Message(&pause);
        return ReportChange(tag, false);
    }
    default: {
        const int32_t status = CMivoComponent::SetProperty(tag, value, parameter);
        // Both answers leave as kStatusSndChanged, but only a change made by the base component
        // redraws the views.
        if (status == kStatusComponentChanged || status == kStatusSndChanged)
            return ReportChange(tag, status == kStatusComponentChanged);
        return status;
    }
    }
}

TIterator* CSoundContents::GetViewsIterator(const TValue*, uint32_t viewKind) {
    // Answers null, not an empty iterator, when there are no views or another kind is asked for,
    // so callers must test the result.
    if (!views || (viewKind != 0 && viewKind != kSndViewKindContainer)) return nullptr;
    return new TViewsIterator(views, viewsIsList, &AnyView, 0);
}

void CSoundContents::RemoveView(CView* view) {
    // Both members are passed by address, so that removing a view can change the pointer and the
    // single-or-list form together.
    if (view) ViewsRemoveView(&views, &viewsIsList, view, false);
}

void CSoundContents::InvalidateViews() {
    if (views) ViewsInvalidate(views, viewsIsList, nullptr, 0);
}
