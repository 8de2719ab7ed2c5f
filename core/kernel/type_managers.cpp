// The type managers and converters that come with the value system, and their registrations.
#include "core/numeric/byte_order.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/numeric/fixed_point.h"
#include "core/numeric/float_helpers.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/memory.h"
#include "core/kernel/value_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The whole numbers that a 16.16 fixed value can hold: 32767 * 65536 still fits 32 signed bits,
// 32768 * 65536 does not.
constexpr int32_t kFixedIntMin = -0x8000;
constexpr int32_t kFixedIntMax = 0x7FFF;
constexpr int32_t kMaxBlockBytes = 0x7FFF; // a value's size field is 16 bits

// The operation blocks carry TSimpleValue pointers, while Convert, GetFixed and GetDouble are
// called on TValue. The downcast holds only when the operand really is a TValue.
const TValue* AsValue(const TSimpleValue* v) {
    return static_cast<const TValue*>(v);
}

uint32_t Order(int64_t a, int64_t b) {
    return a == b ? kCompareEqual : (a < b ? kCompareLess : kCompareGreater);
}

uint32_t OrderUnsigned(uint64_t a, uint64_t b) {
    return a == b ? kCompareEqual : (a < b ? kCompareLess : kCompareGreater);
}

uint32_t TypeOfKindBlock(void* block) {
    // The block of kOpKind begins with the type id, so a manager that answers with this says that
    // the type is its own kind.
    return *static_cast<uint32_t*>(block);
}

// ---- inline data ----

int32_t StoredWidth(uint32_t type) {
    // An array type has the width of its elements, hence the array bit is taken off first.
    return InlineWidth(type & ~kTypeArrayBit);
}

// Bytes a stored inline value may have: at most its width (words of an indirection level, the
// only pointer-wide ones, are never read from stored bytes).
bool AcceptableInlineLength(uint32_t type, int32_t length) {
    return length >= 0 && length <= StoredWidth(type);
}

// Writes the low bytes of the payload, after a length prefix unless the flags forbid it. The
// result counts the prefix as one byte, as kOpFlattenSize of DefaultSmallTypeManager does; the two
// must agree.
uint32_t FlattenInline(TFlattenBlock* b) {
    const int32_t width = StoredWidth(b->value->typeId);
    if (!(b->flags & kFlattenNoLength)) b->stream->WritePackedUInt32(static_cast<uint32_t>(width));
    uint8_t bytes[4];
    const uint32_t low = static_cast<uint32_t>(b->value->payload);
    // In the stream's byte order, as every typed item is, so that either order reads back.
    for (int32_t i = 0; i < width; ++i) {
        // Picks the byte of the payload that goes to place i. For 0x1234 of width 2, an unswapped
        // stream gets 34 12 and a swapped one 12 34.
        const int32_t shift = 8 * (b->stream->Swapped() ? width - 1 - i : i);
        bytes[i] = static_cast<uint8_t>(low >> shift);
    }
    b->stream->Write(width, bytes);
    b->result = width + ((b->flags & kFlattenNoLength) ? 0 : 1);
    return kManagerHandled;
}

uint32_t UnflattenInline(TFlattenBlock* b) {
    TSimpleValue* v = b->value;
    // The check must precede the read: the length comes with the block, and the local buffer has
    // room for just one machine word.
    if (!AcceptableInlineLength(v->typeId, b->length)) ThrowError(kStatusStreamPastEnd);
    uint8_t bytes[sizeof(uintptr_t)] = {};
    if (b->length > 0) b->stream->Read(b->length, bytes);
    // In the stream's byte order, as written: the value is the same on any host.
    uintptr_t payload = 0;
    for (int32_t i = 0; i < b->length; ++i) {
        // The inverse of the shift in FlattenInline: 12 34 from a swapped stream gives 0x12 << 8 |
        // 0x34 = 0x1234. Fewer bytes than the width are accepted and leave the upper bits zero,
        // without extending a sign.
        const int32_t shift = 8 * (b->stream->Swapped() ? b->length - 1 - i : i);
        payload |= uintptr_t(bytes[i]) << shift;
    }
    v->payload = payload;
    // The size is 4 for every inline value read, whatever the width of its type or the number of
    // bytes stored.
    v->size = 4;
    return kManagerHandled;
}

uint32_t SwapInline(TSwapBlock* b) {
    const int32_t width = StoredWidth(b->typeId);
    // Reverses one item in place. Single bytes have no order, and an item cut short by the block's
    // length is left as it is.
    if (width > 1 && b->length >= width)
        std::reverse(b->data + b->offset, b->data + b->offset + width);
    return kManagerHandled;
}

