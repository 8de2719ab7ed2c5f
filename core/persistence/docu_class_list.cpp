#include "core/persistence/docu_class_list.h"

#include "core/numeric/byte_order.h"
#include "core/kernel/class_list.h"
#include "core/persistence/cluster.h"
#include "core/strings/program_strings.h"
#include "core/strings/str.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"

#include <algorithm>
#include <limits>
#include <cstring>

TClass CDocuClassList::sClass(kCDocuClassListClassTag, kCUseVarListClassTag, 0,
                              &CDocuClassList::RegisterClass);

void CDocuClassList::RegisterClass() {}

namespace {

constexpr uint32_t kClassListTypeDouble = 0x45840;
constexpr int32_t kMaxEntries = 0x7FFF; // entry indices are 16-bit in object records
constexpr size_t kMaxClassNameUnits = 1000;

bool IsEntryValueType(uint32_t type) {
    return type == 0x41840 || type == 0x42040 || type == 0x37040 || type == 0x64040;
}

void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutClassList32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Get32(const uint8_t* p) {
    return Get16(p) | static_cast<uint32_t>(Get16(p + 2)) << 16;
}

// The packed unsigned form of the streams, most significant byte first.
void PutPacked(std::vector<uint8_t>& b, uint32_t v) {
    if (v < 0x80) {
        b.push_back(static_cast<uint8_t>(v));
    } else if (v < 0x4000) {
        b.push_back(static_cast<uint8_t>(0x80 | v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    } else {
        b.push_back(static_cast<uint8_t>(0xC0 | v >> 24));
        b.push_back(static_cast<uint8_t>(v >> 16));
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    }
}

// Reads a packed number from p[0..size); false when it does not fit.
bool GetPacked(const uint8_t* p, uint32_t size, uint32_t* value, uint32_t* used) {
    if (size < 1) return false;
    if (p[0] < 0x80 || p[0] == 0xFF) {
        *value = p[0] == 0xFF ? 0xFFFFFFFF : p[0];
        *used = 1;
    } else if (p[0] < 0xC0) {
        if (size < 2) return false;
        *value = static_cast<uint32_t>((p[0] & 0x3F) << 8 | p[1]);
        *used = 2;
    } else {
        if (size < 4) return false;
        *value = static_cast<uint32_t>((p[0] & 0x3F) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
        *used = 4;
    }
    return true;
}

std::vector<uint8_t> Encode(const TDocuClassEntry& e) {
    std::vector<uint8_t> name;
    if (!e.name.empty()) {
        PutPacked(name, static_cast<uint32_t>(2 * e.name.size()));
        for (char16_t c : e.name)
            Put16(name, c);
    }
    std::vector<uint8_t> b;
    Put16(b, static_cast<uint16_t>(kEntryHeaderBytes + name.size()));
    Put16(b, e.flags);
    PutClassList32(b, 0); // the matched descriptor lives only in memory
    PutClassList32(b, e.tag);
    Put16(b, static_cast<uint16_t>(e.version));
    Put16(b, static_cast<uint16_t>(e.baseIndex));
    PutClassList32(b, e.fallbackTag);
    b.insert(b.end(), name.begin(), name.end());
    for (const TStoredField& f : e.fields) {
        PutClassList32(b, f.tag);
        PutClassList32(b, f.type);
        b.push_back(f.kind);
        b.push_back(f.count);
        Put16(b, static_cast<uint16_t>(f.size));
    }
    return b;
}

// Unpacks an entry; false when the bytes do not hold one. Old entries with a 16-byte header
// have no fallback tag; a class name lies between the header and the fields.
bool Decode(const uint8_t* p, uint32_t size, TDocuClassEntry* e) {
    if (size < static_cast<uint32_t>(kEntryOldHeaderBytes)) return false;
    const int32_t header = static_cast<int16_t>(Get16(p));
    if (header < kEntryOldHeaderBytes || static_cast<uint32_t>(header) > size) return false;
    if (header > kEntryOldHeaderBytes && header < kEntryHeaderBytes) return false;
    if ((size - static_cast<uint32_t>(header)) % kEntryFieldBytes != 0) return false;
    e->flags = Get16(p + 2);
    e->tag = Get32(p + 8);
    e->version = static_cast<int16_t>(Get16(p + 12));
    e->baseIndex = static_cast<int16_t>(Get16(p + 14));
    e->fallbackTag = header >= kEntryHeaderBytes ? Get32(p + 16) : 0;
    e->name.clear();
    if (header > kEntryHeaderBytes) {
        const uint32_t room = static_cast<uint32_t>(header - kEntryHeaderBytes);
        uint32_t bytes = 0, used = 0;
        if (!GetPacked(p + kEntryHeaderBytes, room, &bytes, &used) || bytes % 2 != 0 ||
            bytes > room - used)
            return false;
        for (uint32_t at = kEntryHeaderBytes + used; at < kEntryHeaderBytes + used + bytes; at += 2)
            e->name.push_back(static_cast<char16_t>(Get16(p + at)));
    }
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
    swap16(0);
    const int32_t header = static_cast<int16_t>(Get16(p));
    swap16(2);
    swap32(8);
    swap16(12);
    swap16(14);
    if (header >= kEntryHeaderBytes) swap32(16);
    if (header > kEntryHeaderBytes && static_cast<uint32_t>(header) <= size) {
        // The class name: packed length (the same in either order), then 16-bit characters.
        const uint32_t room = static_cast<uint32_t>(header - kEntryHeaderBytes);
        uint32_t bytes = 0, used = 0;
        if (GetPacked(p + kEntryHeaderBytes, room, &bytes, &used) && bytes <= room - used)
            for (uint32_t c = kEntryHeaderBytes + used; c + 2 <= kEntryHeaderBytes + used + bytes;
                 c += 2)
                swap16(c);
    }
    if (header < 0) return;
    for (uint32_t at = static_cast<uint32_t>(header); at + kEntryFieldBytes <= size;
         at += kEntryFieldBytes) {
        swap32(at);
        swap32(at + 4);
        swap16(at + 10);
    }
}

// Whether the entry's field records are those an entry made now for the registered class holds
// (embedded structures are matched through their own entries). A build may add a field to a
// class without raising its version: such an entry is read by tag like any changed class, and
// its objects are written under a new entry rather than under a layout they no longer have.
bool FieldsAsRegistered(CDocuClassList& list, const TDocuClassEntry& e, const TClassRecord& r) {
    if (e.fields.size() != r.fields.size()) return false;
    for (size_t i = 0; i < e.fields.size(); ++i) {
        const TStoredField& s = e.fields[i];
        const TFieldRecord& f = r.fields[i];
        if (s.tag != f.fieldTag || s.count != f.count ||
            (s.kind & ~kFieldDocItemRef) != (f.kindFlags & ~kFieldDocItemRef))
            return false;
        if (!(f.kindFlags & kFieldEmbedded) && (s.type != f.typeId || s.size != list.FieldSize(f)))
            return false;
    }
    return true;
}

} // namespace

CDocuClassList::CDocuClassList() : CUseVarList(nullptr, 0, 0, 0, 0) {}

int32_t CDocuClassList::FieldSize(const TFieldRecord& f) {
    if (f.kindFlags & kFieldEmbedded) {
        const TClassRecord* r = gClassList->Record(static_cast<int32_t>(f.typeId));
        return r ? 0 : 0; // filled from the structure's entry
    }
    if (f.typeId & 0x30) return 4;
    if (f.typeId == kClassListTypeDouble) return 8;
    if (IsEntryValueType(f.typeId)) return 0;
    if ((f.typeId & 0xC0) == 0x80) return 2;
    if ((f.typeId & 0xC0) == 0xC0) return 1;
    return 4;
}

int32_t CDocuClassList::InstanceSize(int32_t index) const {
    const TStruct* d = Descriptor(index);
    return d && gClassList ? gClassList->InstanceSize(d->classIndex) : 0;
}

TStruct* CDocuClassList::Descriptor(int32_t index) const {
    if (index < 1 || index > static_cast<int32_t>(descriptors.size())) return nullptr;
    return descriptors[static_cast<size_t>(index - 1)];
}

void CDocuClassList::SetDescriptor(int32_t index, TStruct* d) {
    if (index < 1) return;
    if (static_cast<int32_t>(descriptors.size()) < index)
        descriptors.resize(static_cast<size_t>(index), nullptr);
    descriptors[static_cast<size_t>(index - 1)] = d;
    readPlans.reset();
    ++changes;
}

const TDocuClassEntry* CDocuClassList::CachedEntry(int32_t index) {
    if (index < 1 || index > Count()) return nullptr;
    if (static_cast<int32_t>(cache.size()) < Count()) cache.resize(static_cast<size_t>(Count()));
    TCached& c = cache[static_cast<size_t>(index - 1)];
    if (!c.valid) {
        std::vector<uint8_t> b(ElementSize(index));
        uint32_t size = 0;
        GetAt(index, b.data(), static_cast<uint32_t>(b.size()), &size);
        c.present = Decode(b.data(), size, &c.entry);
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
    Forget();
    CUseVarList::DeleteAt(index);
    // An entry whose last use went names no class any more.
    if (index >= 1 && index <= Count() && SlotFree(index)) SetDescriptor(index, nullptr);
    if (index > Count() && index <= static_cast<int32_t>(descriptors.size()))
        descriptors.resize(static_cast<size_t>(Count()));
}

void CDocuClassList::StoreEntry(int32_t index, const TDocuClassEntry& entry) {
    Forget();
    const std::vector<uint8_t> b = Encode(entry);
    ReplaceAt(index, b.data(), static_cast<uint32_t>(b.size()));
}

int32_t CDocuClassList::MakeDocuClassIndex(TStruct* cls, CObject* object) {
    if (object) cls = object->Class();
    if (!cls || cls->classIndex < 1) ThrowError(kStatusMissing);
    const TLastFound& last = lastFound;
    if (last.cls == cls && last.changes == changes && last.count == Count() &&
        (last.asked || !object) && UseIfInUse(last.index))
        return last.index;
    // Entries of the class that the walk passes because they are not in use.
    bool passed = false;
    int32_t found = 0;
    for (int32_t i = 1; i <= Count(); ++i) {
        // The kept entry's own fields first: they rule out most entries without a look into
        // the list.
        const TDocuClassEntry* e = CachedEntry(i);
        if (!e || e->tag != cls->tag || e->version != cls->version ||
            (e->flags & (kEntryDiffers | kEntryReplaced)) || Descriptor(i) != cls)
            continue;
        if (UseIfInUse(i)) {
            if (object && !(e->flags & kEntryAsked)) AskFallback(i, object);
            found = i;
            break;
        }
        passed = true;
    }
    if (!found) {
        found = MakeEntry(cls);
        if (object) AskFallback(found, object);
    }
    lastFound = {};
    const TDocuClassEntry* e = passed ? nullptr : CachedEntry(found);
    if (e) lastFound = {cls, found, Count(), changes, (e->flags & kEntryAsked) != 0};
    return found;
}

void CDocuClassList::AskFallback(int32_t index, CObject* object) {
    TFallbackRequest request;
    request.classTag = ClassType(index);
    request.entryIndex = static_cast<int16_t>(index);
    object->FlattenExtra(kFlattenAskFallback, &request);
    TDocuClassEntry e;
    if (!Entry(index, &e)) {
        if (request.className) request.className->Release();
        return;
    }
    e.flags |= kEntryAsked;
    e.fallbackTag = request.fallbackTag;
    if (request.className) {
        e.name = request.className->ToUTF16();
        request.className->Release();
        // The name lives in the entry's header, whose length is 16 bits.
        if (e.name.size() > kMaxClassNameUnits) e.name.resize(kMaxClassNameUnits);
    }
    StoreEntry(index, e);
}

int32_t CDocuClassList::MakeEntry(TStruct* cls) {
    const TClassRecord* r = gClassList->Record(cls->classIndex);
    if (!r) ThrowError(kStatusMissing);
    if (Count() >= kMaxEntries) ThrowError(kStatusBadParameter);
    TDocuClassEntry e;
    e.flags = static_cast<uint16_t>(r->classFlags & 0xFF);
    e.tag = cls->tag;
    e.version = cls->version;
    std::vector<uint8_t> placeholder = Encode(e);
    Forget();
    const int32_t index =
        InsertInOrder(placeholder.data(), static_cast<uint32_t>(placeholder.size()));
    SetDescriptor(index, cls);
    if (cls->base && cls->base->tag != kCBaseClassTag && cls->base->classIndex > 0)
        e.baseIndex = static_cast<int16_t>(MakeDocuClassIndex(cls->base, nullptr));
    for (const TFieldRecord& f : r->fields) {
        TStoredField s{f.fieldTag, f.typeId, f.kindFlags, f.count, 0};
        if (f.kindFlags & kFieldEmbedded) {
            const TClassRecord* sub = gClassList->Record(static_cast<int32_t>(f.typeId));
            if (!sub) continue;
            const int32_t subIndex = MakeDocuClassIndex(sub->descriptor, nullptr);
            s.type = static_cast<uint32_t>(subIndex);
            s.size = static_cast<int16_t>(StoredBytes(subIndex));
        } else {
            if (f.typeId == kTypeStorageItemRef || f.typeId == 0x48000 || f.typeId == 0x1F4000 ||
                f.typeId == 0x203800)
                s.kind |= kFieldDocItemRef;
            s.size = static_cast<int16_t>(FieldSize(f));
        }
        e.fields.push_back(s);
    }
    StoreEntry(index, e);
    return index;
}

int32_t CDocuClassList::StoredBytes(int32_t index) {
    if (!CachedEntry(index)) return 0;
    TCached& c = cache[static_cast<size_t>(index - 1)];
    if (c.storedBytes >= 0) return c.storedBytes;
    // Summed wide and capped: damaged entries may claim more than any raw part could hold,
    // and such a size then matches no stored field.
    int64_t total = 0;
    for (int32_t at = index, depth = 0; at > 0 && depth < kMaxClassChain; ++depth) {
        const TDocuClassEntry* e = CachedEntry(at);
        if (!e) break;
        for (const TStoredField& f : e->fields)
            total += int64_t{std::max<int32_t>(f.count, 1)} * f.size;
        at = e->baseIndex;
    }
    const auto capped = static_cast<int32_t>(std::clamp<int64_t>(
        total, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    cache[static_cast<size_t>(index - 1)].storedBytes = capped;
    return capped;
}

// These read the kept entry in place: a copy of it (its fields and name) per object read
// cost allocations for three numbers.
int32_t CDocuClassList::ClassState(int32_t index) {
    const TDocuClassEntry* e = CachedEntry(index);
    if (!e) return 0;
    const uint16_t flags = e->flags;
    if (!Descriptor(index)) return 3;
    if (flags & kEntryReplaced) return 2;
    if (flags & kEntryDiffers) return 1;
    return 0;
}

uint32_t CDocuClassList::ClassType(int32_t index) {
    // The entry told last answers again while nothing changed: a document's walk asks for the
    // class of every component's head, nearly all of a few entries in runs.
    if (index == lastType.index && lastType.changes == changes && index >= 1 && index <= Count())
        return lastType.tag;
    const TDocuClassEntry* e = CachedEntry(index);
    if (!e) return 0;
    lastType = {index, changes, e->tag};
    return e->tag;
}

int16_t CDocuClassList::ClassVersion(int32_t index, uint32_t tag) {
    for (int32_t depth = 0; index > 0 && depth < kMaxClassChain; ++depth) {
        const TDocuClassEntry* e = CachedEntry(index);
        if (!e) break;
        if (tag == 0 || e->tag == tag) return e->version;
        index = e->baseIndex;
    }
    return -1;
}

void CDocuClassList::WriteDict(TStream& stream) {
    WriteContents(stream);
}

void CDocuClassList::LoadDict(TStream& stream, CStr** missingNames) {
    if (missingNames) *missingNames = nullptr;
    Forget();
    descriptors.clear();
    missing = false;
    // The list's stream form: checked against the bytes the stream holds before anything is
    // taken in.
    ReadContents(stream);
    Forget();
    const int32_t count = Count();
    if (count > kMaxEntries) {
        SetArrayCount(0, 0);
        ThrowError(kStatusBadParameter);
    }
    try {
        LoadEntries(stream.ReversesValues(), missingNames);
    } catch (...) {
        Forget();
        descriptors.clear();
        SetArrayCount(0, 0);
        if (missingNames && *missingNames) {
            (*missingNames)->Release();
            *missingNames = nullptr;
        }
        throw;
    }
}

void CDocuClassList::LoadEntries(bool swapped, CStr** missingNames) {
    const int32_t count = Count();
    std::vector<TDocuClassEntry> entries(static_cast<size_t>(count));
    std::vector<bool> present(static_cast<size_t>(count), false);
    for (int32_t i = 1; i <= count; ++i) {
        uint32_t whole = 0;
        uint8_t* p = RawAddress(i, &whole, swapped);
        if (!p || whole == 0) continue; // a freed slot
        if (whole < 4) ThrowError(kStatusBadParameter);
        // The use count in front of the entry, then the entry's own fields.
        if (swapped) {
            std::swap(p[0], p[3]);
            std::swap(p[1], p[2]);
            SwapEntry(p + 4, whole - 4);
        }
        TDocuClassEntry& e = entries[static_cast<size_t>(i - 1)];
        if (!Decode(p + 4, whole - 4, &e)) ThrowError(kStatusBadParameter);
        e.flags =
            static_cast<uint16_t>((e.flags & ~kEntryReplaced) | kEntryDiffers | kEntryUnmatched);
        for (const TStoredField& f : e.fields) {
            if (f.size < 0) ThrowError(kStatusBadParameter);
            if ((f.kind & kFieldEmbedded) && (f.type < 1 || f.type > static_cast<uint32_t>(count)))
                ThrowError(kStatusBadParameter);
        }
        if (e.baseIndex < 0 || e.baseIndex > count) ThrowError(kStatusBadParameter);
        present[static_cast<size_t>(i - 1)] = true;
    }
    // Matching: an entry is current when its class is registered at the stored version with the
    // stored fields, and its base and embedded structures are current too. Repeated passes
    // settle the chains.
    std::vector<int> state(static_cast<size_t>(count), 0); // 0 open, 1 current, 2 differs
    for (int32_t i = 0; i < count; ++i) {
        if (!present[static_cast<size_t>(i)]) {
            state[static_cast<size_t>(i)] = 2;
            continue;
        }
        TDocuClassEntry& e = entries[static_cast<size_t>(i)];
        TStruct* d = TStruct::FindClassInfo(e.tag);
        if (d && d->classIndex > 0) {
            SetDescriptor(i + 1, d);
        } else if (e.fallbackTag) {
            TStruct* fallback = TStruct::FindClassInfo(e.fallbackTag);
            if (fallback && fallback->classIndex > 0) {
                SetDescriptor(i + 1, fallback);
                e.flags |= kEntryReplaced;
                if (!e.name.empty()) {
                    missing = true;
                    if (missingNames) {
                        if (!*missingNames) {
                            *missingNames = new CStr;
                        } else {
                            CStr* separator =
                                AcquireProgramString(kStringListGeneric, kGenericNameSeparator);
                            (*missingNames)->Concat(*separator);
                            separator->Release();
                        }
                        const std::u16string name = e.name + u'\0';
                        (*missingNames)->Concat(name.c_str());
                    }
                }
            }
        }
        const TClassRecord* r =
            d && d->classIndex > 0 && gClassList ? gClassList->Record(d->classIndex) : nullptr;
        if (!d || d->version != e.version || (r && !FieldsAsRegistered(*this, e, *r)))
            state[static_cast<size_t>(i)] = 2;
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t i = 0; i < count; ++i) {
            if (state[static_cast<size_t>(i)] != 0) continue;
            std::vector<uint32_t> links;
            const TDocuClassEntry& e = entries[static_cast<size_t>(i)];
            if (e.baseIndex > 0) links.push_back(static_cast<uint32_t>(e.baseIndex));
            for (const TStoredField& f : e.fields)
                if (f.kind & kFieldEmbedded) links.push_back(f.type);
            int next = 1;
            for (uint32_t link : links) {
                if (link == static_cast<uint32_t>(i + 1)) continue;
                if (state[link - 1] == 2)
                    next = 2;
                else if (state[link - 1] == 0 && next != 2)
                    next = 0;
            }
            if (next != 0) {
                state[static_cast<size_t>(i)] = next;
                changed = true;
            }
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!present[static_cast<size_t>(i)]) continue;
        TDocuClassEntry& e = entries[static_cast<size_t>(i)];
        e.flags = static_cast<uint16_t>(e.flags & ~(kEntryUnmatched | kEntryDiffers));
        // A cycle of links that never settled counts as differing: it is read field by field.
        if (state[static_cast<size_t>(i)] != 1) e.flags |= kEntryDiffers;
        // Stored again in the program's form: old headers widened, numbers in its order.
        StoreEntry(i + 1, e);
    }
}
