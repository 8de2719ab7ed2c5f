#include "layout/pages/pages_selection.h"

#include "core/kernel/class_list.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"

#include <algorithm>

TClass CPagesSelection::sClass(kCPagesSelectionClassTag, kCMivoSelClassTag, 0,
                               &CPagesSelection::RegisterClass);

void CPagesSelection::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CPagesSelection), nullptr);
}

CPagesSelection::CPagesSelection(const CObject* owner, CPages* pages, CContextTarget* target,
                                 CView* view)
    : CMivoSel(owner, target, pages, 0, view) {}

// A mark and selected pages never coexist, so one clearing gives back everything.
CPagesSelection::~CPagesSelection() {
    Clear(true);
}

CPages* CPagesSelection::Pages() const {
    CMivoComponent* component = Component();
    return CObject::IsA(component, kCPagesClassTag) ? static_cast<CPages*>(component) : nullptr;
}

int16_t CPagesSelection::IndexOf(CPage* page) const {
    CPages* pages = Pages();
    if (!page || !pages) return 0;
    for (size_t i = 0; i < refs.size(); ++i)
        if (pages->ResolvePageRef(refs[i]) == page) return static_cast<int16_t>(i + 1);
    return 0;
}

bool CPagesSelection::Contains(CPage* page) const {
    return IndexOf(page) != 0;
}

CPage* CPagesSelection::PageAt(int16_t index) const {
    CPages* pages = Pages();
    if (!pages || index < 1 || index > Count()) return nullptr;
    return pages->ResolvePageRef(refs[static_cast<size_t>(index - 1)]);
}

void CPagesSelection::AddPage(CPage* page) {
    CPages* pages = Pages();
    if (!page || !pages || page->Pages() != pages) return;
    if (insertMark) Clear(true);
    if (Contains(page)) return;
    const int16_t at = pages->GetPageIndex(page);
    const int16_t ref = page->MakePageRef(0);
    // In page order: before the first selected page that lies behind the new one.
    auto place = std::find_if(refs.begin(), refs.end(), [&](int16_t other) {
        CPage* shown = pages->ResolvePageRef(other);
        return shown && pages->GetPageIndex(shown) > at;
    });
    refs.insert(place, ref);
}

void CPagesSelection::RemovePage(CPage* page) {
    const int16_t index = IndexOf(page);
    if (!index) return;
    const int16_t ref = refs[static_cast<size_t>(index - 1)];
    refs.erase(refs.begin() + (index - 1));
    if (CPages* pages = Pages()) pages->FreePageRef(ref);
}

void CPagesSelection::Clear(bool) {
    CPages* pages = Pages();
    if (insertMark) {
        if (pages) pages->FreePageRef(insertMark);
        insertMark = 0;
        return;
    }
    std::vector<int16_t> dropped;
    dropped.swap(refs);
    if (pages)
        for (const int16_t ref : dropped)
            pages->FreePageRef(ref);
}

void CPagesSelection::SetInsertMark(CPage* page, int16_t flags) {
    CPages* pages = Pages();
    const uint16_t mark = static_cast<uint16_t>(flags) & kPageRefInsertion;
    if (!page || !pages || page->Pages() != pages || !mark) return;
    uint16_t now = 0;
    if (InsertMarkPage(&now) == page && now == mark) return;
    Clear(true);
    insertMark = page->MakePageRef(mark);
}

CPage* CPagesSelection::InsertMarkPage(uint16_t* flags) const {
    CPages* pages = Pages();
    TPageRefData data;
    if (!insertMark || !pages || !pages->GetPageRef(insertMark, &data)) return nullptr;
    if (flags) *flags = data.flags & kPageRefInsertion;
    // A mark is no page reference of its own kind: its index names the page it stands by.
    return pages->PageAt(static_cast<int32_t>(data.index));
}

void CPagesSelection::RemoveDeadRefs() {
    CPages* pages = Pages();
    if (!pages) return;
    for (size_t i = refs.size(); i-- > 0;) {
        if (pages->ResolvePageRef(refs[i])) continue;
        const int16_t ref = refs[i];
        refs.erase(refs.begin() + static_cast<std::ptrdiff_t>(i));
        pages->FreePageRef(ref);
    }
}
