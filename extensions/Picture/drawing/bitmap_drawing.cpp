// Drawing a bitmap reader's picture on a focus. The native path hands the focus a shape that
// carries a bitmap of the whole image, stretched over the destination. The dynamic path (rows
// that a conversion process delivers band by band) comes with the drawing of banded bitmaps;
// until then a bitmap reader answers that it cannot draw that way.
#include "extensions/Picture/readers/bitmap_reader.h"

#include "core/kernel/temp_ref.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/shapes/shape.h"

bool CBitmapReader::DrawNativeViaProc(IFocus*, TDirectColor*, const TRect&, const TRect*, uint32_t,
                                      CPictView*, CPictContents*) {
    return false;
}

Sorvex::IBitmap* CBitmapReader::AcquirePictBitmap(CPictContents*, const TRect*, bool, bool) {
    return nullptr;
}

bool CBitmapReader::DrawNative(IFocus* focus, TDirectColor*, const TRect& destination, const TRect*,
                               uint32_t options, CPictView*, CPictContents* contents) {
    if (!focus) return false;
    ReadHeader(kBitmapReadEvaluated);
    // L*a*b* pictures need a colour-management module to be drawn at all.
    if (IsLabColorSpace(ColorSpace())) return false;
    // A whole-image bitmap is held in memory while it is drawn: pictures beyond the pixel
    // budget are left to the screen representation, which draws them at its own size.
    const int64_t pixels = int64_t(Width()) * int64_t(Height());
    if (pixels <= 0 || pixels > kScreenRepMaxOwnPixels) return false;
    if (destination.right <= destination.left || destination.bottom <= destination.top)
        return false;
    TempRef<Sorvex::IBitmap> bitmap;
    bitmap.Attach(AcquirePictBitmap(contents, nullptr, IsColorMatched(),
                                    (options & kDrawInvertedSamples) != 0));
    if (!bitmap.Get()) return false;
    RShape shape(bitmap.Get(), destination);
    focus->DrawShape(shape);
    return true;
}
