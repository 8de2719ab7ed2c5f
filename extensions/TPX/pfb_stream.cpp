#include "extensions/TPX/pfb_stream.h"

#include "core/kernel/exception.h"
#include "host/fonts/font_file.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kSegmentMarker = 0x80;
constexpr uint8_t kSegmentText = 1;
constexpr uint8_t kSegmentBinary = 2;
constexpr uint8_t kSegmentEnd = 3;
constexpr size_t kLengthBytes = 4;
// After a segment's length there must be room for its data and another header's first two
// bytes.
constexpr size_t kNextHeaderStart = 2;
constexpr uint16_t kPfbStreamFlags = kStreamSequential;
constexpr int32_t kStatusMalformedFontData = static_cast<int32_t>(0x8313A018);
constexpr char kHexDigits[] = "0123456789ABCDEF";

} // namespace

TClass CpfbStream::sClass(0x313B042, kTStreamClassTag, 0, &TStream::RegisterClass);

CpfbStream::CpfbStream(const uint8_t* data, size_t size) {
    flags = static_cast<uint16_t>(flags | kPfbStreamFlags);
    if (size > kLargestPfbData) ThrowError(kStatusMalformedFontData);
    auto copy = std::make_shared<std::vector<uint8_t>>(data, data + size);
    StartAt(copy->data(), copy->size());
    owner = std::move(copy);
}

CpfbStream::CpfbStream(const HostFonts::TFontFile& file) {
    flags = static_cast<uint16_t>(flags | kPfbStreamFlags);
    HostFonts::TFontBytes segments;
    if (file.Kind() != HostFonts::TFontFileKind::kType1 ||
        file.FaceData(&segments) != HostFonts::TFontStatus::kOk || segments.size > kLargestPfbData)
        ThrowError(kStatusMalformedFontData);
    StartAt(segments.data, segments.size);
    owner = std::move(segments.owner);
}

CpfbStream::~CpfbStream() {
    if (!IsClosed()) Close();
}

void CpfbStream::StartAt(const uint8_t* data, size_t size) {
    at = data;
    end = data + size;
}

bool CpfbStream::NextSegment() {
    const size_t left = static_cast<size_t>(end - at);
    if (left < 2 || at[0] != kSegmentMarker) ThrowError(kStatusMalformedPfb);
    const uint8_t type = at[1];
    if (type < kSegmentText || type > kSegmentEnd) ThrowError(kStatusMalformedPfb);
    if (type == kSegmentEnd) {
        segmentType = kSegmentEnd;
        at += 2;
        return false;
    }
    if (left - 2 < kLengthBytes) ThrowError(kStatusMalformedPfb);
    const uint8_t* l = at + 2;
    const uint32_t length =
        uint32_t{l[0]} | uint32_t{l[1]} << 8 | uint32_t{l[2]} << 16 | uint32_t{l[3]} << 24;
    // The segment and the next header's marker and type must be there.
    if (uint64_t{length} + kNextHeaderStart > left - 2 - kLengthBytes)
        ThrowError(kStatusMalformedPfb);
    at += 2 + kLengthBytes;
    segmentType = type;
    segmentLeft = length;
    if (type == kSegmentBinary) {
        lowNibblePending = false;
        afterBinary = true;
    } else if (afterBinary) {
        afterBinary = false;
        if (hexColumn > 0) lineFeedOwed = true;
        hexColumn = 0;
    }
    return true;
}

int32_t CpfbStream::BSRead(int32_t count, int32_t, void* destination) {
    auto* out = static_cast<uint8_t*>(destination);
    int32_t n = 0;
    while (n < count) {
        if (lineFeedOwed) {
            out[n++] = '\n';
            lineFeedOwed = false;
            continue;
        }
        if (segmentType == kSegmentEnd) break;
        if (segmentLeft == 0) {
            if (!NextSegment()) break;
            continue;
        }
        if (segmentType == kSegmentText) {
            const auto take =
                static_cast<uint32_t>(std::min<int64_t>(segmentLeft, int64_t{count} - n));
            std::memcpy(out + n, at, take);
            at += take;
            segmentLeft -= take;
            n += static_cast<int32_t>(take);
            continue;
        }
        // Binary: two digits a byte, a line feed after every 160 digits.
        if (hexColumn >= kPfaHexLineDigits) {
            out[n++] = '\n';
            hexColumn = 0;
            continue;
        }
        if (!lowNibblePending) {
            out[n++] = static_cast<uint8_t>(kHexDigits[*at >> 4]);
            if (n == count) {
                lowNibblePending = true;
                break;
            }
        }
        out[n++] = static_cast<uint8_t>(kHexDigits[*at & 0xF]);
        lowNibblePending = false;
        hexColumn += 2;
        ++at;
        --segmentLeft;
    }
    return n;
}
