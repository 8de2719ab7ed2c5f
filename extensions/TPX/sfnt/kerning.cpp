#include "extensions/TPX/sfnt/kerning.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"

#include <algorithm>
#include <cmath>

namespace TPX {

using namespace Sfnt;

namespace {

constexpr uint32_t kClassicHeaderSize = 6;
constexpr uint32_t kAppleHeaderSize = 8;
constexpr uint32_t kAppleVersion = 0x00010000;
// The classic form has no more subtables than this; a count beyond it is the Apple form's.
constexpr uint16_t kLargestClassicSubTables = 19;
// However many subtables a table claims, no more than this are read.
constexpr uint32_t kLargestSubTables = 1024;
constexpr uint32_t kPairSize = 6;
constexpr uint32_t kPairsAfterCount = 8;
constexpr uint8_t kClassicHorizontal = 0x01;
constexpr uint8_t kClassicMinimum = 0x02;
constexpr uint8_t kClassicCrossStream = 0x04;
constexpr uint8_t kClassicOverride = 0x08;
constexpr uint16_t kAppleVertical = 0x8000;
constexpr uint16_t kAppleCrossStream = 0x4000;
constexpr int32_t kLargestCharactersAsked = 10;
constexpr uint32_t kNoCharacter = 0xFFFF;
constexpr uint32_t kFirstSpecial = 0xFFFD;
constexpr uint32_t kSpace = 0x20;
// The registry's predefined name number of "space".
constexpr uint32_t kSpaceNameNumber = 2;

uint32_t SpaceName() {
    TGlyphNameRegistry* registry = XPSStandardEncoding::Existing();
    const uint32_t name = registry ? registry->NameOfNumber(kSpaceNameNumber) : 0;
    return name ? name : kSpaceNameNumber;
}

// The character a glyph stands for in a kerning pair (kNoCharacter for none).
uint32_t CharacterOf(IInverseUnicodeMapping* inverse, IGlyphNames* names, uint32_t spaceName,
                     uint16_t glyph) {
    uint32_t characters[kLargestCharactersAsked];
    const int32_t n = std::min(inverse->GetCharacters(glyph, characters, kLargestCharactersAsked),
                               kLargestCharactersAsked);
    if (n <= 0) return kNoCharacter;
    if (n == 1) return characters[0];
    if (names && names->GetGlyphName(glyph) == spaceName) return kSpace;
    for (int32_t i = 0; i < n; ++i)
        if (characters[i] < kFirstSpecial) return characters[i];
    return characters[0];
}

} // namespace

// ---- subtables ----

XTTKernSubTable::XTTKernSubTable(XTTKerning* kerning, ITPXTTKernSubTableHeader* h,
                                 const uint8_t* start, uint32_t bytes)
    : owner(kerning), subtable(start), available(bytes), header(h) {
    if (header) header->AddRef();
}

XTTKernSubTable::~XTTKernSubTable() {
    if (header) header->Release();
}

IVLUnknown* XTTKernSubTable::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown || iid == IID_ITPXTTKernSubTable) {
        AddRef();
        return this;
    }
    return nullptr;
}

