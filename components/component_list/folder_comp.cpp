/*
 * Groups components of one component list under a folder, which stores their indexes in its
 * members list. Messages reach free handler functions that unpack the elements and call the
 * methods for opening, deleting, moving in and dropping. MemberView hands out a sorted list whose
 * filter callback finds the folder through the MemberViews map and asks it for order, properties
 * and membership. ListChange keeps the stored indexes in step with reported additions and
 * deletions. A folder read from storage may have no member list until the read-extra phase of
 * FlattenExtra has run, which is why the methods test members for null.
 */
#include "components/component_list/folder_comp.h"

#include "components/component_list/component_list.h"
#include "components/kernel/containers.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/document_access.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/types_array.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/selections/selection.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/lists/ind_list.h"
#include "core/lists/list32.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cstring>
#include <map>

TClass CFolderComp::sClass(kCFolderCompClassTag, kCMivoComponentClassTag, 0,
                           &CFolderComp::RegisterClass);

namespace {

constexpr uint32_t kMsgOpenFolder = 0x7D080;
constexpr uint32_t kMsgDeleteFolder = 0x7D060;
constexpr uint32_t kMsgDeleteMember = 0x7D064;
constexpr uint32_t kMsgSetDataFromToken = 0x7D1A4;
constexpr uint32_t kElemDeleteKind = 0x7D1D7;
constexpr uint32_t kElemElementClass = 0x7D167;
constexpr uint32_t kElemSource = 0x7D267;
constexpr uint32_t kElemMoveKind = 0x7D1E7;
constexpr uint32_t kElemSelectMoved = 0x7D217;
constexpr uint32_t kPropExpandedFlag = 0x10483A;
constexpr uint32_t kPropElementsClass = 0x7D15A;
constexpr uint32_t kPropMemberView = 0x7D18A;
constexpr uint32_t kPropTokenOfElement = 0x7D11A;
constexpr uint32_t kPropSetToken = 0x8788A;
constexpr uint32_t kTypeTokenValue = 0x64040;
// The undo record of a component put into a folder.
constexpr uint32_t kCmdMoveIntoFolder = 0x7D164;
// A member component of the class that the document's format 3.0 and later put first.
constexpr uint32_t kColorListClassTag = 0x17D4842;
constexpr uint16_t kFormatColorListFirst = kDocuFormatColorList;
// The document's flag word: the second order is by name.
constexpr uint16_t kDocuSecondOrderByName = 0x0002;
// Kinds of a move: a move proper, and the most a folder takes.
constexpr int16_t kMoveKindMove = 3;
constexpr int16_t kMoveKindMost = 10;
// The conversion pass of old documents and the format below which folders dissolve.
constexpr int16_t kFlattenConvert = 100;
constexpr uint16_t kFormatFolders = 1024;
// The folder's component flags: expandable (auto-delete comes with every new one).
constexpr uint16_t kFolderFlags = kCompExpandable;
// The change a new folder asks of its document.
constexpr uint32_t kChangeFormat = 0x1451107;
constexpr uint32_t kChangeFormatFolders = 0x400;

CObject* MakeFolder(uintptr_t owner, uintptr_t index) {
    return new CFolderComp(reinterpret_cast<CObject*>(owner), static_cast<int32_t>(index));
}

CObject* StoredFolder(const RItem& item, TClassInstanceSize size) {
    return new CFolderComp(item, size);
}

CFolderComp* Self(CObject* self) {
    return static_cast<CFolderComp*>(self);
}

// Answers null for a missing value and for one that is not a token, so callers can pass looked-up
// elements straight in.
const TToken* TokenIn(const TValue* value) {
    return value && TToken::IsToken(value) ? TToken::Verify(value) : nullptr;
}

// A token with a non-empty part code addresses something inside its object. The message methods
// use this to tell the folder as a whole from a part of it.
bool HasPart(const TToken* token) {
    return token && token->PartCode() && !token->PartCode()->IsEmpty();
}

uintptr_t OpenHandler(CObject* self, TMessage* message) {
    // The looked-up element comes with a reference that TempRef gives back when the handler ends;
    // the method gets a borrowed pointer that may be null.
    TempRef<TValue> target(message->LookupElement(kElemContTarget));
    return StatusAnswer(Self(self)->OpenMsg(message, target.Get()));
}

uintptr_t DeleteHandler(CObject* self, TMessage* message) {
    TempRef<TValue> target(message->LookupElement(kElemContTarget));
    TempRef<TValue> kind(message->LookupElement(kElemDeleteKind));
    return StatusAnswer(Self(self)->DeleteMsg(message, target.Get(),
                                              static_cast<int16_t>(kind ? kind->payload : 0)));
}

uintptr_t SetDataFromTokenHandler(CObject* self, TMessage* message) {
    TempRef<TValue> elementClass(message->LookupElement(kElemElementClass));
    TempRef<TValue> target(message->LookupElement(kElemContTarget));
    TempRef<TValue> source(message->LookupElement(kElemSource));
    TempRef<TValue> kind(message->LookupElement(kElemMoveKind));
    TempRef<TValue> select(message->LookupElement(kElemSelectMoved));
    return StatusAnswer(Self(self)->SetDataFromToken(
        message, elementClass ? static_cast<uint32_t>(elementClass->payload) : 0, target.Get(),
        source.Get(),
        static_cast<int16_t>(kind && !kind->IsEmpty() ? kind->payload : kMoveKindMost),
        select && !select->IsEmpty() && select->GetBoolean()));
}

constexpr uint32_t kMsgDropTest = 0x104024;
constexpr uint32_t kElemDropTestDragger = 0x104177;
constexpr uint32_t kElemDropTestAnswer = 0x104187;
constexpr uint32_t kMsgDrop = 0xAE814;
constexpr uint32_t kElemDropDragger = 0xAE817;
// The posted move of a dropped token: record it, and let it run while a window is modal.
constexpr uint16_t kDropMovePostFlags = kPostRecord | kPostWhileModal;

// The value's reference is given back before the return, so the result is a borrowed pointer. It
// must not be kept beyond the handling of the message.
CObject* ObjectIn(TMessage* message, uint32_t key) {
    TempRef<TValue> value(message->LookupElement(key));
    return value ? value->ObjectPayload() : nullptr;
}

uintptr_t DropTestHandler(CObject* self, TMessage* message) {
    TempRef<TValue> target(message->LookupElement(kElemContTarget));
    TempRef<TValue> answer(message->LookupElement(kElemDropTestAnswer));
    CObject* drag = ObjectIn(message, kElemDropTestDragger);
    // A dynamic_cast of a null or unsuited object gives null, and DropTestMsg treats that as a
    // drop without types.
    return StatusAnswer(Self(self)->DropTestMsg(
        target.Get(), dynamic_cast<IDropTypes*>(drag),
        answer ? reinterpret_cast<TActaDropTestResult*>(answer->payload) : nullptr));
}

uintptr_t DropHandler(CObject* self, TMessage* message) {
    TempRef<TValue> target(message->LookupElement(kElemContTarget));
    TempRef<TValue> kind(message->LookupElement(kElemDeleteKind));
    return StatusAnswer(Self(self)->DropMsg(
        message, target.Get(), static_cast<int16_t>(kind && !kind->IsEmpty() ? kind->payload : 0),
        ObjectIn(message, kElemDropDragger)));
}

// The two arguments follow the parameters added in RegisterClass: first the sender, which is not
// used here, then the chain of changes.
uintptr_t ListChangeHandler(CObject* self, uintptr_t, uintptr_t info) {
    return StatusAnswer(Self(self)->ListChange(reinterpret_cast<const TListChangeInfo*>(info)));
}

// The index-list flags of a member view.
constexpr uint16_t kMemberViewFlags = 386;

// The folder whose member view each index list is.
std::map<const CList*, CFolderComp*>& MemberViews() {
    static std::map<const CList*, CFolderComp*> views;
    return views;
}

// Reads an operand's first four bytes as an entry. A missing, empty or shorter operand gives 0.
// The copy through memcpy avoids any demand on the alignment of the data.
int32_t OperandEntry(const TListOperand& operand) {
    int32_t v = 0;
    if (operand.handle && !operand.handle->IsEmpty() && operand.size >= 4)
        std::memcpy(&v, operand.handle->Lock(), 4);
    return v;
}

// The member view's filter: the folder's order, element and list properties, and which
// entries of the component list belong in it.
bool MemberViewFilter(TListFilterData* data) {
    const auto found = MemberViews().find(data->list);
    // Answering false means that the filter did not handle the call. A list that is not in the
    // map, or no longer in it, ends here.
    if (found == MemberViews().end()) return false;
    CFolderComp* folder = found->second;
    switch (data->code) {
    case kFilterCompare: {
        auto* d = reinterpret_cast<TListCompareFilterData*>(data);
        // The first operand goes in as b and the second as a, so kCompareLess means that the first
        // one is listed earlier.
        d->result = folder->CompareMembers(static_cast<uint32_t>(OperandEntry(d->first)),
                                           static_cast<uint32_t>(OperandEntry(d->second)));
        return true;
    }
    case kFilterGetElementProperty: {
        auto* view = static_cast<CList32*>(data->list);
        // Positions count from 1: a view with three entries accepts 1 to 3 and turns down 0 and 4.
        if (data->index < 1 || data->index > view->Count()) return false;
        const int32_t status = folder->MemberProperty(static_cast<uint32_t>(view->At(data->index)),
                                                      data->tag, data->value);
        // A refused property leaves data->result alone and is reported as not handled.
        if (status < 0) return false;
        data->result = status;
        return true;
    }
    case kFilterGetListProperty: {
        const int32_t status = folder->ListProperty(data->tag, data->value);
        if (status < 0) return false;
        data->result = status;
        return true;
    }
    case kFilterTestInsert: {
        auto* d = reinterpret_cast<TIndListTestData*>(data);
        d->result = folder->VisitMember(static_cast<CList32*>(d->list), d->index, d->kind);
        return true;
    }
    case kFilterRemoved:
        // The map entry goes before the reference does, because Release may destroy the folder and
        // no entry may point to it then. The folder pointer was copied out above, so it outlives
        // the erased entry.
        MemberViews().erase(found);
        folder->Release();
        return true;
    default:
        return false;
    }
}

} // namespace

