// Builds bitmap conversion processes from random geometry, pixel types, crops, band budgets and
// stage lists (the row converters with their records, the resolution stage, the TIFF writer) and
// runs them over random source bytes, which may be fewer than the geometry promises. Only the
// system's exceptions may come out; nothing may be read or written outside the band.
#include "core/kernel/exception.h"
#include "core/streams/item_stream.h"
#include "extensions/Picture/conversion/change_resolution.h"
#include "extensions/Picture/conversion/conv_process.h"
#include "extensions/Picture/conversion/row_converters.h"
#include "extensions/Picture/readers/cp_color_map.h"
#include "extensions/Picture/writers/tiff_writer_stage.h"
#include "extensions/tests/Picture/conv_fixture.h"
#include "fuzz/fuzz_kernel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// The limit is inclusive: an input of 65536 bytes still runs, one of 65537 is turned away before
// anything is built.
constexpr size_t kMaxInput = 1 << 16;
constexpr int kMostStages = 14;

// Reads the input's head byte by byte; zeros once it is used up.
struct TReader {
    // Borrowed from the caller, so a reader must not outlive the input it was made from.
    const uint8_t* data;
    size_t size;
    // Counts the bytes used so far and stops at size. Exercise later takes it as the place where
    // the source rows begin, so a read added in the middle changes what the later bytes of a saved
    // input mean.
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint16_t Word() { return uint16_t(Byte() | Byte() << 8); }
    int32_t Long() { return int32_t(uint32_t(Word()) | uint32_t(Word()) << 16); }
};

// The order matters: AddStage picks the six UndoHorDifferencing functions by position, at indices
// 27 to 32. An entry added or removed before them must be matched by a new base index there.
const TConvStageFunction kPlain[] = {PadRows,
                                     InvertBits,
                                     ClearUnused,
                                     FixLabBitmap,
                                     DirectRGB8ToGDIDirectRGB8,
                                     GDIDirectRGB8ToDirectRGB8,
                                     DirectRGB8ToDirectRGB32,
                                     DirectCMYK8ToDeviceDirectRGB8,
                                     DirectCMYK4ToDeviceDirectRGB8,
                                     DirectCMYK8ToDirectRGB8,
                                     DirectCMYK4ToDirectRGB8,
                                     DirectCMYK8ToGray8,
                                     DirectRGB8ToGray8,
                                     DirectRGBA8ToGrayA8,
                                     DeviceDirectRGB5ToDirectRGB8,
                                     DeviceDirectRGB8ToDirectRGB8,
                                     DirectRGB4ToDirectRGB8,
                                     DirectRGB4ToDeviceDirectRGB5,
                                     Color8ToDirectRGB8,
                                     Color4ToDirectRGB8,
                                     Color2ToDirectRGB8,
                                     Color1ToDirectRGB8,
                                     ColorA8ToDirectRGBA8,
                                     ClutIndexToDirectRGB8,
                                     Single8ToBlackAlpha8,
                                     Single8ToGrayAlpha8,
                                     UnpremultiplyDirectRGBA8,
                                     UndoHorDifferencingForSingle8,
                                     UndoHorDifferencingFor8BitsPerChannel,
                                     UndoHorDifferencingFor16BitsPerChannel,
                                     UndoHorDifferencingFor4BitsPerChannel,
                                     UndoHorDifferencingForDirectRGB4,
                                     UndoHorDifferencingForDirectCMYK4,
                                     HalftoneSingle248ToSingle1,
                                     ErrorDitherDirectRGB8ToColor8,
                                     ScaleDownSingle1ToSingle8};
// Six entries, the same count as the literal 6 in AddStage's case 5; the two must change together.
const TConvStageFunction kChannels[] = {BlowupSingle1ToSingle2,     BlowupSingle4ToSingle8,
                                        BlowupSingleSmallToSingle8, CrunchSingle8ToSingle4,
                                        CrunchSingle16ToSingle8,    CrunchSingle8_16ToSingle8};
// Unknown comes first so that an exhausted input, which reads as zeros, selects it. The closing 0
// and 3 are depths that fit none of the usual pixel sizes, so stages also meet odd requests.
const uint16_t kDepths[] = {kConvDepthUnknown, 1, 2, 4, 8, 12, 16, 24, 32, 48, 64, 0, 3};

uint16_t Depth(TReader& in) {
    return kDepths[in.Byte() % (sizeof kDepths / sizeof kDepths[0])];
}

void AddStage(TConvProcess& p, TReader& in) {
    // Kinds 0 to 10 have their own case and 11 falls to the default. An exhausted input gives kind
    // 0, a crop with both values 0 and the unknown depth.
    const uint8_t kind = in.Byte() % 12;
    switch (kind) {
    case 0:
        // The mask keeps each value between 0 and 131071, far beyond the widest bitmap of 79
        // pixels and beyond 16 bits, so crops outside the row are common.
        p.AddCropHorizontal(in.Long() & 0x1FFFF, in.Long() & 0x1FFFF, Depth(in));
        break;
    case 1:
        p.AddRemoveExtraSamples(Depth(in), Depth(in));
        break;
    case 2:
        // Gives -2 to 17, so zero and negative alignments are tried as well.
        p.AddAlignRowBytes(in.Byte() % 20 - 2);
        break;
    case 3:
        p.AddChangeResolution(Depth(in));
        break;
    case 4:
        // Remainders 0 to 5 plus 27 land on the UndoHorDifferencing entries of kPlain; a byte of
        // 8, for example, gives 2 + 27 = 29, the 16-bit one.
        p.AddUndoHorDifferencing(kPlain[in.Byte() % 6 + 27], Depth(in));
        break;
    case 5:
        p.AddConversion(new TChannelConvInfo(kChannels[in.Byte() % 6], uint16_t(in.Byte() % 17),
                                             uint16_t(in.Byte() % 5)));
        break;
    case 6:
        p.AddConversion(
            new TComponentConvInfo(ExtractColorComponent, Depth(in), int16_t(in.Byte() % 10 - 2)));
        break;
    case 7: {
        TConvStageFunction f[] = {ApplyGrayColorForSingle8, Color8ToGray8};
        p.AddConversion(new TGrayTableConvInfo(f[in.Byte() & 1], Depth(in)));
        break;
    }
    case 8:
        p.AddConversion(new TRGBTableConvInfo(ApplyRGBColorForSingle8, Depth(in)));
        break;
    case 9:
        p.AddConversion(new TCMYKTableConvInfo(ApplyCMYKColorForSingle8, Depth(in)));
        break;
    case 10:
        p.AddConversion(new TTIFFWriterConvInfo(int16_t(in.Byte() % 3), in.Byte() & 1));
        break;
    default:
        p.AddConversion(kPlain[in.Byte() % (sizeof kPlain / sizeof kPlain[0])], Depth(in));
        break;
    }
}

