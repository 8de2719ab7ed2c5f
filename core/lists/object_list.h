// Object lists: 32-bit lists whose elements are CObject pointers (pointer-wide in memory),
// optionally holding one reference on each; and the index-to-object list, which gives each
// object a stable index and counts how often that index is used.
#pragma once

#include "core/lists/list32.h"

class CTransferCache;
class TMessage;

constexpr uint32_t kCObjectListClassTag = 0xCF042;
constexpr uint32_t kCIndexToObjectListClassTag = 0xD7842;
// The stored field of an object list that tells whether it keeps its elements' references.
constexpr uint32_t kFieldObjectListKeepReferences = 0xCF015;

// Object lists answer the token property of an element themselves.
constexpr uint16_t kObjectListAnswersToken = 0x0080;

class CObjectList : public CList32 {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CObjectList(const CObject* owner, int32_t capacity, int sizeHint, bool keepReferences,
                uint16_t flags, uint32_t dataType);
    CObjectList();
    CObjectList(const RItem& item, TClassInstanceSize size);
    ~CObjectList() override;

    CObject* Clone(TClonePB* pb) override;
    // The cluster form: the objects as 16-bit object indices of the cluster (entry 0xCF042).
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    bool KeepUseCounts() const { return keepReferences; }
    // Every object list, of whatever kind, keeps its elements pointer-wide in order (no kind
    // built on it addresses them otherwise: the addressing is final here), so each reads its
    // element in place; lists waiting to be sorted read the general way.
    CObject* At(int32_t index) {
        const uint8_t* in = WideElementsInPlace();
        if (in && !NeedsSorting()) [[likely]] {
            uintptr_t v;
            std::memcpy(&v, in + sizeof v * static_cast<size_t>(index - 1), sizeof v);
            return reinterpret_cast<CObject*>(v);
        }
        uintptr_t v;
        if (!NeedsSorting() && ReadWideLocked(index, &v)) return reinterpret_cast<CObject*>(v);
        return reinterpret_cast<CObject*>(RawAt(index));
    }
    int32_t ComputeAddress(int32_t index, THandle* h, bool forChange) final {
        return CList32::ComputeAddress(index, h, forChange);
    }
    void ReleaseAddress(int32_t index, THandle* h, bool forChange) final {
        CList32::ReleaseAddress(index, h, forChange);
    }
    // Reads the objects in place, for loops that read many: the storage item stays locked for
    // reading while the reader lives, so nothing may change the list meanwhile. Lists waiting
    // to be sorted read through At. Indexes run from 1 to Count.
    class TReader {
    public:
        explicit TReader(CObjectList* list);
        ~TReader() {
            if (locked) list->ReleaseElementsInPlace(&handle);
        }
        TReader(const TReader&) = delete;
        TReader& operator=(const TReader&) = delete;

        CObject* At(int32_t index) const {
            if (direct) {
                uintptr_t v;
                std::memcpy(&v, direct + sizeof v * static_cast<size_t>(index - 1), sizeof v);
                return reinterpret_cast<CObject*>(v);
            }
            return list->At(index);
        }
        int32_t Count() const { return list->Count(); }

    private:
        CObjectList* list;
        const uint8_t* direct = nullptr;
        THandle handle;
        bool locked = false;
    };
    int32_t InsertBefore(int32_t index, CObject* object, bool unsorted) {
        // An append into the storage's room is written inline; the list's reference is taken
        // after it, which cannot fail.
        if (index > Count() && AppendWideInRoom(reinterpret_cast<uintptr_t>(object), unsorted)) {
            if (keepReferences && object) object->AddRef();
            return Count();
        }
        return InsertBeforeGeneral(index, object, unsorted);
    }
    // InsertBefore's way for every insert, which the inline append leaves the same storage as.
    int32_t InsertBeforeGeneral(int32_t index, CObject* object, bool unsorted);
    int32_t InsertInOrder(CObject* object);
    bool ReplaceAt(int32_t index, CObject* object);
    int32_t Find(const CObject* object, int32_t after = 0) {
        return RawFind(reinterpret_cast<uintptr_t>(object), after);
    }
    void DeleteAt(int32_t index) override;
    void SetArrayCount(int32_t n, uint16_t how) override;
    void VGetAt(int32_t index, TValue* out) override;
    bool VReplaceAt(int32_t index, const TValue* value) override;
    int32_t CloneEleFrom(CObjectList* other, int32_t index, TClonePB* pb);

    // Hands the message to each element in order; 0 when someone took it, the first other
    // answer than 0 and "not handled", else "not handled".
    int32_t ForwardMessage(TMessage* message);
    // Makes each element tell its own observers.
    void ForwardNotification(TMessage* message);
    // Empties the elements at `elements` (indexes from 1 to Count) with one access of the
    // storage: the references they held pass to the caller, no count changes.
    void TakeElements(const int32_t* elements, size_t n);

protected:
    // Drops a reference the list held.
    void DropReference(CObject* object);
    // Stores `objects` in the list's first slots, which must be empty, with one access of the
    // storage, taking the list's reference on each when it keeps them.
    void StoreReadObjects(CObject* const* objects, size_t n);

    bool keepReferences = false;
};

class CIndexToObjectList : public CObjectList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CIndexToObjectList(const CObject* owner, int32_t capacity, int sizeHint, uint16_t flags,
                       uint32_t dataType);
    CIndexToObjectList(const RItem& item, TClassInstanceSize size);
    ~CIndexToObjectList() override;
    // The cluster form: per element its object index and use count (entry 0xD7842).
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    CObject* At(int32_t index);
    void UseAt(int32_t index);
    void UseFreeAt(int32_t index, bool use);
    int32_t UseCountAt(int32_t index);
    int32_t InsertInOrder(CObject* object, bool append = false);
    bool ReplaceAt(int32_t index, CObject* object);
    void DeleteAt(int32_t index) override;
    void RemoveCache(int32_t index);
    // The index in this list of the object that `index` denotes in `source`.
    int32_t Transfer(CIndexToObjectList* source, int32_t index, uint32_t value);

private:
    CTransferCache* cache = nullptr;
};

inline CObjectList::TReader::TReader(CObjectList* l) : list(l) {
    if (!list->NeedsSorting()) direct = list->ElementsInPlace(&handle, &locked);
}
