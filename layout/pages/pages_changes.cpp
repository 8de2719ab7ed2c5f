// The change bracket of a page list, its numbering and visible-page index, the creation of a
// new layout and the showing and hiding of the whole layout.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "components/component_list/component_list.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/token.h"
#include "core/lists/list32.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/master_updater.h"
#include "layout/pages/page.h"
#include "layout/pages/page_iterator.h"
#include "layout/pages/pages.h"
#include "runtime/application/application.h"
#include "runtime/hooks/application_files.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cstdlib>

void CPages::NoteChangedIndex(int16_t index) {
    const int16_t stored = lowestChanged;
    if (std::abs(stored) == index) return;
    if (stored == kNoPageIndex)
        lowestChanged = static_cast<int16_t>(-index);
    else
        lowestChanged = std::min<int16_t>(static_cast<int16_t>(std::abs(stored)), index);
}

void CPages::ValidateMasterPages() {
    if (!HasMasterPages()) return;
    TPagesBracket bracket(this);
    masterCheck = true;
}

int16_t CPages::VisiblePageCount() {
    if (changeDepth < 1)
        return static_cast<int16_t>(visibleIndex ? visibleIndex->Count() : pages.Count());
    int16_t n = 0;
    for (int32_t i = 1; i <= pages.Count(); ++i)
        if (!PageAt(i)->Hidden()) ++n;
    return n;
}

CPage* CPages::GetVisiblePage(int16_t n) {
    if (visibleIndex) {
        const int32_t count = visibleIndex->Count();
        if (n == kNoPageIndex) n = static_cast<int16_t>(count);
        if (n < 1 || n > count) return nullptr;
        return PageAt(visibleIndex->At(n));
    }
    if (n == kNoPageIndex) n = static_cast<int16_t>(pages.Count());
    return PageAt(n);
}

void CPages::RebuildVisibleIndex() {
    const int32_t n = pages.Count();
    int32_t hidden = 0;
    if (visibleIndex) visibleIndex->SetArrayCount(0, 0);
    for (int32_t i = 1; i <= n; ++i) {
        if (PageAt(i)->Hidden()) {
            if (!visibleIndex) {
                visibleIndex = new CList32(this, n, 0, 0, kTypeInt32);
                for (int32_t k = 1; k < i; ++k)
                    visibleIndex->InsertBefore(k, k, true);
            }
            ++hidden;
        } else if (visibleIndex) {
            visibleIndex->InsertBefore(visibleIndex->Count() + 1, i, true);
        }
    }
    if (visibleIndex && hidden == 0) {
        visibleIndex->Release();
        visibleIndex = nullptr;
    }
}

void CPages::Renumber(int16_t from) {
    int16_t counter = 1;
    const int32_t n = pages.Count();
    for (int32_t i = std::min<int32_t>(from - 1, n); i >= 1; --i) {
        CPage* page = PageAt(i);
        if (page->Hidden()) continue;
        counter = static_cast<int16_t>(page->Ordinal() + 1);
        break;
    }
    for (int32_t i = from; i <= n; ++i) {
        CPage* page = PageAt(i);
        page->SetPageIndex(static_cast<int16_t>(i));
        page->SetPageNumber(&counter);
    }
}

void CPages::RecomputeLargestSize() {
    TPoint largest;
    for (int32_t i = 1; i <= pages.Count(); ++i) {
        CPage* page = PageAt(i);
        if (page->Hidden()) continue;
        const TPoint size = page->PageSize();
        largest.x = std::max(largest.x, size.x ? size.x : pageSize.x);
        largest.y = std::max(largest.y, size.y ? size.y : pageSize.y);
    }
    maxSize = largest;
}

