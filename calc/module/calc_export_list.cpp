#include "calc/module/calc_export_list.h"

#include "core/kernel/class_list.h"

#include <cstring>

TClass CCalcExportList::sClass(kCCalcExportListClassTag, kCFixedListClassTag, 1,
                               &CCalcExportList::RegisterClass);

namespace {

// An element: key, the target (its item and data part, filled by the exchange list), name.
constexpr int16_t kExportEntryBytes = 14;
constexpr uint32_t kTypeExportEntry = 0x1563040;

CObject* MakeExportList(const RItem& item, TClassInstanceSize size) {
    return new CCalcExportList(item, size);
}

} // namespace

void CCalcExportList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CCalcExportList), &MakeExportList);
}

CCalcExportList::CCalcExportList(CObject* owner, CCalcModuleDocument* module)
    : CFixedList(owner, kExportEntryBytes, 1, 0, 16, kTypeExportEntry), module(module) {}

CCalcExportList::CCalcExportList(const RItem& item, TClassInstanceSize size)
    : CFixedList(item, size) {}

int32_t CCalcExportList::AddExport(uint32_t key, uint16_t name) {
    uint8_t entry[kExportEntryBytes] = {};
    std::memcpy(entry, &key, 4);
    std::memcpy(entry + 12, &name, 2);
    return InsertBefore(Count() + 1, entry, true);
}

bool CCalcExportList::ExportAt(int32_t element, uint32_t* key, uint16_t* name) {
    // A read list of another element size is damage: it has no such element.
    if (!ElementValid(element) || ElementSize() != kExportEntryBytes) return false;
    uint8_t entry[kExportEntryBytes];
    GetAt(element, entry);
    std::memcpy(key, entry, 4);
    std::memcpy(name, entry + 12, 2);
    return true;
}

void CCalcExportList::DocumentOpened(CDocument*) {}
void CCalcExportList::DocumentClosed(CDocument*) {}
void CCalcExportList::DocumentFileChanged(CDocument*, const TFileSpec&) {}