void Exercise(const uint8_t* data, size_t size) {
    TReader in{data, size};
    const uint16_t width = uint16_t(in.Byte() % 80);
    const uint16_t height = uint16_t(in.Byte() % 80);
    // A braced list is evaluated from left to right, so the four fields take their bytes in the
    // order written.
    TPixelType type{uint8_t(in.Byte() & 0x89), uint8_t(in.Byte() & 1), uint8_t(in.Byte() % 34),
                    uint8_t(in.Byte() % 66)};
    const uint16_t extra = uint16_t(in.Byte() % 20);
    const int32_t bits = type.bitsPerPixel + extra;
    // The packed row size rounded up to whole bytes, then shifted by -2 to 5. With 10 pixels of 24
    // bits the row needs 30 bytes and 28 to 35 are passed; a width of 0 can give a negative size.
    const int32_t rowBytes = int32_t((int64_t(width) * bits + 7) / 8) + in.Byte() % 8 - 2;
    // The first two values run from -4096 to 61439 and the last two from 32768 to 98303, so a crop
    // can lie far outside the bitmap or have its ends reversed.
    TRect crop(in.Word() - 0x1000, in.Word() - 0x1000, in.Word() + 0x8000, in.Word() + 0x8000);
    const bool useCrop = in.Byte() & 1;
    TConvProcess process(width, height, rowBytes, type, extra, useCrop ? &crop : nullptr);
    // The added 1 keeps the budget above zero; it runs from 1 to 262141, small enough that a band
    // may not hold even one row.
    process.SetBandBudget(int32_t(in.Word()) * (in.Byte() % 4 + 1) + 1);
    process.SetBigEndianSamples(in.Byte() & 1);
    process.SetDestColorSpace(int16_t(in.Byte() % 3 == 0 ? kConvSpaceCMYK : kConvSpaceRGB));
    const uint8_t colour = in.Byte();
    // A multiple of 3 selects grey; otherwise the remainder, 1 or 2, is passed on as the colour's
    // kind.
    process.SetColorization(TDirectColor(int16_t(colour % 3 == 0 ? kColorGrey : colour % 3),
                                         in.Word(), in.Word(), in.Word(), in.Word()));
    if (in.Byte() & 1) {
        // Sizes are powers of two from 1 to 256, so pixel values can exceed the number of entries
        // in the map.
        auto* map = new CCPColorMap(int32_t(1) << (in.Byte() % 9));
        map->SetUp(kColorMapRamp);
        process.SetColorMap(map, nullptr);
        process.SetCLUT(map);
        // Drops this function's own reference; from here on the map is used through the process
        // alone.
        map->Release();
    }
    // Unlike the source type, the destination type is taken from a whole unmasked word.
    process.SetDestPixelType(TPixelType::FromWord(uint32_t(in.Long())));
    // Gives 0 to 13 stages; kMostStages itself is never reached.
    const int stages = in.Byte() % kMostStages;
    for (int i = 0; i < stages; ++i)
        AddStage(process, in);
    const TPoint sourceRes(in.Word() << 8, in.Word() << 8);
    const TPoint destRes(in.Word() << 8, in.Word() << 8);
    const bool resolutions = in.Byte() & 1;
    // Comes after the stages are added and before any stream is attached. The two resolutions are
    // passed together or not at all, and either may hold a zero.
    process.FinishSetup(resolutions ? &sourceRes : nullptr, resolutions ? &destRes : nullptr);
    // The bytes the setup did not use become the source rows. Nothing matches their number to the
    // row size times the height, so the rows can run out early or be empty.
    const size_t head = std::min(in.at, size);
    conv_fixture::Bytes source(data + head, data + size);
    TStream* rows = conv_fixture::RowStream(source);
    process.SetSourceStream(rows);
    rows->Release();
    TItemStream* out = new TItemStream();
    process.SetDestStream(out);
    try {
        // Preparation, band setup and the conversion run in this order, and an exception from one
        // skips the rest.
        process.PrepareConversion();
        process.InitializeBand(nullptr);
        process.DoBitmapConversion();
        (void)process.GetInverseTable(nullptr);
    } catch (...) {
        // The same clean-up as on the normal path: the process is disposed of and detached from
        // the stream before the last local reference goes. The exception is then passed on for the
        // entry point to release.
        process.Dispose();
        process.SetDestStream(nullptr);
        out->Release();
        throw;
    }
    process.Dispose();
    process.SetDestStream(nullptr);
    out->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > kMaxInput) return 0;
    try {
        Exercise(data, size);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
