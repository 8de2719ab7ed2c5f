// The flattening of a page's transparency: at the end of the page the PostScript focus draws
// the page again, tile by tile, into focuses that hold an offscreen colour image and a 1-bit
// mask for each rectangle of each transparency layer; the offscreens are then encoded into the
// layers' alpha-bitmap insertions, which write them when the focus is closed.
#include "print/postscript/alpha_bitmaps_focus.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/streams/encoder_streams.h"
#include "core/streams/temp_stream.h"
#include "graphics/gdiplus/offscreen_service.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/values/colour.h"
#include "print/postscript/alpha_bitmaps_insertion.h"
#include "runtime/application/threads/loom.h"
#include "ui/views/view.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Sorvex {

namespace {

// Layouts asked of the offscreen service: RGB of 8 bits without alpha for the colour images,
// straight ARGB for the masks (whatever the transparent drawing touched has alpha).
constexpr int32_t kOffscreenBits = 8;
constexpr int32_t kOffscreenNoAlpha = 0;
constexpr int32_t kOffscreenStraightAlpha = 11;
// Colour channels of the RGB images.
constexpr int32_t kRGBChannels = 3;
// The bytes a pixel takes in the printer's memory for each channel, over the raw bytes.
constexpr double kBudgetFactor = 5;
// The floor on a rectangle's area in square points, so that a small memory budget does not cut a
// layer into countless slivers.
constexpr double kLeastMaxArea = 100;
// Encoded text breaks its lines here.
constexpr int32_t kEncodedLine = 160;
// A mask pixel counts as touched from this alpha up.
constexpr uint32_t kTouchedAlpha = 0x80;

// The offscreen service, with a reference; throws without one.
IOffscreenService* RequireOffscreenService() {
    IOffscreenService* service = Sorvex::AcquireOffscreenService();
    if (!service) ThrowMissingInterface(IID_IOffscreenService);
    return service;
}

// The opacity doubles as a switch. At 0 or below the world is cleared to alpha 0, so that a mask
// starts with no pixel touched; a colour image passes 1 and relies on the background given to
// AcquireWorld. The local reference to the world goes on return, and callers reach the world again
// through the focus with AcquireWorldOf.
IFocus* MakeOffscreenFocus(IOffscreenService* service, int32_t width, int32_t height,
                           int32_t alphaCode, const TDirectColor& background, float opacity) {
    TempRef<IOffscreenWorld> world;
    world.Attach(static_cast<IOffscreenWorld*>(
        service->AcquireWorld(width, height, kBitmapRGB, kOffscreenBits, alphaCode, &background,
                              opacity, kIID_IOffscreenWorld)));
    if (!world) ThrowMissingInterface(kIID_IOffscreenWorld);
    if (opacity <= 0) world->Clear(background, 0);
    world->SetOrigin(0, 0);
    IFocus* focus = world->AcquireFocus(nullptr);
    if (!focus) ThrowError(kStatusMissing);
    return focus;
}

// Clearing the 16 fraction bits of a two's complement value rounds towards minus infinity, also
// below zero: -0.5 is 0xFFFF8000 and becomes 0xFFFF0000, which is -1.
Fixed FloorPoint(Fixed v) {
    return static_cast<Fixed>(static_cast<uint32_t>(v) & 0xFFFF0000u);
}

// The sum is made in 64 bits because adding 0xFFFF near the top of the range would overflow 32. A
// whole value stays as it is; 1.25 (0x14000) becomes 0x23FFF and then 0x20000, which is 2.
Fixed CeilPoint(Fixed v) {
    return static_cast<Fixed>((static_cast<int64_t>(v) + 0xFFFF) & ~int64_t(0xFFFF));
}

// The pixels of a world row by row: straight ARGB.
std::vector<uint32_t> ReadPixels(IOffscreenWorld* world, int32_t* width, int32_t* height) {
    TempRef<IOffscreenIterator> pixels;
    pixels.Attach(world->AcquireIterator());
    if (!pixels) ThrowError(kStatusMissing);
    *width = pixels->Width();
    *height = pixels->Height();
    std::vector<uint32_t> all(static_cast<size_t>(*width) * static_cast<size_t>(*height));
    // A pixel the iterator does not deliver becomes opaque black, which EncodeMask counts as
    // touched.
    for (uint32_t& pixel : all)
        if (!pixels->NextPixel(&pixel)) pixel = 0xFF000000u;
    return all;
}

} // namespace

