// The frames we draw: for each kind of frame the client rectangle is what the system metrics
// say, and each area of the frame answers its hit-test code.
#include <cstring>

#include "host/graphics/graphics_bitmap.h"
#include "host/graphics/graphics_text.h"
#include "host/graphics/image_codec.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/window_fonts.h"
#include "host/window/painting/window_icons.h"
#include "host/window/screens.h"
#include "host/window/painting/screenshot.h"
#include "host/window/window_manager.h"
#include "host/tests/window_test_support.h"

using namespace WindowTest;

namespace {

// Checks the drawn window frames from two sides: the geometry that windows report and the pixels
// that reach the screen. Geometry tests create windows at known places and compare client
// rectangles and hit-test answers with sums of system metrics. Pixel tests set up a small host
// screen, let pending work drain, then decode a PNG screenshot and sample it at computed points.
// Fonts, system colours and text wrapping, on which the captions and controls rest, are tested
// directly at the end.
struct TFrameKind {
    const char* name;
    uint32_t style;
    uint32_t exStyle;
    int32_t edgeMetric; // the metric of the frame, or -1 for none
    // The metric of the caption's height, or -1 for a frame without a caption.
    int32_t captionMetric;
    // A sunken client edge adds its own width to the inset, on top of the frame's.
    bool clientEdge;
    bool sizable;
    bool closeBox;
    // Whether the left end of the caption answers as the system menu. It is not the same as having
    // kWSSysMenu: the tool window has that style and still expects plain caption there.
    bool sysMenu;
};

// The rows pair style bits with the metrics and buttons they should lead to. A new row needs its
// edge and caption metrics to match its styles, since the test derives its sample points from
// them.
const TFrameKind kFrameKinds[] = {
    {"main window", kWSOverlappedWindow, 0, kSMCxFrame, kSMCyCaption, false, true, true, true},
    {"dialog", kWSPopup | kWSCaption | kWSSysMenu, kWSExDlgModalFrame, kSMCxDlgFrame, kSMCyCaption,
     false, false, true, true},
    {"tool window", kWSPopup | kWSCaption | kWSSysMenu | kWSThickFrame, kWSExToolWindow, kSMCxFrame,
     kSMCySmCaption, false, true, true, false},
    {"caption without system menu", kWSPopup | kWSCaption, 0, kSMCxDlgFrame, kSMCyCaption, false,
     false, false, false},
    {"bordered pop-up", kWSPopup | kWSBorder, 0, kSMCxBorder, -1, false, false, false, false},
    {"sunken pop-up", kWSPopup, kWSExClientEdge, -1, -1, true, false, false, false},
    {"plain pop-up", kWSPopup, 0, -1, -1, false, false, false, false},
};

// Turns the table's -1 into a width of 0, so the sums below need no special case for a missing
// frame or caption.
int32_t Metric(int32_t index) {
    return index < 0 ? 0 : GetSystemMetrics(index);
}

class WindowFrame : public TWindowTest {};

// Takes each kind of frame through the same steps: the client's size, its origin on the screen,
// then hit tests on points worked out from the metrics.
TEST_F(WindowFrame, ClientRectangleAndAreasFollowTheMetrics) {
    constexpr int32_t kX = 100, kY = 80, kWidth = 300, kHeight = 200;
    for (const auto& kind : kFrameKinds) {
        SCOPED_TRACE(kind.name);
        HWND w = Make('W', kind.style | kWSVisible, kX, kY, kWidth, kHeight, nullptr, kind.exStyle);
        ASSERT_TRUE(w);
        const int32_t edge = Metric(kind.edgeMetric);
        // How far the client lies from the window's outer side. The inset counts on both sides,
        // while the caption is taken off the height once.
        const int32_t inset = edge + (kind.clientEdge ? GetSystemMetrics(kSMCxEdge) : 0);
        const int32_t caption = Metric(kind.captionMetric);
        RECT client;
        ASSERT_TRUE(GetClientRect(w, &client));
        EXPECT_EQ(client.right, kWidth - 2 * inset);
        EXPECT_EQ(client.bottom, kHeight - 2 * inset - caption);
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        EXPECT_EQ(origin, (POINT{kX + inset, kY + inset + caption}));

        // Hit-test messages carry screen coordinates, so the points below include the window's own
        // position.
        auto hit = [w](int32_t x, int32_t y) {
            return static_cast<int32_t>(SendMessageW(w, kWMNCHitTest, 0, PackWords(x, y)));
        };
        // The last column inside the window: 100 + 300 - 1 = 399. Column 400 is already outside
        // and must answer kHTNowhere.
        const int32_t right = kX + kWidth - 1;
        const int32_t bottom = kY + kHeight - 1;
        const int32_t midX = kX + kWidth / 2;
        const int32_t midY = kY + kHeight / 2;
        EXPECT_EQ(hit(midX, midY), kHTClient);
        EXPECT_EQ(hit(kX - 1, midY), kHTNowhere);
        EXPECT_EQ(hit(right + 1, midY), kHTNowhere);
        if (caption) {
            const int32_t captionY = kY + edge + caption / 2;
            // Tool windows have smaller caption buttons. With the wrong metric the points below
            // could miss the middle of the button.
            const int32_t button =
                GetSystemMetrics(kind.captionMetric == kSMCySmCaption ? kSMCxSmSize : kSMCxSize);
            EXPECT_EQ(hit(midX, captionY), kHTCaption);
            // The middle of the close box, counted from the right: past the frame, a one-pixel gap
            // and half a button. Without a close box the same point is ordinary caption.
            EXPECT_EQ(hit(right - edge - 1 - button / 2, captionY),
                      kind.closeBox ? kHTClose : kHTCaption);
            EXPECT_EQ(hit(kX + edge + 1 + button / 2, captionY),
                      kind.sysMenu ? kHTSysMenu : kHTCaption);
        }
        // With no frame metric the outermost column belongs either to the sunken edge, which
        // answers as border, or directly to the client.
        if (edge == 0) {
            EXPECT_EQ(hit(kX, midY), kind.clientEdge ? kHTBorder : kHTClient);
        } else if (!kind.sizable) {
            // A frame that can't be sized answers kHTBorder at its corners as well as along its
            // sides.
            for (const POINT at : {POINT{kX, midY}, POINT{right, midY}, POINT{midX, bottom},
                                   POINT{kX, kY}, POINT{right, bottom}})
                EXPECT_EQ(hit(at.x, at.y), kHTBorder) << at.x << "," << at.y;
        } else {
            // The last two points show that corners reach along the sides: eight pixels below the
            // top left corner, at (100, 88), is still the top left, and (391, 279) is still the
            // bottom right.
            const std::pair<POINT, int32_t> areas[] = {
                {{kX, midY}, kHTLeft},         {{right, midY}, kHTRight},
                {{midX, kY}, kHTTop},          {{midX, bottom}, kHTBottom},
                {{kX, kY}, kHTTopLeft},        {{right, kY}, kHTTopRight},
                {{kX, bottom}, kHTBottomLeft}, {{right, bottom}, kHTBottomRight},
                {{kX, kY + 8}, kHTTopLeft},    {{right - 8, bottom}, kHTBottomRight},
            };
            for (const auto& [at, area] : areas)
                EXPECT_EQ(hit(at.x, at.y), area) << at.x << "," << at.y;
        }
        DestroyWindow(w);
    }
}

// A child's position counts from its parent's client origin, so the hit points add that origin to
// the child's offset of 10.
TEST_F(WindowFrame, ChildFramesSitInTheParentsClient) {
    HWND p = Make('P', kWSOverlappedWindow | kWSVisible, 50, 50, 400, 300);
    HWND c = Make('C', kWSChild | kWSVisible | kWSCaption | kWSSysMenu, 10, 10, 200, 100, p);
    ASSERT_TRUE(p && c);
    POINT origin{0, 0};
    ClientToScreen(p, &origin);
    const int32_t edge = GetSystemMetrics(kSMCxDlgFrame);
    const int32_t caption = GetSystemMetrics(kSMCyCaption);
    const int32_t captionY = origin.y + 10 + edge + caption / 2;
    EXPECT_EQ(SendMessageW(c, kWMNCHitTest, 0, PackWords(origin.x + 100, captionY)), kHTCaption);
    // A child's caption has a close box but no system menu icon.
    EXPECT_EQ(SendMessageW(c, kWMNCHitTest, 0, PackWords(origin.x + 10 + edge + 3, captionY)),
              kHTCaption);
    // The child spans 10 to 209 in the parent's client, so 210 is one past its right side.
    // Stepping back over the frame and four pixels lands in the close box.
    EXPECT_EQ(SendMessageW(c, kWMNCHitTest, 0, PackWords(origin.x + 210 - edge - 4, captionY)),
              kHTClose);
}

// Reads frame colours from a screenshot with four windows that don't overlap, so each sample
// belongs to a single window. Only the first is active; the second and the tool window must show
// the inactive caption colour.
TEST_F(WindowFrame, CaptionsToolWindowsAndEdgesInTheScreenshot) {
    ASSERT_TRUE(SetHostScreens({THostScreen{{0, 0, 400, 300}, {0, 0, 400, 300}, 96}}));
    constexpr uint32_t kFramed = kWSPopup | kWSCaption | kWSSysMenu | kWSThickFrame | kWSVisible;
    HWND active = Make('A', kFramed, 10, 10, 180, 120);
    HWND inactive = Make('B', kFramed, 200, 10, 180, 120);
    HWND tool = Make('T', kFramed, 10, 150, 180, 100, nullptr, kWSExToolWindow);
    HWND plain = Make('P', kWSPopup | kWSVisible, 200, 150, 100, 100);
    ASSERT_TRUE(active && inactive && tool && plain);
    SetActiveWindow(active);
    Drain();
    // These edges are drawn directly, after Drain, so that painting done while draining can't
    // cover them.
    HDC context = GetDC(plain);
    RECT edge{10, 10, 60, 60};
    ASSERT_TRUE(DrawEdge(context, &edge, kEdgeSunken, kBFRect | kBFAdjust));
    // A sunken edge is two lines thick. With kBFAdjust the rectangle shrinks by two pixels a side,
    // from 10..60 to 12..58, leaving the caller the inside.
    EXPECT_EQ(edge, (RECT{12, 12, 58, 58}));
    RECT raised{70, 10, 90, 30};
    ASSERT_TRUE(DrawEdge(context, &raised, kEdgeRaised, kBFRect | kBFMiddle));
    ReleaseDC(plain, context);
    WINDOWINFO info;
    ASSERT_TRUE(GetWindowInfo(active, &info));
    EXPECT_EQ(info.dwWindowStatus, kWSActiveCaption);
    EXPECT_EQ(info.cxWindowBorders, static_cast<uint32_t>(GetSystemMetrics(kSMCxFrame)));
    ASSERT_TRUE(GetWindowInfo(inactive, &info));
    EXPECT_EQ(info.dwWindowStatus, 0u);

    std::vector<uint8_t> png;
    ASSERT_TRUE(HostScreenshotPng(&png));
    std::unique_ptr<HostGraphics::TBitmap> shot;
    ASSERT_EQ(HostGraphics::DecodePng(png.data(), png.size(), &shot),
              HostGraphics::TGraphicsStatus::kOk);
    // Alpha is forced to opaque because the expected system colours are opaque and only the colour
    // channels matter here.
    auto at = [&shot](int32_t x, int32_t y) {
        uint32_t argb = 0;
        shot->GetPixel(x, y, &argb);
        return argb | 0xFF000000u;
    };
    const int32_t frame = GetSystemMetrics(kSMCxFrame);
    const int32_t caption = GetSystemMetrics(kSMCyCaption);
    const int32_t small = GetSystemMetrics(kSMCySmCaption);
    struct TSample {
        const char* what;
        int32_t x, y;
        int32_t colour;
    };
    // Points are in screen coordinates. The plain window starts at (200, 150), so the sunken
    // edge's columns 10 and 59 are at 210 and 259. Row 180 crosses its vertical sides well away
    // from the corners.
    const TSample samples[] = {
        {"active caption", 60, 10 + frame + caption / 2, kColorActiveCaption},
        {"inactive caption", 250, 10 + frame + caption / 2, kColorInactiveCaption},
        {"tool caption", 60, 150 + frame + small / 2, kColorInactiveCaption},
        {"below the small caption", 60, 150 + frame + small + 1,
         static_cast<int32_t>(kColorWindow)},
        {"outer frame", 10, 60, kColor3DLight},
        {"inner frame", 11, 60, kColorBtnHighlight},
        {"sunken outer top left", 210, 180, kColorBtnShadow},
        {"sunken inner top left", 211, 180, kColor3DDkShadow},
        {"sunken outer bottom right", 259, 180, kColorBtnHighlight},
        {"sunken inner bottom right", 258, 180, kColor3DLight},
        {"inside the sunken edge", 230, 180, static_cast<int32_t>(kColorWindow)},
        {"raised middle", 280, 170, static_cast<int32_t>(kColorBtnFace)},
    };
    for (const auto& sample : samples)
        EXPECT_EQ(at(sample.x, sample.y), HostSystemColorArgb(sample.colour)) << sample.what;
    // The close box is drawn in the caption.
    const int32_t button = GetSystemMetrics(kSMCxSize);
    // The close box's leftmost column. The window's right side is at 190, and the frame, a
    // one-pixel gap and the button's width are taken off.
    EXPECT_EQ(at(10 + 180 - frame - 1 - button, 10 + frame + caption / 2),
              HostSystemColorArgb(kColor3DLight));
}

// The screenshot as a bitmap, read through the PNG it is handed out as.
std::unique_ptr<HostGraphics::TBitmap> Screenshot() {
    std::vector<uint8_t> png;
    std::unique_ptr<HostGraphics::TBitmap> shot;
    // Gives null when either the capture or the decoding fails.
    if (!HostScreenshotPng(&png) || HostGraphics::DecodePng(png.data(), png.size(), &shot) !=
                                        HostGraphics::TGraphicsStatus::kOk)
        return nullptr;
    return shot;
}

uint32_t PixelAt(const HostGraphics::TBitmap& shot, int32_t x, int32_t y) {
    uint32_t argb = 0;
    shot.GetPixel(x, y, &argb);
    return argb | 0xFF000000u;
}

// Compares red, green and blue, each within 24, and ignores alpha. Smoothed glyph edges blend with
// the caption, so exact matches could miss ink. For example, channel values 255 and 232 are near,
// 255 and 230 are not.
bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int32_t>(a >> shift & 0xFF) -
                     static_cast<int32_t>(b >> shift & 0xFF)) > 24)
            return false;
    return true;
}

