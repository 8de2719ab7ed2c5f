/*
 * Keeps one fixed-size record per cell of a three-dimensional sheet as nested runs: bands of
 * planes hold lines of rows, which hold entries of columns, and the run lengths of a level add up
 * to the full extent of its dimension. An edit cuts the runs at the borders of its range, changes
 * the pieces inside and ends in MergeAll, which joins equal neighbours, works out allDefault anew,
 * brings the style uses up to date and tells the change receiver. An optional data object decides
 * how records compare, extend and count their styles. Moves and pastes work on copied lines, so
 * the source may overlap the target. For storage the levels are turned into list elements plus one
 * packed number per band, and reading checks these before the levels are replaced. The iterator
 * walks a snapshot of boxes taken from the levels.
 */
#include "extensions/Spreadsheet/model/new_matrix_list.h"

#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/matrix_data_object.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "runtime/application/threads/loom.h"

#include <algorithm>
#include <cstring>

namespace {

// Positions count from 1 and ranges are half-open, so this is the end of a range that reaches the
// last column or plane. Columns 3 and 4 are written as start 3, end 5. Rows have their own limit,
// rowMaximum + 1.
constexpr int16_t kMatrixEnd = kMatrixCells + 1;
// A run this long counts as formatting of whole lines: only its first unit is used.
constexpr int32_t kMatrixLongRun = 8003;

// Copies the two bytes instead of casting the pointer, because a field inside a stored line need
// not lie on an even address. With swapped set, 0x0102 becomes 0x0201.
int16_t Get16(const uint8_t* p, bool swapped) {
    uint16_t v = 0;
    std::memcpy(&v, p, 2);
    if (swapped) v = static_cast<uint16_t>(v << 8 | v >> 8);
    return static_cast<int16_t>(v);
}

// Appends the value in the byte order of the running machine. A reader with the other order turns
// it round through the swapped argument of Get16.
void Put16(std::vector<uint8_t>& out, int16_t v) {
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), b, b + 2);
}

// Takes the value in 32 bits, so a sum that has left the 16-bit range is clamped before it is
// narrowed. Both bounds must themselves fit in 16 bits, with low no greater than high.
int16_t Clamp16(int32_t v, int32_t low, int32_t high) {
    return static_cast<int16_t>(std::clamp(v, low, high));
}

// Compares run by run, so two lines with the same cells but different cuts count as different:
// entries of 2 and 3 columns do not equal one entry of 5. MergeAll therefore merges the entries
// first. The row counts are left out on purpose of the result, since lines of different height may
// still be joined.
bool SameEntries(const TMatrixLine& a, const TMatrixLine& b, size_t recordSize) {
    if (a.entries.size() != b.entries.size()) return false;
    for (size_t i = 0; i < a.entries.size(); ++i)
        if (a.entries[i].columns != b.entries[i].columns ||
            std::memcmp(a.entries[i].data.data(), b.entries[i].data.data(), recordSize) != 0)
            return false;
    return true;
}

// Cuts a run of lines (or entries) at the given count from its start, keeping what lies
// before: the generic trim of the row or column space after an insertion.
template <class T, class Count>
void KeepFirst(std::vector<T>& runs, int32_t total, Count count) {
    // With runs of 5, 3 and 4 and a total of 10, the sum reaches 8, the third run would pass the
    // total and is shortened to 2, and whatever follows is dropped. Runs that add up to less than
    // the total are not lengthened. The count function must return a reference here, since the run
    // is shortened through it.
    int32_t sum = 0;
    size_t i = 0;
    for (; i < runs.size() && sum < total; ++i) {
        const int32_t n = count(runs[i]);
        if (sum + n > total) {
            count(runs[i]) = static_cast<int16_t>(total - sum);
            sum = total;
        } else {
            sum += n;
        }
    }
    runs.resize(i);
}

// The index of the run that holds the 1-based position, or -1.
template <class T, class Count>
int RunIndex(const std::vector<T>& runs, int32_t position, int32_t last, Count count) {
    // Positions outside 1..last answer -1, so callers can ask for neighbours such as position - 2
    // without checking the border themselves. With runs of 2 and 3, position 3 is not below 1 + 2,
    // the start moves on to 3, and 3 < 6 gives index 1.
    if (position < 1 || position > last) return -1;
    int32_t at = 1;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (position < at + count(runs[i])) return static_cast<int>(i);
        at += count(runs[i]);
    }
    return -1;
}

} // namespace

TClass CSpNewMatrixList::sClass(kCSpNewMatrixListClassTag, kCVarListClassTag, 0,
                                &CSpNewMatrixList::RegisterClass);

void CSpNewMatrixList::RegisterClass() {
    // Never made bare: each kind of matrix registers its own creator.
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpNewMatrixList), nullptr);
}

// Registers the fields by their offset in this class, for the class whose number the caller passes
// in. The levels and the default record are not among them: FlattenExtra turns them into list
// elements and an extra entry.
void CSpNewMatrixList::AddMatrixFields(int32_t c) {
    gClassList->AddField(c, kFieldMatrixEntrySize, kTypeInt16, 0,
                         VL_FIELD_OFFSET(CSpNewMatrixList, entrySize));
    gClassList->AddField(c, kFieldMatrixRowMaximum, kTypeInt16, 0,
                         VL_FIELD_OFFSET(CSpNewMatrixList, rowMaximum));
    gClassList->AddField(c, kFieldMatrixBands, kCList32ClassTag, 0,
                         VL_FIELD_OFFSET(CSpNewMatrixList, bands));
    gClassList->AddField(c, kFieldMatrixAllDefault, kTypeBoolean, 0,
                         VL_FIELD_OFFSET(CSpNewMatrixList, allDefault));
}

// A stored entry is a 16-bit column count followed by the record, hence the 2 added to the size: a
// record of 6 bytes gives entries of 8. Reset comes last because the default band it builds needs
// rowMaximum and the default record.
CSpNewMatrixList::CSpNewMatrixList(const CObject* owner, int16_t recordSize, int16_t rows)
    : CVarList(owner, 1, 8, 0, 0), entrySize(static_cast<int16_t>(recordSize + 2)),
      rowMaximum(rows), bands(this, 0, 4, 0, kTypeInt32) {
    Reset();
}

// Leaves the levels unbuilt, because the entry size and the row maximum are not known until the
// fields have been read. TakeStored fills the levels afterwards, from FlattenExtra.
CSpNewMatrixList::CSpNewMatrixList(const RItem& item, TClassInstanceSize size)
    : CVarList(item, size), bands(this, 0, 4, 0, kTypeInt32) {}

CSpNewMatrixList::~CSpNewMatrixList() {
    // The uses stay with the document's styles until the list leaves its document (the
    // document may be going as well: its styles are not reached from here).
    if (dataObject) dataObject->Release();
}

// Does not count the object itself, although it releases the object it replaces and the destructor
// releases the last one: the caller's reference passes to the list. Null detaches the list from
// its data object. Setting the same object again changes nothing.
void CSpNewMatrixList::SetDataObject(CSpMatrixDataObject* object) {
    if (object == dataObject) return;
    if (dataObject) dataObject->Release();
    dataObject = object;
    if (!dataObject) return;
    dataObject->AttachStyleLists(this);
    // What the list holds now counts as held: a new list names no styles yet, and a list
    // read back brings the uses its document stored.
    Rehold();
}

// Counts uses by entry, not by cell: a run of 500 columns in a band of 20 planes is one use of its
// record. The default record has one more use of its own, so a fresh list, with a single entry
// across the sheet, counts its default record twice.
CSpNewMatrixList::TUseCounts CSpNewMatrixList::CountUses() const {
    TUseCounts counts;
    // A list being read has no record size yet: it holds nothing until its lines are taken.
    if (!dataObject || RecordSize() < 1 || RecordSize() > kMatrixRecordMax) return counts;
    const auto size = static_cast<size_t>(RecordSize());
    // Copies the meaningful bytes into a zeroed record, so that leftover bytes beyond the record
    // size cannot make two equal records into different keys of the map.
    const auto key = [size](const TMatrixRecord& record) {
        TMatrixRecord k{};
        std::memcpy(k.data(), record.data(), size);
        return k;
    };
    ++counts[key(defaultRecord)];
    for (const TMatrixBand& band : levels)
        for (const TMatrixLine& line : band.lines)
            for (const TMatrixEntry& e : line.entries)
                ++counts[key(e.data)];
    return counts;
}

// Hands the data object just the difference between what is held and what the levels now contain.
// With 3 uses held and 5 counted it takes two more; with 3 held and 1 counted it gives two back.
// While a batch is open it does nothing unless forced, which lets several edits settle their uses
// together.
void CSpNewMatrixList::SyncUses(bool force) {
    if (!dataObject || (useBatch > 0 && !force)) return;
    TUseCounts now = CountUses();
    dataObject->SuspendUseCounts();
    try {
        // New uses are taken before old ones are given back, so a style named both by an arriving
        // and by a leaving record does not lose its last use in between.
        for (const auto& [record, n] : now) {
            const auto was = held.find(record);
            for (int32_t k = was == held.end() ? 0 : was->second; k < n; ++k)
                dataObject->UseData(record.data(), true);
        }
        for (const auto& [record, n] : held) {
            const auto is = now.find(record);
            for (int32_t k = is == now.end() ? 0 : is->second; k < n; ++k)
                dataObject->UseData(record.data(), false);
        }
    } catch (...) {
        // The counts were suspended above and have to be resumed on the failing path too, before
        // the exception goes on to the caller.
        dataObject->ResumeUseCounts();
        throw;
    }
    dataObject->ResumeUseCounts();
    held = std::move(now);
}

// Batches nest through the counter in the list, and the outermost one to end does the sync. The
// exception is caught because the destructor may run while another one is unwinding, and one that
// left a destructor would end the program.
CSpNewMatrixList::TUseBatch::~TUseBatch() {
    if (--list->useBatch != 0) return;
    try {
        list->SyncUses();
    } catch (CException* e) {
        // Counts the style lists could not take stay as they were: a style kept too long.
        e->Release();
    }
}

// Goes by what is held, not by a new count of the levels, so it returns what was taken even if the
// levels have changed since the last sync. Clearing held makes a second call give back nothing.
void CSpNewMatrixList::GiveBackUses() {
    if (!dataObject) return;
    dataObject->SuspendUseCounts();
    for (const auto& [record, n] : held)
        for (int32_t k = 0; k < n; ++k)
            dataObject->UseData(record.data(), false);
    dataObject->ResumeUseCounts();
    held.clear();
}

// Takes or returns one use per box for records kept outside the levels. What the list holds is not
// touched, so SyncUses will not return these uses: a call with true needs a matching call with
// false over the same boxes.
void CSpNewMatrixList::UseBoxes(const TMatrixBoxes& boxes, bool use) {
    if (!dataObject) return;
    dataObject->SuspendUseCounts();
    for (const auto& [box, record] : boxes)
        dataObject->UseData(record.data(), use);
    dataObject->ResumeUseCounts();
}

