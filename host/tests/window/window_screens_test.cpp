// Screens given to the headless back end (numbered, bounded, found by rectangle), the
// in-process clipboard, scrolling pixels, and a screenshot of painted windows that Pillow reads
// back as painted.
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "host/tests/font_test_support.h"
#include "host/graphics/graphics_brush.h"
#include "host/graphics/graphics_context.h"
#include "host/graphics/graphics_region.h"
#include "host/window/clipboard/clipboard.h"
#include "host/window/headless.h"
#include "host/window/screens.h"
#include "host/window/window_backend.h"
#include "host/window/window_manager.h"
#include "host/window/painting/screenshot.h"
#include "host/tests/window_test_support.h"

using namespace WindowTest;

namespace {

class WindowScreens : public TWindowTest {};

BOOL CollectMonitor(HMONITOR monitor, HDC, RECT* area, LPARAM data) {
    reinterpret_cast<std::vector<std::pair<HMONITOR, RECT>>*>(data)->push_back({monitor, *area});
    return 1;
}

TEST_F(WindowScreens, TwoScreensWithWorkAreas) {
    THostScreen left;
    left.bounds = {0, 0, 1920, 1080};
    left.work = {0, 0, 1920, 1040};
    THostScreen right;
    right.bounds = {1920, 0, 3200, 1024};
    right.work = {1920, 30, 3200, 1024};
    right.dpi = 120;
    ASSERT_TRUE(SetHostScreens({left, right}));
    EXPECT_EQ(GetSystemMetrics(kSMCMonitors), 2);
    EXPECT_EQ(GetSystemMetrics(kSMCxScreen), 1920);
    EXPECT_EQ(GetSystemMetrics(kSMCxVirtualScreen), 3200);
    EXPECT_EQ(GetSystemMetrics(kSMCyVirtualScreen), 1080);
    EXPECT_EQ(GetDeviceCaps(nullptr, kLogPixelsX), 96);
    std::vector<std::pair<HMONITOR, RECT>> seen;
    ASSERT_TRUE(
        EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&seen)));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].second, left.bounds);
    EXPECT_EQ(seen[1].second, right.bounds);
    // Clipped enumeration gives only what overlaps, cut to the clip.
    seen.clear();
    const RECT clip{3000, 100, 4000, 200};
    EnumDisplayMonitors(nullptr, &clip, CollectMonitor, reinterpret_cast<LPARAM>(&seen));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, (RECT{3000, 100, 3200, 200}));
    MONITORINFOEXW info;
    ASSERT_TRUE(GetMonitorInfoW(seen[0].first, &info));
    EXPECT_EQ(info.rcMonitor, right.bounds);
    EXPECT_EQ(info.rcWork, right.work);
    EXPECT_EQ(info.dwFlags, 0u);
    EXPECT_EQ(std::u16string(info.szDevice), u"\\\\.\\DISPLAY2");
    // Found by the largest overlap, and as the flags say without one.
    struct TCase {
        RECT rect;
        uint32_t flags;
        int screen; // 1-based, 0 for none
    };
    const TCase cases[] = {
        {{1900, 10, 2100, 50}, kMonitorDefaultToNull, 2},
        {{1800, 10, 1950, 50}, kMonitorDefaultToNull, 1},
        {{5000, 10, 5100, 50}, kMonitorDefaultToNull, 0},
        {{5000, 10, 5100, 50}, kMonitorDefaultToPrimary, 1},
        {{5000, 10, 5100, 50}, kMonitorDefaultToNearest, 2},
        {{-500, -500, -400, -400}, kMonitorDefaultToNearest, 1},
    };
    for (const auto& c : cases) {
        const HMONITOR found = MonitorFromRect(&c.rect, c.flags);
        if (c.screen == 0) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        MONITORINFO plain;
        ASSERT_TRUE(GetMonitorInfoW(found, &plain));
        EXPECT_EQ(plain.rcMonitor, c.screen == 1 ? left.bounds : right.bounds);
        EXPECT_EQ(plain.dwFlags, c.screen == 1 ? kMonitorInfoPrimary : 0u);
    }
    EXPECT_EQ(MonitorFromPoint({2000, 500}, kMonitorDefaultToNull), seen[0].first);
    HWND w = Make('W', 0, 2500, 100, 100, 100);
    EXPECT_EQ(MonitorFromWindow(w, kMonitorDefaultToNull), seen[0].first);
    EXPECT_FALSE(GetMonitorInfoW(nullptr, &info));
    // Maximising fills the work area of the window's screen.
    ShowWindow(w, kSWShowMaximized);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r, right.work);
    EXPECT_EQ(GetWindowLongPtrW(w, kGWLStyle) & kWSMaximize, kWSMaximize);
    ShowWindow(w, kSWRestore);
    GetWindowRect(w, &r);
    EXPECT_EQ(r, (RECT{2500, 100, 2600, 200}));
    // A list that cannot be taken gives the default screen back.
    EXPECT_FALSE(SetHostScreens({}));
    EXPECT_EQ(GetSystemMetrics(kSMCMonitors), 1);
    EXPECT_EQ(GetSystemMetrics(kSMCxScreen), kDefaultScreenWidth);
}

