// The keyboard of a sheet selection: the key map, the move of the edit cell across the sheet
// (wrapping over rows and columns, passing hidden lines, inner cells of merged cells and, in a
// master-locked document, locked cells), the steps inside a selection of several cells, and
// Shift with the arrows growing the current range.
#include "core/kernel/exception.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "runtime/application/modification_values.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/event_dispatcher.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/selections/selection.h"

#include <algorithm>
#include <vector>

namespace {

// Right and down lead to higher indexes. Any other direction value counts as backwards.
bool Forwards(uint32_t direction) {
    return direction == kSpMoveRight || direction == kSpMoveDown;
}

// Whether the move runs along rows (right, left) or along columns (down, up).
bool AlongRows(uint32_t direction) {
    return direction == kSpMoveRight || direction == kSpMoveLeft;
}

// The coordinate a move changes first, and the one it changes on a wrap.
int16_t& Along(T3DCoords& c, bool alongRows) {
    // Returns a reference, so the same code can read and write the coordinate for both axes: for a
    // move to the right it is the column, for a move down the row.
    return alongRows ? c.col : c.row;
}
int16_t& Across(T3DCoords& c, bool alongRows) {
    return alongRows ? c.row : c.col;
}
// These four helpers read a range in the terms of the move. Starts are inclusive and ends
// exclusive, so the last cell lies at the end minus 1.
int16_t AlongStart(const T2DRange& r, bool alongRows) {
    return alongRows ? r.colStart : r.rowStart;
}
int16_t AlongEnd(const T2DRange& r, bool alongRows) {
    return alongRows ? r.colEnd : r.rowEnd;
}
int16_t AcrossStart(const T2DRange& r, bool alongRows) {
    return alongRows ? r.rowStart : r.colStart;
}
int16_t AcrossEnd(const T2DRange& r, bool alongRows) {
    return alongRows ? r.rowEnd : r.colEnd;
}

// The order of two cells along the move: negative when `a` comes first.
int32_t Order(const T3DCoords& a, const T3DCoords& b, bool alongRows) {
    // The line decides first and the place in the line second. Along rows, column 5 of row 2 comes
    // before column 1 of row 3, because 2 - 3 is negative and the columns are not compared.
    const int32_t across = alongRows ? a.row - b.row : a.col - b.col;
    if (across) return across;
    return alongRows ? a.col - b.col : a.row - b.row;
}

bool Whole(int16_t start) {
    return start == kSpWholeStart;
}

} // namespace

// ---- the key map ----

int32_t CSpSelection::HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers,
                                     TEventData* event, TShortcutDesc* shortcut) {
    // With a title line selected, or when a shortcut is passed, none of the cell keys below apply
    // and the base class decides.
    if (titleLine || shortcut)
        return CMivoSel::HandleKeyEvent(repeat, key, modifiers, event, shortcut);
    const bool shift = modifiers & kSpModifierShift;
    const auto arrow = [&](uint32_t direction) {
        if (shift)
            ExtendCurrentRange(direction);
        else
            MoveCursor(direction, false);
    };
    switch (key) {
    case kSpKeyTab:
        // Tab and Return ask for a move inside the selection, so with several selected cells they
        // go round them and keep the ranges. The arrow keys pass false and replace the selection
        // with one cell.
        MoveCursor(shift ? kSpMoveLeft : kSpMoveRight, true);
        return kKeyHandled;
    case kSpKeyReturn:
        MoveCursor(shift ? kSpMoveUp : kSpMoveDown, true);
        return kKeyHandled;
    case kSpKeyLeft:
        arrow(kSpMoveLeft);
        return kKeyHandled;
    case kSpKeyUp:
        arrow(kSpMoveUp);
        return kKeyHandled;
    case kSpKeyRight:
        arrow(kSpMoveRight);
        return kKeyHandled;
    case kSpKeyDown:
        arrow(kSpMoveDown);
        return kKeyHandled;
    case kSpKeyEscape:
        CancelEditSession();
        return kKeyHandled;
    case kSpKeyEnter:
        // ToggleCellEdit returns true just when several cells are selected; then Enter steps on
        // like Tab. On a single cell it has opened or closed editing, and the cursor stays.
        if (ToggleCellEdit()) MoveCursor(shift ? kSpMoveLeft : kSpMoveRight, true);
        return kKeyHandled;
    case kSpKeyBackspace:
        // The running session's text loses its last character; without one the key is the
        // base class's.
        if (EditSessionRuns()) {
            // An already empty edit text still counts as handled. The key must not fall through to
            // the clearing below while a session runs.
            std::u16string text = EditText();
            if (!text.empty()) {
                text.pop_back();
                SetEditText(text);
            }
            return kKeyHandled;
        }
        [[fallthrough]];
    case kSpKeyDelete:
        // Outside a typing session both keys empty the selected cells, as Edit > Clear does;
        // posted, so that the clearing is one step of the user's undo.
        if (!EditSessionRuns() && (modifiers & kSpClearKeyModifiers) == 0 && RangeCount() > 0 &&
            gApplication && gApplication->MsgDispatcher()) {
            // The message names this selection as its direct object and also goes to it as the
            // target. If one of the conditions fails, for example during a session or with no
            // range, the key goes to the base class instead.
            TempRef<TMessage> message(new TMessage(kMsgSelDelete, nullptr));
            TToken self(this, nullptr);
            message->SetElement(kElemDirectObject, &self, true);
            gApplication->MsgDispatcher()->PostMessage(message.Get(), this, nullptr, kPostRecord);
            return kKeyHandled;
        }
        break;
    default:
        break;
    }
    return CMivoSel::HandleKeyEvent(repeat, key, modifiers, event, shortcut);
}

