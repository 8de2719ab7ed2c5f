// Transparency in the PostScript output: the regions of rectangles the tracker collects, its
// decisions on runs and groups, the insertions that write the layers and their bitmaps, the
// constant alpha and the pdfmark groups of the focus, and a page whose transparent drawing
// Ghostscript shows flattened as on screen.
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/streams/temp_stream.h"
#include "core/tests/child_process.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "graphics/values/transform.h"
#include "host/processes/child_process.h"
#include "print/postscript/alpha_bitmaps_focus.h"
#include "print/postscript/alpha_bitmaps_insertion.h"
#include "print/postscript/rect_region.h"
#include "print/postscript/transparency_tracker.h"
#include "print/tests/postscript/ghostscript_render.h"
#include "print/tests/postscript/ps_focus_fixture.h"
#include "ui/views/view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ps_transparency_test {

using Sorvex::TRectRegion;
using Sorvex::TTransparencyTracker;
using Sorvex::XAlphaBitmapsInsertion;
using Sorvex::XCondLoadTransparencyLayerInsertion;

constexpr Fixed F(int32_t v) {
    return v << 16;
}

TRect R(int32_t l, int32_t t, int32_t r, int32_t b) {
    return TRect(F(l), F(t), F(r), F(b));
}

double Area(const TRectRegion& region) {
    double sum = 0;
    for (const TRect& r : region.Rects())
        sum += (double(r.right) - r.left) / 65536.0 * ((double(r.bottom) - r.top) / 65536.0);
    return sum;
}

bool Disjoint(const TRectRegion& region) {
    const auto& rects = region.Rects();
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t k = i + 1; k < rects.size(); ++k) {
            const TRect& a = rects[i];
            const TRect& b = rects[k];
            if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                return false;
        }
    return true;
}

// ---- regions ----