TEST_F(WindowScreens, ClipboardOfFormats) {
    const uint32_t mine = HostRegisterClipboardFormat(u"Vorlano Test Format");
    EXPECT_GE(mine, kClipboardFirstRegistered);
    EXPECT_EQ(HostRegisterClipboardFormat(u"VORLANO test format"), mine);
    EXPECT_EQ(HostClipboardFormatName(mine), u"Vorlano Test Format");
    EXPECT_EQ(HostRegisterClipboardFormat(u""), 0u);
    HWND a = Make('A', 0, 0, 0, 10, 10);
    HWND b = Make('B', 0, 0, 0, 10, 10);
    const uint32_t before = HostClipboardSequenceNumber();
    EXPECT_FALSE(HostSetClipboardData(mine, {1})); // not open
    ASSERT_TRUE(HostOpenClipboard(a));
    EXPECT_FALSE(HostOpenClipboard(b)); // held by a
    ASSERT_TRUE(HostEmptyClipboard());
    EXPECT_TRUE(HostSetClipboardData(kClipboardUnicodeText, {'h', 0, 'i', 0}));
    EXPECT_TRUE(HostSetClipboardData(mine, {1, 2, 3}));
    EXPECT_TRUE(HostSetClipboardData(mine, {4}));
    EXPECT_TRUE(HostCloseClipboard());
    EXPECT_EQ(HostClipboardOwner(), a);
    EXPECT_EQ(HostClipboardSequenceNumber() - before, 4u);
    EXPECT_EQ(HostClipboardFormats(), (std::vector<uint32_t>{kClipboardUnicodeText, mine}));
    std::vector<uint8_t> data;
    ASSERT_TRUE(HostGetClipboardData(mine, &data));
    EXPECT_EQ(data, (std::vector<uint8_t>{4}));
    EXPECT_FALSE(HostIsClipboardFormatAvailable(kClipboardText));
    ASSERT_TRUE(HostOpenClipboard(b));
    ASSERT_TRUE(HostEmptyClipboard());
    HostCloseClipboard();
    EXPECT_TRUE(HostClipboardFormats().empty());
    EXPECT_EQ(HostClipboardOwner(), b);
}

// The owner's data rendered when asked for: the promised formats follow the data set, each is
// rendered on every request until the promise is kept for good or an emptying drops it.
class TCountingRenderer final : public IHostClipboardSource {
public:
    std::vector<uint32_t> Formats() override { return {kClipboardText, kClipboardUnicodeText}; }
    bool Render(uint32_t format, std::vector<uint8_t>* data) override {
        ++renders;
        *data = {static_cast<uint8_t>(format)};
        return format == kClipboardText;
    }
    int renders = 0;
};