void CPages::EndChanges() {
    if (--changeDepth > 0) return;
    changeDepth = 1; // brackets opened by the work below do not repeat it
    ++bracketRuns;
    // The read's own bracket marks the cluster for what its work changes of the stored fields
    // alone: the largest size and the visible-page index are worked out again from the pages.
    const bool reading = readBracket;
    readBracket = false;
    const TPoint readLargest = maxSize;
    const int32_t readVisible = visibleIndex ? visibleIndex->Count() : -1;
    bool gridDue = false;
    CPage* gridPage = nullptr;
    const int16_t lowest = lowestChanged;
    if (lowest != kNoPageIndex) {
        RebuildVisibleIndex();
        Renumber(static_cast<int16_t>(std::abs(lowest)));
        // The layout functions are recalculated with the calculation of layouts.
        if (lowest < 0) {
            CPage* one = PageAt(-lowest);
            if (one && !one->Hidden()) gridPage = one;
        }
        lowestChanged = kNoPageIndex;
        gridDue = true;
    }
    // Changed pages may follow other master pages: the updater checks them once all is done.
    if (lowest != kNoPageIndex && HasMasterPages()) masterCheck = true;
    const bool check = masterCheck;
    masterCheck = false;
    if (largestStale) {
        RecomputeLargestSize();
        largestStale = false;
        gridDue = true;
    }
    if (resizedPage != kNoPageIndex) {
        resizedPage = kNoPageIndex;
        gridDue = true;
    }
    if (gridDue) {
        // The views arrange their pages anew (only the one page's when one page changed).
        lastGridPage = gridPage;
        ++gridRenewals;
        RecalcPageGrid(gridPage);
    }
    if (reading &&
        (maxSize != readLargest || (visibleIndex ? visibleIndex->Count() : -1) != readVisible))
        SetClusterDirty();
    changeDepth = 0;
    if (reading)
        TellObservers(0, true);
    else
        Changed(0, true);
    if (check) MasterPagesChanged(nullptr, kUpdateAssignment, nullptr, reading);
}

void CPages::SetFirstPageNumber(int16_t number) {
    TPagesBracket bracket(this);
    numberOffset = static_cast<int16_t>(number - 1);
    NoteChangedIndex(1);
    NoteChangedIndex(static_cast<int16_t>(std::max(pages.Count(), 1)));
    SetClusterDirty();
}

void CPages::ShowHidePage(CPage* page, bool show, CPagesUndoer* record) {
    const int16_t index = GetPageIndex(page);
    if (!index || page->Hidden() == !show) return;
    TPagesBracket bracket(this);
    page->HidePage(record, show, 0);
    NoteChangedIndex(index);
    largestStale = true;
}

void CPages::Initialize(const TValue* value, bool* done, const TValue* properties, bool apply,
                        TMessage* message) {
    CMivoComponent::Initialize(value, done, properties, false, message);
    AttachPrintHandler();
    if (!numberFormula) {
        TValue first;
        CMivoDocument* document = MivoDocument();
        if (document && document->GetDocuPropertyOrDefault(kPropFirstPageNumber, &first) == 0 &&
            !first.IsEmpty())
            numberOffset = static_cast<int16_t>(static_cast<int16_t>(first.payload) - 1);
    }
    ModuleDocument();
    TPagesBracket bracket(this);
    // A new layout follows no master pages yet; the first assignment gives it the paper of the
    // print driver, the size of its pages.
    SetMasterPages(nullptr);
    if (apply && properties && !properties->IsEmpty())
        ProcessPropRecord(properties, nullptr, nullptr); // what is left goes to the page
    // The page's record: the creation record with whether the page gets an automatic frame.
    const auto* given = properties && properties->Type() == kTypeRecord
                            ? static_cast<const TRecord*>(properties)
                            : nullptr;
    // A layout made without a record (a new document's, or one a user makes) follows the
    // document's master pages, so that its pages can have headers and footers; its first page
    // keeps the text frame it gets without them, which its text overflows from.
    const bool plain = (!properties || properties->IsEmpty()) && !IsA(kCMasterPagesClassTag);
    const bool frame = AutomaticFrameWanted(given);
    if (plain && !HasMasterPages()) {
        // Master pages that cannot be made leave the layout as it was without them.
        CMasterPages* list = nullptr;
        try {
            list = DocumentMasterPages();
        } catch (CException* e) {
            e->Release();
        }
        if (list) {
            TToken named(list, nullptr);
            SetMasterPages(&named);
        }
    }
    TRecord record(given ? given->RecordType() : 0u);
    for (int32_t i = 1; given && i <= given->ElementCount(); ++i) {
        uint32_t key = 0;
        TempRef<TValue> element(given->NthElement(i, &key));
        if (element && key != kElemAutomaticFrame) record.AddElement(key, element.Get(), true);
    }
    TValue automatic(kTypeBoolean, frame ? 1u : 0u);
    record.SetElement(kElemAutomaticFrame, &automatic, true);
    CPage* page = new CPage(this);
    TempRef<CPage> hold;
    hold.Attach(page);
    InsertPage(page, kNoPageIndex);
    page->Initialize(nullptr, &record);
}