// A 16 × 16 icon: red on the left half, the right half let through by the mask.
struct TTestIcon {
    // Both bitmaps outlive the constructor because the icon test builds further icon records from
    // them. The destructor's body runs before the members are released, so the icon goes first.
    std::unique_ptr<HostGraphics::TBitmap> mask;
    std::unique_ptr<HostGraphics::TBitmap> colour;
    HICON icon = nullptr;
    TTestIcon() {
        HostGraphics::TGraphicsStatus status;
        mask =
            HostGraphics::TBitmap::Create(16, 16, HostGraphics::kPixelFormat1bppIndexed, &status);
        colour = HostGraphics::TBitmap::Create(16, 16, HostGraphics::kPixelFormat32bppRGB, &status);
        // The mask has one bit a pixel, so the colours set below are exactly the two palette
        // entries.
        mask->SetPalette({0xFF000000u, 0xFFFFFFFFu});
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                // Black in the mask means the icon's colour is drawn, white means the background
                // stays. The colour bitmap is black under the white half, so it adds nothing
                // there.
                mask->SetPixel(x, y, x < 8 ? 0xFF000000u : 0xFFFFFFFFu);
                colour->SetPixel(x, y, x < 8 ? 0xFFFF0000u : 0xFF000000u);
            }
        ICONINFO info;
        info.hbmMask = mask.get();
        info.hbmColor = colour.get();
        icon = CreateIconIndirect(&info);
    }
    ~TTestIcon() { DestroyIcon(icon); }
};