void CFolderComp::RegisterClass() {
    const int32_t maker = RegisterMaker(kCFolderCompClassTag, &MakeFolder);
    gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamComponentEntry, kTypeComponentEntry, 0, 4, 0);
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CFolderComp), &StoredFolder);
    // The member list is declared as a field at its offset in the object, which ties the stored
    // field to members. The field key, type and offset must stay in agreement with the class.
    gClassList->AddField(c, kFieldFolderMembers, kTypeList32Ptr, 0,
                         VL_FIELD_OFFSET(CFolderComp, members));
    RegisterMessageMethod(&sClass, kMsgOpenFolder, &OpenHandler);
    RegisterMessageMethod(&sClass, kMsgDeleteFolder, &DeleteHandler);
    RegisterMessageMethod(&sClass, kMsgSetDataFromToken, &SetDataFromTokenHandler);
    RegisterMessageMethod(&sClass, kMsgDropTest, &DropTestHandler);
    RegisterMessageMethod(&sClass, kMsgDrop, &DropHandler);
    const int32_t change = RegisterMethod(&sClass, kMsgListChange, &ListChangeHandler);
    AddParameter(&sClass, change, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, change, kElemListChange, kTypeListChangePtr, 0, sizeof(void*), 0);
}

CFolderComp::CFolderComp(const CObject* owner, int32_t index)
    : CMivoComponent(owner, owner ? owner->Document() : nullptr, kFolderFlags, index),
      members(new CList32(this, 0, 0, 0, kTypeInt32)) {}

