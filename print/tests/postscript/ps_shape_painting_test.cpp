// The PostScript the focus writes for lines, rectangles, ovals, polygons, curves and pictures,
// and that Ghostscript runs a page of them without an error.
#include "core/kernel/script_services.h"
#include "core/tests/child_process.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "graphics/values/transform.h"
#include "host/processes/child_process.h"
#include "print/tests/postscript/ghostscript_render.h"
#include "print/tests/postscript/ps_focus_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr Fixed F(int32_t v) {
    return v << 16;
}

RInk Colour(int16_t kind, uint16_t c0, uint16_t c1 = 0, uint16_t c2 = 0) {
    return RInk(TDirectColor(kind, c0, c1, c2));
}

RStyle Width(Fixed width, uint32_t attributes = 0) {
    RStyle style;
    style.Init();
    style.SetLineWidth(width);
    if (attributes) style.SetAttributes(attributes);
    return style;
}

RShape With(RShape shape, int16_t fill, const RInk& ink = RInk(), const RStyle& style = RStyle()) {
    shape.SetFill(fill);
    if (ink.Record()) shape.SetInk(ink.Record());
    if (style.Record()) shape.SetStyle(style.Record());
    return shape;
}

RShape Rect(int16_t kind, int32_t l, int32_t t, int32_t r, int32_t b) {
    TRect box(F(l), F(t), F(r), F(b));
    return RShape(kind, &box, kShapeCopy);
}

RShape Contours(bool cubic, std::vector<int32_t> words) {
    if (cubic) return RShape(reinterpret_cast<TCubics*>(words.data()), kShapeCopy);
    return RShape(reinterpret_cast<TPolygons*>(words.data()), kShapeCopy);
}

// A quadratic outline: its contour count, then each contour's point count, off-curve flags and
// points.
RShape Quadratics(std::vector<uint32_t> words) {
    RShape shape;
    shape.SetQuadratics(reinterpret_cast<TQuadratics*>(words.data()),
                        static_cast<uint32_t>(words.size() * sizeof(uint32_t)), kShapeCopy);
    return shape;
}

constexpr uint32_t U(int32_t v) {
    return static_cast<uint32_t>(F(v));
}

RShape Moved(RShape shape, Fixed dx, Fixed dy) {
    RTransform transform;
    transform.Init();
    TSMatrix m;
    m.Move(dx, dy);
    transform.SetMapping(m);
    shape.SetTransform(transform.Record());
    return shape;
}

RShape Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    TLine line{F(x0), F(y0), F(x1), F(y1)};
    return RShape(&line, kShapeCopy);
}

RShape RoundRect(Fixed cw, Fixed ch) {
    TRoundRect rr{TRect(0, 0, F(40), F(20)), cw, ch};
    return RShape(&rr, kShapeCopy);
}

RShape Picture() {
    RShape first = With(Rect(kShapeRect, 0, 0, 10, 10), kFillPaint);
    RShape second = Moved(With(Line(0, 0, 5, 5), kFillOpenFrame), F(100), 0);
    TShapeData* parts[] = {first.Record(), second.Record()};
    RShape picture(kShapePicture);
    picture.SetPicture(2, parts);
    // The picture's ink serves the element that has none.
    picture.SetInk(Colour(kColorGrey, 0x8000).Record());
    return picture;
}

struct TShapeCase {
    const char* name;
    std::function<RShape()> make;
    const char* written;
};