TEST_F(WindowFrame, IconsDrawTheirColourWhereTheMaskIsClear) {
    ASSERT_TRUE(SetHostScreens({THostScreen{{0, 0, 200, 200}, {0, 0, 200, 200}, 96}}));
    HWND w = Make('W', kWSPopup | kWSVisible, 0, 0, 100, 100);
    ASSERT_TRUE(w);
    Drain();
    TTestIcon made;
    ASSERT_TRUE(made.icon);
    EXPECT_EQ(HostIconSize(made.icon).cx, 16);
    HDC context = GetDC(w);
    // A size of 0 × 0 draws the icon at its own 16 × 16, covering columns 10 to 25 with the halves
    // meeting at 18.
    ASSERT_TRUE(DrawIconEx(context, 10, 10, made.icon, 0, 0, 0, nullptr, kDINormal));
    // Scaled to 32 × 32 from column 40, the halves meet at 56. Columns 55 and 57, sampled below,
    // lie on either side.
    ASSERT_TRUE(DrawIconEx(context, 40, 10, made.icon, 32, 32, 0, nullptr, kDINormal));
    ASSERT_TRUE(DrawIconEx(context, 10, 50, made.icon, 0, 0, 0, nullptr, kDIMask));
    // The seventh argument picks a frame of an animated cursor, and this icon has no frame 1.
    EXPECT_FALSE(DrawIconEx(context, 0, 0, made.icon, 0, 0, 1, nullptr, kDINormal));
    ReleaseDC(w, context);
    const auto shot = Screenshot();
    ASSERT_TRUE(shot);
    const uint32_t window = HostSystemColorArgb(static_cast<int32_t>(kColorWindow));
    EXPECT_EQ(PixelAt(*shot, 12, 12), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(*shot, 22, 12), window);
    EXPECT_EQ(PixelAt(*shot, 55, 40), 0xFFFF0000u); // scaled: the left half is 16 wide
    EXPECT_EQ(PixelAt(*shot, 57, 40), window);
    EXPECT_EQ(PixelAt(*shot, 12, 52), 0xFF000000u); // the mask alone
    EXPECT_EQ(PixelAt(*shot, 22, 52), 0xFFFFFFFFu);

    // Bad records are refused; an icon is destroyed once.
    ICONINFO info;
    // A record with no bitmaps set is refused.
    EXPECT_EQ(CreateIconIndirect(&info), nullptr);
    HostGraphics::TGraphicsStatus status;
    auto big = HostGraphics::TBitmap::Create(300, 300, HostGraphics::kPixelFormat32bppRGB, &status);
    info.hbmMask = big.get();
    info.hbmColor = made.colour.get();
    EXPECT_EQ(CreateIconIndirect(&info), nullptr);
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
    // Only the mask changes from the refused record, so it was the 300 × 300 mask beside a 16 × 16
    // colour bitmap that made the difference.
    info.hbmMask = made.mask.get();
    HICON other = CreateIconIndirect(&info);
    ASSERT_TRUE(other);
    EXPECT_TRUE(DestroyIcon(other));
    EXPECT_FALSE(DestroyIcon(other));
}

