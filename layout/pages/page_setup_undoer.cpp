/*
 * Takes a snapshot of print settings and page size, tells whether a later snapshot differs, and
 * swaps the snapshot with what stands on undo and redo. Read fills the snapshot and ChangedBy
 * compares two. UndoRedo reads the present state, applies the kept one and then keeps what it
 * read, so the same call serves both directions, with inEffect telling which is due. The record
 * counts references on the pages, the page and the dictionary, so they last as long as it does.
 */
#include "layout/pages/page_setup_undoer.h"

#include "core/collections/property_dict.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "layout/pages/pages_undoer.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cstdlib>

TClass CPageSetupUndoer::sClass(kCPageSetupUndoerClassTag, kCUndoerClassTag, 0,
                                &CPageSetupUndoer::RegisterClass);

namespace {

CObject* MakePageSetupUndoer(const RItem& item, TClassInstanceSize size) {
    return new CPageSetupUndoer(item, size);
}

// The pages that keep the layout's default size: the master pages' when the layout follows
// them.
CPages* SizeOwner(CPages* pages) {
    CPages* owner = pages->MasterPageList();
    return owner ? owner : pages;
}

// A size that moves by less than a point (the paper's own size taken for the program's) is no
// change the user made.
constexpr Fixed kOnePoint = 0x10000;

// Types are compared first, so Equal is asked only about two values of the same type.
bool SameValue(const TValue& a, const TValue& b) {
    return a.Type() == b.Type() && a.Equal(b);
}

} // namespace

// Replaces whatever the state held. Keys count from 1, and a key or value that cannot be read is
// left out rather than failing the read. Without a dictionary there are no entries, but the size
// is read all the same, so pages must not be null when page is.
void TPageSetupState::Read(CPropertyDict* dict, CPages* pages, CPage* page) {
    entries.clear();
    if (dict) {
        for (int32_t i = 1; i <= dict->Count(); ++i) {
            uint32_t tag = 0;
            if (!dict->Key(i, &tag)) continue;
            TValue value;
            if (dict->GetDictProperty(tag, &value) < 0) continue;
            entries.emplace_back(tag, value);
        }
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    size = page ? page->PageSize() : SizeOwner(pages)->DefaultPageSize();
}

bool TPageSetupState::ChangedBy(const TPageSetupState& after) const {
    if (std::abs(size.x - after.size.x) >= kOnePoint ||
        std::abs(size.y - after.size.y) >= kOnePoint)
        return true;
    for (const auto& [tag, value] : entries) {
        const auto now = std::find_if(after.entries.begin(), after.entries.end(),
                                      [tag = tag](const auto& e) { return e.first == tag; });
        if (now == after.entries.end() || !SameValue(value, now->second)) return true;
    }
    return false;
}

TMessage* PreflightPageSetupSize(CPages* pages, CPage* page, const TPoint& size) {
    // The pages' contents keep their places on the new paper: there is nothing to ask.
    TRecord keep;
    const TValue mode(kTypeInt16, static_cast<uint16_t>(kResizeNone));
    keep.SetElement(kElemResizeMode, const_cast<TValue*>(&mode), true);
    return page ? page->PreflightPageSize(size.x, size.y, &keep)
                : pages->DispatchPreflightPageSize(size.x, size.y, &keep);
}

// A null change means there is nothing to apply, so the pages are not marked dirty either.
void UpdatePageSetupSize(CPages* pages, CPage* page, TMessage* change) {
    if (!change) return;
    if (page)
        page->UpdatePageSize(change, false, nullptr);
    else
        pages->DispatchUpdatePageSize(change, nullptr);
    pages->SetClusterDirty();
}

void CPageSetupUndoer::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CPageSetupUndoer), &MakePageSetupUndoer);
}

CPageSetupUndoer::CPageSetupUndoer(CPages* pages_, CPage* page_, CPropertyDict* dict_,
                                   uint32_t kind, TPageSetupState before)
    : CUndoer(PagesUndoRecordOwner(pages_), kind, true, nullptr, kFrameworkUndoerNumber),
      pages(pages_), page(page_), dict(dict_), kept(std::move(before)) {
    if (pages) pages->AddRef();
    if (page) page->AddRef();
    if (dict) dict->AddRef();
}

CPageSetupUndoer::CPageSetupUndoer(const RItem& item, TClassInstanceSize size)
    : CUndoer(item, size) {}

CPageSetupUndoer::~CPageSetupUndoer() {
    if (dict) dict->Release();
    if (page) page->Release();
    if (pages) pages->Release();
}

void CPageSetupUndoer::UndoRedo() {
    if (!pages) ThrowError(kStatusMissing); // a record read back names no pages
    // Read before anything is altered, because this becomes the state the next call brings back.
    TPageSetupState standing;
    standing.Read(dict, pages, page);
    // The size first: a change the pages refuse leaves the settings as they are.
    if (!(kept.size == standing.size)) {
        TempRef<TMessage> change;
        change.Attach(PreflightPageSetupSize(pages, page, kept.size));
        UpdatePageSetupSize(pages, page, change.Get());
    }
    if (dict) {
        // With A and B kept and B and C standing, C is removed here and A and B are put back
        // below.
        for (const auto& [tag, value] : standing.entries) {
            const bool stays = std::any_of(kept.entries.begin(), kept.entries.end(),
                                           [tag = tag](const auto& e) { return e.first == tag; });
            if (!stays) dict->RemoveProperty(tag);
        }
        for (const auto& [tag, value] : kept.entries)
            dict->AddProperty(tag, &value);
        dict->SetClusterDirty();
    }
    pages->UpdatePrintableAreas(nullptr);
    // inEffect still tells the direction here: true means this call undoes the setup, false that
    // it redoes it.
    if (CMivoDocument* document = pages->MivoDocument()) {
        if (inEffect)
            document->DocuDecDirty();
        else
            document->DocuIncDirty();
    }
    // The exchange is recorded last, so an exception from the steps above leaves the record with
    // the state and direction it had.
    kept = std::move(standing);
    inEffect = !inEffect;
    SetDone(!Done());
}
