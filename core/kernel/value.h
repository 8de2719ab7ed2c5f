// TSimpleValue and TValue: the one typed value of the system. A 32-bit type id plus a payload;
// what the payload means, how it is copied, released, compared, converted and flattened is
// decided by the type's manager, a plain function registered per type id (core/type_registry.h)
// and cached in the value on first use.
//
// The low byte of a type id says how the payload is stored: 0x00 a 32-bit inline value, 0x80 a
// 16-bit one, 0xC0 an 8-bit one, 0x40 data held by reference (low nibble 2 a counted CObject,
// 3 a counted interface, anything else a heap block), unless bits 4-5 (the indirection level)
// are set, which makes it an uncounted inline word. Bit 31 marks an array of the type.
// In memory the payload is pointer-wide; flattened forms keep the stored widths.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

class CObject;
struct TClonePB;
class CStr;
class IVLUnknown;
class TStream;
class TValue;
struct TGUID;
struct TResSpec;
struct THandle;
class IClusterObjects;

using TTypeManager = uint32_t (*)(int32_t operation, void* block);

// Type ids.
constexpr uint32_t kTypeEmpty = 0x00000000;
constexpr uint32_t kTypeInt8 = 0x000328C0;
constexpr uint32_t kTypeUInt8 = 0x000368C0;
constexpr uint32_t kTypeUInt16 = 0x00034080;
constexpr uint32_t kTypeInt16 = 0x0003B880;
constexpr uint32_t kTypeInt32 = 0x00034800;
constexpr uint32_t kTypeUInt32 = 0x00035000;
constexpr uint32_t kTypeFixed = 0x00033000;
constexpr uint32_t kTypeDouble = 0x00045840;
constexpr uint32_t kTypeFloat32 = 0x00046000;
constexpr uint32_t kTypeBoolean = 0x000360C0;
constexpr uint32_t kTypeIndex = 0x00035800;
constexpr uint32_t kTypeIndex16 = 0x00045080;        // signed 16-bit index (stored in 2 bytes)
constexpr uint32_t kTypeStorageItemRef = 0x00047800; // reference to a storage item of the container
constexpr uint32_t kTypeEnumeration = 0x0008D000;
constexpr uint32_t kTypeTag = 0x0003E800;
constexpr uint32_t kTypeResSpec = 0x001F7040;
constexpr uint32_t kTypeValueList = 0x00042040;
constexpr uint32_t kTypeRecord = 0x00037040;
constexpr uint32_t kTypeMessageAttributes = 0x0004B840;
constexpr uint32_t kTypeValueRef = 0x00041840;
constexpr uint32_t kTypeUnicodeText = 0x00055040;
constexpr uint32_t kTypeRefusing = 0x000788C0;
constexpr uint32_t kTypeCStr = 0x000C8042;
constexpr uint32_t kTypeObject = 0x0003C042;    // counted CObject reference
constexpr uint32_t kTypeObjectPtr = 0x0003C052; // uncounted CObject pointer
constexpr uint32_t kTypeInterface = 0x00044043;
constexpr uint32_t kTypePromoted = 0x00049040;   // conversion target: the standard wider form
constexpr uint32_t kTypeArithmetic = 0x0004A840; // conversion target: fixed-point or double

// Kinds answered by operation 0.
constexpr uint32_t kKindNumeric = 0x00049840;
constexpr uint32_t kKindText = 0x0004C040;
constexpr uint32_t kKindList = 0x0004B040;

// Bits of a type id.
constexpr uint32_t kTypeArrayBit = 0x80000000;
constexpr uint32_t kTypeStorageMask = 0xC0;
constexpr uint32_t kTypeLevelMask = 0x30;
constexpr uint32_t kTypeStored32 = 0x00;
constexpr uint32_t kTypeStored16 = 0x80;
constexpr uint32_t kTypeStored8 = 0xC0;
constexpr uint32_t kTypeByReference = 0x40;

// Storage bits and flags of a value's flag word.
constexpr uint16_t kValueHeap = 0x0001;         // count-or-owner is the reference count
constexpr uint16_t kValueListElement = 0x0002;  // count-or-owner points at the owning list
constexpr uint16_t kValueObjectMember = 0x0004; // count-or-owner: distance back to the object
constexpr uint16_t kValueStorageBits = kValueHeap | kValueListElement | kValueObjectMember;
constexpr uint16_t kValueDataNotOwned = 0x0010; // the payload points at memory not owned
constexpr uint16_t kValueUserFlags = 0xFF00;    // copied with the data

// Flatten flags.
constexpr uint16_t kFlattenNoType = 0x0001;
constexpr uint16_t kFlattenNoLength = 0x0002;

