/*
 * Runs a picture through a chain of conversion stages, a band of rows at a time, in one shared
 * buffer that each stage reads and overwrites. Stages are added first; FinishSetup then works out
 * the crop and target size, and CalcDestSize fixes each stage's width, depth and row bytes and the
 * size of the band. PrepareConversion puts a crop in front of the source, InitializeBand allocates
 * the band, and DoBitmapConversion drives ConvertABand until the rows are delivered. Colour maps,
 * lookup tables and scratch memory are kept on the process, where stages reach them through the
 * pointer passed with each call.
 */
#include "extensions/Picture/conversion/conv_process.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/stream.h"
#include "core/numeric/pp_rectangle.h"
#include "core/streams/crop_stream.h"
#include "core/streams/stream_kinds.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/conversion/change_resolution.h"
#include "extensions/Picture/conversion/row_converters.h"
#include "extensions/Picture/readers/cp_color_map.h"
#include "graphics/colour_management/profile_finder.h"
#include "graphics/shapes/bitmap_interface.h"
#include "host/graphics/palette.h"
#include "pictures/tiff/tiff_writer.h"
#include "runtime/application/threads/loom.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The picture module's setting that holds the band budget.
constexpr int kPictSettingBandBudget = 7;
// The colour space code under which a map's colours are matched as RGB.
constexpr uint32_t kMatchSpaceRGB = 0x0170C067;
// The default colour: kind 50, components 1, 0, 0, 0.
constexpr int16_t kDefaultColorKind = 50;
// The logical palette's version and the cube of the inverse table.
constexpr uint16_t kPaletteVersion = 0x300;
// Side times step is 256, the span of an 8-bit component, and the side is 2 to the power
// kInverseBits. The cube therefore has 16 · 16 · 16 = 4096 cells of one byte each.
constexpr int32_t kCubeSide = 16;
constexpr int32_t kCubeStep = 16;
constexpr int32_t kInverseTag = 8;
constexpr int16_t kInverseBits = 4;

// Multiplies by a 16.16 factor and keeps the unit of the other operand: a row count of 16 times
// 0x8000 gives 8. Adding 0x8000 before the shift rounds to nearest, with halves going up.
int64_t Mul16(int64_t a, int64_t b) {
    return (a * b + 0x8000) >> 16;
}

// a · 65536 / b rounded to nearest; b must not be 0.
int64_t Quot16(int64_t a, int64_t b) {
    // Half the divisor is moved away from zero according to the sign of the result, because
    // integer division truncates towards zero. For 3 / 2 this is (196608 + 1) / 2 = 98304, which
    // is 1.5 in 16.16.
    const int64_t n = a * 65536;
    const int64_t half = (b < 0 ? -b : b) / 2;
    return ((n < 0) != (b < 0)) ? (n - half) / b : (n + half) / b;
}

// A 16.16 value rounded to whole units.
int64_t Whole(int64_t fixed) {
    return (fixed + 0x8000) >> 16;
}

// The upper bound is kConvMaxRowBytes, not the int32_t range, so this is meant for row sizes only.
// Negative values throw as well.
int32_t ToInt32(int64_t v) {
    if (v < 0 || v > kConvMaxRowBytes) ThrowError(kStatusConvBadRequest);
    return int32_t(v);
}

} // namespace

// ---- stage records ----

bool TBitmapConvProcInfo::SetWidth(int32_t w, int32_t sourceRowBytes) {
    width = w;
    srcRowBytes = sourceRowBytes;
    // A stage that changes neither width nor depth keeps the incoming row size, padding included,
    // so its rows stay where they are in the band.
    if (hScale == kConvScaleOne && srcDepth == dstDepth && rowAlignment <= 0) {
        dstRowBytes = sourceRowBytes;
        return true;
    }
    // From here the row size follows from the scaled width. With 10 pixels at 24 bits b is 30;
    // source rows of 30 or 31 bytes leave it at 30, any other source size pads it to 32.
    const int64_t scaled = std::max<int64_t>(Mul16(w, hScale), 0);
    int64_t b = (scaled * dstDepth + 7) / 8;
    if (rowAlignment > 0) {
        // An explicit alignment replaces the 4-byte rule: 30 bytes with an alignment of 16 become
        // 32.
        b = (b + rowAlignment - 1) / rowAlignment * rowAlignment;
    } else {
        const int64_t b4 = (b + 3) / 4 * 4;
        // Packed source rows stay packed; padded ones are padded to 4 bytes.
        if (!(sourceRowBytes >= b && sourceRowBytes < b4)) b = b4;
    }
    dstRowBytes = ToInt32(b);
    return true;
}

TColorMatchBitmapInfo::TColorMatchBitmapInfo(CColorWorld* w, uint16_t destinationDepth,
                                             int16_t space, bool first)
    : TBitmapConvProcInfo(ColorMatchBitmap, kConvDepthUnknown), world(w),
      matchDepth(destinationDepth), sourceSpace(space), alphaFirst(first ? 1 : 0) {
    // Only the output depth is known at this point. A source depth of kConvDepthUnknown is filled
    // in by CalcDestSize from the stage before, or from the source if this stage is first.
    dstDepth = destinationDepth;
}

TColorMatchBitmapInfo::~TColorMatchBitmapInfo() {
    // The reference is given back only when holdsWorld says that the record has one; otherwise the
    // world belongs to someone else.
    if (holdsWorld && world) world->Release();
}

// ---- construction ----

TConvProcess::TConvProcess() {
    Init();
}

