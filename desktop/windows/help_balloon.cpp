/*
 * Shows help text as a pop-up beside a screen point and takes it away at the next key or click.
 * ShowHelpBalloon measures the text, picks the origin, copies the picture lying there, then makes
 * the window and hangs the content on it as a property, from which PaintBalloon draws. Closing
 * follows one path: the capture is released or lost, the capture-change message destroys the
 * window, and the destroy message frees the content and turns tool tips back on. The fonts and the
 * window class are made once and shared by later balloons.
 */
#include "desktop/windows/help_balloon.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "host/graphics/device_context.h"
#include "host/graphics/graphics_brush.h"
#include "host/graphics/graphics_context.h"
#include "host/graphics/graphics_pen.h"
#include "host/graphics/graphics_text.h"
#include "host/graphics/image_codec.h"
#include "host/messages/message_numbers.h"
#include "host/window/screens.h"
#include "host/window/painting/screenshot.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "desktop/services/input_state.h"
#include "desktop/services/module_file.h"
#include "desktop/services/tool_tip_service.h"
#include "ui/desktop/desktop.h"
#include "ui/views/view.h"
#include "ui/views/view_template.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <unistd.h>

namespace {

// Around the text: 26 pixels across in all, 16 down; the content starts at (10, 5).
constexpr int32_t kBalloonExtraWidth = 26;
constexpr int32_t kBalloonExtraHeight = 16;
// With the 6-pixel shadow counted, the margins come out even: 26 is 10 left, 10 right and 6 of
// shadow, and 16 is 5 above, 5 below and 6 of shadow.
constexpr float kContentLeft = 10;
constexpr float kContentTop = 5;
// The balloon's distance from the anchor, and from the sides and bottom of the screen.
constexpr int32_t kAnchorGap = 10;
constexpr int32_t kScreenMargin = 5;
// The text's face size in pixels.
constexpr float kBalloonTextPixels = 12;
constexpr uint32_t kBalloonStyle = kWSPopup | kWSVisible;
constexpr uint32_t kOutlineColour = 0xFF000000;
constexpr uint32_t kFrameColour = 0xFFC0C0C0; // the stock light grey
constexpr uint32_t kTextColour = 0xFF000000;

ATOM gHelpClassAtom = 0;
bool gHelpClassRefused = false;

// The regular and bold faces the balloon uses; null when the installed fonts have none.
struct TBalloonFonts {
    std::unique_ptr<HostGraphics::TFont> regular;
    std::unique_ptr<HostGraphics::TFont> bold;
};

// The faces are made at the first call and kept, and so is a failure. Either face can be null by
// itself, so callers test the one they use.
const TBalloonFonts& BalloonFonts() {
    static const TBalloonFonts fonts = [] {
        TBalloonFonts made;
        HostGraphics::TGraphicsStatus status;
        auto collection = HostGraphics::TFontCollection::Installed(&status);
        const std::string family = HostGraphics::GenericSansSerifFamily();
        if (!collection || family.empty()) return made;
        made.regular = HostGraphics::TFont::Create(*collection, family, kBalloonTextPixels,
                                                   HostGraphics::kFontStyleRegular, &status);
        made.bold = HostGraphics::TFont::Create(*collection, family, kBalloonTextPixels,
                                                HostGraphics::kFontStyleBold, &status);
        return made;
    }();
    return fonts;
}

// Adds up the advances of the laid-out glyphs. A missing font measures 0, which lets the layout go
// on without fonts.
float WidthOf(const HostGraphics::TFont* font, const std::u16string& line) {
    if (!font || line.empty()) return 0;
    std::vector<uint32_t> glyphs;
    std::vector<float> advances;
    font->Layout(line, &glyphs, &advances);
    float width = 0;
    for (float a : advances)
        width += a;
    return width;
}

int32_t RoundPixels(float v) {
    return static_cast<int32_t>(std::floor(v + 0.5f));
}

// The balloon's content while its window lives: the text, and what the screen showed where
// the balloon went, which its shadow darkens.
struct TBalloonContent {
    THelpBalloonText text;
    std::shared_ptr<HostGraphics::TBitmap> below;
};

// The program's windows as they show in the rectangle (screen pixels); null when there is no
// picture of them.
std::shared_ptr<HostGraphics::TBitmap> PictureBelow(const RECT& area) {
    std::vector<uint8_t> png;
    if (!HostScreenshotPng(&png, &area)) return nullptr;
    std::unique_ptr<HostGraphics::TBitmap> decoded;
    if (HostGraphics::DecodePng(png.data(), png.size(), &decoded) !=
        HostGraphics::TGraphicsStatus::kOk)
        return nullptr;
    return std::shared_ptr<HostGraphics::TBitmap>(std::move(decoded));
}

// Null while CreateWindowExW is still running, because the property is set after it returns; the
// painting code tests for this.
TBalloonContent* ContentOf(HWND window) {
    return static_cast<TBalloonContent*>(GetPropW(window, kHelpDescriptionProperty));
}

bool RegisterHelpClass() {
    if (gHelpClassAtom) return true;
    // A refused registration is remembered, so later balloons give up at once instead of trying
    // again.
    if (gHelpClassRefused) return false;
    TWndClassPB record;
    PrepareWNDCLASS(&record, kHelpWindowClass, gActInstance);
    record.lpfnWndProc = &HelpDescriptionWindowProc;
    record.lpszClassName = kHelpWindowClass;
    record.hbrBackground = nullptr; // nothing is erased: the shadow darkens what lies below
    gHelpClassAtom = RegisterClassExW(&record);
    gHelpClassRefused = gHelpClassAtom == 0;
    return gHelpClassAtom != 0;
}

void SwitchToolTips(bool on) {
    if (Sorvex::Win::XWinToolTipService* tips = Sorvex::Win::XWinToolTipService::Current())
        tips->SendToolTipMessage(on);
}

// Paints from back to front: picture, body and frames, text, shadow. BeginPaint and EndPaint stay
// paired even when no graphics object could be made.
void PaintBalloon(HWND window) {
    PAINTSTRUCT paint;
    HDC context = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    HostGraphics::TGraphicsStatus status;
    std::unique_ptr<HostGraphics::TGraphics> graphics =
        context ? HostGraphics::TGraphics::FromDeviceContext(*context, &status) : nullptr;
    if (graphics) {
        // Nothing is erased: the shadow and the corners it leaves show what lies below.
        if (const TBalloonContent* content = ContentOf(window); content && content->below)
            graphics->DrawImage(*content->below,
                                {0, 0, static_cast<float>(content->below->Width()),
                                 static_cast<float>(content->below->Height())},
                                nullptr);
        // The body leaves out the shadow strips: a client area of 126 by 72 gives a body of 120 by
        // 66.
        const float w = static_cast<float>(client.right - client.left - kHelpShadowWidth);
        const float h = static_cast<float>(client.bottom - client.top - kHelpShadowWidth);
        graphics->FillRectangle(HostGraphics::TBrush::Solid(kHelpBalloonColour), {0, 0, w, h});
        graphics->DrawRectangle(HostGraphics::TPen(kOutlineColour, 1), {0.5f, 0.5f, w - 1, h - 1});
        graphics->DrawRectangle(HostGraphics::TPen(kFrameColour, 1), {1.5f, 1.5f, w - 3, h - 3});
        if (const TBalloonContent* content = ContentOf(window)) {
            const TBalloonFonts& fonts = BalloonFonts();
            const HostGraphics::TBrush ink = HostGraphics::TBrush::Solid(kTextColour);
            const THelpBalloonText& laid = content->text;
            if (!laid.title.empty() && fonts.bold)
                graphics->DrawString(laid.title, *fonts.bold, {kContentLeft, kContentTop}, ink);
            // The first text line starts one and a half title heights down, cut to a whole pixel:
            // a title height of 15 gives 22, so y is 27. Without a title the text starts at 5.
            float y = kContentTop + std::trunc(laid.titleHeight * 3 / 2);
            const float line = fonts.regular ? fonts.regular->Height() : 0;
            for (const std::u16string& text : laid.lines) {
                if (fonts.regular && !text.empty())
                    graphics->DrawString(text, *fonts.regular, {kContentLeft, y}, ink);
                y += line;
            }
        }
        // The shadow: the pattern's clear bits darken the strip below and the one at the right.
        const HostGraphics::TBrush dark = HostGraphics::TBrush::Solid(kOutlineColour);
        const int32_t right = client.right;
        const int32_t bottom = client.bottom;
        // The bottom strip includes the lower right corner and the right strip stops above it, so
        // no pixel is visited twice. The lower left and upper right corners keep the picture
        // below.
        for (int32_t y = bottom - kHelpShadowWidth; y < bottom; ++y)
            for (int32_t x = kHelpShadowWidth; x < right; ++x)
                if (ShadowPixelDarkened(x, y))
                    graphics->FillRectangle(dark,
                                            {static_cast<float>(x), static_cast<float>(y), 1, 1});
        for (int32_t y = kHelpShadowWidth; y < bottom - kHelpShadowWidth; ++y)
            for (int32_t x = right - kHelpShadowWidth; x < right; ++x)
                if (ShadowPixelDarkened(x, y))
                    graphics->FillRectangle(dark,
                                            {static_cast<float>(x), static_cast<float>(y), 1, 1});
        graphics->Flush();
    }
    EndPaint(window, &paint);
}

// A click the balloon does not keep: outside it, or in a corner its shadow leaves empty.
bool PassesClickOn(HWND window, POINT at) {
    RECT client{};
    GetClientRect(window, &client);
    const bool outside =
        at.x < client.left || at.x >= client.right || at.y < client.top || at.y >= client.bottom;
    const bool bottomLeft =
        at.x < client.left + kHelpShadowWidth && at.y > client.bottom - kHelpShadowWidth;
    const bool topRight =
        at.x > client.right - kHelpShadowWidth && at.y < client.top + kHelpShadowWidth;
    return outside || bottomLeft || topRight;
}

// The click's place on the screen when the balloon passes it on; false when it keeps it.
bool PassedClickPlace(HWND window, LPARAM lParam, POINT* screen) {
    // The coordinates are read as signed 16-bit values because the captured mouse can be left of
    // or above the window: 0xFFF6 is -10, not 65526.
    POINT at{static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
    if (!PassesClickOn(window, at)) return false;
    ClientToScreen(window, &at);
    *screen = at;
    return true;
}

// The click goes to the program's window under the point (the balloon is gone by now).
void PassClickTo(POINT screen, uint32_t message, WPARAM wParam) {
    HWND below = WindowFromPoint(screen);
    if (!below) return;
    // Stays 0 if the lookup fails, and then matches no process. Clicks over another program's
    // window are dropped.
    uint32_t process = 0;
    GetWindowThreadProcessId(below, &process);
    if (process != static_cast<uint32_t>(getpid())) return;
    POINT at = screen;
    ScreenToClient(below, &at);
    // Packs the point again for the new window, y in the high word. The 16-bit casts keep a
    // negative x from spilling its sign bits into y.
    const LPARAM moved = static_cast<LPARAM>(
        (static_cast<uint32_t>(static_cast<uint16_t>(at.y)) << 16) | static_cast<uint16_t>(at.x));
    PostMessageW(below, message, wParam, moved);
}

} // namespace

// A missing view, a negative result, an empty value and a thrown CException all come out as an
// empty string, so callers have one case to test.
std::u16string ViewHelpString(CView* view, uint32_t tag) {
    if (!view) return {};
    TValue value;
    try {
        if (view->GetProperty(tag, &value, nullptr, false) < 0 || value.IsEmpty()) return {};
        TempRef<CStr> text(value.AcquireStr());
        return text ? text->ToUTF16() : std::u16string();
    } catch (CException* e) {
        e->Release();
        return {};
    }
}

std::u16string BalloonTitle(const std::u16string& title) {
    TempRef<CStr> whole(
        CStr::Create(title.data(), static_cast<int32_t>(title.size() * 2), kStrEncodingUTF16));
    TempRef<CStr> cut(StripEllipsis(whole.Get()));
    return cut ? cut->ToUTF16() : title;
}

// Splits at line feeds and does not wrap, so the widest line decides the width. Empty lines count
// towards the height, as they do when painted.
THelpBalloonText LayOutBalloonText(const std::u16string& text, const std::u16string& title) {
    const TBalloonFonts& fonts = BalloonFonts();
    THelpBalloonText laid;
    laid.title = title.empty() ? title : BalloonTitle(title);
    if (!laid.title.empty()) {
        laid.titleHeight = fonts.bold ? fonts.bold->Height() : 0;
        laid.titleWidth = WidthOf(fonts.bold.get(), laid.title);
    }
    size_t from = 0;
    // The test is <= so that the piece after the last break counts even when it is empty: "a\n"
    // gives "a" and "", and an empty text gives one empty line.
    while (from <= text.size()) {
        const size_t end = text.find(u'\n', from);
        laid.lines.push_back(text.substr(from, end == std::u16string::npos ? end : end - from));
        if (end == std::u16string::npos) break;
        from = end + 1;
    }
    // The text is at least as wide as the title.
    laid.textWidth = laid.titleWidth;
    for (const std::u16string& line : laid.lines)
        laid.textWidth = std::max(laid.textWidth, WidthOf(fonts.regular.get(), line));
    const float line = fonts.regular ? fonts.regular->Height() : 0;
    laid.textHeight = line * static_cast<float>(laid.lines.size());
    return laid;
}

// Takes the title's share as 1.5 times its height, as the painting does. A title height of 16 with
// text of 100.4 by 32 gives 100 + 26 = 126 across and 24 + 32 + 16 = 72 down.
SIZE BalloonSize(const THelpBalloonText& laid) {
    return SIZE{RoundPixels(laid.textWidth) + kBalloonExtraWidth,
                RoundPixels(laid.titleHeight * 3 / 2 + laid.textHeight) + kBalloonExtraHeight};
}

// On a 1920 by 1080 screen, a 200 by 80 balloon for the anchor (1900, 1000) would start at x 1800,
// so the right limit 1920 - 200 - 5 pulls it to 1715. Its y of 1010 is past 1080 - 80 - 5 = 995,
// so it opens above, at 910. If the balloon is too wide for both margins, the left one wins
// because max is applied last.
POINT BalloonOrigin(POINT anchor, SIZE size, const RECT& screen) {
    const int32_t right = screen.right - size.cx - kScreenMargin;
    const int32_t x =
        std::max(screen.left + kScreenMargin, std::min(anchor.x - size.cx / 2, right));
    int32_t y = anchor.y + kAnchorGap;
    if (y > screen.bottom - size.cy - kScreenMargin) y = anchor.y - size.cy - kAnchorGap;
    return POINT{x, y};
}

// Compares squared distances from the point to each screen, 0 for one that contains it. With no
// screens listed, a default-sized one at the origin is assumed.
RECT ScreenAround(POINT point) {
    const std::vector<THostScreen> screens = HostScreens();
    if (screens.empty()) return RECT{0, 0, kDefaultScreenWidth, kDefaultScreenHeight};
    const THostScreen* nearest = &screens.front();
    int64_t best = -1;
    for (const THostScreen& screen : screens) {
        const RECT& r = screen.bounds;
        // Right and bottom edges are exclusive, hence the + 1: for x 1920, a screen from 0 to 1920
        // is 1 away and a neighbour starting at 1920 is 0 away.
        const int64_t dx = point.x < r.left     ? r.left - point.x
                           : point.x >= r.right ? point.x - r.right + 1
                                                : 0;
        const int64_t dy = point.y < r.top       ? r.top - point.y
                           : point.y >= r.bottom ? point.y - r.bottom + 1
                                                 : 0;
        const int64_t distance = dx * dx + dy * dy;
        // A best of -1 means that no screen has been measured yet. The strict comparison keeps the
        // earlier screen on a tie.
        if (best < 0 || distance < best) {
            best = distance;
            nearest = &screen;
        }
    }
    return nearest->bounds;
}

// The two rows are complements, so pixels with x + y even are dark: at (0, 0) the mask 0x8000
// meets a clear bit of 0x5555, at (0, 1) a set bit of 0xAAAA.
bool ShadowPixelDarkened(int32_t x, int32_t y) {
    const uint16_t row = (y & 1) ? kHelpShadowRowOdd : kHelpShadowRowEven;
    // The leftmost pixel is the row's highest bit; a clear bit darkens.
    return !(row & (0x8000 >> (x & 7)));
}

// An empty text shows nothing, even with a title. The window closes and frees itself, so the
// returned handle can go stale at the next input.
HWND ShowHelpBalloon(const std::u16string& text, const std::u16string& title, POINT anchor,
                     HWND owner) {
    if (text.empty() || !RegisterHelpClass()) return nullptr;
    auto content = std::make_unique<TBalloonContent>();
    content->text = LayOutBalloonText(text, title);
    const SIZE size = BalloonSize(content->text);
    // The balloon stays on the screen of the point it explains.
    const POINT at = BalloonOrigin(anchor, size, ScreenAround(anchor));
    // Must come before the window is made, or the picture would show the balloon itself.
    content->below = PictureBelow(RECT{at.x, at.y, at.x + size.cx, at.y + size.cy});
    HWND window = CreateWindowExW(0, kHelpWindowClass, u"", kBalloonStyle, at.x, at.y, size.cx,
                                  size.cy, owner, nullptr, gActInstance, nullptr);
    if (!window) return nullptr;
    // From here the window owns the content, and WM_DESTROY deletes it. Until now the unique_ptr
    // frees it if the window could not be made.
    SetPropW(window, kHelpDescriptionProperty, content.release());
    // A paint during creation would have found no content, so the whole window is marked again and
    // painted at once.
    InvalidateRect(window, nullptr, 0);
    UpdateWindow(window);
    return window;
}

LRESULT HelpDescriptionWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kWMCreate:
        // The capture brings clicks outside the balloon to this procedure, and losing it is what
        // closes the balloon.
        SetCapture(window);
        SwitchToolTips(false);
        if (auto* desktop = gDesktop && gDesktop->IsA(kCDesktopClassTag)
                                ? static_cast<CDesktop*>(gDesktop)
                                : nullptr)
            desktop->SetStdCursor();
        return 0;
    case kWMPaint:
        PaintBalloon(window);
        return 0;
    case kWMKeyDown:
        ReleaseCapture();
        return 0;
    case kWMLButtonDown:
    case kWMRButtonDown:
    case kWMMButtonDown: {
        // Where the click goes is decided before the capture goes, which takes the balloon.
        POINT screen{};
        const bool passes = PassedClickPlace(window, lParam, &screen);
        ReleaseCapture();
        if (passes) PassClickTo(screen, message, wParam);
        return 0;
    }
    case kWMCaptureChanged:
        // Reached through the ReleaseCapture calls above and also when another window takes the
        // capture.
        DestroyWindow(window);
        return 0;
    case kWMDestroy:
        delete static_cast<TBalloonContent*>(RemovePropW(window, kHelpDescriptionProperty));
        SwitchToolTips(true);
        // The balloon took the keys while it showed; the window it stood over has them again.
        if (GetActiveWindow() == window)
            if (HWND owner = GetWindow(window, kGWOwner); owner && IsWindowVisible(owner))
                SetActiveWindow(owner);
        return DefWindowProcW(window, message, wParam, lParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
