/*
 * Implements lists whose slots hold object pointers, and an index list built on them in which each
 * reference on an element stands for one use of its index. While keepReferences is set, filling a
 * slot takes a reference and emptying it gives one back, except in TakeElements, which leaves it
 * to the caller. Storage and raw slot access belong to CList32; the code here wraps them so that
 * counts stay right when an insert or replace throws. The index list's DeleteAt empties a slot
 * instead of removing it, so other indexes stay stable.
 */
#include "core/lists/object_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/list_iterator.h"
#include "core/lists/list_value.h"
#include "core/kernel/message.h"
#include "core/lists/transfer_cache.h"
#include "core/kernel/value.h"

TClass CObjectList::sClass(kCObjectListClassTag, kCList32ClassTag, 0, &CObjectList::RegisterClass);
TClass CIndexToObjectList::sClass(kCIndexToObjectListClassTag, kCObjectListClassTag, 0,
                                  &CIndexToObjectList::RegisterClass);

namespace {

// Given to an element's FlattenExtra when it loses its slot, while the list's uses still keep it
// alive.
constexpr int16_t kPhaseLeaveIndexList = 11;
constexpr int32_t kPointerWidth = static_cast<int32_t>(sizeof(uintptr_t));

CObject* MakeObjectList(const RItem& item, TClassInstanceSize size) {
    return new CObjectList(item, size);
}
CObject* MakeIndexToObjectList(const RItem& item, TClassInstanceSize size) {
    return new CIndexToObjectList(item, size);
}

bool IsObjectReferenceType(uint32_t type) {
    return (type & 0xF) == 2;
}

} // namespace

// ---- object lists ----

void CObjectList::RegisterClass() {
    const int32_t index =
        gClassList->RegisterClass(&sClass, 0, sizeof(CObjectList), &MakeObjectList);
    gClassList->AddField(index, kFieldObjectListKeepReferences, kTypeBoolean, 0,
                         VL_FIELD_OFFSET(CObjectList, keepReferences));
}

CObjectList::CObjectList(const CObject* owner, int32_t capacity, int sizeHint, bool keep,
                         uint16_t flags, uint32_t dataType)
    : CList32(owner, capacity, sizeHint, flags | kList32NoContainer, dataType, kPointerWidth),
      keepReferences(keep) {}

CObjectList::CObjectList() : CList32(nullptr, 0, 0, kList32NoContainer, 0, kPointerWidth) {}

CObjectList::CObjectList(const RItem& item, TClassInstanceSize size) : CList32(item, size) {
    SetPointerWide();
}

CObjectList::~CObjectList() {
    if (Filter()) LastFilterCall();
    if (keepReferences) {
        ClearListFlags(kListKeepSorted | kListBinarySearch | kListOrderSettled);
        // A list whose elements were taken already (a cluster let go) holds none: told by one
        // reader in place (the flags above leave nothing to sort).
        bool holds = false;
        {
            // The reader's lock must end with this block, because WriteSlot below changes the
            // storage.
            const TReader reader(this);
            for (int32_t i = 1; i <= reader.Count() && !holds; ++i)
                holds = reader.At(i) != nullptr;
        }
        // Each slot is emptied before its object goes, as an object's destructor may look at
        // the list.
        for (int32_t i = 1; holds && i <= Count(); ++i) {
            CObject* object = At(i);
            if (!object) continue;
            WriteSlot(i, 0);
            object->Release();
        }
    }
}

void CObjectList::DropReference(CObject* object) {
    // Deleting the object from its document when the list held its last reference comes
    // with the cluster store; until then the reference is released.
    if (object) object->Release();
}

// Writes the pointers straight into the storage: with 8-byte pointers, objects[0] goes to slot 1
// at offset 0 and objects[2] to slot 3 at offset 16. A null entry is skipped, which leaves its
// slot empty.
void CObjectList::StoreReadObjects(CObject* const* objects, size_t n) {
    if (n == 0) return;
    if (n > static_cast<size_t>(Count())) ThrowError(kStatusBadParameter);
    THandle h;
    ComputeAddress(1, &h, true);
    uint8_t* p = h.Lock();
    for (size_t i = 0; i < n; ++i) {
        CObject* object = objects[i];
        if (!object) continue;
        if (keepReferences) object->AddRef();
        std::memcpy(p + sizeof object * i, &object, sizeof object);
    }
    ReleaseAddress(1, &h, true);
    // The direct writes bypass the ordered insert, so a list kept sorted can no longer count as
    // settled.
    if (ListFlags() & kListKeepSorted) ClearListFlags(kListOrderSettled);
}