// The crop is given in fractions of the image, with kConvScaleOne as the full extent, and is
// clipped to that range. Each axis is judged by itself: an empty or full extent sets no flag and
// leaves that axis uncropped.
TConvProcess::TConvProcess(uint16_t width, uint16_t height, int32_t rowBytes,
                           const TPixelType& pixelType, uint16_t extra, const TRect* crop) {
    Init();
    srcWidth = width;
    srcHeight = height;
    srcRowBytes = rowBytes;
    srcPixelType = pixelType;
    extraBits = extra;
    if (crop) {
        TRect r(std::max(crop->left, 0), std::max(crop->top, 0),
                std::min(crop->right, kConvScaleOne), std::min(crop->bottom, kConvScaleOne));
        if (r.left < r.right && (r.left > 0 || r.right < kConvScaleOne)) {
            flags |= kConvCropHorizontal;
            cropRect.left = r.left;
            cropRect.right = r.right;
        }
        if (r.top < r.bottom && (r.top > 0 || r.bottom < kConvScaleOne)) {
            flags |= kConvCropVertical;
            cropRect.top = r.top;
            cropRect.bottom = r.bottom;
        }
    }
}

// A crop rectangle of the full extent stands for no crop; Dispose restores the same value.
void TConvProcess::Init() {
    cropRect = TRect(0, 0, kConvScaleOne, kConvScaleOne);
    colorization = TDirectColor(kDefaultColorKind, 1, 0, 0, 0);
}

// Memory comes from Malloc with kAllocThrow and goes back through Free, so the two operators have
// to be changed together.
void* TConvProcess::operator new(size_t size) {
    return Malloc(uint32_t(size), kAllocThrow);
}

void TConvProcess::operator delete(void* block) {
    Free(block);
}

// Dispose drops what belongs to one conversion. The CLUT and the inverse table outlive it and are
// let go only here.
TConvProcess::~TConvProcess() {
    Dispose();
    if (clut) clut->Release();
    clut = nullptr;
    inverseTable = RItem();
    if (bandStream) bandStream->Release();
    bandStream = nullptr;
    bandReservoir = RItem();
}

// ---- the chain ----

bool TConvProcess::AddConversion(TConvStageFunction function, uint16_t depth) {
    return AddConversion(MakeStageRecord(function, depth));
}

// Takes ownership of the record on every path: it ends up in the chain or is deleted, also when
// this throws. A caller must not touch the record after a false answer or an exception.
bool TConvProcess::AddConversion(TBitmapConvProcInfo* info) {
    if (!info) return false;
    if (stageCount >= kConvMaxStages || !info->function) {
        delete info;
        ThrowError(kStatusConvBadRequest);
    }
    // The stage itself decides whether it can join. It is asked before it is entered in the array,
    // so during kConvAttach it sees the chain without itself.
    int32_t answer = 0;
    try {
        answer = info->function(kConvAttach, info, this);
    } catch (...) {
        delete info;
        throw;
    }
    if (answer == 0) {
        // A refusal discards the record; the chain stays as it was.
        delete info;
        return false;
    }
    stages[stageCount++] = info;
    return true;
}

// Removes the first stage with this function only and closes the gap, since the loops over the
// chain rely on the first stageCount entries being filled.
void TConvProcess::RemoveConversion(TConvStageFunction function) {
    for (int i = 0; i < stageCount; ++i) {
        if (stages[i]->function != function) continue;
        delete stages[i];
        for (int j = i + 1; j < stageCount; ++j)
            stages[j - 1] = stages[j];
        stages[--stageCount] = nullptr;
        return;
    }
}

void TConvProcess::AddRemoveExtraSamples(uint16_t keep, uint16_t extra) {
    auto* info = new TBitmapConvProcInfo(RemoveExtraSamples, keep);
    // The source pixel is wider than the kept part: 24 bits to keep and 8 extra make a 32-bit
    // source depth.
    info->srcDepth = uint16_t(keep + extra);
    AddConversion(info);
}

void TConvProcess::AddAlignRowBytes(int alignment) {
    if (alignment < 1) return;
    auto* info = new TBitmapConvProcInfo(PadRows, kConvDepthUnknown);
    // The record stores the alignment in an int8_t, so larger values are held at 127.
    info->rowAlignment = int8_t(std::min(alignment, 127));
    AddConversion(info);
}

// Both edges are fractions of the row. An empty range, or one that covers the full width after
// clipping, adds no stage.
void TConvProcess::AddCropHorizontal(int32_t left, int32_t right, uint16_t depth) {
    if (right <= 0 || left >= right) return;
    left = std::max(left, 0);
    right = std::min(right, kConvScaleOne);
    if (left == 0 && right == kConvScaleOne) return;
    AddConversion(new TCropConvInfo(CropHorizontal, depth, left, right));
}

// Has to run before FinishSetup, which computes the cropped width from the flag that is cleared
// here.
void TConvProcess::AddUndoHorDifferencing(TConvStageFunction function, uint16_t depth) {
    AddConversion(function, depth);
    if (!(flags & kConvCropHorizontal)) return;
    // Whole rows reach the predictor: the source stream crops only vertically, and the
    // horizontal crop follows the predictor.
    flags &= ~kConvCropHorizontal;
    // The edges are copied into the record, so cropRect can be reset below. The unknown depth
    // makes the crop take over the predictor's output depth.
    AddConversion(
        new TCropConvInfo(CropHorizontal, kConvDepthUnknown, cropRect.left, cropRect.right));
    cropRect.left = 0;
    cropRect.right = kConvScaleOne;
}

void TConvProcess::AddChangeResolution(uint16_t depth) {
    AddConversion(new TChangeResolutionInfo(depth));
}

