// CVL3Managers: what the texts, drawings, pictures and sheets of a version-3 document share,
// made once per import before any unit reader. This form holds the file's stream, the slot
// table, the item directory and the two measurement units; the document-wide tables (colours,
// fonts, formats, file links, preferences) are not loaded here.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>

class TStream;
class CSlotArray;
class CVL3ListItemHandler;
struct TVL3SlotRecord;

constexpr uint32_t kCVL3ManagersClassTag = 0x1A45842;

class CVL3Managers : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Holds a reference to the stream of the file being read.
    CVL3Managers(TStream* stream, bool createNamedStyles);
    ~CVL3Managers() override;
    CVL3Managers(const CVL3Managers&) = delete;

    // Reads and keeps the slot table (see CSlotArray) and remembers its position.
    CSlotArray* ReadSlotTable(int32_t position, int32_t count, uint16_t kindMask, int32_t* total);
    // Reads the item directory behind the slot table; the slot table is read first.
    void Init();
    // The length of a slot's data block (0 with width 0 when it has none), the stream left at
    // the start of the data. A length field, or data, outside the file throws the
    // unreadable-file status.
    int32_t SlotDataLength(const TVL3SlotRecord& slot, int16_t* lengthWidth);

    // The file index of the document's file link `link` (0 = none). The file link list is not
    // read yet, so no link resolves: every number answers 0.
    int32_t FileLink(int16_t link, uint32_t kind, uint16_t flag);

    // The measurement units of the document's rulers and lengths, indices into the document's
    // unit list; both stay 1 (the list's first unit) until the document preferences set them.
    int16_t HorizontalUnit() const { return horizontalUnit; }
    int16_t VerticalUnit() const { return verticalUnit; }

    TStream* Stream() const { return stream; }
    CSlotArray* Slots() const { return slots; }
    int32_t SlotTablePosition() const { return slotTablePosition; }
    CVL3ListItemHandler* ItemHandler() const { return itemHandler; }
    bool CreateNamedStyles() const { return createNamedStyles; }

private:
    TStream* stream;
    CVL3ListItemHandler* itemHandler = nullptr;
    CSlotArray* slots = nullptr;
    int32_t slotTablePosition = 0;
    bool createNamedStyles;
    int16_t horizontalUnit = 1;
    int16_t verticalUnit = 1;
};
