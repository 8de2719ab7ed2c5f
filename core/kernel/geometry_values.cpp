// The geometry types as typed values: their structure records, type managers and converters,
// and the rectangle's polygon block from the program's heap.
#include <cstddef>
#include <cstring>

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/stream.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/numeric/byte_order.h"
#include "core/numeric/fixed_geometry.h"

namespace {

// As the program's registration table lists them.
constexpr int16_t kStructVersion = 0;

constexpr uint32_t kFieldPointX = 0x74015;
constexpr uint32_t kFieldPointY = 0x74025;
constexpr uint32_t kFieldRectLeft = 0x74815;
constexpr uint32_t kFieldRectTop = 0x74825;
constexpr uint32_t kFieldRectRight = 0x74835;
constexpr uint32_t kFieldRectBottom = 0x74845;
constexpr uint32_t kFieldIntRectLeft = 0x8C815;
constexpr uint32_t kFieldIntRectTop = 0x8C825;
constexpr uint32_t kFieldIntRectRight = 0x8C835;
constexpr uint32_t kFieldIntRectBottom = 0x8C845;

// The held block of a point or rectangle value, when it is as large as the type.
template <class T>
const T* Held(const TSimpleValue* v) {
    // A larger block passes too, and only its first sizeof(T) bytes are then read. The pointer is
    // borrowed from the value and is good only while the value keeps its block.
    if (!v->payload || v->size < static_cast<int16_t>(sizeof(T))) return nullptr;
    return reinterpret_cast<const T*>(v->payload);
}

// Hands a new copy of the block to the value, which owns it from then on.
template <class T>
void Give(TValue* destination, uint32_t type, const T& data) {
    void* block = SiMalloc(sizeof(T));
    std::memcpy(block, &data, sizeof(T));
    destination->Set(type, block, static_cast<int16_t>(sizeof(T)), true);
}

// A whole-unit point inline in a value: x in the low (first) half of the word, y in the high.
uint32_t IntPointPayload(const TIntPoint& p) {
    // Going through uint16_t stops the sign of a negative x from spilling into the half that holds
    // y. For example, x = -1 and y = 2 give 0xFFFF | 0x20000 = 0x2FFFF.
    return static_cast<uint16_t>(p.x) | static_cast<uint32_t>(static_cast<uint16_t>(p.y)) << 16;
}

// The inverse of IntPointPayload: 0x2FFFF gives x = -1 from the low half and y = 2 from the high
// half. Bits of the payload above the 32nd are dropped.
TIntPoint IntPointOf(uintptr_t payload) {
    const auto word = static_cast<uint32_t>(payload);
    return {static_cast<int16_t>(word & 0xFFFF), static_cast<int16_t>(word >> 16)};
}

void SwapWords(const TSwapBlock* b, int32_t bytes) {
    // A run too short for the whole structure is left as it is, so its coordinates are never
    // swapped in part. Otherwise each 4-byte coordinate is swapped by itself, which keeps their
    // order.
    if (b->length < bytes) return;
    for (int32_t at = 0; at < bytes; at += 4)
        ChangeSex(b->data + b->offset + at, 4);
}

// Points and rectangles are written as their 32-bit coordinates in the stream's byte order, as
// the other numbers are, so that a reader of the other order swaps them back.
uint32_t FlattenWords(int32_t operation, void* block, int32_t bytes) {
    auto* b = static_cast<TFlattenBlock*>(block);
    if (operation == kOpFlattenToStream) {
        // The size must match exactly here, whereas Held also takes larger blocks. A value of
        // another size, or without a block, goes to the default manager.
        if (b->value->size != bytes || !b->value->payload)
            return DefaultLargeTypeManager(operation, block);
        // Sized for the rectangle, the larger of the two types that come here; a larger type would
        // need a larger buffer. Swapping is done in this copy, so the value itself keeps its
        // native byte order.
        uint8_t data[sizeof(TRect)];
        std::memcpy(data, reinterpret_cast<const void*>(b->value->payload), bytes);
        if (b->stream->ReversesValues())
            for (int32_t at = 0; at < bytes; at += 4)
                ChangeSex(data + at, 4);
        int32_t written = 0;
        // The length prefix is optional, but the result counts it when it is written: a result of
        // `bytes` alone means that there was no prefix.
        if (!(b->flags & kFlattenNoLength)) written = b->stream->WritePackedUInt32(bytes);
        b->stream->Write(bytes, data);
        b->result = written + bytes;
        return kManagerHandled;
    }
    // The reading half. A stored length other than the type's own is left to the default manager
    // before anything is allocated.
    if (b->length != bytes) return DefaultLargeTypeManager(operation, block);
    auto* data = static_cast<uint8_t*>(SiMalloc(bytes));
    // Until the value takes the block, nobody else would free it, so a failing read frees it here
    // and passes the exception on.
    try {
        b->stream->ReadSexed(bytes / 4, 4, data);
    } catch (...) {
        Free(data);
        throw;
    }
    // The payload is overwritten without releasing an earlier one, so the value must arrive
    // without a block of its own. From here on the block belongs to the value.
    b->value->payload = reinterpret_cast<uintptr_t>(data);
    b->value->size = static_cast<int16_t>(bytes);
    return kManagerHandled;
}

uint32_t PointTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpConvertTo: {
        auto* b = static_cast<TConvertBlock*>(block);
        const TPoint* p = Held<TPoint>(b->source);
        if (b->target != kTypeIntPoint || !p) return kManagerNotHandled;
        // The whole-unit point fits into the payload word, so the destination gets no block.
        b->destination->Set(kTypeIntPoint, IntPointPayload(static_cast<TIntPoint>(*p)));
        return kManagerHandled;
    }
    case kOpConvertFrom: {
        // Only from the whole-unit point: the undocumented source 0x37800 is declined.
        auto* b = static_cast<TConvertBlock*>(block);
        if (b->source->typeId != kTypeIntPoint) return kManagerNotHandled;
        // The source's payload is the packed point itself and not a pointer, so it is unpacked
        // rather than read through Held. The result gets a block of its own.
        Give(b->destination, kTypePoint, TPoint(IntPointOf(b->source->payload)));
        return kManagerHandled;
    }
    case kOpChangeBy: {
        auto* b = static_cast<TChangeBlock*>(block);
        // The sum is written into the value's own block, so the value must already hold a whole
        // point.
        auto* target = reinterpret_cast<TPoint*>(b->value->payload);
        if (!target || b->value->size < static_cast<int16_t>(sizeof(TPoint)))
            return kManagerNotHandled;
        const TValue* amount = b->amount;
        TValue* converted = nullptr;
        if (amount->typeId != kTypePoint) amount = converted = amount->Convert(kTypePoint);
        const TPoint* d = Held<TPoint>(amount);
        // Copied before the release below, because d may point into the converted value's block.
        // After that, d is only compared with null and no longer read through.
        const TPoint by = d ? *d : TPoint{};
        if (converted) converted->Release();
        if (!d) return kManagerNotHandled;
        // Adding as unsigned makes an overflow wrap round, where signed addition would be
        // undefined: 0x7FFFFFFF + 1 becomes 0x80000000, the most negative coordinate.
        target->x =
            static_cast<Fixed>(static_cast<uint32_t>(target->x) + static_cast<uint32_t>(by.x));
        target->y =
            static_cast<Fixed>(static_cast<uint32_t>(target->y) + static_cast<uint32_t>(by.y));
        return kManagerHandled;
    }
    case kOpSwapOne:
        SwapWords(static_cast<TSwapBlock*>(block), sizeof(TPoint));
        return kManagerHandled;
    case kOpFlattenToStream:
    case kOpUnflattenFromStream:
        return FlattenWords(operation, block, sizeof(TPoint));
    default:
        return DefaultLargeTypeManager(operation, block);
    }
}

