// The placeholder, the container control, the box and the separator line: made through the
// constructor list from their parameters, and the box's frame and the separator's line and
// title as their platform parts draw them.
#include "desktop/window_behaviors/win_box_view.h"
#include "desktop/window_behaviors/win_separator_line.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/templates/constructor_service.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/gdiplus/gdiplus_focus.h"
#include "host/graphics/device_context.h"
#include "host/window/painting/memory_context.h"
#include "host/window/controls/control_font.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "ui/views/controls/box_views.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/panels/panel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Builds views in two ways and checks what they hold, what they paint and what size they ask for.
// Construct packs keyed values into a message for the constructor list, while other tests call the
// view constructors directly with a frame and flags. The drawing tests fill a TDCCanvas with
// kBackground, paint through BehaviorDraw with the canvas's focus, and then count the pixels that
// no longer match. The colour carries full alpha because Pixel forces it on every read, so a
// background without it would never compare equal. Expected edge widths and text sizes are taken
// from the running system where they depend on it.
constexpr uint32_t kBackground = 0xFF336699;

class BoxViewsTest : public KernelTest {};

// An offscreen surface of a memory context, cleared to the background, with a drawing focus over
// the context (which the platform parts borrow to draw).
class TDCCanvas {
public:
    // The bitmap is selected before the fill, since the pixels are written through the context's
    // current surface. The focus comes last, once the context has its bitmap and its background.
    TDCCanvas(int32_t w, int32_t h, uint32_t background) : width(w), height(h) {
        context = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(nullptr, w, h);
        before = SelectObject(context, bitmap);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                context->surface->SetPixel(x, y, background);
        focus = new Sorvex::Win::XGDIPlusFocus(context, nullptr);
    }
    // Undoes the constructor backwards. The focus goes while its context still exists, and the
    // former bitmap is selected again first because GDI does not delete a bitmap that is still
    // selected into a context.
    ~TDCCanvas() {
        focus->Release();
        SelectObject(context, before);
        DeleteObject(bitmap);
        DeleteDC(context);
    }
    // A copy would release the same focus and delete the same handles a second time.
    TDCCanvas(const TDCCanvas&) = delete;
    TDCCanvas& operator=(const TDCCanvas&) = delete;
    // Forces the alpha to 0xFF so that only the colour is compared: a stored 0x00336699 reads as
    // 0xFF336699 and equals the background. If the read leaves argb untouched, the answer is
    // opaque black, which counts as drawn.
    uint32_t Pixel(int32_t x, int32_t y) const {
        uint32_t argb = 0;
        context->surface->GetPixel(x, y, &argb);
        return argb | 0xFF000000u;
    }
    // Counts over the whole surface. The colour passed must have alpha 0xFF, as Pixel's answers
    // do, or all pixels would count as different.
    int32_t CountOther(uint32_t argb) const {
        int32_t n = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                n += Pixel(x, y) != argb;
        return n;
    }
    // The canvas holds the reference from new and gives it back in its destructor; tests pass the
    // pointer on without releasing it.
    Sorvex::Win::XGDIPlusFocus* focus = nullptr;

private:
    int32_t width, height;
    HDC context = nullptr;
    HBITMAP bitmap = nullptr;
    // What the context held before the canvas's bitmap, kept so that the destructor can put it
    // back.
    HBITMAP before = nullptr;
};

// One keyed parameter. Construct passes the address of the value stored here, so the vector must
// live through that call; a braced list written in the call does.
struct TParam {
    uint32_t key;
    TValue value;
};

// Constructs what the constructor list makes of a message of the tag with the parameters.
TempRef<CObject> Construct(uint32_t tag, const std::vector<TParam>& params) {
    // The tag names the class to make. The message is released on return, and the object made goes
    // to the caller with its own reference.
    TempRef<TMessage> message(new TMessage(tag, nullptr));
    for (const TParam& p : params)
        message->AddElement(p.key, const_cast<TValue*>(&p.value), true);
    // The result can be empty, so callers test it before they ask it for its class.
    return TempRef<CObject>(gConstructorList->Construct(message.Get()));
}

// Taking the array by reference keeps its length, so sizeof r covers all four edges; a plain
// pointer parameter would give the size of a pointer.
TValue Rect(const Fixed (&r)[4]) {
    return TValue(kTypeFixedRect, r, sizeof r, false);
}

