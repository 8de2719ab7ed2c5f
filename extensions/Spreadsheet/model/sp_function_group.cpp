#include "extensions/Spreadsheet/model/sp_function_group.h"

#include "calc/functions/builtin_call.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/module_functions.h"
#include "calc/interpreter/interpreter.h"
#include "calc/recalc/recalc_thread.h"
#include "calc/functions/runtime_function.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/calc_sp_interface.h"
#include "extensions/Spreadsheet/model/ref_admin.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/sheet_range_value.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "print/loops/mail_merge_loop.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"

#include <algorithm>
#include <climits>
#include <limits>

TClass CSpFunctionGroup::sClass(kCSpFunctionGroupClassTag, kCFunctionGroupClassTag, 0,
                                &CSpFunctionGroup::RegisterClass);

namespace {

// A reference argument: its sheet and proper range.
struct TSheetArgument {
    CSpContents* sheet = nullptr;
    T3DRange range;
};

// The argument's sheet and range; a reference that names no sheet's cells, or an empty
// range, is an invalid reference.
TSheetArgument SheetArgument(const TVStackElement* argument) {
    TSheetArgument a;
    TRefRange ref;
    GetRangeFromToken(&argument->value, &a.sheet, &ref, true);
    if (!a.sheet || ref.range.IsNull()) ThrowError(kStatusCalcNotAvailable);
    a.range = ref.range;
    a.range.ValidateColRow();
    return a;
}

int32_t Extent(const T3DRange& r, int dimension) {
    return r.End(dimension) - r.Start(dimension);
}

// The cell at position n (from 1) of the range: along the rows when the range has fewer rows
// than columns, else down the columns; then plane by plane. False past the range's end.
bool CellAtPosition(const T3DRange& r, int32_t n, T3DCoords* cell) {
    const int32_t columns = Extent(r, kSpColumns), rows = Extent(r, kSpRows);
    const int32_t planes = Extent(r, kSpPlanes);
    if (n < 1 || columns <= 0 || rows <= 0 || planes <= 0) return false;
    const int64_t k = n - 1;
    if (k >= int64_t(columns) * rows * planes) return false;
    int32_t column, row, plane;
    if (rows < columns) {
        column = int32_t(k % columns);
        row = int32_t(k / columns % rows);
        plane = int32_t(k / columns / rows);
    } else {
        row = int32_t(k % rows);
        column = int32_t(k / rows % columns);
        plane = int32_t(k / rows / columns);
    }
    *cell = T3DCoords(int16_t(r.colStart + column), int16_t(r.rowStart + row),
                      int16_t(r.planeStart + plane));
    return true;
}

// The cell of the range that the indexes (argument `first` on) name: one index is a position,
// more are row, column and plane (from 1, missing ones 1), each inside the range.
T3DCoords IndexedCell(const TBuiltinCall& c, const T3DRange& r, int first) {
    const int given = c.count - first;
    T3DCoords cell(r.colStart, r.rowStart, r.planeStart);
    if (given <= 0) return cell;
    if (given == 1) {
        if (!CellAtPosition(r, c.Integer(first), &cell)) ThrowError(kStatusCalcSizeMismatch);
        return cell;
    }
    const int32_t row = c.Integer(first);
    const int32_t column = c.Has(first + 1) ? c.Integer(first + 1) : 1;
    const int32_t plane = given >= 3 && c.Has(first + 2) ? c.Integer(first + 2) : 1;
    if (row < 1 || row > Extent(r, kSpRows) || column < 1 || column > Extent(r, kSpColumns) ||
        plane < 1 || plane > Extent(r, kSpPlanes))
        ThrowError(kStatusCalcSizeMismatch);
    return T3DCoords(int16_t(r.colStart + column - 1), int16_t(r.rowStart + row - 1),
                     int16_t(r.planeStart + plane - 1));
}

bool IsNumeric(const TValue& v) {
    const uint32_t type = v.Type();
    return type == kTypeFixed || type == kTypeDouble || type == kTypeDateTime ||
           type == kTypeDuration;
}

// The row, column or plane of the argument's start corner, or of the formula's own cell.
void Coordinate(const TBuiltinCall& c, int dimension) {
    T3DRange range;
    if (c.count >= 1 && c.Has(0)) {
        range = SheetArgument(&c.args[0]).range;
    } else if (c.object && c.object->IsA(kCSpContentsClassTag)) {
        TRefRange own;
        static_cast<CSpContents*>(c.object)->ResolveAddressData(c.part, &own);
        range = own.range;
    }
    const int32_t coordinate = range.Start(dimension);
    if (range.IsNull() || coordinate == 0) ThrowError(kStatusCalcNotAvailable);
    c.result->value.Set(kTypeFixed, static_cast<uint32_t>(coordinate) << 16);
}

// The table lookup: the search range walked for the value, the found position's cell of the
// result range.
void Lookup(const TBuiltinCall& c) {
    CFunctionGroup::ForceValue(&c.args[0], c.object, c.part);
    const TValue& wanted = c.args[0].value;
    TSheetArgument search = SheetArgument(&c.args[1]);
    T3DRange results = search.range;
    const bool wide = Extent(search.range, kSpColumns) > Extent(search.range, kSpRows);
    if (c.count >= 3 && c.Has(2)) {
        results = SheetArgument(&c.args[2]).range;
    } else if (wide) {
        // The first row is searched, the last delivers.
        search.range.rowEnd = int16_t(search.range.rowStart + 1);
        results.rowStart = int16_t(results.rowEnd - 1);
    } else {
        search.range.colEnd = int16_t(search.range.colStart + 1);
        results.colStart = int16_t(results.colEnd - 1);
    }
    const bool exact = c.count >= 4 && c.Has(3) && c.Boolean(3);
    const bool numeric = IsNumeric(wanted);
    const int op = numeric && !exact ? 24 : 19;
    // Past the used area every cell is empty: one more line stands for all of them.
    const bool emptyWanted = wanted.IsEmpty() || (wanted.Kind() == kKindText && wanted.size == 0);
    if (!emptyWanted) {
        const T3DCoords used = search.sheet->MaxUsedSpreadsheet(kMaxUseContentArea, false);
        search.range.colEnd = std::min<int16_t>(search.range.colEnd, int16_t(used.col + 2));
        search.range.rowEnd = std::min<int16_t>(search.range.rowEnd, int16_t(used.row + 2));
        search.range.planeEnd = std::min<int16_t>(search.range.planeEnd, int16_t(used.plane + 2));
    }
    const T3DRange& r = search.range;
    const bool tall = !(Extent(r, kSpColumns) > Extent(r, kSpRows));
    int32_t found = 0, below = 0, position = 0;
    bool ended = false;
    const int16_t outerEnd = tall ? r.colEnd : r.rowEnd;
    const int16_t innerEnd = tall ? r.rowEnd : r.colEnd;
    for (int16_t plane = r.planeStart; plane < r.planeEnd && !ended; ++plane) {
        for (int16_t outer = tall ? r.colStart : r.rowStart; outer < outerEnd && !ended; ++outer) {
            for (int16_t inner = tall ? r.rowStart : r.colStart; inner < innerEnd; ++inner) {
                ++position;
                const T3DCoords cell =
                    tall ? T3DCoords(outer, inner, plane) : T3DCoords(inner, outer, plane);
                TValue value;
                search.sheet->GetCell(cell, &value);
                // Only cells of the value's class (a number or not) compare.
                if (IsNumeric(value) != numeric) continue;
                const uint16_t order = TArithmetic::Compare(&value, &wanted, op, c.scan);
                if (order & 1) {
                    found = position;
                    ended = true;
                    break;
                }
                if (!numeric || exact) continue;
                // Approximately: the last cell below the value, up to the first above it.
                if (order & 2) {
                    below = position;
                } else if (order & 4) {
                    ended = true;
                    break;
                }
            }
        }
    }
    if (!found && numeric && !exact) found = below;
    T3DCoords cell;
    if (!found || !CellAtPosition(results, found, &cell)) ThrowError(kStatusCalcNotAvailable);
    search.sheet->GetCell(cell, &c.result->value);
}

// ---- iterations ----

// A running iteration, kept on the stack of the call that iterates and linked to the one it
// interrupts. The conditions evaluated per cell read it through the iteration values.
struct TSpIterationContext {
    TSpIterationContext* previous = nullptr;
    uint32_t function = 0;
    CSpContents* sheet = nullptr;
    T3DRange range; // the range as given: a cell of the current row may lie beyond its first column
    int32_t colOffset = 0, rowOffset = 0, planeOffset = 0;
    int32_t flag = 0; // 1 for a mail-merge record
    TVStackElement value;
    int64_t matches = 0;
    int64_t reads = 0; // reads of the match or the visited count
    int64_t visited = 0;
    // While the walk checks whether the empty cells after the used area can still change the
    // result, a position read (INDEX) that lands beyond the used area records its distance to
    // the visited count and to the match count: two reads, each with both distances.
    int32_t watch[4] = {kNoDistance, kNoDistance, kNoDistance, kNoDistance};
    T3DCoords used;             // the iterated sheet's used area, while its walk runs
    int32_t watchedReads = 0;   // position reads recorded this cell
    bool watchedInside = false; // a position read landed inside the used area
    bool watchOn = false;

