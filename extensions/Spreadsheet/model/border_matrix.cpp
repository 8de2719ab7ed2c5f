#include "extensions/Spreadsheet/model/border_matrix.h"

#include "core/kernel/class_list.h"

TClass CSpMatrixBorderMgr::sClass(kCSpMatrixBorderMgrClassTag, kCObjectClassTag, 0,
                                  &CSpMatrixBorderMgr::RegisterClass);

namespace {

CObject* MakeStoredBorderMgr(const RItem& item, TClassInstanceSize size) {
    return new CSpMatrixBorderMgr(item, size);
}

} // namespace

void CSpMatrixBorderMgr::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpMatrixBorderMgr), &MakeStoredBorderMgr);
}

CSpMatrixBorderMgr::CSpMatrixBorderMgr(const CObject* owner, CSpContents*) : CObject(owner) {}

CSpMatrixBorderMgr::CSpMatrixBorderMgr(const RItem& item, TClassInstanceSize size)
    : CObject(item, size) {}
