// The 30-byte header in front of an EPS file that carries a preview (the "DOS EPS binary"
// form): where the PostScript, a Windows metafile preview and a TIFF preview lie in the file.
// All numbers little-endian; a preview starts at an even offset.
#pragma once

#include <cstddef>
#include <cstdint>

class TStream;

// The magic bytes C5 D0 D3 C6 read as a little-endian number, and the header's size.
constexpr uint32_t kEPSPreviewMagic = 0xC6D3D0C5;
constexpr int32_t kEPSPreviewHeaderSize = 30;
// The checksum field when no checksum is computed.
constexpr uint16_t kEPSPreviewNoChecksum = 0xFFFF;

struct TEPSPreviewHeader {
    uint32_t postScriptStart = kEPSPreviewHeaderSize;
    uint32_t postScriptLength = 0;
    uint32_t metafileStart = 0;
    uint32_t metafileLength = 0;
    uint32_t tiffStart = 0;
    uint32_t tiffLength = 0;

    // Writes the 30 bytes at the stream's position.
    void Write(TStream* stream) const;
    // Reads a header from the first bytes of `data`; false when they are no such header or a
    // section it names does not lie inside the `size` bytes.
    bool Read(const uint8_t* data, size_t size);
};

// Writes one zero byte when the stream's position is odd, so that what follows starts at an
// even offset.
void PadEPSPreviewSection(TStream* stream);