// Manager operations.
enum : int32_t {
    kOpKind = 0,
    kOpDispose = 1,
    kOpCopy = 2,
    kOpCompare = 3,
    kOpEqual = 4,
    kOpPromote = 5,
    kOpConvertTo = 7,
    kOpConvertFrom = 8,
    kOpChangeBy = 9,
    kOpFlattenSize = 10,
    kOpFlattenToStream = 11,
    kOpFlattenToHandle = 12,
    kOpUnflattenFromStream = 13,
    kOpUnflattenFromHandle = 14,
    kOpCloneFlattened = 15,
    kOpReleaseFlattened = 16,
    kOpSwapOne = 17,
    kOpListCount = 18,
    kOpListAdd = 19,
    kOpListDeleteNth = 21,
    kOpListNth = 22,
    kOpListFind = 23,
    kOpListIterator = 24,
    kOpListRecordType = 25,
    kOpListLookup = 26,
    kOpListNthKey = 27,
    kOpSwapArray = 28,
    kOpTransfer = 101,
    kOpText = 111, // the value's text handed to the caller's text callback
};

// Answers of managers.
constexpr uint32_t kManagerNotHandled = 0;
constexpr uint32_t kManagerHandled = 1;
constexpr uint32_t kManagerSourceServes = 2; // promote / convert: the source itself serves

// Status codes of values.
constexpr int32_t kStatusNoChangeBy = static_cast<int32_t>(0x80041818);
constexpr int32_t kStatusRefusesConversion = static_cast<int32_t>(0x8007D168);
constexpr int32_t kStatusFlagChanged = 0x0003C028;
constexpr int32_t kStatusTransferUnsupported = static_cast<int32_t>(0x8009E818);

class TSimpleValue;

// Operation blocks. Callers clear a block before filling it.
struct TCompareBlock {
    const TSimpleValue* first;
    const TSimpleValue* second;
    CObject* context;
    uint16_t flags;
    uint16_t result;
};

// The text of a value (operation kOpText of its type manager): the manager hands the text to
// `send` with `data` and answers kManagerHandled, or answers kManagerNotHandled and the caller
// converts the value to a string itself.
class CStr;
using TValueTextSend = void (*)(uintptr_t data, const CStr& text);
struct TValueTextBlock {
    const TSimpleValue* value;
    CObject* context; // where the value is shown (its document)
    int32_t format;
    TValueTextSend send;
    uintptr_t data;
};

struct TConvertBlock {
    const TSimpleValue* source;
    TValue* destination; // an empty counted value made by the caller
    uint32_t target;
    CObject* context;
    uint16_t flags;
};

struct TChangeBlock {
    TSimpleValue* value;
    const TValue* amount;
};

struct TFlattenBlock {
    TSimpleValue* value;
    TStream* stream;
    uint16_t flags;
    int32_t length; // data length for reading
    int32_t result; // bytes counted or written
    CObject* context;
    IClusterObjects* cluster; // the cluster written or read, for values that name its objects
};

// Reverses the byte order of flattened data in memory.
struct TSwapBlock {
    uint8_t* data;
    int32_t offset;
    uint32_t typeId;
    int32_t length;
    uint16_t flags;
};

// Operation 15: a container copied a value's flattened bytes (type id first) and lets the
// manager deepen the copy; `depth` is what the clone asked for, already lowered by one. The
// clone's parameter block and the container copied from come along when a clone runs.
struct TCloneFlattenedBlock {
    THandle* data;
    int32_t length;
    uint32_t depth;
    CObject* destination;
    const TClonePB* clone = nullptr;
    CObject* source = nullptr;
};

// The value record shared by TSimpleValue and TValue.
class TSimpleValue {
public:
    uintptr_t countOrOwner = 0;
    uint16_t flags = 0;
    int16_t size = 0;
    uint32_t typeId = kTypeEmpty;
    mutable TTypeManager manager = nullptr; // a cache, cleared whenever the type id changes
    uintptr_t payload = 0;

    // Counted values live on the program's heap; allocation failures throw.
    static void* operator new(size_t bytes);
    static void operator delete(void* memory);
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    // Fills a fresh record: nothing is disposed and the flag word becomes 0.
    void Set(uint32_t type, uintptr_t data);
    void Set(CObject* object, uint32_t classTag);
    void Set(IVLUnknown* unknown);
    // Releases the payload and leaves the value empty; storage bits stay.
    void Dispose();

    uint32_t Type() const { return typeId; }
    bool IsEmpty() const { return (typeId & ~kTypeArrayBit) == kTypeEmpty; }
    TTypeManager Manager() const; // looks the manager up once and caches it
    uint32_t Kind() const;
    // The record type of a list-kind value (0 for anything else).
    uint32_t RecordType() const;

    uint16_t Compare(const TSimpleValue& other, CObject* context = nullptr) const;
    bool Equal(const TSimpleValue& other, uint16_t flags = 0, CObject* context = nullptr) const;

    int32_t AddRef() const;
    int32_t Release() const;

    // Flattening: type id (unless flag 1), packed length (unless flag 2), the data. Within a
    // cluster, `cluster` lets values that name objects write them as the cluster's indices.
    int32_t FlattenSize(uint16_t flags = 0, CObject* context = nullptr,
                        IClusterObjects* cluster = nullptr) const;
    int32_t Flatten(TStream* stream, uint16_t flags = 0, CObject* context = nullptr,
                    IClusterObjects* cluster = nullptr) const;
    bool CanBeFlattened(CObject* context = nullptr, uint16_t flags = 0,
                        IClusterObjects* cluster = nullptr) const;
    // The same into a memory block of `room` bytes at the cursor, in the machine's byte order;
    // the cursor moves past what was written. -1 when it does not fit.
    int32_t Flatten(THandle* handle, int32_t room, uint16_t flags = 0,
                    CObject* context = nullptr) const;

