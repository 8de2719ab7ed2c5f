/*
 * Keeps one replaceable function pointer per picture format and sends both create calls through a
 * shared helper, which checks the stream and then the maker.
 */
#include "graphics/shapes/bitmap_creators.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"

namespace Sorvex {

namespace {

// Constant-initialised, so that an installer running during static initialisation finds it.
constinit TBitmapMaker sPNGBitmapMaker = nullptr;
constinit TBitmapMaker sJPEGBitmapMaker = nullptr;

IVLUnknown* CreateWith(TBitmapMaker maker, TStream* stream, const TBitmapCrop* crop,
                       uint16_t creationFlag, const TGUID& iid) {
    // Tested before the maker, so a null stream throws even when the format has no maker; in the
    // other order that call would answer null.
    if (!stream) ThrowError(kStatusMissing);
    if (!maker) return nullptr;
    return maker(stream, crop, creationFlag, iid);
}

} // namespace

TBitmapMaker SetPNGBitmapMaker(TBitmapMaker maker) {
    // Read before the overwrite, so the caller can reinstall it later: the first install answers
    // null, installing B over A answers A.
    const TBitmapMaker previous = sPNGBitmapMaker;
    sPNGBitmapMaker = maker;
    return previous;
}

TBitmapMaker SetJPEGBitmapMaker(TBitmapMaker maker) {
    const TBitmapMaker previous = sJPEGBitmapMaker;
    sJPEGBitmapMaker = maker;
    return previous;
}

IVLUnknown* CreatePNGBitmap(TStream* stream, const TBitmapCrop* crop, uint16_t creationFlag,
                            const TGUID& iid) {
    // The pointer is read at each call, so a newly installed maker serves the next bitmap.
    return CreateWith(sPNGBitmapMaker, stream, crop, creationFlag, iid);
}

IVLUnknown* CreateJPEGBitmap(TStream* stream, const TBitmapCrop* crop, uint16_t creationFlag,
                             const TGUID& iid) {
    return CreateWith(sJPEGBitmapMaker, stream, crop, creationFlag, iid);
}

} // namespace Sorvex
