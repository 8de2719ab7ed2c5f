// CUnitUIList: the units a user chooses from for a document: the named units of its unit list
// and of the lists that list inherits from, led by an entry that stands for the internal unit
// (the element value 0, a unit reference to no unit). Each entry answers the unit's token, its
// name and its properties; the list answers its kind and its units as unit references.
#pragma once

#include "core/lists/ind_list.h"

#include <cstdint>

class CUnitList;
class CStyleList;

// The element value of the internal unit's entry.
constexpr int32_t kUnitUIInternalEntry = 0;
// What the list answers as a whole: the kind of list it is, and (kRespUnitRefs) its units.
constexpr uint32_t kPropUIListKind = 0x10481A;
constexpr int16_t kUnitUIListKind = 258;
// The values of the units' answer: one entry of a unit list (a unit reference) each.
constexpr uint32_t kTypeUnitEntry = 0x1464800;
// What an entry answers beside its token and name: the properties of its unit.
constexpr uint32_t kPropUnitUIProperties = 0x7D11A;

class CUnitUIList final : public CIndList {
public:
    // Over the element list of `units` (observed with its chain); the entries come with the
    // first rebuild.
    CUnitUIList(const CObject* owner, CUnitList* units, CList* elements, uint16_t flags,
                int32_t refCon);
    ~CUnitUIList() override;
    CUnitUIList(const CUnitUIList&) = delete;
    CUnitUIList& operator=(const CUnitUIList&) = delete;

    // The maker the unit list hands to CStyleList::NewKindUIList.
    static CIndList* Make(CStyleList* styles, const CObject* owner, CList* elements, uint16_t flags,
                          int32_t refCon);

    int32_t VInsertBefore(int32_t index, const TValue* value, bool unsorted) override;
    bool VReplaceAt(int32_t index, const TValue* value) override;
    void VGetAt(int32_t index, TValue* out) override;
    void DeleteAt(int32_t index) override;
    void Compare(TListCompareFilterData* data) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    // The unit list shown, or null once it has gone.
    CUnitList* Units() const;

protected:
    void Rebuilt() override;

private:
    bool IsInternalAt(int32_t position);
    int32_t EntryProperty(int32_t position, uint32_t tag, TValue* out, bool flag);

    CUnitList* units; // zombie-held: may have gone
};
