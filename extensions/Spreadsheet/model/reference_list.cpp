/*
 * Keeps the ranges that others name by entry number, and follows them when blocks of cells move.
 * AddReference shares an equal entry or makes a new one, and UseFreeReference changes its number
 * of uses. ChangeRefRanges puts entries through CheckRangeForMove, writes changed ones back and
 * reports changed or touched ones to contents. A number has to go on naming its entry, so loading
 * switches sorting off. Where contents has an undo object, moves and use changes of section
 * entries are recorded with it.
 */
#include "extensions/Spreadsheet/model/reference_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/persistence/cluster.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/undo_sp.h"
#include "extensions/Spreadsheet/model/union_list.h"

#include <cstring>

TClass CSpReferenceList::sClass(kCSpReferenceListClassTag, kCUseFixedListClassTag, 0,
                                &CSpReferenceList::RegisterClass);

namespace {

constexpr uint16_t kReferenceListFlags = 0;

CObject* MakeStoredReferenceList(const RItem& item, TClassInstanceSize size) {
    return new CSpReferenceList(item, size);
}

} // namespace

int32_t TRefRange::RefKind() const {
    switch (kindWord & kRefKindMask) {
    case kRefWordRange:
        return kRefKindRange;
    case kRefWordInvalid:
        return kRefKindInvalid;
    case kRefWordSection:
        return kRefKindSection;
    case kRefWordSection2:
        return kRefKindSection2;
    default:
        return 0;
    }
}

void TRefRange::SetRefKind(int32_t kind) {
    uint32_t bits = kRefWordInvalid;
    if (kind == kRefKindRange)
        bits = kRefWordRange;
    else if (kind == kRefKindSection)
        bits = kRefWordSection;
    else if (kind == kRefKindSection2)
        bits = kRefWordSection2;
    kindWord = (kindWord & kRefDependencyMask) | bits;
}

void CSpReferenceList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpReferenceList), &MakeStoredReferenceList);
}

CSpReferenceList::CSpReferenceList(const CObject* owner, CSpContents* contents_, int, int growth)
    : CUseFixedList(owner, static_cast<int16_t>(sizeof(TRefRange)), 0, growth, kReferenceListFlags,
                    kTRefRangeRecordType),
      contents(contents_) {}

CSpReferenceList::CSpReferenceList(const RItem& item, TClassInstanceSize size)
    : CUseFixedList(item, size) {}

void CSpReferenceList::FlattenExtra(int16_t phase, void* parameterBlock) {
    CUseFixedList::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenReadExtra) return;
    // Elements are read into a TRefRange, so a stored size other than its 18 bytes plus the use
    // count is refused before an entry is touched.
    if (ElementSize() != static_cast<int32_t>(sizeof(TRefRange) + kUseCountBytes))
        ThrowError(kStatusBadCluster);
    // A sorted insertion would shift elements, and entry numbers held by others would then name
    // different references.
    ClearListFlags(kListKeepSorted | kListFindByCompare | kListBinarySearch | kListOrderSettled);
    // An entry whose ends lie before its starts, or whose kind is none of the known ones, is
    // kept as an invalid reference: its owner shows an error and moves pass it by.
    for (int32_t i = 1; i <= Count(); ++i) {
        TRefRange e;
        if (!GetAt(i, &e) || e.RefKind() == kRefKindInvalid) continue;
        bool sound = e.RefKind() != 0;
        // Ends are exclusive, so a start of 4 with an end of 4 is empty and unsound too; a
        // whole-dimension start is accepted without a look at its end.
        for (int d = kSpColumns; d <= kSpPlanes && sound; ++d)
            sound = e.range.Start(d) == kSpWholeStart || e.range.Start(d) < e.range.End(d);
        if (sound) continue;
        e.SetRefKind(kRefKindInvalid);
        CUseFixedList::ReplaceAt(i, &e);
    }
}

bool CSpReferenceList::GetAt(int32_t number, TRefRange* out) {
    if (number < 1 || number > Count() || !ElementValid(number)) return false;
    CUseFixedList::GetAt(number, out);
    return true;
}

void CSpReferenceList::ReplaceAt(int32_t number, const TRefRange& ref) {
    if (number < 1 || number > Count() || !ElementValid(number)) return;
    CUseFixedList::ReplaceAt(number, &ref);
    SetClusterDirty();
}

// The kind is not checked: an entry marked invalid whose coordinates are still valid is returned,
// and a caller that minds must ask RefKind.
bool CSpReferenceList::GetRefAt(int32_t number, TRefRange* out, bool onlyWithDependency) {
    TRefRange ref;
    if (!GetAt(number, &ref) || !ref.range.ValidCoordinates()) return false;
    if (onlyWithDependency && ref.DependencyIndex() == 0) return false;
    if (out) *out = ref;
    return true;
}