// The target is 0 for bilevel, 1 for grey, 2 for indexed colour and anything else for RGB. A given
// matching record is handed to AddConversion in either branch and must not be used by the caller
// afterwards.
void TConvProcess::AddDirectToScreenRep(int sourceKind, TColorMatchBitmapInfo* matching,
                                        bool invert, int target) {
    constexpr int kSourceRGB = 3;
    if (invert) AddConversion(InvertBits, kConvDepthUnknown);
    const TPixelType bilevel{0, 0, 1, 1};
    const TPixelType grey{0, 0, 8, 8};
    const TPixelType indexed{kPixelIndexedColor, 0, 8, 8};
    const TPixelType rgb{kPixelColor, 0, 8, 24};
    if (sourceKind == kSourceRGB) {
        // RGB rows are resampled before any colour work, so matching, grey conversion and
        // dithering run on pixels of the final size.
        AddChangeResolution(24);
        if (matching) AddConversion(matching);
        if (target == 0) {
            AddConversion(DirectRGB8ToGray8, 24);
            // A refused halftone stage leaves the chain as it was, ending in 8-bit grey, and the
            // pixel type has to say so. The colour dither below falls back to RGB in the same way.
            dstPixelType = AddConversion(HalftoneSingle248ToSingle1, 8) ? bilevel : grey;
        } else if (target == 1) {
            AddConversion(DirectRGB8ToGray8, 24);
            dstPixelType = grey;
        } else if (target == 2) {
            dstPixelType = AddConversion(ErrorDitherDirectRGB8ToColor8, 24) ? indexed : rgb;
        } else {
            dstPixelType = rgb;
        }
        return;
    }
    if (matching) {
        AddConversion(matching);
    } else {
        // Without a matching stage the plain conversion turns 32-bit pixels into RGB, so the
        // destination colour space is set here as well.
        AddConversion(DirectCMYK8ToDirectRGB8, 32);
        dstColorSpace = kConvSpaceRGB;
    }
    if (target == 0) {
        AddConversion(DirectRGB8ToGray8, 24);
        // Resampling comes after the grey conversion, where a pixel has 8 bits instead of 24, and
        // before the halftone, whose dot pattern would be damaged by scaling.
        AddChangeResolution(8);
        dstPixelType = AddConversion(HalftoneSingle248ToSingle1, 8) ? bilevel : grey;
    } else if (target == 1) {
        AddConversion(DirectRGB8ToGray8, 24);
        AddChangeResolution(8);
        dstPixelType = grey;
    } else if (target == 2) {
        AddChangeResolution(24);
        dstPixelType = AddConversion(ErrorDitherDirectRGB8ToColor8, 24) ? indexed : rgb;
    } else {
        AddChangeResolution(24);
        dstPixelType = rgb;
    }
}

// ---- set-up ----

void TConvProcess::FinishSetup(const TPoint* sourceResolution,
                               const TPoint* destinationResolution) {
    const int32_t bpp = SourceBitsPerPixel();
    // The source's geometry comes from outside data: rows that cannot hold the width, or
    // pixels no stage can carry, end the set-up here.
    if (bpp < 1 || bpp > kConvMaxBitsPerPixel || srcRowBytes < 0 ||
        srcRowBytes < (int64_t(srcWidth) * bpp + 7) / 8 || int64_t(srcRowBytes) > kConvMaxRowBytes)
        ThrowError(kStatusConvBadRequest);
    // The sizes are worked on in 64 bits and reach CalcDestSize as the cropped geometry.
    int64_t w = srcWidth;
    int64_t h = srcHeight;
    int64_t rowBytes = srcRowBytes;
    if (flags & (kConvCropHorizontal | kConvCropVertical)) {
        if (flags & kConvCropHorizontal) {
            // With a width of 200 and a crop from 0x4000 to 0xC000, w is 100, cropLeft is 50 and
            // cropRight is 150.
            w = Whole(Mul16(int64_t(srcWidth) << 16, int64_t(cropRect.right) - cropRect.left));
            cropLeft = int16_t(Whole(Mul16(int64_t(srcWidth) << 16, cropRect.left)));
            cropLeft = std::min<int16_t>(cropLeft, int16_t(srcWidth));
            // Width and left edge are rounded separately and can add up to more than the row. For
            // a width of 3 cropped from one half to the end both round to 2, and w is cut back to
            // 1.
            w = std::min<int64_t>(w, srcWidth - cropLeft);
            cropRight = int16_t(cropLeft + w);
        } else {
            // The crop stream takes a rectangle for both axes, so an uncropped axis gets its full
            // range.
            cropLeft = 0;
            cropRight = int16_t(srcWidth);
        }
        if (flags & kConvCropVertical) {
            h = Whole(Mul16(int64_t(srcHeight) << 16, int64_t(cropRect.bottom) - cropRect.top));
            cropTop = int16_t(Whole(Mul16(int64_t(srcHeight) << 16, cropRect.top)));
            cropTop = std::min<int16_t>(cropTop, int16_t(srcHeight));
            h = std::min<int64_t>(h, srcHeight - cropTop);
            cropBottom = int16_t(cropTop + h);
        } else {
            cropTop = 0;
            cropBottom = int16_t(srcHeight);
        }
        // Cropped rows are counted without padding, also when only the height is cropped.
        rowBytes = (int64_t(bpp) * w + 7) / 8;
        // CalcDestSize overwrites the source size with the cropped one, while PrepareConversion
        // still needs the full geometry to walk the original stream.
        uncroppedHeight = srcHeight;
        uncroppedWidth = srcWidth;
        uncroppedRowBytes = srcRowBytes;
    }
    int64_t dw = w;
    int64_t dh = h;
    // The size changes only if both resolutions are given, positive and different. 300 pixels
    // going from 300 to 72 become (21600 + 150) / 300 = 72; no side falls below 1 or above the
    // int16_t range.
    if (sourceResolution && destinationResolution && sourceResolution->x > 0 &&
        sourceResolution->y > 0 && destinationResolution->x > 0 && destinationResolution->y > 0 &&
        !(*sourceResolution == *destinationResolution)) {
        const auto scale = [](int64_t n, int64_t to, int64_t from) {
            return std::max<int64_t>((n * to + from / 2) / from, 1);
        };
        dw = std::min<int64_t>(scale(w, destinationResolution->x, sourceResolution->x), 0x7FFF);
        dh = std::min<int64_t>(scale(h, destinationResolution->y, sourceResolution->y), 0x7FFF);
    }
    CalcDestSize(int16_t(w), int16_t(h), int16_t(dw), int16_t(dh), uint32_t(rowBytes),
                 destinationResolution);
}

