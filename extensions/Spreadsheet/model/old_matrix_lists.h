// The formatting lists of older documents: backgrounds, cell styles and borders kept as run lists
// found through a sorted side table of keys. They are read and at once converted into the
// formatting matrices while the sheet finishes reading; they are never written or edited.
//
// A key is ((plane + kind * 0x4000) << 15) + position. Backgrounds and cell styles use kind 0
// with rows as positions and columns as runs; borders use kind 0 (top borders of cells), 1
// (bottom), 2 (left) and 3 (right), kinds 2 and 3 with columns as positions and rows as runs.
// An element is a run list of entries, each {first, end (exclusive), data}.
#pragma once

#include "core/lists/var_list.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/Spreadsheet/model/sp_export.h"

#include <cstdint>
#include <vector>

class CSpContents;
class TStream;
class CSpMatrixBgStyleList;
class CSpMatrixBorderMgr;
class CSpMatrixCellStyleList;
class CSpNewMatrixList;

constexpr uint32_t kCSpMatrixListClassTag = 0x0166C042;
constexpr uint32_t kCBackgroundTreeClassTag = 0x01650042;
constexpr uint32_t kCCellStylesTreeClassTag = 0x0164F842;
constexpr uint32_t kCBorderListClassTag = 0x0164D842;
constexpr uint32_t kEntryOldMatrixSideTable = 0x0166C017;

// One record of the side table: the keys start..end-1 find the element (1-based).
struct TSpMatrixSideRecord {
    uint32_t start = 0;
    uint32_t end = 0;
    int32_t element = 0;
};

class VL_SP_EXPORT CSpMatrixList : public CVarList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSpMatrixList(const CObject* owner, int16_t entrySize);
    CSpMatrixList(const RItem& item, TClassInstanceSize size);

    // After reading: the elements in the machine's byte order and the side table, read from
    // either of its stored forms (a bad table throws kStatusBadCluster).
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    static uint32_t Key(int32_t plane, int32_t kind, int32_t position) {
        return (static_cast<uint32_t>(plane + kind * 0x4000) << 15) + static_cast<uint32_t>(position);
    }
    // The element (1-based) whose record holds the key, or -1.
    int32_t Lookup(uint32_t key) const;
    // The highest plane that a record names.
    int32_t HighestPlane() const;
    const std::vector<TSpMatrixSideRecord>& SideTable() const { return sideTable; }
    void SetSideTable(std::vector<TSpMatrixSideRecord> table);
    int16_t EntrySize() const { return entrySize; }
    // The entries of an element: their first and end positions and their data bytes.
    struct TEntry {
        int16_t first;
        int16_t end;
        const uint8_t* data;
    };
    std::vector<TEntry> EntriesOf(int32_t element, std::vector<uint8_t>* buffer);

protected:
    // Reverses the byte order of the data fields of an entry read from the other byte order
    // (the bounds are reversed already).
    virtual void SwapEntryData(uint8_t* /*data*/) const {}
    static void AddOldListFields(int32_t c);

    // Stored fields.
    int16_t classIndex = 0;
    int32_t sideCount = 0;
    int16_t entrySize = 0;

public:
    // The side table stored in `length` bytes: 3 × count words, or count triples of packed
    // numbers whose keys lost their top three bits.
    static std::vector<TSpMatrixSideRecord> ReadSideTable(TStream& stream, uint32_t length,
                                                          int32_t count);

private:
    std::vector<TSpMatrixSideRecord> sideTable;
    mutable size_t lastFound = 0;
};

class VL_SP_EXPORT CBackgroundTree : public CSpMatrixList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    explicit CBackgroundTree(const CObject* owner);
    CBackgroundTree(const RItem& item, TClassInstanceSize size);

    // A new background matrix of the sheet with the default fill, holding these fills (a
    // gradient fill ties the cells of its run into a patch).
    CSpMatrixBgStyleList* ConvertToBgMatrix(CSpContents* sheet, int16_t defaultFill);

protected:
    void SwapEntryData(uint8_t* data) const override;
};

class VL_SP_EXPORT CCellStylesTree : public CSpMatrixList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    explicit CCellStylesTree(const CObject* owner);
    CCellStylesTree(const RItem& item, TClassInstanceSize size);

    CSpMatrixCellStyleList* ConvertToNewML(CSpContents* sheet, const TCellStyle& defaultStyle);

protected:
    void SwapEntryData(uint8_t* data) const override;
};

class VL_SP_EXPORT CBorderList : public CSpMatrixList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    explicit CBorderList(const CObject* owner);
    CBorderList(const RItem& item, TClassInstanceSize size);

    // A new border manager of the sheet with the default border style and both lists made:
    // top and bottom borders become the horizontal lines, left and right ones the vertical.
    CSpMatrixBorderMgr* ConvertToBorderMgr(CSpContents* sheet, int16_t defaultBorder);

protected:
    void SwapEntryData(uint8_t* data) const override;
};

// Writes the records of a background or cell-style list (kind 0) into the new matrix: each row
// interval of a record becomes a line whose runs take `record` of the entry (or of no entry in
// the gaps, nullptr).
void SpConvertOldList(CSpMatrixList* old, CSpNewMatrixList* into,
                      void (*record)(const uint8_t* entry, uint8_t* out, void* context),
                      void* context);
