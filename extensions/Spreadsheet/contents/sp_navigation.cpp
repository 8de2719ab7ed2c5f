// What the cell cursor and the editing of cells ask of a sheet: hidden lines, merged cells, the
// protection of cells in a master-locked document and the rich-text server of edited texts.
#include "core/kernel/exception.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/threads/loom.h"
#include "storage/documents/mivo_document.h"
#include "word/small_text.h"

#include <algorithm>

// A const getter that may still change the text: the first call after textLeftovers was raised
// drops the hidden parts. The flag is lowered before the drop, so a call back into this method
// from there would not start it again.
CSmallText* CSpContents::RichTextServer() const {
    CSmallText* text = CSmallText::OfCluster(richTextItem);
    if (text && textLeftovers) {
        textLeftovers = false;
        const_cast<CSpContents*>(this)->DropHiddenTextParts(text);
    }
    return text;
}

// Reuses the server that RichTextServer finds and marks the cluster dirty only when a new one was
// made. The result can be null, so callers must test it.
CSmallText* CSpContents::CreateRichTextServer() {
    if (CSmallText* text = RichTextServer()) return text;
    CSmallText* text = CSmallText::NewInCluster(this, &richTextItem);
    if (text) SetClusterDirty();
    return text;
}

bool CSpContents::IsHiddenColRow(int16_t index, bool rows) {
    if (index < kSpFirstLine || index > kSpLastLine) return false;
    TColRowForm form;
    GetColRowForm(index, rows, &form, false);
    return (form.flags & kColRowHidden) != 0;
}

// The index itself is returned when its line is visible. With none left, the answer is kSpEndLine
// forwards and 0 backwards. Example: forwards from 3, with 3 to 5 hidden as one run, GetColRowForm
// gives 6, which is tested next.
int16_t CSpContents::NextVisibleColRow(int16_t index, bool rows, bool forwards) {
    if (forwards) {
        // A run of equal forms is hidden or visible as a whole: it is passed in one step.
        while (index >= kSpFirstLine && index <= kSpLastLine) {
            TColRowForm form;
            const int16_t next = GetColRowForm(index, rows, &form, false);
            if (!(form.flags & kColRowHidden)) return index;
            // The step must always go ahead, or the loop would never end on a run whose reported
            // end is not past index.
            index = next > index ? next : static_cast<int16_t>(index + 1);
        }
        return kSpEndLine;
    }
    // GetColRowForm tells only where a run ends ahead, so going backwards takes one line at a
    // time.
    for (; index >= kSpFirstLine && index <= kSpLastLine; --index)
        if (!IsHiddenColRow(index, rows)) return index;
    return 0;
}

int32_t CSpContents::CountHiddenColRow(int16_t first, int16_t end, bool rows) {
    first = std::max<int16_t>(first, kSpFirstLine);
    end = std::min<int16_t>(end, kSpEndLine);
    int32_t hidden = 0;
    for (int16_t i = first; i < end;) {
        TColRowForm form;
        int16_t next = GetColRowForm(i, rows, &form, false);
        if (next <= i) next = static_cast<int16_t>(i + 1);
        next = std::min(next, end);
        if (form.flags & kColRowHidden) hidden += next - i;
        i = next;
    }
    return hidden;
}

// Returns the list index of the first union met that holds the cell, or 0 for none; out is written
// only on a hit.
int32_t CSpContents::IsCellInUnion(const T3DCoords& cell, T3DRange* out) const {
    if (!unions) return 0;
    TSpUnionListIterator walk(unions);
    int32_t i = 0;
    while (walk.PlusPlus(&i)) {
        TRefRange u;
        if (!unions->GetRefAt(i, &u) || !u.range.Contains(cell)) continue;
        if (out) *out = u.range;
        return i;
    }
    return 0;
}

// The anchor is the union's start cell in all three dimensions. The index test comes first because
// u is filled only when a union was found.
bool CSpContents::IsInsideUnionNotAnchor(const T3DCoords& cell) const {
    T3DRange u;
    return IsCellInUnion(cell, &u) > 0 &&
           !(cell == T3DCoords(u.colStart, u.rowStart, u.planeStart));
}

// Works on a copy because MakeProperRange alters its range; one that can't be made proper meets no
// union.
bool CSpContents::IntersectsUnion(const T3DRange& rangeIn) const {
    T3DRange range = rangeIn;
    if (!unions || !range.MakeProperRange()) return false;
    TSpUnionListIterator walk(unions);
    int32_t i = 0;
    while (walk.PlusPlus(&i)) {
        TRefRange u;
        if (unions->GetRefAt(i, &u) && u.range.Intersects(range)) return true;
    }
    return false;
}

// An improper range is left as it was; otherwise the caller gets the proper form, widened or not.
void CSpContents::IncludeUnionBounds(T3DRange* range) const {
    if (!range) return;
    T3DRange given = *range;
    if (!given.MakeProperRange()) return;
    T3DRange widened = given;
    if (unions) {
        TSpUnionListIterator walk(unions);
        int32_t i = 0;
        while (walk.PlusPlus(&i)) {
            TRefRange u;
            if (!unions->GetRefAt(i, &u)) continue;
            // Tested against the given range, not the widened one, so the order of the unions
            // doesn't matter and widening doesn't spread. A union that starts outside the given
            // range adds nothing, even if it reaches into it.
            if (given.Contains(T3DCoords(u.range.colStart, u.range.rowStart, u.range.planeStart)))
                widened |= u.range;
        }
    }
    widened.MakeProperRange();
    *range = widened;
}