    static constexpr int32_t kNoDistance = -16002;
    void ResetWatch() {
        for (int32_t& w : watch)
            w = kNoDistance;
        watchedReads = 0;
        watchedInside = false;
    }
};

// The innermost running iteration of the thread: a calculation that yields in the middle of an
// iteration leaves the iterations of other threads alone.
thread_local TSpIterationContext* tIterations = nullptr;

// Pushes a context for the walk and takes it off again on every way out.
class TSpIterationScope {
public:
    TSpIterationScope(uint32_t function, CSpContents* sheet, const T3DRange& range) {
        context.function = function;
        context.sheet = sheet;
        context.range = range;
        context.previous = tIterations;
        tIterations = &context;
    }
    ~TSpIterationScope() { tIterations = context.previous; }
    TSpIterationScope(const TSpIterationScope&) = delete;
    TSpIterationScope& operator=(const TSpIterationScope&) = delete;
    TSpIterationContext context;
};

bool IsCellIteration(uint32_t function) {
    return function == kFnSpIterate || function == kFnSpIterateRow ||
           function == kFnSpIterateColumn;
}

// Whether the iteration value `function` reads contexts of the iterating function `of`.
bool ReadsContextOf(uint32_t function, uint32_t of) {
    switch (function) {
    case kFnSpIterCell:
        return IsCellIteration(of) || of == kFnSpMatchRow || of == kFnSpMailMerge;
    case kFnSpIterRowCell:
        return of == kFnSpIterateColumn || of == kFnSpMatchRow || of == kFnSpMailMerge;
    case kFnSpIterColumnCell:
        return of == kFnSpIterateRow;
    default:
        return IsCellIteration(of);
    }
}

// The running iteration the value reads: `level` enclosing ones of the kinds it reads skipped.
TSpIterationContext* IterationFor(uint32_t function, int32_t level) {
    if (!tIterations) ThrowError(kStatusMissing);
    if (level < 0) ThrowError(kStatusCalcBadArgument);
    for (TSpIterationContext* c = tIterations; c; c = c->previous) {
        if (!ReadsContextOf(function, c->function)) continue;
        if (level-- == 0) {
            if (!c->sheet) ThrowError(kStatusSpUnusableRange);
            return c;
        }
    }
    ThrowError(kStatusCalcBadArgument);
    return nullptr;
}

int32_t Clamped(int64_t n) {
    return int32_t(std::clamp<int64_t>(n, 0, std::numeric_limits<int32_t>::max()));
}

// The iteration values: the running value, the counts, the current cell and the cells of its
// row or column.
void IterationValue(const TBuiltinCall& c) {
    const bool numbered = c.tag == kFnSpIterRowCell || c.tag == kFnSpIterColumnCell;
    const int levelAt = numbered ? 1 : 0;
    const int32_t level = c.Has(levelAt) ? c.Integer(levelAt) : 0;
    TSpIterationContext* it = IterationFor(c.tag, level);
    const T3DRange& r = it->range;
    T3DCoords cell(int16_t(r.colStart + it->colOffset), int16_t(r.rowStart + it->rowOffset),
                   int16_t(r.planeStart + it->planeOffset));
    switch (c.tag) {
    case kFnSpIterValue:
        if (it->value.HoldsInlineNumber())
            c.result->SetNumber(it->value.value.Type(), it->value.inlineNumber);
        else
            c.result->value.Set(&it->value.value, true);
        return;
    case kFnSpIterMatches:
    case kFnSpIterVisited:
        ++it->reads;
        c.result->value.Set(
            kTypeInt32, uint32_t(Clamped(c.tag == kFnSpIterMatches ? it->matches : it->visited)));
        return;
    case kFnSpIterRowCell:
        cell.col = int16_t(std::clamp<int64_t>(int64_t(cell.col) + c.Integer(0) - 1, 0, 32000));
        break;
    case kFnSpIterColumnCell:
        cell.row = int16_t(std::clamp<int64_t>(int64_t(cell.row) + c.Integer(0) - 1, 0, 32000));
        break;
    default:
        break;
    }
    // A cell outside the iterated range has no value.
    if (!r.Contains(cell)) return c.SetEmpty();
    it->sheet->GetCell(cell, &c.result->value);
}

// The range argument of an iteration: a proper range of a sheet.
TSheetArgument IterationRange(const TVStackElement* argument) {
    TSheetArgument a;
    TRefRange ref;
    GetRangeFromToken(&argument->value, &a.sheet, &ref, true);
    if (!a.sheet || ref.range.IsNull()) ThrowError(kStatusSpUnusableRange);
    a.range = ref.range;
    a.range.ValidateColRow();
    return a;
}

// Lets the other threads run now and then while a long iteration runs in the recalculation
// thread.
void YieldInRecalculation() {
    if (!gLoom) return;
    CThread* running = gLoom->ThisThread();
    if (running && running->IsA(kCRecalcThreadClassTag)) gLoom->YieldThread();
}
constexpr int64_t kCellsPerYield = 1600;
// Consecutive cells that must stay stable, with position reads that follow the counts, before
// the rest of the empty cells is taken as read.
constexpr int32_t kStableCellsWithReads = 10;

bool Beyond(const T3DCoords& cell, const T3DCoords& used) {
    return cell.col > used.col || cell.row > used.row || cell.plane > used.plane;
}

// The position (from 1, in INDEX's order) of the last cell of the range inside the used area;
// 0 when none is.
int64_t LastUsedPosition(const T3DRange& r, const T3DCoords& used) {
    const int32_t columns = Extent(r, kSpColumns), rows = Extent(r, kSpRows);
    const int32_t c = std::min<int32_t>(r.colEnd - 1, used.col) - r.colStart;
    const int32_t w = std::min<int32_t>(r.rowEnd - 1, used.row) - r.rowStart;
    const int32_t p = std::min<int32_t>(r.planeEnd - 1, used.plane) - r.planeStart;
    if (c < 0 || w < 0 || p < 0) return 0;
    if (rows < columns) return (int64_t(p) * rows + w) * columns + c + 1;
    return (int64_t(p) * columns + c) * rows + w + 1;
}

// An INDEX read by position inside a condition: while its iteration checks the empty cells it
// is recorded, beyond the used area with its distances to the counts.
void WatchPositionRead(CSpContents* sheet, const T3DRange& r, int32_t position) {
    TSpIterationContext* it = tIterations;
    if (!it || !it->watchOn) return;
    const T3DCoords used =
        sheet == it->sheet ? it->used : sheet->MaxUsedSpreadsheet(kMaxUseContentArea, false);
    if (position <= LastUsedPosition(r, used)) {
        it->watchedInside = true;
        return;
    }
    const int32_t slot = it->watchedReads++;
    if (slot >= 2) return;
    it->watch[2 * slot] =
        int32_t(std::clamp<int64_t>(position - it->visited, INT32_MIN, INT32_MAX));
    it->watch[2 * slot + 1] =
        int32_t(std::clamp<int64_t>(position - it->matches, INT32_MIN, INT32_MAX));
}

// The cells that ITERATE, ITERATEROW and ITERATECOLUMN walk: plane by plane, row by row, column
// by column. Past the used area every cell is empty: once one of them can no longer change the
// result, the others up to the next cell inside the used area are counted without evaluating.
class TSpRangeWalk {
public:
    TSpRangeWalk(const TBuiltinCall& c, int deferredCount, TSpIterationContext* it,
                 const T3DRange& walked)
        : c(c), deferred(deferredCount), it(it), r(walked), window(c.args) {}

