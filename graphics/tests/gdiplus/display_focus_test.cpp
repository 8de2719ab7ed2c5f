// The display and interactive focuses: window pixels, the currency rule, invalidation that climbs
// transparent parents, scrolling, offscreen copies and lent device contexts.
#include "graphics/gdiplus/display_focus.h"

#include "graphics/focus/window_access.h"
#include "graphics/gdiplus/interactive_focus.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/tests/gdiplus/interactive_fixture.h"
#include "graphics/tests/status_of.h"
#include "host/graphics/image_codec.h"
#include "host/messages/message_numbers.h"
#include "host/window/painting/screenshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using HostGraphics::TBrush;
using HostGraphics::TGraphicsStatus;
using Sorvex::Win::XGDIPlusDisplayFocus;
using Sorvex::Win::XGDIPlusOffscreenFocus;

namespace {

// Draws, converts points, invalidates and scrolls through display and interactive focuses, and
// reads the effect back from a bitmap, a window's update rectangle, a recording handler or a
// screenshot. Coordinates given to a focus are mostly 16.16 fixed point, while update rectangles
// and bitmap positions are whole pixels, so many expected values are a translation plus a rounding
// rule. An interactive focus also depends on the global gFocusViews, whose seed decides whether
// the focus is current. Tests that replace this global themselves do so before they make the focus
// and put the old value back after releasing it.
constexpr int32_t kDisplayRefused = static_cast<int32_t>(0x8003B018);
// Expected where a needed pointer is null, and also where a focus of the wrong kind is passed to
// DrawOffscreenFocus.
constexpr int32_t kDisplayMissing = static_cast<int32_t>(0x80041018);
constexpr uint32_t kArgbRed = 0xFFFF0000;
constexpr uint32_t kArgbGreen = 0xFF00FF00;
constexpr uint32_t kArgbBlue = 0xFF0000FF;

// A display focus over an ARGB bitmap of its own.
struct TBitmapDisplay {
    // Kept here as well as in the focus's graphics, so that the pixels can be read while the focus
    // is alive.
    std::shared_ptr<HostGraphics::TBitmap> bitmap;
    XGDIPlusDisplayFocus* focus;
    explicit TBitmapDisplay(uint32_t size = 100) {
        TGraphicsStatus status{};
        bitmap =
            HostGraphics::TBitmap::Create(size, size, HostGraphics::kPixelFormat32bppARGB, &status);
        focus =
            new XGDIPlusDisplayFocus(HostGraphics::TGraphics::FromImage(bitmap, &status), nullptr);
    }
    ~TBitmapDisplay() { focus->Release(); }
    // A copy would release the same focus a second time.
    TBitmapDisplay(const TBitmapDisplay&) = delete;
    TBitmapDisplay& operator=(const TBitmapDisplay&) = delete;
    // Reaches past the focus, for tests that need a transformation, a clip or a fill set directly
    // on the graphics.
    HostGraphics::TGraphics& G() { return *focus->Graphics().native; }
    uint32_t Pixel(int32_t x, int32_t y) {
        // Drawing may still be held back in the graphics, so it is flushed before the bitmap is
        // read.
        G().Flush();
        uint32_t argb = 0;
        EXPECT_EQ(bitmap->GetPixel(x, y, &argb), TGraphicsStatus::kOk);
        return argb;
    }
};

RShape Rectangle(double l, double t, double r, double b, int16_t fill = kFillPaint) {
    TRect rect(F(l), F(t), F(r), F(b));
    RShape shape(kShapeRect, &rect, kShapeCopy);
    shape.SetFill(fill);
    return shape;
}

// Gives an empty rectangle when nothing is waiting to be painted. Asking does not validate the
// window, so the same update area can be read again.
RECT UpdateRectOf(HWND window) {
    RECT r{};
    if (!GetUpdateRect(window, &r, 0)) return RECT{};
    return r;
}

} // namespace