void CObjectList::TakeElements(const int32_t* elements, size_t n) {
    if (n == 0) return;
    const int32_t count = Count();
    // All indexes are checked before the storage is touched, so one bad index leaves the list
    // unchanged.
    for (size_t k = 0; k < n; ++k)
        if (elements[k] < 1 || elements[k] > count) ThrowError(kStatusBadParameter);
    THandle h;
    ComputeAddress(1, &h, true);
    uint8_t* p = h.Lock();
    for (size_t k = 0; k < n; ++k)
        std::memset(p + sizeof(uintptr_t) * static_cast<size_t>(elements[k] - 1), 0,
                    sizeof(uintptr_t));
    ReleaseAddress(1, &h, true);
    if (ListFlags() & kListKeepSorted) ClearListFlags(kListOrderSettled);
}

int32_t CObjectList::InsertBeforeGeneral(int32_t index, CObject* object, bool unsorted) {
    // Taken ahead of the insert and given back in the handler, so a failed insert leaves the
    // object's count as it was.
    if (keepReferences && object) object->AddRef();
    try {
        const int32_t at = RawInsertBefore(index, reinterpret_cast<uintptr_t>(object), unsorted);
        SetWideAppendMark();
        return at;
    } catch (...) {
        if (keepReferences && object) object->Release();
        throw;
    }
}

int32_t CObjectList::InsertInOrder(CObject* object) {
    if (keepReferences && object) object->AddRef();
    try {
        return RawInsertInOrder(reinterpret_cast<uintptr_t>(object));
    } catch (...) {
        if (keepReferences && object) object->Release();
        throw;
    }
}

// Holds the new object before letting the old one go, so replacing an object with itself takes its
// count from 1 to 2 and back to 1 instead of through zero. If the raw replace throws, the old
// object keeps its reference.
bool CObjectList::ReplaceAt(int32_t index, CObject* object) {
    CObject* old = nullptr;
    if (keepReferences) {
        old = reinterpret_cast<CObject*>(ReadSlot(index));
        if (object) object->AddRef();
    }
    bool changed;
    try {
        changed = RawReplaceAt(index, reinterpret_cast<uintptr_t>(object));
    } catch (...) {
        if (keepReferences && object) object->Release();
        throw;
    }
    if (keepReferences) DropReference(old);
    return changed;
}

void CObjectList::DeleteAt(int32_t index) {
    if (index <= 0 || !ElementValid(index)) return;
    // Read before the slot goes and dropped after it, so a destructor run by the release no longer
    // finds the object here.
    CObject* old = keepReferences ? reinterpret_cast<CObject*>(ReadSlot(index)) : nullptr;
    CList32::DeleteAt(index);
    DropReference(old);
}

// Shrinking from 5 to 3 walks slots 4 and 5, empties each and drops its reference before CList32
// cuts the count. Growing, or a list that keeps no references, goes straight to CList32.
void CObjectList::SetArrayCount(int32_t n, uint16_t how) {
    if (keepReferences && n < Count()) {
        TList32Iterator it(this, n + 1, Count());
        CObject* object = nullptr;
        int32_t index = 0;
        while (it.PlusPlus(&object)) {
            index = it.CurrentIndex();
            if (!object) continue;
            WriteSlot(index, 0);
            DropReference(object);
        }
    }
    CList32::SetArrayCount(n, how);
}

void CObjectList::VGetAt(int32_t index, TValue* out) {
    if (IsObjectReferenceType(DataType())) {
        SetListObjectValue(out, DataType(), At(index));
        return;
    }
    CList32::VGetAt(index, out);
}

bool CObjectList::VReplaceAt(int32_t index, const TValue* value) {
    if (!value || value->Type() == 0) return ReplaceAt(index, nullptr);
    uintptr_t payload = 0;
    if (!ConvertListValue(value, DataType(), &payload)) ThrowError(kStatusBadParameterForm);
    return ReplaceAt(index, reinterpret_cast<CObject*>(payload));
}