TEST_F(BoxViewsTest, EachViewIsMadeFromItsParameters) {
    // The edges are left, top, right and bottom. The expected location is therefore (4, 6) and the
    // size 104 - 4 = 100 by 56 - 6 = 50.
    const Fixed frame[4] = {IntToFixed(4), IntToFixed(6), IntToFixed(104), IntToFixed(56)};
    TempRef<CObject> holder = Construct(kCPlaceHolderClassTag, {});
    ASSERT_TRUE(holder && holder->IsA(kCPlaceHolderClassTag));
    auto* place = static_cast<CView*>(holder.Get());
    EXPECT_EQ(place->Size(), TPoint(IntToFixed(7), IntToFixed(7))) << "without a frame";
    EXPECT_EQ(place->Location(), TPoint(0, 0));
    EXPECT_EQ(place->Tag(), 0u);

    TempRef<CObject> container =
        Construct(kCContainerViewClassTag, {{kElemCtlFrame, Rect(frame)},
                                            {kElemCtlViewTag, TValue(kTypeTag, 0xB0C1)},
                                            {kElemCtlViewFlags, TValue(kTypeUInt16, 0x0008)}});
    ASSERT_TRUE(container && container->IsA(kCContainerViewClassTag));
    auto* holds = static_cast<CContainerView*>(container.Get());
    EXPECT_EQ(holds->Tag(), 0xB0C1u);
    EXPECT_EQ(holds->Location(), TPoint(IntToFixed(4), IntToFixed(6)));
    EXPECT_EQ(holds->Size(), TPoint(IntToFixed(100), IntToFixed(50)));
    // Masked, because the view may carry other flags besides the one passed in.
    EXPECT_TRUE(holds->ViewFlags() & 0x0008);
    EXPECT_TRUE(holds->HasFeature(kFeatureControlParent));
    EXPECT_TRUE(holds->HasFeature(kFeatureHoldsControls));

    TempRef<CObject> box =
        Construct(kCBoxViewClassTag, {{kElemCtlFrame, Rect(frame)},
                                      {kElemCtlViewTag, TValue(kTypeTag, 0xB0C2)},
                                      {kElemBoxKind, TValue(kTypeInt16, 2)},
                                      {kElemBoxFlags, TValue(kTypeUInt16, 5)}});
    ASSERT_TRUE(box && box->IsA(kCBoxViewClassTag));
    auto* framed = static_cast<CBoxView*>(box.Get());
    EXPECT_EQ(framed->Tag(), 0xB0C2u);
    EXPECT_EQ(framed->Kind(), 2);
    EXPECT_EQ(framed->BoxFlags(), 5);
    EXPECT_TRUE(framed->HasFeature(kFeatureControlParent));
    // This is where the box differs from the container above: both are control parents, but the
    // box does not report that it holds controls.
    EXPECT_FALSE(framed->HasFeature(kFeatureHoldsControls));
    EXPECT_EQ(framed->Layout(), nullptr) << "no layout class, no layout";
    // The platform part is the box view's, joined to the box.
    TempRef<IBoxViewImpl> impl(
        static_cast<IBoxViewImpl*>(framed->AcquireInterface(IID_IBoxViewImpl)));
    ASSERT_TRUE(impl);
    // Asking the box for the interface must reach the very object it draws through, not a second
    // one.
    EXPECT_EQ(impl.Get(), framed->Impl());
}