const TShapeCase kShapeCases[] = {
    {"framed rectangle, red, 2 points wide",
     [] {
         return With(Rect(kShapeRect, 5, 10, 20, 30), kFillClosedFrame,
                     Colour(kColorRGB, 0xFFFF, 0, 0), Width(F(2)));
     },
     "gS\n1. 0. 0. c3\n2. slw\n0 setlinecap\n0 setlinejoin\n2. setmiterlimit\n"
     "10. 5. 0. 30. 20. sfix\nrp\nstroke\ngR\n"},
    {"filled oval, grey",
     [] { return With(Rect(kShapeOval, 0, 0, 40, 20), kFillPaint, Colour(kColorGrey, 0x8000)); },
     "gS\n0.5 g\n0. 0. 0. 20. 40. sfix\novp\neofill\ngR\n"},
    {"rectangle framed outside by its fill mode",
     [] { return With(Rect(kShapeRect, 0, 0, 4, 4), 9); },
     "gS\n0. g\n0. 0. 1. 4. 4. sfix\nrp\neofill\ngR\n"},
    {"line framed inside, pixel width, round caps",
     [] {
         RStyle style;
         style.Init();
         style.SetPixelLineWidth(F(1));
         style.SetAttributes(kStyleInside | kStyleRoundCaps);
         return With(Line(1, 2, 3, 4), kFillOpenFrame, RInk(), style);
     },
     "gS\n0. g\n0.25 slw\n1 setlinecap\n0 setlinejoin\n2. setmiterlimit\n2. 1. 4. 3. -1. lp\n"
     "stroke\ngR\n"},
    {"closed polygon frame without a style; a one-point contour skipped",
     [] {
         return With(Contours(false, {2, 3, F(0), F(0), F(10), F(0), F(10), F(10), 1, F(7), F(7)}),
                     kFillClosedFrame);
     },
     "gS\n0. g\n0.25 slw\n0 setlinecap\n0 setlinejoin\n2. setmiterlimit\nnp\n0. 0. :M\n10. 0. :L\n"
     "10. 10. :L\n:K\nstroke\ngR\n"},
    {"filled cubic with a straight segment",
     [] {
         return With(Contours(true, {1, 7, F(0), F(0), F(0), F(10), F(10), F(10), F(10), F(0),
                                     F(10), F(0), F(0), F(0), F(0), F(0)}),
                     kFillPaint);
     },
     "gS\n0. g\nnp\n0. 0. :M\n0. 10. 10. 10. 10. 0. :C\n0. 0. :L\n:K\neofill\ngR\n"},
    // A chart's pie segment: a line out from the centre, then a quarter circle as one piece.
    {"filled quadratic sector",
     [] {
         return With(
             Quadratics({1, 4, 0x20000000u, U(0), U(0), U(10), U(0), U(10), U(10), U(0), U(10)}),
             kFillPaint);
     },
     "gS\n0. g\nnp\n0. 0. :M\n10. 0. :L\n10. 6.6667 6.6667 10. 0. 10. :C\neofill\ngR\n"},
    // Framed, the sector closes its contour though it ends away from its start.
    {"framed quadratic sector closes",
     [] {
         return With(
             Quadratics({1, 4, 0x20000000u, U(0), U(0), U(10), U(0), U(10), U(10), U(0), U(10)}),
             kFillClosedFrame);
     },
     "gS\n0. g\n0.25 slw\n0 setlinecap\n0 setlinejoin\n2. setmiterlimit\nnp\n0. 0. :M\n"
     "10. 0. :L\n10. 6.6667 6.6667 10. 0. 10. :C\n:K\nstroke\ngR\n"},
    // The second contour starts off the curve: it is walked from its second point and its
    // first point is the control of the piece that takes it back to its start.
    {"filled quadratics of two contours, the second starting off the curve",
     [] {
         return With(Quadratics({2, 4, 0x20000000u, U(0), U(0), U(10), U(0), U(10), U(10), U(0),
                                 U(10), 3, 0x80000000u, U(20), U(0), U(30), U(10), U(20), U(20)}),
                     kFillPaint);
     },
     "gS\n0. g\nnp\n0. 0. :M\n10. 0. :L\n10. 6.6667 6.6667 10. 0. 10. :C\n30. 10. :M\n"
     "20. 20. :L\n20. 6.6667 23.3333 3.3333 30. 10. :C\n:K\neofill\ngR\n"},
    // Every point off the curve: the contour runs through the midpoints and closes, starting
    // (as on the screen) midway between its last point and its first.
    {"framed quadratic ring of points off the curve",
     [] {
         return With(
             Quadratics({1, 4, 0xF0000000u, U(0), U(0), U(10), U(0), U(10), U(10), U(0), U(10)}),
             kFillClosedFrame);
     },
     "gS\n0. g\n0.25 slw\n0 setlinecap\n0 setlinejoin\n2. setmiterlimit\nnp\n0. 5. :M\n"
     "0. 1.6667 1.6667 0. 5. 0. :C\n8.3333 0. 10. 1.6667 10. 5. :C\n"
     "10. 8.3333 8.3333 10. 5. 10. :C\n1.6667 10. 0. 8.3333 0. 5. :C\n:K\nstroke\ngR\n"},
    // An open frame's contour whose ends neither meet nor both lie off the curve stays open, as
    // on the screen: a trailing point off the curve is reached by a straight line, and leading
    // ones are left out.
    {"open quadratic frame ending off the curve",
     [] {
         return With(Quadratics({1, 3, 0x20000000u, U(0), U(0), U(10), U(0), U(10), U(10)}),
                     kFillOpenFrame);
     },
     "gS\n0. g\n0.25 slw\n0 setlinecap\n0 setlinejoin\n2. setmiterlimit\nnp\n0. 0. :M\n"
     "10. 0. :L\n10. 10. :L\nstroke\ngR\n"},
    {"open quadratic frame starting off the curve",
     [] {
         return With(
             Quadratics({1, 4, 0x80000000u, U(0), U(0), U(10), U(0), U(10), U(10), U(0), U(20)}),
             kFillOpenFrame);
     },
     "gS\n0. g\n0.25 slw\n0 setlinecap\n0 setlinejoin\n2. setmiterlimit\nnp\n10. 0. :M\n"
     "10. 10. :L\n0. 20. :L\nstroke\ngR\n"},
    {"rounded rectangle with no corner is a rectangle",
     [] { return With(RoundRect(0, F(5)), kFillPaint); },
     "gS\n0. g\n0. 0. 0. 20. 40. sfix\nrp\neofill\ngR\n"},
    {"rounded rectangle, corners clamped to its size",
     [] { return With(RoundRect(F(50), F(5)), kFillPaint); },
     "gS\n0. g\n40. 5. 0. 0. 0. 20. 40. sfix rrp\neofill\ngR\n"},
    {"path only", [] { return With(Rect(kShapeRect, 0, 0, 1, 1), 5); },
     "gS\n0. g\n0. 0. 0. 1. 1. sfix\nrp\ngR\n"},
    {"transparent ink paints nothing",
     [] { return With(Rect(kShapeRect, 0, 0, 1, 1), kFillPaint, Colour(kColorTransparent, 0)); },
     ""},
    {"a shape's own transformation",
     [] { return Moved(With(Rect(kShapeRect, 0, 0, 1, 1), kFillPaint), F(5), F(6)); },
     "gS\n[1. 0. 0. 1. 5. 6.] concat\ngS\n0. g\n0. 0. 0. 1. 1. sfix\nrp\neofill\ngR\ngR\n"},
    {"picture elements with their own transformation and the picture's ink", Picture,
     "gS\n0.5 g\n0. 0. 0. 10. 10. sfix\nrp\neofill\ngR\n"
     "gS\n[1. 0. 0. 1. 100. 0.] concat\ngS\n0.5 g\n0.25 slw\n0 setlinecap\n0 setlinejoin\n"
     "2. setmiterlimit\n0. 0. 5. 5. 0. lp\nstroke\ngR\ngR\n"},
    {"a curve writes no path", [] { return With(RShape(kShapeCurve), kFillPaint); },
     "gS\n0. g\neofill\ngR\n"},
};

