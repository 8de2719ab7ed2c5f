// Writing offscreen pictures: WriteOffscreen chooses the picture writer by the format's
// identifier and reads its option from the option record. Offscreen worlds, the CMYK back
// buffer, thumbnails, the picture component and the web export all save pictures through it.
#pragma once

#include "core/kernel/guid.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/writers/offscreen_iterator.h"

#include <cstdint>

class TRecord;
class TStream;

namespace Sorvex {

// {07943C81-AD2B-11D7-8AA9-000393A14038}: PNG, kPNGWriteFormat of the bitmap interfaces.
inline constexpr const TGUID& kPictureFormatPNG = kPNGWriteFormat;
// {D0CD4630-B5FF-11D7-A52E-000393A14038}
inline constexpr TGUID kPictureFormatIndexedPNG = {
    0xD0CD4630, 0xB5FF, 0x11D7, {0xA5, 0x2E, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};
// {1FFE753F-AD2B-11D7-9CDD-000393A14038}
inline constexpr TGUID kPictureFormatJPEG = {
    0x1FFE753F, 0xAD2B, 0x11D7, {0x9C, 0xDD, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};
// {FF735EB7-1F37-11D8-8F18-000393A14038}
inline constexpr TGUID kPictureFormatTIFF = {
    0xFF735EB7, 0x1F37, 0x11D8, {0x8F, 0x18, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};
// {86A74A96-200F-11D8-90DB-000393A14038}
inline constexpr TGUID kPictureFormatIndexedTIFF = {
    0x86A74A96, 0x200F, 0x11D8, {0x90, 0xDB, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};

// Option elements of the option record (tag; value type).
constexpr uint32_t kOptionPNGLevel = 0x24B837;     // int32, default -1: the library's level
constexpr uint32_t kOptionExactPalette = 0x24B827; // boolean, default true
constexpr uint32_t kOptionJPEGQuality = 0x24B817;  // int32, default 100

// Writes the iterator's picture into the stream from its position in the format; answers the
// bytes written, 0 (writing nothing) for a format it does not know. Writers' errors pass.
int32_t WriteOffscreen(TStream* stream, IOffscreenIterator* iterator, const TGUID& format,
                       const TRecord& options);

// The TIFF writer lives with the picture formats, above the graphics back end: it installs the
// function that writes an RGBA TIFF (or, with `palette`, an 8-bit palette TIFF of the iterator's
// palette, exact or the colour cube) and answers the bytes written. Without it TIFF writes
// nothing and answers 0.
using TOffscreenTIFFWriter = int32_t (*)(TStream* stream, IOffscreenIterator* iterator,
                                         bool palette, bool exact);
// Installs the writer and answers the one it replaces (null removes it).
TOffscreenTIFFWriter SetOffscreenTIFFWriter(TOffscreenTIFFWriter writer);

} // namespace Sorvex
