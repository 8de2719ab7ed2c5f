/*
 * Keeps the merged cells of a sheet as numbered range entries and answers how moves, removals and
 * selections meet them. Nearly every operation goes through VisitUnions, which walks the live
 * entries and hands each visitor a copy, so a change counts only once it is put back with
 * ReplaceAt. A union that ends often keeps its number with an empty range, which the walk then
 * skips. CheckShift, CutsProtectedUnion and the Warn methods only judge or count, while Shift,
 * DestroyIn and MoveUnions change entries and do not test protection themselves, so the judging
 * calls belong before them.
 */
#include "extensions/Spreadsheet/model/union_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/undo_sp.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "runtime/application/application.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <type_traits>

TClass CUnionList::sClass(kCUnionListClassTag, kCSpReferenceListClassTag, 0,
                          &CUnionList::RegisterClass);

namespace {

CObject* MakeStoredUnionList(const RItem& item, TClassInstanceSize size) {
    return new CUnionList(item, size);
}

// The first cell of a union stands for the whole of it: its lock decides protection, and its
// position decides which range the union belongs to. Ends are exclusive throughout, so a union
// with colStart 2 and colEnd 4 covers columns 2 and 3.
T3DCoords AnchorOf(const T3DRange& r) {
    return T3DCoords(r.colStart, r.rowStart, r.planeStart);
}

// Works on a copy, so the caller's range stays as given. A range that cannot be made proper comes
// back empty, which is why callers test IsNotEmpty before using the result.
T3DRange ProperOf(const T3DRange& r) {
    T3DRange p = r;
    if (!p.MakeProperRange()) return T3DRange();
    return p;
}

// The cast on the first factor makes the whole product 64 bits wide. 16000 columns by 16000 rows
// by 10 planes is 2,560,000,000 cells, more than an int32_t holds.
int64_t CellsOf(const T3DRange& r) {
    return static_cast<int64_t>(r.Width(kSpColumns)) * r.Width(kSpRows) * r.Width(kSpPlanes);
}

// A union as a walk meets it: its number, its entry as stored (which a visit may change and put
// back), and the cells it covers (empty when its range is no proper one).
struct TUnionMet {
    // Numbers start at 1, so 0 is free to mean no union.
    int32_t index = 0;
    TRefRange entry;
    T3DRange cells;
};

// Visits the unions of the list in number order, past freed entries and those no longer in the
// sheet. A visit answers nothing, or false to end the walk there: then the answer is false.
template <typename Visit>
bool VisitUnions(CUnionList* list, Visit&& visit) {
    // The entry is read afresh for each number, so a visit may replace or free the union it was
    // given. The void branch is chosen at compile time and lets a visitor that never stops leave
    // out its return value.
    TSpUnionListIterator walk(list);
    int32_t i = 0;
    while (walk.PlusPlus(&i)) {
        TUnionMet u;
        u.index = i;
        list->GetAt(i, &u.entry);
        u.cells = ProperOf(u.entry.range);
        if constexpr (std::is_void_v<std::invoke_result_t<Visit&, TUnionMet&>>) {
            visit(u);
        } else if (!visit(u)) {
            return false;
        }
    }
    return true;
}

} // namespace

TSpUnionListIterator::TSpUnionListIterator(CUnionList* list, bool backwards)
    : TListIterator(list, backwards), unions(list) {}

TSpUnionListIterator::~TSpUnionListIterator() = default;

// Skips numbers whose entry cannot be read or whose range has no valid coordinates, so dropped
// unions stay invisible to walks without being renumbered. At the end the index is set to 0; a
// null index is allowed.
bool TSpUnionListIterator::PlusPlus(int32_t* index) {
    int32_t i = 0;
    while (TListIterator::PlusPlus(&i)) {
        TRefRange u;
        if (!unions->GetAt(i, &u) || !u.range.ValidCoordinates()) continue;
        if (index) *index = i;
        return true;
    }
    if (index) *index = 0;
    return false;
}

void CUnionList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CUnionList), &MakeStoredUnionList);
}

CUnionList::CUnionList(const CObject* owner, CSpContents* contents)
    : CSpReferenceList(owner, contents) {}

CUnionList::CUnionList(const RItem& item, TClassInstanceSize size) : CSpReferenceList(item, size) {}

