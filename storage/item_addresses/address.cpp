/*
 * Keeps a counted item record together with a part number and turns the pair into objects, tokens,
 * values and stored bytes. An address is made from a token's object, either directly or by that
 * object's message handler writing through a pointer. Reading it back goes from the item to the
 * cluster's head object and from there to a token. AddressTypeManager serves addresses held in
 * values, where the payload is a heap-allocated TAddress. In a stream an address is the item's id
 * followed by the part, so an address with an item needs a context object whose cluster item
 * identifies the container.
 */
#include "storage/item_addresses/address.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/identifier.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/stream.h"
#include "core/kernel/type_registry.h"
#include "core/numeric/byte_order.h"
#include "core/numeric/float_helpers.h"
#include "core/persistence/cluster_item.h"

#include <cstddef>

namespace {

constexpr uint32_t kFieldAddressItem = 0x1452015;
constexpr uint32_t kFieldAddressPart = 0x1452025;

void Retain(Sorvex::IItemRecord* record) {
    if (record) record->AddRef();
}

void Drop(Sorvex::IItemRecord* record) {
    if (record) record->Release();
}

TStruct sAddressStruct(kTypeAddress, 0, 0, &TAddress::RegisterStructure);

TTypeRegistrator sAddressType(kTypeAddress, &AddressTypeManager);

// The item record that names items of the container being written or read: the cluster item
// of the object whose value it is.
Sorvex::IItemRecord* FlatteningItem(CObject* context) {
    return context ? context->ClusterItem() : nullptr;
}

// A payload of 0 gives null, which the operations below take as a value without an address.
TAddress* HeldAddress(const TSimpleValue* value) {
    return reinterpret_cast<TAddress*>(value->payload);
}

// Only the last four bytes of each eight-byte entry, the part, are converted; the id in front is
// left as it is. With offset 16 and two entries the conversions happen at 20 and 28.
void SwapParts(TSwapBlock* b, int32_t entries) {
    for (int32_t i = 0; i < entries; ++i) {
        const int32_t at = b->offset + i * kAddressStoredSize + 4;
        ChangeSex(b->data + at, 4);
    }
}

} // namespace

TAddress::TAddress(const RClusterItem& cluster, uint32_t part)
    : item(cluster.Item().Record()), part(part) {
    Retain(item);
}

TAddress::TAddress(Sorvex::IItemRecord* item, uint32_t part) : item(item), part(part) {
    Retain(item);
}

// A null object, or one in no cluster, gives an address without an item, though the part is still
// kept.
TAddress::TAddress(const CObject* object, uint32_t part)
    : item(object ? object->ClusterItem() : nullptr), part(part) {
    Retain(item);
}

TAddress::TAddress(const TAddress& other) : item(other.item), part(other.part) {
    Retain(item);
}

TAddress& TAddress::operator=(const TAddress& other) {
    Set(other.item, other.part);
    return *this;
}

TAddress::~TAddress() {
    Sorvex::IItemRecord* old = item;
    // Cleared before the release, so nothing that runs during it finds the address still naming
    // the record.
    item = nullptr;
    Drop(old);
}

void TAddress::Set(Sorvex::IItemRecord* newItem, uint32_t newPart) {
    Retain(newItem); // first, so that an address set to its own item keeps it
    Sorvex::IItemRecord* old = item;
    item = newItem;
    Drop(old);
    part = newPart;
}

CObject* TAddress::Object() const {
    if (!item) return nullptr;
    // The RItem below takes over a reference and gives it back when it goes. Without this one it
    // would use up the address's own.
    item->AddRef();
    RClusterItem cluster{RItem(item)};
    return *cluster;
}

int32_t TAddress::MakeAddress(const TToken* token, uint32_t newPart) {
    CObject* object = token ? **token : nullptr;
    if (!object) return kStatusBadParameter;
    if (newPart == 0 && !token->PartCode()) {
        TAddress own(object, 0);
        // An object that is not its cluster's head shares the head's item, so Object() would
        // answer the head instead. The comparison catches that, and such an object is asked by
        // message.
        if (!own.IsEmpty() && own.Object() == object) {
            *this = own;
            return 0;
        }
    }
    // The handler finds this address through a pointer-wide value.
    TValue where(kTypeAddressPointer, reinterpret_cast<uintptr_t>(this));
    TMessage message(kMsgMakeAddress, nullptr, 0, 3, kElemAddressToken, kEncodeCopy, token,
                     kElemAddressPartTag, kEncode32, kTypeTag, newPart, kElemAddressTarget,
                     kEncodeCopy, &where);
    return object->Message(&message);
}