// The grey level of one colour on one plate, where 255 is no ink and 0 is full ink. EncodeColour
// calls it only with a nonzero separation, since 0 stands for composite RGB output.
uint8_t PlateGrey(uint32_t rgb, int32_t separation) {
    const int r = static_cast<int>((rgb >> 16) & 0xFF);
    const int g = static_cast<int>((rgb >> 8) & 0xFF);
    const int b = static_cast<int>(rgb & 0xFF);
    // A spot plate gets no ink from the flattened image, whatever the colour.
    if (separation == kPlateSpot) return 0xFF;
    // The weights add up to 100, so white stays 255 and the sum needs no clamping; pure red gives
    // 255 * 30 / 100 = 76.
    if (separation > kPlateCyan || separation < kPlateBlack)
        return static_cast<uint8_t>((r * 30 + g * 59 + b * 11) / 100); // a custom colour's plate
    // The process inks of the colour, black taken out of the three others (8-bit levels widen
    // to 16 bits and back exactly).
    constexpr int kWiden = 257;
    const TRGBColor wide{static_cast<uint16_t>(r * kWiden), static_cast<uint16_t>(g * kWiden),
                         static_cast<uint16_t>(b * kWiden)};
    uint16_t inks[4];
    ProcessInksOf(wide, inks);
    // The array runs opposite to the plate numbers: kPlateCyan reads element 0 and kPlateBlack the
    // highest index. Dividing by 257 brings 65535 back to 255, which turns into grey 0.
    return static_cast<uint8_t>(255 - inks[kPlateCyan - separation] / kWiden);
}

int32_t SeparationPlateOf(IVLUnknown* focus) {
    TempRef<IFocusColorSep> separation;
    if (!focus || !separation.AcquireFrom(focus, kIID_IFocusColorSep)) return 0;
    // The name is asked for first, so a named plate counts as spot whatever number it carries.
    if (separation->HasPlateName()) return kPlateSpot;
    const int16_t plate = separation->GetPlate();
    // A number outside the process plates falls back to 0, and the page is then encoded as RGB.
    return plate >= kPlateBlack && plate <= kPlateCyan ? plate : 0;
}

// Throws instead of giving null, so callers can use the result at once. The interface used to
// reach the world is released on return; the world's own reference passes to the caller.
IOffscreenWorld* AcquireWorldOf(IFocus* focus) {
    if (!focus) ThrowError(kStatusMissing);
    TempRef<IOffscreenFocus> offscreen(focus, kIID_IOffscreenFocus);
    auto* world =
        static_cast<IOffscreenWorld*>(offscreen->AcquireWorldInterface(kIID_IOffscreenWorld));
    if (!world) ThrowMissingInterface(kIID_IOffscreenWorld);
    return world;
}

// Writes one self-contained block: the bytes go into a temporary stream, the run-length encoder
// reads that, the ASCII85 encoder reads the runs, and the loop pulls the text out of the last one.
// The encoders call this once for each row of each plane, so each of those ends with its own end
// mark.
void AppendEncodedBlock(TStream* out, const uint8_t* bytes, int32_t count) {
    TempRef<TStream> raw(new TTempStream());
    if (count > 0) raw->Write(count, bytes);
    // The encoder reads from the current position, which the write left at the end.
    raw->SetPos(0);
    TempRef<TStream> runs(new TRunlengthEncoder(raw.Get(), true));
    TempRef<TStream> text(new TAscii85Encoder(runs.Get(), false));
    char piece[kEncodedLine];
    for (;;) {
        const int32_t n = text->ReadMax(kEncodedLine, piece);
        if (n <= 0) break;
        out->Write(n, piece);
        // A short piece is the last one. Text of 200 characters gives a line of 160 and a rest of
        // 40; text of exactly 320 gives two full lines, and the empty read after them ends the
        // loop.
        if (n < kEncodedLine) break;
        out->Write(1, "\n");
    }
    out->Write(3, "~>\n");
}

