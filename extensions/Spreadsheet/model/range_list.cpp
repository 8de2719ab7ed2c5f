/*
 * Keeps lists of 3D cell ranges and does set operations on them, such as subtracting, merging and
 * making disjoint, and stores and reads them. A list of one has no heap block in use: items points
 * at bounds, which is then the entry itself. From two entries on, items is a heap block and bounds
 * the box around them, which lets searches give up early. TFlagRangeList adds a parallel array of
 * flags that may be shorter than the list. The set operations take a key, so the same code
 * combines either any entries or just those with equal flags.
 */
#include "extensions/Spreadsheet/model/range_list.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/streams/stream_runs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int64_t kNoFlagsKey = -2; // an entry without flags combines with none

void* Reallocate(void* block, size_t bytes) {
    void* grown = std::realloc(block, bytes);
    if (!grown) ThrowMemoryException();
    return grown;
}

// Ends are exclusive: rows 1..4, columns 1..3 and one plane give 3 * 2 * 1 = 6 cells. The product
// is formed in 64 bits, as three 16-bit extents can exceed 32.
int64_t Volume(const T3DRange& r) {
    if (!r.IsNotEmpty()) return 0;
    return int64_t{r.colEnd - r.colStart} * (r.rowEnd - r.rowStart) * (r.planeEnd - r.planeStart);
}

// Whether r's start or end lies within start..end, both ends counted.
bool Touches(int16_t start, int16_t end, int16_t rStart, int16_t rEnd) {
    // Counting both ends lets neighbours meet: 1..4 and 4..7 touch at 4 though they share no cell.
    // An r that reaches past both ends gives false.
    return (rStart >= start && rStart <= end) || (rEnd >= start && rEnd <= end);
}

// A stored range is six 16-bit words: column end, row end, column start, row start, plane start,
// plane end. Ranges and flags pass through a run of the stream (the bytes and byte order of its
// typed operators): the whole ranges that fit before the buffer's edge as one block, without a
// checked step a word, and the range across the edge word by word.
constexpr int kRangeWords = kT3DRangeBytes / 2;

void WriteRangeWords(TStream& stream, const T3DRange* ranges, int32_t n) {
    TStreamWriteRun run(stream);
    for (int32_t i = 0; i < n;) {
        // With room for 20 words, 20 / 6 gives three whole ranges as a block; the 2 words left
        // hold none, so the next pass gets 0 and sends one range word by word.
        const int32_t fit = std::min(n - i, run.Room<int16_t>() / kRangeWords);
        if (fit == 0) {
            const T3DRange& r = ranges[i++];
            run << r.colEnd << r.rowEnd << r.colStart << r.rowStart << r.planeStart << r.planeEnd;
            continue;
        }
        const auto block = run.Reserve<int16_t>(fit * kRangeWords);
        for (int32_t k = 0; k < fit; ++k) {
            const T3DRange& r = ranges[i + k];
            const int32_t w = k * kRangeWords;
            block.Set(w, r.colEnd), block.Set(w + 1, r.rowEnd), block.Set(w + 2, r.colStart);
            block.Set(w + 3, r.rowStart), block.Set(w + 4, r.planeStart);
            block.Set(w + 5, r.planeEnd);
        }
        i += fit;
    }
}

void WriteFlagWords(TStream& stream, const int32_t* flags, int32_t n) {
    TStreamWriteRun run(stream);
    for (int32_t i = 0; i < n;) {
        const auto block = run.Reserve<int32_t>(n - i);
        if (block.Count() == 0) {
            run << flags[i++];
            continue;
        }
        for (int32_t k = 0; k < block.Count(); ++k)
            block.Set(k, flags[i + k]);
        i += block.Count();
    }
}

} // namespace

// ---- TRangeList

TRangeList::TRangeList(bool keepSpare) : options(keepSpare ? kRangeListKeepSpare : 0) {}

TRangeList::TRangeList(const T3DRange& first, bool keepSpare) : TRangeList(keepSpare) {
    TRangeList::Add(first);
}

TRangeList::~TRangeList() {
    if (items != &bounds) std::free(items);
    std::free(spare);
}

// Must not be called while items points at bounds, since realloc would get a member's address. A
// list that keeps spare room doubles (capacity 4, needed 5 gives 8, up to the maximum); others
// grow to just what is needed.
void TRangeList::GrowHeap(int32_t needed) {
    if (needed > kRangeListMaxCount) ThrowMemoryException();
    if (needed <= capacity) return;
    int32_t grown = needed;
    if (options & kRangeListKeepSpare)
        grown = std::min(kRangeListMaxCount, std::max(needed, capacity * 2));
    items =
        static_cast<T3DRange*>(Reallocate(items, sizeof(T3DRange) * static_cast<size_t>(grown)));
    capacity = static_cast<int16_t>(grown);
}