// Whether the extent of drawn ink fits the advance width the font measures: glyphs stand
// inside their advances, a little short of the last one's.
::testing::AssertionResult InkFits(int32_t ink, int32_t advance) {
    // For an advance of 50, ink from 44 to 50 pixels wide passes. The result carries both numbers,
    // so a failing check prints them.
    if (ink <= advance && ink >= advance - 6) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "ink " << ink << " for an advance of " << advance;
}

int32_t RightmostNear(const HostGraphics::TBitmap& shot, int32_t from, int32_t to, int32_t y0,
                      int32_t y1, uint32_t ink) {
    // Stays -1 when no pixel matches. The area is half open: to and y1 are not searched.
    int32_t found = -1;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = from; x < to; ++x)
            if (Near(PixelAt(shot, x, y), ink)) found = std::max(found, x);
    return found;
}

int32_t LeftmostNear(const HostGraphics::TBitmap& shot, int32_t from, int32_t to, int32_t y0,
                     int32_t y1, uint32_t ink) {
    // Gives to when nothing matches. Together with -1 from the search for the right end, an empty
    // caption over a range ending at 300 yields an ink width of -300, which InkFits refuses.
    int32_t found = to;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = from; x < to; ++x)
            if (Near(PixelAt(shot, x, y), ink)) found = std::min(found, x);
    return found;
}