uint32_t SwapInlineArray(TSwapBlock* b) {
    const int32_t width = StoredWidth(b->typeId & ~kTypeArrayBit);
    // Reverses each element by itself. A tail shorter than an element stays untouched: 7 bytes of
    // width 2 are three swapped pairs and one byte left over.
    if (width > 1)
        for (int32_t at = 0; at + width <= b->length; at += width)
            std::reverse(b->data + b->offset + at, b->data + b->offset + at + width);
    return kManagerHandled;
}

// ---- numbers ----

// The payload reduced to the type's width and signedness.
int64_t IntegerOf(uint32_t type, uintptr_t payload) {
    // Bits above the type's width are ignored, so they may hold anything. A payload of 0xFFFF is
    // -1 as kTypeInt16 but 65535 as kTypeUInt16 and as kTypeInt32. The 64-bit result holds the
    // signed and the unsigned 32-bit range alike.
    switch (type) {
    case kTypeInt8:
        return static_cast<int8_t>(payload & 0xFF);
    case kTypeUInt8:
        return static_cast<uint8_t>(payload & 0xFF);
    case kTypeUInt16:
        return static_cast<uint16_t>(payload & 0xFFFF);
    case kTypeInt16:
        return static_cast<int16_t>(payload & 0xFFFF);
    case kTypeUInt32:
        return static_cast<uint32_t>(payload);
    default:
        return static_cast<int32_t>(static_cast<uint32_t>(payload));
    }
}

bool IsNumeric(const TSimpleValue* v) {
    return v->Kind() == kKindNumeric;
}

// The other operand's payload as this type: directly, or converted when it is a number.
bool OtherPayloadAs(const TSimpleValue* other, uint32_t type, uintptr_t* out) {
    if (other->typeId == type) {
        *out = other->payload;
        return true;
    }
    if (!IsNumeric(other)) return false;
    // The payload is taken before the converted value is released, so the type asked for must keep
    // its data inline. With a type such as kTypeDouble the payload would be the address of a block
    // that may be gone.
    TValue* converted = AsValue(other)->Convert(type);
    *out = converted->payload;
    converted->Release();
    return true;
}

// A double does not live in the payload itself: the payload is the address of its 8 bytes. A null
// address or a size below 8 reads as 0.0.
double DoubleOf(const TSimpleValue* v) {
    double d = 0;
    if (v->payload && v->size >= static_cast<int16_t>(sizeof d))
        std::memcpy(&d, reinterpret_cast<const void*>(v->payload), sizeof d);
    return d;
}

void SetDouble(TValue* destination, double d) {
    destination->Set(kTypeDouble, &d, sizeof d, false);
}

// The payload holds the float's bit pattern, 0x3F800000 for 1.0. Copying the bytes keeps it; a
// numeric cast would read it as the integer 1065353216.
float FloatOf(const TSimpleValue* v) {
    const uint32_t bits = static_cast<uint32_t>(v->payload);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uintptr_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

int32_t RoundedFixed(int32_t fixed) {
    // Adds one half and shifts, which rounds halves upward: 2.5 (0x28000) becomes 0x30000 >> 16 =
    // 3, and -2.5 becomes -2. The sum is made in 64 bits because a fixed value near the maximum
    // would overflow 32.
    return static_cast<int32_t>((int64_t(fixed) + 0x8000) >> 16);
}

} // namespace

uint32_t CompareAnswer(int32_t operation, TCompareBlock* b, uint32_t order) {
    // An ordering question gets the whole order code. An equality question gets 1 or 0, so less
    // and greater both come out as 0.
    if (operation == kOpCompare)
        b->result = static_cast<uint16_t>(order);
    else
        b->result = (order & kCompareEqual) ? 1 : 0;
    return kManagerHandled;
}

namespace {

// ---- converters ----

void EmptyToZero(const TValue*, TValue* destination, uint32_t target) {
    // The target comes with the call, so one function serves several inline types. kTypeDouble
    // needs EmptyToDouble because its zero is a block of 8 bytes, not a zero payload.
    destination->Set(target, 0);
}

void EmptyToDouble(const TValue*, TValue* destination, uint32_t) {
    SetDouble(destination, 0.0);
}

void FixedToInteger(const TValue* source, TValue* destination, uint32_t target) {
    const int32_t rounded = RoundedFixed(static_cast<int32_t>(source->payload));
    destination->Set(target,
                     static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(rounded))));
}