TEST(PSShapePainting, EachShapeWritesItsColourLineStylePathAndPaint) {
    for (const TShapeCase& c : kShapeCases) {
        SCOPED_TRACE(c.name);
        TPSFocusFixture f(false);
        f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
        f.focus->BeginPage(nullptr, nullptr);
        const size_t before = f.Text().size();
        f.focus->DrawShape(c.make());
        EXPECT_EQ(f.Text().substr(before), c.written);
        f.focus->Close(nullptr);
    }
}

TEST(PSShapePainting, TheFocusMatrixComesBeforeTheShapes) {
    TPSFocusFixture f(false);
    f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
    f.focus->BeginPage(nullptr, nullptr);
    f.focus->Translate(F(10), F(20));
    const size_t before = f.Text().size();
    f.focus->DrawShape(Moved(With(Rect(kShapeRect, 0, 0, 1, 1), kFillPaint), F(1), F(2)));
    EXPECT_EQ(f.Text().substr(before), "gS\n[1. 0. 0. 1. 10. 20.] concat\n"
                                       "[1. 0. 0. 1. 1. 2.] concat\n"
                                       "gS\n0. g\n0. 0. 0. 1. 1. sfix\nrp\neofill\ngR\ngR\n");
    f.focus->Close(nullptr);
}

