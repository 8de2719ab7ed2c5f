// Offscreen pictures written as PNG through libpng: 8-bit RGBA, or 8-bit palette colour with a
// transparency chunk for the palette entries that are not opaque. The pixels come from an
// offscreen iterator and go into a stream from its current position.
#pragma once

#include "graphics/writers/offscreen_iterator.h"

#include <cstdint>

class TStream;

namespace Sorvex {

// libpng could not make its structures or refused the picture.
constexpr int32_t kStatusPNGWriteFailed = static_cast<int32_t>(0x8003B018);
// The compression level that leaves libpng's own.
constexpr int32_t kPNGLibraryLevel = -1;

// Writes the picture as RGBA; a level from 0 to 9 sets zlib's compression level, any other
// leaves the library's. Answers the bytes written. A null stream or iterator throws 0x80041018;
// an error of the stream or the iterator is thrown after libpng has let go of everything.
int32_t WritePNG(TStream* stream, IOffscreenIterator* iterator, int32_t level);
// Writes the picture with the iterator's palette of at most 256 colours (`exact`: the picture's
// own colours, else the colour cube); an iterator without a palette throws 0x80041018.
int32_t WriteIndexedColorPNG(TStream* stream, IOffscreenIterator* iterator, bool exact);

} // namespace Sorvex