// The filter answers first, and any status but kStatusRefused is final. Without a positive index
// in the part, the request concerns the list itself; otherwise the element at that index answers,
// with a null part since the part has served to pick it.
int32_t CObjectList::GetProperty(uint32_t tag, TValue* out, const TValue* part, bool flag) {
    const int32_t status = GetPropertyWithFilter(tag, out, part);
    if (status != kStatusRefused) return status;
    const int32_t index = PartCodeToIndex(part);
    if (index <= 0) return CObject::GetProperty(tag, out, part, flag);
    CObject* element = At(index);
    if (!element) return kStatusRefused;
    if (tag == kPropElementToken && (ListFlags() & kObjectListAnswersToken)) {
        out->AddToList(element, 0, true);
        return 0;
    }
    return element->GetProperty(tag, out, nullptr, flag);
}

int32_t CObjectList::CloneEleFrom(CObjectList* other, int32_t index, TClonePB* pb) {
    CObject* object = other->At(index);
    if (pb && object) {
        // CObjectList::Clone, for one, creates a copy only while result is null, so a leftover
        // from an earlier element would be filled again.
        pb->result = nullptr;
        CObject* copy = object->Clone(pb);
        const int32_t at = InsertInOrder(copy);
        if (keepReferences && copy) copy->Release(); // the list's own reference stays
        return at;
    }
    return InsertInOrder(object);
}

// A 0 is remembered but the walk goes on, while an answer that is neither 0 nor kStatusNotHandled
// ends it and wins: 0 followed by 7 returns 7 and leaves later elements unasked. Receiver and
// pass-on flag are changed for the walk and restored on both ways out.
int32_t CObjectList::ForwardMessage(TMessage* message) {
    const bool passOn = (message->MessageFlags() & kMsgFlagPassOn) != 0;
    message->SetFlag(kMsgFlagPassOn, false);
    int32_t answer = kStatusNotHandled;
    CObject* receiver = message->Receiver();
    TList32Iterator it(this);
    CObject* element = nullptr;
    try {
        while (it.PlusPlus(&element)) {
            if (!element) continue;
            message->SetReceiver(element);
            const int32_t r = element->Message(message);
            if (r == 0) {
                answer = 0;
            } else if (r != kStatusNotHandled) {
                answer = r;
                break;
            }
        }
    } catch (...) {
        message->SetReceiver(receiver);
        if (passOn) message->SetFlag(kMsgFlagPassOn, true);
        throw;
    }
    message->SetReceiver(receiver);
    if (passOn) message->SetFlag(kMsgFlagPassOn, true);
    return answer;
}

void CObjectList::ForwardNotification(TMessage* message) {
    message->SetFlag(kMsgFlagPassOn, false);
    TList32Iterator it(this);
    CObject* element = nullptr;
    while (it.PlusPlus(&element))
        if (element) element->NotifyObservers(message, false);
}

// An empty copy is made in phase 0 unless result already holds one. CList32::Clone then does its
// part, and the references are taken last, on the elements that are in the copy by then.
CObject* CObjectList::Clone(TClonePB* pb) {
    if (pb->phase == 0 && !pb->result) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        pb->result = new CObjectList(pb->destination, 0, kSizeHintNoStorage, keepReferences,
                                     ListFlags(), DataType());
    }
    CList32::Clone(pb);
    if (pb->phase == 0 && pb->result && keepReferences) {
        auto* copy = static_cast<CObjectList*>(pb->result);
        copy->keepReferences = true;
        const TReader reader(copy);
        for (int32_t i = 1; i <= reader.Count(); ++i)
            if (CObject* object = reader.At(i)) object->AddRef();
    }
    return pb->result;
}

// ---- index-to-object lists ----

void CIndexToObjectList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CIndexToObjectList), &MakeIndexToObjectList);
}

CIndexToObjectList::CIndexToObjectList(const CObject* owner, int32_t capacity, int sizeHint,
                                       uint16_t flags, uint32_t dataType)
    : CObjectList(owner, capacity, sizeHint, true, flags, dataType) {}