// A text shape placed by its own mapping, or drawn by a focus that turns it, is drawn in those
// matrices, as every other shape (a chart's axis labels are placed so); a text only moved by the
// focus places itself at the moved point.
TEST(PSShapePainting, ATextIsDrawnInItsOwnMappingAndTheFocusTurn) {
    const char16_t units[] = u"ab";
    const TPoint anchor(F(5), F(7));
    const auto text = [&] {
        RShape shape(kShapeText);
        shape.SetText(static_cast<int16_t>(kEncodingUnicode), 2 * 2, units, &anchor, kShapeCopy);
        return shape;
    };
    const std::string shown =
        "0. g\ngsave 5. 7. moveto/Helvetica findfont[12. 0 0 -12. 0 0]makefont setfont\n(ab) show "
        "grestore\n";
    TSMatrix turn;
    turn.a = turn.d = 0;
    turn.b = kFixedOne;
    turn.c = -kFixedOne;
    turn.UpdateComplexity();
    const struct {
        const char* what;
        bool turned;
        RShape shape;
        std::string written;
    } cases[] = {
        {"moved by the focus", false, text(),
         "0. g\ngsave 15. 27. moveto/Helvetica findfont[12. 0 0 -12. 0 0]makefont setfont\n(ab) "
         "show "
         "grestore\n"},
        {"placed by its mapping", false, Moved(text(), F(30), F(40)),
         "gS\n[1. 0. 0. 1. 10. 20.] concat\n[1. 0. 0. 1. 30. 40.] concat\n" + shown + "gR\n"},
        {"turned by the focus", true, text(),
         "gS\n[0. 1. -1. 0. 10. 20.] concat\n" + shown + "gR\n"},
    };
    for (const auto& c : cases) {
        TPSFocusFixture f(false);
        f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
        f.focus->BeginPage(nullptr, nullptr);
        f.focus->Translate(F(10), F(20));
        if (c.turned) f.focus->ConcatMatrix(turn);
        const size_t before = f.Text().size();
        f.focus->DrawShape(c.shape);
        EXPECT_EQ(f.Text().substr(before), c.written) << c.what;
        f.focus->Close(nullptr);
    }
}

// Runs the page's PostScript in Ghostscript without output; answers what it printed and its
// exit status in *status.
std::string RunInGhostscript(const std::function<void(TPSFocusFixture&)>& page, int* status) {
    const std::string gs = HostProcess::FindProgram("gs");
    TestChild::TTempFolder folder;
    std::string text;
    {
        TPSFocusFixture f;
        f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
        f.focus->EndComments();
        f.focus->BeginSetup();
        f.focus->WriteSetup(false);
        f.focus->EndSetup();
        f.focus->BeginPage(nullptr, nullptr);
        page(f);
        f.focus->EndPage();
        f.focus->Close(nullptr);
        text = f.Text();
    }
    const std::string path = folder.path + "/shapes.ps";
    std::ofstream(path, std::ios::binary) << text;
    const std::string log = folder.path + "/log";
    const TestChild::TChild child =
        TestChild::Start({gs, "-dSAFER", "-dNOPAUSE", "-dBATCH", "-q", "-sDEVICE=nullpage", path},
                         {}, log, true, folder.path);
    *status = TestChild::Wait(child, 60000);
    return TestChild::ReadFile(log);
}

TEST(PSShapePainting, GhostscriptRunsAPageOfEveryShape) {
    if (HostProcess::FindProgram("gs").empty())
        GTEST_SKIP() << "gs is missing (tools/setup installs it)";
    int status = -1;
    const std::string said = RunInGhostscript(
        [](TPSFocusFixture& f) {
            f.focus->Translate(F(72), F(72));
            for (const TShapeCase& c : kShapeCases)
                f.focus->DrawShape(c.make());
        },
        &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said.find("Error"), std::string::npos) << said;
}

// A frame inside or outside its rectangle lies half the line width in from or out of it.
TEST(PSShapePainting, TheRectangleOffsetIsHalfTheLineWidthInwardForInside) {
    if (HostProcess::FindProgram("gs").empty())
        GTEST_SKIP() << "gs is missing (tools/setup installs it)";
    int status = -1;
    const std::string said = RunInGhostscript(
        [](TPSFocusFixture& f) {
            constexpr char kProbe[] = "4 slw 10 5 -1 30 20 sfix 4 array astore ==\n"
                                      "4 slw 10 5 1 30 20 sfix 4 array astore ==\n"
                                      "4 slw 10 5 0 30 20 sfix 4 array astore ==\n";
            f.focus->Escape(kPSEscapeBegin);
            f.focus->Escape(kPSEscapeBytes, kProbe, int32_t{sizeof kProbe - 1});
            f.focus->Escape(kPSEscapeEnd);
        },
        &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, "[7.0 12.0 18.0 28.0]\n[3.0 8.0 22.0 32.0]\n[5.0 10.0 20.0 30.0]\n");
}

