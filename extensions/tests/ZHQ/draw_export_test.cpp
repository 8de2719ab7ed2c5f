// The drawing exporter in box mode and image mode over a drawing of rectangles: the object
// filter, fill boxes and border strips by line width and position, quarter turns kept as boxes
// and other turns drawn as images, translucent objects per mode, the drawing's image from its
// origin; and the translate message's area, offset and transformation checked as outside data.
#include "extensions/ZHQ/exporters/draw_export.h"
#include "extensions/tests/ZHQ/draw_export_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace draw_export_testing;

// The object without the printing flag stays in the drawing while the second one is added, so the
// single box found later shows that the filter skips object by object and does not give up on the
// drawing.
TEST_F(DrawExportTest, ObjectsThatDoNotPrintGiveNothing) {
    Rectangle(TRect(F(10), F(10), F(50), F(40)), red, 0, 0); // no printing flag
    EXPECT_EQ(Body(kZHQModeAbsolute), "");
    const int32_t index = Rectangle(TRect(F(10), F(10), F(50), F(40)), red, 0);
    const std::string text = Body(kZHQModeAbsolute);
    const std::vector<TDiv> divs = Divs(text);
    ASSERT_EQ(divs.size(), 1u) << text << " flags " << Header(index).flags << " count "
                               << contents->Count();
    EXPECT_EQ(divs[0].rect, TPixelRect(10, 10, 50, 40));
    EXPECT_EQ(divs[0].colour, "#ff0000");
}

TEST_F(DrawExportTest, BorderStripsFollowTheLineWidthAndPosition) {
    struct TCase {
        uint32_t position;
        int outside; // how far the border reaches out of the shape
        int width;   // the strips' width
    };
    // Each row is position, outside reach, strip width. For the centred row, with the shape at 10,
    // 10, 50, 40, the left strip is 8, 11, 11, 39 and the top strip is 8, 8, 52, 11. The left
    // strip starts where the top one ends, so the two do not overlap at the corner.
    const TCase cases[] = {
        {kCodeFrameCentred, 2, 3},
        {kCodeFrameInside, 0, 2},
        {kCodeFrameOutside, 4, 4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.position);
        const int16_t line = BlackLine(F(3), c.position);
        const int32_t index = Rectangle(TRect(F(10), F(10), F(50), F(40)), red, line);
        const std::vector<TDiv> divs = Divs(Body(kZHQModeAbsolute));
        // The object goes before the assertions, once its boxes have been collected, so that the
        // next case exports its own rectangle alone and the count of five holds.
        contents->DeleteAt(index);
        ASSERT_EQ(divs.size(), 5u) << "one fill box and four strips";
        EXPECT_EQ(divs[0].rect, TPixelRect(10, 10, 50, 40));
        EXPECT_EQ(divs[0].colour, "#ff0000");
        const int o = c.outside;
        const int w = c.width;
        // left, top, right, bottom in region order
        EXPECT_EQ(divs[1].rect, TPixelRect(int16_t(10 - o), int16_t(10 - o + w),
                                           int16_t(10 - o + w), int16_t(40 + o - w)));
        EXPECT_EQ(divs[2].rect, TPixelRect(int16_t(10 - o), int16_t(10 - o), int16_t(50 + o),
                                           int16_t(10 - o + w)));
        EXPECT_EQ(divs[3].rect.Width(), w);
        EXPECT_EQ(divs[4].rect.Height(), w);
        EXPECT_EQ(divs[4].rect.bottom, 40 + o);
        for (size_t i = 1; i < divs.size(); ++i)
            EXPECT_EQ(divs[i].colour, "#000000");
    }
}

// The pixel line width still has to give all four strips, each one pixel thick, instead of
// rounding away to nothing.
TEST_F(DrawExportTest, AHairlineGivesOnePixelStrips) {
    const int16_t line = BlackLine(kLineWidthPixel, 0);
    Rectangle(TRect(F(10), F(10), F(50), F(40)), red, line);
    const std::vector<TDiv> divs = Divs(Body(kZHQModeAbsolute));
    ASSERT_EQ(divs.size(), 5u);
    EXPECT_EQ(divs[2].rect.Height(), 1);
    EXPECT_EQ(divs[1].rect.Width(), 1);
}