int32_t TRangeList::Add(const T3DRange& r) {
    if (count == 0) {
        bounds = r;
        items = &bounds;
        count = 1;
        return 0;
    }
    if (count == 1) {
        const T3DRange first = bounds;
        T3DRange* block = nullptr;
        if (spare && capacity >= 2) {
            block = spare;
            spare = nullptr;
        } else {
            // The list is made consistent before the allocation that may throw: one entry in
            // bounds, no spare, capacity 0.
            std::free(spare);
            spare = nullptr;
            capacity = 0;
            block = static_cast<T3DRange*>(Reallocate(nullptr, sizeof(T3DRange) * 2));
            capacity = 2;
        }
        items = block;
        items[0] = first;
    } else {
        GrowHeap(count + 1);
    }
    items[count] = r;
    bounds |= r;
    return count++;
}

// Removes one entry and keeps the order of the rest; an index out of range changes nothing. Going
// from two entries to one moves the survivor back into bounds, the reverse of Add.
void TRangeList::DeleteAt(int32_t index) {
    if (index < 0 || index >= count) return;
    if (count == 1) {
        count = 0;
        bounds = T3DRange{};
        return;
    }
    std::memmove(items + index, items + index + 1,
                 sizeof(T3DRange) * static_cast<size_t>(count - index - 1));
    --count;
    if (count == 1) {
        const T3DRange last = items[0];
        if (options & kRangeListKeepSpare) {
            // capacity goes on describing the spare block, which Add takes over for the next
            // second entry. A spare and a heap block in items are not held at once.
            spare = items;
        } else {
            std::free(items);
            capacity = 0;
        }
        items = &bounds;
        bounds = last;
        return;
    }
    RecomputeBounds();
}

void TRangeList::RemoveAll() {
    if (items != &bounds) std::free(items);
    std::free(spare);
    spare = nullptr;
    items = &bounds;
    count = 0;
    capacity = 0;
    bounds = T3DRange{};
}

void TRangeList::AddList(const TRangeList& other) {
    for (int32_t i = 0; i < other.count; ++i)
        Add(other.items[i]);
}

void TRangeList::GetAt(int32_t index, T3DRange* out) const {
    if (index < 0 || index >= count) ThrowError(kStatusBadParameter);
    *out = items[index];
}

void TRangeList::SetAt(int32_t index, const T3DRange& r) {
    if (index < 0 || index >= count) ThrowError(kStatusBadParameter);
    items[index] = r;
    RecomputeBounds();
}

uint8_t TRangeList::GetBounds(T3DRange* out) const {
    *out = bounds;
    return options & kRangeListReported;
}

void TRangeList::RecomputeBounds() {
    if (count <= 1) {
        if (count == 0) bounds = T3DRange{};
        return;
    }
    T3DRange box = items[0];
    for (int32_t i = 1; i < count; ++i)
        box |= items[i];
    bounds = box;
}

// This and the three searches after it return a 1-based number, 0 for none, while GetAt and SetAt
// take 0-based indexes. For a list of one, the box is the entry, so passing the box test is
// already the answer and count is returned.
int32_t TRangeList::IndexContaining(const T3DCoords& c) const {
    if (!bounds.Contains(c)) return 0;
    if (count <= 1) return count;
    for (int32_t i = 0; i < count; ++i)
        if (!IsMarked(items[i]) && items[i].Contains(c)) return i + 1;
    return 0;
}

int32_t TRangeList::IndexContainingRange(const T3DRange& r) const {
    if (!bounds.EqualContains(r)) return 0;
    if (count <= 1) return bounds.Contains(r) ? count : 0;
    for (int32_t i = 0; i < count; ++i)
        if (!IsMarked(items[i]) && items[i].Contains(r)) return i + 1;
    return 0;
}

int32_t TRangeList::IndexEqualContaining(const T3DRange& r) const {
    if (!bounds.EqualContains(r)) return 0;
    if (count <= 1) return count;
    for (int32_t i = 0; i < count; ++i)
        if (!IsMarked(items[i]) && items[i].EqualContains(r)) return i + 1;
    return 0;
}

int32_t TRangeList::IndexIntersecting(const T3DRange& r) const {
    if (!bounds.Intersects(r)) return 0;
    if (count <= 1) return count;
    for (int32_t i = 0; i < count; ++i)
        if (!IsMarked(items[i]) && items[i].Intersects(r)) return i + 1;
    return 0;
}