    void Run() {
        if (deferred >= 2) it->value.MoveFrom(Evaluate(2));
        used = it->used = it->sheet->MaxUsedSpreadsheet(kMaxUseContentArea, false);
        T3DCoords cell(r.colStart, r.rowStart, r.planeStart);
        while (cell.plane < r.planeEnd) {
            const bool beyond = Beyond(cell, used);
            if (!beyond) stableRun = 0;
            bool stable = false;
            if (Visit(cell, beyond, &stable)) return;
            if (stable) {
                SkipEmpty(&cell);
                stableRun = 0;
            } else {
                Next(&cell);
            }
        }
    }

private:
    // Evaluates extra argument n; the previous one's element makes room for it.
    TVStackElement* Evaluate(int32_t n) {
        TVStackElement* e = CInterpreter::EvalExtraParam(c.call, &window, n, pushed);
        pushed = true;
        return e;
    }
    bool Condition(int32_t n) {
        return CFunctionGroup::ReadBoolean(Evaluate(n), c.object, c.part, c.scan);
    }

    // Evaluates the cell; true when the stop condition ends the walk. *stable: the cell lies
    // beyond the used area and the empty cells after it would give what it gave.
    bool Visit(const T3DCoords& cell, bool beyond, bool* stable) {
        it->colOffset = cell.col - it->range.colStart;
        it->rowOffset = cell.row - it->range.rowStart;
        it->planeOffset = cell.plane - it->range.planeStart;
        ++it->visited;
        if (++evaluated % kCellsPerYield == 0) {
            YieldInRecalculation();
            used = it->used = it->sheet->MaxUsedSpreadsheet(kMaxUseContentArea, false);
        }
        int32_t before[4];
        std::copy(std::begin(it->watch), std::end(it->watch), before);
        const int64_t reads = it->reads;
        it->ResetWatch();
        it->watchOn = beyond;
        const bool met = Condition(1);
        bool changed = false;
        if (met) {
            ++it->matches;
            // Counting, every cell that meets the condition changes the result.
            changed = deferred < 2;
            if (deferred >= 3) {
                TVStackElement* next = Evaluate(3);
                changed = !it->value.value.Equal(next->value);
                it->value.MoveFrom(next);
            }
        }
        if (deferred >= 4 && Condition(4)) return true;
        it->watchOn = false;
        if (!beyond || changed) {
            stableRun = 0;
            return false;
        }
        trueWhenStable = met;
        const int64_t readCounts = it->reads - reads;
        if (readCounts == 0) {
            // Nothing read depends on the cell's place: every empty cell gives the same.
            *stable = true;
            return false;
        }
        // The counts were read: only by position reads beyond the used area that follow them
        // at a fixed distance.
        int32_t following = 0;
        for (int slot = 0; slot < std::min(it->watchedReads, 2); ++slot) {
            const int32_t v = it->watch[2 * slot], m = it->watch[2 * slot + 1];
            if ((v >= 0 && v == before[2 * slot]) || (m >= 0 && m == before[2 * slot + 1]))
                ++following;
        }
        if (it->watchedInside || it->watchedReads > 2 || readCounts > following) {
            stableRun = 0;
            return false;
        }
        *stable = ++stableRun > kStableCellsWithReads;
        return false;
    }

