// The commands a sheet selection performs itself: inserting whole columns, rows or cells at the
// selection, adding a plane, making index entries and markers of the selected ranges, the
// automatic sum, and hiding or showing columns and rows. Each answers a query with the status
// it would refuse with (0 when it applies) and changes nothing then; each change is one undo
// step of the sheet and is repeated to the script recorder in terms of the sheet.
#include "extensions/Spreadsheet/views/sp_selection.h"

#include "components/kernel/containers.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/col_row_form.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/contents/undo_sp.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/parser/sp_ref_parser.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// What a command inserts or changes: whole columns, whole rows, cells.
constexpr uint32_t kSpWhatColumns = 0x01652840;
constexpr uint32_t kSpWhatRows = 0x01653040;
constexpr uint32_t kSpWhatCells = 0x01653840;
// The questions how many columns or rows to insert, and the count they exchange (as text).
constexpr uint32_t kSpAskInsertColumns = 0x016600C7;
constexpr uint32_t kSpAskInsertRows = 0x016600B7;
constexpr uint32_t kElemSpInsertCount = 0x0164C07A;
// The sheet's insert message as the recorder gets it, with its direction.
constexpr uint32_t kMsgSpInsertElementsRecord = 0x016450A4;
constexpr uint32_t kElemSpDirection = 0x01645147;
constexpr uint32_t kTypeSpDirection = 0x0008D000;
// The element classes a selection creates: an index entry, a marker, a plane.
constexpr uint32_t kSpElementIndexEntry = 0x014A7840;
constexpr uint32_t kSpElementMarker = 0x014A8040;
constexpr uint32_t kSpElementPlane = 0x01673000;
constexpr uint32_t kElemSpElementClass = 0x0007D047;
// The hidden state of columns and of rows, as properties of the lines.
constexpr uint32_t kPropSpColumnsHidden = 0x0164535A;
constexpr uint32_t kPropSpRowsHidden = 0x0164534A;
// The right to change the values of cells.
constexpr uint32_t kSpRightChangeValues = 0x100;
// The most planes a sheet may hold before one more is refused.
constexpr int16_t kSpMostPlanesBeforeAdd = 15999;

// Statuses of the commands.
constexpr int32_t kStatusSpDoesNotFit = static_cast<int32_t>(0x8003B038);
constexpr int32_t kStatusSpNothingToSum = static_cast<int32_t>(0x816451C8);
constexpr int32_t kStatusSpSumOnMerged = static_cast<int32_t>(0x816451E8);

// A null message counts as a real command, not as a question, so callers that pass none get the
// change carried out.
bool IsQuery(const TMessage* message) {
    return message && message->IsQuery();
}

// Ranges end one past their last line in all three directions, so column 3, row 5 on plane 1
// becomes columns 3 to 4, rows 5 to 6, planes 1 to 2. The differences of ends and starts used
// below rely on this.
T3DRange OneCell(const T3DCoords& c) {
    return T3DRange::Of(c.col, c.row, c.plane, static_cast<int16_t>(c.col + 1),
                        static_cast<int16_t>(c.row + 1), static_cast<int16_t>(c.plane + 1));
}

// One sum: the block summed and the cell that receives it.
struct TSpSumTarget {
    // The block never contains its own target, otherwise the formula would refer to the cell it
    // stands in.
    T3DRange block;
    T3DCoords target;
};

} // namespace