// Protection needs both a locked sheet and a locked anchor; the locks of the other covered cells
// do not count. Without a sheet, or with an empty range, nothing is protected.
bool CUnionList::UnionProtected(const T3DRange& range, const CSpContents* sheet) {
    if (!sheet || !sheet->MasterLocked()) return false;
    const T3DRange cells = ProperOf(range);
    return cells.IsNotEmpty() && sheet->CellLocked(AnchorOf(cells));
}

// Answers how many unions the move would break, or kStatusSpProtectedCell as soon as one of them
// is protected; nothing is changed. With rows 5 to 8 removed, a union on rows 6 to 7 goes along
// uncounted, while one on rows 7 to 10 counts as cut.
int32_t CUnionList::CheckShift(const T3DRange& moved, const T3DCoords& offset, bool,
                               CSpContents* sheet, const T3DRange* removed) {
    int32_t cut = 0;
    const bool walkedAll = VisitUnions(this, [&](const TUnionMet& u) {
        const T3DRange& range = u.entry.range;
        // Removed cells take a merged cell that lies wholly among them along, whole; one that
        // they only cut into is dissolved with them.
        if (removed && range.IsNotEmpty() && removed->EqualContains(range)) return true;
        const bool cutByRemoval = removed && range.IsNotEmpty() && removed->Intersects(range);
        // CheckRangeForMove writes the shifted range into its argument, so it gets a copy.
        T3DRange r = range;
        if (!cutByRemoval && CheckRangeForMove(&r, moved, offset) != kRefMoveBroken) return true;
        if (UnionProtected(range, sheet)) return false;
        ++cut;
        return true;
    });
    return walkedAll ? cut : kStatusSpProtectedCell;
}

// A union is spared only when one single destination holds it whole; two destinations that cover
// it between them still count as cutting it. The walk stops at the first protected union that is
// cut, hence the negated result.
bool CUnionList::CutsProtectedUnion(const TRangeList& destinations, CSpContents* sheet) {
    if (!sheet || !sheet->MasterLocked()) return false;
    return !VisitUnions(this, [&](const TUnionMet& u) {
        bool meets = false, inside = false;
        for (int32_t d = 0; d < destinations.Count() && !inside; ++d) {
            const T3DRange to = ProperOf(destinations.At(d));
            if (!to.IsNotEmpty() || !to.Intersects(u.entry.range)) continue;
            meets = true;
            inside = to.EqualContains(u.entry.range);
        }
        return !(meets && !inside && UnionProtected(u.entry.range, sheet));
    });
}

// CheckRangeForMove sorts the unions into three cases: unaffected ones are left alone, changed
// ones take the new range it wrote into r, and broken ones get an empty range. The cluster is
// marked dirty once, after the walk.
void CUnionList::Shift(const T3DRange& moved, const T3DCoords& offset, bool) {
    bool changed = false;
    VisitUnions(this, [&](TUnionMet& u) {
        T3DRange r = u.entry.range;
        const int result = CheckRangeForMove(&r, moved, offset);
        if (result == kRefMoveUnaffected) return;
        // A union the move cuts apart is no longer one merged cell: the lines inside it show.
        if (result == kRefMoveBroken) {
            if (CSpContents* sheet = Contents()) sheet->ReleaseUnionLines(u.entry.range);
            r = T3DRange();
        }
        u.entry.range = r;
        ReplaceAt(u.index, u.entry);
        changed = true;
    });
    if (changed) SetClusterDirty();
}

void CUnionList::DestroyIn(const T3DRange& rangeIn) {
    T3DRange range = rangeIn;
    if (!range.MakeProperRange()) return;
    VisitUnions(this, [&](TUnionMet& u) {
        if (!u.entry.range.Intersects(range)) return;
        // The lines are released while the entry still holds its range, since that range tells the
        // sheet where they are.
        if (CSpContents* sheet = Contents()) sheet->ReleaseUnionLines(u.entry.range);
        u.entry.range = T3DRange();
        ReplaceAt(u.index, u.entry);
        SetClusterDirty();
    });
}

