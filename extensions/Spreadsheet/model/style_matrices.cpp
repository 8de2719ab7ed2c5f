#include "extensions/Spreadsheet/model/style_matrices.h"

#include "core/kernel/class_list.h"

namespace {

// The base of both matrices, whose record the module holds until it is built.
constexpr uint32_t kCSpNewMatrixListClassTag = 0x01671842;

CObject* MakeStoredCellStyleMatrix(const RItem& item, TClassInstanceSize size) {
    return new CSpMatrixCellStyleList(item, size);
}

CObject* MakeStoredBgMatrix(const RItem& item, TClassInstanceSize size) {
    return new CSpMatrixBgStyleList(item, size);
}

} // namespace

TClass CSpMatrixCellStyleList::sClass(kCSpMatrixCellStyleListClassTag, kCSpNewMatrixListClassTag, 0,
                                      &CSpMatrixCellStyleList::RegisterClass);
TClass CSpMatrixBgStyleList::sClass(kCSpMatrixBgStyleListClassTag, kCSpNewMatrixListClassTag, 0,
                                    &CSpMatrixBgStyleList::RegisterClass);

void CSpMatrixCellStyleList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpMatrixCellStyleList),
                              &MakeStoredCellStyleMatrix);
}

CSpMatrixCellStyleList::CSpMatrixCellStyleList(const CObject* owner, CSpContents*)
    : CVarList(owner, 1, 8, 0, 0) {}

CSpMatrixCellStyleList::CSpMatrixCellStyleList(const RItem& item, TClassInstanceSize size)
    : CVarList(item, size) {}

TCellStyle CSpMatrixCellStyleList::CellStyleAt(const T3DCoords&) const {
    return defaultStyle;
}

void CSpMatrixBgStyleList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpMatrixBgStyleList), &MakeStoredBgMatrix);
}

CSpMatrixBgStyleList::CSpMatrixBgStyleList(const CObject* owner, CSpContents*)
    : CVarList(owner, 1, 8, 0, 0) {}

CSpMatrixBgStyleList::CSpMatrixBgStyleList(const RItem& item, TClassInstanceSize size)
    : CVarList(item, size) {}
