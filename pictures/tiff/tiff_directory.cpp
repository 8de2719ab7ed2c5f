/*
 * Converts TIFF directories between their file form and a sorted list of fixed-size entries, and
 * answers queries from that list. Lookups go through Find, a binary search with a one-entry cache;
 * SetEntry and AllocateEntry insert through Store, while ReadDirectory sorts what it gathered and
 * appends it directly. The list holds plain copies of TDirEntry, so whoever removes or replaces an
 * entry must free its block. List indexes start at 1, which leaves 0 to mean "not found".
 * ReadHeader or SetSex settles the byte order that ReadDirectory, WriteHeader and WriteDirectory
 * then use.
 */
#include "pictures/tiff/tiff_directory.h"

#include "core/kernel/handle.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/lists/fixed_list.h"
#include "core/streams/stream_kinds.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

TClass CTIFFDirectory::sClass(kCTIFFDirectoryClassTag, kCObjectClassTag, 0,
                              &CTIFFDirectory::RegisterClass);
TClass CTIFFDirException::sClass(kCTIFFDirExceptionClassTag, kCExceptionClassTag, 0,
                                 &CTIFFDirException::RegisterClass);

namespace {

constexpr int32_t kInlineBytes = 4;
constexpr int kTagCount = 0x10000;

// Decides which member of the value union is live. It is derived from type and count each time, so
// neither may change once a value is stored: two shorts (4 bytes) are inline, three (6 bytes) are
// in a block.
bool IsInline(const TDirEntry& e) {
    return TIFFByteSize(e.type, e.count) <= kInlineBytes;
}

const void* ValueBytes(const TDirEntry& e) {
    return IsInline(e) ? static_cast<const void*>(e.value.bytes) : e.value.block;
}

// Does nothing for inline values, so callers need not test first. The entry keeps its stale
// pointer and must not be used for its value afterwards.
void FreeBlock(TDirEntry& e) {
    if (!IsInline(e)) std::free(e.value.block);
}

void* NewBlock(int64_t size) {
    void* block = std::malloc(static_cast<size_t>(size));
    if (!block) ThrowMemoryException();
    return block;
}

// Sets the stream's byte order for the duration and puts the stream's own back.
class TStreamSexScope {
public:
    // The old order is saved in the initialiser list, before SetSex changes it.
    TStreamSexScope(TStream* stream, bool big) : stream(stream), saved(stream->Swapped()) {
        stream->SetSex(big);
    }
    ~TStreamSexScope() { stream->SetSex(saved); }
    TStreamSexScope(const TStreamSexScope&) = delete;
    TStreamSexScope& operator=(const TStreamSexScope&) = delete;

private:
    TStream* stream;
    bool saved;
};

// Writes an entry's values in the stream's byte order: multi-byte elements one by one.
void WriteValues(TStream* stream, const TDirEntry& e, int32_t size) {
    const auto* bytes = static_cast<const uint8_t*>(ValueBytes(e));
    const int element = CTIFFDirectory::Sizeof(e.type);
    // Single bytes have no order, and a stream that does not reverse takes the machine's bytes as
    // they are, so both go out in one call.
    if (!stream->ReversesValues() || element == 1) {
        stream->Write(size, bytes);
        return;
    }
    // A rational is two separate 32-bit numbers. Reversing its 8 bytes as one value would swap
    // numerator and denominator, so it is written in 4-byte steps like a long.
    if (e.type == kTIFFRational || e.type == kTIFFSRational || element == 4) {
        for (int32_t i = 0; i < size; i += 4) {
            uint32_t v;
            std::memcpy(&v, bytes + i, 4);
            *stream << v;
        }
    } else if (element == 2) {
        for (int32_t i = 0; i < size; i += 2) {
            uint16_t v;
            std::memcpy(&v, bytes + i, 2);
            *stream << v;
        }
    } else { // 8-byte values, each reversed
        // Written as raw bytes from back to front: 01 02 03 04 05 06 07 08 goes out as 08 07 06 05
        // 04 03 02 01.
        for (int32_t i = 0; i < size; i += 8) {
            uint8_t reversed[8];
            for (int k = 0; k < 8; ++k)
                reversed[k] = bytes[i + 7 - k];
            stream->Write(8, reversed);
        }
    }
}

// Reads `size` bytes of values in the stream's byte order into machine order.
void ReadValues(TStream* stream, int type, int32_t size, void* destination) {
    const int element = CTIFFDirectory::Sizeof(type);
    // As in WriteValues, the halves of a rational are ordered separately: 16 bytes are two
    // rationals and are read as four 4-byte elements.
    if (type == kTIFFRational || type == kTIFFSRational)
        stream->ReadSexed(size / 4, 4, destination);
    else
        stream->ReadSexed(size / element, element, destination);
}

} // namespace