// Gives one element per number, an empty range standing in for an unreadable entry, so that
// element i - 1 always belongs to union i. PutEntries relies on that position.
std::vector<TRefRange> CUnionList::Entries() {
    std::vector<TRefRange> out;
    const int32_t n = Count();
    for (int32_t i = 1; i <= n; ++i) {
        TRefRange u;
        if (!GetAt(i, &u)) {
            u = TRefRange();
            u.range = T3DRange();
        }
        out.push_back(u);
    }
    return out;
}

void CUnionList::PutEntries(const std::vector<TRefRange>& entries) {
    const int32_t n = Count();
    for (int32_t i = 1; i <= n; ++i) {
        TRefRange u;
        if (static_cast<size_t>(i) <= entries.size()) {
            u = entries[static_cast<size_t>(i - 1)];
        } else {
            // A number beyond the end of the kept entries belongs to a union added since they were
            // taken; an empty range takes it out of the walks.
            u.range = T3DRange();
        }
        ReplaceAt(i, u);
    }
    SetClusterDirty();
}

// Repeats the walk until a full pass adds nothing, because a grown range may meet a union with a
// lower number that was already passed. Given columns 1 to 3, with union 1 on columns 5 to 6 and
// union 2 on columns 3 to 5, the first pass misses union 1 and grows to 5; the second takes it in
// and reaches 6.
T3DRange CUnionList::WidenedOver(const T3DRange& given) {
    T3DRange r = given;
    for (bool grown = true; grown;) {
        grown = false;
        VisitUnions(this, [&](const TUnionMet& u) {
            T3DRange m = u.entry.range;
            if (!m.MakeProperRange() || !m.Intersects(r)) return;
            const T3DRange joined = r | m;
            if (joined == r) return;
            r = joined;
            grown = true;
        });
    }
    return r;
}

CObject* CUnionList::Clone(TClonePB* pb) {
    CObject* result = CSpReferenceList::Clone(pb);
    if (pb->phase != kClonePassMake || !IsA(result, kCUnionListClassTag)) return result;
    auto* copy = static_cast<CUnionList*>(result);
    // After the copy is made, entries that only hold an invalid range are given back as free
    // references. Counting down means the numbers still to be visited lie below the one just
    // freed.
    for (int32_t i = copy->Count(); i >= 1; --i) {
        TRefRange u;
        if (copy->GetAt(i, &u) && !u.range.ValidCoordinates()) copy->UseFreeReference(i, false);
    }
    return result;
}

void CUnionList::CollectUnionsInto(TRangeList* list, int mode) {
    if (!list) return;
    VisitUnions(this, [&](const TUnionMet& u) { list->AddWithMode(u.entry.range, mode); });
    list->Unmark();
}

// Widens the range downwards or to the right when the unions that start in it and reach over an
// edge fill that edge completely. The smallest overhang is taken; with uniform set, differing
// overhangs rule that edge out. Unions inside the range, starting outside it or spanning other
// planes are ignored.
void CUnionList::IntersectUnions(T3DRange* range, const int* mode, bool uniform) {
    if (!range || UsedCount() == 0) return;
    T3DRange& r = *range;
    if (!r.MakeProperRange()) return;
    // Only the plain mode widens at all.
    bool down = !mode || *mode == 1;
    bool right = down;
    if (!down) return;
    // Each sum starts at the range's start and adds the widths of the unions over that edge, so it
    // equals the end exactly when they fill the edge. For colStart 1 and colEnd 4, unions 2 and 1
    // columns wide give 1 + 2 + 1 = 4; if they hang over by 1 and 2 rows, rowEnd grows by 1.
    int32_t columnSum = r.colStart, rowSum = r.rowStart;
    int32_t downOver = INT32_MAX, rightOver = INT32_MAX;
    // The walk ends once neither edge can widen any more.
    VisitUnions(this, [&](const TUnionMet& met) {
        const T3DRange& u = met.cells;
        if (!u.IsNotEmpty() || !r.Contains(AnchorOf(u)) || r.EqualContains(u)) return true;
        if (u.planeStart != r.planeStart || u.planeEnd != r.planeEnd) return true;
        if (down && u.colStart >= r.colStart && u.rowEnd > r.rowEnd &&
            (right || u.colEnd <= r.colEnd)) {
            columnSum += u.colEnd - u.colStart;
            const int32_t over = u.rowEnd - r.rowEnd;
            if (uniform && downOver != INT32_MAX && over != downOver) down = false;
            downOver = std::min(downOver, over);
        }
        if (right && u.rowStart >= r.rowStart && u.colEnd > r.colEnd &&
            (down || u.rowEnd <= r.rowEnd)) {
            rowSum += u.rowEnd - u.rowStart;
            const int32_t over = u.colEnd - r.colEnd;
            if (uniform && rightOver != INT32_MAX && over != rightOver) right = false;
            rightOver = std::min(rightOver, over);
        }
        return down || right;
    });
    // An overhang still at INT32_MAX means that no union reached over that edge.
    down = down && downOver != INT32_MAX;
    right = right && rightOver != INT32_MAX;
    if (down && right && columnSum == r.colEnd + rightOver && rowSum == r.rowEnd + downOver) {
        // A union in the corner counts for both edges.
        r.rowEnd = static_cast<int16_t>(r.rowEnd + downOver);
        r.colEnd = static_cast<int16_t>(r.colEnd + rightOver);
        return;
    }
    if (down && columnSum == r.colEnd) r.rowEnd = static_cast<int16_t>(r.rowEnd + downOver);
    if (right && rowSum == r.rowEnd) r.colEnd = static_cast<int16_t>(r.colEnd + rightOver);
}

