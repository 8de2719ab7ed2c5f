// The context-help balloon on headless windows: titles lose a closing ellipsis, the balloon
// stays on the screen, its screenshot shows the yellow body, the bold title and the dithered
// shadow; a key or a click closes it, and a click in a corner the shadow leaves empty reaches
// the window below. WM_HELP outside the frame's context-help mode is left alone.
#include "desktop/windows/help_balloon.h"

#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "host/graphics/device_context.h"
#include "host/graphics/graphics_bitmap.h"
#include "host/graphics/graphics_context.h"
#include "host/graphics/image_codec.h"
#include "host/messages/message_numbers.h"
#include "host/window/screens.h"
#include "host/window/painting/screenshot.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/window_procedures/window_proc_registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char16_t kBelowClass[] = u"HelpBalloonBelow";

// The clicks the window below the balloon heard, in its client coordinates.
std::vector<POINT> sBelowClicks;

LRESULT BelowProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMPaint) {
        PAINTSTRUCT paint;
        HDC context = BeginPaint(window, &paint);
        HostGraphics::TGraphicsStatus status;
        if (auto graphics = HostGraphics::TGraphics::FromDeviceContext(*context, &status)) {
            graphics->Clear(0xFFFFFFFF);
            graphics->Flush();
        }
        EndPaint(window, &paint);
        return 0;
    }
    if (message == kWMLButtonDown)
        sBelowClicks.push_back(
            POINT{static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>(lParam >> 16)});
    return DefWindowProcW(window, message, wParam, lParam);
}

class HelpBalloonTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetHostScreens({THostScreen{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 740}, 96}});
        sBelowClicks.clear();
        WNDCLASSEXW below;
        below.lpfnWndProc = &BelowProcedure;
        below.lpszClassName = kBelowClass;
        RegisterClassExW(&below);
    }
    void TearDown() override {
        if (balloon && IsWindow(balloon)) DestroyWindow(balloon);
        if (underneath) DestroyWindow(underneath);
        Drain();
        UnregisterClassW(kBelowClass, nullptr);
        SetHostScreens({});
    }
    static void Drain() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove))
            DispatchMessageW(&message);
    }
    HWND MakeBelow(RECT at) {
        underneath = CreateWindowExW(0, kBelowClass, u"below", kWSPopup | kWSVisible, at.left,
                                     at.top, at.right - at.left, at.bottom - at.top, nullptr,
                                     nullptr, nullptr, nullptr);
        return underneath;
    }
    HWND balloon = nullptr;
    HWND underneath = nullptr;
};

TEST(HelpBalloonTitle, AClosingEllipsisGoesUnlessNothingWouldBeLeft) {
    struct TCase {
        std::u16string title;
        std::u16string shown;
    };
    const TCase cases[] = {
        {u"Insert Picture...", u"Insert Picture"},
        {u"Insert Picture\u2026", u"Insert Picture"},
        {u"A...", u"A"},
        {u"\u2026", u"\u2026"}, // a lone ellipsis stays
        {u"...", u"..."},       // three full stops alone are not shortened
        {u"Ab\u2026", u"Ab"},
        {u"Plain", u"Plain"},
        {u"Dots.. ", u"Dots.. "},
    };
    for (const TCase& c : cases) {
        const std::u16string shown = BalloonTitle(c.title);
        EXPECT_EQ(shown, c.shown) << std::string(c.title.begin(), c.title.end());
    }
}

TEST(HelpBalloonPlace, TheBalloonStaysOnTheScreen) {
    struct TCase {
        const char* name;
        POINT anchor;
        POINT origin;
    };
    const SIZE size{200, 60};
    // A screen of 1024 × 768.
    const TCase cases[] = {
        {"below and centred", {500, 300}, {400, 310}},
        {"near the bottom: above the point", {500, 720}, {400, 650}},
        {"at the last row that fits below", {500, 693}, {400, 703}},
        {"one row further: above", {500, 694}, {400, 624}},
        {"near the left edge", {30, 300}, {5, 310}},
        {"near the right edge", {1000, 300}, {819, 310}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const POINT at = BalloonOrigin(c.anchor, size, RECT{0, 0, 1024, 768});
        EXPECT_EQ(at.x, c.origin.x);
        EXPECT_EQ(at.y, c.origin.y);
    }
}

TEST(HelpBalloonPlace, OnASecondScreenTheBalloonStaysOnThatScreen) {
    // A second screen of 800 × 600 to the right of the first: a point near its right edge keeps
    // the balloon on it, a point near its left edge does not push it onto the first.
    const std::vector<THostScreen> before = HostScreens();
    SetHostScreens({THostScreen{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 740}, 96},
                    THostScreen{RECT{1024, 0, 1824, 600}, RECT{1024, 0, 1824, 600}, 96}});
    const SIZE size{200, 60};
    const POINT right = BalloonOrigin(POINT{1800, 100}, size, ScreenAround(POINT{1800, 100}));
    EXPECT_EQ(right.x, 1824 - 200 - 5);
    const POINT left = BalloonOrigin(POINT{1030, 580}, size, ScreenAround(POINT{1030, 580}));
    EXPECT_EQ(left.x, 1024 + 5);
    EXPECT_EQ(left.y, 580 - 60 - 10) << "near that screen's bottom: above the point";
    SetHostScreens(before);
}

