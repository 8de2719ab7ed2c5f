// The value lists of a series by kind: made on demand, and the requests that go to them.
#include "extensions/Chartwork/model/series.h"

#include "core/kernel/temp_ref.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/chart_value.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/text_value_list.h"
#include "extensions/Chartwork/model/value_list.h"

namespace {

// The kind bits a list takes again from its tag's kind, and those it keeps.
constexpr uint16_t kSeriesListKindBits = 0x010F;
constexpr uint16_t kSeriesListKeptBits = 0xFEF0;
// Without the module's table a tag is its own internal tag, of the plain kind.
constexpr uint16_t kSeriesListPlainKind = 0x0001;

} // namespace

CGValueList* CGSeries::KindList(uint32_t tag) const {
    const CGModule* module = CGModule::sCGModule;
    return ValueList(module ? module->GetInternalValueListTag(tag, nullptr) : tag);
}

CGValueList* CGSeries::GetValueList(uint32_t tag, bool fixKind) {
    CGContents* contents = Contents();
    if (!contents) return nullptr;
    // The lists are made against the chart that holds the data.
    CGContents* source = contents->Master();
    uint16_t kind = kSeriesListPlainKind;
    uint32_t internal = tag;
    const CGModule* module = CGModule::sCGModule;
    if (module) internal = module->GetInternalValueListTag(tag, &kind);
    if (CGValueList* list = ValueList(internal)) {
        // Only the module's tables say what kind a tag has now.
        if (fixKind && module && ((list->ListFlags() ^ kind) & kSeriesListKindBits) != 0) {
            list->SetListFlags(static_cast<uint16_t>((list->ListFlags() & kSeriesListKeptBits) |
                                                     (kind & kSeriesListKindBits)));
            list->SetDirty();
        }
        return list;
    }
    TempRef<CGValueList> made;
    if (kind & kListText) {
        auto* text = new CGTextValueList(source, internal, this);
        text->SetListFlags(static_cast<uint16_t>((text->ListFlags() & kSeriesListKeptBits) |
                                                 (kind & kSeriesListKindBits)));
        made.Attach(text);
    } else {
        made.Attach(new CGValueList(source, this, internal, kind));
    }
    made->Init();
    AddValueList(made.Get());
    return made.Get();
}

void CGSeries::GetValueFrom(uint32_t tag, int32_t n, TGValue* out) {
    if (!out) return;
    CGValueList* list = GetValueList(tag, false);
    *out = list ? list->CellAt(n) : TGValue::Empty();
}

int32_t CGSeries::InsertValueInOrder(uint32_t tag, const TGValue* value) {
    CGValueList* list = value ? GetValueList(tag, false) : nullptr;
    if (!list) return 0;
    // A text list's elements carry the cell first, then what kind of text it is.
    if (dynamic_cast<CGTextValueList*>(list)) {
        TGTextValue entry;
        entry.cell = *value;
        entry.kind = kTextEntryNumber;
        return list->InsertInOrder(static_cast<const void*>(&entry));
    }
    return list->InsertInOrder(static_cast<const void*>(value));
}

bool CGSeries::GetNumAt(uint32_t tag, int32_t n, double* out, CGScaler* axis) {
    CGValueList* list = GetValueList(tag, false);
    return list && list->GetNumAt(n, out, axis) != 0;
}

bool CGSeries::GetSum(uint32_t tag, CGScaler* axis, double* sum) {
    CGValueList* list = GetValueList(tag, false);
    return list && list->GetSum(axis, sum);
}

int16_t CGSeries::NumOfValues(uint32_t listTag, CGScaler* axis) {
    // The displayer counts the values it draws (a pie its segments); else the series counts
    // the special values of the list of the tag (a polar series' radii), or of its main list
    // when it has none of the tag.
    if (listTag == 0 && displayer) return displayer->NumOfValues(axis);
    CGValueList* list = listTag != 0 ? GetValueList(listTag, false) : nullptr;
    if (!list) list = GetValueList(kListTagSeriesY, false);
    return list ? static_cast<int16_t>(list->CountSpecial(axis)) : 0;
}

void CGSeries::SetAllDirty() {
    for (auto& [tag, list] : lists)
        if (list) list->SetDirty();
}