int32_t CSpReferenceList::AddReference(const TRefRange& ref) {
    if (ref.DependencyIndex() != 0 && contents) contents->MarkRangeDependencies();
    const int32_t n = Count();
    int32_t at = 0;
    bool reused = false;
    for (int32_t i = 1; i <= n && !at; ++i) {
        TRefRange e;
        if (!GetAt(i, &e)) continue;
        // The dependency index is left out of the comparison, so a reused entry keeps its own and
        // the one in ref is dropped. The tag counts: a range with tag 0 and the same range with
        // tag 3 are two entries.
        if (e.range == ref.range && e.tag == ref.tag &&
            (e.kindWord & kRefKindMask) == (ref.kindWord & kRefKindMask))
            at = i;
    }
    CUndoSp* undo = contents ? contents->Undoer() : nullptr;
    const bool section = ref.RefKind() == kRefKindSection;
    if (at) {
        reused = true;
        if (undo && section) undo->SaveReferenceChange(at, kUndoRefUseSection, nullptr);
        UseAt(at);
    } else {
        at = InsertInOrder(&ref);
        if (at == 0) return 0;
    }
    // A new entry can be recorded only now, since its number comes from the insertion; a reuse is
    // recorded before its use is added.
    if (undo && section && !reused) undo->SaveReferenceChange(at, kUndoRefNew, nullptr);
    SetClusterDirty();
    return at;
}

void CSpReferenceList::UseFreeReference(int32_t number, bool use) {
    if (number < 1 || number > Count() || !ElementValid(number)) return;
    TRefRange e;
    GetAt(number, &e);
    if (e.DependencyIndex() != 0 && contents) contents->MarkRangeDependencies();
    CUndoSp* undo = contents ? contents->Undoer() : nullptr;
    // When the undo object answers true, the use count is left as it is here; on false, or for
    // other kinds, the use is changed directly.
    if (undo && e.RefKind() == kRefKindSection &&
        undo->SaveReferenceChange(number, use ? kUndoRefUseSection : kUndoRefReleaseSection,
                                  nullptr)) {
        SetClusterDirty();
        return;
    }
    UseFreeAt(number, use);
    SetClusterDirty();
}

uint32_t CSpReferenceList::GetDependencyAt(int32_t number) {
    TRefRange e;
    return GetAt(number, &e) ? e.DependencyIndex() : 0;
}

void CSpReferenceList::ReplaceDependencyAt(int32_t number, uint32_t dependency) {
    TRefRange e;
    if (!GetAt(number, &e)) return;
    // The index is joined to the kind bits unmasked, so it must carry none of the bits 0x3F000000
    // or it would alter the kind.
    e.SetDependencyIndex(dependency);
    ReplaceAt(number, e);
    if (contents) contents->MarkRangeDependencies();
}

// The lowest matching number wins. With kind 0, entries marked invalid count too as long as their
// coordinates are valid. Without a match the outs become 0 and false.
bool CSpReferenceList::Intersects(const TRefRange& ref, int32_t kind, int32_t* number,
                                  bool* sameOwner) {
    const int32_t n = Count();
    for (int32_t i = 1; i <= n; ++i) {
        TRefRange e;
        if (!GetRefAt(i, &e)) continue;
        if (kind != 0 && e.RefKind() != kind) continue;
        if (e.range.Intersects(ref.range)) {
            if (number) *number = i;
            if (sameOwner) *sameOwner = e.tag == ref.tag;
            return true;
        }
    }
    if (number) *number = 0;
    if (sameOwner) *sameOwner = false;
    return false;
}

bool CSpReferenceList::OnlyOneRangeContained(const TRefRange& ref, int32_t kind, int32_t* number,
                                             uint16_t* owner) {
    int32_t met = 0;
    bool inside = false;
    const int32_t n = Count();
    for (int32_t i = 1; i <= n; ++i) {
        TRefRange e;
        if (!GetRefAt(i, &e)) continue;
        if (kind != 0 && e.RefKind() != kind) continue;
        if (e.range.Intersects(ref.range)) ++met;
        if (met != 1) continue;
        inside = ref.range.EqualContains(e.range);
        if (inside) {
            if (number) *number = i;
            if (owner) *owner = e.tag;
        }
    }
    return met == 1 && inside;
}

