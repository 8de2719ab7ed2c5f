/*
 * Sets up and tears down the base component, and keeps its keyed property lists and element names.
 * Lists join and leave one chain through AddPropertyList and RemovePropertyList, which mark the
 * cluster dirty and send the list notices. Names live in a dictionary on that chain whose value
 * list is a string list: a key's dictionary index is also the index of its string, so the name
 * methods pair the two by index. After a read, FlattenExtra checks the chain that their unchecked
 * casts rely on. The rest throws range errors for integers and composes their text.
 */
#include "components/kernel/mivo_component.h"

#include "core/strings/string_list.h"

#include "components/kernel/containers.h"
#include "components/kernel/mivo_sel.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/class_list.h"
#include "core/persistence/cluster.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/lists/object_list.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/string_list.h"
#include "storage/documents/document.h"
#include "storage/item_addresses/generic_addrs.h"

#include <cstdint>

TClass CMivoComponent::sClass(kCMivoComponentClassTag, kCActorClassTag, 0,
                              &CMivoComponent::RegisterClass);

void CMivoComponent::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CMivoComponent), nullptr);
    // Of this class's own members, the four entered here are the stored ones. The 16-bit
    // storedIndex stands in for componentIndex, which is not entered.
    gClassList->AddField(c, kFieldComponentIndex, kTypeComponentIndex, 0,
                         VL_FIELD_OFFSET(CMivoComponent, storedIndex));
    gClassList->AddField(c, kFieldComponentFlags, kTypeComponentFlags, 0,
                         VL_FIELD_OFFSET(CMivoComponent, componentFlags));
    gClassList->AddField(c, kFieldComponentContainers, kTypeContainersPtr, 0,
                         VL_FIELD_OFFSET(CMivoComponent, containers));
    gClassList->AddField(c, kFieldComponentPropertyLists, kTypePropertyListPtr, 0,
                         VL_FIELD_OFFSET(CMivoComponent, propertyLists));
    RegisterMessageHandlers();
}

// State word 1 sets the initialising bit and leaves the four clone-status bits 0, which
// CloneStatus reads as -1. Without kCompFixed the component gets auto-delete even when the caller
// did not pass that flag.
CMivoComponent::CMivoComponent(const CObject* owner, CActor* nextHandler, uint16_t flags,
                               int32_t index)
    : CActor(owner, nextHandler), componentFlags(flags), stateWord(1) {
    SetComponentIndex(index);
    if (!(flags & kCompFixed)) componentFlags |= kCompAutoDelete;
}

void CMivoComponent::SetComponentIndex(int32_t index) {
    componentIndex = index;
    // An index too large for the stored field becomes 0 rather than being cut to a wrong number:
    // 32767 is stored as it is, 32768 as 0, while componentIndex keeps the full value.
    storedIndex = index > 0 && index <= INT16_MAX ? static_cast<int16_t>(index) : int16_t{0};
}

CMivoComponent::CMivoComponent(const RItem& item, TClassInstanceSize size) : CActor(item, size) {}

CActor* CMivoComponent::DocumentActor(const CObject* owner) {
    return owner ? dynamic_cast<CActor*>(owner->Document()) : nullptr;
}

namespace {

// The selections of `component` that its generic addresses hold (for undo records, saved
// selections) are told it goes: they go with its property lists, after the derived parts of
// the component have gone, and must no longer reach it. Apart from the destructor, which most
// components (holding no property list, let go of by the thousand at a document's close) pass
// without a call.
[[gnu::noinline]] void SelectionsHeldLoseComponent(const CMivoComponent* component) {
    CList* held = component->GetPropertyList(kListKeyGenericObjects);
    if (!held || !held->IsA(kCObjectListClassTag)) return;
    auto* objects = static_cast<CObjectList*>(held);
    // Elements count from 1 and one may be null. The owner test leaves alone the selections in
    // this list that belong to another component.
    for (int32_t i = 1; i <= objects->Count(); ++i)
        if (CObject* object = objects->At(i); object && object->IsA(kCMivoSelClassTag))
            if (auto* selection = static_cast<CMivoSel*>(object);
                selection->OwnerObject() == component)
                selection->ComponentGone();
}

} // namespace

