/*
 * Builds and serves colour tables of 16-bit red, green and blue. The constructor fixes the number
 * of entries; SetUp fills them from a source and completes them with a grey ramp, and MapForDepth
 * spreads them over a larger map. The queries give the entries out as copies, as floats or as a
 * derived set kept for reuse. Standard tables come from 'clut' resources; when one is missing,
 * SetUp falls back on the ramp and IsStandard answers false.
 */
#include "extensions/Picture/readers/cp_color_map.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/storage_item.h"
#include "extensions/Picture/module_entry.h"
#include "extensions/Picture/readers/pixel_type.h"

#include <algorithm>
#include <cstring>
#include <vector>

TClass CCPColorMap::sClass(kCCPColorMapClassTag, kCObjectClassTag, 0, &CCPColorMap::RegisterClass);

namespace {

// The grey ramp's step numerator: (j × S) >> 14 reaches 65535 at the last entry.
constexpr uint32_t kRampSpan = 0x3FFFC000;
constexpr int kRampShift = 14;
// Grey weights of red, green and blue (sum 65536).
constexpr uint64_t kGreyRed = 0x4CCC;
constexpr uint64_t kGreyGreen = 0x9709;
constexpr uint64_t kGreyBlue = 0x1C2B;

// Resource numbers of the standard tables by entry count.
struct TStandardRow {
    int32_t count;
    int16_t grey;
    int16_t color;
};
constexpr TStandardRow kStandardTables[] = {{1, 33, 1}, {4, 34, 2}, {16, 36, 4}, {256, 40, 8}};

uint16_t Big16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

// The entries of a 'clut' resource, none when it is missing or holds none.
std::vector<TSetColor> ReadColorTable(int16_t id) {
    std::vector<TSetColor> out;
    RItem item;
    try {
        item.New(kResTypeColorTable, id, PictModuleDomain());
    } catch (CException* e) {
        // Without the module's resources there is no standard table.
        e->Release();
        return out;
    }
    if (item.IsEmpty()) return out;
    const int32_t size = item.Record()->Size();
    if (size <= kColorTableHeaderBytes) return out;
    // A partial entry at the end is dropped, and the cap keeps the count within the int16_t that a
    // colour set takes. A resource of 2056 bytes gives (2056 - 8) / 8 = 256 entries.
    const int32_t n =
        std::min((size - kColorTableHeaderBytes) / kColorTableEntryBytes, kColorMapMaxEntries);
    std::vector<uint8_t> bytes(size_t(kColorTableHeaderBytes + n * kColorTableEntryBytes));
    item.Record()->Read(0, bytes.data(), int32_t(bytes.size()));
    out.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        // The first two bytes of an entry are skipped; its big-endian components follow at offsets
        // 2, 4 and 6.
        const uint8_t* e = bytes.data() + kColorTableHeaderBytes + i * kColorTableEntryBytes;
        out[size_t(i)] = {Big16(e + 2), Big16(e + 4), Big16(e + 6), 0};
    }
    return out;
}

// Only the listed counts have a resource: 16 entries give 36 for grey and 4 for colour, while 32
// entries give 0, which StandardTable takes as no table.
int16_t StandardResource(int type, int32_t count) {
    for (const TStandardRow& row : kStandardTables)
        if (row.count == count) return type == kColorMapStandardGrey ? row.grey : row.color;
    return 0;
}

// Two absent tints are equal; an absent and a given one are not. A difference only costs
// GetDerivedSet a rebuild.
bool SameTint(const TColor* a, const TColor* b) {
    if (!a || !b) return a == b;
    return a->kind == b->kind &&
           std::memcmp(a->components, b->components, sizeof a->components) == 0;
}

} // namespace

void CCPColorMap::RegisterClass() {
    // Never stored: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CCPColorMap), nullptr);
}

CCPColorMap::CCPColorMap(int32_t entries) {
    entries = std::clamp(entries, 0, kColorMapMaxEntries);
    // With no entries the set is left without a record, so the methods below test the count or the
    // record before they touch an entry.
    if (entries > 0) colors.New(kColorSpaceRGB, int16_t(entries));
}