void TConvProcess::CheckStageFits(const TBitmapConvProcInfo* s) const {
    // A stage never reads past a row nor writes past its own.
    if (s->srcDepth < 1 || s->srcDepth > kConvMaxBitsPerPixel ||
        s->dstDepth > kConvMaxBitsPerPixel || s->width < 0 ||
        (int64_t(s->width) * s->srcDepth + 7) / 8 > s->srcRowBytes || s->dstRowBytes < 0)
        ThrowError(kStatusConvBadRequest);
    // The output is measured after the horizontal scale: 100 pixels unscaled at 24 bits need 300
    // destination bytes. A destination depth of 0 is exempt from the test.
    const int64_t out = std::max<int64_t>(Mul16(s->width, s->hScale), 0);
    if ((out * s->dstDepth + 7) / 8 > s->dstRowBytes && s->dstDepth > 0)
        ThrowError(kStatusConvBadRequest);
}

// Settles the chain in a fixed order: first the scale of the resolution stage, then widths, depths
// and row bytes from front to back, then the rows per band, and last the buffer size. Each step
// uses the results of the one before. The source size and row bytes are replaced by the arguments
// and the row counters start again at 0.
void TConvProcess::CalcDestSize(int16_t width, int16_t height, int16_t destWidth,
                                int16_t destHeight, uint32_t rowBytes,
                                const TPoint* destinationResolution) {
    if (width < 0 || height < 0 || destWidth < 0 || destHeight < 0 ||
        int64_t(rowBytes) > kConvMaxRowBytes)
        ThrowError(kStatusConvBadRequest);
    dstResolution = destinationResolution ? *destinationResolution : TPoint();
    srcRowBytes = int32_t(rowBytes);
    dstHeight = uint16_t(destHeight);
    srcHeight = uint16_t(height);
    srcWidth = uint16_t(width);
    rowsDelivered = 0;
    rowsRead = 0;

    // The resolution stage takes the scales that bring the rest of the chain to the size.
    int64_t x = int64_t(width) << 16;
    // x and y follow the image size in 16.16 through the stages with fixed scales. A stage marked
    // kConvScaleByResolution is left out, as its scale is what remains to be found.
    int64_t y = int64_t(height) << 16;
    int resolution = -1;
    for (int i = 0; i < stageCount; ++i) {
        if (stages[i]->vScale == kConvScaleByResolution) {
            resolution = i;
            continue;
        }
        if (stages[i]->hScale <= 0 || stages[i]->vScale <= 0) ThrowError(kStatusConvBadRequest);
        x = Mul16(x, stages[i]->hScale);
        y = Mul16(y, stages[i]->vScale);
    }
    // If several stages carry the marker, the last one does the scaling and the earlier ones pass
    // rows through 1:1.
    for (int i = 0; i < stageCount; ++i)
        if (i != resolution && stages[i]->vScale == kConvScaleByResolution)
            stages[i]->hScale = stages[i]->vScale = kConvScaleOne;
    if (resolution >= 0) {
        // The fixed stages already reach the target, so the resolution stage would have nothing to
        // do and is taken out of the chain.
        if (Whole(x) == destWidth && Whole(y) == destHeight) {
            delete stages[resolution];
            for (int j = resolution + 1; j < stageCount; ++j)
                stages[j - 1] = stages[j];
            stages[--stageCount] = nullptr;
        } else {
            // A chain that reaches no pixel cannot be scaled to any.
            if (x <= 0 || y <= 0 || destWidth <= 0 || destHeight <= 0)
                ThrowError(kStatusConvBadRequest);
            // The scale is the target over what the other stages produce. For 300 pixels down to
            // 72 it is 15729, and 300 times that rounds back to 72.
            stages[resolution]->hScale =
                int32_t(std::clamp<int64_t>(Quot16(int64_t(destWidth) << 16, x), 1, 0x7FFFFFFF));
            stages[resolution]->vScale =
                int32_t(std::clamp<int64_t>(Quot16(int64_t(destHeight) << 16, y), 1, 0x7FFFFFFF));
        }
    }

    // t becomes the number of band bytes that one source row costs at its widest point in the
    // chain.
    int64_t t = srcRowBytes;
    if (stageCount > 0) {
        TBitmapConvProcInfo* first = stages[0];
        // Unknown depths are settled from front to back: a source depth comes from what flows in,
        // and an unknown destination depth means that the stage does not change it. This must
        // precede SetWidth, which computes with both.
        if (first->srcDepth == kConvDepthUnknown) first->srcDepth = uint16_t(SourceBitsPerPixel());
        if (first->dstDepth == kConvDepthUnknown) first->dstDepth = first->srcDepth;
        first->SetWidth(width, srcRowBytes);
        CheckStageFits(first);
        // v is the product of the vertical scales so far, m the largest row cost seen and f the
        // vertical scale that belongs to it.
        int64_t v = first->vScale;
        int64_t m = std::max<int64_t>(first->srcRowBytes, Mul16(first->dstRowBytes, v));
        int64_t f = kConvScaleOne;
        for (int i = 1; i < stageCount; ++i) {
            TBitmapConvProcInfo* prev = stages[i - 1];
            TBitmapConvProcInfo* s = stages[i];
            if (s->srcDepth == kConvDepthUnknown) s->srcDepth = prev->dstDepth;
            if (s->dstDepth == kConvDepthUnknown) s->dstDepth = s->srcDepth;
            // A stage's input width is the previous stage's width after its horizontal scale, and
            // its input row size is the previous output row size.
            const int64_t pw = Whole(Mul16(int64_t(prev->width) << 16, prev->hScale));
            if (pw < 0 || pw > 0x7FFF) ThrowError(kStatusConvBadRequest);
            s->SetWidth(int32_t(pw), prev->dstRowBytes);
            CheckStageFits(s);
            // The cap keeps a row of enlarging stages from letting the product grow without limit.
            v = std::min<int64_t>(Mul16(v, s->vScale), int64_t(1) << 40);
            const int64_t bytes = Mul16(s->dstRowBytes, s->vScale);
            if (bytes > m) {
                m = bytes;
                f = v;
            }
        }
        t = std::max<int64_t>({Mul16(m, f), srcRowBytes, first->dstRowBytes});
    }
    t = std::max<int64_t>(t, 1);
    if (t > kConvMaxBandBytes) ThrowError(kStatusConvBadRequest);

    // Rows per band: the budget over the widest row, a multiple or divisor of the ratio.
    int64_t r = std::max<int64_t>(BandBudget() / t, 1);
    const int64_t larger = std::max<int64_t>(height, destHeight);
    const int64_t smaller = std::min<int64_t>(height, destHeight);
    if (smaller > 0) {
        // q is the ratio of the two heights. For heights 300 and 72 q is 4, so 109 rows become
        // 108. With r at 3 and q at 10, r is raised to 12, so that a band can yield a whole row
        // when the image shrinks that much.
        const int64_t q = larger / smaller;
        if (r < q)
            r = (q + r - 1) / r * r;
        else if (r > q && q > 1)
            r = r / q * q;
    }
    if (r > 1) {
        // A band never needs more rows than the source has. From here t is the cost of the whole
        // band.
        r = std::min<int64_t>(r, std::max<int64_t>(height, 1));
        t *= r;
    } else {
        r = 1;
    }
    rowsPerBand = uint16_t(std::min<int64_t>(r, 0xFFFF));

    // Without stages the band only has to hold source rows.
    int64_t size = int64_t(rowsPerBand) * srcRowBytes;
    if (stageCount > 0) {
        size = t;
        int64_t k = rowsPerBand;
        for (int i = 0; i < stageCount; ++i) {
            const TBitmapConvProcInfo* s = stages[i];
            // k follows the row count from stage to stage, and the buffer must hold each stage's
            // input as well as its output, since both lie in the same band.
            int64_t k2 = Whole(k * s->vScale);
            // Leaves room for one row beyond the rounded count: 16 rows at half scale are counted
            // as 9 instead of 8.
            if (s->vScale != kConvScaleOne && s->function == ScaleAny) ++k2;
            size = std::max({size, k * s->srcRowBytes, k2 * s->dstRowBytes});
            if (size > kConvMaxBandBytes) ThrowError(kStatusConvBadRequest);
            k = k2;
        }
    }
    if (size > kConvMaxBandBytes) ThrowError(kStatusConvBadRequest);
    // At least one byte, also for an empty picture.
    bandBufferSize = int32_t(std::max<int64_t>(size, 1));
}

