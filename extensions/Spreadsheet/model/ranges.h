// Cell coordinates and blocks of cells of the three-dimensional sheet: 1-based signed 16-bit
// column, row and plane numbers 1..16000, blocks as half-open intervals (ends up to 16001). A
// dimension that starts at 32700 and ends at 32701 is the whole dimension; the all-zero range
// means no range. The fields stand in the order of the stored records (the ends of a 2-D range
// before its starts).
#pragma once

#include "extensions/Spreadsheet/model/sp_export.h"

#include <cstdint>

class TStruct;

constexpr int16_t kSpFirstLine = 1;
constexpr int16_t kSpLastLine = 16000;
constexpr int16_t kSpEndLine = 16001; // the end of a range reaching the last line
constexpr int16_t kSpLineCount = 16000;
constexpr int16_t kSpWholeStart = 32700;
constexpr int16_t kSpWholeEnd = 32701;
// Direction codes of removing (shift left, up, to the front) and inserting (shift right, down,
// to the back) cells.
constexpr uint32_t kSpDirLeft = 0x6C656674;   // 'left'
constexpr uint32_t kSpDirTop = 0x746F7020;    // 'top '
constexpr uint32_t kSpDirFront = 0x66726E74;  // 'frnt'
constexpr uint32_t kSpDirRight = 0x72696774;  // 'rigt'
constexpr uint32_t kSpDirBottom = 0x626F7474; // 'bott'
constexpr uint32_t kSpDirBack = 0x6261636B;   // 'back'

// Dimension selectors.
constexpr int kSpColumns = 0;
constexpr int kSpRows = 1;
constexpr int kSpPlanes = 2;

// Answers of IsColOrRow.
constexpr int kSpNotWhole = -1;
constexpr int kSpEntireColumns = 0; // the rows are whole
constexpr int kSpEntireRows = 1;    // the columns are whole
constexpr int kSpEntirePlanes = 2;  // the planes are whole
constexpr int kSpBothWhole = 3;

// A range outside the sheet's limits.
constexpr int32_t kStatusSpRangeOutside = static_cast<int32_t>(0x81645138);

// Type ids of the record types (also the TValue types they travel under).
constexpr uint32_t kTypeT2DCoords = 0x01658040;
constexpr uint32_t kTypeT3DCoords = 0x01658840;
constexpr uint32_t kTypeTFlag3DCoords = 0x01681840;
constexpr uint32_t kTypeT2DRange = 0x01659040;
constexpr uint32_t kTypeT3DRange = 0x01659840;
// Cells named by a block (a single cell is a one-cell block), as a token's part.
constexpr uint32_t kTypeSpCellPart = 0x01653840;
constexpr uint32_t kTypeFlagRange = 0x0167F040;
constexpr uint32_t kTypeSelectionRange = 0x01670040;
constexpr uint32_t kTypeExtendedSelectionRange = 0x0167F840;
constexpr uint32_t kTypeEightByteRecord = 0x01682040;

// Field tags of the record types.
constexpr uint32_t kFieldCoordsColumn = 0x01658015;
constexpr uint32_t kFieldCoordsRow = 0x01658025;
constexpr uint32_t kFieldCoordsPlane = 0x01658815;
constexpr uint32_t kFieldCoordsFlags = 0x01681815;
constexpr uint32_t kFieldRangeColumnEnd = 0x01659015;
constexpr uint32_t kFieldRangeRowEnd = 0x01659025;
constexpr uint32_t kFieldRangeColumnStart = 0x01659035;
constexpr uint32_t kFieldRangeRowStart = 0x01659045;
constexpr uint32_t kFieldRangePlaneStart = 0x01659815;
constexpr uint32_t kFieldRangePlaneEnd = 0x01659825;
constexpr uint32_t kFieldSelectionRange = 0x01670015;
constexpr int kSelectionRangeBytes = 30;
constexpr int kExtendedSelectionRangeBytes = 46;
constexpr int kEightByteRecordBytes = 8;

// Stored sizes of the records.
constexpr int kT2DCoordsBytes = 4;
constexpr int kT3DCoordsBytes = 6;
constexpr int kTFlag3DCoordsBytes = 10;
constexpr int kT2DRangeBytes = 8;
constexpr int kT3DRangeBytes = 12;
constexpr int kFlagRangeBytes = 16;

// Type managers of the record types: the default manager of plain bytes, and the byte-order
// swap of every field (16-bit numbers, 32-bit flags) of one record or of an array of them.
uint32_t SpCoordsTypeManager(int32_t operation, void* parameters);
uint32_t Sp3DCoordsTypeManager(int32_t operation, void* parameters);
uint32_t SpFlag3DCoordsTypeManager(int32_t operation, void* parameters);
uint32_t SpRangeTypeManager(int32_t operation, void* parameters);
uint32_t Sp3DRangeTypeManager(int32_t operation, void* parameters);
uint32_t SpFlagRangeTypeManager(int32_t operation, void* parameters);
// The swap of the records of a swap block (operation 17 one record, 28 as many whole records
// as the block holds), field by field with the given widths; not handled when the block is
// shorter than one record. Every other operation goes to the default manager.
uint32_t SpSwapRecordFields(int32_t operation, void* parameters, const int* widths, int count);

