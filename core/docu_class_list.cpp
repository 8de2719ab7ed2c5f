/*
 * Keeps a numbered dictionary of class layouts for a document, so that data written under one set
 * of class versions can still be interpreted under another. MakeDocuClassIndex finds or creates
 * the entry for a class, and creation recurses into its base and embedded structures, which
 * entries refer to by 1-based index. Entries are held in the inherited list as packed bytes, with
 * Encode and Decode converting between those and TDocuClassEntry. Two side tables follow the list:
 * descriptors ties an index to a registered class, and cache holds decoded entries until a change
 * to the list clears it. LoadDict rebuilds all of this from a stream and then marks which entries
 * still agree with the registered classes.
 */
#include "core/docu_class_list.h"

#include "core/byte_order.h"
#include "core/class_list.h"
#include "core/stream.h"

#include <algorithm>
#include <cstring>

TClass CDocuClassList::sClass(kCDocuClassListClassTag, kCUseVarListClassTag, 0,
                              &CDocuClassList::RegisterClass);

void CDocuClassList::RegisterClass() {}

namespace {

constexpr uint32_t kTypeDouble = 0x45840;
constexpr int32_t kMaxEntries = 0x7FFF; // entry indices are 16-bit in object records
// Largest stored length LoadDict accepts for one entry; it is tested before the buffer is
// allocated.
constexpr int32_t kMaxEntryBytes = 0x10000;
constexpr uint32_t kMaxRestoredUses = 0x100000;

// FieldSize reports 0 for these types, so they add nothing to StoredBytes.
bool IsEntryValueType(uint32_t type) {
    return type == 0x41840 || type == 0x42040 || type == 0x37040 || type == 0x64040;
}

void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, and Put16 writes the low byte first, so 0x12345678 becomes 78 56 34 12 whatever
// the byte order of the machine.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Get32(const uint8_t* p) {
    // The upper half is widened to unsigned before the shift, because shifting a promoted signed
    // int could reach the sign bit.
    return Get16(p) | static_cast<uint32_t>(Get16(p + 2)) << 16;
}

// Writes a 20-byte header and 12 bytes per field, the offsets Decode reads back. A class name
// found in an old entry is not kept, since the decoded form has no place for it.
std::vector<uint8_t> Encode(const TDocuClassEntry& e) {
    std::vector<uint8_t> b;
    Put16(b, static_cast<uint16_t>(kEntryHeaderBytes));
    Put16(b, e.flags);
    Put32(b, 0); // the matched descriptor lives only in memory
    Put32(b, e.tag);
    Put16(b, static_cast<uint16_t>(e.version));
    Put16(b, static_cast<uint16_t>(e.baseIndex));
    Put32(b, e.fallbackTag);
    for (const TStoredField& f : e.fields) {
        Put32(b, f.tag);
        Put32(b, f.type);
        b.push_back(f.kind);
        b.push_back(f.count);
        Put16(b, static_cast<uint16_t>(f.size));
    }
    return b;
}

// Unpacks an entry; false when the bytes do not hold one. Old entries with a 16-byte header
// have no fallback tag; a class name between header and fields is skipped.
bool Decode(const uint8_t* p, uint32_t size, TDocuClassEntry* e) {
    if (size < static_cast<uint32_t>(kEntryOldHeaderBytes)) return false;
    const int32_t header = static_cast<int16_t>(Get16(p));
    if (header < kEntryOldHeaderBytes || static_cast<uint32_t>(header) > size) return false;
    // What follows the header must be whole 12-byte fields: 44 bytes with a 20-byte header hold
    // two fields, while 45 bytes are rejected.
    if ((size - static_cast<uint32_t>(header)) % kEntryFieldBytes != 0) return false;
    e->flags = Get16(p + 2);
    e->tag = Get32(p + 8);
    e->version = static_cast<int16_t>(Get16(p + 12));
    e->baseIndex = static_cast<int16_t>(Get16(p + 14));
    e->fallbackTag = header >= kEntryHeaderBytes ? Get32(p + 16) : 0;
    e->fields.clear();
    for (uint32_t at = static_cast<uint32_t>(header); at < size; at += kEntryFieldBytes) {
        const uint8_t* f = p + at;
        e->fields.push_back(
            {Get32(f), Get32(f + 4), f[8], f[9], static_cast<int16_t>(Get16(f + 10))});
    }
    return true;
}