// Creates no member list. A stored one may be set through the registered field, and FlattenExtra
// makes an empty one if members is still null in the read-extra phase.
CFolderComp::CFolderComp(const RItem& item, TClassInstanceSize size) : CMivoComponent(item, size) {}

CFolderComp::~CFolderComp() {
    if (members) members->Release();
}

// Builds a new view at each call, and the caller owns the reference that is returned. Null means
// that the folder has no component list to draw on.
CIndList* CFolderComp::MemberView() {
    CComponentList* list = OwnComponentList();
    if (!list) return nullptr;
    CMivoDocument* document = MivoDocument();
    CObject* home = document ? static_cast<CObject*>(document->RuntimeOnlyHome()) : nullptr;
    // Sorting comes before the view is created, so an exception while sorting leaves no view to
    // clean up.
    const std::vector<uint32_t> sorted = SortedMembers();
    auto* view = new CIndList(home, list, 0, kMemberViewFlags, 0, 0);
    try {
        for (const uint32_t entry : sorted)
            view->InsertBefore(view->Count() + 1, static_cast<int32_t>(entry), true);
    } catch (...) {
        // The folder has not been counted or entered in the map yet, so the view is all that has
        // to be undone.
        view->Release();
        throw;
    }
    // The view holds the folder while it lives; its filter's last call lets the folder go.
    AddRef();
    MemberViews()[view] = this;
    // The filter is installed last. The inserts above therefore run without it, and its first call
    // already finds the folder in the map.
    view->SetFilter(&MemberViewFilter);
    return view;
}