    // Collecting setters: gather answers of several objects into one value.
    void AddToList(TSimpleValue* value, bool copy, bool always);
    void AddToList(uint32_t type, const void* data, int16_t length, bool adopt, bool always);
    void AddToList(uint32_t type, uintptr_t data, bool always);
    void AddToList(CObject* object, uint32_t classTag, bool always);
    void AddToList(IVLUnknown* unknown, bool always);
    void AddToList(int encoding, va_list* cursor, bool always);

    // Empties the record after the flags; storage bits stay, nothing is released.
    void ClearData();
    // Fill the record: inline data is copied into the payload (an adopted block freed); a
    // block or reference is adopted or copied by the manager. What the record held before is
    // released afterwards (unless it is the very block adopted).
    void DoSet(uint32_t type, const void* data, int16_t length, bool adopt);
    // Copies (or moves, leaving the source empty) another value into the record, releasing
    // what it held afterwards; the record itself as the source changes nothing.
    void DoSet(TSimpleValue* source, bool copy);
};

class TValue : public TSimpleValue {
public:
    // A counted heap value with count 1, empty.
    TValue();
    TValue(uint32_t type, uintptr_t data);
    TValue(uint32_t type, const void* data, int16_t length, bool adopt);
    TValue(CObject* object, uint32_t classTag);
    explicit TValue(IVLUnknown* unknown);
    TValue(const TValue& other);
    explicit TValue(TStream& stream);
    TValue& operator=(const TValue& other);
    ~TValue();

    static void FreeValue(TValue** slot);
    static void FreeObject(CObject** slot);

    // Setters: dispose the old payload, keep the storage bits, clear the other flags.
    void Set(uint32_t type, uintptr_t data);
    void Set(uint32_t type, const void* data, int16_t length, bool adopt);
    void Set(CObject* object, uint32_t classTag);
    void Set(IVLUnknown* unknown);
    void Set(TSimpleValue* source, bool copy);
    // One value read from an argument cursor in one of the list encodings.
    void Set(int encoding, va_list* cursor);

    bool IsSingleValue() const;
    IVLUnknown* AcquireInterface(const TGUID& iid) const;

    // Typed getters: the payload when the type is exactly the getter's, else a conversion.
    bool GetBoolean() const;
    int16_t GetInt16() const;
    // The value as a resource specification: a specification value copied, another non-empty
    // value converted first (a resource number becomes the id), an empty value the id 0.
    void GetResSpec(TResSpec* out) const;
    int32_t GetInt32() const;
    int32_t GetIndex() const;
    int32_t GetFixed() const;
    int32_t GetEnumeration() const;
    uint32_t GetTag() const;
    double GetDouble() const;
    // The object with a reference: the payload when it is of the class, else a conversion.
    CObject* AcquireObject(uint32_t classTag) const;
    CStr* AcquireStr() const;
    // The object of an object value (counted or not) without a reference, else null.
    CObject* ObjectPayload() const;

    // Reads the value as a boolean into a bit of a flag word; 0x3C028 when it changed it.
    int32_t SetFlag(uint16_t* flagWord, uint16_t bit) const;
    int32_t SetFlagInvers(uint16_t* flagWord, uint16_t bit) const;
    void ChangeBy(const TValue* amount);

    // Conversion: a value the caller releases (possibly this one with a reference added).
    TValue* Convert(uint32_t target, CObject* context = nullptr, uint16_t flags = 0) const;
    TValue* Promote(uint32_t target, CObject* context = nullptr, uint16_t flags = 0) const;
    TValue* ConvertToSingle();

    // Reads a flattened value (type id unless flag 1, packed length unless flag 2, data).
    void Unflatten(TStream* stream, uint32_t type, int32_t length, uint16_t flags,
                   CObject* context = nullptr, IClusterObjects* cluster = nullptr);
    // The same from a memory block holding `length` bytes at the cursor (the type id included
    // unless flag 1), in the machine's byte order; the cursor moves past what was read.
    void Unflatten(THandle* handle, uint32_t type, int32_t length, uint16_t flags,
                   CObject* context = nullptr);

private:
    // The older form of a string value: after its type id a zero byte, then the string's own
    // flattened form with its length prefix. Defined with the strings.
    void UnflattenStringForm(TStream* stream, int32_t length);
};

TStream& operator<<(TStream& stream, const TSimpleValue& value);
TStream& operator>>(TStream& stream, TValue& value);

// Bytes of the payload that an inline type stores (4, 2 or 1); 0 for data held by reference.
int32_t InlineWidth(uint32_t type);
// Whether the type stores its payload inline (by the id's bits alone).
bool IsInlineType(uint32_t type);
// Whether a value of the type holds a CObject* as its payload: a counted reference (held by
// reference, level 0) or an uncounted object pointer (level 0x10). The one rule for every
// place that takes a payload as an object.
bool HoldsObject(uint32_t type);