TEST(DisplayFocus, PointsRoundAsTruncOfVTimes65536PlusAHalf) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct TCase {
        float offset; // device x of the point (0, 0)
        // Values too large for a Fixed stop at its limits, and NaN gives 0, so a conversion never
        // depends on an overflowing cast.
        Fixed x;
    } cases[] = {
        {-2.7f / 65536, -2},
        {2.7f / 65536, 3},
        {-0.4f / 65536, 0},
        {10.25f, F(10.25)},
        {1e12f, std::numeric_limits<Fixed>::max()},
        {-1e12f, std::numeric_limits<Fixed>::min()},
        {kNaN, 0},
    };
    for (const TCase& c : cases) {
        TBitmapDisplay d;
        // Set on the graphics itself, because offsets such as 2.7 / 65536 or 1e12 cannot be
        // written as a Fixed.
        d.G().TranslateWorldTransform(c.offset, 0);
        EXPECT_EQ(d.focus->LocalToDevice(TPoint(0, 0)).x, c.x) << c.offset;
    }
    // Back from window pixels through the inverse of the world transformation.
    TBitmapDisplay d;
    d.focus->ConcatMatrix([] {
        TSMatrix m;
        m.a = m.d = F(2);
        m.tx = F(10);
        // The fields were written directly, so the matrix's stored complexity has to be worked out
        // again before the matrix is used.
        m.UpdateComplexity();
        return m;
    }());
    // x is 5 × 2 + 10 = 20 and y is 5 × 2 = 10. On the way back, x = 11 gives (11 - 10) / 2 = 0.5.
    EXPECT_EQ(d.focus->LocalToDevice(TPoint(F(5), F(5))), TPoint(F(20), F(10)));
    EXPECT_EQ(d.focus->DeviceToLocal(TPoint(F(20), F(10))), TPoint(F(5), F(5)));
    EXPECT_EQ(d.focus->DeviceToLocal(TPoint(F(11), 0)), TPoint(F(0.5), 0));
}