// A real as 16.16, rounded half up on both sides of zero (truncating the half-added value
// would make -3.0 the fixed value -2.99998); beyond the range only the low 32 bits remain.
Fixed RealToFixed(double x) {
    // Floor does the rounding, so the last step only narrows a whole number: 1.00001 * 65536 + 0.5
    // is about 65537.16, which gives 65537.
    return TruncToInt32(std::floor(x * 65536 + 0.5));
}

void DoubleToFixed(const TValue* source, TValue* destination, uint32_t) {
    destination->Set(kTypeFixed, static_cast<uint32_t>(RealToFixed(DoubleOf(source))));
}

void SingleToFixed(const TValue* source, TValue* destination, uint32_t) {
    destination->Set(kTypeFixed, static_cast<uint32_t>(RealToFixed(double(FloatOf(source)))));
}

void Int32ToDouble(const TValue* source, TValue* destination, uint32_t) {
    // The payload is cut to 32 bits and then read as signed. 0xFFFFFFFF becomes -1.0 here and
    // 4294967295.0 in UInt32ToDouble, which is why the two types need separate converters.
    SetDouble(destination, static_cast<int32_t>(static_cast<uint32_t>(source->payload)));
}

void UInt32ToDouble(const TValue* source, TValue* destination, uint32_t) {
    SetDouble(destination, static_cast<uint32_t>(source->payload));
}

void Int32ToIndex(const TValue* source, TValue* destination, uint32_t) {
    destination->Set(kTypeIndex, static_cast<uint32_t>(source->payload));
}

} // namespace

// ---- managers ----

uint32_t NULLTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        b->result = b->second->IsEmpty() ? 1 : 0;
        return kManagerHandled;
    }
    // In arithmetic an empty value counts as the fixed number 0. Other promotions of it are left
    // unhandled.
    case kOpPromote: {
        auto* b = static_cast<TConvertBlock*>(block);
        if (b->target != kTypeArithmetic) return kManagerNotHandled;
        b->destination->Set(kTypeFixed, 0);
        return kManagerHandled;
    }
    // A flattened empty value is a length of 0 and no data, so with kFlattenNoLength it takes no
    // bytes at all.
    case kOpFlattenSize: {
        auto* b = static_cast<TFlattenBlock*>(block);
        b->result = (b->flags & kFlattenNoLength) ? 0 : 1;
        return kManagerHandled;
    }
    case kOpFlattenToStream: {
        auto* b = static_cast<TFlattenBlock*>(block);
        b->result = 0;
        if (!(b->flags & kFlattenNoLength)) b->result = b->stream->WritePackedUInt32(0);
        return kManagerHandled;
    }
    // There is no data to read: the stream is not touched, and only the size of the value is set.
    case kOpUnflattenFromStream:
        static_cast<TFlattenBlock*>(block)->value->size = 0;
        return kManagerHandled;
    case kOpPlainData:
        return kManagerHandled;
    default:
        return kManagerNotHandled;
    }
}

// The common behaviour of types whose data fits in the payload word. The integer, fixed, 32-bit
// float and refusing managers pass on to it whatever they do not handle themselves, so a change
// here reaches all of them.
uint32_t DefaultSmallTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return TypeOfKindBlock(block);
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        const uint32_t type = b->first->typeId;
        // Another type is left to that type's manager, which may know how to compare.
        if (type != b->second->typeId) return kManagerNotHandled;
        // Only the bits of the type's width count: for a type one byte wide, payloads 0x1FF and
        // 0xFF are equal. A type with an indirection level holds an address, so there the whole
        // word is compared.
        uintptr_t mask = ~uintptr_t(0);
        if (!(type & kTypeLevelMask))
            mask = StoredWidth(type) == 4 ? 0xFFFFFFFF : StoredWidth(type) == 2 ? 0xFFFF : 0xFF;
        b->result =
            type == b->second->typeId && (b->first->payload & mask) == (b->second->payload & mask);
        return kManagerHandled;
    }
    case kOpFlattenSize: {
        auto* b = static_cast<TFlattenBlock*>(block);
        b->result = StoredWidth(b->value->typeId) + ((b->flags & kFlattenNoLength) ? 0 : 1);
        return kManagerHandled;
    }
    case kOpFlattenToStream:
        return FlattenInline(static_cast<TFlattenBlock*>(block));
    case kOpUnflattenFromStream: {
        auto* b = static_cast<TFlattenBlock*>(block);
        // Stored bytes never become an object pointer, or any other address, that is then used.
        if (!TakesStoredBytes(b->value->typeId)) return kManagerNotHandled;
        return UnflattenInline(b);
    }
    case kOpPlainData:
        return kManagerHandled;
    case kOpSwapOne:
        return SwapInline(static_cast<TSwapBlock*>(block));
    case kOpSwapArray:
        return SwapInlineArray(static_cast<TSwapBlock*>(block));
    default:
        return kManagerNotHandled;
    }
}