// The same entry with every 16- and 32-bit field reversed, for data of the other byte order.
void SwapEntry(uint8_t* p, uint32_t size) {
    // Both helpers check the bounds themselves, because swapping runs before Decode has validated
    // the entry.
    auto swap16 = [&](uint32_t at) {
        if (at + 2 <= size) std::swap(p[at], p[at + 1]);
    };
    auto swap32 = [&](uint32_t at) {
        if (at + 4 <= size) {
            std::swap(p[at], p[at + 3]);
            std::swap(p[at + 1], p[at + 2]);
        }
    };
    if (size < 2) return;
    // The header length has to be swapped before it is read, since it decides where the name and
    // the fields lie. Bytes 4 to 7 are left alone because Decode ignores them.
    swap16(0);
    const int32_t header = static_cast<int16_t>(Get16(p));
    swap16(2);
    swap32(8);
    swap16(12);
    swap16(14);
    if (header >= kEntryHeaderBytes) swap32(16);
    if (header > kEntryHeaderBytes) {
        // The class name: packed length, then 16-bit characters.
        uint32_t at = static_cast<uint32_t>(kEntryHeaderBytes);
        uint32_t n = p[at];
        uint32_t lengthBytes = 1;
        // A first byte from 0x80 to 0xBF starts a two-byte length with 14 value bits: 0x81 0x05
        // gives 0x105, or 261. The loop below treats that length as bytes, not characters.
        if (n >= 0x80 && n < 0xC0 && at + 2 <= size) {
            n = ((n & 0x3F) << 8) | p[at + 1];
            lengthBytes = 2;
        }
        for (uint32_t c = at + lengthBytes;
             c + 2 <= static_cast<uint32_t>(header) && c < at + lengthBytes + n; c += 2)
            swap16(c);
    }
    if (header < 0) return;
    for (uint32_t at = static_cast<uint32_t>(header); at + kEntryFieldBytes <= size;
         at += kEntryFieldBytes) {
        swap32(at);
        swap32(at + 4);
        // The kind and count at offsets 8 and 9 are single bytes and need no swap.
        swap16(at + 10);
    }
}

} // namespace

CDocuClassList::CDocuClassList() : CUseVarList(nullptr, 0, 0, 0, 0) {}

int32_t CDocuClassList::FieldSize(const TFieldRecord& f) {
    if (f.kindFlags & kFieldEmbedded) {
        const TClassRecord* r = gClassList->Record(static_cast<int32_t>(f.typeId));
        return r ? 0 : 0; // filled from the structure's entry
    }
    // The order of the tests matters. Either 0x30 bit gives 4 bytes before the 0xC0 bits are
    // looked at, so low bits 0x90 mean 4 while 0x80 means 2. The exact type comparisons must come
    // before the final default, which would otherwise return 4 for them.
    if (f.typeId & 0x30) return 4;
    if (f.typeId == kTypeDouble) return 8;
    if (IsEntryValueType(f.typeId)) return 0;
    if ((f.typeId & 0xC0) == 0x80) return 2;
    if ((f.typeId & 0xC0) == 0xC0) return 1;
    return 4;
}

TStruct* CDocuClassList::Descriptor(int32_t index) const {
    if (index < 1 || index > static_cast<int32_t>(descriptors.size())) return nullptr;
    return descriptors[static_cast<size_t>(index - 1)];
}

// Grows the table on demand with null gaps: setting index 5 in a table of two leaves 3 and 4
// without a descriptor.
void CDocuClassList::SetDescriptor(int32_t index, TStruct* d) {
    if (index < 1) return;
    if (static_cast<int32_t>(descriptors.size()) < index)
        descriptors.resize(static_cast<size_t>(index), nullptr);
    descriptors[static_cast<size_t>(index - 1)] = d;
}

