/*
 * Does the arithmetic of cell ranges in two and three dimensions, describes the records to the
 * class and type registries, and keeps two growable arrays of coordinates. A range is half-open:
 * its end is one past the last line, so columns 3 to 5 are stored as 3 and 6. A dimension can also
 * be whole, shown by a special start value that many operations test before they compare numbers.
 * The 3-D operations mostly let the 2-D base handle columns and rows and then treat the planes.
 * Sums are made in int and cut back to 16 bits. The descriptors and type registrators are static
 * objects, so registration starts from their construction and not from a call here.
 */
#include "extensions/Spreadsheet/model/ranges.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/type_registry.h"
#include "core/numeric/byte_order.h"
#include "core/kernel/value.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

int16_t S16(int v) {
    return static_cast<int16_t>(v);
}

// The start alone decides: a start equal to the mark makes the dimension whole whatever its end
// holds.
bool Whole(int16_t start) {
    return start == kSpWholeStart;
}

// A start and end that name lines of the sheet, the end behind the start.
bool ValidLines(int16_t start, int16_t end) {
    return start >= kSpFirstLine && start <= kSpLastLine && end > start && end <= kSpEndLine;
}

// The intersection of one dimension: false when it comes out empty.
bool Meet(int16_t& start, int16_t& end, int16_t otherStart, int16_t otherEnd) {
    start = std::max(start, otherStart);
    end = std::min(end, otherEnd);
    return start < end;
}

// Spans both inputs and any gap between them: 3 to 5 with 8 to 9 gives 3 to 9. Whole on either
// side wins. Zeros are not neutral: 3 to 8 widened by 0 to 0 gives 0 to 8, so a union must begin
// from a real range.
void Widen(int16_t& start, int16_t& end, int16_t otherStart, int16_t otherEnd) {
    start = (Whole(start) || Whole(otherStart)) ? kSpWholeStart : std::min(start, otherStart);
    end = std::max(end, otherEnd);
}

// A whole dimension becomes the sheet's lines; otherwise the lines must be valid.
void ValidateLines(int16_t& start, int16_t& end) {
    if (Whole(start)) {
        start = kSpFirstLine;
        end = kSpEndLine;
        return;
    }
    if (!ValidLines(start, end)) ThrowError(kStatusSpRangeOutside);
}

// Equal ends stay as they are, so an empty dimension remains empty.
void Order(int16_t& start, int16_t& end) {
    if (end < start) std::swap(start, end);
}

} // namespace

// ---- Record types: each declares its size and the fields it adds to its base.

namespace {

// Declared ahead because the descriptors take the addresses of these functions, while the
// functions in turn register those descriptors.
void RegisterSelectionRange();
void RegisterExtendedSelectionRange();
void RegisterEightByteRecord();
TStruct sSelectionRangeStruct(kTypeSelectionRange, 0, 0, &RegisterSelectionRange);
TStruct sExtendedSelectionRangeStruct(kTypeExtendedSelectionRange, kTypeSelectionRange, 0,
                                      &RegisterExtendedSelectionRange);
TStruct sEightByteRecordStruct(kTypeEightByteRecord, 0, 0, &RegisterEightByteRecord);

// A record whose fields lie one after another with no gap (an integer at an offset that is not
// its own multiple) is registered packed, so that a reader that turns its byte order lays it out
// as it is stored.
int32_t RegisterRecord(TStruct* descriptor, int size, uint16_t layout = 0) {
    return gClassList->RegisterClass(descriptor, static_cast<uint16_t>(1 | layout),
                                     static_cast<int16_t>(size), nullptr);
}

void RegisterSelectionRange() {
    const int32_t c = RegisterRecord(&sSelectionRangeStruct, kSelectionRangeBytes);
    // The range begins 4 bytes into the record. The bytes before it count in the record's size but
    // are given no field here.
    gClassList->AddField(c, kFieldSelectionRange, kTypeT3DRange, 0, 4);
}

void RegisterExtendedSelectionRange() {
    RegisterRecord(&sExtendedSelectionRangeStruct, kExtendedSelectionRangeBytes);
}

void RegisterEightByteRecord() {
    RegisterRecord(&sEightByteRecordStruct, kEightByteRecordBytes);
}

} // namespace

TStruct T2DCoords::sStruct(kTypeT2DCoords, 0, 0, &T2DCoords::Register);
TStruct T3DCoords::sStruct(kTypeT3DCoords, kTypeT2DCoords, 0, &T3DCoords::Register);
TStruct TFlag3DCoords::sStruct(kTypeTFlag3DCoords, kTypeT3DCoords, 0, &TFlag3DCoords::Register);
TStruct T2DRange::sStruct(kTypeT2DRange, 0, 0, &T2DRange::Register);
TStruct T3DRange::sStruct(kTypeT3DRange, kTypeT2DRange, 0, &T3DRange::Register);
TStruct TFlagRange::sStruct(kTypeFlagRange, kTypeT3DRange, 0, &TFlagRange::Register);

