// The compressed screen representation every reader makes: the picture drawn into an offscreen
// world (at its own pixel size from a bitmap reader, then scaled), stored as JPEG when every
// pixel is opaque and as PNG otherwise.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/fixed_point.h"
#include "core/services/service_registry.h"
#include "core/streams/item_stream.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/offscreen_service.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/values/colour.h"
#include "graphics/values/matrix.h"
#include "graphics/values/style.h"
#include "graphics/writers/offscreen_writer.h"
#include "storage/documents/document.h"

using namespace Sorvex;

namespace {

// Offscreen formats: RGB, and grey for the colour spaces 10 and 50.
constexpr int32_t kOffscreenRGB = 4;
constexpr int32_t kOffscreenGrey = 3;
constexpr int16_t kColorSpaceGreyA = 10;
constexpr int16_t kColorSpaceGreyB = 50;
// The two depth arguments of the offscreens.
constexpr int32_t kOffscreenBits = 8;
constexpr int32_t kOffscreenAlpha = 8;
constexpr Fixed kPointsPerInch = 0x480000;
constexpr uint32_t kTypeInt32 = 0x34800;
// The bit that asks for smooth scaling of a bitmap shape's style.
constexpr uint16_t kStyleSmoothScaling = 0x400;
// Names of a stored screen representation.
constexpr const char* kScreenRepProperty = "Varnholtia:ScreenRep";
constexpr const char* kScreenRepJPEGName = "Apple:OSType:Scrap:JPEG";
constexpr const char* kScreenRepPNGName = "Varnholtia:PNG";

// True when cropping would cut nothing off: no crop at all, or one reaching each edge of
// kPictNotCropped or beyond it. The picture's own pixel size then stands as it is.
bool Covers(const TRect* crop) {
    return !crop || (crop->left <= 0 && crop->top <= 0 && crop->right >= kPictNotCropped.right &&
                     crop->bottom >= kPictNotCropped.bottom);
}

// An offscreen world of the size with its focus; no focus throws kStatusPictNoTarget.
struct TRepWorld {
    // Declared before `focus`, since members are destroyed in reverse order and the focus on a
    // world has to go first.
    TempRef<IOffscreenWorld> world;
    TempRef<IFocus> focus;

    // Each missing service or interface throws, so a finished TRepWorld has both a world and a
    // focus. Only colour management is optional: without it the constructor returns early.
    TRepWorld(int32_t width, int32_t height, int32_t format, CPictContents* contents,
              const TScreenRepDescription* description) {
        TempRef<ISorvexFactoryService> factories;
        factories.Attach(AcquireSorvexFactoryService());
        if (!factories.Get()) ThrowMissingInterface(IID_IOffscreenService);
        TempRef<IOffscreenService> service;
        service.Attach(static_cast<IOffscreenService*>(factories->CreateInstance(
            CLSID_XGDIPlusOffscreenService, nullptr, IID_IOffscreenService)));
        if (!service.Get()) ThrowMissingInterface(IID_IOffscreenService);
        world.Attach(static_cast<IOffscreenWorld*>(
            service->AcquireWorld(width, height, format, kOffscreenBits, kOffscreenAlpha, nullptr,
                                  1.0f, kIID_IOffscreenWorld)));
        if (!world.Get()) ThrowMissingInterface(kIID_IOffscreenWorld);
        focus.Attach(
            world->AcquireFocus(contents ? static_cast<CObject*>(contents->Document()) : nullptr));
        if (!focus.Get()) ThrowError(kStatusPictNoTarget);
        // Colours are matched only for a colour picture while colour management is on; a focus
        // without colour management draws the colours as they are.
        TempRef<IFocusColorManagement> management;
        if (!management.AcquireFrom(focus.Get(), kIID_IFocusColorManagement)) return;
        // All five conditions must hold, the profile itself included; if one fails, a null profile
        // is set.
        const bool matched = contents && (contents->PictInfo().infoFlags & kPictInfoColorMatched) &&
                             gGestaltColorSync && description && description->matchValue;
        management->SetProfile(matched ? description->matchValue : nullptr);
    }
};

// The background the component's draw style gives in `colour`, or null.
TDirectColor* Background(CPictContents* contents, IFocus* focus, TDirectColor* colour) {
    // Returns the caller's own `colour`, so that variable has to outlive the drawing that uses the
    // result.
    return contents && contents->DrawStyleToColor(focus, colour, false) ? colour : nullptr;
}

} // namespace

