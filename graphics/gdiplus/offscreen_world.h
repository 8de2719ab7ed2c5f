// Offscreen worlds: a bitmap that the program draws into through a focus and then uses as a
// bitmap: copied onto a window, made into a bitmap shape, iterated pixel by pixel for the
// picture writers, or written as a picture. The origin says where its top-left pixel lies in
// the device space of the focus it was taken from. The offscreen focus draws into a world and
// holds it while it lives. A world gives its bitmap away once: detached to a caller, or handed
// out as a shape; after that it answers no bitmap questions.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/gdiplus/display_focus.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/writers/offscreen_iterator.h"

#include <memory>

class RShape;
class TRecord;
class TStream;

namespace Sorvex {

inline constexpr TGUID kIID_IOffscreenWorld = {
    0xD254C7FE, 0xA564, 0x11D7, {0x9A, 0x0F, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
inline constexpr TGUID kIID_IOffscreenFocus = {
    0x7BDA72C9, 0xA563, 0x11D7, {0xBB, 0x24, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

class IOffscreenWorld : public IVLUnknown {
public:
    virtual void SetOrigin(int32_t x, int32_t y) = 0;
    virtual int32_t Width() = 0;
    virtual int32_t Height() = 0;
    // A focus drawing into the world, with one reference.
    virtual IFocus* AcquireFocus(CObject* document) = 0;
    // Fills the world with the colour; `alpha` is the 16-bit alpha as a float (65535 opaque).
    virtual void Clear(const TDirectColor& colour, float alpha) = 0;
    // Makes `out` a bitmap shape on the world's pixels, once.
    virtual void AcquireShape(RShape* out) = 0;
    virtual int32_t QueryPart(int32_t a, int32_t b) = 0;
    // Writes the world as a picture of the format; answers the bytes written.
    virtual int32_t Write(TStream* stream, const TGUID& format, const TRecord& options) = 0;
    // The world's pixels as straight ARGB, with a reference.
    virtual IOffscreenIterator* AcquireIterator() = 0;

protected:
    ~IOffscreenWorld() = default;
};

class IOffscreenFocus : public IVLUnknown {
public:
    virtual IVLUnknown* AcquireWorldInterface(const TGUID& iid) = 0;
    // Copies the world onto the target's display focus (0x80041018 for a null target).
    virtual void DrawInto(IFocus* target) = 0;

protected:
    ~IOffscreenFocus() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IOffscreenWorld>) {
    return kIID_IOffscreenWorld;
}

} // namespace Sorvex

namespace Sorvex::Win {

// Pixel formats of worlds, as the drawing layer numbers them.
constexpr uint32_t kOffscreenFormatRGB555 = 0x21005;
constexpr uint32_t kOffscreenFormatRGB565 = 0x21006;
constexpr uint32_t kOffscreenFormatRGB24 = 0x21808;
constexpr uint32_t kOffscreenFormatRGB32 = 0x22009;
constexpr uint32_t kOffscreenFormatPARGB = 0xE200B;
constexpr uint32_t kOffscreenFormatARGB = 0x26200A;
constexpr uint32_t kPixelFormatPremultipliedBit = 0x80000;
constexpr uint32_t kPixelFormatAlphaBit = 0x40000;
// Bytes per pixel of a format value (bits 11 to 15), bits per pixel (bits 8 to 15).
constexpr int32_t BytesPerPixelOf(uint32_t format) {
    return static_cast<int32_t>((format >> 11) & 0x1F);
}
constexpr int32_t BitsPerPixelOf(uint32_t format) {
    return static_cast<int32_t>((format >> 8) & 0xFF);
}

// Status: the world gives up its bitmap or graphics while a focus still draws into it.
constexpr int32_t kStatusWorldInUse = static_cast<int32_t>(0x8024C028);
// Status: the world has given its bitmap away (detached or handed out as a shape).
constexpr int32_t kStatusWorldDetached = static_cast<int32_t>(0x8024C018);

// {308FCFCD-4325-40F5-8B73-B45FB1800891}
inline constexpr TGUID IID_IGDIPlusOffscreenAccess = {
    0x308FCFCD, 0x4325, 0x40F5, {0x8B, 0x73, 0xB4, 0x5F, 0xB1, 0x80, 0x08, 0x91}};
// {3E7C19E9-0613-4D40-A143-59B0DFA3960C}
inline constexpr TGUID IID_IGDIPlusBitmapAccess = {
    0x3E7C19E9, 0x0613, 0x4D40, {0xA1, 0x43, 0x59, 0xB0, 0xDF, 0xA3, 0x96, 0x0C}};
// {9A797229-4823-4FFD-8124-C71CF6D87876}: the class a world reports as a bitmap.
inline constexpr TGUID CLSID_XGDIPlusOffscreenWorld = {
    0x9A797229, 0x4823, 0x4FFD, {0x81, 0x24, 0xC7, 0x1C, 0xF6, 0xD8, 0x78, 0x76}};

class IGDIPlusOffscreenAccess : public IVLUnknown {
public:
    // Hands the bitmap to the caller, who owns it from then on; the world keeps none.
    virtual std::shared_ptr<HostGraphics::TBitmap> DetachBitmap() = 0;

protected:
    ~IGDIPlusOffscreenAccess() = default;
};

class IGDIPlusBitmapAccess : public IVLUnknown {
public:
    // The bitmap, still the world's; a non-null `scale` receives 1.
    virtual HostGraphics::TBitmap* Bitmap(float* scale) = 0;

protected:
    ~IGDIPlusBitmapAccess() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IGDIPlusOffscreenAccess>) {
    return IID_IGDIPlusOffscreenAccess;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IGDIPlusBitmapAccess>) {
    return IID_IGDIPlusBitmapAccess;
}

class XGDIPlusOffscreenWorld final
    : public XBase<TInterfaceList<Sorvex::IOffscreenWorld, Sorvex::IBitmap, IGDIPlusOffscreenAccess,
                                  IGDIPlusBitmapAccess>> {
public:
    // A world of the pixel format (one of the kOffscreenFormat values), cleared to the
    // background when one is given (`opacity` 0 to 1). A size of 0 or beyond the bitmap limits
    // throws the graphics layer's status.
    XGDIPlusOffscreenWorld(int32_t width, int32_t height, uint32_t pixelFormat,
                           const TDirectColor* background, float opacity);

    // IOffscreenWorld (and the sizes of IBitmap)
    void SetOrigin(int32_t x, int32_t y) override;
    int32_t Width() override;
    int32_t Height() override;
    IFocus* AcquireFocus(CObject* document) override;
    void Clear(const TDirectColor& colour, float alpha) override;
    void AcquireShape(RShape* out) override;
    int32_t QueryPart(int32_t, int32_t) override { return 0; }
    int32_t Write(TStream* stream, const TGUID& format, const TRecord& options) override;
    IOffscreenIterator* AcquireIterator() override;

    // IBitmap
    bool GetPixelFormat(Sorvex::TPixelFormat* out) override;
    int32_t RowBytes() override;
    IVLUnknown* AcquireColorTable(const TGUID&) override;
    int32_t GetResolution(float*, float*) override;
    bool IsColorMatched() override;
    TStream* AcquirePixelStream() override;
    void GetClassID(TGUID* out) override;
    IVLUnknown* AcquireNative(const TGUID& iid) override;
    bool IsOpaque() override;
    bool CanWriteAs(const TGUID&) override;
    int32_t WriteAs(TStream* out, const TGUID& format, const TRecord& options) override;

    // IGDIPlusOffscreenAccess, IGDIPlusBitmapAccess
    std::shared_ptr<HostGraphics::TBitmap> DetachBitmap() override;
    HostGraphics::TBitmap* Bitmap(float* scale) override;

    int32_t OriginX() const { return originX; }
    int32_t OriginY() const { return originY; }
    int32_t FocusCount() const { return focusCount; }
    bool IsDetached() const { return detached; }
    // The shared bitmap (null once detached).
    const std::shared_ptr<HostGraphics::TBitmap>& SharedBitmap() const { return bitmap; }
    // The world's graphics, made on demand (half pixel offset, source over, the settings'
    // smoothing); the caller may take it over. 0x8024C018 once the bitmap is given away.
    std::unique_ptr<HostGraphics::TGraphics>& Graphics();
    void AddFocus() { ++focusCount; }
    void RemoveFocus() { --focusCount; }

private:
    ~XGDIPlusOffscreenWorld() override = default;
    void RequireAttached() const;

    std::shared_ptr<HostGraphics::TBitmap> bitmap;
    std::unique_ptr<HostGraphics::TGraphics> graphics;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t focusCount = 0;
    bool detached = false;
    bool shapeTaken = false;
};

// The pixels of a world's bitmap of straight (not premultiplied) pixels, read one at a time; a
// pixel that cannot be read is opaque black. The bitmap must outlive the walk.
class XGDIPlusOffscreenIterator final : public XBase<TInterfaceList<Sorvex::IOffscreenIterator>> {
public:
    // A null bitmap throws 0x80041018.
    explicit XGDIPlusOffscreenIterator(HostGraphics::TBitmap* bitmap);

    int32_t Height() override { return height; }
    int32_t Width() override { return width; }
    bool NextPixel(uint32_t* out) override;
    void Reset() override { x = y = 0; }
    IOffscreenCLUT* AcquirePalette(int32_t maximum, bool exact) override;

    HostGraphics::TGraphicsStatus LastStatus() const { return lastStatus; }

private:
    HostGraphics::TBitmap* bitmap;
    int32_t height;
    int32_t width;
    int32_t x = 0;
    int32_t y = 0;
    HostGraphics::TGraphicsStatus lastStatus = HostGraphics::TGraphicsStatus::kOk;
};

// A display focus drawing into a world, which it holds (and counts as drawing into it) while it
// lives.
class XGDIPlusOffscreenFocus final : public XGDIPlusDisplayFocus, public Sorvex::IOffscreenFocus {
public:
    XGDIPlusOffscreenFocus(XGDIPlusOffscreenWorld* world,
                           std::unique_ptr<HostGraphics::TGraphics> graphics, CObject* document);
    ~XGDIPlusOffscreenFocus() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return XGDIPlusFocus::AddRef(); }
    int32_t Release() override { return XGDIPlusFocus::Release(); }

    IVLUnknown* AcquireWorldInterface(const TGUID& iid) override;
    void DrawInto(IFocus* target) override;

    XGDIPlusOffscreenWorld* World() const { return world; }

private:
    XGDIPlusOffscreenWorld* world;
};

// The ARGB value of a colour: kind none gives transparent black, RGB and grey their high bytes,
// document colours white or black, other kinds through RGB; the alpha byte is the high byte of
// `alpha16`; with `premultiply` each colour byte is scaled by alpha / 255 and truncated.
uint32_t ColorToARGB(const TDirectColor& colour, uint16_t alpha16, bool premultiply);

} // namespace Sorvex::Win
