// The used area of a sheet: how far its values, backgrounds, borders and cell styles reach,
// kept in a small cache by request code, raised cell by cell as cells get content, measured
// again only when a cell on the edge of the area is emptied, recorded for undo and told to the
// open sheet windows.
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "extensions/Spreadsheet/contents/undo_sp.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/views/open_sp_view.h"

#include <algorithm>
#include <vector>

namespace {

// What a deferred change of the used area is told as: every variant of every content.
constexpr uint32_t kUsedAllChanged =
    kMaxUseVariants | kMaxUseArea | kMaxUseBackgrounds | kMaxUseBorders | kMaxUseCellStyles;
// The high word of a real number without its sign: a real is zero when it and the low word are.
constexpr uint32_t kUsedRealMagnitude = 0x7FFFFFFFu;

// Sheet coordinates start at 1, so this is the smallest area that can be reported. An empty sheet
// and one filled only in its first cell give the same answer.
const T3DCoords kUsedLeast(1, 1, 1);

// Each axis is raised by itself, so the result is the far corner of a box and need not be a filled
// cell: (3, 10, 1) raised by (5, 2, 1) gives (5, 10, 1).
void UsedRaise(T3DCoords* m, const T3DCoords& c) {
    m->col = std::max(m->col, c.col);
    m->row = std::max(m->row, c.row);
    m->plane = std::max(m->plane, c.plane);
}

int32_t UsedCode(uint32_t code) {
    return static_cast<int32_t>(code);
}

// The cached value of the code, or (1, 1, 1) when the cache has none.
T3DCoords UsedEntryOr(const TFlag3DCoordsList& list, uint32_t code) {
    const TFlag3DCoords* e = list.Find(UsedCode(code));
    return e ? static_cast<const T3DCoords&>(*e) : kUsedLeast;
}

} // namespace

// Decides whether a value counts for the maximum of printed values. The visibility of the cell
// style comes first and hides any value; only then can a zero drop out, and only when the style
// shows zeros as empty.
bool CSpContents::IsValueShownInPrint(const TCellDataSp& record, const T3DCoords& cell) {
    const TCellStyle style = CellStyleOf(cell);
    const uint32_t visibility = (style.flags >> kStyleVisibilityShift) & kStyleVisibilityMask;
    if (visibility == kStyleNotPrinted || visibility == kStyleNeverDrawn) return false;
    if (!(style.flags & kStyleZeroAsEmpty)) return true;
    const uint16_t kind = record.flags & kCellKindMask;
    if (kind == kCellKindFixed) return record.value1 != 0;
    // The sign bit is masked out so that a negative zero counts as zero too.
    if (kind == kCellKindDouble || kind == kCellKindTime)
        return record.value1 != 0 || (record.value2 & kUsedRealMagnitude) != 0;
    // Records of other kinds are not tested for zero and count as shown.
    return true;
}

// Measures the value tree into a fresh list, brings the cache in line with it and returns the
// codes that differ. It tells no window itself: the caller passes the result to MaxUsedChanged or
// defers it.
uint32_t CSpContents::RecomputeValueMaxima(bool shown) {
    TFlag3DCoordsList fresh;
    if (tree) tree->CollectMaxUsed(&fresh, shown);
    ++valueMeasures;
    CUndoSp* undo = Undoer();
    uint32_t changed = 0;
    for (const uint32_t code : {kMaxUseValueArea, kMaxUseContentArea, kMaxUseShown | kMaxUseArea}) {
        // An unmeasured printed maximum keeps its old entry in the cache; kSpStateShownNotKept,
        // set below, is what marks that entry as unusable.
        if (code == (kMaxUseShown | kMaxUseArea) && !shown) continue;
        const T3DCoords now = UsedEntryOr(fresh, code);
        const TFlag3DCoords* cached = maxUsed.Find(UsedCode(code));
        const T3DCoords before = cached ? static_cast<const T3DCoords&>(*cached) : kUsedLeast;
        // A code without an entry goes on even when it measures (1, 1, 1): it gets its entry, but
        // is not reported as changed.
        if (cached && before == now) continue;
        if (undo) undo->SaveMaxUsed(UsedCode(code), before);
        if (before != now) changed |= code;
        maxUsed.SetCoordsForFlags(UsedCode(code), now);
    }
    const bool wasKept = !(contentsState & kSpStateShownNotKept);
    if (shown)
        contentsState &= static_cast<uint16_t>(~kSpStateShownNotKept);
    else
        contentsState |= kSpStateShownNotKept;
    // Starting or ceasing to keep the printed maximum is a change of its own, even when no
    // coordinate moved.
    if (wasKept != shown) changed |= kMaxUseShown;
    deferredState &= static_cast<uint16_t>(~kSpDeferUsedAreaRecompute);
    return changed;
}

