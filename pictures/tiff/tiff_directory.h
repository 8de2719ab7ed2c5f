// CTIFFDirectory: one TIFF image file directory in memory, its entries kept by tag in ascending
// order, with the file's byte order; it reads a TIFF header and directory from a stream, answers
// typed queries, takes changes, and writes the header and directory back. The TIFF writer
// builds its directory with it; readers of TIFF files read theirs with it.
//
// Reading is a reader of outside data: every value's byte size is computed in 64 bits and,
// with its offset, checked against the stream's length before anything is allocated, and the
// value blocks of one directory together never exceed the stream's length.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "core/lists/list_iterator.h"

#include <cstdint>

class CFixedList;
class RItem;
class TStream;

constexpr uint32_t kCTIFFDirectoryClassTag = ClassId(0x22B);
constexpr uint32_t kCTIFFDirExceptionClassTag = ClassId(0x23B);

// Errors of directories.
constexpr int32_t kTIFFBadByteOrder = static_cast<int32_t>(0x80115828);
constexpr int32_t kTIFFBadMagic = static_cast<int32_t>(0x80115838);
constexpr int32_t kTIFFNoEntries = static_cast<int32_t>(0x80115858);
constexpr int32_t kTIFFTagMissing = static_cast<int32_t>(0x80115868);
constexpr int32_t kTIFFBadValueOffset = static_cast<int32_t>(0x80115888);
constexpr int32_t kTIFFBadEntryType = static_cast<int32_t>(0x80115898);
constexpr int32_t kTIFFBadCount = static_cast<int32_t>(0x801158A8);

// Field types.
constexpr int kTIFFByte = 1;
constexpr int kTIFFAscii = 2;
constexpr int kTIFFShort = 3;
constexpr int kTIFFLong = 4;
constexpr int kTIFFRational = 5;
constexpr int kTIFFSByte = 6;
constexpr int kTIFFUndefined = 7;
constexpr int kTIFFSShort = 8;
constexpr int kTIFFSLong = 9;
constexpr int kTIFFSRational = 10;
constexpr int kTIFFFloat = 11;
constexpr int kTIFFDouble = 12;

constexpr uint16_t kTIFFMarkLittle = 0x4949; // "II"
constexpr uint16_t kTIFFMarkBig = 0x4D4D;    // "MM"
constexpr uint16_t kTIFFMagic = 42;
constexpr int32_t kTIFFHeaderSize = 8;
constexpr int32_t kTIFFEntrySize = 12;

struct TIFFRational {
    uint32_t numerator = 0;
    uint32_t denominator = 0;

    // Takes a 16.16 fixed-point value: (value, 65536) with a fraction, else (value >> 16, 1).
    TIFFRational& operator=(int32_t fixed);
};

// One entry: values of 4 bytes or fewer inline in machine order, larger ones in an owned block.
struct TDirEntry {
    uint16_t tag;
    int16_t type;
    int32_t count;
    union {
        uint8_t bytes[sizeof(void*)];
        void* block;
    } value;
};

class CTIFFDirException : public CException {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CTIFFDirException(int32_t code, uint16_t tag) : errorCode(code), tag(tag) {}
    int32_t ErrorCode() const { return errorCode; }
    uint16_t Tag() const { return tag; }

private:
    int32_t errorCode;
    uint16_t tag;
};

[[noreturn]] void ThrowTIFFDirError(int32_t code, uint16_t tag);

class CTIFFDirectory : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CTIFFDirectory(const CObject* owner = nullptr);
    ~CTIFFDirectory() override;

    // The element size of a field type (1 for unknown types).
    static int Sizeof(int type);

    // Reading and writing files. The stream's byte order is the directory's while they run and
    // is put back afterwards, also when an error passes.
    // From the stream's start; answers the offset of the first directory.
    int32_t ReadHeader(TStream* stream);
    int32_t ReadDirectory(TStream* stream, int32_t offset);
    void WriteHeader(TStream* stream, uint32_t firstDirectoryOffset);
    void WriteDirectory(TStream* stream);
    bool Sex() const { return bigEndian; }
    void SetSex(bool big) { bigEndian = big; }

    // Queries; all but LookupEntry throw kTIFFTagMissing for a missing tag.
    bool LookupEntry(uint16_t tag, int* type, int32_t* count, int32_t* byteSize) const;
    uint32_t GetUInt(uint16_t tag) const;
    int32_t GetInt(uint16_t tag) const;
    void GetRational(uint16_t tag, TIFFRational* out) const;
    int32_t GetUIntValues(uint16_t tag, uint32_t* values, int32_t max) const;
    // The same into a new item of the values found (emptied when there are none).
    int32_t GetUIntValues(uint16_t tag, RItem* item, int32_t max) const;
    int32_t GetEntryData(uint16_t tag, void* buffer, int32_t max) const;
    // A new read-only stream over a copy of the value's bytes; the caller releases it.
    TStream* AcquireEntryReadAccess(uint16_t tag) const;

    // Changes.
    void SetEntry(uint16_t tag, int type, int32_t count, const void* data);
    // A new block of count x size bytes for the caller to fill (values of more than 4 bytes).
    void* AllocateEntry(uint16_t tag, int type, int32_t count);
    void DeleteEntry(uint16_t tag);
    void DeleteAll();

    int32_t EntryCount() const;

private:
    friend class TTIFFDirIterator;

    // The list index of the tag (setting the cache), or 0.
    int32_t Find(uint16_t tag) const;
    // The index where the tag stands or would be inserted; *found tells which.
    int32_t Position(uint16_t tag, bool* found) const;
    TDirEntry EntryAt(int32_t index) const;
    // The entry of the tag, or kTIFFTagMissing.
    TDirEntry Required(uint16_t tag) const;
    // The entry of the tag holding exactly one value, or kTIFFBadCount.
    TDirEntry RequiredSingle(uint16_t tag) const;
    // Replaces or inserts the entry; frees a replaced block.
    void Store(const TDirEntry& entry);
    void NoteCache(uint16_t tag, int32_t index) const;

    CFixedList* entries;
    bool bigEndian = false;
    mutable uint16_t cachedTag = 0;
    mutable int32_t cachedIndex = 0;
};

// Steps through a directory's entries in tag order.
class TTIFFDirIterator {
public:
    explicit TTIFFDirIterator(CTIFFDirectory* directory);
    ~TTIFFDirIterator();
    TTIFFDirIterator(const TTIFFDirIterator&) = delete;
    TTIFFDirIterator& operator=(const TTIFFDirIterator&) = delete;

    // The next entry (any out-parameter may be null); false at the end.
    bool PlusPlus(uint16_t* tag, int* type, int32_t* count, int32_t* byteSize);

private:
    CTIFFDirectory* directory;
    TListIterator iterator;
};

// The byte size of an entry's values, or -1 when it is negative or does not fit 32 bits.
int64_t TIFFByteSize(int type, int32_t count);
