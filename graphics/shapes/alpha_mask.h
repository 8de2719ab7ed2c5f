// Alpha masks: the alpha of a bitmap as mask rows, one bit per pixel or a gray and an alpha
// byte per pixel. Each pixel's alpha class (transparent, partly transparent, opaque) chooses one
// of three mask values. Made by the bitmap service.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "graphics/shapes/bitmap_interface.h"

#include <cstdint>

namespace Sorvex {

class IAlphaMask : public IVLUnknown {
public:
    // Rows padded to a multiple of `alignment` bytes; below 1 answers false.
    virtual bool SetRowAlignment(int32_t alignment) = 0;
    // The values of transparent, partly transparent and opaque pixels (bit mode: a value other
    // than 0 sets the bit).
    virtual void SetMaskValues(uint8_t transparent, uint8_t partial, uint8_t opaque) = 0;
    virtual int32_t Width() = 0;
    virtual int32_t Height() = 0;
    virtual int32_t RowBytes() = 0;
    // The mask rows from position 0, with a reference.
    virtual TStream* AcquireMaskStream() = 0;
    virtual ~IAlphaMask() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IAlphaMask>) {
    return IID_IAlphaMask;
}

class XBitmapAlphaMask final : public XBase<TInterfaceList<IAlphaMask>> {
public:
    // A null bitmap throws 0x80041018, one without IBitmap its missing interface.
    XBitmapAlphaMask(IVLUnknown* bitmap, bool grayAlpha);

    bool SetRowAlignment(int32_t alignment) override;
    void SetMaskValues(uint8_t transparent, uint8_t partial, uint8_t opaque) override;
    int32_t Width() override { return bitmap->Width(); }
    int32_t Height() override { return bitmap->Height(); }
    int32_t RowBytes() override;
    // A bitmap that is not 8-bit gray, RGB or CMYK is converted to one first (for good); one
    // that converts to none throws 0x8003B018, an indexed one without a colour table 0x80041018.
    TStream* AcquireMaskStream() override;

private:
    int32_t PackedRowBytes();

    TempRef<IBitmap> bitmap;
    bool grayAlpha;
    int32_t alignment = 1;
    uint8_t values[3] = {0, 1, 0};
    TempRef<TStream> mask;
    TempRef<TStream> padded;
};

} // namespace Sorvex
