// What the cell cursor and the editing of cells ask of a sheet: hidden lines, merged cells, the
// protection of cells in a master-locked document and the rich-text server of edited texts.
#include "core/kernel/exception.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "storage/documents/mivo_document.h"
#include "text/engine/small_text.h"

#include <algorithm>

CSmallText* CSpContents::CreateRichTextServer() {
    if (!richText) richText = new CSmallText(this);
    return richText;
}

bool CSpContents::IsHiddenColRow(int16_t index, bool rows) {
    if (index < kSpFirstLine || index > kSpLastLine) return false;
    TColRowForm form;
    GetColRowForm(index, rows, &form, false);
    return (form.flags & kColRowHidden) != 0;
}

int16_t CSpContents::NextVisibleColRow(int16_t index, bool rows, bool forwards) {
    if (forwards) {
        // A run of equal forms is hidden or visible as a whole: it is passed in one step.
        while (index >= kSpFirstLine && index <= kSpLastLine) {
            TColRowForm form;
            const int16_t next = GetColRowForm(index, rows, &form, false);
            if (!(form.flags & kColRowHidden)) return index;
            index = next > index ? next : static_cast<int16_t>(index + 1);
        }
        return kSpEndLine;
    }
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

int32_t CSpContents::IsCellInUnion(const T3DCoords& cell, T3DRange* out) const {
    if (!unions) return 0;
    const int32_t n = unions->Count();
    for (int32_t i = 1; i <= n; ++i) {
        TRefRange u;
        if (!unions->GetRefAt(i, &u) || !u.range.Contains(cell)) continue;
        if (out) *out = u.range;
        return i;
    }
    return 0;
}

bool CSpContents::MasterLocked() const {
    const CMivoDocument* document = MivoDocument();
    return document && document->MasterLock() > 0;
}

bool CSpContents::CellLocked(const T3DCoords& cell) const {
    return (CellStyleOf(cell).flags & kStyleContentsProtected) != 0;
}

void CSpContents::CellChangeAllowed(const T3DCoords& cell, uint32_t right) {
    if (!MasterLocked()) return;
    const uint32_t flags = CellStyleOf(cell).flags;
    const bool formulaRight = (right & kSpRightFormula) != 0 && (right & kSpRightValue) == 0;
    if ((flags & kStyleContentsProtected) || (formulaRight && (flags & kStyleFormulaProtected)) ||
        (right == kSpRightValueOverFormula && (flags & kStyleFormulaProtected)))
        ThrowError(kStatusSpProtectedCell);
}