bool CSpSelection::HandleChar(TCharEvents* events) {
    // One character a call: the window moves on to the next one when it was taken.
    if (titleLine || !events) return false;
    const char16_t ch = static_cast<char16_t>(events->Char());
    // Codes below 0x20 are control characters, such as 0x0D for Return, and are refused before
    // TypeCharacter sees them.
    return ch >= 0x20 && TypeCharacter(ch);
}

bool CSpSelection::SelectNext(bool backwards) {
    if (titleLine) return false;
    MoveCursor(backwards ? kSpMoveLeft : kSpMoveRight, true);
    return true;
}

// Returns true when the caller should move the cursor instead. A selection is single if its one
// range is the edit cell or the merged cell around it; then a running session ends, or a new one
// starts, and the result is false. With several cells a session is ended without a new one being
// opened.
bool CSpSelection::ToggleCellEdit() {
    if (currentRange == 0) return false;
    T3DRange r;
    GetRange(currentRange, &r);
    T3DRange merged;
    T3DRange cell;
    cell = editCell;
    const bool single =
        RangeCount() == 1 &&
        (r == cell || (Sheet() && Sheet()->IsCellInUnion(editCell, &merged) && r == merged));
    if (single) {
        if (EditSessionRuns())
            EndEditSession();
        else
            HandleKeyInput(nullptr);
        return false;
    }
    EndEditSession();
    return true;
}

// ---- moving the edit cell ----

void CSpSelection::MoveCursor(uint32_t direction, bool inSelection) {
    UpdateTargetSelection();
    EndEditSession();
    if (currentRange == 0) return;
    CSpContents* sheet = Sheet();
    if (!sheet) return;
    T3DRange current;
    GetRange(currentRange, &current);
    T3DRange merged;
    // The merged range is passed on just when the edit cell lies in one, so that the first step
    // leaves the merged cell as a whole instead of landing on one of its inner cells.
    const bool inUnion = sheet->IsCellInUnion(editCell, &merged) != 0;
    T3DRange cell;
    cell = editCell;
    const bool single = RangeCount() == 1 && (current == cell || (inUnion && current == merged));
    if (inSelection) {
        // A first range whose rows (or columns) are all hidden is walked as by the arrows.
        T3DRange first;
        GetRange(1, &first);
        first.ValidateColRow();
        const int32_t rows = first.rowEnd - first.rowStart;
        const int32_t cols = first.colEnd - first.colStart;
        // The hidden lines are counted against the size of the range: with rows 3 to 6 (end
        // exclusive) a count of 3 means that no row can be seen. Stepping inside would then find
        // no stop.
        if (sheet->CountHiddenColRow(first.rowStart, first.rowEnd, true) == rows ||
            sheet->CountHiddenColRow(first.colStart, first.colEnd, false) == cols)
            inSelection = false;
    }
    if (inSelection && !single)
        MoveInSelection(direction, inUnion ? &merged : nullptr);
    else
        MoveEditCell(direction, inUnion ? &merged : nullptr);
    // In a chain the cursor moved past its last element asks it for another one.
    if (ContainerNumber() > 0)
        sheet->CheckPipelineAndEditCell(this, TPipeContRef{ContainerNumber(), ChainPosition()},
                                        editCell, direction);
    RevealSelection(0);
}

