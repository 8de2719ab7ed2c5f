/*
 * Lets a block of sheet cells travel as a single value whose payload points to a heap record.
 * SheetRangeValueManager carries out copying, disposal and list access on that record, while
 * CountSheetRange fixes its extent and walking mode, which SheetRangeElement and the iterators
 * then rely on. An element number is turned into a cell by arithmetic or a walk round merged
 * ranges, or the stored cells are stepped through in tree order. Both iterators work on a private
 * copy, so recounting or clipping there leaves the source value's record alone.
 */
#include "extensions/Spreadsheet/model/sheet_range_value.h"

#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/kernel/value_list_iterator.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"

#include <algorithm>

namespace {

// Gives null for a null value, another type or a zero payload, so callers need just one check
// before touching the record.
TSheetRangeValue* RecordOf(const TSimpleValue* value) {
    return value && value->Type() == kTypeSheetRangeValue
               ? reinterpret_cast<TSheetRangeValue*>(value->payload)
               : nullptr;
}

// The iterator is deleted before the contents are released, because it was built on the tree
// belonging to those contents.
void FreeRecord(TSheetRangeValue* record) {
    if (!record) return;
    delete[] record->merged;
    delete record->valueIterator;
    if (record->contents) record->contents->Release();
    delete record;
}

TTypeRegistrator sSheetRangeValueType(kTypeSheetRangeValue, &SheetRangeValueManager);

// The range the walks cover: a whole dimension as all its lines.
T3DRange WalkRange(const T3DRange& range) {
    // Validation happens on a copy, so the caller's range keeps its form unless the result is
    // stored back, as ClipToUsed and the every-cell branch of CountSheetRange do.
    T3DRange r = range;
    r.ValidateColRow();
    return r;
}

// Finds the count by walking the stored cells once from start to end, so its cost grows with the
// cells in the range. Without contents or a tree the count is 0.
int32_t CountValueCells(TSheetRangeValue* record) {
    CSpValueTree* tree = record->contents ? record->contents->Tree() : nullptr;
    if (!tree) return 0;
    const T3DRange r = WalkRange(record->range);
    TSPVRIterator walk(tree, &r);
    int32_t n = 0;
    int32_t index = 0;
    while (walk.PlusPlus(index))
        ++n;
    return n;
}

// Cuts the range to the lines up to one behind the last used cell inside it.
void ClipToUsed(TSheetRangeValue* record) {
    CSpValueTree* tree = record->contents ? record->contents->Tree() : nullptr;
    T3DRange r = WalkRange(record->range);
    // Stays at zero when no stored cell is met. Each end is then cut to at most 1: a range
    // starting at the origin keeps one cell, while one starting at column 3 gets a width of -2,
    // which CountSheetRange counts as empty.
    T3DCoords last(0, 0, 0);
    if (tree) {
        TSPVRIterator walk(tree, &r);
        int32_t index = 0;
        T3DCoords c;
        while (walk.PlusPlus(index, nullptr, &c)) {
            last.col = std::max(last.col, c.col);
            last.row = std::max(last.row, c.row);
            last.plane = std::max(last.plane, c.plane);
        }
    }
    // Ends are exclusive, hence the added 1, and the minimum means clipping can shrink the range
    // but not widen it. With stored cells at column 2, row 9 and column 4, row 3 of plane 0, the
    // ends become at most 5, 10 and 1.
    r.colEnd = std::min<int16_t>(r.colEnd, static_cast<int16_t>(last.col + 1));
    r.rowEnd = std::min<int16_t>(r.rowEnd, static_cast<int16_t>(last.row + 1));
    r.planeEnd = std::min<int16_t>(r.planeEnd, static_cast<int16_t>(last.plane + 1));
    record->range = r;
}

// The value of the cell into *out (the empty value for a cell without record).
void CellValue(CSpContents* sheet, const T3DCoords& cell, TValue* out) {
    out->Dispose();
    const int32_t index = sheet ? sheet->GetValueIndex(cell) : 0;
    // Index 0 stands for no stored cell, and a null sheet is treated the same way; the output then
    // stays empty, as disposed above.
    if (!index) return;
    TExtendedDataParams record;
    sheet->GetCellViaIndex(index, &record);
    sheet->Data2Value(&record, out, false);
    FreeExtendedData(&record);
}

// The cell of element n of an all-cells walk, merged ranges counted once at their anchors.
bool CellOfElement(const TSheetRangeValue* record, int32_t n, T3DCoords* cell) {
    const T3DRange& r = record->range;
    const int32_t w = record->width, h = record->height;
    if (w <= 0 || h <= 0 || record->planes <= 0 || n < 1) return false;
    if (!record->merged || record->mergedCount <= 0) {
        // Without merged ranges the position is plain arithmetic. For 3 columns and 2 rows,
        // element 5 gives k = 4, so column offset 1, row offset 1, plane offset 0; element 7 gives
        // k = 6 and starts the next plane.
        const int32_t k = n - 1;
        const int32_t plane = r.planeStart + k / (w * h);
        if (plane >= r.planeStart + record->planes) return false;
        *cell =
            T3DCoords(static_cast<int16_t>(r.colStart + k % w),
                      static_cast<int16_t>(r.rowStart + (k / w) % h), static_cast<int16_t>(plane));
        return true;
    }
    // Start from the merged range whose running count is the largest not above n.
    T3DCoords at(r.colStart, r.rowStart, r.planeStart);
    // Holds the element number that the next counted cell will get. The running count of a merged
    // range is taken as the number of its anchor, so starting at an anchor with running count 4
    // and looking for element 6 leaves only two more cells to count.
    int32_t counted = 1;
    for (int32_t i = 0; i < record->mergedCount; ++i) {
        const TSheetRangeMerged& m = record->merged[i];
        if (m.runningCount <= n && m.runningCount >= counted &&
            r.Contains(T3DCoords(m.range.colStart, m.range.rowStart, m.range.planeStart))) {
            counted = m.runningCount;
            at = T3DCoords(m.range.colStart, m.range.rowStart, m.range.planeStart);
        }
    }
    const auto coveredBy = [&](const T3DCoords& c) -> const TSheetRangeMerged* {
        for (int32_t i = 0; i < record->mergedCount; ++i)
            if (record->merged[i].range.Contains(c)) return &record->merged[i];
        return nullptr;
    };
    for (;;) {
        if (at.plane >= r.planeStart + record->planes) return false;
        const TSheetRangeMerged* m = coveredBy(at);
        // A cell outside all merged ranges counts as its own anchor. Covered cells that are not
        // the top-left cell of the first plane get no number, so the walk passes them without
        // raising the count.
        const bool anchor = !m || (m->range.colStart == at.col && m->range.rowStart == at.row &&
                                   m->range.planeStart == at.plane);
        if (anchor) {
            if (counted == n) {
                *cell = at;
                return true;
            }
            ++counted;
        }
        // The rest of a merged range's row is skipped.
        if (m) at.col = static_cast<int16_t>(std::max<int32_t>(at.col, m->range.colEnd - 1));
        // For a merged range over columns 2 to 4 the end is 5, so the line above moves to column 4
        // and this step lands on 5. Passing the last column wraps to the next row, and passing the
        // last row wraps to the next plane.
        if (++at.col >= r.colStart + w) {
            at.col = r.colStart;
            if (++at.row >= r.rowStart + h) {
                at.row = r.rowStart;
                ++at.plane;
            }
        }
    }
}

} // namespace

