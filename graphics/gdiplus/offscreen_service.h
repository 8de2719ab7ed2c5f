// The offscreen service: makes offscreen worlds of a requested pixel layout (kind, bits per
// component, alpha code), matched to the nearest pixel format the drawing layer has, and CMYK
// back buffers. Found in the service registry by its class, made by its class factory.
#pragma once

#include "core/kernel/interface_impl.h"

#include <cstdint>

class TDirectColor;

namespace Sorvex {

// {CBB7A0D1-A564-11D7-B5D2-000393B0893C}
inline constexpr TGUID IID_IOffscreenService = {
    0xCBB7A0D1, 0xA564, 0x11D7, {0xB5, 0xD2, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {C5835BA1-A564-11D7-833B-000393B0893C}
inline constexpr TGUID CLSID_XGDIPlusOffscreenService = {
    0xC5835BA1, 0xA564, 0x11D7, {0x83, 0x3B, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

// Answers of layout matching.
constexpr int32_t kLayoutExact = 0;
constexpr int32_t kLayoutAdjusted = 1;
constexpr int32_t kLayoutReduced = 2;
constexpr int32_t kLayoutUnsupported = -1;

class IOffscreenService : public IVLUnknown {
public:
    // A world of the matched layout asked for `iid` (CNotSupportedException when none fits),
    // cleared to the background when one is given (`opacity` 0 to 1).
    virtual IVLUnknown* AcquireWorld(int32_t width, int32_t height, int32_t kind,
                                     int32_t bitsPerComponent, int32_t alphaCode,
                                     const TDirectColor* background, float opacity,
                                     const TGUID& iid) = 0;
    // Two slots this service does not offer (CNotSupportedException).
    virtual IVLUnknown* AcquireDeviceWorld(const TGUID& iid) = 0;
    virtual IVLUnknown* AcquireSharedWorld(const TGUID& iid) = 0;
    // True only when the layout is matched without change.
    virtual bool CanMake(int32_t kind, int32_t bitsPerComponent, int32_t alphaCode) = 0;
    // Adjusts the layout in place to what can be made; answers kLayout...; `bitsPerPixel`, when
    // given, receives the pixel size of the match.
    virtual int32_t NearestFormat(int32_t* kind, int32_t* bitsPerComponent, int32_t* alphaCode,
                                  int32_t* bitsPerPixel) = 0;
    virtual IVLUnknown* AcquireCMYKBackBuffer(const TGUID& iid) = 0;

protected:
    ~IOffscreenService() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IOffscreenService>) {
    return IID_IOffscreenService;
}

// The pixel format of the drawing layer for a layout, with the layout adjusted in place;
// answers kLayout... (`format` untouched when unsupported).
int32_t MatchOffscreenLayout(int32_t* kind, int32_t* bitsPerComponent, int32_t* alphaCode,
                             uint32_t* format);

// The program's offscreen service from the service registry, with a reference for the caller;
// null when there is none.
IOffscreenService* AcquireOffscreenService();

} // namespace Sorvex

namespace Sorvex::Win {

class XGDIPlusOffscreenService final : public XBase<TInterfaceList<Sorvex::IOffscreenService>> {
public:
    IVLUnknown* AcquireWorld(int32_t width, int32_t height, int32_t kind, int32_t bitsPerComponent,
                             int32_t alphaCode, const TDirectColor* background, float opacity,
                             const TGUID& iid) override;
    IVLUnknown* AcquireDeviceWorld(const TGUID&) override;
    IVLUnknown* AcquireSharedWorld(const TGUID&) override;
    bool CanMake(int32_t kind, int32_t bitsPerComponent, int32_t alphaCode) override;
    int32_t NearestFormat(int32_t* kind, int32_t* bitsPerComponent, int32_t* alphaCode,
                          int32_t* bitsPerPixel) override;
    IVLUnknown* AcquireCMYKBackBuffer(const TGUID& iid) override;
};

} // namespace Sorvex::Win