int32_t XTTKernSubTable::Release() {
    if (refCount == 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

XTTKernSubTableFormat0::XTTKernSubTableFormat0(XTTKerning* kerning, ITPXTTKernSubTableHeader* h,
                                               const uint8_t* start, uint32_t bytes)
    : XTTKernSubTable(kerning, h, start, bytes) {
    const uint32_t headerSize = static_cast<uint32_t>(header->GetHeaderSize());
    if (available < headerSize + kPairsAfterCount) return;
    nPairs = U16(subtable + headerSize);
    pairs = subtable + headerSize + kPairsAfterCount;
    // Pairs past the table are not read.
    pairCount = static_cast<int32_t>(
        std::min<uint32_t>(nPairs, (available - headerSize - kPairsAfterCount) / kPairSize));
}

bool XTTKernSubTableFormat0::Kern(const GlyphRecord* records, float* along, float* across,
                                  int32_t count) {
    if (!records || !along || !across || pairCount == 0) return false;
    bool kerned = false;
    const double scale = owner->Scale();
    for (int32_t i = 0; i + 1 < count; ++i) {
        const uint32_t key = uint32_t(records[i].glyph) << 16 | records[i + 1].glyph;
        int32_t low = 0, high = pairCount - 1;
        while (low <= high) {
            const int32_t mid = (low + high) / 2;
            const uint32_t at = U32(pairs + kPairSize * uint32_t(mid));
            if (at < key) {
                low = mid + 1;
            } else if (at > key) {
                high = mid - 1;
            } else {
                const float value =
                    static_cast<float>(S16(pairs + kPairSize * uint32_t(mid) + 4) * scale);
                if (value != 0) {
                    header->AddKernValue(value, &along[i], &across[i]);
                    kerned = true;
                }
                break;
            }
        }
    }
    return kerned;
}

int32_t XTTKernSubTableFormat0::CopyPairs(IInverseUnicodeMapping* inverse, IFontHandler* handler,
                                          int32_t capacity, KernPair* out) {
    if (!inverse || !handler || !out || capacity <= 0) return 0;
    const uint16_t unitsPerEm = handler->GetUnitsPerEm();
    if (unitsPerEm == 0) return 0;
    const double s = 1.0 / unitsPerEm;
    TempRef<IGlyphNames> names;
    try {
        names.Attach(static_cast<IGlyphNames*>(handler->AcquireGlyphNames(IID_IGlyphNames)));
    } catch (CException* e) {
        // Without glyph names a glyph of several characters takes the first ordinary one.
        e->Release();
    }
    const uint32_t spaceName = SpaceName();
    int32_t written = 0;
    const int32_t n = std::min(pairCount, capacity);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* pair = pairs + kPairSize * uint32_t(i);
        const uint32_t left = CharacterOf(inverse, names.Get(), spaceName, U16(pair));
        const uint32_t right = CharacterOf(inverse, names.Get(), spaceName, U16(pair + 2));
        if (left >= kFirstSpecial || right >= kFirstSpecial) continue;
        const auto fixed = static_cast<int32_t>(std::trunc(S16(pair + 4) * s * 65536 + 0.5));
        out[written].left = static_cast<uint16_t>(left);
        out[written].right = static_cast<uint16_t>(right);
        out[written].value = static_cast<int16_t>(fixed >> 4);
        ++written;
    }
    return written;
}

// ---- headers ----

IVLUnknown* XTTKernSubTableHeader::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown || iid == IID_ITPXTTKernSubTableHeader) {
        AddRef();
        return this;
    }
    return nullptr;
}

int32_t XTTKernSubTableHeader::Release() {
    if (refCount == 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

uint16_t XTTKernSubTableHeader::GetLength() {
    return U16(header + 2);
}

uint8_t XTTKernSubTableHeader::GetFormat() {
    return header[4];
}

void XTTKernSubTableHeader::AddKernValue(float value, float* along, float* across) {
    const uint8_t flags = header[5];
    const bool horizontal = flags & kClassicHorizontal;
    const bool crossStream = flags & kClassicCrossStream;
    float* target = horizontal == crossStream ? across : along;
    if (!target) return;
    if (flags & kClassicOverride)
        *target = value;
    else if (flags & kClassicMinimum)
        *target = std::min(value, *target);
    else
        *target += value;
}

IVLUnknown* XTPXAATKernSubTableHeader::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown || iid == IID_ITPXTTKernSubTableHeader) {
        AddRef();
        return this;
    }
    return nullptr;
}

