// CFormulaList: the formulas of a document (its main list) or of one component: one element
// per formula holding its compiled code, numbered from 1. A formula whose value is out of date
// is marked dirty until the calculation service recalculates it; the numbers of dirty formulas
// are what a saved document keeps to recalculate when it is shown again.
#pragma once

#include "core/kernel/identifier.h"
#include "core/lists/var_list.h"
#include "core/persistence/cluster_item.h"
#include "storage/address.h"

#include <cstdint>
#include <vector>

struct TIterParams;
class TRecalcGroup;

constexpr uint32_t kCFormulaListClassTag = ClassId(0x2AC4); // 0x1562042

class CFormulaList : public CVarList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A list in a cluster (`placeholder` its parent there) that belongs to `listOwner` (a
    // component; null for the document's main list); `param` is kept for the list's kind.
    CFormulaList(CObject* placeholder, CObject* listOwner, int32_t, int16_t param);
    // A list read with its cluster: no owner object until one claims it.
    CFormulaList(const RItem& item, TClassInstanceSize size) : CVarList(item, size) {}

    CObject* ListOwner() const { return listOwner; }
    // The storage item of the object the list belongs to (kept with the list; empty for the
    // document's main list and for an owner outside every cluster).
    const RClusterItem& OwnerItem() const { return ownerItem; }
    // Bit n set when a formula may use format index n (n below 32; larger indexes bit 0).
    uint32_t FormatMask() const { return formatMask; }
    // Whether the list is an object's (false for the document's main list).
    bool BelongsToObject() const { return belongsToObject; }
    int16_t Param() const { return param; }

    // Appends a formula with its code: its number.
    int32_t AddFormula(const void* code, uint32_t size);
    // Marks a valid formula as needing recalculation (or not); other numbers are ignored.
    void SetDirty(int32_t formula, bool dirty);
    bool Dirty(int32_t formula) const;
    // The dirty formulas in ascending order.
    std::vector<int32_t> DirtyFormulas() const;

private:
    CObject* listOwner = nullptr; // not counted: the owner keeps its list
    int16_t param = 0;
    RClusterItem ownerItem;       // stored, not owned
    bool belongsToObject = false; // stored
    uint32_t formatMask = 0;      // stored
    std::vector<uint8_t> dirty;   // per formula, from 1 at 0

    // ---- recalculation ----
public:
    // The receiver of the formula's value (set by whoever installs the formula); false when
    // the formula has none.
    bool GetReceiver(int32_t formula, TAddress* receiver) const;
    void SetReceiver(int32_t formula, const TAddress& receiver);
    // Calculates one formula under the semaphores of the list's document and of the
    // interpreter, and hands the value to the receiver's SetFormulaValue: its answer (1: the
    // value still changes by more than the iteration allows). 0 for a formula without code,
    // receiver or receiving interface.
    int32_t CalculateFormula(int32_t formula, TIterParams* iteration);
    // Gives the formula's receiver the circular-reference error value instead of calculating.
    void MarkCircular(int32_t formula);
    // While locked, scheduling a formula of the list queues nothing outside a group.
    bool RecalcLocked() const { return recalcLocked; }
    void SetRecalcLock(bool locked) { recalcLocked = locked; }
    // The recalculation group the list belongs to (not counted; the group clears it).
    TRecalcGroup* Group() const { return group; }
    void SetGroup(TRecalcGroup* value) { group = value; }

private:
    std::vector<TAddress> receivers; // per formula, from 1 at 0
    TRecalcGroup* group = nullptr;
    bool recalcLocked = false;
};

// The value type of a calculation error: its data is the error code.
constexpr uint32_t kTypeCalcError = 0x52000;