// The product is formed in 64 bits because a count from a file can be huge: 2147483647 doubles
// give 17179869176, which callers can still compare with their limits.
int64_t TIFFByteSize(int type, int32_t count) {
    if (count < 0) return -1;
    return int64_t{count} * CTIFFDirectory::Sizeof(type);
}

// 0x00480000 (72.0) becomes 72/1, while 0x00018000 (1.5) keeps its fraction as 98304/65536.
TIFFRational& TIFFRational::operator=(int32_t fixed) {
    if ((fixed & 0xFFFF) != 0) {
        numerator = static_cast<uint32_t>(fixed);
        denominator = 0x10000;
    } else {
        numerator = static_cast<uint32_t>(fixed >> 16);
        denominator = 1;
    }
    return *this;
}

// Throws a pointer whose static type is CException*, so a handler must catch CException*; one for
// CTIFFDirException* would not match.
void ThrowTIFFDirError(int32_t code, uint16_t tag) {
    throw static_cast<CException*>(new CTIFFDirException(code, tag));
}

// ---- the directory ----

CTIFFDirectory::CTIFFDirectory(const CObject* owner)
    : CObject(owner), entries(new CFixedList(this, sizeof(TDirEntry), 0, 0, 0, 0)) {}

// The blocks must go first, while the list that holds the only pointers to them still exists.
CTIFFDirectory::~CTIFFDirectory() {
    DeleteAll();
    entries->Release();
}

// The byte and text types share the default of 1 with unknown types, so values of an unknown type
// are carried as raw bytes and never reordered.
int CTIFFDirectory::Sizeof(int type) {
    switch (type) {
    case kTIFFShort:
    case kTIFFSShort:
        return 2;
    case kTIFFLong:
    case kTIFFSLong:
    case kTIFFFloat:
        return 4;
    case kTIFFRational:
    case kTIFFSRational:
    case kTIFFDouble:
        return 8;
    default:
        return 1;
    }
}

int32_t CTIFFDirectory::EntryCount() const {
    return entries->Count();
}

// The copy shares its block pointer with the list, which remains the owner. A caller may read
// through it but frees it only after taking the entry out of the list.
TDirEntry CTIFFDirectory::EntryAt(int32_t index) const {
    TDirEntry e;
    entries->GetAt(index, &e);
    return e;
}

void CTIFFDirectory::NoteCache(uint16_t tag, int32_t index) const {
    cachedTag = tag;
    cachedIndex = index;
}

// Relies on the list being in ascending tag order without duplicates.
int32_t CTIFFDirectory::Position(uint16_t tag, bool* found) const {
    // A cachedTag of 0 means the cache is empty, so tag 0 itself always takes the search.
    if (cachedTag != 0 && cachedTag == tag) {
        *found = true;
        return cachedIndex;
    }
    int32_t low = 1;
    int32_t high = entries->Count();
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const uint16_t t = EntryAt(middle).tag;
        if (t == tag) {
            *found = true;
            return middle;
        }
        if (t < tag)
            low = middle + 1;
        else
            high = middle - 1;
    }
    *found = false;
    // low has come to rest on the first entry with a larger tag, or one past the end. With tags
    // 256, 258 and 262, looking for 259 moves low to 3, and inserting before 3 keeps the order.
    return low;
}

int32_t CTIFFDirectory::Find(uint16_t tag) const {
    bool found;
    const int32_t index = Position(tag, &found);
    if (!found) return 0;
    NoteCache(tag, index);
    return index;
}

TDirEntry CTIFFDirectory::Required(uint16_t tag) const {
    const int32_t index = Find(tag);
    if (index == 0) ThrowTIFFDirError(kTIFFTagMissing, tag);
    return EntryAt(index);
}

