/*
 * Answers the count property and the element message for an object list that it does not keep
 * alive. The constructor takes a zombie hold, the destructor gives it back, and in between the
 * property and the message each test whether the list still lives before touching it, answering
 * kStatusNotAvailable when it does not. The message handler is static and is tied to the class in
 * RegisterClass; other properties go to the base class.
 */
#include "core/collections/object_list_collection.h"

#include "core/kernel/exception.h"
#include "core/lists/object_list.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/value.h"

TClass CObjectListCollection::sClass(kCObjectListCollectionClassTag, kCObjectClassTag, 0,
                                     &CObjectListCollection::RegisterClass);

namespace {
// Parameters asked for as the message's value element itself.
constexpr uint32_t kWholeValue = 0x10;
} // namespace

void CObjectListCollection::RegisterClass() {
    const int32_t method = RegisterMethod(&sClass, kMsgCollectionItem, &Item);
    AddParameter(&sClass, method, kParamCollectionIndex, kWholeValue, kParamOptional, 4, 0);
    AddParameter(&sClass, method, kParamCollectionResult, kWholeValue, 0, 4, 0);
}

void (*gRevokeActiveCollection)(CObject*) = nullptr;

CObjectListCollection::CObjectListCollection(const CObject* parent, CObjectList* list_)
    : CObject(parent), list(list_) {
    if (!list) ThrowError(kStatusMissing);
    list->ZombieHold();
}

CObjectListCollection::~CObjectListCollection() {
    // The hook may be null, so it is tested first; it runs while the hold on the list is still in
    // place.
    if (gRevokeActiveCollection) gRevokeActiveCollection(this);
    ZombieFree(list);
}

int32_t CObjectListCollection::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                           bool flag) {
    if (tag == kPropCollectionCount && !parameter) {
        if (!TestZombie(list)) return kStatusNotAvailable;
        // Going through uint32_t makes the widening to a 64-bit uintptr_t fill with zeros instead
        // of sign bits.
        out->AddToList(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(list->Count())),
                       false);
        return kStatusPropertyAdded;
    }
    return CObject::GetProperty(tag, out, parameter, flag);
}

uintptr_t CObjectListCollection::Item(CObject* self, const TValue* index, TValue* result) {
    auto* collection = static_cast<CObjectListCollection*>(self);
    CObjectList* list = collection->list;
    if (!TestZombie(list)) return static_cast<uint32_t>(kStatusNotAvailable);
    if (index) {
        const int32_t i = index->GetIndex();
        list->CheckIndex(i);
        result->Set(list->At(i), 0);
    } else {
        result->Set(collection, 0);
    }
    return 0;
}