    void Next(T3DCoords* cell) {
        if (++cell->col < r.colEnd) return;
        cell->col = r.colStart;
        if (++cell->row < r.rowEnd) return;
        cell->row = r.rowStart;
        ++cell->plane;
    }

    // Counts the cells after `cell` up to the next one inside the used area as visited (and as
    // met when the stable cell met the condition), and moves there.
    void SkipEmpty(T3DCoords* cell) {
        const int64_t columns = Extent(r, kSpColumns), rows = Extent(r, kSpRows);
        int64_t skipped = r.colEnd - 1 - cell->col;
        cell->col = r.colStart;
        if (++cell->row >= r.rowEnd) {
            cell->row = r.rowStart;
            ++cell->plane;
        }
        while (cell->plane < r.planeEnd) {
            if (cell->plane > used.plane || r.colStart > used.col) {
                skipped += (r.rowEnd - cell->row) * columns +
                           int64_t(r.planeEnd - cell->plane - 1) * rows * columns;
                cell->plane = r.planeEnd;
                break;
            }
            if (cell->row > used.row) {
                skipped += (r.rowEnd - cell->row) * columns;
                cell->row = r.rowStart;
                ++cell->plane;
                continue;
            }
            break;
        }
        it->visited += skipped;
        if (trueWhenStable) it->matches += skipped;
    }