int32_t XTPXAATKernSubTableHeader::Release() {
    if (refCount == 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

uint16_t XTPXAATKernSubTableHeader::GetLength() {
    return static_cast<uint16_t>(GetFullLength() & 0xFFFF);
}

uint32_t XTPXAATKernSubTableHeader::GetFullLength() const {
    return U32(header);
}

uint8_t XTPXAATKernSubTableHeader::GetFormat() {
    return header[5];
}

void XTPXAATKernSubTableHeader::AddKernValue(float value, float* along, float* across) {
    const uint16_t coverage = U16(header + 4);
    const bool vertical = coverage & kAppleVertical;
    const bool crossStream = coverage & kAppleCrossStream;
    float* target = vertical != crossStream ? across : along;
    if (target) *target += value;
}

// ---- the kerning objects ----

XTTKerning::XTTKerning(ITTTableData* table, double s, IFontHandler* fontHandler)
    : scale(s), handler(fontHandler), kern(table) {
    if (!kern) ThrowError(kStatusMissingObject);
    kern->AddRef();
    if (handler) handler->AddRef();
}

XTTKerning::~XTTKerning() {
    for (XTTKernSubTable* subtable : subtables)
        subtable->Release();
    kern->Release();
    if (handler) handler->Release();
}

IVLUnknown* XTTKerning::AcquireInterface(const TGUID& iid) {
    IVLUnknown* found = nullptr;
    if (iid == IID_IGetKernPairs)
        found = static_cast<IGetKernPairs*>(this);
    else if (iid == IID_IVLUnknown || iid == IID_ITPXKerning)
        found = static_cast<ITPXKerning*>(this);
    if (found) found->AddRef();
    return found;
}

int32_t XTTKerning::Release() {
    if (refCount == 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

void XTTKerning::Append(XTTKernSubTable* subtable) {
    try {
        subtables.push_back(subtable);
    } catch (...) {
        subtable->Release();
        throw;
    }
}

bool XTTKerning::ApplyKerning(GlyphRecord* records, int32_t count, int32_t, int32_t, int32_t) {
    if (!records || count <= 0) return false;
    std::vector<float> along(size_t(count), 0.0f);
    std::vector<float> across(size_t(count), 0.0f);
    bool any = false;
    for (XTTKernSubTable* subtable : subtables)
        any = subtable->Kern(records, along.data(), across.data(), count) || any;
    if (!any) return false;
    bool changed = false;
    for (int32_t i = 0; i < count; ++i) {
        if (along[size_t(i)] != 0) {
            records[i].advance += along[size_t(i)];
            changed = true;
        }
        if (across[size_t(i)] != 0) {
            records[i].yOffset += across[size_t(i)];
            changed = true;
        }
    }
    return changed;
}

int32_t XTTKerning::GetKernPairCount() {
    return subtables.size() == 1 ? subtables.front()->GetPairCount() : 0;
}

int32_t XTTKerning::GetKernPairs(int32_t capacity, KernPair* pairs) {
    if (!pairs) ThrowError(kStatusMissingObject);
    if (subtables.size() != 1 || !handler) return 0;
    TempRef<IUnicodeMapping> mapping(
        static_cast<IUnicodeMapping*>(handler->AcquireUnicodeMapping(IID_IUnicodeMapping)));
    if (!mapping) return 0;
    TempRef<IInverseUnicodeMapping> inverse(static_cast<IInverseUnicodeMapping*>(
        mapping->AcquireInverseMapping(IID_IInverseUnicodeMapping)));
    if (!inverse) return 0;
    const int32_t n = subtables.front()->CopyPairs(inverse.Get(), handler, capacity, pairs);
    if (n <= 0) return 0;
    std::stable_sort(pairs, pairs + n, [](const KernPair& a, const KernPair& b) {
        return a.left != b.left ? a.left < b.left : a.right < b.right;
    });
    // Of pairs of the same two characters the first stays.
    int32_t kept = 1;
    for (int32_t i = 1; i < n; ++i) {
        if (pairs[i].left == pairs[kept - 1].left && pairs[i].right == pairs[kept - 1].right)
            continue;
        pairs[kept++] = pairs[i];
    }
    return kept;
}

XTTKerningOriginal::XTTKerningOriginal(ITTTableData* table, double s, IFontHandler* h)
    : XTTKerning(table, s, h) {
    const TTableBytes bytes = BytesOf(kern);
    if (bytes.length < 4 || bytes.U16At(0) != 0) ThrowError(kStatusFontTableMalformed);
    const uint32_t nTables = std::min<uint32_t>(bytes.U16At(2), kLargestSubTables);
    uint32_t at = 4;
    for (uint32_t t = 0; t < nTables && bytes.Has(at, kClassicHeaderSize); ++t) {
        TempRef<XTTKernSubTableHeader> header(new XTTKernSubTableHeader(bytes.data + at));
        if (header->GetFormat() == 0)
            Append(
                new XTTKernSubTableFormat0(this, header.Get(), bytes.data + at, bytes.length - at));
        const uint16_t length = header->GetLength();
        // A length that cannot step past the header ends the walk.
        if (length < kClassicHeaderSize) break;
        at += length;
    }
}

XTPXAATKerning::XTPXAATKerning(ITTTableData* table, double s, IFontHandler* h)
    : XTTKerning(table, s, h) {
    const TTableBytes bytes = BytesOf(kern);
    if (bytes.length < 8 || bytes.U32At(0) != kAppleVersion) ThrowError(kStatusFontTableMalformed);
    const uint32_t nTables = std::min<uint32_t>(bytes.U32At(4), kLargestSubTables);
    uint64_t at = 8;
    for (uint32_t t = 0; t < nTables && bytes.Has(at, kAppleHeaderSize); ++t) {
        const uint8_t* start = bytes.data + at;
        TempRef<XTPXAATKernSubTableHeader> header(new XTPXAATKernSubTableHeader(start));
        const uint32_t remaining = static_cast<uint32_t>(bytes.length - at);
        if (header->GetFormat() == 0)
            Append(new XTTKernSubTableFormat0(this, header.Get(), start, remaining));
        const uint32_t length = header->GetFullLength();
        if (length < kAppleHeaderSize) break;
        at += length;
    }
}

XTTKerning* MakeKerning(ITTTableData* kern, double scale, IFontHandler* handler) {
    const TTableBytes bytes = BytesOf(kern);
    const uint16_t first = bytes.U16At(0);
    const uint16_t classicCount = bytes.U16At(2);
    if (first != 0 || classicCount == 0 || classicCount > kLargestClassicSubTables)
        return new XTPXAATKerning(kern, scale, handler);
    return new XTTKerningOriginal(kern, scale, handler);
}

} // namespace TPX
