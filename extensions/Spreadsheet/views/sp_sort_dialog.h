// What the sort window hands the sort: the direction, the keys and their orders, how lines are
// grouped and whether formatting and references go along with the lines.
#pragma once

#include "extensions/Spreadsheet/contents/sort_sp_undoer.h"

#include <string>

class CSpSelection;

struct TSortAnswers {
    bool columns = false; // columns move (keys name rows); else rows move (keys name columns)
    // Each key as typed: a column letter, a row number or a cell; empty: no key.
    std::u16string keys[kSortMaxKeys];
    bool descending[kSortMaxKeys] = {};
    bool groupsAtFilledCells = false; // a group starts at each filled cell of the first key
    // Else, with this, a group starts at each cell of the first key in the text style of the
    // first key's cell in the range's first line.
    bool groupsAtStyle = false;
    std::u16string linesPerGroup;  // else each group has this many lines (empty: 1)
    bool formattingMoves = true;   // cell styles, fills and borders go with their cells
    bool referencesFollow = false; // references inside one group move with it
};

// Sorts the selection's one range as the answers say, as one undo step. A key that names no
// line of the range, a group size outside 1 to 16000 or one that is no number, and groups by a
// style from a cell without a text style of its own, are refused with the sort's error. The
// way lines were grouped and the lines per group are kept for the next sort.
void SortWithAnswers(CSpSelection* selection, const TSortAnswers& answers);
