/*
 * Serves reads and changes of a fill or line style that a property dictionary holds as a
 * draw-style index. Two thin entry points share one routine and differ only in the style kind they
 * pass. The routine finds the index in the dictionary or falls back on the list's standard style,
 * lets the draw-style list do the work on a local copy, and writes a changed index back. The
 * registrations at the end bind the entry points to the document preference filters.
 */
#include "components/styles/draw_style_dict_filters.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/collections/property_dict.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "runtime/hooks/application_files.h"

namespace {

int32_t StyleDictFilter(bool fill, CPropertyDict* dict, int operation, uint32_t tag, TValue* value,
                        const TValue* parameter, bool flag, uint32_t key, uint32_t extra) {
    if (tag != key && (!parameter || parameter->typeId != kTypeElementTag ||
                       static_cast<uint32_t>(parameter->payload) != key))
        return kStatusRefused;
    if (operation < 0) return kStatusBadParameter;
    CDrawStyleList* list = dict ? DrawStyleListOf(dict) : nullptr;
    // The low half only selects a standard style: for 0x10001 it is 1, giving kStdLine2 for a line
    // or kStdFill2 for a fill, while the high half, 1, becomes the change flags below. A fill with
    // any low half other than 1 or 2 gets kStdFill1.
    const uint32_t low = extra & 0xFFFF;
    const TStandardDrawStyle which = fill ? (low == 1   ? kStdFill2
                                             : low == 2 ? kStdFill3
                                                        : kStdFill1)
                                          : (low != 0 ? kStdLine2 : kStdLine1);
    const int16_t standard = list ? list->StandardStyle(which) : int16_t{0};
    switch (operation) {
    case 0:
    case 1: {
        if (!list) return kStatusRefused; // no document styles to serve from
        TValue own;
        int16_t index = standard;
        // A refusal means the dictionary has no entry, so the standard index stays in place. Other
        // failures go back to the caller instead of passing for an absent entry.
        const int32_t status = dict->GetDictProperty(key, &own);
        if (status == 0)
            index = own.typeId == kTypeDrawStyleIndex ? static_cast<int16_t>(own.payload)
                                                      : own.GetInt16();
        else if (status != kStatusRefused)
            return status;
        // Asking for the key itself means the style as a whole, so it becomes the kind's self
        // property; another tag names a single property of the style.
        const uint32_t property = tag == key ? (fill ? kFillPropSelf : kLinePropSelf) : tag;
        if (operation == 0)
            return fill ? list->GetFillStyleProp(index, property, value, flag)
                        : list->GetLineStyleProp(index, property, value, flag);
        // The dictionary holds its style through this use while the style changes.
        if (index > 0) list->UseFreeAt(index, true);
        const auto flags = static_cast<uint16_t>(extra >> 16);
        const int32_t answer = fill ? list->SetFillStyleProp(&index, property, value, flags)
                                    : list->SetLineStyleProp(&index, property, value, flags);
        // The new index is stored while the temporary use still stands. Choosing another style
        // gives back the use at the old index and brings one at the new, so the release below must
        // name the index as it is after the change.
        if (answer > 0) {
            TValue chosen(kTypeDrawStyleIndex, &index, sizeof index, false);
            dict->SetDictProperty(key, &chosen);
        }
        if (index > 0) list->UseFreeAt(index, false);
        return answer;
    }
    case 2:
        // The null output asks only whether an entry exists. An existing entry is kept, and a list
        // without a standard style stores nothing; both cases answer 0.
        if (dict->GetDictProperty(key, nullptr) == kStatusRefused && standard != 0) {
            TValue chosen(kTypeDrawStyleIndex, &standard, sizeof standard, false);
            dict->SetDictProperty(key, &chosen);
        }
        return 0;
    default:
        return kStatusBadParameter;
    }
}

} // namespace

int32_t FillStyleDictFilter(CPropertyDict* dict, int operation, uint32_t tag, TValue* value,
                            const TValue* parameter, bool flag, uint32_t key, uint32_t extra) {
    return StyleDictFilter(true, dict, operation, tag, value, parameter, flag, key, extra);
}

int32_t LineStyleDictFilter(CPropertyDict* dict, int operation, uint32_t tag, TValue* value,
                            const TValue* parameter, bool flag, uint32_t key, uint32_t extra) {
    return StyleDictFilter(false, dict, operation, tag, value, parameter, flag, key, extra);
}

// ---- the document preferences held as draw styles ----

namespace {

// The line of a layer's containers, and the rule lines of texts (footnote separators and
// columns, two of each kind), besides the default fill and line of new drawing objects.
constexpr uint32_t kDocuPrefLayerLine = 0x14E686A;
constexpr uint32_t kDocuPrefRuleLines[] = {0x15E08EA, 0x15E08FA, 0x15E0AEA, 0x15E0AFA};
// The extra words: the low half picks the standard line (the second one for the layers), the
// high half gives the change flags.
constexpr uint32_t kSecondStandardLine = 0x10001;
constexpr uint32_t kRuleLineExtra = 0x10000;

TPropDictFilterReg sLayerLineFilter(&LineStyleDictFilter, kDocuPrefLayerLine, kSecondStandardLine,
                                    &gDocumentPrefFilters);
// Extra 0 picks the first standard style and sets no change flags, so a change to no style is
// answered with kStatusNoStyleChosen.
TPropDictFilterReg sDefaultFillFilter(&FillStyleDictFilter, kDictKeyFillStyle, 0,
                                      &gDocumentPrefFilters);
TPropDictFilterReg sDefaultLineFilter(&LineStyleDictFilter, kDictKeyLineStyle, 0,
                                      &gDocumentPrefFilters);
TPropDictFilterReg sRuleLineFilters[] = {
    {&LineStyleDictFilter, kDocuPrefRuleLines[0], kRuleLineExtra, &gDocumentPrefFilters},
    {&LineStyleDictFilter, kDocuPrefRuleLines[1], kRuleLineExtra, &gDocumentPrefFilters},
    {&LineStyleDictFilter, kDocuPrefRuleLines[2], kRuleLineExtra, &gDocumentPrefFilters},
    {&LineStyleDictFilter, kDocuPrefRuleLines[3], kRuleLineExtra, &gDocumentPrefFilters}};

} // namespace