// Converts a 16.16 length in points to whole pixels: 100 points at 144 per inch give 100 * 144 /
// 72 = 200. A resolution of 0 counts as one pixel per point.
int32_t CPictReader::PixelsOf(Fixed points, Fixed resolution) {
    int64_t q = points;
    if (resolution != 0) {
        // The product of two 16.16 values needs 64 bits. Division truncates toward zero, so a
        // negative product is negated first and rounds like a positive one.
        const int64_t product = int64_t(points) * resolution;
        const int64_t half = kPointsPerInch / 2;
        q = product >= 0 ? (product + half) / kPointsPerInch
                         : -((-product + half) / kPointsPerInch);
    }
    return int32_t((q + 0x8000) >> 16);
}

// Gives the 16.16 factor from `from` to `to` pixels, one step lower if the rounded result would
// overshoot `to`. From 200 to 50 it is 0x4000, which gives exactly 50 and stays. `from` must not
// be 0; CreateScreenRep calls this only with positive sizes.
Fixed CPictReader::RepScale(int32_t to, int32_t from) {
    Fixed scale = FxDiv(to, from);
    if (((int64_t(scale) * from + 0x8000) >> 16) > to) scale -= kScreenRepScaleStep;
    return scale;
}

namespace {

// Stores the world's picture as the flavour (0: by its pixels); answers the flavour stored.
uint32_t EncodeWorld(RItem* out, CItemContainer* container, uint32_t flavour,
                     IOffscreenWorld* world, const TPictDescription& info) {
    if (!out || !world) return 0;
    TempRef<IOffscreenIterator> pixels;
    pixels.Attach(world->AcquireIterator());
    if (!pixels.Get()) return 0;
    if (flavour == 0) {
        flavour = kScreenRepJPEG;
        // The iterator answers false with the last pixel, which counts too.
        for (bool more = true; more;) {
            uint32_t pixel = 0;
            more = pixels->NextPixel(&pixel);
            // The top byte is the alpha. One pixel such as 0x80FFFFFF settles on PNG, so the scan
            // stops there.
            if ((pixel >> 24) != 0xFF) {
                flavour = kScreenRepPNG;
                break;
            }
        }
        // The scan has moved the iterator on, and the writer has to start at the first pixel
        // again.
        pixels->Reset();
    }
    TRecord options(0);
    TValue quality(kTypeInt32, uintptr_t(kScreenRepJPEGQuality));
    options.AddElement(kOptionJPEGQuality, &quality, true);
    const TGUID& format = flavour == kScreenRepJPEG                      ? kPictureFormatJPEG
                          : (info.readerWord & kPictInfoWantsIndexedPNG) ? kPictureFormatIndexedPNG
                                                                         : kPictureFormatPNG;
    TempRef<TItemStream> written(new TItemStream());
    WriteOffscreen(written.Get(), pixels.Get(), format, options);
    RItem memory;
    written->BufferItem(&memory);
    // Without a container the caller gets the buffered item itself. Otherwise the bytes are copied
    // into a new item there, and `out` is set only after the flush, so an exception on the way
    // leaves it unchanged.
    if (!container) {
        *out = memory;
        return flavour;
    }
    RItem stored;
    stored.New(container, 0, 0);
    stored.SelectValue(kScreenRepProperty,
                       flavour == kScreenRepJPEG ? kScreenRepJPEGName : kScreenRepPNGName, true);
    TempRef<TItemStream> into(new TItemStream(&stored));
    // Writing left the position behind the data; without the rewind the copy would start there.
    written->SetPos(0);
    written->Copy(0x7FFFFFFF, into.Get());
    into->Flush();
    *out = stored;
    return flavour;
}

} // namespace

