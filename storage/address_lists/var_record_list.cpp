#include "storage/address_lists/var_record_list.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/numeric/byte_order.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"

#include <cstring>
#include <vector>

namespace {

uint32_t Swapped32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Releases the records gathered for a reading that failed.
struct TRecordsHeld {
    std::vector<Sorvex::IItemRecord*> records;
    bool kept = false;
    ~TRecordsHeld() {
        if (kept) return;
        for (Sorvex::IItemRecord* r : records)
            if (r) r->Release();
    }
};

} // namespace

// The kinds release their records: the layout of their elements is theirs.
CVarRecordList::~CVarRecordList() = default;

TRecordEntry CVarRecordList::EntryAt(const uint8_t* entry) {
    TRecordEntry e;
    std::memcpy(&e.item, entry, sizeof e.item);
    std::memcpy(&e.value, entry + sizeof e.item, sizeof e.value);
    return e;
}

uint32_t CVarRecordList::LoadStoredId(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void CVarRecordList::StoreStoredId(uint8_t* p, uint32_t id) {
    p[0] = static_cast<uint8_t>(id >> 24);
    p[1] = static_cast<uint8_t>(id >> 16);
    p[2] = static_cast<uint8_t>(id >> 8);
    p[3] = static_cast<uint8_t>(id);
}

void CVarRecordList::PutEntry(uint8_t* entry, const TRecordEntry& value) {
    std::memcpy(entry, &value.item, sizeof value.item);
    std::memcpy(entry + sizeof value.item, &value.value, sizeof value.value);
}

int32_t CVarRecordList::EntriesIn(uint32_t size) const {
    const auto entry = static_cast<uint32_t>(kRecordEntryBytes);
    if (AllEntries()) return static_cast<int32_t>(size / entry);
    return size >= entry ? 1 : 0;
}

void CVarRecordList::ReleaseAllRecords() {
    if (storedForm) return;
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!ElementValid(i)) continue;
        uint32_t size = 0;
        uint8_t* p = RawAddress(i, &size, false);
        const int32_t n = p ? EntriesIn(size) : 0;
        for (int32_t k = 0; k < n; ++k) {
            uint8_t* at = p + static_cast<size_t>(k) * kRecordEntryBytes;
            TRecordEntry e = EntryAt(at);
            if (!e.item) continue;
            Sorvex::IItemRecord* item = e.item;
            e.item = nullptr;
            PutEntry(at, e);
            item->Release();
        }
    }
}

void CVarRecordList::WriteContents(TStream&) {
    ThrowError(kStatusRefused);
}

void CVarRecordList::ReadContents(TStream&) {
    ThrowError(kStatusRefused);
}

void CVarRecordList::WriteStoredForm(TStream& s, Sorvex::IItemRecord* cluster) {
    // The form of the plain variable-size list (offsets, then the bytes), made from the
    // stored form of each element.
    std::vector<uint32_t> starts(1, 0);
    std::vector<uint8_t> data;
    for (int32_t i = 1; i <= Count(); ++i) {
        uint32_t size = 0;
        const uint8_t* p = ElementValid(i) ? RawAddress(i, &size, false) : nullptr;
        const int32_t n = p ? EntriesIn(size) : 0;
        for (int32_t k = 0; k < n; ++k) {
            const TRecordEntry e = EntryAt(p + static_cast<size_t>(k) * kRecordEntryBytes);
            uint8_t stored[kStoredRecordEntryBytes];
            StoreStoredId(stored, cluster && e.item ? Sorvex::ReferredItemId(cluster, e.item) : 0);
            std::memcpy(stored + 4, &e.value, 4);
            data.insert(data.end(), stored, stored + kStoredRecordEntryBytes);
        }
        const uint32_t rest = p ? size - static_cast<uint32_t>(n) * kRecordEntryBytes : 0;
        if (rest > 0) data.insert(data.end(), p + (size - rest), p + size);
        starts.push_back(static_cast<uint32_t>(data.size()));
    }
    s << kCVarListClassTag;
    s.WritePackedUInt32(static_cast<uint32_t>(4 * starts.size() + data.size()));
    // The starts as one typed array: the bytes of a typed write each.
    s.WriteSexed(static_cast<int32_t>(starts.size()), 4, starts.data());
    if (!data.empty()) s.Write(static_cast<int32_t>(data.size()), data.data());
}