// The same object is turned twice. After each change of its matrix the tool's Recalc has to run
// before the export, as the expected boxes are those of the recalculated shape.
TEST_F(DrawExportTest, AQuarterTurnStaysBoxesAndAnEighthBecomesAnImage) {
    const int32_t index = Rectangle(TRect(F(10), F(10), F(50), F(40)), red, 0);
    TMatrix quarter;
    quarter.Rotate(0x4000); // the tool turns it about its centre
    Transform(index, quarter);
    rectTool->Recalc(contents, index, true);
    std::vector<TDiv> divs = Divs(Body(kZHQModeAbsolute));
    ASSERT_EQ(divs.size(), 1u);
    EXPECT_EQ(divs[0].colour, "#ff0000");
    // The 40 by 30 shape has its centre at 30, 25. A quarter turn makes it 30 by 40 about that
    // point: 30 ± 15 gives 15 and 45, 25 ± 20 gives 5 and 45.
    EXPECT_EQ(divs[0].rect, TPixelRect(15, 5, 45, 45)) << "turned about its centre";

    TMatrix eighth;
    eighth.Rotate(0x2000);
    Transform(index, eighth);
    rectTool->Recalc(contents, index, true);
    const std::string text = Body(kZHQModeAbsolute);
    divs = Divs(text);
    ASSERT_EQ(divs.size(), 1u) << text;
    // Searching backwards from position 0 can only match at the very start, so this asks that the
    // value does not begin with a hash, as a plain fill colour would.
    EXPECT_EQ(divs[0].colour.rfind("#", 0), std::string::npos) << "an image, no colour: " << text;
}

// A lone translucent fill can carry its alpha in its colour, so both modes agree on it. With a
// border, fill and strips must fade as one object, and there the modes part: an opacity wrapper in
// absolute mode, an image in simple mode.
TEST_F(DrawExportTest, TranslucentRectanglesPerMode) {
    const int32_t plain = Rectangle(TRect(F(10), F(10), F(50), F(40)), red, 0);
    SetOpacity(plain, 0.5f);
    for (uint32_t mode : {kZHQModeAbsolute, kZHQModeSimple}) {
        const std::vector<TDiv> divs = Divs(Body(mode));
        ASSERT_EQ(divs.size(), 1u);
        // The first two digits are the alpha: half of 255 is 127.5, and 7f is 127, the value below
        // it. The red ff0000 follows unchanged.
        EXPECT_EQ(divs[0].colour, "col_7fff0000") << "a semi-transparent box in every mode";
    }
    contents->DeleteAt(plain);
    const int16_t line = BlackLine(F(3), kCodeFrameCentred);
    const int32_t bordered = Rectangle(TRect(F(10), F(10), F(50), F(40)), red, line);
    SetOpacity(bordered, 0.5f);
    const std::string all = Body(kZHQModeAbsolute);
    EXPECT_NE(all.find("<div id=opacity"), std::string::npos) << all;
    // The notes are read through a static call that names no export, so this check stands before
    // the next Body call, which could change them.
    EXPECT_EQ(CHTMLTranslator::Notes(), std::vector<int32_t>{ZHQ::kNoteZHQTranslucentCSS});
    const std::string simple = Body(kZHQModeSimple);
    EXPECT_EQ(simple.find("opacity"), std::string::npos) << simple;
    EXPECT_EQ(Divs(simple).size(), 1u) << "an image of the object";
}

TEST_F(DrawExportTest, ImageModeDrawsFromTheOrigin) {
    EXPECT_EQ(Body(kZHQModeImages), "") << "an empty drawing writes nothing";
    Rectangle(TRect(F(100), F(100), F(150), F(120)), red, 0);
    Rectangle(TRect(F(160), F(130), F(200), F(150)), black, 0);
    const std::vector<TDiv> divs = Divs(Body(kZHQModeImages));
    ASSERT_EQ(divs.size(), 1u);
    // The objects together cover only 100, 100 to 200, 150, yet the box starts at 0, 0. The empty
    // margin is part of the image, which keeps objects at their drawing coordinates.
    EXPECT_EQ(divs[0].rect, TPixelRect(0, 0, 200, 150));
    // The image of the whole drawing: transparent where nothing is, the objects' colours.
    const std::string file = out + "/image1.png";
    const ZHQTest::TToolRun check = ZHQTest::RunTool({"/usr/bin/pngcheck", file});
    EXPECT_EQ(check.status, 0) << check.output;
    // The first two points lie inside the red and the black rectangle, the third in the empty
    // margin. There only the alpha is printed, since the colour of a fully transparent pixel
    // carries no meaning.
    const ZHQTest::TToolRun pixels = ZHQTest::RunPython(
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGBA')\n"
        "print(im.size[0], im.size[1], im.getpixel((120, 110)), im.getpixel((180, 140)), "
        "im.getpixel((50, 50))[3])\n",
        {file});
    EXPECT_EQ(pixels.output, "200 150 (255, 0, 0, 255) (0, 0, 0, 255) 0\n");
}