// The common behaviour of types whose payload is the address of a block of size bytes. Unless
// kValueDataNotOwned is set, the value owns that block and frees it on disposal.
uint32_t DefaultLargeTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return TypeOfKindBlock(block);
    case kOpDispose: {
        auto* v = static_cast<TSimpleValue*>(block);
        if (!(v->flags & kValueDataNotOwned)) Free(reinterpret_cast<void*>(v->payload));
        v->payload = 0;
        return kManagerHandled;
    }
    // The value arrives with the payload of the one it was copied from, and leaves with a block of
    // its own.
    case kOpCopy: {
        auto* v = static_cast<TSimpleValue*>(block);
        const void* source = reinterpret_cast<const void*>(v->payload);
        // Cleared before the allocation, so that a null or empty source leaves null, and a throw
        // on the way does not leave this value pointing at the other one's block.
        v->payload = 0;
        if (source && v->size > 0) {
            void* own = SiMalloc(static_cast<uint32_t>(v->size));
            std::memcpy(own, source, v->size);
            v->payload = reinterpret_cast<uintptr_t>(own);
        }
        // Even when the source only borrowed its data, the copy has its own, which must be freed
        // when it is disposed of.
        v->flags &= ~kValueDataNotOwned;
        return kManagerHandled;
    }
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        const TSimpleValue* x = b->first;
        const TSimpleValue* y = b->second;
        // The same address is equal at once. Otherwise the sizes must match and the blocks are
        // compared byte by byte, which is done only when both addresses are non-null and the size
        // is above zero.
        b->result = x->typeId == y->typeId && x->size == y->size &&
                    (x->payload == y->payload ||
                     (x->payload && y->payload && x->size > 0 &&
                      std::memcmp(reinterpret_cast<const void*>(x->payload),
                                  reinterpret_cast<const void*>(y->payload), x->size) == 0));
        return kManagerHandled;
    }
    case kOpFlattenSize: {
        auto* b = static_cast<TFlattenBlock*>(block);
        const int32_t n = b->value->size > 0 ? b->value->size : 0;
        b->result = n + ((b->flags & kFlattenNoLength) ? 0 : PackedUInt32Size(n));
        return kManagerHandled;
    }
    case kOpFlattenToStream: {
        auto* b = static_cast<TFlattenBlock*>(block);
        // A value without a block is written with length 0, whatever its size field says, so no
        // bytes are taken from a null address.
        const int32_t n = b->value->payload && b->value->size > 0 ? b->value->size : 0;
        int32_t written = 0;
        if (!(b->flags & kFlattenNoLength)) written = b->stream->WritePackedUInt32(n);
        b->stream->Write(n, reinterpret_cast<const void*>(b->value->payload));
        b->result = written + n;
        return kManagerHandled;
    }
    case kOpUnflattenFromStream: {
        auto* b = static_cast<TFlattenBlock*>(block);
        // The bytes become the payload as they are: never of a type whose payload holds
        // addresses (a record with pointer fields, a manager that follows its data).
        if (!TakesStoredBytes(b->value->typeId)) return kManagerNotHandled;
        // The size field cannot say more; a longer block is not a value of this build.
        if (b->length > kMaxBlockBytes) ThrowError(kStatusStreamPastEnd);
        // The value does not own the block until the read has succeeded, so a throwing read has to
        // free it here.
        void* data = SiMalloc(static_cast<uint32_t>(b->length));
        try {
            b->stream->Read(b->length, data);
        } catch (...) {
            Free(data);
            throw;
        }
        b->value->payload = reinterpret_cast<uintptr_t>(data);
        // The narrowing loses nothing, because lengths above 0x7FFF were refused above.
        b->value->size = static_cast<int16_t>(b->length);
        return kManagerHandled;
    }
    case kOpPlainData:
        return kManagerHandled;
    default:
        return kManagerNotHandled;
    }
}