// Start with index -1; each call moves to the next unmarked entry. At the end index is -1 again,
// so another call starts over.
bool TRangeList::NextValidIndex(int& index) const {
    for (++index; index < count; ++index)
        if (!IsMarked(items[index])) return true;
    index = -1;
    return false;
}

// Replaces an entry by its pieces outside r, cutting by rows, then columns, then planes. In one
// plane, rows and columns 1..10 cut by rows and columns 4..6 leave rows 1..4 and 6..10 at full
// width, then columns 1..4 and 6..10 of rows 4..6. Pieces are appended with the entry's key.
// Returns index - 1, so that a caller's ++ lands on the entry that moved up, or count + 1 when
// nothing could be cut.
int32_t TRangeList::SubtractFromEntry(int32_t index, const T3DRange& r) {
    if (index < 0 || index >= count) return count + 1;
    T3DRange cut = r;
    T3DRange entry = items[index];
    const bool properEntry = entry.MakeProperRange();
    items[index] = entry;
    if (!cut.MakeProperRange() || !properEntry) return count + 1;
    const int64_t key = KeyOf(index);
    for (int d = kSpRows;; d = d == kSpRows ? kSpColumns : kSpPlanes) {
        const int16_t start = entry.Start(d), end = entry.End(d);
        if (start < cut.Start(d)) {
            T3DRange piece = entry;
            piece.SetRight(std::min(end, cut.Start(d)), d);
            AddKeyed(piece, key);
            // The entry shrinks to the part level with the cut, so later dimensions split just
            // that part and the pieces do not overlap.
            entry.SetLeft(cut.Start(d), d);
        }
        if (entry.End(d) > cut.End(d)) {
            T3DRange piece = entry;
            piece.SetLeft(std::max(entry.Start(d), cut.End(d)), d);
            AddKeyed(piece, key);
            entry.SetRight(cut.End(d), d);
        }
        if (d == kSpPlanes) break;
    }
    // What is left of the entry lies inside the range: it goes, also when nothing was cut off
    // (an entry that only its proper form shows inside the range would otherwise be met again
    // and again).
    DeleteAt(index);
    return index - 1;
}

void TRangeList::Subtract(const T3DRange& r, bool* startCovered) {
    SubtractKeyed(r, startCovered, kAnyKey);
}

// Takes r's cells out of the unmarked entries that match the key. startCovered is only ever set to
// true, so the caller must clear it first. r must not refer to an entry of this list, since
// entries move while this runs.
void TRangeList::SubtractKeyed(const T3DRange& r, bool* startCovered, int64_t key) {
    const T3DCoords start(r.colStart, r.rowStart, r.planeStart);
    for (int32_t i = 0; i < count; ++i) {
        if (IsMarked(items[i]) || !Matches(i, key) || !items[i].Intersects(r)) continue;
        if (startCovered && items[i].Contains(start)) *startCovered = true;
        if (r.EqualContains(items[i])) {
            DeleteAt(i);
            --i;
        } else {
            const int32_t next = SubtractFromEntry(i, r);
            if (next > count) break;
            i = next;
        }
    }
    RecomputeBounds();
}

// Adds the cells of both ranges without overlap: if they are apart, both; if one covers the other,
// the outer one; otherwise one whole and the other cut by the shared part.
void TRangeList::AddUnionOf(const T3DRange& r1, const T3DRange& r2) {
    if (!r1.Intersects(r2)) {
        Add(r1);
        Add(r2);
        return;
    }
    if (r1.EqualContains(r2)) {
        Add(r1);
        return;
    }
    if (r2.EqualContains(r1)) {
        Add(r2);
        return;
    }
    T3DRange a = r1, b = r2;
    const T3DRange i = a & b;
    // Chooses which range stays whole. With r1 rows and columns 1..5 and r2 rows and columns 3..8,
    // the shared part 3..5 ends where r1 ends, so they swap: r2 stays whole and r1 leaves rows
    // 1..3 with columns 1..5 and rows 3..5 with columns 1..3.
    if ((i.rowStart == a.rowStart || i.rowEnd == a.rowEnd) &&
        !(i.colStart != a.colStart && i.colEnd != a.colEnd))
        std::swap(a, b);
    Add(a);
    SubtractFromEntry(Add(b), i);
}

bool TRangeList::MergeAdjacent(const T3DRange& r, bool recompute) {
    return MergeAdjacentKeyed(r, recompute, kAnyKey);
}

