// The bitmap service's makers of bitmaps read from picture data. The picture formats live above
// the graphics back end: each format installs its maker when the library loads, and the service
// calls it; without one the service makes no bitmap of that format.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>

class TStream;

namespace Sorvex {

// A crop rectangle of a bitmap in pixels: left, top, right, bottom.
struct TBitmapCrop {
    int16_t x0 = 0;
    int16_t y0 = 0;
    int16_t x1 = 0;
    int16_t y1 = 0;
};

// Makes a bitmap over the picture in `stream` (never null), cut to `crop` when given, and
// answers its interface for `iid` (null when it offers none).
using TBitmapMaker = IVLUnknown* (*)(TStream* stream, const TBitmapCrop* crop,
                                     uint16_t creationFlag, const TGUID& iid);

// Install the makers of PNG and JPEG bitmaps (null removes one); each answers the one it
// replaces.
TBitmapMaker SetPNGBitmapMaker(TBitmapMaker maker);
TBitmapMaker SetJPEGBitmapMaker(TBitmapMaker maker);

// The PNG creator of the bitmap service: a null stream throws 0x80041018; without an installed
// maker the answer is null.
IVLUnknown* CreatePNGBitmap(TStream* stream, const TBitmapCrop* crop, uint16_t creationFlag,
                            const TGUID& iid);
// The JPEG creator, in the same way.
IVLUnknown* CreateJPEGBitmap(TStream* stream, const TBitmapCrop* crop, uint16_t creationFlag,
                             const TGUID& iid);

} // namespace Sorvex
