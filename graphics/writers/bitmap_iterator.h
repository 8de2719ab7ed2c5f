// XBitmapOffscreenIterator: the offscreen iterator over any bitmap. A bitmap of 32-bit straight
// "argb" pixels is read as it is; any other is read through a conversion to that format.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/writers/offscreen_iterator.h"

#include <cstdint>

class TStream;

namespace Sorvex {

class XBitmapOffscreenIterator final : public XBase<TInterfaceList<IOffscreenIterator>> {
public:
    // A null bitmap throws 0x80041018, one without IBitmap its missing interface; one that
    // cannot be converted to "argb" 0x8003B018.
    explicit XBitmapOffscreenIterator(IVLUnknown* bitmap);

    int32_t Height() override { return read->Height(); }
    int32_t Width() override { return read->Width(); }
    bool NextPixel(uint32_t* out) override;
    // Up to `wanted` next pixels at once (as NextPixel gives them); answers how many.
    int32_t NextPixels(uint32_t* out, int32_t wanted);
    void Reset() override;
    IOffscreenCLUT* AcquirePalette(int32_t maximum, bool exact) override;

private:
    void Open();

    TempRef<IBitmap> read;
    int32_t height = 0;
    int32_t width = 0;
    TempRef<TStream> pixels;
    int64_t count = 0;
};

} // namespace Sorvex
