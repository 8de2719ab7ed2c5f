// Generic addresses: addresses (the owner's storage item, 0x90000000 | index) that stand for an
// object of a document or of a component, or an object with a value, so that a saved
// selection, a marker or an undo record can keep pointing at it across saving and reading.
// Part 0 stands for the owner itself. The owner keeps what its addresses stand for in two
// lists of its property-list chain, an object list and a value list under the same index;
// documents and components both keep their tables through TGenericAddrTable.
#pragma once

#include <cstdint>

class CList;
class CObject;
class TAddress;
class TToken;
class TValue;

constexpr uint32_t kGenericAddrPart = 0x90000000;
constexpr uint32_t kGenericAddrKindMask = 0xFF000000;
constexpr uint32_t kGenericAddrIndexMask = 0x00FFFFFF;
constexpr uint32_t kListKeyGenericObjects = 0x1454877;
constexpr uint32_t kListKeyGenericValues = 0x1454887;

// The table over one owner's property-list chain; the owner says how its chain is reached.
class TGenericAddrTable {
public:
    TAddress* Make(TAddress* out, CObject* object, const TValue* value);
    // Null for another item's address; an index the table never gave out throws.
    CObject* Resolve(const TAddress& address);
    TToken* Resolve(const TAddress& address, TToken* token);
    // Every address of the object (with that value, when one is given) resolves to nothing
    // from now on; the indexes stay taken.
    void Inval(CObject* object, const TValue* value);
    // False for a part that is no generic address. The last address freed takes both lists
    // out of the chain.
    bool Dispose(uint32_t part);
    // A list read with an owner's chain: under a generic-address key it must be of its kind,
    // else kStatusBadCluster is thrown.
    static void CheckStored(const CList* list);

protected:
    explicit TGenericAddrTable(CObject* owner) : owner(owner) {}
    ~TGenericAddrTable() = default;
    virtual CList* GetList(uint32_t key) const = 0;
    virtual void AddList(CList* list) = 0;
    virtual void RemoveList(CList* list) = 0;

private:
    CObject* owner;
};