// Decodes an entry on first use and remembers failures too, through present. The returned pointer
// lasts only until the cache is cleared or resized, so it must not be held across StoreEntry,
// DeleteAt or MakeEntry; Entry hands out a copy for that purpose.
const TDocuClassEntry* CDocuClassList::CachedEntry(int32_t index) {
    if (index < 1 || index > Count()) return nullptr;
    if (static_cast<int32_t>(cache.size()) < Count()) cache.resize(static_cast<size_t>(Count()));
    TCached& c = cache[static_cast<size_t>(index - 1)];
    if (!c.valid) {
        std::vector<uint8_t> b(ElementSize(index));
        uint32_t size = 0;
        GetAt(index, b.data(), static_cast<uint32_t>(b.size()), &size);
        c.present = Decode(b.data(), size, &c.entry);
        // -1 means the size has not been worked out yet; 0 is a valid total.
        c.storedBytes = -1;
        c.valid = true;
    }
    return c.present ? &c.entry : nullptr;
}

bool CDocuClassList::Entry(int32_t index, TDocuClassEntry* out) {
    const TDocuClassEntry* e = CachedEntry(index);
    if (!e) return false;
    *out = *e;
    return true;
}

void CDocuClassList::DeleteAt(int32_t index) {
    cache.clear();
    CUseVarList::DeleteAt(index);
}

void CDocuClassList::StoreEntry(int32_t index, const TDocuClassEntry& entry) {
    // The whole cache goes, not just this slot, because the storedBytes of derived entries include
    // this one. As this happens before Encode, the entry passed in must not itself live in the
    // cache.
    cache.clear();
    const std::vector<uint8_t> b = Encode(entry);
    ReplaceAt(index, b.data(), static_cast<uint32_t>(b.size()));
}

// Returns the index of an entry for the class and counts one more use of it. When an object is
// given, its own class replaces cls. An entry marked as differing is never reused, so a class
// loaded with another layout gets a fresh entry beside the old one.
int32_t CDocuClassList::MakeDocuClassIndex(TStruct* cls, CObject* object) {
    if (object) cls = object->Class();
    if (!cls || cls->classIndex < 1) ThrowError(kStatusMissing);
    for (int32_t i = 1; i <= Count(); ++i) {
        const TDocuClassEntry* e = CachedEntry(i);
        if (!e || Descriptor(i) != cls || UseCountAt(i) <= 0) continue;
        if (e->tag == cls->tag && e->version == cls->version && !(e->flags & kEntryDiffers)) {
            UseAt(i);
            return i;
        }
    }
    return MakeEntry(cls);
}

// Adds an entry in two steps: a placeholder without fields reserves the index, then the finished
// entry overwrites it. Base and embedded structures are entered in between, so the index must
// remain valid while they are inserted.
int32_t CDocuClassList::MakeEntry(TStruct* cls) {
    const TClassRecord* r = gClassList->Record(cls->classIndex);
    if (!r) ThrowError(kStatusMissing);
    if (Count() >= kMaxEntries) ThrowError(kStatusBadParameter);
    TDocuClassEntry e;
    e.flags = static_cast<uint16_t>(r->classFlags & 0xFF);
    e.tag = cls->tag;
    e.version = cls->version;
    std::vector<uint8_t> placeholder = Encode(e);
    cache.clear();
    const int32_t index =
        InsertInOrder(placeholder.data(), static_cast<uint32_t>(placeholder.size()));
    // Set before the recursion so that a nested search for the same class can match the
    // placeholder instead of starting another entry.
    SetDescriptor(index, cls);
    if (cls->base && cls->base->tag != kCBaseClassTag && cls->base->classIndex > 0)
        e.baseIndex = static_cast<int16_t>(MakeDocuClassIndex(cls->base, nullptr));
    for (const TFieldRecord& f : r->fields) {
        TStoredField s{f.fieldTag, f.typeId, f.kindFlags, f.count, 0};
        if (f.kindFlags & kFieldEmbedded) {
            const TClassRecord* sub = gClassList->Record(static_cast<int32_t>(f.typeId));
            if (!sub) continue;
            const int32_t subIndex = MakeDocuClassIndex(sub->descriptor, nullptr);
            // For an embedded structure the type holds its entry index instead of a type id;
            // LoadDict checks and follows it as such.
            s.type = static_cast<uint32_t>(subIndex);
            s.size = static_cast<int16_t>(StoredBytes(subIndex));
        } else {
            if (f.typeId == 0x47800 || f.typeId == 0x48000 || f.typeId == 0x1F4000 ||
                f.typeId == 0x203800)
                s.kind |= kFieldDocItemRef;
            s.size = static_cast<int16_t>(FieldSize(f));
        }
        e.fields.push_back(s);
    }
    StoreEntry(index, e);
    return index;
}

