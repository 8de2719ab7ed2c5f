// TValueList and TRecord: values whose payload is a chain of data blocks holding further value
// records inline, so that a list of many small values costs one allocation. Record elements
// carry a 32-bit key (0 marks a hole) and records have a record type; records cache typed
// conversions of their elements per key. Elements handed out (NthElement, LookupElement) pin
// their block and hold a reference on the list.
#pragma once

#include "core/kernel/value.h"

#include <cstdarg>
#include <cstdint>

class CObject;
struct TListKeyValue;

constexpr uint32_t kRecordTypeMessage = 0x0003B040;
constexpr uint16_t kListFlagsMarker = 0x8000; // always set in the first block's flags
constexpr uint16_t kListAlwaysAdd = 0x0001;
constexpr int16_t kMaxBlockSizeField = 0x7FFF;
// The element sizes of the stored form.
constexpr int16_t kStoredListElementSize = 20;
constexpr int16_t kStoredRecordElementSize = 24;

// Argument-list encodings of the filling constructors and setters.
enum : int {
    kEncodeDoSet = 0,     // type id, data pointer, length, adopt flag
    kEncode32 = 1,        // type id, 32-bit data
    kEncodeObject = 2,    // CObject*, class tag (0 for the object's own)
    kEncodeCopy = 3,      // TSimpleValue* copied
    kEncodeMove = 4,      // TSimpleValue* moved in, left empty
    kEncodeIndirect = 5,  // encoding, va_list* of another argument run
    kEncodeInterface = 6, // IVLUnknown*
};

// Ends an argument run when it goes out of scope, also when filling throws.
class TArgumentRunEnd {
public:
    explicit TArgumentRunEnd(va_list* run) : run(run) {}
    ~TArgumentRunEnd() { va_end(*run); }
    TArgumentRunEnd(const TArgumentRunEnd&) = delete;
    TArgumentRunEnd& operator=(const TArgumentRunEnd&) = delete;

private:
    va_list* run;
};

// The header of a data block; the elements follow it.
struct TListData {
    TListData* next;
    int16_t count;        // elements stored in this block
    int16_t elementSize;  // in memory
    int16_t useCount;     // elements handed out and still referenced
    uint16_t sizeOrFlags; // first block: list flags; later blocks: byte size (at most 0x7FFF)
    TListKeyValue* cache; // records: the conversion cache (first block only)
    uint32_t recordType;  // records: 0 for a plain record (first block only)
    int32_t capacity;     // bytes of the block, header included
};

struct TKeyValue {
    TSimpleValue value;
    uint32_t key;
};

// An entry of a record's conversion cache: a counted value, the key it was converted from.
struct TListKeyValue : public TSimpleValue {
    uint32_t key;
    TListKeyValue* next;
};

// The block of the list operations 18 to 27.
struct TListOpBlock {
    TSimpleValue* list;
    int32_t index;
    uint32_t wantedType;
    CObject* context;
    TValue* answer;
    uint32_t key;
    const TSimpleValue* element;
    bool copy;
    uint16_t options;
    void* iterator;
    uint32_t result;
};

uint32_t ValueListTypeManager(int32_t operation, void* block);

// Changes the use count of the block of `owner` that holds `element`.
void ListElementUse(const TSimpleValue* owner, const TSimpleValue* element, int delta);
// Reads one element in the given encoding from the cursor into a fresh record.
void ReadEncodedElement(TSimpleValue* into, int encoding, va_list* cursor);

class TValueList : public TValue {
public:
    TValueList() = default;
    explicit TValueList(bool record);
    TValueList(int room, bool record);
    // count elements, each an encoding and its arguments (the first encoding given here).
    TValueList(int count, int encoding, ...);
    TValueList(TSimpleValue* value, bool copy);

    TValueList& SetList(int room);
    TValueList& SetList(int count, int encoding, ...);
    TValueList& SetListV(int count, va_list* cursor);
    TValueList& MakeRecord(int room);
    TValueList& ConvertToList(int room);
    TValueList& ConvertToList(TValue* value, bool copy);
    TValueList& AppendList(int count, int encoding, ...);
    TValueList& AppendListV(int count, va_list* cursor);
    TValueList& AddElement(TValue* value, bool copy);
    TValueList& AddElementFlat(TValue* value, bool copy) { return AddElement(value, copy); }
    TValueList& DeleteElement(int32_t index);
    TValueList& SetAlwaysAdd(bool always);

    // The element with a reference (converted when a different type is wanted), or null.
    TValue* NthElement(int32_t index, uint32_t wantedType = 0, CObject* context = nullptr) const;
    // Live elements; 32-bit in memory, since a list may hold more than 32767 of them.
    int32_t ElementCount() const;
    int32_t FindElement(const TSimpleValue& value) const;