    const TBuiltinCall& c;
    const int deferred;
    TSpIterationContext* it;
    const T3DRange r;
    TVStackElement* window;
    bool pushed = false;
    T3DCoords used;
    int64_t evaluated = 0;
    int32_t stableRun = 0;
    bool trueWhenStable = false;
};

// ITERATE(range; condition [; start [; next [; stop]]]) and its forms over the first row and
// the first column: the count of the cells that meet the condition, or, from a start value on,
// the running value, which each such cell replaces by its next value.
void Iterate(const TBuiltinCall& c, int deferredCount) {
    const TSheetArgument a = IterationRange(&c.args[0]);
    TSpIterationScope scope(c.tag, a.sheet, a.range);
    T3DRange walked = a.range;
    if (c.tag == kFnSpIterateColumn) walked.colEnd = int16_t(walked.colStart + 1);
    if (c.tag == kFnSpIterateRow) walked.rowEnd = int16_t(walked.rowStart + 1);
    if (deferredCount >= 1) TSpRangeWalk(c, deferredCount, &scope.context, walked).Run();
    if (deferredCount < 2)
        return c.result->value.Set(kTypeInt32, uint32_t(Clamped(scope.context.matches)));
    c.result->MoveFrom(&scope.context.value);
}

bool RowIsEmpty(CSpContents* sheet, const T3DRange& r, int16_t row, int16_t plane,
                const T3DCoords& used) {
    if (row > used.row || plane > used.plane) return true;
    const int16_t colEnd = std::min<int16_t>(r.colEnd, int16_t(used.col + 1));
    for (int16_t column = r.colStart; column < colEnd; ++column) {
        TValue value;
        sheet->GetCell(T3DCoords(column, row, plane), &value);
        if (!value.IsEmpty()) return false;
    }
    return true;
}

// MATCHROW(range; condition; n [; flag]): the position (from 1) of the range's n-th row, on its
// first plane, whose condition is true; the condition is written for the range's first row and
// is read for each row in turn. Runs of empty rows give what their first row gives.
void MatchRow(const TBuiltinCall& c, int deferredCount) {
    const TSheetArgument a = IterationRange(&c.args[0]);
    TSpIterationScope scope(c.tag, a.sheet, a.range);
    TSpIterationContext& it = scope.context;
    TVStackElement* window = c.args;
    bool pushed = false;
    auto evaluate = [&](int32_t n) {
        TVStackElement* e = CInterpreter::EvalExtraParam(c.call, &window, n, pushed);
        pushed = true;
        return e;
    };
    if (deferredCount < 2) ThrowError(kStatusCalcBadArgument);
    const int32_t n = CFunctionGroup::ReadIntNumber(evaluate(2), c.object, c.part, c.scan);
    if (n < 1) ThrowError(kStatusCalcBadArgument);
    if (deferredCount >= 3) CFunctionGroup::ReadBoolean(evaluate(3), c.object, c.part, c.scan);
    const T3DRange& r = a.range;
    const int16_t plane = r.planeStart;
    const T3DCoords used = a.sheet->MaxUsedSpreadsheet(kMaxUseContentArea, false);
    auto condition = [&](int16_t row) {
        it.rowOffset = row - r.rowStart;
        TSpCurrentRowScope current(a.sheet, r, row);
        return CFunctionGroup::ReadBoolean(evaluate(1), c.object, c.part, c.scan);
    };
    int emptyRowsMeet = -1; // not evaluated yet
    int64_t visited = 0, matches = 0;
    for (int16_t row = r.rowStart; row < r.rowEnd;) {
        if (!RowIsEmpty(a.sheet, r, row, plane, used)) {
            ++visited;
            if (condition(row)) ++matches;
            ++row;
        } else {
            int16_t end = int16_t(row + 1);
            while (end < r.rowEnd && RowIsEmpty(a.sheet, r, end, plane, used))
                end = end > used.row ? r.rowEnd : int16_t(end + 1);
            if (emptyRowsMeet < 0) emptyRowsMeet = condition(row) ? 1 : 0;
            visited += end - row;
            if (emptyRowsMeet) matches += end - row;
            row = end;
        }
        if (matches >= n)
            return CFunctionGroup::SetIntValue(&c.result->value, Clamped(visited + n - matches));
    }
    ThrowError(kStatusCalcNotAvailable);
}

// The print cycle the mail-merge functions work with: record 1 outside a mail-merge print.
int32_t PrintCycle() {
    return CMailMergeLoop::sPrintCycle < 1 ? 1 : CMailMergeLoop::sPrintCycle;
}

bool IsEmptyField(const TValue& value) {
    return value.IsEmpty() || (value.Kind() == kKindText && value.size == 0);
}

// Whether a cell of the range holds a value in a record after `record` (from 0; records are the
// rows, plane after plane). Only the used area is looked at.
bool ValueAfterRecord(CSpContents* sheet, const T3DRange& r, int64_t record) {
    const int32_t rows = Extent(r, kSpRows);
    const T3DCoords used = sheet->MaxUsedSpreadsheet(kMaxUseContentArea, false);
    const int16_t colEnd = std::min<int16_t>(r.colEnd, int16_t(used.col + 1));
    const int16_t rowEnd = std::min<int16_t>(r.rowEnd, int16_t(used.row + 1));
    const int16_t planeEnd = std::min<int16_t>(r.planeEnd, int16_t(used.plane + 1));
    for (int64_t next = record + 1;; ++next) {
        const int16_t row = int16_t(r.rowStart + next % rows);
        const int16_t plane = int16_t(r.planeStart + next / rows);
        if (plane >= planeEnd) return false;
        if (row >= rowEnd) {
            // The rest of this plane is empty: on to the next one.
            next = (next / rows + 1) * int64_t(rows) - 1;
            continue;
        }
        for (int16_t column = r.colStart; column < colEnd; ++column) {
            TValue value;
            sheet->GetCell(T3DCoords(column, row, plane), &value);
            if (!IsEmptyField(value)) return true;
        }
    }
}

// VLMAILMERGE(range [; column] [; condition]): the field of the current record, a row of the
// range. A filled record is printed and may be followed by another; an empty one is passed over
// while records with values follow it. A condition that is false passes the record over; it is
// read for the record's row.
void MailMergeField(const TBuiltinCall& c, int deferredCount) {
    const TSheetArgument a = SheetArgument(&c.args[0]);
    const T3DRange& r = a.range;
    const int32_t rows = Extent(r, kSpRows), columns = Extent(r, kSpColumns);
    const int32_t planes = Extent(r, kSpPlanes);
    const int64_t record = int64_t(PrintCycle()) - 1;
    if (rows <= 0 || columns <= 0 || planes <= 0 || record >= int64_t(rows) * planes) {
        c.SetEmpty();
        return;
    }
    const int16_t row = int16_t(r.rowStart + record % rows);
    const int16_t plane = int16_t(r.planeStart + record / rows);
    // The record is the current row of an iteration that its column and condition may read.
    TSpIterationScope scope(c.tag, a.sheet, r);
    scope.context.rowOffset = row - r.rowStart;
    scope.context.planeOffset = plane - r.planeStart;
    scope.context.flag = 1;
    TVStackElement* window = c.args;
    int32_t column = 1;
    int condition = 1;
    if (deferredCount >= 1 && columns >= 2) {
        TVStackElement* e = CInterpreter::EvalExtraParam(c.call, &window, 1, false);
        column = CFunctionGroup::ReadIntNumber(e, c.object, c.part, c.scan);
        if (column < 1 || column > columns) ThrowError(kStatusCalcSizeMismatch);
        condition = 2;
    }
    a.sheet->GetCell(T3DCoords(int16_t(r.colStart + column - 1), row, plane), &c.result->value);
    bool filled = !IsEmptyField(c.result->value);
    if (deferredCount >= condition) {
        bool accepted;
        {
            TSpCurrentRowScope scope(a.sheet, r, row);
            TVStackElement* e =
                CInterpreter::EvalExtraParam(c.call, &window, condition, condition > 1);
            accepted = CFunctionGroup::ReadBoolean(e, c.object, c.part, c.scan);
        }
        if (!accepted) {
            CMailMergeLoop::sDontPrintThis = true;
            filled = false;
        }
    }
    if (filled) {
        CMailMergeLoop::sPrintNext = true;
        CMailMergeLoop::sPrintThis = true;
    } else if (ValueAfterRecord(a.sheet, r, record)) {
        CMailMergeLoop::sPrintNext = true;
    }
}

} // namespace

