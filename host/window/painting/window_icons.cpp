/*
 * Turns a mask and an optional colour bitmap into an icon record holding two ready-made ARGB
 * pictures, one of the image and one of the mask, and draws either of them scaled into a device
 * context. Records live in a handle table and are looked up as shared pointers. The system icons
 * are computed from simple geometry on first request and go through the same creation path as a
 * caller's icons.
 */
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

// Both pictures have the same size and exist for every icon in the table, so drawing and size
// queries need no null checks.
struct TIcon {
    std::unique_ptr<HostGraphics::TBitmap> image; // straight ARGB, transparent where masked
    std::unique_ptr<HostGraphics::TBitmap> mask;  // straight ARGB: black drawn, white let through
};

HostWindow::THandleTable<HICON, TIcon>& Icons() {
    static HostWindow::THandleTable<HICON, TIcon> icons(kMaxIcons);
    return icons;
}

// The shared pointer keeps the record alive for a caller that is still drawing when the icon is
// destroyed.
std::shared_ptr<TIcon> IconOf(HICON icon) {
    return Icons().Find(icon);
}

// Whether a pixel of a mask is set: the bit of a 1-bit bitmap, else a colour that is not black.
bool MaskSet(const HostGraphics::TBitmap& mask, uint32_t x, uint32_t y) {
    // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 and shifts by 7 - 2 =
    // 5.
    if (mask.Format() == HostGraphics::kPixelFormat1bppIndexed)
        return (mask.Row(y)[x / 8] >> (7 - x % 8)) & 1;
    uint32_t argb = 0;
    mask.GetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), &argb);
    // Alpha is left out of the test, so transparent black and opaque black both count as not set.
    return (argb & 0x00FFFFFFu) != 0;
}

uint32_t ColourAt(const HostGraphics::TBitmap& bitmap, uint32_t x, uint32_t y) {
    uint32_t argb = 0;
    bitmap.GetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), &argb);
    return argb;
}

// An alpha format alone is not enough. A bitmap whose alpha is 0 throughout counts as having none;
// taken at its word, it would make a wholly invisible icon.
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

// The system icons' side and colours.
constexpr int32_t kSystemIconSide = 32;
constexpr uint32_t kStopRed = 0xFFE0201Cu;
constexpr uint32_t kInfoBlue = 0xFF2060D0u;
constexpr uint32_t kWarnYellow = 0xFFF8D020u;
constexpr uint32_t kCaptionBlue = 0xFF0A246Au;
constexpr uint32_t kIconBlack = 0xFF000000u;

// The picture of a system icon, drawn point by point over a transparent square.
std::unique_ptr<HostGraphics::TBitmap> SystemIconPicture(uintptr_t id) {
    auto picture = NewArgb(kSystemIconSide, kSystemIconSide);
    if (!picture) return nullptr;
    const auto put = [&](int32_t x, int32_t y, uint32_t argb) { picture->SetPixel(x, y, argb); };
    // The centre, 15.5, lies between pixels 15 and 16, which makes the shapes symmetric on the
    // even grid.
    const float c = (kSystemIconSide - 1) / 2.0f;
    for (int32_t y = 0; y < kSystemIconSide; ++y)
        for (int32_t x = 0; x < kSystemIconSide; ++x) {
            const float dx = static_cast<float>(x) - c, dy = static_cast<float>(y) - c;
            // In row 15, column 1 is inside (14.5² + 0.5² = 210.5, against 225) and column 0 is
            // outside (240.5).
            const bool disc = dx * dx + dy * dy <= 15.0f * 15.0f;
            switch (id) {
            case kIDIError: {
                // A red disc with a white cross.
                const bool cross = (dx - dy) * (dx - dy) <= 8.0f || (dx + dy) * (dx + dy) <= 8.0f;
                if (disc)
                    put(x, y, cross && dx * dx + dy * dy <= 9.0f * 9.0f ? kIconWhite : kStopRed);
                break;
            }
            case kIDIInformation:
            case kIDIQuestion: {
                // A blue disc with a white "i" (a "?" for the question: its dot and hook).
                const bool dot = dx * dx + (dy + 8) * (dy + 8) <= 5.0f;
                const bool stem = id == kIDIInformation ? (dx * dx <= 4.0f && dy >= -4 && dy <= 9)
                                                        : (dx * dx <= 4.0f && dy >= -1 && dy <= 3);
                // A ring round (0, -5) between the squared radii 12 and 36, cut off below dy = -3
                // so that it opens towards the stem.
                const bool hook =
                    id == kIDIQuestion && (dx * dx + (dy + 5) * (dy + 5) <= 36.0f &&
                                           dx * dx + (dy + 5) * (dy + 5) >= 12.0f && dy <= -3);
                const bool mark = id == kIDIInformation
                                      ? (dot || stem)
                                      : (stem || hook || (dx * dx + (dy - 8) * (dy - 8) <= 5.0f));
                if (disc) put(x, y, mark ? kIconWhite : kInfoBlue);
                break;
            }
            case kIDIWarning: {
                // A yellow triangle with a black "!".
                const float fromTop = static_cast<float>(y) - 2.0f;
                // The half width grows with each row: 0.5 at y = 2 gives columns 15 and 16, and 27
                // / 1.9 + 0.5 = 14.7 at y = 29 gives columns 1 to 30.
                const bool triangle =
                    fromTop >= 0 && y <= 29 && (dx < 0 ? -dx : dx) <= fromTop / 1.9f + 0.5f;
                const bool mark = (dx * dx <= 2.5f && y >= 10 && y <= 21) ||
                                  (dx * dx + (y - 25.0f) * (y - 25.0f) <= 3.0f);
                if (triangle) put(x, y, mark ? kIconBlack : kWarnYellow);
                break;
            }
            default: {
                // A window: a caption over a white client, framed in black.
                if (x < 2 || x > 29 || y < 4 || y > 27) break;
                const bool frame = x == 2 || x == 29 || y == 4 || y == 27;
                put(x, y, frame ? kIconBlack : (y < 10 ? kCaptionBlue : kIconWhite));
                break;
            }
            }
        }
    return picture;
}

} // namespace