// Rebuilds the levels as one default run in each dimension but leaves the style uses as they were.
// Callers settle those afterwards: InitializeMatrix syncs, TakeStored holds anew, and PutBoxes
// runs inside a batch.
void CSpNewMatrixList::Reset() {
    levels.clear();
    levels.push_back(DefaultBand(kMatrixCells));
    allDefault = true;
    if (changeReceiver) changeReceiver->StyleListChanged(changeTag);
}

// Copies the default record as it is now. A later change of the default does not reach lines made
// earlier, which then hold the old record as ordinary data.
TMatrixLine CSpNewMatrixList::DefaultLine(int16_t rows) const {
    TMatrixLine line;
    line.rows = rows;
    line.entries.push_back(TMatrixEntry{kMatrixCells, defaultRecord});
    return line;
}

TMatrixBand CSpNewMatrixList::DefaultBand(int16_t planes) const {
    TMatrixBand band;
    band.planes = planes;
    band.lines.push_back(DefaultLine(rowMaximum));
    return band;
}

// A null record gives a default of zero bytes. The default must be in place before Reset, which
// copies it into the new band; the sync then exchanges the uses of the old contents for those of
// the new.
void CSpNewMatrixList::InitializeMatrix(const void* record) {
    defaultRecord.fill(0);
    if (record) std::memcpy(defaultRecord.data(), record, static_cast<size_t>(RecordSize()));
    Reset();
    SyncUses();
}

void CSpNewMatrixList::GetDefaultData(void* out) const {
    if (out) std::memcpy(out, defaultRecord.data(), static_cast<size_t>(RecordSize()));
}

// With a data object, equality is that object's decision, which need not be a comparison of bytes.
// It serves the choice of fill from neighbours; SetRangeData and SameEntries compare bytes, so do
// not swap one test for the other.
bool CSpNewMatrixList::RecordsAgree(const uint8_t* a, const uint8_t* b) const {
    if (dataObject) return dataObject->EntryDataEquals(a, b, nullptr);
    return std::memcmp(a, b, static_cast<size_t>(RecordSize())) == 0;
}

void CSpNewMatrixList::SwapRecord(uint8_t* record) const {
    // The data object knows the layout of its records. Without one the bytes are swapped in pairs:
    // 01 02 03 04 becomes 02 01 04 03, and an odd last byte stays where it is.
    if (dataObject) {
        dataObject->SwapDataBytes(record);
        return;
    }
    // Records made of 16-bit fields without a data object.
    for (int i = 0; i + 1 < RecordSize(); i += 2)
        std::swap(record[i], record[i + 1]);
}

// The data object answers for entries, not bare records, so the record is wrapped in an entry one
// column wide. Without a data object there is nothing that could forbid extending.
bool CSpNewMatrixList::RecordMayExtend(const uint8_t* record) const {
    if (!dataObject) return true;
    TMatrixEntry entry{1, {}};
    std::memcpy(entry.data.data(), record, static_cast<size_t>(RecordSize()));
    return dataObject->EntriesMayExtend(&entry, 1);
}

void CSpNewMatrixList::ClearLocalFlags(uint8_t* record) const {
    if (dataObject) dataObject->ClearLocalFlags(record);
}

// Brings a range into a form the cutting code can rely on, with bounds in order and inside the
// sheet, and tells which kind of range it is. The range is changed in place; valid may be null
// when the caller has no need of it.
int CSpNewMatrixList::NormaliseRange(T3DRange* r, bool* valid) const {
    const auto pair = [](int16_t* first, int16_t* end, int32_t high) {
        // The mark for a whole dimension is tested before the bounds are put in order, since the
        // end beside it carries no meaning. Otherwise 7..3 becomes 3..7. A range wholly past the
        // border is clamped to the same number at both ends, which makes it empty, and valid then
        // answers false.
        if (*first == kSpWholeStart) {
            *first = 1;
            *end = static_cast<int16_t>(high);
            return;
        }
        if (*first > *end) std::swap(*first, *end);
        *first = Clamp16(*first, 1, high);
        *end = Clamp16(*end, 1, high);
    };
    pair(&r->colStart, &r->colEnd, kMatrixEnd);
    pair(&r->rowStart, &r->rowEnd, rowMaximum + 1);
    pair(&r->planeStart, &r->planeEnd, kMatrixEnd);
    if (valid)
        *valid = r->colStart < r->colEnd && r->rowStart < r->rowEnd && r->planeStart < r->planeEnd;
    // The planes play no part in the kind. Both tests hold for a range over full planes, so that
    // case has to be asked first. A range over the full width is one of rows, and a range over the
    // full height is one of columns.
    const bool wholeColumns = r->colStart == 1 && r->colEnd == kMatrixEnd;
    const bool wholeRows = r->rowStart == 1 && r->rowEnd == rowMaximum + 1;
    if (wholeColumns && wholeRows) return kMatrixRangePlanes;
    if (wholeColumns) return kMatrixRangeRows;
    if (wholeRows) return kMatrixRangeColumns;
    return kMatrixRangeBlock;
}

// Adds up the runs until the column lies inside one: with entries of 3 and 2 columns, column 4
// gives the second entry and first = 4. A column past the end gives the last entry, so the line
// must have at least one. The reference lasts until the entries are cut or merged.
const TMatrixEntry& CSpNewMatrixList::EntryAt(const TMatrixLine& line, int16_t column,
                                              int16_t* first) {
    int32_t at = 1;
    for (const TMatrixEntry& e : line.entries) {
        if (column < at + e.columns) {
            if (first) *first = static_cast<int16_t>(at);
            return e;
        }
        at += e.columns;
    }
    if (first) *first = static_cast<int16_t>(at - line.entries.back().columns);
    return line.entries.back();
}

// Does for the rows of a band what EntryAt does for the columns of a line, with the same rules: a
// row past the end gives the last line, and the band must not be empty.
const TMatrixLine& CSpNewMatrixList::LineAt(const TMatrixBand& band, int16_t row, int16_t* first) {
    int32_t at = 1;
    for (const TMatrixLine& l : band.lines) {
        if (row < at + l.rows) {
            if (first) *first = static_cast<int16_t>(at);
            return l;
        }
        at += l.rows;
    }
    if (first) *first = static_cast<int16_t>(at - band.lines.back().rows);
    return band.lines.back();
}

// Gives the record of a cell and, if asked, the run of columns and rows around it that shares the
// record, so a caller can step from run to run. The answer is true for positions outside the sheet
// as well. Either output may be null.
bool CSpNewMatrixList::LookupAt(const T3DCoords& cell, void* record, T2DRange* run) const {
    const size_t size = static_cast<size_t>(RecordSize());
    // A position below 1 reads as the default record, as does any cell of an untouched matrix, and
    // the run reported is then the whole sheet. Callers that step by runs have to limit it to
    // their own range.
    if (allDefault || cell.col < 1 || cell.row < 1 || cell.plane < 1) {
        if (record) std::memcpy(record, defaultRecord.data(), size);
        if (run) {
            run->colStart = 1;
            run->colEnd = kMatrixEnd;
            run->rowStart = 1;
            run->rowEnd = kMatrixEnd;
        }
        return true;
    }
    int32_t plane = 1;
    // Starting from the last band means that a plane past the end reads as the last one. The row
    // and the column are limited in the same way further down.
    const TMatrixBand* band = &levels.back();
    for (const TMatrixBand& b : levels) {
        if (cell.plane < plane + b.planes) {
            band = &b;
            break;
        }
        plane += b.planes;
    }
    int16_t firstRow = 1;
    const TMatrixLine& line = LineAt(*band, std::min<int16_t>(cell.row, rowMaximum), &firstRow);
    int16_t firstCol = 1;
    const TMatrixEntry& entry = EntryAt(line, std::min<int16_t>(cell.col, kMatrixCells), &firstCol);
    if (record) std::memcpy(record, entry.data.data(), size);
    if (run) {
        run->colStart = firstCol;
        run->colEnd = static_cast<int16_t>(firstCol + entry.columns);
        run->rowStart = firstRow;
        run->rowEnd = static_cast<int16_t>(firstRow + line.rows);
    }
    return true;
}

// Makes band borders fall on both ends of the planes first..last and returns the half-open range
// of band indexes between them. One band of 10 planes cut for 3..5 becomes 2, 3 and 5 planes, and
// the answer is {1, 2}. Band indexes and references taken before the call may no longer hold.
std::pair<size_t, size_t> CSpNewMatrixList::SplitBands(int16_t first, int16_t last) {
    const auto cutAt = [&](int32_t plane) { // the band index that starts at the plane
        int32_t at = 1;
        for (size_t i = 0; i < levels.size(); ++i) {
            if (plane == at) return i;
            if (plane < at + levels[i].planes) {
                // The tail is a full copy of the band with its lines. Both halves hold the same
                // cells, so a cut changes no contents, merely the number of entries that count as
                // uses.
                TMatrixBand tail = levels[i];
                tail.planes = static_cast<int16_t>(at + levels[i].planes - plane);
                levels[i].planes = static_cast<int16_t>(plane - at);
                levels.insert(levels.begin() + static_cast<ptrdiff_t>(i) + 1, std::move(tail));
                return i + 1;
            }
            at += levels[i].planes;
        }
        return levels.size();
    };
    // The order matters: the second cut lies to the right of the first, so it cannot move the
    // index already found. A range that reaches the last plane needs no cut at its end.
    const size_t from = cutAt(first);
    const size_t to = last >= kMatrixCells ? levels.size() : cutAt(last + 1);
    return {from, to};
}

// Works as SplitBands does, for the rows of a band; the band may also be a strip of fewer columns.
// Rows must be 1 or more. A cut past the last row answers the number of lines, which is where an
// insertion would append.
std::pair<size_t, size_t> CSpNewMatrixList::SplitLines(TMatrixBand& band, int16_t first,
                                                       int16_t last) {
    const auto cutAt = [&](int32_t row) {
        int32_t at = 1;
        for (size_t i = 0; i < band.lines.size(); ++i) {
            if (row == at) return i;
            if (row < at + band.lines[i].rows) {
                TMatrixLine tail = band.lines[i];
                tail.rows = static_cast<int16_t>(at + band.lines[i].rows - row);
                band.lines[i].rows = static_cast<int16_t>(row - at);
                band.lines.insert(band.lines.begin() + static_cast<ptrdiff_t>(i) + 1,
                                  std::move(tail));
                return i + 1;
            }
            at += band.lines[i].rows;
        }
        return band.lines.size();
    };
    const size_t from = cutAt(first);
    const size_t to = cutAt(last + 1);
    return {from, to};
}

// Answers the index of the entry that starts at the column, cutting the entry that covers it if
// need be: 4 columns cut at column 3 become 2 and 2, and the answer is 1. Callers that need two
// cuts make the left one first, so that its index stays right.
size_t CSpNewMatrixList::SplitEntries(TMatrixLine& line, int16_t column) {
    int32_t at = 1;
    for (size_t i = 0; i < line.entries.size(); ++i) {
        if (column == at) return i;
        if (column < at + line.entries[i].columns) {
            TMatrixEntry tail = line.entries[i];
            tail.columns = static_cast<int16_t>(at + line.entries[i].columns - column);
            line.entries[i].columns = static_cast<int16_t>(column - at);
            line.entries.insert(line.entries.begin() + static_cast<ptrdiff_t>(i) + 1, tail);
            return i + 1;
        }
        at += line.entries[i].columns;
    }
    return line.entries.size();
}