void CountSheetRange(TSheetRangeValue* record, uint16_t flags) {
    if (!record) return;
    // Clipping has to come first, since the sizes and the count below are taken from the range it
    // leaves behind.
    if (flags & kRangeIterClip) ClipToUsed(record);
    record->valueCellsOnly = (flags & kRangeIterValueCells) != 0;
    const T3DRange r = WalkRange(record->range);
    record->width = r.colEnd - r.colStart;
    record->height = r.rowEnd - r.rowStart;
    record->planes = r.planeEnd - r.planeStart;
    if (record->valueCellsOnly) {
        record->count = CountValueCells(record);
    } else {
        // The validated range is stored because CellOfElement adds its offsets to these starts and
        // must agree with the sizes just computed. In value-cell mode the range can stay as it is,
        // since each walk validates its own copy.
        record->range = r;
        const bool empty = record->width <= 0 || record->height <= 0 || record->planes <= 0;
        // The product is formed in 64 bits and capped: 1000 columns by 30000 rows by 100 planes is
        // 3000000000, which is stored as INT32_MAX.
        record->count =
            empty ? 0
                  : static_cast<int32_t>(std::min<int64_t>(
                        int64_t{record->width} * record->height * record->planes, INT32_MAX));
    }
}

// The record takes its own reference on the sheet, given back by FreeRecord when the value is
// disposed. The range is made proper before counting, since the sizes are end minus start. With a
// null sheet the elements are still counted but read as empty.
void SetSheetRangeValue(CSpContents* sheet, const T3DRange& range, TValue* out) {
    auto* record = new TSheetRangeValue;
    record->contents = sheet;
    if (sheet) sheet->AddRef();
    record->range = range;
    record->range.MakeProperRange();
    CountSheetRange(record, 0);
    out->Set(kTypeSheetRangeValue, reinterpret_cast<uintptr_t>(record));
}