TEST(HelpBalloonShadow, ThePatternRowsAlternate) {
    // Rows of 0x5555 and 0xAAAA: a clear bit darkens, the leftmost pixel being the high bit.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(ShadowPixelDarkened(x, y), (x + y) % 2 == 0) << x << "," << y;
}

TEST_F(HelpBalloonTest, TheScreenshotShowsTheYellowBodyTheBoldTitleAndTheShadow) {
    // A white window below the balloon, as an application's window would be.
    MakeBelow(RECT{200, 200, 800, 600});
    UpdateWindow(underneath);
    Drain();
    balloon = ShowHelpBalloon(u"Prints the document on the chosen printer.\nAll pages.",
                              u"Print...", POINT{400, 300}, nullptr);
    ASSERT_NE(balloon, nullptr);
    Drain();
    EXPECT_EQ(GetCapture(), balloon) << "the balloon holds the capture";
    char16_t className[32] = {};
    GetClassNameW(balloon, className, 32);
    EXPECT_EQ(std::u16string(className), kHelpWindowClass);
    RECT place;
    GetWindowRect(balloon, &place);
    const THelpBalloonText laid =
        LayOutBalloonText(u"Prints the document on the chosen printer.\nAll pages.", u"Print...");
    EXPECT_EQ(laid.title, u"Print");
    ASSERT_EQ(laid.lines.size(), 2u);
    const SIZE size = BalloonSize(laid);
    EXPECT_EQ(place.right - place.left, size.cx);
    EXPECT_EQ(place.bottom - place.top, size.cy);
    EXPECT_EQ(place.top, 310) << "10 pixels below the point";

    std::vector<uint8_t> png;
    ASSERT_TRUE(HostScreenshotPng(&png, &place));
    if (const char* keep = std::getenv("VORLANO_KEEP_SCREENSHOTS")) {
        const std::string path = std::string(keep) + "/help_balloon.png";
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(png.data(), 1, png.size(), file);
            std::fclose(file);
        }
    }
    std::unique_ptr<HostGraphics::TBitmap> shot;
    ASSERT_EQ(HostGraphics::DecodePng(png.data(), png.size(), &shot),
              HostGraphics::TGraphicsStatus::kOk);
    const int32_t w = size.cx;
    const int32_t h = size.cy;
    auto pixel = [&](int32_t x, int32_t y) {
        uint32_t argb = 0;
        shot->GetPixel(x, y, &argb);
        return argb & 0x00FFFFFF;
    };
    // The body: the yellow between the frame and the text.
    EXPECT_EQ(pixel(w - kHelpShadowWidth - 4, h - kHelpShadowWidth - 4), 0xFFFFECu);
    EXPECT_EQ(pixel(4, h - kHelpShadowWidth - 4), 0xFFFFECu);
    // The black outline and the grey frame inside it.
    EXPECT_EQ(pixel(0, 10), 0x000000u);
    EXPECT_EQ(pixel(1, 10), 0xC0C0C0u);
    // The bold title: dark pixels in its line, none above it.
    int dark = 0;
    for (int32_t y = 5; y < 5 + static_cast<int32_t>(laid.titleHeight); ++y)
        for (int32_t x = 10; x < 10 + static_cast<int32_t>(laid.titleWidth); ++x)
            if ((pixel(x, y) & 0xFF) < 0x60) ++dark;
    EXPECT_GT(dark, 20) << "the title is drawn";
    for (int32_t x = 10; x < 10 + static_cast<int32_t>(laid.titleWidth); ++x)
        EXPECT_EQ(pixel(x, 3), 0xFFFFECu);
    // The shadow: every other pixel darkened over the white window below, in both strips; the
    // corners the shadow leaves empty show the window below.
    for (int32_t x = w - kHelpShadowWidth; x < w; ++x)
        for (int32_t y = 10; y < 14; ++y)
            EXPECT_EQ(pixel(x, y), ShadowPixelDarkened(x, y) ? 0u : 0xFFFFFFu) << x << "," << y;
    for (int32_t y = h - kHelpShadowWidth; y < h; ++y)
        for (int32_t x = 20; x < 24; ++x)
            EXPECT_EQ(pixel(x, y), ShadowPixelDarkened(x, y) ? 0u : 0xFFFFFFu) << x << "," << y;
    EXPECT_EQ(pixel(1, h - 2), 0xFFFFFFu) << "the bottom-left corner shows what lies below";
    EXPECT_EQ(pixel(w - 2, 1), 0xFFFFFFu) << "the top-right corner too";
}