// All three cases pass the same title. kLineNoTitle leaves it empty, and a text style of 0 becomes
// 1, while 2 and 3 are kept as given.
TEST_F(BoxViewsTest, ASeparatorTakesItsTitleUnlessItHasNoneAndAStyleOfOne) {
    CStr title("Spacing");
    struct TCase {
        uint16_t lineFlags;
        int16_t textStyle;
        const char* title;
        int16_t style;
    } const cases[] = {
        {0, 0, "Spacing", 1},
        {kLineNoTitle, 3, "", 3},
        {kSeparatorHorizontal, 2, "Spacing", 2},
    };
    for (const TCase& c : cases) {
        TempRef<CObject> made = Construct(kSeparatorLineConstructor,
                                          {{kElemLineFlags, TValue(kTypeUInt16, c.lineFlags)},
                                           {kElemCtlTitle, TValue(&title, kCStrClassTag)},
                                           {kElemCtlTextStyle, TValue(kTypeInt16, c.textStyle)}});
        ASSERT_TRUE(made && made->IsA(kCSeparatorLineClassTag)) << c.lineFlags;
        auto* line = static_cast<CSeparatorLine*>(made.Get());
        EXPECT_EQ(line->Title().ToUTF8(), c.title) << c.lineFlags;
        EXPECT_EQ(line->TextStyleIndex(), c.style) << c.lineFlags;
        EXPECT_EQ(line->LineFlags(), c.lineFlags);
        EXPECT_EQ(line->StateA() & kStateDrawPasses, 0) << "the line draws in no pass itself";
        TempRef<ISeparatorLineImpl> impl(
            static_cast<ISeparatorLineImpl*>(line->AcquireInterface(IID_ISeparatorLineImpl)));
        ASSERT_TRUE(impl);
    }
}

// A target whose name fills the title's parameters.
class CNamedTarget : public CObject {
public:
    // Answers the title tag with the current name and leaves other tags to the base class. The
    // name is read at each call, so a second filling of the title would show a changed name.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kElemCtlTitle) {
            TempRef<CStr> s(CStr::Create(name.c_str()));
            out->AddToList(s.Get(), kCStrClassTag, true);
            return 0;
        }
        return CObject::GetProperty(tag, out, parameter, flag);
    }
    std::string name = "Report";
};

TEST_F(BoxViewsTest, ATitleWithParametersIsFilledFromThePanelsTargetAtTheFirstSetUpOnly) {
    TempRef<CPanel> panel(new CPanel);
    TempRef<CNamedTarget> target(new CNamedTarget);
    // The target must be in place before Setup, which takes the name from it through the panel the
    // line is made in.
    panel->SetTarget(target.Get(), nullptr);
    // The string holds a single backslash followed by eight digits. Setup replaces that whole run,
    // so "Pages of \0007D01A" becomes "Pages of Report".
    const CStr title("Pages of \\0007D01A");
    TempRef<CSeparatorLine> line(
        new CSeparatorLine(nullptr, panel.Get(), nullptr, 0, kLineTitleParams, &title, 0, 0, 0));
    EXPECT_EQ(line->Title().ToUTF8(), "Pages of \\0007D01A") << "not before the set-up";
    line->Setup(0);
    EXPECT_EQ(line->Title().ToUTF8(), "Pages of Report");
    // After the filling both the flag and the parameter in the text are gone, so the Setup after
    // the name changes to "Letter" has nothing left to replace.
    EXPECT_EQ(line->LineFlags() & kLineTitleParams, 0);
    target->name = "Letter";
    line->Setup(0);
    EXPECT_EQ(line->Title().ToUTF8(), "Pages of Report") << "filled once";
    panel->RemoveSubView(line.Get(), 0);
}

