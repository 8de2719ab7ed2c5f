/*
 * Serves tag-based reads and writes from a borrowed record. Reads look the element up under a
 * temporary reference, then either answer a pointer to its data through DataOf or copy the data,
 * string or value out. Writes hand the record a value through SetElement and answer
 * kStatusChanged, or 0 when the arguments are refused. First and Next share one stored position,
 * so an adapter carries a single walk at a time. With a null record, lookups find nothing and
 * writes are refused.
 */
#include "text/search/tagged_record_access.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"

#include <algorithm>
#include <cstring>

namespace {

// Answers of GetTypedData: no such element, or no conversion to the type.
constexpr int32_t kNoElement = -1;
constexpr int32_t kNoConversion = -2;

} // namespace

XTaggedRecordAccess::XTaggedRecordAccess(TRecord* record_) : record(record_) {}

// Either identifier yields this same object with one more reference, which the caller must
// release; another identifier leaves the count alone.
IVLUnknown* XTaggedRecordAccess::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown || iid == IID_ITaggedAccess) {
        AddRef();
        return this;
    }
    return nullptr;
}

int32_t XTaggedRecordAccess::Release() {
    if (useCount <= 1) {
        delete this;
        return 0;
    }
    return --useCount;
}

void* XTaggedRecordAccess::DataOf(const TSimpleValue* element, int32_t* size, uint32_t* type) {
    if (type) *type = element->Type();
    // An inline type keeps its data in the payload field itself, so the answer points into the
    // element; for other types the payload already is the address of the data.
    void* data = IsInlineType(element->Type()) ? const_cast<uintptr_t*>(&element->payload)
                                               : reinterpret_cast<void*>(element->payload);
    if (size) *size = element->size;
    return data;
}

void* XTaggedRecordAccess::FindTyped(uint32_t tag, uint32_t type, int32_t* size, bool prepare) {
    if (prepare && !prepared) OpenForChange();
    if (!record) return nullptr;
    TempRef<TValue> element(record->LookupElement(tag));
    // A different type counts as not found here; GetTypedData is the call that converts.
    if (!element || element->Type() != type) return nullptr;
    return DataOf(element.Get(), size, nullptr);
}

void* XTaggedRecordAccess::Find(uint32_t tag, int32_t* size, uint32_t* type, bool prepare) {
    if (prepare && !prepared) OpenForChange();
    if (!record) return nullptr;
    TempRef<TValue> element(record->LookupElement(tag));
    if (!element) return nullptr;
    return DataOf(element.Get(), size, type);
}

void XTaggedRecordAccess::PrepareChange() {
    if (!prepared) OpenForChange();
}

void* XTaggedRecordAccess::Nth(int32_t index, uint32_t* tag, int32_t* size, uint32_t* type) {
    // Positions count from 1. With three elements, First reads 1, two calls of Next read 2 and 3,
    // and a further one asks for 4 and gets null, which ends the walk.
    if (!record || index < 1 || index > TValueList::CountOf(record)) return nullptr;
    uint32_t key = 0;
    TempRef<TValue> element(record->NthElement(index, &key));
    if (!element) return nullptr;
    if (tag) *tag = key;
    return DataOf(element.Get(), size, type);
}

void* XTaggedRecordAccess::First(uint32_t* tag, int32_t* size, uint32_t* type) {
    walk = 1;
    return Nth(walk, tag, size, type);
}

void* XTaggedRecordAccess::Next(uint32_t* tag, int32_t* size, uint32_t* type) {
    ++walk;
    return Nth(walk, tag, size, type);
}

CStr* XTaggedRecordAccess::GetString(uint32_t tag, CStr* string, int16_t, uint16_t flags) {
    constexpr uint16_t kAnyType = 0x0001;
    if (!record) return nullptr;
    TempRef<TValue> element(record->LookupElement(tag));
    // Without the flag the element must be a string already; with it, an element of another type
    // is asked for its string too.
    if (!element || ((flags & kAnyType) == 0 && element->Type() != kCStrClassTag)) return nullptr;
    TempRef<CStr> text(element->AcquireStr());
    if (!text) return nullptr;
    // A string passed in is overwritten and answered itself; otherwise the caller gets a new one
    // to release. Test for null before using either.
    if (string) {
        *string = *text.Get();
        return string;
    }
    return CStr::Create(*text.Get());
}