namespace {

// Whole-dimension markers of a moved block resolved to the sheet's lines.
T3DRange ResolvedBlock(const T3DRange& m) {
    T3DRange r = m;
    for (int d = kSpColumns; d <= kSpPlanes; ++d)
        if (r.Start(d) == kSpWholeStart) {
            r.SetLeft(kSpFirstLine, d);
            r.SetRight(kSpEndLine, d);
        }
    return r;
}

int Component(const T3DCoords& c, int d) {
    return d == kSpColumns ? c.col : d == kSpRows ? c.row : c.plane;
}

bool WithinIn(const T3DRange& r, const T3DRange& m, int d) {
    return m.Start(d) <= r.Start(d) && r.End(d) <= m.End(d);
}

bool Proper(const T3DRange& r) {
    for (int d = kSpColumns; d <= kSpPlanes; ++d)
        if (r.Start(d) < kSpFirstLine || r.End(d) > kSpEndLine || r.Start(d) >= r.End(d))
            return false;
    return true;
}

// The rules of a pure move along one axis that cut or stretch a range that the block
// touches: false when none applies.
bool MoveRangeEdge(T3DRange* r, const T3DRange& m, int d, int a) {
    // In the examples below the range runs from 10 up to, but not including, 20.
    const int ms = m.Start(d), me = m.End(d), rs = r->Start(d), re = r->End(d);
    if (a > 0) {
        // The block lands on the front, which is lost: 2 to 8 moved by 6 covers 8 to 14, so the
        // range becomes 14 to 20.
        if (me <= rs && rs < me + a && me + a < re && ms + a <= rs) {
            r->SetLeft(me + a, d);
        } else if (me <= rs && me + a >= re && rs < ms + a && ms + a < re) {
            // The block lands on the tail: 2 to 8 moved by 12 covers 14 to 20 and leaves 10 to 14.
            r->SetRight(ms + a, d);
        } else if (ms <= rs && rs < me && me + a <= re && ms + a <= me) {
            // The block carries the front along: 8 to 12 moved by 3 pulls the start to 13. The
            // last test demands that the block's new place overlaps or adjoins its old one.
            r->SetLeft(rs + a, d);
        } else if (ms > rs && ms < re && re <= me && ms + a <= me) {
            // The block carries the tail along: 15 to 22 moved by 4 stretches the range to 10 to
            // 24.
            r->SetRight(re + a, d);
        } else {
            return false;
        }
        return true;
    }
    // The same four cases follow for a move towards lower lines. Here 22 to 30 moved by -6 covers
    // 16 to 24 and cuts the range to 10 to 16.
    if (re <= ms && rs < ms + a && ms + a < re && me + a >= re) {
        r->SetRight(ms + a, d);
    } else if (re <= ms && ms + a <= rs && rs < me + a && me + a < re) {
        r->SetLeft(me + a, d);
    } else if (ms < re && re <= me && ms + a >= rs && me + a >= ms) {
        r->SetRight(re + a, d);
    } else if (me < re && ms <= rs && rs < me && me + a >= ms) {
        r->SetLeft(rs + a, d);
    } else {
        return false;
    }
    return true;
}

void RestoreMarkers(T3DRange* r, int kind) {
    if (kind == kSpBothWhole) {
        r->MakeColRowPlane(kSpEntireColumns);
        r->MakeColRowPlane(kSpEntireRows);
    } else if (kind >= 0) {
        r->MakeColRowPlane(kind);
    }
}

} // namespace

int CSpReferenceList::CheckRangeForMove(T3DRange* range, const T3DRange& moved,
                                        const T3DCoords& offset) {
    int axis = -1;
    for (int d = kSpColumns; d <= kSpPlanes && axis < 0; ++d)
        if (Component(offset, d) != 0) axis = d;
    if (axis < 0) return kRefMoveUnaffected;
    const int a = Component(offset, axis);
    bool pure = true;
    for (int d = axis + 1; d <= kSpPlanes; ++d)
        pure = pure && Component(offset, d) == 0;

    T3DRange r = *range;
    int kind = kSpNotWhole;
    try {
        kind = r.ValidateColRow();
    } catch (CException* e) {
        e->Release();
        return kRefMoveBroken;
    }
    // Whole columns already span the rows, so moving cells along the rows cannot change them;
    // whole rows and whole planes have their own such axis.
    if (pure && ((axis == kSpRows && kind == kSpEntireColumns) ||
                 (axis == kSpColumns && kind == kSpEntireRows) ||
                 (axis == kSpPlanes && kind == kSpEntirePlanes)))
        return kRefMoveUnaffected;

    const T3DRange m = ResolvedBlock(moved);
    const auto finish = [&](T3DRange* out) {
        // The caller's range is written only after this check, so broken and unaffected answers
        // leave it as given.
        if (!Proper(*out)) return kRefMoveBroken;
        RestoreMarkers(out, kind);
        *range = *out;
        return kRefMoveChanged;
    };
    // A range wholly inside the block travels with it by the full offset, on diagonal moves too:
    // rows 4 to 6 moved by 3 become 7 to 9.
    if (m.EqualContains(r)) {
        T3DRange shifted = r + offset;
        return finish(&shifted);
    }
    const T3DRange t = m + offset;
    if (!r.Intersects(m) && !r.Intersects(t)) return kRefMoveUnaffected;
    if (pure) {
        bool within = true;
        for (int d = kSpColumns; d <= kSpPlanes; ++d)
            if (d != axis) within = within && WithinIn(r, m, d);
        // Across the direction of the move the block must cover the full width of the range;
        // otherwise only part of an edge would shift and the result would not be a box.
        if (within) {
            T3DRange edged = r;
            if (MoveRangeEdge(&edged, m, axis, a)) return finish(&edged);
        }
    }
    // If the range holds both the old and the new place of the block, cells only change places
    // within it; other partial contact counts as broken.
    return r.EqualContains(m) && r.EqualContains(t) ? kRefMoveUnaffected : kRefMoveBroken;
}

