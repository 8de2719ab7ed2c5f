/*
 * Converts picture data between stored bytes and values in memory: id lists, match records, clip
 * paths and transfer curves. Id lists are high byte first in both directions, while the other
 * writers put the low byte first. The other readers take a flag for the byte order and swap
 * through one small field reader, which checks no bounds, so each caller tests the length before
 * it reads. For match records the type name picks a variant, and the variant then fixes the
 * record's size, its time offset and whether it carries a color. Damaged lists and match records
 * throw, whereas a bad clip path gives an empty result and a bad curve an answer of its own.
 */
#include "extensions/Picture/component/pict_stored_values.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/numeric/fixed_geometry.h"

#include <cstring>

namespace {

constexpr int32_t kRecord32 = 32;
constexpr int32_t kRecord42 = 42;
constexpr int32_t kProfileFlagsBytes = 2;
constexpr int32_t kLegacyBytes = 34;
constexpr size_t kOrderSuffix = 5; // ":LoHi" or ":HiLo"

// Little-endian fields of a value, swapped when the value is in the other order.
class TFieldReader {
public:
    // `swap` is true for values stored high byte first. The bytes are only viewed, so they must
    // outlive the reader.
    TFieldReader(std::span<const uint8_t> bytes, bool swap) : bytes(bytes), swap(swap) {}
    uint16_t U16(int32_t at) const {
        const auto v = uint16_t(bytes[size_t(at)] | bytes[size_t(at) + 1] << 8);
        return swap ? uint16_t(v >> 8 | v << 8) : v;
    }
    int16_t I16(int32_t at) const { return int16_t(U16(at)); }
    uint32_t U32(int32_t at) const {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | bytes[size_t(at + i)];
        return swap ? __builtin_bswap32(v) : v;
    }
    int32_t I32(int32_t at) const { return int32_t(U32(at)); }

private:
    std::span<const uint8_t> bytes;
    bool swap;
};

void Put16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}

// Compares only what stands before the order suffix, so both byte orders of a variant match. The
// name must run at least five characters past the prefix, the length of such a suffix.
// `variantName` itself must be no shorter than the suffix, or the subtraction wraps.
bool HasPrefixRule(std::string_view name, std::string_view variantName) {
    const std::string_view prefix = variantName.substr(0, variantName.size() - kOrderSuffix);
    return name.size() > prefix.size() + 4 && name.substr(0, prefix.size()) == prefix;
}

// The 32- or 42-byte match record at `at`.
void ReadRecord(const TFieldReader& r, int32_t at, bool withColor, TScreenRepMatch* m) {
    for (int i = 0; i < 4; ++i)
        m->crop[i] = r.I32(at + 4 * i);
    m->width = r.I16(at + 16);
    m->height = r.I16(at + 18);
    m->depthClass = r.I16(at + 20);
    m->colorMode = r.I16(at + 22);
    m->lastUse = r.U32(at + 24);
    m->reserved = r.I16(at + 28);
    m->flags = r.I16(at + 30);
    // Without a color, `m->color` keeps the value it was constructed with.
    if (withColor) {
        m->color.kind = r.I16(at + 32);
        for (int i = 0; i < 4; ++i)
            m->color.components[i] = r.U16(at + 34 + 2 * i);
    }
}

// The legacy record, read in the stream's own order (low byte first): skip 2, the crop, skip
// 4, width and height, the pixel type, the time, the word at 28.
void ReadLegacy(std::span<const uint8_t> bytes, TScreenRepMatch* m) {
    const TFieldReader r(bytes, false);
    for (int i = 0; i < 4; ++i)
        m->crop[i] = r.I32(2 + 4 * i);
    m->width = r.I16(22);
    m->height = r.I16(24);
    const uint8_t pixelFlags = bytes[26];
    const uint8_t bitsPerSample = bytes[28];
    const uint8_t bitsPerPixel = bytes[29];
    m->lastUse = r.U32(30);
    // This word covers the same two bytes as the sample and pixel bits above: 8 and 24 give
    // 0x1808.
    m->reserved = r.I16(28);
    // The order of the tests matters: 1 and 1 bits give class 0 whatever the flags say. With bit
    // 0x08 set, 8 bits per sample and 24 per pixel give 3, and 8 with 8 give 2.
    if (bitsPerSample == 1 && bitsPerPixel == 1)
        m->depthClass = 0;
    else if ((pixelFlags & 0x08) == 0)
        m->depthClass = 1;
    else
        m->depthClass = bitsPerPixel > bitsPerSample ? 3 : 2;
    m->colorMode = 1;
    m->flags = 0;
    m->color = TMatchColor{};
}

} // namespace

