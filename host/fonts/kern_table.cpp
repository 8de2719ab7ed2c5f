#include "host/fonts/kern_table.h"

#include <algorithm>
#include <map>

#include "host/fonts/sfnt_directory.h"

namespace HostFonts {
namespace {

constexpr uint32_t kAppleVersion = 0x00010000;
// Bytes of a subtable header, and of the format 0 header (pair count and search fields).
constexpr size_t kMicrosoftSubtableHeader = 6;
constexpr size_t kAppleSubtableHeader = 8;
constexpr size_t kFormat0Header = 8;
constexpr size_t kPairBytes = 6;
// Coverage: Microsoft bits (format in the high byte), Apple bits (format in the low byte).
constexpr uint16_t kMicrosoftHorizontal = 0x1;
constexpr uint16_t kMicrosoftMinimum = 0x2;
constexpr uint16_t kMicrosoftCrossStream = 0x4;
constexpr uint16_t kMicrosoftOverride = 0x8;
constexpr uint16_t kAppleVertical = 0x8000;
constexpr uint16_t kAppleCrossStream = 0x4000;
constexpr uint16_t kAppleVariation = 0x2000;

using TPairMap = std::map<uint32_t, int32_t>;

// Reads the pairs of one format 0 body at `body` (its pair count first); the pairs must lie in
// the data, whatever the subtable's length says: fonts with many pairs overflow the 16-bit
// length of the Microsoft layout.
TFontStatus ReadFormat0(const uint8_t* body, size_t available, bool override, TPairMap* pairs) {
    if (available < kFormat0Header) return TFontStatus::kTruncated;
    const size_t count = ReadBig16(body);
    if ((available - kFormat0Header) / kPairBytes < count) return TFontStatus::kOffsetPastEnd;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* pair = body + kFormat0Header + kPairBytes * i;
        const uint32_t key = static_cast<uint32_t>(ReadBig16(pair)) << 16 | ReadBig16(pair + 2);
        const int32_t value = static_cast<int16_t>(ReadBig16(pair + 4));
        if (override) {
            (*pairs)[key] = value;
        } else {
            (*pairs)[key] += value;
        }
    }
    return TFontStatus::kOk;
}

} // namespace

TFontStatus ReadKernPairs(const uint8_t* data, size_t size, std::vector<TKernPair>* pairs) {
    pairs->clear();
    if (size < 4) return TFontStatus::kTruncated;
    TPairMap found;
    const bool apple = ReadBig32(data) == kAppleVersion;
    size_t at = apple ? 8 : 4;
    if (apple && size < 8) return TFontStatus::kTruncated;
    if (!apple && ReadBig16(data) != 0) return TFontStatus::kUnknownFormat;
    const uint32_t count = apple ? ReadBig32(data + 4) : ReadBig16(data + 2);
    const size_t header = apple ? kAppleSubtableHeader : kMicrosoftSubtableHeader;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < header) return TFontStatus::kTruncated;
        const uint8_t* subtable = data + at;
        const size_t length = apple ? ReadBig32(subtable) : ReadBig16(subtable + 2);
        const uint16_t coverage = ReadBig16(subtable + 4);
        const bool last = i + 1 == count;
        bool wanted = false;
        bool override = false;
        if (apple) {
            wanted = (coverage & 0xFF) == 0 &&
                     (coverage & (kAppleVertical | kAppleCrossStream | kAppleVariation)) == 0;
        } else {
            wanted = coverage >> 8 == 0 && (coverage & kMicrosoftHorizontal) != 0 &&
                     (coverage & (kMicrosoftMinimum | kMicrosoftCrossStream)) == 0;
            override = (coverage & kMicrosoftOverride) != 0;
        }
        if (wanted) {
            const TFontStatus status =
                ReadFormat0(subtable + header, size - at - header, override, &found);
            if (status != TFontStatus::kOk) return status;
        }
        if (last) break;
        if (length < header || size - at < length) return TFontStatus::kOffsetPastEnd;
        at += length;
    }
    pairs->reserve(found.size());
    for (const auto& [key, value] : found) {
        pairs->push_back(
            {static_cast<uint16_t>(key >> 16), static_cast<uint16_t>(key & 0xFFFF), value});
    }
    return TFontStatus::kOk;
}

} // namespace HostFonts
