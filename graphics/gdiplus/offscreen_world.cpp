/*
 * Keeps a bitmap that is drawn into first and then read, written or given away. Drawing goes
 * through a graphics object made on demand; a focus takes that object over, counts itself on the
 * world and holds a reference until it dies. The writer, the iterator and the pixel stream flush
 * the world's own graphics before they read. The focus count must be zero before the bitmap is
 * detached or made a shape, and either of these rules out the other.
 */
#include "graphics/gdiplus/offscreen_world.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "graphics/gdiplus/bitmap_streams.h"
#include "graphics/gdiplus/gdiplus_settings.h"
#include "graphics/gdiplus/gdiplus_writers.h"
#include "graphics/shapes/shape.h"
#include "graphics/writers/bitmap_iterator.h"
#include "graphics/writers/colour_reduction.h"
#include "graphics/writers/offscreen_writer.h"

namespace Sorvex::Win {

using HostGraphics::TGraphicsStatus;

uint32_t ColorToARGB(const TDirectColor& colour, uint16_t alpha16, bool premultiply) {
    if (colour.kind == kColorTransparent) return 0;
    uint32_t argb = XGDIPlusFocus::DeviceColorToARGB(colour, alpha16);
    if (!premultiply) return argb;
    const uint32_t alpha = argb >> 24;
    // With alpha 128 the scale is about 0.502, so a colour byte of 200 becomes 100.39 and is cut
    // to 100.
    const float scale = static_cast<float>(alpha) * 0.003921569f;
    auto channel = [&](int shift) {
        return static_cast<uint32_t>(static_cast<float>((argb >> shift) & 0xFF) * scale) << shift;
    };
    return alpha << 24 | channel(16) | channel(8) | channel(0);
}

XGDIPlusOffscreenWorld::XGDIPlusOffscreenWorld(int32_t width, int32_t height, uint32_t pixelFormat,
                                               const TDirectColor* background, float opacity) {
    // Starts as a failure because a width or height below 1 skips Create, and the throw below
    // still needs a status to report.
    TGraphicsStatus status = TGraphicsStatus::kInvalidParameter;
    if (width > 0 && height > 0)
        bitmap = HostGraphics::TBitmap::Create(
            static_cast<uint32_t>(width), static_cast<uint32_t>(height),
            static_cast<HostGraphics::TPixelFormat>(pixelFormat), &status);
    if (!bitmap) ThrowGDIStatus(static_cast<int32_t>(status));
    if (background) Clear(*background, opacity * 65535.0f);
}

// Does not test shapeTaken: a shape is made on this world's IBitmap, whose questions go on being
// answered after AcquireShape.
void XGDIPlusOffscreenWorld::RequireAttached() const {
    if (detached || !bitmap) ThrowError(kStatusWorldDetached);
}

void XGDIPlusOffscreenWorld::SetOrigin(int32_t x, int32_t y) {
    originX = x;
    originY = y;
}

int32_t XGDIPlusOffscreenWorld::Width() {
    RequireAttached();
    return static_cast<int32_t>(bitmap->Width());
}

int32_t XGDIPlusOffscreenWorld::Height() {
    RequireAttached();
    return static_cast<int32_t>(bitmap->Height());
}

// Answers the member by reference so that a caller can move the object out. The member is then
// null, and the next call builds a fresh graphics with the same settings.
std::unique_ptr<HostGraphics::TGraphics>& XGDIPlusOffscreenWorld::Graphics() {
    if (graphics) return graphics;
    if (detached || shapeTaken || !bitmap) ThrowError(kStatusWorldDetached);
    TGraphicsStatus status = TGraphicsStatus::kOk;
    graphics = HostGraphics::TGraphics::FromImage(bitmap, &status);
    if (!graphics) ThrowGDIStatus(static_cast<int32_t>(status));
    graphics->SetPixelOffsetMode(HostGraphics::kPixelOffsetHalf);
    graphics->SetCompositingMode(HostGraphics::kCompositingSourceOver);
    graphics->SetSmoothingMode(SmoothingPreference());
    return graphics;
}

IFocus* XGDIPlusOffscreenWorld::AcquireFocus(CObject* document) {
    std::unique_ptr<HostGraphics::TGraphics> taken = std::move(Graphics());
    auto* focus = new XGDIPlusOffscreenFocus(this, std::move(taken), document);
    // The shift turns the origin into 16.16 fixed point. An origin of 10 translates by -655360, so
    // what is drawn at device x 10 lands in pixel column 0.
    focus->Translate(-(originX << 16), -(originY << 16));
    return focus;
}

void XGDIPlusOffscreenWorld::Clear(const TDirectColor& colour, float alpha) {
    // Keeps the cast to 16 bits in range; NaN fails the first test and becomes 0. An opacity of
    // 0.5 arrives as 32767.5 and is cut to 32767.
    const float clamped = alpha > 0 ? (alpha < 65535.0f ? alpha : 65535.0f) : 0;
    const uint32_t argb = ColorToARGB(colour, static_cast<uint16_t>(clamped), false);
    const TGraphicsStatus status = Graphics()->Clear(argb);
    if (status != TGraphicsStatus::kOk) ThrowGDIStatus(static_cast<int32_t>(status));
    // What is cleared reaches the pixels before they are read as a bitmap.
    graphics->Flush();
}

void XGDIPlusOffscreenWorld::AcquireShape(RShape* out) {
    if (detached) ThrowError(kStatusWorldDetached);
    if (focusCount > 0) ThrowError(kStatusWorldInUse);
    if (shapeTaken) ThrowError(kStatusWorldDetached);
    if (!out) ThrowError(kStatusMissing);
    *out = RShape(static_cast<Sorvex::IBitmap*>(this), static_cast<const TPoint*>(nullptr));
    // Set last, so that a call that throws does not use up the one shape.
    shapeTaken = true;
}

int32_t XGDIPlusOffscreenWorld::Write(TStream* stream, const TGUID& format,
                                      const TRecord& options) {
    RequireAttached();
    if (graphics) graphics->Flush();
    TempRef<ISorvexFactoryService> factories;
    factories.Attach(AcquireSorvexFactoryService());
    // The format GUID serves as a class id: a writer made for it gets the native bitmap. Without
    // the service or such a writer, the pixels go through the iterator to WriteOffscreen.
    if (factories) {
        TempRef<IGDIPlusWriteToImplementer> writer;
        writer.Attach(static_cast<IGDIPlusWriteToImplementer*>(
            factories->CreateInstance(format, nullptr, IID_IGDIPlusWriteToImplementer)));
        if (writer) {
            TGDIPlusImage image{bitmap.get()};
            return writer->WriteTo(stream, image, options);
        }
    }
    TempRef<IOffscreenIterator> pixels;
    pixels.Attach(AcquireIterator());
    if (!pixels) ThrowError(kStatusMissing);
    return WriteOffscreen(stream, pixels.Get(), format, options);
}

IOffscreenIterator* XGDIPlusOffscreenWorld::AcquireIterator() {
    if (detached || shapeTaken || !bitmap) ThrowError(kStatusWorldDetached);
    if (graphics) graphics->Flush();
    // Of the world formats only kOffscreenFormatPARGB has this bit and takes the IBitmap route.
    // The direct iterator gets a bare pointer and no reference, so the bitmap must stay with a
    // living world until the walk ends.
    if (!(static_cast<uint32_t>(bitmap->Format()) & kPixelFormatPremultipliedBit))
        return new XGDIPlusOffscreenIterator(bitmap.get());
    return new XBitmapOffscreenIterator(static_cast<Sorvex::IBitmap*>(this));
}

bool XGDIPlusOffscreenWorld::GetPixelFormat(Sorvex::TPixelFormat* out) {
    RequireAttached();
    if (!out) ThrowError(kStatusMissing);
    struct TRow {
        uint32_t format;
        int32_t alpha, bitsPerComponent, bitsPerPixel;
        const char* code;
    };
    // Alpha is 0 for none, 1 for straight and 2 for premultiplied. A format outside the table
    // leaves `out` untouched.
    static constexpr TRow kFormats[] = {
        {kOffscreenFormatRGB555, 0, 5, 16, "srgb"}, {kOffscreenFormatRGB565, 0, 5, 16, "srgb"},
        {kOffscreenFormatRGB24, 0, 8, 24, "bgr"},   {kOffscreenFormatRGB32, 0, 8, 32, "bgrs"},
        {kOffscreenFormatPARGB, 2, 8, 32, "bgra"},  {kOffscreenFormatARGB, 1, 8, 32, "bgra"},
    };
    for (const TRow& row : kFormats)
        if (row.format == static_cast<uint32_t>(bitmap->Format())) {
            out->kind = kBitmapRGB;
            out->alpha = row.alpha;
            out->bitsPerComponent = row.bitsPerComponent;
            out->bitsPerPixel = row.bitsPerPixel;
            if (out->name) *out->name = CStr(row.code);
            return true;
        }
    return false;
}

// Counts the pixels alone, without row padding: a 24-bit world 5 pixels wide gives 3 * 5 = 15.
int32_t XGDIPlusOffscreenWorld::RowBytes() {
    RequireAttached();
    return BytesPerPixelOf(static_cast<uint32_t>(bitmap->Format())) *
           static_cast<int32_t>(bitmap->Width());
}

IVLUnknown* XGDIPlusOffscreenWorld::AcquireColorTable(const TGUID&) {
    RequireAttached();
    return nullptr;
}

int32_t XGDIPlusOffscreenWorld::GetResolution(float*, float*) {
    RequireAttached();
    return kResolutionUnknown;
}

bool XGDIPlusOffscreenWorld::IsColorMatched() {
    RequireAttached();
    return false;
}

TStream* XGDIPlusOffscreenWorld::AcquirePixelStream() {
    RequireAttached();
    if (graphics) graphics->Flush();
    return new TGDIBitmapBitsStream(bitmap);
}

void XGDIPlusOffscreenWorld::GetClassID(TGUID* out) {
    RequireAttached();
    if (!out) ThrowError(kStatusMissing);
    *out = CLSID_XGDIPlusOffscreenWorld;
}

// The answer carries a reference for the caller to release; any other interface id gives null, not
// an exception.
IVLUnknown* XGDIPlusOffscreenWorld::AcquireNative(const TGUID& iid) {
    RequireAttached();
    if (iid != IID_IGDIPlusBitmapAccess) return nullptr;
    AddRef();
    return static_cast<IGDIPlusBitmapAccess*>(this);
}

// Does not throw on a detached world: without a bitmap the answer is true.
bool XGDIPlusOffscreenWorld::IsOpaque() {
    return !bitmap || !(static_cast<uint32_t>(bitmap->Format()) & kPixelFormatAlphaBit);
}

bool XGDIPlusOffscreenWorld::CanWriteAs(const TGUID&) {
    RequireAttached();
    return true;
}

int32_t XGDIPlusOffscreenWorld::WriteAs(TStream* out, const TGUID& format, const TRecord& options) {
    return Write(out, format, options);
}

// The checks come first, so a refused call changes nothing. Pending drawing is flushed and the
// graphics destroyed before the bitmap leaves, so the world keeps no means of drawing into it.
std::shared_ptr<HostGraphics::TBitmap> XGDIPlusOffscreenWorld::DetachBitmap() {
    if (focusCount > 0) ThrowError(kStatusWorldInUse);
    if (detached || shapeTaken) ThrowError(kStatusWorldDetached);
    if (graphics) graphics->Flush();
    graphics.reset();
    detached = true;
    return std::move(bitmap);
}

HostGraphics::TBitmap* XGDIPlusOffscreenWorld::Bitmap(float* scale) {
    RequireAttached();
    if (scale) *scale = 1.0f;
    return bitmap.get();
}

// ---- the iterator over a world's straight pixels ----

XGDIPlusOffscreenIterator::XGDIPlusOffscreenIterator(HostGraphics::TBitmap* b) : bitmap(b) {
    if (!bitmap) ThrowError(kStatusMissing);
    height = static_cast<int32_t>(bitmap->Height());
    width = static_cast<int32_t>(bitmap->Width());
}

// The answer tells whether pixels remain after this one, so the last pixel comes with false. A 2
// by 1 bitmap gives true, then false with a valid second pixel, then false with 0.
bool XGDIPlusOffscreenIterator::NextPixel(uint32_t* out) {
    if (y >= height) {
        *out = 0;
        return false;
    }
    const TGraphicsStatus status = bitmap->GetPixel(x, y, out);
    if (status != TGraphicsStatus::kOk) {
        *out = 0xFF000000u;
        // A failed read does not stop the walk. The status stays until another failure replaces
        // it; neither a good read nor Reset clears it.
        lastStatus = status;
    }
    if (++x >= width) {
        x = 0;
        ++y;
    }
    return y < height;
}

IOffscreenCLUT* XGDIPlusOffscreenIterator::AcquirePalette(int32_t maximum, bool exact) {
    return AcquireOffscreenPalette(this, maximum, exact);
}

XGDIPlusOffscreenFocus::XGDIPlusOffscreenFocus(XGDIPlusOffscreenWorld* w,
                                               std::unique_ptr<HostGraphics::TGraphics> g,
                                               CObject* document)
    : XGDIPlusDisplayFocus(std::move(g), document), world(w) {
    // The reference keeps the world alive; the count blocks DetachBitmap and AcquireShape while
    // this focus can still draw.
    world->AddRef();
    world->AddFocus();
}

XGDIPlusOffscreenFocus::~XGDIPlusOffscreenFocus() {
    // What was drawn reaches the world's pixels before the world is used as a bitmap.
    if (graphics.native) graphics.native->Flush();
    // The count must fall before Release, which may destroy the world.
    world->RemoveFocus();
    world->Release();
}

IVLUnknown* XGDIPlusOffscreenFocus::AcquireInterface(const TGUID& iid) {
    if (iid == Sorvex::kIID_IOffscreenFocus) {
        AddRef();
        return static_cast<Sorvex::IOffscreenFocus*>(this);
    }
    return XGDIPlusDisplayFocus::AcquireInterface(iid);
}

IVLUnknown* XGDIPlusOffscreenFocus::AcquireWorldInterface(const TGUID& iid) {
    return world->AcquireInterface(iid);
}

void XGDIPlusOffscreenFocus::DrawInto(IFocus* target) {
    if (!target) ThrowError(kStatusMissing);
    auto* display =
        static_cast<Sorvex::IDisplayFocus*>(target->AcquireInterface(Sorvex::kIID_IDisplayFocus));
    if (!display) ThrowMissingInterface(Sorvex::kIID_IDisplayFocus, "IOffscreenFocus::DrawInto");
    try {
        display->DrawOffscreenFocus(this);
    } catch (...) {
        // AcquireInterface gave a reference, so it is released on the throwing path as well as the
        // normal one.
        display->Release();
        throw;
    }
    display->Release();
}

} // namespace Sorvex::Win