// Looks for the next cell that can take the cursor, starting beside the edit cell and staying
// within the pane's range. The loop corrects one obstacle at a time and then starts over, so a
// cell reached by a jump is tested again for bounds, hidden lines, merging and locks. Nothing in
// the selection changes until a cell is found.
void CSpSelection::MoveEditCell(uint32_t direction, const T3DRange* merged) {
    CSpContents* sheet = Sheet();
    if (!sheet || editCell.col == 0 || editCell.row == 0) return;
    const bool along = AlongRows(direction);
    const bool forwards = Forwards(direction);
    const T3DCoords start = editCell;
    const int16_t plane = start.plane ? start.plane : kSpFirstLine;
    RefreshPaneRange();
    const T2DRange pane = paneRange;
    const bool locked = sheet->MasterLocked();
    // Tests in advance whether the pane holds an unlocked cell at all. Without one the move throws
    // here instead of walking over the locked cells first.
    if (locked) {
        T3DRange all;
        all.Set(pane.colStart, pane.rowStart, plane, pane.colEnd, pane.rowEnd,
                static_cast<int16_t>(plane + 1));
        T3DCoords any;
        if (!FindUnlockedCell(all, true, true, &any)) ThrowError(kStatusSpNoUnlockedCell);
    }
    T3DCoords cell = start;
    // Leaves a merged cell at its edge. For columns 2 to 5 (end exclusive) a move to the right
    // starts at column 5 and a move to the left at column 1.
    if (merged)
        Along(cell, along) =
            forwards ? (along ? merged->colEnd : merged->rowEnd)
                     : static_cast<int16_t>((along ? merged->colStart : merged->rowStart) - 1);
    else
        Along(cell, along) = static_cast<int16_t>(Along(cell, along) + (forwards ? 1 : -1));
    int wraps = 0;
    // Puts the old edit cell back and throws. The loop relies on ThrowError not returning, since
    // the tests that call fail() have no exit of their own behind them.
    const auto fail = [&] {
        editCell = start;
        ThrowError(locked ? kStatusSpNoUnlockedCell : kStatusSpNoCellLeft);
    };
    // The next line across the move, at its first cell in the direction of travel.
    const auto nextLine = [&] {
        // With pane columns 1 to 11 (end exclusive), a step right from column 10 of row 4 reaches
        // column 11, which is outside; this turns it into column 1 of row 5. Moving left enters
        // the previous row at column 10.
        Along(cell, along) =
            forwards ? AlongStart(pane, along) : static_cast<int16_t>(AlongEnd(pane, along) - 1);
        Across(cell, along) = static_cast<int16_t>(Across(cell, along) + (forwards ? 1 : -1));
    };
    for (int32_t steps = 0;; ++steps) {
        if (steps >= kSpMoveSteps) fail();
        if (Along(cell, along) >= AlongEnd(pane, along) ||
            Along(cell, along) < AlongStart(pane, along)) {
            nextLine();
            continue;
        }
        // Past the last line the move goes on at the first one, and backwards the other way round.
        // One such wrap is allowed; a second means the whole pane has been passed without a place
        // to stop.
        if (Across(cell, along) >= AcrossEnd(pane, along) ||
            Across(cell, along) < AcrossStart(pane, along)) {
            Across(cell, along) = forwards ? AcrossStart(pane, along)
                                           : static_cast<int16_t>(AcrossEnd(pane, along) - 1);
            if (++wraps > 1) fail();
            continue;
        }
        // After a wrap the search ends once it reaches or passes the starting cell in the order of
        // travel. An exact comparison would miss the start when a jump over hidden or merged cells
        // skips it.
        if (wraps && (forwards ? Order(cell, start, along) >= 0 : Order(cell, start, along) <= 0))
            fail();
        // Hidden lines are passed in runs.
        if (sheet->IsHiddenColRow(Along(cell, along), !along)) {
            // The line kind is negated because a move along rows meets hidden columns, and a move
            // along columns hidden rows. A result of 0 means no visible line is left; it becomes
            // -1, which lies before the range and leads to the next line.
            Along(cell, along) = sheet->NextVisibleColRow(Along(cell, along), !along, forwards);
            if (Along(cell, along) == 0) Along(cell, along) = -1;
            continue;
        }
        if (sheet->IsHiddenColRow(Across(cell, along), along)) {
            const int16_t next = sheet->NextVisibleColRow(Across(cell, along), along, forwards);
            // nextLine() adds the step itself, so the target is stored one step short: if rows 5
            // to 7 are hidden, the next visible row is 8, 7 is stored and nextLine() makes it 8.
            // When nothing is left, -1 ends up outside the range and causes a wrap.
            Across(cell, along) = next == 0 ? static_cast<int16_t>(-1)
                                            : static_cast<int16_t>(next - (forwards ? 1 : -1));
            nextLine();
            continue;
        }
        // A merged cell takes the cursor only at its first cell.
        T3DRange u;
        if (sheet->IsCellInUnion(cell, &u)) {
            const bool atStart = cell.col == u.colStart && cell.row == u.rowStart;
            const bool firstPlane = cell.plane == u.planeStart || cell.plane == 0;
            if (!atStart || !firstPlane) {
                // Forwards, the inner cells are jumped over. Backwards it depends on the line: for
                // a merged cell over columns 2 to 4 and rows 3 to 5, coming from the right in row
                // 3 leads to its first cell at column 2, but in row 4 to column 1 beyond it.
                if (forwards || !firstPlane) {
                    Along(cell, along) = forwards ? AlongEnd(u, along)
                                                  : static_cast<int16_t>(AlongStart(u, along) - 1);
                } else if (Across(cell, along) == AcrossStart(u, along)) {
                    cell.col = u.colStart;
                    cell.row = u.rowStart;
                } else {
                    Along(cell, along) = static_cast<int16_t>(AlongStart(u, along) - 1);
                }
                continue;
            }
        }
        if (locked && sheet->CellLocked(cell)) {
            // Along rows the next unlocked cell in reading order is one search: the rest of
            // the row, the rows after it, then from the start of the pane's range.
            if (along) {
                // Builds a block on the current plane from row and column bounds, with exclusive
                // ends, for the searches below.
                const auto rows = [&](int16_t first, int16_t end, int16_t colFirst,
                                      int16_t colEnd) {
                    return T3DRange::Of(colFirst, first, plane, colEnd, end,
                                        static_cast<int16_t>(plane + 1));
                };
                const int16_t next = static_cast<int16_t>(cell.row + 1);
                T3DCoords found;
                // Searches from the present cell to the end of its row in the direction of travel.
                // Backwards the end is the cell's column plus 1, because ends are exclusive and
                // the cell itself belongs to the block.
                const bool inLine =
                    forwards ? FindUnlockedCell(rows(cell.row, next, cell.col, pane.colEnd), true,
                                                true, &found)
                             : FindUnlockedCell(rows(cell.row, next, pane.colStart,
                                                     static_cast<int16_t>(cell.col + 1)),
                                                true, false, &found);
                // Tried just when the row gave nothing: forwards the rows below from the top,
                // backwards the rows above from the bottom.
                const bool later =
                    inLine ||
                    (forwards
                         ? FindUnlockedCell(rows(next, pane.rowEnd, pane.colStart, pane.colEnd),
                                            true, true, &found)
                         : FindUnlockedCell(
                               rows(pane.rowStart, cell.row, pane.colStart, pane.colEnd), true,
                               false, &found));
                if (!later) {
                    // Starting over from the edge of the pane counts as a wrap like the one above
                    // and shares its counter, so the two together cannot circle endlessly.
                    if (++wraps > 1 || !FindUnlockedCell(rows(pane.rowStart, pane.rowEnd,
                                                              pane.colStart, pane.colEnd),
                                                         true, forwards, &found))
                        fail();
                }
                // The found cell is unlocked but may still be hidden or inside a merged cell. The
                // loop therefore tests it again from the beginning.
                cell = found;
            } else {
                // Down and up have no such search; the locked cells are passed one at a time,
                // within the limit of kSpMoveSteps.
                Along(cell, along) = static_cast<int16_t>(Along(cell, along) + (forwards ? 1 : -1));
            }
            continue;
        }
        // Arriving at the starting cell again means there is no other cell to go to.
        if (cell == start) fail();
        break;
    }
    // The new cell is the whole selection.
    TSpSelectionHold hold(this);
    ClearRanges(1);
    T3DRange one;
    one = cell;
    // The plane is taken from the value settled at the start, because the edit cell's own plane
    // may have been 0.
    one.planeStart = plane;
    one.planeEnd = static_cast<int16_t>(plane + 1);
    editCell = cell;
    editCell.plane = plane;
    AddRange(one);
    // The force flag is needed: editCell already holds the new cell, so SetEditCell sees no change
    // and would otherwise return before telling the sheet and the view.
    SetEditCell(editCell, -1, FocusSpView(), true);
}

