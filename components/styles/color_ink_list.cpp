#include "components/styles/color_ink_list.h"

#include "components/styles/color_list.h"
#include "components/styles/docu_color.h"
#include "core/kernel/value.h"
#include "core/lists/list32.h"
#include "core/lists/list_owners.h"
#include "core/lists/use_var_list.h"
#include "core/numeric/compare_bits.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/string_list.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <vector>

namespace {

// The state bit of a colour shown in the plain lists.
constexpr uint8_t kStateShown = 0x04;

// The colour list behind each ink list, zombie-held (the rows may outlive it).
TListOwners& InkListColors() {
    static TListOwners lists(TListOwners::EHold::kZombie);
    return lists;
}

void AddInkName(TValue* out, CStr* text) {
    if (!text) return;
    out->AddToList(text, kCStrClassTag, true);
    text->Release();
}

// The names of the group's members, sorted.
CStrList* InkGroupMembers(CColorList* colors, int32_t group) {
    std::vector<CStr> names;
    for (int32_t i = 1; colors->Elements() && i <= colors->Elements()->Count(); ++i) {
        CDocuColor* colour = colors->ColorAt(i);
        if (!colour || colour->BasedUpon() != group) continue;
        names.emplace_back();
        colors->ColorName(static_cast<int16_t>(i), &names.back());
    }
    std::sort(names.begin(), names.end(),
              [](const CStr& a, const CStr& b) { return a.Compare(b) == kCompareLess; });
    auto* list = new CStrList();
    for (const CStr& name : names)
        list->InsertBefore(list->Count() + 1, name);
    return list;
}

bool InkRowsFilter(TListFilterData* data) {
    if (data->code == kFilterRemoved) {
        InkListColors().Forget(data->list);
        return false;
    }
    if (data->code != kFilterGetElementProperty) return false;
    if (data->tag != kPropInkName && data->tag != kPropInkSeparation) return false;
    auto* rows = static_cast<CList32*>(data->list);
    auto* colors = static_cast<CColorList*>(InkListColors().Find(rows));
    if (data->index < 1 || data->index > rows->Count()) return false;
    const int32_t row = rows->At(data->index);
    data->result = 0;
    if (!data->value) return true;
    if (row >= kInkRowBlack && row <= kInkRowCyan) {
        if (data->tag == kPropInkSeparation) {
            data->value->Set(kTypeInkProcessPlate,
                             static_cast<uintptr_t>(static_cast<uint32_t>(row)));
        } else {
            auto* name = new CStr;
            ResGetString(kColorTextFirstProcessInk - 1 - row, kColorTextsList, nullptr, name);
            AddInkName(data->value, name);
        }
        return true;
    }
    CDocuColor* colour = colors ? colors->ColorAt(row) : nullptr;
    if (!colour) {
        data->result = kStatusPropertyRefused;
        return true;
    }
    if (data->tag == kPropInkSeparation && colour->ColorKind() == kDocuColorGroup) {
        CStrList* members = InkGroupMembers(colors, row);
        data->value->AddToList(members, kCStrListClassTag, true);
        members->Release();
        return true;
    }
    AddInkName(data->value, colors->ColorName(static_cast<int16_t>(row), nullptr));
    return true;
}

// A spot colour or group that prints on a plate of its own: shown, without a base and in use
// (a spot colour held by more than the list). A spot colour the user deleted while objects were
// still painted with it has given back the list's hold; it prints on its plate for as long as
// those objects show it, or they would print on none.
bool PrintsOwnPlate(CColorList* colors, int32_t index) {
    CDocuColor* colour = colors->ColorAt(index);
    if (!colour) return false;
    const int16_t kind = colour->ColorKind();
    if (kind != kDocuColorSpot && kind != kDocuColorGroup) return false;
    const bool deleted = (colour->StyleFlags() & kColorDeletedInUse) != 0;
    // (A deleted colour has lost its name, and with it its place in the plain lists.)
    if ((!deleted && !(colour->State() & kStateShown)) || colour->BasedUpon() > 0) return false;
    if (kind == kDocuColorGroup) return !deleted && (colour->StyleFlags() & kStyleIsParent) != 0;
    if (deleted) return colors->UseCountAt(index) > 0;
    return colors->UseCountAt(index) > 1 || colors->UseCountExternAt(index) > 0;
}

} // namespace

CList32* MakeColorInkList(CColorList* colors) {
    CMivoDocument* document = colors ? colors->StyleDocument() : nullptr;
    auto* rows = new CList32(document ? document->RuntimeOnlyHome() : nullptr, 0, 0, 0, kTypeInt32);
    for (int32_t row = kInkRowCyan; row >= kInkRowBlack; --row)
        rows->InsertBefore(rows->Count() + 1, row, true);
    for (int32_t i = 1; colors && colors->Elements() && i <= colors->Elements()->Count(); ++i)
        if (colors->Elements()->ElementValid(i) && PrintsOwnPlate(colors, i))
            rows->InsertBefore(rows->Count() + 1, i, true);
    InkListColors().Set(rows, colors);
    rows->SetFilter(&InkRowsFilter);
    return rows;
}