#pragma pack(push, 2)

struct VL_SP_EXPORT T2DCoords {
    static TStruct sStruct;
    static void Register();

    int16_t col = 0;
    int16_t row = 0;

    bool operator==(const T2DCoords&) const = default;
};

struct VL_SP_EXPORT T3DCoords : T2DCoords {
    static TStruct sStruct;
    static void Register();

    int16_t plane = 0;

    T3DCoords() = default;
    T3DCoords(int16_t c, int16_t r, int16_t p) : T2DCoords{c, r}, plane(p) {}

    bool operator==(const T3DCoords&) const = default;
    bool Equals(const T3DCoords& o) const { return *this == o; }
    bool IsNull() const { return col == 0 && row == 0 && plane == 0; }
    bool AreCoordsSet() const { return col != 0 && row != 0 && plane != 0; }
};

struct VL_SP_EXPORT TFlag3DCoords : T3DCoords {
    static TStruct sStruct;
    static void Register();

    int32_t flags = 0;
};

struct VL_SP_EXPORT T2DRange {
    static TStruct sStruct;
    static void Register();

    int16_t colEnd = 0;
    int16_t rowEnd = 0;
    int16_t colStart = 0;
    int16_t rowStart = 0;

    T2DRange& operator=(const T2DCoords& c);

    void SetRows(int16_t first, int16_t end);
    void SetColumns(int16_t first, int16_t end);

    T2DRange operator+(const T2DRange& o) const;
    T2DRange operator-(const T2DRange& o) const;
    T2DRange& operator+=(const T2DRange& o);
    T2DRange& operator-=(const T2DRange& o);
    T2DRange operator+(const T2DCoords& c) const;
    T2DRange operator-(const T2DCoords& c) const;
    T2DRange& operator+=(const T2DCoords& c);
    T2DRange& operator-=(const T2DCoords& c);
    void Inset(const T2DCoords& c);

    T2DCoords Size() const;

    bool operator==(const T2DRange& o) const;
    bool operator!=(const T2DRange& o) const { return !(*this == o); }
    bool Matches(const T2DCoords& c) const;
    bool Contains(const T2DCoords& c) const;
    bool EqualContains(const T2DRange& o) const;
    bool Contains(const T2DRange& o) const;
    bool Intersects(const T2DRange& o) const;
    int IsColOrRow() const;

    T2DRange operator&(const T2DRange& o) const;
    T2DRange& operator&=(const T2DRange& o);
    T2DRange operator|(const T2DRange& o) const;
    T2DRange& operator|=(const T2DRange& o);
    T2DRange& operator|=(const T2DCoords& c);

    void ValidateRange();
    bool IsValidRange() const;
    int ValidateColRow();
    bool ValidColRowOrRange() const;
};

struct VL_SP_EXPORT T3DRange : T2DRange {
    static TStruct sStruct;
    static void Register();

    int16_t planeStart = 0;
    int16_t planeEnd = 0;

    T3DRange() = default;
    // Columns, rows and planes as start and end each.
    static T3DRange Of(int16_t cs, int16_t rs, int16_t ps, int16_t ce, int16_t re, int16_t pe) {
        T3DRange r;
        r.Set(cs, rs, ps, ce, re, pe);
        return r;
    }

    T3DRange& operator=(const T3DCoords& c);
    void Set(int16_t cs, int16_t rs, int16_t ps, int16_t ce, int16_t re, int16_t pe);
    void SetRows(int16_t first, int16_t end, int16_t planeFirst, int16_t planeLast);
    void SetColumns(int16_t first, int16_t end, int16_t planeFirst, int16_t planeLast);
    void SetLeft(int value, int dimension);
    void SetRight(int value, int dimension);
    void MakeColRowPlane(int kind);

    // Start and end of one dimension.
    int16_t Start(int dimension) const;
    int16_t End(int dimension) const;

    T3DRange operator+(const T3DRange& o) const;
    T3DRange operator-(const T3DRange& o) const;
    T3DRange& operator+=(const T3DRange& o);
    T3DRange& operator-=(const T3DRange& o);
    T3DRange operator+(const T3DCoords& c) const;
    T3DRange operator-(const T3DCoords& c) const;
    T3DRange& operator+=(const T3DCoords& c);
    T3DRange& operator-=(const T3DCoords& c);
    void Inset(const T3DCoords& c);
    void LeftHalf(int dimension);
    void RightHalf(int dimension);

    int16_t Width(int dimension) const;
    int16_t Biggest(int dimension) const;
    void LastCell(T3DCoords* out) const;
    T3DCoords Size() const;

