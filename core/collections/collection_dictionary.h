// The dictionary of the simple collections: members under 32-bit keys (atoms of the
// program-wide name table), looked up by hash. Entries may be transient: left out of the
// written form, changed without telling the holder, and their objects have no holder.
#pragma once

#include "core/collections/collection_member.h"
#include "core/collections/collection_values.h"

#include <unordered_map>
#include <vector>

namespace Sorvex {

class XSimpleDictionary final
    : public TSimpleCollectionBase,
      public XBase<TInterfaceList<IMutableDictionary, ICollectionSerialize>> {
public:
    explicit XSimpleDictionary(TSimpleCollectionParent* holder);
    ~XSimpleDictionary() override;

    // IVLUnknown: also ICollectionObject and IDictionary.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    IVLUnknown* AcquireHolder(const TGUID& iid) override { return AcquireInterface(iid); }

    // ICollectionObject
    int32_t Kind() override;
    IVLUnknown* AcquireContainer(const TGUID& iid) override;
    IVLUnknown* AcquireParent(const TGUID& iid) override;
    int32_t Visit(ICollectionVisitor* visitor) override;

    // ICollectionSerialize
    void Serialize(ICollectionFormatter* formatter) override;

    // IDictionary
    uint32_t KeyForName(const std::string& name) override;
    int32_t KindFor(uint32_t key, bool* transient) override;
    IVLUnknown* AcquireFor(uint32_t key, const TGUID& iid) override;
    bool GetBoolean(uint32_t key, bool byDefault) override;
    int32_t GetInteger(uint32_t key, int32_t byDefault) override;
    float GetNumber(uint32_t key, float byDefault) override;
    uint32_t GetName(uint32_t key, uint32_t byDefault) override;
    double GetDate(uint32_t key, double byDefault) override;
    int32_t Count() override;
    int32_t GetKeys(uint32_t* keys, bool* transient, int32_t max) override;

    // IMutableDictionary
    void SetBoolean(uint32_t key, bool value, bool transient) override;
    void SetInteger(uint32_t key, int32_t value, bool transient) override;
    void SetNumber(uint32_t key, float value, bool transient) override;
    void SetName(uint32_t key, uint32_t atom, bool transient) override;
    void SetDate(uint32_t key, double time, double zone, bool transient) override;
    IVLUnknown* SetNew(uint32_t key, int32_t kind, const TGUID& iid, bool transient) override;
    void SetCopy(uint32_t key, IVLUnknown* value, bool transient) override;
    void SetObject(uint32_t key, IVLUnknown* object) override;
    void Remove(uint32_t key) override;

private:
    struct TEntry {
        uint32_t key;
        TCollectionMember member;
        bool transient;
    };
    struct TRunningVisit {
        size_t next; // position of the entry to visit next
    };

    TEntry* Find(uint32_t key);
    // The entry of the key, added (empty, kind 0) when missing; *added says which.
    TEntry& FindOrAdd(uint32_t key, bool* added);
    void RemoveAtPosition(size_t position);
    // The holder for objects under an entry with that flag.
    TSimpleCollectionParent* HolderFor(bool transient) { return transient ? nullptr : this; }
    // Sets an entry inline by one of the member's inline setters, with the telling rule of the
    // scalar setters.
    template <class F>
    void SetScalar(uint32_t key, bool transient, F setInline);

    // Entries in table order; the index finds an entry's position by key. Removal keeps the
    // order of the others, so running walks stay on the right entry.
    std::vector<TEntry> entries;
    std::unordered_map<uint32_t, size_t> positions;
    std::vector<TRunningVisit*> visits;
};

} // namespace Sorvex