// Rectangles get only byte order and streaming here. Their conversions are separate functions in
// the converter table below, and other operations fall to the default manager.
uint32_t RectTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpSwapOne:
        SwapWords(static_cast<TSwapBlock*>(block), sizeof(TRect));
        return kManagerHandled;
    case kOpFlattenToStream:
    case kOpUnflattenFromStream:
        return FlattenWords(operation, block, sizeof(TRect));
    default:
        return DefaultLargeTypeManager(operation, block);
    }
}

void WinRectToRect(const TValue* source, TValue* destination, uint32_t target) {
    const tagRECT* r = Held<tagRECT>(source);
    // A converter has no result to decline with, unlike a type manager, so a source without a
    // large enough block is reported by throwing.
    if (!r) ThrowConversionException(source->typeId, target);
    // Naming TRect explicitly makes the stored block a TRect in type and size; deduction would
    // take the TCRect built here instead.
    Give<TRect>(destination, kTypeRect, TCRect(*r));
}

void RectToIntRect(const TValue* source, TValue* destination, uint32_t target) {
    const TRect* r = Held<TRect>(source);
    if (!r) ThrowConversionException(source->typeId, target);
    Give(destination, kTypeIntRect, TIntRect(*r));
}

void IntRectToRect(const TValue* source, TValue* destination, uint32_t target) {
    const TIntRect* r = Held<TIntRect>(source);
    if (!r) ThrowConversionException(source->typeId, target);
    Give<TRect>(destination, kTypeRect, TCRect(*r));
}