// Sums the fields of the entry and of its bases, counting a field with count 0 once. Three 2-byte
// elements plus a base with one 4-byte field give 10. Embedded structures contribute through the
// size already recorded in their field.
int32_t CDocuClassList::StoredBytes(int32_t index) {
    if (!CachedEntry(index)) return 0;
    TCached& c = cache[static_cast<size_t>(index - 1)];
    if (c.storedBytes >= 0) return c.storedBytes;
    int32_t total = 0;
    // The depth limit ends the walk even if stored base links form a loop.
    for (int32_t at = index, depth = 0; at > 0 && depth < kMaxClassChain; ++depth) {
        const TDocuClassEntry* e = CachedEntry(at);
        if (!e) break;
        for (const TStoredField& f : e->fields)
            total += std::max<int32_t>(f.count, 1) * f.size;
        at = e->baseIndex;
    }
    cache[static_cast<size_t>(index - 1)].storedBytes = total;
    return total;
}

// The first matching condition wins: 3 without a descriptor, 2 when a fallback class stands in, 1
// when the layout differs, otherwise 0. An index without a readable entry also gives 0.
int32_t CDocuClassList::ClassState(int32_t index) {
    TDocuClassEntry e;
    if (!Entry(index, &e)) return 0;
    if (!Descriptor(index)) return 3;
    if (e.flags & kEntryReplaced) return 2;
    if (e.flags & kEntryDiffers) return 1;
    return 0;
}

uint32_t CDocuClassList::ClassType(int32_t index) {
    TDocuClassEntry e;
    return Entry(index, &e) ? e.tag : 0;
}

// Looks for tag in the entry and then up its base chain, returning the version stored there. Tag 0
// accepts the entry itself, and -1 means nothing matched.
int16_t CDocuClassList::ClassVersion(int32_t index, uint32_t tag) {
    for (int32_t depth = 0; index > 0 && depth < kMaxClassChain; ++depth) {
        TDocuClassEntry e;
        if (!Entry(index, &e)) break;
        if (tag == 0 || e.tag == tag) return e.version;
        index = e.baseIndex;
    }
    return -1;
}

// Stored form: packed count, then per element the packed use count, the packed byte length
// and the entry bytes (low byte first as written by this program).
void CDocuClassList::WriteDict(TStream& stream) {
    stream.WritePackedUInt32(static_cast<uint32_t>(Count()));
    // Entries without uses are written as well, since leaving one out would shift the indices that
    // base and embedded links rely on.
    for (int32_t i = 1; i <= Count(); ++i) {
        const int32_t uses = std::max<int32_t>(UseCountAt(i), 0);
        std::vector<uint8_t> b(ElementSize(i));
        uint32_t size = 0;
        GetAt(i, b.data(), static_cast<uint32_t>(b.size()), &size);
        stream.WritePackedUInt32(static_cast<uint32_t>(uses));
        stream.WritePackedUInt32(size);
        stream.Write(static_cast<int32_t>(size), b.data());
    }
}

