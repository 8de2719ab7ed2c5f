// Moving cells within a sheet: the ranges go to a new place, overwriting what lies there or,
// when inserting, into room made for them first (dragging cells, rows or columns). Contents,
// unions, references, attributes and forms move as the options ask; the move, with the room
// made for it and the room it left, is one undo step.
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "core/kernel/exception.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"

#include <algorithm>
#include <vector>

namespace {

T3DCoords MoveStartOf(const T3DRange& r) {
    return T3DCoords(r.colStart, r.rowStart, r.planeStart);
}

T3DRange MoveProper(const T3DRange& r) {
    T3DRange p = r;
    if (!p.MakeProperRange()) return T3DRange();
    return p;
}

// The coordinate of a destination: the whole-dimension mark counts as the first line.
int16_t MoveDestinationLine(int16_t v) {
    return v == kSpWholeStart ? kSpFirstLine : v;
}

// Moves the axis of a range (whole marks kept in the other dimensions) to start at `start`.
T3DRange MoveWithAxis(const T3DRange& r, int axis, int32_t start, int32_t width) {
    T3DRange out = r;
    out.SetLeft(start, axis);
    out.SetRight(start + width, axis);
    return out;
}

bool MoveWithinSheet(const T3DRange& r) {
    for (int d = kSpColumns; d <= kSpPlanes; ++d)
        if (r.Start(d) < kSpFirstLine || r.End(d) > kSpEndLine) return false;
    return true;
}

} // namespace

void CSpContents::MoveCells(TRangeList* ranges, const T3DCoords& destinationIn, bool insert,
                            uint32_t direction, uint16_t options, uint32_t, bool, TMessage* message,
                            TRangeList* movedRanges) {
    if (!ranges || ranges->Count() == 0) ThrowError(kStatusSpBadRange);
    // 1. Protected cells of a master-locked document stay.
    if (MasterLocked() && cellStyles)
        for (int32_t i = 0; i < ranges->Count(); ++i)
            if (cellStyles->AnyWithFlags(ranges->At(i), kStyleContentsProtected))
                ThrowError(kStatusSpProtectedCell);
    const T3DCoords destination(MoveDestinationLine(destinationIn.col),
                                MoveDestinationLine(destinationIn.row),
                                MoveDestinationLine(destinationIn.plane));

    // One undo step for the whole move: an insertion records into the same record, so that one
    // undo takes the move back and then closes the room again.
    TSafeSpUndoGroup group(this, 0);
    if (!Undoer()) group.Begin(kSpActionMove, nullptr);
    if (CUndoSp* undo = Undoer()) {
        TRangeList before;
        for (int32_t i = 0; i < ranges->Count(); ++i)
            before.Add(ranges->At(i));
        undo->AddChangedRanges(&before, 0, 0, true);
    }

    // 2. Insert mode: room for the cells first.
    bool aligned = false;
    int16_t correction = 0;
    int axis = kSpRows;
    T3DRange vacated;
    if (insert) {
        if (ranges->Count() != 1) ThrowError(kStatusSpBadTarget);
        if (direction != kSpDirBottom && direction != kSpDirRight) ThrowError(kStatusSpBadTarget);
        axis = direction == kSpDirBottom ? kSpRows : kSpColumns;
        const int across = axis == kSpRows ? kSpColumns : kSpRows;
        T3DRange source = ranges->At(0);
        // The source is fitted to the unions that meet it.
        if (unions)
            for (const TRefRange& u : unions->Entries()) {
                const T3DRange ur = MoveProper(u.range);
                const T3DRange sr = MoveProper(source);
                if (!ur.IsNotEmpty() || !sr.IsNotEmpty() || !ur.Intersects(sr)) continue;
                if (sr.Contains(MoveStartOf(ur))) {
                    if (ur.EqualContains(sr))
                        source = ur;
                    else if (!sr.EqualContains(ur))
                        ThrowError(kStatusSpBadTarget);
                } else {
                    TRangeList rest(sr);
                    rest.Subtract(ur);
                    rest.RemoveImproper();
                    if (rest.Count() != 1) ThrowError(kStatusSpBadTarget);
                    source = rest.At(0);
                }
            }
        const T3DRange sp = MoveProper(source);
        if (!sp.IsNotEmpty()) ThrowError(kStatusSpImproperSource);
        const int16_t height = sp.Width(axis);
        const int32_t to = axis == kSpRows ? destination.row : destination.col;
        const int32_t toAcross = axis == kSpRows ? destination.col : destination.row;
        T3DRange insertion = MoveWithAxis(source, axis, to, height);
        if (source.Start(across) != kSpWholeStart)
            insertion = MoveWithAxis(insertion, across, toAcross, sp.Width(across));
        const T3DRange ip = MoveProper(insertion);
        if (!ip.IsNotEmpty() || !MoveWithinSheet(ip)) ThrowError(kStatusSpNoTileFits);
        if (ip.Start(across) < sp.End(across) && sp.Start(across) < ip.End(across)) {
            aligned = ip.Start(across) == sp.Start(across);
            correction = height;
        }
        // The insertion may push the source along: the room it leaves then lies elsewhere.
        if (const T3DRange pushed = PushedByRoom(source, insertion, axis); !(pushed == source)) {
            source = pushed;
            correction = 0;
        }
        uint32_t used = direction;
        const int32_t status = InsertRange(insertion, used, true, message);
        if (status < 0) ThrowError(status);
        ranges->RemoveAll();
        ranges->Add(source);
        vacated = source;
    }
    try {
        MoveRanges(ranges, destination, insert, options, movedRanges, axis, aligned, correction,
                   vacated);
    } catch (...) {
        // Room already made stays undoable.
        if (insert) {
            CountStoredChange();
            group.Detach();
        }
        throw;
    }
    CountStoredChange();
    group.Detach();
}

