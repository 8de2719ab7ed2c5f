// XBitmapService: the bitmap service, found through the service registry under
// CLSID_XBitmapService (no aggregation). It makes the PNG and JPEG bitmaps through the makers
// that the picture formats install, and the conversions, offscreen iterators and alpha masks of
// bitmaps; each answers the interface asked for (null when the object has none).
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/shapes/bitmap_interface.h"

namespace Sorvex {

class XBitmapService final : public XBase<TInterfaceList<IBitmapService>> {
public:
    IVLUnknown* AcquireConversion(IVLUnknown* bitmap, const TGUID& iid) override;
    IVLUnknown* AcquirePNGBitmap(TStream* stream, const void* extra, int32_t option,
                                 const TGUID& iid) override;
    IVLUnknown* AcquireJPEGBitmap(TStream* stream, const void* extra, int32_t option,
                                  const TGUID& iid) override;
    IVLUnknown* AcquireBitmapIterator(IVLUnknown* bitmap, const TGUID& iid) override;
    IVLUnknown* AcquireAlphaMask(IVLUnknown* bitmap, bool grayAlpha, const TGUID& iid) override;
};

} // namespace Sorvex