void CSpSelection::MoveInSelection(uint32_t direction, const T3DRange* merged) {
    if (currentRange == 0) return;
    int32_t index = currentRange;
    T3DCoords cell = editCell;
    // Step works on copies. If it finds no cell, the current range and the edit cell stay as they
    // were.
    if (!Step(direction, &index, &cell, merged)) return;
    currentRange = index;
    SetEditCell(cell, -1, FocusSpView(), false);
}

bool CSpSelection::StepRight(int32_t* rangeIndex, T3DCoords* cell, const T3DRange* merged) {
    return Step(kSpMoveRight, rangeIndex, cell, merged);
}
bool CSpSelection::StepLeft(int32_t* rangeIndex, T3DCoords* cell, const T3DRange* merged) {
    return Step(kSpMoveLeft, rangeIndex, cell, merged);
}
bool CSpSelection::StepDown(int32_t* rangeIndex, T3DCoords* cell, const T3DRange* merged) {
    return Step(kSpMoveDown, rangeIndex, cell, merged);
}
bool CSpSelection::StepUp(int32_t* rangeIndex, T3DCoords* cell, const T3DRange* merged) {
    return Step(kSpMoveUp, rangeIndex, cell, merged);
}

// Finds the next stop inside the selected ranges, going round from the last range to the first or
// the other way. The range index and the cell are both input and output, and they are written just
// on success. A false result means an invalid index, no sheet, or no cell that can take the
// cursor.
bool CSpSelection::Step(uint32_t direction, int32_t* rangeIndex, T3DCoords* io,
                        const T3DRange* merged) {
    CSpContents* sheet = Sheet();
    const int32_t count = RangeCount();
    if (!sheet || count == 0 || *rangeIndex < 1 || *rangeIndex > count) return false;
    const bool along = AlongRows(direction);
    const bool forwards = Forwards(direction);
    const bool locked = sheet->MasterLocked();
    const auto blockOf = [&](int32_t index) {
        T3DRange r;
        GetRange(index, &r);
        r.ValidateColRow();
        return r;
    };
    int32_t index = *rangeIndex;
    T3DRange block = blockOf(index);
    T3DCoords cell = *io;
    if (merged)
        Along(cell, along) = forwards ? AlongEnd(*merged, along)
                                      : static_cast<int16_t>(AlongStart(*merged, along) - 1);
    else
        Along(cell, along) = static_cast<int16_t>(Along(cell, along) + (forwards ? 1 : -1));
    T3DCoords firstLocked;
    bool haveFirstLocked = false;
    // Each pass makes one or two corrections or accepts the cell. The limit ends the search when
    // the ranges hold nothing to stop at, for instance when their lines are hidden.
    for (int32_t pass = 0; pass < kSpSelectionPasses * 64; ++pass) {
        // Off the block along the line: the next line of the block, else the next range.
        if (Along(cell, along) >= AlongEnd(block, along) ||
            Along(cell, along) < AlongStart(block, along)) {
            Along(cell, along) = forwards ? AlongStart(block, along)
                                          : static_cast<int16_t>(AlongEnd(block, along) - 1);
            Across(cell, along) = static_cast<int16_t>(Across(cell, along) + (forwards ? 1 : -1));
        }
        if (Across(cell, along) >= AcrossEnd(block, along) ||
            Across(cell, along) < AcrossStart(block, along)) {
            // Range numbers start at 1 and go round: with three ranges, forwards 3 % 3 + 1 gives
            // 1, and backwards 1 gives 3. With a single range this returns to the same one, so the
            // cursor circles inside it.
            index = forwards ? (index % count) + 1 : (index == 1 ? count : index - 1);
            block = blockOf(index);
            // Forwards a range is entered at its first cell, backwards at its last, which is one
            // before the exclusive ends.
            cell = forwards ? T3DCoords(block.colStart, block.rowStart, block.planeStart)
                            : T3DCoords(static_cast<int16_t>(block.colEnd - 1),
                                        static_cast<int16_t>(block.rowEnd - 1), block.planeStart);
        }
        T3DRange u;
        if (forwards && along && sheet->Unions()) {
            // Along the rows the union list finds the next cell that no merged cell covers
            // (a merged cell's first cell is a stop); none left in the block: the next range.
            T3DCoords next = cell;
            if (!sheet->Unions()->NextFreeCell(block, &next, true, nullptr)) {
                // Moves the cell behind the block's last line while the column stays inside, so
                // the next pass goes straight to the next range.
                Across(cell, along) = AcrossEnd(block, along);
                continue;
            }
            if (!(next == cell)) {
                cell = next;
                continue;
            }
        } else if (sheet->IsInsideUnionNotAnchor(cell) && sheet->IsCellInUnion(cell, &u)) {
            // Skips the merged cell as MoveEditCell does: forwards past its end, backwards to its
            // first cell if the move runs in its first line, otherwise to the cell before it.
            if (forwards)
                Along(cell, along) = AlongEnd(u, along);
            else if (Across(cell, along) == AcrossStart(u, along))
                cell.col = u.colStart, cell.row = u.rowStart;
            else
                Along(cell, along) = static_cast<int16_t>(AlongStart(u, along) - 1);
            continue;
        }
        if (sheet->IsHiddenColRow(Along(cell, along), !along)) {
            const int16_t next = sheet->NextVisibleColRow(Along(cell, along), !along, forwards);
            Along(cell, along) = next == 0 ? static_cast<int16_t>(-1) : next;
            continue;
        }
        if (sheet->IsHiddenColRow(Across(cell, along), along)) {
            // Leaves the hidden line by a position outside the block, so that the next pass takes
            // the following line. A run of hidden lines thus costs one pass for each line.
            Along(cell, along) = forwards ? kSpEndLine : static_cast<int16_t>(-1);
            continue;
        }
        if (locked && sheet->CellLocked(cell)) {
            // The first locked cell met marks the start of the round. Meeting it again means that
            // the ranges have been passed without an unlocked cell, and the step fails instead of
            // going round until the limit.
            if (haveFirstLocked && cell == firstLocked) return false;
            if (!haveFirstLocked) {
                firstLocked = cell;
                haveFirstLocked = true;
            }
            Along(cell, along) = static_cast<int16_t>(Along(cell, along) + (forwards ? 1 : -1));
            continue;
        }
        *io = cell;
        *rangeIndex = index;
        return true;
    }
    return false;
}