// Answers how far the requested contents reach, as one box around all of them: values up to (4, 9,
// 1) and borders up to (6, 2, 1) give (6, 9, 1). Cached entries are used where they still hold,
// and recompute forces a new measure.
void CSpContents::MaxUsedSpreadsheet(uint32_t request, T3DCoords* out, bool recompute) {
    T3DCoords most = kUsedLeast;
    const uint32_t variants = request & kMaxUseVariants;
    if (request & kMaxUseArea) {
        // The printed maximum needs both checks, since an entry can be present and yet no longer
        // be kept up to date.
        const bool shownMissing =
            (request & kMaxUseShown) && ((contentsState & kSpStateShownNotKept) ||
                                         !maxUsed.Find(UsedCode(kMaxUseShown | kMaxUseArea)));
        if (maxUsed.Count() == 0 || recompute || (deferredState & kSpDeferUsedAreaRecompute) ||
            shownMissing) {
            // A measure without the printed maximum marks it as not kept. It is therefore included
            // whenever the windows want it, even if this request does not ask for it.
            const bool shown =
                (request & kMaxUseShown) || (contentsState & kSpStateWantsShownMaxima);
            const uint32_t changed = RecomputeValueMaxima(shown);
            if (changed) MaxUsedChanged(changed);
        }
        for (const uint32_t v : {kMaxUseContent, kMaxUseValue, kMaxUseShown})
            if (variants & v)
                if (const TFlag3DCoords* e = maxUsed.Find(UsedCode(v | kMaxUseArea)))
                    UsedRaise(&most, *e);
    }
    // The maxima of a matrix: measured when not cached (the first time after its change,
    // every entry of that content goes first).
    const auto matrix = [&](uint32_t content, uint16_t stateBit, uint32_t allowed,
                            const auto& listen, const auto& measure) {
        for (const uint32_t v : {kMaxUseContent, kMaxUseValue, kMaxUseShown}) {
            // A variant the matrix does not offer adds nothing to the answer; cell styles, for
            // one, allow only kMaxUseContent.
            if (!(variants & v & allowed)) continue;
            const uint32_t code = v | content;
            const TFlag3DCoords* e = maxUsed.Find(UsedCode(code));
            if (!(contentsState & stateBit) || !e || recompute) {
                if (!(contentsState & stateBit)) {
                    // Runs backwards because removing an entry shifts those after it. At counts
                    // from 0 and RemoveAt from 1, so both expressions mean the same entry.
                    for (int16_t i = maxUsed.Count(); i >= 1; --i)
                        if (maxUsed.At(static_cast<int16_t>(i - 1)).flags & UsedCode(content))
                            maxUsed.RemoveAt(i);
                    // The bit stays set until StyleListChanged clears it. While it is clear,
                    // cached entries of this content must not be used.
                    contentsState |= stateBit;
                    // The matrix tells the sheet when the cached maxima stop being right.
                    listen();
                }
                T3DCoords found = kUsedLeast;
                measure(&found, v);
                maxUsed.SetCoordsForFlags(UsedCode(code), found);
                // Looked up again because the entry may have been missing before it was set.
                e = maxUsed.Find(UsedCode(code));
            }
            if (e) UsedRaise(&most, *e);
        }
    };
    if ((request & kMaxUseBackgrounds) && backgrounds)
        matrix(
            kMaxUseBackgrounds, kSpStateBackgroundMaxima, kMaxUseVariants,
            [&] { backgrounds->TellChangesTo(this, kCSpMatrixBgStyleListClassTag); },
            [&](T3DCoords* found, uint32_t v) { backgrounds->UsedExtent(found, v); });
    if ((request & kMaxUseCellStyles) && cellStyles)
        matrix(
            kMaxUseCellStyles, kSpStateCellStyleMaxima, kMaxUseContent,
            [&] { cellStyles->TellChangesTo(this, kCSpMatrixCellStyleListClassTag); },
            [&](T3DCoords* found, uint32_t v) { cellStyles->UsedExtent(found, v); });
    if ((request & kMaxUseBorders) && borders)
        matrix(
            kMaxUseBorders, kSpStateBorderMaxima, kMaxUseVariants,
            [&] { borders->TellChangesTo(this); },
            [&](T3DCoords* found, uint32_t v) { borders->UsedExtent(found, v); });
    // Without an out pointer the call only brings the cache up to date, which is how MergeTwoMaxSp
    // uses it.
    if (out) *out = most;
}