void T2DCoords::Register() {
    const int32_t c = RegisterRecord(&sStruct, kT2DCoordsBytes);
    gClassList->AddField(c, kFieldCoordsColumn, kTypeInt16, 0, 0);
    gClassList->AddField(c, kFieldCoordsRow, kTypeInt16, 0, 2);
}

// Declares just the plane, at offset 4 behind column and row; the base type named in the
// descriptor accounts for the first two fields. The range records below split their fields between
// base and derived type in the same way.
void T3DCoords::Register() {
    const int32_t c = RegisterRecord(&sStruct, kT3DCoordsBytes);
    gClassList->AddField(c, kFieldCoordsPlane, kTypeInt16, 0, 4);
}

void TFlag3DCoords::Register() {
    // The flags lie at 6, straight after the three coordinates.
    const int32_t c = RegisterRecord(&sStruct, kTFlag3DCoordsBytes, kClassPackedFields);
    gClassList->AddField(c, kFieldCoordsFlags, kTypeInt32, 0, 6);
}

// The ends come before the starts in the record: column end at 0, row end at 2, column start at 4,
// row start at 6. The planes that T3DRange appends run the other way, start at 8 and end at 10.
// Stored data depends on this order.
void T2DRange::Register() {
    const int32_t c = RegisterRecord(&sStruct, kT2DRangeBytes);
    gClassList->AddField(c, kFieldRangeColumnEnd, kTypeInt16, 0, 0);
    gClassList->AddField(c, kFieldRangeRowEnd, kTypeInt16, 0, 2);
    gClassList->AddField(c, kFieldRangeColumnStart, kTypeInt16, 0, 4);
    gClassList->AddField(c, kFieldRangeRowStart, kTypeInt16, 0, 6);
}

void T3DRange::Register() {
    const int32_t c = RegisterRecord(&sStruct, kT3DRangeBytes);
    gClassList->AddField(c, kFieldRangePlaneStart, kTypeInt16, 0, 8);
    gClassList->AddField(c, kFieldRangePlaneEnd, kTypeInt16, 0, 10);
}

// Declares the size but no field for the flags. They would follow the six 16-bit numbers at offset
// 12, a multiple of 4, so the packed layout that TFlag3DCoords asks for is not requested.
void TFlagRange::Register() {
    RegisterRecord(&sStruct, kFlagRangeBytes);
}

// ---- Type managers: values of these types carry the record's bytes.

uint32_t SpSwapRecordFields(int32_t operation, void* parameters, const int* widths, int count) {
    if (operation != kOpSwapOne && operation != kOpSwapArray)
        return DefaultLargeTypeManager(operation, parameters);
    auto* b = static_cast<TSwapBlock*>(parameters);
    if (!b || !b->data || b->offset < 0) return kManagerNotHandled;
    int size = 0;
    for (int i = 0; i < count; ++i)
        size += widths[i];
    // A block shorter than one record is refused before anything is changed.
    if (size <= 0 || b->length < size) return kManagerNotHandled;
    // An incomplete record at the end stays as it was: 26 bytes of 12-byte records give 2 turned
    // records and 2 untouched bytes.
    const int32_t records = operation == kOpSwapArray ? b->length / size : 1;
    uint8_t* p = b->data + b->offset;
    for (int32_t n = 0; n < records; ++n) {
        for (int i = 0; i < count; ++i) {
            ChangeSex(p, widths[i]);
            p += widths[i];
        }
    }
    return kManagerHandled;
}

namespace {

// The widths follow the stored order. Where a record has flags, the four-byte entry must stay
// last: swapping it at another place would mix bytes of neighbouring fields.
constexpr int kCoordsWidths[] = {2, 2};
constexpr int k3DCoordsWidths[] = {2, 2, 2};
constexpr int kFlag3DCoordsWidths[] = {2, 2, 2, 4};
constexpr int kRangeWidths[] = {2, 2, 2, 2};
constexpr int k3DRangeWidths[] = {2, 2, 2, 2, 2, 2};
constexpr int kFlagRangeWidths[] = {2, 2, 2, 2, 2, 2, 4};

// Takes the table by reference so that the compiler supplies the field count, which then cannot
// differ from the table.
template <size_t N>
uint32_t SwapWith(int32_t operation, void* parameters, const int (&widths)[N]) {
    return SpSwapRecordFields(operation, parameters, widths, static_cast<int>(N));
}

TTypeRegistrator sCoordsType(kTypeT2DCoords, &SpCoordsTypeManager);
TTypeRegistrator s3DCoordsType(kTypeT3DCoords, &Sp3DCoordsTypeManager);
TTypeRegistrator sFlag3DCoordsType(kTypeTFlag3DCoords, &SpFlag3DCoordsTypeManager);
TTypeRegistrator sRangeType(kTypeT2DRange, &SpRangeTypeManager);
TTypeRegistrator s3DRangeType(kTypeT3DRange, &Sp3DRangeTypeManager);
TTypeRegistrator sFlagRangeType(kTypeFlagRange, &SpFlagRangeTypeManager);

} // namespace