// Measures caption texts with the font from the non-client metrics and compares the widths with
// the ink found in screenshots. The active window's caption starts at the top of the screen, the
// inactive one's 150 rows lower, so the same sums serve both.
TEST_F(WindowFrame, CaptionsShowIconAndTextInTheCaptionFont) {
    ASSERT_TRUE(SetHostScreens({THostScreen{{0, 0, 640, 320}, {0, 0, 640, 320}, 96}}));
    constexpr uint32_t kFramed = kWSPopup | kWSCaption | kWSSysMenu | kWSThickFrame | kWSVisible;
    HWND active = Make('A', kFramed, 0, 0, 600, 100);
    HWND inactive = Make('B', kFramed, 0, 150, 600, 100);
    ASSERT_TRUE(active && inactive);
    TTestIcon made;
    SendMessageW(active, kWMSetIcon, kIconSmall, reinterpret_cast<LPARAM>(made.icon));
    ASSERT_TRUE(SetWindowTextW(active, u"Vorlano"));
    ASSERT_TRUE(SetWindowTextW(inactive, u"Vorlano"));
    SetActiveWindow(active);
    Drain();
    char16_t text[16];
    // The length leaves out the terminator: seven letters.
    EXPECT_EQ(GetWindowTextW(active, text, 16), 7);
    EXPECT_EQ(std::u16string(text), u"Vorlano");

    // The caption font is the one the non-client metrics give.
    NONCLIENTMETRICSW metrics;
    ASSERT_TRUE(SystemParametersInfoW(kSPIGetNonClientMetrics, sizeof metrics, &metrics, 0));
    EXPECT_GE(metrics.lfCaptionFont.lfWeight, kFWBold);
    // A negative height asks for an em size, not a cell height.
    EXPECT_LT(metrics.lfCaptionFont.lfHeight, 0);
    ASSERT_NE(metrics.lfCaptionFont.lfFaceName[0], u'\0');
    HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
    ASSERT_TRUE(font);
    ASSERT_TRUE(HostDrawingFont(font)) << "no font to draw captions with";
    const int32_t width = HostTextWidth(font, u"Vorlano");
    const int32_t longWidth = HostTextWidth(font, u"Vorlano Vorlano");
    // The widths are plain numbers by now, so the font can go before the screenshots are read.
    EXPECT_TRUE(DeleteObject(font));

    const int32_t frame = GetSystemMetrics(kSMCxFrame);
    const int32_t caption = GetSystemMetrics(kSMCyCaption);
    const int32_t button = GetSystemMetrics(kSMCxSize);
    // The text follows the frame, a one-pixel gap, the system menu box, which is as wide as a
    // caption button, and two more pixels.
    const int32_t textLeft = frame + 1 + button + 2;
    auto shot = Screenshot();
    ASSERT_TRUE(shot);
    const uint32_t activeInk = HostSystemColorArgb(kColorCaptionText);
    const int32_t captionMid = frame + caption / 2;
    // The small icon in the system menu box.
    const int32_t iconLeft = frame + 1 + (button - GetSystemMetrics(kSMCxSmIcon)) / 2;
    // Two pixels into the icon is its red half; twelve pixels in is the half where the caption
    // must show through.
    EXPECT_EQ(PixelAt(*shot, iconLeft + 2, captionMid), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(*shot, iconLeft + 12, captionMid), HostSystemColorArgb(kColorActiveCaption));
    // A window without an icon of its own shows its class's.
    WNDCLASSEXW description;
    description.lpfnWndProc = DefWindowProcW;
    description.lpszClassName = u"VorlanoIconClass";
    description.hIconSm = made.icon;
    ASSERT_TRUE(RegisterClassExW(&description));
    // Placed below the other two windows, at rows 260 to 309, so their captions stay uncovered. It
    // gets no icon message, so what it shows must come from hIconSm.
    HWND classIcon = CreateWindowExW(0, u"VorlanoIconClass", u"", kFramed, 0, 260, 300, 50, nullptr,
                                     nullptr, nullptr, nullptr);
    ASSERT_TRUE(classIcon);
    const auto withClassIcon = Screenshot();
    ASSERT_TRUE(withClassIcon);
    EXPECT_EQ(PixelAt(*withClassIcon, iconLeft + 2, 260 + captionMid), 0xFFFF0000u);
    // A class can't be unregistered while a window of it exists, so the window goes first.
    DestroyWindow(classIcon);
    EXPECT_TRUE(UnregisterClassW(u"VorlanoIconClass", nullptr));
    // The visible window made above may have taken the activation. The later screenshots look for
    // the first window's text in the active colour.
    SetActiveWindow(active);
    Drain();
    // The text from its place, as wide as the caption font measures it.
    const int32_t first = LeftmostNear(*shot, frame, 300, frame, frame + caption, activeInk);
    const int32_t last = RightmostNear(*shot, frame, 300, frame, frame + caption, activeInk);
    // Glyphs may start slightly off the text's position, hence the leeway of two pixels.
    EXPECT_NEAR(first, textLeft, 2);
    EXPECT_TRUE(InkFits(last - first + 1, width));
    // The inactive caption in its own colour.
    const uint32_t inactiveInk = HostSystemColorArgb(kColorInactiveCaptionText);
    EXPECT_TRUE(InkFits(
        RightmostNear(*shot, frame, 300, 150 + frame, 150 + frame + caption, inactiveInk) -
            LeftmostNear(*shot, frame, 300, 150 + frame, 150 + frame + caption, inactiveInk) + 1,
        width));

    // A new text is drawn at once; one too long ends in an ellipsis before the buttons.
    ASSERT_TRUE(SetWindowTextW(active, u"Vorlano Vorlano"));
    // Taken without a Drain in between, so the new text must already be on the window when
    // SetWindowTextW returns.
    shot = Screenshot();
    EXPECT_TRUE(
        InkFits(RightmostNear(*shot, frame, 300, frame, frame + caption, activeInk) - first + 1,
                longWidth));
    // Forty repeats of eight characters make 320, far too many for a caption in a window 600
    // pixels wide.
    std::u16string longTitle;
    for (int i = 0; i < 40; ++i)
        longTitle += u"Vorlano ";
    ASSERT_TRUE(SetWindowTextW(active, longTitle.c_str()));
    shot = Screenshot();
    const int32_t closeLeft = 600 - frame - 1 - button;
    // Searches just the caption's middle rows and stops where the close box begins.
    const int32_t end =
        RightmostNear(*shot, frame, closeLeft, frame + 4, frame + caption - 4, activeInk);
    EXPECT_LT(end, closeLeft - 2);
    // The lower bound shows that the text fills the caption up to the buttons. It also fails when
    // no ink is found, since the search then gives -1.
    EXPECT_GT(end, closeLeft - 60);
}

