#include "layout/pages/master_pages.h"

#include "core/kernel/class_list.h"

TClass CMasterPages::sClass(kCMasterPagesClassTag, kCPagesClassTag, 2,
                            &CMasterPages::RegisterClass);

namespace {

CObject* MakeStoredMasterPages(const RItem& item, TClassInstanceSize size) {
    return new CMasterPages(item, size);
}

} // namespace

void CMasterPages::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CMasterPages), &MakeStoredMasterPages);
}

CMasterPages::CMasterPages(const CObject* owner, TApart apart) : CPages(owner, apart) {}

CMasterPages::CMasterPages(const RItem& item, TClassInstanceSize size) : CPages(item, size) {}

CMasterPages* CPages::MasterPageList() const {
    CObject* list = master.IsEmpty() ? nullptr : master.Object();
    return CObject::IsA(list, kCMasterPagesClassTag) ? static_cast<CMasterPages*>(list) : nullptr;
}

int16_t CPages::DefaultInsertPosition() {
    // Pages made from master pages go in front of those the last-page masters make.
    CMasterPages* list = MasterPageList();
    if (!list) return kNoPageIndex;
    const int position = VisiblePageCount() - list->LastPageCount() + 1;
    return static_cast<int16_t>(position < 1 ? 1 : position);
}
