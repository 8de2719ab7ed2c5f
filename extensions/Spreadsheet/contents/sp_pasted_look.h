// TSpLookWatch (made in sp_paste_cells.cpp): whether a paste changed what a sheet shows of its
// cells besides their values (their formatting, fills, lines and merged cells). The look of the
// cells the paste writes is taken when the watch starts and compared at its end, so that a paste
// onto cells formatted as the pasted ones counts no change. An edit made of several pastes (a fill
// down, a line at a time) is watched once, by its outermost watch; the watches inside it leave the
// answer to it.
#pragma once

#include "extensions/Spreadsheet/model/new_matrix_list.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/Spreadsheet/model/style_matrices.h"

#include <cstdint>
#include <memory>
#include <vector>

class CSpContents;

class TSpLookWatch {
public:
    // Watches what the paste options carry of the look (nothing without such options) on the
    // cells of `where` and their neighbours (the lines along their edges).
    TSpLookWatch(CSpContents* sheet, uint16_t options, const std::vector<T3DRange>& where);
    ~TSpLookWatch();
    TSpLookWatch(const TSpLookWatch&) = delete;
    TSpLookWatch& operator=(const TSpLookWatch&) = delete;

    // Counts a change of the sheet when the look is no longer the one taken (an inner watch
    // counts nothing: its outer one does).
    void CountChange();

    // The boxes of the watched cells with their records, a list for each kind of look, and
    // the sheet's merged cells. Fills tied into a gradient may change beyond the cells: where
    // the watched cells touch one, the whole list of fills is kept.
    struct TLook {
        TMatrixBoxes styles;
        TMatrixBoxes fills;
        bool wholeFills = false;
        TBackgroundPatches allFills;
        int16_t fillDefault = 0;
        TMatrixBoxes lines[2];
        std::vector<T3DRange> unions;
        bool operator==(const TLook&) const = default;
    };

private:
    CSpContents* sheet;
    uint16_t options;
    std::vector<T3DRange> watched;
    bool outermost = false;
    std::unique_ptr<TLook> before; // the outermost watch's, where it watches anything
};
