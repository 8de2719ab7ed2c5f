// TValue: the typed value that carries properties, parameters and record elements. A 32-bit
// type id plus a payload; the low byte of the type id says how the payload is stored.
#pragma once

#include <cstdint>

class CObject;
struct TValueElements;

using TTypeManager = uint32_t (*)(int32_t operation, void* block);

// Value type ids used by the object root.
constexpr uint32_t kTypeEmpty = 0x00000000;
constexpr uint32_t kTypeUInt16 = 0x00034080;
constexpr uint32_t kTypeInt32 = 0x00034800;
constexpr uint32_t kTypeTag = 0x0003E800;
constexpr uint32_t kTypeValueList = 0x00042040;
constexpr uint32_t kTypeRecord = 0x00037040;
constexpr uint32_t kTypeObject = 0x0003C042;    // counted CObject reference
constexpr uint32_t kTypeObjectPtr = 0x0003C052; // uncounted CObject pointer
constexpr uint32_t kTypeCStr = 0x000C8042;

// Storage bits of the flag word.
constexpr uint16_t kValueHeap = 0x0001;
constexpr uint16_t kValueListElement = 0x0002;
constexpr uint16_t kValueObjectMember = 0x0004;
constexpr uint16_t kValueStorageBits = kValueHeap | kValueListElement | kValueObjectMember;
constexpr uint16_t kValueDataNotOwned = 0x0010;

// The value record shared by TSimpleValue and TValue. Payloads that may hold a pointer are
// pointer-wide in memory; stored forms keep 32 bits.
class TSimpleValue {
public:
    uintptr_t countOrOwner = 0;
    uint16_t flags = 0;
    int16_t size = 0;
    uint32_t typeId = kTypeEmpty;
    TTypeManager manager = nullptr;
    uintptr_t payload = 0;
};

class TValue : public TSimpleValue {
public:
    TValue() = default;
    TValue(const TValue& other);
    TValue& operator=(const TValue& other);
    ~TValue() { Dispose(); }

    // Releases what the value holds and leaves it empty (storage bits kept).
    void Dispose();
    bool IsEmpty() const { return typeId == kTypeEmpty; }
    uint32_t Type() const { return typeId; }

    void SetInt32(int32_t v);
    void SetTag(uint32_t tag);
    void SetUInt16(uint16_t v);
    void SetObjectPtr(CObject* object); // uncounted
    void SetObject(CObject* object);    // counted: adds a reference

    uint32_t GetTag() const;
    int32_t GetInt32() const;
    CObject* GetObject() const; // object or object pointer values, else null

    // Lists and records. Adding to an empty value makes it the element itself; adding to a
    // value that holds something turns it into a list first.
    void AddElement(const TValue& element);
    void MakeRecord();
    void AddRecordElement(uint32_t key, const TValue& element);
    bool IsList() const { return typeId == kTypeValueList || typeId == kTypeRecord; }
    bool IsRecord() const { return typeId == kTypeRecord; }
    int32_t CountElements() const; // 1 for a single value, 0 when empty
    // 1-based; a single value is its own element 1.
    const TValue* ElementAt(int32_t index, uint32_t* key = nullptr) const;
    const TValue* FindElement(uint32_t key) const;

private:
    void SetInline(uint32_t type, uintptr_t value);
    TValueElements* Elements() const { return reinterpret_cast<TValueElements*>(payload); }
};