// Tests whether the unions, clipped to the range, stack up as full-width bands or as full-height
// ones. Over 4 rows, two full-width unions of 2 rows each give 2 + 2 = 4, so byRows is true. A
// single union covering the range makes both true, and no union at all leaves both false. The sums
// rely on unions not overlapping.
void CUnionList::TilesRange(const T3DRange& rangeIn, bool* byRows, bool* byColumns) {
    if (byRows) *byRows = false;
    if (byColumns) *byColumns = false;
    const T3DRange range = ProperOf(rangeIn);
    if (!range.IsNotEmpty()) return;
    bool rowsWide = true, columnsHigh = true;
    int32_t rows = 0, columns = 0, pieces = 0;
    VisitUnions(this, [&](const TUnionMet& u) {
        const T3DRange piece = u.cells & range;
        if (!piece.IsNotEmpty()) return;
        ++pieces;
        rowsWide = rowsWide && piece.Width(kSpColumns) == range.Width(kSpColumns);
        columnsHigh = columnsHigh && piece.Width(kSpRows) == range.Width(kSpRows);
        rows += piece.Width(kSpRows);
        columns += piece.Width(kSpColumns);
    });
    if (pieces == 0) return;
    if (byRows) *byRows = rowsWide && rows == range.Width(kSpRows);
    if (byColumns) *byColumns = columnsHigh && columns == range.Width(kSpColumns);
}

// The two results measure different things: the return value counts covered cells within the
// range, while count takes a union only if its anchor lies there, unless all is set. A union with
// 2 cells in the range and its anchor outside adds 2 cells but no union.
int64_t CUnionList::CountUnionCells(const T3DRange& rangeIn, int32_t* count, bool all) {
    if (count) *count = 0;
    const T3DRange range = ProperOf(rangeIn);
    if (!range.IsNotEmpty()) return 0;
    int64_t cells = 0;
    int32_t unionsMet = 0;
    VisitUnions(this, [&](const TUnionMet& met) {
        const T3DRange& u = met.cells;
        const T3DRange piece = u & range;
        if (!u.IsNotEmpty() || !piece.IsNotEmpty()) return;
        cells += CellsOf(piece);
        if (all || range.Contains(AnchorOf(u))) ++unionsMet;
    });
    if (count) *count = unionsMet;
    return cells;
}

void CUnionList::MovedArea(const TRangeList& moved, bool exact, TRangeList* area) {
    for (int32_t k = 0; k < moved.Count(); ++k) {
        const T3DRange p = ProperOf(moved.At(k));
        if (p.IsNotEmpty()) area->Add(p);
    }
    if (exact) return;
    // A union that starts in the area is taken in whole; the cells of one that starts
    // outside it are left out of it.
    VisitUnions(this, [&](const TUnionMet& u) {
        if (u.cells.IsNotEmpty()) area->AddWithMode(u.cells, kRangeReplaceIfIntersecting);
    });
    area->Unmark();
}