TEST(WindowFonts, FontsNameTheFamilyTheyDrawWith) {
    LOGFONTW asked;
    asked.lfHeight = -20;
    const std::u16string missing = u"No Such Face Anywhere";
    std::copy(missing.begin(), missing.end(), asked.lfFaceName);
    HFONT font = CreateFontIndirectW(&asked);
    ASSERT_TRUE(font);
    const auto drawing = HostDrawingFont(font);
    ASSERT_TRUE(drawing) << "no installed face stands in";
    // The height of -20 set above means an em of 20 pixels.
    EXPECT_FLOAT_EQ(drawing->EmPixels(), 20);
    LOGFONTW got;
    ASSERT_EQ(GetObjectW(font, sizeof got, &got), static_cast<int32_t>(sizeof got));
    EXPECT_NE(std::u16string(got.lfFaceName), missing);
    EXPECT_NE(got.lfFaceName[0], u'\0');
    // The same family by the name it answers draws the same.
    HFONT again = CreateFontIndirectW(&got);
    EXPECT_EQ(HostTextWidth(again, u"Vorlano"), HostTextWidth(font, u"Vorlano"));
    // A positive height is the cell's.
    asked.lfHeight = 20;
    HFONT cell = CreateFontIndirectW(&asked);
    ASSERT_TRUE(HostDrawingFont(cell));
    // A cell height covers ascent and descent together, and scaling a face to it may be off by a
    // pixel.
    EXPECT_NEAR(HostDrawingFont(cell)->Height(), 20, 1);
    for (HFONT each : {font, again, cell})
        EXPECT_TRUE(DeleteObject(each));
    // The handle is dead after the loop: a second deletion fails and GetObjectW reports 0 bytes.
    EXPECT_FALSE(DeleteObject(font));
    EXPECT_EQ(GetObjectW(font, sizeof got, &got), 0);
    EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
    // A point is 1/72 inch, so 8 points at 96 dots an inch are 10.67 pixels, rounded to 11, and 9
    // points are exactly 12.
    EXPECT_EQ(HostPointsToPixels(8, 96), 11);
    EXPECT_EQ(HostPointsToPixels(9, 96), 12);
}

