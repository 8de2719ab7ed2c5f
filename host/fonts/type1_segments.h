// Type 1 font files in the segmented .pfb form: a .pfb file checked segment by segment, and the
// plain forms (.pfa with a hexadecimal encrypted section, .t1 with a binary one) split into the
// same segments: the clear text up to "eexec", the encrypted section as binary data, and the
// trailer of zeros and "cleartomark".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/fonts/font_status.h"

namespace HostFonts {

// A segment header: the marker, the segment type and (for text and binary) a 32-bit
// little-endian length.
constexpr uint8_t kPfbMarker = 0x80;
constexpr uint8_t kPfbText = 1;
constexpr uint8_t kPfbBinary = 2;
constexpr uint8_t kPfbEnd = 3;
constexpr size_t kPfbHeaderBytes = 6;
// The zeros that end an encrypted section, before "cleartomark".
constexpr size_t kType1TrailerZeros = 512;
// How far into the file the clear text may run before "eexec" is found.
constexpr size_t kLargestType1ClearText = 4 * 1024 * 1024;

enum class TType1Form : uint8_t { kNone, kPfb, kPfa, kBinary };

// Which form of Type 1 font the data have; kNone for anything else.
TType1Form Type1Form(const uint8_t* data, size_t size);

// Checks .pfb data segment by segment. *complete tells whether they end with the end marker, and
// *length how many bytes the segments take with it (anything after the end marker is no part of
// the font); data that simply stop after a whole segment are no error.
TFontStatus CheckPfbSegments(const uint8_t* data, size_t size, size_t* length, bool* complete);

// The font as well-formed .pfb segments with an end marker, whatever its form.
TFontStatus MakePfbSegments(const uint8_t* data, size_t size, std::vector<uint8_t>* segments);

} // namespace HostFonts