// Tries to let an existing entry take r in, from the last one back; false means that r is not in
// the list and the caller must add it. If neither covers the other, two dimensions must be equal
// and the third must touch: rows 1..4 and 4..7 over the same columns and planes become rows 1..7.
bool TRangeList::MergeAdjacentKeyed(const T3DRange& r, bool recompute, int64_t key) {
    for (int32_t i = count - 1; i >= 0; --i) {
        if (IsMarked(items[i]) || !Matches(i, key)) continue;
        T3DRange& e = items[i];
        if (e.EqualContains(r)) return true;
        bool merged = false;
        if (r.EqualContains(e)) {
            e = r;
            merged = true;
        } else {
            for (int d = kSpColumns; d <= kSpPlanes && !merged; ++d) {
                const int a = (d + 1) % 3, b = (d + 2) % 3;
                if (e.Start(a) != r.Start(a) || e.End(a) != r.End(a) || e.Start(b) != r.Start(b) ||
                    e.End(b) != r.End(b))
                    continue;
                // Touches misses an r that reaches past the entry at both ends, but with the other
                // two dimensions equal that case was taken by r.EqualContains(e) above.
                if (!Touches(e.Start(d), e.End(d), r.Start(d), r.End(d))) continue;
                e.SetLeft(std::min(e.Start(d), r.Start(d)), d);
                e.SetRight(std::max(e.End(d), r.End(d)), d);
                merged = true;
            }
        }
        if (merged) {
            if (count == 1) bounds = e;
            // Without recompute, a list of two or more keeps its old box, which may now be too
            // small, until the caller calls RecomputeBounds.
            if (recompute) RecomputeBounds();
            return true;
        }
    }
    return false;
}

// The first unmarked entry that covers r, lies in it or holds its first cell settles the call;
// later ones are not looked at. With an entry of rows and columns 1..5 and r of rows and columns
// 3..8 in one plane, rows 5..8 with columns 3..8 and rows 3..5 with columns 5..8 are added.
bool TRangeList::AddMerged(const T3DRange& r) {
    const T3DCoords start(r.colStart, r.rowStart, r.planeStart);
    for (int32_t i = 0; i < count; ++i) {
        if (IsMarked(items[i])) continue;
        // A copy, because Add may move the block while the remaining parts are still worked out
        // from this entry.
        const T3DRange e = items[i];
        if (r.Contains(e)) {
            items[i] = r;
        } else if (e.EqualContains(r)) {
            return true;
        } else if (e.Contains(start)) {
            // The parts of r beyond the entry: the rows after it, then within its rows the
            // planes after it, then within its rows and planes the columns after it.
            T3DRange after = r;
            after.rowStart = e.rowEnd;
            if (after.IsNotEmpty()) Add(after);
            T3DRange planes = r;
            planes.rowEnd = std::min(r.rowEnd, e.rowEnd);
            planes.planeStart = e.planeEnd;
            if (planes.IsNotEmpty()) Add(planes);
            T3DRange cols = r;
            cols.rowEnd = std::min(r.rowEnd, e.rowEnd);
            cols.planeEnd = std::min(r.planeEnd, e.planeEnd);
            cols.colStart = e.colEnd;
            if (cols.IsNotEmpty()) Add(cols);
        } else {
            continue;
        }
        RecomputeBounds();
        return true;
    }
    // No entry meets the range's start: it is added as it stands.
    Add(r);
    return false;
}

void TRangeList::AddWithMode(const T3DRange& r, int mode) {
    switch (mode) {
    case kRangeAddPlain:
        Add(r);
        break;
    case kRangeAddMerged:
        AddMerged(r);
        break;
    case kRangeSubtractKeepStart: {
        bool startCovered = false;
        Subtract(r, &startCovered);
        if (startCovered) {
            T3DRange cell;
            cell = T3DCoords(r.colStart, r.rowStart, r.planeStart);
            Add(cell);
        }
        break;
    }
    case kRangeAddMergedElseSubtract:
        // AddMerged has appended r even when it returns false, so the subtraction takes that entry
        // out again along with r's cells in other entries.
        if (!AddMerged(r)) Subtract(r);
        break;
    case kRangeRecomputeOnly:
        RecomputeBounds();
        break;
    case kRangeSubtract:
        Subtract(r);
        break;
    case kRangeReplaceIfIntersecting:
        if (IndexIntersecting(r)) {
            bool startCovered = false;
            Subtract(r, &startCovered);
            if (startCovered) Add(r);
        }
        break;
    default:
        break;
    }
}