uint32_t SpCoordsTypeManager(int32_t operation, void* parameters) {
    return SwapWith(operation, parameters, kCoordsWidths);
}
uint32_t Sp3DCoordsTypeManager(int32_t operation, void* parameters) {
    return SwapWith(operation, parameters, k3DCoordsWidths);
}
uint32_t SpFlag3DCoordsTypeManager(int32_t operation, void* parameters) {
    return SwapWith(operation, parameters, kFlag3DCoordsWidths);
}
uint32_t SpRangeTypeManager(int32_t operation, void* parameters) {
    return SwapWith(operation, parameters, kRangeWidths);
}
uint32_t Sp3DRangeTypeManager(int32_t operation, void* parameters) {
    return SwapWith(operation, parameters, k3DRangeWidths);
}
uint32_t SpFlagRangeTypeManager(int32_t operation, void* parameters) {
    return SwapWith(operation, parameters, kFlagRangeWidths);
}

const T3DRange gMaxRangeSp =
    T3DRange::Of(kSpFirstLine, kSpFirstLine, kSpFirstLine, kSpEndLine, kSpEndLine, kSpEndLine);
// Columns and rows are whole but the planes are given as plain lines, so IsColOrRow answers
// kSpBothWhole for this range and not kSpEntirePlanes.
const T3DRange gSelAllRangeSp =
    T3DRange::Of(kSpWholeStart, kSpWholeStart, kSpFirstLine, kSpWholeEnd, kSpWholeEnd, kSpEndLine);

// ---- T2DRange

T2DRange& T2DRange::operator=(const T2DCoords& c) {
    colStart = c.col;
    colEnd = S16(c.col + 1);
    rowStart = c.row;
    rowEnd = S16(c.row + 1);
    return *this;
}

namespace {

void SetLines(int16_t& start, int16_t& end, int16_t first, int16_t last) {
    start = first;
    if (last == 0)
        end = S16(first + 1);
    else if (last < first)
        end = first;
    else
        end = last;
}

} // namespace

// Whole rows are expressed by making the columns whole; SetColumns mirrors this.
void T2DRange::SetRows(int16_t first, int16_t end) {
    colStart = kSpWholeStart;
    colEnd = kSpWholeEnd;
    SetLines(rowStart, rowEnd, first, end);
}

void T2DRange::SetColumns(int16_t first, int16_t end) {
    rowStart = kSpWholeStart;
    rowEnd = kSpWholeEnd;
    SetLines(colStart, colEnd, first, end);
}

T2DRange T2DRange::operator+(const T2DRange& o) const {
    T2DRange r = *this;
    return r += o;
}

T2DRange T2DRange::operator-(const T2DRange& o) const {
    T2DRange r = *this;
    return r -= o;
}

// Adds edge to edge, so each of the four edges can move by its own amount; the union is
// operator|=. Whole dimensions are not tested here or in the other shifts: adding anything but
// zero to a whole start turns it into an ordinary number.
T2DRange& T2DRange::operator+=(const T2DRange& o) {
    colEnd = S16(colEnd + o.colEnd);
    rowEnd = S16(rowEnd + o.rowEnd);
    colStart = S16(colStart + o.colStart);
    rowStart = S16(rowStart + o.rowStart);
    return *this;
}

T2DRange& T2DRange::operator-=(const T2DRange& o) {
    colEnd = S16(colEnd - o.colEnd);
    rowEnd = S16(rowEnd - o.rowEnd);
    colStart = S16(colStart - o.colStart);
    rowStart = S16(rowStart - o.rowStart);
    return *this;
}

T2DRange T2DRange::operator+(const T2DCoords& c) const {
    T2DRange r = *this;
    return r += c;
}

T2DRange T2DRange::operator-(const T2DCoords& c) const {
    T2DRange r = *this;
    return r -= c;
}

// Moves the range without changing its size: 3 to 5 shifted by 2 becomes 5 to 7.
T2DRange& T2DRange::operator+=(const T2DCoords& c) {
    colStart = S16(colStart + c.col);
    colEnd = S16(colEnd + c.col);
    rowStart = S16(rowStart + c.row);
    rowEnd = S16(rowEnd + c.row);
    return *this;
}