// Rows are interleaved by plane: for each row the red block, then green, then blue, or a single
// grey block when a plate is being printed. The stream in the result carries one reference for the
// caller.
TEncodedBitmap EncodeColour(IOffscreenWorld* world, int32_t separation) {
    if (!world) ThrowError(kStatusMissing);
    TEncodedBitmap result;
    const std::vector<uint32_t> pixels = ReadPixels(world, &result.width, &result.height);
    const bool grey = separation != 0;
    result.planes = grey ? 1 : kRGBChannels;
    result.rowBytes = result.width * kRGBChannels;
    TempRef<TStream> stream(new TTempStream());
    std::vector<uint8_t> plane(static_cast<size_t>(std::max(result.width, 1)));
    for (int32_t y = 0; y < result.height; ++y) {
        const uint32_t* row = pixels.data() + static_cast<size_t>(y) * result.width;
        for (int32_t p = 0; p < result.planes; ++p) {
            // Shifts of 16, 8 and 0 pick red, green and blue out of the ARGB value; the alpha is
            // ignored.
            const int shift = 16 - 8 * p;
            for (int32_t x = 0; x < result.width; ++x) {
                if (grey) {
                    plane[static_cast<size_t>(x)] = PlateGrey(row[x], separation);
                } else {
                    plane[static_cast<size_t>(x)] = static_cast<uint8_t>((row[x] >> shift) & 0xFF);
                }
            }
            AppendEncodedBlock(stream.Get(), plane.data(), result.width);
        }
    }
    result.stream = stream.Forget();
    return result;
}

// Without a world the result stays empty with no stream, which is the case of a layer whose
// insertion wants no mask; EncodeColour throws there instead.
TEncodedBitmap EncodeMask(IOffscreenWorld* world) {
    TEncodedBitmap result;
    if (!world) return result;
    const std::vector<uint32_t> pixels = ReadPixels(world, &result.width, &result.height);
    result.planes = 1;
    // Rounded up to whole bytes: 10 pixels take 2 bytes, and the 6 spare bits stay 1, so they do
    // not paint.
    result.rowBytes = (result.width + 7) / 8;
    TempRef<TStream> stream(new TTempStream());
    std::vector<uint8_t> bits(static_cast<size_t>(std::max(result.rowBytes, 1)));
    for (int32_t y = 0; y < result.height; ++y) {
        const uint32_t* row = pixels.data() + static_cast<size_t>(y) * result.width;
        // A 0 bit paints: the pixels the layer's drawing touched.
        std::fill(bits.begin(), bits.end(), 0xFF);
        // The leftmost pixel is the highest bit. Pixel 10 lies in byte 1 under 0x80 >> 2 = 0x20,
        // so touching it turns 0xFF into 0xDF.
        for (int32_t x = 0; x < result.width; ++x)
            if ((row[x] >> 24) >= kTouchedAlpha)
                bits[static_cast<size_t>(x / 8)] &= static_cast<uint8_t>(~(0x80u >> (x % 8)));
        AppendEncodedBlock(stream.Get(), bits.data(), result.rowBytes);
    }
    result.stream = stream.Forget();
    return result;
}

