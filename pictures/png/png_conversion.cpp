/*
 * Converts a PNG picture's pixels by having libpng transform them while decoding. Accepted
 * requests turn into flags that only accumulate; Apply reopens the inner bitmap and sets the whole
 * collection again, so that its header describes the result. Requests therefore build on one
 * another, each testing the format that the earlier ones left. A false answer means that the
 * wanted format was not fully reached, though flags added on the way stay. The pixel stream is
 * made from the flags at the first request for it and then kept, so conversions have to be settled
 * before that.
 */
#include "pictures/png/png_conversion.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/streams/crop_stream.h"
#include "graphics/values/colour.h"
#include "pictures/png/png_conversion_stream.h"

#include <algorithm>

namespace Sorvex {

namespace {

// The file gamma assumed for a picture without a gAMA chunk, and the screen's.
constexpr double kDefaultFileGamma = 0.45455;
constexpr double kScreenGamma = 2.0;

// Holds a size within 0 to 32767: 40000 becomes 32767, where a plain cast would give a negative
// number.
int16_t ClampToShortSize(int32_t v) {
    return static_cast<int16_t>(std::clamp<int32_t>(v, 0, INT16_MAX));
}

// Sets the transformations of the flags on the read structure, in their fixed order.
void SetTransformations(png_structp png, png_infop info, uint16_t flags) {
    if (flags & kPNGStrip16) png_set_strip_16(png);
    if (flags & kPNGExpandGray) png_set_expand_gray_1_2_4_to_8(png);
    if (flags & kPNGPaletteToRGB) png_set_palette_to_rgb(png);
    if (flags & kPNGGrayToRGB) png_set_gray_to_rgb(png);
    if (flags & kPNGGamma) {
        double fileGamma = 0;
        // A gamma of zero or below is treated like a missing gAMA chunk.
        if (!png_get_gAMA(png, info, &fileGamma) || fileGamma <= 0) fileGamma = kDefaultFileGamma;
        png_set_gamma(png, kScreenGamma, fileGamma);
    }
    // Action 1 converts silently even where a pixel is not gray; the negative weights select
    // libpng's defaults.
    if (flags & kPNGRGBToGray) png_set_rgb_to_gray_fixed(png, 1, -1, -1);
    if (flags & kPNGStripAlpha) png_set_strip_alpha(png);
    // libpng moves only a real alpha channel: an added opaque one is put first at once when
    // the alpha is asked for in front, else the colours would be read one byte off.
    const bool filler = (flags & (kPNGFiller | kPNGOpaqueAlpha)) != 0;
    // 0xFFFF means full opacity at either depth: 8-bit rows use its low byte, 0xFF.
    if (filler)
        png_set_filler(png, 0xFFFF, (flags & kPNGSwapAlpha) ? PNG_FILLER_BEFORE : PNG_FILLER_AFTER);
    if ((flags & kPNGSwapAlpha) && !filler) png_set_swap_alpha(png);
    if (flags & kPNGInvertGray) png_set_invert_mono(png);
}

} // namespace

XPNGBitmapConversion::XPNGBitmapConversion(TStream* png, const TBitmapCrop* cropRect, uint16_t flag)
    : creationFlag(flag) {
    if (!png) ThrowError(kStatusMissing);
    if (cropRect) crop = *cropRect;
    // The conversion owns a decoder of its own, so its transformations do not reach the bitmap
    // that created it. If this throws, nothing has been acquired yet that would need releasing.
    bitmap = new XPNGBitmap(png, cropRect, flag);
}

XPNGBitmapConversion::~XPNGBitmapConversion() {
    if (pixels) pixels->Release();
    bitmap->Release();
}

IVLUnknown* XPNGBitmapConversion::AcquireInterface(const TGUID& iid) {
    IVLUnknown* found = nullptr;
    if (iid == IID_IVLUnknown || iid == IID_IColorProfile)
        found = static_cast<IColorProfile*>(this);
    else if (iid == IID_IBitmapConversion)
        found = static_cast<IBitmapConversion*>(this);
    else if (iid == IID_IBitmap)
        found = static_cast<IBitmap*>(this);
    if (found) AddRef();
    return found;
}

int32_t XPNGBitmapConversion::AddRef() {
    return ++refCount;
}

int32_t XPNGBitmapConversion::Release() {
    const int32_t count = --refCount;
    if (count == 0) delete this;
    return count;
}

bool XPNGBitmapConversion::AcquireProfile(TValue* out) {
    return bitmap->AcquireProfile(out);
}

void XPNGBitmapConversion::Apply(TPixelFormat* result) {
    // The order matters: libpng refuses transformations after an update, so the picture is
    // reopened first, then the standing transformations and all collected flags are set, and only
    // then does UpdateInfo fix them.
    bitmap->Reopen();
    bitmap->ApplyStandingTransforms(false);
    SetTransformations(bitmap->ReadStructure(), bitmap->Info(), flags);
    bitmap->UpdateInfo();
    if (result) GetPixelFormat(result);
}

void XPNGBitmapConversion::AddFlags(uint16_t added) {
    flags |= added;
    Apply(nullptr);
}

int32_t XPNGBitmapConversion::AlphaCount() {
    // A negative alphaOverride means that there is none. The override is needed because libpng
    // counts an added filler as a channel but not as alpha, so HasAlphaChannel would go on
    // answering false.
    if (alphaOverride >= 0) return alphaOverride;
    return bitmap->HasAlphaChannel() ? 1 : 0;
}

void XPNGBitmapConversion::CurrentName(CStr* name) {
    if (nameOverride.ByteLength() > 0)
        *name = nameOverride;
    else
        bitmap->ColorSpaceName(name);
}

// The conversion's requests.

bool XPNGBitmapConversion::ConvertFormat(int32_t kind, int32_t alpha, const TValue*, const TValue*,
                                         int32_t, const TDirectColor* tint, int32_t, const CStr*,
                                         TPixelFormat* out) {
    // A gray picture with a tint other than black is refused for RGB and CMYK before any flag is
    // added.
    if (tint && bitmap->Kind() == kBitmapGray && (kind == kBitmapRGB || kind == kBitmapCMYK) &&
        !tint->IsBlack())
        return false;
    if (kind == kBitmapRGB) {
        // Kind is asked anew after each step because AddFlags changes it: a converted palette
        // picture is already RGB on the next line. Gray is also expanded, as RGB samples in PNG
        // have at least 8 bits.
        if (bitmap->Kind() == kBitmapIndexed) AddFlags(kPNGPaletteToRGB);
        if (bitmap->Kind() == kBitmapGray) AddFlags(kPNGGrayToRGB | kPNGExpandGray);
    } else if (kind == kBitmapGray && bitmap->Kind() != kBitmapGray) {
        uint16_t added = kPNGRGBToGray;
        if (bitmap->Kind() == kBitmapIndexed) added |= kPNGGamma;
        AddFlags(added);
    }
    // Tested after the colour step, which can bring alpha in: a palette picture with tRNS entries
    // becomes RGB-alpha, and a request for alpha 0 then strips it.
    if (alpha == 0 && AlphaCount() >= 1) {
        AddFlags(kPNGStripAlpha);
    } else if (alpha >= 1 && AlphaCount() == 0 &&
               (bitmap->Kind() == kBitmapRGB || bitmap->Kind() == kBitmapGray)) {
        // The filler is reported as an opaque alpha channel, named for the colour it follows.
        flags |= kPNGOpaqueAlpha;
        alphaOverride = 1;
        nameOverride = bitmap->Kind() == kBitmapRGB ? "rgba" : "ga";
        Apply(nullptr);
    }
    if (out) GetPixelFormat(out);
    // Compares what was reached with what was asked. A request for kBitmapCMYK, for one, has no
    // conversion above and ends as false.
    return bitmap->Kind() == kind && AlphaCount() == alpha;
}

bool XPNGBitmapConversion::MatchProfiles(const TValue*, const TValue*, int32_t, int32_t,
                                         const CStr*, TPixelFormat*) {
    return false;
}

// Only a depth of 8 can be reached by converting: from 16 bits, or from fewer than 8 for gray. A
// 4-bit palette picture asked for 8 bits is refused with no flag added.
bool XPNGBitmapConversion::ConvertDepth(int32_t bits, TPixelFormat* out) {
    bool taken = false;
    if (bits == bitmap->BitDepth()) {
        taken = true;
    } else if (bits != 8) {
        taken = false;
    } else if (bitmap->BitDepth() == 16) {
        AddFlags(kPNGStrip16);
        taken = true;
    } else if (bitmap->Kind() == kBitmapGray && bitmap->BitDepth() < 8) {
        AddFlags(kPNGExpandGray);
        taken = true;
    }
    if (out) GetPixelFormat(out);
    return taken;
}

bool XPNGBitmapConversion::ConvertLayout(int32_t bitsPerPixel, const CStr* name,
                                         TPixelFormat* out) {
    bool sizeMatches = bitsPerPixel == bitmap->Channels() * bitmap->BitDepth();
    // An 8-bit RGB picture has 24 bits per pixel; asked for 32 = 8 * (3 + 1), it gets a filler. A
    // picture that already has alpha is left alone.
    if (!sizeMatches && bitmap->Kind() != kBitmapIndexed && AlphaCount() == 0 &&
        bitsPerPixel == bitmap->BitDepth() * (bitmap->Channels() + 1)) {
        AddFlags(kPNGFiller);
        sizeMatches = true;
    }
    CStr current;
    // Read after the filler step, which changes the name, for instance from "rgb" to "rgbs".
    CurrentName(&current);
    const std::string wanted = name ? name->ToUTF8() : std::string();
    const std::string have = current.ToUTF8();
    bool nameMatches = wanted.empty() || wanted == have;
    if (!nameMatches && bitmap->Kind() != kBitmapIndexed && wanted == "argb" && have == "rgba") {
        AddFlags(kPNGSwapAlpha);
        nameMatches = true;
    }
    // A capital G at the start asks for inverted gray. `wanted` cannot be empty here, since an
    // empty name already counts as a match.
    if (!nameMatches && bitmap->Kind() == kBitmapGray && wanted[0] == 'G' && have[0] == 'g') {
        AddFlags(kPNGInvertGray);
        nameMatches = true;
    }
    if (out) GetPixelFormat(out);
    return sizeMatches && nameMatches;
}

bool XPNGBitmapConversion::SetRowAlignment(int32_t alignment) {
    // Rows are packed to the next whole byte with no further padding, so only alignment 0 is
    // accepted.
    return alignment == 0;
}

// The converted bitmap.

bool XPNGBitmapConversion::GetPixelFormat(TPixelFormat* out) {
    // A null `out` ends here with false, before it is used below.
    if (!bitmap->GetPixelFormat(out)) return false;
    out->alpha = AlphaCount();
    if (nameOverride.ByteLength() > 0 && out->name) *out->name = nameOverride;
    return true;
}

int32_t XPNGBitmapConversion::Width() {
    const int32_t whole = bitmap->Width();
    if (!crop) return whole;
    // The rectangle is cut to the picture: at a width of 80, x0 = -5 and x1 = 100 give 80, while
    // x0 = 90 gives 0 instead of a negative size.
    return std::max(0, std::min<int32_t>(crop->x1, whole) - std::max<int32_t>(crop->x0, 0));
}

int32_t XPNGBitmapConversion::Height() {
    const int32_t whole = bitmap->Height();
    if (!crop) return whole;
    return std::max(0, std::min<int32_t>(crop->y1, whole) - std::max<int32_t>(crop->y0, 0));
}

int32_t XPNGBitmapConversion::RowBytes() {
    if (!crop) return bitmap->RowBytes();
    // A cropped row is measured afresh: 10 one-bit pixels need (10 + 7) / 8 = 2 bytes. The product
    // is formed in 64 bits so that it cannot overflow before the division.
    const int64_t bits = int64_t(bitmap->Channels()) * bitmap->BitDepth() * Width();
    return static_cast<int32_t>((bits + 7) / 8);
}

IVLUnknown* XPNGBitmapConversion::AcquireColorTable(const TGUID& iid) {
    return bitmap->AcquireColorTable(iid);
}

int32_t XPNGBitmapConversion::GetResolution(float* x, float* y) {
    return bitmap->GetResolution(x, y);
}

bool XPNGBitmapConversion::IsColorMatched() {
    return creationFlag != 0;
}

TStream* XPNGBitmapConversion::AcquirePixelStream() {
    // One stream serves all callers. Each gets a reference, but they share its position, and the
    // conversion keeps its own reference until it is destroyed.
    if (!pixels) {
        TStream* stream =
            new TPNGConversionStream(bitmap->Stream(), flags, static_cast<uint8_t>(creationFlag),
                                     bitmap->RowBytes(), bitmap->Height());
        if (crop) {
            // Crop rectangles reach no further than 32767: larger sizes need not be told.
            const int32_t bitsPerPixel = bitmap->Channels() * bitmap->BitDepth();
            const TPPRectangle<int16_t> rect{crop->x0, crop->y0, crop->x1, crop->y1};
            TStream* cropped = nullptr;
            try {
                // The sizes and row length are the whole picture's, not the crop's; `rect` alone
                // tells which part is wanted.
                cropped = new CCropSteam(stream, ClampToShortSize(bitmap->Width()),
                                         ClampToShortSize(bitmap->Height()), bitsPerPixel,
                                         bitmap->RowBytes(), &rect);
            } catch (...) {
                stream->Release();
                throw;
            }
            // From here on the conversion holds only the cropping stream.
            stream->Release();
            stream = cropped;
        }
        pixels = stream;
    }
    pixels->AddRef();
    return pixels;
}

void XPNGBitmapConversion::GetClassID(TGUID* out) {
    if (!out) ThrowError(kStatusMissing);
    *out = kPNGSourceFormat;
}

// Offers no PNG access: the untouched data is reached through the source bitmap.
IVLUnknown* XPNGBitmapConversion::AcquireNative(const TGUID&) {
    return nullptr;
}

// Answers false even for a conversion without alpha, so it is no proof of transparency.
bool XPNGBitmapConversion::IsOpaque() {
    return false;
}

bool XPNGBitmapConversion::CanWriteAs(const TGUID&) {
    return false;
}

// Writes nothing and answers 0 bytes, in keeping with CanWriteAs.
int32_t XPNGBitmapConversion::WriteAs(TStream*, const TGUID&, const TRecord&) {
    return 0;
}

} // namespace Sorvex