T2DRange& T2DRange::operator-=(const T2DCoords& c) {
    colStart = S16(colStart - c.col);
    colEnd = S16(colEnd - c.col);
    rowStart = S16(rowStart - c.row);
    rowEnd = S16(rowEnd - c.row);
    return *this;
}

// Moves both edges inward, or outward for negative amounts. Nothing stops the edges from crossing:
// 3 to 6 inset by 2 becomes 5 to 4.
void T2DRange::Inset(const T2DCoords& c) {
    colStart = S16(colStart + c.col);
    colEnd = S16(colEnd - c.col);
    rowStart = S16(rowStart + c.row);
    rowEnd = S16(rowEnd - c.row);
}

// A whole dimension counts as all lines of the sheet, because the difference of its two marks is
// not a length.
T2DCoords T2DRange::Size() const {
    return {Whole(colStart) ? kSpLineCount : S16(colEnd - colStart),
            Whole(rowStart) ? kSpLineCount : S16(rowEnd - rowStart)};
}

bool T2DRange::operator==(const T2DRange& o) const {
    return colEnd == o.colEnd && rowEnd == o.rowEnd && colStart == o.colStart &&
           rowStart == o.rowStart;
}

bool T2DRange::Matches(const T2DCoords& c) const {
    return colStart == c.col && colEnd == c.col + 1 && rowStart == c.row && rowEnd == c.row + 1;
}

bool T2DRange::Contains(const T2DCoords& c) const {
    return (Whole(colStart) || (c.col >= colStart && c.col < colEnd)) &&
           (Whole(rowStart) || (c.row >= rowStart && c.row < rowEnd));
}

// Contained or equal. An empty range inside the bounds counts as contained: 3 to 8 holds 5 to 5.
bool T2DRange::EqualContains(const T2DRange& o) const {
    return (Whole(colStart) || (o.colStart >= colStart && colEnd >= o.colEnd)) &&
           (Whole(rowStart) || (o.rowStart >= rowStart && rowEnd >= o.rowEnd));
}

// Strict containment: a range does not contain itself, which is what EqualContains allows.
bool T2DRange::Contains(const T2DRange& o) const {
    return EqualContains(o) && *this != o;
}

// Ranges that merely touch do not intersect: for 3 to 5 and 5 to 8, the test 5 < 5 fails. A whole
// dimension on either side meets any other.
bool T2DRange::Intersects(const T2DRange& o) const {
    return (Whole(colStart) || Whole(o.colStart) || (colStart < o.colEnd && o.colStart < colEnd)) &&
           (Whole(rowStart) || Whole(o.rowStart) || (rowStart < o.rowEnd && o.rowStart < rowEnd));
}

// The names cross over: whole columns mean that the range consists of entire rows, and whole rows
// that it consists of entire columns.
int T2DRange::IsColOrRow() const {
    const bool cols = Whole(colStart), rows = Whole(rowStart);
    if (cols && rows) return kSpBothWhole;
    if (cols) return kSpEntireRows;
    if (rows) return kSpEntireColumns;
    return kSpNotWhole;
}

// Compares plain numbers and does not expand a whole dimension; operator&= is the form that does.
// An empty result in either dimension gives the default range, not a half-computed one.
T2DRange T2DRange::operator&(const T2DRange& o) const {
    T2DRange r = *this;
    if (!Meet(r.colStart, r.colEnd, o.colStart, o.colEnd) ||
        !Meet(r.rowStart, r.rowEnd, o.rowStart, o.rowEnd))
        return T2DRange{};
    return r;
}

namespace {

// One dimension of the clamped intersection.
void MeetClamped(int16_t& start, int16_t& end, int16_t otherStart, int16_t otherEnd) {
    // A whole dimension takes over the other's lines unchanged, so whole met with whole stays
    // whole.
    if (Whole(start)) {
        start = otherStart;
        end = otherEnd;
    } else if (Whole(otherStart)) {
        // The other side is whole and sets no limit of its own, so this side is just held within
        // the sheet.
        start = std::max(start, kSpFirstLine);
        end = std::min(end, kSpEndLine);
    } else {
        start = std::max(start, otherStart);
        end = std::min(end, otherEnd);
    }
}

} // namespace

T2DRange& T2DRange::operator&=(const T2DRange& o) {
    MeetClamped(colStart, colEnd, o.colStart, o.colEnd);
    MeetClamped(rowStart, rowEnd, o.rowStart, o.rowEnd);
    // One empty dimension empties the range, and resetting both keeps a leftover pair of
    // valid-looking lines out of the result.
    if (colStart >= colEnd || rowStart >= rowEnd) *this = T2DRange{};
    return *this;
}

T2DRange T2DRange::operator|(const T2DRange& o) const {
    T2DRange r = *this;
    return r |= o;
}

