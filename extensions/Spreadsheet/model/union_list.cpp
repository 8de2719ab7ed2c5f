#include "extensions/Spreadsheet/model/union_list.h"

#include "core/kernel/class_list.h"

TClass CUnionList::sClass(kCUnionListClassTag, kCSpReferenceListClassTag, 0,
                          &CUnionList::RegisterClass);

namespace {

CObject* MakeStoredUnionList(const RItem& item, TClassInstanceSize size) {
    return new CUnionList(item, size);
}

} // namespace

void CUnionList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CUnionList), &MakeStoredUnionList);
}

CUnionList::CUnionList(const CObject* owner, CSpContents* contents)
    : CSpReferenceList(owner, contents) {}

CUnionList::CUnionList(const RItem& item, TClassInstanceSize size) : CSpReferenceList(item, size) {}
