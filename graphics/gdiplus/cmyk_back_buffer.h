// The CMYK back buffer: lets a focus that draws in RGB produce a CMYK picture. Drawing goes into
// an RGB offscreen world with alpha; each update converts everything drawn since the last one
// to CMYK with alpha (through the bitmap conversions' colour management), composites it onto
// the buffer's CMYK pixels with integer arithmetic and clears the world to transparent. CMYK
// and gray bitmaps are placed straight into the buffer. The buffer is itself a CMYK bitmap that
// can be iterated and written as a picture.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/writers/offscreen_iterator.h"

#include <cstdint>

class TSMatrix;
class TValue;
class TDirectColor;

namespace Sorvex {

class IOffscreenWorld;

// {7E1D9CEB-BC5F-4F68-BFC4-97AE286E41C3}
inline constexpr TGUID IID_ICMYKBackBuffer = {
    0x7E1D9CEB, 0xBC5F, 0x4F68, {0xBF, 0xC4, 0x97, 0xAE, 0x28, 0x6E, 0x41, 0xC3}};

// How a placed bitmap is drawn: its colours' profile and rendering intent, and the colour that
// tints a gray bitmap.
struct TBackBufferDrawInfo {
    const TValue* profile = nullptr;
    uint8_t intent = 0;
    const TDirectColor* colour = nullptr;
};

// A bitmap placed into the back buffer at a position (its top-left, 16.16), through an
// optional transformation.
struct TBackBufferBitmap {
    IBitmap* bitmap = nullptr;
    TPoint position;
    const TBackBufferDrawInfo* info = nullptr;
    const TSMatrix* transform = nullptr;
};

class ICMYKBackBuffer : public IVLUnknown {
public:
    // Holds the world, sizes the buffer to it (cleared to no ink) and waits for the colour
    // settings before the next update.
    virtual void SetWorld(IOffscreenWorld* world) = 0;
    virtual void SetOutputProfile(TValue* profile) = 0;
    // Updates, then answers the buffer's own bitmap with a reference.
    virtual IBitmap* AcquireBitmap() = 0;
    // The output profile, without a reference.
    virtual TValue* OutputProfile() = 0;
    virtual void SetColorSettings(bool useProfile, TValue* profile, int32_t intent) = 0;
    // Places the bitmap into the buffer; false means the caller draws it into the world.
    virtual bool DrawBitmap(const TBackBufferBitmap& parameters) = 0;

protected:
    ~ICMYKBackBuffer() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ICMYKBackBuffer>) {
    return IID_ICMYKBackBuffer;
}

} // namespace Sorvex

namespace Sorvex::Win {

class XCMYKBackBuffer final : public XBase<TInterfaceList<Sorvex::ICMYKBackBuffer, IBitmap>> {
public:
    XCMYKBackBuffer() = default;
    ~XCMYKBackBuffer() override;

    // ICMYKBackBuffer
    void SetWorld(IOffscreenWorld* world) override;
    void SetOutputProfile(TValue* profile) override;
    IBitmap* AcquireBitmap() override;
    TValue* OutputProfile() override { return outputProfile; }
    void SetColorSettings(bool useProfile, TValue* profile, int32_t intent) override;
    bool DrawBitmap(const TBackBufferBitmap& parameters) override;

    // IBitmap: kind 5, "cmyk", 32 bits per pixel, rows of width × 4 bytes.
    bool GetPixelFormat(TPixelFormat* out) override;
    int32_t Width() override { return width; }
    int32_t Height() override { return height; }
    int32_t RowBytes() override { return width * 4; }
    IVLUnknown* AcquireColorTable(const TGUID&) override { return nullptr; }
    int32_t GetResolution(float*, float*) override { return kResolutionUnknown; }
    bool IsColorMatched() override { return true; }
    TStream* AcquirePixelStream() override;
    void GetClassID(TGUID* out) override;
    IVLUnknown* AcquireNative(const TGUID&) override { return nullptr; }
    bool IsOpaque() override { return true; }
    bool CanWriteAs(const TGUID&) override { return true; }
    int32_t WriteAs(TStream* out, const TGUID& format, const TRecord& options) override;

    // Converts what was drawn into the world since the last update and composites it.
    void Update();
    const uint8_t* Pixels() const { return buffer; }
    bool IsConfigured() const { return !notConfigured; }
    const TValue* SourceProfile() const { return sourceProfile; }

private:
    void SetSourceProfile(const TValue* profile, int32_t intent);

    IOffscreenWorld* world = nullptr;
    bool notConfigured = false;
    uint8_t* buffer = nullptr;
    int32_t bufferSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    TValue* sourceProfile = nullptr;
    int32_t intent = 0;
    TValue* outputProfile = nullptr;
};

// The buffer's pixels as opaque ARGB: red 255 - C - K (0 when the sum reaches 255), and so on.
class XCMYKBackBufferIter final : public XBase<TInterfaceList<IOffscreenIterator>> {
public:
    // A null back buffer throws 0x80041018.
    explicit XCMYKBackBufferIter(XCMYKBackBuffer* buffer);
    ~XCMYKBackBufferIter() override;

    int32_t Height() override { return height; }
    int32_t Width() override { return width; }
    bool NextPixel(uint32_t* out) override;
    void Reset() override { next = 0; }
    IOffscreenCLUT* AcquirePalette(int32_t, bool) override { return nullptr; }

private:
    XCMYKBackBuffer* buffer;
    int32_t height;
    int32_t width;
    int64_t next = 0;
};

// ⌊x × y / 255⌋ for bytes x and y, by multiply and shift.
constexpr uint32_t MulDiv255(uint32_t x, uint32_t y) {
    const uint32_t p = x * y;
    return (p + 1 + (p >> 8)) >> 8;
}

} // namespace Sorvex::Win
