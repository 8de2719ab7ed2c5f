/*
 * Builds, shares and releases reference-counted tables of RGB entries, and maps each table a
 * colour refers to onto a 32-bit key. A constructor, New or NewFromMacCTab makes a record with use
 * count 1. Copies and assignments of a handle raise that count, and the drop to zero goes through
 * FreeRecord, which retires the key before it releases the memory. The key table is shared by the
 * whole program and has no lock here, nor do the use counts.
 */
#include "graphics/values/colour_set.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/stream.h"
#include "core/kernel/stream_status.h"
#include "graphics/colour_management/profile_finder.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

constexpr int32_t kSetAllocFlags = 512;
constexpr uint16_t kMacTableDevice = 0x8000; // entries in index order
constexpr int32_t kMacTableHeaderSkip = 4;   // the seed
constexpr int32_t kMacEntryBytes = 8;        // value, red, green, blue

// Keys of colour-set records held by kind-11 colours; key 0 names none.
struct TColorSetKeys {
    // Index is the key. A freed record leaves a null slot that a later record may take, so a key
    // identifies a record only during that record's life.
    std::vector<TColorSetData*> records{nullptr};
    std::unordered_map<const TColorSetData*, uint32_t> keys;
};

TColorSetKeys& Keys() {
    static TColorSetKeys* keys = new TColorSetKeys; // lives to the program's end
    return *keys;
}

// Does nothing for a record that no colour ever named, as keys are given out only on demand by
// SetColorSetOf.
void ForgetKey(const TColorSetData* record) {
    TColorSetKeys& k = Keys();
    auto it = k.keys.find(record);
    if (it == k.keys.end()) return;
    k.records[it->second] = nullptr;
    k.keys.erase(it);
}

void FreeRecord(TColorSetData* record) {
    // Must precede the release: a slot left behind would make ColorSetOf answer a pointer to freed
    // memory.
    ForgetKey(record);
    ::Free(record);
}

} // namespace

// Raises no use count, since the caller's reference passes to the colour. A null record stores key
// 0, and a record already known keeps its key, so colours sharing a set hold equal components.
void SetColorSetOf(TColor* colour, TColorSetData* record) {
    uint32_t key = 0;
    if (record) {
        TColorSetKeys& k = Keys();
        auto it = k.keys.find(record);
        if (it != k.keys.end()) {
            key = it->second;
        } else {
            // Starts past slot 0, whose permanent null would otherwise be taken as free. With
            // slots {null, A, null, C} a new record gets key 2; with no gap it gets key 4 and is
            // appended.
            auto freeSlot = std::find(k.records.begin() + 1, k.records.end(), nullptr);
            key = static_cast<uint32_t>(freeSlot - k.records.begin());
            if (freeSlot == k.records.end())
                k.records.push_back(record);
            else
                *freeSlot = record;
            k.keys.emplace(record, key);
        }
    }
    colour->kind = kColorFromSet;
    // High half first, as ColorSetOf reassembles it: key 0x00012345 becomes components 0x0001 and
    // 0x2345.
    colour->components[2] = static_cast<uint16_t>(key >> 16);
    colour->components[3] = static_cast<uint16_t>(key & 0xFFFF);
}

void DropColorSet(TColorSetData* record) {
    if (record && --record->useCount == 0) FreeRecord(record);
}

TColorSetData* ColorSetOf(const TColor& colour) {
    if (colour.kind != kColorFromSet) return nullptr;
    const uint32_t key = (uint32_t(colour.components[2]) << 16) | colour.components[3];
    const TColorSetKeys& k = Keys();
    return key < k.records.size() ? k.records[key] : nullptr;
}

// ---- TColorSetData ----

bool TColorSetData::CreateDIBColorTable(TRGBQuad* table, int32_t count, CColorWorld* world) {
    // Converts every entry, even those beyond count, and the result stays in the record. All
    // handles sharing it see the change, and another call with a world converts the converted
    // values again.
    if (world) world->MatchColors(colors, entries);
    const int32_t n = std::min<int32_t>(count, entries);
    for (int32_t i = 0; i < n; ++i)
        table[i] = TRGBQuad{static_cast<uint8_t>(colors[i].blue >> 8),
                            static_cast<uint8_t>(colors[i].green >> 8),
                            static_cast<uint8_t>(colors[i].red >> 8), 0};
    return n > 0;
}

// ---- RColorSet ----

TColorSetData* RColorSet::Allocate(int16_t space, int32_t count) {
    // The header size is used rather than sizeof(TColorSetData), which already includes one entry:
    // 256 entries take 8 + 8 * 256 = 2056 bytes.
    const auto bytes = static_cast<uint32_t>(kColorSetHeaderBytes + kMacEntryBytes * count);
    auto* r = static_cast<TColorSetData*>(ClearAlloc(bytes, kSetAllocFlags));
    r->useCount = 1;
    r->colorSpace = space;
    r->entries = static_cast<int16_t>(count);
    return r;
}

