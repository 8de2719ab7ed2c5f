// The bitmaps of version-3 picture containers: MacPaint bitmaps (one bit a pixel, behind a
// 14-byte prefix) and pixel maps (behind an 80-byte pixel map header, rows unpacked or packed
// as QuickDraw packs them), decoded into rows of bi-level, grey or RGB pixels and written as a
// TIFF picture, which the picture module reads. The bytes are outside data: every size and
// count is checked against what the data really hold before anything is allocated.
#pragma once

#include <cstdint>
#include <vector>

class TStream;

// The pixel map header's fields, in host order.
struct TVL3PixelMap {
    int16_t rowBytes = 0;   // bit 15: a colour pixel map; bits 0 ... 13: bytes per row
    int16_t bounds[4] = {}; // top, left, bottom, right
    int16_t packType = 0;
    int16_t pixelSize = 0;
    int16_t componentCount = 0;
    int16_t componentSize = 0;
    int16_t toneElement = 0;
    int16_t colorMode = 0; // 0, 1 grey; 2 RGB; 3 indexed
    bool sameFlag = false;
};
constexpr int32_t kVL3PixelMapBytes = 80;
constexpr uint16_t kVL3ColorPixelMap = 0x8000;

// The largest side and the largest decoded size of a bitmap that is converted.
constexpr int32_t kVL3LargestBitmapSide = 0x7FFF;
constexpr int64_t kVL3LargestBitmapBytes = int64_t{64} << 20;

bool ReadVL3PixelMap(const uint8_t* bytes, int32_t length, TVL3PixelMap* out);

enum class EVL3BitmapModel { kBilevel, kGrey, kRGB };

// A colour of the table of indexed pixel maps.
struct TVL3Rgb {
    uint8_t red = 0, green = 0, blue = 0;
};
// The module's colour table of indexed pixel maps, and the table its resource holds (a count,
// then per colour a kind and four 16-bit components, little-endian as resource fields are; at
// most 256 colours, as many as the bytes hold).
constexpr uint32_t kResTypeVL3Palette = 0x4350616C; // 'CPal'
constexpr int16_t kVL3PixelMapPalette = 20550;
std::vector<TVL3Rgb> ReadVL3Palette(const std::vector<uint8_t>& resource);

// Decoded rows: one bit a pixel (1 black) for bi-level, one byte (0 black) for grey, three
// bytes for RGB; each row rowBytes long.
struct TVL3Bitmap {
    EVL3BitmapModel model = EVL3BitmapModel::kBilevel;
    int32_t width = 0, height = 0, rowBytes = 0;
    std::vector<uint8_t> rows;
};

// A MacPaint bitmap's data (its prefix first). Throws kStatusVL3NoSuchItem for bounds or row
// bytes that do not fit the data.
void DecodeVL3MacPaint(const uint8_t* data, int32_t length, TVL3Bitmap* out);
// A pixel map's data behind its header; `oneBit` treats it as a one-bit picture whatever its
// colour mode; indexed pixels take their colours from the table (an index past it is black).
// False for a pixel map of a kind not converted (indexed colours without a table, an unknown
// packing); throws kStatusVL3NoSuchItem for data that do not hold what the header says.
bool DecodeVL3PixelMap(const TVL3PixelMap& map, bool oneBit, const uint8_t* data, int32_t length,
                       const std::vector<TVL3Rgb>& palette, TVL3Bitmap* out);
// A new stream (the caller's reference) holding the bitmap as a TIFF picture at the
// resolutions (16.16 dots per inch; 0 for none).
TStream* VL3BitmapToTIFF(const TVL3Bitmap& bitmap, int32_t xResolution, int32_t yResolution);
