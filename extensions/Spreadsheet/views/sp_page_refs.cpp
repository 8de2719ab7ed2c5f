/*
 * Notes on which page each of a sheet's names starts, as entries of component, name index and page
 * number. RecordNamePageRefs reads the page from the focus, resolves each name through the sheet's
 * reference list and appends the matches to the output's shared list. That list is asked for at
 * the first match, so cells without a matching name never cause one to be made. TReleased holds
 * the acquired interfaces, so early returns and exceptions release them too.
 */
#include "extensions/Spreadsheet/views/sp_page_refs.h"

#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/name_dict.h"
#include "extensions/Spreadsheet/model/reference_list.h"

IVLUnknown* XSPPageRefList::AcquireInterface(const TGUID& iid) {
    if (iid != IID_IVLUnknown && iid != IID_IPageRefList) return nullptr;
    AddRef();
    return this;
}

int32_t XSPPageRefList::Release() {
    // The last reference deletes the object at once, so no member may be touched after that.
    if (refCount <= 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

void XSPPageRefList::AddPageRef(int32_t component, int32_t index, int32_t page) {
    entries.push_back({component, index, page});
}

// Indexes count from 0; one out of range answers an entry of zeros.
TPageRef XSPPageRefList::PageRefAt(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) return {0, 0, 0};
    return entries[static_cast<size_t>(index)];
}

namespace {

// Releases an interface as the scope ends.
struct TReleased {
    IVLUnknown* unknown;
    ~TReleased() {
        if (unknown) unknown->Release();
    }
};

} // namespace

void RecordNamePageRefs(CSpContents* sheet, const T3DRange& drawn, IVLUnknown* focus) {
    if (!sheet || !focus) return;
    IFocusFlattenState* state = AcquireFocusFlattenState(focus);
    if (!state) return;
    TReleased stateHeld{state};
    IFlattenStore* store = state->Store();
    auto* property = static_cast<IVLProperty*>(focus->AcquireInterface(IID_IVLProperty));
    if (!property) ThrowMissingInterface(IID_IVLProperty, "RecordNamePageRefs");
    TReleased propertyHeld{property};
    TValue pageValue;
    if (property->GetProperty(kFocusPropPageNumber, &pageValue, nullptr, false) < 0) return;
    const auto page = static_cast<int32_t>(pageValue.payload);
    CSpNameDict* names = sheet->NameDict(false);
    CSpReferenceList* references = sheet->ReferenceList();
    if (!names || !references || !store) return;

    IPageRefList* list = nullptr;
    // Empty until the first match, then it owns the one reference taken for the whole loop.
    TReleased listHeld{nullptr};
    for (int32_t i = 1; i <= names->Count(); ++i) {
        if (!names->ElementValid(i)) continue;
        // The value packs a flag with a reference index, so the flag is tested before the index is
        // masked out.
        const uint32_t value = names->ReferenceAt(i);
        TRefRange ref;
        if ((value & kSpNameInvalid) ||
            !references->GetRefAt(static_cast<int32_t>(value & kSpNameReferenceMask), &ref))
            continue;
        const T3DCoords first(ref.range.colStart, ref.range.rowStart, ref.range.planeStart);
        // A range over rows 2 to 9 is noted when rows 1 to 5 are drawn, but not when rows 6 to 10
        // are, though it meets both.
        if (!ref.range.Intersects(drawn) || !drawn.Contains(first)) continue;
        if (!list) {
            list = AcquireOutputPageRefList(store,
                                            []() -> IPageRefList* { return new XSPPageRefList; });
            if (!list) return;
            listHeld.unknown = list;
        }
        list->AddPageRef(sheet->ComponentIndex(), i, page);
    }
}