void TRangeList::Normalize() {
    NormalizeKeyed(false);
}

namespace {

// A range that holds no cell: empty in a dimension that is not whole.
bool HoldsNoCell(const T3DRange& r) {
    // A dimension that starts at kSpWholeStart counts as whole, so its start and end are not
    // compared.
    for (int d = kSpColumns; d <= kSpPlanes; ++d)
        if (r.Start(d) != kSpWholeStart && r.Start(d) >= r.End(d)) return true;
    return false;
}

} // namespace

// Each step takes entry 0 out, along with its cells in other entries of the same key, then merges
// it into an entry that fits or appends it. visited counts entries passed since the last restart,
// and the loop ends when it reaches count. Rows 1..4 and 4..7 over equal columns: the first merges
// into the second as 1..7 and visited is 0; the next pass takes 1..7 out and appends it again, so
// visited and count are both 1.
void TRangeList::NormalizeKeyed(bool byKey) {
    // Empty entries hold no cells; left in, one would neither be taken out by the subtraction
    // of itself nor stop being merged into itself.
    for (int32_t i = count - 1; i >= 0; --i)
        if (HoldsNoCell(items[i])) DeleteAt(i);
    int32_t visited = 0;
    while (visited < count) {
        const T3DRange e = items[0];
        const int64_t key = byKey ? KeyOf(0) : kAnyKey;
        // Entries without flags stand only at the end of a flagged list: nothing is left that
        // may be combined.
        if (byKey && key == kNoFlagsKey) return;
        if (HoldsNoCell(e)) {
            // Emptied meanwhile (a failed cut leaves an entry in its mended form): it goes.
            DeleteAt(0);
            continue;
        }
        if (IsMarked(e)) {
            // A marked entry takes part in no set operation: it only goes to the end.
            DeleteAt(0);
            AddKeyed(e, key == kAnyKey ? 0 : key);
            ++visited;
            continue;
        }
        const int32_t before = count;
        SubtractKeyed(e, nullptr, key);
        // Pieces cut off overlapping entries stand behind entries already visited: the walk
        // starts over so that they are visited too.
        const bool cut = count != before - 1;
        if (MergeAdjacentKeyed(e, true, key)) {
            visited = 0;
        } else {
            AddKeyed(e, key == kAnyKey ? 0 : key);
            visited = cut ? 0 : visited + 1;
        }
    }
}

void TRangeList::MakeDisjoint() {
    MakeDisjointKeyed(false);
}

// Finds two overlapping entries, takes the cells of both out of the list and adds their union back
// in pieces that do not overlap. By key, entries with different flags may still overlap
// afterwards.
void TRangeList::MakeDisjointKeyed(bool byKey) {
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t j = i + 1; j < count; ++j) {
            const int64_t key = byKey ? KeyOf(i) : kAnyKey;
            if (byKey && (key == kNoFlagsKey || KeyOf(j) != key)) continue;
            if (IsMarked(items[i]) || IsMarked(items[j]) || !items[i].Intersects(items[j]))
                continue;
            const T3DRange a = items[i], b = items[j];
            SubtractKeyed(a, nullptr, key);
            SubtractKeyed(b, nullptr, key);
            if (byKey) {
                // The union of two entries of the same flags keeps them.
                TRangeList joined;
                joined.AddUnionOf(a, b);
                for (int32_t k = 0; k < joined.count; ++k)
                    AddKeyed(joined.items[k], key);
            } else {
                AddUnionOf(a, b);
            }
            // Both entries are gone and those behind them have moved up, so the walk steps back:
            // from i = 3 it goes on at 2, from 1 or 0 at 0.
            i = std::max(i - 2, -1);
            break;
        }
    }
}

void TRangeList::RemoveImproper() {
    for (int32_t i = count - 1; i >= 0; --i) {
        T3DRange r = items[i];
        if (!r.MakeProperRange()) DeleteAt(i);
    }
}

// A mark is kRangeMarkOffset added to the plane start. The box is computed again because it was
// built from the shifted starts.
void TRangeList::Unmark() {
    for (int32_t i = 0; i < count; ++i)
        if (IsMarked(items[i]))
            items[i].planeStart = static_cast<int16_t>(items[i].planeStart - kRangeMarkOffset);
    RecomputeBounds();
}