void CFolderComp::Initialize(const TValue* value, bool* done, const TValue* properties, bool,
                             TMessage* message) {
    if (CDocument* document = Document()) {
        // The document is asked for the folder format before the base class sets anything up. A
        // negative answer throws, so a refusing document does not get a half-initialized folder;
        // without a document the question is skipped.
        const int32_t agreed = document->WantChange(kChangeFormat, kChangeFormatFolders, nullptr);
        if (agreed < 0) ThrowError(agreed);
    }
    CMivoComponent::Initialize(value, done, properties, false, message);
}

CStr* CFolderComp::CreateDefaultName() {
    return CreateDefaultNameFromDocuProp(kPropFolderCounter, kCautionListComponents,
                                         kTextFolderName, nullptr);
}

int32_t CFolderComp::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // The folder answers its own tags when no parameter qualifies the request. With a non-empty
    // parameter, even these tags go to the base class.
    if (!parameter || parameter->IsEmpty()) {
        if (tag == kPropElementsClass) {
            if (out) out->Set(kTypeTag, kCMivoComponentClassTag);
            return 0;
        }
        // Success without touching out: asking for the class tag serves as a test for being a
        // folder.
        if (tag == kCFolderCompClassTag) return 0;
        if (tag == kPropMemberView) {
            if (!out) return kStatusPropertyRefused;
            // TempRef gives back the reference from MemberView on leaving, after out has been set
            // and also if Set throws.
            TempRef<CIndList> view(MemberView());
            if (!view) return kStatusPropertyRefused;
            out->Set(view.Get(), kCIndListClassTag);
            return 0;
        }
    }
    return CMivoComponent::GetProperty(tag, out, parameter, flag);
}

void CFolderComp::FlattenExtra(int16_t phase, void* parameterBlock) {
    CMivoComponent::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenReadExtra) {
        // A stored member list must be a list of 32-bit values.
        if (members && !members->IsA(kCList32ClassTag)) ThrowError(kStatusBadCluster);
        if (!members) members = new CList32(this, 0, 0, 0, kTypeInt32);
        return;
    }
    if (phase != kFlattenConvert || !parameterBlock) return;
    // The format is the second 16-bit word of the block. A document of format 1023 has its folders
    // dissolved, while one of format 1024 keeps them.
    const uint16_t format = static_cast<const uint16_t*>(parameterBlock)[1];
    if (format < kFormatFolders) Dissolve();
}

// Answers a copy, so callers can loop over it while deletions or change notices alter the stored
// list.
std::vector<int32_t> CFolderComp::Members() const {
    std::vector<int32_t> out;
    if (!members) return out;
    for (int32_t i = 1; i <= members->Count(); ++i)
        out.push_back(members->At(i));
    return out;
}

bool CFolderComp::IsMember(int32_t index) const {
    // Find answers a position counted from 1, so a result above 0 means found.
    return members && members->Find(index, 0) > 0;
}

// Keeps the list ascending and free of duplicates, provided it was ascending before. With 3 and 7
// stored, inserting 5 moves before from 1 to 2, where 7 stops the loop, and gives 3, 5, 7. An
// index of 0 or less, or one already present, changes nothing and does not mark the cluster dirty.
void CFolderComp::InsertMember(int32_t index) {
    if (!members || index <= 0 || IsMember(index)) return;
    int32_t before = 1;
    while (before <= members->Count() && members->At(before) < index)
        ++before;
    members->InsertBefore(before, index, true);
    SetClusterDirty();
}

void CFolderComp::DeleteMember(int32_t index) {
    if (!members) return;
    // The cluster is marked dirty only when an entry really goes, so deleting an index that is not
    // a member causes no write.
    if (const int32_t at = members->Find(index, 0); at > 0) {
        members->DeleteAt(at);
        SetClusterDirty();
    }
}

void CFolderComp::CheckMembers() {
    CComponentList* list = OwnComponentList();
    if (!members || !list) return;
    // The loop runs from the end because DeleteMember closes the gap. Going forward, the entry
    // after a deleted one would slide into its place and be skipped. The folder's own index is
    // dropped as well as indexes without a valid component.
    for (int32_t i = members->Count(); i >= 1; --i) {
        const int32_t index = members->At(i);
        if (index == ComponentIndex() || !list->ComponentValid(index)) DeleteMember(index);
    }
}

// Tells whether the component is this folder or lies in it at any depth. It climbs from the
// component through its folder indexes rather than searching members downward; index 0 means that
// no folder is above.
bool CFolderComp::Contains(CMivoComponent* component) {
    CComponentList* list = OwnComponentList();
    if (!component) return false;
    if (component == this) return true;
    if (!list) return false;
    // Each step goes up one folder; a stored cycle ends once every entry was passed.
    int32_t folder = component->GetFolderComponentIndex();
    for (int32_t steps = 0; folder != 0 && steps <= list->Count(); ++steps) {
        if (folder == ComponentIndex()) return true;
        CObject* next = list->ComponentObjectAt(folder);
        if (!CObject::IsA(next, kCMivoComponentClassTag)) return false;
        folder = static_cast<CMivoComponent*>(next)->GetFolderComponentIndex();
    }
    return false;
}

