// Offscreen worlds: a bitmap that the program draws into through a focus and then copies onto a
// window (or uses as a bitmap), with the origin where its top-left pixel lies in the device
// space of the focus it was taken from. The offscreen focus draws into a world and holds it
// while it lives.
#pragma once

#include "graphics/gdiplus/display_focus.h"

#include <memory>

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

} // namespace Sorvex

namespace Sorvex::Win {

// The pixel format of a world made for a display focus's offscreen copy: 32-bit ARGB.
constexpr uint32_t kOffscreenFormatARGB = 0x26200A;
// Status: the world gives up its graphics while a focus still draws into it.
constexpr int32_t kStatusWorldInUse = static_cast<int32_t>(0x8024C028);

class XGDIPlusOffscreenWorld final : public Sorvex::IOffscreenWorld {
public:
    // A world of 32-bit ARGB pixels, cleared to the background when one is given (`opacity`
    // 0 to 1). A size of 0 or beyond the bitmap limits throws the graphics layer's status.
    XGDIPlusOffscreenWorld(int32_t width, int32_t height, const TDirectColor* background,
                           float opacity);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    void SetOrigin(int32_t x, int32_t y) override;
    int32_t Width() override;
    int32_t Height() override;
    IFocus* AcquireFocus(CObject* document) override;
    void Clear(const TDirectColor& colour, float alpha) override;

    int32_t OriginX() const { return originX; }
    int32_t OriginY() const { return originY; }
    int32_t FocusCount() const { return focusCount; }
    const std::shared_ptr<HostGraphics::TBitmap>& Bitmap() const { return bitmap; }
    // The world's graphics, made on demand (half pixel offset, source over, the settings'
    // smoothing); the caller may take it over.
    std::unique_ptr<HostGraphics::TGraphics>& Graphics();
    void AddFocus() { ++focusCount; }
    void RemoveFocus() { --focusCount; }

private:
    ~XGDIPlusOffscreenWorld() = default;

    int32_t refCount = 1;
    std::shared_ptr<HostGraphics::TBitmap> bitmap;
    std::unique_ptr<HostGraphics::TGraphics> graphics;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t focusCount = 0;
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
