// The records of a sheet's used cells: one variable-size element per cell in a CCellDataList
// (1-based indexes, freed slots reused), holding the kind and flags, the value, the optional
// formula, dependency and merged-cell words and, for texts, the characters. Records are kept
// packed and little-endian, as they are stored.
#pragma once

#include "core/kernel/value.h"
#include "core/lists/var_list.h"
#include "extensions/Spreadsheet/model/ranges.h"

#include <cstdint>

class CSpContents;
class CUndoSp;

constexpr uint32_t kCCellDataListClassTag = 0x0166B042;
constexpr uint32_t kCellDataRecordType = 0x01656840;
// The persistent field of the document class index, and its value type (a 16-bit index).
constexpr uint32_t kFieldCellDataClassIndex = 0x0166B015;
constexpr uint32_t kTypeCellDataClassIndex = kTypeIndex16;

// The flags word of a record.
constexpr uint16_t kCellKindMask = 0x000F;
constexpr uint16_t kCellValueTypeMask = 0x0030;
constexpr uint16_t kCellHasFormula = 0x0040;
constexpr uint16_t kCellHasDependency = 0x0080;
constexpr uint16_t kCellKeptBitsMask = 0x0F00;
// Of the kept bits: the axis along which a text runs into its neighbours (0 along the row, 1
// along the column); a covered cell's value is the owner's coordinate on that axis.
constexpr uint16_t kCellOverflowAxisMask = 0x0C00;
constexpr int kCellOverflowAxisShift = 10;
// Of the kept bits: the text runs into the cells before (lower coordinates) or after it.
constexpr uint16_t kCellOverflowBefore = 0x0100;
constexpr uint16_t kCellOverflowAfter = 0x0200;
constexpr uint16_t kCellHasUnion = 0x2000;
constexpr uint16_t kCellBorderMark = 0x4000;
constexpr uint16_t kCellTransient = 0x8000;
// What a new record keeps of the given flags, without and with the value-type bits: the kind,
// the kept bits and the flags of the words given with it (formula, dependency, merged cell), so
// that those words are written too; the border mark is the tree's to set, transience the
// clone's.
constexpr uint16_t kCellNewRecordMask =
    kCellKindMask | kCellKeptBitsMask | kCellHasFormula | kCellHasDependency | kCellHasUnion;
constexpr uint16_t kCellNewRecordTypedMask = kCellNewRecordMask | kCellValueTypeMask;

// Kinds.
constexpr uint16_t kCellKindNone = 0;
constexpr uint16_t kCellKindCovered = 1;
constexpr uint16_t kCellKindError = 2;
constexpr uint16_t kCellKindFixed = 3;
constexpr uint16_t kCellKindDouble = 4;
constexpr uint16_t kCellKindDate = 5;
constexpr uint16_t kCellKindTime = 6;
constexpr uint16_t kCellKindText = 7;
constexpr uint16_t kCellKindSmallText = 8;
constexpr uint16_t kCellKindSmallText2 = 9;
constexpr uint16_t kCellKindTenant = 10;
// Whether a record of these flags holds something: a value of some kind or a formula (a record
// kept empty for an undo holds neither).
constexpr bool CellFlagsHoldSomething(uint16_t flags) {
    return (flags & kCellKindMask) != kCellKindNone || (flags & kCellHasFormula) != 0;
}

// Parts codes handed to the undo record with a saved record.
constexpr uint32_t kUndoPartKind = 0x01;
constexpr uint32_t kUndoPartValueType = 0x02;
constexpr uint32_t kUndoPartKeptBits = 0x04;
constexpr uint32_t kUndoPartBorderMark = 0x08;
constexpr uint32_t kUndoPartValue = 0x10;
constexpr uint32_t kUndoPartFormula = 0x20;
constexpr uint32_t kUndoPartUnion = 0x40;

// Codes of the used area (combined with kMaxUseArea).
constexpr uint32_t kMaxUseContent = 0x00010000;
constexpr uint32_t kMaxUseValue = 0x00020000;
constexpr uint32_t kMaxUseShown = 0x00040000;
constexpr uint32_t kMaxUseArea = 0x00000001;
constexpr uint32_t kMaxUseAll = kMaxUseContent | kMaxUseValue | kMaxUseShown | kMaxUseArea;
constexpr uint32_t kMaxUseValueAndShown = kMaxUseValue | kMaxUseShown | kMaxUseArea;
// The other contents of a used-area request: the formatting matrices.
constexpr uint32_t kMaxUseBackgrounds = 0x00000002;
constexpr uint32_t kMaxUseBorders = 0x00000004;
constexpr uint32_t kMaxUseCellStyles = 0x00000008;
constexpr uint32_t kMaxUseVariants = kMaxUseContent | kMaxUseValue | kMaxUseShown;
// Requests: cells with any content; cells with a value; the formatting a window scrolls over;
// everything that prints (values, backgrounds, borders).
constexpr uint32_t kMaxUseContentArea = kMaxUseContent | kMaxUseArea;
constexpr uint32_t kMaxUseValueArea = kMaxUseValue | kMaxUseArea;
constexpr uint32_t kMaxUseScrolledFormats =
    kMaxUseValue | kMaxUseBackgrounds | kMaxUseBorders | kMaxUseCellStyles;
constexpr uint32_t kMaxUsePrinted =
    kMaxUseShown | kMaxUseArea | kMaxUseBackgrounds | kMaxUseBorders | kMaxUseCellStyles;