// Looks for a cell without content protection. With noNarrowing set the answer follows reading
// order, row by row. Without it the range is first cut down to one column, so forwards the
// leftmost column with an unlocked cell wins, even if another column has one in a higher row. An
// empty range gives false.
bool CSpSelection::FindUnlockedCell(const T3DRange& range, bool noNarrowing, bool forwards,
                                    T3DCoords* out) const {
    CSpContents* sheet = Sheet();
    T3DRange r = range;
    if (!sheet || r.colStart >= r.colEnd || r.rowStart >= r.rowEnd) return false;
    CSpMatrixCellStyleList* styles = sheet->CellStyleMatrixList();
    const int16_t plane = r.planeStart ? r.planeStart : kSpFirstLine;
    const auto search = [&](const T3DRange& in, T3DCoords* found) {
        // Goes through the rows from the top, or from the bottom when searching backwards, and
        // stops at the first hit. Without a style list no cell counts as protected, so the corner
        // cell is the answer. Column 0 stands for "none in this row".
        for (int32_t k = 0; k < in.rowEnd - in.rowStart; ++k) {
            const int16_t row =
                static_cast<int16_t>(forwards ? in.rowStart + k : in.rowEnd - 1 - k);
            int16_t col = 0;
            if (!styles)
                col = forwards ? in.colStart : static_cast<int16_t>(in.colEnd - 1);
            else
                col = styles->FindColumnWithout(kStyleContentsProtected, row, plane, in.colStart,
                                                in.colEnd, forwards);
            if (col) {
                if (found) *found = T3DCoords(col, row, plane);
                return true;
            }
        }
        return false;
    };
    if (!noNarrowing)
        while (r.colEnd - r.colStart > 1) {
            T3DRange left = r, right = r;
            // Halves the columns and keeps the half on the wanted side if it has an unlocked cell,
            // else the other one. Columns 1 to 9 (end exclusive) split at 1 + 8 / 2 = 5 into 1 to
            // 5 and 5 to 9. If neither half has one, the final search reports it.
            const int16_t middle = static_cast<int16_t>(r.colStart + (r.colEnd - r.colStart) / 2);
            left.colEnd = right.colStart = middle;
            const T3DRange& tried = forwards ? left : right;
            r = search(tried, nullptr) ? tried : (forwards ? right : left);
        }
    T3DCoords found;
    if (!search(r, &found)) return false;
    if (out) *out = found;
    return true;
}

