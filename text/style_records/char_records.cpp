/*
 * Registers two small character records, tracking and hyphenation, with the class list and the
 * type registry, and supplies their type managers. The static objects hand over the registration
 * functions and managers during start-up. Each manager handles only the byte swap of one record
 * itself and passes other operations to the default manager for large types.
 */
#include "text/style_records/char_records.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/numeric/byte_order.h"

#include <cstddef>

namespace {

// Declared ahead because each descriptor needs its function's address while the function names the
// descriptor.
void RegisterTrackInfo();
void RegisterHyphenation();
TStruct sTrackInfoStruct(kTypeTrackInfo, 0, 0, &RegisterTrackInfo);
TStruct sHyphenationStruct(kTypeHyphenation, 0, 0, &RegisterHyphenation);

void RegisterTrackInfo() {
    const int32_t c = gClassList->RegisterClass(&sTrackInfoStruct, 1, sizeof(TTrackInfo), nullptr);
    // Offsets come from the struct, so reordering its members needs no edit here, but a new member
    // needs its own AddField.
    gClassList->AddField(c, kFieldTrackAmount, kTypeInt32, 0, offsetof(TTrackInfo, amount));
    gClassList->AddField(c, kFieldTrackRelative, kTypeBoolean, 0, offsetof(TTrackInfo, relative));
    gClassList->AddField(c, kFieldTrackSpare, kTypeUInt8, 0, offsetof(TTrackInfo, spare));
}

void RegisterHyphenation() {
    const int32_t c =
        gClassList->RegisterClass(&sHyphenationStruct, 1, sizeof(THyphenationInfo), nullptr);
    gClassList->AddField(c, kFieldHyphenate, kTypeBoolean, 0,
                         offsetof(THyphenationInfo, hyphenate));
    gClassList->AddField(c, kFieldHyphenCount, kTypeUInt8, 0, offsetof(THyphenationInfo, count));
    gClassList->AddField(c, kFieldHyphenFewest, kTypeInt16, 0, offsetof(THyphenationInfo, fewest));
    gClassList->AddField(c, kFieldHyphenMinWord, kTypeInt16, 0,
                         offsetof(THyphenationInfo, minWord));
}

TTypeRegistrator sTrackInfoType(kTypeTrackInfo, &TrackInfoTypeManager);
TTypeRegistrator sHyphenationType(kTypeHyphenation, &HyphenationTypeManager);

} // namespace

uint32_t TrackInfoTypeManager(int32_t operation, void* parameters) {
    if (operation != kOpSwapOne) return DefaultLargeTypeManager(operation, parameters);
    auto* b = static_cast<TSwapBlock*>(parameters);
    // A block too short for the whole record is refused before a byte is changed.
    if (b->length < static_cast<int32_t>(sizeof(TTrackInfo))) return kManagerNotHandled;
    // Only the four-byte amount is reversed, so 00 00 00 0C becomes 0C 00 00 00; the other fields
    // stay as they are.
    ChangeSex(b->data + b->offset + offsetof(TTrackInfo, amount), 4);
    return kManagerHandled;
}

uint32_t HyphenationTypeManager(int32_t operation, void* parameters) {
    if (operation != kOpSwapOne) return DefaultLargeTypeManager(operation, parameters);
    auto* b = static_cast<TSwapBlock*>(parameters);
    if (b->length < static_cast<int32_t>(sizeof(THyphenationInfo))) return kManagerNotHandled;
    // The two 16-bit fields are swapped separately, since one four-byte swap would also exchange
    // their places.
    ChangeSex(b->data + b->offset + offsetof(THyphenationInfo, fewest), 2);
    ChangeSex(b->data + b->offset + offsetof(THyphenationInfo, minWord), 2);
    return kManagerHandled;
}
