// CSlotArray: the slot table of a version-3 file, the records of its pages and of the containers
// on them, 54 bytes each in file order right behind the file header. The records are kept in
// host order; which fields are swapped depends on the slot's kind. The file is outside data:
// the table is checked against the file before it is read, and a slot's data block is only
// measured when its length field lies inside the file.
#pragma once

#include "core/lists/fixed_list.h"

#include <cstdint>

class TStream;

constexpr uint32_t kCSlotArrayClassTag = 0x1A4C042;

// Flags of a slot record.
constexpr uint32_t kVL3SlotHasData = 0x100;
constexpr uint32_t kVL3SlotLongLength = 0x8000;
constexpr uint8_t kVL3SlotKindNoData = 5;
constexpr int kVL3SlotKindOffset = 0;
constexpr int kVL3SlotFlagsOffset = 4;
constexpr int kVL3SlotDataPositionOffset = 50;

// Bits of the kind mask: which slot kinds add their data lengths to the total.
constexpr uint16_t kVL3MaskKind2 = 0x1;
constexpr uint16_t kVL3MaskKind3 = 0x2;
constexpr uint16_t kVL3MaskKind6 = 0x4;
constexpr uint16_t kVL3MaskKind4 = 0x8;
constexpr uint16_t kVL3MaskAllKinds = 0xF;

constexpr int32_t kVL3SlotRecordBytes = 54;

// One slot record in host order, addressed by offset like the header record.
struct TVL3SlotRecord {
    uint8_t bytes[kVL3SlotRecordBytes] = {};

    int16_t Int16At(int offset) const;
    int32_t Int32At(int offset) const;
    uint8_t Kind() const { return bytes[kVL3SlotKindOffset]; }
    uint32_t Flags() const { return static_cast<uint32_t>(Int32At(kVL3SlotFlagsOffset)); }
    // The file position of the slot's data block; 0 = none (kind 5 slots have none).
    int32_t DataPosition() const;
};

// Converts a record read from the file (big-endian) to host order, field by field by the widths
// of its kind's layout.
void ConvertVL3SlotRecord(uint8_t* record);

class CSlotArray : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Reads `count` records from `position` of the stream and sums into `total` the data
    // lengths of the slots whose kinds `kindMask` selects and that have their own data block.
    // A count or position that is not above 0, or a table that runs past the file, throws the
    // unreadable-file status. A length field outside the file, or a length that runs past it,
    // counts nothing. The stream is left where it stood.
    CSlotArray(int32_t position, int32_t count, TStream* stream, uint16_t kindMask, int32_t* total);
    ~CSlotArray() override;
    CSlotArray(const CSlotArray&) = delete;

    // Record `index` (1 ... count); false (and a zero record) outside the table, which file data
    // naming a slot can ask for.
    bool RecordAt(int32_t index, TVL3SlotRecord* record);
};