TEST(DisplayFocus, FixedAnswersOfAFocusMadeForOnePaint) {
    TBitmapDisplay d;
    EXPECT_TRUE(d.focus->PixelAlignment());
    EXPECT_TRUE(d.focus->IsLocked());
    // This is 1.0 in 16.16 fixed point.
    EXPECT_EQ(d.focus->GetDisplayFactor(), 0x10000);
    int32_t x = 5, y = 6;
    d.focus->GetPatternOrigin(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // Both outputs may be null.
    d.focus->GetPatternOrigin(nullptr, nullptr);
    RShape bits;
    EXPECT_EQ(d.focus->SaveOrRestoreBits(bits, nullptr, nullptr, 0), kDisplayRefused);
    EXPECT_FALSE(d.focus->SetDirectDrawing(true, nullptr, false));
    auto* display =
        static_cast<Sorvex::IDisplayFocus*>(d.focus->AcquireInterface(Sorvex::kIID_IDisplayFocus));
    // The interface may lie at another address than the focus object, so the focus is cast before
    // the pointers are compared.
    ASSERT_EQ(display, static_cast<Sorvex::IDisplayFocus*>(d.focus));
    // Gives back the reference that AcquireInterface added.
    display->Release();
}

TEST(DisplayFocus, AStaleFocusWhoseViewCannotRecomputeItDoesNothing) {
    TTestWindow window(u"VorlanoStaleFocusWindow");
    TInteractive focus(window.hwnd);
    focus.views.seed = 7; // the view's seed moved on; the focus still has 0
    const TPoint input(F(3.5), F(4.25));
    // A stale focus hands points back unconverted, in both directions.
    EXPECT_EQ(focus->LocalToDevice(input), input);
    EXPECT_EQ(focus->DeviceToLocal(input), input);
    TPoint mouse(F(1), F(1));
    focus->GetMousePosition(&mouse);
    // The output is set to zero and does not keep the (1, 1) it came in with.
    EXPECT_EQ(mouse, TPoint(0, 0));
    focus->InvalidateRect(TRect(0, 0, F(20), F(20)));
    EXPECT_EQ(UpdateRectOf(window.hwnd), RECT{});
    EXPECT_EQ(focus->AcquireOffscreenFocus(RShape(), false), nullptr);
    RShape bits;
    EXPECT_EQ(focus->SaveOrRestoreBits(bits, nullptr, nullptr, 0), Sorvex::Win::kStatusStaleFocus);
    EXPECT_FALSE(focus->IsRectVisible(TRect(0, 0, F(5), F(5))));
    EXPECT_FALSE(focus->HasVisibleClip());
    // This move is recorded even though the focus is stale. GetCTM below still answers the
    // identity, but the conversion made under the lock shows the shift by 5.
    focus->Translate(F(5), F(5));
    TSMatrix ctm;
    focus->GetCTM(&ctm);
    EXPECT_EQ(ctm.complexity, kMatrixIdentity);
    EXPECT_EQ(focus->CTMComplexity(), 0);
    // A null output is an error even here, where a valid one would just receive the identity.
    EXPECT_EQ(StatusOf([&] { focus->GetCTM(nullptr); }), kDisplayMissing);
    EXPECT_EQ(focus->AcquireDC(false), nullptr);
    // The view was asked to recompute the focus, and only its failure to do so kept the calls
    // above without effect.
    EXPECT_GT(focus.views.calculations, 0);

    // While drawing the focus acts without asking; a view that recomputes it makes it current.
    focus->Lock();
    // The seeds still differ at this point; the lock alone lets the focus act.
    EXPECT_TRUE(focus->IsLocked());
    EXPECT_EQ(focus->LocalToDevice(input), TPoint(input.x + F(5), input.y + F(5)));
    focus->Unlock();
    focus.views.recomputes = true;
    // The translation puts the rectangle at 5 to 15. The widening shows at the left and top, which
    // become 4, while the right and bottom stay 15.
    focus->InvalidateRect(TRect(0, 0, F(10), F(10)));
    EXPECT_EQ(UpdateRectOf(window.hwnd), (RECT{4, 4, 15, 15})); // widened by half a pixel
    // Having been recomputed, the focus now carries the view's seed.
    EXPECT_EQ(focus->SeedOfFocus(), 7);
}

// The leaf sits at (5, 5) in the middle window and that one at (10, 10) in the top window, so
// pixels 0 to 4 of the leaf are 5 to 9 and then 15 to 19. An opaque middle window is still
// invalidated itself, but the climb ends there.
TEST(DisplayFocus, InvalidateRectClimbsTransparentParentsToTheFirstOpaqueOne) {
    TTestWindow top(u"VorlanoClimbTop", &DefWindowProcW, 100, 100);
    struct TCase {
        bool middleTransparent;
        RECT middle;
        RECT top;
    } cases[] = {
        {true, {5, 5, 9, 9}, {15, 15, 19, 19}},
        {false, {5, 5, 9, 9}, {}},
    };
    for (const TCase& c : cases) {
        // The children use the window class that `top` was created with, so `top` has to exist
        // first.
        HWND middle = CreateWindowExW(c.middleTransparent ? kWSExTransparent : 0,
                                      u"VorlanoClimbTop", u"", kWSChild | kWSVisible, 10, 10, 60,
                                      60, top.hwnd, nullptr, nullptr, nullptr);
        HWND leaf =
            CreateWindowExW(kWSExTransparent, u"VorlanoClimbTop", u"", kWSChild | kWSVisible, 5, 5,
                            30, 30, middle, nullptr, nullptr, nullptr);
        // New windows may already have something to paint; validating all three leaves only what
        // the focus invalidates.
        for (HWND w : {top.hwnd, middle, leaf})
            ValidateRect(w, nullptr);
        HDC context = GetDC(leaf);
        auto* focus = new XGDIPlusDisplayFocus(leaf, context, nullptr, nullptr);
        focus->InvalidateRect(TRect(0, 0, F(4), F(4)));
        // The focus works on this device context, so it has to go before the context is given
        // back.
        focus->Release();
        ReleaseDC(leaf, context);
        EXPECT_EQ(UpdateRectOf(leaf), (RECT{0, 0, 4, 4})) << c.middleTransparent;
        EXPECT_EQ(UpdateRectOf(middle), c.middle) << c.middleTransparent;
        EXPECT_EQ(UpdateRectOf(top.hwnd), c.top) << c.middleTransparent;
        // Destroying the middle window destroys the leaf, its child, as well.
        DestroyWindow(middle);
    }
}

namespace {

// Paints what it is asked to paint blue.
intptr_t PaintBlue(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Every other message gets the default treatment.
    if (message != kWMPaint) return DefWindowProcW(window, message, wParam, lParam);
    PAINTSTRUCT paint;
    HDC context = BeginPaint(window, &paint);
    TGraphicsStatus status{};
    auto g = HostGraphics::TGraphics::FromDeviceContext(*context, &status);
    if (g) {
        // Only the part that was asked for is filled, so blue pixels show exactly where a repaint
        // was requested.
        const RECT& r = paint.rcPaint;
        // The fill takes a position and a size, while rcPaint holds edges.
        g->FillRectangle(TBrush::Solid(kArgbBlue),
                         {static_cast<float>(r.left), static_cast<float>(r.top),
                          static_cast<float>(r.right - r.left),
                          static_cast<float>(r.bottom - r.top)});
        // The graphics must be gone before EndPaint takes back the device context it draws on.
        g.reset();
    }
    EndPaint(window, &paint);
    return 0;
}

uint32_t ScreenPixel(const HostGraphics::TBitmap& shot, int32_t x, int32_t y) {
    uint32_t argb = 0;
    shot.GetPixel(x, y, &argb);
    // Alpha is forced to full, so that a pixel compares equal to the opaque colour constants
    // whatever alpha the screenshot holds.
    return argb | 0xFF000000;
}

} // namespace

TEST(DisplayFocus, ScrollRectMovesPixelsAndRepaintsTheUncoveredStrip) {
    TTestWindow window(u"VorlanoScrollWindow", reinterpret_cast<WNDPROC>(&PaintBlue), 60, 40);
    {
        TInteractive focus(window.hwnd);
        HostGraphics::TGraphics& g = *focus->Graphics().native;
        g.FillRectangle(TBrush::Solid(kArgbGreen), {0, 0, 60, 40});
        g.FillRectangle(TBrush::Solid(kArgbRed), {10, 10, 10, 10});
        // The pixels must have reached the window before the scroll moves them.
        g.Flush();
        // The uncovered strip is erased and painted at once.
        focus->ScrollRect(TRect(0, 0, F(60), F(40)), 8, 0);
        // An empty update rectangle means that PaintBlue has already run inside ScrollRect and
        // nothing waits for the message loop.
        EXPECT_EQ(UpdateRectOf(window.hwnd), RECT{});
    }
    std::vector<uint8_t> png;
    const RECT area{0, 0, 60, 40};
    // The focus has been released by now. The checks below use window positions as positions in
    // the shot, which relies on the window's content starting at the screen's origin.
    ASSERT_TRUE(HostScreenshotPng(&png, &area));
    std::unique_ptr<HostGraphics::TBitmap> shot;
    ASSERT_EQ(HostGraphics::DecodePng(png.data(), png.size(), &shot), TGraphicsStatus::kOk);
    // Moving by 8 uncovers columns 0 to 7 and takes the square from 10-19 to 18-27. Columns 19 and
    // 27 are therefore red, 15 and 28 green.
    EXPECT_EQ(ScreenPixel(*shot, 3, 20), kArgbBlue);   // the strip, painted again
    EXPECT_EQ(ScreenPixel(*shot, 12, 5), kArgbGreen);  // moved
    EXPECT_EQ(ScreenPixel(*shot, 15, 15), kArgbGreen); // where the square was
    EXPECT_EQ(ScreenPixel(*shot, 19, 15), kArgbRed);   // where it is now
    EXPECT_EQ(ScreenPixel(*shot, 27, 19), kArgbRed);
    EXPECT_EQ(ScreenPixel(*shot, 28, 19), kArgbGreen);
}

TEST(DisplayFocus, AnUpdateHandlerTakesOverInvalidationAndScrolling) {
    struct THandler : Sorvex::Win::IWinUpdateHandler {
        // Starts at 1 for the test's own hold. Release only counts and deletes nothing, because
        // the handler lives on the stack.
        int32_t refs = 1;
        std::vector<RECT> rects;
        int regions = 0;
        RECT scrolled{};
        int32_t dx = 0, dy = 0;
        IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
        int32_t AddRef() override { return ++refs; }
        int32_t Release() override { return --refs; }
        void InvalidatePixels(const RECT& r) override { rects.push_back(r); }
        void InvalidatePixelRegion(HRGN) override { ++regions; }
        void ScrollPixels(const RECT& r, int32_t x, int32_t y) override {
            scrolled = r, dx = x, dy = y;
        }
    } handler;
    TTestWindow window(u"VorlanoHandlerWindow");
    {
        TInteractive focus(window.hwnd, &handler);
        // The focus holds one reference of its own for as long as it lives.
        EXPECT_EQ(handler.refs, 2);
        focus->SetPixelAlignment(false);
        focus->Translate(F(2), F(3));
        // Translated by (2, 3) the rectangle is (2, 3)-(6, 7); widening takes one pixel more at
        // the left and top, as with pixel alignment on.
        focus->InvalidateRect(TRect(0, 0, F(4), F(4)));
        ASSERT_EQ(handler.rects.size(), 1u);
        EXPECT_EQ(handler.rects[0], (RECT{1, 2, 6, 7}));
        // A shape is reported as a region and so does not appear among the rectangles.
        focus->InvalidateShape(Rectangle(0, 0, 4, 4));
        EXPECT_EQ(handler.regions, 1);
        focus->ScrollRect(TRect(0, 0, F(10), F(10)), 0, -4);
        // The scrolled area is translated to window pixels but, unlike an invalidated one, not
        // widened.
        EXPECT_EQ(handler.scrolled, (RECT{2, 3, 12, 13}));
        EXPECT_EQ(handler.dy, -4);
        // The handler replaces the window's own invalidation, so the window has nothing to paint.
        EXPECT_EQ(UpdateRectOf(window.hwnd), RECT{});
    }
    // The end of the focus gave its reference back.
    EXPECT_EQ(handler.refs, 1);
}

TEST(DisplayFocus, AcquireOffscreenFocusIsNullForAnEmptyClipOrADisjointArea) {
    {
        TBitmapDisplay d;
        d.G().SetClipRect({10, 10, 0, 0}, HostGraphics::TCombineMode::kReplace);
        EXPECT_EQ(d.focus->AcquireOffscreenFocus(RShape(), false), nullptr);
        // Even a copy that is to ignore the clip is refused when the clip is empty.
        EXPECT_EQ(d.focus->AcquireOffscreenFocus(Rectangle(0, 0, 5, 5), true), nullptr);
    }
    TBitmapDisplay d;
    d.focus->ClipShape(kClipIntersect, Rectangle(0, 0, 20, 20), 0);
    EXPECT_EQ(d.focus->AcquireOffscreenFocus(Rectangle(50, 50, 60, 60), false), nullptr);
    // With a clip that is not empty, true lets the area lie wholly outside it, where false gave
    // null just above.
    IFocus* unclipped = d.focus->AcquireOffscreenFocus(Rectangle(50, 50, 60, 60), true);
    ASSERT_NE(unclipped, nullptr);
    auto* world = static_cast<XGDIPlusOffscreenFocus*>(unclipped)->World();
    // The copy has a margin of 3 pixels on each side: it starts at 50 - 3 = 47 and is 10 + 2 × 3 =
    // 16 wide.
    EXPECT_EQ(world->OriginX(), 47);
    EXPECT_EQ(world->Width(), 16);
    unclipped->Release();
}

TEST(DisplayFocus, AnOffscreenCopyIsDrawnBackAtItsOrigin) {
    TBitmapDisplay d;
    d.G().Clear(0xFFFFFFFF);
    d.focus->Translate(F(10), F(10));
    IFocus* offscreen = d.focus->AcquireOffscreenFocus(Rectangle(20, 20, 40, 30), false);
    ASSERT_NE(offscreen, nullptr);
    auto* copy = static_cast<XGDIPlusOffscreenFocus*>(offscreen);
    // The area starts at 20 + 10 = 30 on the display, and the margin of 3 brings the origin to 27.
    EXPECT_EQ(copy->World()->OriginX(), 27);
    EXPECT_EQ(copy->World()->OriginY(), 27);
    EXPECT_EQ(copy->World()->FocusCount(), 1);
    // Drawn in the same coordinates as the display focus.
    RShape red = Rectangle(20, 20, 40, 30);
    red.SetInk(RInk(TDirectColor(kColorRGB, 0xFFFF, 0, 0)).Record());
    copy->DrawShape(red);
    // The display stays white until the copy is drawn into it.
    EXPECT_EQ(d.Pixel(35, 35), 0xFFFFFFFFu);
    copy->DrawInto(d.focus);
    EXPECT_EQ(d.Pixel(35, 35), kArgbRed);
    // This pixel lies in the copy's margin, where nothing was drawn, so drawing the copy back must
    // leave the display as it was there.
    EXPECT_EQ(d.Pixel(29, 29), 0xFFFFFFFFu);
    EXPECT_EQ(d.Pixel(30, 30), kArgbRed);
    // The rectangle covers 30 to 50 by 30 to 40, and its right and bottom edges are not part of
    // it.
    EXPECT_EQ(d.Pixel(50, 40), 0xFFFFFFFFu);
    EXPECT_EQ(StatusOf([&] { copy->DrawInto(nullptr); }), kDisplayMissing);
    TBitmapDisplay other;
    // This focus is not null, but it is a display focus and not an offscreen copy.
    EXPECT_EQ(StatusOf([&] { d.focus->DrawOffscreenFocus(other.focus); }), kDisplayMissing);
    offscreen->Release();
}

TEST(DisplayFocus, LentDeviceContextsAndShapeRegions) {
    TTestWindow window(u"VorlanoLentContextWindow");
    HDC context = GetDC(window.hwnd);
    // Noted before the focus sets its own clip, to show later that the borrowed context comes back
    // unchanged.
    const HostGraphics::TRegion clipBefore = context->clip;
    auto* focus = new XGDIPlusDisplayFocus(window.hwnd, context, nullptr, nullptr);
    focus->ClipShape(kClipIntersect, Rectangle(0, 0, 10, 10), 0);
    focus->Translate(F(3), F(4));
    HDC lent = focus->AcquireDC(true);
    // The context lent is the one that the focus was made with, not a new one.
    ASSERT_EQ(lent, context);
    EXPECT_TRUE(focus->HasTakenDC());
    EXPECT_EQ(focus->TakenDCTransform().tx, F(3));
    focus->Translate(F(1), 0); // while the context is out, the focus answers the lent matrix
    TSMatrix ctm;
    focus->GetCTM(&ctm);
    // The answer is 3 and not 4: the extra step to the right does not show while the context is
    // out.
    EXPECT_EQ(ctm.tx, F(3));
    // Only one loan may be open at a time, and returning a context that is not out is refused as
    // well.
    EXPECT_EQ(StatusOf([&] { focus->AcquireDC(false); }), kDisplayRefused);
    focus->ReleaseDC();
    EXPECT_EQ(StatusOf([&] { focus->ReleaseDC(); }), kDisplayRefused);
    EXPECT_TRUE(context->clip == clipBefore);
    // Left open on purpose, so that the release of the focus has to end the loan and restore the
    // clip.
    focus->AcquireDC(false);
    focus->Release(); // gives the context back
    EXPECT_TRUE(context->clip == clipBefore);
    ReleaseDC(window.hwnd, context);

    TBitmapDisplay d;
    d.focus->SetPixelAlignment(false);
    RShape frame = Rectangle(10, 10, 30, 30, kFillClosedFrame);
    RStyle style;
    style.SetLineWidth(F(4));
    frame.SetStyle(style.Record());
    bool exact = false;
    // The caller owns the returned region, hence the unique_ptr.
    std::unique_ptr<HostGraphics::TRegion> part3(
        d.focus->ShapeToRegion(frame.Record(), 3, 0, false, &exact));
    std::unique_ptr<HostGraphics::TRegion> part2(
        d.focus->ShapeToRegion(frame.Record(), 2, 0, false, nullptr));
    ASSERT_TRUE(part3 && part2);
    EXPECT_TRUE(exact);
    // Part 2 is the edge half the line width outside the frame, part 3 the one inside.
    EXPECT_EQ(part2->Bounds().width, 24);
    EXPECT_EQ(part2->Bounds().width - part3->Bounds().width, 8);
    RShape text(kShapeText);
    // Null means that the shape has no region form, as for text; a missing shape instead gives a
    // region that is empty.
    EXPECT_EQ(d.focus->ShapeToRegion(text.Record(), 0, 0, false, nullptr), nullptr);
    std::unique_ptr<HostGraphics::TRegion> none(
        d.focus->ShapeToRegion(nullptr, 0, 0, false, nullptr));
    EXPECT_TRUE(none && none->IsEmpty());
    RShape a = Rectangle(0, 0, 10, 10), b = Rectangle(20, 0, 30, 10);
    TShapeData* parts[] = {a.Record(), b.Record()};
    RShape picture;
    picture.SetPicture(2, parts);
    std::unique_ptr<HostGraphics::TRegion> both(
        d.focus->ShapeToRegion(picture.Record(), 0, 0, false, nullptr));
    // A picture gives the union of its parts. The gap from 10 to 20 stays outside, so this is not
    // their common bounding box.
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->Contains(5, 5));
    EXPECT_TRUE(both->Contains(25, 5));
    EXPECT_FALSE(both->Contains(15, 5));
}