// The payload is the address of a CObject, and the value holds one reference to it.
uint32_t DefaultCObjectManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kTypeObject;
    case kOpDispose: {
        auto* v = static_cast<TSimpleValue*>(block);
        auto* object = reinterpret_cast<CObject*>(v->payload);
        // Cleared before the release, which may destroy the object and run other code: whoever
        // looks at the value then finds null and not a dying object.
        v->payload = 0;
        if (object) object->Release();
        return kManagerHandled;
    }
    case kOpCopy: {
        auto* v = static_cast<TSimpleValue*>(block);
        // The copy already has the same address in its payload and only lacks its own reference.
        if (v->payload) reinterpret_cast<CObject*>(v->payload)->AddRef();
        return kManagerHandled;
    }
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        // Objects are equal only when they are the same object; their contents are not compared.
        b->result = b->first->payload == b->second->payload;
        return kManagerHandled;
    }
    // The answer here is a status converted to unsigned, not one of the manager codes.
    case kOpTransfer:
        return static_cast<uint32_t>(kStatusTransferUnsupported);
    default:
        // Object references are written only as indices of the cluster being flattened.
        return kManagerNotHandled;
    }
}

// Counts references as DefaultCObjectManager does, but through IVLUnknown.
uint32_t InterfaceTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kTypeInterface;
    case kOpDispose: {
        auto* v = static_cast<TSimpleValue*>(block);
        auto* unknown = reinterpret_cast<IVLUnknown*>(v->payload);
        v->payload = 0;
        // Unlike the object manager, disposal also turns the value into an empty one without a
        // manager, so a later disposal does not come back here.
        v->typeId = kTypeEmpty;
        v->manager = nullptr;
        if (unknown) unknown->Release();
        return kManagerHandled;
    }
    case kOpCopy: {
        auto* v = static_cast<TSimpleValue*>(block);
        if (v->payload) reinterpret_cast<IVLUnknown*>(v->payload)->AddRef();
        return kManagerHandled;
    }
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        b->result = b->first->payload == b->second->payload;
        return kManagerHandled;
    }
    default:
        return kManagerNotHandled;
    }
}

// Serves several integer types with one function, so each operation reads the type id of its
// operand to learn the width and the sign.
uint32_t IntegerTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kKindNumeric;
    // The number is in the payload itself, so there is nothing to free or to duplicate.
    case kOpDispose:
    case kOpCopy:
        return kManagerHandled;
    case kOpCompare:
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        const uint32_t type = b->first->typeId;
        uintptr_t other;
        // The second operand is brought to the type of the first, and the comparison is made in
        // that type. Something that is not a number is left unhandled.
        if (!OtherPayloadAs(b->second, type, &other)) return kManagerNotHandled;
        const int64_t x = IntegerOf(type, b->first->payload);
        const int64_t y = IntegerOf(type, other);
        return CompareAnswer(operation, b, type == kTypeUInt32 ? OrderUnsigned(x, y) : Order(x, y));
    }
    case kOpPromote: {
        auto* b = static_cast<TConvertBlock*>(block);
        const uint32_t type = b->source->typeId;
        const int64_t v = IntegerOf(type, b->source->payload);
        // Arithmetic is done in fixed where the number fits and in double otherwise: 5 becomes the
        // fixed payload 327680, while a kTypeUInt16 of 40000 becomes the double 40000.0.
        if (b->target == kTypeArithmetic) {
            bool fixed;
            // Unsigned values need only the upper bound. The 8-bit types and kTypeInt16 always
            // fit, so they skip the test.
            if (type == kTypeUInt16 || type == kTypeUInt32)
                fixed = v < 0x8000;
            else if (type == kTypeInt32)
                fixed = v >= kFixedIntMin && v <= kFixedIntMax;
            else
                fixed = true;
            if (fixed)
                b->destination->Set(kTypeFixed,
                                    static_cast<uint32_t>(static_cast<int32_t>(v) * 65536));
            else
                SetDouble(b->destination, static_cast<double>(v));
            return kManagerHandled;
        }
        // A target of 0 asks for the next wider form: the narrow integers become kTypeInt32, and
        // the two 32-bit types have no wider one here.
        if (b->target == 0 && type != kTypeInt32 && type != kTypeUInt32) {
            b->destination->Set(kTypeInt32, static_cast<uint32_t>(static_cast<int32_t>(v)));
            return kManagerHandled;
        }
        return kManagerNotHandled;
    }
    case kOpConvertTo: {
        auto* b = static_cast<TConvertBlock*>(block);
        const uint32_t type = b->source->typeId;
        // Refusing kTypeUInt32 as a source means that from here on the number fits a signed 32-bit
        // integer.
        if (type == kTypeUInt32) return kManagerNotHandled;
        const int64_t v = IntegerOf(type, b->source->payload);
        // A number outside the target's range is not cut down but left unhandled: 300 to kTypeInt8
        // fails, 100 succeeds.
        auto within = [&](int64_t lo, int64_t hi) { return v >= lo && v <= hi; };
        int64_t out = v;
        switch (b->target) {
        case kTypeInt8:
            if (!within(-128, 127)) return kManagerNotHandled;
            break;
        case kTypeFixed:
            if (!within(kFixedIntMin, kFixedIntMax)) return kManagerNotHandled;
            out = v * 65536;
            break;
        case kTypeUInt16:
            if (!within(0, 0xFFFF)) return kManagerNotHandled;
            break;
        // Needs no test, since the sources that get this far all fit.
        case kTypeInt32:
            break;
        case kTypeBoolean:
            out = v != 0;
            break;
        case kTypeUInt8:
            if (!within(0, 255)) return kManagerNotHandled;
            break;
        case kTypeUInt32:
            // Only the sign can be wrong, as the number is at most 0x7FFFFFFF.
            if (v < 0) return kManagerNotHandled;
            break;
        case kTypeInt16:
            if (!within(-0x8000, 0x7FFF)) return kManagerNotHandled;
            break;
        default:
            return kManagerNotHandled;
        }
        // A negative number is stored with its sign in all 32 bits, -1 as 0xFFFFFFFF even for
        // kTypeInt8; IntegerOf masks it to the width again.
        b->destination->Set(b->target, static_cast<uint32_t>(out));
        return kManagerHandled;
    }
    case kOpConvertFrom: {
        auto* b = static_cast<TConvertBlock*>(block);
        const uint32_t from = b->source->typeId;
        if (from == kTypeEmpty) {
            b->destination->Set(b->target, 0);
        } else if (from == kTypeBoolean) {
            // Only the low byte of a Boolean counts, and any non-zero byte gives exactly 1.
            b->destination->Set(b->target, (b->source->payload & 0xFF) ? 1 : 0);
        } else if (from == kTypeDouble) {
            b->destination->Set(b->target,
                                static_cast<uint32_t>(TruncToInt32(DoubleOf(b->source))));
        } else {
            return kManagerNotHandled;
        }
        return kManagerHandled;
    }
    default:
        return DefaultSmallTypeManager(operation, block);
    }
}