// Makes a cell the edit cell and tells the sheet, the view and the followers of the selection. A
// negative mergedIndex asks for the merged cell to be looked up; 0 says there is none. The ranges
// are not touched, so the caller has to keep them in step with the cell.
void CSpSelection::SetEditCell(const T3DCoords& given, int32_t mergedIndex, CSpView* view,
                               bool force) {
    T3DCoords cell = given;
    // Whole rows and columns carry a marker instead of a real start. The edit cell must be a real
    // cell, so the marker becomes the first line.
    if (cell.col == kSpWholeStart) cell.col = kSpFirstLine;
    if (cell.row == kSpWholeStart) cell.row = kSpFirstLine;
    if (cell.plane == kSpWholeStart || cell.plane == 0) cell.plane = kSpFirstLine;
    // Compared before a merged cell moves the position to its first cell. Callers that assign
    // editCell themselves get false here; they need force, and the steps that depend on a change
    // are left out for them.
    const bool changed = !(cell == editCell);
    if (!changed && !force) return;
    CSpContents* sheet = Sheet();
    T3DRange u;
    if (mergedIndex < 0) mergedIndex = sheet ? sheet->IsCellInUnion(cell, &u) : 0;
    if (mergedIndex > 0 && sheet && sheet->IsCellInUnion(cell, &u)) {
        cell.col = u.colStart;
        cell.row = u.rowStart;
    }
    mergedCell = mergedIndex;
    editCell = cell;
    if (identifier && sheet) sheet->SetSelectionEditCell(identifier, editCell);
    if (view) view->SetCursorCell(&editCell);
    if (changed) UpdateViews();
    PrepareEditCellText();
    // Whoever follows the selection (the window's formula line) shows the edit cell's text: a
    // move inside the selected cells changes no range, so they are told of the move itself.
    if (changed)
        if (CContextTarget* target = ContextTarget()) target->SelectionChanged(this);
    // With no range selected, the change is reported from here.
    if (RangeCount() == 0) SelectionChanged();
}