// The counterpart of the cast in MakeAddress: the type is tested first, since only a value of that
// type carries a TAddress pointer in its payload.
TAddress* TAddress::TargetOf(const TSimpleValue* where) {
    return where && where->typeId == kTypeAddressPointer
               ? reinterpret_cast<TAddress*>(where->payload)
               : nullptr;
}

TToken* TAddress::GetAddressToken(TToken* token) const {
    CObject* object = Object();
    if (!object) {
        token->Dispose();
        return token;
    }
    if (part == 0) {
        token->SetToken(object, nullptr);
        return token;
    }
    TTokAddressParams params{part, token};
    const int32_t status = SendTokenRequest(object, kTokRequestAddressToken, &params);
    // Only this status leads on to the generic form below. Any other negative status is thrown,
    // and the rest mean that the object has answered through the token in params.
    if (status != kStatusTokenRequestUnsupported) {
        if (status < 0) ThrowError(status);
        return token;
    }
    // The token keeps a counted part code of its own.
    auto* element = new TValue(kTypeAddressPart, part);
    // The reference from new belongs to this function and is given back whether or not SetToken
    // throws.
    try {
        token->SetToken(object, element);
    } catch (...) {
        element->Release();
        throw;
    }
    element->Release();
    return token;
}

void TAddress::UseAddress() const {
    CObject* object = Object();
    if (!object) return;
    TMessage message(kMsgUseAddress, nullptr, 0, 1, kElemAddressPart, kEncode32, kTypeAddressPart,
                     part);
    const int32_t status = object->Message(&message);
    if (status < 0) ThrowError(status);
}

void TAddress::FreeAddress(bool flag) const {
    // Part 0 is the object itself, so there is no part to free. Testing it before Object() also
    // avoids reading in a cluster for nothing.
    if (!item || part == 0) return;
    CObject* object = Object();
    if (!object) return;
    TMessage message(kMsgFreeAddress, nullptr, 0, 1, kElemAddressPart, kEncode32, kTypeAddressPart,
                     part);
    // A false flag is sent as no element at all, not as an element holding 0.
    if (flag) message.AppendMessage(1, kElemAddressFreeFlag, kEncode32, kTypeBoolean, 1u);
    const int32_t status = object->Message(&message);
    if (status < 0) ThrowError(status);
}

void TAddress::ToValue(TValue* value) const {
    // The value gets a heap copy of its own, which kOpDispose deletes; later changes to this
    // address do not reach it.
    value->Set(kTypeAddress, reinterpret_cast<uintptr_t>(new TAddress(*this)));
    value->size = static_cast<int16_t>(sizeof(TAddress));
}

// The pointer leads into the value's own payload, so it must not be used after the value is
// disposed or set anew.
const TAddress* TAddress::FromValue(const TSimpleValue& value) {
    return value.typeId == kTypeAddress ? HeldAddress(&value) : nullptr;
}

void TAddress::RegisterStructure() {
    const int32_t c = gClassList->RegisterClass(&sAddressStruct, 0, sizeof(TAddress), nullptr);
    gClassList->AddField(c, kFieldAddressItem, kTypeStorageItemRef, 0,
                         static_cast<int16_t>(offsetof(TAddress, item)));
    gClassList->AddField(c, kFieldAddressPart, kTypeUInt32, 0,
                         static_cast<int16_t>(offsetof(TAddress, part)));
}