int32_t CFolderComp::OpenMsg(TMessage* message, const TValue* target) {
    const TToken* token = TokenIn(target);
    if (!token || **token != this) ThrowError(kStatusBadParameter);
    // Opening a part of the folder is left to the base class; the code below concerns the folder
    // itself.
    if (HasPart(token)) return kStatusPassToBase;
    // A query asks whether opening is possible, so it is answered before the expanded state
    // changes.
    if (message && message->IsQuery()) return 0;
    // Opening toggles: an expanded folder gets 0 and collapses, a collapsed one gets 1 and
    // expands.
    const TValue expanded(kTypeBoolean, (ComponentFlags() & kCompExpanded) ? 0 : 1);
    SetProperty(kPropExpandedFlag, &expanded, nullptr);
    if (CComponentList* list = OwnComponentList())
        list->NotifyChangeAt(ComponentIndex(), kPropExpandedFlag);
    return 0;
}

// Deletes the visible members first and then the folder. Targets that are no tokens, or that name
// a part, are answered with 0 and nothing happens, while a token of another object throws.
int32_t CFolderComp::DeleteMsg(TMessage* message, const TValue* target, int16_t kind) {
    const TToken* token = TokenIn(target);
    if (!token || target->typeId != kTypeTokenValue || HasPart(token)) return 0;
    if (**token != this) ThrowError(kStatusBadParameter);
    // Consent is obtained before the first member is touched, so a refusal throws with the folder
    // and its members still complete.
    const int32_t agreed = WantChange(0, 0, nullptr);
    if (agreed < 0) ThrowError(agreed);
    TempRef<CFolderComp> hold(this);
    // TempRef takes over a reference without adding one, so this AddRef supplies the one it
    // releases. It keeps the folder alive while deleted members may drop theirs.
    AddRef();
    if (CComponentList* list = OwnComponentList()) {
        for (const int32_t index : Members()) {
            // Validity is tested anew for each index, because deleting one member may have removed
            // a later one from the list. Hidden members get no delete message.
            if (!list->ComponentValid(index) || (list->ComponentFlags(index) & kCompHidden))
                continue;
            CObject* member = list->ComponentObjectAt(index);
            if (!member || member == this) continue;
            TToken memberToken(member, nullptr);
            const TValue kindValue(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(kind)));
            TMessage remove(kMsgDeleteMember, this, 0, 2, kElemContTarget, kEncodeCopy,
                            &memberToken, kElemDeleteKind, kEncodeCopy, &kindValue);
            // The member receives the message itself, with a token of itself as target and the
            // same kind, so its own class decides how it is deleted.
            member->Message(&remove);
        }
    }
    DeleteComp(message, kind);
    return 0;
}

int32_t CFolderComp::SetDataFromToken(TMessage* message, uint32_t elementClass,
                                      const TValue* target, const TValue* source, int16_t kind,
                                      bool select) {
    // This method takes whole components; any other element class is reported as not handled,
    // before the target is examined.
    if (elementClass != kCMivoComponentClassTag) return kStatusNotHandled;
    const TToken* token = TokenIn(target);
    if (!token || **token != this) ThrowError(kStatusBadParameter);
    if (HasPart(token)) ThrowError(kStatusNotAToken);
    const TToken* from = TokenIn(source);
    // A source that is no token, names a part or is not a component is ignored with status 0, not
    // raised as an error.
    if (!from || HasPart(from) || !CObject::IsA(**from, kCMivoComponentClassTag)) return 0;
    auto* component = static_cast<CMivoComponent*>(**from);
    const int32_t agreed = WantChange(0, 0, nullptr);
    if (agreed < 0) ThrowError(agreed);
    CMivoDocument* document = MivoDocument();
    // Within one document, kinds up to 10 move the component itself. A component of another
    // document, or a kind such as 11, goes on to the copy below.
    if (component->Document() == Document() && kind <= kMoveKindMost) {
        if (kind == kMoveKindMove) {
            // Contains also answers true for the folder itself, so this one test refuses both
            // dropping a folder on itself and moving it into a folder that it holds. Either would
            // close a loop of folders.
            if (component->IsA(kCFolderCompClassTag) &&
                static_cast<CFolderComp*>(component)->Contains(this))
                return kStatusFolderInItself;
            // A plain move ends after this call: it makes no undo record, leaves auto-delete alone
            // and ignores select.
            component->SetFolderComponent(ComponentIndex(), false);
            return 0;
        }
        if (component == this) return kStatusFolderInItself;
        component->SetAutoDelete(false);
        component->SetFolderComponent(ComponentIndex(), false);
        component->MakeUndoer(message, kCmdMoveIntoFolder, true, 0);
        if (select && document) document->SelectComp(component->ComponentIndex(), message);
        return 0;
    }
    if (!document) return 0;
    // The source component stays where it is; its clone is put into this folder. If no component
    // comes back, the method ends with 0 and the folder is unchanged.
    CObject* copy = CloneComponentInto(document, kCloneKindPieceCopy, *from);
    if (!CObject::IsA(copy, kCMivoComponentClassTag)) return 0;
    auto* made = static_cast<CMivoComponent*>(copy);
    made->SetAutoDelete(false);
    made->SetFolderComponent(ComponentIndex(), false);
    if (select) document->SelectComp(made->ComponentIndex(), message);
    return 0;
}

