/*
 * Describes the three paragraph records to the class list and the type registry, and turns their
 * bytes round when a document of the other byte order is read. Each static TStruct carries the
 * function that registers its fields, and each static registrator ties a type code to its manager.
 * The managers take only swaps themselves and hand other operations to DefaultLargeTypeManager. A
 * swap runs through SwapRecords with a list of member widths, which must follow the packed layout
 * of the struct.
 */
#include "text/style_records/para_records.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/numeric/byte_order.h"

#include <cstddef>

namespace {

void RegisterLineInfo();
void RegisterTabInfo();
void RegisterDropCaps();
TStruct sLineInfoStruct(kTypeLineInfo, 0, 0, &RegisterLineInfo);
TStruct sTabInfoStruct(kTypeTabInfo, 0, 0, &RegisterTabInfo);
TStruct sDropCapsStruct(kTypeDropCaps, 0, 0, &RegisterDropCaps);

void RegisterLineInfo() {
    // Packed as stored: the value lies at 2, straight after the kind.
    const int32_t c = gClassList->RegisterClass(&sLineInfoStruct, 1 | kClassPackedFields,
                                                sizeof(TRLineInfo), nullptr);
    gClassList->AddField(c, kFieldLineKind, kTypeInt16, 0, offsetof(TRLineInfo, kind));
    gClassList->AddField(c, kFieldLineValue, kTypeInt32, 0, offsetof(TRLineInfo, value));
}

void RegisterTabInfo() {
    // No packed flag is needed here: position, kind and character lie at 0, 4 and 6, where their
    // widths would place them anyway.
    const int32_t c = gClassList->RegisterClass(&sTabInfoStruct, 1, sizeof(TRTabInfo), nullptr);
    gClassList->AddField(c, kFieldTabPosition, kTypeInt32, 0, offsetof(TRTabInfo, position));
    gClassList->AddField(c, kFieldTabKind, kTypeInt16, 0, offsetof(TRTabInfo, kind));
    gClassList->AddField(c, kFieldTabCharacter, kTypeInt16, 0, offsetof(TRTabInfo, character));
}

void RegisterDropCaps() {
    // Packed as stored: the scale lies at 6, straight after the depth.
    const int32_t c = gClassList->RegisterClass(&sDropCapsStruct, 1 | kClassPackedFields,
                                                sizeof(TDropCaps), nullptr);
    gClassList->AddField(c, kFieldDropHeight, kTypeInt16, 0, offsetof(TDropCaps, height));
    gClassList->AddField(c, kFieldDropCount, kTypeInt16, 0, offsetof(TDropCaps, count));
    gClassList->AddField(c, kFieldDropDepth, kTypeInt16, 0, offsetof(TDropCaps, depth));
    gClassList->AddField(c, kFieldDropScale, kTypeInt32, 0, offsetof(TDropCaps, scale));
}

TTypeRegistrator sLineInfoType(kTypeLineInfo, &LineInfoTypeManager);
TTypeRegistrator sTabInfoType(kTypeTabInfo, &TabInfoTypeManager);
TTypeRegistrator sDropCapsType(kTypeDropCaps, &DropCapsTypeManager);

// Swaps the numbers of every whole record in the block: the widths of its members in order.
uint32_t SwapRecords(int32_t operation, void* parameters, int32_t size,
                     std::initializer_list<int32_t> widths) {
    auto* b = static_cast<TSwapBlock*>(parameters);
    // An array may end in a partial record, which is left alone: 20 bytes of 8-byte tabs give 20 /
    // 8 = 2 records, and the last 4 bytes stay as they are.
    const int32_t count = operation == kOpSwapArray ? b->length / size : 1;
    if (b->length < size || count <= 0) return kManagerNotHandled;
    for (int32_t n = 0; n < count; ++n) {
        // Each record starts from its own multiple of the size, so the widths must add up to that
        // size; a shorter sum would leave bytes unswapped, a longer one would reach into the next
        // record.
        uint8_t* p = b->data + b->offset + static_cast<ptrdiff_t>(n) * size;
        for (int32_t width : widths) {
            ChangeSex(p, width);
            p += width;
        }
    }
    return kManagerHandled;
}

} // namespace

uint32_t LineInfoTypeManager(int32_t operation, void* parameters) {
    if (operation != kOpSwapOne) return DefaultLargeTypeManager(operation, parameters);
    return SwapRecords(operation, parameters, sizeof(TRLineInfo), {2, 4});
}

uint32_t TabInfoTypeManager(int32_t operation, void* parameters) {
    // Tabs also take the array swap, because a tab list is stored as one block of consecutive
    // TRTabInfo records.
    if (operation != kOpSwapOne && operation != kOpSwapArray)
        return DefaultLargeTypeManager(operation, parameters);
    return SwapRecords(operation, parameters, sizeof(TRTabInfo), {4, 2, 2});
}

uint32_t DropCapsTypeManager(int32_t operation, void* parameters) {
    if (operation != kOpSwapOne) return DefaultLargeTypeManager(operation, parameters);
    return SwapRecords(operation, parameters, sizeof(TDropCaps), {2, 2, 2, 4});
}