RColorSet::RColorSet(int16_t space, int16_t count, const TSetColor* colors) {
    if (space != kColorSpaceRGB) return;
    if (count < 1) count = 1;
    record = Allocate(space, count);
    if (colors) std::memcpy(record->colors, colors, sizeof(TSetColor) * count);
}

RColorSet::RColorSet(int16_t space, int16_t count, const TDirectColor* colors) {
    if (space != kColorSpaceRGB) return;
    if (count < 1) count = 1;
    record = Allocate(space, count);
    if (!colors) return;
    for (int16_t i = 0; i < count; ++i) {
        // Declared inside the loop so that it starts black each time; a kind without an RGB form
        // then gives black, not the preceding colour.
        TRGBColor rgb;
        colors[i].ConvertToRGB(&rgb);
        record->colors[i] = TSetColor{rgb.red, rgb.green, rgb.blue, 0};
    }
}

RColorSet::RColorSet(const RColorSet& other) : record(other.record) {
    if (record) ++record->useCount;
}

RColorSet::RColorSet(TColorSetData* r) : record(r) {
    if (record) ++record->useCount;
}

RColorSet& RColorSet::operator=(const RColorSet& other) {
    return *this = other.record;
}

RColorSet& RColorSet::operator=(TColorSetData* r) {
    if (r) ++r->useCount; // first, so that assigning a handle its own record keeps it
    Dispose();
    record = r;
    return *this;
}

void RColorSet::Dispose() {
    TColorSetData* r = record;
    // The handle is emptied before the reference is dropped, so it never points at a freed block.
    record = nullptr;
    DropColorSet(r);
}

void RColorSet::Free() {
    if (record && --record->useCount == 0) {
        FreeRecord(record);
        record = nullptr;
    }
}

void RColorSet::Use() const {
    if (record) ++record->useCount;
}

void RColorSet::New(int16_t space, int16_t count) {
    Dispose();
    record = Allocate(space, count);
}

void RColorSet::NewFromMacCTab(TStream& stream) {
    Dispose();
    stream.SetPos(kMacTableHeaderSkip, 1);
    uint16_t flags = 0;
    int16_t size = 0;
    stream >> flags >> size;
    // Outside data: the whole table must be there before anything is built from it.
    if (size < 0) ThrowError(kStatusBadParameter);
    // The table stores its last index, not its count: size 255 means 256 entries.
    const int32_t tableEntries = int32_t{size} + 1;
    if (!stream.BytesAvailable(tableEntries * kMacEntryBytes)) ThrowError(kStatusStreamPastEnd);
    const int32_t first = stream.GetPos();
    const bool device = (flags & kMacTableDevice) != 0;
    int32_t n = 0;
    if (device) {
        n = size;
    } else {
        // First pass only finds the highest index, because entries may come in any order and leave
        // gaps. Values 0, 9 and 5 give n = 9, thus ten entries, with the unnamed ones left zero.
        for (int32_t i = 0; i < tableEntries; ++i) {
            int16_t value = 0;
            uint16_t rgb[3];
            stream >> value >> rgb[0] >> rgb[1] >> rgb[2];
            n = std::max<int32_t>(n, value);
        }
        stream.SetPos(first);
    }
    // n is a last index, so the cap is 255. A device table with more entries is cut off there.
    n = std::min(n, kMacColorTableMaxEntries - 1);
    TColorSetData* r = Allocate(kColorSpaceRGB, n + 1);
    try {
        if (device) {
            for (int32_t i = 0; i <= n; ++i) {
                uint16_t value = 0;
                TSetColor& c = r->colors[i];
                stream >> value >> c.red >> c.green >> c.blue;
            }
        } else {
            for (int32_t i = 0; i < tableEntries; ++i) {
                int16_t value = 0;
                uint16_t red = 0, green = 0, blue = 0;
                stream >> value >> red >> green >> blue;
                // The clamp keeps the write inside the record: value 300 lands in entry 255 when n
                // is 255, and -1 in entry 0. Where several entries share an index, the last one
                // read wins.
                TSetColor& c = r->colors[std::clamp<int32_t>(value, 0, n)];
                c.red = red, c.green = green, c.blue = blue;
            }
        }
    } catch (...) {
        // No handle owns the new record yet, so it is released here; the handle stays empty, as
        // Dispose left it.
        FreeRecord(r);
        throw;
    }
    record = r;
}

void RColorSet::SetColors(const TSetColor* source, int32_t count, int32_t index) {
    if (!record || !source || index < 0 || index > record->entries) return;
    // With 16 entries, index 10 and count 20, six are copied. An index equal to entries passes the
    // check above but copies nothing, as does a negative count.
    const int32_t n = std::min(count, record->entries - index);
    if (n > 0) std::memcpy(record->colors + index, source, sizeof(TSetColor) * n);
}

int32_t RColorSet::GetColors(TSetColor* destination, int32_t count, int32_t index) const {
    if (!record || !destination || index < 0 || index > record->entries) return 0;
    const int32_t n = std::min(count, record->entries - index);
    if (n <= 0) return 0;
    std::memcpy(destination, record->colors + index, sizeof(TSetColor) * n);
    return n;
}