bool SheetRangeElement(TSheetRangeValue* record, int32_t n, TValue* out) {
    out->Dispose();
    if (!record || n < 1 || n > record->count) return false;
    if (record->valueCellsOnly) {
        CSpValueTree* tree = record->contents ? record->contents->Tree() : nullptr;
        if (!tree) return false;
        // The walk is made on first use and kept in the record. In this mode n is used only for
        // the bounds check: each call moves the walk on by one stored cell, so elements come out
        // in walk order.
        if (!record->valueIterator) {
            const T3DRange r = WalkRange(record->range);
            record->valueIterator = new TSPVRIterator(tree, &r);
        }
        int32_t index = 0;
        if (!record->valueIterator->PlusPlus(index)) return false;
        TExtendedDataParams cell;
        record->contents->GetCellViaIndex(index, &cell);
        record->contents->Data2Value(&cell, out, false);
        FreeExtendedData(&cell);
        return true;
    }
    T3DCoords cell;
    if (!CellOfElement(record, n, &cell)) return false;
    CellValue(record->contents, cell, out);
    return true;
}

// The type of the block depends on the operation: the value itself for dispose and copy, a
// TListOpBlock for the list operations. A list operation on something without a record is answered
// as not handled.
uint32_t SheetRangeValueManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kSheetRangeValueKind;
    case kOpDispose: {
        auto* v = static_cast<TSimpleValue*>(block);
        FreeRecord(RecordOf(v));
        // Clearing the payload makes a second dispose harmless, since RecordOf then finds no
        // record.
        v->payload = 0;
        return kManagerHandled;
    }
    case kOpCopy: {
        auto* v = static_cast<TSimpleValue*>(block);
        // On entry the value being copied still carries the payload of its source, so the record
        // read here belongs to the source and must not be changed or freed.
        const TSheetRangeValue* source = RecordOf(v);
        v->flags &= ~kValueDataNotOwned;
        if (!source) return kManagerHandled;
        auto* copy = new TSheetRangeValue(*source);
        // The walk in progress stays with the original; the copy makes its own.
        copy->valueIterator = nullptr;
        // The memberwise copy shares the source's array, so the pointer is cleared and a new array
        // made; otherwise both records would delete the same one.
        copy->merged = nullptr;
        if (copy->contents) copy->contents->AddRef();
        if (source->merged && source->mergedCount > 0) {
            copy->merged = new TSheetRangeMerged[static_cast<size_t>(source->mergedCount)];
            std::copy(source->merged, source->merged + source->mergedCount, copy->merged);
        } else {
            // Keeps count and pointer in step: a record without an array has no merged entries.
            copy->mergedCount = 0;
        }
        v->payload = reinterpret_cast<uintptr_t>(copy);
        return kManagerHandled;
    }
    case kOpListCount: {
        auto* b = static_cast<TListOpBlock*>(block);
        TSheetRangeValue* record = b ? RecordOf(b->list) : nullptr;
        if (!record) return kManagerNotHandled;
        b->result = static_cast<uint32_t>(record->count);
        return kManagerHandled;
    }
    case kOpListNth: {
        auto* b = static_cast<TListOpBlock*>(block);
        TSheetRangeValue* record = b ? RecordOf(b->list) : nullptr;
        if (!record) return kManagerNotHandled;
        b->answer = nullptr;
        b->key = 0;
        auto* element = new TValue;
        if (!SheetRangeElement(record, b->index, element)) {
            element->Release();
            return kManagerHandled;
        }
        // Empty elements are left unconverted, so the answer can be an empty value even when a
        // type was asked for.
        if (b->wantedType && b->wantedType != element->Type() && !element->IsEmpty()) {
            TValue* converted = element->Convert(b->wantedType, b->context);
            element->Release();
            element = converted;
        }
        b->answer = element;
        return kManagerHandled;
    }
    case kOpListIterator: {
        auto* b = static_cast<TListOpBlock*>(block);
        TSheetRangeValue* record = b ? RecordOf(b->list) : nullptr;
        if (!record) return kManagerNotHandled;
        const auto* value = static_cast<const TValue*>(b->list);
        if (b->options & kRangeIterFlags) {
            // The sheet's own walks, asked for with their flags.
            if (b->options & kRangeIterValueCells)
                b->iterator = new TRandomRangeIterator(value, b->options);
            else
                b->iterator = new TOrderedRangeIterator(value, b->options);
        } else {
            // The generic walk of value lists, element by element.
            CountSheetRange(record, 0);
            b->iterator = new TValueListIterator(value, true, b->context);
        }
        return kManagerHandled;
    }
    default:
        return kManagerNotHandled;
    }
}