TEST_F(WindowScreens, PromisedClipboardDataIsRenderedWhenAskedFor) {
    HWND a = Make('A', 0, 0, 0, 10, 10);
    TCountingRenderer renderer;
    EXPECT_FALSE(HostPromiseClipboardData(&renderer)) << "not open";
    ASSERT_TRUE(HostOpenClipboard(a));
    ASSERT_TRUE(HostEmptyClipboard());
    EXPECT_TRUE(HostSetClipboardData(kClipboardUnicodeText, {'u', 0}));
    ASSERT_TRUE(HostPromiseClipboardData(&renderer));
    HostCloseClipboard();
    EXPECT_EQ(renderer.renders, 0) << "nothing rendered before it is asked for";
    EXPECT_EQ(HostClipboardFormats(),
              (std::vector<uint32_t>{kClipboardUnicodeText, kClipboardText}));
    EXPECT_TRUE(HostIsClipboardFormatAvailable(kClipboardText));
    EXPECT_EQ(renderer.renders, 0);
    std::vector<uint8_t> data;
    ASSERT_TRUE(HostGetClipboardData(kClipboardText, &data));
    EXPECT_EQ(data, (std::vector<uint8_t>{kClipboardText}));
    ASSERT_TRUE(HostGetClipboardData(kClipboardUnicodeText, &data));
    EXPECT_EQ(data, (std::vector<uint8_t>{'u', 0})) << "data set comes before the promise";
    EXPECT_EQ(renderer.renders, 1);
    // Kept for good: what renders stays, the renderer is asked no more.
    HostRenderPromisedClipboardData();
    const int kept = renderer.renders;
    ASSERT_TRUE(HostGetClipboardData(kClipboardText, &data));
    EXPECT_EQ(data, (std::vector<uint8_t>{kClipboardText}));
    EXPECT_EQ(renderer.renders, kept);
    // A new promise goes with the next emptying.
    ASSERT_TRUE(HostOpenClipboard(a));
    ASSERT_TRUE(HostEmptyClipboard());
    ASSERT_TRUE(HostPromiseClipboardData(&renderer));
    ASSERT_TRUE(HostEmptyClipboard());
    HostCloseClipboard();
    EXPECT_TRUE(HostClipboardFormats().empty());
    EXPECT_FALSE(HostGetClipboardData(kClipboardText, &data));
}

// A display back end that counts the requests to keep the clipboard after the program.
class TKeepingBackEnd final : public IHostWindowBackEnd {
public:
    void TopLevelChanged(HWND) override {}
    void SurfaceChanged(HWND, const RECT&) override {}
    void TopLevelDestroyed(HWND) override {}
    void KeepClipboard() override { ++keeps; }
    int keeps = 0;
};

// Installs a back end for its scope; the headless one again after it.
struct TInstalledBackEnd {
    explicit TInstalledBackEnd(IHostWindowBackEnd* backEnd) { SetHostWindowBackEnd(backEnd); }
    ~TInstalledBackEnd() { SetHostWindowBackEnd(nullptr); }
};

// Only the program's own data is handed to the display to keep: another program's stays that
// program's.
TEST_F(WindowScreens, TheProgramsOwnClipboardDataIsHandedToTheDisplayToKeep) {
    HWND a = Make('A', 0, 0, 0, 10, 10);
    ASSERT_TRUE(HostWindowsAreHeadless());
    TKeepingBackEnd display;
    TInstalledBackEnd installed(&display);
    ASSERT_TRUE(HostOpenClipboard(a));
    ASSERT_TRUE(HostEmptyClipboard());
    ASSERT_TRUE(HostSetClipboardData(kClipboardText, {'a', 0}));
    HostCloseClipboard();
    HostKeepClipboardData();
    EXPECT_EQ(display.keeps, 1);
    ASSERT_TRUE(HostOpenClipboard(nullptr));
    ASSERT_TRUE(HostEmptyClipboard());
    ASSERT_TRUE(HostSetClipboardData(kClipboardText, {'b', 0}));
    HostCloseClipboard();
    HostKeepClipboardData();
    EXPECT_EQ(display.keeps, 1) << "another program's data";
    ASSERT_TRUE(HostOpenClipboard(nullptr));
    ASSERT_TRUE(HostEmptyClipboard());
    HostCloseClipboard();
}

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;