// A budget set on the process comes first, then a positive setting of the picture module, then the
// built-in default.
int32_t TConvProcess::BandBudget() const {
    if (budget != 0) return budget;
    const int32_t module =
        CPictModule::sPictModule ? CPictModule::sPictModule->Setting(kPictSettingBandBudget) : 0;
    return module > 0 ? module : kConvDefaultBandBudget;
}

// Needs the crop edges and uncropped sizes from FinishSetup, and has to run before the first band
// is read.
void TConvProcess::PrepareConversion() {
    if (!(flags & (kConvCropHorizontal | kConvCropVertical)) || !srcStream) return;
    const Sorvex::TPPRectangle<int16_t> crop{cropLeft, cropTop, cropRight, cropBottom};
    auto* cropped = new CCropSteam(srcStream, int16_t(uncroppedWidth), int16_t(uncroppedHeight),
                                   SourceBitsPerPixel(), uncroppedRowBytes, &crop);
    // The process gives up its own reference only after the crop stream has been built on the
    // source. Clearing the flags afterwards keeps a second call from cropping again.
    srcStream->Release();
    srcStream = cropped;
    flags &= ~(kConvCropHorizontal | kConvCropVertical);
}

// Uses the size found by CalcDestSize, so it has to follow the set-up. The new stream is made
// before the old one is released; if that throws, the old band is still valid.
void TConvProcess::InitializeBand(IFocus* f) {
    focus = f;
    auto* s = new TBufferStream(std::max(bandBufferSize, 1), true);
    if (bandStream) bandStream->Release();
    bandStream = s;
    // This is a bare pointer into bandStream and is valid only as long as that stream is held.
    band = static_cast<uint8_t*>(s->Buffer(nullptr));
}

// The new reference is taken before the old one is dropped, so passing the current stream again
// cannot destroy it.
void TConvProcess::SetSourceStream(TStream* stream) {
    if (stream) stream->AddRef();
    if (srcStream) srcStream->Release();
    srcStream = stream;
}

// Takes over the caller's reference instead of adding one, unlike SetSourceStream.
void TConvProcess::SetTIFFWriter(CTIFFWriter* writer) {
    if (tiffWriter == writer) return;
    if (tiffWriter) tiffWriter->Release();
    tiffWriter = writer;
}

// ---- running ----

