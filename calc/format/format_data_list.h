// CFormatDataList: the entries of a document's value format list. Each element is a use count
// (kept by the base list), then the entry's name index (int16, 0 = unnamed) and its compiled
// picture. Stored lists read in the other byte order are converted once after reading, and
// every stored element is checked to hold exactly one whole picture.
#pragma once

#include "core/kernel/value.h"
#include "core/lists/use_var_list.h"

#include <cstdint>

class CFormatList;
struct TCompletePicture;

constexpr uint32_t kCFormatDataListClassTag = 0x1472842;
// Bytes of an entry in front of its picture: the name index.
constexpr int32_t kFormatEntryNameBytes = 2;
// A stored 16-bit field that nothing reads.
constexpr uint32_t kFieldFormatDataListSpare = 0x1472815;
constexpr uint32_t kTypeFormatDataListSpare = kTypeIndex16;

class CFormatDataList : public CUseVarList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CFormatDataList(const CObject* owner);
    CFormatDataList(const RItem& item, TClassInstanceSize size);
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // The entry's name index; 0 for an unnamed or missing entry.
    int16_t EntryNameIndex(int32_t index);
    // The entry's picture inside the list (valid until the list changes), or null when the
    // entry is missing or holds no picture bytes; *size receives its size.
    const TCompletePicture* EntryPicture(int32_t index, int32_t* size);
    // Whether the data of an entry (name index and picture, without the use count) are whole:
    // empty, a bare name index, or a name index and exactly one picture.
    static bool EntryDataValid(const uint8_t* data, uint32_t size);
    // The bytes of a present entry (name index and picture) for changing them in place, or null;
    // *size receives their count.
    uint8_t* EntryBytesForChange(int32_t index, uint32_t* size);
    // Writes the name index of a present entry.
    void SetEntryNameIndex(int32_t index, int16_t nameIndex);

    // The format list whose entries these are (set by the list; not stored).
    CFormatList* FormatList() const { return formatList; }
    void SetFormatList(CFormatList* list) { formatList = list; }

protected:
    bool StreamElementValid(const uint8_t* data, uint32_t size) override;
    // Puts the name indexes and pictures of elements read high byte first into the machine's
    // byte order.
    void ConvertStoredEntries();

private:
    [[maybe_unused]] int16_t spare = 0; // stored, read by nothing
    CFormatList* formatList = nullptr;
};