int32_t CFolderComp::ListChange(const TListChangeInfo* changes) {
    // Changes are applied along the newer links, so later ones win. If index 5 is deleted and then
    // added, it ends up as a member; in the reverse order it would be lost. The folder's own
    // addition is skipped, so it does not become its own member.
    for (const TListChangeInfo* c = changes; c; c = c->newer) {
        if (c->kind == kListChangeDeleted)
            DeleteMember(c->index);
        else if (c->kind == kListChangeAdded && c->index != ComponentIndex())
            InsertMember(c->index);
    }
    return 0;
}

// Frees the members, empties the list and deletes the folder's stored cluster. The components
// themselves stay in the component list.
void CFolderComp::Dissolve() {
    CComponentList* list = OwnComponentList();
    if (!list) return;
    TempRef<CFolderComp> hold(this);
    // Supplies the reference that hold releases at the end, so the folder survives until its
    // cluster has been dealt with.
    AddRef();
    // Notifications are suspended while the members change and must be resumed on both ways out;
    // the catch block does it for the exception path.
    list->SuspendNotifications();
    try {
        for (const int32_t index : Members()) {
            if (!list->ComponentValid(index)) continue;
            CObject* member = list->ComponentObjectAt(index);
            if (CObject::IsA(member, kCMivoComponentClassTag))
                static_cast<CMivoComponent*>(member)->RemoveProperty(kListKeyFolders,
                                                                     static_cast<uint32_t>(index));
            // Clears the in-folder bit and keeps the other flags. This also happens for a valid
            // entry whose object is not a component object, where no property was removed.
            list->SetComponentFlags2(
                index, static_cast<uint16_t>(list->ComponentFlags2(index) & ~kCompFlags2InFolder));
        }
    } catch (...) {
        list->ResumeNotifications();
        throw;
    }
    list->ResumeNotifications();
    while (members && members->Count() > 0)
        members->DeleteAt(members->Count());
    if (Sorvex::IItemRecord* item = ClusterItem()) {
        item->AddRef();
        RClusterItem cluster{RItem(item)};
        cluster.DeleteCluster();
    }
}

// Answers how b stands to a, in that order of parameters: kCompareLess puts b first. The tests run
// from the inventory order down to the bare index, so two different valid entries do not end as
// equal.
uint16_t CFolderComp::CompareMembers(uint32_t b, uint32_t a) {
    if (a == b) return kCompareEqual;
    CComponentList* list = OwnComponentList();
    // The index is the masked part of an entry; bits outside the mask may mark an entry as
    // something other than the plain component.
    const auto bi = static_cast<int32_t>(b & kMemberIndexBits);
    const auto ai = static_cast<int32_t>(a & kMemberIndexBits);
    // An invalid entry has no place in the order, so the answer is neither less nor greater.
    // SortedMembers filters such entries out before sorting.
    if (!list || !list->ComponentValid(bi) || !list->ComponentValid(ai)) return kCompareNone;
    CDocument* document = Document();
    const bool secondByName = document && (document->DocuFlags() & kDocuSecondOrderByName);
    // Two fixed components keep the order of their entries.
    const bool bothFixed =
        (list->ComponentFlags(bi) & kCompFixed) && (list->ComponentFlags(ai) & kCompFixed);
    const uint16_t answer =
        bothFixed ? kCompareEqual
                  : list->CompareInInventory(bi, ai,
                                             secondByName ? CComponentList::kSecondOrderNames
                                                          : CComponentList::kSecondOrderKinds);
    if (answer != kCompareEqual) return answer;
    // Two entries of the same component differ in the bits outside the mask, so the whole values
    // decide.
    if (bi == ai) return b < a ? kCompareLess : kCompareGreater;
    CMivoDocument* mivo = MivoDocument();
    if (mivo && mivo->CurrentDocuFormat() >= kFormatColorListFirst && (a & ~kMemberIndexBits)) {
        // Reached when the inventory order is equal and a carries bits outside the mask. A
        // component of the color list class then goes first, whichever side it is on.
        if (list->ComponentClassAt(bi) == kColorListClassTag) return kCompareLess;
        if (list->ComponentClassAt(ai) == kColorListClassTag) return kCompareGreater;
    }
    // The lower index goes first as the last resort: with all else equal, entry 4 comes before
    // entry 9. Two fixed components usually get here directly.
    return bi < ai ? kCompareLess : kCompareGreater;
}

