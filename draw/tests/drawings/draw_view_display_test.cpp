// The drawing view: it draws a drawing's objects through their tools with the selection's
// handles (rendered off screen and written as a PNG that pngcheck accepts), a piece of one
// object at the origin, the description of an empty drawing; its handle hit size and gravity
// follow the device pixel; points snap to guides and magnetic points; it finds what lies under
// a point.
#include "draw/tests/tools/rect_fixture.h"

#include "core/kernel/token.h"
#include "core/lists/var_list.h"
#include "core/services/service_registry.h"
#include "core/tests/child_process.h"
#include "core/kernel/temp_ref.h"
#include "draw/drawings/draw_guide_adjuster.h"
#include "draw/drawings/draw_hit_hiliters.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_view.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "host/processes/process_run.h"
#include "product/mivo_app.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "ui/views/container.h"
#include "ui/testing/hilite_service_fake.h"
#include "ui/testing/window_root_view.h"
#include "host/window/window_calls.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Pixels are compared as alpha, red, green, blue from the high byte down, all opaque here.
constexpr uint32_t kViewWhite = 0xFFFFFFFF;
constexpr uint32_t kViewBlack = 0xFF000000;
constexpr uint32_t kViewRed = 0xFFFF0000;
constexpr uint32_t kViewGreen = 0xFF00FF00;
constexpr uint32_t kViewBlue = 0xFF0000FF;

// A drawing view in a window's place: under a context target, wanting every hilite.
class CHilitingDrawView : public CDrawView {
public:
    // The target is only borrowed: the fixture makes it and releases it.
    CHilitingDrawView(CDrawContents* contents, CContextTarget* target, const TRect& frame)
        : CDrawView(nullptr, contents, 0, nullptr, &frame), target(target) {}
    CContextTarget* TargetObject(uint16_t*) override { return target; }
    // The highest hilite level the view may use; the rendering test finds this same level after
    // drawing.
    int32_t HiliteLimit() override { return 6; }
    CContextTarget* target;
};

