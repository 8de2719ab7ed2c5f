#include "extensions/Spreadsheet/model/ref_admin.h"

#include "core/kernel/class_list.h"

TClass CSpRefAdmin::sClass(kCSpRefAdminClassTag, kCUseFixedListClassTag, 0,
                           &CSpRefAdmin::RegisterClass);

namespace {

CObject* MakeStoredRefAdmin(const RItem& item, TClassInstanceSize size) {
    return new CSpRefAdmin(item, size);
}

} // namespace

void CSpRefAdmin::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpRefAdmin), &MakeStoredRefAdmin);
}

CSpRefAdmin::CSpRefAdmin(const CObject* owner, CSpContents* contents_, int, int growth)
    : CUseFixedList(owner, kRefAdminEntryBytes, 0, growth, 0, kRefAdminEntryRecordType),
      contents(contents_) {}

CSpRefAdmin::CSpRefAdmin(const RItem& item, TClassInstanceSize size) : CUseFixedList(item, size) {}