T2DRange& T2DRange::operator|=(const T2DRange& o) {
    Widen(colStart, colEnd, o.colStart, o.colEnd);
    Widen(rowStart, rowEnd, o.rowStart, o.rowEnd);
    return *this;
}

T2DRange& T2DRange::operator|=(const T2DCoords& c) {
    T2DRange cell;
    cell = c;
    return *this |= cell;
}

// Puts the edges in order and nothing more; lines outside the sheet pass through.
void T2DRange::ValidateRange() {
    Order(colStart, colEnd);
    Order(rowStart, rowEnd);
}

bool T2DRange::IsValidRange() const {
    return ValidLines(colStart, colEnd) && ValidLines(rowStart, rowEnd);
}

// Replaces whole dimensions by the sheet's lines and returns what the range was before. The code
// must be taken first, since the marks are gone afterwards. Invalid lines throw, and if the rows
// throw, the columns have already been rewritten.
int T2DRange::ValidateColRow() {
    const int code = IsColOrRow();
    ValidateLines(colStart, colEnd);
    ValidateLines(rowStart, rowEnd);
    return code;
}

// Checks just the dimension that is not whole. With both whole the default case applies, and as
// the whole mark is no valid line the answer is false.
bool T2DRange::ValidColRowOrRange() const {
    switch (IsColOrRow()) {
    case kSpEntireColumns:
        return ValidLines(colStart, colEnd);
    case kSpEntireRows:
        return ValidLines(rowStart, rowEnd);
    default:
        return IsValidRange();
    }
}

// ---- T3DRange

T3DRange& T3DRange::operator=(const T3DCoords& c) {
    T2DRange::operator=(c);
    planeStart = c.plane;
    planeEnd = S16(c.plane + 1);
    return *this;
}

void T3DRange::Set(int16_t cs, int16_t rs, int16_t ps, int16_t ce, int16_t re, int16_t pe) {
    colStart = cs;
    rowStart = rs;
    planeStart = ps;
    colEnd = ce;
    rowEnd = re;
    planeEnd = pe;
}

// The plane arguments skip the rules that SetLines applies to rows. The second is an exclusive end
// without a special zero: 1 and 2 give plane 1, while 1 and 0 give the empty 1 to 1.
void T3DRange::SetRows(int16_t first, int16_t end, int16_t planeFirst, int16_t planeLast) {
    T2DRange::SetRows(first, end);
    planeStart = planeFirst;
    planeEnd = std::max(planeFirst, planeLast);
}

void T3DRange::SetColumns(int16_t first, int16_t end, int16_t planeFirst, int16_t planeLast) {
    T2DRange::SetColumns(first, end);
    planeStart = planeFirst;
    planeEnd = std::max(planeFirst, planeLast);
}

// Any dimension other than columns or rows selects the planes, here and in SetRight, Start and
// End. The value is cut to 16 bits.
void T3DRange::SetLeft(int value, int dimension) {
    (dimension == kSpColumns ? colStart
     : dimension == kSpRows  ? rowStart
                             : planeStart) = S16(value);
}

void T3DRange::SetRight(int value, int dimension) {
    (dimension == kSpColumns ? colEnd : dimension == kSpRows ? rowEnd : planeEnd) = S16(value);
}

int16_t T3DRange::Start(int dimension) const {
    return dimension == kSpColumns ? colStart : dimension == kSpRows ? rowStart : planeStart;
}

int16_t T3DRange::End(int dimension) const {
    return dimension == kSpColumns ? colEnd : dimension == kSpRows ? rowEnd : planeEnd;
}

// The kind names what the range is to consist of, so it is another dimension that becomes whole: 0
// makes entire columns by freeing the rows, 1 entire rows by freeing the columns. Kind 2 frees the
// planes, and other values change nothing.
void T3DRange::MakeColRowPlane(int kind) {
    switch (kind) {
    case 0:
        rowStart = kSpWholeStart;
        rowEnd = kSpWholeEnd;
        break;
    case 1:
        colStart = kSpWholeStart;
        colEnd = kSpWholeEnd;
        break;
    case 2:
        planeStart = kSpWholeStart;
        planeEnd = kSpWholeEnd;
        break;
    default:
        break;
    }
}

T3DRange T3DRange::operator+(const T3DRange& o) const {
    T3DRange r = *this;
    return r += o;
}

T3DRange T3DRange::operator-(const T3DRange& o) const {
    T3DRange r = *this;
    return r -= o;
}

T3DRange& T3DRange::operator+=(const T3DRange& o) {
    T2DRange::operator+=(static_cast<const T2DRange&>(o));
    planeStart = S16(planeStart + o.planeStart);
    planeEnd = S16(planeEnd + o.planeEnd);
    return *this;
}