bool CSpContents::MasterLocked() const {
    const CMivoDocument* document = MivoDocument();
    return document && document->MasterLock() > 0;
}

namespace {

// Ends are exclusive: columns 2 to 5, rows 1 to 3 and planes 1 to 2 give 3 * 2 * 1 = 6.
int32_t SpCellCount(const T3DRange& r) {
    return static_cast<int32_t>(r.colEnd - r.colStart) * (r.rowEnd - r.rowStart) *
           (r.planeEnd - r.planeStart);
}

} // namespace

// Returns 0 when the change may go ahead, else the negative status. Only the first protected part
// is reported in where and count; when allowed, where holds the whole range and count is 0.
int32_t CSpContents::RangeChangeAllowed(const T3DRange& range, uint32_t what, T3DRange* where,
                                        int32_t* count) {
    if (where) *where = range;
    if (count) *count = 0;
    if (!MasterLocked() || !cellStyles) return 0;
    std::vector<T3DRange> parts;
    const int32_t status = cellStyles->ProtectedParts(range, what, &parts);
    if (status >= 0 || parts.empty()) return 0;
    if (where) *where = parts.front();
    if (count) *count = SpCellCount(parts.front());
    return status;
}

// Returns the first refusal's status but still goes through all ranges, so that allowed receives
// whatever may be changed. Example: columns 1 to 10 with a protected part from 4 to 6 across all
// their rows leave 1 to 4 and 6 to 10.
int32_t CSpContents::CheckRangeProtection(const std::vector<T3DRange>& ranges, uint32_t what,
                                          bool report, std::vector<T3DRange>* allowed) {
    if (!MasterLocked() || !cellStyles) {
        if (allowed) *allowed = ranges;
        return 0;
    }
    TNoteAlert* note = report && gLoom ? gLoom->AcquireCurrentNoteAlert() : nullptr;
    int32_t result = 0;
    std::vector<T3DRange> kept;
    for (const T3DRange& given : ranges) {
        std::vector<T3DRange> parts;
        const int32_t status = cellStyles->ProtectedParts(given, what, &parts);
        if (status >= 0 || parts.empty()) {
            kept.push_back(given);
            continue;
        }
        if (result >= 0) result = status;
        if (note)
            for (const T3DRange& part : parts)
                note->CountNote(status, SpCellCount(part));
        // Only ranges that lose a part go out in validated form; untouched ones are kept exactly
        // as given.
        T3DRange r = given;
        r.ValidateColRow();
        std::vector<T3DRange> rest{r};
        for (const T3DRange& part : parts) {
            std::vector<T3DRange> cut;
            // Each part is cut out of every piece left by the parts before it, so what remains is
            // clear of them all.
            for (const T3DRange& piece : rest)
                SpCutOutRange(piece, part, &cut);
            rest.swap(cut);
        }
        kept.insert(kept.end(), rest.begin(), rest.end());
    }
    // Written only after the loop, so allowed may be the same list as ranges.
    if (allowed) *allowed = std::move(kept);
    return result;
}

// Reads the style flag alone; whether it has effect depends on the master lock, which
// CanChangeCell tests.
bool CSpContents::CellLocked(const T3DCoords& cell) const {
    return (CellStyleOf(cell).flags & kStyleContentsProtected) != 0;
}

bool CSpContents::CanChangeCell(const T3DCoords& cell, uint32_t right) const {
    if (!MasterLocked()) return true;
    const uint32_t flags = CellStyleOf(cell).flags;
    // Formula protection stops a right that covers formulas but not values, or typing a value over
    // a formula; contents protection stops every right.
    const bool formulaRight = (right & kSpRightFormula) != 0 && (right & kSpRightValue) == 0;
    return !((flags & kStyleContentsProtected) ||
             (formulaRight && (flags & kStyleFormulaProtected)) ||
             (right == kSpRightValueOverFormula && (flags & kStyleFormulaProtected)));
}

void CSpContents::CellChangeAllowed(const T3DCoords& cell, uint32_t right) {
    if (!CanChangeCell(cell, right)) ThrowError(kStatusSpProtectedCell);
}

// Gives the right to pass to CanChangeCell for typed input. In a locked document, a
// formula-protected cell holding a formula refuses typing, unless kStyleKeepFormula turns the
// request into a plain value change.
uint32_t CSpContents::TypingRight(const T3DCoords& cell) {
    TExtendedDataParams record;
    TRecordHold hold(&record);
    const int32_t index = GetValueIndex(cell);
    if (index > 0) GetCellViaIndex(index, &record);
    const bool hasFormula = (record.flags & kCellHasFormula) != 0;
    return hasFormula && !(CellStyleOf(cell).flags & kStyleKeepFormula) ? kSpRightValueOverFormula
                                                                        : kSpRightValue;
}
