// Offscreen pictures written as JPEG: the pixels come from an offscreen iterator and go, as
// the JPEG file's bytes, into a stream from its current position. Also the scale that fits a
// document's preview into its thumbnail.
#pragma once

#include "graphics/writers/offscreen_iterator.h"

#include <cstdint>

class TStream;

namespace Sorvex {

// Quality when none is asked for.
constexpr int32_t kDefaultJPEGQuality = 100;
// A null stream or iterator.
constexpr int32_t kStatusJPEGNothingToWrite = static_cast<int32_t>(0x80041018);
// The codec refused the picture (no pixels, a side beyond its limit, any other codec error).
constexpr int32_t kStatusJPEGCodecFailed = static_cast<int32_t>(0x8003B018);

// Writes the picture (three components, RGB, alpha dropped: transparent pixels keep their
// colour) with the quality (0 to 100, forced into that range) from the stream's position;
// answers the bytes written. A failing stream's or iterator's error is thrown once the codec has
// let go of everything.
int32_t WriteJPEG(TStream* stream, IOffscreenIterator* iterator, int32_t quality);

// The thumbnail's side in pixels, and the scale (16.16) that fits a preview of the extents
// (16.16) into it: per axis 64 / extent, less 0x28F when extent × scale comes out above 64; the
// smaller of the two. An axis without extent leaves the other's; neither gives 1.0.
constexpr int32_t kThumbnailSide = 64;
int32_t ThumbnailScale(int32_t width, int32_t height);

} // namespace Sorvex
