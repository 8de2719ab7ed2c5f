// The manager of Unicode text values (UTF-16 units in the value's data) beside the string
// objects, their comparison, and the conversions of text-bearing values into strings.
#include "core/kernel/exception.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/float_helpers.h"
#include "core/strings/str.h"

#include <string>

namespace {

constexpr uint32_t kKeyTitle = 0x7D01A;
constexpr uint32_t kKeyElementText = 0x6A03A;
constexpr int32_t kMaxBlockBytes = 0x7FFF; // a value's size field is 16 bits

// The cast is unchecked, so the value passed must really be a TValue.
const TValue* TextAsValue(const TSimpleValue* v) {
    return static_cast<const TValue*>(v);
}

// The UTF-16 units of a text value (Unicode text or a string object); false for other kinds.
bool TextOf(const TSimpleValue* v, std::u16string* out) {
    if (v->typeId == kTypeUnicodeText) {
        const auto* units = reinterpret_cast<const char16_t*>(v->payload);
        // A value without payload gives an empty text instead of a read through null; size counts
        // bytes, so 6 bytes are 3 units.
        out->assign(units ? units : u"", units ? v->size / 2 : 0);
        return true;
    }
    CObject* object = TextAsValue(v)->ObjectPayload();
    if (object && object->IsA(kCStrClassTag)) {
        *out = static_cast<CStr*>(object)->ToUTF16();
        return true;
    }
    return false;
}

uint32_t CompareTexts(int32_t operation, TCompareBlock* b) {
    std::u16string a, c;
    if (!TextOf(b->first, &a) || !TextOf(b->second, &c)) return kManagerNotHandled;
    // The order is by unsigned 16-bit unit, without locale or case rules: U+10000, stored as D800
    // DC00, sorts before U+FFFD.
    const int order = a.compare(c);
    return CompareAnswer(operation, b,
                         order == 0 ? kCompareEqual : (order < 0 ? kCompareLess : kCompareGreater));
}

void SetTextString(TValue* destination, std::u16string text) {
    auto* str = CStr::Create(text.data(), static_cast<int32_t>(text.size() * 2), kStrEncodingUTF16);
    destination->Set(str, 0);
    // Drops the reference from Create; the string lives on through the one the destination holds.
    str->Release();
}

void UnicodeToString(const TValue* source, TValue* destination, uint32_t) {
    std::u16string text;
    TextOf(source, &text);
    SetTextString(destination, std::move(text));
}

void RecordToString(const TValue* source, TValue* destination, uint32_t target) {
    const auto* record = static_cast<const TRecord*>(source);
    // The title wins over the element text. Either lookup hands over a reference, which is why the
    // element is released on both the normal and the throwing path below.
    TValue* element = record->LookupElement(kKeyTitle);
    if (!element) element = record->LookupElement(kKeyElementText);
    if (!element) ThrowConversionException(source->typeId, target);
    CStr* str = nullptr;
    try {
        str = element->AcquireStr();
    } catch (...) {
        element->Release();
        throw;
    }
    element->Release();
    if (!str) ThrowConversionException(source->typeId, target);
    destination->Set(str, 0);
    str->Release();
}

} // namespace

uint32_t UnicodeTextTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kKindText;
    case kOpCompare:
    case kOpEqual:
        return CompareTexts(operation, static_cast<TCompareBlock*>(block));
    // Text asked for as text is served by the source itself; a string object is made only for
    // kTypeCStr, and other targets are left to the caller.
    case kOpPromote: {
        auto* b = static_cast<TConvertBlock*>(block);
        if (b->target == kKindText) return kManagerSourceServes;
        if (b->target != kTypeCStr) return kManagerNotHandled;
        UnicodeToString(TextAsValue(b->source), b->destination, b->target);
        return kManagerHandled;
    }
    case kOpConvertFrom: {
        auto* b = static_cast<TConvertBlock*>(block);
        // Null means that the source has no string form; otherwise this is a reference that has to
        // be released on the way out, also before the throw below.
        CStr* str = TextAsValue(b->source)->AcquireStr();
        if (!str) return kManagerNotHandled;
        const std::u16string text = str->ToUTF16();
        const int64_t bytes = int64_t(text.size()) * 2;
        // Text is refused, not cut: 16383 units make 32766 bytes and pass, 16384 make 32768 and
        // throw. The 64-bit product keeps the test itself from overflowing.
        if (bytes > kMaxBlockBytes) {
            str->Release();
            ThrowConversionException(b->source->typeId, b->target);
        }
        b->destination->Set(kTypeUnicodeText, text.data(), static_cast<int16_t>(bytes), false);
        str->Release();
        return kManagerHandled;
    }
    default:
        return DefaultLargeTypeManager(operation, block);
    }
}

namespace {

TTypeRegistrator sTypes[] = {
    {kTypeUnicodeText, &UnicodeTextTypeManager},
    {kTypeCStr, &CStrTypeManager},
};

// UnicodeToString also answers the manager's kOpPromote, so both routes to a string give the same
// text.
TConverterRegistrator sConverters[] = {
    {kTypeUnicodeText, kTypeCStr, &UnicodeToString},
    {kTypeRecord, kTypeCStr, &RecordToString},
};

} // namespace

CStr* TValue::AcquireStr() const {
    // The downcast holds because kTypeCStr is the type asked for; the caller releases the result.
    return static_cast<CStr*>(AcquireObject(kTypeCStr));
}