namespace {

// A view object whose window access converts by a fixed offset and records scrolling.
class CWindowedObject : public CObject, public Sorvex::Win::IWinWindowAccess {
public:
    HWND window = nullptr;
    RECT scrolledClip{};
    int16_t scrolledX = 0, scrolledY = 0;

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IWinWindowAccess) {
            // The reference is added by name on CObject, whose count serves both bases.
            CObject::AddRef();
            return static_cast<Sorvex::Win::IWinWindowAccess*>(this);
        }
        return CObject::AcquireInterface(iid);
    }
    // Both bases declare AddRef and Release; these overrides lead either one to the single count
    // of CObject.
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    HWND WinWindow() override { return window; }
    // Takes off the offset of (100, 200) that ViewPosToWinPos adds, so the two undo each other for
    // whole pixels.
    TPoint WinPosToViewPos(POINT p) override { return TPoint(F(p.x - 100), F(p.y - 200)); }
    TIntPoint ViewPosToWinPos(TPoint p) override {
        return TIntPoint{static_cast<int16_t>(FixedRound(p.x) + 100),
                         static_cast<int16_t>(FixedRound(p.y) + 200)};
    }
    void ScrollUpdateRgn(int16_t dx, int16_t dy, const RECT& clip) override {
        scrolledX = dx, scrolledY = dy, scrolledClip = clip;
    }
};