CMivoComponent::~CMivoComponent() {
    while (CMivoSel* selection = selections) {
        // The head moves on before ComponentGone is called, so the loop reads no link of a
        // selection that has already been told.
        selections = selection->NextSelection();
        selection->ComponentGone();
    }
    if (propertyLists) {
        // The list of generic addresses hangs on this chain, so its selections must be told before
        // Release lets the lists go.
        SelectionsHeldLoseComponent(this);
        PropertyChain::Release(propertyLists);
    }
    if (containers) containers->Release();
}

void CMivoComponent::Initialize(const TValue*, bool*, const TValue* properties, bool apply,
                                TMessage*) {
    if (apply && !ProcessPropRecord(properties, nullptr, nullptr))
        ThrowError(kStatusPropertyRefused);
}

void CMivoComponent::AddToInventoryList(CList32*) {}

void CMivoComponent::SetInitializing(bool on) {
    stateWord = static_cast<uint16_t>(on ? (stateWord | 0x0001) : (stateWord & ~0x0001));
}

void CMivoComponent::SetCloneStatus(int status) {
    // The status sits in the top four bits, raised by one so that 0 can mean -1. Status 2 gives 3
    // << 12 = 0x3000, and CloneStatus reads 3 - 1 = 2. The mask keeps the low twelve bits, the
    // initialising bit among them.
    stateWord = static_cast<uint16_t>(((status + 1) << 12) | (stateWord & 0x0FFF));
}

// ---- the property-list chain ----

void CMivoComponent::AddPropertyList(CList* list) {
    if (!list) return;
    // The element-name dictionary heads the chain.
    PropertyChain::Insert(propertyLists, list, list->ListKey() == kListKeyElementNames);
    SetClusterDirty();
    PropertyListChanged(list);
}

void CMivoComponent::RemovePropertyList(CList* list) {
    if (!list) return;
    list->AddRef(); // told of its going before it goes
    // When the list is not in this chain, nothing is marked dirty or told, and just the reference
    // taken above is given back.
    if (PropertyChain::Remove(propertyLists, list)) {
        SetClusterDirty();
        PropertyListGone(list);
    }
    list->Release();
}

namespace {

// A read component's property lists as stored: every list sound, and the first of the
// element-name key a dictionary of strings. Kept out of line, apart from the phases' dispatch,
// which every component passes three times a read, most of them with no list.
[[gnu::noinline]] void CheckStoredPropertyLists(const CList* lists) {
    bool names = false;
    for (const CList* list : PropertyChain::CheckedStored(lists)) {
        TGenericAddrTable::CheckStored(list);
        if (!names && list->ListKey() == kListKeyElementNames) {
            // The first list of that key is the element-name dictionary.
            names = true;
            // NameDictionary and NameStrings cast without testing the class, so a dictionary or
            // value list of another class has to stop the read here.
            if (!list->IsA(kCUDictClassTag) ||
                !CObject::IsA(static_cast<const CObject*>(static_cast<const void*>(
                                  static_cast<const CUDict*>(list)->ValueList())),
                              kCStrListClassTag))
                ThrowError(kStatusBadCluster);
        }
    }
}

} // namespace

void CMivoComponent::FlattenExtra(int16_t phase, void* parameterBlock) {
    CActor::FlattenExtra(phase, parameterBlock);
    switch (phase) {
    case kFlattenReadExtra:
        ComponentFlattenExtra(phase, parameterBlock);
        if (propertyLists) CheckStoredPropertyLists(propertyLists);
        return;
    case kFlattenAskFallback:
    case kFlattenTakenOut:
        ComponentFlattenExtra(phase, parameterBlock);
        return;
    default:
        return; // the raw part read, the cluster read, the writing phases: nothing of its own
    }
}

CList* CMivoComponent::GetPropertyList(uint32_t key) const {
    return PropertyChain::Find(propertyLists, key);
}

// ---- the element-name dictionary ----

CUDict* CMivoComponent::NameDictionary() const {
    return static_cast<CUDict*>(GetPropertyList(kListKeyElementNames));
}

CStrList* CMivoComponent::NameStrings() const {
    CUDict* d = NameDictionary();
    return d ? static_cast<CStrList*>(d->ValueList()) : nullptr;
}

