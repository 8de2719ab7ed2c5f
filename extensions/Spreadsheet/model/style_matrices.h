// The formatting matrices of a sheet: the cell-style matrix gives every cell a TCellStyle, the
// background matrix a fill style. This form holds only the default record of the whole sheet
// (in memory) and is made, stored and read back empty; the run-length matrices come with their
// own work.
#pragma once

#include "core/lists/var_list.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/ranges.h"

#include <cstdint>
#include <utility>
#include <vector>

class CSpContents;

// The styled ranges of a cell-style matrix, later ones standing over earlier ones.
using TCellStylePatches = std::vector<std::pair<T3DRange, TCellStyle>>;

constexpr uint32_t kCSpMatrixCellStyleListClassTag = 0x01674042;
constexpr uint32_t kCSpMatrixBgStyleListClassTag = 0x01673842;

class CSpMatrixCellStyleList : public CVarList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSpMatrixCellStyleList(const CObject* owner, CSpContents* contents);
    CSpMatrixCellStyleList(const RItem& item, TClassInstanceSize size);

    void SetDefault(const TCellStyle& style) { defaultStyle = style; }
    const TCellStyle& Default() const { return defaultStyle; }
    // The style of a cell.
    TCellStyle CellStyleAt(const T3DCoords& cell) const;
    // Gives the cells of the range the style (the last style given to a cell stands). Run time
    // only in this form: the stored matrix of styles comes with the formatting matrices.
    void SetRangeStyle(const T3DRange& range, const TCellStyle& style);
    // The first column from `col` on (backwards: down to `col`) of the row in first..end-1
    // whose style lacks the flags, or 0 when none.
    int16_t FindColumnWithout(uint32_t flags, int16_t row, int16_t plane, int16_t first,
                              int16_t end, bool forwards) const;
    // Whether some cell of the range has a style with one of the flags.
    bool AnyWithFlags(const T3DRange& range, uint32_t flags) const;
    // The styles of the cells of the block follow them when the block moves by the offset.
    void ShiftLines(const T3DRange& moved, const T3DCoords& offset);
    // The styles of removed lines (or a removed block) go.
    void DeleteLines(const T3DRange& removed, int axis);
    // Sets a cell-style property on every cell of the range, each cell keeping the rest of its
    // own style: kStatusCellStyleChanged when a style changed, 0 when none did, or the refusal
    // of the first cell style that refuses (nothing is changed then).
    int32_t SetRangeProperty(const T3DRange& range, uint32_t tag, const TValue* value);
    // Every styled range as it is, and all of them put back (an edit's undo exchanges them).
    const TCellStylePatches& Patches() const { return patches; }
    void PutPatches(TCellStylePatches given) { patches = std::move(given); }

private:
    TCellStyle defaultStyle; // run time only in this form
    TCellStylePatches patches;
};

class CSpMatrixBgStyleList : public CVarList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSpMatrixBgStyleList(const CObject* owner, CSpContents* contents);
    CSpMatrixBgStyleList(const RItem& item, TClassInstanceSize size);

    // The default record: a zeroed 4-byte patch whose second half-word is the fill style.
    void SetDefault(int16_t background) { defaultBackground = background; }
    int16_t Default() const { return defaultBackground; }

private:
    int16_t defaultBackground = 0; // run time only in this form
};
