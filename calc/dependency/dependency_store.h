// CDependencyStore: a document's record of which formulas depend on which parts of its
// components. A component keeps at each referenced part a dependency index: the element of
// the store that lists the dependents of that part (0 for none), with two kind bits on top.
// Each dependent is an entry {item of the formula list (or of another object), key}: the key
// holds the formula's index (or the object's part) in bits 0 to 29 and copies of bits 14 and
// 15 of the reference flags in bits 30 and 31.
#pragma once

#include "storage/address_lists/var_record_list.h"
#include "core/kernel/identifier.h"

#include <cstdint>

class TAddress;

constexpr uint32_t kCDependencyStoreClassTag = ClassId(0x28C5); // 0x1462842

// The list flags of a store: freed elements leave their index free, and elements are kept in
// blocks of their own while the store is in memory.
constexpr uint16_t kDependencyStoreFlags = kVarListMemoryForm | kListReuseSlots;

// Dependency index: the element in bits 0 to 29, the kind bits 30 and 31.
constexpr uint32_t kDepIndexMask = 0x3FFFFFFF;
constexpr uint32_t kDepKindBits = 0xC0000000;
// Reference flags whose copies become the kind bits: 0x8000 gives bit 31, 0x4000 bit 30 (a
// dependent that a change of the part does not make dirty).
constexpr uint16_t kRefFlagKind31 = 0x8000;
constexpr uint16_t kRefFlagKind30 = 0x4000;

class CDependencyStore : public CVarRecordList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CDependencyStore(const CObject* owner);
    CDependencyStore();
    CDependencyStore(const RItem& item, TClassInstanceSize size);
    ~CDependencyStore() override;

    // The key a dependent is listed under: the formula's part with the kind bits of refFlags.
    static uint32_t DependentKey(uint32_t part, uint16_t refFlags);

    // Adds the formula as a dependent of the part whose index is depIndex (0: a new element)
    // and answers the part's new index. A dependent added twice is listed twice. An index
    // naming no element is answered with the new kind bits. Never throws on a bad index.
    int32_t AddDependent(int32_t depIndex, const TAddress& formula, uint16_t refFlags);
    // Removes the last listing of the formula under the key; the element goes with its last
    // dependent (answering 0). An unlisted dependent or a bad index changes nothing.
    int32_t RemoveDependent(int32_t depIndex, const TAddress& formula, uint16_t refFlags);

    // The dependents listed at an element, in the order they were added; empty for an
    // invalid one.
    int32_t DependentCount(int32_t element);
    TRecordEntry DependentAt(int32_t element, int32_t k);

protected:
    bool AllEntries() const override { return true; }
    // Stored elements are whole entries.
    bool StreamElementValid(const uint8_t* data, uint32_t size) override;
};