// An empty value gives an empty list; a length that is no multiple of 4 throws. The bytes 00 00 01
// 02 read as 258.
std::vector<uint32_t> ReadScreenRepList(std::span<const uint8_t> bytes) {
    if (bytes.size() % 4 != 0) ThrowError(kStatusBadCluster);
    std::vector<uint32_t> ids(bytes.size() / 4);
    for (size_t i = 0; i < ids.size(); ++i) {
        const uint8_t* p = bytes.data() + 4 * i;
        ids[i] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    return ids;
}

std::vector<uint8_t> WriteScreenRepList(std::span<const uint32_t> ids) {
    std::vector<uint8_t> bytes;
    bytes.reserve(ids.size() * 4);
    for (uint32_t id : ids)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(id >> shift));
    return bytes;
}

// Variants 5 and 4 need the exact name, 3 and 2 only the prefix. Any other name, even an unknown
// one, counts as the legacy variant 1.
int MatchDataVariant(std::string_view typeName) {
    if (typeName == kTypeMatchData5) return 5;
    if (typeName == kTypeMatchData4) return 4;
    if (HasPrefixRule(typeName, kTypeMatchData3)) return 3;
    if (HasPrefixRule(typeName, kTypeMatchData2)) return 2;
    return 1;
}

// The sizes for variants 5 down to 1 are 44, 34, 42, 32 and 34 bytes. Variants 4 and 1 share a
// size, so length alone can't tell them apart.
int32_t MatchDataFixedSize(int variant) {
    switch (variant) {
    case 5:
        return kProfileFlagsBytes + kRecord42;
    case 4:
        return kProfileFlagsBytes + kRecord32;
    case 3:
        return kRecord42;
    case 2:
        return kRecord32;
    default:
        return kLegacyBytes;
    }
}

// Must agree with where ReadRecord and ReadLegacy take `lastUse`: 24 into a record, moved to 26 by
// the leading flags word, and 30 in the legacy layout.
int32_t MatchDataTimeOffset(int variant) {
    switch (variant) {
    case 5:
    case 4:
        return kProfileFlagsBytes + 24;
    case 3:
    case 2:
        return 24;
    default:
        return 30;
    }
}

TScreenRepMatch ReadMatchData(std::string_view typeName, std::span<const uint8_t> bytes,
                              bool nativeOrder) {
    const int variant = MatchDataVariant(typeName);
    const int32_t fixed = MatchDataFixedSize(variant);
    if (int64_t(bytes.size()) < fixed) ThrowError(kStatusBadCluster);
    TScreenRepMatch m;
    // The legacy layout ignores `nativeOrder`, and bytes past its 34 are dropped.
    if (variant == 1) {
        ReadLegacy(bytes, &m);
        return m;
    }
    const TFieldReader r(bytes, !nativeOrder);
    int32_t at = 0;
    if (variant >= 4) {
        m.profileFlags = r.U16(0);
        at = kProfileFlagsBytes;
    }
    ReadRecord(r, at, variant == 5 || variant == 3, &m);
    // Whatever follows the fixed part is kept as raw bytes, without swapping.
    m.profiles.assign(bytes.begin() + fixed, bytes.end());
    return m;
}

// The fields must go out in the order ReadRecord expects. The result has a color in both forms and
// reads back with `nativeOrder` true. Without a destination `profileFlags` is not stored, and the
// fixed part is 42 bytes instead of 44.
std::vector<uint8_t> WriteMatchData(const TScreenRepMatch& m, bool withDestination,
                                    const char** typeName) {
    std::vector<uint8_t> out;
    if (withDestination) Put16(&out, m.profileFlags);
    for (int32_t v : m.crop)
        Put32(&out, uint32_t(v));
    Put16(&out, uint16_t(m.width));
    Put16(&out, uint16_t(m.height));
    Put16(&out, uint16_t(m.depthClass));
    Put16(&out, uint16_t(m.colorMode));
    Put32(&out, m.lastUse);
    Put16(&out, uint16_t(m.reserved));
    Put16(&out, uint16_t(m.flags));
    Put16(&out, uint16_t(m.color.kind));
    for (uint16_t c : m.color.components)
        Put16(&out, c);
    out.insert(out.end(), m.profiles.begin(), m.profiles.end());
    if (typeName) *typeName = withDestination ? kTypeMatchData5 : kTypeMatchData3;
    return out;
}

// Patches the time in place and leaves the other bytes alone. Only the bytes up to the end of the
// time field are required, 30 for variant 5; a shorter value is left unchanged and gives false.
bool TouchMatchData(std::span<uint8_t> bytes, int variant, bool nativeOrder, uint32_t now) {
    const int32_t at = MatchDataTimeOffset(variant);
    if (int64_t(bytes.size()) < at + 4) return false;
    // A legacy record is in the stream's own order, whatever its item reports.
    const bool swap = !nativeOrder && variant != 1;
    const uint32_t v = swap ? __builtin_bswap32(now) : now;
    for (int i = 0; i < 4; ++i)
        bytes[size_t(at + i)] = uint8_t(v >> (8 * i));
    return true;
}

