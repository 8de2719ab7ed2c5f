// CRangeFixedList: a long sequence of fixed-size values stored as runs of equal neighbours.
// Callers address positions 1..Count(); each stored element is one run: the position of its
// last index, then the value. Changes can be recorded into a second fixed list and undone.
#pragma once

#include "core/lists/fixed_list.h"

constexpr uint32_t kCRangeFixedListClassTag = 0xD1842;

// Kinds of change records.
constexpr int32_t kRangeRecordValue = 0;    // positions first..third held the recorded value
constexpr int32_t kRangeRecordInserted = 1; // third positions were inserted at first
constexpr int32_t kRangeRecordDeleted = 2;  // third positions were deleted at first

class CRangeFixedList : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CRangeFixedList(const CObject* owner, int16_t valueSize, int32_t positions, int sizeHint,
                    uint16_t flags, uint32_t dataType);
    CRangeFixedList(const RItem& item, TClassInstanceSize size);

    CObject* Clone(TClonePB* pb) override;

    int32_t Count() const override;
    void ReadContents(TStream& stream) override;
    // Positions change only through the range operations.
    void SetArrayCount(int32_t, uint16_t) override {}
    int32_t ComputeAddress(int32_t position, THandle* h, bool forChange) override;
    void ReleaseAddress(int32_t index, THandle* h, bool forChange) override;

    // A run was made / is about to go; the handle points at its value.
    virtual void NewElement(int32_t run, THandle* value);
    virtual void DeleteElement(int32_t run, THandle* value);

    int32_t RunCount() const { return ElementCount(); }
    int32_t ValueSize() const { return elementSize - kRunHeader; }
    int32_t Resolve(int32_t position);
    void GetVirtualRange(int32_t run, int32_t* first, int32_t* last);
    void RangeSize(int32_t position, int32_t* first, int32_t* last);
    int32_t GetAt(int32_t position, void* buffer, int32_t knownUpTo);
    void InsertRange(int32_t at, int32_t n, const void* value);
    void DeleteRange(int32_t at, int32_t n);
    bool ReplaceAt(int32_t position, const void* value);
    bool ReplaceRange(int32_t first, int32_t last, const void* value);

    void SetRecording(CObject** slot) { recording = slot; }
    CFixedList* GetRecording();
    void UndoChanges(CFixedList* recording, int32_t* first, int32_t* last);

protected:
    static constexpr int32_t kRunHeader = 4;
    int32_t ElementHeaderBytes(bool* number) const override;

    int32_t SplitRange(int32_t position);
    bool TryJoin(int32_t run);
    void ShiftRangeIndices(int32_t run, int32_t delta);
    int32_t NewRange(int32_t first, int32_t last, const void* value, bool noRecording);
    bool StreamElementsValid(const uint8_t* data, int32_t runs) override;

private:
    int32_t RunLast(int32_t run);
    void SetRunLast(int32_t run, int32_t last);
    void TellNewElement(int32_t run);
    void DropRun(int32_t run);
    void Record(int32_t kind, int32_t first, int32_t third, const void* value);
    void ClearCache() { cachedRun = 0; }

    int32_t positionCount = 0;
    int32_t cachedRun = 0;
    int32_t cachedFirst = 0;
    int32_t cachedLast = 0;
    CObject** recording = nullptr;
};