// Paints its client in the colour kept in the window's user data.
LRESULT PaintingProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message != kWMPaint) return DefWindowProcW(window, message, wParam, lParam);
    PAINTSTRUCT paint;
    HDC context = BeginPaint(window, &paint);
    HostGraphics::TGraphicsStatus status;
    auto graphics = HostGraphics::TGraphics::FromDeviceContext(*context, &status);
    RECT client;
    GetClientRect(window, &client);
    const auto colour = static_cast<uint32_t>(GetWindowLongPtrW(window, kGWLUserData));
    graphics->FillRectangle(
        HostGraphics::TBrush::Solid(colour),
        {0, 0, static_cast<float>(client.right), static_cast<float>(client.bottom)});
    graphics->Flush();
    EndPaint(window, &paint);
    return 0;
}

TEST_F(WindowScreens, ScreenshotOfPaintedWindowsReadsBackInPillow) {
    const std::string python = FontTest::PythonWithModule("PIL");
    if (python.empty()) GTEST_SKIP() << "python3-pil is needed (tools/setup installs it)";
    ASSERT_TRUE(SetHostScreens({THostScreen{{0, 0, 300, 200}, {0, 0, 300, 200}, 96}}));
    auto paintWith = [](HWND w, uint32_t colour) {
        SetWindowLongPtrW(w, kGWLUserData, static_cast<LONG_PTR>(colour));
        SetWindowLongPtrW(w, kGWLWndProc, reinterpret_cast<LONG_PTR>(PaintingProcedure));
        InvalidateRect(w, nullptr, 1);
    };
    HWND back = Make('R', kWSVisible | kWSClipChildren, 10, 10, 100, 80);
    HWND inner = Make('I', kWSChild | kWSVisible, 20, 20, 30, 20, back);
    HWND front = Make('G', kWSVisible, 80, 50, 60, 60);
    paintWith(back, kRed);
    paintWith(inner, kBlue);
    paintWith(front, kGreen);
    Drain();
    std::vector<uint8_t> png;
    ASSERT_TRUE(HostScreenshotPng(&png));
    char folder[] = "/tmp/vorlano-screenshot-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/shot.png";
    ASSERT_TRUE(FontTest::WriteFile(file, png));
    const char* script = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
print(im.size[0], im.size[1])
for p in sys.argv[2:]:
    x, y = map(int, p.split(','))
    print('%02x%02x%02x' % im.getpixel((x, y)))
)";
    std::string output;
    ASSERT_TRUE(FontTest::RunProgram({python, "-c", script, file, "5,5", "15,15", "35,35", "100,60",
                                      "120,100", "60,80", "200,150"},
                                     &output));
    std::istringstream lines(output);
    std::string width, height;
    lines >> width >> height;
    EXPECT_EQ(width + "x" + height, "300x200");
    std::vector<std::string> colours;
    for (std::string colour; lines >> colour;)
        colours.push_back(colour);
    // Desktop, red top-level, blue child, green top-level above red, green alone, red, desktop.
    EXPECT_EQ(colours, (std::vector<std::string>{"000000", "ff0000", "0000ff", "00ff00", "00ff00",
                                                 "ff0000", "000000"}));
    ::unlink(file.c_str());
    ::rmdir(folder);
    (void)inner;
}

