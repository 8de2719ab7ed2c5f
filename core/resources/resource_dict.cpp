/*
 * Fills and queries one shared dictionary whose elements are packed resource descriptors. LoadDict
 * starts it from the base domain's tables, and AppendExtensions then either replaces it with the
 * cached copy or adds the other domains' tables and stores the result in the cache. Table entries
 * pass through AppendDict to AddResource, and the public getters go through the two Lookup
 * overloads, which turn a stored domain index back into a domain. The state is static and the code
 * takes no lock on it. RemoveDomain has no effect until AppendExtensions has finished.
 */
#include "core/resources/resource_dict.h"

#include "core/dictionaries/dictionary.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/ptr_stream.h"
#include "core/resources/resource_iterator.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/strings/string_list.h"
#include "core/strings/str.h"
#include "core/streams/temp_stream.h"

#include <cstring>
#include <vector>

// Owned by this class through one reference: MakeDict creates it, FreeDict releases it, and it is
// null in between.
CUDict* TResourceDict::sResourceDict = nullptr;
bool TResourceDict::sExtensionsLoaded = false;

namespace {

// A resource table is a 2-byte count followed by 10-byte entries: key (4), type (4), id (2). The
// domain is not in the table; AppendDict supplies it.
constexpr int32_t kTableHeaderSize = 2;
constexpr int32_t kTableEntrySize = 10;
constexpr uint32_t kNoResourceType = 0;

// Copies field by field because the stored form is packed: the fields take 4 + 4 + 2 = 10 bytes,
// while the struct itself may be padded to 12. GetDescriptor must mirror these offsets.
void PutDescriptor(uint8_t* out, const TResDescriptor& d) {
    std::memcpy(out, &d.domain, 4);
    std::memcpy(out + 4, &d.type, 4);
    std::memcpy(out + 8, &d.id, 2);
}

TResDescriptor GetDescriptor(const uint8_t* in) {
    TResDescriptor d;
    std::memcpy(&d.domain, in, 4);
    std::memcpy(&d.type, in + 4, 4);
    std::memcpy(&d.id, in + 8, 2);
    return d;
}

// The cache item's form: the value type's name (a length byte and its characters), then the
// dictionary's contents.
size_t CacheTypeLength() {
    return std::strlen(kResourceDictCacheType);
}

// Checks the name prefix before anything is parsed, so a blank item or one of another type counts
// as holding no dictionary. The name has 23 characters, so the prefix takes 24 bytes and
// contentsAt becomes 24. It is set only when the answer is true.
bool CacheHoldsDict(const RItem& cache, int32_t* contentsAt) {
    if (cache.IsEmpty()) return false;
    const size_t n = CacheTypeLength();
    const int32_t size = cache.Size();
    if (size < static_cast<int32_t>(1 + n)) return false;
    std::vector<uint8_t> head(1 + n);
    if (cache.Record()->Read(0, head.data(), static_cast<int32_t>(head.size())) !=
        static_cast<int32_t>(head.size()))
        return false;
    if (head[0] != n || std::memcmp(head.data() + 1, kResourceDictCacheType, n) != 0) return false;
    *contentsAt = static_cast<int32_t>(1 + n);
    return true;
}

} // namespace

// Releases any earlier dictionary first, so pointers to the old one must not be kept across this
// call.
void TResourceDict::MakeDict() {
    FreeDict();
    sResourceDict = new CUDict(nullptr, 0, kResDescriptorSize, 0);
}

void TResourceDict::LoadDict() {
    MakeDict();
    // Only main-program entries are present now, so RemoveDomain stays inactive until
    // AppendExtensions sets the flag again.
    sExtensionsLoaded = false;
    CDomain* base = BaseDomain();
    TResourceIterator tables(kResTypeResourceTable, base, false);
    for (RItem table; tables.PlusPlus(table);)
        AppendDict(table, base, true);
}

