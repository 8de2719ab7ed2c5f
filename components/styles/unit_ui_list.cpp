/*
 * Keeps one extra entry, with the element value 0, in front of a list of unit references and has
 * the list operations treat it apart. Rebuilt puts the entry back after a rebuild; insertion,
 * replacement, reading, deletion and comparison test for it before they defer to CIndList. A
 * property request without a parameter concerns the whole list, while one with a parameter is
 * turned into a position and goes to EntryProperty. What neither answers falls through to the base
 * class.
 */
#include "components/styles/unit_ui_list.h"

#include "components/styles/unit_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/list_companions.h"
#include "core/strings/str.h"

#include <cstring>

namespace {

// Answers 0 for an operand with no handle, an empty handle or fewer than 4 bytes. As 0 is also the
// internal entry's value, Compare ranks such an operand with that entry.
int32_t OperandValue(const TListOperand& operand) {
    int32_t v = 0;
    if (operand.handle && !operand.handle->IsEmpty() && operand.size >= 4)
        std::memcpy(&v, operand.handle->Lock(), 4);
    return v;
}

void SetName(CUnitList* units, int32_t reference, TValue* out) {
    auto* name = new CStr;
    units->UnitName(reference, name);
    out->Set(name, kTypeCStr);
    name->Release();
}

} // namespace

CUnitUIList::CUnitUIList(const CObject* owner, CUnitList* units, CList* elements, uint16_t flags,
                         int32_t refCon)
    : CIndList(owner, elements, 0, flags, refCon, 0), units(units) {
    // Paired with the ZombieFree in the destructor; both skip a null unit list, which Make passes
    // on when its cast fails.
    if (units) units->ZombieHold();
}

CUnitUIList::~CUnitUIList() {
    if (units) CObject::ZombieFree(units);
}

CIndList* CUnitUIList::Make(CStyleList* styles, const CObject* owner, CList* elements,
                            uint16_t flags, int32_t refCon) {
    return new CUnitUIList(owner, dynamic_cast<CUnitList*>(styles), elements, flags, refCon);
}

CUnitList* CUnitUIList::Units() const {
    return static_cast<CUnitList*>(CObject::TestZombie(units));
}

// Without an observed list nothing is added, and an entry already in front is not doubled. Count
// comes before At so that an empty list is not read.
void CUnitUIList::Rebuilt() {
    // A rebuild keeps only the entries of the observed lists: the internal unit's comes back
    // first.
    if (!ObservedList() || (Count() >= 1 && At(1) == kUnitUIInternalEntry)) return;
    TListNotiSuspender suspender(this);
    CList32::InsertBefore(1, kUnitUIInternalEntry, true);
}

// Positions run from 1 to Count. Outside that range the answer is false, so the callers leave a
// bad index to CIndList.
bool CUnitUIList::IsInternalAt(int32_t position) {
    return position >= 1 && position <= Count() && At(position) == kUnitUIInternalEntry;
}

int32_t CUnitUIList::VInsertBefore(int32_t index, const TValue* value, bool unsorted) {
    // Before the internal unit means before the first unit.
    if (IsInternalAt(index)) ++index;
    // With the internal entry at 1, an insertion at 1 has become one at 2 here, which keeps that
    // entry in front.
    return CIndList::VInsertBefore(index, value, unsorted);
}

bool CUnitUIList::VReplaceAt(int32_t index, const TValue* value) {
    if (IsInternalAt(index)) ThrowError(kStatusBadListIndex);
    return CIndList::VReplaceAt(index, value);
}

void CUnitUIList::VGetAt(int32_t index, TValue* out) {
    if (IsInternalAt(index)) {
        out->Set(kTypeUnitRef, static_cast<uint32_t>(kUnitUIInternalEntry));
        return;
    }
    CIndList::VGetAt(index, out);
}

void CUnitUIList::DeleteAt(int32_t index) {
    if (IsInternalAt(index)) return; // no unit of the list to delete
    CIndList::DeleteAt(index);
}

void CUnitUIList::Compare(TListCompareFilterData* d) {
    const bool a = OperandValue(d->first) == kUnitUIInternalEntry;
    const bool b = OperandValue(d->second) == kUnitUIInternalEntry;
    if (!a && !b) {
        CIndList::Compare(d);
        return;
    }
    // The internal entry sorts before every unit: the values 0 and 7 give less, 7 and 0 greater,
    // and 0 and 0 equal.
    d->result = a == b ? kCompareEqual : (a ? kCompareLess : kCompareGreater);
}

int32_t CUnitUIList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    CUnitList* shown = Units();
    if (!parameter && tag == kPropUIListKind) {
        if (out) out->Set(kTypeInt16, static_cast<uint16_t>(kUnitUIListKind));
        return 0;
    }
    if (!parameter && tag == kRespUnitRefs && shown) {
        if (!out) return 0;
        TValueList refs;
        // Elements 0, 3 and 5 give two references, 3 and 5.
        for (int32_t p = 1; p <= Count(); ++p) {
            if (IsInternalAt(p)) continue;
            TValue entry(kTypeUnitEntry, static_cast<uint32_t>(At(p)));
            refs.AddElement(&entry, true);
        }
        out->Set(&refs, true);
        return 0;
    }
    if (parameter && shown) {
        const int32_t position = PartCodeToIndex(parameter);
        if (position >= 1 && position <= Count()) {
            // kStatusNotHandled is the one answer that lets the request go on to CIndList;
            // refusals are returned as they are.
            const int32_t answer = EntryProperty(position, tag, out, flag);
            if (answer != kStatusNotHandled) return answer;
        }
    }
    return CIndList::GetProperty(tag, out, parameter, flag);
}

int32_t CUnitUIList::EntryProperty(int32_t position, uint32_t tag, TValue* out, bool flag) {
    CUnitList* shown = Units();
    const int32_t reference = At(position);
    CUnit* unit = reference == kUnitUIInternalEntry ? nullptr : shown->UnitAt(reference);
    // A reference the unit list can't resolve is left to the base class.
    if (reference != kUnitUIInternalEntry && !unit) return kStatusNotHandled;
    switch (tag) {
    case kPropElementValue:
    case kPropElementName:
        if (out) SetName(shown, reference, out);
        return 0;
    case kPropElementToken:
        if (out) {
            // The internal unit is the list's own, as a unit reference to none.
            TempRef<TValue> none(new TValue(kTypeUnitRef, static_cast<uint32_t>(reference)));
            // A unit's token names the unit itself without a part code; the internal entry's names
            // the unit list, with the reference 0 as part code.
            TToken token(unit ? static_cast<CObject*>(unit) : shown, unit ? nullptr : none.Get());
            out->Set(&token, true);
        }
        return 0;
    case kPropUnitUIProperties:
        return unit ? unit->GetProperty(tag, out, nullptr, flag) : kStatusRefused;
    default:
        return kStatusNotHandled;
    }
}
