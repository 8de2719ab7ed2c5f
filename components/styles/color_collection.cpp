// Collecting the colours of a document's fill styles into its colour list: every fill that paints
// with a colour of its own (not a document colour) is given a document colour of that value
// instead, so that the colour is listed, can be changed in one place and separates as the
// document's colour. A named style's colour is named after the style; the colours of unnamed
// styles stay unnamed and are shared where they are equal.
#include "components/styles/color_list.h"

#include "components/styles/docu_color.h"
#include "components/styles/draw_style_elements.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/use_var_list.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"

#include <vector>

namespace {

// The name of a style's second colour: "<style> 2".
constexpr int32_t kColorTextSecondName = 4;

// One colour of one fill style on its way into the colour list.
struct TCollected {
    TDirectColor colour;
    int32_t shares = 0; // 1-based: an earlier record whose document colour this one takes
    int32_t style = 0;  // the fill style; after conversion, the document colour
    bool named = false; // the style is named
    bool second = false;
};

// The fill's own colour (first or second) as a direct colour; false when it inherits it, has
// none, or paints with a document colour already.
bool OwnColor(CFillStyle* fill, bool second, TDirectColor* out) {
    const uint32_t inherit = second ? kFillPropSecondColorInherit : kFillPropColorInherit;
    if (fill->BasedUpon() >= 1) {
        TValue inherited;
        if (fill->GetStyleProp(inherit, &inherited, false) >= 0 &&
            SingleValue(&inherited).GetBoolean())
            return false;
    }
    TValue colour;
    if (fill->GetStyleProp(second ? kFillPropSecondColor : kFillPropColor, &colour, false) < 0)
        return false;
    const TValue single = SingleValue(&colour);
    return single.Type() == kTypeDirectColor && ColorOfValue(&single, out);
}

// The record an unnamed style's colour shares: the first equal one of an unnamed style, else
// the only equal one of a named style; 0 for none.
int32_t SharedRecord(const std::vector<TCollected>& records, const TDirectColor& colour) {
    int32_t fromNamed = 0;
    int32_t namedMatches = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const TCollected& r = records[i];
        if (r.shares != 0 || !(r.colour == colour)) continue;
        if (!r.named) return static_cast<int32_t>(i + 1);
        ++namedMatches;
        fromNamed = static_cast<int32_t>(i + 1);
    }
    return namedMatches == 1 ? fromNamed : 0;
}

// The fill styles' colours in order: the named styles first, then the unnamed ones.
std::vector<TCollected> CollectColors(CDrawStyleList* styles) {
    std::vector<TCollected> records;
    CUseVarList* entries = styles->Elements();
    for (const bool named : {true, false}) {
        for (int32_t i = 1; entries && i <= entries->Count(); ++i) {
            CFillStyle* fill = entries->ElementValid(i) ? styles->FillStyleAt(i) : nullptr;
            if (!fill || fill->Named() != named || fill->NonPrinting()) continue;
            TCollected first;
            const bool hasFirst = OwnColor(fill, false, &first.colour);
            const int32_t firstAt = static_cast<int32_t>(records.size() + 1);
            if (hasFirst) {
                first.style = named ? i : -i;
                first.named = named;
                if (!named) first.shares = SharedRecord(records, first.colour);
                records.push_back(first);
            }
            TCollected second;
            if (!OwnColor(fill, true, &second.colour)) continue;
            second.style = named ? i : -i;
            second.named = named;
            second.second = true;
            // Both colours of one style alike: one document colour for both.
            if (hasFirst && second.colour == first.colour)
                second.shares = records[static_cast<size_t>(firstAt - 1)].shares
                                    ? records[static_cast<size_t>(firstAt - 1)].shares
                                    : firstAt;
            else if (!named)
                second.shares = SharedRecord(records, second.colour);
            records.push_back(second);
        }
    }
    // A sharing record keeps no colour of its own.
    for (TCollected& r : records)
        if (r.shares) r.colour = TDirectColor();
    return records;
}