void CVarRecordList::ReadStoredForm(Sorvex::IItemRecord* cluster, bool reversed) {
    // First every id is checked and its record taken, so that a damaged element leaves no
    // element holding anything; then the elements take their memory form.
    const auto stored = static_cast<uint32_t>(kStoredRecordEntryBytes);
    TRecordsHeld held;
    for (int32_t i = 1; i <= Count(); ++i) {
        uint32_t size = 0;
        const uint8_t* p = ElementValid(i) ? RawAddress(i, &size, false) : nullptr;
        if (!p) continue;
        if (AllEntries() && size % stored != 0) ThrowError(kStatusBadCluster);
        const uint32_t n = AllEntries() ? size / stored : (size >= stored ? 1 : 0);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t id = LoadStoredId(p + k * stored);
            Sorvex::IItemRecord* record = nullptr;
            if (id != 0) {
                record = cluster ? Sorvex::ItemOfReferredId(cluster, id) : nullptr;
                if (!record) ThrowError(kStatusBadCluster);
            }
            held.records.push_back(record);
        }
    }
    size_t next = 0;
    std::vector<uint8_t> memory;
    for (int32_t i = 1; i <= Count(); ++i) {
        uint32_t size = 0;
        const uint8_t* p = ElementValid(i) ? RawAddress(i, &size, false) : nullptr;
        if (!p) continue;
        const uint32_t n = AllEntries() ? size / stored : (size >= stored ? 1 : 0);
        if (n == 0) continue; // too short for a header: left as it is
        memory.assign(static_cast<size_t>(n) * kRecordEntryBytes + (size - n * stored), 0);
        for (uint32_t k = 0; k < n; ++k) {
            TRecordEntry e;
            e.item = held.records[next++];
            std::memcpy(&e.value, p + k * stored + 4, 4);
            if (reversed) e.value = Swapped32(e.value);
            PutEntry(memory.data() + static_cast<size_t>(k) * kRecordEntryBytes, e);
        }
        if (size > n * stored)
            std::memcpy(memory.data() + static_cast<size_t>(n) * kRecordEntryBytes, p + n * stored,
                        size - n * stored);
        RawReplaceRest(i, 0, memory.data(), static_cast<int32_t>(memory.size()));
    }
    held.kept = true;
    storedForm = false;
}

void CVarRecordList::FlattenExtra(int16_t phase, void* parameterBlock) {
    // An element's own phases: its memory form is made when the whole list is read.
    if (phase == kFlattenElementLoaded || phase == kFlattenElementWriteBack) return;
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    Sorvex::IItemRecord* cluster = pb && pb->item ? pb->item->Item().Record() : nullptr;
    if (phase == kFlattenWriteExtra && pb && pb->stream) {
        WriteStoredForm(*pb->stream, cluster);
        CList::FlattenExtra(phase, parameterBlock);
        return;
    }
    if (phase != kFlattenReadExtra || !pb) {
        CVarList::FlattenExtra(phase, parameterBlock);
        return;
    }
    // The elements come back with ids, which hold nothing until they are records again.
    ReleaseAllRecords();
    storedForm = true;
    CVarList::FlattenExtra(phase, parameterBlock);
    ReadStoredForm(cluster, pb->ReversesValues());
    // The writer always stores low byte first, so a list stored high byte first (whatever the
    // host) is the one that wants writing again.
    if (pb->swapped) pb->rewrite = true;
}
