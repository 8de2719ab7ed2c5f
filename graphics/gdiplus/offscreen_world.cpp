#include "graphics/gdiplus/offscreen_world.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "graphics/gdiplus/gdiplus_settings.h"

namespace Sorvex::Win {

using HostGraphics::TGraphicsStatus;

uint32_t ColorToARGB(const TDirectColor& colour, uint16_t alpha16, bool premultiply) {
    if (colour.kind == kColorTransparent) return 0;
    uint32_t argb = XGDIPlusFocus::DeviceColorToARGB(colour, alpha16);
    if (!premultiply) return argb;
    const uint32_t alpha = argb >> 24;
    const float scale = static_cast<float>(alpha) * 0.003921569f;
    auto channel = [&](int shift) {
        return static_cast<uint32_t>(static_cast<float>((argb >> shift) & 0xFF) * scale) << shift;
    };
    return alpha << 24 | channel(16) | channel(8) | channel(0);
}

XGDIPlusOffscreenWorld::XGDIPlusOffscreenWorld(int32_t width, int32_t height,
                                               const TDirectColor* background, float opacity) {
    TGraphicsStatus status = TGraphicsStatus::kInvalidParameter;
    if (width > 0 && height > 0)
        bitmap = HostGraphics::TBitmap::Create(static_cast<uint32_t>(width),
                                               static_cast<uint32_t>(height),
                                               HostGraphics::kPixelFormat32bppARGB, &status);
    if (!bitmap) ThrowGDIStatus(static_cast<int32_t>(status));
    if (background) Clear(*background, opacity * 65535.0f);
}

IVLUnknown* XGDIPlusOffscreenWorld::AcquireInterface(const TGUID& iid) {
    if (iid != Sorvex::kIID_IOffscreenWorld && iid != IID_IVLUnknown) return nullptr;
    ++refCount;
    return static_cast<Sorvex::IOffscreenWorld*>(this);
}

int32_t XGDIPlusOffscreenWorld::Release() {
    if (refCount == 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

void XGDIPlusOffscreenWorld::SetOrigin(int32_t x, int32_t y) {
    originX = x;
    originY = y;
}

int32_t XGDIPlusOffscreenWorld::Width() {
    return static_cast<int32_t>(bitmap->Width());
}

int32_t XGDIPlusOffscreenWorld::Height() {
    return static_cast<int32_t>(bitmap->Height());
}

std::unique_ptr<HostGraphics::TGraphics>& XGDIPlusOffscreenWorld::Graphics() {
    if (graphics) return graphics;
    TGraphicsStatus status = TGraphicsStatus::kOk;
    graphics = HostGraphics::TGraphics::FromImage(bitmap, &status);
    if (!graphics) ThrowGDIStatus(static_cast<int32_t>(status));
    graphics->SetPixelOffsetMode(HostGraphics::kPixelOffsetHalf);
    graphics->SetCompositingMode(HostGraphics::kCompositingSourceOver);
    graphics->SetSmoothingMode(SmoothingPreference());
    return graphics;
}

IFocus* XGDIPlusOffscreenWorld::AcquireFocus(CObject* document) {
    std::unique_ptr<HostGraphics::TGraphics> taken = std::move(Graphics());
    auto* focus = new XGDIPlusOffscreenFocus(this, std::move(taken), document);
    focus->Translate(-(originX << 16), -(originY << 16));
    return focus;
}

void XGDIPlusOffscreenWorld::Clear(const TDirectColor& colour, float alpha) {
    const float clamped = alpha > 0 ? (alpha < 65535.0f ? alpha : 65535.0f) : 0;
    const uint32_t argb = ColorToARGB(colour, static_cast<uint16_t>(clamped), false);
    const TGraphicsStatus status = Graphics()->Clear(argb);
    if (status != TGraphicsStatus::kOk) ThrowGDIStatus(static_cast<int32_t>(status));
}

XGDIPlusOffscreenFocus::XGDIPlusOffscreenFocus(XGDIPlusOffscreenWorld* w,
                                               std::unique_ptr<HostGraphics::TGraphics> g,
                                               CObject* document)
    : XGDIPlusDisplayFocus(std::move(g), document), world(w) {
    world->AddRef();
    world->AddFocus();
}

XGDIPlusOffscreenFocus::~XGDIPlusOffscreenFocus() {
    // What was drawn reaches the world's pixels before the world is used as a bitmap.
    if (graphics.native) graphics.native->Flush();
    world->RemoveFocus();
    world->Release();
}

IVLUnknown* XGDIPlusOffscreenFocus::AcquireInterface(const TGUID& iid) {
    if (iid == Sorvex::kIID_IOffscreenFocus) {
        AddRef();
        return static_cast<Sorvex::IOffscreenFocus*>(this);
    }
    return XGDIPlusDisplayFocus::AcquireInterface(iid);
}

IVLUnknown* XGDIPlusOffscreenFocus::AcquireWorldInterface(const TGUID& iid) {
    return world->AcquireInterface(iid);
}

void XGDIPlusOffscreenFocus::DrawInto(IFocus* target) {
    if (!target) ThrowError(kStatusMissing);
    auto* display =
        static_cast<Sorvex::IDisplayFocus*>(target->AcquireInterface(Sorvex::kIID_IDisplayFocus));
    if (!display) ThrowMissingInterface(Sorvex::kIID_IDisplayFocus, "IOffscreenFocus::DrawInto");
    try {
        display->DrawOffscreenFocus(this);
    } catch (...) {
        display->Release();
        throw;
    }
    display->Release();
}

} // namespace Sorvex::Win