bool GetRangeFromToken(const TValue* value, CSpContents** sheet, TRefRange* range, bool) {
    *sheet = nullptr;
    range->Clear();
    if (value && value->Type() == kTypeToken) {
        const auto* token = static_cast<const TToken*>(value);
        CObject* object = **token;
        const TValue* part = token->PartCode();
        if (object && object->IsA(kCSpContentsClassTag) && part && part->Type() == kTypeUInt32 &&
            part->payload != 0) {
            // Any of the sheet's data parts: a cell, a range of its list, or the administered
            // reference of a reference parameter.
            auto* contents = static_cast<CSpContents*>(object);
            uint16_t flags = 0;
            CCalcSpInterface* calc = contents->CalcInterface();
            if (calc &&
                calc->Reference(static_cast<uint32_t>(part->payload), range, &flags, nullptr) &&
                (flags & kSpRefKindMask) < kSpRefFlagInvalid)
                *sheet = contents;
        }
    } else if (value && value->Type() == kTypeSheetRangeValue && value->payload) {
        const auto* record = reinterpret_cast<const TSheetRangeValue*>(value->payload);
        *sheet = record->contents;
        range->InitFrom(record->range);
    }
    if (*sheet && range->range.MakeProperRange()) {
        const T3DRange& r = range->range;
        return int64_t(Extent(r, kSpColumns)) * Extent(r, kSpRows) * Extent(r, kSpPlanes) > 1;
    }
    range->Clear();
    return true;
}