CCPColorMap::~CCPColorMap() {
    delete tint;
}

IVLUnknown* CCPColorMap::AcquireInterface(const TGUID& iid) {
    if (iid != Sorvex::IID_ICLUT) return CObject::AcquireInterface(iid);
    AddRef();
    // The cast picks the ICLUT part, whose address can differ from the object's own.
    return static_cast<Sorvex::ICLUT*>(this);
}

void CCPColorMap::StandardTable(int type, int32_t count, RColorSet* out) const {
    // The colour table goes by the map's own size whatever the caller passes, which is why
    // IsStandard can pass 0.
    if (type == kColorMapStandardColor)
        count = colors.ColorEntries();
    else if (type != kColorMapStandardGrey)
        return;
    const int16_t id = StandardResource(type, count);
    if (id == 0) return;
    const std::vector<TSetColor> table = ReadColorTable(id);
    if (table.empty()) return;
    *out = RColorSet(kColorSpaceRGB, int16_t(table.size()), table.data());
}

int32_t CCPColorMap::SetUp(int type, const RColorSet* set) {
    const int32_t n = Count();
    if (n == 0) return 0;
    RColorSet standard;
    const RColorSet* source = nullptr;
    if (type == kColorMapGivenSet || type == kColorMapGivenSetToo) {
        source = set;
    } else if (type == kColorMapStandardGrey || type == kColorMapStandardColor) {
        StandardTable(type, n, &standard);
        source = &standard;
    }
    int32_t taken = 0;
    // A set not given, or a standard table not found, leaves nothing to take, and the ramp then
    // covers the whole map.
    if (source && source->Record()) {
        taken = std::min<int32_t>(source->ColorEntries(), n);
        std::memcpy(colors.Record()->colors, source->Record()->colors,
                    sizeof(TSetColor) * size_t(taken));
    }
    // The step is fixed point with 14 fraction bits, and j * step never exceeds kRampSpan, so 32
    // bits hold it. With 256 entries the step is 257 << 14: entry 1 becomes 257 and entry 255
    // becomes 65535. A single entry would divide by zero, hence the 0.
    const uint32_t step = n > 1 ? kRampSpan / uint32_t(n - 1) : 0;
    // The ramp goes by the position in the whole map and does not restart after the taken entries:
    // with 4 taken of 16, entry 4 is 4 * 4369 = 17476.
    for (int32_t j = taken; j < n; ++j) {
        const uint32_t at = uint32_t(j) * step;
        const auto grey = uint16_t((type == kColorMapGreyDown ? kRampSpan - at : at) >> kRampShift);
        colors.Record()->colors[j] = {grey, grey, grey, 0};
    }
    return taken;
}

CCPColorMap* CCPColorMap::MapForDepth(int depth) const {
    if (depth < 0 || depth > 15) return nullptr;
    const int32_t wanted = int32_t(1) << depth;
    // A map holds at most kColorMapMaxEntries: 2^15 entries cannot be made.
    if (wanted > kColorMapMaxEntries) return nullptr;
    const int32_t n = colors.ColorEntries();
    if (n >= wanted) return nullptr;
    auto* map = new CCPColorMap(wanted);
    // The ramp comes first because the blocks copied below may not reach the end of the map.
    map->SetUp(kColorMapRamp);
    if (n > 0) {
        // Rounds down: 4 entries spread over 16 give blocks of 4 and fill the map; 3 entries give
        // blocks of 5 and leave entry 15 with the ramp's white.
        const int32_t block = wanted / n;
        for (int32_t i = 0; i < n; ++i)
            for (int32_t k = 0; k < block; ++k)
                map->colors.Record()->colors[i * block + k] = colors.Record()->colors[i];
    }
    return map;
}

bool CCPColorMap::IsStandard() const {
    RColorSet standard;
    StandardTable(kColorMapStandardColor, 0, &standard);
    if (!standard.Record() || !colors.Record()) return false;
    const int32_t n = std::min<int32_t>(standard.ColorEntries(), colors.ColorEntries());
    for (int32_t i = 0; i < n; ++i) {
        const TSetColor& a = colors.Record()->colors[i];
        const TSetColor& b = standard.Record()->colors[i];
        if (a.red != b.red || a.green != b.green || a.blue != b.blue) return false;
    }
    return true;
}

