// The TIFF writers of offscreen pictures, installed for WriteOffscreen: an RGBA TIFF with
// unassociated alpha, or an 8-bit palette TIFF of the iterator's palette; little-endian, 72 pixels
// per inch, one strip (LZW for RGBA, uncompressed indices), written into the stream from its
// position.
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/stream_kinds.h"
#include "graphics/values/colour.h"
#include "graphics/values/colour_set.h"
#include "graphics/writers/offscreen_writer.h"
#include "pictures/tiff/tiff_writer.h"
#include "runtime/application/threads/loom.h"

#include <algorithm>
#include <vector>

namespace Sorvex {

namespace {

// Upper bound handed to the substream that holds the TIFF, the largest value an int32_t can take.
constexpr int32_t kTIFFSubStreamLimit = 2147483647;
constexpr int32_t kTIFFRowsPerSliceCheck = 5;
constexpr int32_t kPaletteEntries = 256;
// Widens an 8-bit channel to 16 bits by repeating the byte: 0xFF becomes 65535 and 0x80 becomes
// 0x8080, so both ends of the range map exactly.
constexpr uint16_t kByteToSixteenBits = 257;

// Has the signature SetOffscreenTIFFWriter expects. Every setting goes to the writer before
// PrepareWriting, the rows follow from top to bottom, and FinishWriting comes before the size is
// read from the substream.
int32_t WriteTIFF(TStream* stream, IOffscreenIterator* iterator, bool palette, bool exact) {
    if (!stream || !iterator) ThrowError(kStatusMissing);
    const int32_t width = iterator->Width();
    const int32_t height = iterator->Height();
    if (width <= 0 || height <= 0) ThrowError(kStatusBadParameter);
    TempRef<IOffscreenCLUT> colours;
    if (palette) {
        colours.Attach(iterator->AcquirePalette(kPaletteEntries, exact));
        if (!colours) ThrowError(kStatusMissing);
    }
    TempRef<TSubStream> out;
    // The substream starts at the caller's current position, so offsets the writer counts from its
    // own zero are relative to the picture and not to the whole stream.
    out.Attach(new TSubStream(stream, false, false, stream->GetPos(), kTIFFSubStreamLimit));
    TempRef<CTIFFWriter> writer;
    writer.Attach(new CTIFFWriter(nullptr, out.Get()));
    writer->SetSex(false);
    int32_t count = 0;
    if (palette) {
        // Starts zeroed, so slots past the palette's own count stay black when all 256 entries are
        // handed over.
        TSetColor set[kPaletteEntries] = {};
        count = std::min(colours->Count(), kPaletteEntries);
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t c = colours->ColorAt(i);
            set[i].red = static_cast<uint16_t>(((c >> 16) & 0xFF) * kByteToSixteenBits);
            set[i].green = static_cast<uint16_t>(((c >> 8) & 0xFF) * kByteToSixteenBits);
            set[i].blue = static_cast<uint16_t>((c & 0xFF) * kByteToSixteenBits);
        }
        // The pixel loop clamps to the range 0 to count - 1, which needs at least one colour.
        if (count <= 0) ThrowError(kStatusBadParameter);
        writer->InitForPaletteColor(width, height, 8, RColorSet(1, kPaletteEntries, set));
        // The indices go uncompressed (the writer's default for palettes would be LZW); the RGBA
        // rows keep the writer's LZW with the horizontal predictor.
        writer->SetCompression(kTIFFCompressionNone, kTIFFPredictorNone);
    } else {
        writer->InitForThreeChannel(kTIFFRGB, width, height, 8, false);
        // The fourth sample of each pixel has to be declared as alpha, since the three-channel
        // setup covers only red, green and blue.
        const int32_t extra[] = {kTIFFUnassociatedAlpha};
        writer->SetExtraSamples(1, extra);
    }
    const TIFFRational dpi{72, 1};
    writer->SetResolution(dpi, dpi, kTIFFUnitInch);
    // One strip holds the whole height.
    writer->SetRowsPerStrip(height);
    writer->PrepareWriting();
    const int32_t pixelBytes = palette ? 1 : 4;
    std::vector<uint8_t> row(static_cast<size_t>(width) * pixelBytes);
    iterator->Reset();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = row.data();
        for (int32_t x = 0; x < width; ++x) {
            // A pixel carries alpha in its top byte, then red, green and blue. 0x80FF4000 is
            // stored as FF 40 00 80. In palette mode a lookup result outside the table is clamped:
            // with 16 colours, 20 becomes 15 and -1 becomes 0.
            uint32_t c = 0;
            iterator->NextPixel(&c);
            if (palette) {
                *p++ = static_cast<uint8_t>(std::clamp(colours->IndexOf(c), 0, count - 1));
            } else {
                *p++ = static_cast<uint8_t>(c >> 16);
                *p++ = static_cast<uint8_t>(c >> 8);
                *p++ = static_cast<uint8_t>(c);
                *p++ = static_cast<uint8_t>(c >> 24);
            }
        }
        writer->WriteData(row.data(), static_cast<int32_t>(row.size()));
        // Offers to yield at rows 0, 5, 10 and so on, so a tall picture does not hold the thread
        // throughout.
        if (y % kTIFFRowsPerSliceCheck == 0) YieldIfTimeSliceOver();
    }
    writer->FinishWriting(false);
    return out->EoF();
}

// Constructing this object during static initialisation registers WriteTIFF; nothing else in this
// file refers to it.
const struct TOffscreenTIFFInstaller {
    TOffscreenTIFFInstaller() { SetOffscreenTIFFWriter(&WriteTIFF); }
} sOffscreenTIFFInstaller;

} // namespace

} // namespace Sorvex