// The document colour of the record's value: the one of its name when there is one, else new.
int32_t ColorFor(CColorList* colors, CDrawStyleList* styles, const TCollected& record) {
    CFillStyle* fill = styles->FillStyleAt(record.style > 0 ? record.style : -record.style);
    TempRef<CStr> name(new CStr);
    if (record.named) {
        TempRef<CStr> styleName(fill->Name(nullptr));
        if (record.second) {
            ResGetString(kColorTextSecondName, kColorTextsList, nullptr, name.Get());
            name->ReplaceParam(styleName.Get(), 0);
        } else if (styleName) {
            *name.Get() = *styleName.Get();
        }
    } else {
        static_cast<const TColor&>(record.colour).Textual(name.Get());
    }
    if (const int32_t found = colors->FindNamedStyle(*name.Get(), kCDocuColorClassTag); found > 0) {
        colors->Elements()->UseAt(found);
        return found;
    }
    TRecord properties(kTypeRecord);
    TValue kind(kTypeEnumeration, kCodeColorProcess);
    properties.SetElement(kColorPropKind, &kind, true);
    TValue value(kTypeDirectColor, &record.colour, kColorRecordBytes, false);
    properties.SetElement(kColorPropValue, &value, true);
    if (record.named) {
        TValue named(name.Get(), kTypeCStr);
        properties.SetElement(kStylePropName, &named, true);
    }
    return colors->CreateStyle(kCDocuColorClassTag, 0, nullptr, &properties, nullptr);
}

// The fill paints with the document colour from now on; the use the caller holds goes to it.
void PointFillAt(CColorList* colors, CFillStyle* fill, bool second, int32_t index) {
    const uint32_t tag = second ? kFillPropSecondDocuColor : kFillPropDocuColor;
    TStyleOwnData own(fill);
    Sorvex::ITaggedAccess* data = own.Get();
    if (!data) {
        colors->DeleteAt(index);
        return;
    }
    int16_t before = 0;
    ReadDrawElement(data, tag, &before, sizeof before);
    const auto now = static_cast<int16_t>(index);
    data->SetTypedData(tag, kTypeColorRef, &now, sizeof now);
    if (before > 0) colors->DeleteAt(before); // a colour deleted since, that it still held
    fill->Invalidate(second ? kFillPropSecondColor : kFillPropColor, 0);
}

} // namespace

int32_t CColorList::AddFromDrawStyles(TMessage* message) {
    if (message && message->IsQuery()) return 0;
    CMivoDocument* document = StyleDocument();
    CDrawStyleList* styles = document ? document->DrawStyleList() : nullptr;
    if (!styles || !Elements()) return 0;
    std::vector<TCollected> records = CollectColors(styles);
    if (records.empty()) return 0;
    CUseVarList* styleEntries = styles->Elements();
    TListChangeInfo* remembered = styleEntries ? styleEntries->LastNotification() : nullptr;
    {
        TStyleNotificationSuspender suspender(document);
        SuspendStyleListNotis();
        for (TCollected& record : records) {
            int32_t index = 0;
            if (record.shares) {
                index = records[static_cast<size_t>(record.shares - 1)].style;
                if (index > 0) Elements()->UseAt(index);
            } else {
                index = ColorFor(this, styles, record);
            }
            const int32_t styleIndex = record.style > 0 ? record.style : -record.style;
            if (index > 0) {
                if (CFillStyle* fill = styles->FillStyleAt(styleIndex))
                    PointFillAt(this, fill, record.second, index);
                else
                    DeleteAt(index);
            }
            // A record that shares nothing hands its colour on to those that share it.
            if (!record.shares) record.style = index;
        }
    }
    if (styleEntries) styleEntries->ClearNotifications(remembered);
    DocumentDirty(true);
    document->DrawStyleChanged();
    return 0;
}
