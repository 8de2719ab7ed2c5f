// The reference administration of a sheet: the entries through which formulas name the sheet's
// cells and ranges (address data of the 0x03000000 form), each a 16-bit flags word and a 32-bit
// target. This form is made, stored and read back; its entries come with the references' own
// work.
#pragma once

#include "core/lists/fixed_list.h"

class CSpContents;

constexpr uint32_t kCSpRefAdminClassTag = 0x0167B042;
constexpr uint32_t kRefAdminEntryRecordType = 0x0167B840;
constexpr int16_t kRefAdminEntryBytes = 6;

class CSpRefAdmin : public CUseFixedList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSpRefAdmin(const CObject* owner, CSpContents* contents, int kind = 1, int growth = 8);
    CSpRefAdmin(const RItem& item, TClassInstanceSize size);

    CSpContents* Contents() const { return contents; }

private:
    [[maybe_unused]] CSpContents* contents = nullptr; // not counted
};