T3DRange& T3DRange::operator-=(const T3DRange& o) {
    T2DRange::operator-=(static_cast<const T2DRange&>(o));
    planeStart = S16(planeStart - o.planeStart);
    planeEnd = S16(planeEnd - o.planeEnd);
    return *this;
}

T3DRange T3DRange::operator+(const T3DCoords& c) const {
    T3DRange r = *this;
    return r += c;
}

T3DRange T3DRange::operator-(const T3DCoords& c) const {
    T3DRange r = *this;
    return r -= c;
}

T3DRange& T3DRange::operator+=(const T3DCoords& c) {
    T2DRange::operator+=(static_cast<const T2DCoords&>(c));
    planeStart = S16(planeStart + c.plane);
    planeEnd = S16(planeEnd + c.plane);
    return *this;
}

T3DRange& T3DRange::operator-=(const T3DCoords& c) {
    T2DRange::operator-=(static_cast<const T2DCoords&>(c));
    planeStart = S16(planeStart - c.plane);
    planeEnd = S16(planeEnd - c.plane);
    return *this;
}

void T3DRange::Inset(const T3DCoords& c) {
    T2DRange::Inset(c);
    planeStart = S16(planeStart + c.plane);
    planeEnd = S16(planeEnd - c.plane);
}

// Cuts at the same midpoint as RightHalf, so the two halves meet without gap or overlap. Of 3 to 8
// the left half is 3 to 5 and the right 5 to 8. A single line such as 3 to 4 has an empty left
// half and stays complete on the right, so a caller that splits repeatedly must stop at width 1.
void T3DRange::LeftHalf(int dimension) {
    const int start = Start(dimension), end = End(dimension);
    SetRight(start + ((end - start) >> 1), dimension);
}

void T3DRange::RightHalf(int dimension) {
    const int start = Start(dimension), end = End(dimension);
    SetLeft(start + ((end - start) >> 1), dimension);
}

int16_t T3DRange::Width(int dimension) const {
    if (Whole(Start(dimension))) return kSpLineCount;
    return S16(End(dimension) - Start(dimension));
}

// Returns the exclusive end, one more than the last line covered.
int16_t T3DRange::Biggest(int dimension) const {
    return End(dimension);
}

// Steps back from the exclusive ends to the last covered cell. The numbers are used as they stand,
// so whole dimensions should be resolved beforehand.
void T3DRange::LastCell(T3DCoords* out) const {
    if (!out) return;
    *out = T3DCoords(S16(colEnd - 1), S16(rowEnd - 1), S16(planeEnd - 1));
}

T3DCoords T3DRange::Size() const {
    const T2DCoords s = T2DRange::Size();
    return T3DCoords(s.col, s.row, Width(kSpPlanes));
}

bool T3DRange::operator==(const T3DRange& o) const {
    return T2DRange::operator==(o) && planeStart == o.planeStart && planeEnd == o.planeEnd;
}

// A whole dimension is not a single cell, even if the coordinate happens to hold the same number
// as the mark.
bool T3DRange::Matches(const T3DCoords& c) const {
    if (Whole(colStart) || Whole(rowStart) || Whole(planeStart)) return false;
    return T2DRange::Matches(c) && planeStart == c.plane && planeEnd == c.plane + 1;
}

bool T3DRange::Contains(const T3DCoords& c) const {
    return T2DRange::Contains(static_cast<const T2DCoords&>(c)) &&
           (Whole(planeStart) || (c.plane >= planeStart && c.plane < planeEnd));
}

bool T3DRange::EqualContains(const T3DRange& o) const {
    return T2DRange::EqualContains(o) &&
           (Whole(planeStart) || (o.planeStart >= planeStart && planeEnd >= o.planeEnd));
}

bool T3DRange::Contains(const T3DRange& o) const {
    return EqualContains(o) && *this != o;
}

bool T3DRange::Intersects(const T3DRange& o) const {
    return T2DRange::Intersects(o) && Intersects(kSpPlanes, o);
}

bool T3DRange::Intersects(int dimension, const T3DRange& o) const {
    const int16_t s = Start(dimension), os = o.Start(dimension);
    return Whole(s) || Whole(os) || (s < o.End(dimension) && os < End(dimension));
}

// Whole planes take precedence: columns or rows that are whole as well are not reported then.
int T3DRange::IsColOrRow() const {
    return Whole(planeStart) ? kSpEntirePlanes : T2DRange::IsColOrRow();
}

// Tells the all-zero range from others. A range can be empty without being null, such as 5 to 5.
bool T3DRange::IsNull() const {
    return colEnd == 0 && rowEnd == 0 && colStart == 0 && rowStart == 0 && planeStart == 0 &&
           planeEnd == 0;
}