// Takes over the entry's block only on success. If the list throws, the block still belongs to the
// caller, which frees it.
void CTIFFDirectory::Store(const TDirEntry& entry) {
    bool found;
    const int32_t index = Position(entry.tag, &found);
    if (found) {
        TDirEntry old = EntryAt(index);
        entries->ReplaceAt(index, &entry);
        // Freed only after the replacement has succeeded, so a failing ReplaceAt leaves the old
        // entry with a valid block.
        FreeBlock(old);
        return;
    }
    entries->InsertBefore(index, &entry, true);
    // Inserting moves later entries up by one. With the cache at index 4 and an insertion at 2,
    // the cached entry is now at 5; without the step the next Find would answer its neighbour.
    if (cachedTag != 0 && cachedIndex >= index) ++cachedIndex;
}

// The data is copied before Store frees any replaced block, so it may point into the present value
// of the same tag.
void CTIFFDirectory::SetEntry(uint16_t tag, int type, int32_t count, const void* data) {
    const int64_t size = TIFFByteSize(type, count);
    if (size < 0 || size > INT32_MAX) ThrowTIFFDirError(kTIFFBadCount, tag);
    TDirEntry e{};
    e.tag = tag;
    e.type = static_cast<int16_t>(type);
    e.count = count;
    if (size <= kInlineBytes) {
        if (size > 0) std::memcpy(e.value.bytes, data, static_cast<size_t>(size));
    } else {
        e.value.block = NewBlock(size);
        std::memcpy(e.value.block, data, static_cast<size_t>(size));
    }
    try {
        Store(e);
    } catch (...) {
        FreeBlock(e);
        throw;
    }
}

// The block is zeroed and stays owned by the directory, so the pointer is valid until the tag is
// replaced or deleted. Sizes of 4 bytes or fewer are refused because such values live inside the
// list entry and have no block to hand out.
void* CTIFFDirectory::AllocateEntry(uint16_t tag, int type, int32_t count) {
    const int64_t size = TIFFByteSize(type, count);
    if (size <= kInlineBytes || size > INT32_MAX) ThrowTIFFDirError(kTIFFBadCount, tag);
    TDirEntry e{};
    e.tag = tag;
    e.type = static_cast<int16_t>(type);
    e.count = count;
    e.value.block = NewBlock(size);
    std::memset(e.value.block, 0, static_cast<size_t>(size));
    try {
        Store(e);
    } catch (...) {
        FreeBlock(e);
        throw;
    }
    return e.value.block;
}

// A missing tag is ignored. The local copy keeps the block pointer alive past DeleteAt so that it
// can be freed.
void CTIFFDirectory::DeleteEntry(uint16_t tag) {
    const int32_t index = Find(tag);
    if (index == 0) return;
    TDirEntry e = EntryAt(index);
    entries->DeleteAt(index);
    FreeBlock(e);
    // Find set the cache to the deleted entry.
    cachedTag = 0;
    cachedIndex = 0;
}

// SetArrayCount drops the entries without knowing about their blocks, so these are freed
// beforehand. The cache is reset because its index no longer refers to anything.
void CTIFFDirectory::DeleteAll() {
    for (int32_t i = entries->Count(); i >= 1; --i) {
        TDirEntry e = EntryAt(i);
        FreeBlock(e);
    }
    entries->SetArrayCount(0, 0);
    cachedTag = 0;
    cachedIndex = 0;
}

// ---- queries ----

bool CTIFFDirectory::LookupEntry(uint16_t tag, int* type, int32_t* count, int32_t* byteSize) const {
    const int32_t index = Find(tag);
    if (index == 0) return false;
    const TDirEntry e = EntryAt(index);
    if (type) *type = e.type;
    if (count) *count = e.count;
    if (byteSize) *byteSize = static_cast<int32_t>(TIFFByteSize(e.type, e.count));
    return true;
}

// The first value of an entry of one value held inline, as `T`.
template <class T>
static T Inline(const TDirEntry& e) {
    T v;
    std::memcpy(&v, e.value.bytes, sizeof v);
    return v;
}

TDirEntry CTIFFDirectory::RequiredSingle(uint16_t tag) const {
    const TDirEntry e = Required(tag);
    if (e.count != 1) ThrowTIFFDirError(kTIFFBadCount, tag);
    return e;
}

// Accepts the three unsigned integer types and widens them. Signed types are refused here and
// served by GetInt.
uint32_t CTIFFDirectory::GetUInt(uint16_t tag) const {
    const TDirEntry e = RequiredSingle(tag);
    if (e.type == kTIFFByte) return Inline<uint8_t>(e);
    if (e.type == kTIFFShort) return Inline<uint16_t>(e);
    if (e.type == kTIFFLong) return Inline<uint32_t>(e);
    ThrowTIFFDirError(kTIFFBadEntryType, tag);
}

