/*
 * Gives checked access to elements that pack a use count, a name index and a compiled picture into
 * one run of bytes. The readers and writers first ask EntryThere, then fetch the element's address
 * and step over the front parts, so what they return points into the list itself. Elements from a
 * stream pass StreamElementValid, and FlattenExtra then turns their multi-byte fields when the
 * stream's byte order differs.
 */
#include "calc/format/format_data_list.h"

#include "calc/format/complete_picture.h"
#include "core/kernel/class_list.h"
#include "core/lists/fixed_list.h"
#include "core/numeric/byte_order.h"
#include "core/persistence/cluster.h"

#include <cstring>

TClass CFormatDataList::sClass(kCFormatDataListClassTag, kCUseVarListClassTag, 0,
                               &CFormatDataList::RegisterClass);

namespace {

// Indexes start at 1. The range is tested before SlotFree, so an index outside the list is never
// passed on to it.
bool EntryThere(CFormatDataList* list, int32_t index) {
    return index >= 1 && index <= list->Count() && !list->SlotFree(index);
}

CObject* MakeFormatDataList(const RItem& item, TClassInstanceSize size) {
    return new CFormatDataList(item, size);
}

} // namespace

void CFormatDataList::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CFormatDataList), &MakeFormatDataList);
    gClassList->AddField(c, kFieldFormatDataListSpare, kTypeFormatDataListSpare, 0,
                         VL_FIELD_OFFSET(CFormatDataList, spare));
}

CFormatDataList::CFormatDataList(const CObject* owner) : CUseVarList(owner, 0, 0, 0, 0) {}

CFormatDataList::CFormatDataList(const RItem& item, TClassInstanceSize size)
    : CUseVarList(item, size) {}

// A size of 1 is refused, 0 and 2 pass. A picture of one section without codes, style indexes or
// condition takes 2 + 7 = 9 bytes, so its entry has 11.
bool CFormatDataList::EntryDataValid(const uint8_t* data, uint32_t size) {
    if (size == 0 || size == static_cast<uint32_t>(kFormatEntryNameBytes)) return true;
    if (size < static_cast<uint32_t>(kFormatEntryNameBytes) || size > 0x7FFFFFFF) return false;
    const auto pictureBytes = static_cast<int32_t>(size) - kFormatEntryNameBytes;
    return TCompletePicture::CheckedByteSize(data + kFormatEntryNameBytes, pictureBytes) ==
           pictureBytes;
}

bool CFormatDataList::StreamElementValid(const uint8_t* data, uint32_t size) {
    if (!CUseVarList::StreamElementValid(data, size)) return false;
    if (size == 0) return true;
    // The subtraction is unsigned: an element shorter than its use count would wrap to a huge
    // size, which EntryDataValid refuses.
    return EntryDataValid(data + kUseCountBytes, size - static_cast<uint32_t>(kUseCountBytes));
}

int16_t CFormatDataList::EntryNameIndex(int32_t index) {
    if (!EntryThere(this, index)) return 0;
    uint32_t size = 0;
    const uint8_t* p = RawAddress(index, &size, false);
    if (!p || size < static_cast<uint32_t>(kUseCountBytes + kFormatEntryNameBytes)) return 0;
    int16_t name;
    std::memcpy(&name, p + kUseCountBytes, sizeof name);
    return name;
}

uint8_t* CFormatDataList::EntryBytesForChange(int32_t index, uint32_t* size) {
    *size = 0;
    if (!EntryThere(this, index)) return nullptr;
    uint32_t bytes = 0;
    uint8_t* p = RawAddress(index, &bytes, true);
    // An element that holds just its use count gives a pointer with *size 0, so a caller must look
    // at the size before it touches the bytes.
    if (!p || bytes < static_cast<uint32_t>(kUseCountBytes)) return nullptr;
    *size = bytes - static_cast<uint32_t>(kUseCountBytes);
    return p + kUseCountBytes;
}

void CFormatDataList::SetEntryNameIndex(int32_t index, int16_t nameIndex) {
    if (!EntryThere(this, index)) return;
    uint32_t size = 0;
    uint8_t* p = RawAddress(index, &size, true);
    if (!p || size < static_cast<uint32_t>(kUseCountBytes + kFormatEntryNameBytes)) return;
    std::memcpy(p + kUseCountBytes, &nameIndex, sizeof nameIndex);
}

const TCompletePicture* CFormatDataList::EntryPicture(int32_t index, int32_t* size) {
    *size = 0;
    if (!EntryThere(this, index)) return nullptr;
    uint32_t bytes = 0;
    const uint8_t* p = RawAddress(index, &bytes, false);
    const auto front = static_cast<uint32_t>(kUseCountBytes + kFormatEntryNameBytes);
    // A bare name index ends here too, so null does not tell a missing entry from one without a
    // picture.
    if (!p || bytes <= front) return nullptr;
    *size = static_cast<int32_t>(bytes - front);
    return reinterpret_cast<const TCompletePicture*>(p + front);
}

void CFormatDataList::ConvertStoredEntries() {
    for (int32_t i = 1; i <= Count(); ++i) {
        uint32_t size = 0;
        // The use count in front is not turned here; the work starts at the name index.
        uint8_t* p = RawAddress(i, &size, true);
        const auto front = static_cast<uint32_t>(kUseCountBytes + kFormatEntryNameBytes);
        if (!p || size < front) continue;
        ChangeSex(p + kUseCountBytes, kFormatEntryNameBytes);
        if (size > front) TCompletePicture::EleConv(p + front, static_cast<int32_t>(size - front));
    }
}

void CFormatDataList::FlattenExtra(int16_t phase, void* parameterBlock) {
    CUseVarList::FlattenExtra(phase, parameterBlock);
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    // This must happen once for each read: a second pass would turn the fields back into the wrong
    // order.
    if (phase == kFlattenReadExtra && pb && pb->ReversesValues()) {
        ConvertStoredEntries();
        pb->rewrite = true;
    }
}