TEST(ClassicPainter, SystemColoursAndParameters) {
    EXPECT_EQ(GetSysColor(kColorBtnFace), 0x00F0F0F0u);
    EXPECT_EQ(GetSysColor(kColorActiveCaption), 0x006A240Au);
    // GetSysColor puts red in the lowest byte while ARGB puts blue there, so 0x006A240A and
    // 0xFF0A246A are the same colour: red 0A, green 24, blue 6A.
    EXPECT_EQ(HostSystemColorArgb(kColorActiveCaption), 0xFF0A246Au);
    // An index outside the range gives 0, which is also the value of black, so the result alone
    // doesn't tell a caller that the index was bad.
    EXPECT_EQ(GetSysColor(-1), 0u);
    EXPECT_EQ(GetSysColor(kLargestSystemColor + 1), 0u);
    uint32_t lines = 0;
    EXPECT_TRUE(SystemParametersInfoW(kSPIGetWheelScrollLines, 0, &lines, 0));
    EXPECT_EQ(lines, kWheelScrollLines);
    NONCLIENTMETRICSW metrics;
    // The size argument may be 0 here, while the caption test passes the record's size. What is
    // checked is the record's own cbSize, as the refusal further down shows.
    EXPECT_TRUE(SystemParametersInfoW(kSPIGetNonClientMetrics, 0, &metrics, 0));
    EXPECT_EQ(metrics.iCaptionHeight, GetSystemMetrics(kSMCyCaption));
    // The fonts are the layer's non-client fonts; only the captions are bold.
    const std::pair<const LOGFONTW*, THostNonClientFont> fonts[] = {
        {&metrics.lfCaptionFont, THostNonClientFont::kCaption},
        {&metrics.lfSmCaptionFont, THostNonClientFont::kSmallCaption},
        {&metrics.lfMenuFont, THostNonClientFont::kMenu},
        {&metrics.lfStatusFont, THostNonClientFont::kStatus},
        {&metrics.lfMessageFont, THostNonClientFont::kMessage},
    };
    for (const auto& [font, which] : fonts) {
        LOGFONTW kept;
        ASSERT_EQ(GetObjectW(HostNonClientFontHandle(which), sizeof kept, &kept),
                  static_cast<int32_t>(sizeof kept));
        // Compares whole records byte for byte, so the face name's unused tail must match as well.
        EXPECT_EQ(std::memcmp(font, &kept, sizeof kept), 0);
        // These fonts belong to the layer and are shared, so deleting one by its handle is
        // refused.
        EXPECT_FALSE(DeleteObject(HostNonClientFontHandle(which)));
    }
    EXPECT_EQ(metrics.lfMenuFont.lfWeight, kFWNormal);
    EXPECT_EQ(metrics.iSmCaptionHeight, GetSystemMetrics(kSMCySmCaption));
    // The same call succeeded above; a cbSize that doesn't fit the record is enough to have it
    // refused.
    metrics.cbSize = 4;
    EXPECT_FALSE(SystemParametersInfoW(kSPIGetNonClientMetrics, 0, &metrics, 0));
    EXPECT_FALSE(SystemParametersInfoW(kSPIGetWheelScrollLines, 0, nullptr, 0));
}

} // namespace