// The closing step of the edits. It works from the inside out, entries, then lines, then bands,
// because equal contents are recognised by equal cuts: lines can be compared once their entries
// are merged, and bands once their lines are. Runs without length are dropped on the way.
void CSpNewMatrixList::MergeAll() {
    const size_t size = static_cast<size_t>(RecordSize());
    for (TMatrixBand& band : levels) {
        std::vector<TMatrixLine> lines;
        lines.reserve(band.lines.size());
        for (TMatrixLine& line : band.lines) {
            if (line.rows <= 0) continue;
            MergeEntries(line);
            // Two neighbouring lines of 2 and 3 rows with the same entries become one of 5 rows.
            if (!lines.empty() && SameEntries(lines.back(), line, size))
                lines.back().rows = static_cast<int16_t>(lines.back().rows + line.rows);
            else
                lines.push_back(std::move(line));
        }
        band.lines = std::move(lines);
    }
    std::vector<TMatrixBand> merged;
    for (TMatrixBand& band : levels) {
        if (band.planes <= 0) continue;
        // Bands are the same when they have as many lines, with the same heights and the same
        // entries. Here the row counts must match, unlike in the merging of lines.
        bool same = !merged.empty() && merged.back().lines.size() == band.lines.size();
        for (size_t i = 0; same && i < band.lines.size(); ++i)
            same = merged.back().lines[i].rows == band.lines[i].rows &&
                   SameEntries(merged.back().lines[i], band.lines[i], size);
        if (same)
            merged.back().planes = static_cast<int16_t>(merged.back().planes + band.planes);
        else
            merged.push_back(std::move(band));
    }
    levels = std::move(merged);
    // The flag is worked out afresh from the merged levels and the present default, so a change of
    // the default record has to be followed by this method. Many methods return early on the flag.
    allDefault =
        levels.size() == 1 && levels[0].lines.size() == 1 &&
        levels[0].lines[0].entries.size() == 1 &&
        std::memcmp(levels[0].lines[0].entries[0].data.data(), defaultRecord.data(), size) == 0;
    // Merging has changed the number of entries, and with it the uses. The receiver is told last,
    // when levels, flag and uses agree again, unless an open batch puts the uses off.
    SyncUses();
    if (changeReceiver) changeReceiver->StyleListChanged(changeTag);
}

// A data object merges by its own rule. Without one, empty entries are dropped and neighbours with
// equal bytes are joined, so 2 and 3 columns of the same record become 5.
void CSpNewMatrixList::MergeEntries(TMatrixLine& line) const {
    if (dataObject) {
        dataObject->MergeEqualEntries(line.entries);
        return;
    }
    const auto size = static_cast<size_t>(RecordSize());
    std::vector<TMatrixEntry> merged;
    merged.reserve(line.entries.size());
    for (const TMatrixEntry& e : line.entries) {
        if (e.columns <= 0) continue;
        if (!merged.empty() && std::memcmp(merged.back().data.data(), e.data.data(), size) == 0)
            merged.back().columns = static_cast<int16_t>(merged.back().columns + e.columns);
        else
            merged.push_back(e);
    }
    line.entries = std::move(merged);
}

// The common path for changing records in a range. It cuts the levels so that the range consists
// of whole entries, calls change on the record of each one in place, and merges. The function
// given must answer true when it altered the bytes. An empty range answers 0 and leaves changed
// alone.
int32_t CSpNewMatrixList::ChangeRangeData(const T3DRange& range,
                                          const std::function<bool(uint8_t*)>& change,
                                          T3DRange* changed, bool changeMovesUses) {
    T3DRange r = range;
    bool valid = false;
    NormaliseRange(&r, &valid);
    if (!valid) return 0;
    bool any = false;
    const auto [bandFrom, bandTo] = SplitBands(r.planeStart, static_cast<int16_t>(r.planeEnd - 1));
    for (size_t b = bandFrom; b < bandTo; ++b) {
        TMatrixBand& band = levels[b];
        const auto [lineFrom, lineTo] =
            SplitLines(band, r.rowStart, static_cast<int16_t>(r.rowEnd - 1));
        for (size_t l = lineFrom; l < lineTo; ++l) {
            TMatrixLine& line = band.lines[l];
            // The left border is cut before the right one. A range that reaches the last column
            // has no right border to cut.
            SplitEntries(line, r.colStart);
            if (r.colEnd <= kMatrixCells) SplitEntries(line, r.colEnd);
        }
    }
    // Each entry of the range stands alone before a change moves its uses: the cuts copied
    // the entries they split, and each copy holds uses of its own.
    if (changeMovesUses) SyncUses(true);
    // After the cuts a run either lies wholly inside the range or wholly outside it, so testing
    // where it starts is enough. An entry of 10 columns cut for 4..7 becomes 3, 3 and 4, starting
    // at 1, 4 and 7, and the one at 4 passes.
    for (size_t b = bandFrom; b < bandTo; ++b) {
        TMatrixBand& band = levels[b];
        int32_t row = 1;
        for (TMatrixLine& line : band.lines) {
            const int32_t first = row;
            row += line.rows;
            if (first < r.rowStart || first >= r.rowEnd) continue;
            int32_t col = 1;
            for (TMatrixEntry& e : line.entries) {
                const int32_t at = col;
                col += e.columns;
                if (at < r.colStart || at >= r.colEnd) continue;
                if (change(e.data.data())) any = true;
            }
        }
    }
    // The change has already moved the uses of the styles, so what the levels contain is taken as
    // held without counting it again. This must come before the merge: if two entries have become
    // equal, held says 2, the merge leaves 1, and its sync gives the spare use back.
    if (changeMovesUses) Rehold();
    MergeAll();
    // Reports the whole normalised range as soon as one entry in it has changed, joined to what
    // changed already holds. A caller that wants this edit alone has to pass a null range.
    if (any && changed) *changed = changed->IsNull() ? r : (*changed | r);
    return any ? kStatusMatrixChanged : 0;
}

// Entries that already hold the record are left alone and do not count as a change. The record
// must not point into the levels, because the cuts can move the entries while it is still being
// read.
int32_t CSpNewMatrixList::SetRangeData(const T3DRange& range, const void* record,
                                       T3DRange* changed) {
    const size_t size = static_cast<size_t>(RecordSize());
    return ChangeRangeData(
        range,
        [&](uint8_t* data) {
            if (std::memcmp(data, record, size) == 0) return false;
            std::memcpy(data, record, size);
            return true;
        },
        changed);
}

// Writes a range and, when that range is the whole sheet, makes the record the new default as
// well.
int32_t CSpNewMatrixList::SetDefaultData(const T3DRange& range, const void* record,
                                         T3DRange* changed) {
    T3DRange r = range;
    bool valid = false;
    NormaliseRange(&r, &valid);
    if (!valid) return 0;
    const size_t size = static_cast<size_t>(RecordSize());
    const bool whole = r == gMaxRangeSp;
    // Nothing would change, so the levels are not cut at all. Here changed is emptied, whereas the
    // way through ChangeRangeData adds to what it holds.
    if (allDefault && std::memcmp(record, defaultRecord.data(), size) == 0) {
        if (changed) *changed = T3DRange();
        return 0;
    }
    int32_t status = SetRangeData(r, record, changed);
    // The cells were written and merged against the old default. The second merge is needed to set
    // allDefault by the new one and to move the use that the default record has of its own. The
    // status is changed even if the cells had the record before, since the default may differ.
    if (whole) {
        std::memcpy(defaultRecord.data(), record, size);
        MergeAll();
        status = kStatusMatrixChanged;
    }
    return status;
}

// Changes the default but no cell: cells that held the old default keep it, now as data of their
// own. With usesMoved the caller has already shifted the styles' uses, so they are taken as held
// first and the merge does not count them twice.
void CSpNewMatrixList::SetDefaultRecordOnly(const void* record, bool usesMoved) {
    defaultRecord.fill(0);
    std::memcpy(defaultRecord.data(), record, static_cast<size_t>(RecordSize()));
    if (usesMoved) Rehold();
    MergeAll();
}

// Lets the data object set a property on each record of the range; without one there is nothing
// that understands properties. The data object moves the uses of the styles it exchanges, which is
// why ChangeRangeData is called with its last argument true.
int32_t CSpNewMatrixList::SetRangeProperty(const T3DRange& range, uint32_t tag, const TValue* value,
                                           TStyleRemapCache* cache, void* extra,
                                           T3DRange* changed) {
    if (!dataObject) return 0;
    int32_t failure = 0;
    const int32_t status = ChangeRangeData(
        range,
        [&](uint8_t* record) {
            // The data object works on a copy, and the copy goes back into the matrix when it
            // reports a change, so a refused property leaves the record as it was.
            TMatrixEntry entry{1, {}};
            std::memcpy(entry.data.data(), record, static_cast<size_t>(RecordSize()));
            const int32_t answer =
                dataObject->SetPropertyOnEntries(&entry, 0, 1, tag, value, cache, extra);
            // The first failure is remembered, but the walk goes on to the remaining entries. It
            // is returned if no entry changed; one success among failures answers with the changed
            // status.
            if (answer < 0 && failure == 0) failure = answer;
            if (answer != kStatusMatrixChanged) return false;
            std::memcpy(record, entry.data.data(), static_cast<size_t>(RecordSize()));
            return true;
        },
        changed, true);
    return status > 0 ? status : failure;
}

// Lists what differs from the default as boxes with their records. PutBoxes builds the same
// contents from them, provided the default record is still the same. The boxes hold no uses of
// their own; UseBoxes is there for that.
TMatrixBoxes CSpNewMatrixList::NonDefaultBoxes() const {
    TMatrixBoxes out;
    if (allDefault) return out;
    const size_t size = static_cast<size_t>(RecordSize());
    TSpNewMatrixIterator walk(this, gMaxRangeSp);
    TMatrixRecord record{};
    T3DRange box;
    while (walk.PlusPlus(record.data(), &box))
        if (std::memcmp(record.data(), defaultRecord.data(), size) != 0)
            out.emplace_back(box, record);
    return out;
}

void CSpNewMatrixList::PutBoxes(const TMatrixBoxes& boxes) {
    // Reset drops every entry and the boxes bring many of them back. The batch puts the sync off
    // to the end, so a style that occurs before and after is not released in between. Boxes are
    // written in order, so where two overlap the later one wins.
    TUseBatch batch(this);
    Reset();
    for (const auto& [box, record] : boxes)
        SetRangeData(box, record.data());
}

// ---- structure edits ----

TMatrixLine CSpNewMatrixList::CutColumns(const TMatrixLine& line, int16_t first, int16_t end) {
    // The part is numbered from 1 again, whatever first was. From entries of 3 columns A and 4
    // columns B, the cut 3..6 gives 1 column A and 2 columns B. The number of rows is kept.
    TMatrixLine part;
    part.rows = line.rows;
    int32_t at = 1;
    for (const TMatrixEntry& e : line.entries) {
        const int32_t from = std::max<int32_t>(at, first);
        const int32_t to = std::min<int32_t>(at + e.columns, end);
        if (from < to)
            part.entries.push_back(TMatrixEntry{static_cast<int16_t>(to - from), e.data});
        at += e.columns;
    }
    return part;
}