void TResourceDict::AppendDict(RItem table, CDomain* domain, bool) {
    if (table.IsEmpty()) Sorvex::IHThrowNIL();
    if (!sResourceDict) MakeDict();
    // The index is taken once for the whole table and stamped on its entries below.
    const uint32_t index = static_cast<uint32_t>(DomainIndex(domain));
    const int32_t size = table.Size();
    THandle h;
    // The bytes behind p are used only while the table is locked; the catch block below keeps lock
    // and unlock paired when AddResource throws.
    table.Lock(&h, false);
    try {
        const uint8_t* p = h.Lock();
        if (p && size >= kTableHeaderSize) {
            uint16_t count;
            std::memcpy(&count, p, 2);
            // Limits the count to the entries that are complete. With a size of 25 and a count of
            // 3, fit is (25 - 2) / 10 = 2, so two entries are read and the 3 trailing bytes are
            // ignored.
            const int32_t fit = (size - kTableHeaderSize) / kTableEntrySize;
            const int32_t n = count < fit ? count : fit;
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t* e = p + kTableHeaderSize + i * kTableEntrySize;
                uint32_t key;
                TResDescriptor d;
                std::memcpy(&key, e, 4);
                std::memcpy(&d.type, e + 4, 4);
                std::memcpy(&d.id, e + 8, 2);
                // An entry without a type is passed over, not treated as a deletion: an element
                // that an earlier table set for the key stays.
                if (d.type == kNoResourceType) continue;
                d.domain = index;
                AddResource(key, d);
            }
        }
    } catch (...) {
        table.Unlock(&h, false);
        throw;
    }
    table.Unlock(&h, false);
}

void TResourceDict::AppendExtensions(RItem* cache) {
    int32_t contentsAt = 0;
    // The cached form was written from the whole dictionary, main program included, so it replaces
    // the current one instead of being merged into it. Its elements carry domain indices, which
    // are resolved against the domain list in force at lookup time.
    if (cache && CacheHoldsDict(*cache, &contentsAt)) {
        MakeDict();
        const int32_t size = cache->Size();
        THandle h;
        cache->Lock(&h, false);
        try {
            TPtrStream stream(static_cast<const void*>(h.Lock() + contentsAt), size - contentsAt);
            sResourceDict->ReadContents(stream);
        } catch (CException* e) {
            // The lock is given up before the item is resized. LoadDict discards whatever was half
            // read, and the emptied item fails CacheHoldsDict, so the nested call takes the table
            // branch and cannot recurse again. That call also sets sExtensionsLoaded.
            e->Release();
            cache->Unlock(&h, false);
            // A damaged cache is rebuilt from the resource tables.
            LoadDict();
            cache->SetSize(0, 0);
            AppendExtensions(cache);
            return;
        }
        cache->Unlock(&h, false);
    } else {
        if (!sResourceDict) LoadDict();
        for (int32_t i = 1; i <= DomainCount(); ++i) {
            CDomain* domain = DomainAt(i);
            // Domains on the main program's resource file are left out here, since LoadDict is the
            // step that reads the base domain's tables.
            if (!domain || DomainResFile(domain) == gAppResFile) continue;
            TResourceIterator tables(kResTypeResourceTable, domain, false);
            for (RItem table; tables.PlusPlus(table);)
                AppendDict(table, domain, true);
        }
        if (cache && !cache->IsEmpty()) {
            TTempStream contents;
            sResourceDict->WriteContents(contents);
            // The write position gives the length, so it must be read before SetPos(0) rewinds the
            // stream. For 100 bytes of contents the item becomes 1 + 23 + 100 = 124 bytes.
            const int32_t length = contents.GetPos();
            std::vector<uint8_t> bytes(1 + CacheTypeLength() + static_cast<size_t>(length));
            bytes[0] = static_cast<uint8_t>(CacheTypeLength());
            std::memcpy(bytes.data() + 1, kResourceDictCacheType, CacheTypeLength());
            contents.SetPos(0);
            contents.Read(length, bytes.data() + 1 + CacheTypeLength());
            // Emptying the item first keeps the tail of a longer old value from surviving behind
            // the new one.
            cache->SetSize(0, 0);
            cache->Record()->Write(0, bytes.data(), static_cast<int32_t>(bytes.size()));
        }
    }
    sExtensionsLoaded = true;
}