void CSpFunctionGroup::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpFunctionGroup), nullptr);
    if (gConstructorList) RegisterMaker(kCSpFunctionGroupClassTag, &Make);
}

CSpFunctionGroup::CSpFunctionGroup() : CFunctionGroup(kCSpFunctionGroupClassTag, 1) {}

CObject* CSpFunctionGroup::Make() {
    return new CSpFunctionGroup;
}

void CSpFunctionGroup::Install() {
    CFunctionGroupList::InstallGroup(kCSpFunctionGroupClassTag, [] {
        return static_cast<CFunctionGroup*>(new CSpFunctionGroup);
    });
}

void CSpFunctionGroup::Uninstall() {
    CFunctionGroupList::UninstallGroup(kCSpFunctionGroupClassTag);
}

void CSpFunctionGroup::StdFunctionCall(uint32_t id, TVStackElement* result,
                                       TVStackElement* parameters, int count, CObject* object,
                                       uint32_t part) {
    const TBuiltinCall c{id, result, parameters, count, object, part, ScanSettings(object)};
    switch (id) {
    case kFnSpRow:
        return Coordinate(c, kSpRows);
    case kFnSpColumn:
        return Coordinate(c, kSpColumns);
    case kFnSpPlane:
        return Coordinate(c, kSpPlanes);
    case kFnSpLookup:
        return Lookup(c);
    case kFnSpIndex: {
        const TSheetArgument a = SheetArgument(&parameters[0]);
        const T3DCoords cell = IndexedCell(c, a.range, 1);
        if (count == 2) WatchPositionRead(a.sheet, a.range, c.Integer(1));
        a.sheet->GetCell(cell, &result->value);
        return;
    }
    case kFnSpSetCell: {
        const TSheetArgument a = SheetArgument(&parameters[1]);
        T3DCoords cell;
        try {
            cell = IndexedCell(c, a.range, 2);
        } catch (CException* e) {
            // A cell that the indexes do not name is left alone.
            e->Release();
            return;
        }
        ForceValue(&parameters[0], object, part);
        a.sheet->SetCellValue(cell, &parameters[0].value);
        result->MoveFrom(&parameters[0]);
        return;
    }
    case kFnSpIterValue:
    case kFnSpIterMatches:
    case kFnSpIterVisited:
    case kFnSpIterCell:
    case kFnSpIterRowCell:
    case kFnSpIterColumnCell:
        return IterationValue(c);
    case kFnSpPrintCycle:
        return c.SetNumber(PrintCycle());
    case kFnSpStopPrint: {
        const int32_t stop = c.Integer(0);
        if (stop) CMailMergeLoop::sPrintStop = true;
        return SetIntValue(&result->value, stop);
    }
    default:
        break;
    }
    CFunctionGroup::StdFunctionCall(id, result, parameters, count, object, part);
}

