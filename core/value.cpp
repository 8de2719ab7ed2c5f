/*
 * Holds a typed value that is empty, keeps plain data in the payload word, counts a reference on
 * an object, or owns a table of keyed elements. The low byte of the type id tells copying and
 * disposing whether a reference is counted, and the setters go through Dispose before they write
 * new content. Lists and records share one table; AddElement stores its elements under key 0.
 */
#include "core/value.h"

#include "core/object.h"

#include <utility>
#include <vector>

struct TKeyedValue {
    uint32_t key;
    TValue value;
};

struct TValueElements {
    std::vector<TKeyedValue> items;
};

namespace {

// Low byte 0x42 marks a counted reference: kTypeObject (0x0003C042) passes, kTypeObjectPtr
// (0x0003C052) does not, so a plain pointer is neither retained on copy nor released.
bool IsCountedObjectType(uint32_t type) {
    return (type & 0xFF) == 0x42 && type != 0;
}

} // namespace

TValue::TValue(const TValue& other) : TSimpleValue() {
    *this = other;
}

TValue& TValue::operator=(const TValue& other) {
    // Without this check Dispose would destroy the very contents about to be copied.
    if (this == &other) return *this;
    Dispose();
    flags = static_cast<uint16_t>((flags & kValueStorageBits) |
                                  (other.flags & ~kValueStorageBits & ~kValueDataNotOwned));
    size = other.size;
    typeId = other.typeId;
    manager = other.manager;
    payload = other.payload;
    if (other.IsList()) {
        payload = reinterpret_cast<uintptr_t>(new TValueElements(*other.Elements()));
    } else if (IsCountedObjectType(typeId) && payload != 0) {
        reinterpret_cast<CObject*>(payload)->AddRef();
    }
    return *this;
}

void TValue::Dispose() {
    if (IsList()) {
        delete Elements();
    } else if (IsCountedObjectType(typeId) && payload != 0) {
        reinterpret_cast<CObject*>(payload)->Release();
    }
    flags &= kValueStorageBits;
    size = 0;
    typeId = kTypeEmpty;
    manager = nullptr;
    payload = 0;
}

void TValue::SetInline(uint32_t type, uintptr_t value) {
    Dispose();
    typeId = type;
    size = ((type & 0xF0) == 0x40) ? 0 : 4;
    payload = value;
}

void TValue::SetInt32(int32_t v) {
    // The cast keeps a negative number out of the payload's upper half: -1 is stored as
    // 0xFFFFFFFF.
    SetInline(kTypeInt32, static_cast<uint32_t>(v));
}
void TValue::SetTag(uint32_t tag) {
    SetInline(kTypeTag, tag);
}
void TValue::SetUInt16(uint16_t v) {
    SetInline(kTypeUInt16, v);
}
void TValue::SetObjectPtr(CObject* object) {
    SetInline(kTypeObjectPtr, reinterpret_cast<uintptr_t>(object));
    size = 4;
}
void TValue::SetObject(CObject* object) {
    // Counted before SetInline disposes the old content: if this value holds the object's last
    // reference, the other order would destroy it.
    if (object) object->AddRef();
    SetInline(kTypeObject, reinterpret_cast<uintptr_t>(object));
}

uint32_t TValue::GetTag() const {
    return static_cast<uint32_t>(payload);
}
int32_t TValue::GetInt32() const {
    return static_cast<int32_t>(static_cast<uint32_t>(payload));
}

CObject* TValue::GetObject() const {
    if (typeId == kTypeObjectPtr || IsCountedObjectType(typeId))
        return reinterpret_cast<CObject*>(payload);
    return nullptr;
}

void TValue::AddElement(const TValue& element) {
    if (element.IsEmpty()) return;
    if (IsEmpty()) {
        *this = element;
        return;
    }
    // Adding 5 and then 7 gives first the plain value 5, then a list of 5 and 7.
    if (!IsList()) {
        auto* elements = new TValueElements;
        TValue first;
        first = *this;
        elements->items.push_back({0, std::move(first)});
        Dispose();
        typeId = kTypeValueList;
        payload = reinterpret_cast<uintptr_t>(elements);
    }
    Elements()->items.push_back({0, element});
}

void TValue::MakeRecord() {
    Dispose();
    typeId = kTypeRecord;
    payload = reinterpret_cast<uintptr_t>(new TValueElements);
}

void TValue::AddRecordElement(uint32_t key, const TValue& element) {
    // A value that is not a record yet loses what it held, a plain list included.
    if (!IsRecord()) MakeRecord();
    Elements()->items.push_back({key, element});
}

int32_t TValue::CountElements() const {
    if (IsList()) return static_cast<int32_t>(Elements()->items.size());
    return IsEmpty() ? 0 : 1;
}

const TValue* TValue::ElementAt(int32_t index, uint32_t* key) const {
    if (key) *key = 0;
    if (!IsList()) return (index == 1 && !IsEmpty()) ? this : nullptr;
    auto& items = Elements()->items;
    if (index < 1 || index > static_cast<int32_t>(items.size())) return nullptr;
    if (key) *key = items[index - 1].key;
    return &items[index - 1].value;
}

const TValue* TValue::FindElement(uint32_t key) const {
    if (!IsList()) return nullptr;
    // Keys may repeat; the first match wins.
    for (auto& item : Elements()->items)
        if (item.key == key) return &item.value;
    return nullptr;
}