namespace {

// Widths are measured with the font itself, so the expected line counts hold for whichever face
// stands in on the machine.
TEST(WindowFonts, TextWrapsAtSpacesToTheWidth) {
    LOGFONTW asked;
    asked.lfHeight = -12;
    HFONT font = CreateFontIndirectW(&asked);
    ASSERT_TRUE(font);
    ASSERT_TRUE(HostDrawingFont(font));
    const int32_t word = HostTextWidth(font, u"Vorlano");
    const int32_t two = HostTextWidth(font, u"Vorlano Vorlano");
    // Empty text still counts as one line. Two words fit in exactly their measured width, and one
    // pixel less moves the second word down. In the last case the width of one word gives a line,
    // an empty line and two wrapped words: four.
    struct Case {
        const char16_t* text;
        int32_t width;
        int32_t lines;
    } const cases[] = {
        {u"", 100, 1},
        {u"Vorlano Vorlano", two, 1},
        {u"Vorlano Vorlano", two - 1, 2},
        {u"Vorlano Vorlano Vorlano", word, 3},
        {u"Vorlano", 1, 1}, // a word wider than the width takes its own line
        {u"Vorlano\nVorlano", two * 2, 2},
        // A line ends at a carriage return, a line feed or the two together, as the controls
        // draw it: an empty line between two paragraphs counts.
        {u"Vorlano\rVorlano", two * 2, 2},
        {u"Vorlano\r\rVorlano", two * 2, 3},
        {u"Vorlano\r\nVorlano", two * 2, 2},
        {u"Vorlano\r\n\r\nVorlano Vorlano", word, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostWrappedLines(font, c.text, c.width), c.lines)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_TRUE(DeleteObject(font));
}

} // namespace