// ---- TOrderedRangeIterator ----

TOrderedRangeIterator::TOrderedRangeIterator(const TValue* source, uint16_t flags_)
    : value(new TValue(*source)), flags(flags_) {
    TSheetRangeValue* record = RecordOf(value);
    // The value-cell flag is masked out so that the copy counts every cell, while a clip request
    // still takes effect.
    CountSheetRange(record, static_cast<uint16_t>(flags & ~kRangeIterValueCells));
    const int32_t count = record ? record->count : TValueList::CountOf(value);
    IndexIteratorInit(1, count, count);
}

TOrderedRangeIterator::~TOrderedRangeIterator() {
    if (current) current->Release();
    value->Release();
}

bool TOrderedRangeIterator::UPlusPlus(void* out) {
    auto* data = static_cast<TVListIterData*>(out);
    if (current) current->Release();
    current = nullptr;
    data->value = nullptr;
    int32_t index = 0;
    if (!PlusPlus(&index)) {
        data->index = 0;
        return false;
    }
    data->index = index;
    TSheetRangeValue* record = RecordOf(value);
    // The constructor left the record in every-cell mode, so this reads the cell by its number.
    // The other branch uses generic element access, which also serves a source that is not a sheet
    // range.
    if (record && (flags & kRangeIterNumbers)) {
        current = new TValue;
        SheetRangeElement(record, index, current);
    } else {
        current = static_cast<TRecord*>(value)->NthElement(index, nullptr, 0, nullptr);
    }
    if (current && data->wantedType && data->wantedType != current->Type() && !current->IsEmpty()) {
        TValue* converted = current->Convert(data->wantedType);
        current->Release();
        current = converted;
    }
    data->value = current;
    return current != nullptr;
}

// ---- TRandomRangeIterator ----

TRandomRangeIterator::TRandomRangeIterator(const TValue* source, uint16_t flags_)
    : value(new TValue(*source)), flags(flags_) {
    TSheetRangeValue* record = RecordOf(value);
    CountSheetRange(record, static_cast<uint16_t>(flags | kRangeIterValueCells));
    if (record && record->contents && record->contents->Tree()) {
        const T3DRange r = WalkRange(record->range);
        walk = new TSPVRIterator(record->contents->Tree(), &r);
    }
    const int32_t count = record ? record->count : 0;
    // This counts every stored cell in the range, while UPlusPlus also filters by kind, so it is
    // an upper limit on what is delivered.
    IndexIteratorInit(1, count, count);
}

TRandomRangeIterator::~TRandomRangeIterator() {
    if (current) current->Release();
    // The walk goes before the value, because the value's record holds the reference on the
    // contents whose tree is being walked.
    delete walk;
    value->Release();
}

bool TRandomRangeIterator::UPlusPlus(void* out) {
    auto* data = static_cast<TVListIterData*>(out);
    data->value = nullptr;
    TSheetRangeValue* record = RecordOf(value);
    int32_t index = 0;
    TCellDataSp cell;
    while (walk && record && walk->PlusPlus(index, &cell)) {
        const uint16_t kind = cell.flags & kCellKindMask;
        if (kind == kCellKindNone || kind >= kCellKindTenant) continue;
        // A numbers-only walk passes just the kinds named here, so dates and texts are skipped.
        if ((flags & kRangeIterNumbers) && kind != kCellKindError && kind != kCellKindFixed &&
            kind != kCellKindDouble && kind != kCellKindTime)
            continue;
        // Numbers only the delivered cells, so indexes run 1, 2, 3 without gaps, whatever was
        // skipped between them.
        data->index = ++delivered;
        if (current) current->Release();
        current = new TValue;
        if (kind == kCellKindFixed && data->wantedType == kTypeDouble) {
            // Fixed values hold 16 fraction bits: 98304 gives 1.5. The signed cast keeps negatives
            // right, so 0xFFFF8000 gives -0.5. Making the double here also means the conversion
            // below is not needed.
            const double d = static_cast<int32_t>(cell.value1) / 65536.0;
            current->Set(kTypeDouble, &d, 8, false);
        } else if (kind == kCellKindFixed) {
            current->Set(kTypeFixed, static_cast<uintptr_t>(cell.value1));
        } else {
            record->contents->GetCellViaIndex(index, current);
        }
        if (data->wantedType && data->wantedType != current->Type() && !current->IsEmpty()) {
            TValue* converted = current->Convert(data->wantedType);
            current->Release();
            current = converted;
        }
        data->value = current;
        return current != nullptr;
    }
    if (current) current->Release();
    current = nullptr;
    data->index = 0;
    return false;
}