TSetColor* CCPColorMap::GetEntries(int32_t* count, uint32_t* colorSpace) const {
    const int32_t n = colors.ColorEntries();
    *count = n;
    // An empty map answers before the colour space is checked, so the caller's value stays as it
    // was.
    if (n == 0) return nullptr;
    const uint32_t wanted = *colorSpace;
    // Refused before the block is allocated, so the throw leaves nothing to free.
    if (wanted != 0 && wanted != kCPColorSpaceRGB && wanted != kCPColorSpaceGrey)
        ThrowNotSupportedException();
    auto* out =
        static_cast<TSetColor*>(Malloc(uint32_t(sizeof(TSetColor)) * uint32_t(n), kAllocThrow));
    std::memcpy(out, colors.Record()->colors, sizeof(TSetColor) * size_t(n));
    *colorSpace = kCPColorSpaceRGB;
    if (wanted == kCPColorSpaceGrey) {
        for (int32_t i = 0; i < n; ++i) {
            TSetColor& e = out[i];
            // The weights sum to 65536, so white stays 65535 after the shift. Green and blue keep
            // their old values; only red carries the grey level.
            e.red = uint16_t((e.red * kGreyRed + e.green * kGreyGreen + e.blue * kGreyBlue) >> 16);
        }
        *colorSpace = kCPColorSpaceGrey;
    }
    return out;
}

void CCPColorMap::GetDerivedSet(RColorSet* out, const TColor* tintColor, bool invert) {
    if (derived.Record() && inverted == uint8_t(invert) && SameTint(tint, tintColor)) {
        *out = derived;
        return;
    }
    delete tint;
    tint = tintColor ? new TColor(*tintColor) : nullptr;
    inverted = uint8_t(invert);
    const int32_t n = colors.ColorEntries();
    RColorSet made;
    if (n > 0) {
        made = RColorSet(kColorSpaceRGB, int16_t(n), colors.Record()->colors);
    }
    TRGBColor t;
    if (tint) tint->ConvertToRGB(&t);
    for (int32_t i = 0; i < n; ++i) {
        TSetColor& e = made.Record()->colors[i];
        // Inversion comes before the tint, which therefore works on the inverted level.
        if (invert) {
            e.red = uint16_t(0xFFFF - e.red);
            e.green = uint16_t(0xFFFF - e.green);
            e.blue = uint16_t(0xFFFF - e.blue);
        }
        if (tint) {
            // Red alone stands for the level, so tinting suits grey entries; it is copied because
            // the entry is overwritten below. Level 0 gives the tint itself and 65535 gives white.
            // A tint component of 16384 at level 32768 gives 16384 + 24575 = 40959. The product is
            // at most 65535 * 65535, which 32 unsigned bits hold.
            const uint32_t level = e.red;
            auto mix = [level](uint16_t c) {
                return uint16_t(c + level * (0xFFFFu - c) / 0xFFFFu);
            };
            e = {mix(t.red), mix(t.green), mix(t.blue), 0};
        }
    }
    derived = made;
    *out = derived;
}

int32_t CCPColorMap::GetEntries(int32_t first, int32_t count, float* out) {
    if (!out) ThrowError(kStatusColorMapNoBuffer);
    const int32_t n = colors.ColorEntries();
    if (first < 0 || first >= n || count <= 0) return 0;
    // Subtracting keeps a very large count from overflowing, as first + count could.
    const int32_t written = std::min(n - first, count);
    // Multiplying by 65537 repeats the 16 bits in both halves of a 32-bit fraction: 65535 * 65537
    // is 2^32 - 1, which rounds to 1.0 as a float.
    constexpr double kScale = 65537.0 / 4294967296.0;
    for (int32_t i = 0; i < written; ++i) {
        const TSetColor& e = colors.Record()->colors[first + i];
        out[3 * i] = float(e.red * kScale);
        out[3 * i + 1] = float(e.green * kScale);
        out[3 * i + 2] = float(e.blue * kScale);
    }
    return written;
}
