/*
 * Writes the bands of rows that a conversion chain delivers into the destination stream as an
 * uncompressed TIFF. The first band that holds rows creates and sets up the writer, and the
 * process keeps it for later bands. Each band is cut to what the image still lacks, and its rows
 * are packed to whole bytes. The file is finished as soon as no bitmap bytes remain, or with blank
 * rows when the chain ends early without a failure.
 */
#include "extensions/Picture/writers/tiff_writer_stage.h"

#include "core/kernel/exception.h"
#include "extensions/Picture/readers/cp_color_map.h"
#include "pictures/tiff/tiff_writer.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint16_t kColorsMatched = 2;
constexpr uint16_t kColorsNotMatched = 1;

// The Lab spaces listed here each have a photometric value of their own; a space that is not
// listed is written as RGB.
int32_t ThreeChannelPhotometric(int16_t space) {
    switch (space) {
    case kConvSpaceLab:
        return kTIFFICCLab;
    case kConvSpaceLabICC:
        return kTIFFCIELab;
    case kConvSpaceLabCIE:
        return 30001;
    case kConvSpaceLabCIE2:
        return 30000;
    default:
        return kTIFFRGB;
    }
}

void StartWriter(TTIFFWriterConvInfo* info, TConvProcess* process) {
    if (!process->DestStream()) ThrowError(kStatusConvNoTarget);
    auto* writer = new CTIFFWriter(nullptr, process->DestStream());
    // The process takes the writer before the set-up calls, so one that throws does not leave it
    // without an owner.
    process->SetTIFFWriter(writer);
    const TPixelType& type = process->DestPixelType();
    const int32_t width = info->width;
    const int32_t height = process->DestHeight();
    const int depth = info->srcDepth;
    const int channels = type.ChannelCount();
    if (!(type.flags & kPixelColor)) {
        if (depth == 1)
            writer->InitForBilevel(width, height, info->photometricHint == 0);
        else
            writer->InitForGrayscale(width, height, int16_t(depth), info->photometricHint == 1);
    } else if (channels <= 1) {
        CCPColorMap* map = process->GetColorMapForDepth(uint16_t(depth));
        if (!map) ThrowError(kStatusConvBadRequest);
        try {
            writer->InitForPaletteColor(width, height, int16_t(depth), map->Colors());
        } catch (...) {
            // The reference to the map is given back on both paths, also when the writer's set-up
            // throws.
            map->Release();
            throw;
        }
        map->Release();
    } else if (channels == 3) {
        // The depth counts the bits of a whole pixel but the writer takes bits per channel: 24 / 3
        // = 8 here, 32 / 4 = 8 for CMYK.
        writer->InitForThreeChannel(ThreeChannelPhotometric(process->DestColorSpace()), width,
                                    height, int16_t(depth / 3), false);
    } else if (channels == 4) {
        writer->InitForCMYK(width, height, int16_t(depth / 4), false);
    } else {
        ThrowError(kStatusConvBadRequest);
    }
    const TPoint& resolution = process->DestResolution();
    if (resolution.x > 0 && resolution.y > 0) {
        TIFFRational x, y;
        x = resolution.x;
        y = resolution.y;
        writer->SetResolution(x, y, kTIFFUnitInch);
    }
    writer->SetCompression(kTIFFCompressionNone, kTIFFPredictorNone);
    const uint16_t matched = info->matched ? kColorsMatched : kColorsNotMatched;
    writer->SetEntry(kTIFFTagColorsMatched, kTIFFShort, 1, &matched);
    // Comes last, after the layout, resolution, compression and private entry have been set.
    writer->PrepareWriting();
}

} // namespace

TTIFFWriterConvInfo::TTIFFWriterConvInfo(int16_t hint, bool isMatched)
    : TBitmapConvProcInfo(WriteToTIFFStream, kConvDepthUnknown), photometricHint(hint),
      matched(isMatched ? 1 : 0) {}

int32_t WriteToTIFFStream(int message, TBitmapConvProcInfo* base, TConvProcess* process) {
    auto* info = dynamic_cast<TTIFFWriterConvInfo*>(base);
    if (!info) return 0;
    if (message == kConvAttach) {
        info->bandWise = 1;
        return 1;
    }
    if (message == kConvEnd) {
        // A chain that delivered fewer rows than the image has ends with blank rows.
        CTIFFWriter* writer = process->TIFFWriter();
        // No writer means that no rows came, and then no file is begun; a failed chain is not
        // padded out.
        if (writer && !process->Failed() && writer->RemainingBitmapBytes() > 0)
            writer->FinishWriting(true);
        return 0;
    }
    if (message != kConvConvert || info->rows <= 0) return 0;
    if (!process->TIFFWriter()) StartWriter(info, process);
    CTIFFWriter* writer = process->TIFFWriter();
    // Rounded up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2. The product is formed
    // in 64 bits so that a wide, deep row cannot overflow.
    const int64_t packed = (int64_t(info->srcDepth) * info->width + 7) / 8;
    if (packed <= 0) return 0;
    // Rows beyond the image are not written.
    const int32_t rows =
        int32_t(std::min<int64_t>(info->rows, writer->RemainingBitmapBytes() / packed));
    // With 30 bytes left and 15 per row, a band of 8 rows is cut to 2.
    if (rows <= 0) return 0;
    if (packed == info->srcRowBytes) {
        writer->WriteData(info->srcRow, int32_t(packed * rows));
    } else {
        // Rows are written packed: cut, or padded with zero bytes.
        std::vector<uint8_t> row(size_t(packed), 0);
        // For 15 packed bytes, a source row of 16 loses its last byte, while one of 12 leaves the
        // last three at the zeros set above.
        const int64_t take = std::min<int64_t>(packed, info->srcRowBytes);
        for (int32_t r = 0; r < rows; ++r) {
            std::copy_n(info->srcRow + int64_t(r) * info->srcRowBytes, take, row.begin());
            writer->WriteData(row.data(), int32_t(packed));
        }
    }
    // Finishing here leaves nothing remaining, so the end message does not finish the file again.
    if (writer->RemainingBitmapBytes() <= 0) writer->FinishWriting(false);
    return 0;
}