int32_t TConvProcess::ConvertABand() {
    // A process that was not set up has no band to read into.
    if (!band || rowsPerBand == 0) ThrowError(kStatusConvBadRequest);
    // The last band is shorter: 100 rows in bands of 48 are read as 48, 48 and 4. Once the source
    // is used up the count is 0, and the chain still runs for stages that accept an empty band.
    const int32_t n = std::min<int32_t>(srcHeight - rowsRead, rowsPerBand);
    const int32_t count = std::max(n, 0);
    rowsRead = uint16_t(rowsRead + count);
    const int64_t bytes = int64_t(count) * srcRowBytes;
    if (bytes > 0) {
        if (!srcStream || srcStream->IsClosed()) ThrowError(kStatusConvBadRequest);
        if (bytes > bandBufferSize) ThrowError(kStatusConvBadRequest);
        // A source that delivers less than its geometry promises ends the conversion.
        if (srcStream->ReadMax(int32_t(bytes), band) < bytes) ThrowError(kStatusConvBadRequest);
    }
    int32_t rows = count;
    for (int i = 0; i < stageCount; ++i) {
        TBitmapConvProcInfo* s = stages[i];
        // The band holds what the chain was sized for, never more.
        const int32_t widest = std::max({s->srcRowBytes, s->dstRowBytes, 1});
        // A stage can answer with more rows than were planned, so the count is limited again by
        // the wider of its two row sizes.
        rows = std::min<int32_t>(rows, bandBufferSize / widest);
        // With zeroRows a stage is called though nothing reached it, and a positive answer then
        // brings rows for the stages after it.
        if (rows == 0 && !s->zeroRows) continue;
        // A stage may change its vertical scale for a single band. The changed value is used for
        // the row count below and then put back, also after an exception.
        const int32_t savedScale = s->vScale;
        int32_t a = 0;
        try {
            // A band-wise stage gets all rows in one call, with input and output starting at the
            // same address, and has to handle the overlap itself.
            if (s->bandWise) {
                s->rows = rows;
                s->srcRow = band;
                s->dstRow = band;
                a = s->function(kConvConvert, s, this);
            } else {
                // Here the function sees one row per call and its answer is ignored; the row count
                // follows from the vertical scale alone.
                s->rows = 1;
                s->srcRow = band;
                s->dstRow = band;
                int32_t srcStep = s->srcRowBytes;
                int32_t dstStep = s->dstRowBytes;
                // With 3 rows growing from 10 to 30 bytes, row 2 moves from offset 20 to 60, then
                // row 1 from 10 to 30. Starting at the front, row 0 would write over rows 1 and 2
                // before they were read.
                if (s->dstRowBytes > s->srcRowBytes && rows > 0) {
                    // Growing in place: the last row first, so no row is overwritten unread.
                    s->srcRow = band + int64_t(rows - 1) * s->srcRowBytes;
                    s->dstRow = band + int64_t(rows - 1) * s->dstRowBytes;
                    srcStep = -srcStep;
                    dstStep = -dstStep;
                }
                for (int32_t row = 0; row < rows; ++row) {
                    s->function(kConvConvert, s, this);
                    // The step is left out after the last row, since going backwards it would take
                    // the pointers to before the start of the band.
                    if (row + 1 < rows) {
                        s->srcRow += srcStep;
                        s->dstRow += dstStep;
                    }
                }
                a = 0;
            }
        } catch (...) {
            s->srcRow = nullptr;
            s->dstRow = nullptr;
            UnlockTempBuffer();
            s->vScale = savedScale;
            throw;
        }
        s->srcRow = nullptr;
        s->dstRow = nullptr;
        UnlockTempBuffer();
        // A positive answer is the number of rows delivered and a negative one means none. 0
        // leaves the count to the scale, so 16 rows at 0x8000 give 8.
        if (a > 0)
            rows = a;
        else if (a < 0)
            rows = 0;
        else
            rows = s->vScale <= 0
                       ? 0
                       : int32_t(std::min<int64_t>(Whole(int64_t(rows) * s->vScale), 0x7FFF));
        YieldIfTimeSliceOver();
        s->vScale = savedScale;
    }
    // The total is held at 0xFFFF instead of wrapping, because DoBitmapConversion compares it with
    // the destination height to decide when to stop.
    rowsDelivered = uint16_t(std::min<int32_t>(rowsDelivered + rows, 0xFFFF));
    return rows;
}

// Stops at the first stage that throws. Scratch memory is unlocked after each stage, so a locked
// buffer lasts only for the call that asked for it.
void TConvProcess::CallAllConversions(int message) {
    for (int i = 0; i < stageCount; ++i) {
        TBitmapConvProcInfo* s = stages[i];
        try {
            s->function(message, s, this);
        } catch (...) {
            UnlockTempBuffer();
            throw;
        }
        UnlockTempBuffer();
    }
}

void TConvProcess::DoBitmapConversion() {
    // A process without rows to read or deliver is empty: no stage is called.
    if (srcHeight == 0 || dstHeight == 0) return;
    // Holds the first failure while the stages are being ended; it is thrown again at the bottom.
    CException* failure = nullptr;
    try {
        // A stage that fails to begin fails the conversion: every stage still gets its end.
        CallAllConversions(kConvBegin);
        while (rowsDelivered < dstHeight) {
            const int32_t got = ConvertABand();
            // A chain that delivers fewer rows than the destination height ends once the
            // source is used up and a band brings nothing.
            if (got == 0 && rowsRead >= srcHeight) break;
        }
    } catch (CException* e) {
        failure = e;
        // Set before the end messages go out, so a stage can tell from the process that the
        // conversion did not succeed.
        failed = 1;
    }
    try {
        for (int i = 0; i < stageCount; ++i) {
            // Every stage gets its end, also after one of them failed.
            try {
                stages[i]->function(kConvEnd, stages[i], this);
            } catch (CException* e) {
                if (!failure) {
                    failure = e;
                    failed = 1;
                } else {
                    // Only the first failure is reported; later ones are released so they do not
                    // leak.
                    e->Release();
                }
            }
            UnlockTempBuffer();
        }
    } catch (...) {
        // An exception of another type leaves at once, and the failure held back until then has to
        // be released first.
        if (failure) failure->Release();
        throw;
    }
    if (failure) throw failure;
}