struct TViewsWithObject : TTestViews {
    CObject* object = nullptr;
    // Answers the same object for any view and adds no reference; the test keeps it alive.
    CObject* ViewObject(CView*) override { return object; }
};

// A conversion that moves points by (1, 2) towards the holder, and notes what it was given.
struct TShiftHolderPoints {
    // Static, because the conversion is installed as a plain function pointer and has no object to
    // write to.
    static inline CView* view = nullptr;
    static inline CObject* holder = nullptr;
    static void Shift(TPoint* points, int32_t count, CView* v, CObject* h, bool toHolder) {
        view = v, holder = h;
        for (int32_t i = 0; i < count; ++i) {
            // The two directions are exact opposites, so a round trip must return the starting
            // point.
            points[i].x += toHolder ? F(1) : -F(1);
            points[i].y += toHolder ? F(2) : -F(2);
        }
    }
};

} // namespace

TEST(DisplayFocus, TheMouseAndViewPointsGoThroughTheWindow) {
    TTestWindow window(u"VorlanoMouseWindow");
    auto* view = new CWindowedObject;
    view->window = window.hwnd;
    TViewsWithObject views;
    views.object = view;
    IFocusViews* before = gFocusViews;
    gFocusViews = &views;
    auto* focus =
        new Sorvex::Win::XGDIPlusInteractiveFocus(StandInView(), window.hwnd, nullptr, nullptr);
    focus->Translate(F(10), F(20));
    POINT screen{25, 30};
    // The cursor is set in screen coordinates, so the client point is converted first.
    ClientToScreen(window.hwnd, &screen);
    SetCursorPos(screen.x, screen.y);
    TPoint mouse;
    focus->GetMousePosition(&mouse);
    // The cursor is at (25, 30) in the window, and taking off the translation (10, 20) leaves (15,
    // 10).
    EXPECT_EQ(mouse, TPoint(F(15), F(10)));
    // Only the window's offset counts here: 5 + 100 and 6 + 200. The translation of the focus
    // plays no part.
    EXPECT_EQ(focus->ConvertScreenPoint(TPoint(F(5), F(6)), nullptr, false),
              TPoint(F(105), F(206)));
    EXPECT_EQ(focus->ConvertScreenPoint(TPoint(F(105), F(206)), nullptr, true), TPoint(F(5), F(6)));
    // With the views' conversion: into the holder first, then to pixels; from pixels to the
    // holder, then out of it.
    TViewHolderPoints const beforePoints = gViewHolderPoints;
    gViewHolderPoints = &TShiftHolderPoints::Shift;
    CView* const inner = StandInView();
    // The holder step comes first: (5, 6) becomes (6, 8), and the window's offset then gives (106,
    // 208).
    EXPECT_EQ(focus->ConvertScreenPoint(TPoint(F(5), F(6)), inner, false), TPoint(F(106), F(208)));
    EXPECT_EQ(TShiftHolderPoints::view, inner);
    EXPECT_EQ(TShiftHolderPoints::holder, view);
    EXPECT_EQ(focus->ConvertScreenPoint(TPoint(F(106), F(208)), inner, true), TPoint(F(5), F(6)));
    // The conversion is global, so the earlier one is put back before the scrolling part.
    gViewHolderPoints = beforePoints;
    // Scrolling tells the window which pixels moved.
    focus->ScrollRect(TRect(0, 0, F(20), F(10)), 3, 0);
    EXPECT_EQ(view->scrolledX, 3);
    // The translation (10, 20) turns 0-20 by 0-10 into 10-30 by 20-30 in window pixels.
    EXPECT_EQ(view->scrolledClip, (RECT{10, 20, 30, 30}));
    focus->Release();
    gFocusViews = before;
    // The view outlives the focus, which reaches it through gFocusViews.
    view->Release();
}

