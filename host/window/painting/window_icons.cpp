#include "host/window/painting/window_icons.h"

#include "host/graphics/graphics_bitmap.h"
#include "host/graphics/graphics_brush.h"
#include "host/graphics/graphics_context.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/handle_table.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"

namespace {

// The most icons kept at once.
constexpr size_t kMaxIcons = 1u << 16;
constexpr uint32_t kIconOpaque = 0xFF000000u;
constexpr uint32_t kIconWhite = 0xFFFFFFFFu;

struct TIcon {
    std::unique_ptr<HostGraphics::TBitmap> image; // straight ARGB, transparent where masked
    std::unique_ptr<HostGraphics::TBitmap> mask;  // straight ARGB: black drawn, white let through
};

HostWindow::THandleTable<HICON, TIcon>& Icons() {
    static HostWindow::THandleTable<HICON, TIcon> icons(kMaxIcons);
    return icons;
}

std::shared_ptr<TIcon> IconOf(HICON icon) {
    return Icons().Find(icon);
}

// Whether a pixel of a mask is set: the bit of a 1-bit bitmap, else a colour that is not black.
bool MaskSet(const HostGraphics::TBitmap& mask, uint32_t x, uint32_t y) {
    if (mask.Format() == HostGraphics::kPixelFormat1bppIndexed)
        return (mask.Row(y)[x / 8] >> (7 - x % 8)) & 1;
    uint32_t argb = 0;
    mask.GetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), &argb);
    return (argb & 0x00FFFFFFu) != 0;
}

uint32_t ColourAt(const HostGraphics::TBitmap& bitmap, uint32_t x, uint32_t y) {
    uint32_t argb = 0;
    bitmap.GetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), &argb);
    return argb;
}

bool HasAlpha(const HostGraphics::TBitmap& colour) {
    if (!HostGraphics::PixelFormatHasAlpha(colour.Format())) return false;
    for (uint32_t y = 0; y < colour.Height(); ++y)
        for (uint32_t x = 0; x < colour.Width(); ++x)
            if (ColourAt(colour, x, y) >> 24) return true;
    return false;
}

std::unique_ptr<HostGraphics::TBitmap> NewArgb(uint32_t width, uint32_t height) {
    HostGraphics::TGraphicsStatus status;
    return HostGraphics::TBitmap::Create(width, height, HostGraphics::kPixelFormat32bppARGB,
                                         &status);
}

HICON FailIcon() {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
}

} // namespace

HICON CreateIconIndirect(const ICONINFO* info) {
    if (!info || !info->hbmMask) return FailIcon();
    const HostGraphics::TBitmap& mask = *info->hbmMask;
    const HostGraphics::TBitmap* colour = info->hbmColor;
    const uint32_t width = mask.Width();
    const uint32_t height = colour ? mask.Height() : mask.Height() / 2;
    if (width == 0 || height == 0 || width > kLargestIconSide || height > kLargestIconSide)
        return FailIcon();
    if (colour && (colour->Width() != width || colour->Height() != height)) return FailIcon();
    auto icon = std::make_shared<TIcon>();
    icon->image = NewArgb(width, height);
    icon->mask = NewArgb(width, height);
    if (!icon->image || !icon->mask) return FailIcon();
    const bool alpha = colour && HasAlpha(*colour);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const bool through = MaskSet(mask, x, y);
            uint32_t pixel;
            if (alpha)
                pixel = ColourAt(*colour, x, y);
            else if (colour)
                pixel = through ? 0 : (ColourAt(*colour, x, y) | kIconOpaque);
            else
                pixel = through ? 0 : (MaskSet(mask, x, y + height) ? kIconWhite : kIconOpaque);
            const bool shows = (pixel >> 24) != 0;
            icon->image->SetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), pixel);
            icon->mask->SetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y),
                                 shows ? kIconOpaque : kIconWhite);
        }
    return Icons().Add(std::move(icon));
}

BOOL DestroyIcon(HICON icon) {
    if (!Icons().Remove(icon, [](const TIcon&) { return true; })) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    return 1;
}

SIZE HostIconSize(HICON icon) {
    const auto found = IconOf(icon);
    if (!found) return {};
    return {static_cast<int32_t>(found->image->Width()),
            static_cast<int32_t>(found->image->Height())};
}

BOOL DrawIconEx(HDC context, int32_t x, int32_t y, HICON icon, int32_t width, int32_t height,
                uint32_t step, HBRUSH background, uint32_t flags) {
    const auto found = IconOf(icon);
    if (!found || !context || step != 0 || !(flags & kDINormal) || width < 0 || height < 0) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    const bool systemSize = flags & kDIDefaultSize;
    if (width == 0)
        width =
            systemSize ? HostSystemMetric(kSMCxIcon) : static_cast<int32_t>(found->image->Width());
    if (height == 0)
        height =
            systemSize ? HostSystemMetric(kSMCyIcon) : static_cast<int32_t>(found->image->Height());
    HostGraphics::TGraphicsStatus status;
    auto graphics = HostGraphics::TGraphics::FromDeviceContext(*context, &status);
    if (!graphics) return 0;
    graphics->SetPixelOffsetMode(HostGraphics::kPixelOffsetHalf);
    graphics->SetInterpolationMode(HostGraphics::kInterpolationNearestNeighbor);
    const HostGraphics::TRectF target{static_cast<float>(x), static_cast<float>(y),
                                      static_cast<float>(width), static_cast<float>(height)};
    const auto brush = reinterpret_cast<uintptr_t>(background);
    if (brush > 0 && brush <= kLargestSystemColor + 1)
        graphics->FillRectangle(
            HostGraphics::TBrush::Solid(HostSystemColorArgb(static_cast<int32_t>(brush - 1))),
            target);
    const HostGraphics::TBitmap& drawn =
        (flags & kDINormal) == kDIMask ? *found->mask : *found->image;
    graphics->DrawImage(drawn, target, nullptr);
    graphics->Flush();
    return 1;
}