// The work falls into three stages: settle which range to insert, have the sheet insert it while a
// message for the recorder is built, then select what was inserted. For whole lines the selection
// gives the place and the suggested count, and the user may change that count; cells are inserted
// exactly as selected.
int32_t CSpSelection::InsertRowsColumns(TMessage* message, uint32_t what, uint32_t direction) {
    CSpContents* sheet = Sheet();
    if (!sheet) return kStatusSpNotHandled;
    // Zero means cells, so a call that names no kind is refused by the next check while a title is
    // selected. The sign of titleLine tells the kind: -4 is a row title and accepts only rows, 4 a
    // column title and accepts only columns.
    if (what == 0) what = kSpWhatCells;
    // A selected title takes only its own kind of line.
    if (titleLine && what != (titleLine < 0 ? kSpWhatRows : kSpWhatColumns))
        return kStatusSpDoesNotFit;
    // An empty list passes here on purpose: a selected title supplies its bounding range below,
    // and without a title the check of currentRange catches it.
    if (ranges.Count() > 1) return kStatusSpBadTarget;
    T3DRange range;
    if (titleLine) {
        BoundingRange(&range, false);
    } else {
        // currentRange counts from 1 while the list counts from 0, hence the bounds here and the
        // minus one in the access.
        const int32_t at = currentRange;
        if (at < 1 || at > ranges.Count()) return kStatusSpNotMine;
        range = ranges.At(at - 1);
    }
    // A query must end before this point is passed, because the steps after it may put a question
    // to the user and close the edit session.
    if (IsQuery(message)) return 0;
    range.ValidateColRow();
    if (!range.MakeProperRange()) return kStatusSpRangeOutside;
    if (what == kSpWhatColumns || what == kSpWhatRows) {
        const bool rows = what == kSpWhatRows;
        const int16_t first = rows ? range.rowStart : range.colStart;
        // With rows 4 to 6 selected the range runs from 4 to 7, so 3 is offered as the count.
        int32_t count = rows ? range.rowEnd - range.rowStart : range.colEnd - range.colStart;
        // The user says how many, the selected lines offered; a cancel passes on.
        if (gApplication) {
            // One record serves both ways: the offered count goes in as text and the reply is read
            // back from the same element.
            TRecord answer;
            TSafeObjPtr offered(new CStr(std::to_string(count).c_str()));
            TValue text(offered.Get(), kCStrClassTag);
            answer.SetElement(kElemSpInsertCount, &text, true);
            gApplication->AskUser(rows ? kSpAskInsertRows : kSpAskInsertColumns, this, &answer);
            // The reply may come back as text or as a plain value, and both are read. If it is
            // neither, the count stays at the number of selected lines.
            TempRef<TValue> given(answer.LookupElement(kElemSpInsertCount));
            TempRef<CStr> typed(given ? given->AcquireStr() : nullptr);
            if (typed) {
                const std::u16string digits = typed->ToUTF16();
                // Spaces are dropped and any other character that is not a digit turns into an x,
                // which spoils the whole entry. So "1 2" reads as 12, while "-3" becomes "x3" and
                // is rejected.
                std::string narrow;
                for (char16_t ch : digits)
                    if (ch != u' ')
                        narrow += ch >= u'0' && ch <= u'9' ? static_cast<char>(ch) : 'x';
                // Six digits at most keep the number well within what atoi can return. An unusable
                // entry becomes 0, which the bounds check below turns into a refusal.
                count =
                    !narrow.empty() && narrow.find('x') == std::string::npos && narrow.size() < 7
                        ? std::atoi(narrow.c_str())
                        : 0;
            } else if (given && !given->IsEmpty()) {
                count = static_cast<int32_t>(given->payload);
            }
        }
        // The upper bound is taken from the first line, so the end computed next cannot pass
        // kSpEndLine. Starting at row 5, a count of 3 gives the end 8.
        if (count < 1 || count > kSpEndLine - first) return kStatusSpRangeOutside;
        const auto end = static_cast<int16_t>(first + count);
        if (rows)
            range.SetRows(first, end, kSpFirstLine, kSpEndLine);
        else
            range.SetColumns(first, end, kSpFirstLine, kSpEndLine);
        // For whole lines the caller's direction is overruled, since rows can only push down and
        // columns only to the right. Only cells keep the direction asked for, with right as the
        // default.
        direction = rows ? kSpDirBottom : kSpDirRight;
    } else if (direction == 0) {
        direction = kSpDirRight;
    }
    T3DRange current;
    // The old range is copied now because ending the session, the insertion and ClearRanges may
    // all alter the list it comes from. It is needed again when the new selection is built.
    const bool hadCurrent = currentRange >= 1 && currentRange <= ranges.Count();
    if (hadCurrent) current = ranges.At(currentRange - 1);
    EndEditSession();
    UpdateTargetSelection();

    // The insertion as the sheet's own message, which the recorder gets afterwards.
    TValue part(kTypeT3DRange, &range, static_cast<int16_t>(sizeof range), false);
    TToken target(sheet, &part);
    TempRef<TMessage> record(new TMessage(kMsgSpInsertElementsRecord, nullptr));
    record->SetElement(kElemTarget, &target, true);
    // This copy is taken before the sheet gets the range, so the later selection rests on what was
    // asked for whatever the call does with its argument.
    T3DRange inserted = range;
    int32_t status = 0;
    {
        // Detach is reached only after a successful insertion. A negative status returns first and
        // leaves the open group to its destructor, and nothing is recorded or selected.
        TSafeSpUndoGroup group(sheet, kSpActionMove);
        status = sheet->InsertRange(range, direction, true, record.Get());
        if (status < 0) return status;
        group.Detach();
    }
    // The direction joins the record only now, when the insertion has succeeded; the record itself
    // is sent after the selection is in place.
    TValue way(kTypeSpDirection, static_cast<uintptr_t>(direction));
    record->SetElement(kElemSpDirection, &way, true);

    // The inserted lines or cells become the selection, in the plane the user works in; the
    // edit cell stays where the old range met them.
    // (Whole lines as the sheet's first to last line, as a click on a title selects them.)
    const bool wholeLines = inserted.IsColOrRow() != kSpNotWhole;
    inserted.ValidateColRow();
    // Whole lines are narrowed to a single plane: with the edit cell on plane 3 the planes become
    // 3 to 4. Without a valid edit cell plane the range keeps the planes it has.
    if (wholeLines && editCell.plane >= kSpFirstLine) {
        inserted.planeStart = editCell.plane;
        inserted.planeEnd = static_cast<int16_t>(editCell.plane + 1);
    }
    {
        // The hold spans dropping the title, clearing and adding, so these count as one change of
        // selection. It ends with this block, before the ranges are validated and the views
        // updated.
        TSpSelectionHold hold(this);
        if (titleLine) SelectTitleLine(0);
        ClearRanges(0);
        T3DRange overlap = current;
        overlap.ValidateColRow();
        T3DRange proper = inserted;
        proper.ValidateColRow();
        // The common part is added first and then replaced by the full range, which is what keeps
        // the edit cell inside it. With columns 3 and 4 of rows 5 and 6 selected and rows 5 and 6
        // inserted, the common part is those four cells; range 1 is then widened to the whole
        // rows.
        if (hadCurrent && overlap.Intersects(proper)) {
            AddRange(overlap & proper);
            ReplaceRange(1, inserted);
        } else {
            AddRange(inserted);
        }
    }
    ValidateRanges(true);
    UpdateViews();
    SpRecordCommand(record.Get());
    return status;
}