int32_t CTIFFDirectory::GetInt(uint16_t tag) const {
    const TDirEntry e = RequiredSingle(tag);
    if (e.type == kTIFFSByte) return Inline<int8_t>(e);
    if (e.type == kTIFFSShort) return Inline<int16_t>(e);
    if (e.type == kTIFFSLong) return Inline<int32_t>(e);
    ThrowTIFFDirError(kTIFFBadEntryType, tag);
}

void CTIFFDirectory::GetRational(uint16_t tag, TIFFRational* out) const {
    const TDirEntry e = RequiredSingle(tag);
    // A whole number stored as a long is accepted too: 300 is answered as 300/1.
    if (e.type == kTIFFLong) {
        out->numerator = Inline<uint32_t>(e);
        out->denominator = 1;
    } else if (e.type == kTIFFRational) {
        // A rational takes 8 bytes and is therefore always in a block, numerator first.
        std::memcpy(&out->numerator, e.value.block, 4);
        std::memcpy(&out->denominator, static_cast<const uint8_t*>(e.value.block) + 4, 4);
    } else {
        ThrowTIFFDirError(kTIFFBadEntryType, tag);
    }
}

int32_t CTIFFDirectory::GetUIntValues(uint16_t tag, uint32_t* values, int32_t max) const {
    const TDirEntry e = Required(tag);
    if (e.type != kTIFFByte && e.type != kTIFFShort && e.type != kTIFFLong)
        ThrowTIFFDirError(kTIFFBadEntryType, tag);
    // Clamped at both ends, so a negative max copies nothing.
    const int32_t n = std::max(0, std::min(max, e.count));
    const auto* bytes = static_cast<const uint8_t*>(ValueBytes(e));
    for (int32_t i = 0; i < n; ++i) {
        if (e.type == kTIFFByte) {
            values[i] = bytes[i];
        } else if (e.type == kTIFFShort) {
            uint16_t v;
            std::memcpy(&v, bytes + 2 * i, 2);
            values[i] = v;
        } else {
            std::memcpy(&values[i], bytes + 4 * i, 4);
        }
    }
    return n;
}

int32_t CTIFFDirectory::GetUIntValues(uint16_t tag, RItem* item, int32_t max) const {
    const TDirEntry e = Required(tag);
    const int32_t n = std::max(0, std::min(max, e.count));
    if (n == 0) {
        *item = RItem();
        return 0;
    }
    item->New(4 * n, 0);
    // The item must be unlocked on both paths. After an error, such as a wrong entry type, it is
    // unlocked first and then emptied, so no half-filled values are left behind.
    THandle h;
    item->Lock(&h, true);
    int32_t got = 0;
    try {
        got = GetUIntValues(tag, reinterpret_cast<uint32_t*>(h.Lock()), n);
    } catch (...) {
        item->Unlock(&h);
        *item = RItem();
        throw;
    }
    item->Unlock(&h, true);
    return got;
}

// max counts bytes, not values, so a limit that is no multiple of the element size cuts the last
// value short. The bytes are in machine order.
int32_t CTIFFDirectory::GetEntryData(uint16_t tag, void* buffer, int32_t max) const {
    const TDirEntry e = Required(tag);
    const int32_t n = static_cast<int32_t>(
        std::max<int64_t>(0, std::min<int64_t>(max, TIFFByteSize(e.type, e.count))));
    if (n > 0) std::memcpy(buffer, ValueBytes(e), static_cast<size_t>(n));
    return n;
}

TStream* CTIFFDirectory::AcquireEntryReadAccess(uint16_t tag) const {
    const TDirEntry e = Required(tag);
    const auto size = static_cast<int32_t>(TIFFByteSize(e.type, e.count));
    if (size == 0) {
        // Static, so the address outlives the empty stream built over it.
        static const uint8_t kNothing = 0;
        return new TPtrStream(static_cast<const void*>(&kNothing), 0);
    }
    // Copying the bytes keeps the stream independent of later changes to the entry.
    auto* stream = new TBufferStream(size, false);
    std::memcpy(stream->Buffer(nullptr), ValueBytes(e), static_cast<size_t>(size));
    return stream;
}

// ---- files ----