// Replaces as many columns as the part is wide and leaves the width of the line unchanged,
// provided the part fits into the line from first on. The rows of the part are not looked at. The
// index from stays right because the second cut lies to its right.
void CSpNewMatrixList::PutColumns(TMatrixLine& line, int16_t first, const TMatrixLine& part) {
    int32_t width = 0;
    for (const TMatrixEntry& e : part.entries)
        width += e.columns;
    if (width == 0) return;
    const size_t from = SplitEntries(line, first);
    const size_t to = first + width > kMatrixCells
                          ? line.entries.size()
                          : SplitEntries(line, static_cast<int16_t>(first + width));
    line.entries.erase(line.entries.begin() + static_cast<ptrdiff_t>(from),
                       line.entries.begin() + static_cast<ptrdiff_t>(to));
    line.entries.insert(line.entries.begin() + static_cast<ptrdiff_t>(from), part.entries.begin(),
                        part.entries.end());
}

// Gives one line for each line of the band, so the strip covers the same rows as the band.
// Neighbours that differed outside the strip may now be equal; they are not joined here.
std::vector<TMatrixLine> CSpNewMatrixList::CutStrip(const TMatrixBand& band, int16_t first,
                                                    int16_t end) {
    std::vector<TMatrixLine> strip;
    for (const TMatrixLine& line : band.lines)
        strip.push_back(CutColumns(line, first, end));
    return strip;
}

void CSpNewMatrixList::PutStrip(TMatrixBand& band, int16_t first, int16_t end,
                                const std::vector<TMatrixLine>& strip) {
    // The row breaks of both, then each piece takes the band's line outside the columns and the
    // strip's inside them.
    std::vector<TMatrixLine> lines;
    size_t a = 0;
    size_t b = 0;
    int32_t leftA = band.lines.empty() ? 0 : band.lines[0].rows;
    int32_t leftB = strip.empty() ? 0 : strip[0].rows;
    // Walks both lists of rows at once and makes a piece up to the nearer break. Band lines of 4
    // and 6 rows with strip lines of 2 and 8 give pieces of 2, 2 and 6. The two must cover the
    // same number of rows, since the walk ends with the shorter one.
    while (a < band.lines.size() && b < strip.size()) {
        const int32_t rows = std::min(leftA, leftB);
        TMatrixLine line = band.lines[a];
        line.rows = static_cast<int16_t>(rows);
        TMatrixLine part = strip[b];
        part.rows = line.rows;
        // The strip covers exactly first..end-1.
        (void)end;
        PutColumns(line, first, part);
        lines.push_back(std::move(line));
        leftA -= rows;
        leftB -= rows;
        // A list moves on when its run is used up; otherwise the rest of the run is carried over
        // to the next piece.
        if (leftA == 0 && ++a < band.lines.size()) leftA = band.lines[a].rows;
        if (leftB == 0 && ++b < strip.size()) leftB = strip[b].rows;
    }
    band.lines = std::move(lines);
}

// Opens new columns in one line, pushing the rest to the right. The new columns hold the default
// unless the option asks for the record of a neighbour.
void CSpNewMatrixList::InsertColumnsInLine(TMatrixLine& line, int16_t column, int16_t width) const {
    TMatrixEntry fill{width, defaultRecord};
    if (options & kMatrixFillFromNeighbours) {
        // X, Y, Z, W: the columns c-2, c-1, c and c+1; the new columns continue the left
        // neighbour's run when it goes on, else the right one's.
        const auto entryIndex = [&](int32_t c) {
            return RunIndex(line.entries, c, kMatrixCells,
                            [](const TMatrixEntry& e) { return e.columns; });
        };
        const int x = entryIndex(column - 2);
        const int y = entryIndex(column - 1);
        const int z = entryIndex(column);
        const int w = entryIndex(column + 1);
        int chosen = -1;
        // With columns 1 to 4 alike, an insertion at 5 finds x and y in one entry and continues
        // it. With A in column 1, B in 2 and C from 3 on, an insertion at 3 finds x, y and z apart
        // but z and w together, and takes C. At column 1 there is no left neighbour, so without
        // such a run on the right the default stays.
        if ((x >= 0 && x == y) || (y >= 0 && y == z))
            chosen = y;
        else if (z >= 0 && z == w)
            chosen = z;
        else
            chosen = y;
        if (chosen >= 0) {
            // A record that may extend widens its run (the equal new entry merges into it).
            fill.data = line.entries[static_cast<size_t>(chosen)].data;
            if (!RecordMayExtend(fill.data.data())) ClearLocalFlags(fill.data.data());
        }
    }
    // The fill was copied before this cut, because the cut changes the indexes found above.
    // Afterwards the line is too wide by the inserted columns, and what was pushed past the last
    // column is dropped.
    const size_t at = SplitEntries(line, column);
    line.entries.insert(line.entries.begin() + static_cast<ptrdiff_t>(at), fill);
    KeepFirst(line.entries, kMatrixCells, [](TMatrixEntry& e) -> int16_t& { return e.columns; });
}

// Takes the columns out and appends as many with the fill at the right end, so the line keeps its
// full width. In a line of 8 columns, removing 2 at column 3 moves 5..8 to 3..6 and fills 7 and 8.
void CSpNewMatrixList::RemoveColumnsInLine(TMatrixLine& line, int16_t column, int16_t width,
                                           const TMatrixRecord& fill) {
    const size_t from = SplitEntries(line, column);
    const size_t to = column + width > kMatrixCells
                          ? line.entries.size()
                          : SplitEntries(line, static_cast<int16_t>(column + width));
    line.entries.erase(line.entries.begin() + static_cast<ptrdiff_t>(from),
                       line.entries.begin() + static_cast<ptrdiff_t>(to));
    line.entries.push_back(TMatrixEntry{width, fill});
}

// The lines may be a strip cut from a band: their entries count from 1 and are width columns wide,
// while the rows are those of the sheet. That is why the new line is made to the given width
// instead of by DefaultLine.
void CSpNewMatrixList::InsertRowsInLines(std::vector<TMatrixLine>& lines, int16_t row,
                                         int16_t height, int16_t width) const {
    const size_t size = static_cast<size_t>(RecordSize());
    // A line of the width holding the default record.
    TMatrixLine fresh;
    fresh.rows = height;
    fresh.entries.push_back(TMatrixEntry{width, defaultRecord});
    if (options & kMatrixFillFromNeighbours) {
        TMatrixBand band;
        band.lines = lines;
        const auto lineIndex = [&](int32_t r) {
            return RunIndex(band.lines, r, rowMaximum, [](const TMatrixLine& l) { return l.rows; });
        };
        // The rows r-2, r-1, r and r+1 around the insertion are found as indexes of lines; equal
        // indexes mean that the rows share one run. Rows outside the sheet give -1.
        const int m2 = lineIndex(row - 2);
        const int m1 = lineIndex(row - 1);
        const int n0 = lineIndex(row);
        const int n1 = lineIndex(row + 1);
        const auto cleared = [&](TMatrixLine line) {
            for (TMatrixEntry& e : line.entries)
                if (!RecordMayExtend(e.data.data())) ClearLocalFlags(e.data.data());
            line.rows = height;
            return line;
        };
        // Either the two rows above belong together or the insertion falls inside a run, so the
        // whole line can be continued. The next case is the insertion before the first row, where
        // the two rows below belong together.
        if ((m2 >= 0 && m2 == m1) || (m1 >= 0 && m1 == n0)) {
            fresh = cleared(band.lines[static_cast<size_t>(m1)]);
        } else if (m1 < 0 && n0 >= 0 && n0 == n1) {
            fresh = cleared(band.lines[static_cast<size_t>(n0)]);
        } else {
            // Column stretch by column stretch: where the two rows above agree the new rows
            // take their record, else where the two rows below agree row n's, else the copy's.
            const bool belowJoined = n0 >= 0 && n0 == n1;
            TMatrixLine base = m1 >= 0   ? band.lines[static_cast<size_t>(m1)]
                               : n0 >= 0 ? band.lines[static_cast<size_t>(n0)]
                                         : fresh;
            if (belowJoined && n0 >= 0) base = band.lines[static_cast<size_t>(n0)];
            base = cleared(base);
            const TMatrixLine* rows[4] = {m2 >= 0 ? &band.lines[static_cast<size_t>(m2)] : nullptr,
                                          m1 >= 0 ? &band.lines[static_cast<size_t>(m1)] : nullptr,
                                          n0 >= 0 ? &band.lines[static_cast<size_t>(n0)] : nullptr,
                                          n1 >= 0 ? &band.lines[static_cast<size_t>(n1)] : nullptr};
            // Gathers the columns where a run starts in any of the neighbouring lines or in the
            // base, so that between two breaks each of these lines has a single record. For a
            // width of 6, runs of 2 and 4 beside runs of 3 and 3 give the breaks 1, 3, 4 and 7,
            // that is stretches of 2, 1 and 3 columns.
            std::vector<int32_t> breaks{1, width + 1};
            for (const TMatrixLine* l : rows) {
                if (!l) continue;
                int32_t at = 1;
                for (const TMatrixEntry& e : l->entries) {
                    at += e.columns;
                    if (at <= width) breaks.push_back(at);
                }
            }
            {
                int32_t at = 1;
                for (const TMatrixEntry& e : base.entries) {
                    at += e.columns;
                    if (at <= width) breaks.push_back(at);
                }
            }
            std::sort(breaks.begin(), breaks.end());
            breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
            TMatrixLine built;
            built.rows = height;
            // A row outside the sheet counts as holding the default record. An insertion at row 2
            // thus compares row 1 with the default where it would otherwise look at row 0.
            const auto recordOf = [&](const TMatrixLine* l, int16_t c) -> const uint8_t* {
                return l ? EntryAt(*l, c, nullptr).data.data() : defaultRecord.data();
            };
            for (size_t i = 0; i + 1 < breaks.size(); ++i) {
                const auto c = static_cast<int16_t>(breaks[i]);
                TMatrixEntry e{static_cast<int16_t>(breaks[i + 1] - breaks[i]),
                               EntryAt(base, c, nullptr).data};
                if (rows[1] && RecordsAgree(recordOf(rows[0], c), recordOf(rows[1], c))) {
                    std::memcpy(e.data.data(), recordOf(rows[1], c), size);
                    ClearLocalFlags(e.data.data());
                } else if (!belowJoined && rows[2] &&
                           RecordsAgree(recordOf(rows[2], c), recordOf(rows[3], c))) {
                    std::memcpy(e.data.data(), recordOf(rows[2], c), size);
                    ClearLocalFlags(e.data.data());
                }
                built.entries.push_back(e);
            }
            fresh = std::move(built);
        }
    }
    // The lines go into a band for a moment so that SplitLines can cut them. The new line is then
    // put in at the row, and rows pushed past the row maximum are dropped, which keeps the total
    // right.
    TMatrixBand band;
    band.lines = std::move(lines);
    const size_t at = SplitLines(band, row, row).first;
    band.lines.insert(band.lines.begin() + static_cast<ptrdiff_t>(at), std::move(fresh));
    KeepFirst(band.lines, rowMaximum, [](TMatrixLine& l) -> int16_t& { return l.rows; });
    lines = std::move(band.lines);
}