HICON CreateIconIndirect(const ICONINFO* info) {
    if (!info || !info->hbmMask) return FailIcon();
    const HostGraphics::TBitmap& mask = *info->hbmMask;
    const HostGraphics::TBitmap* colour = info->hbmColor;
    const uint32_t width = mask.Width();
    // Without a colour bitmap a 32 × 64 mask makes a 32 × 32 icon. A mask one row high halves to 0
    // and is refused below.
    const uint32_t height = colour ? mask.Height() : mask.Height() / 2;
    if (width == 0 || height == 0 || width > kLargestIconSide || height > kLargestIconSide)
        return FailIcon();
    if (colour && (colour->Width() != width || colour->Height() != height)) return FailIcon();
    auto icon = std::make_shared<TIcon>();
    icon->image = NewArgb(width, height);
    icon->mask = NewArgb(width, height);
    if (!icon->image || !icon->mask) return FailIcon();
    // Decided once for the whole bitmap: with alpha in use, the mask's pixels have no say in the
    // image.
    const bool alpha = colour && HasAlpha(*colour);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const bool through = MaskSet(mask, x, y);
            uint32_t pixel;
            // For a clear mask pixel, colour 0x00123456 becomes 0xFF123456; without a colour
            // bitmap the lower half of the mask picks white or black. A set mask pixel gives 0,
            // full transparency, in both cases.
            if (alpha)
                pixel = ColourAt(*colour, x, y);
            else if (colour)
                pixel = through ? 0 : (ColourAt(*colour, x, y) | kIconOpaque);
            else
                pixel = through ? 0 : (MaskSet(mask, x, y + height) ? kIconWhite : kIconOpaque);
            // The mask picture follows the finished pixel and not the given mask, so a pixel with
            // alpha 1 already counts as shown and is solid black there.
            const bool shows = (pixel >> 24) != 0;
            icon->image->SetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), pixel);
            icon->mask->SetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y),
                                 shows ? kIconOpaque : kIconWhite);
        }
    return Icons().Add(std::move(icon));
}

BOOL DestroyIcon(HICON icon) {
    // The test accepts any icon, so it holds back no removal.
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
    // At least one of the mask and image bits must be set; sizes of 0 pass and are filled in
    // below.
    if (!found || !context || step != 0 || !(flags & kDINormal) || width < 0 || height < 0) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    const bool systemSize = flags & kDIDefaultSize;
    // Width and height default separately: a 16 × 16 icon asked for at 0 × 48 is drawn 16 × 48,
    // unless the flag asks for the system's size.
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
    // The brush is a small number in a pointer: 6 means system colour 5. Null and numbers past the
    // last system colour fill nothing.
    const auto brush = reinterpret_cast<uintptr_t>(background);
    if (brush > 0 && brush <= kLargestSystemColor + 1)
        graphics->FillRectangle(
            HostGraphics::TBrush::Solid(HostSystemColorArgb(static_cast<int32_t>(brush - 1))),
            target);
    // The mask picture is used when the mask bit stands alone; the image bit gives the image, with
    // or without the mask bit.
    const HostGraphics::TBitmap& drawn =
        (flags & kDINormal) == kDIMask ? *found->mask : *found->image;
    graphics->DrawImage(drawn, target, nullptr);
    graphics->Flush();
    return 1;
}

HICON LoadIconW(HINSTANCE instance, const char16_t* name) {
    // The pointer carries a number and is not read as a string.
    const auto id = reinterpret_cast<uintptr_t>(name);
    if (instance || id < kIDIApplication || id > kIDIInformation) return FailIcon();
    // Made once each, kept for the process.
    static HICON made[kIDIInformation - kIDIApplication + 1] = {};
    // A reference into the table, so the assignment further down fills the slot; 32514 uses slot
    // 2.
    HICON& icon = made[id - kIDIApplication];
    // A remembered handle is looked up again, so an icon that has been destroyed is made anew. A
    // failed attempt leaves the slot null, and the next call tries again.
    if (icon && IconOf(icon)) return icon;
    auto picture = SystemIconPicture(id);
    // CreateIconIndirect insists on a mask, but the picture's own alpha decides what shows. Both
    // bitmaps may go at the end of this call, as the icon has copied their pixels.
    auto mask = NewArgb(kSystemIconSide, kSystemIconSide);
    if (!picture || !mask) return FailIcon();
    ICONINFO info;
    info.hbmMask = mask.get();
    info.hbmColor = picture.get();
    icon = CreateIconIndirect(&info);
    return icon;
}

BOOL DrawIcon(HDC context, int32_t x, int32_t y, HICON icon) {
    return DrawIconEx(context, x, y, icon, 0, 0, 0, nullptr, kDINormal);
}