// Writes the ARGB pixels as an 8-bit RGBA PNG; false when the file cannot be made.
bool WritePng(const std::string& path, TOffscreenFocus& canvas, int32_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, which then returns non-zero. Errors
    // while writing thus share the clean-up with a failed allocation.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(size) * 4);
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            const uint32_t p = canvas.Pixel(x, y);
            uint8_t* out = &row[static_cast<size_t>(x) * 4];
            // The canvas holds ARGB and the file wants RGBA, so opaque red 0xFFFF0000 is written
            // as FF 00 00 FF.
            out[0] = static_cast<uint8_t>(p >> 16);
            out[1] = static_cast<uint8_t>(p >> 8);
            out[2] = static_cast<uint8_t>(p);
            out[3] = static_cast<uint8_t>(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only at closing, so a failure there counts as a failed
    // write.
    return std::fclose(file) == 0;
}

// Puts a fake icon service in the place of the real one, so that handle marks become pixels on the
// canvas and calls that can be counted, and provides the target that holds the window's selection.
class DrawViewDisplay : public RectTools {
protected:
    void SetUp() override {
        RectTools::SetUp();
        registry = static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
        icons = new XTestIconService;
        // With this set the fake paints its marks; the tests look for them as black pixels.
        icons->paints = true;
        registry->RegisterService(Sorvex::kIconServiceId, icons);
        target = new CContextTarget;
    }
    void TearDown() override {
        // Emptying the target lets go of the selection before the drawing it belongs to is torn
        // down with the base fixture.
        target->MakeEmpty();
        target->Release();
        // The service leaves the registry first, and the fixture's own reference to it is released
        // further down.
        registry->UnregisterService(Sorvex::kIconServiceId, icons);
        RectTools::TearDown();
        icons->Release();
        registry->Release();
    }
    // A vertical (else horizontal) guide at the position, locked when asked.
    void AddGuide(Fixed position, bool vertical, bool locked = false,
                  const TDirectColor* colour = nullptr) {
        // The guide list is made with the first guide and found again by its key for later ones.
        CList* list = contents->GetPropertyList(kListKeyGuides);
        if (!list) {
            list = new CVarList(contents, 0, 0, 0, kTypeGuide);
            static_cast<CVarList*>(list)->SetListKey(kListKeyGuides);
            contents->AddPropertyList(list); // the drawing holds it now
        }
        // The buffer has room for the longer form and starts zeroed. The position fills the first
        // four bytes and the flags the fifth; a colour follows only in the extended form.
        uint8_t guide[kExtendedGuideBytes] = {};
        std::memcpy(guide, &position, 4);
        guide[4] =
            static_cast<uint8_t>((vertical ? kGuideVertical : 0) | (locked ? kGuideLocked : 0));
        if (colour) {
            guide[4] |= kGuideOwnColour;
            std::memcpy(guide + kGuideBytes, colour, sizeof *colour);
        }
        auto* guides = static_cast<CVarList*>(list);
        // Inserting one past the count appends, so guides are numbered from 1 in the order they
        // were added. The stored length depends on whether a colour is given.
        guides->InsertBefore(guides->Count() + 1, guide, colour ? kExtendedGuideBytes : kGuideBytes,
                             true);
    }

    ISorvexServiceRegistry* registry = nullptr;
    XTestIconService* icons = nullptr;
    CContextTarget* target = nullptr;
};

TEST_F(DrawViewDisplay, ADrawingWithASelectedRectangleRendersItsFillsAndNineHandles) {
    const int16_t red = FillStyle(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    const int16_t green = FillStyle(TDirectColor(kColorRGB, 0, 0xFFFF, 0));
    const int16_t blue = FillStyle(TDirectColor(kColorRGB, 0, 0, 0xFFFF));
    const TRect filled(F(10), F(10), F(50), F(40));
    const TRect oval(F(60), F(10), F(100), F(50));
    const TRect chosen(F(20), F(70), F(80), F(100));
    Make(rectTool, &filled, red);
    Make(ovalTool, &oval, green);
    const int32_t selected = Make(rectTool, &chosen, blue);

    CHilitingDrawView view(contents, target, TRect(0, 0, F(120), F(120)));
    CDrawSelection* selection = contents->GetOrCreateSelection(&view);
    ASSERT_NE(selection, nullptr);
    selection->AddToSelection(selected);
    // The canvas starts white, so any pixel nobody drew on can be recognised.
    TOffscreenFocus canvas(120, kViewWhite);
    view.Display(canvas.focus, 0);
    EXPECT_EQ(view.HiliteLevel(), 6) << "every handle, the centre too";

    struct TProbe {
        int32_t x, y;
        uint32_t want;
        const char* what;
    } const probes[] = {
        {30, 25, kViewRed, "inside the filled rectangle"},
        {80, 30, kViewGreen, "the oval's centre"},
        {62, 12, kViewWhite, "the oval's corner"},
        {35, 78, kViewBlue, "the selected rectangle away from its handles"},
        {65, 93, kViewBlue, "its lower right part"},
        {5, 60, kViewWhite, "outside every object"},
    };
    // The point 62, 12 lies within the oval's bounds but outside its curve, so it would be green
    // if a rectangle were filled. The two points in the selected rectangle keep clear of its
    // marks.
    for (const TProbe& p : probes)
        EXPECT_EQ(canvas.Pixel(p.x, p.y), p.want) << p.what;
    // The handle marks: corners, side middles and the centre of the selected rectangle.
    TPoint handles[9];
    // The tool's own calculation supplies the nine positions, here with an identity matrix because
    // drawing and canvas share one scale.
    CDrawTool::CalcStdRectHandles(chosen, handles, TSMatrix());
    for (const TPoint& h : handles) {
        // The shift takes the whole part of a 16.16 coordinate: 20.0 is 0x140000 and becomes pixel
        // 20.
        const int32_t x = h.x >> 16, y = h.y >> 16;
        EXPECT_EQ(canvas.Pixel(x, y), kViewBlack) << "a handle mark at " << x << ", " << y;
    }
    // This is the middle of the red rectangle's top side, 30 being halfway between 10 and 50,
    // where a mark would sit if it were selected.
    EXPECT_EQ(canvas.Pixel(30, 10), kViewRed) << "the unselected rectangle has no handle marks";

    // Written as a PNG that pngcheck accepts.
    TestChild::TTempFolder folder;
    const std::string path = folder.path + "/drawing.png";
    ASSERT_TRUE(WritePng(path, canvas, 120));
    // The usual place is tried first, then the program is searched for; an empty result means it
    // is not installed.
    const std::string pngcheck = ::access("/usr/bin/pngcheck", X_OK) == 0
                                     ? "/usr/bin/pngcheck"
                                     : HostProcess::FindProgram("pngcheck");
    if (pngcheck.empty()) {
        // Skipping returns from the test at once, so the selection has to go here as well, before
        // the view on the stack does.
        target->MakeEmpty();
        GTEST_SKIP() << "pngcheck missing (tools/setup installs it)";
    }
    HostProcess::TRunRequest request;
    request.arguments = {pngcheck, "-v", path};
    request.output.sink = HostProcess::TSink::kMemory;
    // Error messages join the captured output, so a failed check prints the reason with it.
    request.errorsWithOutput = true;
    request.timeoutMs = 60000;
    const HostProcess::TRunResult checked = HostProcess::Run(request);
    EXPECT_TRUE(checked.Succeeded()) << checked.output;
    EXPECT_NE(checked.output.find("120 x 120"), std::string::npos) << checked.output;
    target->MakeEmpty(); // the selection goes before its view
}

TEST_F(DrawViewDisplay, APieceOfOneObjectIsDrawnAtTheOriginWithoutHilite) {
    const int16_t red = FillStyle(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    // A 20 by 20 square at 40, 40. Drawn as a piece it must cover 0 to 20 in both directions.
    const TRect far(F(40), F(40), F(60), F(60));
    const int32_t one = Make(rectTool, &far, red);
    const TRect other(F(0), F(0), F(10), F(10));
    Make(rectTool, &other, red);
    // 55 is 15 to the right of the object's left edge, so within the piece this guide would appear
    // at x 15.
    AddGuide(F(55), true); // across the piece, were guides drawn
    CHilitingDrawView view(contents, target, TRect(0, 0, F(100), F(100)));
    contents->GetOrCreateSelection(&view)->AddToSelection(one);
    TValue* code = contents->MakePartCode(one, false);
    TToken piece(contents, code);
    // The part code is released once the token is made; from then on only the token is used.
    code->Release();
    view.SetPieceToDisplay(&piece);
    TOffscreenFocus canvas(100, kViewWhite);
    // The object is selected, so a normal display would ask the icon service for marks. The count
    // is compared after drawing.
    const size_t marksBefore = icons->calls.size();
    view.Display(canvas.focus, 0);
    EXPECT_EQ(canvas.Pixel(10, 10), kViewRed) << "the object's top left at the origin";
    EXPECT_EQ(canvas.Pixel(25, 10), kViewWhite) << "no more than the object";
    EXPECT_EQ(canvas.Pixel(45, 45), kViewWhite) << "not where it lies in the drawing";
    EXPECT_EQ(canvas.Pixel(2, 2), kViewRed) << "the object itself";
    EXPECT_EQ(icons->calls.size(), marksBefore) << "no hilite";
    // Below the piece and on the column the guide would have, so neither the object nor its fill
    // can hide a guide drawn there.
    EXPECT_EQ(canvas.Pixel(15, 30), kViewWhite) << "no guide";
    // The token lives on this stack, so the view is freed of it before both go.
    view.SetPieceToDisplay(nullptr);
    target->MakeEmpty();
}

// A view made to print the drawing or to render it into a picture draws the objects but not the
// handle marks of the selection of the window in front (a PDF of a drawing showed them).
TEST_F(DrawViewDisplay, ARenderingViewDrawsNoHandleMarksOfTheWindowsSelection) {
    const int16_t blue = FillStyle(TDirectColor(kColorRGB, 0, 0, 0xFFFF));
    const TRect chosen(F(20), F(20), F(80), F(60));
    const int32_t selected = Make(rectTool, &chosen, blue);
    CHilitingDrawView view(contents, target, TRect(0, 0, F(100), F(100)));
    contents->GetOrCreateSelection(&view)->AddToSelection(selected);
    TPoint handles[9];
    CDrawTool::CalcStdRectHandles(chosen, handles, TSMatrix());
    // One view is used for both rounds, on screen first: the marks must vanish through the flag
    // alone, with the selection unchanged.
    for (const bool rendering : {false, true}) {
        SCOPED_TRACE(rendering ? "rendering" : "on screen");
        view.SetDrawViewFlags(kDrawViewRendering, rendering);
        // A fresh canvas for each round; marks left from the first would otherwise be found in the
        // second.
        TOffscreenFocus canvas(100, kViewWhite);
        const size_t marksBefore = icons->calls.size();
        view.Display(canvas.focus, 0);
        EXPECT_EQ(canvas.Pixel(35, 30), kViewBlue) << "the object is drawn";
        EXPECT_EQ(icons->calls.size() > marksBefore, !rendering);
        // The first handle is the top left corner. Without a mark the pixel there shows the blue
        // fill of the object.
        EXPECT_EQ(canvas.Pixel(handles[0].x >> 16, handles[0].y >> 16),
                  rendering ? kViewBlue : kViewBlack)
            << "the top left handle mark";
    }
    target->MakeEmpty();
}

// Whether the vertical guide at 50.0 was drawn: its hairline lands on one of the two pixel
// columns beside it.
bool GuideAtFiftyShown(TOffscreenFocus& canvas) {
    // A position of 50.0 is the border between pixel columns 49 and 50, so rounding may put the
    // line in either.
    return canvas.Pixel(49, 20) != kViewWhite || canvas.Pixel(50, 20) != kViewWhite;
}

TEST_F(DrawViewDisplay, AnEmptyUnselectedDrawingShowsOnlyItsDescription) {
    contents->SetShowsDescription(true);
    AddGuide(F(50), true);
    CHilitingDrawView view(contents, target, TRect(0, 0, F(100), F(100)));
    {
        TOffscreenFocus canvas(100, kViewWhite);
        view.Display(canvas.focus, 0);
        EXPECT_FALSE(GuideAtFiftyShown(canvas)) << "the description, not the guide";
    }
    // The guide is in the view's list all the same; it was merely not drawn.
    EXPECT_EQ(view.Guides().size(), 1u);
    // With a selection of it in the window the drawing is drawn: its guide.
    contents->GetOrCreateSelection(&view);
    TOffscreenFocus canvas(100, kViewWhite);
    // Merely making the selection is enough, though nothing has been added to it.
    view.Display(canvas.focus, 0);
    EXPECT_TRUE(GuideAtFiftyShown(canvas)) << "the guide is drawn";
    // Emptying the target takes the selection away, and the view returns to the description.
    target->MakeEmpty();
    TOffscreenFocus again(100, kViewWhite);
    view.Display(again.focus, 0);
    EXPECT_FALSE(GuideAtFiftyShown(again)) << "the description alone again";
    // An own-window view never shows the description.
    COpenDrawView open(nullptr, contents, nullptr, 0);
    open.Resize(0, 0, F(100), F(100), 0);
    TOffscreenFocus own(100, kViewWhite);
    open.Display(own.focus, 0);
    EXPECT_TRUE(GuideAtFiftyShown(own)) << "drawn normally: its guide";
}

TEST_F(DrawViewDisplay, AGuideOfItsOwnColourIsDrawnInItHalfTransparent) {
    const TDirectColor red(kColorRGB, 0xFFFF, 0, 0);
    AddGuide(F(50), true, false, &red);
    AddGuide(F(20), true);
    // The flag without the room for a colour: the default ink.
    const uint8_t flagOnly[kGuideBytes] = {0, 0, 80, 0, kGuideVertical | kGuideOwnColour, 0};
    auto* guides = static_cast<CVarList*>(contents->GetPropertyList(kListKeyGuides));
    // The position is in 16.16 with its low byte first: 0, 0, 80, 0 is 0x00500000, which is 80.0.
    // The entry has the short length, so a colour read for the flag would lie past its end.
    guides->InsertBefore(3, flagOnly, sizeof flagOnly, true);
    CHilitingDrawView view(contents, target, TRect(0, 0, F(100), F(100)));
    contents->GetOrCreateSelection(&view);
    TOffscreenFocus canvas(100, kViewWhite);
    view.Display(canvas.focus, 0);
    // The hairline may fall on either column beside the position.
    auto darkest = [&](int x) {
        // Of the two columns the one with the smaller colour value is taken. White is the largest
        // possible value, so any ink wins over the untouched neighbour.
        const uint32_t a = canvas.Pixel(x - 1, 20), b = canvas.Pixel(x, 20);
        return (a & 0xFFFFFF) < (b & 0xFFFFFF) ? a : b;
    };
    const uint32_t own = darkest(50);
    EXPECT_EQ(own >> 16 & 0xFF, 0xFFu) << std::hex << own;
    // Solid red would give green 0 and an undrawn pixel 0xFF; the two limits exclude both and
    // leave room for how the hairline is smoothed.
    EXPECT_GT(own >> 8 & 0xFF, 0x40u) << "half transparent over white: " << std::hex << own;
    EXPECT_LT(own >> 8 & 0xFF, 0xF0u) << std::hex << own;
    EXPECT_EQ(own >> 8 & 0xFF, own & 0xFF) << "red over white: green and blue alike";
    for (const int x : {20, 80}) {
        const uint32_t plain = darkest(x);
        EXPECT_NE(plain, kViewWhite) << x;
        // Equal red and blue show that the default ink was used, for the plain guide at 20 and for
        // the one at 80 that has the flag without a colour.
        EXPECT_EQ(plain >> 16 & 0xFF, plain & 0xFF) << "the default ink is no colour: " << x;
    }
    target->MakeEmpty();
}

TEST_F(DrawViewDisplay, ATransparentObjectIsDrawnAtItsAlpha) {
    const int16_t red = FillStyle(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    const TRect faint(F(10), F(10), F(40), F(40)), solid(F(60), F(10), F(90), F(40));
    const int32_t a = Make(rectTool, &faint, red);
    Make(rectTool, &solid, red);
    // The alpha is kept beside the record under the object's reference, so the object needs one
    // first.
    ASSERT_TRUE(contents->SetAlpha(contents->CreateObjectDataRef(a, 0), 0.5f));
    THandle h;
    contents->GetObjectData(a, &h, nullptr, true);
    // The stored alpha is one half of the setting; the record also has to carry the opacity flag,
    // which is written here by hand.
    drawrec::PutFlags(&h, drawrec::Flags(&h) | kDrawObjOpacity);
    contents->ReleaseObjectData(a, &h, true);
    CHilitingDrawView view(contents, target, TRect(0, 0, F(100), F(100)));
    TOffscreenFocus canvas(100, kViewWhite);
    view.Display(canvas.focus, 0);
    const uint32_t half = canvas.Pixel(25, 25);
    EXPECT_EQ(half >> 16 & 0xFF, 0xFFu) << std::hex << half;
    // Half red over white leaves green at about 0x80, since half of 255 is 127. The limits allow
    // 0x60 to 0xA0 for rounding.
    EXPECT_GT(half >> 8 & 0xFF, 0x60u) << "red at half over white: " << std::hex << half;
    EXPECT_LT(half >> 8 & 0xFF, 0xA0u) << std::hex << half;
    EXPECT_EQ(canvas.Pixel(75, 25), kViewRed) << "an opaque object as it is";
}

// An application that shows object names, or not.
class CNamesApplication : public CApplication {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // Other properties still get the base application's answer; this one is decided by the
        // member that the test switches.
        if (tag != kPropShowObjectNames)
            return CApplication::GetProperty(tag, out, parameter, flag);
        out->Set(kTypeBoolean, shown ? 1 : 0);
        return 0;
    }
    bool shown = false;
};

TEST_F(DrawViewDisplay, ANameThatCannotBeMeasuredLeavesTheRestOfTheDrawingDrawn) {
    constexpr uint32_t kObjectName = 0x0007D01A;
    const int16_t red = FillStyle(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    const TRect box(F(10), F(10), F(40), F(40)), above(F(60), F(10), F(90), F(40));
    const int32_t index = Make(rectTool, &box, red);
    Make(rectTool, &above, red);
    TValue name;
    CStr* text = new CStr(u"Box");
    name.Set(text, kTypeCStr);
    // The value holds the text from here on, so the test's own reference is given back.
    text->Release();
    ASSERT_EQ(Set(index, kObjectName, name), kStatusDrawChanged);
    TempRef<CNamesApplication> application(new CNamesApplication);
    application->shown = true;
    // Checked first, because with names switched off the drawing would never come to the name that
    // cannot be measured.
    ASSERT_TRUE(CDrawView::ShowsObjectNames());
    // Without a typography service the name cannot be measured, so it is not placed.
    CHilitingDrawView view(contents, target, TRect(0, 0, F(100), F(100)));
    TOffscreenFocus canvas(100, kViewWhite);
    view.Display(canvas.focus, 0);
    EXPECT_EQ(canvas.Pixel(25, 25), kViewRed);
    // The second rectangle is drawn after the named one, so its pixel tells whether drawing went
    // on past the name.
    EXPECT_EQ(canvas.Pixel(75, 25), kViewRed) << "the objects above the named one are drawn";
    application->shown = false;
    EXPECT_FALSE(CDrawView::ShowsObjectNames());
}

TEST_F(DrawViewDisplay, HandleHitSizeAndGravityFollowTheDevicePixel) {
    struct TCase {
        double pixel;
        // At a pixel of 1.0 and 2.0 both sizes are three pixels. At 0.5 they are wider in pixels,
        // 1.575 being 3.15 of them and 2.25 being 4.5, so handles stay easy to catch on a fine
        // device.
        double hit, gravity;
    } const cases[] = {{1.0, 3.0, 3.0}, {0.5, 1.575, 2.25}, {2.0, 6.0, 6.0}};
    for (const TCase& c : cases) {
        CDrawView view(contents);
        view.SetDevicePointSize(TPoint(F(c.pixel), F(c.pixel)));
        TPoint hit, gravity;
        view.GetHandleHitSize(&hit);
        EXPECT_TRUE(view.GetGravity(&gravity));
        // 16.16 products round: a few units of the last place.
        EXPECT_NEAR(hit.x / 65536.0, c.hit, 3.0 / 65536) << c.pixel;
        EXPECT_NEAR(hit.y / 65536.0, c.hit, 3.0 / 65536) << c.pixel;
        EXPECT_NEAR(gravity.x / 65536.0, c.gravity, 3.0 / 65536) << c.pixel;
        EXPECT_NEAR(gravity.y / 65536.0, c.gravity, 3.0 / 65536) << c.pixel;
    }
}

TEST_F(DrawViewDisplay, PointsSnapToTheNearerGuideAndToMagneticPoints) {
    CDrawView view(contents);
    AddGuide(F(50), true, true); // locked guides still snap
    // The offset is both input and result: the snap already found goes in and is changed only by a
    // better one. It is therefore reset before each call.
    TPoint delta(0, 0);
    const TPoint left(F(48), F(10));
    view.ForcePointsToDrawMagnets(&delta, 1, &left, false);
    EXPECT_EQ(delta, TPoint(F(2), 0)) << "2.0 left of the guide";
    delta = TPoint(0, 0);
    view.ForcePointsToDrawMagnets(&delta, 1, &left, true);
    EXPECT_EQ(delta, TPoint(0, 0)) << "guides left out";
    // This guide is 0.5 to the left of the point while the first is 2.0 to the right, so the
    // offset becomes -0.5.
    AddGuide(F(47.5), true);
    delta = TPoint(0, 0);
    view.ForcePointsToDrawMagnets(&delta, 1, &left, false);
    EXPECT_EQ(delta, TPoint(-F(0.5), 0)) << "the nearer guide wins";
    AddGuide(F(12), false);
    // Together with the horizontal guide at 12, the guides ask for -0.5 and 2.0. The magnet is 1.0
    // away in each direction, which is more than the 0.5 on x, so neither of its components is
    // taken.
    const TPoint farther(F(49), F(11));
    view.AddMagneticPoint(&farther, 1);
    delta = TPoint(0, 0);
    view.ForcePointsToDrawMagnets(&delta, 1, &left, false);
    EXPECT_EQ(delta, TPoint(-F(0.5), F(2))) << "the guides are nearer on x: the magnet loses";
    // This magnet is 0.25 away on both axes and beats the guides. The point moves onto it as a
    // whole, not with x from one source and y from another.
    const TPoint magnet(F(48.25), F(10.25));
    view.AddMagneticPoint(&magnet, 1);
    delta = TPoint(0, 0);
    view.ForcePointsToDrawMagnets(&delta, 1, &left, false);
    EXPECT_EQ(delta, TPoint(F(0.25), F(0.25))) << "the nearer magnet replaces both components";
    // No guide or magnet is within reach of this point, and the offset stays as it was passed in.
    const TPoint farAway(F(200), F(200));
    delta = TPoint(0, 0);
    view.ForcePointsToDrawMagnets(&delta, 1, &farAway, false);
    EXPECT_EQ(delta, TPoint(0, 0));
    view.ResetMagneticPoints();
    EXPECT_TRUE(view.MagneticPoints().empty());
}

TEST_F(DrawViewDisplay, FindsTheHandleTheGuideOrTheTopmostObjectUnderAPoint) {
    const TRect lower(F(10), F(10), F(50), F(50));
    const TRect upper(F(30), F(30), F(70), F(70));
    const int32_t a = Make(rectTool, &lower);
    const int32_t b = Make(rectTool, &upper);
    AddGuide(F(90), true);
    AddGuide(F(95), false, true);
    CHilitingDrawView view(contents, target, TRect(0, 0, F(120), F(120)));
    // The point lies in both rectangles, whose overlap runs from 30 to 50; the one made later is
    // on top.
    EXPECT_EQ(view.FindHit(TPoint(F(40), F(40)), nullptr).index, b) << "the upper one";
    EXPECT_EQ(view.FindHit(TPoint(F(15), F(15)), nullptr).index, a);
    EXPECT_EQ(view.FindHit(TPoint(F(5), F(5)), nullptr).kind, TDrawViewHit::kNothing);
    // One unit beside the guide at 90 still counts as a hit. Guides are numbered from 1.
    const TDrawViewHit guide = view.FindHit(TPoint(F(91), F(5)), nullptr);
    EXPECT_EQ(guide.kind, TDrawViewHit::kGuide);
    EXPECT_EQ(guide.guide, 1);
    // The point lies exactly on the locked guide and far from the other, so only the lock can
    // explain the miss. Locked guides do still snap, as the test before shows.
    EXPECT_EQ(view.FindHit(TPoint(F(110), F(95)), nullptr).kind, TDrawViewHit::kNothing)
        << "a locked guide is not hit";
    contents->GetOrCreateSelection(&view)->AddToSelection(a);
    // This point is just above the rectangle and so outside it; it finds the object through the
    // handle at 10, 10, and only because the object is now selected.
    const TDrawViewHit corner = view.FindHit(TPoint(F(11), F(9)), nullptr);
    EXPECT_EQ(corner.kind, TDrawViewHit::kHandle);
    EXPECT_EQ(corner.index, a);
    EXPECT_EQ(corner.handle, 0) << "the top left handle";
    target->MakeEmpty();
}

// An enclosing grid: every axis it is asked for moves by its step.
class XStepGrid final
    : public Sorvex::XBase<Sorvex::TInterfaceList<RAVudoro::IAdjustMouseLocation>> {
public:
    TPoint* AdjustLocation(TPoint* out, uint8_t axes, int32_t, const TPoint*, bool) override {
        // The requested axes are kept, so a test can see which of them were left for the grid. Bit
        // 1 stands for x and bit 2 for y.
        asked.push_back(axes);
        *out = TPoint((axes & 1) ? step : 0, (axes & 2) ? step : 0);
        return out;
    }
    TPoint* AdjustToMicroGrid(TPoint* out, uint8_t, int32_t, const TPoint*) override {
        *out = TPoint(micro, micro);
        return out;
    }
    // The two steps differ, so a result tells which of the two methods produced it.
    Fixed step = F(0.75);
    Fixed micro = F(0.125);
    std::vector<uint8_t> asked;
};

TEST_F(DrawViewDisplay, TheGuideAdjusterLeavesWhatGuidesDoNotCatchToTheGrid) {
    CDrawView view(contents);
    AddGuide(F(50), true);
    auto* grid = new XStepGrid;
    auto* adjuster = new XMouseLocationGuideAdjuster(&view, nullptr, grid);
    const TPoint point(F(48), F(10));
    TPoint out;
    adjuster->AdjustLocation(&out, RAVudoro::kAdjustBothAxes, 1, &point, false);
    // The vertical guide catches x with 2.0, and no guide is near for y, so only that axis goes on
    // to the grid and comes back as 0.75.
    EXPECT_EQ(out, TPoint(F(2), F(0.75))) << "x from the guide, y from the grid";
    EXPECT_EQ(grid->asked, std::vector<uint8_t>{2}) << "the grid asked for y alone";
    adjuster->AdjustLocation(&out, RAVudoro::kAdjustBothAxes, 1, &point, true);
    EXPECT_EQ(out, TPoint(F(0.75), F(0.75))) << "without guides the grid takes both";
    // The fine grid is asked directly: the guide 2.0 away has no influence, although it would have
    // caught x above.
    adjuster->AdjustToMicroGrid(&out, RAVudoro::kAdjustBothAxes, 1, &point);
    EXPECT_EQ(out, TPoint(F(0.125), F(0.125)));
    // The adjuster goes first, since it was given the grid to ask.
    adjuster->Release();
    grid->Release();

    // Without an enclosing grid only the guides count; asked through the view's interface.
    TempRef<RAVudoro::IAcquireMouseLocationAdjuster> source(
        static_cast<RAVudoro::IAcquireMouseLocationAdjuster*>(
            view.AcquireInterface(RAVudoro::IID_IAcquireMouseLocationAdjuster)));
    ASSERT_TRUE(source);
    TempRef<RAVudoro::IAdjustMouseLocation> own(
        static_cast<RAVudoro::IAdjustMouseLocation*>(source->AcquireMouseLocationAdjuster(
            &view, false, nullptr, RAVudoro::IID_IAdjustMouseLocation)));
    ASSERT_TRUE(own);
    // Nothing catches y this time, and with no grid to ask it stays 0.
    own->AdjustLocation(&out, RAVudoro::kAdjustBothAxes, 1, &point, false);
    EXPECT_EQ(out, TPoint(F(2), 0));
    EXPECT_EQ(view.MapToGrid(1, &point, false), TPoint(F(2), 0)) << "the view's own snapping";
}

TEST_F(DrawViewDisplay, InAScaledFrameTheGuidesSnapInTheDrawingAndTheOffsetIsMappedBack) {
    auto* frame = new CContainer;
    frame->Resize(0, 0, F(400), F(400), 0);
    auto* view = new CDrawView(nullptr, contents, 0, nullptr, nullptr);
    view->Resize(0, 0, F(200), F(200), 0);
    frame->AddSubView(view, nullptr, 0);
    TSMatrix twice;
    twice.Scale(F(2), F(2));
    // The view shows the drawing at twice its size, so frame coordinates are double those of the
    // drawing.
    view->SetMapping(twice, TPoint(0, 0));
    AddGuide(F(50), true);
    // The frame's (96, 20) is the drawing's (48, 10): 2.0 left of the guide there.
    TSMatrix toDrawing;
    CView::GetMappingBetween(frame, view, &toDrawing);
    TPoint check(F(96), F(20));
    toDrawing.TransformPoints(1, &check);
    // Confirms the mapping on its own first, so that a wrong offset below can be put down to the
    // adjuster.
    ASSERT_EQ(check, TPoint(F(48), F(10)));
    // The frame is passed as the view whose coordinates the points are in; the results come back
    // in the same coordinates.
    auto* adjuster = new XMouseLocationGuideAdjuster(view, frame, nullptr);
    const TPoint asked(F(96), F(20));
    TPoint out;
    // The point becomes 48, 10 in the drawing, the guide at 50 asks for 2.0, and twice that is
    // returned.
    adjuster->AdjustLocation(&out, RAVudoro::kAdjustBothAxes, 1, &asked, false);
    EXPECT_EQ(out, TPoint(F(4), 0)) << "2.0 in the drawing is 4.0 in the frame";
    adjuster->Release();
    // The frame lets go of the view before either is released.
    frame->RemoveSubView(view, 0);
    view->Release();
    frame->Release();
}

// A hilite service that keeps the lines it is asked to draw and makes no overlays.
class XLineHiliteService final : public ui_testing::XHiliteServiceFake {
public:
    IVLUnknown* CreateOverlay(IFocus*, IVLUnknown*, int32_t, bool, const TGUID&) override {
        ++overlays;
        // No overlay is made; the counter alone shows whether one was asked for.
        return nullptr;
    }
    void DrawHilite(RShape shape, IFocus*) override {
        TLine line;
        // Shapes that are not lines are passed over, so an object's hilite does not disturb the
        // count of guide lines.
        if (shape.GetLine(&line)) lines.push_back(line);
    }
    std::vector<TLine> lines;
    int overlays = 0;
};

TEST_F(DrawViewDisplay, HitHilitersShowTheObjectOrTheGuideAndNothingForOtherHits) {
    const int16_t red = FillStyle(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    const TRect r(F(20), F(20), F(60), F(60));
    const int32_t index = Make(rectTool, &r, red);
    AddGuide(F(30), false);
    auto* service = new XLineHiliteService;
    auto* view = new CDrawView(nullptr, contents, 0, nullptr, nullptr);
    view->Resize(0, 0, F(100), F(80), 0);
    TempRef<Sorvex::IAcquireHitHiliter> source(static_cast<Sorvex::IAcquireHitHiliter*>(
        view->AcquireInterface(Sorvex::IID_IAcquireHitHiliter)));
    ASSERT_TRUE(source);

    // An object: its tool draws its hit hilite over it (the border bit asks for the border).
    TValue borderHit(kTypeDrawObjectHit, static_cast<uintptr_t>(index) | kDrawHitBorder);
    {
        TempRef<Sorvex::IHitHiliter> onBorder(source->AcquireHitHiliter(service, &borderHit));
        auto* asBorder = dynamic_cast<XDrawObjHitHiliter*>(onBorder.Get());
        ASSERT_NE(asBorder, nullptr);
        // The hit value packs the index and the border bit into one number; the index must come
        // out without the bit.
        EXPECT_EQ(asBorder->Index(), index);
        EXPECT_EQ(asBorder->Border(), 2);
    }
    TValue objectHit(kTypeDrawObjectHit, static_cast<uintptr_t>(index));
    TempRef<Sorvex::IHitHiliter> onObject(source->AcquireHitHiliter(service, &objectHit));
    ASSERT_TRUE(onObject);
    auto* asObject = dynamic_cast<XDrawObjHitHiliter*>(onObject.Get());
    ASSERT_NE(asObject, nullptr);
    EXPECT_EQ(asObject->Border(), 0);
    onObject->Show(); // a view outside any window has no focus: nothing shows
    EXPECT_FALSE(asObject->Showing());
    TOffscreenFocus canvas(100, kViewWhite);
    // Drawn straight onto a canvas, as the view has no focus of its own to show it with.
    asObject->DrawOverlay(canvas.focus);
    EXPECT_NE(canvas.Pixel(40, 40), kViewWhite) << "the hit hilite over the object";
    EXPECT_EQ(canvas.Pixel(5, 5), kViewWhite);

    // The object named by its part code, as a token of the drawing names it (the frame a link
    // would reach): its hit hilite too; a part code of another drawing names nothing here.
    {
        TempRef<TValue> code(contents->MakePartCode(index, false));
        TempRef<Sorvex::IHitHiliter> named(source->AcquireHitHiliter(service, code.Get()));
        auto* asNamed = dynamic_cast<XDrawObjHitHiliter*>(named.Get());
        ASSERT_NE(asNamed, nullptr);
        EXPECT_EQ(asNamed->Index(), index);
        EXPECT_EQ(asNamed->Border(), 0);
        // This code has no drawing as its owner. Its number could pass for an object here, so the
        // owner has to be compared as well.
        const TRefPartCode elsewhere{nullptr, 1};
        TValue foreign(kTypeRefPartCode, &elsewhere, sizeof elsewhere, false);
        TempRef<Sorvex::IHitHiliter> other(source->AcquireHitHiliter(service, &foreign));
        EXPECT_EQ(dynamic_cast<XDrawObjHitHiliter*>(other.Get()), nullptr);
    }

    // A guide: its line across the view; a guide that went: nothing.
    TValue guideHit(kTypeHorizontalGuideHit, 1);
    TempRef<Sorvex::IHitHiliter> onGuide(source->AcquireHitHiliter(service, &guideHit));
    auto* asGuide = dynamic_cast<XDrawGuideHitHiliter*>(onGuide.Get());
    ASSERT_NE(asGuide, nullptr);
    asGuide->DrawOverlay(canvas.focus);
    // The guide draws exactly one line, and its ends are level at 30 and reach the view's width of
    // 100.
    ASSERT_EQ(service->lines.size(), 1u);
    EXPECT_EQ(service->lines[0].y0, F(30));
    EXPECT_EQ(service->lines[0].y1, F(30));
    EXPECT_EQ(service->lines[0].x1, F(100)) << "across the view";
    // There is one guide in the drawing, so number 7 is past the end, as after a guide was deleted
    // while its hit was still held.
    TValue goneGuide(kTypeVerticalGuideHit, 7);
    TempRef<Sorvex::IHitHiliter> onGone(source->AcquireHitHiliter(service, &goneGuide));
    static_cast<XDrawHitHiliter*>(dynamic_cast<XDrawGuideHitHiliter*>(onGone.Get()))
        ->DrawOverlay(canvas.focus);
    onGone->Show();
    EXPECT_EQ(service->lines.size(), 1u) << "beyond the guide list: nothing";

    // Any other hit: a hiliter that shows nothing.
    TValue pointHit(kTypePoint, 0);
    TempRef<Sorvex::IHitHiliter> plain(source->AcquireHitHiliter(service, &pointHit));
    // A hit without a hilite still gives an object, not null, so a caller can show and hide it
    // without asking first. The same holds for a null hit below.
    ASSERT_TRUE(plain);
    EXPECT_EQ(dynamic_cast<XDrawObjHitHiliter*>(plain.Get()), nullptr);
    plain->Show();
    plain->Hide();
    TempRef<Sorvex::IHitHiliter> none(source->AcquireHitHiliter(service, nullptr));
    ASSERT_TRUE(none);
    // Showing was tried several times, but no hiliter had a focus to make an overlay over.
    EXPECT_EQ(service->overlays, 0);

    // The view goes: the hiliters let it go and do nothing.
    TempRef<CView> hilited(onObject->AcquireView());
    EXPECT_EQ(hilited.Get(), view);
    // This reference and the source would both keep the view alive, so they go before the view
    // itself is released.
    hilited.Clear();
    source.Clear();
    view->Release();
    // The hiliters do not keep the view alive: once it is gone they answer null, and drawing them
    // adds no line.
    EXPECT_EQ(onObject->AcquireView(), nullptr);
    asObject->DrawOverlay(canvas.focus);
    asGuide->DrawOverlay(canvas.focus);
    EXPECT_EQ(service->lines.size(), 1u);
    // The hiliters were made with the service, so they are let go before it is released.
    onObject.Clear();
    onGuide.Clear();
    onGone.Clear();
    plain.Clear();
    none.Clear();
    service->Release();
}

// A hilite service that keeps the clip of each focus it is asked to make an overlay over.
class XClipHiliteService final : public ui_testing::XHiliteServiceFake {
public:
    IVLUnknown* CreateOverlay(IFocus* focus, IVLUnknown*, int32_t, bool, const TGUID&) override {
        TRect clip;
        // The clip at the moment of the request is the part the hilite may cover; it is all this
        // fake keeps.
        focus->GetClipBounds(&clip);
        clips.push_back(clip);
        return nullptr;
    }
    std::vector<TRect> clips;
};

constexpr char16_t kHiliteWindowClass[] = u"DrawHitHiliteTestWindow";

// In a drawing's own window the hit hilite of an object partly scrolled out of the pane keeps to
// the part of the drawing in sight: the window view does not clip its focus to its pane, and a
// hilite drawn beyond it would lie over the rulers beside the pane.
TEST_F(DrawViewDisplay, AWindowViewsHitHiliteKeepsToThePartOfTheDrawingInSight) {
    const int16_t red = FillStyle(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    const TRect r(F(20), F(20), F(60), F(60));
    const int32_t index = Make(rectTool, &r, red);
    WNDCLASSEXW c;
    c.lpfnWndProc = &DefWindowProcW;
    c.lpszClassName = kHiliteWindowClass;
    RegisterClassExW(&c);
    // A real window is needed here: a view outside any window has no focus, and showing would do
    // nothing.
    HWND window = CreateWindowExW(0, kHiliteWindowClass, u"", kWSPopup | kWSVisible, 0, 0, 200, 200,
                                  nullptr, nullptr, nullptr, nullptr);
    auto* root = new ui_testing::CWindowRootView(window);
    // The pane lies below and right of the window's edges, where rulers would be.
    auto* view = new COpenDrawView(nullptr, contents, nullptr, 0);
    // The pane runs from 30, 30 to 130, 110, so it shows 100 by 80 of the drawing.
    view->Resize(F(30), F(30), F(130), F(110), 0);
    root->AddSubView(view, nullptr, 0);
    auto* service = new XClipHiliteService;
    {
        TempRef<Sorvex::IAcquireHitHiliter> source(static_cast<Sorvex::IAcquireHitHiliter*>(
            view->AcquireInterface(Sorvex::IID_IAcquireHitHiliter)));
        ASSERT_TRUE(source);
        TValue objectHit(kTypeDrawObjectHit, static_cast<uintptr_t>(index));
        TempRef<Sorvex::IHitHiliter> hiliter(source->AcquireHitHiliter(service, &objectHit));
        ASSERT_TRUE(hiliter);
        hiliter->Show();
        ASSERT_EQ(service->clips.size(), 1u);
        const TRect whole = service->clips[0];
        // The object begins at 20, and the clip begins above that because the hilite has a margin
        // around it.
        EXPECT_LT(whole.top, F(20)) << "in sight: the object and its margin";
        view->DoScrollTo(1, 40);
        const TRect shown = view->Bounds();
        // The scroll must really have cut into the hilite; otherwise the comparison of the tops
        // below would prove nothing.
        ASSERT_GT(shown.top, whole.top);
        hiliter->Show();
        ASSERT_EQ(service->clips.size(), 2u);
        EXPECT_EQ(service->clips[1].top, shown.top) << "cut where the pane's sight begins";
        // The lower end is still in sight, so only the top of the clip has moved.
        EXPECT_EQ(service->clips[1].bottom, whole.bottom);
        // The object ends at 60, so after this scroll none of it is in the pane and no further
        // overlay is asked for.
        view->DoScrollTo(1, 200);
        hiliter->Show();
        EXPECT_EQ(service->clips.size(), 2u) << "out of sight: no hilite";
        hiliter->Hide();
    }
    // The hiliter and its source are gone with the block above. Now the view leaves its parent,
    // both are released, and the window and its class go after the views that used them.
    root->RemoveAllSubViews(false);
    view->Release();
    root->Release();
    DestroyWindow(window);
    UnregisterClassW(kHiliteWindowClass, nullptr);
    service->Release();
}

TEST_F(DrawViewDisplay, ContainerViewsAreMadeOnlyWhenAsked) {
    CDrawView view(contents);
    // With false the view reports what it has and makes nothing; with true it may make a view, but
    // the drawing has no tenant to make one for.
    EXPECT_EQ(view.GetContentsView(1, false), nullptr);
    EXPECT_EQ(view.GetContentsView(1, true), nullptr) << "no tenant: none to make";
}

} // namespace