int32_t CTIFFDirectory::ReadHeader(TStream* stream) {
    DeleteAll();
    const TStreamSexScope scope(stream, false);
    const int32_t available = stream->EoF();
    stream->SetPos(0);
    if (available < 2) ThrowTIFFDirError(kTIFFBadByteOrder, 0);
    // Both marks consist of two equal bytes, so they read the same in either byte order and can be
    // tested before the order is known.
    uint16_t mark;
    *stream >> mark;
    if (mark != kTIFFMarkLittle && mark != kTIFFMarkBig) ThrowTIFFDirError(kTIFFBadByteOrder, 0);
    bigEndian = mark == kTIFFMarkBig;
    stream->SetSex(bigEndian);
    if (available < 4) ThrowTIFFDirError(kTIFFBadMagic, 0);
    uint16_t magic;
    *stream >> magic;
    if (magic != kTIFFMagic) ThrowTIFFDirError(kTIFFBadMagic, 0);
    if (available < kTIFFHeaderSize) ThrowTIFFDirError(kTIFFBadValueOffset, 0);
    uint32_t offset;
    *stream >> offset;
    // An offset of 0x80000000 or more turns negative here, and ReadDirectory refuses negative
    // offsets.
    return static_cast<int32_t>(offset);
}

int32_t CTIFFDirectory::ReadDirectory(TStream* stream, int32_t offset) {
    // Whatever was held before is gone even if the offset proves bad. This also empties the cache,
    // which matters because commit inserts without going through Store.
    DeleteAll();
    const TStreamSexScope scope(stream, bigEndian);
    const int64_t length = stream->EoF();
    if (offset < 0 || offset > length - 2) ThrowTIFFDirError(kTIFFBadValueOffset, 0);
    stream->SetPos(offset);
    uint16_t n;
    *stream >> n;
    if (n == 0) ThrowTIFFDirError(kTIFFNoEntries, 0);
    // The whole entry table must fit: two entries at offset 8 need 8 + 2 + 24 = 34 bytes. The
    // offset of the next directory is not counted, since it may be absent.
    if (offset + 2 + int64_t{kTIFFEntrySize} * n > length) ThrowTIFFDirError(kTIFFBadCount, 0);

    // Entries are gathered first and put into the list in tag order at the end (also when an
    // error stops the reading), so that a file with its tags in reverse order costs no more
    // than one in order.
    std::vector<TDirEntry> read;
    // Room for all n entries up front means push_back never reallocates, so it cannot fail while e
    // holds a block that nothing else would free.
    read.reserve(n);
    std::vector<bool> seen(kTagCount);
    auto commit = [&] {
        std::sort(read.begin(), read.end(),
                  [](const TDirEntry& a, const TDirEntry& b) { return a.tag < b.tag; });
        for (const TDirEntry& e : read)
            entries->InsertBefore(entries->Count() + 1, &e, true);
        read.clear();
    };
    int64_t blockBytes = 0; // all value blocks together stay within the stream's length
    uint32_t next = 0;
    try {
        for (int32_t i = 0; i < n; ++i) {
            TDirEntry e{};
            uint16_t type;
            int32_t count;
            *stream >> e.tag >> type >> count;
            e.type = static_cast<int16_t>(type);
            e.count = count;
            const int64_t size = TIFFByteSize(e.type, count);
            if (size < 0 || size > length) ThrowTIFFDirError(kTIFFBadCount, e.tag);
            // The first entry of a tag wins. Later ones are still read to their end, so that the
            // stream stands at the next entry.
            const bool duplicate = seen[e.tag];
            if (size <= kInlineBytes) {
                const int element = Sizeof(e.type);
                // Inline values sit at the front of the 4-byte field. Two shorts must be reordered
                // separately: 00 01 00 02 holds 1 and 2, and reversing all four bytes at once
                // would exchange them.
                if (bigEndian && element == 2) {
                    uint16_t v[2];
                    *stream >> v[0] >> v[1];
                    std::memcpy(e.value.bytes, v, 4);
                } else if (bigEndian && element == 4) {
                    uint32_t v;
                    *stream >> v;
                    std::memcpy(e.value.bytes, &v, 4);
                } else {
                    stream->Read(kInlineBytes, e.value.bytes);
                }
                if (!duplicate) read.push_back(e);
            } else {
                int32_t valueOffset;
                *stream >> valueOffset;
                if (duplicate) continue;
                if (valueOffset < 0) ThrowTIFFDirError(kTIFFBadValueOffset, e.tag);
                if (valueOffset + size > length) ThrowTIFFDirError(kTIFFBadValueOffset, e.tag);
                // Entries may point at the same bytes, so each could pass the checks above while
                // their sum grows without limit. In a stream of 1000 bytes, a second value of 600
                // is refused.
                if (blockBytes + size > length) ThrowTIFFDirError(kTIFFBadCount, e.tag);
                blockBytes += size;
                // Reading the value moves the stream away from the table, so the position of the
                // next entry is kept here and restored below.
                const int32_t back = stream->GetPos();
                e.value.block = NewBlock(size);
                try {
                    stream->SetPos(valueOffset);
                    ReadValues(stream, e.type, static_cast<int32_t>(size), e.value.block);
                } catch (...) {
                    // Until it is in the gathered entries the block has no other owner, so a
                    // failed read must free it here.
                    std::free(e.value.block);
                    throw;
                }
                read.push_back(e);
                stream->SetPos(back);
            }
            seen[e.tag] = true;
        }
        // A directory that ends with the file lacks the next offset: it is the last.
        if (stream->EoF() - stream->GetPos() >= 4) *stream >> next;
    } catch (...) {
        // Entries read before the error stay available to a caller that catches it.
        commit();
        throw;
    }
    commit();
    return static_cast<int32_t>(next);
}