    bool operator==(const T3DRange& o) const;
    bool operator!=(const T3DRange& o) const { return !(*this == o); }
    bool Matches(const T3DCoords& c) const;
    bool Contains(const T3DCoords& c) const;
    bool EqualContains(const T3DRange& o) const;
    bool Contains(const T3DRange& o) const;
    bool Intersects(const T3DRange& o) const;
    bool Intersects(int dimension, const T3DRange& o) const;
    int IsColOrRow() const;
    bool IsNull() const;
    bool IsNotEmpty() const;

    T3DRange operator&(const T3DRange& o) const;
    T3DRange& operator&=(const T3DRange& o);
    T3DRange operator|(const T3DRange& o) const;
    T3DRange& operator|=(const T3DRange& o);
    T3DRange& operator|=(const T3DCoords& c);

    void ValidateRange();
    bool MakeProperRange();
    bool ValidCoordinates() const;
    bool IsValidRange() const;
    int ValidateColRow();
    bool ValidColRowOrRange() const;
};

struct VL_SP_EXPORT TFlagRange : T3DRange {
    static TStruct sStruct;
    static void Register();

    int32_t flags = 0;

    bool operator==(const TFlagRange& o) const {
        return T3DRange::operator==(o) && flags == o.flags;
    }
};

#pragma pack(pop)

static_assert(sizeof(T2DCoords) == kT2DCoordsBytes && sizeof(T3DCoords) == kT3DCoordsBytes &&
              sizeof(TFlag3DCoords) == kTFlag3DCoordsBytes && sizeof(T2DRange) == kT2DRangeBytes &&
              sizeof(T3DRange) == kT3DRangeBytes && sizeof(TFlagRange) == kFlagRangeBytes);

VL_SP_EXPORT extern const T3DRange gMaxRangeSp;
VL_SP_EXPORT extern const T3DRange gSelAllRangeSp;

// A list of coordinates keyed by a flags word; the used area keeps one maximum per code in it.
// A plain growable array of coordinates: the block always holds exactly the entries (packed
// 6-byte records). Used for the new places of cells, say of sorted cells.
class VL_SP_EXPORT T3DCoordsArray {
public:
    T3DCoordsArray() = default;
    explicit T3DCoordsArray(const T3DCoords& first) { Append(first); }
    T3DCoordsArray(const T3DCoordsArray&) = delete;
    T3DCoordsArray& operator=(const T3DCoordsArray&) = delete;
    ~T3DCoordsArray();

    int32_t Count() const { return count; }
    const T3DCoords& At(int32_t index) const { return entries[index]; } // 0-based
    uint16_t Flags() const { return flags; }
    void SetFlags(uint16_t value) { flags = value; }
    // Stores the coordinates at the end; answers their 0-based index.
    int32_t Append(const T3DCoords& coords);
    // Moves the entries behind the index down by one; an index outside changes nothing.
    void DeleteAt(int32_t index);
    // Forgets the entries; the block is kept until the next change.
    void Clear() { count = 0; }

private:
    void Resize(int32_t newCount);

    uint16_t flags = 0;
    int32_t count = 0;
    T3DCoords* entries = nullptr;
};

class VL_SP_EXPORT TFlag3DCoordsList {
public:
    TFlag3DCoordsList() = default;
    explicit TFlag3DCoordsList(const TFlag3DCoords& first) { Append(first); }
    TFlag3DCoordsList(const TFlag3DCoordsList&) = delete;
    TFlag3DCoordsList& operator=(const TFlag3DCoordsList&) = delete;
    ~TFlag3DCoordsList();

    int16_t Count() const { return count; }
    int16_t Capacity() const { return capacity; }
    const TFlag3DCoords& At(int16_t index) const { return entries[index]; } // 0-based
    // Frees the block; count and capacity 0.
    void Clear();
    // The 1-based index of the first entry of exactly these flags at or after the hint (taken
    // when 2 <= hint <= count, else the search starts at the first), without wrapping; 0 when
    // none. The entry's coordinates into *coords when asked.
    int16_t Find(int32_t flags, T3DCoords* coords, int16_t hint) const;
    // The entry of those flags, or null.
    const TFlag3DCoords* Find(int32_t flags) const;
    // Replaces the coordinates of entry `index` (1-based): the index, or 0 when outside.
    int16_t SetCoordsAt(int16_t index, const T3DCoords& coords);
    // Grows the block by exactly one entry when full: answers the new count.
    int16_t Append(const TFlag3DCoords& entry);
    // Moves the later entries down; the block shrinks to the count while the count keeps at
    // least a fifth of the capacity. An index outside 1..count changes nothing.
    void RemoveAt(int16_t index);
    // The entry's place (1-based), copied into *out when asked; null outside 1..count.
    const TFlag3DCoords* GetAt(int16_t index, TFlag3DCoords* out) const;
    void SetCoordsForFlags(int32_t flags, const T3DCoords& coords);
    void AddCoordsWithFlags(int32_t flags, const T3DCoords& coords);

private:
    void Resize(int16_t newCapacity);

    int16_t count = 0;
    int16_t capacity = 0;
    TFlag3DCoords* entries = nullptr;
};