// Reached through CreateElement when the class is a plane. It needs no selected cells, as the new
// plane belongs to the sheet.
int32_t CSpSelection::AddPlane(TMessage* message) {
    CSpContents* sheet = Sheet();
    if (!sheet) return kStatusSpNotHandled;
    // The comparison is strict, so a sheet with 15999 planes still gets its 16000th, and one with
    // 16000 is refused.
    if (sheet->PlaneCount() > kSpMostPlanesBeforeAdd) return kStatusSpPlanesFull;
    if (IsQuery(message)) return 0;
    EndEditSession();
    int16_t plane = 0;
    {
        TSafeSpUndoGroup group(sheet, kSpActionCreateElement);
        // The undo step gets the selected ranges twice, with true before the change and with false
        // after it. The first call must come before SelectPlane, which moves the selection to the
        // new plane. Undoer can return null, and then no ranges are noted.
        if (CUndoSp* undo = sheet->Undoer()) undo->AddChangedRanges(&ranges, 0, 0, true);
        plane = sheet->AddPlane();
        SelectPlane(plane);
        if (CUndoSp* undo = sheet->Undoer()) undo->AddChangedRanges(&ranges, 0, 0, false);
        group.Detach();
    }
    // Views are turned to the new plane only when the undo step is complete, using the number the
    // sheet gave it.
    sheet->ShowPlaneInViews(plane, 0);
    UpdateViews();
    // The recorder gets a create message that names only the element class and is addressed to the
    // sheet, so replaying it does not depend on what was selected.
    TValue kind(kSpParamTag, static_cast<uintptr_t>(kSpElementPlane));
    TMessage record(kMsgSelCreateElement, nullptr);
    record.SetElement(kElemSpElementClass, &kind, true);
    SpRecordCommand(&record, sheet);
    return 0;
}

// Planes go to AddPlane before any selection is demanded; index entries and markers need at least
// one range. The message is handed on to the sheet, so it serves both as the query flag and as the
// source for the new element.
int32_t CSpSelection::CreateElement(TMessage* message, uint32_t elementClass) {
    CSpContents* sheet = Sheet();
    if (!sheet) return kStatusSpNotHandled;
    if (elementClass == kSpElementPlane) return AddPlane(message);
    if (elementClass != kSpElementIndexEntry && elementClass != kSpElementMarker)
        return kStatusSpNotMine; // the selected objects may make it
    if (RangeCount() == 0) return kStatusSpNothingSelected;
    if (IsQuery(message)) return 0;
    TRangeList list;
    GetRanges(&list);
    if (elementClass == kSpElementMarker) return sheet->CreateMarkerFromMsg(list, message);
    TSafeSpUndoGroup group(sheet, kSpActionCreateElement);
    // Zero and positive results keep the undo step through Detach; a negative one skips it and is
    // returned as it stands.
    const int32_t status = sheet->CreateIndexFromMsg(&list, message);
    if (status >= 0) group.Detach();
    return status;
}