void CSpReferenceList::ChangeRefRanges(const T3DRange& moved, const T3DCoords& offset,
                                       bool keepPartial) {
    if (contents) contents->FormulaService();
    const T3DRange m = ResolvedBlock(moved);
    T3DRange t = m + offset;
    t.MakeProperRange();
    CUndoSp* undo = contents ? contents->Undoer() : nullptr;
    bool changed = false;
    const int32_t n = Count();
    for (int32_t i = 1; i <= n; ++i) {
        TRefRange ref;
        if (!GetRefAt(i, &ref)) continue;
        if ((ref.DependencyIndex() == 0 && ref.tag == 0) || ref.RefKind() == kRefKindInvalid)
            continue;
        const TRefRange before = ref;
        int result = CheckRangeForMove(&ref.range, moved, offset);
        if (result == kRefMoveBroken) {
            if (keepPartial) {
                // With keepPartial a cut range keeps its coordinates, but is still reported below
                // if the block's old or new place meets it.
                result = kRefMoveUnaffected;
            } else {
                ref.range = before.range;
                ref.SetRefKind(kRefKindInvalid);
            }
        }
        bool report = result != kRefMoveUnaffected;
        if (report) {
            // Undo puts the entry back as it was, a plain displacement too: undoing the edit
            // moves cells back, but not the references.
            if (undo) undo->SaveReferenceChange(i, kUndoRefMoved, &ref);
            CUseFixedList::ReplaceAt(i, &ref);
            changed = true;
        } else {
            // The address stays the same, but cells inside it may have changed, so its users still
            // have to hear of the move.
            report = before.range.Intersects(m) || before.range.Intersects(t);
        }
        if (report && contents) contents->ReferenceChanged(i);
    }
    if (changed) SetClusterDirty();
}

CObject* CSpReferenceList::Clone(TClonePB* pb) {
    const bool forNewOwner = pb->kind == 0;
    if (forNewOwner && pb->phase == kClonePassMake && !pb->result) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        // The copy gets the class of its source before the base Clone runs. It has no contents
        // yet, so SetContents must follow before it can mark or report anything.
        pb->result = IsA(kCUnionListClassTag)
                         ? new CUnionList(pb->destination, nullptr)
                         : new CSpReferenceList(pb->destination, nullptr, 0, -16);
    }
    CUseFixedList::Clone(pb);
    if (!forNewOwner || pb->phase != kClonePassMake || !pb->result) return pb->result;
    auto* copy = static_cast<CSpReferenceList*>(pb->result);
    for (int32_t i = copy->Count(); i >= 1; --i) {
        TRefRange e;
        // GetAt is needed here, since GetRefAt would hide the entries with invalid coordinates
        // that have to go.
        if (!copy->GetAt(i, &e)) continue;
        if (!e.range.ValidCoordinates()) {
            // Every use of an entry outside the sheet goes.
            while (copy->ElementValid(i))
                copy->CUseFixedList::DeleteAt(i);
            continue;
        }
        e.SetDependencyIndex(0);
        copy->CUseFixedList::ReplaceAt(i, &e);
    }
    return pb->result;
}

// Count() also spans freed numbers: ten numbers with three of them free give 7.
int32_t CSpReferenceList::UsedCount() {
    int32_t used = 0;
    for (int32_t i = 1; i <= Count(); ++i)
        used += ElementValid(i) ? 1 : 0;
    return used;
}