uint32_t AddressTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpDispose: {
        auto* v = static_cast<TSimpleValue*>(block);
        delete HeldAddress(v);
        // Zeroed so that disposing the same value again deletes a null pointer.
        v->payload = 0;
        return kManagerHandled;
    }
    case kOpCopy: {
        auto* v = static_cast<TSimpleValue*>(block);
        const TAddress* source = HeldAddress(v);
        // On entry the payload is still the source's pointer. It is replaced by a new address, so
        // that the two values never delete the same one.
        v->payload = source ? reinterpret_cast<uintptr_t>(new TAddress(*source)) : 0;
        // The payload is now the copy's own, so a not-owned mark carried over from the source must
        // go.
        v->flags &= ~kValueDataNotOwned;
        return kManagerHandled;
    }
    case kOpEqual:
    case kOpCompare: {
        // Equal or not: addresses have no order, unequal ones answer "unordered".
        auto* b = static_cast<TCompareBlock*>(block);
        const TAddress* x = HeldAddress(b->first);
        const TAddress* y = HeldAddress(b->second);
        // Two values without an address are equal through x == y. One without an address differs
        // from one holding an empty address, since only one pointer is null.
        const bool equal =
            b->first->typeId == b->second->typeId && (x == y || (x && y && *x == *y));
        return CompareAnswer(operation, b, equal ? kCompareEqual : kCompareGreater);
    }
    case kOpFlattenSize: {
        auto* b = static_cast<TFlattenBlock*>(block);
        const TAddress* a = HeldAddress(b->value);
        // An item can only be named within the container it is written to.
        if (a && a->Item() && !FlatteningItem(b->context)) return kManagerNotHandled;
        // Gives 8 or 9: the extra byte is the packed length that kOpFlattenToStream writes in
        // front. Both operations must follow the same flag.
        b->result = kAddressStoredSize + ((b->flags & kFlattenNoLength) ? 0 : 1);
        return kManagerHandled;
    }
    case kOpFlattenToStream: {
        auto* b = static_cast<TFlattenBlock*>(block);
        const TAddress* a = HeldAddress(b->value);
        Sorvex::IItemRecord* container = FlatteningItem(b->context);
        // Stays 0 for an address without an item, and reading takes 0 to mean just that. This is
        // why an item whose id comes back as 0 is refused below instead of written.
        uint32_t id = 0;
        if (a && a->Item()) {
            if (!container) ThrowNotSupportedException();
            id = Sorvex::ReferredItemId(container, a->Item());
            if (id == 0) ThrowError(kStatusBadParameter); // an item of another container
        }
        int32_t written = 0;
        if (!(b->flags & kFlattenNoLength))
            written = b->stream->WritePackedUInt32(kAddressStoredSize);
        *b->stream << id << (a ? a->Part() : 0u);
        b->result = written + kAddressStoredSize;
        return kManagerHandled;
    }
    case kOpUnflattenFromStream: {
        auto* b = static_cast<TFlattenBlock*>(block);
        // Checked before anything is read, so a block of another length never yields a half-read
        // address.
        if (b->length != kAddressStoredSize) ThrowError(kStatusBadCluster);
        uint32_t id = 0, part = 0;
        *b->stream >> id >> part;
        Sorvex::IItemRecord* record = nullptr;
        if (id != 0) {
            Sorvex::IItemRecord* container = FlatteningItem(b->context);
            record = container ? Sorvex::ItemOfReferredId(container, id) : nullptr;
            // An id that names no item of the container is damage, not an empty address.
            if (!record) ThrowError(kStatusBadCluster);
        }
        // An id of 0 also ends here: the value then holds an address with no item but with the
        // stored part.
        auto* address = new TAddress(record, part);
        Drop(record); // the address holds its own reference
        b->value->payload = reinterpret_cast<uintptr_t>(address);
        b->value->size = static_cast<int16_t>(sizeof(TAddress));
        return kManagerHandled;
    }
    case kOpSwapOne: {
        auto* b = static_cast<TSwapBlock*>(block);
        // A shorter block holds no whole entry: it is left untouched and still answered as
        // handled.
        if (b->length >= kAddressStoredSize) SwapParts(b, 1);
        return kManagerHandled;
    }
    case kOpSwapArray: {
        auto* b = static_cast<TSwapBlock*>(block);
        // The division drops an incomplete last entry: a length of 20 converts two entries and
        // leaves the last four bytes alone.
        SwapParts(b, b->length / kAddressStoredSize);
        return kManagerHandled;
    }
    case kOpKind:
        return DefaultLargeTypeManager(operation, block);
    default:
        return kManagerNotHandled;
    }
}