std::vector<uint32_t> CFolderComp::SortedMembers() {
    // Stored members that name no component are left out: the order is then a strict one.
    CComponentList* list = OwnComponentList();
    std::vector<uint32_t> entries;
    for (const int32_t index : Members())
        if (list && list->ComponentValid(index)) entries.push_back(static_cast<uint32_t>(index));
    // std::stable_sort needs a strict weak order, so the predicate is true for kCompareLess alone;
    // an equal or undecided pair counts as not less.
    std::stable_sort(entries.begin(), entries.end(), [this](uint32_t x, uint32_t y) {
        return CompareMembers(x, y) == kCompareLess;
    });
    return entries;
}

// Answers a property for one line of the member view. A null out is allowed for the token and name
// tags and then merely confirms that the property exists.
int32_t CFolderComp::MemberProperty(uint32_t entry, uint32_t tag, TValue* out) {
    // Entries with bits outside the index mask are refused before being used as an index.
    if (entry & ~kMemberIndexBits) return kStatusPropertyRefused;
    CComponentList* list = OwnComponentList();
    const auto index = static_cast<int32_t>(entry);
    if (!list || !list->ComponentValid(index)) return kStatusPropertyRefused;
    CObject* member = list->ComponentObjectAt(index);
    if (!member) return kStatusPropertyRefused;
    switch (tag) {
    case kPropElementToken:
    case kPropTokenOfElement: {
        TToken token(member, nullptr);
        if (out) out->Set(&token, true);
        return 0;
    }
    case kPropElementValue: {
        TempRef<CStr> name(new CStr);
        list->GetComponentName(index, name.Get());
        if (out) out->Set(name.Get(), kCStrClassTag);
        return 0;
    }
    default:
        // Tags not handled here are asked of the member object itself, so its own class supplies
        // the value.
        return member->GetProperty(tag, out, nullptr, false);
    }
}

// Answers for the list as a whole: both token tags give the token of the folder, not of a member.
// Any other tag is refused, which the filter turns into not handled.
int32_t CFolderComp::ListProperty(uint32_t tag, TValue* out) {
    switch (tag) {
    case kPropTokenOfElement:
    case kPropSetToken: {
        TToken token(this, nullptr);
        if (out) out->Set(&token, true);
        return 0;
    }
    case kPropInventoryListKind:
        if (out) out->Set(kTypeUInt16, kInventoryListKindFolder);
        return 0;
    default:
        return kStatusPropertyRefused;
    }
}

// Decides whether an index belongs in the view. True requires a stored member that is valid and
// visible.
bool CFolderComp::VisitMember(CList32* view, int32_t index, int32_t kind) {
    if (!IsMember(index)) return false;
    CComponentList* list = OwnComponentList();
    if (!list || !list->ComponentValid(index)) return false;
    if (list->ComponentFlags(index) & kCompListsOwnEntries) {
        CObject* member = list->ComponentObjectAt(index);
        // Such a component is not listed itself, hence the false answer below. When the visit asks
        // for it, the component adds its own entries to the view instead.
        if (kind == kVisitAddsOwnEntries && view && CObject::IsA(member, kCMivoComponentClassTag))
            static_cast<CMivoComponent*>(member)->AddToInventoryList(view);
        return false;
    }
    return list->ComponentVisible(index);
}

int32_t CFolderComp::TokenAccessor(int32_t request, void* params) {
    if (request == kTokRequestInsertionPos && params) {
        auto* p = static_cast<TTokPositionParams*>(params);
        if (p->result) {
            // The folder names itself as the insertion position. Other requests, and a position
            // request without a place for the result, go to the base class.
            p->result->SetToken(this, nullptr);
            return 0;
        }
    }
    return CMivoComponent::TokenAccessor(request, params);
}