// Turns a click into one of four results: editing on a repeated click, a grown range with Shift, a
// further range, or a new selection of one cell. A click on a merged cell selects that cell as a
// whole.
void CSpSelection::HandleSheetClick(CSpView* view, const T3DCoords& cell, uint32_t modifiers,
                                    uint8_t clicks) {
    CSpContents* sheet = Sheet();
    // A click on a cell selects it also while a whole line is selected through its title.
    if (!sheet) return;
    UpdateTargetSelection();
    EndEditSession();
    T3DCoords at = cell;
    if (at.plane == 0) at.plane = kSpFirstLine;
    // A second click on the edit cell opens editing.
    if (clicks >= 2 && at == editCell && currentRange) {
        HandleKeyInput(nullptr);
        return;
    }
    TSpSelectionHold hold(this);
    // The range is spanned between the edit cell and the clicked cell, in whichever order they
    // lie. Edit cell column 5, row 2 and a click at column 3, row 6 give columns 3 to 6 and rows 2
    // to 7, ends exclusive. The edit cell does not move, so another Shift click starts from it
    // again.
    if ((modifiers & kSpModifierShift) && currentRange) {
        T3DRange r =
            T3DRange::Of(std::min(editCell.col, at.col), std::min(editCell.row, at.row), at.plane,
                         static_cast<int16_t>(std::max(editCell.col, at.col) + 1),
                         static_cast<int16_t>(std::max(editCell.row, at.row) + 1),
                         static_cast<int16_t>(at.plane + 1));
        ExtendOverMergedCells(&r);
        ReplaceRange(currentRange, r);
        return;
    }
    // The click's modes, from the program's modification table: without one that adds the cell
    // as a further range, the clicked cell becomes the whole selection.
    const std::vector<uint32_t> modes =
        ModificationValues(kModSpClick, static_cast<uint8_t>(modifiers), clicks);
    const bool adds =
        currentRange && std::find(modes.begin(), modes.end(), kModSpClickAddsRange) != modes.end();
    if (adds)
        currentRange = 0; // the new range becomes the current one
    else
        ClearRanges(1);
    T3DRange one;
    T3DRange u;
    if (sheet->IsCellInUnion(at, &u))
        one = u;
    else
        one = T3DRange::Of(at.col, at.row, at.plane, static_cast<int16_t>(at.col + 1),
                           static_cast<int16_t>(at.row + 1), static_cast<int16_t>(at.plane + 1));
    // For a merged cell this is its first cell, wherever inside it the click fell. As the member
    // is set here, SetEditCell below has to be forced.
    editCell = T3DCoords(one.colStart, one.rowStart, at.plane);
    AddRange(one);
    SetEditCell(editCell, -1, view, true);
}

void CSpSelection::SelectRanges(const TRangeList& chosen) {
    if (!Sheet()) return;
    std::vector<T3DRange> proper;
    for (int32_t i = 0; i < chosen.Count(); ++i) {
        T3DRange r = chosen.At(i);
        // MakeProperRange changes the range it is called on, so it is tried on a copy and the
        // range is kept in the form in which it was given.
        if (r.MakeProperRange()) proper.push_back(chosen.At(i));
    }
    // Without a usable range the present selection and a running edit session stay untouched.
    if (proper.empty()) return;
    EndEditSession();
    TSpSelectionHold hold(this);
    ClearRanges(1);
    for (const T3DRange& r : proper)
        AddRange(r);
    // The edit cell needs real coordinates, so they are read from the first range after it has
    // been made proper; the range added to the selection is not altered.
    T3DRange first = proper.front();
    first.MakeProperRange();
    editCell = T3DCoords(first.colStart, first.rowStart, first.planeStart);
    SetEditCell(editCell, -1, FocusSpView(), true);
}

void CSpSelection::SelectAll() {
    if (!Sheet()) return;
    UpdateTargetSelection();
    EndEditSession();
    const int16_t plane = editCell.plane ? editCell.plane : kSpFirstLine;
    TSpSelectionHold hold(this);
    // Both directions carry the markers for whole lines rather than the sheet's first and last
    // index; the range covers just the edit cell's plane.
    T3DRange all = T3DRange::Of(kSpWholeStart, kSpWholeStart, plane, kSpWholeEnd, kSpWholeEnd,
                                static_cast<int16_t>(plane + 1));
    ClearRanges(1);
    AddRange(all);
    // An edit cell that is already set stays where it is, because it lies within the new range.
    // The first cell is taken just when there was none.
    if (!editCell.AreCoordsSet()) editCell = T3DCoords(kSpFirstLine, kSpFirstLine, plane);
    SetEditCell(editCell, -1, FocusSpView(), true);
}