// The box's frame on an offscreen surface, through the platform part's drawing in the pass
// before the view's.
TEST_F(BoxViewsTest, ABoxDrawsTheFrameOfItsKindAndKindZeroNone) {
    // The same 60 by 40 as the canvas, so the borders fall on its outermost pixels: columns 0 and
    // 59, rows 0 and 39.
    const TRect frame(0, 0, IntToFixed(60), IntToFixed(40));
    struct TCase {
        int16_t kind;
        // The border's thickness in pixels, where 0 stands for a kind that draws nothing, such as
        // the unknown kind 7. The edge width is asked of the system because it is a system metric.
        int16_t inset;
    } const cases[] = {
        {kBoxFrameNone, 0},
        {kBoxFrameList, static_cast<int16_t>(GetSystemMetrics(kSMCxEdge))},
        {kBoxFrameEdit, 1},
        {kBoxFrameList4, static_cast<int16_t>(GetSystemMetrics(kSMCxEdge))},
        {7, 0},
    };
    for (const TCase& c : cases) {
        TempRef<CBoxView> box(new CBoxView(nullptr, nullptr, c.kind, &frame, 0, 0, nullptr, 0, 0));
        TDCCanvas canvas(60, 40, kBackground);
        box->BehaviorDraw(canvas.focus, CView::kPassBefore);
        if (c.inset == 0) {
            EXPECT_EQ(canvas.CountOther(kBackground), 0) << "kind " << c.kind << " draws nothing";
        } else {
            EXPECT_NE(canvas.Pixel(0, 20), kBackground) << c.kind << " left border";
            EXPECT_NE(canvas.Pixel(30, 0), kBackground) << c.kind << " top border";
            EXPECT_NE(canvas.Pixel(59, 20), kBackground) << c.kind << " right border";
            EXPECT_NE(canvas.Pixel(30, 39), kBackground) << c.kind << " bottom border";
            // The first column past the left border. With an inset of 2, columns 0 and 1 belong to
            // the border and column 2 must still be background.
            EXPECT_EQ(canvas.Pixel(c.inset, 20), kBackground) << c.kind << " inside the frame";
            EXPECT_EQ(canvas.Pixel(30, 20), kBackground) << c.kind;
        }
        // The frame lies between the window and the content.
        TRect content(IntToFixed(10), IntToFixed(10), IntToFixed(50), IntToFixed(30));
        // With true the content rectangle grows outwards to the frame around it. For an inset of
        // 2, left goes from 10 to 8 and bottom from 30 to 32; a kind without a border leaves it as
        // it is.
        box->DispatchConvertFrame(&content, true);
        EXPECT_EQ(content.left, IntToFixed(10 - c.inset)) << c.kind;
        EXPECT_EQ(content.bottom, IntToFixed(30 + c.inset)) << c.kind;
    }
}

// The pixels of one row or column that are not the background.
int32_t Marked(const TDCCanvas& canvas, int32_t x0, int32_t y0, int32_t dx, int32_t dy, int32_t n) {
    // Steps n pixels from (x0, y0) by (dx, dy), so (1, 0) walks a row and (0, 1) a column. An
    // answer of n means an unbroken line and 0 means none; with n at 0 nothing is read. The caller
    // keeps the walk inside the canvas.
    int32_t marked = 0;
    for (int32_t i = 0; i < n; ++i)
        marked += canvas.Pixel(x0 + i * dx, y0 + i * dy) != kBackground;
    return marked;
}

// Without flags the longer side decides and a square goes vertical: 100 by 2 gives a horizontal
// line, 10 by 10 a vertical one. kSeparatorHorizontal turns the square's line round.
TEST_F(BoxViewsTest, ASeparatorDrawsAnEtchedLineAlongItsLongSideOrAsItsFlagsSay) {
    struct TCase {
        int32_t w, h;
        uint16_t flags;
        bool vertical;
    } const cases[] = {
        {100, 2, 0, false},
        {2, 100, 0, true},
        {10, 10, 0, true},
        {10, 10, kSeparatorHorizontal, false},
        {100, 20, kLineNoTitle, true}, // always vertical (and so without a title)
    };
    for (const TCase& c : cases) {
        const TRect frame(0, 0, IntToFixed(c.w), IntToFixed(c.h));
        TempRef<CSeparatorLine> line(
            new CSeparatorLine(nullptr, nullptr, &frame, 0, c.flags, nullptr, 0, 0, 0));
        TDCCanvas canvas(c.w, c.h, kBackground);
        line->BehaviorDraw(canvas.focus, CView::kPassBefore);
        if (c.vertical) {
            EXPECT_EQ(Marked(canvas, 0, 0, 0, 1, c.h), c.h) << c.w << "x" << c.h;
            EXPECT_EQ(Marked(canvas, 1, 0, 0, 1, c.h), c.h) << "two pixels wide";
            // On a canvas two pixels wide, column 2 would lie outside the surface.
            if (c.w > 2) {
                EXPECT_EQ(Marked(canvas, 2, 0, 0, 1, c.h), 0);
            }
            // Starts at column 2 to leave out the vertical line itself. For a width of 2 the count
            // is zero and the check passes without reading a pixel.
            EXPECT_EQ(Marked(canvas, 2, 0, 1, 0, c.w - 2), 0) << "no line along the top";
        } else {
            EXPECT_EQ(Marked(canvas, 0, 0, 1, 0, c.w), c.w) << c.w << "x" << c.h;
            EXPECT_EQ(Marked(canvas, 0, 1, 1, 0, c.w), c.w) << "two pixels high";
            if (c.h > 2) {
                EXPECT_EQ(Marked(canvas, 0, 2, 1, 0, c.w), 0);
            }
        }
    }
}

