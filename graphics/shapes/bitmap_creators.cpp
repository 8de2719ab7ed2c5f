#include "graphics/shapes/bitmap_creators.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"

namespace Sorvex {

namespace {

// Constant-initialised, so that an installer running during static initialisation finds it.
constinit TBitmapMaker sPNGBitmapMaker = nullptr;

} // namespace

TBitmapMaker SetPNGBitmapMaker(TBitmapMaker maker) {
    const TBitmapMaker previous = sPNGBitmapMaker;
    sPNGBitmapMaker = maker;
    return previous;
}

IVLUnknown* CreatePNGBitmap(TStream* stream, const TBitmapCrop* crop, uint16_t creationFlag,
                            const TGUID& iid) {
    if (!stream) ThrowError(kStatusMissing);
    if (!sPNGBitmapMaker) return nullptr;
    return sPNGBitmapMaker(stream, crop, creationFlag, iid);
}

} // namespace Sorvex