// Selects whole rows or columns by index. With Shift the current range is replaced by the lines
// between the edit cell and the given one; otherwise a new selection begins. An index outside the
// sheet's lines is ignored before the edit session is touched.
void CSpSelection::SelectLines(CSpView* view, bool rows, int16_t index, uint32_t modifiers) {
    CSpContents* sheet = Sheet();
    if (!sheet || index < kSpFirstLine || index > kSpLastLine) return;
    UpdateTargetSelection();
    EndEditSession();
    const int16_t plane = editCell.plane ? editCell.plane : kSpFirstLine;
    int16_t from = index, to = index;
    if ((modifiers & kSpModifierShift) && currentRange) {
        // The edit cell's line is the fixed side. With it in row 7 and row 4 pressed, from is 4
        // and to is 7, and SetRows gets 4 and 8 because the end is exclusive.
        const int16_t anchor = rows ? editCell.row : editCell.col;
        from = std::min(anchor, index);
        to = std::max(anchor, index);
    }
    TSpSelectionHold hold(this);
    T3DRange lines = T3DRange::Of(kSpFirstLine, kSpFirstLine, plane, kSpEndLine, kSpEndLine,
                                  static_cast<int16_t>(plane + 1));
    if (rows)
        static_cast<T2DRange&>(lines).SetRows(from, static_cast<int16_t>(to + 1));
    else
        static_cast<T2DRange&>(lines).SetColumns(from, static_cast<int16_t>(to + 1));
    // Returns without moving the edit cell, so a following Shift click measures from the same
    // line.
    if ((modifiers & kSpModifierShift) && currentRange) {
        ReplaceRange(currentRange, lines);
        return;
    }
    ClearRanges(1);
    AddRange(lines);
    // The edit cell: the pressed line's cell in the first column (row) the view shows.
    const T2DRange shown = view ? view->VisibleRange() : T2DRange{};
    // Placing the edit cell in the visible part avoids a jump of the view. The lower limit keeps
    // the coordinate valid when there is no view and the range is empty.
    const int16_t across = std::max<int16_t>(kSpFirstLine, rows ? shown.colStart : shown.rowStart);
    editCell = rows ? T3DCoords(across, index, plane) : T3DCoords(index, across, plane);
    SetEditCell(editCell, -1, view, true);
}

// Pane 0 is accepted without a further test; a higher number needs a title pane of that number in
// the view. When refused, the present pane stays chosen.
bool CSpSelection::SelectPane(int16_t paneNumber) {
    CSpView* view = FocusSpView();
    if (!view || paneNumber < 0 || paneNumber > kSpPaneCorner) return false;
    if (paneNumber > 0 && !view->TitlePane(paneNumber)) return false;
    pane = paneNumber;
    return true;
}

// ---- Shift with an arrow ----

void CSpSelection::ExtendCurrentRange(uint32_t direction) {
    CSpContents* sheet = Sheet();
    if (!sheet || currentRange == 0) return;
    T3DRange r;
    GetRange(currentRange, &r);
    const bool along = AlongRows(direction);
    const bool forwards = Forwards(direction);
    // Whole rows do not change across columns, whole columns not across rows.
    if ((along && Whole(r.colStart)) || (!along && Whole(r.rowStart))) return;
    // The anchor corner holds the edit cell; the moving corner is the other one.
    int16_t& start = along ? r.colStart : r.rowStart;
    int16_t& end = along ? r.colEnd : r.rowEnd;
    const int16_t anchor = along ? editCell.col : editCell.row;
    // The end moves when the edit cell holds the start, else the start moves.
    const bool movingIsEnd = anchor == start;
    // The moving edge is handled as the index of a cell, so the exclusive end is reduced by 1
    // here, and 1 is added again when the new end is formed.
    int16_t moving = movingIsEnd ? static_cast<int16_t>(end - 1) : start;
    // A moving corner inside a merged cell jumps to its far edge in the direction first.
    T3DCoords corner = editCell;
    (along ? corner.col : corner.row) = moving;
    T3DRange u;
    if (sheet->IsCellInUnion(corner, &u))
        moving = forwards ? static_cast<int16_t>((along ? u.colEnd : u.rowEnd) - 1)
                          : (along ? u.colStart : u.rowStart);
    const int16_t stepped = static_cast<int16_t>(moving + (forwards ? 1 : -1));
    // At the sheet's edge the method returns before r is changed, and the range stays as it is.
    if (stepped < kSpFirstLine || stepped > kSpLastLine) return;
    moving = stepped;
    // Ordering the two sides lets the moving edge cross the edit cell without a case of its own:
    // anchor 3 and moving 2 give start 2 and end 4.
    const int16_t lo = std::min(anchor, moving);
    const int16_t hi = static_cast<int16_t>(std::max(anchor, moving) + 1);
    // The other corner of the anchor side keeps its extent when the anchor is a merged cell.
    T3DRange anchorUnion;
    int16_t newStart = lo, newEnd = hi;
    if (sheet->IsCellInUnion(editCell, &anchorUnion)) {
        newStart = std::min(newStart, along ? anchorUnion.colStart : anchorUnion.rowStart);
        newEnd = std::max(newEnd, along ? anchorUnion.colEnd : anchorUnion.rowEnd);
    }
    start = newStart;
    end = std::min<int16_t>(newEnd, kSpEndLine);
    // The new edge may cut through merged cells elsewhere along it, so the range is widened over
    // them before it replaces the current one.
    ExtendOverMergedCells(&r);
    ReplaceRange(currentRange, r);
}
