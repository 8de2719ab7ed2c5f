#include "extensions/legacyio/vl3_managers.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "extensions/legacyio/vl3_file_header.h"
#include "extensions/legacyio/vl3_list_item_handler.h"
#include "extensions/legacyio/vl3_slot_array.h"

TClass CVL3Managers::sClass(kCVL3ManagersClassTag, kCObjectClassTag, 0,
                            &CVL3Managers::RegisterClass);

CVL3Managers::CVL3Managers(TStream* s, bool named) : stream(s), createNamedStyles(named) {
    stream->AddRef();
}

CVL3Managers::~CVL3Managers() {
    if (itemHandler) itemHandler->Release();
    if (slots) slots->Release();
    stream->Release();
}

CSlotArray* CVL3Managers::ReadSlotTable(int32_t position, int32_t count, uint16_t kindMask,
                                        int32_t* total) {
    auto* table = new CSlotArray(position, count, stream, kindMask, total);
    if (slots) slots->Release();
    slots = table;
    slotTablePosition = position;
    return slots;
}

void CVL3Managers::Init() {
    if (!slots) ThrowError(kStatusVL3Unreadable);
    if (itemHandler) return;
    stream->SetPos(slotTablePosition + slots->Count() * kVL3SlotRecordBytes);
    itemHandler = new CVL3ListItemHandler(stream);
}

int32_t CVL3Managers::SlotDataLength(const TVL3SlotRecord& slot, int16_t* lengthWidth) {
    *lengthWidth = 0;
    const int64_t at = slot.DataPosition();
    if (at == 0) return 0;
    const bool wide = (slot.Flags() & kVL3SlotLongLength) != 0;
    const int16_t width = wide ? 4 : 2;
    const int64_t fileLength = stream->EoF();
    if (at < 0 || at + width > fileLength) ThrowError(kStatusVL3Unreadable);
    stream->SetPos(static_cast<int32_t>(at));
    int32_t length;
    if (wide) {
        *stream >> length;
    } else {
        int16_t shortLength;
        *stream >> shortLength;
        length = shortLength;
    }
    // The data block lies inside the file, so no reader of it passes the file's end.
    if (length < 0 || length > fileLength - at - width) ThrowError(kStatusVL3Unreadable);
    *lengthWidth = width;
    return length;
}

int32_t CVL3Managers::FileLink(int16_t, uint32_t, uint16_t) {
    return 0;
}