// One method both hides and shows, depending on the boolean in value. The lines concerned come
// from the selection, the sheet sets the property on them, and with follow set the selection is
// then moved along with the lines.
int32_t CSpSelection::HideRowsColumns(TMessage* message, uint32_t what, const TValue* value,
                                      bool follow) {
    CSpContents* sheet = Sheet();
    if (!sheet) return kStatusSpNotHandled;
    if (what != kSpWhatColumns && what != kSpWhatRows) return kStatusSpDoesNotFit;
    const bool rows = what == kSpWhatRows;
    if (titleLine && (titleLine < 0) != rows) return kStatusSpDoesNotFit;
    if (!value || value->IsEmpty()) return kStatusSpDoesNotFit;
    const bool hide = value->GetBoolean();
    TRangeList lines;
    // The first argument is true when showing, which also takes in hidden lines beside the
    // selection at the sheet's edge; those could not be selected themselves.
    GetTitleLineRanges(!hide, rows ? kSpRows : kSpColumns, &lines);
    if (lines.Count() == 0) return hide ? kStatusSpNothingSelected : kStatusSpDoesNotFit;
    // The range is taken by value because validating changes it, and the list must reach
    // SetCRProperty untouched. A range that cannot be made proper counts as having no hidden
    // lines.
    const auto hiddenIn = [&](T3DRange r) {
        r.ValidateColRow();
        return r.MakeProperRange() ? sheet->CountHiddenColRow(rows ? r.rowStart : r.colStart,
                                                              rows ? r.rowEnd : r.colEnd, rows)
                                   : 0;
    };
    // Showing is refused unless at least one listed line is hidden, so a query can tell a menu
    // that there is nothing to show. The loop stops at the first hit.
    if (!hide) {
        bool any = false;
        for (int32_t i = 0; i < lines.Count() && !any; ++i)
            any = hiddenIn(lines.At(i)) > 0;
        if (!any) return kStatusSpDoesNotFit;
    }
    if (IsQuery(message)) return 0;
    EndEditSession();
    const uint32_t property = rows ? kPropSpRowsHidden : kPropSpColumnsHidden;
    const TValue flag(kTypeBoolean, static_cast<uintptr_t>(hide ? 1 : 0));
    int32_t status = 0;
    {
        TSafeSpUndoGroup group(sheet, kSpActionSetData);
        status = sheet->SetCRProperty(lines, property, &flag);
        if (status < 0) return status;
        group.Detach();
    }
    // This is sent for every status that is not negative, so a command that returned 0 is still
    // repeated to the recorder.
    TempRef<TMessage> record(SpSetDataMessage(this, nullptr, property, flag));
    SpRecordCommand(record.Get());
    // Negative results have returned already, so this asks for a positive status. With 0 the
    // selection stays where it is.
    if (status != 0 && follow) {
        if (CUndoSp* undo = sheet->Undoer()) undo->AddChangedRanges(&lines, 0, 0, true);
        TSpSelectionHold hold(this);
        // A selected title gives way to the cells of the first listed range. The list cannot be
        // empty here, since that case was refused at the start.
        if (titleLine) {
            SelectTitleLine(0);
            ClearRanges(0);
            AddRange(lines.At(0));
        } else {
            // The title of the first listed line that is hidden now.
            for (int32_t i = 0; i < lines.Count(); ++i) {
                T3DRange r = lines.At(i);
                r.ValidateColRow();
                if (!r.MakeProperRange()) continue;
                const int16_t first = rows ? r.rowStart : r.colStart;
                const int16_t end = rows ? r.rowEnd : r.colEnd;
                int16_t hiddenLine = 0;
                // The lines are tested one at a time, each as a range from line to line + 1. Zero
                // means none found yet, and a hit ends the loop through its condition.
                for (int16_t line = first; line < end && !hiddenLine; ++line)
                    if (sheet->CountHiddenColRow(line, static_cast<int16_t>(line + 1), rows) > 0)
                        hiddenLine = line;
                if (!hiddenLine) continue;
                ClearRanges(0);
                // Row titles are passed as negative numbers and column titles as positive ones:
                // hidden row 7 is selected as -7, hidden column 7 as 7. If no listed line is
                // hidden, this is never reached and the ranges stay.
                SelectTitleLine(static_cast<int16_t>(rows ? -hiddenLine : hiddenLine));
                break;
            }
        }
    }
    RangesChanged(property, nullptr, false, true);
    for (CSpView* view : sheet->Views())
        view->InvalidateView(nullptr);
    UpdateViews();
    return status;
}

