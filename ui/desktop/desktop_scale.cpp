#include "ui/desktop/desktop_scale.h"

#include "core/templates/ui_point_scale.h"
#include "host/window/painting/classic_painter.h"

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

// ---- system inks ----

RInk kInkHiliteText;
RInk kInkWindowText;
RInk kInkWindowBackground;
RInk kInkWindowFrame;
RInk kInkBtnHilite;
RInk kInkBtnShadow;
RInk kInk3DLight;
RInk kInkBtnText;

namespace {

struct TSystemInk {
    RInk* ink;
    int32_t colour; // system colour index
};

const TSystemInk kSystemInks[] = {
    {&kDisableInk, kColorGrayText},         {&kInkHilite, kColorHighlight},
    {&kInkHiliteText, kColorHighlightText}, {&kInkWindowText, kColorWindowText},
    {&kInkWindowBackground, kColorWindow},  {&kInkWindowFrame, kColorWindowFrame},
    {&kInkBtnHilite, kColorBtnHighlight},   {&kInkBtnFace, kColorBtnFace},
    {&kInkBtnShadow, kColorBtnShadow},      {&kInk3DLight, kColor3DLight},
    {&kInkBtnText, kColorBtnText},
};

// The inks whose records the desktop gives up at shut-down; the highlight, grey-text and
// 3D-light inks keep theirs for drawing that comes after.
RInk* const kReleasedSystemInks[] = {&kInkWindowBackground, &kInkHiliteText, &kInkWindowText,
                                     &kInkWindowFrame,      &kInkBtnHilite,  &kInkBtnFace,
                                     &kInkBtnShadow,        &kInkBtnText};

TDirectColor ColourOfSystemIndex(int32_t index) {
    const uint32_t bgr = GetSysColor(index); // 0x00BBGGRR
    const auto channel = [bgr](int shift) {
        return static_cast<uint16_t>(((bgr >> shift) & 0xFF) * 257);
    };
    return TDirectColor(kColorRGB, channel(0), channel(8), channel(16));
}

} // namespace

void CDesktop::SetSystemInks() {
    for (const TSystemInk& entry : kSystemInks) {
        // An empty handle would stay empty for black: each ink gets its own record.
        if (!entry.ink->Record()) entry.ink->Init();
        entry.ink->SetColor(ColourOfSystemIndex(entry.colour));
    }
}

void CDesktop::ReleaseSystemInks() {
    for (RInk* ink : kReleasedSystemInks) ink->Dispose();
}