// On first use the dictionary gets its key and its string list before it is chained, because
// AddPropertyList places it by its key and tells others of it at once.
int32_t CMivoComponent::AddName(const CStr& name, uint32_t key) {
    CUDict* d = NameDictionary();
    if (!d) {
        d = new CUDict(this, 0);
        d->SetListKey(kListKeyElementNames);
        d->SetValueList(new CStrList(d, 0, 0));
        AddPropertyList(d);
    }
    const int32_t index = d->Set(key, nullptr);
    // Set answers the key's index, and the string goes in at that same index. This pairing is what
    // every later lookup depends on.
    NameStrings()->ReplaceAt(index, name);
    return index;
}

void CMivoComponent::RemoveName(uint32_t key) {
    CUDict* d = NameDictionary();
    if (!d) return;
    if (const int32_t index = d->Lookup(key)) d->DeleteAt(index);
    // Deleted entries can stay behind as invalid ones, so the count cannot show that no name is
    // left. With entries 1 and 3 invalid and 2 valid the dictionary stays; once 2 goes as well, it
    // leaves the chain.
    bool empty = true;
    for (int32_t i = 1; i <= d->Count() && empty; ++i)
        empty = !d->ElementValid(i);
    if (empty) RemovePropertyList(d);
}

void CMivoComponent::ChangeName(int32_t index, const CStr& name) {
    if (CStrList* names = NameStrings(); names && index >= 1 && index <= names->Count())
        names->ReplaceAt(index, name);
}

int32_t CMivoComponent::FindName(const CStr& name, int32_t start, uint16_t* position) {
    CStrList* names = NameStrings();
    CUDict* d = NameDictionary();
    if (!names) return 0;
    // A string can match although its dictionary entry is invalid, so such a hit is passed over
    // and the search resumes from it. The code in position belongs to the last hit tried.
    for (int32_t i = names->Find(name, start, position); i; i = names->Find(name, i, position))
        if (d->ElementValid(i)) return i;
    return 0;
}

uint32_t CMivoComponent::KeyOfName(const CStr& name) {
    CStrList* names = NameStrings();
    if (!names) return 0;
    const int32_t i = names->FindEqual(name, kFindRelaxed, 0);
    return i ? GetNameKey(i) : 0;
}

CStr* CMivoComponent::NameOfKey(uint32_t key, CStr* out) {
    CUDict* d = NameDictionary();
    const int32_t index = d ? d->Lookup(key) : 0;
    return index ? GetName(index, out) : nullptr;
}

CStr* CMivoComponent::GetName(int32_t index, CStr* out) {
    CStrList* names = NameStrings();
    // NameStrings reaches the strings through the dictionary, so a non-null list means that
    // NameDictionary is not null here either.
    if (!names || index < 1 || index > names->Count() || !NameDictionary()->ElementValid(index))
        return nullptr;
    return names->GetAt(index, out);
}

// Zero stands for no dictionary, an index out of range and an invalid entry alike, so a stored key
// of 0 could not be told from a missing one.
uint32_t CMivoComponent::GetNameKey(int32_t index) {
    CUDict* d = NameDictionary();
    uint32_t key = 0;
    if (!d || index < 1 || index > d->Count() || !d->ElementValid(index) || !d->Key(index, &key))
        return 0;
    return key;
}

int32_t CMivoComponent::NameIndexOfKey(uint32_t key) {
    CUDict* d = NameDictionary();
    return d ? d->Lookup(key) : 0;
}

uint16_t CMivoComponent::CompareNames(int32_t index, CMivoComponent* other, int32_t otherIndex) {
    CStrList* mine = NameStrings();
    CStrList* theirs = other ? other->NameStrings() : nullptr;
    if (!mine || !theirs) return 0;
    return mine->StrCompare(index, theirs, otherIndex);
}

void CMivoComponent::RemoveNameDictionary() {
    // Without a dictionary this passes null, which RemovePropertyList ignores.
    RemovePropertyList(NameDictionary());
}

// ---- range checks ----

TClass CRangeException::sClass(kCRangeExceptionClassTag, kCExceptionClassTag, 0,
                               &CRangeException::RegisterClass);

namespace {

TValue* LimitValue(TSimpleValue* limit, bool adopt) {
    // A value is made even for a null limit and then stays empty, so the exception can test and
    // delete both limits without null checks.
    auto* v = new TValue;
    if (limit) v->Set(limit, !adopt);
    return v;
}

} // namespace