TTypeRegistrator sGeometryTypes[] = {
    {kTypePoint, &PointTypeManager},
    {kTypeRect, &RectTypeManager},
};

// Each row gives source type, target type and function. Whole-unit rectangles convert both ways,
// the platform's rectangle only into a TRect.
TConverterRegistrator sGeometryConverters[] = {
    {kTypeWinRect, kTypeRect, &WinRectToRect},
    {kTypeRect, kTypeIntRect, &RectToIntRect},
    {kTypeIntRect, kTypeRect, &IntRectToRect},
};

} // namespace

// Each descriptor is given its structure's RegisterClass, which hands the same descriptor on to
// the class list together with the fields.
TStruct TPoint::sStruct(kTypePoint, 0, kStructVersion, &TPoint::RegisterClass);
TStruct TRect::sStruct(kTypeRect, 0, kStructVersion, &TRect::RegisterClass);
TStruct TIntRect::sStruct(kTypeIntRect, 0, kStructVersion, &TIntRect::RegisterClass);

namespace {

// One row of a structure's field table; the offset is in bytes from the start of the structure.
struct TFieldSpec {
    uint32_t tag;
    uint32_t typeId;
    size_t offset;
};

// Registers a structure with no creation function and adds its fields in the order given.
template <size_t N>
void RegisterStruct(TStruct* descriptor, size_t size, const TFieldSpec (&fields)[N]) {
    // The structure must be registered first, as the answer identifies it to AddField. Size and
    // offsets are narrowed to 16 bits, so a structure described here must stay below 32768 bytes.
    const int32_t c = gClassList->RegisterClass(descriptor, 0, static_cast<int16_t>(size), nullptr);
    for (const auto& f : fields)
        gClassList->AddField(c, f.tag, f.typeId, 0, static_cast<int16_t>(f.offset));
}

} // namespace

void TPoint::RegisterClass() {
    const TFieldSpec fields[] = {{kFieldPointX, kTypeFixed, offsetof(TPoint, x)},
                                 {kFieldPointY, kTypeFixed, offsetof(TPoint, y)}};
    RegisterStruct(&sStruct, sizeof(TPoint), fields);
}

void TRect::RegisterClass() {
    const TFieldSpec fields[] = {{kFieldRectLeft, kTypeFixed, offsetof(TRect, left)},
                                 {kFieldRectTop, kTypeFixed, offsetof(TRect, top)},
                                 {kFieldRectRight, kTypeFixed, offsetof(TRect, right)},
                                 {kFieldRectBottom, kTypeFixed, offsetof(TRect, bottom)}};
    RegisterStruct(&sStruct, sizeof(TRect), fields);
}

void TIntRect::RegisterClass() {
    // These coordinates are whole 16-bit numbers, so their type differs from the kTypeFixed of the
    // other two structures.
    const TFieldSpec fields[] = {{kFieldIntRectLeft, kTypeInt16, offsetof(TIntRect, left)},
                                 {kFieldIntRectTop, kTypeInt16, offsetof(TIntRect, top)},
                                 {kFieldIntRectRight, kTypeInt16, offsetof(TIntRect, right)},
                                 {kFieldIntRectBottom, kTypeInt16, offsetof(TIntRect, bottom)}};
    RegisterStruct(&sStruct, sizeof(TIntRect), fields);
}

TPolygon* TRect::Polygon() const {
    constexpr int32_t kCorners = 4;
    auto* p = static_cast<TPolygon*>(Malloc(TPolygon::ByteSizeOf(kCorners), kAllocThrow));
    p->count = kCorners;
    TPoint* at = p->points;
    // The corners follow the outline, so neighbours share one coordinate and the last lines up
    // with the first. Left 0, top 0, right 2 and bottom 1 give (0,0), (2,0), (2,1), (0,1).
    at[0] = {left, top};
    at[1] = {right, top};
    at[2] = {right, bottom};
    at[3] = {left, bottom};
    // The block came from Malloc and nothing here keeps it, so it is the caller's to free.
    return p;
}
