// The merged cells of a sheet: a reference list whose entries are the unions' ranges. This form
// is made, stored and read back; its merging comes with the unions' own work.
#pragma once

#include "extensions/Spreadsheet/model/reference_list.h"

constexpr uint32_t kCUnionListClassTag = 0x0164E042;

class CUnionList : public CSpReferenceList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CUnionList(const CObject* owner, CSpContents* contents);
    CUnionList(const RItem& item, TClassInstanceSize size);
};