// Each pointer is cleared after its release, so a second call, such as the one from the
// destructor, finds nothing left to do.
void TConvProcess::Dispose() {
    band = nullptr;
    if (bandStream) bandStream->Release();
    bandStream = nullptr;
    for (int i = 0; i < stageCount; ++i) {
        delete stages[i];
        stages[i] = nullptr;
    }
    stageCount = 0;
    SetTIFFWriter(nullptr);
    cropRect = TRect(0, 0, kConvScaleOne, kConvScaleOne);
    flags &= ~(kConvCropHorizontal | kConvCropVertical);
    if (colorMap) colorMap->Release();
    colorMap = nullptr;
    if (depthMap) depthMap->Release();
    depthMap = nullptr;
    // kTempLocked is a marker and not an address from the allocator, so it must not reach Free;
    // the memory behind it belongs to tempItem.
    if (tempBuffer == kTempLocked) {
        if (tempItem.Record()) tempItem.Record()->UnlockPtr(true);
    } else if (tempBuffer) {
        Free(tempBuffer);
    }
    tempBuffer = nullptr;
    tempSmallSize = 0;
    tempItem = RItem();
    if (srcStream) srcStream->Release();
    srcStream = nullptr;
    colorTable.Dispose();
    hasColorTable = false;
}

// ---- results ----

int32_t TConvProcess::DestWidth() const {
    if (stageCount == 0) return srcWidth;
    return stages[stageCount - 1]->width;
}

int32_t TConvProcess::DestHeight() const {
    if (stageCount == 0) return dstHeight;
    // Before a run this is the planned height, and once rows have come out it is the number
    // delivered so far.
    return rowsDelivered ? rowsDelivered : dstHeight;
}

int32_t TConvProcess::DestRowBytes() const {
    if (stageCount == 0) return srcRowBytes;
    return stages[stageCount - 1]->dstRowBytes;
}

// The products are formed in 64 bits and held at 0x7FFFFFFF.
int32_t TConvProcess::DestTotalByteSize() const {
    if (stageCount == 0)
        return int32_t(std::min<int64_t>(int64_t(dstHeight) * srcRowBytes, 0x7FFFFFFF));
    const TBitmapConvProcInfo* s = stages[stageCount - 1];
    return int32_t(std::min<int64_t>(int64_t(s->dstRowBytes) * s->rows, 0x7FFFFFFF));
}

// ---- colour maps and tables ----

CCPColorMap* TConvProcess::GetColorMapForDepth(uint16_t depth) {
    // A map that is returned carries a reference for the caller to release. Depth 0 takes the map
    // as it is, and a lower depth needs exactly 2 to the power depth entries, so 16 for depth 4.
    if (!colorMap) return nullptr;
    if (depth == 0 || (depth < 16 && colorMap->Count() == (int32_t(1) << depth))) {
        colorMap->AddRef();
        return colorMap;
    }
    if (depth >= 16) return nullptr;
    // The map derived last is kept, so repeated requests for the same depth do not build it again.
    if (depthMap && depthMap->Count() == (int32_t(1) << depth)) {
        depthMap->AddRef();
        return depthMap;
    }
    CCPColorMap* made = colorMap->MapForDepth(depth);
    if (!made) return nullptr;
    if (depthMap) depthMap->Release();
    // The reference that came with the new map stays with depthMap; the caller gets one of its
    // own.
    depthMap = made;
    depthMap->AddRef();
    return depthMap;
}

void TConvProcess::SetColorMap(CCPColorMap* map, TColorMatchBitmapInfo* matching) {
    if (map) map->AddRef();
    if (colorMap) colorMap->Release();
    colorMap = map;
    // depthMap was derived from the previous map and no longer fits.
    if (depthMap) depthMap->Release();
    depthMap = nullptr;
    if (!map || !matching || !matching->world) return;
    int32_t count = 0;
    uint32_t space = kMatchSpaceRGB;
    TSetColor* entries = map->GetEntries(&count, &space);
    if (!entries) return;
    int32_t result = -1;
    try {
        // The colours are matched in place in the entries array, which this method has to free on
        // each way out.
        result = matching->world->MatchColors(entries, count);
        // If matching fails, the unmatched map set above stays in use.
        if (result == 0 && count > 0) {
            RColorSet matched(kColorSpaceRGB, int16_t(std::min(count, 0x7FFF)), entries);
            auto* made = new CCPColorMap(count);
            made->SetUp(kColorMapGivenSet, &matched);
            colorMap->Release();
            colorMap = made;
        }
    } catch (...) {
        Free(entries);
        throw;
    }
    Free(entries);
}

// The returned pointer refers to a member and stays with the process; Dispose empties it. Once a
// table exists it is returned whatever the arguments are.
RColorSet* TConvProcess::GetColorTable(bool prefer, int kind, uint16_t depth) {
    if (hasColorTable) return &colorTable;
    CCPColorMap* map = colorMap;
    CCPColorMap* made = nullptr;
    if (!map) {
        if (srcPixelType.bitsPerPixel == 1 && srcPixelType.bitsPerChannel == 1) return nullptr;
        // Depth 0 falls back to the bits per channel of the source. With 8 bits the map gets 256
        // entries, and more than 8 gives no table.
        const int d = depth ? depth : srcPixelType.bitsPerChannel;
        if (d < 1 || d > 8) return nullptr;
        made = new CCPColorMap(int32_t(1) << d);
        int k = kind;
        if (k <= 0) {
            if (!(srcPixelType.flags & kPixelColor))
                k = kColorMapStandardGrey;
            else if (srcPixelType.ChannelCount() <= 1)
                k = kColorMapStandardColor;
            else
                k = prefer ? kColorMapGreyDown : kColorMapGreyUp;
        }
        made->SetUp(k);
        // The made map stands in as colorMap for a while because GetColorMapForDepth works on that
        // member. It is taken out again below and in the error path, so the process does not
        // appear to have a map of its own.
        colorMap = made;
    }
    CCPColorMap* forDepth = nullptr;
    try {
        forDepth = GetColorMapForDepth(depth);
    } catch (...) {
        if (made) {
            colorMap = nullptr;
            made->Release();
        }
        throw;
    }
    if (forDepth) {
        colorTable = forDepth->Colors();
        forDepth->Release();
    }
    if (made) {
        colorMap = nullptr;
        made->Release();
        // This map was derived from the temporary one and goes with it.
        if (depthMap) depthMap->Release();
        depthMap = nullptr;
    }
    if (!colorTable.Record() || colorTable.ColorEntries() < 1) {
        colorTable.Dispose();
        return nullptr;
    }
    hasColorTable = true;
    return &colorTable;
}

