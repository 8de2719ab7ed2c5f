#include "layout/pages/page_setup_state.h"

#include "core/collections/property_dict.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The pages that keep the layout's default size: the master pages' when the layout follows
// them.
CPages* SizeOwner(CPages* pages) {
    CPages* owner = pages->MasterPageList();
    return owner ? owner : pages;
}

// A size that moves by less than a point (the paper's own size taken for the program's) is no
// change the user made.
constexpr Fixed kSetupSizeTolerance = 0x10000;

bool SameValue(const TValue& a, const TValue& b) {
    return a.Type() == b.Type() && a.Equal(b);
}

} // namespace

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
    if (std::abs(size.x - after.size.x) >= kSetupSizeTolerance ||
        std::abs(size.y - after.size.y) >= kSetupSizeTolerance)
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

void UpdatePageSetupSize(CPages* pages, CPage* page, TMessage* change) {
    if (!change) return;
    if (page)
        page->UpdatePageSize(change, false, nullptr);
    else
        pages->DispatchUpdatePageSize(change, nullptr);
    pages->SetClusterDirty();
}

void TPageSetupState::Restore(CPropertyDict* dict, CPages* pages, CPage* page) const {
    const TPoint now = page ? page->PageSize() : SizeOwner(pages)->DefaultPageSize();
    // The size first: a change the pages refuse leaves the settings as they are.
    if (!(size == now)) {
        TempRef<TMessage> change;
        change.Attach(PreflightPageSetupSize(pages, page, size));
        UpdatePageSetupSize(pages, page, change.Get());
    }
    if (dict) {
        std::vector<uint32_t> stored;
        for (int32_t i = 1; i <= dict->Count(); ++i)
            if (uint32_t tag = 0; dict->Key(i, &tag)) stored.push_back(tag);
        for (const uint32_t tag : stored)
            if (std::none_of(entries.begin(), entries.end(),
                             [tag](const auto& e) { return e.first == tag; }))
                dict->RemoveProperty(tag);
        for (const auto& [tag, value] : entries)
            dict->AddProperty(tag, &value);
        dict->SetClusterDirty();
    }
    pages->UpdatePrintableAreas(nullptr);
}