TEST_F(BoxViewsTest, ATitledSeparatorStartsItsLineAfterTheTitleAtHalfItsHeight) {
    const CStr title("Options");
    const TRect frame(0, 0, IntToFixed(200), IntToFixed(24));
    TempRef<CSeparatorLine> line(
        new CSeparatorLine(nullptr, nullptr, &frame, 0, 0, &title, 0, 0, 0));
    // Measures the title in the default control font on a screen context, so the expected
    // positions follow the fonts of the system the test runs on.
    HDC screen = GetDC(nullptr);
    ASSERT_TRUE(screen);
    HFONT before = SelectFont(screen, HostDefaultControlFont());
    TEXTMETRICW metrics;
    ASSERT_TRUE(GetTextMetricsW(screen, &metrics));
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(screen, u"Options", 7, &size));
    // The former font goes back before the context is released, as GDI expects of a borrowed
    // context.
    SelectFont(screen, before);
    ReleaseDC(nullptr, screen);
    ASSERT_GT(size.cx, 10);

    TDCCanvas canvas(200, 24, kBackground);
    line->BehaviorDraw(canvas.focus, CView::kPassBefore);
    // Half the height of the text, not of the 24-pixel frame, rounded down: an ascent of 12 and a
    // descent of 3 put the line at row 7, with its second row at 8.
    const int32_t lineY = (metrics.tmAscent + metrics.tmDescent) / 2;
    const int32_t lineX = size.cx + kSeparatorTitleGap;
    EXPECT_EQ(Marked(canvas, lineX, lineY, 1, 0, 200 - lineX), 200 - lineX) << "the line";
    EXPECT_EQ(Marked(canvas, lineX, lineY + 1, 1, 0, 200 - lineX), 200 - lineX);
    EXPECT_EQ(canvas.Pixel(lineX - 1, lineY), kBackground) << "the gap after the title";
    // Counts marked pixels within the title's measured width, so neither the gap nor the line adds
    // to them. The limit is loose because letter shapes vary with the font.
    int32_t ink = 0;
    for (int32_t y = 0; y < metrics.tmAscent + metrics.tmDescent; ++y)
        ink += Marked(canvas, 0, y, 1, 0, size.cx);
    EXPECT_GT(ink, 20) << "the title's letters";

    // It asks to be as wide and as high as its title.
    TLayoutPB request;
    // The request covers the text alone: neither the gap nor any length of line is added to the
    // width.
    line->DispatchDesiredSizeSelf(&request);
    EXPECT_EQ(request.desired.x, IntToFixed(size.cx));
    EXPECT_EQ(request.desired.y, IntToFixed(metrics.tmAscent + metrics.tmDescent));
}

// A line with a set direction asks for 2 across and 0 along itself. With no flags and no frame
// there is no longer side to go by, and it asks for 2 both ways.
TEST_F(BoxViewsTest, AnUntitledSeparatorAsksForTwoPixelsAcrossItsLine) {
    struct TCase {
        uint16_t flags;
        int32_t width, height;
    } const cases[] = {
        {kSeparatorHorizontal, 0, 2},
        {0, 2, 2},
        {kSeparatorVertical, 2, 0},
    };
    for (const TCase& c : cases) {
        TempRef<CSeparatorLine> line(
            new CSeparatorLine(nullptr, nullptr, nullptr, 0, c.flags, nullptr, 0, 0, 0));
        TLayoutPB request;
        line->DispatchDesiredSizeSelf(&request);
        EXPECT_EQ(request.desired.x, IntToFixed(c.width)) << c.flags;
        EXPECT_EQ(request.desired.y, IntToFixed(c.height)) << c.flags;
        TLayoutPB fixed;
        // With both axes marked fixed, the size already in the request must survive. 33 and 44
        // differ, so swapped axes would show.
        fixed.kindX = fixed.kindY = kLayoutPBFixed;
        fixed.desired = TPoint(IntToFixed(33), IntToFixed(44));
        line->DispatchDesiredSizeSelf(&fixed);
        EXPECT_EQ(fixed.desired, TPoint(IntToFixed(33), IntToFixed(44))) << "fixed stays";
    }
}

} // namespace