// A gradient in a quadratic outline (a chart's pie segment) is clipped to the outline itself,
// not to its bounds.
TEST(PSShapePainting, AGradientInAQuadraticOutlineIsClippedToTheOutline) {
    TPSFocusFixture f(false);
    f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
    f.focus->BeginPage(nullptr, nullptr);
    const size_t before = f.Text().size();
    f.focus->FillLinearGradient(
        With(Quadratics({1, 4, 0x20000000u, U(0), U(0), U(10), U(0), U(10), U(10), U(0), U(10)}),
             kFillPaint),
        Colour(kColorRGB, 0xFFFF, 0, 0), Colour(kColorRGB, 0, 0, 0xFFFF), 0);
    const std::string written = f.Text().substr(before);
    EXPECT_NE(written.find("np\nnp\n0. 0. :M\n10. 0. :L\n10. 6.6667 6.6667 10. 0. 10. :C\n"
                           "eoclip np\n"),
              std::string::npos)
        << written;
    f.focus->Close(nullptr);
}

// A clip is written where it comes, in the focus's matrix, and its gsave only once a clip needs
// it: the restore of that state ends the clip; a state saved and restored around nothing clipped
// writes nothing, and taking a shape out of the clip is not written.
TEST(PSShapePainting, AClipLastsUntilTheStateSavedBeforeItIsRestored) {
    TPSFocusFixture f(false);
    f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
    f.focus->BeginPage(nullptr, nullptr);
    size_t before = f.Text().size();
    f.focus->SaveState();
    f.focus->RestoreState();
    f.focus->SaveState();
    f.focus->ClipShape(kClipSubtract, Rect(kShapeRect, 0, 0, 5, 5), 0);
    f.focus->RestoreState();
    EXPECT_EQ(f.Text().substr(before), "");

    before = f.Text().size();
    f.focus->SaveState();
    f.focus->Translate(F(10), F(20));
    f.focus->ClipShape(kClipIntersect, Rect(kShapeRect, 0, 0, 50, 40), 0);
    f.focus->SaveState();
    f.focus->ClipShape(kClipIntersect, Moved(Rect(kShapeOval, 0, 0, 4, 4), F(1), 0), 0);
    f.focus->RestoreState();
    f.focus->RestoreState();
    EXPECT_EQ(f.Text().substr(before),
              "gS\nmtx2 currentmatrix\n[1. 0. 0. 1. 10. 20.] concat\nnp\n0. 0. 0. 40. 50. sfix\n"
              "rp\neoclip np\nsetmatrix\n"
              "gS\nmtx2 currentmatrix\n[1. 0. 0. 1. 11. 20.] concat\nnp\n0. 0. 0. 4. 4. sfix\n"
              "ovp\neoclip np\nsetmatrix\ngR\ngR\n");
    f.focus->Close(nullptr);
}

// Printed, a shape drawn inside a clip shows only inside it, and one drawn after the restore
// shows whole.
TEST(PSShapePainting, GhostscriptShowsAClippedShapeOnlyInsideItsClip) {
    if (HostProcess::FindProgram("gs").empty())
        GTEST_SKIP() << "gs is missing (tools/setup installs it)";
    std::string text;
    {
        TPSFocusFixture f;
        f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
        f.focus->EndComments();
        f.focus->BeginSetup();
        f.focus->WriteSetup(true);
        f.focus->EndSetup();
        f.focus->BeginPage(nullptr, nullptr);
        f.focus->SaveState();
        f.focus->ClipShape(kClipIntersect, Rect(kShapeRect, 100, 100, 200, 200), 0);
        f.focus->DrawShape(
            With(Rect(kShapeRect, 50, 50, 300, 300), kFillPaint, Colour(kColorRGB, 0xFFFF, 0, 0)));
        f.focus->RestoreState();
        f.focus->DrawShape(With(Rect(kShapeRect, 400, 400, 450, 450), kFillPaint,
                                Colour(kColorRGB, 0, 0, 0xFFFF)));
        f.focus->EndPage();
        f.focus->Close(nullptr);
        text = f.Text();
    }
    TestChild::TTempFolder folder;
    std::string said;
    const ps_test::TPixels page = ps_test::Render(folder.path, text, &said);
    EXPECT_EQ(said.find("Error"), std::string::npos) << said;
    ASSERT_EQ(page.width, 612) << said;
    const struct {
        int x, y, r, g, b;
        const char* what;
    } samples[] = {{150, 150, 255, 0, 0, "inside the clip"},
                   {75, 75, 255, 255, 255, "the red shape outside the clip"},
                   {250, 150, 255, 255, 255, "right of the clip"},
                   {425, 425, 0, 0, 255, "the shape after the restore"}};
    for (const auto& s : samples) {
        const uint8_t* p = page.At(s.x, s.y);
        EXPECT_TRUE(std::abs(p[0] - s.r) < 40 && std::abs(p[1] - s.g) < 40 &&
                    std::abs(p[2] - s.b) < 40)
            << s.what << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }
}

} // namespace