TEST_F(DrawExportTest, TheQueryRefusesTextFlowAndTurnsBeyondAQuarter) {
    struct TCase {
        bool flow;
        int16_t complexity;
        bool answer;
    };
    // A complexity of -1 means that no transformation element is added at all. Classes 3 and 4 sit
    // on either side of the limit, and the last row refuses for the text flow alone.
    const TCase cases[] = {
        {false, -1, true}, {false, 3, true}, {false, 4, false}, {true, -1, false}};
    for (const TCase& c : cases) {
        TMessage query(kMsgZHQCanWriteHTML, nullptr);
        if (c.flow) {
            // The address is zero, so the refusal rests on the element being present, not on what
            // it points to.
            TValue address(kTypeAddress, 0u);
            query.AddElement(kElemZHQTextFlowAddress, &address, true);
        }
        if (c.complexity >= 0) {
            TMatrix m;
            m.complexity = c.complexity;
            TValue value(kTMatrixClassTag, &m, kMatrixStoredBytes, false);
            query.AddElement(kElemZHQTransformation, &value, true);
        }
        EXPECT_EQ(CZHQDrawExport::CanWriteHTML(&query), c.answer) << c.complexity;
    }
}

TEST_F(DrawExportTest, OnlyADrawingOrOneOfItsObjectsIsExported) {
    const int32_t one = Rectangle(TRect(F(10), F(10), F(50), F(40)), red, 0);
    const int32_t two = Rectangle(TRect(F(60), F(10), F(90), F(40)), black, 0);
    // The part code is made by the contents but paired with the document, and that pairing is
    // refused. The test owns the code and releases it only after the token using it is finished
    // with.
    TValue* code = contents->MakePartCode(one, 0, 0);
    EXPECT_EQ(TranslateStatus(TToken(document, code)), ZHQ::kStatusNothingExportable);
    code->Release();
    EXPECT_EQ(TranslateStatus(TToken(contents, nullptr)), 0);
    // Confirms that a rectangle made with the default flags does print, so the successful export
    // above had something to write.
    EXPECT_EQ(Header(two).flags & kDrawObjPrints, kDrawObjPrints);
}

// A drawing of rectangles, a dashed border, a translucent shape and a turned oval exported as a
// whole page: tidy reports no error and html5lib parses it strictly.
TEST_F(DrawExportTest, AWholePagePassesTidyAndAStrictParse) {
    Rectangle(TRect(F(10), F(10), F(50), F(40)), red, BlackLine(F(3), kCodeFrameCentred));
    Rectangle(TRect(F(60), F(10), F(120), F(60)), black, DashedLine(F(2), {F(4), F(2), F(1)}));
    const int32_t faint = Rectangle(TRect(F(20), F(70), F(80), F(90)), red, 0);
    SetOpacity(faint, 0.5f);
    TurnedOval(TRect(F(100), F(80), F(160), F(110)), red, 0x2000);

    // Both modes write to the same path, so each page is checked before the next export replaces
    // it.
    for (uint32_t mode : {kZHQModeAbsolute, kZHQModeSimple}) {
        SCOPED_TRACE(mode);
        const std::string path = out + "/drawing.html";
        ASSERT_EQ(TranslatePage(path, mode), 0);
        const ZHQTest::TToolRun tidy = ZHQTest::RunTool({"/usr/bin/tidy", "-q", "-e", path});
        // Tidy exits with 1 for warnings and 2 for errors, so zero demands a page without warnings
        // too.
        EXPECT_EQ(tidy.status, 0) << tidy.output;
        const ZHQTest::TToolRun parsed =
            ZHQTest::RunPython("import sys, html5lib\n"
                               "p = html5lib.HTMLParser(strict=True)\n"
                               "doc = p.parse(open(sys.argv[1], 'rb'))\n"
                               "print('divs', sum(1 for e in doc.iter() if isinstance(e.tag, str) "
                               "and e.tag.endswith('div')))\n",
                               {path});
        // Where html5lib is not installed the strict parse is skipped, but the tidy check above
        // has already counted for this mode.
        if (parsed.output.find("No module named") != std::string::npos) continue;
        EXPECT_EQ(parsed.status, 0) << parsed.output;
        EXPECT_NE(parsed.output.find("divs "), std::string::npos) << parsed.output;
    }
}

