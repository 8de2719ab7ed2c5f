// What the picture fuzz targets draw onto: a small offscreen drawing focus, and a step whose
// system exceptions are dropped (bad bytes may refuse, never more).
#pragma once

#include "core/kernel/exception.h"
#include "graphics/gdiplus/gdiplus_focus.h"
#include "host/graphics/graphics_context.h"

#include <cstdint>
#include <memory>

namespace fuzz_focus {

constexpr int32_t kCanvas = 32;

// A focus over a 32 by 32 pixel ARGB bitmap, or null when none can be made.
inline Sorvex::Win::XGDIPlusFocus* MakeFocus() {
    HostGraphics::TGraphicsStatus status = HostGraphics::TGraphicsStatus::kOk;
    std::shared_ptr<HostGraphics::TBitmap> bitmap = HostGraphics::TBitmap::Create(
        kCanvas, kCanvas, HostGraphics::kPixelFormat32bppARGB, &status);
    if (!bitmap) return nullptr;
    auto graphics = HostGraphics::TGraphics::FromImage(bitmap, &status);
    if (!graphics) return nullptr;
    return new Sorvex::Win::XGDIPlusFocus(std::move(graphics), nullptr);
}

template <typename Step>
void Try(Step step) {
    try {
        step();
    } catch (CException* e) {
        e->Release();
    }
}

} // namespace fuzz_focus