// Draws a bitmap at its own pixel size and then scales it, or draws straight at the wanted size,
// and encodes the result. Returns the flavour stored, or 0 with `out` untouched when Draw answers
// false.
uint32_t CPictReader::CreateScreenRep(RItem* out, TScreenRepDescription* description,
                                      const TRect* crop, CStr*, CItemContainer* container,
                                      CPictContents* contents) {
    TPictDescription info;
    GetInfo(contents, &info);
    const int32_t format =
        info.colorSpace == kColorSpaceGreyA || info.colorSpace == kColorSpaceGreyB ? kOffscreenGrey
                                                                                   : kOffscreenRGB;
    uint32_t flavour = ScreenRepFlavourType();
    // Any other answer means the reader has no fixed flavour, and EncodeWorld chooses by the
    // pixels.
    if (flavour != kScreenRepJPEG && flavour != kScreenRepPNG) flavour = 0;
    const int32_t W = description ? description->width : 0;
    const int32_t H = description ? description->height : 0;
    // This also catches a null `description`, whose sizes count as 0, so the code below may use it
    // without a test.
    if (W < 1 || H < 1) ThrowError(kStatusPictBadRequest);
    int32_t N = PixelsOf(info.width, info.resolution.x);
    int32_t M = PixelsOf(info.height, info.resolution.y);
    if (!Covers(crop)) {
        // A crop can only shrink the size: a 200 pixel wide picture cropped to 50 points at 72 per
        // inch gives 50, while a crop wider than the picture leaves 200.
        N = std::min(N, PixelsOf(crop->right - crop->left, info.resolution.x));
        M = std::min(M, PixelsOf(crop->bottom - crop->top, info.resolution.y));
    }
    uint32_t made = 0;
    TDirectColor colour;
    // The area is computed in 64 bits, since 50000 * 50000 doesn't fit in 32. A bitmap above the
    // limit or without a positive size is drawn straight at W by H.
    if (IsBitmapReader() && N > 0 && M > 0 && int64_t(N) * M <= kScreenRepMaxOwnPixels) {
        TRepWorld first(N, M, format, contents, description);
        const TRect frame(0, 0, N << 16, M << 16);
        if (Draw(first.focus.Get(), Background(contents, first.focus.Get(), &colour), frame, crop,
                 description->drawFlags, nullptr, contents)) {
            // Drawing is over, so the focus goes before the pixels of the world are read.
            first.focus.Attach(nullptr);
            if (N == W && M == H) {
                made = EncodeWorld(out, container, flavour, first.world.Get(), info);
            } else {
                // The first world's pixels as a bitmap shape centred on half its size.
                TempRef<IBitmap> bitmap;
                if (!bitmap.AcquireFrom(first.world.Get(), IID_IBitmap))
                    ThrowMissingInterface(IID_IBitmap);
                // Shifting by 15 instead of 16 gives half the size in 16.16 without losing the
                // half pixel: N = 101 gives 0x328000, which is 50.5.
                const TPoint centre(N << 15, M << 15);
                RShape shape(bitmap.Get(), &centre);
                TRepWorld second(W, H, format, contents, description);
                const Fixed sx = RepScale(W, N);
                const Fixed sy = RepScale(H, M);
                TSMatrix scaling;
                scaling.Scale(sx, sy);
                second.focus->ConcatMatrix(scaling);
                // Smoothing is left out only when both factors are exactly 1; the style's other
                // attributes are kept.
                if (sx != kFixedOne || sx != sy) {
                    RStyle style = shape.GetStyle();
                    style.SetAttributes(style.Attributes() | kStyleSmoothScaling);
                    shape.SetStyle(style.Record());
                }
                second.focus->DrawShape(shape);
                second.focus.Attach(nullptr);
                made = EncodeWorld(out, container, flavour, second.world.Get(), info);
            }
        }
    } else {
        TRepWorld world(W, H, format, contents, description);
        const TRect frame(0, 0, W << 16, H << 16);
        if (Draw(world.focus.Get(), Background(contents, world.focus.Get(), &colour), frame, crop,
                 description->drawFlags, nullptr, contents)) {
            world.focus.Attach(nullptr);
            made = EncodeWorld(out, container, flavour, world.world.Get(), info);
        }
    }
    // Cleared even when nothing was drawn; an exception leaves it as it was.
    description->pending = 0;
    return made;
}
