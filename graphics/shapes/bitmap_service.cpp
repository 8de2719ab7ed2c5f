/*
 * Wraps a bitmap in a conversion, an iterator or an alpha mask and hands back the interface asked
 * for, while PNG and JPEG requests go on to separate makers once their untyped arguments have been
 * given types.
 */
#include "graphics/shapes/bitmap_service.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "graphics/shapes/alpha_mask.h"
#include "graphics/shapes/bitmap_conversion.h"
#include "graphics/shapes/bitmap_creators.h"
#include "graphics/writers/bitmap_iterator.h"

namespace Sorvex {

namespace {

// The made object's interface `iid`, with a reference; the object's own reference is let go.
template <class X>
IVLUnknown* Answer(X* made, const TGUID& iid) {
    // The holder drops its reference on return, so the object lives on only through the one
    // AcquireInterface adds. An iid it does not support leaves it with none.
    TempRef<X> held;
    held.Attach(made);
    return held->AcquireInterface(iid);
}

} // namespace

IVLUnknown* XBitmapService::AcquireConversion(IVLUnknown* bitmap, const TGUID& iid) {
    return Answer(new XStdBitmapConversion(bitmap), iid);
}

IVLUnknown* XBitmapService::AcquirePNGBitmap(TStream* stream, const void* extra, int32_t option,
                                             const TGUID& iid) {
    // The void pointer carries no type, so extra must point to a TBitmapCrop. The option keeps its
    // low 16 bits: 0x10002 arrives as 2.
    return CreatePNGBitmap(stream, static_cast<const TBitmapCrop*>(extra),
                           static_cast<uint16_t>(option), iid);
}

IVLUnknown* XBitmapService::AcquireJPEGBitmap(TStream* stream, const void* extra, int32_t option,
                                              const TGUID& iid) {
    // Takes extra and option under the same terms as the PNG call.
    return CreateJPEGBitmap(stream, static_cast<const TBitmapCrop*>(extra),
                            static_cast<uint16_t>(option), iid);
}

IVLUnknown* XBitmapService::AcquireBitmapIterator(IVLUnknown* bitmap, const TGUID& iid) {
    return Answer(new XBitmapOffscreenIterator(bitmap), iid);
}

IVLUnknown* XBitmapService::AcquireAlphaMask(IVLUnknown* bitmap, bool grayAlpha, const TGUID& iid) {
    return Answer(new XBitmapAlphaMask(bitmap, grayAlpha), iid);
}

} // namespace Sorvex

namespace {

TSorvexClassFactoryCreater<Sorvex::XBitmapService>
    sBitmapServiceCreater(Sorvex::CLSID_XBitmapService);

} // namespace