// The rows below move up and the same number of default rows is added at the bottom, so the strip
// still covers the rows of its band, as PutStrip needs. The fill option has no part in this.
void CSpNewMatrixList::RemoveRowsInLines(std::vector<TMatrixLine>& lines, int16_t row,
                                         int16_t height, int16_t width) const {
    TMatrixBand band;
    band.lines = std::move(lines);
    const auto [from, to] = SplitLines(band, row, static_cast<int16_t>(row + height - 1));
    band.lines.erase(band.lines.begin() + static_cast<ptrdiff_t>(from),
                     band.lines.begin() + static_cast<ptrdiff_t>(to));
    TMatrixLine fresh;
    fresh.rows = height;
    fresh.entries.push_back(TMatrixEntry{width, defaultRecord});
    band.lines.push_back(std::move(fresh));
    lines = std::move(band.lines);
}

// Moves the planes behind a block within its columns and rows, by copying, filling and pasting
// instead of cutting bands out. On a sheet of 10 planes, inserting 2 at plane 3 copies planes 3 to
// 8 to 5 to 10 and opens 3 and 4. Removing planes 3 and 4 copies 5 to 10 to 3 to 8 and opens 9 and
// 10.
void CSpNewMatrixList::ShiftBlockPlanes(const T3DRange& r, bool insert) {
    const int32_t depth = r.planeEnd - r.planeStart;
    // The planes that move, within the block's columns and rows, and where the default goes.
    T3DRange moving = r;
    T3DRange opened = r;
    int32_t shift = 0;
    if (insert) {
        moving.planeEnd = static_cast<int16_t>(kMatrixEnd - depth);
        shift = depth;
    } else {
        moving.planeStart = r.planeEnd;
        moving.planeEnd = kMatrixEnd;
        opened.planeStart = static_cast<int16_t>(kMatrixEnd - depth);
        opened.planeEnd = kMatrixEnd;
        shift = -depth;
    }
    // Filling the opened planes and pasting each end in a merge. Without the batch the first could
    // give back the last use of a style that the copies still name.
    TUseBatch batch(this);
    TMatrixCopies copies;
    // When the inserted planes reach the end of the sheet nothing is left to move. The copies stay
    // empty, and pasting them does nothing.
    if (moving.planeStart < moving.planeEnd) copies = AcquireMatrixLines(moving);
    SetRangeData(opened, defaultRecord.data());
    TMatrixPaste paste;
    paste.offset = T3DCoords(0, 0, static_cast<int16_t>(shift));
    PasteLinesInBands(copies, paste);
}

void CSpNewMatrixList::RemoveRange(const T3DRange& range, uint32_t direction, T3DRange* changed) {
    EditRange(range, direction, false, changed);
}

void CSpNewMatrixList::InsertRange(const T3DRange& range, uint32_t direction, T3DRange* changed) {
    EditRange(range, direction, true, changed);
}

// Shared by insertion and removal. The kind of range chooses which dimension shifts: ranges of
// whole columns or whole rows have one possible way, whatever the direction, while a block needs
// the direction to decide. Whole planes take a single direction, and other combinations return
// without a change.
void CSpNewMatrixList::EditRange(const T3DRange& range, uint32_t direction, bool insert,
                                 T3DRange* changed) {
    T3DRange r = range;
    bool valid = false;
    const int kind = NormaliseRange(&r, &valid);
    if (changed) *changed = T3DRange();
    // In a matrix that holds just the default, shifting cells and filling with the default makes
    // no difference, so no levels are cut. The changed range has been emptied by then and reports
    // nothing.
    if (!valid || allDefault) return;
    const auto width = static_cast<int16_t>(r.colEnd - r.colStart);
    const auto height = static_cast<int16_t>(r.rowEnd - r.rowStart);
    const auto depth = static_cast<int16_t>(r.planeEnd - r.planeStart);
    const uint32_t towardsPlanes = insert ? kSpDirBack : kSpDirFront;
    const uint32_t alongLines = insert ? kSpDirRight : kSpDirLeft;
    const uint32_t acrossLines = insert ? kSpDirBottom : kSpDirTop;
    T3DRange out = r;
    if (kind == kMatrixRangePlanes) {
        if (direction != towardsPlanes) return;
        if (insert) {
            // A full plane can be put in or taken out as a band. An insertion trims the planes
            // pushed past the end, and a removal adds as many default planes behind, so the planes
            // still add up.
            const size_t at = SplitBands(r.planeStart, r.planeStart).first;
            levels.insert(levels.begin() + static_cast<ptrdiff_t>(at), DefaultBand(depth));
            KeepFirst(levels, kMatrixCells, [](TMatrixBand& b) -> int16_t& { return b.planes; });
        } else {
            const auto [from, to] = SplitBands(r.planeStart, static_cast<int16_t>(r.planeEnd - 1));
            levels.erase(levels.begin() + static_cast<ptrdiff_t>(from),
                         levels.begin() + static_cast<ptrdiff_t>(to));
            levels.push_back(DefaultBand(depth));
        }
        // The shift reaches to the end of the sheet, so the range reported runs from the start of
        // the edit to the border, not just over the cells inserted or removed.
        out.planeEnd = kMatrixEnd;
    } else if (kind == kMatrixRangeColumns ||
               (kind == kMatrixRangeBlock && direction == alongLines)) {
        const auto [from, to] = SplitBands(r.planeStart, static_cast<int16_t>(r.planeEnd - 1));
        for (size_t b = from; b < to; ++b) {
            TMatrixBand& band = levels[b];
            const auto [lf, lt] = SplitLines(band, r.rowStart, static_cast<int16_t>(r.rowEnd - 1));
            for (size_t l = lf; l < lt; ++l)
                if (insert)
                    InsertColumnsInLine(band.lines[l], r.colStart, width);
                else
                    RemoveColumnsInLine(band.lines[l], r.colStart, width, defaultRecord);
        }
        out.colEnd = kMatrixEnd;
    } else if (kind == kMatrixRangeRows ||
               (kind == kMatrixRangeBlock && direction == acrossLines)) {
        const auto [from, to] = SplitBands(r.planeStart, static_cast<int16_t>(r.planeEnd - 1));
        for (size_t b = from; b < to; ++b) {
            TMatrixBand& band = levels[b];
            // Rows that move within some columns cannot be shifted as whole lines. The columns of
            // the block are cut out over the full height, edited by themselves and put back, and
            // the cells beside them keep their places.
            std::vector<TMatrixLine> strip = CutStrip(band, r.colStart, r.colEnd);
            if (insert)
                InsertRowsInLines(strip, r.rowStart, height, width);
            else
                RemoveRowsInLines(strip, r.rowStart, height, width);
            PutStrip(band, r.colStart, r.colEnd, strip);
        }
        out.rowEnd = static_cast<int16_t>(rowMaximum + 1);
    } else if (kind == kMatrixRangeBlock && direction == towardsPlanes) {
        ShiftBlockPlanes(r, insert);
        out.planeEnd = kMatrixEnd;
    } else {
        return;
    }
    MergeAll();
    if (changed) *changed = out;
}

// Decides what the cells vacated by a move shall hold and returns the way: keep what they have,
// take the record of the surroundings, or take the default. Without the option, or in a matrix of
// defaults, it is the default. Just the first plane of the block is looked at.
int CSpNewMatrixList::AcquireFillForMove(const T3DRange& block, TMatrixRecord* record) const {
    TMatrixRecord fill = defaultRecord;
    T3DRange r = block;
    bool valid = false;
    NormaliseRange(&r, &valid);
    int kind = kMatrixFillDefault;
    if (valid && (options & kMatrixFillFromNeighbours) && !allDefault) {
        const int16_t plane = r.planeStart;
        // The cells of one edge (a run of columns in a row, or of rows in a column) that agree
        // with their outside neighbours; an edge on the sheet's border meets the default.
        const auto agreeing = [&](bool alongRow, int16_t inside, int16_t outside, int32_t from,
                                  int32_t to) {
            const int32_t outsideEnd = alongRow ? rowMaximum : kMatrixCells;
            const bool beyond = outside < 1 || outside > outsideEnd;
            int64_t agree = 0;
            // Steps along the edge by runs instead of single cells. From column 2, with the inner
            // run ending at 6 and the outer one at 4, the next stop is 4 and two cells are judged
            // at once. The clamp to at + 1 makes sure the loop advances.
            for (int32_t at = from; at < to;) {
                TMatrixRecord a{}, b = defaultRecord;
                T2DRange runA, runB;
                const auto cell = [&](int16_t line) {
                    return alongRow ? T3DCoords(static_cast<int16_t>(at), line, plane)
                                    : T3DCoords(line, static_cast<int16_t>(at), plane);
                };
                LookupAt(cell(inside), a.data(), &runA);
                int32_t next = alongRow ? runA.colEnd : runA.rowEnd;
                if (!beyond) {
                    LookupAt(cell(outside), b.data(), &runB);
                    next = std::min<int32_t>(next, alongRow ? runB.colEnd : runB.rowEnd);
                }
                next = std::clamp(next, at + 1, to);
                if (RecordsAgree(a.data(), b.data())) agree += next - at;
                at = next;
            }
            return agree;
        };
        const int64_t width = r.colEnd - r.colStart;
        const int64_t height = r.rowEnd - r.rowStart;
        const int64_t topBottom =
            agreeing(true, r.rowStart, static_cast<int16_t>(r.rowStart - 1), r.colStart, r.colEnd) +
            agreeing(true, static_cast<int16_t>(r.rowEnd - 1), r.rowEnd, r.colStart, r.colEnd);
        const int64_t sides =
            agreeing(false, r.colStart, static_cast<int16_t>(r.colStart - 1), r.rowStart,
                     r.rowEnd) +
            agreeing(false, static_cast<int16_t>(r.colEnd - 1), r.colEnd, r.rowStart, r.rowEnd);
        // The block is part of its surroundings when more than one full edge's worth of cells
        // agrees with the outside, or half of the whole border. For a block 4 wide and 3 high that
        // means 5 cells of top and bottom, 4 of the sides, or 7 of the 14 together.
        if (topBottom > width || sides > height || topBottom + sides >= width + height) {
            kind = kMatrixFillKeep;
        } else {
            // The frame of cells around the block: one record over more than half of it.
            const int16_t c0 = static_cast<int16_t>(std::max(1, r.colStart - 1));
            const int16_t c1 = static_cast<int16_t>(std::min<int32_t>(kMatrixEnd, r.colEnd + 1));
            const auto nextPlane = static_cast<int16_t>(plane + 1);
            std::vector<T3DRange> frame;
            if (r.rowStart > 1)
                frame.push_back(T3DRange::Of(c0, static_cast<int16_t>(r.rowStart - 1), plane, c1,
                                             r.rowStart, nextPlane));
            if (r.rowEnd <= rowMaximum)
                frame.push_back(T3DRange::Of(c0, r.rowEnd, plane, c1,
                                             static_cast<int16_t>(r.rowEnd + 1), nextPlane));
            if (r.colStart > 1)
                frame.push_back(T3DRange::Of(static_cast<int16_t>(r.colStart - 1), r.rowStart,
                                             plane, r.colStart, r.rowEnd, nextPlane));
            if (r.colEnd <= kMatrixCells)
                frame.push_back(T3DRange::Of(r.colEnd, r.rowStart, plane,
                                             static_cast<int16_t>(r.colEnd + 1), r.rowEnd,
                                             nextPlane));
            std::vector<std::pair<TMatrixRecord, int64_t>> counts;
            int64_t total = 0;
            for (const T3DRange& part : frame) {
                TSpNewMatrixIterator walk(this, part);
                TMatrixRecord found{};
                T3DRange box;
                while (walk.PlusPlus(found.data(), &box)) {
                    // The flags that belong to a single place are cleared before the count, so
                    // records that differ in nothing else are counted together, and the fill
                    // chosen comes without them.
                    ClearLocalFlags(found.data());
                    const int64_t n =
                        int64_t{box.colEnd - box.colStart} * (box.rowEnd - box.rowStart);
                    total += n;
                    auto known = std::find_if(counts.begin(), counts.end(), [&](const auto& c) {
                        return RecordsAgree(c.first.data(), found.data());
                    });
                    if (known == counts.end())
                        counts.emplace_back(found, n);
                    else
                        known->second += n;
                }
            }
            // More than half of the frame must hold the record: of 12 cells at least 7. No second
            // candidate can pass this test, so the order of the counts does not matter.
            for (const auto& [candidate, n] : counts)
                if (2 * n > total) {
                    fill = candidate;
                    kind = kMatrixFillSurrounding;
                }
        }
    }
    if (record) *record = fill;
    return kind;
}