TEST(DrawExportGeometry, BadMessageElementsKeepTheDefaults) {
    TDrawExportArea area;
    // The four values are read as right, bottom, left, top. Here right is 10 and left is 20, so
    // the whole area is refused and right keeps its default of 0x7FFF.
    const int16_t backwards[4] = {10, 50, 20, 0}; // right below left
    area.ReadArea(backwards, 8);
    EXPECT_EQ(area.right, 0x7FFF);
    const int16_t good[4] = {200, 100, 20, 10};
    // Four 16-bit values need 8 bytes. The data is good and only the stated length is one short,
    // so left staying 0 shows that the length is checked before anything is stored.
    area.ReadArea(good, 7); // too short
    EXPECT_EQ(area.left, 0);
    area.ReadArea(good, 8);
    EXPECT_EQ(area.left, 20);
    EXPECT_EQ(area.bottom, 100);

    struct TCase {
        TSMatrix m;
        bool kept;
    };
    // Its class is acceptable but a and d are zero, so it cannot be inverted. The next matrix is
    // the reverse case, with usable values and a class out of range, so each check is tested on
    // its own.
    TSMatrix singular;
    singular.a = 0;
    singular.d = 0;
    singular.complexity = kMatrixScale;
    TSMatrix badClass;
    badClass.complexity = 6;
    TSMatrix scale;
    scale.a = F(2);
    scale.complexity = kMatrixScale;
    for (const TCase& c : {TCase{singular, false}, TCase{badClass, false}, TCase{scale, true}}) {
        TDrawExportArea a;
        uint8_t bytes[kMatrixStoredBytes];
        // The stored form is eight 32-bit values in the order a, b, u, c, d, v, tx, ty, then the
        // 16-bit class at byte 32. Packing it by hand keeps the test independent of how the struct
        // is laid out in memory.
        const int32_t f[8] = {c.m.a, c.m.b, c.m.u, c.m.c, c.m.d, c.m.v, c.m.tx, c.m.ty};
        std::memcpy(bytes, f, sizeof f);
        std::memcpy(bytes + 32, &c.m.complexity, 2);
        a.ReadTransformation(bytes, kMatrixStoredBytes);
        EXPECT_EQ(a.transformation.complexity, c.kept ? c.m.complexity : kMatrixIdentity);
    }
}

TEST(DrawExportGeometry, PixelsAreClampedAndDashesChecked) {
    EXPECT_EQ(PixelOf(F(10.5)), 11);
    // The largest Fixed is just under 32768 and would round up to it, one more than a 16-bit
    // coordinate holds, so it is clamped. The smallest is exactly -32768 and fits.
    EXPECT_EQ(PixelOf(0x7FFFFFFF), 32767);
    EXPECT_EQ(PixelOf(static_cast<Fixed>(0x80000000)), -32768);
    // Left and top round down while right and bottom round up, so 3.1 becomes 4 and the pixel box
    // covers the whole shape. An exact 4 stays 4.
    EXPECT_EQ(PixelRectOutward(TRect(F(1.5), F(2.2), F(3.1), F(4))), TPixelRect(1, 2, 4, 4));
    // Dash lengths are multiples of the line width: 3 and 2 at width 2 give 6 and 4 pixels. One
    // bad length empties the whole list instead of being dropped from it.
    EXPECT_EQ(DashPixels({F(3), F(2)}, F(2)), (std::vector<int16_t>{6, 4}));
    EXPECT_TRUE(DashPixels({F(3), 0}, F(1)).empty()) << "a zero length";
    EXPECT_TRUE(DashPixels({F(3), F(-1)}, F(1)).empty()) << "a negative length";
    // Each length here is valid, so only the count, one above the limit, can cause the refusal.
    EXPECT_TRUE(DashPixels(std::vector<Fixed>(kZHQMostDashes + 1, F(1)), F(1)).empty());
}

} // namespace