// The method first plans and then acts: it collects pairs of block and target in sums without
// touching the sheet, so a query gets the same refusals as the command. A single cell looks for
// numbers near it, an empty row or column sums what lies before it, and any other range is summed
// into its own last line or the one beside it.
int32_t CSpSelection::AutoSum(TMessage* message) {
    CSpContents* sheet = Sheet();
    if (!sheet) return kStatusSpNotHandled;
    if (RangeCount() == 0) return kStatusSpNothingSelected;
    if (RangeCount() > 1) return kStatusSpBadTarget;
    if (currentRange < 1 || currentRange > ranges.Count()) return kStatusSpNotMine;
    T3DRange range = ranges.At(currentRange - 1);
    range.ValidateColRow();
    if (!range.MakeProperRange()) return kStatusSpRangeOutside;
    // Every cell handled below is addressed with one fixed plane, so a range over several planes
    // cannot be worked on.
    if (range.planeEnd - range.planeStart > 1) return kStatusSpPlanesFull;
    if (const int32_t allowed =
            sheet->RangeChangeAllowed(range, kSpRightChangeValues, nullptr, nullptr);
        allowed < 0)
        return allowed;
    const int16_t plane = range.planeStart;
    // One merged cell alone is summed as its first cell; a range that touches merged cells
    // otherwise needs targets outside them.
    bool touchesMerged = false;
    if (CUnionList* unions = sheet->Unions(); unions && unions->Count() > 0) {
        T3DRange merged;
        const T3DCoords start(range.colStart, range.rowStart, plane);
        // A selection that is exactly one merged area shrinks to its first cell and then takes the
        // single-cell path, with touchesMerged left false.
        if (sheet->IsCellInUnion(start, &merged) > 0 && merged == range) {
            range = OneCell(start);
        } else {
            T3DRange widened = range;
            // The order matters: the call widens the copy, and only then does comparing it with
            // the range say anything.
            touchesMerged = ExtendOverMergedCells(&widened) || widened != range ||
                            sheet->IntersectsUnion(range);
        }
    }
    const auto summable = [&](int16_t c, int16_t r) { return sheet->CellIsSumable({c, r, plane}); };
    const auto empty = [&](int16_t c, int16_t r) { return sheet->CellIsEmpty({c, r, plane}); };
    const auto block = [&](int16_t cs, int16_t rs, int16_t ce, int16_t re) {
        return T3DRange::Of(cs, rs, plane, ce, re, static_cast<int16_t>(plane + 1));
    };

    std::vector<TSpSumTarget> sums;
    // This becomes the selection at the end. It starts as the range itself and grows over the
    // summed blocks or the targets.
    T3DRange grown = range;
    const int16_t width = static_cast<int16_t>(range.colEnd - range.colStart);
    const int16_t height = static_cast<int16_t>(range.rowEnd - range.rowStart);
    bool bareSum = false;
    if (width == 1 && height == 1) {
        // The nearest summable cell up or to the left, the upward one first in each step; from
        // there the block runs on over summable cells.
        const int16_t col = range.colStart, row = range.rowStart;
        // Each step moves a direction one cell on over an empty cell, or closes it at the sheet's
        // edge or at a cell that is neither empty nor summable, so the loop must end. For a cell
        // in column 3, row 6 with row 5 empty, rows 2 to 4 holding numbers and text to its left,
        // the second step finds row 4 and the block becomes rows 2 to 4.
        int16_t up = static_cast<int16_t>(row - 1), left = static_cast<int16_t>(col - 1);
        bool upOpen = true, leftOpen = true;
        T3DRange found;
        while ((upOpen || leftOpen) && found.IsNull()) {
            if (upOpen) {
                if (up < kSpFirstLine) {
                    upOpen = false;
                } else if (summable(col, up)) {
                    int16_t top = up;
                    while (top > kSpFirstLine && summable(col, static_cast<int16_t>(top - 1)))
                        --top;
                    found = block(col, top, static_cast<int16_t>(col + 1),
                                  static_cast<int16_t>(up + 1));
                    // Leaving at once keeps the look to the left in the same step from replacing
                    // the block just found above.
                    break;
                } else if (empty(col, up)) {
                    --up;
                } else {
                    upOpen = false;
                }
            }
            if (leftOpen) {
                if (left < kSpFirstLine) {
                    leftOpen = false;
                } else if (summable(left, row)) {
                    int16_t first = left;
                    while (first > kSpFirstLine && summable(static_cast<int16_t>(first - 1), row))
                        --first;
                    found = block(first, row, static_cast<int16_t>(left + 1),
                                  static_cast<int16_t>(row + 1));
                } else if (empty(left, row)) {
                    --left;
                } else {
                    leftOpen = false;
                }
            }
        }
        if (found.IsNull()) {
            bareSum = true;
        } else {
            sums.push_back({found, {col, row, plane}});
            // The union also covers empty cells between block and target: numbers in rows 2 to 4
            // and a target in row 6 select rows 2 to 6.
            grown = range | found;
        }
    } else {
        const auto columnEmpty = [&](int16_t c, int16_t rs, int16_t re) {
            for (int16_t r = rs; r < re; ++r)
                if (!empty(c, r)) return false;
            return true;
        };
        const auto rowEmpty = [&](int16_t r, int16_t cs, int16_t ce) {
            for (int16_t c = cs; c < ce; ++c)
                if (!empty(c, r)) return false;
            return true;
        };
        const bool line = width == 1 || height == 1;
        const bool allEmpty = [&] {
            for (int16_t c = range.colStart; c < range.colEnd; ++c)
                if (!columnEmpty(c, range.rowStart, range.rowEnd)) return false;
            return true;
        }();
        if (line && allEmpty) {
            // One empty row sums the block above it column by column; one empty column the
            // block to its left row by row.
            const bool isRow = height == 1;
            const int16_t at = isRow ? range.rowStart : range.colStart;
            // The argument is a line across the direction of summing: a row when the selection is
            // a row, a column otherwise. One summable cell within the selection's extent is
            // enough.
            const auto anySummable = [&](int16_t l) {
                for (int16_t k = isRow ? range.colStart : range.rowStart;
                     k < (isRow ? range.colEnd : range.rowEnd); ++k)
                    if (isRow ? summable(k, l) : summable(l, k)) return true;
                return false;
            };
            // Lines without a summable cell are passed over, even if they hold text. With row 8
            // selected, row 7 empty, numbers in rows 3 to 6 and a heading in row 2, last becomes 6
            // and first 3.
            int16_t last = static_cast<int16_t>(at - 1);
            while (last >= kSpFirstLine && !anySummable(last))
                --last;
            if (last < kSpFirstLine) return kStatusSpNothingToSum;
            int16_t first = last;
            while (first > kSpFirstLine && anySummable(static_cast<int16_t>(first - 1)))
                --first;
            const auto end = static_cast<int16_t>(last + 1);
            // Each selected cell gets its own sum over the common depth, so a column with gaps is
            // summed over the same rows as its neighbours.
            for (int16_t k = isRow ? range.colStart : range.rowStart;
                 k < (isRow ? range.colEnd : range.rowEnd); ++k) {
                if (isRow)
                    sums.push_back({block(k, first, static_cast<int16_t>(k + 1), end),
                                    {k, range.rowStart, plane}});
                else
                    sums.push_back({block(first, k, end, static_cast<int16_t>(k + 1)),
                                    {range.colStart, k, plane}});
            }
            grown = range | (isRow ? block(range.colStart, first, range.colEnd, end)
                                   : block(first, range.rowStart, end, range.rowEnd));
        } else {
            const int16_t lastCol = static_cast<int16_t>(range.colEnd - 1);
            const int16_t lastRow = static_cast<int16_t>(range.rowEnd - 1);
            // An empty last column is meant for the sums of the rows, an empty last row for those
            // of the columns; both can hold at once. The width and height tests make sure
            // something remains to be summed beside the target line.
            bool rowSums = width > 1 && columnEmpty(lastCol, range.rowStart, range.rowEnd);
            bool columnSums = height > 1 && rowEmpty(lastRow, range.colStart, range.colEnd);
            // These are at once the target line and the exclusive end of the summed block.
            // Pointing at the last line leaves it out of the block; pointing one past the range
            // sums the range in full.
            int16_t sumEndCol = lastCol, sumEndRow = lastRow;
            if (!rowSums && !columnSums) {
                // Targets beside the range must lie inside the sheet.
                if (height > 1 && range.rowEnd <= kSpLastLine &&
                    rowEmpty(range.rowEnd, range.colStart, range.colEnd)) {
                    columnSums = true;
                    sumEndRow = range.rowEnd;
                } else if (width > 1 && range.colEnd <= kSpLastLine &&
                           columnEmpty(range.colEnd, range.rowStart, range.rowEnd)) {
                    rowSums = true;
                    sumEndCol = range.colEnd;
                } else {
                    return kStatusSpNothingToSum;
                }
            }
            // Without the corner cell when both the last column and the last row are targets.
            const int16_t rowsEnd = columnSums && sumEndRow == lastRow ? lastRow : range.rowEnd;
            // With columns 2 to 4 and rows 3 to 6 selected and both last lines empty, rows 3 to 5
            // are summed into column 4 and columns 2 and 3 into row 6. Cell 4, 6 gets nothing;
            // otherwise both loops would write to it.
            const int16_t colsEnd = rowSums && sumEndCol == lastCol ? lastCol : range.colEnd;
            if (rowSums)
                for (int16_t r = range.rowStart; r < rowsEnd; ++r)
                    sums.push_back(
                        {block(range.colStart, r, sumEndCol, static_cast<int16_t>(r + 1)),
                         {sumEndCol, r, plane}});
            if (columnSums)
                for (int16_t c = range.colStart; c < colsEnd; ++c)
                    sums.push_back(
                        {block(c, range.rowStart, static_cast<int16_t>(c + 1), sumEndRow),
                         {c, sumEndRow, plane}});
            // Targets inside the range change nothing here; those beside it extend the selection
            // by one row or column.
            for (const TSpSumTarget& s : sums)
                grown |= OneCell(s.target);
        }
    }
    // This runs before the query is answered, so a target in a merged cell is refused without any
    // sum having been written.
    if (touchesMerged)
        for (const TSpSumTarget& s : sums)
            if (sheet->IsCellInUnion(s.target, nullptr) > 0) return kStatusSpSumOnMerged;
    if (IsQuery(message)) return 0;
    EndEditSession();
    // This path opens no undo group here and leaves the selection alone, as the user has yet to
    // complete the formula.
    if (bareSum) {
        // Nothing to sum: formula entry opens with the bare sum.
        InsertSumFormula(sheet, T3DRange(), {range.colStart, range.rowStart, plane}, true, this);
        return 0;
    }
    TSafeSpUndoGroup group(sheet, kSpActionChange);
    // The range as it was goes to undo before the first formula is written; the grown one follows
    // below only if the selection really changes.
    TRangeList before(range);
    if (CUndoSp* undo = sheet->Undoer()) undo->AddChangedRanges(&before, 0, 0, true);
    for (size_t i = 0; i < sums.size(); ++i) {
        // Other threads may run between two targets.
        if (i > 0) YieldIfTimeSliceOver();
        InsertSumFormula(sheet, sums[i].block, sums[i].target, false);
    }
    // When all targets lay inside the range the selection is already right and is not rebuilt.
    if (grown != range) {
        TSpSelectionHold hold(this);
        ClearRanges(0);
        AddRange(grown);
        TRangeList after(grown);
        if (CUndoSp* undo = sheet->Undoer()) undo->AddChangedRanges(&after, 0, 0, false);
    }
    group.Detach();
    PrepareEditCellText();
    UpdateViews();
    return 0;
}