// Copies a block to another place and, unless the source is kept, fills the cells it leaves. The
// range reported covers both the block and where it landed.
void CSpNewMatrixList::MoveLines(const T3DRange& block, const T3DCoords& offset, bool keepSource,
                                 T3DRange* changed) {
    T3DRange r = block;
    bool valid = false;
    NormaliseRange(&r, &valid);
    if (changed) *changed = T3DRange();
    if (!valid || allDefault || (offset.col == 0 && offset.row == 0 && offset.plane == 0)) return;
    // The block's lines are copied before the vacated cells are filled: a destination that
    // overlaps the block still receives the block as it was. Its styles stay in use between.
    TUseBatch batch(this);
    const TMatrixCopies copies = AcquireMatrixLines(r);
    if (!keepSource) {
        TMatrixRecord fill{};
        // Keeping means that the records stay but lose their local flags. Records that may extend
        // are left as they are and do not count as changed.
        if (AcquireFillForMove(r, &fill) == kMatrixFillKeep)
            ChangeRangeData(r, [&](uint8_t* record) {
                if (RecordMayExtend(record)) return false;
                ClearLocalFlags(record);
                return true;
            });
        else
            SetRangeData(r, fill.data());
    }
    T3DRange out;
    TMatrixPaste paste;
    paste.offset = offset;
    PasteLinesInBands(copies, paste, &out);
    if (changed) *changed = out.IsNull() ? r : (out | r);
}

// Takes a copy of a block, one part for each band it crosses. The block in each part says where it
// stood, while its lines count rows and columns from 1. The copies do not count as uses, so
// callers that overwrite the source open a batch first.
TMatrixCopies CSpNewMatrixList::AcquireMatrixLines(const T3DRange& block) const {
    TMatrixCopies copies;
    T3DRange r = block;
    bool valid = false;
    NormaliseRange(&r, &valid);
    if (!valid) return copies;
    int32_t plane = 1;
    for (const TMatrixBand& band : levels) {
        const int32_t p0 = std::max<int32_t>(plane, r.planeStart);
        const int32_t p1 = std::min<int32_t>(plane + band.planes, r.planeEnd);
        plane += band.planes;
        if (p0 >= p1) continue;
        TMatrixCopy copy;
        copy.block = r;
        copy.block.planeStart = static_cast<int16_t>(p0);
        copy.block.planeEnd = static_cast<int16_t>(p1);
        int32_t row = 1;
        for (const TMatrixLine& line : band.lines) {
            const int32_t r0 = std::max<int32_t>(row, r.rowStart);
            const int32_t r1 = std::min<int32_t>(row + line.rows, r.rowEnd);
            row += line.rows;
            if (r0 >= r1) continue;
            // The columns are cut by CutColumns, but the row count has to be set here, since a
            // line may start above the block or end below it.
            TMatrixLine part = CutColumns(line, r.colStart, r.colEnd);
            part.rows = static_cast<int16_t>(r1 - r0);
            copy.lines.push_back(std::move(part));
        }
        copies.push_back(std::move(copy));
    }
    return copies;
}

// Writes one copy, shifted by the given distances, into the part of the sheet inside clip, and
// answers false when nothing of it lands there. The levels are left unmerged; PasteLinesInBands
// merges once for all copies.
bool CSpNewMatrixList::PasteCopy(const TMatrixCopy& copy, int32_t dc, int32_t dr, int32_t dp,
                                 const T3DRange& clip, T3DRange* written) {
    // The shifted bounds are kept in 32 bits, since a position plus its offset may lie outside the
    // sheet until the clip has cut it.
    const int32_t c0 = copy.block.colStart + dc;
    const int32_t r0 = copy.block.rowStart + dr;
    const int32_t p0 = copy.block.planeStart + dp;
    const int32_t cs = std::max<int32_t>(c0, clip.colStart);
    const int32_t ce = std::min<int32_t>(copy.block.colEnd + dc, clip.colEnd);
    const int32_t rs = std::max<int32_t>(r0, clip.rowStart);
    const int32_t re = std::min<int32_t>(copy.block.rowEnd + dr, clip.rowEnd);
    const int32_t ps = std::max<int32_t>(p0, clip.planeStart);
    const int32_t pe = std::min<int32_t>(copy.block.planeEnd + dp, clip.planeEnd);
    if (cs >= ce || rs >= re || ps >= pe || copy.lines.empty()) return false;
    // The part of the copy that lands inside, in the copy's own rows and columns from 1.
    TMatrixBand part;
    part.lines = copy.lines;
    // Turns sheet rows into rows of the copy. A copy of rows 1 to 4 shifted by -2 has r0 = -1;
    // clipped at row 1 it gives rs = 1 and re = 3, so rows 3 to 4 of the copy are used.
    const auto [lineFrom, lineTo] =
        SplitLines(part, static_cast<int16_t>(rs - r0 + 1), static_cast<int16_t>(re - r0));
    std::vector<TMatrixLine> cut;
    for (size_t l = lineFrom; l < lineTo; ++l)
        cut.push_back(CutColumns(part.lines[l], static_cast<int16_t>(cs - c0 + 1),
                                 static_cast<int16_t>(ce - c0 + 1)));
    const auto first = static_cast<int16_t>(cs);
    const auto end = static_cast<int16_t>(ce);
    const auto [bandFrom, bandTo] =
        SplitBands(static_cast<int16_t>(ps), static_cast<int16_t>(pe - 1));
    for (size_t b = bandFrom; b < bandTo; ++b) {
        // The rows taken out of the strip and the rows of the cut are equal in number, so the
        // strip still fits its band when PutStrip lays it back. The planes of a copy are alike, so
        // the same cut serves each band it covers.
        TMatrixBand strip;
        strip.lines = CutStrip(levels[b], first, end);
        const auto [from, to] =
            SplitLines(strip, static_cast<int16_t>(rs), static_cast<int16_t>(re - 1));
        strip.lines.erase(strip.lines.begin() + static_cast<ptrdiff_t>(from),
                          strip.lines.begin() + static_cast<ptrdiff_t>(to));
        strip.lines.insert(strip.lines.begin() + static_cast<ptrdiff_t>(from), cut.begin(),
                           cut.end());
        PutStrip(levels[b], first, end, strip.lines);
    }
    const T3DRange done = T3DRange::Of(first, static_cast<int16_t>(rs), static_cast<int16_t>(ps),
                                       end, static_cast<int16_t>(re), static_cast<int16_t>(pe));
    if (written) *written = written->IsNull() ? done : (*written | done);
    return true;
}

// Pastes copies with offset, repetition and clip. The changed range is widened by what was
// written, not replaced, and stays as it was when nothing landed inside the clip.
void CSpNewMatrixList::PasteLinesInBands(const TMatrixCopies& copies, const TMatrixPaste& paste,
                                         T3DRange* changed) {
    if (copies.empty()) return;
    T3DRange clip = paste.clip ? *paste.clip : gMaxRangeSp;
    bool valid = false;
    NormaliseRange(&clip, &valid);
    if (!valid) return;
    T3DRange bound = copies.front().block;
    for (const TMatrixCopy& c : copies)
        bound |= c.block;
    // A step that is not given is the extent of all copies together, not of the single copy, so
    // parts taken from several bands repeat as one block.
    const int32_t step[3] = {paste.step.col > 0 ? paste.step.col : bound.colEnd - bound.colStart,
                             paste.step.row > 0 ? paste.step.row : bound.rowEnd - bound.rowStart,
                             paste.step.plane > 0 ? paste.step.plane
                                                  : bound.planeEnd - bound.planeStart};
    T3DRange written;
    for (const TMatrixCopy& given : copies) {
        TMatrixCopy copy = given;
        int32_t across = std::max<int16_t>(paste.across, 1);
        int32_t down = std::max<int16_t>(paste.down, 1);
        int32_t back = std::max<int16_t>(paste.back, 1);
        const int32_t width = copy.block.colEnd - copy.block.colStart;
        const int32_t height = copy.block.rowEnd - copy.block.rowStart;
        const int32_t depth = copy.block.planeEnd - copy.block.planeStart;
        if (width < 1 || height < 1 || depth < 1) continue;
        // Repetitions without gaps make one wider, higher or deeper copy (no more than the
        // sheet holds), pasted once.
        if (across > 1 && step[0] == width) {
            // Rounds up the number of repetitions the sheet can hold: a width of 3 on a sheet of
            // 10 columns needs 4, which makes 12 columns, and KeepFirst cuts them to 10. Widening
            // comes before heightening, so the repeated rows are already wide.
            const int32_t n = std::min(across, (kMatrixCells + width - 1) / width);
            for (TMatrixLine& line : copy.lines) {
                const std::vector<TMatrixEntry> one = line.entries;
                for (int32_t k = 1; k < n; ++k)
                    line.entries.insert(line.entries.end(), one.begin(), one.end());
                KeepFirst(line.entries, kMatrixCells,
                          [](TMatrixEntry& e) -> int16_t& { return e.columns; });
            }
            copy.block.colEnd = static_cast<int16_t>(copy.block.colStart +
                                                     std::min<int32_t>(n * width, kMatrixCells));
            across = 1;
        }
        if (down > 1 && step[1] == height) {
            const int32_t n = std::min(down, (rowMaximum + height - 1) / height);
            const std::vector<TMatrixLine> one = copy.lines;
            for (int32_t k = 1; k < n; ++k)
                copy.lines.insert(copy.lines.end(), one.begin(), one.end());
            KeepFirst(copy.lines, rowMaximum, [](TMatrixLine& l) -> int16_t& { return l.rows; });
            copy.block.rowEnd = static_cast<int16_t>(copy.block.rowStart +
                                                     std::min<int32_t>(n * height, rowMaximum));
            down = 1;
        }
        // The planes of one copy are alike, so repeating it in depth just lengthens its block.
        // With several copies this would overwrite the planes of the others, so they are repeated
        // one by one below.
        if (back > 1 && step[2] == depth && copies.size() == 1) {
            copy.block.planeEnd = static_cast<int16_t>(
                copy.block.planeStart + std::min<int32_t>(back * depth, kMatrixCells));
            back = 1;
        }
        for (int32_t k = 0; k < back; ++k) {
            const int32_t dp = paste.offset.plane + k * step[2];
            // Steps are positive, so once a repetition starts beyond the clip the later ones do
            // too and the loop can end.
            if (copy.block.planeStart + dp >= clip.planeEnd) break;
            for (int32_t j = 0; j < down; ++j) {
                const int32_t dr = paste.offset.row + j * step[1];
                if (copy.block.rowStart + dr >= clip.rowEnd) break;
                for (int32_t i = 0; i < across; ++i) {
                    const int32_t dc = paste.offset.col + i * step[0];
                    if (copy.block.colStart + dc >= clip.colEnd) break;
                    PasteCopy(copy, dc, dr, dp, clip, &written);
                    if (paste.yield) YieldIfTimeSliceOver();
                }
            }
        }
    }
    // Merging once after the whole paste spares the work of joining runs that the next copy would
    // cut again, and settles the uses of what was overwritten.
    MergeAll();
    if (changed && !written.IsNull()) *changed = changed->IsNull() ? written : (*changed | written);
}

