// TAddress: a part of an object stored in a document, named so that it survives saving,
// reopening, cloning and byte-order changes: the storage item of the object's cluster (one
// reference held) and a 32-bit part (an element number or a component's data-part code; 0 is
// the object itself). Stored as the item's persistent id in its container and the part.
#pragma once

#include "core/kernel/value.h"

#include <cstdint>

class CObject;
class RClusterItem;
class TToken;
namespace Sorvex {
class IItemRecord;
}

constexpr uint32_t kTypeAddress = 0x1452040; // value type and persistent structure
constexpr uint32_t kTypeAddressPart = 0x147B000;
constexpr int32_t kAddressStoredSize = 8;

// The messages an address sends to the object that owns the part.
constexpr uint32_t kMsgMakeAddress = 0x1452034;
constexpr uint32_t kMsgUseAddress = 0x1452024;
constexpr uint32_t kMsgFreeAddress = 0x1452014;
constexpr uint32_t kElemAddressToken = 0x3B017;
constexpr uint32_t kElemAddressPartTag = 0x1452017;
constexpr uint32_t kElemAddressTarget = 0x1452027;
constexpr uint32_t kElemAddressPart = 0x1452037;
constexpr uint32_t kElemAddressFreeFlag = 0x1452057;
constexpr uint32_t kTypeAddressPointer = 0x1452050;
// The token request that asks an actor for the token of one of its address parts.
constexpr int32_t kTokRequestAddressToken = 1001;

// The parameters of that request: the part, and the token to fill.
struct TTokAddressParams {
    uint32_t part;
    TToken* token;
};

class TAddress {
public:
    TAddress() = default;
    TAddress(const RClusterItem& item, uint32_t part);
    TAddress(Sorvex::IItemRecord* item, uint32_t part);
    // The object's cluster item, or none when the object is in no cluster.
    TAddress(const CObject* object, uint32_t part);
    TAddress(const TAddress& other);
    TAddress& operator=(const TAddress& other);
    ~TAddress();

    // Holds the new item (a reference added before the old one is released) and the part.
    void Set(Sorvex::IItemRecord* newItem, uint32_t newPart);
    void SetPart(uint32_t newPart) { part = newPart; }

    Sorvex::IItemRecord* Item() const { return item; }
    uint32_t Part() const { return part; }
    bool IsEmpty() const { return item == nullptr; }
    bool operator==(const TAddress& other) const {
        return item == other.item && part == other.part;
    }

    // The object the address lies in: the head of the item's cluster, read when it is not
    // loaded; null without an item.
    CObject* Object() const;

    // Tells the owner of the part that the address uses it, and that it no longer does (with
    // `flag` passed on); a failing status is thrown. An empty address does nothing.
    void UseAddress() const;
    void FreeAddress(bool flag) const;

    // Makes this the address of the token's part. A token that names no object answers
    // 0x8003B018; an object that is its own cluster head, without part and part code, gives
    // (object, 0) at once; otherwise the object is sent the make-address message (the token,
    // the part as a tag, and where the address goes) and its handler's status is answered.
    int32_t MakeAddress(const TToken* token, uint32_t newPart);
    // The address that the make-address message's target element names; null for another value.
    static TAddress* TargetOf(const TSimpleValue* where);
    // Fills the token with what the address names and answers it: emptied without an object;
    // the object itself for part 0; else what the object, an actor, answers to the address
    // token request (its failure thrown), or the object with the part as an element value.
    TToken* GetAddressToken(TToken* token) const;

    // The value of type kTypeAddress that holds a copy of this address.
    void ToValue(TValue* value) const;
    // The address a value of type kTypeAddress holds; null for any other value.
    static const TAddress* FromValue(const TSimpleValue& value);

    // The persistent structure: item reference and part.
    static void RegisterStructure();

private:
    Sorvex::IItemRecord* item = nullptr;
    uint32_t part = 0;
};

// The manager of values of type kTypeAddress.
uint32_t AddressTypeManager(int32_t operation, void* block);