// Adds one tile layer for each layer, in the same order, with a colour focus and, where wanted, a
// mask focus for each rectangle of the layer inside the tile. Either the whole list is built or it
// is left empty and the exception goes on, which lets MakeTileFocus start again at a lower scale.
void BuildTileLayers(TTileLayerList* tileLayers, const std::vector<TTransparencyLayer>& layers,
                     IFocus* psFocus, const ::TRect& tile, bool cmyk, float scale,
                     int32_t memoryBudget) {
    if (!psFocus) ThrowError(kStatusMissing);
    try {
        const uint32_t flags = psFocus->GetFlags();
        TempRef<IOffscreenService> service;
        service.Attach(RequireOffscreenService());
        const double channels = cmyk ? 4 : 3;
        // Zero means no subdivision. The budget is divided by the bytes one square point costs:
        // 6,000,000 bytes for CMYK at scale 2 allow 6,000,000 / (4 * 2 * 2 * 5) = 75,000 square
        // points for a rectangle.
        double maxArea = 0;
        if (memoryBudget >= 1)
            maxArea = std::max(kLeastMaxArea, memoryBudget / (channels * double(scale) *
                                                              double(scale) * kBudgetFactor));
        const TDirectColor white(kColorDocument, kDocumentColorWhite);
        const TDirectColor clear(kColorTransparent, 0);
        for (const TTransparencyLayer& layer : layers) {
            YieldIfTimeSliceOver();
            // Added before the region is tested, so a layer with nothing in this tile still keeps
            // its place in the list.
            tileLayers->emplace_back(layer.insertion);
            TTileLayer& tileLayer = tileLayers->back();
            // A copy, because the layer's full region is needed again for the next tile and for a
            // retry.
            TRectRegion rects = layer.region;
            rects.ClipTo(tile);
            if (maxArea > 0) rects.Subdivide(maxArea);
            if (!rects.HasRects()) continue;
            TSMatrix ctm;
            TempRef<IFocusCTM> ctmOf;
            if (ctmOf.AcquireFrom(psFocus, kIID_IFocusCTM)) ctmOf->GetCTM(&ctm);
            const TSMatrix inverse = ctm.Invert();
            for (const ::TRect& r : rects.Rects()) {
                if (TRectRegion::IsEmptyRect(r)) continue;
                ::TRect target(FloorPoint(r.left), FloorPoint(r.top), CeilPoint(r.right),
                               CeilPoint(r.bottom));
                ::TRect local = r;
                // The rectangle is in output space, but the page is drawn again in its own space,
                // so the inverse matrix takes it back there. Rounding outwards afterwards keeps
                // the whole area covered: under a matrix that doubles, 100 to 201 becomes 50 to
                // 100.5 and then 50 to 101.
                TransformRect(&inverse, &local);
                local = ::TRect(FloorPoint(local.left), FloorPoint(local.top),
                                CeilPoint(local.right), CeilPoint(local.bottom));
                const int32_t l = local.left >> 16, t = local.top >> 16;
                const int32_t widthPt = (local.right >> 16) - l;
                const int32_t heightPt = (local.bottom >> 16) - t;
                // Also keeps the divisions below from dividing by zero.
                if (widthPt <= 0 || heightPt <= 0) continue;
                const auto pixelWidth = static_cast<int32_t>(std::ceil(widthPt * double(scale)));
                const auto pixelHeight = static_cast<int32_t>(std::ceil(heightPt * double(scale)));
                // The factor is taken from the rounded pixel count, not from the scale, so the
                // points fill the image exactly. At a scale of 1.25, 10 points need 12.5 pixels,
                // get 13, and are drawn with a factor of 1.3.
                const Fixed sx =
                    static_cast<Fixed>(std::llround(double(pixelWidth) / widthPt * 65536.0));
                const Fixed sy =
                    static_cast<Fixed>(std::llround(double(pixelHeight) / heightPt * 65536.0));
                TTileTarget made;
                made.rect = target;
                // The target joins the list before its offscreens are made, so if the second one
                // fails the first is already in the list that the handler clears.
                tileLayer.targets.push_back(made);
                TTileTarget& slot = tileLayer.targets.back();
                slot.colourFocus = MakeOffscreenFocus(service.Get(), pixelWidth, pixelHeight,
                                                      kOffscreenNoAlpha, white, 1.0f);
                if (layer.insertion && layer.insertion->WithMask())
                    slot.maskFocus = MakeOffscreenFocus(service.Get(), pixelWidth, pixelHeight,
                                                        kOffscreenStraightAlpha, clear, 0.0f);
                // The point (l, t) of the page's space falls on pixel (0, 0).
                TSMatrix scaling;
                scaling.a = sx;
                scaling.d = sy;
                // A whole number of points times a 16.16 factor is already 16.16: with l = 72 and
                // a factor of 2 the shift is -144. The product is formed in 64 bits before it is
                // narrowed.
                scaling.tx = static_cast<Fixed>(-static_cast<int64_t>(l) * sx);
                scaling.ty = static_cast<Fixed>(-static_cast<int64_t>(t) * sy);
                scaling.UpdateComplexity();
                for (IFocus* f : {slot.colourFocus, slot.maskFocus}) {
                    if (!f) continue;
                    f->ConcatMatrix(scaling);
                    // The offscreens are drawn as plain RGB even for separated or CMYK output; the
                    // reduction to a plate happens later, in PlateGrey.
                    f->SetFlags(flags & ~(kPSOptionSeparations | kPSOptionCMYK), true);
                    if (f == slot.maskFocus) f->SetFlags(kPSOptionGrey, false);
                    // Smoothed edges would have partial alpha, which a 1-bit mask cannot hold.
                    f->SetAntialiasing(false);
                }
            }
        }
    } catch (...) {
        tileLayers->clear();
        throw;
    }
}