void TResourceDict::AddResource(uint32_t key, const TResDescriptor& descriptor) {
    if (!sResourceDict) MakeDict();
    // Set yields the element's index without a value; the descriptor is then written straight into
    // the element between ComputeAddress and ReleaseAddress.
    const int32_t index = sResourceDict->Set(key, nullptr);
    THandle h;
    sResourceDict->ComputeAddress(index, &h, true);
    PutDescriptor(h.Lock(), descriptor);
    sResourceDict->ReleaseAddress(index, &h, true);
}

void TResourceDict::RemoveResource(uint32_t key) {
    if (!sResourceDict) return;
    // Element indices start at 1, so 0 means that the key is absent.
    const int32_t index = sResourceDict->Lookup(key);
    if (index) sResourceDict->DeleteAt(index);
}

void TResourceDict::RemoveDomain(CDomain* domain) {
    if (!sResourceDict || !sExtensionsLoaded || !domain) return;
    const uint32_t index = static_cast<uint32_t>(DomainIndex(domain));
    // Index 0 marks elements without a domain; going on with it would drop those instead of a
    // module's.
    if (index == 0) return;
    for (int32_t i = 1; i <= sResourceDict->Count(); ++i) {
        if (!sResourceDict->ElementValid(i)) continue;
        THandle h;
        sResourceDict->ComputeAddress(i, &h, false);
        // The descriptor is copied out so that the address can be released before the element is
        // deleted.
        const TResDescriptor d = GetDescriptor(h.Lock());
        sResourceDict->ReleaseAddress(i, &h, false);
        if (d.domain == index) sResourceDict->DeleteAt(i);
    }
}

void TResourceDict::FreeDict() {
    if (sResourceDict) sResourceDict->Release();
    sResourceDict = nullptr;
}

bool TResourceDict::Lookup(uint32_t key, TResDescriptor* out) {
    if (!sResourceDict) return false;
    const int32_t index = sResourceDict->Lookup(key);
    if (!index) return false;
    THandle h;
    sResourceDict->ComputeAddress(index, &h, false);
    *out = GetDescriptor(h.Lock());
    sResourceDict->ReleaseAddress(index, &h, false);
    return true;
}

bool TResourceDict::Lookup(uint32_t key, TResSpec* spec, uint32_t* type) {
    TResDescriptor d;
    // An id of 0 is treated like an unknown key, although the element exists.
    if (!Lookup(key, &d) || d.id == 0) return false;
    CDomain* domain = DomainAt(static_cast<int32_t>(d.domain));
    // An element whose domain's slot is empty names nothing (its module went away).
    if (d.domain != 0 && !domain) return false;
    *spec = TResSpec{d.id, nullptr, domain};
    *type = d.type;
    return true;
}

uint32_t TResourceDict::Get(uint32_t key, TResSpec* spec) {
    TResSpec found;
    uint32_t type = 0;
    // Looking up into a local keeps the caller's spec unchanged on failure.
    if (!Lookup(key, &found, &type)) return 0;
    *spec = found;
    return type;
}

RItem TResourceDict::Get(uint32_t key) {
    TResSpec spec;
    uint32_t type = 0;
    RItem item;
    if (Lookup(key, &spec, &type)) item.New(type, spec);
    return item;
}

void TResourceDict::GetString(uint32_t key, int32_t index, CStr* str) {
    TResSpec spec;
    uint32_t type = 0;
    // A key that names a resource of another type also gives an empty string, so other data is
    // never read as a string list.
    if (!Lookup(key, &spec, &type) || type != kResTypeStringList) {
        str->Set(nullptr, 0, 0);
        return;
    }
    TStringList(spec).GetString(index, str);
}