TEST_F(WindowScreens, PaintingLeavesWhatLiesAboveAloneAndFillsATopLevelUnderAnother) {
    auto paintWith = [](HWND w, uint32_t colour) {
        SetWindowLongPtrW(w, kGWLUserData, static_cast<LONG_PTR>(colour));
        SetWindowLongPtrW(w, kGWLWndProc, reinterpret_cast<LONG_PTR>(PaintingProcedure));
        InvalidateRect(w, nullptr, 1);
    };
    const uint32_t clips = kWSVisible | kWSClipSiblings | kWSClipChildren;
    HWND back = Make('B', clips, 0, 0, 200, 150);
    // Two overlapping children, the later one above; the lower one has a child of its own
    // that does not clip its siblings.
    HWND lower = Make('L', kWSChild | clips, 10, 10, 80, 80, back);
    HWND inner = Make('I', kWSChild | kWSVisible, 0, 0, 80, 80, lower);
    HWND upper = Make('U', kWSChild | clips, 50, 50, 80, 80, back);
    // A top-level above the first one, as a dialog over the frame.
    HWND over = Make('O', clips, 100, 20, 60, 40);
    paintWith(back, kRed);
    paintWith(inner, kBlue);
    paintWith(upper, kGreen);
    paintWith(over, kRed);
    Drain();
    HDC context = GetDC(back);
    ASSERT_NE(context, nullptr);
    auto pixelAt = [&](int32_t x, int32_t y) {
        uint32_t pixel = 0;
        context->surface->GetPixel(x, y, &pixel);
        return pixel | 0xFF000000;
    };
    EXPECT_EQ(pixelAt(20, 20), kBlue);
    EXPECT_EQ(pixelAt(70, 70), kGreen);
    // The first top-level's own surface holds all of it, also where the second one covers it.
    EXPECT_EQ(pixelAt(170, 10), kRed);
    EXPECT_EQ(pixelAt(120, 30), kRed);
    // The lower child's child, painted again, and the lower child's frame drawn over, leave
    // the child above them as it was.
    InvalidateRect(inner, nullptr, 1);
    Drain();
    EXPECT_EQ(pixelAt(70, 70), kGreen);
    EXPECT_EQ(pixelAt(20, 20), kBlue);
    HDC frame = GetWindowDC(lower);
    ASSERT_NE(frame, nullptr);
    {
        HostGraphics::TGraphicsStatus status;
        auto graphics = HostGraphics::TGraphics::FromDeviceContext(*frame, &status);
        graphics->FillRectangle(HostGraphics::TBrush::Solid(kRed), {0, 0, 80, 80});
        graphics->Flush();
    }
    EXPECT_EQ(ReleaseDC(lower, frame), 1);
    EXPECT_EQ(pixelAt(70, 70), kGreen);
    EXPECT_EQ(pixelAt(20, 20), kRed);
    EXPECT_EQ(ReleaseDC(back, context), 1);
}

TEST_F(WindowScreens, ScrollingMovesPixelsAndTellsWhatWasUncovered) {
    HWND w = Make('W', kWSVisible, 0, 0, 40, 20);
    SetWindowLongPtrW(w, kGWLUserData, static_cast<LONG_PTR>(kRed));
    SetWindowLongPtrW(w, kGWLWndProc, reinterpret_cast<LONG_PTR>(PaintingProcedure));
    InvalidateRect(w, nullptr, 1);
    Drain();
    HDC context = GetDC(w);
    ASSERT_NE(context, nullptr);
    {
        HostGraphics::TGraphicsStatus status;
        auto graphics = HostGraphics::TGraphics::FromDeviceContext(*context, &status);
        graphics->FillRectangle(HostGraphics::TBrush::Solid(kBlue), {0, 0, 10, 20});
        graphics->Flush();
    }
    HostGraphics::TRegion uncovered;
    RECT bounds;
    ASSERT_TRUE(ScrollDC(context, 5, 0, nullptr, nullptr, &uncovered, &bounds));
    EXPECT_EQ(bounds, (RECT{0, 0, 5, 20}));
    uint32_t pixel = 0;
    context->surface->GetPixel(12, 5, &pixel);
    EXPECT_EQ(pixel | 0xFF000000, kBlue); // moved right by five
    context->surface->GetPixel(16, 5, &pixel);
    EXPECT_EQ(pixel | 0xFF000000, kRed);
    EXPECT_EQ(ReleaseDC(w, context), 1);
    EXPECT_EQ(ReleaseDC(w, context), 0);
}

} // namespace