T3DCoords CSpContents::MaxUsedSpreadsheet(bool recompute) {
    MaxUsedSpreadsheet(kMaxUseValueArea, &lastUsed, recompute);
    return lastUsed;
}

// Returns all zeros for a sheet without values, which the plain maximum of (1, 1, 1) could not
// tell from a sheet with a value in its first cell.
T3DCoords CSpContents::UsedContentsOrNone() {
    if (!tree || tree->IsEmpty()) return T3DCoords(0, 0, 0);
    return MaxUsedSpreadsheet(kMaxUseContentArea, false);
}

// Follows a change of one cell. With extend, the cell got content and the cached maxima are raised
// to it without a scan; otherwise it was emptied, and the tree is measured again only if the area
// may have shrunk.
void CSpContents::TriggerMaxUseSpreadsheet(uint32_t code, const T3DCoords& cell, bool extend,
                                           const TCellDataSp* record) {
    if (!(code & kMaxUseArea)) return;
    const uint32_t variants = code & kMaxUseVariants;
    const auto valueEntry = [&](const TFlag3DCoords& e) {
        return (e.flags & UsedCode(kMaxUseArea)) &&
               (static_cast<uint32_t>(e.flags) & variants) != 0;
    };
    if (!extend) {
        // Only a cell on the edge of the area can make it shrink; a maximum of 1 cannot shrink.
        const auto onEdge = [](int16_t most, int16_t at) { return most == at && most > 1; };
        // With a cached maximum of (5, 20, 1), emptying a cell in row 12 and column 3 changes
        // nothing, while emptying one in row 20 calls for a new measure.
        bool edge = false;
        for (int16_t i = 0; i < maxUsed.Count() && !edge; ++i) {
            const TFlag3DCoords& e = maxUsed.At(i);
            edge = valueEntry(e) && (onEdge(e.col, cell.col) || onEdge(e.row, cell.row) ||
                                     onEdge(e.plane, cell.plane));
        }
        if (!edge) return;
        // Under the reflow lock the measure is only noted, so that emptying many edge cells does
        // not scan the tree for each of them.
        if (ReflowLocked()) {
            deferredState |= kSpDeferUsedAreaRecompute;
            return;
        }
        const uint32_t changed =
            RecomputeValueMaxima((contentsState & kSpStateWantsShownMaxima) != 0);
        if (changed) MaxUsedChanged(changed);
        return;
    }
    CUndoSp* undo = Undoer();
    uint32_t changed = 0;
    const uint16_t stateBefore = contentsState;
    // With nothing cached there is nothing to raise, so the whole tree is measured once. The undo
    // record gets (1, 1, 1) as the earlier value of each entry.
    if (maxUsed.Count() == 0) {
        const bool shown = (contentsState & kSpStateWantsShownMaxima) != 0;
        if (tree) tree->CollectMaxUsed(&maxUsed, shown);
        ++valueMeasures;
        if (shown)
            contentsState &= static_cast<uint16_t>(~kSpStateShownNotKept);
        else
            contentsState |= kSpStateShownNotKept;
        if (undo) {
            undo->SaveMaxUsed(UsedCode(kMaxUseValueArea), kUsedLeast);
            undo->SaveMaxUsed(UsedCode(kMaxUseContentArea), kUsedLeast);
            if (shown) undo->SaveMaxUsed(UsedCode(kMaxUseShown | kMaxUseArea), kUsedLeast);
        }
        changed = shown ? (kMaxUseVariants | kMaxUseArea) : (kMaxUseContentArea | kMaxUseValue);
    }
    // Creates the missing entries at the least value so that the loop below can raise them. The
    // printed one is left out while it is not kept.
    for (const uint32_t v : {kMaxUseValue, kMaxUseContent, kMaxUseShown}) {
        if (!(variants & v)) continue;
        if (v == kMaxUseShown && (contentsState & kSpStateShownNotKept)) continue;
        if (maxUsed.Find(UsedCode(v | kMaxUseArea))) continue;
        maxUsed.AddCoordsWithFlags(UsedCode(v | kMaxUseArea), kUsedLeast);
        if (undo) undo->SaveMaxUsed(UsedCode(v | kMaxUseArea), kUsedLeast);
    }
    if ((stateBefore ^ contentsState) & kSpStateShownNotKept) changed |= kMaxUseShown;
    // Without a record the value counts as printed.
    const bool notPrinted = record && !IsValueShownInPrint(*record, cell);
    for (int16_t i = 1; i <= maxUsed.Count(); ++i) {
        TFlag3DCoords e;
        maxUsed.GetAt(i, &e);
        if (!valueEntry(e)) continue;
        // A value that is not printed still extends the value and content maxima; only the printed
        // one passes it over.
        if ((e.flags & UsedCode(kMaxUseShown)) && notPrinted) continue;
        T3DCoords raised = e;
        UsedRaise(&raised, cell);
        // An entry of (3, 10, 1) stays as it is for a cell at (2, 4, 1), but becomes (5, 10, 1)
        // for one at (5, 4, 1).
        if (raised == static_cast<const T3DCoords&>(e)) continue;
        // The old coordinates must be saved before the entry is overwritten.
        if (undo) undo->SaveMaxUsed(e.flags, e);
        maxUsed.SetCoordsAt(i, raised);
        changed |= static_cast<uint32_t>(e.flags);
    }
    if (!changed) return;
    if (ReflowLocked())
        deferredState |= kSpDeferUsedAreaChanged;
    else
        MaxUsedChanged(changed);
}

