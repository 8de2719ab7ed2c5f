/*
 * Answers font lookups by tag from a record value that it keeps referenced. Each query fetches the
 * element through Element, holds that reference for the length of the call and converts the value
 * as the getter requires. A missing element and a failed conversion both come back as false or
 * null, while other exceptions go on to the caller.
 */
#include "extensions/TPX/font_record_info.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"

namespace TPX {

XFontRecordToFontInfo::XFontRecordToFontInfo(TValue* r) : record(r) {
    if (record) record->AddRef();
}

XFontRecordToFontInfo::~XFontRecordToFontInfo() {
    if (record) record->Release();
}

TValue* XFontRecordToFontInfo::Element(uint32_t tag) const {
    // Only records have keyed elements: a plain value list or another value has none.
    if (!record || record->Kind() != kKindList || record->Type() == kTypeValueList) return nullptr;
    return static_cast<const TRecord*>(static_cast<const TSimpleValue*>(record))
        ->LookupElement(tag, 0, nullptr);
}

bool XFontRecordToFontInfo::Has(uint32_t tag) {
    TempRef<TValue> element(Element(tag));
    return element.Get() != nullptr;
}

bool XFontRecordToFontInfo::GetValue(uint32_t tag, TValue* out) {
    TempRef<TValue> element(Element(tag));
    if (!element) return false;
    // A null out turns the call into a test for presence, here as in the number getters.
    if (out) *out = *element.Get();
    return true;
}

bool XFontRecordToFontInfo::GetShort(uint32_t tag, int16_t* out) {
    TempRef<TValue> element(Element(tag));
    if (!element) return false;
    try {
        const int16_t value = element->GetInt16();
        if (out) *out = value;
        return true;
    } catch (CException* e) {
        // Only a failed conversion means that there is no usable value. That exception ends here
        // and is released; another kind is thrown on unreleased.
        if (!e->IsA(kCConversionExceptionClassTag)) throw;
        e->Release();
        return false;
    }
}

bool XFontRecordToFontInfo::GetInteger(uint32_t tag, int32_t* out) {
    TempRef<TValue> element(Element(tag));
    if (!element) return false;
    try {
        // Converted as unsigned and then read as signed, so 0xFFFFFFFF comes out as -1.
        TempRef<TValue> converted(element->Convert(kTypeUInt32));
        if (!converted) return false;
        if (out) *out = static_cast<int32_t>(static_cast<uint32_t>(converted->payload));
        return true;
    } catch (CException* e) {
        if (!e->IsA(kCConversionExceptionClassTag)) throw;
        e->Release();
        return false;
    }
}

bool XFontRecordToFontInfo::GetLong(uint32_t tag, int32_t* out) {
    TempRef<TValue> element(Element(tag));
    // Nothing is converted here: an element of another type is refused even if its number would
    // fit, and GetInteger is the way to read it.
    if (!element || element->Type() != kTypeCodeWord) return false;
    if (out) *out = static_cast<int32_t>(static_cast<uint32_t>(element->payload));
    return true;
}

CStr* XFontRecordToFontInfo::GetName(uint32_t tag) {
    TempRef<TValue> element(Element(tag));
    if (!element) return nullptr;
    try {
        return element->AcquireStr();
    } catch (CException* e) {
        if (!e->IsA(kCConversionExceptionClassTag)) throw;
        e->Release();
        return nullptr;
    }
}

} // namespace TPX