void CTIFFDirectory::WriteHeader(TStream* stream, uint32_t firstDirectoryOffset) {
    const TStreamSexScope scope(stream, bigEndian);
    stream->SetPos(0);
    *stream << (bigEndian ? kTIFFMarkBig : kTIFFMarkLittle) << kTIFFMagic << firstDirectoryOffset;
}

void CTIFFDirectory::WriteDirectory(TStream* stream) {
    const TStreamSexScope scope(stream, bigEndian);
    const int32_t n = entries->Count();
    *stream << static_cast<uint16_t>(n);
    // Values start right after the table and the 4-byte next offset. With the directory at 8 and
    // three entries, the position is now 10, so the first value goes to 10 + 36 + 4 = 50.
    int64_t valueOffset = int64_t{stream->GetPos()} + int64_t{kTIFFEntrySize} * n + 4;
    for (int32_t i = 1; i <= n; ++i) {
        const TDirEntry e = EntryAt(i);
        const auto size = static_cast<int32_t>(TIFFByteSize(e.type, e.count));
        *stream << e.tag << static_cast<uint16_t>(e.type) << e.count;
        if (size > kInlineBytes) {
            *stream << static_cast<uint32_t>(valueOffset);
            // An odd size is padded by one byte: 5 bytes take 6. The second loop must write the
            // same padding in the same order, or the offsets given here would miss their values.
            valueOffset += size + (size & 1);
            continue;
        }
        WriteValues(stream, e, size);
        // Short values are filled up with zeros behind them, so each entry keeps its 12 bytes.
        for (int32_t k = size; k < kInlineBytes; ++k)
            stream->WriteByte(0);
    }
    *stream << uint32_t{0};
    for (int32_t i = 1; i <= n; ++i) {
        const TDirEntry e = EntryAt(i);
        const auto size = static_cast<int32_t>(TIFFByteSize(e.type, e.count));
        if (size <= kInlineBytes) continue;
        WriteValues(stream, e, size);
        if (size & 1) stream->WriteByte(0);
    }
}

// ---- iteration ----

TTIFFDirIterator::TTIFFDirIterator(CTIFFDirectory* directory) : directory(directory) {
    if (!directory) ThrowError(kStatusMissing);
    // The reference keeps the directory and its list alive for as long as the iterator exists.
    directory->AddRef();
    iterator.ReUse(directory->entries, 1, directory->entries->Count(), false);
}

TTIFFDirIterator::~TTIFFDirIterator() {
    // Lets go of the list before the reference, since Release may destroy the directory and the
    // list with it.
    iterator.ReUse(nullptr, 1, 0, false);
    directory->Release();
}

bool TTIFFDirIterator::PlusPlus(uint16_t* tag, int* type, int32_t* count, int32_t* byteSize) {
    int32_t index;
    if (!iterator.PlusPlus(&index)) return false;
    const TDirEntry e = directory->EntryAt(index);
    // Caching the entry just reached lets a query for the same tag, the usual next step, skip the
    // search.
    directory->NoteCache(e.tag, index);
    if (tag) *tag = e.tag;
    if (type) *type = e.type;
    if (count) *count = e.count;
    if (byteSize) *byteSize = static_cast<int32_t>(TIFFByteSize(e.type, e.count));
    return true;
}