    static int32_t CountOf(const TSimpleValue* value);
    // Whether the address lies in the data blocks of the list or record.
    static bool Holds(const TSimpleValue* list, const void* p);
    // A plain list becomes its first element (moved out).
    static void ReplaceByFirst(TValue* list);
};

class TRecord : public TValueList {
public:
    TRecord() = default;
    explicit TRecord(uint32_t recordType);
    TRecord(uint32_t recordType, int room);
    // count keyed elements: key, encoding, arguments (the first key given here).
    TRecord(uint32_t recordType, int count, uint32_t key, ...);

    TRecord& SetRecord(uint32_t recordType, int room);
    TRecord& SetRecord(uint32_t recordType, int count, uint32_t key, ...);
    TRecord& SetRecordV(uint32_t recordType, int count, va_list* cursor);
    TRecord& SetRecordType(uint32_t recordType);
    uint32_t RecordType() const { return TSimpleValue::RecordType(); }
    TRecord& AppendRecord(int count, uint32_t key, ...);
    TRecord& AppendRecordV(int count, va_list* cursor);

    // Appends under the key without looking for an existing one.
    TRecord& AddElement(uint32_t key, TSimpleValue* value, bool copy);
    // Replaces the first element with the key, or adds one.
    TRecord& SetElement(uint32_t key, TSimpleValue* value, bool copy);
    TRecord& DeleteElement(uint32_t key);
    using TValueList::DeleteElement;

    TValue* LookupElement(uint32_t key, uint32_t wantedType = 0, CObject* context = nullptr) const;
    TValue* NthElement(int32_t index, uint32_t* key, uint32_t wantedType = 0,
                       CObject* context = nullptr) const;
    using TValueList::NthElement;
    uint32_t NthKey(int32_t index) const;
    // The first element (after a message's attributes), or null.
    TSimpleValue* FirstValue() const;

    // A copy without the elements of the zero-terminated key list, into `into` or a new
    // counted value; answers the copy.
    TValue* Clone(TValue* into, const uint32_t* excludedKeys) const;
    TValue* Clone(TValue* into, ...) const;
    TValue* CloneV(TValue* into, va_list* excludedKeys) const;

    // The element converted to the type, cached per key and type; the answer is the cache's
    // (or the element itself) and is not to be released.
    TSimpleValue* ConvertAndCache(TSimpleValue* element, uint32_t wantedType, uint32_t key);
    void AppendToConvertCache(TListKeyValue* entry);
    TListKeyValue* LookupInConvertCache(uint32_t key, uint32_t wantedType) const;
    void RemoveFromConvertCache(uint32_t key, uint32_t wantedType);

    // The element with the key, without a reference: the live element after *position (its
    // 1-based index among the parameters) is tried first, then all from the first; *position
    // becomes the index of the element found.
    TSimpleValue* FindKeyed(uint32_t key, int32_t* position) const;

protected:
    void AppendRecordFirstKey(int count, uint32_t firstKey, va_list* cursor);
    // Element 1 of the record, a message's attributes included.
    TSimpleValue* FirstRecordSlot() const;
};

// An element of a record, held until the holder goes (null when the record or the element is
// missing); present when it holds a value of some type.
struct TRecordElement {
    TValue* value = nullptr;
    TRecordElement(const TRecord* record, uint32_t key) {
        if (record) value = record->LookupElement(key);
    }
    TRecordElement(const TRecordElement&) = delete;
    TRecordElement& operator=(const TRecordElement&) = delete;
    ~TRecordElement() {
        if (value) value->Release();
    }
    bool Present() const { return value && value->Type() != 0; }
};

// Holds one reference on a record and checks its record type.
class TSafeRecordPtr {
public:
    explicit TSafeRecordPtr(uint32_t required = 0) : requiredType(required) {}
    explicit TSafeRecordPtr(TRecord* record) : record(record) {} // takes over, no check
    TSafeRecordPtr(TValue* value, uint32_t required);
    ~TSafeRecordPtr();
    TSafeRecordPtr(const TSafeRecordPtr&) = delete;
    TSafeRecordPtr& operator=(const TSafeRecordPtr&) = delete;
    TSafeRecordPtr& operator=(TRecord* taken);
    TSafeRecordPtr& operator=(TValue* value);

    TRecord* Get() const { return record; }
    TRecord* operator->() const { return record; }

private:
    void Check() const;
    TRecord* record = nullptr;
    uint32_t requiredType = 0;
};