// Gives a focus with a reference for the caller, or null when no layer has anything to draw in
// this tile, so that the caller can skip drawing the page for it. Run layers and group layers are
// built at one common scale.
XAlphaBitmapsDispatchingFocus* TTransparencyTracker::MakeTileFocus(IFocus* psFocus,
                                                                   const ::TRect& tile, bool cmyk,
                                                                   IVLUnknown* notifierSource) {
    if (runLayers.empty() && groupLayers.empty()) return nullptr;
    if (!psFocus) ThrowError(kStatusMissing);
    TempRef<XAlphaBitmapsDispatchingFocus> tileFocus(
        new XAlphaBitmapsDispatchingFocus(notifierSource, SeparationPlateOf(psFocus)));
    tileFocus->Tracker().pdfmarkMode = pdfmarkMode;
    float scale = kAlphaBitmapFirstScale;
    for (;;) {
        try {
            BuildTileLayers(&tileFocus->RunLayers(), runLayers, psFocus, tile, cmyk, scale,
                            memoryBudget);
            BuildTileLayers(&tileFocus->GroupLayers(), groupLayers, psFocus, tile, cmyk, scale,
                            memoryBudget);
            break;
        } catch (CException* e) {
            // Only a lack of memory or a GDI+ failure is worth a smaller try; other exceptions go
            // straight on.
            const bool memory = dynamic_cast<CMemoryException*>(e) != nullptr ||
                                dynamic_cast<CGDIPlusException*>(e) != nullptr;
            // The scale that has just failed is tested, not the next one. If the first scale were
            // 4 and the least 1, the tries would be 4, 2, 1 and 0.5 before the exception goes on.
            if (!memory || scale < kAlphaBitmapLeastScale) throw;
            // The exception is caught by pointer, so it must be released here when it is not
            // thrown on.
            e->Release();
            scale /= 2;
            // The run layers may be complete when the group layers fail; both go, or the two lists
            // would differ in scale.
            tileFocus->RunLayers().clear();
            tileFocus->GroupLayers().clear();
        }
    }
    if (tileFocus->IsEmpty()) return nullptr;
    return tileFocus.Forget();
}

// ---- the PostScript focus's flush ----

void XPSFocus::FlushTransparency(IVLUnknown* notifierSource) {
    TempRef<CView> view;
    // The view's reference moves from the field to this scope and is released on every way out.
    // The field is emptied before anything is drawn, so a second flush finds no view.
    view.Attach(firstTransparencyTarget);
    firstTransparencyTarget = nullptr;
    transparencyTargetFresh = false;
    if (!tracker) return;
    // A run still open at the end of the page must be closed first, because MakeTileFocus reads
    // the finished layers.
    if (tracker->CloseRun()) RecordRunInsertion(nullptr);
    const bool cmyk = (options & (kPSOptionCMYK | kPSOptionSeparations)) != 0;
    if (!view) return;
    // The counters are 64 bits wide because a step past the far edge could exceed the range of
    // Fixed. Tiles at the right and bottom edges are cut to the page.
    for (int64_t y = pageBounds.top; y < pageBounds.bottom; y += kAlphaBitmapTileSide)
        for (int64_t x = pageBounds.left; x < pageBounds.right; x += kAlphaBitmapTileSide) {
            const ::TRect tile(
                static_cast<Fixed>(x), static_cast<Fixed>(y),
                static_cast<Fixed>(std::min<int64_t>(x + kAlphaBitmapTileSide, pageBounds.right)),
                static_cast<Fixed>(std::min<int64_t>(y + kAlphaBitmapTileSide, pageBounds.bottom)));
            TempRef<XAlphaBitmapsDispatchingFocus> tileFocus;
            tileFocus.Attach(tracker->MakeTileFocus(this, tile, cmyk, notifierSource));
            if (!tileFocus) continue;
            // The whole page is drawn again for each tile that has targets. Encoding has to follow
            // the drawing, while the tile focus still holds the offscreens.
            view->Display(tileFocus.Get(), 0);
            tileFocus->EncodeBitmaps();
        }
}

} // namespace Sorvex
