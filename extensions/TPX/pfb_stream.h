// A Type 1 font file in its segmented .pfb form, read back as the plain .pfa text that the
// Type 1 reader and MiniPS expect: text segments as they stand, binary segments as capital
// hexadecimal digits, 160 to a line. The conversion runs while reading, with no second buffer.
#pragma once

#include "core/kernel/stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace HostFonts {
class TFontFile;
}

// Malformed .pfb data: a missing segment marker, a type outside 1 to 3, a length past the data.
constexpr int32_t kStatusMalformedPfb = static_cast<int32_t>(0x8313A098);
// The largest .pfb data read: the .pfa text of a larger file would not fit a stream's
// positions.
constexpr size_t kLargestPfbData = size_t{256} * 1024 * 1024;
// Hexadecimal digits on one line of a binary segment's text.
constexpr int32_t kPfaHexLineDigits = 160;

class CpfbStream final : public TStream {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    // Over a copy of the .pfb bytes (larger than kLargestPfbData throws 0x8313A018).
    CpfbStream(const uint8_t* data, size_t size);
    // Over the .pfb segments of a Type 1 face of the host's font layer, which keeps the file
    // mapped while the stream holds it: no copy. A face that is no Type 1 font throws
    // 0x8313A018.
    explicit CpfbStream(const HostFonts::TFontFile& file);
    ~CpfbStream() override;

    // Delivers up to `count` bytes of .pfa text; fewer only at the end marker. Malformed
    // segments throw 0x8313A098 when their header is read; what was delivered before stays
    // delivered (also in `destination`), and another read throws again.
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    int32_t BSEoF() override { return kStreamNoLimit; }

private:
    void StartAt(const uint8_t* data, size_t size);
    // Reads the next segment header; false at the end marker.
    bool NextSegment();

    std::shared_ptr<const void> owner; // keeps the bytes
    const uint8_t* at = nullptr;
    const uint8_t* end = nullptr;
    uint32_t segmentType = 0;
    uint32_t segmentLeft = 0;
    int32_t hexColumn = 0;
    bool lowNibblePending = false;
    bool afterBinary = false;
    // A line feed owed to the text that follows a binary segment.
    bool lineFeedOwed = false;
};