void CSpFunctionGroup::ExtFunctionCall(uint32_t id, TVStackElement* result,
                                       TVStackElement* parameters, int count, int deferredCount,
                                       TExtFunctionCallPB* call, CObject* object, uint32_t part) {
    TBuiltinCall c{id, result, parameters, count, object, part, ScanSettings(object)};
    c.call = call;
    switch (id) {
    case kFnSpMailMerge:
        return MailMergeField(c, deferredCount);
    case kFnSpIterate:
    case kFnSpIterateRow:
    case kFnSpIterateColumn:
        return Iterate(c, deferredCount);
    case kFnSpMatchRow:
        return MatchRow(c, deferredCount);
    default:
        break;
    }
    CFunctionGroup::ExtFunctionCall(id, result, parameters, count, deferredCount, call, object,
                                    part);
}

bool CSpFunctionGroup::CheckSpecial(uintptr_t value, int32_t parameterNumber,
                                    uint32_t functionNumber, TSpecialParameter**) {
    const auto outer = static_cast<uint32_t>(value);
    // Arguments are counted from 1, the range being the first.
    const int32_t argument = parameterNumber + 1;
    const bool cellOrRow = functionNumber == kFnSpIterCell || functionNumber == kFnSpIterRowCell;
    switch (outer) {
    case kFnSpIterate:
    case kFnSpIterateRow:
    case kFnSpIterateColumn:
        // The condition, the next value and the stop condition.
        if (argument != 2 && argument != 4 && argument != 5) return false;
        switch (functionNumber) {
        case kFnSpIterValue:
        case kFnSpIterMatches:
        case kFnSpIterVisited:
        case kFnSpIterCell:
            return true;
        case kFnSpIterRowCell:
            return outer == kFnSpIterateColumn;
        case kFnSpIterColumnCell:
            return outer == kFnSpIterateRow;
        default:
            return false;
        }
    case kFnSpMatchRow:
        return argument == 2 && cellOrRow;
    case kFnSpMailMerge:
        return (argument == 2 || argument == 3) && cellOrRow;
    default:
        return false;
    }
}