TEST(TransparencyRegion, OverlappingRectanglesBecomeDisjointPiecesOfTheirUnion) {
    struct TCase {
        const char* name;
        std::vector<TRect> added;
        double area;
        TRect bounds;
    } cases[] = {
        {"two overlapping", {R(0, 0, 10, 10), R(5, 5, 15, 15)}, 175, R(0, 0, 15, 15)},
        {"one covered by the other", {R(0, 0, 10, 10), R(2, 2, 8, 8)}, 100, R(0, 0, 10, 10)},
        {"a cross", {R(0, 4, 12, 8), R(4, 0, 8, 12)}, 80, R(0, 0, 12, 12)},
        {"side by side join into one", {R(0, 0, 5, 5), R(5, 0, 10, 5)}, 50, R(0, 0, 10, 5)},
        {"an empty one adds nothing", {R(0, 0, 5, 5), R(3, 3, 3, 9)}, 25, R(0, 0, 5, 5)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRectRegion region;
        for (const TRect& r : c.added)
            region.Add(r);
        EXPECT_TRUE(Disjoint(region));
        EXPECT_DOUBLE_EQ(Area(region), c.area);
        EXPECT_EQ(region.Bounds(), c.bounds);
    }
    TRectRegion joined;
    joined.Add(R(0, 0, 5, 5));
    joined.Add(R(5, 0, 10, 5));
    EXPECT_EQ(joined.Rects().size(), 1u);
}

TEST(TransparencyRegion, LargeRectanglesAreCutIntoStripesAndClipping) {
    TRectRegion wide;
    wide.Add(R(0, 0, 1000, 100));
    wide.Subdivide(2000);
    ASSERT_EQ(wide.Rects().size(), 50u);
    EXPECT_EQ(wide.Rects()[0], R(0, 0, 1000, 2));
    EXPECT_EQ(wide.Rects()[49], R(0, 98, 1000, 100));
    EXPECT_DOUBLE_EQ(Area(wide), 100000);

    TRectRegion small;
    small.Add(R(0, 0, 10, 10));
    small.Subdivide(0); // no budget: nothing is cut
    EXPECT_EQ(small.Rects().size(), 1u);
    small.ClipTo(R(5, 5, 50, 50));
    ASSERT_EQ(small.Rects().size(), 1u);
    EXPECT_EQ(small.Rects()[0], R(5, 5, 10, 10));
    small.ClipTo(R(20, 20, 30, 30));
    EXPECT_TRUE(small.IsEmpty());
}

// ---- the tracker ----

RShape Box(int32_t l, int32_t t, int32_t r, int32_t b, uint16_t alpha,
           TDirectColor colour = TDirectColor(kColorRGB, 0, 0, 0xFFFF)) {
    TRect box = R(l, t, r, b);
    RShape shape(kShapeRect, &box, kShapeCopy);
    shape.SetFill(kFillPaint);
    RInk ink(colour);
    if (alpha != kAlphaOpaque) ink.SetAlpha(alpha);
    shape.SetInk(ink.Record());
    return shape;
}

bool Track(TTransparencyTracker& tracker, const RShape& shape, bool* vectors = nullptr) {
    return tracker.TrackShape(shape, shape.GetInk(), RInk(), shape.GetStyle(), nullptr, vectors);
}

TEST(TransparencyTracker, ARunEndsAtTheFirstCallThatIsNotPartOfIt) {
    TTransparencyTracker tracker;
    bool vectors = true;
    EXPECT_FALSE(Track(tracker, Box(0, 0, 10, 10, kAlphaOpaque), &vectors));
    EXPECT_TRUE(vectors);
    // Outside pdfmark mode a transparent fill is drawn only by its bitmap.
    EXPECT_FALSE(Track(tracker, Box(0, 0, 10, 10, 0x8000), &vectors));
    EXPECT_FALSE(vectors);
    EXPECT_FALSE(Track(tracker, Box(5, 5, 20, 20, 0x4000)));
    EXPECT_DOUBLE_EQ(Area(tracker.RunRegion()), 300);
    EXPECT_TRUE(Track(tracker, Box(50, 50, 60, 60, kAlphaOpaque), &vectors));
    EXPECT_TRUE(vectors);
    EXPECT_FALSE(tracker.CloseRun()) << "the run closed already";
    // A run with a different suppressible flag starts the next one.
    tracker.pdfmarkMode = true;
    EXPECT_FALSE(Track(tracker, Box(0, 0, 10, 10, 0x8000), &vectors));
    EXPECT_TRUE(vectors) << "pdfmark mode keeps the vectors";
    EXPECT_TRUE(tracker.AddRunRect(R(30, 30, 40, 40), false));
    EXPECT_EQ(tracker.RunRegion().Bounds(), R(0, 0, 10, 10)) << "the ended run's region stays";
    TempRef<Sorvex::XPSFocus> focus(new Sorvex::XPSFocus);
    TempRef<XAlphaBitmapsInsertion> made(
        tracker.MakeRunInsertion(static_cast<IFocus*>(focus.Get()), nullptr));
    EXPECT_TRUE(made->Suppressible());
    EXPECT_TRUE(tracker.CloseRun());
    EXPECT_EQ(tracker.RunRegion().Bounds(), R(30, 30, 40, 40)) << "the second run began";
    ASSERT_EQ(tracker.RunLayers().size(), 1u);
    EXPECT_EQ(tracker.RunLayers()[0].region.Bounds(), R(0, 0, 10, 10));
    tracker.ResetPage();
    EXPECT_TRUE(tracker.RunLayers().empty());
}

// The flattened pictures of a separation are made for the plate the focus prints: a process
// plate, a spot ink's plate, or composite where the plate is none of them.
TEST(TransparencyTracker, TheFlattenedPicturesAreMadeForThePlateThatPrints) {
    const struct {
        int16_t process;
        const char* spot;
        int32_t separation;
    } cases[] = {
        {0, nullptr, 0}, {-2, nullptr, -2}, {-4, nullptr, -4}, {0, "Gold", Sorvex::kPlateSpot},
        {7, nullptr, 0}, {-5, nullptr, 0},
    };
    for (const auto& c : cases) {
        TTransparencyTracker tracker;
        TempRef<Sorvex::XPSFocus> focus(new Sorvex::XPSFocus);
        if (c.spot) {
            TSafeObjPtr name(CStr::Create(CStr(c.spot)));
            focus->SetPlateName(name.Get());
        } else {
            focus->SetPlate(c.process);
        }
        EXPECT_EQ(focus->GetPlate(), c.process);
        TempRef<XAlphaBitmapsInsertion> made(
            tracker.MakeRunInsertion(static_cast<IFocus*>(focus.Get()), nullptr));
        EXPECT_EQ(made->Separation(), c.separation) << c.process << " " << (c.spot ? c.spot : "");
    }
}

TEST(TransparencyTracker, GroupsNumberTheirLayersAndOnlyTheOutermostMakesOne) {
    TTransparencyTracker tracker;
    tracker.pdfmarkMode = true;
    TempRef<Sorvex::XPSFocus> focus(new Sorvex::XPSFocus);
    IVLUnknown* asFocus = static_cast<IFocus*>(focus.Get());
    // A group in which nothing with bounds is drawn makes no bitmaps.
    EXPECT_EQ(tracker.BeginGroup(0.5f), 1);
    bool outermost = false;
    EXPECT_EQ(tracker.EndGroup(nullptr, &outermost), 1);
    EXPECT_TRUE(outermost);
    EXPECT_EQ(tracker.MakeGroupInsertion(asFocus, nullptr), nullptr);

    struct TCase {
        const char* name;
        uint16_t alpha;
        bool forced;
    } cases[] = {{"an opaque shape", kAlphaOpaque, false},
                 {"a suppressible transparent fill", 0x8000, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t outer = tracker.BeginGroup(0.5f);
        TempRef<XCondLoadTransparencyLayerInsertion> layer(tracker.MakeLayerInsertion(outer));
        const int32_t inner = tracker.BeginGroup(1.0f);
        EXPECT_EQ(inner, outer + 1);
        TempRef<XCondLoadTransparencyLayerInsertion> innerLayer(tracker.MakeLayerInsertion(inner));
        bool vectors = false;
        EXPECT_FALSE(Track(tracker, Box(0, 0, 10, 10, c.alpha), &vectors));
        EXPECT_TRUE(vectors);
        float opacity = 0;
        EXPECT_EQ(tracker.EndGroup(&opacity, &outermost), inner);
        EXPECT_FALSE(outermost);
        EXPECT_EQ(opacity, 1.0f);
        EXPECT_EQ(tracker.EndGroup(&opacity, &outermost), outer);
        EXPECT_TRUE(outermost);
        EXPECT_EQ(opacity, 0.5f);
        EXPECT_EQ(layer->Forced(), c.forced);
        TempRef<XAlphaBitmapsInsertion> bitmaps(tracker.MakeGroupInsertion(asFocus, nullptr));
        ASSERT_NE(bitmaps.Get(), nullptr);
        EXPECT_TRUE(bitmaps->Suppressible());
    }
    // A shape of a two-colour pattern forces the group's bitmap.
    const int32_t group = tracker.BeginGroup(1.0f);
    TempRef<XCondLoadTransparencyLayerInsertion> layer(tracker.MakeLayerInsertion(group));
    RShape framed = Box(0, 0, 10, 10, kAlphaOpaque);
    RStyle style;
    style.Init();
    T8Pattern checker;
    for (int i = 0; i < 8; ++i)
        checker.rows[i] = i % 2 ? 0xAA : 0x55;
    style.Set8Pattern(&checker);
    framed.SetStyle(style.Record());
    bool vectors = true;
    EXPECT_FALSE(Track(tracker, framed, &vectors));
    EXPECT_FALSE(vectors);
    EXPECT_TRUE(layer->Forced());
    tracker.EndGroup(nullptr, nullptr);
    TempRef<XAlphaBitmapsInsertion> bitmaps(tracker.MakeGroupInsertion(asFocus, nullptr));
    ASSERT_NE(bitmaps.Get(), nullptr);
    EXPECT_FALSE(bitmaps->Suppressible());
    EXPECT_EQ(tracker.GroupLayers().size(), 3u);
}

// ---- the focus of the second drawing ----

// The page drawn again into the tile focus goes to the layers as it went the first time: a
// layer's colour image gets everything up to the layer's end, nothing after it.
TEST(TransparencyTileFocus, ReplayedCallsMoveThroughTheLayersAsTheFirstDrawingDid) {
    TPSFocusFixture f(false);
    TTransparencyTracker& tracker = *f.focus->Tracker();
    IFocus* asFocus = static_cast<IFocus*>(f.focus.Get());
    const TRect tile = R(0, 0, 900, 900);
    // No layer on the page: no tile focus.
    EXPECT_EQ(tracker.MakeTileFocus(asFocus, tile, false, nullptr), nullptr);

    const RShape opaque = Box(0, 0, 10, 10, kAlphaOpaque);
    const RShape clear = Box(5, 5, 20, 20, 0x8000);
    EXPECT_FALSE(Track(tracker, opaque));
    EXPECT_FALSE(Track(tracker, clear));
    ASSERT_TRUE(Track(tracker, opaque));
    TempRef<XAlphaBitmapsInsertion> run(tracker.MakeRunInsertion(asFocus, nullptr));
    // A tile beside the layer makes no focus either.
    EXPECT_EQ(tracker.MakeTileFocus(asFocus, R(900, 0, 1800, 900), false, nullptr), nullptr);

    TempRef<Sorvex::XAlphaBitmapsDispatchingFocus> replay(
        tracker.MakeTileFocus(asFocus, tile, false, nullptr));
    ASSERT_NE(replay.Get(), nullptr);
    ASSERT_EQ(replay->RunLayers().size(), 1u);
    ASSERT_EQ(replay->RunLayers()[0].targets.size(), 1u);
    EXPECT_NE(replay->RunLayers()[0].targets[0].maskFocus, nullptr);
    replay->DrawShape(opaque);
    replay->DrawShape(clear);
    EXPECT_EQ(replay->RunIndex(), 0);
    // A picture's members move the run on one by one.
    TShapeData* members[] = {opaque.Record(), clear.Record()};
    RShape picture(kShapePicture);
    picture.SetPicture(2, members);
    replay->DrawShape(picture);
    EXPECT_EQ(replay->RunIndex(), 1);
    replay->EncodeBitmaps();
    ASSERT_EQ(run->Bitmaps().size(), 1u);
    const Sorvex::TAlphaBitmap& bitmap = run->Bitmaps()[0];
    EXPECT_EQ(bitmap.left, 5);
    EXPECT_EQ(bitmap.right, 20);
    EXPECT_EQ(bitmap.planes, 3);
    // 15 points at 300 dots per inch.
    EXPECT_EQ(bitmap.width, 63);
    EXPECT_EQ(bitmap.maskRowBytes, 8);
    EXPECT_NE(bitmap.maskData, nullptr);
}

// A plate of a separation gets the grey of its ink: dark where the ink is full.
TEST(TransparencyTileFocus, SeparationPlatesTakeTheGreyOfTheirInk) {
    struct TCase {
        uint32_t rgb;
        int32_t plate;
        uint8_t grey;
    } cases[] = {
        {0x00FFFF, -1, 0},
        {0x00FFFF, -2, 255},
        {0xFF0000, -2, 0},
        {0xFF0000, -3, 0},
        {0xFF0000, -1, 255},
        {0x000000, -4, 0},
        {0x000000, -1, 255},
        {0xFFFFFF, 5, 255},
        // A spot ink's plate takes none of the process colours the pictures are flattened to.
        {0x000000, Sorvex::kPlateSpot, 255},
        {0x00FFFF, Sorvex::kPlateSpot, 255},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Sorvex::PlateGrey(c.rgb, c.plate), c.grey) << std::hex << c.rgb << " " << c.plate;
}

// ---- the insertions ----

std::string Sent(Sorvex::IPSInsertion* insertion) {
    TPSFocusFixture f(false);
    const size_t before = f.Text().size();
    insertion->SendInsertion(f.Writer(), nullptr);
    return f.Text().substr(before);
}

TEST(TransparencyInsertions, TheLayerLineSkipsToItsMarkerByTheInterpreter) {
    struct TCase {
        int32_t layer;
        bool forced;
        const char* text;
    } cases[] = {
        {9, false, "(%transparencyLayer9) 19 useTransparency condLoadNew\n"},
        {10, true, "(%transparencyLayer10) 20 false condLoadNew\n"},
        {100, false, "(%transparencyLayer100) 21 useTransparency condLoadNew\n"},
    };
    for (const TCase& c : cases) {
        TempRef<XCondLoadTransparencyLayerInsertion> layer(
            new XCondLoadTransparencyLayerInsertion(c.layer, c.forced));
        EXPECT_EQ(Sent(layer.Get()), c.text);
    }
}

TEST(TransparencyInsertions, BitmapsAreWrittenInTheOutputSpaceWithTheirMasks) {
    TempRef<TStream> image(new TTempStream());
    const uint8_t grey[2] = {0x10, 0x20};
    Sorvex::AppendEncodedBlock(image.Get(), grey, 2);
    TSMatrix ctm;
    ctm.Move(F(10), F(20));
    // A grey plate, no mask, at the origin: no translation, the image drawn directly.
    TempRef<XAlphaBitmapsInsertion> plain(new XAlphaBitmapsInsertion(false, ctm, -1, false));
    const int16_t origin[4] = {0, 0, 2, 1};
    plain->AddBitmap(origin, 2, 1, image.Get(), 1, nullptr, 0);
    const std::string text = Sent(plain.Get());
    EXPECT_EQ(text.find("condLoadNew"), std::string::npos);
    EXPECT_EQ(text.find("translate"), std::string::npos);
    EXPECT_NE(text.find("save\nHdcsbegin\n[1. 0. 0. 1. -10. -20.] concat\n2. 1. scale\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  /DeviceGray setcolorspace\n"), std::string::npos);
    EXPECT_NE(text.find("   /MultipleDataSources false\n"), std::string::npos);
    EXPECT_NE(text.find("   /DataSource {0 picdata}\n"), std::string::npos);
    EXPECT_EQ(text.find("imagemask"), std::string::npos);
    EXPECT_NE(text.find("~>\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 17), "\nHdcsend\nrestore\n");

    // A suppressible RGB one with a mask: wrapped for the interpreter, painted through it.
    TempRef<XAlphaBitmapsInsertion> masked(new XAlphaBitmapsInsertion(true, TSMatrix(), 0, true));
    const int16_t placed[4] = {5, 6, 7, 7};
    masked->AddBitmap(placed, 2, 1, image.Get(), 3, image.Get(), 1);
    const std::string wrapped = Sent(masked.Get());
    EXPECT_EQ(wrapped.rfind("(%surpressableAlphaBitmap) 24 useTransparency not condLoadNew\n", 0),
              0u);
    EXPECT_NE(wrapped.find("5. 6. translate\n2. 1. scale\n"), std::string::npos);
    EXPECT_NE(wrapped.find("  /DeviceRGB setcolorspace\n"), std::string::npos);
    EXPECT_NE(wrapped.find(">> matrix makepattern setpattern\n"), std::string::npos);
    EXPECT_NE(wrapped.find(">> imagemask\n"), std::string::npos);
    EXPECT_EQ(wrapped.substr(wrapped.size() - 33), "restore\n%surpressableAlphaBitmap\n");
}

// ---- the focus ----

TEST(TransparencyFocus, TheConstantAlphaIsWrittenOnlyWhenItChanges) {
    TPSFocusFixture f(false);
    const size_t before = f.Text().size();
    f.focus->SetTransparency(kAlphaOpaque);
    EXPECT_EQ(f.Text().size(), before);
    f.focus->SetTransparency(0x8000);
    f.focus->SetTransparency(0x8000);
    EXPECT_EQ(f.Text().substr(before), "[ /ca 0.5 /CA 0.5 /SetTransparency pdfmark\n");
}

TEST(TransparencyFocus, GroupsWritePdfmarksOnlyOnAnOpenPage) {
    TPSFocusFixture f(false);
    size_t before = f.Text().size();
    f.focus->BeginLayer(0.5f, RShape());
    f.focus->EndLayer();
    EXPECT_EQ(f.Text().substr(before), "gS\ngR\n");
    // An end without its begin is left alone.
    f.focus->EndLayer();
    EXPECT_EQ(f.Text().substr(before), "gS\ngR\n");
    f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
    f.focus->EndComments();
    f.focus->BeginSetup();
    f.focus->WriteSetup(false);
    f.focus->EndSetup();
    f.focus->BeginPage(nullptr, nullptr);
    before = f.Text().size();
    // An opacity beyond 1 is taken as 1; a group without a shape spans the page.
    f.focus->BeginLayer(1.7f, RShape());
    f.focus->EndLayer();
    EXPECT_EQ(f.Text().substr(before),
              "gS\n[ /BBox [0. 0. 612. 792. ] /_objdef {transLayer2} \n"
              " /Group << /S /Transparency /K true >>\n/BP pdfmark\n[ /EP pdfmark\n"
              "[ /ca 1. /CA 1. /SetTransparency pdfmark\n[ {transLayer2} /SP pdfmark \n"
              "%transparencyLayer2\ngR\n");
    f.focus->EndPage();
    f.focus->Close(nullptr);
    const std::string all = f.Text();
    EXPECT_NE(all.find("(%transparencyLayer2) 19 useTransparency condLoadNew\n"),
              std::string::npos);
}

// A clip and a gradient end a run as they do when the page is drawn again, so that both
// drawings give their calls to the same layers.
TEST(TransparencyFocus, AClipOrAGradientEndsTheRunBeforeIt) {
    TPSFocusFixture f(false);
    const int32_t before = f.focus->DeferredInsertions().Count();
    f.focus->DrawShape(Box(0, 0, 10, 10, 0x8000));
    EXPECT_EQ(f.focus->DeferredInsertions().Count(), before);
    TRect area = R(0, 0, 50, 50);
    f.focus->ClipShape(0, RShape(kShapeRect, &area, kShapeCopy), 0);
    EXPECT_EQ(f.focus->DeferredInsertions().Count(), before + 1) << "the run's bitmaps";
    // A gradient with a transparent end starts a run; an opaque one ends it.
    RInk half(TDirectColor(kColorRGB, 0, 0, 0xFFFF));
    half.SetAlpha(0x8000);
    const RInk solid(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    f.focus->FillLinearGradient(Box(0, 0, 10, 10, kAlphaOpaque), solid, half, 0);
    EXPECT_EQ(f.focus->DeferredInsertions().Count(), before + 1);
    f.focus->FillLinearGradient(Box(0, 0, 10, 10, kAlphaOpaque), solid, solid, 0);
    EXPECT_EQ(f.focus->DeferredInsertions().Count(), before + 2);
    EXPECT_EQ(f.focus->Tracker()->RunLayers().size(), 2u);
}

// An insertion that paints, as a placed picture does.
class XPaintingInsertion final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IPSInsertion>> {
public:
    explicit XPaintingInsertion(bool transparent) : transparent(transparent) {}
    void SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) override {
        focus->WriteText("% painted\n");
    }
    bool HasGraphicalOutput(bool* isTransparent, TRect* bounds) override {
        *isTransparent = transparent;
        *bounds = R(0, 0, 20, 20);
        return true;
    }
    bool transparent;
};

TEST(TransparencyFocus, ATransparentInsertionShowsOnlyInTheBitmapsAnOpaqueOneEndsTheRun) {
    TPSFocusFixture f(false);
    const int32_t before = f.focus->DeferredInsertions().Count();
    TempRef<XPaintingInsertion> clear(new XPaintingInsertion(true));
    f.focus->AddInsertion(clear.Get());
    EXPECT_EQ(f.focus->DeferredInsertions().Count(), before) << "not written as it is";
    EXPECT_EQ(f.focus->Tracker()->RunRegion().Bounds(), R(0, 0, 20, 20));
    TempRef<XPaintingInsertion> opaque(new XPaintingInsertion(false));
    f.focus->AddInsertion(opaque.Get());
    // The run's bitmaps, then the opaque insertion itself.
    EXPECT_EQ(f.focus->DeferredInsertions().Count(), before + 2);
    EXPECT_EQ(f.focus->Tracker()->RunLayers().size(), 1u);
}

// The page of the flattening test: an opaque red square, a half transparent blue one over its
// corner, and a green square in a group of half opacity.
class CTransparentPageView final : public CView {
public:
    void Display(IFocus* focus, uint16_t) override {
        focus->DrawShape(
            Box(100, 100, 300, 300, kAlphaOpaque, TDirectColor(kColorRGB, 0xFFFF, 0, 0)));
        focus->DrawShape(Box(200, 200, 400, 400, 0x8000));
        TRect area = R(100, 450, 200, 550);
        focus->BeginLayer(0.5f, RShape(kShapeRect, &area, kShapeCopy));
        focus->DrawShape(
            Box(100, 450, 200, 550, kAlphaOpaque, TDirectColor(kColorRGB, 0, 0xFFFF, 0)));
        focus->EndLayer();
        // A picture moved across, its member half transparent.
        RShape member = Box(0, 0, 100, 100, 0x8000);
        TShapeData* members[] = {member.Record()};
        RShape picture(kShapePicture);
        picture.SetPicture(1, members);
        RTransform moved;
        moved.Init();
        TSMatrix m;
        m.Move(F(300), F(450));
        moved.SetMapping(m);
        picture.SetTransform(moved.Record());
        focus->DrawShape(picture);
    }
};

// A page's view that counts its displays; like a view with sub-views, it leaves another view
// set on the focus it drew into.
class CCountingView final : public CView {
public:
    void Display(IFocus* focus, uint16_t) override {
        ++displays;
        focus->DrawShape(Box(10, 10, 50, 50, 0x8000));
        if (child) focus->SetView(child);
    }
    int displays = 0;
    CView* child = nullptr;
};

// Each page is drawn again by its own view: the view set for the page, whether before the
// page takes it (as the exports do) or after (as the print jobs do), never a view the page
// before left on the focus.
TEST(TransparencyFocus, EachPageIsDrawnAgainByItsOwnView) {
    TPSFocusFixture f;
    TempRef<CCountingView> first(new CCountingView);
    TempRef<CCountingView> second(new CCountingView);
    TempRef<CCountingView> inner(new CCountingView);
    first->child = inner.Get();
    second->child = inner.Get();
    f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
    f.focus->EndComments();
    f.focus->BeginSetup();
    f.focus->WriteSetup(true);
    f.focus->EndSetup();
    for (CCountingView* view : {first.Get(), second.Get()}) {
        f.focus->BeginPage(nullptr, nullptr);
        f.focus->TakeTransparencyTarget();
        f.focus->SetView(view);
        view->Display(f.focus.Get(), 0);
        f.focus->FlushTransparency(nullptr);
        f.focus->EndPage();
    }
    EXPECT_EQ(first->displays, 2);
    EXPECT_EQ(second->displays, 2);
    EXPECT_EQ(inner->displays, 0);
    // Set before the page takes it.
    TempRef<CCountingView> third(new CCountingView);
    f.focus->BeginPage(nullptr, nullptr);
    f.focus->SetView(third.Get());
    f.focus->TakeTransparencyTarget();
    third->Display(f.focus.Get(), 0);
    f.focus->FlushTransparency(nullptr);
    f.focus->EndPage();
    EXPECT_EQ(third->displays, 2);
    f.focus->Close(nullptr);
}

using ps_test::Render;
using ps_test::TPixels;

TEST(TransparencyFocus, GhostscriptShowsTheTransparentDrawingFlattenedAsOnScreen) {
    if (HostProcess::FindProgram("gs").empty())
        GTEST_SKIP() << "gs is missing (tools/setup installs it)";
    TestChild::TTempFolder folder;
    std::string text;
    {
        TPSFocusFixture f;
        TempRef<CTransparentPageView> view(new CTransparentPageView);
        f.focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
        f.focus->EndComments();
        f.focus->BeginSetup();
        f.focus->WriteSetup(true); // each page sets its own transform
        f.focus->EndSetup();
        f.focus->BeginPage(nullptr, nullptr);
        f.focus->TakeTransparencyTarget();
        f.focus->SetView(view.Get());
        view->Display(f.focus.Get(), 0);
        f.focus->FlushTransparency(nullptr);
        f.focus->EndPage();
        f.focus->Close(nullptr);
        text = f.Text();
    }
    std::string said;
    if (const char* keep = std::getenv("VORLANO_TRANSPARENCY_PS")) std::ofstream(keep) << text;
    const TPixels page = Render(folder.path, text, &said);
    EXPECT_EQ(said.find("Error"), std::string::npos) << said;
    ASSERT_EQ(page.width, 612) << said;
    ASSERT_EQ(page.height, 792);
    struct TProbe {
        const char* name;
        int x, y;
        int r, g, b;
    } probes[] = {
        {"red alone", 150, 150, 255, 0, 0},
        {"blue over red", 250, 250, 128, 0, 128},
        {"blue over white", 350, 350, 128, 128, 255},
        {"green at half opacity", 150, 500, 128, 255, 128},
        {"a moved picture's member", 350, 500, 128, 128, 255},
        {"white paper", 500, 700, 255, 255, 255},
    };
    for (const TProbe& p : probes) {
        SCOPED_TRACE(p.name);
        const uint8_t* px = page.At(p.x, p.y);
        EXPECT_NEAR(px[0], p.r, 8);
        EXPECT_NEAR(px[1], p.g, 8);
        EXPECT_NEAR(px[2], p.b, 8);
    }
}

} // namespace ps_transparency_test