namespace {

constexpr uint32_t kPropSpSetGoTo = 0x0164C02A;
constexpr uint32_t kPropSpSetPlane = 0x0164C03A;
constexpr uint32_t kPropSpSetEditCellToken = 0x0164C01A;
constexpr uint32_t kPropSpSetConnected = 0x0146F81A;
constexpr uint32_t kPropSpSetSheetOwn = 0x0146086A;
constexpr uint32_t kPropSpSetWidths = 0x014608CA;
constexpr uint32_t kPropSpSetHeights = 0x014608DA;
// Tags that SetOwnProperty passes on to whole columns and rows. A tag missing from this list and
// from the switch is refused, so a new line property must be added here.
constexpr uint32_t kSpLineProperties[] = {
    0x0146089A, 0x014608AA, 0x0164511A, 0x0164512A, 0x0164513A,        0x0164514A,
    0x0164515A, 0x0164516A, 0x0164517A, 0x0164518A, kPropSpRowsHidden, kPropSpColumnsHidden};
constexpr uint16_t kSpGoToParseFlagsA1 = 0;

} // namespace

// Cases that move the selection break out of the switch and share the refresh at the end. The
// others return directly with the sheet's status.
int32_t CSpSelection::SetOwnProperty(uint32_t tag, const TValue* value) {
    CSpContents* sheet = Sheet();
    if (!sheet) return kStatusPropertyRefused;
    switch (tag) {
    case kPropSpSetEditCellToken:
        return kStatusPropertyRefused;
    case kPropSpSetGoTo: {
        TempRef<CStr> text(value ? value->AcquireStr() : nullptr);
        // Empty input is accepted and does nothing, whereas text that cannot be read as a
        // reference throws below.
        if (!text || text->IsEmpty()) return 0;
        T3DCoords cell;
        T3DRange range;
        uint16_t flags = 0;
        int32_t consumed = 0;
        const std::u16string typed = text->ToUTF16();
        const uint16_t notation = sheet->RCNotation() ? kSpParseRC : kSpGoToParseFlagsA1;
        // The parser also reports how much it used, and this must equal the full length, so a
        // valid reference followed by other text is rejected.
        const int32_t kind =
            SpParseReferenceText(notation, typed, &cell, &range, nullptr, &flags, &consumed);
        // The whole text must name one cell or one range.
        if ((kind != static_cast<int32_t>(kSpWhatCells) &&
             kind != static_cast<int32_t>(kTypeT3DRange)) ||
            consumed != static_cast<int32_t>(typed.size()))
            ThrowError(kStatusSpRangeOutside);
        if (kind == static_cast<int32_t>(kSpWhatCells)) range = OneCell(cell);
        // A plane of 0 means the text named none, so the plane of the edit cell is taken, or the
        // first plane without one. Both ends are set again because a single cell arrived here as
        // planes 0 to 1.
        if (range.planeStart == 0) {
            const int16_t plane = editCell.plane > 0 ? editCell.plane : kSpFirstLine;
            range.planeStart = plane;
            range.planeEnd = static_cast<int16_t>(plane + 1);
        }
        // The end is exclusive, so one is taken off: with three planes an end of 4 passes and 5
        // throws.
        if (range.planeEnd - 1 > sheet->PlaneCount()) ThrowError(kStatusSpBadPlane);
        range.ValidateColRow();
        if (!range.MakeProperRange()) ThrowError(kStatusSpRangeOutside);
        // The session is ended only after all checks, so a mistyped reference leaves both the edit
        // and the selection as they were.
        EndEditSession();
        {
            TSpSelectionHold hold(this);
            if (titleLine) SelectTitleLine(0);
            ClearRanges(0);
            AddRange(range);
        }
        break;
    }
    case kPropSpSetPlane: {
        // A missing or empty value becomes plane 0, which the bounds check then refuses.
        const auto plane = static_cast<int16_t>(value && !value->IsEmpty() ? value->payload : 0);
        if (plane < kSpFirstLine || plane > sheet->PlaneCount()) return kStatusPropertyRefused;
        EndEditSession();
        const int32_t status = SelectPlane(plane);
        if (status < 0) return status;
        sheet->ShowPlaneInViews(plane, 0);
        break;
    }
    case kPropSpSetConnected:
        if (ContainerNumber() == 0 || !value) return kStatusPropertyRefused;
        return sheet->ConnectToContainer(ContainerNumber(), value->GetBoolean());
    case kPropSpSetSheetOwn:
        return sheet->SetProperty(tag, value, nullptr);
    case kPropSpSetWidths:
    case kPropSpSetHeights: {
        if (RangeCount() == 0) return kStatusSpNothingSelected;
        // A failing range does not stop the rest: every range is tried and the last status other
        // than 0 is returned.
        int32_t last = 0;
        for (int32_t i = 0; i < ranges.Count(); ++i) {
            const T3DRange r = ranges.At(i);
            TValue part(kTypeT3DRange, &r, static_cast<int16_t>(sizeof r), false);
            TToken target(sheet, &part);
            const int32_t status = sheet->SetProperty(tag, value, &target);
            if (status != 0) last = status;
        }
        return last;
    }
    default: {
        bool line = false;
        for (const uint32_t t : kSpLineProperties)
            line = line || t == tag;
        if (!line) return kStatusPropertyRefused;
        TRangeList lines;
        if (tag == kPropSpRowsHidden || tag == kPropSpColumnsHidden) {
            // Hiding takes the selected lines, showing those beside them at the sheet's edge too.
            const bool show = value && !value->GetBoolean();
            GetTitleLineRanges(show, tag == kPropSpRowsHidden ? kSpRows : kSpColumns, &lines);
        } else {
            GetRanges(&lines);
        }
        if (lines.Count() == 0) return kStatusSpNothingSelected;
        int32_t status = 0;
        {
            TSafeSpUndoGroup group(sheet, kSpActionSetData);
            status = sheet->SetCRProperty(lines, tag, value);
            if (status < 0) return status;
            group.Detach();
        }
        RangesChanged(tag, nullptr, false, true);
        return status;
    }
    }
    // The selection moved: what it answers and shows follows.
    InvalidatePropertyCache();
    // Only the go-to and plane cases get here. The cached answers are dropped first, so that
    // whoever is notified next asks for fresh ones.
    PrepareEditCellText();
    SelectedChanged(tag, true);
    UpdateViews();
    return 0;
}