RItem* TConvProcess::GetInverseTable(RColorSet* table) {
    // The table is built once and kept; a later call gets the same one, even if it passes another
    // colour table.
    if (!inverseTable.IsEmpty()) return &inverseTable;
    try {
        if (!table) table = GetColorTable(false, 0, 0);
        if (!table || !table->Record() || table->ColorEntries() < 1) return nullptr;
        const int32_t n = table->ColorEntries();
        std::vector<HostPalette::TPaletteEntry> entries(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            const TSetColor& c = table->Record()->colors[i];
            // The 16-bit components are cut to their high byte, so 0x80FF becomes 0x80.
            entries[size_t(i)] = {uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8),
                                  0};
        }
        (void)kPaletteVersion;
        HostPalette::TPalette* palette = HostPalette::CreatePalette(entries.data(), n);
        if (!palette) return nullptr;
        RItem item;
        try {
            item.New(kConvInverseTableBytes, 0);
        } catch (...) {
            HostPalette::DeletePalette(palette);
            throw;
        }
        std::vector<uint8_t> bytes(kConvInverseTableBytes);
        const int32_t tag = kInverseTag;
        // The header has the tag in bytes 0 to 3 and the bit count in bytes 4 and 5; the indices
        // begin at kConvInverseHeaderBytes.
        std::memcpy(bytes.data(), &tag, 4);
        std::memcpy(bytes.data() + 4, &kInverseBits, 2);
        uint8_t* out = bytes.data() + kConvInverseHeaderBytes;
        // Blue runs fastest and red slowest, so a cell lies at r · 256 + g · 16 + b. Cell 1, 2, 3
        // is entry 291 and holds the palette index nearest to the colour 16, 32, 48.
        for (int32_t r = 0; r < kCubeSide; ++r)
            for (int32_t g = 0; g < kCubeSide; ++g)
                for (int32_t b = 0; b < kCubeSide; ++b)
                    *out++ = uint8_t(HostPalette::NearestPaletteIndex(
                        palette, uint8_t(r * kCubeStep), uint8_t(g * kCubeStep),
                        uint8_t(b * kCubeStep)));
        HostPalette::DeletePalette(palette);
        item.Record()->Write(0, bytes.data(), kConvInverseTableBytes);
        // Stored only once the contents are complete, so a failure on the way leaves no
        // half-filled table behind.
        inverseTable = item;
        ++inverseBuilds;
    } catch (CException* e) {
        // Any failure answers no table and caches nothing.
        e->Release();
        inverseTable = RItem();
        return nullptr;
    }
    return &inverseTable;
}

Sorvex::ICLUT* TConvProcess::AcquireCLUT() const {
    // The caller gets a reference of its own and has to release it.
    if (clut) clut->AddRef();
    return clut;
}

void TConvProcess::SetCLUT(Sorvex::ICLUT* c) {
    if (c) c->AddRef();
    if (clut) clut->Release();
    clut = c;
}

// ---- scratch memory ----

void* TConvProcess::GetTempBuffer(int32_t size) {
    // Small requests share a plain block that grows and is kept between stages. Large ones use
    // tempItem, which is locked while in use. Once the item exists, small requests go to it too,
    // so a process never holds both kinds.
    if (size < 0) ThrowError(kStatusConvBadRequest);
    if (size < kConvSmallTempLimit && tempItem.IsEmpty()) {
        if (size > tempSmallSize || !tempBuffer) {
            // The member is changed only after ReAlloc has returned, so it still names the old
            // block if that throws. A size of 0 asks for one byte.
            void* grown = ReAlloc(tempBuffer, uint32_t(std::max(size, 1)), kAllocThrow);
            tempBuffer = grown;
            tempSmallSize = std::max(size, 1);
        }
        return tempBuffer;
    }
    // The previous lock is given up before the item is resized, which makes an earlier pointer
    // from this method invalid. A small block is freed when the first large request arrives.
    if (tempBuffer == kTempLocked) {
        tempItem.Record()->UnlockPtr(true);
        tempBuffer = nullptr;
    } else if (tempBuffer) {
        Free(tempBuffer);
        tempBuffer = nullptr;
        tempSmallSize = 0;
    }
    if (tempItem.IsEmpty())
        tempItem.New(size, 0);
    else if (tempItem.Size() < size)
        tempItem.SetSize(size, kAllocThrow);
    void* p = tempItem.Record()->LockPtr(true);
    if (!p && size > 0) ThrowError(kStatusConvBadRequest);
    tempBuffer = kTempLocked;
    return p;
}

void TConvProcess::UnlockTempBuffer() {
    // Does nothing for a small block, which therefore keeps its address. For the item only the
    // lock goes; the memory stays for the next request.
    if (tempBuffer != kTempLocked) return;
    tempItem.Record()->UnlockPtr(true);
    tempBuffer = nullptr;
}

int32_t TConvProcess::TempItemSize() const {
    // Counts only the item, so the result is 0 while small blocks are in use.
    return tempItem.IsEmpty() ? 0 : tempItem.Size();
}