// Layout: the contour count, then for each contour its point count and its x, y pairs. One contour
// of 4 points takes 4 + 4 + 32 = 40 bytes.
std::vector<uint8_t> WriteClipPath(const TCubics& path) {
    std::vector<uint8_t> out;
    out.reserve(path.ByteSize());
    Put32(&out, uint32_t(path.contourCount));
    const TPolygon* contour = path.NextContour(nullptr);
    for (int32_t i = 0; i < path.contourCount; ++i) {
        Put32(&out, uint32_t(contour->count));
        for (int32_t j = 0; j < contour->count; ++j) {
            Put32(&out, uint32_t(contour->Points()[j].x));
            Put32(&out, uint32_t(contour->Points()[j].y));
        }
        contour = path.NextContour(contour);
    }
    return out;
}

// Returns the words in the host's order, cut after the last contour, so trailing data is dropped.
// An empty result means the path was refused.
std::vector<uint32_t> ReadClipPathWords(std::span<const uint8_t> bytes, bool nativeOrder) {
    const size_t wordCount = bytes.size() / 4;
    if (wordCount < 1 || bytes.size() > size_t(kClipPathMaxBytes)) return {};
    const TFieldReader fields(bytes, !nativeOrder);
    const auto word = [&](size_t k) { return fields.U32(int32_t(4 * k)); };
    // Every count is checked against the words that are left before it is followed.
    const auto contours = int32_t(word(0));
    if (contours < 1) return {};
    size_t at = 1;
    for (int32_t i = 0; i < contours; ++i) {
        if (at >= wordCount) return {};
        const auto points = int32_t(word(at));
        // `at` is below `wordCount` here, so the subtraction can't wrap, and the 64-bit product
        // can't overflow. With 10 words and `at` at 1, 8 words are left: 4 points pass, 5 don't.
        if (points < 0 || uint64_t(points) * 2 > wordCount - at - 1) return {};
        at += 1 + 2 * size_t(points);
    }
    std::vector<uint32_t> words(at);
    for (size_t k = 0; k < at; ++k)
        words[k] = word(k);
    return words;
}

namespace {

constexpr int32_t kCurveCountOffset = 8;
constexpr int32_t kCurveExponentOffset = 12;
constexpr int32_t kCurvesOffset = 14;
constexpr int16_t kCurveLargestExponent = 16;
// The identity ramp: entry k is (k * s) >> 14 with s = kRampTop / (n - 1).
constexpr uint32_t kRampTop = 0x3FFFC000;
constexpr int kRampShift = 14;

} // namespace

// Tells whether every curve is the identity ramp. A value with no curves counts as identity, and
// bytes after the last curve are not looked at.
TTransferCurveCheck CheckTransferCurve(std::span<const uint8_t> bytes, bool nativeOrder) {
    if (bytes.size() < size_t(kCurvesOffset) || bytes.size() > size_t(kTransferCurveMaxBytes))
        return TTransferCurveCheck::kUnreadable;
    const TFieldReader fields(bytes, !nativeOrder);
    const auto curves = int32_t(fields.U32(kCurveCountOffset));
    const int16_t e = fields.I16(kCurveExponentOffset);
    // e = 0 would make a ramp of one entry, whose step divides by zero.
    if (curves < 0 || e < 1 || e > kCurveLargestExponent) return TTransferCurveCheck::kUnreadable;
    const uint32_t n = 1u << e;
    // Bounds all the reads of the loop below; the size test at the top keeps the subtraction from
    // wrapping.
    if (uint64_t(curves) * n * 2 > bytes.size() - size_t(kCurvesOffset))
        return TTransferCurveCheck::kUnreadable;
    // For e = 8, n is 256 and the step is 257 << 14, so entry k of the ramp is 257 * k: entry 128
    // is 0x8080.
    const uint32_t step = kRampTop / (n - 1);
    int32_t at = kCurvesOffset;
    for (int32_t c = 0; c < curves; ++c)
        for (uint32_t k = 0; k < n; ++k, at += 2) {
            const auto ramp = uint32_t((uint64_t(k) * step) >> kRampShift);
            // Only the high bytes are compared, so rounding in the low byte is tolerated: where
            // the ramp has 0x8080, 0x80FF passes and 0x7FFF differs.
            if ((fields.U16(at) >> 8) != ((ramp >> 8) & 0xFF)) return TTransferCurveCheck::kDiffers;
        }
    return TTransferCurveCheck::kIdentity;
}