void CDocuClassList::LoadDict(TStream& stream) {
    cache.clear();
    SetArrayCount(0, 0);
    descriptors.clear();
    missing = false;
    const uint32_t count = stream.ReadPackedUInt32();
    if (count > static_cast<uint32_t>(kMaxEntries)) ThrowError(kStatusBadParameter);
    std::vector<TDocuClassEntry> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t uses = stream.ReadPackedUInt32();
        const uint32_t size = stream.ReadPackedUInt32();
        if (size > static_cast<uint32_t>(kMaxEntryBytes) ||
            size > static_cast<uint32_t>(stream.EoF() - stream.GetPos()))
            ThrowError(kStatusBadParameter);
        std::vector<uint8_t> b(size);
        stream.Read(static_cast<int32_t>(size), b.data());
        // Decode expects the low byte first, so the swap has to come before it.
        if (stream.Swapped()) SwapEntry(b.data(), size);
        TDocuClassEntry& e = entries[i];
        if (!Decode(b.data(), size, &e)) ThrowError(kStatusBadParameter);
        // Every entry counts as differing until matching is finished, so one left behind by a
        // later throw is not taken for current.
        e.flags =
            static_cast<uint16_t>((e.flags & ~kEntryReplaced) | kEntryDiffers | kEntryUnmatched);
        for (const TStoredField& f : e.fields) {
            if (f.size < 0) ThrowError(kStatusBadParameter);
            // Links are checked against the full count, not the entries read so far, because they
            // may point forward. The state lookups below rely on these limits.
            if ((f.kind & kFieldEmbedded) && (f.type < 1 || f.type > count))
                ThrowError(kStatusBadParameter);
        }
        if (e.baseIndex < 0 || e.baseIndex > static_cast<int32_t>(count))
            ThrowError(kStatusBadParameter);
        const std::vector<uint8_t> widened = Encode(e);
        cache.clear();
        const int32_t index = InsertInOrder(widened.data(), static_cast<uint32_t>(widened.size()));
        // A use count is restored up to a bound, so that damaged data cannot make this loop
        // run for ever; entries stay while the document is open in any case.
        for (uint32_t u = 1; u < std::min<uint32_t>(uses, kMaxRestoredUses); ++u)
            UseAt(index);
    }
    // Matching: an entry is current when its class is registered at the stored version and its
    // base and embedded structures are current too. Repeated passes settle the chains.
    std::vector<int> state(count, 0); // 0 open, 1 current, 2 differs
    for (uint32_t i = 0; i < count; ++i) {
        TDocuClassEntry& e = entries[i];
        TStruct* d = TStruct::FindClassInfo(e.tag);
        if (d && d->classIndex > 0) {
            SetDescriptor(static_cast<int32_t>(i + 1), d);
        } else if (e.fallbackTag) {
            TStruct* fallback = TStruct::FindClassInfo(e.fallbackTag);
            if (fallback && fallback->classIndex > 0) {
                SetDescriptor(static_cast<int32_t>(i + 1), fallback);
                e.flags |= kEntryReplaced;
                missing = true;
            }
        }
        // A class found under another version keeps its descriptor but counts as differing, as
        // does an entry served by a fallback.
        if (!d || d->version != e.version) state[i] = 2;
    }
    // Each pass settles entries whose links are settled. If 1 is based on 2 and 2 on 3, the first
    // pass settles 3, the second 2 and the third 1; a pass without change ends the loop.
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t i = 0; i < count; ++i) {
            if (state[i] != 0) continue;
            std::vector<uint32_t> links;
            if (entries[i].baseIndex > 0)
                links.push_back(static_cast<uint32_t>(entries[i].baseIndex));
            for (const TStoredField& f : entries[i].fields)
                if (f.kind & kFieldEmbedded) links.push_back(f.type);
            int next = 1;
            for (uint32_t link : links) {
                // A link to itself is skipped, as waiting for it would keep the entry open for
                // good.
                if (link == i + 1) continue;
                // One differing link decides the result at once, even while other links are still
                // open.
                if (state[link - 1] == 2)
                    next = 2;
                else if (state[link - 1] == 0 && next != 2)
                    next = 0;
            }
            if (next != 0) {
                state[i] = next;
                changed = true;
            }
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        TDocuClassEntry& e = entries[i];
        e.flags = static_cast<uint16_t>(e.flags & ~(kEntryUnmatched | kEntryDiffers));
        // A cycle of links that never settled counts as differing: it is read field by field.
        if (state[i] != 1) e.flags |= kEntryDiffers;
        StoreEntry(static_cast<int32_t>(i + 1), e);
    }
}