T3DRange CSpContents::PushedByRoom(const T3DRange& block, const T3DRange& room, int axis) {
    const int across = axis == kSpRows ? kSpColumns : kSpRows;
    const T3DRange sp = MoveProper(block), ip = MoveProper(room);
    const auto meet = [&](int d) { return ip.Start(d) < sp.End(d) && sp.Start(d) < ip.End(d); };
    if (!sp.IsNotEmpty() || !ip.IsNotEmpty() || !meet(across) || !meet(kSpPlanes) ||
        ip.Start(axis) >= sp.End(axis))
        return block;
    // The band pushes the block along: it must take it whole.
    if (ip.Start(across) != sp.Start(across) || ip.End(across) != sp.End(across) ||
        ip.Start(axis) > sp.Start(axis))
        ThrowError(kStatusSpImproperSource);
    const int16_t width = ip.Width(axis);
    if (sp.End(axis) + width > kSpEndLine) ThrowError(kStatusSpNoTileFits);
    return MoveWithAxis(block, axis, sp.Start(axis) + width, sp.Width(axis));
}

void CSpContents::MoveRanges(TRangeList* ranges, const T3DCoords& destination, bool insert,
                             uint16_t options, TRangeList* movedRanges, int axis, bool aligned,
                             int16_t correction, const T3DRange& vacated) {

    // 4. The shift, and no range moved onto another one.
    T3DRange bound;
    std::vector<T3DRange> given, proper;
    for (int32_t i = 0; i < ranges->Count(); ++i) {
        const T3DRange p = MoveProper(ranges->At(i));
        given.push_back(ranges->At(i));
        proper.push_back(p);
        if (p.IsNotEmpty()) bound = bound.IsNotEmpty() ? (bound | p) : p;
    }
    if (!bound.IsNotEmpty()) ThrowError(kStatusSpImproperSource);
    const T3DCoords shift(static_cast<int16_t>(destination.col - bound.colStart),
                          static_cast<int16_t>(destination.row - bound.rowStart),
                          static_cast<int16_t>(destination.plane - bound.planeStart));
    std::vector<T3DRange> targets;
    for (const T3DRange& p : proper) {
        T3DRange t = p.IsNotEmpty() ? p + shift : T3DRange();
        if (p.IsNotEmpty() && !MoveWithinSheet(t)) ThrowError(kStatusSpNoTileFits);
        targets.push_back(t);
    }
    for (size_t i = 0; i < proper.size(); ++i)
        for (size_t j = 0; j < proper.size(); ++j)
            if (i != j && targets[i].IsNotEmpty() && proper[j].IsNotEmpty() &&
                targets[i].Intersects(proper[j]))
                ThrowError(kStatusSpBadTarget);
    const bool contents = (options & kSpPasteContents) != 0;

    // 5. Unions that the move cuts apart or lands on: the user hears their count (a decline
    // throws the cancellation before anything changed).
    TRangeList moving;
    for (const T3DRange& p : proper)
        if (p.IsNotEmpty()) moving.Add(p);
    if (contents && unions && !insert) unions->WarnBrokenUnions(moving, shift, true);

    // 6. Undo: what to select afterwards, and the states the move changes.
    if (CUndoSp* undo = Undoer()) {
        TRangeList before, after;
        for (size_t i = 0; i < given.size(); ++i) {
            before.Add(given[i]);
            if (targets[i].IsNotEmpty()) after.Add(targets[i]);
        }
        undo->AddChangedRanges(&before, 0, 0, true);
        if (insert && aligned && correction && after.Count() > 0) {
            // Redo selects the cells where they end once the room they left has closed.
            T3DRange first = after.At(0);
            first.SetLeft(first.Start(axis) - correction, axis);
            first.SetRight(first.End(axis) - correction, axis);
            after.SetAt(0, first);
        }
        undo->AddChangedRanges(&after, 0, 0, false);
        undo->SaveUnions();
        undo->SaveCellStyles();
    }
    WantChange(0, 0, nullptr);
    if (contents) {
        // What the cells will cover, outside the moved ranges, is emptied first.
        TRangeList cleared;
        for (const T3DRange& t : targets)
            if (t.IsNotEmpty()) cleared.Add(t);
        for (const T3DRange& p : proper)
            if (p.IsNotEmpty()) cleared.Subtract(p);
        cleared.RemoveImproper();
        for (int32_t i = 0; i < cleared.Count(); ++i)
            ClearRangeContents(cleared.At(i), true);
        if (unions) unions->MoveUnions(moving, shift, true, false);
    }

    // 7. Range by range.
    {
        TSpReflowLock reflow(this);
        for (size_t i = 0; i < proper.size(); ++i) {
            const T3DRange& p = proper[i];
            const T3DRange& t = targets[i];
            if (movedRanges) movedRanges->Add(t);
            if (!p.IsNotEmpty()) continue;
            bool formsChanged = false;
            uint16_t forms = 0;
            if ((options & kSpPasteColumnForms) && given[i].rowStart == kSpWholeStart)
                forms |= kSpPasteColumnForms;
            if ((options & kSpPasteRowForms) && given[i].colStart == kSpWholeStart)
                forms |= kSpPasteRowForms;
            if (forms) formsChanged = CopyCRForms(this, p, MoveStartOf(t), forms);
            const uint16_t attributes =
                options & (kSpPasteBackgrounds | kSpPasteCellStyles | kSpPasteBorders);
            if (attributes) {
                MoveCellAttributes(p, MoveStartOf(t), attributes);
            }
            if (contents) {
                if (tree) tree->MoveCells(p, shift);
                if (references) {
                    // Undo puts back every reference the move touches, moved whole or not.
                    if (CUndoSp* undo = Undoer())
                        for (int32_t n = 1; n <= references->Count(); ++n) {
                            TRefRange ref;
                            if (references->GetRefAt(n, &ref) && ref.range.Intersects(p))
                                undo->SaveReferenceChange(n, kUndoRefMoved, nullptr);
                        }
                    references->ChangeRefRanges(p, shift, true);
                }
                RefreshEdgeCells(p);
                RefreshEdgeCells(t);
                ShiftCellReferences(t, shift);
                RecalcCellOverlaps(p, true, formsChanged ? kSpReflowSizes : 0, false);
                RecalcCellOverlaps(t, true, formsChanged ? kSpReflowSizes : 0, false);
            }
            TriggerDescriptorChanges(t);
            if (contents && tree) {
                if (shift.col) RecalcStructureFunction(kSpDirRight);
                if (shift.row) RecalcStructureFunction(kSpDirBottom);
                if (shift.plane) RecalcStructureFunction(kSpDirBack);
                TriggerLayoutFunctions();
            }
            RangeChanged(&p, 0);
            RangeChanged(&t, 0);
            RecalcCellSizes(p, 0);
            RecalcCellSizes(t, 0);
        }
    }

    // 9. An aligned insert: the place the source left goes, and the cells close up behind it.
    if (insert && aligned && vacated.IsNotEmpty()) {
        const int32_t status =
            Remove1Range(nullptr, &vacated, axis == kSpRows ? kSpDirTop : kSpDirLeft, true);
        if (status < 0) ThrowError(status);
        if (movedRanges && movedRanges->Count() > 0 && correction) {
            T3DRange first = movedRanges->At(0);
            first.SetLeft(first.Start(axis) - correction, axis);
            first.SetRight(first.End(axis) - correction, axis);
            movedRanges->SetAt(0, first);
        }
    }
    SetClusterDirty();
}