int32_t CFolderComp::DropTestMsg(const TValue* target, IDropTypes* drag,
                                 TActaDropTestResult* answer) {
    const TTypesArray* types = drag ? drag->DropTypes() : nullptr;
    // With no types or no place for the verdict, the answer stays as the caller prepared it, and
    // the status is still 0.
    if (!types || !answer) return 0;
    // Into a part of the folder only an untyped drop would go.
    const uint32_t wanted = HasPart(TokenIn(target)) ? 0 : kCMivoComponentClassTag;
    for (int32_t i = 0; i < types->Count(); ++i) {
        if ((*types)[i].type != wanted) continue;
        answer->verdict = kDropVerdictMove;
        // The first matching type wins, and its index counts from 0: if the component class is
        // second in the list, typeIndex becomes 1. Without a match the answer is left untouched.
        answer->typeIndex = i;
        break;
    }
    return 0;
}

namespace {

// The tokens of a selection's token value, one or a list of them.
std::vector<TToken> TokensOf(const TValue& value) {
    std::vector<TToken> tokens;
    if (TToken::IsToken(&value)) {
        tokens.push_back(*TToken::Verify(&value));
    } else if (value.Kind() == kKindList) {
        const auto* list = static_cast<const TValueList*>(static_cast<const TSimpleValue*>(&value));
        // List elements count from 1, and those that are not tokens are skipped. A token is copied
        // into the vector before TempRef gives its element back.
        for (int32_t n = 1; n <= list->ElementCount(); ++n) {
            TempRef<TValue> element(list->NthElement(n));
            if (element && TToken::IsToken(element.Get()))
                tokens.push_back(*TToken::Verify(element.Get()));
        }
    }
    return tokens;
}

// The document the selection selects in: its own, else its owner object's (or the owner object
// when that is a document).
CDocument* SelectionDocument(CSelection* selection) {
    if (CDocument* document = selection->Document()) return document;
    CObject* owner = selection->OwnerObject();
    if (!owner) return nullptr;
    if (CDocument* document = ObjectAsDocument(owner)) return document;
    return owner->Document();
}

} // namespace

// Turns a drop into posted move messages, one for each selected token, rather than moving anything
// itself. The status 0 therefore says that the drop was accepted, not that the moves succeeded.
int32_t CFolderComp::DropMsg(TMessage*, const TValue* target, int16_t kind, CObject* dragger) {
    const TToken* token = TokenIn(target);
    if (!token || **token != this) ThrowError(kStatusBadParameter);
    auto* drag = dynamic_cast<ISelectionDragger*>(dragger);
    CSelection* selection = drag ? drag->SourceSelection() : nullptr;
    // A missing dragger, or one that does not offer a selection, is turned down here, which also
    // makes it sound to use drag further on.
    if (!selection || kind > kMoveKindMost) return kStatusDropNotTaken;
    const std::vector<TToken> tokens = TokensOf(selection->SelectionToken());
    CDocument* own = Document();
    CDocument* from = SelectionDocument(selection);
    // A selection in another document is not taken, whatever its tokens name.
    if (from && from != own) return kStatusDropNotTaken;
    if (!from) {
        // A selection of no document: one of its tokens must lie in the folder's.
        const bool here = std::any_of(tokens.begin(), tokens.end(), [own](const TToken& t) {
            CObject* object = *t;
            return object && object->Document() == own;
        });
        // With no tokens at all, any_of answers false, so an empty selection without a document is
        // refused too.
        if (!here) return kStatusDropNotTaken;
    }
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher) return 0;
    CObject* dropView = drag->DropView();
    const TToken folder(this, nullptr);
    for (const TToken& dropped : tokens) {
        // Each token gets a message of its own. TempRef gives back the creator's reference at the
        // end of the round, after the message has been posted.
        TempRef<TMessage> move(new TMessage(kMsgSelMoveData, this));
        TToken moved = dropped;
        TToken into = folder;
        TValue select(kTypeBoolean, 1);
        move->SetElement(kElemContTarget, &moved, true);
        move->SetElement(kElemSelPosition, &into, true);
        move->SetElement(kElemSelectMoved, &select, true);
        // The drop view is optional; without one, the message simply lacks that element.
        if (dropView) {
            TValue view(dropView, kTypeObjectPtr);
            move->SetElement(kElemSelDropView, &view, true);
        }
        dispatcher->PostMessage(move.Get(), nullptr, nullptr, kDropMovePostFlags);
    }
    return 0;
}
