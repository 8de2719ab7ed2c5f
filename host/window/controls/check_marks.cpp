/*
 * Draws the marks of check boxes and radio buttons straight onto a device context, and builds the
 * one bitmap that holds a grid of them. Both mark shapes share one choice of background and ink; a
 * check box is then made of filled rectangles, a radio button of nested ellipses. The bitmap is
 * painted by the same drawing routine through a temporary device context, so its cells match marks
 * drawn directly.
 */
#include "host/window/controls/check_marks.h"

#include "host/graphics/device_context.h"
#include "host/graphics/graphics_context.h"
#include "host/graphics/pixel_format.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/controls/control_messages.h"

namespace HostControls {

namespace {

// The check mark: a column of three pixels for each of its seven columns, this far down.
constexpr int32_t kCheckDrop[] = {2, 3, 4, 3, 2, 1, 0};
constexpr int32_t kCheckStroke = 3;
constexpr int32_t kRadioDot = 5;

HostGraphics::TRectF Area(int32_t left, int32_t top, int32_t width, int32_t height) {
    return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
            static_cast<float>(height)};
}

} // namespace

void DrawMark(HDC context, POINT at, bool radio, uintptr_t check, bool pressed, bool disabled) {
    if (!context) return;
    const bool indeterminate = check == kBSTIndeterminate;
    // Indeterminate counts as greyed even on an enabled box: button face behind, shadow colour for
    // the mark.
    const int32_t back = (pressed || disabled || indeterminate)
                             ? static_cast<int32_t>(kColorBtnFace)
                             : static_cast<int32_t>(kColorWindow);
    const int32_t ink = disabled || indeterminate ? kColorBtnShadow : kColorWindowText;
    if (!radio) {
        RECT box{at.x, at.y, at.x + kMarkSize, at.y + kMarkSize};
        // The adjust flag shrinks `box` to the inside of the edge; without it the fill below would
        // paint over the edge.
        DrawEdge(context, &box, kEdgeSunken, kBFRect | kBFAdjust);
        HostFillSystemColor(context, box, back);
        if (check == kBSTUnchecked) return;
        for (int32_t i = 0; i < static_cast<int32_t>(std::size(kCheckDrop)); ++i) {
            // One pixel is left clear at the left and top. The lowest column, with a drop of 4,
            // covers rows 5 to 7 of the inside.
            const int32_t x = box.left + 1 + i;
            const int32_t y = box.top + 1 + kCheckDrop[i];
            HostFillSystemColor(context, {x, y, x + 1, y + kCheckStroke}, ink);
        }
        return;
    }
    HostGraphics::TGraphicsStatus status;
    auto graphics = HostGraphics::TGraphics::FromDeviceContext(*context, &status);
    if (!graphics) return;
    graphics->SetSmoothingMode(HostGraphics::kSmoothingNone);
    // Whole coordinates then fall on pixel edges, so the ellipses fill their squares evenly.
    graphics->SetPixelOffsetMode(HostGraphics::kPixelOffsetHalf);
    graphics->FillEllipse(HostGraphics::TBrush::Solid(HostSystemColorArgb(kColorBtnShadow)),
                          Area(at.x, at.y, kMarkSize, kMarkSize));
    // One pixel smaller on every side, which leaves the first disc showing as a ring.
    graphics->FillEllipse(HostGraphics::TBrush::Solid(HostSystemColorArgb(back)),
                          Area(at.x + 1, at.y + 1, kMarkSize - 2, kMarkSize - 2));
    if (check != kBSTUnchecked) {
        // (13 - 5) / 2 = 4, so the dot has four pixels on either side.
        const int32_t inset = (kMarkSize - kRadioDot) / 2;
        graphics->FillEllipse(HostGraphics::TBrush::Solid(HostSystemColorArgb(ink)),
                              Area(at.x + inset, at.y + inset, kRadioDot, kRadioDot));
    }
    graphics->Flush();
}

} // namespace HostControls

std::shared_ptr<const HostGraphics::TBitmap> HostSystemBitmap(int32_t id) {
    if (id != kOBMCheckBoxes) return nullptr;
    // Built on the first request and kept; a failed creation is kept as null too.
    static const std::shared_ptr<const HostGraphics::TBitmap> marks = [] {
        constexpr int32_t kColumns = 4;
        constexpr int32_t kRows = 3;
        HostGraphics::TGraphicsStatus status;
        std::shared_ptr<HostGraphics::TBitmap> bitmap = HostGraphics::TBitmap::Create(
            kColumns * HostControls::kMarkSize, kRows * HostControls::kMarkSize,
            HostGraphics::kPixelFormat32bppRGB, &status);
        if (!bitmap) return std::shared_ptr<const HostGraphics::TBitmap>();
        HostGraphics::TDeviceContext context;
        context.surface = bitmap;
        for (int32_t row = 0; row < kRows; ++row)
            for (int32_t column = 0; column < kColumns; ++column) {
                const uintptr_t on = row == 2 ? kBSTIndeterminate : kBSTChecked;
                // Row 1, column 3 gives a checked, pressed radio button at (39, 13). Disabled
                // marks are not in the bitmap.
                HostControls::DrawMark(
                    &context, {column * HostControls::kMarkSize, row * HostControls::kMarkSize},
                    row == 1, (column & 1) ? on : kBSTUnchecked, column >= 2, false);
            }
        return std::shared_ptr<const HostGraphics::TBitmap>(std::move(bitmap));
    }();
    return marks;
}
