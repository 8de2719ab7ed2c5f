// The APP segments of a JPEG picture that its bitmap needs besides the image: the libjpeg marker
// processors that note where they lie while the header is read (only their positions are kept),
// and the read-only streams that present the payloads of a run of segments as one stream without
// copying them: CJpegAPPMarkerStream, and CJpegICCProfileStream for the ICC profile that APP2
// segments carry in numbered parts. A marker stream moves the JPEG stream only while it reads,
// and always puts it back; making one empties libjpeg's buffer, so that a decompression under
// way refills from exactly where it was.
#pragma once

#include "core/kernel/stream.h"

#include <cstdint>
#include <vector>

#include <cstdio>
#include <jpeglib.h>

class CFixedList;

namespace Sorvex {

class XJPEGBitmap;

constexpr uint32_t kCJpegAPPMarkerStreamClassTag = 0x122042;
constexpr uint32_t kCJpegICCProfileStreamClassTag = 0x122842;

constexpr int kJPEGMarkerAPP2 = JPEG_APP0 + 2;
constexpr int kJPEGMarkerAPP10 = JPEG_APP0 + 10;
constexpr int kJPEGMarkerAPP13 = JPEG_APP0 + 13;

// The identifiers, each with its terminating zero byte.
inline constexpr char kICCProfileIdentifier[] = "ICC_PROFILE";
constexpr uint16_t kICCProfileIdentifierLength = sizeof kICCProfileIdentifier;
inline constexpr char kPhotoshop3Identifier[] = "Photoshop 3.0";
inline constexpr char kPhotoshop25Identifier[] = "Adobe_Photoshop2.5:";
inline constexpr char kHighWaterIdentifier[] = "HighWater"; // without the zero byte
constexpr int32_t kHighWaterIdentifierLength = 9;
// A "HighWater" payload: identifier, 16 bytes passed over, the kind byte.
constexpr int32_t kHighWaterSmallest = 26;
constexpr int32_t kHighWaterSkipped = 16;
constexpr uint8_t kHighWaterLab = 2;
constexpr uint8_t kHighWaterLab2 = 3;
// The ICC part header: sequence number and part count.
constexpr int32_t kICCPartHeader = 2;

// A segment: the marker code, the stream position of its payload (after the length bytes) and
// the payload length. Kept in a fixed list as 10 bytes each, in file order.
struct TJPEGSegment {
    uint32_t marker = 0;
    int32_t position = 0;
    uint16_t length = 0;
};
constexpr int16_t kJPEGSegmentEntrySize = 10;
void PackSegment(const TJPEGSegment& segment, uint8_t* entry);
TJPEGSegment UnpackSegment(const uint8_t* entry);

// The marker processors; the decompressor's client data is the XJPEGBitmap.
boolean ReadHighWaterMarker(j_decompress_ptr info);
boolean RecordSegmentMarker(j_decompress_ptr info);

class CJpegAPPMarkerStream : public TStream {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The payloads of the bitmap's segments of this marker that begin with the identifier
    // (identifierLength bytes), the identifier cut off; with length 0 every segment whole.
    CJpegAPPMarkerStream(XJPEGBitmap* bitmap, int32_t marker, const char* identifier,
                         uint16_t identifierLength);
    ~CJpegAPPMarkerStream() override;
    CJpegAPPMarkerStream(const CJpegAPPMarkerStream&) = delete;
    CJpegAPPMarkerStream& operator=(const CJpegAPPMarkerStream&) = delete;

    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    int32_t BSEoF() override;

    const std::vector<TJPEGSegment>& Segments() const { return segments; }

protected:
    // Gives libjpeg's buffer up and puts the JPEG stream back at the start position.
    void PutBack(XJPEGBitmap* bitmap);

    int32_t startPosition = 0;
    TStream* jpeg = nullptr;
    std::vector<TJPEGSegment> segments;
};

class CJpegICCProfileStream : public CJpegAPPMarkerStream {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The profile of the bitmap's ICC segments; parts out of order, missing or counted wrongly
    // throw 0x8011C818.
    explicit CJpegICCProfileStream(XJPEGBitmap* bitmap);
};

} // namespace Sorvex