// The payload is a signed 16.16 number, with 65536 standing for 1.0.
uint32_t FixedTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kKindNumeric;
    case kOpDispose:
    case kOpCopy:
        return kManagerHandled;
    case kOpCompare:
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        int64_t other;
        // Other numbers are converted to fixed before the comparison, so a difference finer than
        // 1/65536 can vanish.
        if (b->second->typeId == kTypeFixed)
            other = static_cast<int32_t>(b->second->payload);
        else if (IsNumeric(b->second))
            other = AsValue(b->second)->GetFixed();
        else
            return kManagerNotHandled;
        return CompareAnswer(operation, b, Order(static_cast<int32_t>(b->first->payload), other));
    }
    case kOpConvertTo: {
        auto* b = static_cast<TConvertBlock*>(block);
        const int32_t rounded = RoundedFixed(static_cast<int32_t>(b->source->payload));
        switch (b->target) {
        case kTypeInt8:
            // The test is on the rounded number, so 127.5 becomes 128 and throws.
            // IntegerTypeManager leaves a number that does not fit unhandled instead of throwing.
            if (rounded < -128 || rounded > 127) ThrowConversionException(kTypeFixed, b->target);
            b->destination->Set(kTypeInt8, static_cast<uint32_t>(rounded));
            return kManagerHandled;
        case kTypeInt32:
        case kTypeInt16:
            b->destination->Set(b->target, static_cast<uint32_t>(rounded));
            return kManagerHandled;
        default:
            // The remaining targets are the same for both operations. The call goes one level
            // deep, because every case of kOpPromote returns.
            return FixedTypeManager(kOpPromote, block);
        }
    }
    case kOpPromote: {
        auto* b = static_cast<TConvertBlock*>(block);
        const int32_t v = static_cast<int32_t>(b->source->payload);
        switch (b->target) {
        case kTypeFloat32:
            // The division is made in double, which holds every 16.16 number exactly; only the
            // narrowing to float can lose digits.
            b->destination->Set(kTypeFloat32, FloatBits(static_cast<float>(v / 65536.0)));
            return kManagerHandled;
        case kTypeDouble:
            SetDouble(b->destination, v / 65536.0);
            return kManagerHandled;
        case 0:
            // kTypeFixed is already the general form. Another type served by this manager becomes
            // kTypeFixed with the same bits.
            if (b->source->typeId == kTypeFixed) return kManagerNotHandled;
            b->destination->Set(kTypeFixed, static_cast<uint32_t>(v));
            return kManagerHandled;
        // The source can be used as it stands, so the destination is not filled.
        case kTypeArithmetic:
        case kTypeFixed:
            return kManagerSourceServes;
        default:
            return kManagerNotHandled;
        }
    }
    case kOpChangeBy: {
        auto* b = static_cast<TChangeBlock*>(block);
        const int32_t amount = b->amount->typeId == kTypeFixed
                                   ? static_cast<int32_t>(b->amount->payload)
                                   : b->amount->GetFixed();
        // Out-of-range sums wrap in 32 bits, as all fixed-point arithmetic does.
        b->value->payload =
            static_cast<uint32_t>(b->value->payload) + static_cast<uint32_t>(amount);
        return kManagerHandled;
    }
    default:
        return DefaultSmallTypeManager(operation, block);
    }
}