// Clips the entries to r and normalizes the pieces, since overlapping ones would count cells twice
// in the volume. For rows and columns 1..4, four arms of 2 cells around a middle cell give 4 * 2 +
// 1 = 9, the volume of r, though they form no single box.
bool TRangeList::CoversRange(const T3DRange& r) const {
    if (!bounds.EqualContains(r)) return false;
    if (count <= 1) return true;
    T3DRange proper = r;
    if (!proper.MakeProperRange()) return true; // an empty range is covered
    TRangeList pieces;
    for (int32_t i = 0; i < count; ++i) {
        if (IsMarked(items[i])) continue;
        T3DRange e = items[i];
        if (!e.MakeProperRange()) continue;
        const T3DRange piece = e & proper;
        if (piece.IsNotEmpty()) pieces.Add(piece);
    }
    pieces.Normalize();
    if (pieces.count == 1) return pieces.items[0].EqualContains(proper);
    // Disjoint pieces that cannot be merged into one box (a pinwheel) still cover the range
    // when together they hold as many cells.
    int64_t cells = 0;
    for (int32_t i = 0; i < pieces.count; ++i)
        cells += Volume(pieces.items[i]);
    return cells == Volume(proper);
}

// Writes nothing for fewer than two entries: a single one is held in bounds, from which Unflatten
// rebuilds it when given no stream. Three entries give the tag, the packed length 36 and 18 words.
void TRangeList::Flatten(TStream& stream, uint32_t tag) {
    if (count < 2) return;
    stream << tag;
    stream.WritePackedUInt32(static_cast<uint32_t>(count) * kT3DRangeBytes);
    WriteRangeWords(stream, items, count);
}

void TRangeList::ReadRangeWords(TStream& stream, T3DRange* ranges, int32_t n) {
    TStreamReadRun run(stream);
    for (int32_t i = 0; i < n;) {
        const int32_t fit = std::min(n - i, run.Room<int16_t>() / kRangeWords);
        if (fit == 0) {
            T3DRange& r = ranges[i++];
            run >> r.colEnd >> r.rowEnd >> r.colStart >> r.rowStart >> r.planeStart >> r.planeEnd;
            continue;
        }
        const auto block = run.Reserve<int16_t>(fit * kRangeWords);
        for (int32_t k = 0; k < fit; ++k) {
            T3DRange& r = ranges[i + k];
            const int32_t w = k * kRangeWords;
            r.colEnd = block.Get(w), r.rowEnd = block.Get(w + 1), r.colStart = block.Get(w + 2);
            r.rowStart = block.Get(w + 3), r.planeStart = block.Get(w + 4);
            r.planeEnd = block.Get(w + 5);
        }
        i += fit;
    }
}

void TRangeList::ReadRanges(TStream& data, uint32_t bytes) {
    // The length is checked in full before it sizes an allocation. A block of one range is
    // refused, since Flatten does not write one.
    if (bytes % kT3DRangeBytes != 0 || bytes / kT3DRangeBytes < 2 ||
        bytes / kT3DRangeBytes > static_cast<uint32_t>(kRangeListMaxCount) ||
        !data.BytesAvailable(static_cast<int32_t>(bytes)))
        ThrowError(kStatusBadCluster);
    const auto n = static_cast<int32_t>(bytes / kT3DRangeBytes);
    auto* block =
        static_cast<T3DRange*>(Reallocate(nullptr, sizeof(T3DRange) * static_cast<size_t>(n)));
    // The words go into a separate block, so a read that throws leaves the list as it was; only
    // afterwards does the list take the block over.
    try {
        ReadRangeWords(data, block, n);
    } catch (...) {
        std::free(block);
        throw;
    }
    RemoveAll();
    items = block;
    count = static_cast<int16_t>(n);
    capacity = static_cast<int16_t>(n);
    RecomputeBounds();
}

void TRangeList::Unflatten(TStream* data, uint32_t tag) {
    if (!data) {
        // Without a stream, the box set beforehand becomes the only entry. It is copied first
        // because RemoveAll clears it; a null box gives an empty list.
        const T3DRange kept = bounds;
        RemoveAll();
        if (!kept.IsNull()) Add(kept);
        return;
    }
    uint32_t stored = 0;
    *data >> stored;
    if (stored != tag) ThrowError(kStatusBadCluster);
    ReadRanges(*data, data->ReadPackedUInt32());
}

// ---- TFlagRangeList

TFlagRangeList::TFlagRangeList(uint8_t listOptions_, bool keepSpare)
    : TRangeList(keepSpare),
      listOptions(listOptions_ & (kFlagListCompact | kFlagListMergeByFlags)) {}

TFlagRangeList::TFlagRangeList(const TFlagRange& first, uint8_t listOptions_, bool keepSpare)
    : TFlagRangeList(listOptions_, keepSpare) {
    Add(first, first.flags);
}