TEST(DisplayFocus, AnInteractiveFocusGivesBackItsStatesAndHitTestWhenItGoes) {
    TTestWindow window(u"VorlanoInteractiveEndWindow");
    TTestViews views;
    IFocusViews* before = gFocusViews;
    gFocusViews = &views;
    // Without a view and a window the constructor fails, so there is no object to release.
    EXPECT_EQ(StatusOf([] {
                  new Sorvex::Win::XGDIPlusInteractiveFocus(nullptr, nullptr, nullptr, nullptr);
              }),
              kDisplayMissing);
    auto* focus =
        new Sorvex::Win::XGDIPlusInteractiveFocus(StandInView(), window.hwnd, nullptr, nullptr);
    focus->Translate(F(3), F(3)); // on the base record
    focus->SaveState();
    focus->Translate(F(4), F(4));
    focus->SaveState();
    focus->ClipShape(kClipIntersect, Rectangle(0, 0, 5, 5), 0);
    // The reset starts from two saved states, a clip and device space, and has to undo all of them
    // at once.
    focus->EnterDeviceSpace();
    // Reset to the state it was made in: the translation made on its base record goes too.
    focus->ResetState();
    EXPECT_EQ(focus->StateDepth(), 0);
    EXPECT_EQ(focus->LocalToDevice(TPoint(F(1), F(1))), TPoint(F(1), F(1)));
    // This area lies outside the clip of 5 × 5, so seeing it again proves that the clip is gone.
    EXPECT_TRUE(focus->IsRectVisible(TRect(F(20), F(20), F(30), F(30))));
    focus->Translate(F(2), F(2));
    focus->SaveState();
    focus->Translate(F(4), F(4));
    focus->EnterDeviceSpace();
    TPoint point(F(1), F(1));
    focus->BeginHitTest(&point, nullptr, 0, true);
    // A saved state, device space and a hit test are all still open. The count must reach 0 all
    // the same, so none of them may hold a reference to the focus.
    EXPECT_EQ(focus->Release(), 0);
    gFocusViews = before;
}