// Works on 8-byte blocks. Disposal, copying and the flattened size come from
// DefaultLargeTypeManager, since a double is stored like any other block.
uint32_t TNumTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kKindNumeric;
    case kOpCompare:
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        double other;
        if (b->second->typeId == kTypeDouble)
            other = DoubleOf(b->second);
        else if (IsNumeric(b->second))
            other = AsValue(b->second)->GetDouble();
        else
            return kManagerNotHandled;
        const uint16_t code = VHCompare(DoubleOf(b->first), other);
        if (operation == kOpCompare || (code & kCompareEqual)) b->result = code;
        return kManagerHandled;
    }
    case kOpPromote: {
        auto* b = static_cast<TConvertBlock*>(block);
        // A double is already the widest number used for arithmetic, so the source itself serves
        // and the destination stays as it was.
        if (b->target == kTypeArithmetic || b->target == kTypePromoted) return kManagerSourceServes;
        if (b->target == 0 && b->source->typeId != kTypeDouble) {
            SetDouble(b->destination, DoubleOf(b->source));
            return kManagerHandled;
        }
        return kManagerNotHandled;
    }
    case kOpSwapOne: {
        auto* b = static_cast<TSwapBlock*>(block);
        if (b->length >= 8) std::reverse(b->data + b->offset, b->data + b->offset + 8);
        return kManagerHandled;
    }
    case kOpFlattenToStream: {
        // In the stream's byte order, as the other numbers, so that swapping reads it back.
        auto* b = static_cast<TFlattenBlock*>(block);
        // A value that is not a whole double goes out as a plain block, its bytes in the order in
        // which they lie.
        if (b->value->size != sizeof(double) || !b->value->payload)
            return DefaultLargeTypeManager(operation, block);
        uint8_t bytes[sizeof(double)];
        std::memcpy(bytes, reinterpret_cast<const void*>(b->value->payload), sizeof bytes);
        // Works on the local copy, so the bytes of the value itself keep the host's order.
        if (b->stream->ReversesValues()) ChangeSex(bytes, sizeof bytes);
        int32_t written = 0;
        if (!(b->flags & kFlattenNoLength)) written = b->stream->WritePackedUInt32(sizeof bytes);
        b->stream->Write(sizeof bytes, bytes);
        b->result = written + static_cast<int32_t>(sizeof bytes);
        return kManagerHandled;
    }
    case kOpUnflattenFromStream: {
        auto* b = static_cast<TFlattenBlock*>(block);
        // A block of another length is read back as plain bytes, the counterpart of the fallback
        // in writing. DoubleOf reads one shorter than 8 bytes as 0.0.
        if (b->length != sizeof(double)) return DefaultLargeTypeManager(operation, block);
        auto* data = static_cast<uint8_t*>(SiMalloc(sizeof(double)));
        try {
            // Read as one item of 8 bytes, not as 8 single bytes, so that the order is put right
            // for the whole number.
            b->stream->ReadSexed(1, sizeof(double), data);
        } catch (...) {
            Free(data);
            throw;
        }
        b->value->payload = reinterpret_cast<uintptr_t>(data);
        b->value->size = sizeof(double);
        return kManagerHandled;
    }
    default:
        return DefaultLargeTypeManager(operation, block);
    }
}

// Keeps the bits of a float in the payload and does its arithmetic as a double.
uint32_t TFloat32TypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kKindNumeric;
    case kOpDispose:
    case kOpCopy:
        return kManagerHandled;
    case kOpPromote:
    case kOpConvertTo: {
        auto* b = static_cast<TConvertBlock*>(block);
        // Each target accepted here ends in a double, which holds every float exactly. The way to
        // kTypeFixed goes through the converter SingleToFixed.
        if (b->target != 0 && b->target != kTypeDouble && b->target != kTypePromoted &&
            b->target != kTypeArithmetic)
            return kManagerNotHandled;
        SetDouble(b->destination, FloatOf(b->source));
        return kManagerHandled;
    }
    case kOpConvertFrom: {
        auto* b = static_cast<TConvertBlock*>(block);
        if (b->source->typeId != kTypeDouble) return kManagerNotHandled;
        b->destination->Set(kTypeFloat32, FloatBits(static_cast<float>(DoubleOf(b->source))));
        return kManagerHandled;
    }
    default:
        return DefaultSmallTypeManager(operation, block);
    }
}

