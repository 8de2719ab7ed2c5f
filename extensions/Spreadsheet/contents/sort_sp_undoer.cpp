/*
 * Sorts the rows or columns of a sheet range by its keys and can undo and redo this. The
 * constructor clips the range and reads the keys; SetupGroupList cuts the lines into groups that
 * move as one, SortSp orders them, SetupCRMapping turns the order into a destination for each
 * line, and ExchangeColsRows carries the lines there. The mapping ties the steps together: the
 * exchange negates each entry it has dealt with, and ReverseCRMapping reads those marks to build
 * the way back for UndoRedo. Merged cells can lengthen groups, move along, stay, or make the sort
 * refuse.
 */
#include "extensions/Spreadsheet/contents/sort_sp_undoer.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value_list.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "calc/formula/formula_service.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/calc_sp_interface.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/sp_exchange_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/parser/sp_ref_parser.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "text/encodings/script_manager.h"

#include <algorithm>
#include <memory>
#include <cstring>

namespace {

constexpr uint32_t kTypeSortCell = 0x01653840;
constexpr uint32_t kTypeSortRange = 0x01659840;
// 16-bit text for the text engine's comparison, with its first sorting table.
constexpr uint16_t kSortTextEncoding = 0x8000;
constexpr int32_t kSortTextTable = 0;
constexpr double kSortFixedOne = 65536.0;

// The index is 0-based and must stay below kSortMaxKeys; KeyCount caps the count, which keeps the
// loops over the keys inside the table.
int32_t KeyError(int k) {
    static constexpr int32_t kErrors[kSortMaxKeys] = {kStatusSortBadKey1, kStatusSortBadKey2,
                                                      kStatusSortBadKey3};
    return kErrors[k];
}

// The double lies in two 32-bit halves with value2 the upper one: 1.0 is value2 0x3FF00000 and
// value1 0. Copying the bytes keeps the bits as they are, where a cast would convert the number.
double DoubleOf(const TCellDataSp& cell) {
    const uint64_t bits = (static_cast<uint64_t>(cell.value2) << 32) | cell.value1;
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

template <typename T>
uint16_t Order(T a, T b) {
    return a < b ? kSortLess : (b < a ? kSortGreater : kSortEqual);
}

// The class of a kind for ordering: numbers first, then dates, times, texts and embedded
// things, then errors and the rest.
int KindClass(uint16_t kind) {
    // The numeric kinds are taken out first, because the next test takes every kind numbered from
    // kCellKindDate upward. The number given to a new kind therefore decides its class.
    if (kind == kCellKindFixed || kind == kCellKindDouble) return 0;
    if (kind >= kCellKindDate) return 1;
    return 2;
}

// The cast gives null both for an unset manager and for one of another class; the built-in manager
// then does the comparing.
CScriptManager* SortScripts() {
    auto* manager = dynamic_cast<CScriptManager*>(gScriptMngr);
    return manager ? manager : CScriptManager::BuiltIn();
}

// The key range of one record: a range value or a reference text in the sheet's notation.
bool KeyRangeOf(const TRecord* record, T3DRange* out, bool* missing) {
    *missing = false;
    // An absent key, an empty key and an empty text set missing; a key that cannot be read leaves
    // it false. CheckSortKeys depends on the difference: past the first key, a missing one ends
    // the list quietly, while an unreadable one is an error.
    TValue* key = record->LookupElement(kElemSortKey);
    if (!key || key->IsEmpty()) {
        TValue::FreeValue(&key);
        *missing = true;
        return false;
    }
    bool ok = CSpContents::RangeOfPartCode(key, out);
    TValue::FreeValue(&key);
    if (ok) return true;
    // Only a key that is no range value gets here, and it is asked for again as text.
    TValue* text = record->LookupElement(kElemSortKey, kTypeCStr);
    const CStr* s = text ? reinterpret_cast<const CStr*>(text->payload) : nullptr;
    const std::u16string written = s ? s->ToUTF16() : std::u16string();
    TValue::FreeValue(&text);
    if (written.empty()) {
        *missing = true;
        return false;
    }
    T3DCoords cell;
    T3DRange range;
    uint16_t flags = 0;
    int32_t consumed = 0;
    const uint16_t notation = CCalcSpInterface::RCNotation() ? kSpParseRC : 0;
    const int32_t kind =
        SpParseReferenceText(notation, written, &cell, &range, nullptr, &flags, &consumed);
    // The reference must take up the whole text, so one followed by further characters is a bad
    // key and not a shorter good one.
    if (consumed != static_cast<int32_t>(written.size())) return false;
    if (kind == static_cast<int32_t>(kTypeSortCell)) {
        *out = cell;
        return true;
    }
    if (kind != static_cast<int32_t>(kTypeSortRange)) return false;
    // A dimension the text left open is whole.
    if (range.colStart == 0) range.colStart = kSpWholeStart, range.colEnd = kSpWholeEnd;
    if (range.rowStart == 0) range.rowStart = kSpWholeStart, range.rowEnd = kSpWholeEnd;
    // The plane is the exception to the whole dimensions: left open, it becomes plane 1 alone,
    // written as the half-open span 1 to 2.
    if (range.planeStart == 0) range.planeStart = 1, range.planeEnd = 2;
    *out = range;
    return true;
}

// The record of list element k (0-based), or null when the element is no record.
TRecord* KeyRecordAt(const TValue* keys, int k, TValue** hold) {
    const auto* list = static_cast<const TValueList*>(keys);
    *hold = list->NthElement(k + 1);
    // The record handed back is the held element itself, so the caller may free hold only when it
    // is done with the record. Hold is also filled when the element is no record, and has to be
    // freed then too.
    if (!*hold || (*hold)->Type() != kTypeRecord) return nullptr;
    return static_cast<TRecord*>(*hold);
}

int32_t KeyCount(const TValue* keys) {
    // A value that is neither a record nor a list still counts as one key, so that ReadKey gets to
    // see it and refuse it; a count of 0 would pass it over in silence.
    if (!keys || keys->IsEmpty()) return 0;
    // Anything but a record or a list of records is one bad key.
    if (keys->Type() == kTypeRecord || keys->Kind() != kKindList) return 1;
    // Entries of the list beyond kSortMaxKeys are ignored, not refused.
    return std::min<int32_t>(TValueList::CountOf(keys), kSortMaxKeys);
}

// Reads key k: its line (0 when the record gives none) and its order; false for a bad key.
bool ReadKey(const TValue* keys, int k, bool byRows, int16_t* line, bool* down, bool* missing) {
    // Stays null when keys is a single record, which belongs to the caller and is not freed here.
    TValue* hold = nullptr;
    TRecord* record = nullptr;
    if (keys->Type() == kTypeRecord) {
        if (k != 0) return false;
        record = static_cast<TRecord*>(const_cast<TValue*>(keys));
    } else if (keys->Kind() != kKindList) {
        *missing = false;
        return false;
    } else {
        record = KeyRecordAt(keys, k, &hold);
    }
    if (!record) {
        TValue::FreeValue(&hold);
        *missing = false;
        return false;
    }
    // A record without an order sorts ascending. The order is read before the key, so down is also
    // set for a record whose key is missing; the constructor uses that for an open first key.
    TValue* order = record->LookupElement(kElemSortOrder);
    *down = order && static_cast<uint32_t>(order->payload) == kSortDescending;
    TValue::FreeValue(&order);
    T3DRange key;
    const bool ok = KeyRangeOf(record, &key, missing);
    // Not before this point: the record read by KeyRangeOf is the held element.
    TValue::FreeValue(&hold);
    if (!ok) return false;
    const int whole = key.IsColOrRow();
    if (whole != kSpNotWhole && whole != (byRows ? kSpEntireColumns : kSpEntireRows)) return false;
    *line = byRows ? key.colStart : key.rowStart;
    return true;
}

} // namespace

TClass CSortSpUnDoer::sClass(kCSortSpUnDoerClassTag, kCUndoerClassTag, 0,
                             &CSortSpUnDoer::RegisterClass);

void CSortSpUnDoer::RegisterClass() {
    // Kept only while the document is open: no stored form.
    gClassList->RegisterClass(&sClass, 0, sizeof(CSortSpUnDoer), nullptr);
}

// Reports the first bad key by throwing the status that belongs to its place in the list. The
// constructor reads the same keys without throwing, so a caller that wants bad keys reported has
// to call this first.
void CSortSpUnDoer::CheckSortKeys(CSpContents*, uint32_t direction, const T3DRange& rangeIn,
                                  const TValue* keyList) {
    if (!keyList || keyList->IsEmpty()) ThrowError(kStatusSortBadKey1);
    T3DRange range = rangeIn;
    range.ValidateColRow();
    const bool byRows = direction != kSortColumns;
    const int32_t count = KeyCount(keyList);
    for (int k = 0; k < count; ++k) {
        int16_t line = 0;
        bool down = false;
        bool missing = false;
        if (!ReadKey(keyList, k, byRows, &line, &down, &missing)) {
            // A record without a key ends the list; only the first must have one.
            if (missing && k > 0) return;
            ThrowError(KeyError(k));
        }
        const int16_t start = byRows ? range.colStart : range.rowStart;
        const int16_t end = byRows ? range.colEnd : range.rowEnd;
        if (line < start || line > end) ThrowError(KeyError(k));
    }
}

// Answers 0 for a missing or bad first key instead of throwing, and does not compare the line with
// any range.
int16_t CSortSpUnDoer::FirstKeyLine(uint32_t direction, const TValue* keyList) {
    if (!keyList || keyList->IsEmpty()) return 0;
    int16_t line = 0;
    bool down = false, missing = false;
    return ReadKey(keyList, 0, direction != kSortColumns, &line, &down, &missing) ? line : 0;
}

CSortSpUnDoer::CSortSpUnDoer(const CObject* owner, CSpContents* contents_, uint32_t direction,
                             const T3DRange& rangeIn, const TValue* keyList, int16_t linesPerGroup_,
                             int16_t groupStyle_, bool moveStyles_, bool moveBackgrounds_,
                             bool referencesFollow_, bool moveBorders_, bool wholeLines_)
    : CUndoer(owner, kSortUndoKind, true, nullptr, kFrameworkUndoerNumber), contents(contents_),
      range(rangeIn), byRows(direction != kSortColumns), moveStyles(moveStyles_),
      moveBackgrounds(moveBackgrounds_), moveBorders(moveBorders_),
      referencesFollow(referencesFollow_), wholeLines(wholeLines_), linesPerGroup(linesPerGroup_),
      groupStyle(groupStyle_) {
    // Held until the destructor releases it, because the undoer can be asked to undo long after
    // the sort. The reference keeps the object but not its tree, which is why the methods go
    // through LiveContents.
    if (contents) contents->AddRef();
    range.ValidateColRow();
    // Only the used part of the sheet is sorted: the cells with values, and those with the
    // formatting that moves with them.
    if (contents) {
        T3DCoords used = contents->MaxUsedSpreadsheet(kMaxUseContentArea, false);
        if (moveStyles && contents->CellStyleMatrixList())
            contents->CellStyleMatrixList()->UsedExtent(&used, 0);
        if (moveBackgrounds && contents->BackgroundMatrixList())
            contents->BackgroundMatrixList()->UsedExtent(&used, 0);
        if (moveBorders && contents->BorderMatrixMgr())
            contents->BorderMatrixMgr()->UsedExtent(&used);
        // The used extent names the last used cell while the range's ends are exclusive, hence the
        // 1. Rows 2 to 1001 with the last used row 40 become 2 to 41, so rows 2 to 40 are sorted.
        // The minimum can only shrink the range.
        range.colEnd = std::min<int16_t>(range.colEnd, static_cast<int16_t>(used.col + 1));
        range.rowEnd = std::min<int16_t>(range.rowEnd, static_cast<int16_t>(used.row + 1));
        range.planeEnd = std::min<int16_t>(range.planeEnd, static_cast<int16_t>(used.plane + 1));
        // A merged cell that starts in the clipped range and lies in the range asked for is
        // sorted whole: the range grows over it.
        if (CUnionList* unions = contents->Unions()) {
            T3DRange asked = rangeIn;
            asked.ValidateColRow();
            // The merged cells are held against this copy and not against the range growing in the
            // loop, so their order in the list does not change the result.
            const T3DRange clipped = range;
            for (const TRefRange& u : unions->Entries()) {
                if (!u.range.IsNotEmpty()) continue;
                const T3DCoords first(u.range.colStart, u.range.rowStart, u.range.planeStart);
                if (clipped.Contains(first) && !clipped.Contains(u.range) &&
                    asked.Contains(u.range))
                    range |= u.range;
            }
        }
    }
    const int32_t count = KeyCount(keyList);
    for (int k = 0; k < count; ++k) {
        int16_t line = 0;
        bool down = false;
        bool missing = false;
        const bool ok = ReadKey(keyList, k, byRows, &line, &down, &missing);
        // Kept even when the key could not be read: an open first key gets its line below, and its
        // order still counts.
        descending[k] = down;
        if (ok) keys[k] = line;
        if (!ok && k > 0) break;
    }
    // An open first key is the first line across.
    if (keys[0] == 0) keys[0] = AcrossStart();
}

CSortSpUnDoer::~CSortSpUnDoer() {
    if (contents) contents->Release();
}

// Null as soon as the contents has lost its tree, even though the reference is still held. Methods
// that find null here do nothing, or treat the cells as equal.
CSpContents* CSortSpUnDoer::LiveContents() const {
    return contents && contents->Tree() ? contents : nullptr;
}

// In this class a line is what gets sorted, a row when byRows is set and otherwise a column, and
// across is the other direction. Starts are inclusive and ends exclusive, so rows 2 to 40 have
// FirstLine 2 and EndLine 41.
int16_t CSortSpUnDoer::FirstLine() const {
    return byRows ? range.rowStart : range.colStart;
}
int16_t CSortSpUnDoer::EndLine() const {
    return byRows ? range.rowEnd : range.colEnd;
}
int16_t CSortSpUnDoer::AcrossStart() const {
    return byRows ? range.colStart : range.rowStart;
}
int16_t CSortSpUnDoer::AcrossEnd() const {
    return byRows ? range.colEnd : range.rowEnd;
}

T3DCoords CSortSpUnDoer::CellAt(int16_t line, int16_t across, int16_t plane) const {
    return byRows ? T3DCoords(across, line, plane) : T3DCoords(line, across, plane);
}

namespace {

int16_t AlongStart(const T3DRange& r, bool byRows) {
    return byRows ? r.rowStart : r.colStart;
}
int16_t AlongEnd(const T3DRange& r, bool byRows) {
    return byRows ? r.rowEnd : r.colEnd;
}
int16_t AcrossStartOf(const T3DRange& r, bool byRows) {
    return byRows ? r.colStart : r.rowStart;
}
int16_t AcrossEndOf(const T3DRange& r, bool byRows) {
    return byRows ? r.colEnd : r.rowEnd;
}

// The number of cells two ranges share.
int64_t SharedCells(const T3DRange& a, const T3DRange& b) {
    // The product of the overlaps in the three dimensions, with exclusive ends. Columns 2 to 4
    // against 3 to 6 share one, rows 1 to 5 against 4 to 9 share one, and on one common plane that
    // makes 1 cell. A dimension without overlap makes the whole answer 0.
    int64_t cells = 1;
    for (int d = kSpColumns; d <= kSpPlanes; ++d) {
        const int s = std::max(a.Start(d), b.Start(d));
        const int e = std::min(a.End(d), b.End(d));
        if (e <= s) return 0;
        cells *= e - s;
    }
    return cells;
}

} // namespace

// Gathers the merged cells that touch the range. With none, unionParams stays null, which the
// other methods read as a range without merged cells. Throws kStatusSortUnions for merged cells
// that no sort of this range can treat.
void CSortSpUnDoer::SetupUnionParams() {
    unionParams.reset();
    CSpContents* sheet = LiveContents();
    CUnionList* list = sheet ? sheet->Unions() : nullptr;
    if (!list) return;
    std::vector<T3DRange> found;
    for (const TRefRange& u : list->Entries()) {
        if (!u.range.IsNotEmpty() || !u.range.Intersects(range)) continue;
        const T3DCoords start(u.range.colStart, u.range.rowStart, u.range.planeStart);
        // A merged cell that begins outside would have its first cell, and with it its place,
        // beyond the reach of the sort.
        if (!range.Contains(start)) ThrowError(kStatusSortUnions);
        // One that reaches out past the range's end may share only its first cell with it.
        if (AlongEnd(u.range, byRows) > EndLine() && SharedCells(u.range, range) != 1)
            ThrowError(kStatusSortUnions);
        found.push_back(u.range);
    }
    if (found.empty()) return;
    std::sort(found.begin(), found.end(), [this](const T3DRange& a, const T3DRange& b) {
        const int16_t sa = AlongStart(a, byRows), sb = AlongStart(b, byRows);
        return sa != sb ? sa < sb : AcrossStartOf(a, byRows) < AcrossStartOf(b, byRows);
    });
    unionParams = std::make_unique<TSortUnionParams>();
    unionParams->unions = std::move(found);
    // Reads the merged cells from unionParams, so they must have been moved there before.
    CalcEmptyLines();
}

// Finds the covered lines: those in which merged cells begun on earlier lines fill the whole width
// of the range. The result is a flat list of pairs, start and exclusive end. With columns 1 to 4
// in the range, one merged cell over columns 1 to 3 and one over 3 to 4, both from row 5 to 8,
// rows 6 and 7 are covered and the list is 6, 8. Row 5 is not, as the merged cells begin there.
void CSortSpUnDoer::CalcEmptyLines() {
    std::vector<int16_t>& runs = unionParams->covered;
    runs.clear();
    // The lines that some merged cell covers after its first line are the candidates.
    std::vector<int16_t> candidates;
    for (const T3DRange& u : unionParams->unions)
        for (int16_t line = static_cast<int16_t>(AlongStart(u, byRows) + 1);
             line < std::min(AlongEnd(u, byRows), EndLine()); ++line)
            candidates.push_back(line);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (const int16_t line : candidates) {
        // The across spans of the merged cells begun on earlier lines, joined.
        std::vector<std::pair<int16_t, int16_t>> spans;
        for (const T3DRange& u : unionParams->unions)
            if (AlongStart(u, byRows) < line && AlongEnd(u, byRows) > line)
                spans.emplace_back(AcrossStartOf(u, byRows), AcrossEndOf(u, byRows));
        std::sort(spans.begin(), spans.end());
        // The spans are sorted, so one that starts beyond what has been reached leaves a gap no
        // later span can fill, and the line is not covered.
        int16_t reach = AcrossStart();
        for (const auto& [s, e] : spans) {
            if (s > reach) break;
            reach = std::max(reach, e);
        }
        if (reach < AcrossEnd()) continue;
        // A line directly after the last run lengthens it: 6, 7 becomes 6, 8. This works because
        // the candidates come in ascending order and without repeats.
        if (!runs.empty() && runs.back() == line) {
            runs.back() = static_cast<int16_t>(line + 1);
        } else {
            runs.push_back(line);
            runs.push_back(static_cast<int16_t>(line + 1));
        }
    }
}

bool CSortSpUnDoer::IsCoveredLine(int16_t line) const {
    if (!unionParams) return false;
    const std::vector<int16_t>& runs = unionParams->covered;
    for (size_t k = 0; k + 1 < runs.size(); k += 2)
        if (line >= runs[k] && line < runs[k + 1]) return true;
    return false;
}

// Counts the covered lines among count lines from first by cutting each run to that stretch. With
// the run 6 to 8, three lines from 5 hold 2 covered ones.
int16_t CSortSpUnDoer::SumEmptyLines(int16_t first, int16_t count) const {
    if (!unionParams) return 0;
    const std::vector<int16_t>& runs = unionParams->covered;
    int32_t sum = 0;
    for (size_t k = 0; k + 1 < runs.size(); k += 2) {
        const int s = std::max<int>(runs[k], first);
        const int e = std::min<int>(runs[k + 1], first + count);
        if (e > s) sum += e - s;
    }
    return static_cast<int16_t>(sum);
}

// Lengthens a proposed group until no merged cell reaches over its end, a fixed size is met in
// uncovered lines, and no covered line is left to begin the next group. Each extension can bring
// in another merged cell, so the loop runs until nothing grows. One line per group from row 5,
// with rows 6 and 7 covered by merged cells over 5 to 8, grows from 1 line to 3. The answer never
// reaches past the range's end.
int16_t CSortSpUnDoer::AllowThisGroup(int16_t first, int16_t count) const {
    if (!unionParams) return count;
    int16_t end = static_cast<int16_t>(first + count);
    bool grew = true;
    while (grew && end < EndLine()) {
        grew = false;
        // Over the merged cells that reach beyond the group.
        for (const T3DRange& u : unionParams->unions) {
            const int16_t uStart = AlongStart(u, byRows), uEnd = AlongEnd(u, byRows);
            if (uStart < end && uEnd > end && uEnd > first) {
                end = std::min(uEnd, EndLine());
                grew = true;
            }
        }
        // A fixed size counts the lines that are not covered.
        while (linesPerGroup > 0 && end < EndLine() &&
               (end - first) - SumEmptyLines(first, static_cast<int16_t>(end - first)) <
                   linesPerGroup) {
            ++end;
            grew = true;
        }
        // A covered line goes with the line before it.
        while (end < EndLine() && IsCoveredLine(end)) {
            ++end;
            grew = true;
        }
    }
    return static_cast<int16_t>(std::min(end, EndLine()) - first);
}

T3DRange CSortSpUnDoer::RelativeToGroup(const T3DRange& u, int16_t first) const {
    T3DRange r = u;
    const int16_t start = AlongStart(u, byRows);
    const auto shift = static_cast<int16_t>(
        start - first - SumEmptyLines(first, static_cast<int16_t>(start - first)));
    const auto length = static_cast<int16_t>(AlongEnd(u, byRows) - start);
    (byRows ? r.rowStart : r.colStart) = shift;
    (byRows ? r.rowEnd : r.colEnd) = static_cast<int16_t>(shift + length);
    return r;
}

// Settles what happens to the merged cells: 0 is undecided, 1 leaves it to the user, 2 moves them
// with their lines and 3 keeps them in place. A 2 or 3 replaces 0 or 1, but once one group needs
// moving and another needs staying, the sort is refused.
void CSortSpUnDoer::NeedPolicy(bool move, bool stay) {
    int16_t& policy = unionParams->policy;
    if (move && stay) {
        policy = 3;
        ThrowError(kStatusSortUnions);
    }
    if (move) {
        if (policy == 3) ThrowError(kStatusSortUnions);
        policy = 2;
    } else if (stay) {
        if (policy == 2) ThrowError(kStatusSortUnions);
        policy = 3;
    }
}

// Records the merged cells of one group as the pattern for CompareMask, together with the group's
// number of uncovered lines. Needs unionParams, so it is called only when there are merged cells.
void CSortSpUnDoer::CreateMask(int16_t first, int16_t count) {
    TSortUnionParams& p = *unionParams;
    p.mask.clear();
    p.maskSize = static_cast<int16_t>(count - SumEmptyLines(first, count));
    p.haveMask = true;
    for (const T3DRange& u : p.unions) {
        const int16_t start = AlongStart(u, byRows);
        if (start < first || start >= first + count) continue;
        // One that reaches out of the range is no part of the pattern.
        if (AlongEnd(u, byRows) > EndLine() || !range.Contains(u)) continue;
        const int16_t across =
            static_cast<int16_t>(AcrossEndOf(u, byRows) - AcrossStartOf(u, byRows));
        const int16_t length = static_cast<int16_t>(AlongEnd(u, byRows) - start);
        // Left out of the pattern because CompareMask does not match such a cell either: it sets
        // it aside for the user's decision.
        if (across == 1 && SumEmptyLines(start, length) == length - 1 && length > 1) continue;
        p.mask.push_back(RelativeToGroup(u, first));
    }
}

// Holds the merged cells of one group against the pattern. If every group repeats the pattern
// exactly, neither flag is raised: lines of the same shape change places and the merged cells can
// stay. Any deviation raises move, a merged cell reaching out of the range raises stay, and
// NeedPolicy joins the outcome with that of the earlier groups.
void CSortSpUnDoer::CompareMask(int16_t first, int16_t count) {
    TSortUnionParams& p = *unionParams;
    const bool oneAcross = AcrossEnd() - AcrossStart() == 1;
    bool move = false, stay = false;
    std::vector<bool> repeated(p.mask.size(), false);
    for (const T3DRange& u : p.unions) {
        const int16_t start = AlongStart(u, byRows);
        if (start < first || start >= first + count) continue;
        const int16_t across =
            static_cast<int16_t>(AcrossEndOf(u, byRows) - AcrossStartOf(u, byRows));
        const int16_t length = static_cast<int16_t>(AlongEnd(u, byRows) - start);
        // One that reaches out past the range's end keeps its place.
        if (AlongEnd(u, byRows) > EndLine()) {
            stay = true;
            continue;
        }
        // One that reaches out across the range with only its first cell (or one cell across)
        // inside keeps its place too.
        if (!range.Contains(u)) {
            T3DRange inside = u;
            (byRows ? inside.colEnd : inside.rowEnd) =
                std::min(AcrossEndOf(u, byRows), AcrossEnd());
            // A wider overlap raises both flags, which NeedPolicy answers by refusing the sort.
            if (SharedCells(u, range) == 1 ||
                AcrossEndOf(inside, byRows) - AcrossStartOf(inside, byRows) == 1)
                stay = true;
            else
                move = stay = true;
            continue;
        }
        // A single column (row) of covered lines: the user says what it does.
        if (across == 1 && length > 1 && SumEmptyLines(start, length) == length - 1) {
            // Only an undecided policy becomes a question; a 2 or 3 found in an earlier group
            // stands.
            if (p.policy == 0) p.policy = 1;
            continue;
        }
        const T3DRange relative = RelativeToGroup(u, first);
        const auto at = std::find(p.mask.begin(), p.mask.end(), relative);
        if (at != p.mask.end()) {
            repeated[static_cast<size_t>(at - p.mask.begin())] = true;
            continue;
        }
        // In a range one cell across, a merged cell one cell wide that is not in the pattern does
        // not force the merged cells to move.
        if (!(across == 1 && oneAcross)) move = true;
    }
    // A group with another number of uncovered lines than the pattern would shift the lines after
    // it, so merged cells could not stay in place.
    if (count - SumEmptyLines(first, count) != p.maskSize && !p.mask.empty()) move = true;
    // An entry of the pattern that this group lacks is a deviation too.
    if (std::find(repeated.begin(), repeated.end(), false) != repeated.end()) move = true;
    NeedPolicy(move, stay);
}

// Answers false when there is nothing to sort: no live sheet, an improper range or fewer than two
// groups. Merged cells that cannot be sorted throw instead. The groups are left in sheet order for
// SortSp.
bool CSortSpUnDoer::SetupGroupList() {
    CSpContents* sheet = LiveContents();
    groups.clear();
    if (!sheet || !sheet->Tree() || !range.MakeProperRange()) return false;
    SetupUnionParams();
    const int16_t first = FirstLine();
    const int16_t end = EndLine();
    if (linesPerGroup > 0) {
        for (int16_t line = first; line < end;) {
            int16_t count = std::min<int16_t>(linesPerGroup, static_cast<int16_t>(end - line));
            // The count can come back larger than linesPerGroup, so the walk steps by the answer;
            // the last group may be shorter.
            count = AllowThisGroup(line, count);
            groups.push_back({line, count});
            line = static_cast<int16_t>(line + count);
        }
    } else {
        // Groups by content: a marked key cell after an unmarked line starts the next group. A
        // key cell is marked by the group's style, or without one by holding something.
        const auto marked = [&](int16_t line) {
            // Only the first key, on the range's first plane, decides where groups begin.
            const T3DCoords key = CellAt(line, keys[0], range.planeStart);
            if (groupStyle > 0) return sheet->CellStyleOf(key).charStyle == groupStyle;
            return !sheet->CellIsEmpty(key);
        };
        // With content in the key cells of rows 2, 5 and 6 of a range from row 1 to 8, the groups
        // are rows 1 to 4 and 5 to 7: row 1 joins the first marked line, row 5 begins a group as
        // it follows an unmarked line, and row 6 does not as it follows a marked one.
        int16_t start = first;
        bool previousMarked = marked(first);
        // The lines above the first marked one belong to the first group.
        bool groupMarked = previousMarked;
        for (int16_t line = static_cast<int16_t>(first + 1); line < end; ++line) {
            const bool now = marked(line);
            if (now && !previousMarked && groupMarked) {
                const int16_t count = AllowThisGroup(start, static_cast<int16_t>(line - start));
                groups.push_back({start, count});
                start = static_cast<int16_t>(start + count);
                groupMarked = start == line;
                // AllowThisGroup may have carried the finished group past this line. The walk then
                // resumes at the new start, the loop's own step adding back the 1 taken off here.
                if (line < start) line = static_cast<int16_t>(start - 1);
            } else if (now) {
                groupMarked = true;
            }
            previousMarked = now;
        }
        // The last group takes all lines left, so it needs no lengthening.
        if (start < end) groups.push_back({start, static_cast<int16_t>(end - start)});
    }
    if (groups.size() < 2) return false;
    if (unionParams) {
        // The first group with merged cells is the pattern the others are held against.
        for (const TSortGroup& g : groups) {
            const bool holds = std::any_of(unionParams->unions.begin(), unionParams->unions.end(),
                                           [&](const T3DRange& u) {
                                               const int16_t s = AlongStart(u, byRows);
                                               return s >= g.first && s < g.first + g.count;
                                           });
            if (holds) {
                CreateMask(g.first, g.count);
                break;
            }
        }
        for (const TSortGroup& g : groups)
            CompareMask(g.first, g.count);
        int16_t& policy = unionParams->policy;
        // No group demanded anything, so the merged cells keep their places.
        if (policy == 0) {
            policy = 3;
        } else if (policy == 1) {
            // Staying is set before the question, because a refusal arrives as an exception and
            // must leave 3 behind. Without an application nobody can be asked, and 3 stands as
            // well.
            policy = 3;
            if (gApplication) {
                try {
                    gApplication->CautionUser(kSpCautionList, kSpCautionSortUnions,
                                              SpModuleDomain(), nullptr, sheet, nullptr);
                    policy = 2;
                } catch (CException* e) {
                    e->Release(); // declined: the merged cells keep their places
                }
            }
        }
    }
    return true;
}

// Orders two filled cells: first by the class of their kind, then by value. Numbers, dates, times
// and error codes are compared straight from the cell records; texts and mixed kinds need the
// indices, through which the sheet hands out the values. The caller must swap cells and indices
// together.
uint16_t CSortSpUnDoer::CompareCells(const TCellDataSp& a, const TCellDataSp& b, int32_t indexA,
                                     int32_t indexB) {
    const uint16_t kindA = a.flags & kCellKindMask;
    const uint16_t kindB = b.flags & kCellKindMask;
    const int classA = KindClass(kindA);
    const int classB = KindClass(kindB);
    if (classA != classB) return Order(classA, classB);
    // Among empty, covered and error cells the higher kind comes first.
    if (classA == 2 && kindA != kindB) return Order(kindB, kindA);
    if (kindA == kindB) {
        switch (kindA) {
        case kCellKindError:
        case kCellKindFixed:
            // Both are compared as signed 32-bit numbers, so a negative fixed value comes before a
            // positive one.
            return Order(static_cast<int32_t>(a.value1), static_cast<int32_t>(b.value1));
        case kCellKindDouble:
        case kCellKindDate:
        case kCellKindTime: {
            const double x = DoubleOf(a);
            const double y = DoubleOf(b);
            return (x < y) ? kSortLess : (y < x ? kSortGreater : kSortEqual);
        }
        case kCellKindText: {
            CSpContents* sheet = LiveContents();
            if (!sheet) return kSortEqual;
            TExtendedDataParams x;
            TExtendedDataParams y;
            sheet->GetCellViaIndex(indexA, &x);
            sheet->GetCellViaIndex(indexB, &y);
            const uint16_t answer = SortScripts()->Compare(
                x.payload, static_cast<int32_t>(x.payloadLength), kSortTextEncoding, y.payload,
                static_cast<int32_t>(y.payloadLength), kSortTextEncoding, kSortTextTable);
            // The payloads are freed only now, since the comparison reads them in place.
            FreeExtendedData(&x);
            FreeExtendedData(&y);
            return answer;
        }
        default:
            break;
        }
    } else if (classA == 0) {
        // Fixed against double: the fixed value has 16 fraction bits, so a value1 of 0x00018000 is
        // 98304 / 65536 = 1.5. Both sides are then compared as doubles.
        const double x =
            kindA == kCellKindFixed ? static_cast<int32_t>(a.value1) / kSortFixedOne : DoubleOf(a);
        const double y =
            kindB == kCellKindFixed ? static_cast<int32_t>(b.value1) / kSortFixedOne : DoubleOf(b);
        return (x < y) ? kSortLess : (y < x ? kSortGreater : kSortEqual);
    }
    // What gets here is a pair of different kinds in class 1, such as a date against a text, or
    // two cells of a kind the switch has no case for.
    CSpContents* sheet = LiveContents();
    if (!sheet) return kSortEqual;
    TValue x;
    TValue y;
    sheet->GetCellViaIndex(indexA, &x);
    sheet->GetCellViaIndex(indexB, &y);
    return TArithmetic::Compare(&x, &y, 0, nullptr);
}

// A group is judged by its first line alone, on the range's first plane; its other lines follow
// wherever that one goes. The keys are tried in turn until one tells the groups apart.
uint16_t CSortSpUnDoer::CompareGroups(const TSortGroup& a, const TSortGroup& b) {
    CSpContents* sheet = LiveContents();
    CCellDataList* data = sheet ? sheet->Tree()->CellData() : nullptr;
    for (int k = 0; k < kSortMaxKeys && data; ++k) {
        // An unset key is 0 and ends the list.
        if (keys[k] < 1) break;
        const int32_t ia = sheet->GetValueIndex(CellAt(a.first, keys[k], range.planeStart));
        const int32_t ib = sheet->GetValueIndex(CellAt(b.first, keys[k], range.planeStart));
        TCellDataSp ca;
        TCellDataSp cb;
        // An index of 0 means there is no cell. The record then keeps its default state, which the
        // test below has to take for an empty cell.
        if (ia) data->GetCellData(ia, &ca);
        if (ib) data->GetCellData(ib, &cb);
        // Empty cells go to the end whatever the order.
        const bool emptyA = (ca.flags & kCellKindMask) == kCellKindNone;
        const bool emptyB = (cb.flags & kCellKindMask) == kCellKindNone;
        if (emptyA || emptyB) {
            // Two empty cells are equal under this key, and the next key decides.
            if (emptyA && emptyB) continue;
            return emptyA ? kSortGreater : kSortLess;
        }
        // Descending swaps the operands instead of turning the answer round, so equal stays equal.
        // Empty cells have been dealt with before the swap and therefore come last in both orders.
        const uint16_t order =
            descending[k] ? CompareCells(cb, ca, ib, ia) : CompareCells(ca, cb, ia, ib);
        if (order != kSortEqual) return order;
    }
    return Order(a.first, b.first);
}

bool CSortSpUnDoer::GroupLess(const TSortGroup& a, const TSortGroup& b) {
    return CompareGroups(a, b) == kSortLess;
}

bool CSortSpUnDoer::SortSp() {
    if (groups.size() < 2) return false;
    // The last comparison breaks ties by place, so the order is total and equal lines keep
    // their order.
    std::sort(groups.begin(), groups.end(),
              [this](const TSortGroup& a, const TSortGroup& b) { return GroupLess(a, b); });
    return true;
}

void CSortSpUnDoer::SetupCRMapping() {
    const int16_t first = FirstLine();
    mapping.assign(static_cast<size_t>(EndLine() - first), 0);
    if (unionParams && unionParams->policy < 2) unionParams->policy = 3;
    // Merged cells that stay keep their covered lines in place too.
    const bool coveredStay = unionParams && unionParams->policy == 3;
    int32_t next = first;
    for (const TSortGroup& g : groups)
        for (int16_t k = 0; k < g.count; ++k) {
            const auto line = static_cast<int16_t>(g.first + k);
            if (coveredStay && IsCoveredLine(line)) {
                mapping[static_cast<size_t>(line - first)] = line;
                continue;
            }
            // The places of covered lines are already taken by those lines, so the next free place
            // skips them.
            while (coveredStay && IsCoveredLine(static_cast<int16_t>(next)))
                ++next;
            mapping[static_cast<size_t>(line - first)] = next++;
        }
    // From here on the mapping says everything, and undo works from it alone.
    groups.clear();
}

// Valid only before ExchangeColsRows has run, as that negates the entries and no negative entry
// can match.
bool CSortSpUnDoer::MovesNoLine() const {
    const int16_t first = FirstLine();
    for (size_t k = 0; k < mapping.size(); ++k)
        if (mapping[k] != static_cast<int32_t>(first + k)) return false;
    return true;
}

bool CSortSpUnDoer::ReverseCRMapping() {
    const int16_t first = FirstLine();
    std::vector<int32_t> inverse;
    for (size_t k = 0; k < mapping.size(); ++k) {
        if (mapping[k] >= 0) continue;
        const size_t at = static_cast<size_t>(-mapping[k] - first);
        // Grows only as far as the farthest place reached, so the new mapping can be shorter than
        // the range; 0 marks a place not filled yet.
        if (inverse.size() <= at) inverse.resize(at + 1, 0);
        inverse[at] = static_cast<int32_t>(first + k);
    }
    // Places that no moved line reached stay where they are.
    for (size_t k = 0; k < inverse.size(); ++k)
        if (inverse[k] == 0) inverse[k] = static_cast<int32_t>(first + k);
    mapping = std::move(inverse);
    // False when the last exchange marked no entry; the mapping is then empty.
    const bool moved = !mapping.empty();
    return moved;
}

void CSortSpUnDoer::ShiftColRowToCache(int16_t line) {
    CSpContents* sheet = LiveContents();
    const int16_t width = static_cast<int16_t>(AcrossEnd() - AcrossStart());
    const int16_t planes = static_cast<int16_t>(range.planeEnd - range.planeStart);
    // One index per cell, plane after plane: cell a of plane p lies at p * width + a, the layout
    // WriteLine reads. Only the indices into the cell data are held, the values themselves are not
    // copied.
    cache.assign(static_cast<size_t>(width) * static_cast<size_t>(planes), 0);
    for (int16_t p = 0; p < planes; ++p)
        for (int16_t a = 0; a < width; ++a)
            cache[static_cast<size_t>(p * width + a)] =
                sheet->GetValueIndex(CellAt(line, static_cast<int16_t>(AcrossStart() + a),
                                            static_cast<int16_t>(range.planeStart + p)));
    cachedFormats = CopyLineFormats(line);
    // Set last, because a line number here tells ExchangeColsRows that the copy is complete. If a
    // step above throws, it stays 0 and no half-filled copy is written to the sheet.
    cachedLine = line;
}

// The order matters: CopyLineFormats stores its pieces in this order, and PutLineFormats matches
// them to the lists by position.
std::vector<CSpNewMatrixList*> CSortSpUnDoer::MovingMatrices() const {
    std::vector<CSpNewMatrixList*> lists;
    CSpContents* sheet = LiveContents();
    if (!sheet) return lists;
    if (moveStyles)
        if (CSpNewMatrixList* styles = sheet->CellStyleMatrixList()) lists.push_back(styles);
    if (moveBackgrounds)
        if (CSpNewMatrixList* fills = sheet->BackgroundMatrixList()) lists.push_back(fills);
    return lists;
}

T3DRange CSortSpUnDoer::LineRange(int16_t line) const {
    const auto next = static_cast<int16_t>(line + 1);
    return byRows ? T3DRange::Of(AcrossStart(), line, range.planeStart, AcrossEnd(), next,
                                 range.planeEnd)
                  : T3DRange::Of(line, AcrossStart(), range.planeStart, next, AcrossEnd(),
                                 range.planeEnd);
}

CSortSpUnDoer::TLineFormats CSortSpUnDoer::CopyLineFormats(int16_t line) const {
    TLineFormats formats;
    for (const CSpNewMatrixList* list : MovingMatrices())
        formats.matrices.push_back(list->AcquireMatrixLines(LineRange(line)));
    CSpContents* sheet = LiveContents();
    if (moveBorders && sheet && sheet->BorderMatrixMgr())
        formats.borders = sheet->BorderMatrixMgr()->CopyCellLine(byRows, line, range);
    // Whole lines take their height (rows) or width (columns) along.
    if (wholeLines && sheet) {
        sheet->GetColRowForm(line, byRows, &formats.form, false);
        formats.hasForm = true;
    }
    return formats;
}

void CSortSpUnDoer::PutLineFormats(const TLineFormats& formats, int16_t from, int16_t to) {
    const std::vector<CSpNewMatrixList*> lists = MovingMatrices();
    const T3DRange place = LineRange(to);
    TMatrixPaste paste;
    // The copied formats keep the coordinates of their old line, so they are pasted with the
    // distance as offset: from row 4 to row 2 is -2 rows.
    const auto shift = static_cast<int16_t>(to - from);
    paste.offset = byRows ? T3DCoords(0, shift, 0) : T3DCoords(shift, 0, 0);
    // Points at the local range, which has to live until the last paste below.
    paste.clip = &place;
    for (size_t k = 0; k < lists.size() && k < formats.matrices.size(); ++k)
        lists[k]->PasteLinesInBands(formats.matrices[k], paste);
    CSpContents* sheet = LiveContents();
    if (moveBorders && sheet && sheet->BorderMatrixMgr())
        sheet->BorderMatrixMgr()->PutCellLine(formats.borders, byRows, from, to, range);
    // Without whole lines no form was copied, and writing the default one would give the line a
    // size of 0.
    if (formats.hasForm && sheet)
        sheet->SetColRowForm(to, static_cast<int16_t>(to + 1), byRows, formats.form);
}

void CSortSpUnDoer::WriteLine(const std::vector<int32_t>& indices, int16_t from, int16_t to) {
    CSpContents* sheet = LiveContents();
    CSpValueTree* tree = sheet->Tree();
    CCellDataList* data = tree->CellData();
    const int16_t width = static_cast<int16_t>(AcrossEnd() - AcrossStart());
    const int16_t planes = static_cast<int16_t>(range.planeEnd - range.planeStart);
    for (int16_t p = 0; p < planes; ++p)
        for (int16_t a = 0; a < width; ++a) {
            const int32_t index = indices[static_cast<size_t>(p * width + a)];
            const T3DCoords at = CellAt(to, static_cast<int16_t>(AcrossStart() + a),
                                        static_cast<int16_t>(range.planeStart + p));
            // An index of 0 is written too, so that a cell empty in the source line also empties
            // the target.
            tree->SetCellIndex(at, index);
            // The exchange list exists only when references are not to follow the moved cells; it
            // then records each cell's new place and how far its formula has moved.
            if (!index || !movedCells) continue;
            movedCells->AddCell(index, at);
            TCellDataSp cell;
            data->GetCellData(index, &cell);
            if (cell.formula) movedCells->AddFormula(cell.formula, static_cast<int16_t>(to - from));
        }
}

void CSortSpUnDoer::ShiftOneColRow(int16_t from, int16_t to) {
    // The held line's own place was overwritten when its cycle began, so its cells must come from
    // the copy and not from the sheet.
    if (from == cachedLine) {
        ShiftCacheToColRow(to);
        return;
    }
    CSpContents* sheet = LiveContents();
    const int16_t width = static_cast<int16_t>(AcrossEnd() - AcrossStart());
    const int16_t planes = static_cast<int16_t>(range.planeEnd - range.planeStart);
    std::vector<int32_t> line(static_cast<size_t>(width) * static_cast<size_t>(planes), 0);
    for (int16_t p = 0; p < planes; ++p)
        for (int16_t a = 0; a < width; ++a)
            line[static_cast<size_t>(p * width + a)] =
                sheet->GetValueIndex(CellAt(from, static_cast<int16_t>(AcrossStart() + a),
                                            static_cast<int16_t>(range.planeStart + p)));
    const TLineFormats formats = CopyLineFormats(from);
    WriteLine(line, from, to);
    PutLineFormats(formats, from, to);
}

void CSortSpUnDoer::ShiftCacheToColRow(int16_t to) {
    WriteLine(cache, cachedLine, to);
    PutLineFormats(cachedFormats, cachedLine, to);
    cachedFormats = TLineFormats();
    cache.clear();
    // Back to 0, so that the clean-up in ExchangeColsRows knows no line is waiting any more.
    cachedLine = 0;
}

// Moves each merged cell that lies wholly in the range by the distance of its first line. That is
// enough because AllowThisGroup keeps a merged cell inside one group, whose lines move together
// under this policy. The work is done on a copy of the list, which is put back once and only if
// something changed.
void CSortSpUnDoer::MoveUnions(const std::vector<int32_t>& destinations) {
    CSpContents* sheet = LiveContents();
    CUnionList* unions = sheet ? sheet->Unions() : nullptr;
    if (!unions) return;
    std::vector<TRefRange> entries = unions->Entries();
    const int16_t first = FirstLine();
    bool changed = false;
    for (TRefRange& u : entries) {
        if (!u.range.IsNotEmpty() || !range.Contains(u.range)) continue;
        int16_t& start = byRows ? u.range.rowStart : u.range.colStart;
        int16_t& end = byRows ? u.range.rowEnd : u.range.colEnd;
        const size_t at = static_cast<size_t>(start - first);
        // A reversed mapping can end before the range does; merged cells beyond it stay.
        if (at >= destinations.size()) continue;
        const int16_t shift = static_cast<int16_t>(destinations[at] - start);
        if (!shift) continue;
        start = static_cast<int16_t>(start + shift);
        end = static_cast<int16_t>(end + shift);
        changed = true;
    }
    if (changed) unions->PutEntries(entries);
}

// Brings each cell's value type into line with the style of the place it now lies in.
// ExchangeColsRows calls this when styles did not move, since a cell has then come under another
// style.
void CSortSpUnDoer::ShiftDefaultValueTypes(bool) {
    CSpContents* sheet = LiveContents();
    CSpValueTree* tree = sheet ? sheet->Tree() : nullptr;
    CCellDataList* data = tree ? tree->CellData() : nullptr;
    T3DRange area = range;
    if (!data || tree->IsEmpty() || !area.MakeProperRange()) return;
    std::vector<std::pair<int32_t, T3DCoords>> cells;
    {
        // The cells are gathered first, and the iterator ends with this block before any flags are
        // changed.
        T3DTreeIterator walk(tree, &area);
        int32_t index = 0;
        T3DCoords c;
        while (walk.Next(index, &c))
            if (data->InUse(index)) cells.emplace_back(index, c);
    }
    for (const auto& [index, at] : cells) {
        const auto want = static_cast<uint16_t>(sheet->CellStyleOf(at).ValueTypeBits());
        if ((data->FlagsAt(index) & kCellValueTypeMask) != want)
            data->ChangeFlags(index, want, kCellValueTypeMask, nullptr, &at);
    }
}

void CSortSpUnDoer::ExchangeColsRows(bool mayYield, bool restoreValueTypes) {
    CSpContents* sheet = LiveContents();
    if (!sheet || mapping.empty()) return;
    C3DimTree::InvalidateCache();
    // A line's formatting waits in a copy while its place is written: the styles it names stay
    // in use until the exchange is done.
    std::vector<std::unique_ptr<CSpNewMatrixList::TUseBatch>> keepStyles;
    std::vector<CSpNewMatrixList*> formatted = MovingMatrices();
    if (CSpMatrixBorderMgr* borders = moveBorders ? sheet->BorderMatrixMgr() : nullptr) {
        formatted.push_back(borders->FirstBorderList());
        formatted.push_back(borders->SecondBorderList());
    }
    for (CSpNewMatrixList* list : formatted)
        if (list) keepStyles.push_back(std::make_unique<CSpNewMatrixList::TUseBatch>(list));
    // Where each line goes, before the walk marks the entries.
    std::vector<int32_t> destinations(mapping.size());
    for (size_t k = 0; k < mapping.size(); ++k)
        destinations[k] = std::abs(mapping[k]);
    if (!referencesFollow) {
        // Each pass starts a new list, so an undo does not carry the moves of the sort before it.
        movedCells = std::make_unique<TSpExchangeList>(sheet, false);
        movedCells->SetRowsMove(byRows);
    }
    const int16_t first = FirstLine();
    CException* held = nullptr;
    int16_t fill = 0;
    try {
        for (size_t k = 0; k < mapping.size(); ++k) {
            // Already carried in an earlier cycle.
            if (mapping[k] < 0) continue;
            const auto source = static_cast<int16_t>(first + k);
            // Lines that stay are marked as well, so that ReverseCRMapping counts them as dealt
            // with.
            if (mapping[k] == source) {
                mapping[k] = -source;
                continue;
            }
            // One cycle of the permutation, through the cached line.
            ShiftColRowToCache(source);
            fill = source;
            for (;;) {
                const auto found = std::find(mapping.begin(), mapping.end(), fill);
                if (found == mapping.end()) break;
                const auto t = static_cast<int16_t>(first + (found - mapping.begin()));
                // Asked before the shift, because writing the held line sets cachedLine back to 0.
                const bool closes = t == cachedLine;
                ShiftOneColRow(t, fill);
                *found = -fill;
                if (closes) break;
                fill = t;
            }
            // Between cycles other threads get their turn once this one's time is up.
            if (mayYield) YieldIfTimeSliceOver();
        }
    } catch (CException* e) {
        // Kept until the end: lines already moved still need the steps below before the exception
        // may go on.
        held = e;
    }
    if (cachedLine) {
        // A cycle broken off: the held line takes the place left empty, so that the marked
        // entries still say where every moved line went.
        const int16_t source = cachedLine;
        ShiftCacheToColRow(fill);
        mapping[static_cast<size_t>(source - first)] = -fill;
    }
    if (!moveStyles && sheet->CellStyleMatrixList()) ShiftDefaultValueTypes(restoreValueTypes);
    if (unionParams && unionParams->policy == 2) MoveUnions(destinations);
    sheet->SetClusterDirty();
    if (held) throw held;
}

void CSortSpUnDoer::CleanUpReferences() {
    CSpContents* sheet = LiveContents();
    if (!sheet || !movedCells) return;
    CCalcSpInterface* calc = sheet->CalcInterface();
    CFormulaService* service = sheet->FormulaService();
    if (!calc || !service) return;
    // Lent for the one call only. It is taken back after a failure too, since this object owns the
    // list and the interface must not keep a pointer to it.
    calc->SetExchangeList(movedCells.get());
    try {
        service->ExchangeReferences(sheet);
    } catch (CException* e) {
        e->Release(); // references that cannot be renewed keep their places
    }
    calc->SetExchangeList(nullptr);
}

void CSortSpUnDoer::NotifyChanged() {
    CSpContents* sheet = LiveContents();
    if (!sheet) return;
    // Held to the end of the method, across all the notifications below.
    TSpReflowLock reflow(sheet);
    sheet->SetReflowStart(range.colStart, range.rowStart);
    // The sizes of the range's columns and rows are told again: whole lines brought theirs.
    sheet->ColRowSizeChanged(range.colStart, false);
    sheet->ColRowSizeChanged(range.rowStart, true);
    sheet->RefreshEdgeCells(range);
    sheet->RecalcCellOverlaps(range, true, 0, false);
    // Automatic heights (widths) follow the cells that now lie in the lines, unless whole lines
    // brought their sizes on a sheet of one plane, or the lines' forms are alike throughout.
    const T3DCoords used = sheet->MaxUsedSpreadsheet(kMaxUseContentArea, false);
    // The range and the used part of the sheet must both be confined to the first plane.
    const bool onePlane = range.planeStart == 1 && range.planeEnd == 2 && used.plane <= 1;
    if (!(wholeLines && onePlane)) {
        TColRowForm form;
        // The answer is the line where the run of equal forms ends. If it reaches EndLine, all
        // lines are alike and no sizes are computed again.
        const int16_t end = sheet->GetColRowForm(FirstLine(), byRows, &form, false);
        if (end < EndLine())
            sheet->RecalcCellSizes(range, byRows ? kSpReflowHeights : kSpReflowWidths);
    }
    sheet->RangeChanged(&range, 0);
    // A selection whose edit cell lies in the range shows, in its entry line, what the sort
    // brought there.
    for (CMivoSel* s = sheet->Selections(); s; s = s->NextSelection())
        if (CObject::IsA(s, kCSpSelectionClassTag))
            static_cast<CSpSelection*>(s)->RangesChanged(0, &range, false, false);
    sheet->TriggerFunctionsAfterSort(range);
}

// Serves both directions, as each call reverses the mapping the last exchange left behind, and the
// exchange marks it anew for the next call.
void CSortSpUnDoer::UndoRedo() {
    CSpContents* sheet = LiveContents();
    // The mapping is reversed last in this test, so it is changed only when the sheet is live. If
    // nothing can be carried, the flag still flips, so that undo and redo keep alternating.
    if (!sheet || mapping.empty() || !ReverseCRMapping()) {
        undone = !undone;
        return;
    }
    CException* held = nullptr;
    {
        TSpReflowLock reflow(sheet);
        try {
            ExchangeColsRows(true, !undone);
            // The cells have new places, so the way from an index to its coordinates is renewed
            // before the references are cleaned up.
            if (sheet->Tree()) sheet->Tree()->RebuildIndexToCoords();
            CleanUpReferences();
        } catch (CException* e) {
            held = e;
        }
        // Told after a failure as well, since some lines may have moved by then.
        NotifyChanged();
    }
    if (held) throw held;
    // The sort undone is no change left to save; redone, it is one again.
    if (undone)
        sheet->IncDirty();
    else
        sheet->DecDirty();
    undone = !undone;
}
