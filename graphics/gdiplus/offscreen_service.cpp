/*
 * Chooses pixel layouts for offscreen worlds and makes the worlds. MatchOffscreenLayout holds the
 * rules, and the service's creation, query and nearest-format calls all go through it, so they
 * agree on what is supported. The factory object at the end registers the service under the class
 * id by which AcquireOffscreenService asks the registry for it.
 */
#include "graphics/gdiplus/offscreen_service.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "graphics/gdiplus/cmyk_back_buffer.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/shapes/bitmap_interface.h"

namespace Sorvex {

// Rewrites the request in place to the nearest layout. Kind 0 with 16 bits and alpha code 3
// becomes RGB, 8 bits, code 8 and PARGB, answered as reduced. On an unsupported alpha code the
// kind may already have been changed, while bits and alpha code are still the caller's.
int32_t MatchOffscreenLayout(int32_t* kind, int32_t* bits, int32_t* alphaCode, uint32_t* format) {
    using namespace Sorvex::Win;
    int32_t answer = kLayoutExact;
    // The colour model: everything becomes RGB but indexed pixels and the kinds past RGB.
    if (*kind == 0 || *kind == kBitmapOneComponent || *kind == kBitmapGray) {
        *kind = kBitmapRGB;
        answer = kLayoutAdjusted;
    } else if (*kind != kBitmapRGB) {
        return kLayoutUnsupported;
    }
    // Bits per component: 5 or 8.
    int32_t b = *bits;
    uint32_t chosen = kOffscreenFormatRGB24;
    if (b == 5) {
        chosen = kOffscreenFormatRGB555;
    } else if (b > 8) {
        b = 8;
        answer = kLayoutReduced;
    } else if (b != 8) {
        b = 8;
        // A reduced answer must not be softened to adjusted, so only an exact one is changed.
        if (answer == kLayoutExact) answer = kLayoutAdjusted;
    }
    // The alpha code.
    int32_t a = *alphaCode;
    switch (a) {
    case 0:
        // The 555 format takes alpha code 0 as 1, and this alone still counts as exact.
        if (chosen == kOffscreenFormatRGB555) a = 1;
        break;
    case 1:
        break;
    case 2:
        if (chosen == kOffscreenFormatRGB555) return kLayoutUnsupported;
        break;
    case 3:
    case 5:
    case 6:
    case 8:
    case 9:
    case 11:
        // Codes 9 and 11 end as 11 with straight alpha, the others as 8 with premultiplied alpha.
        // Both formats need 8 bits, so a 5-bit request is raised and its RGB555 choice replaced.
        chosen = a == 9 || a == 11 ? kOffscreenFormatARGB : kOffscreenFormatPARGB;
        a = chosen == kOffscreenFormatARGB ? 11 : 8;
        if (b != 8) {
            b = 8;
            if (answer == kLayoutExact) answer = kLayoutAdjusted;
        }
        break;
    default:
        return kLayoutUnsupported;
    }
    *bits = b;
    *alphaCode = a;
    if (format) *format = chosen;
    return answer;
}

IOffscreenService* AcquireOffscreenService() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    return static_cast<IOffscreenService*>(
        registry->AcquireService(CLSID_XGDIPlusOffscreenService, IID_IOffscreenService));
}

} // namespace Sorvex

namespace Sorvex::Win {

IVLUnknown* XGDIPlusOffscreenService::AcquireWorld(int32_t width, int32_t height, int32_t kind,
                                                   int32_t bitsPerComponent, int32_t alphaCode,
                                                   const TDirectColor* background, float opacity,
                                                   const TGUID& iid) {
    uint32_t format = 0;
    // The parameters are local copies, so the adjustments stay inside this call; adjusted and
    // reduced layouts are accepted.
    if (MatchOffscreenLayout(&kind, &bitsPerComponent, &alphaCode, &format) < 0)
        ThrowNotSupportedException();
    auto* world = new XGDIPlusOffscreenWorld(width, height, format, background, opacity);
    IVLUnknown* answer = nullptr;
    try {
        answer = world->AcquireInterface(iid);
    } catch (...) {
        world->Release();
        throw;
    }
    // Drops the creation reference, leaving the caller with the one AcquireInterface took; if it
    // gave null, the world goes away here.
    world->Release();
    return answer;
}

IVLUnknown* XGDIPlusOffscreenService::AcquireDeviceWorld(const TGUID&) {
    ThrowNotSupportedException();
}

IVLUnknown* XGDIPlusOffscreenService::AcquireSharedWorld(const TGUID&) {
    ThrowNotSupportedException();
}

bool XGDIPlusOffscreenService::CanMake(int32_t kind, int32_t bitsPerComponent, int32_t alphaCode) {
    // Adjusted and reduced layouts count as no, though AcquireWorld would still make them.
    return MatchOffscreenLayout(&kind, &bitsPerComponent, &alphaCode, nullptr) == kLayoutExact;
}

int32_t XGDIPlusOffscreenService::NearestFormat(int32_t* kind, int32_t* bitsPerComponent,
                                                int32_t* alphaCode, int32_t* bitsPerPixel) {
    if (!kind || !bitsPerComponent || !alphaCode) ThrowError(kStatusMissing);
    uint32_t format = 0;
    const int32_t answer = MatchOffscreenLayout(kind, bitsPerComponent, alphaCode, &format);
    // The format is set only on success, so the pixel size is left untouched for an unsupported
    // layout.
    if (answer >= 0 && bitsPerPixel) *bitsPerPixel = BitsPerPixelOf(format);
    return answer;
}

IVLUnknown* XGDIPlusOffscreenService::AcquireCMYKBackBuffer(const TGUID& iid) {
    auto* buffer = new XCMYKBackBuffer();
    IVLUnknown* answer = buffer->AcquireInterface(iid);
    buffer->Release();
    return answer;
}

} // namespace Sorvex::Win

namespace {

TSorvexClassFactoryCreater<Sorvex::Win::XGDIPlusOffscreenService>
    sOffscreenServiceCreater(Sorvex::CLSID_XGDIPlusOffscreenService);

} // namespace