// Copies several ranges, with the gaps between them, into one or more destinations of another list
// or of this one. Both lists must have the same record size, otherwise nothing happens. With
// importFrom the styles are first brought into the other document through the data object of the
// target.
void CSpNewMatrixList::CloneRanges(const std::vector<T3DRange>& sources,
                                   const std::vector<T3DRange>& destinations,
                                   CSpNewMatrixList* into,
                                   const std::function<void(uint8_t*)>& transfer, T3DRange* changed,
                                   CSpMatrixDataObject* importFrom) {
    if (!into || into->RecordSize() != RecordSize()) return;
    // The styles brought over hold a use each until the pasted cells hold theirs.
    TStyleRemapCache imported;
    CSpMatrixDataObject* importer = importFrom ? into->DataObject() : nullptr;
    struct TGiveBack {
        CSpMatrixDataObject* importer;
        TStyleRemapCache* cache;
        ~TGiveBack() {
            if (importer) importer->ReleaseImported(cache);
        }
    } giveBack{importer, &imported};
    // The place of this line matters. Locals are destroyed in reverse order, so the batch ends
    // first and the pasted cells take their uses, and then giveBack releases the uses held by the
    // import. The other way round, a new style could lose its last use.
    TUseBatch batch(into);
    std::vector<T3DRange> from;
    T3DRange bound;
    for (T3DRange s : sources) {
        bool valid = false;
        NormaliseRange(&s, &valid);
        if (!valid) continue;
        bound = from.empty() ? s : (bound | s);
        from.push_back(s);
    }
    if (from.empty()) return;
    // Every copy is taken before anything is written: the destination may be this list.
    std::vector<TMatrixCopies> copies;
    copies.reserve(from.size());
    for (const T3DRange& s : from)
        copies.push_back(AcquireMatrixLines(s));
    if (importer)
        for (TMatrixCopies& c : copies)
            for (TMatrixCopy& band : c)
                for (TMatrixLine& line : band.lines)
                    importer->ImportEntries(line.entries.data(),
                                            static_cast<int32_t>(line.entries.size()), importFrom,
                                            &imported);
    // Runs after the import, so the function sees records that already name the target's styles.
    // It changes the copies and leaves the source cells alone.
    if (transfer)
        for (TMatrixCopies& c : copies)
            for (TMatrixCopy& band : c)
                for (TMatrixLine& line : band.lines)
                    for (TMatrixEntry& e : line.entries)
                        transfer(e.data.data());
    const int32_t extent[3] = {bound.colEnd - bound.colStart, bound.rowEnd - bound.rowStart,
                               bound.planeEnd - bound.planeStart};
    for (T3DRange d : destinations) {
        bool valid = false;
        into->NormaliseRange(&d, &valid);
        if (!valid) continue;
        const int32_t size[3] = {d.colEnd - d.colStart, d.rowEnd - d.rowStart,
                                 d.planeEnd - d.planeStart};
        int16_t repeat[3];
        // Rounds up, so the destination is filled: 7 columns and a source of 3 give 3 repetitions,
        // of which the clip leaves one column of the last. A destination smaller than the source
        // receives just the part that fits into it.
        for (int k = 0; k < 3; ++k)
            repeat[k] = static_cast<int16_t>(std::max(1, (size[k] + extent[k] - 1) / extent[k]));
        TMatrixPaste paste;
        // The offset is taken from the corner of the joined sources, not from each source, which
        // keeps their places relative to one another. Where sources overlap, the later one in the
        // list wins.
        paste.offset = T3DCoords(static_cast<int16_t>(d.colStart - bound.colStart),
                                 static_cast<int16_t>(d.rowStart - bound.rowStart),
                                 static_cast<int16_t>(d.planeStart - bound.planeStart));
        paste.across = repeat[0];
        paste.down = repeat[1];
        paste.back = repeat[2];
        paste.step = T3DCoords(static_cast<int16_t>(extent[0]), static_cast<int16_t>(extent[1]),
                               static_cast<int16_t>(extent[2]));
        paste.clip = &d;
        paste.yield = true;
        for (const TMatrixCopies& c : copies) {
            into->PasteLinesInBands(c, paste, changed);
            YieldIfTimeSliceOver();
        }
    }
}

void CSpNewMatrixList::UsedExtent(T3DCoords* last, uint32_t options) const {
    // An untouched matrix leaves last as it is. Otherwise the found extent can raise the values
    // the caller brings but not lower them, so several lists can be asked in turn with the same
    // coordinates.
    if (!last || allDefault) return;
    // The parameter options hides the member of the same name here: these bits concern the extent,
    // not the way insertions are filled.
    const bool countAll = (options & kMatrixExtentVariants) == kMatrixExtentCountAll;
    const bool printedOnly = (options & kMatrixExtentPrinted) != 0;
    const size_t size = static_cast<size_t>(RecordSize());
    // For what prints, a record whose data does not print (a fill or line style that is not
    // printed) counts as empty too.
    const auto empty = [&](const TMatrixEntry& e) {
        return std::memcmp(e.data.data(), defaultRecord.data(), size) == 0 ||
               (printedOnly && dataObject && dataObject->HasNonPrintingData(&e, 1));
    };
    // A run this long is formatting of whole lines: it counts with its first unit only, and
    // what follows it in its dimension does not count.
    const auto longRun = [&](int32_t units) { return !countAll && units >= kMatrixLongRun; };
    // From this column on, a walk back over a line looks on for such a run before it.
    constexpr int32_t kLongRunReach = kMatrixLongRun + 1;
    // The last used column of a line (0 when it holds only the default).
    const auto lastColumn = [&](const TMatrixLine& line, bool* lineEmpty) {
        // Walks from the right. With 3 used columns and the default behind them, the default entry
        // starts at 4 and sets column to 3, and the used entry ends the walk with that answer. A
        // long used run that starts at column 5 counts as column 5, however far it reaches.
        int32_t end = kMatrixCells + 1;
        int32_t column = kMatrixCells;
        bool allEmpty = true;
        for (auto e = line.entries.rbegin(); e != line.entries.rend(); ++e) {
            const int32_t first = end - e->columns;
            end = first;
            const bool isEmpty = empty(*e);
            if (longRun(e->columns))
                column = std::min(column, isEmpty ? first - 1 : first);
            else if (allEmpty && isEmpty)
                column = std::min(column, first - 1);
            if (!isEmpty) allEmpty = false;
            // Before column first there are first - 1 columns, at most 8002 here, so no run of
            // 8003 can still come and the walk may stop. Further right it has to go on, because
            // such a run would pull the answer back.
            if (!allEmpty && !countAll && first < kLongRunReach) break;
        }
        *lineEmpty = allEmpty;
        return allEmpty ? std::min(column, 0) : column;
    };
    int32_t foundPlane = kMatrixCells;
    int32_t foundRow = 1;
    int32_t foundCol = 1;
    bool allBandsEmpty = true;
    int32_t planeEnd = kMatrixCells + 1;
    for (auto band = levels.rbegin(); band != levels.rend(); ++band) {
        const int32_t firstPlane = planeEnd - band->planes;
        planeEnd = firstPlane;
        // Resets what the planes behind this band have contributed before the band adds its own
        // extent, so the order of these steps matters. The lines below do the same with the
        // columns.
        if (longRun(band->planes)) {
            foundPlane = std::min(foundPlane, firstPlane);
            foundRow = 1;
            foundCol = 1;
        }
        int32_t rowExtent = rowMaximum;
        int32_t colExtent = 1;
        bool allLinesEmpty = true;
        int32_t rowEnd = rowMaximum + 1;
        for (auto line = band->lines.rbegin(); line != band->lines.rend(); ++line) {
            const int32_t firstRow = rowEnd - line->rows;
            rowEnd = firstRow;
            if (longRun(line->rows)) {
                rowExtent = std::min(rowExtent, firstRow);
                colExtent = 1;
            }
            bool lineEmpty = true;
            colExtent = std::max(colExtent, lastColumn(*line, &lineEmpty));
            // Empty lines lower the extent as long as nothing used has been met from below. With 5
            // used rows and the default under them, the answer is 5; if every line is empty it
            // ends at 0, which marks the band as empty further down.
            if (allLinesEmpty && lineEmpty) rowExtent = std::min(rowExtent, firstRow - 1);
            if (!lineEmpty) allLinesEmpty = false;
        }
        foundRow = std::max(foundRow, rowExtent);
        foundCol = std::max(foundCol, colExtent);
        if (allBandsEmpty && rowExtent == 0) foundPlane = std::min(foundPlane, firstPlane - 1);
        if (rowExtent != 0) allBandsEmpty = false;
    }
    last->col = static_cast<int16_t>(
        std::max<int32_t>(last->col, std::min<int32_t>(foundCol, kMatrixCells)));
    last->row = static_cast<int16_t>(
        std::max<int32_t>(last->row, std::min<int32_t>(foundRow, kMatrixCells)));
    last->plane = static_cast<int16_t>(std::max<int32_t>(last->plane, foundPlane));
}

// ---- persistence ----

