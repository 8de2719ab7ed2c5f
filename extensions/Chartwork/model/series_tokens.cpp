// Selection moves of a series: from a value to the next or previous one, from a series to the
// next or previous series, and the widening of a value to its series that a click, a drop or
// a chart mouse command asks for; hiding and showing a series.
#include "extensions/Chartwork/model/series.h"

#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series_list.h"

#include <cstring>

namespace {

// The per-value overrides of a colour (fore, back, extra).
constexpr uint32_t kColourOverrides = 0x7;
// The series of both groups.
constexpr uint16_t kBothGroups = 3;

// The token takes a new part code of the record (a token's part code may be shared with the
// token it was copied from, so it is never changed in place); without a token the part code
// itself changes.
void ChangePart(TValue* partCode, TToken* token, const TGSel& sel) {
    if (token && TToken::IsToken(token)) {
        TValue* code = sel.NewValue();
        token->SetPartCode(code);
        code->Release();
    } else if (partCode) {
        std::memcpy(reinterpret_cast<void*>(partCode->payload), &sel, sizeof sel);
    }
}

} // namespace

bool CGSeries::SelTokenForNext(int direction, TValue* partCode, TToken* token) {
    if (partCode) {
        if (CGDisplayer* d = Displayer(); d && d->SelTokenForNext(direction, partCode, token))
            return true;
    }
    TGSel sel;
    const bool coded = TGSel::From(partCode, &sel);
    switch (direction) {
    case kSelMoveNext:
    case kSelMovePrevious: {
        const bool next = direction == kSelMoveNext;
        if (coded && sel.index > 0) {
            const int32_t n = NumOfValues(0, nullptr);
            if (next)
                sel.index = static_cast<int16_t>(sel.index >= n ? 1 : sel.index + 1);
            else
                sel.index = static_cast<int16_t>(sel.index < 2 ? n : sel.index - 1);
            ChangePart(partCode, token, sel);
            return true;
        }
        CGContents* contents = Contents();
        CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
        if (!list || !token) return false;
        const int16_t count = list->CountSeries(kBothGroups);
        const int16_t at = list->GetIndexByCGSeries(this);
        if (count < 1 || (next && (at < 1 || at > count))) return false;
        int16_t to;
        if (next)
            to = static_cast<int16_t>(at >= count ? 1 : at + 1);
        else
            to = static_cast<int16_t>(at < 2 || at > count ? count : at - 1);
        CGSeries* other = list->QuickGetCGSeries(to, 1);
        if (!other) return false;
        token->SetToken(other, partCode);
        return true;
    }
    case kSelMoveWiden:
        if (coded) {
            sel.index = 0;
            ChangePart(partCode, token, sel);
        }
        return true;
    case kSelMoveClicked:
        return true;
    case kSelMoveDropTarget:
        if (!coded || UsesSingleData(kColourOverrides)) return true;
        sel.index = 0;
        ChangePart(partCode, token, sel);
        return true;
    case kSelMoveObject:
        if (coded && sel.element != kCgSubPartLabelText && sel.element != 0) {
            sel.element = 0;
            ChangePart(partCode, token, sel);
        }
        return true;
    case kSelMoveSingleValue:
        return coded && sel.part == kCgPartValue;
    default:
        return false;
    }
}

void CGSeries::Hide(int mode) {
    CGContents* contents = Contents();
    CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
    if (mode == kCgHide) {
        CGSelObject::Hide(mode);
        if (list) list->DeleteSeries(this);
    } else if (mode == kCgShow) {
        CGSelObject::Hide(mode);
        if (list && list->Find(this) <= 0) list->ReInsertSeries(this, true);
    } else if (mode != kCgHideForGood) {
        CGSelObject::Hide(mode);
    }
}