bool T3DRange::IsNotEmpty() const {
    return colStart < colEnd && rowStart < rowEnd && planeStart < planeEnd;
}

T3DRange T3DRange::operator&(const T3DRange& o) const {
    T3DRange r = *this;
    if (!Meet(r.colStart, r.colEnd, o.colStart, o.colEnd) ||
        !Meet(r.rowStart, r.rowEnd, o.rowStart, o.rowEnd) ||
        !Meet(r.planeStart, r.planeEnd, o.planeStart, o.planeEnd))
        return T3DRange{};
    return r;
}

// Columns and rows treat whole as in the 2-D form, but the planes are met as plain numbers. If the
// 2-D part came out empty, the last test also clears the planes, so an empty result is the default
// range in all three dimensions.
T3DRange& T3DRange::operator&=(const T3DRange& o) {
    T2DRange::operator&=(o);
    const bool planes = Meet(planeStart, planeEnd, o.planeStart, o.planeEnd);
    if (!planes || colStart >= colEnd || rowStart >= rowEnd) *this = T3DRange{};
    return *this;
}

T3DRange T3DRange::operator|(const T3DRange& o) const {
    T3DRange r = *this;
    return r |= o;
}

T3DRange& T3DRange::operator|=(const T3DRange& o) {
    T2DRange::operator|=(static_cast<const T2DRange&>(o));
    Widen(planeStart, planeEnd, o.planeStart, o.planeEnd);
    return *this;
}

T3DRange& T3DRange::operator|=(const T3DCoords& c) {
    T3DRange cell;
    cell = c;
    return *this |= cell;
}

void T3DRange::ValidateRange() {
    T2DRange::ValidateRange();
    Order(planeStart, planeEnd);
}

// Forces each dimension into the sheet where ValidateColRow would throw, and reports whether lines
// remain in all three. All dimensions are rewritten even when the answer is false.
bool T3DRange::MakeProperRange() {
    bool proper = true;
    for (int d = kSpColumns; d <= kSpPlanes; ++d) {
        int16_t start = Start(d), end = End(d);
        if (Whole(start)) {
            start = kSpFirstLine;
            end = kSpEndLine;
        }
        // Ordering comes before clamping, so that each limit is applied to the edge it belongs to.
        // A pair of 3 and -4 becomes -4 to 3, and then starts at the first line.
        Order(start, end);
        if (start <= 0) start = kSpFirstLine;
        if (end > kSpEndLine) end = kSpEndLine;
        SetLeft(start, d);
        SetRight(end, d);
        // Lines that lie entirely beyond the sheet end up with a start at or above the clamped
        // end, which makes the range improper.
        proper = proper && start < end;
    }
    return proper;
}

// Looser than IsValidRange: whole dimensions pass, and start and end are checked separately, so an
// empty or reversed pair within the sheet passes too.
bool T3DRange::ValidCoordinates() const {
    for (int d = kSpColumns; d <= kSpPlanes; ++d) {
        const int16_t start = Start(d), end = End(d);
        if (Whole(start)) continue;
        if (start < kSpFirstLine || start > kSpLastLine || end < kSpFirstLine || end > kSpEndLine)
            return false;
    }
    return true;
}

bool T3DRange::IsValidRange() const {
    return T2DRange::IsValidRange() && ValidLines(planeStart, planeEnd);
}

// The plane mark is read before ValidateLines replaces it, and it outranks the code found for
// columns and rows.
int T3DRange::ValidateColRow() {
    const bool planes = Whole(planeStart);
    const int code = T2DRange::ValidateColRow();
    ValidateLines(planeStart, planeEnd);
    return planes ? kSpEntirePlanes : code;
}

bool T3DRange::ValidColRowOrRange() const {
    switch (IsColOrRow()) {
    case kSpEntireColumns:
        return ValidLines(colStart, colEnd) && ValidLines(planeStart, planeEnd);
    case kSpEntireRows:
        return ValidLines(rowStart, rowEnd) && ValidLines(planeStart, planeEnd);
    // The planes are whole and need no check, but columns and rows must both be plain valid lines.
    case kSpEntirePlanes:
        return ValidLines(rowStart, rowEnd) && ValidLines(colStart, colEnd);
    default:
        return IsValidRange();
    }
}

// ---- TFlag3DCoordsList

// ---- T3DCoordsArray

T3DCoordsArray::~T3DCoordsArray() {
    std::free(entries);
}

// Changes the block and leaves `count` to the caller. Zero is handled apart because realloc with
// size 0 has no dependable result. If realloc fails, the old block is still owned and unchanged
// when the exception leaves.
void T3DCoordsArray::Resize(int32_t newCount) {
    if (newCount <= 0) {
        std::free(entries);
        entries = nullptr;
        return;
    }
    void* block = std::realloc(entries, sizeof(T3DCoords) * static_cast<size_t>(newCount));
    if (!block) throw std::bad_alloc();
    entries = static_cast<T3DCoords*>(block);
}