TFlagRangeList::~TFlagRangeList() {
    std::free(flags);
}

// Flags are widened as unsigned, so no value can equal the negative kNoFlagsKey: flags of -2 give
// the key 4294967294.
int64_t TFlagRangeList::KeyOf(int32_t index) const {
    if (index >= flagsCount) return kNoFlagsKey;
    return static_cast<int64_t>(static_cast<uint32_t>(flags[index]));
}

// Entries before this one that had no flags get 0: with 2 flags held, setting index 4 also sets 2
// and 3 to 0 and leaves flagsCount at 5.
void TFlagRangeList::SetFlags(int32_t index, int32_t value) {
    if (index >= flagsCapacity) {
        const int32_t grown = std::min(kRangeListMaxCount, std::max(index + 1, flagsCapacity * 2));
        flags =
            static_cast<int32_t*>(Reallocate(flags, sizeof(int32_t) * static_cast<size_t>(grown)));
        flagsCapacity = static_cast<int16_t>(grown);
    }
    for (int32_t i = flagsCount; i < index; ++i)
        flags[i] = 0;
    flags[index] = value;
    if (index >= flagsCount) flagsCount = static_cast<int16_t>(index + 1);
}

void TFlagRangeList::ResetThresholds() {
    compactThreshold = kFlagListCompactStep;
    mergeThreshold = kFlagListMergeStep;
    listOptions &= static_cast<uint8_t>(~kFlagListMerged);
}

int32_t TFlagRangeList::Add(const T3DRange& r, int32_t value) {
    // Tidying runs before the new entry goes in, so the returned index stays right. It is skipped
    // while the list is busy, because set operations add entries themselves and rely on their
    // positions.
    if (busy == 0) {
        if ((listOptions & kFlagListMergeByFlags) && count >= mergeThreshold) {
            mergeThreshold =
                static_cast<int16_t>(std::min(kRangeListMaxCount, count + kFlagListMergeStep));
            MergeByFlags();
            listOptions |= kFlagListMerged;
            compactThreshold =
                static_cast<int16_t>(std::min(kRangeListMaxCount, count + kFlagListMergeStep + 1));
        } else if ((listOptions & kFlagListCompact) && count >= compactThreshold) {
            compactThreshold =
                static_cast<int16_t>(std::min(kRangeListMaxCount, count + kFlagListCompactStep));
            Normalize();
            compactThreshold =
                static_cast<int16_t>(std::min(kRangeListMaxCount, count + kFlagListCompactStep));
        }
    }
    const int32_t index = TRangeList::Add(r);
    SetFlags(index, value);
    return index;
}

void TFlagRangeList::DeleteAt(int32_t index) {
    if (index < 0 || index >= count) return;
    if (index < flagsCount) {
        std::memmove(flags + index, flags + index + 1,
                     sizeof(int32_t) * static_cast<size_t>(flagsCount - index - 1));
        --flagsCount;
        if (flagsCount == 0) ResetThresholds();
    }
    TRangeList::DeleteAt(index);
}

void TFlagRangeList::RemoveAll() {
    TRangeList::RemoveAll();
    std::free(flags);
    flags = nullptr;
    flagsCount = 0;
    flagsCapacity = 0;
    ResetThresholds();
}

void TFlagRangeList::AddList(const TRangeList& other, int32_t value) {
    for (int32_t i = 0; i < other.Count(); ++i)
        Add(other.At(i), value);
}

void TFlagRangeList::AddAll(const TFlagRangeList& other) {
    for (int32_t i = 0; i < other.Count(); ++i)
        Add(other.At(i), other.FlagsAt(i));
}

// In a merged list the first entry with the same flags is widened to a box around r as well, which
// may take in cells that lie between the two.
void TFlagRangeList::AddRange(const T3DRange& r, int32_t value) {
    if (listOptions & kFlagListMerged) {
        for (int32_t i = 0; i < flagsCount && i < count; ++i)
            if (flags[i] == value) {
                items[i] |= r;
                if (count == 1) bounds = items[0];
                bounds |= r;
                return;
            }
        Add(r, value);
        return;
    }
    Add(r, value);
    // The Add above may have merged the list just before it appended r; merging again brings r
    // into the entry with its flags.
    if (listOptions & kFlagListMerged) MergeByFlags();
}

void TFlagRangeList::GetAt(int32_t index, TFlagRange* out) const {
    TRangeList::GetAt(index, out);
    out->flags = FlagsAt(index);
}

void TFlagRangeList::SetAt(int32_t index, const TFlagRange& r) {
    TRangeList::SetAt(index, r);
    SetFlags(index, r.flags);
}