// Largest record: a text of the whole 32-bit length is refused long before; this bounds what a
// stored list may bring per element.
constexpr uint32_t kCellRecordMaxBytes = 0x7FFFFFF0;

// Compares an old and a new number for the plain writer; its answer is the changed flag.
class ICellValueCompare {
public:
    virtual int32_t CompareNumbers(uint16_t kind, double oldValue, double newValue) = 0;

protected:
    ~ICellValueCompare() = default;
};

// The short form of a record: no payload.
struct TCellDataSp {
    uint16_t flags = 0;
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t formula = 0;
    uint32_t dependency = 0;
    uint32_t unionIndex = 0;
};

// The full form of a record, in memory only. Whoever fills `payload` owns the block and frees it
// with FreeExtendedData.
struct TExtendedDataParams {
    uint16_t flags = 0;
    uint32_t value1 = 0; // the 32-bit value, or the low word of the 64-bit one
    uint32_t value2 = 0; // the high word of the 64-bit value
    uint32_t formula = 0;
    uint32_t dependency = 0;
    uint32_t unionIndex = 0;
    uint8_t* payload = nullptr;
    uint32_t payloadLength = 0;
    uint32_t payloadCapacity = 0;
    bool storeValueType = false;
    int32_t changed = 0;
    ICellValueCompare* compare = nullptr;

    uint16_t Kind() const { return flags & kCellKindMask; }
    double Double() const;
    void SetDouble(double v);
    // Copies a payload into a block of its own.
    void SetPayload(const void* bytes, uint32_t length);
};

void FreeExtendedData(TExtendedDataParams* params);

// Frees a cell record's payload on every path out.
class TRecordHold {
public:
    explicit TRecordHold(TExtendedDataParams* record) : held(record) {}
    ~TRecordHold() { FreeExtendedData(held); }
    TRecordHold(const TRecordHold&) = delete;
    TRecordHold& operator=(const TRecordHold&) = delete;

private:
    TExtendedDataParams* held;
};

// The size of the value of a kind: 0, 4 or 8 bytes.
uint32_t CellValueBytes(uint16_t kind);
bool CellKindHasPayload(uint16_t kind);

class CCellDataList : public CVarList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CCellDataList(const CObject* owner = nullptr);
    // A list read from a cluster: it belongs to that cluster, so the cluster's next write keeps
    // it (and the records in it).
    CCellDataList(const RItem& item, TClassInstanceSize size);
    ~CCellDataList() override;

    int32_t AddCellData(const TExtendedDataParams* params);
    void ReplaceCellData(int32_t index, const TExtendedDataParams* params);
    void GetCellData(int32_t index, TCellDataSp* out);
    void GetExtendedCellData(int32_t index, TExtendedDataParams* out);
    bool WriteValue(int32_t index, TExtendedDataParams* params, CSpContents* contents,
                    CUndoSp* undo, const T3DCoords* coords, bool extend);
    bool WriteValueAndType(int32_t index, TExtendedDataParams* params, CSpContents* contents,
                           CUndoSp* undo, const T3DCoords* coords, bool extend);
    void SetFormula(int32_t index, uint32_t formula, CSpContents* contents,
                    const T3DCoords* coords);
    uint32_t GetAttachedObject(int32_t index);
    uint32_t GetDependency(int32_t index);
    void SetDependency(int32_t index, uint32_t word);
    void SetUnionIndex(int32_t index, uint32_t unionIndex, CUndoSp* undo, const T3DCoords* coords);
    bool ChangeFlags(int32_t index, uint16_t bits, uint16_t mask, CUndoSp* undo,
                     const T3DCoords* coords);
    uint16_t FlagsAt(int32_t index);
    void SetOwnerContents(CSpContents* contents) { ownerContents = contents; }
    CSpContents* OwnerContents() const { return ownerContents; }
    // Whether the index names a record in use.
    bool InUse(int32_t index) const {
        return index >= 1 && index <= Count() && ElementValid(index);
    }

    CObject* Clone(TClonePB* pb) override;
    // In a cluster: the document class index of the record type is made on writing and given
    // back when the list leaves the document; records read from a cluster of the other byte
    // order are checked and converted field by field.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // A clone's cleaning: transient records go, dependency words are cleared.
    void DropTransientAndDependencies();
    // The stream form; a stream of the other byte order has each record converted field by
    // field, and every record is checked against its flags.
    void WriteContents(TStream& stream) override;
    void ReadContents(TStream& stream) override;

    // Whether a stored record of `size` bytes agrees with its flags.
    static bool RecordValid(const uint8_t* data, uint32_t size, bool otherByteOrder);
    // Converts a record from the other byte order in place (after RecordValid said yes).
    static void ConvertRecord(uint8_t* data, uint32_t size);

    int16_t DocumentClassIndex() const { return documentClassIndex; }

protected:
    bool StreamElementValid(const uint8_t* data, uint32_t size) override;

private:
    // The record built from the parameters.
    static void BuildRecord(const TExtendedDataParams* params, uint8_t* out, uint32_t size);
    static uint32_t RecordSize(const TExtendedDataParams* params);
    // Adds or removes one optional word.
    void SetWord(int32_t index, uint16_t flag, uint32_t word);
    void ReadRecord(int32_t index, uint8_t** data, uint32_t* size);
    // Converts every record to the other byte order, or back.
    void ConvertAll(bool toOtherOrder);
    void Record(CUndoSp* undo, int32_t index, const T3DCoords* coords, uint32_t parts, bool flag,
                bool* after);

    int16_t documentClassIndex = 0;
    CSpContents* ownerContents = nullptr;
    bool readingOtherOrder = false;
};
