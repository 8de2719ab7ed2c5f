// CBitArray: a persistent array of integers of 1 to 32 bits each, packed most significant bit
// first into 32-bit words that live in a storage item of the owner's container. CBitMatrix lays
// a grid of columns and rows over it.
#pragma once

#include "core/kernel/object.h"
#include "core/kernel/storage_item.h"

constexpr uint32_t kCBitArrayClassTag = 0xD6842;
constexpr uint32_t kCBitMatrixClassTag = 0xD7042;

class CBitArray : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CBitArray();
    CBitArray(const RItem& item, TClassInstanceSize size);
    // A width outside 1..32 throws 0x8003B018. Unless noItem, the data item is made in the
    // owner's container (memory when none).
    CBitArray(const CObject* owner, int16_t width, bool isSigned, int32_t count, bool noItem);
    ~CBitArray() override;

    int32_t Count() const { return count; }
    int16_t Width() const { return width; }
    bool IsSigned() const { return isSigned; }
    int32_t SetEntryCount(int32_t n);
    int32_t Insert(int32_t at, int32_t n);
    int32_t Delete(int32_t at, int32_t n);

    uint32_t Get(int32_t index, uint32_t mask = 0xFFFFFFFF);
    void SetValue(int32_t index, uint32_t value, uint32_t mask = 0xFFFFFFFF);
    void SetRange(int32_t first, int32_t n, uint32_t value, uint32_t mask = 0xFFFFFFFF);
    void SetBit(int32_t index, int16_t bit) { SetBit(index, bit, true); }
    void SetBit(int32_t index, int16_t bit, bool on);
    void ClrBit(int32_t index, int16_t bit) { SetBit(index, bit, false); }
    bool TstBit(int32_t index, int16_t bit);
    // The index of the hit asked for (a negative count -k asks for the k-th), or -1.
    int32_t Scan(int32_t start, uint32_t value, bool matchEqual, bool forward, uint32_t mask,
                 int32_t count);
    // How many of the n entries from `first` carry any bit of the mask (a word at a time when
    // the entries fill the words evenly).
    int32_t CountAny(int32_t first, int32_t n, uint32_t mask);
    void BitsMove(CBitArray* from, int32_t fromIndex, int32_t n, int32_t toIndex);
    void BitsInsert(CBitArray* from, int32_t fromIndex, int32_t n, int32_t toIndex);
    // While the cache is on, the item's data stays locked between operations: for callers
    // that make many calls in a row. DisableCache unlocks it.
    void EnableCache() { cache = true; }
    void DisableCache();

    // An ordinary clone copies width, sign, count and the data item into the destination's
    // container; asking for an existing piece throws 0x80050818.
    CObject* Clone(TClonePB* pb) override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    const RItem& DataItem() const { return dataItem; }

protected:
    // The entry's bits, unmasked; the words must be locked.
    uint32_t RawGet(int32_t index) const;
    void RawSet(int32_t index, uint32_t value);

private:
    uint32_t* LockWords(bool forWriting);
    void UnlockWords();
    static uint32_t MaskOfWidth(int16_t width);
    int32_t WordCount(int32_t entries) const;
    uint32_t BitsAt(int64_t position, int n) const;
    void PutBitsAt(int64_t position, int n, uint32_t value);
    // Moves the bits from `from` to the end down or up to `to`, word by word.
    void MoveBits(int64_t from, int64_t to, int64_t bits);

    int16_t width = 1;
    uint32_t entryMask = 1;
    RItem dataItem;
    int32_t count = 0;
    bool isSigned = false;
    bool cache = false;
    bool readLocked = false;
    uint32_t* words = nullptr; // the locked data; null when unlocked
};

class CBitMatrix : public CBitArray {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CBitMatrix(const RItem& item, TClassInstanceSize size);
    CBitMatrix(const CObject* owner, int32_t columns, int32_t rows, uint8_t width, bool isSigned);

    int32_t Columns() const { return columns; }
    int32_t Rows() const { return rows; }
    uint32_t Get(int32_t col, int32_t row, uint32_t mask = 0xFFFFFFFF);
    void SetValue(int32_t col, int32_t row, uint32_t value, uint32_t mask = 0xFFFFFFFF);
    void SetBit(int32_t col, int32_t row, int16_t bit, bool on = true);
    void ClrBit(int32_t col, int32_t row, int16_t bit) { SetBit(col, row, bit, false); }
    bool TstBit(int32_t col, int32_t row, int16_t bit);
    // A clone is a matrix of the same columns and rows.
    CObject* Clone(TClonePB* pb) override;
    int32_t Scan(int32_t col, int32_t row, uint32_t value, bool matchEqual, bool forward,
                 bool inRow, uint32_t mask);
    void InsertRows(int32_t at, int32_t n);
    void DeleteRows(int32_t at, int32_t n);
    void InsertCols(int32_t at, int32_t n);
    void DeleteCols(int32_t at, int32_t n);

private:
    // An empty matrix without data item, for Clone to fill.
    CBitMatrix(const CObject* owner, uint8_t width, bool isSigned);
    bool ColumnOK(int32_t col) const { return col >= 0 && col < columns; }

    int32_t columns = 0;
    int32_t rows = 0;
};