// In the exact case the area as a whole must cover the union; otherwise one single range of it
// must contain the union, an index of 0 meaning that none does.
bool CUnionList::CoveredBy(const TRangeList& area, const T3DRange& u, bool exact) const {
    return exact ? area.CoversRange(u) : area.IndexEqualContaining(u) != 0;
}

void CUnionList::MoveUnions(const TRangeList& moved, const T3DCoords& offset, bool exact,
                            bool keep) {
    CSpContents* sheet = Contents();
    if (UsedCount() == 0 || moved.Count() == 0) return;
    TRangeList area;
    MovedArea(moved, exact, &area);
    // The undo record must take the unions before the walk changes the first of them.
    if (CUndoSp* undo = sheet ? sheet->Undoer() : nullptr) undo->SaveUnions();
    std::optional<TSpReflowLock> lock;
    if (sheet) lock.emplace(sheet);
    bool changed = false;
    VisitUnions(this, [&](TUnionMet& met) {
        const T3DRange& u = met.cells;
        if (!u.IsNotEmpty()) return;
        if (CoveredBy(area, u, exact)) {
            // A moved union keeps its number, and since the walk meets each number once, it is not
            // shifted twice.
            met.entry.range = met.entry.range + offset;
            ReplaceAt(met.index, met.entry);
            changed = true;
            return;
        }
        if (keep) return;
        // A union that a moved range cuts, or that the moved cells land on, is no merged cell
        // any longer.
        bool concerned = false;
        for (int32_t k = moved.Count() - 1; k >= 0 && !concerned; --k) {
            const T3DRange p = ProperOf(moved.At(k));
            if (!p.IsNotEmpty()) continue;
            T3DRange probe = u;
            concerned = (p + offset).Contains(AnchorOf(u)) ||
                        CheckRangeForMove(&probe, p, offset) != kRefMoveUnaffected;
        }
        if (!concerned) return;
        if (sheet) {
            // With a sheet, the sheet dissolves the union; a list without one can only free its
            // own entry.
            sheet->DestroyOneUnion(met.index);
        } else {
            UseFreeReference(met.index, false);
        }
        changed = true;
    });
    if (changed) SetClusterDirty();
}

void CUnionList::MoveUnionsInRange(const T3DRange& moved, const T3DCoords& offset, bool exact,
                                   bool keep) {
    TRangeList one(moved);
    MoveUnions(one, offset, exact, keep);
}

// Counts the unions that MoveUnions would break, without changing them. One that the moved cells
// cover whole at their destination is not counted as broken for that reason. With exact unset,
// unions that start in the moved ranges travel along and are left out.
int32_t CUnionList::WarnBrokenUnions(const TRangeList& moved, const T3DCoords& offset, bool exact) {
    if (UsedCount() == 0 || moved.Count() == 0) return 0;
    CSpContents* sheet = Contents();
    TRangeList area;
    MovedArea(moved, exact, &area);
    int32_t broken = 0, guarded = 0;
    VisitUnions(this, [&](const TUnionMet& met) {
        const T3DRange& u = met.cells;
        if (!u.IsNotEmpty() || CoveredBy(area, u, exact)) return;
        bool breaks = false;
        for (int32_t k = 0; k < moved.Count() && !breaks; ++k) {
            const T3DRange p = ProperOf(moved.At(k));
            if (!p.IsNotEmpty()) continue;
            const T3DRange to = p + offset;
            const bool holdsWhole = to.EqualContains(u);
            T3DRange probe = u;
            const int answer = CheckRangeForMove(&probe, p, offset);
            breaks = (to.Contains(AnchorOf(u)) && !holdsWhole) || answer == kRefMoveChanged ||
                     (answer == kRefMoveBroken && !holdsWhole);
        }
        if (!breaks) return;
        ++broken;
        if (UnionProtected(u, sheet)) ++guarded;
    });
    // The refusal waits until the walk is over and comes before the caution, so the user is not
    // asked about a move that a protected union forbids anyway.
    if (guarded > 0) ThrowError(kStatusSpProtectedCell);
    if (broken > 0) CautionCount(sheet, kSpCautionUnionsCut, broken);
    return broken;
}