// The payload is the address of another value, on which this one holds a reference. Copying shares
// that value and does not duplicate it.
uint32_t TValueManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpDispose: {
        auto* v = static_cast<TSimpleValue*>(block);
        auto* referenced = reinterpret_cast<TValue*>(v->payload);
        v->payload = 0;
        if (referenced) referenced->Release();
        return kManagerHandled;
    }
    case kOpCopy: {
        auto* v = static_cast<TSimpleValue*>(block);
        if (v->payload) reinterpret_cast<TValue*>(v->payload)->AddRef();
        return kManagerHandled;
    }
    case kOpCompare:
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        if (b->second->typeId != kTypeValueRef) return kManagerNotHandled;
        const auto* x = reinterpret_cast<const TValue*>(b->first->payload);
        const auto* y = reinterpret_cast<const TValue*>(b->second->payload);
        // Two null references are equal. With only one null the result is 0, which says neither
        // equal nor less nor greater.
        if (!x || !y) {
            b->result = x == y ? kCompareEqual : 0;
            return kManagerHandled;
        }
        // Compares the values referred to, not the addresses, and hands the context on to that
        // inner comparison.
        if (operation == kOpCompare)
            b->result = x->Compare(*y, b->context);
        else
            b->result = x->Equal(*y, b->flags, b->context);
        return kManagerHandled;
    }
    default:
        return kManagerNotHandled;
    }
}

uint32_t RefusingTypeManager(int32_t operation, void* block) {
    // Throws where other managers answer that they did not handle it, so the caller gets an error
    // and not another attempt. Every other operation behaves as for a plain inline type.
    if (operation == kOpPromote || operation == kOpConvertTo) ThrowError(kStatusRefusesConversion);
    return DefaultSmallTypeManager(operation, block);
}

// The managers of text values and the converters into text live with the strings and the
// number text, which the value system does not depend on.

// ---- registrations ----

namespace {

// Ties each type id to the function that answers its operations. Types may share a manager, as the
// six integer types do, and then the manager tells them apart by the type id of the value.
TTypeRegistrator sTypes[] = {
    {kTypeEmpty, &NULLTypeManager},          {kTypeInt8, &IntegerTypeManager},
    {kTypeUInt8, &IntegerTypeManager},       {kTypeUInt16, &IntegerTypeManager},
    {kTypeInt16, &IntegerTypeManager},       {kTypeInt32, &IntegerTypeManager},
    {kTypeUInt32, &IntegerTypeManager},      {kTypeFixed, &FixedTypeManager},
    {kTypeDouble, &TNumTypeManager},         {kTypeFloat32, &TFloat32TypeManager},
    {kTypeValueList, &ValueListTypeManager}, {kTypeRecord, &ValueListTypeManager},
    {kTypeValueRef, &TValueManager},         {kTypeRefusing, &RefusingTypeManager},
};

// Each row names the source type, the target type and the function between them. Pairs that a
// manager converts itself need no row: empty to an integer type is served by kOpConvertFrom of
// IntegerTypeManager, and an integer to fixed by its kOpConvertTo.
TConverterRegistrator sConverters[] = {
    {kTypeEmpty, kTypeTag, &EmptyToZero},      {kTypeEmpty, kTypeIndex, &EmptyToZero},
    {kTypeEmpty, kTypeBoolean, &EmptyToZero},  {kTypeEmpty, kTypeFixed, &EmptyToZero},
    {kTypeEmpty, kTypeDouble, &EmptyToDouble}, {kTypeFixed, kTypeInt16, &FixedToInteger},
    {kTypeFixed, kTypeInt32, &FixedToInteger}, {kTypeDouble, kTypeFixed, &DoubleToFixed},
    {kTypeDouble, kTypeFixed, &DoubleToFixed}, {kTypeFloat32, kTypeFixed, &SingleToFixed},
    {kTypeInt32, kTypeDouble, &Int32ToDouble}, {kTypeUInt32, kTypeDouble, &UInt32ToDouble},
    {kTypeInt32, kTypeIndex, &Int32ToIndex},
};

} // namespace