bool XTaggedRecordAccess::GetValue(uint32_t tag, TValue* out, uint32_t type, uint16_t) {
    if (!record || !out) return false;
    TempRef<TValue> element(record->LookupElement(tag));
    if (!element || (type != 0 && element->Type() != type)) return false;
    out->Set(element.Get(), true);
    return true;
}

int32_t XTaggedRecordAccess::GetTypedData(uint32_t tag, uint32_t type, void* buffer,
                                          int32_t maximum) {
    if (!record) return kNoElement;
    TempRef<TValue> element(record->LookupElement(tag));
    if (!element) return kNoElement;
    TempRef<TValue> converted;
    try {
        // An element already of the wanted type is read directly, so converted stays null and the
        // next step falls back to the element.
        converted = TempRef<TValue>(element->Type() == type ? nullptr : element->Convert(type));
    } catch (CException* e) {
        // A failed conversion becomes an answer code, and the caught exception must be released
        // here because it goes no further.
        e->Release();
        return kNoConversion;
    }
    const TValue* from = converted ? converted.Get() : element.Get();
    if (from->Type() != type) return kNoConversion;
    int32_t size = 0;
    const void* data = DataOf(from, &size, nullptr);
    int32_t count = std::max<int32_t>(size, 0);
    // A maximum of 0 means no limit, so the buffer must then hold the whole element. With 10 bytes
    // stored, a maximum of 4 copies and answers 4, while 0 copies and answers 10.
    if (maximum != 0) count = std::min(count, maximum);
    if (buffer && data && count > 0) std::memcpy(buffer, data, static_cast<size_t>(count));
    return count;
}

int32_t XTaggedRecordAccess::GetData(uint32_t tag, void* buffer, int32_t maximum) {
    if (!record) return kNoElement;
    TempRef<TValue> element(record->LookupElement(tag));
    if (!element) return kNoElement;
    int32_t size = 0;
    const void* data = DataOf(element.Get(), &size, nullptr);
    // Unlike in GetTypedData, a maximum of 0 or less copies nothing and answers 0.
    const int32_t count = std::min(std::max<int32_t>(size, 0), std::max<int32_t>(maximum, 0));
    if (buffer && data && count > 0) std::memcpy(buffer, data, static_cast<size_t>(count));
    return count;
}

int32_t XTaggedRecordAccess::SetString(uint32_t tag, const CStr* string, uint16_t) {
    if (!record || !string) return 0;
    // The record gets its own copy, so later edits to the caller's string do not reach it.
    TSafeObjPtr copy(CStr::Create(*string));
    TValue value(copy.Get(), kCStrClassTag);
    record->SetElement(tag, &value, true);
    return kStatusChanged;
}

int32_t XTaggedRecordAccess::SetValue(const TSimpleValue* value, uint32_t tag, uint16_t) {
    if (!record || !value) return 0;
    record->SetElement(tag, const_cast<TSimpleValue*>(value), true);
    return kStatusChanged;
}

int32_t XTaggedRecordAccess::SetTypedData(uint32_t tag, uint32_t type, const void* data,
                                          uint32_t size) {
    // A value holds at most a 16-bit length of data.
    if (!record || size > 0x7FFF || (size > 0 && !data)) return 0;
    // The size check above keeps this cast from going negative: 0x8000 would turn into -32768.
    TValue value(type, data, static_cast<int16_t>(size), false);
    record->SetElement(tag, &value, true);
    return kStatusChanged;
}

bool XTaggedRecordAccess::Remove(uint32_t tag) {
    if (!record) return false;
    // Looked up first so that an absent tag answers false and the record is not asked to delete
    // it.
    TempRef<TValue> element(record->LookupElement(tag));
    if (!element) return false;
    record->DeleteElement(tag);
    return true;
}