namespace {

// Part codes of a parameter: the selection as it stands, the sheet itself, the cells' text part
// and the cells without line properties.
constexpr uint32_t kPartSpSetSelection = 0x0164C057;
constexpr uint32_t kPartSpSetSheet = 0x01645042;
constexpr uint32_t kPartSpSetCells = 0x00057840;
constexpr uint32_t kPartSpSetCellsOnly = 0x0145C88A;

} // namespace

// The parameter decides who receives the value: the whole sheet, the selected cells, or the
// selected cells with a part code passed along as extra. No parameter, part 0 and the selection
// part all mean the selected cells without extra.
int32_t CSpSelection::SetCellsProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    CSpContents* sheet = Sheet();
    if (!sheet) return kStatusPropertyRefused;
    uint32_t extra = 0;
    if (parameter) {
        // A parameter of another type is refused, not ignored, so that the value does not land on
        // the cells by mistake.
        if (parameter->Type() != kTypeSelProperty) return kStatusPropertyRefused;
        const uint32_t part = SelPartCodeOf(parameter);
        if (part == kPartSpSetSheet) return sheet->SetProperty(tag, value, nullptr);
        if (part == kPartSpSetCells || part == kPartSpSetCellsOnly)
            extra = part;
        else if (part != 0 && part != kPartSpSetSelection)
            return kStatusPropertyRefused;
    }
    // Without cells the selection's own tokens answer.
    if (ranges.Count() == 0)
        return tag == kPropSpTenantType ? kStatusSpNothingSelected : kStatusPropertyRefused;
    TRangeList cells;
    GetRanges(&cells);
    if (tag == kPropSpTenantType) {
        // Every selected cell gets a new component of the type (or loses its own).
        EndEditSession();
        // The cache is dropped and the change announced whatever the status, unlike the path
        // below, where a refusal returns first.
        const int32_t status = sheet->SetTenantType(&cells, value);
        InvalidatePropertyCache();
        SelectedChanged(tag, true);
        return status;
    }
    const int32_t status = sheet->SetRangesProperty(cells, tag, value, extra);
    // The refused status is tested by name beside the negative ones, so the check does not depend
    // on its sign. In both cases the cached answers stay and no one is notified.
    if (status == kStatusPropertyRefused || status < 0) return status;
    // What the selection answers and whoever shows it (the formatting palette, the menus)
    // follow the cells' new look.
    InvalidatePropertyCache();
    SelectedChanged(tag, true);
    return status;
}
