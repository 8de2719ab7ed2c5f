#include "graphics/shapes/bitmap_service.h"

#include "core/kernel/exception.h"
#include "core/services/class_factory.h"
#include "graphics/shapes/bitmap_creators.h"

namespace Sorvex {

namespace {

// The bitmap that a conversion, iterator or alpha mask would work on: a null object throws
// 0x80041018, one without IBitmap its missing interface.
void RequireBitmap(IVLUnknown* object) {
    if (!object) ThrowError(kStatusMissing);
    IVLUnknown* bitmap = object->AcquireInterface(IID_IBitmap);
    if (!bitmap) ThrowMissingInterface(IID_IBitmap);
    bitmap->Release();
}

} // namespace

IVLUnknown* XBitmapService::AcquireConversion(IVLUnknown* bitmap, const TGUID&) {
    RequireBitmap(bitmap);
    ThrowError(kStatusBadParameter);
}

IVLUnknown* XBitmapService::AcquirePNGBitmap(TStream* stream, const void* extra, int32_t option,
                                             const TGUID& iid) {
    return CreatePNGBitmap(stream, static_cast<const TBitmapCrop*>(extra),
                           static_cast<uint16_t>(option), iid);
}

IVLUnknown* XBitmapService::AcquireJPEGBitmap(TStream* stream, const void* extra, int32_t option,
                                              const TGUID& iid) {
    return CreateJPEGBitmap(stream, static_cast<const TBitmapCrop*>(extra),
                            static_cast<uint16_t>(option), iid);
}

IVLUnknown* XBitmapService::AcquireBitmapIterator(IVLUnknown* bitmap, const TGUID&) {
    RequireBitmap(bitmap);
    ThrowError(kStatusBadParameter);
}

IVLUnknown* XBitmapService::AcquireAlphaMask(IVLUnknown* bitmap, bool, const TGUID&) {
    RequireBitmap(bitmap);
    ThrowError(kStatusBadParameter);
}

} // namespace Sorvex

namespace {

TSorvexClassFactoryCreater<Sorvex::XBitmapService>
    sBitmapServiceCreater(Sorvex::CLSID_XBitmapService);

} // namespace
