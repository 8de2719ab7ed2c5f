#include "ui/desktop/desktop_scale.h"

#include "core/templates/ui_point_scale.h"

namespace {

constexpr int32_t kScaleOne = 0x10000;
Sorvex::TPoint<int32_t> sFactors{kScaleOne, kScaleOne};

// Templates ask the desktop's factors through the hook of the template constructor.
const struct TUIPointScaleInstaller {
    TUIPointScaleInstaller() { gUIPointToPixel = &CDesktop::GetUIPointToPixel; }
} sUIPointScaleInstaller;

} // namespace

void CDesktop::GetUIPointToPixel(Sorvex::TPoint<int32_t>* factors) {
    if (factors) *factors = sFactors;
}

void CDesktop::SetUIPointToPixel(int32_t x, int32_t y) {
    sFactors.x = x > 0 ? x : kScaleOne;
    sFactors.y = y > 0 ? y : kScaleOne;
}