TEST(DisplayFocus, InvalidateShapeInvalidatesTheShapesPixels) {
    TTestWindow window(u"VorlanoInvalidateShapeWindow", &DefWindowProcW, 100, 100);
    TInteractive focus(window.hwnd);
    focus->Translate(F(10), F(20));
    struct TCase {
        const char* name;
        RShape shape;
        // These are edges, whereas the regions in the cases are given as position and size: {1, 2,
        // 3, 4} ends at (4, 6), and the translation moves it to (11, 22)-(14, 26).
        RECT expected;
    } cases[] = {
        {"rectangle", Rectangle(0, 0, 10, 10), {10, 20, 20, 30}},
        {"region in device pixels",
         RShape(new HostGraphics::TRegion(HostGraphics::TRect{1, 2, 3, 4}), kShapeRegionDeviceMode),
         {1, 2, 4, 6}},
        {"region in focus coordinates",
         RShape(new HostGraphics::TRegion(HostGraphics::TRect{1, 2, 3, 4}), 0),
         {11, 22, 14, 26}},
    };
    for (const TCase& c : cases) {
        // Clears what the case before invalidated, as update areas would otherwise add up.
        ValidateRect(window.hwnd, nullptr);
        focus->InvalidateShape(c.shape);
        const RECT r = UpdateRectOf(window.hwnd);
        // The rectangle's region may take a pixel more at its edges from the half shift.
        EXPECT_LE(r.left, c.expected.left) << c.name;
        EXPECT_LE(r.top, c.expected.top) << c.name;
        EXPECT_GE(r.right, c.expected.right) << c.name;
        EXPECT_GE(r.bottom, c.expected.bottom) << c.name;
        // The left and right edges together may exceed the expected ones by two pixels at most.
        EXPECT_LE(c.expected.left - r.left + r.right - c.expected.right, 2) << c.name;
        // A region is already in whole pixels, so it gets no such allowance.
        if (c.shape.Type() == kShapeWinRegion) {
            EXPECT_EQ(r, c.expected) << c.name;
        }
    }
    ValidateRect(window.hwnd, nullptr);
    // A shape without content is accepted and invalidates nothing.
    focus->InvalidateShape(RShape());
    EXPECT_EQ(UpdateRectOf(window.hwnd), RECT{});
}