CMasterPages* CPages::DocumentMasterPages() {
    CMivoDocument* document = MivoDocument();
    CObject* held = document ? document->ComponentList() : nullptr;
    if (!CObject::IsA(held, kCComponentListClassTag)) return nullptr;
    auto* list = static_cast<CComponentList*>(held);
    for (int32_t i = 1; i <= list->Count(); ++i)
        if (list->ComponentValid(i) && list->ComponentClassAt(i) == kCMasterPagesClassTag)
            if (CObject* found = list->ComponentObjectAt(i);
                CObject::IsA(found, kCMasterPagesClassTag))
                return static_cast<CMasterPages*>(found);
    RClusterItem made =
        list->CreateComponent(document, kCMasterPagesClassTag, 0, nullptr, nullptr, nullptr);
    CObject* head = made.ClusterHead();
    if (!CObject::IsA(head, kCMasterPagesClassTag)) return nullptr;
    // Kept like the document's layouts: it goes only when the user deletes it.
    auto* masters = static_cast<CMasterPages*>(head);
    masters->SetAutoDelete(false);
    masters->SetComponentFlags(static_cast<uint16_t>(masters->ComponentFlags() & ~kCompAutoDelete));
    if (const int32_t index = list->IndexOfItem(made); index > 0)
        list->SetComponentFlags(
            index, static_cast<uint16_t>(list->ComponentFlags(index) & ~kCompAutoDelete));
    // A list that found no paper of its own takes the layout's, and so does its first master
    // page.
    const TPoint size = pageSize;
    if (size.x > 0 && size.y > 0) {
        const TPoint had = masters->DefaultPageSize();
        if (had.x <= 0 || had.y <= 0) {
            TValue value(kTypePoint, &size, static_cast<int16_t>(sizeof size), false);
            masters->SetProperty(kPropPageSize, &value, nullptr);
        }
        CMasterPage* first = masters->MasterPageAt(1);
        CMPagePart* part = first ? first->Right() : nullptr;
        const TPoint own = part ? part->PageSize() : TPoint();
        if (part && (own.x <= 0 || own.y <= 0)) part->SetPageSize(masters->DefaultPageSize());
    }
    return masters;
}

bool CPages::AutomaticFrameWanted(const TValue* creation) const {
    if (HasMasterPages()) return false;
    const auto* given = creation && creation->Type() == kTypeRecord
                            ? static_cast<const TRecord*>(creation)
                            : nullptr;
    TempRef<TValue> asked(given ? given->LookupElement(kElemAutomaticFrame) : nullptr);
    if (asked) return asked->payload != 0;
    TValue value;
    if (gApplication) {
        try {
            if (gApplication->GetPropertyPreference(kElemAutomaticFrame, &value) == 0 &&
                !value.IsEmpty())
                return value.payload != 0;
        } catch (CException* e) {
            e->Release(); // unreadable preferences leave the default
        }
    }
    value.Dispose();
    return gGlobalDefaults.GetDefault(kElemAutomaticFrame, &value) && value.payload != 0;
}

void CPages::ShowHide(bool show) {
    const bool hidden = (ComponentFlags() & kCompHidden) != 0;
    if (hidden == !show) return;
    CMivoComponent::ShowHide(show);
    TempRef<TPageIterator> walk;
    walk.Attach(PageIterator(kPageWalkViewOrder, show));
    CPage* page = nullptr;
    while (walk.Get()->PlusPlus(&page))
        if (page)
            if (CMivoComponent* contents = page->Contents()) contents->ShowHide(show);
}