// Grows the block by exactly one entry per call and returns the zero-based index of the new entry.
// The count rises last, so a failed allocation leaves the array as it was.
int32_t T3DCoordsArray::Append(const T3DCoords& coords) {
    if (count == INT32_MAX) throw std::bad_alloc();
    Resize(count + 1);
    entries[count] = coords;
    return count++;
}

// Closes the gap before the block shrinks, since realloc would otherwise cut off the last entry.
// Removing the last remaining entry frees the block.
void T3DCoordsArray::DeleteAt(int32_t index) {
    if (index < 0 || index >= count) return;
    std::memmove(entries + index, entries + index + 1,
                 sizeof(T3DCoords) * static_cast<size_t>(count - index - 1));
    --count;
    Resize(count);
}

TFlag3DCoordsList::~TFlag3DCoordsList() {
    std::free(entries);
}

void TFlag3DCoordsList::Clear() {
    std::free(entries);
    entries = nullptr;
    count = capacity = 0;
}

void TFlag3DCoordsList::Resize(int16_t newCapacity) {
    if (newCapacity <= 0) {
        // An empty list keeps a block of one entry: it shrinks only to the count it holds.
        newCapacity = 1;
    }
    void* block = std::realloc(entries, sizeof(TFlag3DCoords) * static_cast<size_t>(newCapacity));
    if (!block) throw std::bad_alloc();
    entries = static_cast<TFlag3DCoords*>(block);
    capacity = newCapacity;
}

// Positions in this list count from 1, so that 0 can mean not found. A hint from 2 up to the count
// starts the search there, and entries before it are not looked at. Any other hint, including one
// past the count, starts at the first entry.
int16_t TFlag3DCoordsList::Find(int32_t flags, T3DCoords* coords, int16_t hint) const {
    const int16_t start = hint >= 2 && hint <= count ? hint : 1;
    for (int16_t i = start; i <= count; ++i) {
        if (entries[i - 1].flags != flags) continue;
        if (coords) *coords = entries[i - 1];
        return i;
    }
    return 0;
}

// The pointer leads into the list's own block and goes stale once the block is reallocated or
// freed.
const TFlag3DCoords* TFlag3DCoordsList::Find(int32_t flags) const {
    const int16_t i = Find(flags, nullptr, 0);
    return i ? &entries[i - 1] : nullptr;
}

int16_t TFlag3DCoordsList::SetCoordsAt(int16_t index, const T3DCoords& coords) {
    if (index < 1 || index > count) return 0;
    // Assigning through the base type replaces the coordinates and keeps the entry's flags.
    static_cast<T3DCoords&>(entries[index - 1]) = coords;
    return index;
}

// Returns the new count, which is also the 1-based position of the entry. The 16-bit count sets
// the limit, and the check comes before it could wrap.
int16_t TFlag3DCoordsList::Append(const TFlag3DCoords& entry) {
    if (count == INT16_MAX) throw std::bad_alloc();
    if (count >= capacity) Resize(S16(count + 1));
    entries[count++] = entry;
    return count;
}

void TFlag3DCoordsList::RemoveAt(int16_t index) {
    if (index < 1 || index > count) return;
    // The 1-based index names the entry at index - 1, so the tail begins at `index`. Removing
    // position 2 of 5 moves 3 entries down.
    std::memmove(entries + index - 1, entries + index,
                 sizeof(TFlag3DCoords) * static_cast<size_t>(count - index));
    --count;
    if (count * 100 / capacity >= 20) Resize(count);
}

// Returns null for a position outside the list and then leaves `out` untouched. Otherwise the
// result points into the list, and the copy in `out` is the one that outlasts later changes.
const TFlag3DCoords* TFlag3DCoordsList::GetAt(int16_t index, TFlag3DCoords* out) const {
    if (index < 1 || index > count) return nullptr;
    if (out) *out = entries[index - 1];
    return &entries[index - 1];
}

void TFlag3DCoordsList::SetCoordsForFlags(int32_t flags, const T3DCoords& coords) {
    // When no entry has these flags, Find gives 0, SetCoordsAt refuses position 0 and returns 0,
    // and the entry is appended.
    if (!SetCoordsAt(Find(flags, nullptr, 0), coords)) AddCoordsWithFlags(flags, coords);
}

// Does not look for an entry with the same flags. With duplicates, a search from the start finds
// the earliest one.
void TFlag3DCoordsList::AddCoordsWithFlags(int32_t flags, const T3DCoords& coords) {
    TFlag3DCoords entry;
    static_cast<T3DCoords&>(entry) = coords;
    entry.flags = flags;
    Append(entry);
}
