#include "core/collections/collection_values.h"

#include "core/kernel/memory.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"

#include <cstring>

namespace Sorvex {

namespace {
// Data blocks: a failed allocation throws.
constexpr int32_t kDataBlockFlags = kAllocThrow | 0x001;
} // namespace

// ---- holder link ----

void TSimpleCollectionBase::Changed() {
    if (parent) parent->Changed();
}

IVLUnknown* TSimpleCollectionBase::AcquireContainer(const TGUID& iid) {
    return parent ? parent->AcquireContainer(iid) : nullptr;
}

IVLUnknown* TSimpleCollectionBase::AcquireParent(const TGUID& iid) {
    return parent ? parent->AcquireHolder(iid) : nullptr;
}

TSimpleCollectionBase* CollectionBaseOf(IVLUnknown* object) {
    return object ? dynamic_cast<TSimpleCollectionBase*>(object) : nullptr;
}

void DetachCollectionObject(IVLUnknown* object) {
    if (TSimpleCollectionBase* value = CollectionBaseOf(object)) value->SetParent(nullptr);
}

// ---- null ----

XSimpleCollectionNull::XSimpleCollectionNull(TSimpleCollectionParent* holder)
    : XSimpleCollectionValue(holder) {}

int32_t XSimpleCollectionNull::Kind() {
    return kCollectionKindNull;
}

void XSimpleCollectionNull::Serialize(ICollectionFormatter* formatter) {
    formatter->WriteNull();
}

// ---- boolean ----

XSimpleCollectionBoolean::XSimpleCollectionBoolean(TSimpleCollectionParent* holder, bool v)
    : XSimpleCollectionValue(holder), value(v ? 1 : 0) {}

int32_t XSimpleCollectionBoolean::Kind() {
    return kCollectionKindBoolean;
}

void XSimpleCollectionBoolean::Serialize(ICollectionFormatter* formatter) {
    formatter->WriteBoolean(value != 0);
}

bool XSimpleCollectionBoolean::GetValue() {
    return value != 0;
}

void XSimpleCollectionBoolean::SetValue(bool v) {
    const uint8_t stored = v ? 1 : 0;
    if (stored == value) return;
    value = stored;
    Changed();
}

// ---- integer ----

XSimpleCollectionInteger::XSimpleCollectionInteger(TSimpleCollectionParent* holder, int32_t v)
    : XSimpleCollectionValue(holder), value(v) {}

int32_t XSimpleCollectionInteger::Kind() {
    return kCollectionKindInteger;
}

void XSimpleCollectionInteger::Serialize(ICollectionFormatter* formatter) {
    formatter->WriteInteger(value);
}

int32_t XSimpleCollectionInteger::GetValue() {
    return value;
}

void XSimpleCollectionInteger::SetValue(int32_t v) {
    if (v == value) return;
    value = v;
    Changed();
}

// ---- number ----

XSimpleCollectionNumber::XSimpleCollectionNumber(TSimpleCollectionParent* holder, float v)
    : XSimpleCollectionValue(holder), value(v) {}

int32_t XSimpleCollectionNumber::Kind() {
    return kCollectionKindNumber;
}

void XSimpleCollectionNumber::Serialize(ICollectionFormatter* formatter) {
    formatter->WriteNumber(value);
}

float XSimpleCollectionNumber::GetValue() {
    return value;
}

void XSimpleCollectionNumber::SetValue(float v) {
    if (v == value) return; // a NaN is never equal, so it always tells
    value = v;
    Changed();
}

// ---- date ----

XSimpleCollectionDate::XSimpleCollectionDate(TSimpleCollectionParent* holder, double t, double z)
    : XSimpleCollectionValue(holder), time(t), zone(z) {}

int32_t XSimpleCollectionDate::Kind() {
    return kCollectionKindDate;
}

void XSimpleCollectionDate::Serialize(ICollectionFormatter* formatter) {
    formatter->WriteDate(time, zone);
}

double XSimpleCollectionDate::GetTime() {
    return time;
}

bool XSimpleCollectionDate::HasZone() {
    return zone != kCollectionNoZone;
}

double XSimpleCollectionDate::GetZone() {
    return zone;
}

void XSimpleCollectionDate::SetDate(double t, double z) {
    if (t == time && z == zone) return;
    time = t;
    zone = z;
    Changed();
}

// ---- name ----

XSimpleCollectionName::XSimpleCollectionName(TSimpleCollectionParent* holder, uint32_t a)
    : XSimpleCollectionValue(holder), atom(a) {}

int32_t XSimpleCollectionName::Kind() {
    return kCollectionKindName;
}

void XSimpleCollectionName::Serialize(ICollectionFormatter* formatter) {
    formatter->WriteName(atom);
}

uint32_t XSimpleCollectionName::GetValue() {
    return atom;
}

void XSimpleCollectionName::SetValue(uint32_t a) {
    if (a == atom) return;
    atom = a;
    Changed();
}

// ---- text string ----

XSimpleCollectionTextString::XSimpleCollectionTextString(TSimpleCollectionParent* holder,
                                                         const CStr* source)
    : XSimpleCollectionValue(holder), text(source ? CStr::Create(*source) : nullptr) {}

XSimpleCollectionTextString::~XSimpleCollectionTextString() {
    if (text) text->Release();
}

int32_t XSimpleCollectionTextString::Kind() {
    return kCollectionKindTextString;
}

void XSimpleCollectionTextString::Serialize(ICollectionFormatter* formatter) {
    formatter->WriteText(text);
}

CStr* XSimpleCollectionTextString::AcquireText() {
    if (text) text->AddRef();
    return text;
}

void XSimpleCollectionTextString::SetText(const CStr* source) {
    if (!source) {
        if (!text) return;
        CStr* old = text;
        text = nullptr;
        old->Release();
        Changed();
        return;
    }
    if (text && text->Equal(*source, 0)) return;
    CStr* copy = CStr::Create(*source); // never shares the caller's string
    CStr* old = text;
    text = copy;
    if (old) old->Release();
    Changed();
}

// ---- data ----

XSimpleCollectionData::XSimpleCollectionData(TSimpleCollectionParent* holder, const void* source,
                                             uint32_t count)
    : XSimpleCollectionValue(holder), bytes(nullptr), length(0) {
    if (count == 0) return;
    bytes = static_cast<uint8_t*>(Malloc(count, kDataBlockFlags));
    if (source)
        std::memcpy(bytes, source, count);
    else
        std::memset(bytes, 0, count);
    length = count;
}

XSimpleCollectionData::~XSimpleCollectionData() {
    Free(bytes);
}

int32_t XSimpleCollectionData::Kind() {
    return kCollectionKindData;
}

void XSimpleCollectionData::Serialize(ICollectionFormatter* formatter) {
    formatter->WriteData(bytes, length);
}

const void* XSimpleCollectionData::GetData(uint32_t* count) {
    if (count) *count = length;
    return bytes;
}

void XSimpleCollectionData::SetData(const void* source, uint32_t count) {
    if (count == length) {
        if (count == 0) return;
        if (!source || VHBlockCompare(bytes, source, static_cast<int32_t>(count)) == 1) return;
        std::memmove(bytes, source, count);
        Changed();
        return;
    }
    if (source && count) {
        // A fresh block, filled before the old one goes: `source` may lie inside the old one.
        auto* made = static_cast<uint8_t*>(Malloc(count, kDataBlockFlags));
        std::memcpy(made, source, count);
        Free(bytes);
        bytes = made;
    } else {
        // Resized in place of the old block, keeping its leading bytes; ReAlloc leaves the old
        // block whole when it fails.
        auto* resized = static_cast<uint8_t*>(ReAlloc(bytes, count, kDataBlockFlags));
        if (count > length) std::memset(resized + length, 0, count - length);
        bytes = resized;
    }
    length = count;
    Changed();
}

} // namespace Sorvex