CIndexToObjectList::CIndexToObjectList(const RItem& item, TClassInstanceSize size)
    : CObjectList(item, size) {
    keepReferences = true;
}

CIndexToObjectList::~CIndexToObjectList() {
    if (Filter()) LastFilterCall();
    if (cache) {
        cache->Release();
        cache = nullptr;
    }
    // Gives up all uses of an element at once: with a count of 3, AddUseCount(-3) brings it to
    // zero. The slot is emptied before that.
    for (int32_t i = 1; i <= Count(); ++i) {
        CObject* object = reinterpret_cast<CObject*>(ReadSlot(i));
        if (!object) continue;
        WriteSlot(i, 0);
        object->AddUseCount(-object->RefCount());
    }
    // CList32's version is enough because no slot holds a reference any more; the base destructor
    // then finds an empty list.
    CList32::SetArrayCount(0, 0);
}

// Adds the range check that CObjectList::At does not make. At is not virtual, so a call through a
// CObjectList pointer skips this check.
CObject* CIndexToObjectList::At(int32_t index) {
    if (index <= 0 || index > Count()) return nullptr;
    return CObjectList::At(index);
}

void CIndexToObjectList::UseAt(int32_t index) {
    if (!ElementValid(index)) return;
    if (CObject* object = At(index)) object->AddRef();
}

// DeleteAt takes back one use here; the slot empties when the last one goes.
void CIndexToObjectList::UseFreeAt(int32_t index, bool use) {
    if (use)
        UseAt(index);
    else
        DeleteAt(index);
}

int32_t CIndexToObjectList::UseCountAt(int32_t index) {
    if (!ElementValid(index)) return 0;
    CObject* object = At(index);
    return object ? object->RefCount() : 0;
}

// An object already listed gets one more use and keeps its index: count 2 at index 4 becomes count
// 3, and 4 is returned. Otherwise an empty slot is reused, unless append asks for a new one.
int32_t CIndexToObjectList::InsertInOrder(CObject* object, bool append) {
    if (object) {
        if (const int32_t found = Find(object)) {
            object->AddRef();
            return found;
        }
    }
    if (!append) {
        if (const int32_t empty = Find(nullptr)) {
            CObjectList::ReplaceAt(empty, object);
            NotifyChangeAt(empty, 0);
            return empty;
        }
    }
    return CObjectList::InsertInOrder(object);
}

// Hands the index's uses to the new object: if the old one had count 3, the new one gains 3 and
// the old one loses 3; an empty slot counts as one use. Adding before subtracting keeps the count
// above zero when both are the same object.
bool CIndexToObjectList::ReplaceAt(int32_t index, CObject* object) {
    if (!ElementValid(index)) return false;
    CObject* old = At(index);
    const int32_t uses = old ? old->RefCount() : 1;
    const bool changed = RawReplaceAt(index, reinterpret_cast<uintptr_t>(object));
    if (object) object->AddUseCount(uses);
    if (old) {
        old->FlattenExtra(kPhaseLeaveIndexList, nullptr);
        old->AddUseCount(-uses);
    }
    NotifyChangeAt(index, 0);
    return changed;
}

void CIndexToObjectList::DeleteAt(int32_t index) {
    if (!ElementValid(index)) return;
    CObject* object = At(index);
    if (!object) return;
    // On the last use, the cached entry is removed and the leave call made while the object is
    // still held; ReplaceAt with null then drops the reference. The slot stays as an empty one, so
    // later indexes do not move.
    if (object->RefCount() == 1) {
        RemoveCache(index);
        object->FlattenExtra(kPhaseLeaveIndexList, nullptr);
        CObjectList::ReplaceAt(index, nullptr);
        NotifyChangeAt(index, 0);
        return;
    }
    object->Release();
}

void CIndexToObjectList::RemoveCache(int32_t index) {
    if (cache) cache->Remove(index);
}

int32_t CIndexToObjectList::Transfer(CIndexToObjectList* source, int32_t index, uint32_t value) {
    if (source == this) return index;
    bool created = false;
    const int32_t answer =
        CTransferCache::TransferFor(&cache, this, source, index, value, &created);
    // An answer that was not newly created gets one more use in this list.
    if (!created) UseAt(answer);
    return answer;
}