int32_t CUnionList::WarnBrokenUnions(const T3DRange& moved, const T3DCoords& offset, bool exact) {
    TRangeList one(moved);
    return WarnBrokenUnions(one, offset, exact);
}

// Walks the unions once per range, so a union that meets two of the ranges counts twice. With
// notInside, a union wholly within the range at hand is passed over for that range.
int32_t CUnionList::WarnUnionsInRanges(const TRangeList& ranges, bool anchorsOnly, bool notInside) {
    int32_t met = 0;
    for (int32_t k = 0; k < ranges.Count(); ++k) {
        const T3DRange r = ProperOf(ranges.At(k));
        if (!r.IsNotEmpty()) continue;
        VisitUnions(this, [&](const TUnionMet& unionMet) {
            const T3DRange& u = unionMet.cells;
            if (!u.IsNotEmpty()) return;
            const bool meets = anchorsOnly ? r.Contains(AnchorOf(u)) : r.Intersects(u);
            if (meets && !(notInside && r.EqualContains(u))) ++met;
        });
    }
    if (met > 0) CautionCount(Contents(), kSpCautionUnionsCut, met);
    return met;
}

// Searches row by row from the position, or from the range's first cell when the position lies
// outside. It succeeds on a cell no union covers or, with stopAtAnchor, on the anchor of a union,
// whose number goes into unionIndex. On failure the position is reset.
bool CUnionList::NextFreeCell(const T3DRange& rangeIn, T3DCoords* position, bool stopAtAnchor,
                              int32_t* unionIndex) {
    if (unionIndex) *unionIndex = 0;
    if (!position) return false;
    const T3DRange range = ProperOf(rangeIn);
    const auto fail = [&] {
        *position = T3DCoords();
        return false;
    };
    if (!range.IsNotEmpty()) return fail();
    T3DCoords at = range.Contains(*position) ? *position : AnchorOf(range);
    // Unions are walked by number and not by place, so after a jump the new cell may lie in a
    // union already passed; the walk therefore starts again. The bound on restarts ends a search
    // that would jump too often, as a failure.
    for (int32_t restarts = 0; restarts <= kUnionMaxRestarts; ++restarts) {
        // The walk ends at the anchor stopped at, or at the union covering the cell, which the
        // position jumps past (the search starts over from there).
        int32_t anchor = 0;
        bool jumped = false;
        VisitUnions(this, [&](const TUnionMet& met) {
            const T3DRange& u = met.cells;
            if (!u.IsNotEmpty() || !u.Contains(at)) return true;
            if (stopAtAnchor && at == AnchorOf(u)) {
                anchor = met.index;
                return false;
            }
            // On to the cell after the union; past the range's last column, to the next row
            // (or the row after the union, when it covers the first column too).
            at.col = u.colEnd;
            // For a range of columns 1 to 4, a union on columns 3 to 4 met in row 2 sends the
            // search to column 1 of row 3. Had it covered column 1 as well, the search would go on
            // at the union's rowEnd.
            if (at.col >= range.colEnd) {
                const T3DCoords first(range.colStart, at.row, at.plane);
                at.row = u.Contains(first) ? u.rowEnd : static_cast<int16_t>(at.row + 1);
                at.col = range.colStart;
            }
            jumped = true;
            return false;
        });
        if (anchor != 0) {
            *position = at;
            if (unionIndex) *unionIndex = anchor;
            return true;
        }
        if (!jumped) {
            *position = at;
            return true;
        }
        // Only a jump moves the row on, so this is where running out of rows is noticed.
        if (at.row >= range.rowEnd) return fail();
    }
    return fail();
}

void CUnionList::CautionCount(CSpContents* sheet, int32_t item, int64_t count) {
    if (!gApplication) return;
    TRecord record;
    // The count is capped before it is narrowed, so 3,000,000,000 is shown as 2,147,483,647
    // instead of wrapping to a negative number.
    TValue number(kTypeInt32, static_cast<uintptr_t>(
                                  static_cast<uint32_t>(std::min<int64_t>(count, INT32_MAX))));
    record.SetElement(kElemDirectObject, &number, true);
    gApplication->CautionUser(kSpCautionList, item, SpModuleDomain(), &record, sheet, nullptr);
}