void CSpContents::MaxUsedChanged(uint32_t codes) {
    bool windows = false;
    // Loops over a copy, so that a change of the view list during the calls does not upset the
    // iteration.
    const std::vector<CSpView*> shown = views;
    for (CSpView* view : shown)
        if (CObject::IsA(view, kCOpenSpViewClassTag)) {
            windows = true;
            static_cast<COpenSpView*>(view)->MaxUsedChanged(codes);
        }
    // Without an open sheet window nobody asks for the maximum of printed values: it is no
    // longer kept cell by cell.
    if (windows)
        contentsState |= kSpStateWantsShownMaxima;
    else
        contentsState &= static_cast<uint16_t>(~kSpStateWantsShownMaxima);
}

// Joins the cached maxima of two sheets code by code. Only this sheet is measured first if needed;
// the other's cache is read as it stands, and a code it lacks counts as (1, 1, 1).
void CSpContents::MergeTwoMaxSp(CSpContents* other, TFlag3DCoordsList* out) {
    if (!out) return;
    MaxUsedSpreadsheet(kMaxUseValueArea, nullptr, false);
    for (int16_t i = 0; i < maxUsed.Count(); ++i) {
        const TFlag3DCoords& mine = maxUsed.At(i);
        T3DCoords joined = mine;
        UsedRaise(&joined, other ? UsedEntryOr(other->maxUsed, static_cast<uint32_t>(mine.flags))
                                 : kUsedLeast);
        out->SetCoordsForFlags(mine.flags, joined);
    }
    if (!other || other == this) return;
    for (int16_t i = 0; i < other->maxUsed.Count(); ++i) {
        const TFlag3DCoords& theirs = other->maxUsed.At(i);
        // Codes found in both sheets were joined above, so only those of the other sheet alone are
        // added.
        if (!maxUsed.Find(theirs.flags)) out->Append(theirs);
    }
}