void CSpNewMatrixList::RebuildStored() {
    // Starts from an empty list, since an earlier write leaves its elements behind. Deleting from
    // the end spares moving the rest.
    while (Count() > 0)
        DeleteAt(Count());
    while (bands.Count() > 0)
        bands.DeleteAt(bands.Count());
    const size_t size = static_cast<size_t>(RecordSize());
    std::vector<uint8_t> bytes;
    for (const TMatrixBand& band : levels) {
        for (const TMatrixLine& line : band.lines) {
            // A line is stored as its rows, its number of entries and then the entries, a column
            // count with the record. With records of 6 bytes and two entries this makes 2 + 2 + 2
            // * 8 = 20 bytes. The bytes behind the record size are not written.
            bytes.clear();
            Put16(bytes, line.rows);
            Put16(bytes, static_cast<int16_t>(line.entries.size()));
            for (const TMatrixEntry& e : line.entries) {
                Put16(bytes, e.columns);
                bytes.insert(bytes.end(), e.data.begin(),
                             e.data.begin() + static_cast<ptrdiff_t>(size));
            }
            InsertBefore(Count() + 1, bytes.data(), static_cast<uint32_t>(bytes.size()), true);
        }
        // Packs the planes into the upper half and the number of lines into the lower: 3 planes
        // with 2 lines give 0x00030002. The lines of all bands follow one another in the list, so
        // these counts are what tells the bands apart.
        bands.InsertBefore(bands.Count() + 1,
                           static_cast<int32_t>(static_cast<uint32_t>(band.planes) << 16 |
                                                static_cast<uint32_t>(band.lines.size())),
                           true);
    }
}

// Builds the levels from the stored elements. Sizes and sums are checked on the way, because the
// other methods rely on runs that fill their dimension and do not test it themselves.
void CSpNewMatrixList::TakeStored(bool reversed) {
    // The lines and the bands mean what they mean in the order written: a stored list that
    // would sort itself, reuse freed slots or pass its elements through a filter is damaged
    // (its next rebuild would put the bands out of step with the lines).
    constexpr uint16_t kReordering = kListKeepSorted | kListReuseSlots;
    if (((ListFlags() | bands.ListFlags()) & kReordering) || Filter() || bands.Filter())
        ThrowError(kStatusBadCluster);
    const int32_t lines = Count();
    // A list stored before it kept its lines brings none: its cells hold the default.
    if (lines == 0 && bands.Count() == 0) {
        Reset();
        Rehold();
        return;
    }
    // An expected size of 0 means that the kind of matrix does not fix one. The checks come before
    // the buffer is made, since its size depends on entrySize.
    const int32_t size = RecordSize();
    if ((expectedRecordSize && size != expectedRecordSize) || size < 2 || size > kMatrixRecordMax ||
        rowMaximum < 1 || rowMaximum > kMatrixCells + 1 || lines < 1 || bands.Count() < 1 ||
        bands.Count() > kMatrixCells)
        ThrowError(kStatusBadCluster);
    std::vector<TMatrixBand> read;
    // Room for the longest line possible, one with an entry for each column. One buffer serves all
    // lines.
    std::vector<uint8_t> buffer(static_cast<size_t>(kMatrixLineHeader + kMatrixCells * entrySize));
    int32_t line = 1;
    int32_t plane = 1;
    for (int32_t b = 1; b <= bands.Count(); ++b) {
        // The number is used as the list gives it; the raw bytes of the lines are what has to be
        // turned round here. The count of lines is held against the lines left, so a band cannot
        // reach past the end of the list.
        const auto element = static_cast<uint32_t>(bands.At(b));
        const int32_t planes = static_cast<int32_t>(element >> 16);
        const int32_t bandLines = static_cast<int32_t>(element & 0xFFFFu);
        if (planes < 1 || plane + planes > kMatrixEnd || bandLines < 1 ||
            bandLines > lines - line + 1)
            ThrowError(kStatusBadCluster);
        TMatrixBand band;
        band.planes = static_cast<int16_t>(planes);
        int32_t row = 1;
        for (int32_t k = 0; k < bandLines; ++k, ++line) {
            uint32_t got = 0;
            GetAt(line, buffer.data(), static_cast<uint32_t>(buffer.size()), &got);
            if (got < static_cast<uint32_t>(kMatrixLineHeader) || got > buffer.size())
                ThrowError(kStatusBadCluster);
            const int32_t rows = Get16(buffer.data(), reversed);
            const int32_t entries = Get16(buffer.data() + 2, reversed);
            // The size of the element must be exactly what its number of entries calls for, so the
            // loop below cannot read beyond the bytes that GetAt delivered.
            if (rows < 1 || row + rows > rowMaximum + 1 || entries < 1 || entries > kMatrixCells ||
                got != static_cast<uint32_t>(kMatrixLineHeader + entries * entrySize))
                ThrowError(kStatusBadCluster);
            TMatrixLine memory;
            memory.rows = static_cast<int16_t>(rows);
            int32_t col = 1;
            for (int32_t e = 0; e < entries; ++e) {
                const uint8_t* p = buffer.data() + kMatrixLineHeader + e * entrySize;
                const int32_t columns = Get16(p, reversed);
                if (columns < 1 || col + columns > kMatrixEnd) ThrowError(kStatusBadCluster);
                TMatrixEntry entry{static_cast<int16_t>(columns), {}};
                std::memcpy(entry.data.data(), p + 2, static_cast<size_t>(size));
                if (reversed) SwapRecord(entry.data.data());
                memory.entries.push_back(entry);
                col += columns;
            }
            // The entries must fill the whole width, as the rows and the planes must fill theirs
            // below. EntryAt would otherwise answer with the last entry for columns that none
            // covers.
            if (col != kMatrixEnd) ThrowError(kStatusBadCluster);
            band.lines.push_back(std::move(memory));
            row += rows;
        }
        if (row != rowMaximum + 1) ThrowError(kStatusBadCluster);
        read.push_back(std::move(band));
        plane += planes;
    }
    // Both must come out even: all planes covered and no line left over. The levels are replaced
    // after this, so a damaged list does not leave them half read.
    if (plane != kMatrixEnd || line != lines + 1) ThrowError(kStatusBadCluster);
    levels = std::move(read);
    // The document stored the uses of what it stored: they are held as they stand.
    Rehold();
    // Comes after Rehold, so uses of entries joined now are given back. It also sets allDefault
    // from the cells, whatever value was read for the field.
    MergeAll();
    // The levels are the memory form from here on: the lines are made again when the list is
    // next written.
    while (Count() > 0)
        DeleteAt(Count());
}

void CSpNewMatrixList::FlattenExtra(int16_t phase, void* parameterBlock) {
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    // The elements have to be rebuilt before the base class is called, so that it finds the
    // present lines when it writes them.
    if (phase == kFlattenObjectWrite) RebuildStored();
    CVarList::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenWriteExtra && pb && pb->stream) {
        TStream& s = *pb->stream;
        // The default record goes into an extra entry of its own with its length in front, since
        // the lines do not tell which record is the default.
        s << kEntryMatrixDefaultData;
        s.WritePackedUInt32(static_cast<uint32_t>(RecordSize()));
        s.Write(RecordSize(), defaultRecord.data());
    } else if (phase == kFlattenReadExtra && pb) {
        if (pb->stream && pb->inFieldWalk && pb->FindAdditionalData(kEntryMatrixDefaultData)) {
            const uint32_t length = pb->ReadEntryLength();
            // The length is checked before the read, because the bytes go straight into an array
            // of fixed size.
            if (length != static_cast<uint32_t>(RecordSize()) || length > kMatrixRecordMax ||
                (expectedRecordSize && length != static_cast<uint32_t>(expectedRecordSize)))
                ThrowError(kStatusBadCluster);
            defaultRecord.fill(0);
            pb->stream->Read(static_cast<int32_t>(length), defaultRecord.data());
            if (pb->ReversesValues()) SwapRecord(defaultRecord.data());
        }
        // The default record must be in place by now: TakeStored compares the cells with it to set
        // allDefault and counts its use. When the entry is absent the record keeps what it had.
        TakeStored(pb->ReversesValues());
    } else if (phase == kFlattenTakenOut) {
        GiveBackUses();
    }
}

// ---- the walk ----

TSpNewMatrixIterator::TSpNewMatrixIterator(const CSpNewMatrixList* list, const T3DRange& given)
    : list(list), range(given) {
    // Normalises the copy of the range held by the iterator, not the caller's. An empty range
    // yields no boxes, and the walk ends at its first step.
    if (list) list->NormaliseRange(&range, &valid);
    Reset();
}

// Takes the boxes and their records as a snapshot. Edits made to the list during the walk do not
// disturb it, but they are not seen either until Reset is called again.
void TSpNewMatrixIterator::Reset() {
    next = 0;
    boxes.clear();
    if (list && valid) Collect();
}

// A change of direction starts the walk anew from the other end. Asking for the present direction
// keeps the position.
void TSpNewMatrixIterator::SetIterDirection(bool wanted) {
    if (wanted == forward) return;
    forward = wanted;
    Reset();
}

// Gathers one box for each entry that meets the range, cut to the range, in the order of planes,
// rows and columns. A box spans all planes of its band and all rows of its line within the range:
// an entry of columns 1 to 5 walked for 4..9 gives columns 4 and 5.
void TSpNewMatrixIterator::Collect() {
    int32_t plane = 1;
    for (const TMatrixBand& band : list->levels) {
        const int32_t p0 = std::max<int32_t>(plane, range.planeStart);
        const int32_t p1 = std::min<int32_t>(plane + band.planes, range.planeEnd);
        plane += band.planes;
        if (p0 >= p1) continue;
        int32_t row = 1;
        for (const TMatrixLine& line : band.lines) {
            const int32_t r0 = std::max<int32_t>(row, range.rowStart);
            const int32_t r1 = std::min<int32_t>(row + line.rows, range.rowEnd);
            row += line.rows;
            if (r0 >= r1) continue;
            int32_t col = 1;
            for (const TMatrixEntry& e : line.entries) {
                const int32_t c0 = std::max<int32_t>(col, range.colStart);
                const int32_t c1 = std::min<int32_t>(col + e.columns, range.colEnd);
                col += e.columns;
                if (c0 >= c1) continue;
                boxes.emplace_back(T3DRange::Of(static_cast<int16_t>(c0), static_cast<int16_t>(r0),
                                                static_cast<int16_t>(p0), static_cast<int16_t>(c1),
                                                static_cast<int16_t>(r1), static_cast<int16_t>(p1)),
                                   e.data);
            }
        }
    }
    if (!forward) std::reverse(boxes.begin(), boxes.end());
}

// Gives the next box and its record, and false at the end, where both outputs stay untouched.
// Either may be null. The list is asked for its record size, so it must still exist during the
// walk.
bool TSpNewMatrixIterator::PlusPlus(void* data, T3DRange* box) {
    if (next >= boxes.size()) return false;
    const auto& [where, record] = boxes[next++];
    if (data) std::memcpy(data, record.data(), static_cast<size_t>(list->RecordSize()));
    if (box) *box = where;
    return true;
}
