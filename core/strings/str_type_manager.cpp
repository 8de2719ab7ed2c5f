// The value manager of strings (type 0xC8042): their kind, comparison, and conversion to and
// from numbers and other values.
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/transfer.h"
#include "core/strings/str.h"
#include "core/strings/str_transfer.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"

#include <algorithm>
#include <cstring>

namespace {

// The longest text that a transfer may offer for a conversion into a string.
constexpr int32_t kTransferTextLargest = 255;

const TValue* AsValue(const TSimpleValue* v) {
    return static_cast<const TValue*>(v);
}

CStr* StrOf(const TSimpleValue* v) {
    CObject* object = AsValue(v)->ObjectPayload();
    return object && object->IsA(kCStrClassTag) ? static_cast<CStr*>(object) : nullptr;
}

void SetString(TValue* destination, CStr* str) {
    destination->Set(str, kCStrClassTag);
    str->Release();
}

// A new string without owner read from its flattened form.
CStr* ReadString(TStream* stream, int32_t length, uint16_t flags) {
    CStr* s = new CStr;
    try {
        s->Unflatten(stream, length, 0, flags);
    } catch (...) {
        s->Release();
        throw;
    }
    return s;
}

uint32_t CompareStrings(int32_t operation, TCompareBlock* b) {
    // Only two strings are compared here; other text kinds have their own managers.
    if (b->first->Manager() != b->second->Manager()) return kManagerNotHandled;
    const CStr* a = StrOf(b->first);
    const CStr* c = StrOf(b->second);
    if (!a || !c) return kManagerNotHandled;
    if (operation == kOpCompare)
        b->result = a == c ? 1 : a->Compare(*c);
    else
        b->result = (a == c || a->Equal(*c, b->flags)) ? 1 : 0;
    return kManagerHandled;
}

uint32_t ConvertTo(TConvertBlock* b) {
    CStr* s = StrOf(b->source);
    if (!s) return kManagerNotHandled;
    if (b->target == kCTransferClassTag) {
        auto* transfer = new CStrTransfer(s);
        b->destination->Set(transfer, kCTransferClassTag);
        transfer->Release();
        return kManagerHandled;
    }
    const bool numberKind = b->target == kKindNumeric;
    if (!numberKind) {
        TValue probe(b->target, uintptr_t{0});
        if (probe.Kind() != kKindNumeric) return kManagerNotHandled;
    }
    // Text that is no number gives fixed-point 0.
    TValue number(kTypeFixed, uintptr_t{0});
    int32_t integer = 0;
    double real = 0;
    if (s->ToInteger(&integer) && s->ToFloat(&real)) {
        if (real == static_cast<double>(integer))
            number.Set(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(integer)));
        else if (real > -32768.0 && real < 32768.0)
            number.Set(kTypeFixed,
                       static_cast<uintptr_t>(static_cast<uint32_t>(
                           static_cast<int32_t>(real * 65536.0 + (real < 0 ? -0.5 : 0.5)))));
        else
            number.Set(kTypeDouble, &real, sizeof real, false);
    } else if (s->ToFloat(&real)) {
        number.Set(kTypeDouble, &real, sizeof real, false);
    }
    if (numberKind || number.Type() == b->target) {
        b->destination->Set(&number, true);
        return kManagerHandled;
    }
    TValue* converted = number.Convert(b->target, b->context, b->flags);
    b->destination->Set(converted, true);
    converted->Release();
    return kManagerHandled;
}

uint32_t ConvertFrom(TConvertBlock* b) {
    const TValue* source = AsValue(b->source);
    if (source->IsEmpty()) {
        SetString(b->destination, new CStr);
        return kManagerHandled;
    }
    if (source->Type() == kTypeIndex) {
        SetString(b->destination, new CStr(static_cast<int32_t>(source->payload)));
        return kManagerHandled;
    }
    if (source->Kind() == kKindNumeric) {
        // Read first: a number that cannot be read throws before a string exists.
        const int32_t number = source->GetInt32();
        SetString(b->destination, new CStr(number));
        return kManagerHandled;
    }
    CObject* object = source->ObjectPayload();
    if (object && object->IsA(kCTransferClassTag)) {
        // A short text that the transfer offers.
        auto* transfer = static_cast<CTransfer*>(object);
        TXferRequest size;
        size.kind = kXferSize;
        size.type = kKindText;
        if (transfer->Request(&size) != 0 || size.size < 0 || size.size > kTransferTextLargest)
            return kManagerNotHandled;
        uint8_t bytes[kTransferTextLargest];
        TXferRequest copy;
        copy.kind = kXferCopy;
        copy.type = kKindText;
        copy.destination = THandle(bytes);
        copy.room = kTransferTextLargest;
        if (transfer->Request(&copy) != 0) return kManagerNotHandled;
        // Text that says its encoding keeps it; other text is eight-bit.
        const int16_t encoding = copy.encoding ? copy.encoding : kStrEncoding8Bit;
        SetString(
            b->destination,
            CStr::Create(bytes, std::max(0, std::min(copy.size, kTransferTextLargest)), encoding));
        return kManagerHandled;
    }
    return kManagerNotHandled;
}

// Reverses the encoding word and, for UTF-16, every unit of flattened string data.
uint32_t SwapFlattened(TSwapBlock* b) {
    if (b->length <= 1) return kManagerHandled;
    uint8_t* p = b->data + b->offset;
    // The word reads with bit 15 in one of the two orders: before or after the reversal.
    uint16_t before, after;
    std::memcpy(&before, p, 2);
    std::swap(p[0], p[1]);
    std::memcpy(&after, p, 2);
    const bool twoByte = ((before | after) & kEncodingTwoByteBit) != 0;
    if (twoByte)
        for (int32_t i = 2; i + 1 < b->length; i += 2)
            std::swap(p[i], p[i + 1]);
    return kManagerHandled;
}

} // namespace

uint32_t CStrTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kKindText;
    case kOpCompare:
    case kOpEqual:
        return CompareStrings(operation, static_cast<TCompareBlock*>(block));
    case kOpPromote: {
        auto* b = static_cast<TConvertBlock*>(block);
        return b->target == kKindText ? kManagerSourceServes : kManagerNotHandled;
    }
    case kOpConvertTo:
        return ConvertTo(static_cast<TConvertBlock*>(block));
    case kOpConvertFrom:
        return ConvertFrom(static_cast<TConvertBlock*>(block));
    case kOpFlattenSize: {
        auto* b = static_cast<TFlattenBlock*>(block);
        const CStr* s = StrOf(b->value);
        if (!s) return kManagerNotHandled;
        b->result = s->FlattenSize(b->flags);
        return kManagerHandled;
    }
    case kOpFlattenToStream: {
        auto* b = static_cast<TFlattenBlock*>(block);
        const CStr* s = StrOf(b->value);
        if (!s) return kManagerNotHandled;
        b->result = s->Flatten(b->stream, b->flags);
        return kManagerHandled;
    }
    case kOpUnflattenFromStream: {
        // A new string without owner, read without its length prefix (the value read it).
        auto* b = static_cast<TFlattenBlock*>(block);
        SetString(
            static_cast<TValue*>(b->value),
            ReadString(b->stream, b->length, static_cast<uint16_t>(b->flags | kFlattenNoLength)));
        return kManagerHandled;
    }
    case kOpSwapOne:
        return SwapFlattened(static_cast<TSwapBlock*>(block));
    default:
        return DefaultCObjectManager(operation, block);
    }
}

void TValue::UnflattenStringForm(TStream* stream, int32_t length) {
    SetString(this, ReadString(stream, length, 0));
}