int32_t TFlagRangeList::IndexContaining(const T3DCoords& c, int32_t value) const {
    const int32_t found = TRangeList::IndexContaining(c);
    // An entry past flagsCount has no flags and is no match, whatever value is asked for.
    return found && FlagsAt(found - 1) == value && found - 1 < flagsCount ? found : 0;
}

int32_t TFlagRangeList::IndexIntersecting(const T3DRange& r, int32_t value) const {
    const int32_t found = TRangeList::IndexIntersecting(r);
    return found && FlagsAt(found - 1) == value && found - 1 < flagsCount ? found : 0;
}

void TFlagRangeList::Subtract(const TFlagRange& r, bool* startCovered) {
    SubtractKeyed(r, startCovered, static_cast<int64_t>(static_cast<uint32_t>(r.flags)));
}

namespace {

// Suspends a flagged list's own compaction while one of its set operations runs.
class TBusyList {
public:
    explicit TBusyList(TFlagRangeList& l) : list(l) { list.BeginBusy(); }
    ~TBusyList() { list.EndBusy(); }
    TBusyList(const TBusyList&) = delete;
    TBusyList& operator=(const TBusyList&) = delete;

private:
    TFlagRangeList& list;
};

} // namespace

void TFlagRangeList::MakeDisjoint() {
    TBusyList busyList(*this);
    MakeDisjointKeyed(true);
}

void TFlagRangeList::Normalize() {
    TBusyList busyList(*this);
    NormalizeKeyed(true);
}

void TFlagRangeList::MakeDisjointAndNormalize() {
    MakeDisjoint();
    Normalize();
}

// Replaces the entries that share a flags value by the box around them: rows 1..3 and 7..9 become
// 1..9, the rows between included. Entries without flags stay as they are.
void TFlagRangeList::MergeByFlags() {
    for (int32_t i = 0; i < count && i < flagsCount; ++i) {
        T3DRange box = items[i];
        for (int32_t j = count - 1; j > i; --j)
            if (j < flagsCount && flags[j] == flags[i]) {
                box |= items[j];
                DeleteAt(j);
            }
        // Stored after the deletions, because going down to one entry moves items back to bounds.
        items[i] = box;
        if (count == 1) bounds = box;
    }
    RecomputeBounds();
}

void TFlagRangeList::Flatten(TStream& stream, uint32_t tag) {
    TRangeList::Flatten(stream, tag);
    if (flagsCount < 1) return;
    stream << tag;
    stream.WritePackedUInt32(static_cast<uint32_t>(flagsCount) * 4);
    WriteFlagWords(stream, flags, flagsCount);
}

void TFlagRangeList::Unflatten(TStream* data, uint32_t tag) {
    const T3DRange kept = bounds;
    // RemoveAll clears bounds, which the base's Unflatten needs as the single entry when it is
    // given no stream.
    RemoveAll();
    bounds = kept;
    if (!data) {
        TRangeList::Unflatten(nullptr, tag);
        return;
    }
    // Without a block of ranges the bounding range is the one entry; a block of ranges holds at
    // least two, so a first block of one flags word is the flags of that one entry.
    uint32_t stored = 0;
    *data >> stored;
    if (stored != tag) ThrowError(kStatusBadCluster);
    uint32_t bytes = data->ReadPackedUInt32();
    if (bytes >= 2u * kT3DRangeBytes) {
        ReadRanges(*data, bytes);
        if (data->EndOfStream()) return;
        *data >> stored;
        if (stored != tag) ThrowError(kStatusBadCluster);
        bytes = data->ReadPackedUInt32();
    } else {
        TRangeList::Unflatten(nullptr, tag);
    }
    // Fewer flags than entries are accepted, more are not, so that the flags never outnumber the
    // entries they belong to.
    if (bytes % 4 != 0 || bytes / 4 > static_cast<uint32_t>(count) || bytes == 0 ||
        !data->BytesAvailable(static_cast<int32_t>(bytes)))
        ThrowError(kStatusBadCluster);
    const auto n = static_cast<int32_t>(bytes / 4);
    TStreamReadRun run(*data);
    for (int32_t i = 0; i < n;) {
        const auto block = run.Reserve<int32_t>(n - i);
        if (block.Count() == 0) {
            int32_t value = 0;
            run >> value;
            SetFlags(i++, value);
            continue;
        }
        for (int32_t k = 0; k < block.Count(); ++k)
            SetFlags(i + k, block.Get(k));
        i += block.Count();
    }
}