CRangeException::CRangeException(TSimpleValue* min, bool adoptMinimum, TSimpleValue* max,
                                 bool adoptMaximum, bool lower, CObject* c, uint16_t flags)
    : minimum(LimitValue(min, adoptMinimum)), maximum(LimitValue(max, adoptMaximum)),
      lowerViolated(lower), limitFlags(flags) {
    if (c) SetContext(c);
}

CRangeException::~CRangeException() {
    delete minimum;
    delete maximum;
}

void IntRangeCheck(int32_t minimum, int32_t value, int32_t maximum, uint16_t limitFlags,
                   uint32_t typeId, CObject* context) {
    bool lower = false;
    // With limits 1 to 10 and flag 0x2, the value 10 fails here and is reported as above the
    // maximum. With flag 0x1, the value 1 passes here, fails 1 > 1 below and sets lower.
    if ((limitFlags & 0x2) ? value < maximum : value <= maximum) {
        if ((limitFlags & 0x1) ? value > minimum : value >= minimum) return;
        lower = true;
    }
    // Going through uint32_t keeps a negative limit to its 32 bits: -1 is handed over as
    // 0xFFFFFFFF, without sign extension to a wider uintptr_t.
    TValue low(typeId, static_cast<uintptr_t>(static_cast<uint32_t>(minimum)));
    TValue high(typeId, static_cast<uintptr_t>(static_cast<uint32_t>(maximum)));
    // The limits are copied, not adopted, because low and high are locals that end with the throw.
    // The pointer is thrown as CException*, so a handler for CRangeException* would not catch it.
    throw static_cast<CException*>(
        new CRangeException(&low, false, &high, false, lower, context, limitFlags));
}

// ---- the text of a range error ----

namespace {

constexpr int16_t kRangeTextsList = 701;
// Texts 1 to 4 for both limits (the limit flags' two low bits added), 5 and 6 for a maximum
// alone, 7 and 8 for a minimum alone.
constexpr int32_t kRangeTextBoth = 1;
constexpr int32_t kRangeTextMaximum = 5;
constexpr int32_t kRangeTextMinimum = 7;

} // namespace

CStr* CRangeException::ErrorText(TMessage*, uint16_t) {
    const bool hasMinimum = !minimum->IsEmpty();
    const bool hasMaximum = !maximum->IsEmpty();
    // Both limits exclusive give 1 + 3 = text 4. A maximum alone gives 5, or 6 when exclusive; a
    // minimum alone gives 7, or 8 when exclusive.
    int32_t index = kRangeTextBoth + (limitFlags & 0x3);
    if (!hasMinimum) index = kRangeTextMaximum + ((limitFlags & 0x2) ? 1 : 0);
    if (!hasMaximum) index = kRangeTextMinimum + ((limitFlags & 0x1) ? 1 : 0);
    auto* text = new CStr;
    ResGetString(index, kRangeTextsList, nullptr, text);
    // The minimum fills parameter 0 and the maximum parameter 1; an empty limit leaves the text as
    // it is.
    ReplaceWithLimit(true, text, 0);
    ReplaceWithLimit(false, text, 1);
    return text;
}

void CRangeException::ReplaceWithLimit(bool useMinimum, CStr* text, int parameter) const {
    const TValue* limit = useMinimum ? minimum : maximum;
    if (!text || !limit || limit->IsEmpty()) return;
    // The limit's own type shows it (a measure in the current unit); the receiver fills the
    // parameter, or makes the text when it is empty.
    if (limit->Kind() != kKindText) {
        // The callback captures nothing, so the text and the parameter number reach it through the
        // block's data word, as a pointer to this local.
        struct TLimitText {
            CStr* text;
            int parameter;
        } into{text, parameter};
        TValueTextBlock block{limit, Context(), 0,
                              [](uintptr_t data, const CStr& piece) {
                                  auto* t = reinterpret_cast<TLimitText*>(data);
                                  if (t->text->IsEmpty())
                                      *t->text = piece;
                                  else
                                      t->text->ReplaceParam(&piece, t->parameter);
                              },
                              reinterpret_cast<uintptr_t>(&into)};
        // Only a manager that does not handle the request lets the plain string below be used;
        // otherwise the limit would be filled in twice.
        if (limit->Manager()(kOpText, &block) != kManagerNotHandled) return;
    }
    CStr* limitText = limit->AcquireStr();
    if (!limitText) return;
    if (text->IsEmpty())
        *text = *limitText;
    else
        text->ReplaceParam(limitText, parameter);
    limitText->Release();
}
