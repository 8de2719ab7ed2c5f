/*
 * Keeps triples in order of arrival and looks pairs up by a linear scan, so a pair added again
 * stays stored but does not change the answer.
 */
#include "word/page_ref_list.h"

IVLUnknown* XPageRefList::AcquireInterface(const TGUID& iid) {
    if (iid != IID_IVLUnknown && iid != IID_IPageRefList) return nullptr;
    AddRef();
    return this;
}

int32_t XPageRefList::Release() {
    if (refCount <= 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

void XPageRefList::AddPageRef(int32_t component, int32_t index, int32_t page) {
    entries.push_back({component, index, page});
}

TPageRef XPageRefList::PageRefAt(int32_t index) {
    // An index below 0 or past the end yields a zeroed record.
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) return {0, 0, 0};
    return entries[static_cast<size_t>(index)];
}

int32_t XPageRefList::Number(int32_t first, int32_t second) const {
    for (const TPageRef& ref : entries)
        if (ref.component == first && ref.index == second) return ref.page;
    return 0;
}