TEST_F(HelpBalloonTest, AKeyPressClosesTheBalloon) {
    balloon = ShowHelpBalloon(u"Help", u"", POINT{300, 300}, nullptr);
    ASSERT_NE(balloon, nullptr);
    SendMessageW(balloon, kWMKeyDown, 'A', 0);
    EXPECT_FALSE(IsWindow(balloon));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(HelpBalloonTest, AClickInTheShadowCornerReachesTheWindowBelowAndClosesTheBalloon) {
    HWND below = MakeBelow(RECT{100, 100, 700, 500});
    balloon = ShowHelpBalloon(u"Help text", u"Title", POINT{400, 200}, nullptr);
    ASSERT_NE(balloon, nullptr);
    RECT place;
    GetWindowRect(balloon, &place);
    const int32_t h = place.bottom - place.top;
    // The bottom-left corner below the balloon's body, where the shadow leaves a gap; the
    // pointer is there, as it is for a click.
    SetCursorPos(place.left + 2, place.top + h - 2);
    SendMessageW(balloon, kWMLButtonDown, 0, static_cast<LPARAM>((h - 2) << 16 | 2));
    EXPECT_FALSE(IsWindow(balloon));
    Drain();
    ASSERT_EQ(sBelowClicks.size(), 1u);
    POINT expected{place.left + 2, place.top + h - 2};
    ScreenToClient(below, &expected);
    EXPECT_EQ(sBelowClicks[0].x, expected.x);
    EXPECT_EQ(sBelowClicks[0].y, expected.y);
    // A click on the body closes a balloon without passing on.
    balloon = ShowHelpBalloon(u"Help text", u"Title", POINT{400, 200}, nullptr);
    SendMessageW(balloon, kWMLButtonDown, 0, static_cast<LPARAM>(20 << 16 | 20));
    EXPECT_FALSE(IsWindow(balloon));
    Drain();
    EXPECT_EQ(sBelowClicks.size(), 1u);
}

TEST_F(HelpBalloonTest, NoTextShowsNothing) {
    EXPECT_EQ(ShowHelpBalloon(u"", u"Title", POINT{300, 300}, nullptr), nullptr);
}

TEST(FrameHelp, OutsideContextHelpModeHelpIsLeftAloneAndInItAMissingRecordIsRefused) {
    auto* frame = new CMDIFrame;
    HELPINFO info;
    LRESULT result = 0;
    EXPECT_FALSE(frame->HandleHelp(frame, 0, &info, &result));
    EXPECT_FALSE(frame->HandleHelp(frame, 0, nullptr, &result)) << "outside the mode";
    // In the mode (while the context-help command runs) a missing record throws.
    struct TModeContext final : Sorvex::Win::TWindowProcContext {
        CMDIFrame* frame = nullptr;
        int32_t status = 0;
        void CallNextProc(HWND, uint32_t, WPARAM, LPARAM, int32_t) override {
            status = ErrorStatusOf([this] {
                LRESULT r = 0;
                frame->HandleHelp(frame, 0, nullptr, &r);
            });
        }
    } context;
    context.frame = frame;
    frame->WindowProc(nullptr, kWMSysCommand, kSCContextHelp, 0, &result, &context);
    EXPECT_EQ(static_cast<uint32_t>(context.status), 0x80041018u);
    frame->Release();
}

} // namespace