// Puts saved maxima back without measuring. The values they replace go into the current undo
// record, if there is one, so that the restoring can be reversed as well.
void CSpContents::RestoreMaxUsed(const TFlag3DCoordsList* saved) {
    if (!saved) return;
    CUndoSp* undo = Undoer();
    uint32_t changed = 0;
    for (int16_t i = 0; i < saved->Count(); ++i) {
        const TFlag3DCoords& back = saved->At(i);
        TFlag3DCoords now;
        const int16_t at = maxUsed.Find(back.flags, &now, 0);
        // Position 0 means the code is not cached; such an entry is not added again.
        if (at == 0 || static_cast<const T3DCoords&>(now) == static_cast<const T3DCoords&>(back))
            continue;
        if (undo) undo->SaveMaxUsed(back.flags, now);
        maxUsed.SetCoordsAt(at, back);
        changed |= static_cast<uint32_t>(back.flags);
    }
    MaxUsedChanged(changed);
}

void CSpContents::StyleListChanged(uint32_t classTag) {
    uint16_t bit = 0;
    uint32_t told = 0;
    switch (classTag) {
    case kCSpMatrixCellStyleListClassTag:
        bit = kSpStateCellStyleMaxima;
        told = kMaxUseVariants | kMaxUseCellStyles;
        break;
    case kCSpMatrixBorderListClassTag:
        bit = kSpStateBorderMaxima;
        told = kMaxUseVariants | kMaxUseBorders;
        break;
    case kCSpMatrixBgStyleListClassTag:
        bit = kSpStateBackgroundMaxima;
        told = kMaxUseVariants | kMaxUseBackgrounds;
        break;
    default:
        return;
    }
    // A clear bit means the maxima were already out of date, and the windows are not told again
    // until a new measure sets it. A run of style changes thus leads to one message.
    bool wasSet = (contentsState & bit) != 0;
    contentsState &= static_cast<uint16_t>(~bit);
    // A cell style can hide values in print or show zeros as empty: the printed maxima of the
    // values are measured again.
    if (classTag == kCSpMatrixCellStyleListClassTag && (contentsState & kSpStateWantsShownMaxima)) {
        deferredState |= kSpDeferUsedAreaRecompute;
        wasSet = true;
    }
    if (!wasSet) return;
    // A bulk edit under the reflow lock tells the windows once, at the lock's end.
    if (ReflowLocked())
        deferredState |= kSpDeferUsedAreaChanged;
    else
        MaxUsedChanged(told);
}

// Does a postponed measure now. Under the reflow lock the windows are not told yet, and the change
// stays noted for later.
void CSpContents::SettleUsedArea() {
    if (deferredState & kSpDeferUsedAreaRecompute) WorkOffUsedArea(!ReflowLocked());
}

void CSpContents::WorkOffUsedArea(bool announce) {
    if (deferredState & kSpDeferUsedAreaRecompute) {
        const uint32_t changed =
            RecomputeValueMaxima((contentsState & kSpStateWantsShownMaxima) != 0);
        if (changed) deferredState |= kSpDeferUsedAreaChanged;
    }
    if (announce && (deferredState & kSpDeferUsedAreaChanged)) {
        // Cleared before the windows are told, so that a change deferred during the calls stays
        // pending.
        deferredState &= static_cast<uint16_t>(~kSpDeferUsedAreaChanged);
        MaxUsedChanged(kUsedAllChanged);
    }
}
