// The properties of a range's columns or rows answered from the gathered state of their forms.
#include "extensions/Spreadsheet/contents/col_row_form_state.h"

#include "core/kernel/value.h"
#include "core/kernel/value_list.h"

#include <algorithm>
#include <climits>

namespace {

// Marks a size that is not the same in all lines. Once Join has set it, it stays: a later value
// either differs from it again or equals it.
constexpr int32_t kDiffers = INT32_MAX;

void Join(int32_t* into, int32_t value, bool first) {
    if (first)
        *into = value;
    else if (*into != value)
        *into = kDiffers;
}

// A size that differs between lines is answered as the two unequal elements 1 and 2. They are no
// sizes of the sheet; they only make the list hold more than one value.
void AddSize(TValueList* out, uint32_t type, int32_t size) {
    const auto add = [&](int32_t v) {
        TValue value(type, static_cast<uintptr_t>(static_cast<uint32_t>(v)));
        out->AddElement(&value, true);
    };
    if (size == kDiffers) {
        add(1);
        add(2);
    } else {
        add(size);
    }
}

void AddEnum(TValueList* out, uint32_t code) {
    TValue value(kTypeEnumeration, code);
    out->AddElement(&value, true);
}

void AddBool(TValueList* out, bool on) {
    TValue value(kTypeBoolean, static_cast<uint32_t>(on ? 1 : 0));
    out->AddElement(&value, true);
}

} // namespace

void TColRowFormState::Add(const TColRowForm& line, bool first) {
    Join(&form.size, line.size, first);
    Join(&form.leadMargin, line.leadMargin, first);
    Join(&form.trailMargin, line.trailMargin, first);
    Join(&form.alignPos, line.alignPos, first);
    // Only the first line's flags are kept whole. What the later lines have is gathered in the
    // booleans below, where both sides of a pair can be true at once.
    if (first) form.flags = line.flags;
    const uint16_t f = line.flags;
    // Each line sets exactly one of the three modes: flags 0x01 give automatic, 0x03
    // automaticIgnore, and both 0x00 and 0x11 fixedSize.
    if (!(f & kColRowAutomatic) || ((f & kColRowAutomatic) && (f & kColRowFixedAuto)))
        fixedSize = true;
    if ((f & kColRowAutomatic) && !(f & kColRowFixedAuto) && !(f & kColRowAutoIgnore))
        automatic = true;
    if ((f & kColRowAutomatic) && !(f & kColRowFixedAuto) && (f & kColRowAutoIgnore))
        automaticIgnore = true;
    (f & kColRowPageBreak ? breakSet : breakClear) = true;
    (f & kColRowHidden ? hiddenSet : hiddenClear) = true;
}

int32_t TColRowFormState::GetProperty(uint32_t tag, TValueList* out) const {
    const uint32_t sizeType = rows ? kTypeRowSize : kTypeColumnSize;
    switch (tag) {
    case kPropColumnWidth:
    case kPropRowHeight:
        AddSize(out, sizeType, form.size);
        return 0;
    case kPropColumnLeadMargin:
    case kPropRowLeadMargin:
        AddSize(out, sizeType, form.leadMargin);
        return 0;
    case kPropColumnAlignPos:
    case kPropRowAlignPos:
        AddSize(out, sizeType, form.alignPos);
        return 0;
    case kPropColumnTrailMargin:
    case kPropRowTrailMargin:
        AddSize(out, sizeType, form.trailMargin);
        return 0;
    case kPropColumnSizeMode:
    case kPropRowSizeMode:
        // A range with mixed modes answers one element for each mode found, so up to three.
        if (fixedSize) AddEnum(out, kSizeModeFixed);
        if (automatic) AddEnum(out, kSizeModeAuto);
        if (automaticIgnore) AddEnum(out, kSizeModeAutoIgnore);
        return 0;
    case kPropPageBreak:
        if (breakClear) AddBool(out, false);
        if (breakSet) AddBool(out, true);
        // The first line's own flag comes last, after the states found: lines that all lack the
        // mark answer false, false.
        AddBool(out, (form.flags & kColRowPageBreak) != 0);
        return 0;
    case kPropColumnHidden:
    case kPropRowHidden:
        if (hiddenClear) AddBool(out, false);
        if (hiddenSet) AddBool(out, true);
        return 0;
    default:
        return kStatusPropertyRefused;
    }
}

// The end line is exclusive. An empty range joins nothing and leaves the sizes 0 and all the
// gathered flags false.
TColRowFormState GetCRProperties(CSpContents* sheet, const T3DRange& rangeIn, bool rows) {
    TColRowFormState state;
    state.rows = rows;
    T3DRange range = rangeIn;
    range.MakeProperRange();
    int16_t line = rows ? range.rowStart : range.colStart;
    const int16_t end = rows ? range.rowEnd : range.colEnd;
    bool first = true;
    // Runs of equal forms are joined once.
    while (line < end) {
        TColRowForm form;
        int16_t next = sheet->GetColRowForm(line, rows, &form, false);
        // At least one line is stepped over, or an answer at or before the current line would keep
        // the loop from ending.
        if (next <= line) next = static_cast<int16_t>(line + 1);
        state.Add(form, first);
        first = false;
        line = std::min(next, end);
    }
    return state;
}
