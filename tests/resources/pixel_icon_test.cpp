// Icons drawn from pixel-image resources: which rule a state takes, how the colour tables
// convert an image's colours (stored, computed from the system colours, two-tone), the plain
// and the embossed dimmed pictures, the icon as a shape (moved, mirrored, rebuilt after a
// system colour change), the hit-test form, the press loop, and damaged resources.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/stream_kinds.h"
#include "graphics/focus/legacy_focus.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/values/matrix.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/window_types.h"
#include "tests/resources/resource_fixture.h"
#include "ui/icons/icon.h"
#include "ui/menus/command_list_menu_item.h"
#include "ui/menus/menu.h"
#include "ui/tests/menus/recording_menu_site.h"
#include "ui/menus/grid_view_mgr.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/mouse/press_tracking.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Two rules and a third for state 5; a state without a rule takes the last one.
const char kIcons[] = R"(
resource 'Icon' 100 fields
  u16 0 u8 2 2 i16 3
  u8 0 1  i16 0 0 200 0
  u8 1 2  i16 0 0 201 0  i16 0 0 202 0
  u8 5 1  i16 0 301 200 0
end
resource 'Icon' 101 fields
  u16 0 u8 2 2 i16 2
  u8 0 1  i16 0 0 200 0
  u8 1 6  i16 0 0 0 0  i16 0 0 0 0  i16 0 0 0 0  i16 0 0 0 0  i16 0 0 0 0  i16 0 0 0 0
end
resource 'Icon' 102 fields
  u16 0 u8 2 2 i16 1
  u8 0 6  i16 0 0 0 0  i16 0 0 0 0  i16 0 0 0 0  i16 0 0 0 0  i16 0 0 0 0  i16 0 0 0 0
end
resource 'Icon' 103 fields
  u16 0 u8 2 2 i16 2
  u8 0 1  i16 0 0 200 0
  u8 1 3  i16 0 0 200 0
end
resource 'Icon' 104 fields
  u16 0 u8 2 2
end
resource 'Icon' 105 fields
  u16 0 u8 2 2 i16 1
  u8 0 1  i16 0 300 200 0
end
resource 'Icon' 106 fields
  u16 0 u8 2 2 i16 1
  u8 0 1  i16 0 0 204 0
end
resource 'Icon' 107 fields
  u16 0 u8 4 4 i16 1
  u8 0 1  i16 0 0 200 0
end
resource 'Icon' 108 fields
  u16 0 u8 2 2 i16 1
  u8 0 1  i16 0 0 -32568 0
end
)"
                      // A 2 x 2 image of three colours: the key colour, black, red. The rows
                      // run bottom-up: the bottom row is black, red; the top row key, black.
                      R"(
resource 'cicn' 200 fields
  u16 0 i16 2 8 2 3
  u16 0xBBBB 0xBBBB 0xFFFF  u16 0 0 0  u16 0xFFFF 0 0
  u8 1 2  u8 0 1
end
resource 'cicn' 201 fields
  u16 0 i16 2 8 2 1  u16 0 0 0  u8 0 0 0 0
end
resource 'cicn' 202 fields
  u16 0 i16 2 8 2 1  u16 0 0 0  u8 0 0 0 0
end
resource 'cicn' 204 fields
  u16 0 i16 2 8 2 40  u16 0 0 0
end
)"
                      // 300 dims its images and maps red to white; 301 computes its targets.
                      R"(
resource 'CoCo' 300 fields
  u8 0x01 1
  u16 0xFFFF 0 0  u16 0xFFFF 0xFFFF 0xFFFF  u8 1 0 0 0
end
resource 'CoCo' 301 fields
  u8 0x80 6
  u16 0x1000 0x2000 0x3000  u16 0 0 0  u8 0 15 0 0
  u16 0xFFFF 0xFFFF 0xFFFF  u16 0x1234 0x5678 0x9ABC  u8 0x81 0 0 0
  u16 0 0 0x8000  u16 0 0 0  u8 2 0 3 0
  u16 0x8000 0 0  u16 0 0 0  u8 3 0 9 2
  u16 0 0x8000 0  u16 0 0 0  u8 2 0 13 0
  u16 0 0 0x4000  u16 0 0 0  u8 2 0 0 0
end
resource 'CoCo' 302 fields
  u8 0 3
  u16 0 0 0  u16 0 0 0  u8 1 0 0 0
end
)";

// The system colours the tests set: every colour its own, the window colour white.
uint32_t sHighlight = 0x00102030;
// A test that changes this or sHighlight calls UpdateSystemColors afterwards, so that the colours
// are read again through TestSysColor; TearDown puts both values back.
uint32_t sButtonHighlight = 0x00C0C0C0;
// The values have red in the low byte: 0x00102030 is red 0x30, green 0x20, blue 0x10. An index
// without a case of its own gives a grey made of the index, as 7 would give 0x00070707.
uint32_t TestSysColor(int32_t index) {
    switch (index) {
    case static_cast<int32_t>(kColorWindow):
        return 0x00FFFFFF;
    case kColorHighlight:
        return sHighlight;
    case kColorBtnHighlight:
        return sButtonHighlight;
    case kColorBtnShadow:
        return 0x00404040;
    case kColorBtnText:
        return 0x00000080;
    default:
        return 0x00010101 * static_cast<uint32_t>(index);
    }
}

// Widens 8-bit parts to 16 bits by repeating the byte: 0x30 * 257 is 0x3030, and 0xFF becomes
// exactly 0xFFFF.
TIconColor Wide(uint8_t r, uint8_t g, uint8_t b) {
    return TIconColor{uint16_t(r * 257), uint16_t(g * 257), uint16_t(b * 257)};
}

// Turns a thrown CException into a number the tests can compare: its error code, -1 for a
// CException that carries none, and 0 when nothing was thrown. Exceptions of other types pass
// through.
int32_t StatusOf(const std::function<void()>& run) {
    try {
        run();
    } catch (CException* e) {
        auto* error = dynamic_cast<CErrorException*>(e);
        const int32_t code = error ? error->ErrorCode() : -1;
        // The exception is caught by pointer and has to be released here. The code is read first,
        // because the release may destroy the object.
        e->Release();
        return code;
    }
    return 0;
}

// Makes the single steps of TIcon callable from the tests and takes over its constructors, so the
// tests run TIcon's own lookups and conversion rather than a copy of them.
class TIconProbe : public TIcon {
public:
    using TIcon::LookupBITMAPINFO;
    using TIcon::LookupBits;
    using TIcon::LookupRules;
    using TIcon::Picture;
    using TIcon::TIcon;

    // The picture of the state as RGBA rows, top first.
    std::vector<uint32_t> Pixels(int state, int32_t* w, int32_t* h) {
        // Goes the way from state to picture by hand: the rule, its last entry, the colours and
        // bits that entry names, then the bitmap. The state must have a rule, since the steps
        // after this one use it unconditionally.
        TIconRules rule;
        EXPECT_TRUE(LookupRules(state, &rule));
        const TIconRuleEntry& e = rule.Last();
        TIconBITMAPINFO* info = LookupBITMAPINFO(e.bitsId, e.colorTable, false);
        Sorvex::IBitmap* picture = Picture(info, LookupBits(e.bitsId, 0));
        *w = picture->Width();
        *h = picture->Height();
        TStream* stream = picture->AcquirePixelStream();
        int32_t length = 0;
        // The bytes belong to the stream, so they are copied into the result before the stream is
        // released.
        const auto* bytes =
            static_cast<const uint8_t*>(static_cast<TBufferStream*>(stream)->Buffer(&length));
        // Each pixel is packed with red in the top byte and alpha in the lowest, whatever the
        // machine's byte order: the bytes FF 00 00 FF give 0xFF0000FF, opaque red.
        std::vector<uint32_t> out;
        for (int32_t i = 0; i + 3 < length; i += 4)
            out.push_back(uint32_t(bytes[i]) << 24 | uint32_t(bytes[i + 1]) << 16 |
                          uint32_t(bytes[i + 2]) << 8 | bytes[i + 3]);
        stream->Release();
        return out;
    }
};

// A focus that keeps what it is given to draw, and may be hit testing.
class TDrawnFocus : public CLegacyFocus {
public:
    TDrawnFocus() : CLegacyFocus(nullptr) {}
    // Keeps the shape instead of painting it and reports success, so a test can count the shapes
    // and look at their types, bounds and order.
    int32_t DrawShape(RShape shape) override {
        drawn.push_back(shape);
        return 0;
    }
    bool IsHitTesting() override { return testing; }
    // Layers and antialiasing are ignored, so they leave no trace in the list of drawn shapes.
    void BeginLayer(float, RShape) override {}
    void EndLayer() override {}
    void SetAntialiasing(bool) override {}
    std::vector<RShape> drawn;
    bool testing = false;
};

// Gives each test the resources of kIcons and the colours of TestSysColor. The tables and system
// colours live in one shared object that outlasts a test, so they are set on the way in and put
// back on the way out.
class PixelIcons : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        Compile("Vorlano.rrc", {{"Vorlano", kIcons}});
        // Tables are kept once loaded, so one left over from other resources could otherwise
        // answer for an id such as 300 here.
        TIconSystemColors::Shared().FreeColorMaps();
        TIconSystemColors::Shared().UpdateSystemColors(&TestSysColor);
    }
    void TearDown() override {
        // The program's colours again, and no table of this test's resources.
        TIconSystemColors::Shared().FreeColorMaps();
        TIconSystemColors::Shared().UpdateSystemColors(&GetSysColor);
        // Some tests change these two variables; without the reset, the result of a later test
        // would depend on the order in which they run.
        sHighlight = 0x00102030;
        sButtonHighlight = 0x00C0C0C0;
        ResourceTest::TearDown();
    }
};

TEST_F(PixelIcons, AStateTakesItsRuleOrTheLastAndOnlyTheLastEntryCounts) {
    TIconProbe icon(100, nullptr);
    EXPECT_EQ(icon.IconSize(), TPoint(IntToFixed(2), IntToFixed(2)));
    // State 1 has the entries 201 and 202, and the last is taken. 0x8001 gives 202 as well, so it
    // found the rule of state 1: the fallback would have given 200. State 7 has no rule and gets
    // the last one, that of state 5.
    struct TCase {
        int state;
        bool found;
        int16_t bits;
    } cases[] = {
        {0, true, 200}, {1, true, 202}, {0x8001, true, 202}, {5, true, 200}, {7, true, 200}};
    for (const TCase& c : cases) {
        TIconRules rule;
        ASSERT_EQ(icon.LookupRules(c.state, &rule), c.found) << c.state;
        EXPECT_EQ(rule.Last().bitsId, c.bits) << c.state;
    }
    // A rule of six entries ends the walk: the rule before it is taken, and none before it
    // leaves the state without a rule.
    TIconProbe six(101, nullptr);
    // State 9 matches neither rule of icon 101, so the walk goes on until the six-entry rule stops
    // it, and the rule of state 0 is what remains.
    TIconRules rule;
    ASSERT_TRUE(six.LookupRules(9, &rule));
    EXPECT_EQ(rule.state, 0);
    TIconProbe first(102, nullptr);
    EXPECT_FALSE(first.LookupRules(0, &rule));
}

TEST_F(PixelIcons, MissingAndDamagedResourcesGiveNothingOrAClearError) {
    // No icon 99 is compiled. Such an icon still has a size, 20 x 20, but draws nothing and gives
    // an empty shape; id 0 below means no icon at all and has size 0.
    TIconProbe missing(99, nullptr);
    EXPECT_FALSE(missing.HasResource());
    EXPECT_EQ(missing.IconSize(), TPoint(IntToFixed(20), IntToFixed(20)));
    TDrawnFocus focus;
    missing.Draw(TPoint(0, 0), &focus, 0);
    EXPECT_TRUE(focus.drawn.empty());
    EXPECT_EQ(missing.Shape(TPoint(0, 0), 0).Type(), kShapeEmpty);
    TIconProbe none(0, nullptr);
    EXPECT_EQ(none.IconSize(), TPoint(0, 0));

    // The second rule of icon 103 announces three entries and holds one. State 9 is asked for
    // because it does not match the first rule, so the walk has to read the second.
    TIconProbe shortRule(103, nullptr);
    TIconRules rule;
    EXPECT_EQ(StatusOf([&] { shortRule.LookupRules(9, &rule); }), kStatusDamagedIcon)
        << "a rule that runs past the resource";
    // Icon 104 ends after its size, and here the constructor itself throws; the damaged images
    // below are noticed only when they are used.
    EXPECT_EQ(StatusOf([] { TIconProbe header(104, nullptr); }), kStatusDamagedIcon)
        << "a header without its rule count";
    // Image 204 announces 40 colours and holds one.
    TIconProbe manyColours(106, nullptr);
    EXPECT_EQ(StatusOf([&] { manyColours.Draw(TPoint(0, 0), &focus, 0); }), kStatusDamagedIcon)
        << "an image naming more colours than it holds";
    // Icon 107 says 4 x 4 but names image 200, which is 2 x 2. Drawing and making the shape both
    // have to refuse it.
    TIconProbe tooLarge(107, nullptr);
    EXPECT_EQ(StatusOf([&] { tooLarge.Draw(TPoint(0, 0), &focus, 0); }), kStatusDamagedIcon)
        << "an image smaller than the icon";
    EXPECT_EQ(StatusOf([&] { tooLarge.Shape(TPoint(0, 0), 0); }), kStatusDamagedIcon);
    // Table 302 announces three entries and holds one.
    TIconColor c{};
    TResSpec where;
    EXPECT_EQ(StatusOf([&] { TIconSystemColors::Shared().MapColors(&c, 1, 302, false, where); }),
              kStatusDamagedIcon)
        << "a table with fewer entries than its count";
}

TEST_F(PixelIcons, InterpolationStopsOneUnitShortOfTheEnd) {
    // Only the low four bits of k count, so 0x1F acts as 15. For {0x8000, 0, 5} the distance less
    // one unit, 0x7FFF, times 5/15 is 0x2AAA, and 0x8000 - 0x2AAA is 0x5556. Equal ends stay as
    // they are.
    struct TCase {
        uint16_t a, b;
        uint8_t k;
        uint16_t expected;
    } cases[] = {{0, 0xFFFF, 0, 0},           {0, 0xFFFF, 15, 0xFFFE},   {0xFFFF, 0, 15, 1},
                 {0x1000, 0x1000, 9, 0x1000}, {0, 0x1000, 0x1F, 0x0FFF}, {0x8000, 0, 5, 0x5556}};
    for (const TCase& c : cases)
        EXPECT_EQ(IconInterpolate(c.a, c.b, c.k), c.expected) << c.a << " " << c.b << " " << +c.k;
}

TEST_F(PixelIcons, ATableComputesItsTargetsFromTheSystemColours) {
    TIconSystemColors colors;
    colors.UpdateSystemColors(&TestSysColor);
    TResSpec where;
    // The first five colours are the sources of the first five entries of table 301, in order; the
    // sixth, {1, 2, 3}, is in no entry and accounts for the unmatched flag.
    std::vector<TIconColor> list = {{0x1000, 0x2000, 0x3000}, {0xFFFF, 0xFFFF, 0xFFFF},
                                    {0, 0, 0x8000},           {0x8000, 0, 0},
                                    {0, 0x8000, 0},           {1, 2, 3}};
    const uint16_t result = colors.MapColors(list.data(), 6, 301, false, where);
    EXPECT_EQ(result & kIconMapUnmatched, kIconMapUnmatched) << "one colour has no entry";
    EXPECT_EQ(result & kIconMapNoneMatched, 0);
    EXPECT_EQ(result & kIconMapDimmed, 0);
    // With k = 15 the way from 0 to 0x1000 ends at 0x0FFF, one unit short as in the interpolation
    // test, and the other two parts do likewise.
    EXPECT_EQ(list[0], (TIconColor{0x0FFF, 0x1FFF, 0x2FFF})) << "from black towards the source";
    EXPECT_EQ(list[1], (TIconColor{0x1234, 0x5678, 0x9ABC})) << "the stored target";
    EXPECT_EQ(list[2], Wide(0x30, 0x20, 0x10)) << "system colour 3, the selection's";
    EXPECT_EQ(list[3], colors.Color(9)) << "k = 0 gives the start colour";
    EXPECT_EQ(list[4], (TIconColor{0, 0x8000, 0})) << "an index past the table keeps the source";
    EXPECT_EQ(list[5], (TIconColor{1, 2, 3}));

    // Highlighted, a target that is the window colour becomes the selection colour.
    TIconColor window{0, 0, 0x4000};
    // This colour is the source of the table's sixth entry, which the list above leaves out.
    colors.MapColors(&window, 1, 301, true, where);
    EXPECT_EQ(window, Wide(0x30, 0x20, 0x10));

    // A colour change computes the targets again.
    sHighlight = 0x00AABBCC;
    // Only the system colours change, and the table stays loaded. The next mapping has to give the
    // new highlight, 0x00AABBCC, whose red is the low byte 0xCC.
    colors.UpdateSystemColors(&TestSysColor);
    TIconColor again{0, 0, 0x8000};
    colors.MapColors(&again, 1, 301, false, where);
    EXPECT_EQ(again, Wide(0xCC, 0xBB, 0xAA));
    EXPECT_EQ(colors.LoadedMaps(), 1u) << "the table is read once";

    TIconColor kept{5, 6, 7};
    // Table 0 stands for no mapping and is no error, while an id without a resource is reported by
    // a flag. Both leave the colour untouched.
    EXPECT_EQ(colors.MapColors(&kept, 1, 0, false, where), 0);
    EXPECT_EQ(colors.MapColors(&kept, 1, 999, false, where), kIconMapMissingTable);
    EXPECT_EQ(kept, (TIconColor{5, 6, 7}));
    colors.FreeColorMaps();
    EXPECT_EQ(colors.LoadedMaps(), 0u);
}

TEST_F(PixelIcons, TheTwoToneMappingUsesLightAndDarkAndSwapsThemHighlighted) {
    // This object is never given system colours: the two-tone targets are plain white and black
    // and need none.
    TIconSystemColors colors;
    TResSpec where;
    const TIconColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
    // The two-tone flag travels in the same 16-bit number as the table id, so table 301 is still
    // the one that sorts the colours into light and dark.
    const auto twoTone = static_cast<int16_t>(301 | kIconTwoTone);
    for (bool highlight : {false, true}) {
        TIconColor list[2] = {{0xFFFF, 0xFFFF, 0xFFFF}, {0x1000, 0x2000, 0x3000}};
        colors.MapColors(list, 2, twoTone, highlight, where);
        EXPECT_EQ(list[0], highlight ? black : white) << "an entry of the light kind";
        EXPECT_EQ(list[1], highlight ? white : black) << "an entry of the dark kind";
    }
}

TEST_F(PixelIcons, ThePictureIsTransparentWhereTheKeyColourIs) {
    TIconProbe icon(100, nullptr);
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> pixels = icon.Pixels(0, &w, &h);
    ASSERT_EQ(w, 2);
    ASSERT_EQ(h, 2);
    // The image stores its bottom row first, and the result has the top row first: key colour and
    // black, then black and red. A transparent pixel is zero in all four parts, while black keeps
    // its alpha of 0xFF.
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0, 0x000000FF, 0x000000FF, 0xFF0000FF}));
}

TEST_F(PixelIcons, ADimmingTableGivesTheEmbossedLook) {
    // Both greys have equal red, green and blue, so a shift is enough to make the RGBA value.
    // White is also the colour that red is mapped to, and the edge must be drawn even so.
    for (uint32_t edge : {0x00C0C0C0u, 0x00FFFFFFu}) {
        sButtonHighlight = edge;
        TIconSystemColors::Shared().UpdateSystemColors(&TestSysColor);
        TIconProbe icon(105, nullptr);
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> pixels = icon.Pixels(0, &w, &h);
        ASSERT_EQ(w, 3) << "a pixel wider and higher";
        ASSERT_EQ(h, 3);
        // Red became white (light): only the black pixels are dark. They stand in the shadow
        // colour, and a pixel down and right in the edge colour where the shadow does not lie.
        const uint32_t light = (edge << 8 & 0xFFFFFF00u) | 0xFF;
        // The black pixels are at (1, 0) and (0, 1), which gives the shadow there and the edge at
        // (2, 1) and (1, 2). The former red pixel at (1, 1) stays transparent.
        const uint32_t shade = 0x404040FF;
        EXPECT_EQ(pixels, (std::vector<uint32_t>{0, shade, 0, shade, 0, light, 0, light, 0}))
            << std::hex << edge;
    }
}

TEST_F(PixelIcons, AColourChangeRemakesTheEmbossedPicture) {
    // The same icon object is used before and after the change, so a picture it had kept from the
    // first call would show up as the old edge colour.
    TIconProbe icon(105, nullptr);
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> before = icon.Pixels(0, &w, &h);
    ASSERT_EQ(before.size(), 9u);
    // In the 3 x 3 picture, index 5 is the right pixel of the middle row, an edge pixel, and index
    // 1 is the middle of the top row, a shadow pixel.
    EXPECT_EQ(before[5], 0xC0C0C0FFu);
    sButtonHighlight = 0x00203040;
    TIconSystemColors::Shared().UpdateSystemColors(&TestSysColor);
    const std::vector<uint32_t> after = icon.Pixels(0, &w, &h);
    ASSERT_EQ(after.size(), 9u);
    // 0x00203040 has red in its low byte, so as RGBA it reads 40 30 20.
    EXPECT_EQ(after[5], 0x403020FFu) << "the new edge colour";
    EXPECT_EQ(after[1], before[1]) << "the shadow colour did not change";
}

TEST_F(PixelIcons, AModulesEndForgetsItsColourTables) {
    Compile("Other.rrc", {{"Other", kIcons}});
    CDomain* other = domains->Add("Other");
    ASSERT_NE(other, nullptr);
    TIconSystemColors& colors = TIconSystemColors::Shared();
    TResSpec program;
    TResSpec module;
    module.domain = other;
    TIconColor c = Wide(0xFF, 0, 0);
    colors.MapColors(&c, 1, 300, false, program);
    // Table 300 is asked for again under the other domain and counts as a second table: an id
    // alone does not identify a table. The colour was already mapped by the first call, but only
    // the loading matters here.
    colors.MapColors(&c, 1, 300, false, module);
    ASSERT_EQ(colors.LoadedMaps(), 2u);
    colors.ForgetDomain(other);
    EXPECT_EQ(colors.LoadedMaps(), 1u) << "the program's table stays";
    // A null domain removes nothing, not even the program's table, which was loaded through a
    // TResSpec without a domain set here.
    colors.ForgetDomain(nullptr);
    EXPECT_EQ(colors.LoadedMaps(), 1u);
}

TEST_F(PixelIcons, AHighlightedImageIdDrawsTheSameImage) {
    // The icon's image id, -32568, is 0x80C8 in 16 bits: 200 with the top bit set. No image is
    // stored under that number, so a shape is drawn only if the bit is left out of the lookup.
    TIconProbe icon(108, nullptr);
    TDrawnFocus focus;
    icon.Draw(TPoint(0, 0), &focus, 0);
    EXPECT_EQ(focus.drawn.size(), 1u);
}

TEST_F(PixelIcons, DrawingPutsThePictureOnWholePixelsUnlessTheFocusWantsNoIcons) {
    TIconProbe icon(100, nullptr);
    TDrawnFocus focus;
    // The x position is 10.25, and the picture has to start at 10. Its 2 x 2 pixels then end at 12
    // and 22.
    icon.Draw(TPoint(IntToFixed(10) + kFixedOne / 4, IntToFixed(20)), &focus, 0);
    ASSERT_EQ(focus.drawn.size(), 1u);
    TRect bounds;
    focus.drawn[0].Bounds(&bounds, nullptr);
    EXPECT_EQ(bounds, TRect(IntToFixed(10), IntToFixed(20), IntToFixed(12), IntToFixed(22)));
    focus.drawn.clear();
    focus.SetFlags(kFocusNoIcons, true);
    icon.Draw(TPoint(0, 0), &focus, 0);
    EXPECT_TRUE(focus.drawn.empty());
    // A missing focus is an error with a status of its own and is not passed over like a missing
    // icon.
    EXPECT_EQ(StatusOf([&] { icon.Draw(TPoint(0, 0), nullptr, 0); }), kStatusMissing);
}

TEST_F(PixelIcons, InAHitTestTheIconStandsAsTheRectangleItCovers) {
    TIconProbe icon(100, nullptr);
    TDrawnFocus focus;
    focus.testing = true;
    icon.Draw(TPoint(IntToFixed(10), IntToFixed(20)), &focus, 0);
    ASSERT_EQ(focus.drawn.size(), 1u);
    TRect rect;
    // The rectangle takes in the whole icon, so a point on its transparent top left pixel counts
    // as a hit too.
    ASSERT_TRUE(focus.drawn[0].GetRectangle(&rect));
    EXPECT_EQ(rect, TRect(IntToFixed(10), IntToFixed(20), IntToFixed(12), IntToFixed(22)));
}

TEST_F(PixelIcons, TheShapeIsMovedMirroredAndRebuiltAfterAColourChange) {
    TIconProbe icon(100, nullptr);
    const TPoint at(IntToFixed(10), IntToFixed(20));
    // State 5 names image 200 with table 301. The shape carries the image as palette indices and a
    // colour set, unlike the RGBA picture read by Pixels.
    RShape shape = icon.Shape(at, 5);
    ASSERT_EQ(shape.Type(), kShapeBitmap);
    const TBitmap* b = shape.GetBitmap();
    EXPECT_EQ(b->position, at);
    EXPECT_EQ(b->width, 2);
    EXPECT_EQ(b->depth, 8);
    ASSERT_NE(b->pixels, nullptr);
    // The stored rows are 1 2 and then 0 1, so the second byte is index 2, red; with the top row
    // first it would be 1.
    EXPECT_EQ(static_cast<const uint8_t*>(b->pixels)[1], 2) << "the bottom row first: black, red";
    EXPECT_TRUE(b->ownsPixels) << "the shape may outlive the icon";
    ASSERT_NE(b->colors, nullptr);
    EXPECT_EQ(b->colors->entries, 3);
    // Table 301 has no entry for the image's colours: they stay as stored.
    EXPECT_EQ(b->colors->colors[2].red, 0xFFFF);

    icon.SetFlags(kIconMirrorHorizontal, 0);
    RShape mirrored = icon.Shape(at, 5);
    EXPECT_TRUE(mirrored.Attributes() & kIconShapeMirrored);
    TMatrix m;
    mirrored.GetMapping(&m);
    TPoint corner = at;
    m.TransformPoints(1, &corner);
    // The icon covers x from 10 to 12, so its centre is 11 and the corner at 10 lands on 12, while
    // y stays 20.
    EXPECT_EQ(corner, TPoint(IntToFixed(12), IntToFixed(20))) << "flipped about the centre";

    // The shape's colours follow a system colour change; the picture keeps its palette.
    TIconRules rule;
    ASSERT_TRUE(icon.LookupRules(5, &rule));
    const uint8_t before = icon.Flags() >> 4;
    // The colours set here are the same as before: the call itself makes the icon build a new set,
    // not a difference in the values.
    TIconSystemColors::Shared().UpdateSystemColors(&TestSysColor);
    RShape rebuilt = icon.Shape(at, 5);
    // Comparing addresses tells the sets apart because the first shape still exists and holds the
    // old one.
    EXPECT_NE(rebuilt.GetBitmap()->colors, b->colors) << "a new colour set";
    // The flag bits above the lowest four differ after the rebuild, so they must not be compared
    // across a colour change.
    EXPECT_NE(icon.Flags() >> 4, before);
}

class TScriptedPress final : public IPressInput {
public:
    explicit TScriptedPress(std::vector<std::pair<uint16_t, TPoint>> steps)
        : steps(std::move(steps)) {}
    // Plays the given steps in order. Once they are used up it answers with a release and leaves
    // the point alone, so a press loop that keeps asking still comes to an end.
    uint16_t NextChange(TPoint* point) override {
        if (next >= steps.size()) return kTrackReleased;
        *point = steps[next].second;
        return steps[next++].first;
    }

private:
    std::vector<std::pair<uint16_t, TPoint>> steps;
    size_t next = 0;
};

TEST_F(PixelIcons, ThePressLoopShowsTheInsideStateWhileTheMouseIsOverTheIcon) {
    TIconProbe icon(100, nullptr); // 2 x 2: state 0 draws image 200, state 1 image 202
    TDrawnFocus focus;
    const TPoint at(IntToFixed(10), IntToFixed(10));
    const TPoint in(IntToFixed(11), IntToFixed(11));
    const TPoint out(IntToFixed(30), IntToFixed(30));
    // The press counts only if the button is released over the icon: leaving and coming back is
    // allowed, a release outside gives false, and so does a cancel even with the mouse inside.
    struct TCase {
        std::vector<std::pair<uint16_t, TPoint>> steps;
        bool released;
    } cases[] = {{{{kTrackMoved, out}, {kTrackMoved, in}, {kTrackReleased, in}}, true},
                 {{{kTrackMoved, out}, {kTrackReleased, out}}, false},
                 {{{kTrackCancelled, in}}, false}};
    for (const TCase& c : cases) {
        focus.drawn.clear();
        TScriptedPress press(c.steps);
        RShape scratch;
        // Starts as true so that the false expected below must have been written by TrackPress.
        bool background = true;
        EXPECT_EQ(icon.TrackPress(at, in, &focus, nullptr, &press, 0, 1, &scratch, &background),
                  c.released);
        EXPECT_FALSE(background) << "no view: white";
        EXPECT_EQ(scratch.Type(), kShapeRect);
        // Each look paints the rectangle, then the icon.
        ASSERT_FALSE(focus.drawn.empty());
        // An even count shows that no look was left half painted. The rectangle has to come first,
        // since it covers the previous look and would otherwise hide the icon.
        EXPECT_EQ(focus.drawn.size() % 2, 0u);
        EXPECT_EQ(focus.drawn.front().Type(), kShapeRect);
    }
}

// A grid whose special cell shows its icon.
class CIconGrid final : public CGridViewMgr {
public:
    // Makes a grid with 20 x 20 cells and the given icon id for its special cell; 0 is passed
    // where no icon is wanted.
    explicit CIconGrid(int16_t icon) : CGridViewMgr(nullptr) {
        InitGridViewMgr(20, 20, 0, 0, icon, nullptr);
    }
    void GridOperation1() override {}
    void GridOperation2() override {}
    int32_t FindCell(const TValue*) override { return 0; }
    void CellValue(int16_t, TValue*) override {}
};

TEST_F(PixelIcons, AGridDrawsAPixelIconCentredInItsIconCell) {
    TempRef<CIconGrid> grid(new CIconGrid(100));
    TDrawnFocus focus;
    // The cell runs from 10 to 30 both ways, so its centre is 20 and the 2 x 2 icon belongs at 19
    // to 21.
    const TRect cell(IntToFixed(10), IntToFixed(10), IntToFixed(30), IntToFixed(30));
    grid->DrawCell(&focus, kIconCell, nullptr, cell, false);
    ASSERT_EQ(focus.drawn.size(), 1u);
    const auto* drawn =
        static_cast<const TBitmapInRect*>(focus.drawn[0].Geometry(kShapeBitmapInRect));
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->rect, TRect(IntToFixed(19), IntToFixed(19), IntToFixed(21), IntToFixed(21)));
    // The grid keeps its icon: a second drawing shows the same picture.
    grid->DrawCell(&focus, kIconCell, nullptr, cell, false);
    ASSERT_EQ(focus.drawn.size(), 2u);
    const auto* again =
        static_cast<const TBitmapInRect*>(focus.drawn[1].Geometry(kShapeBitmapInRect));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->bitmap, drawn->bitmap);
    // A damaged icon leaves the cell empty.
    TempRef<CIconGrid> damaged(new CIconGrid(106));
    focus.drawn.clear();
    // Drawn directly, icon 106 throws kStatusDamagedIcon; the grid has to keep that error from its
    // caller and draw nothing.
    EXPECT_NO_THROW(damaged->DrawCell(&focus, kIconCell, nullptr, cell, false));
    EXPECT_TRUE(focus.drawn.empty());
}

// A list command whose current entry is `chosen` and whose entry `iconEntry` has icon `icon`.
class CIconListCommand final : public CScriptedCommand {
public:
    // Lets the base class fill in the entry first and then replaces only the icon id, for the one
    // entry chosen by iconEntry. Item 0 is left alone, so an iconEntry of 0 gives no entry an
    // icon.
    void GetInfo(CObject* context, TCommandInfo* info) override {
        CScriptedCommand::GetInfo(context, info);
        if (info->resource && info->item > 0 && info->item == iconEntry) info->resource->id = icon;
    }
    // The list is the member itself, with a count of one, so the returned pointer is good only
    // while the command exists.
    const int32_t* CurrentSelectionList(int16_t* count) override {
        if (count) *count = 1;
        return &chosen;
    }
    int32_t chosen = 1;
    int16_t iconEntry = 0;
    int16_t icon = 0;
};

TEST_F(PixelIcons, AGridPopUpShowsTheChosenEntrysIconElseItsName) {
    TempRef<CIconGrid> grid(new CIconGrid(0));
    grid->SetCellCount(2);
    TempRef<CIconListCommand> command(new CIconListCommand);
    command->flags = kCommandHasVariants;
    command->entries = {{"None"}, {"Other"}};
    command->cells = 2;
    command->grid = grid.Get();
    TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
    TempRef<CCommandListMenuItem> item(new CCommandListMenuItem(command.Get(), 0));
    TRecordingMenuSite site;
    item->SetSite(&site, TRecordingMenuSite::kCookie, menu.Get());
    site.element = item.Get();
    const TRect face(IntToFixed(10), IntToFixed(10), IntToFixed(50), IntToFixed(30));
    // With an icon the face holds just the picture; without one it holds two shapes, the first of
    // them the text. Entry 1 is both the chosen entry and the one that gets the icon.
    struct {
        int16_t icon;
        size_t shapes;
        int16_t type;
    } cases[] = {{100, 1, kShapeBitmapInRect}, {0, 2, kShapeText}};
    for (const auto& c : cases) {
        command->iconEntry = 1;
        command->icon = c.icon;
        TDrawnFocus focus;
        item->DrawPopUpContents(&focus, face, 1);
        ASSERT_EQ(focus.drawn.size(), c.shapes) << c.icon;
        EXPECT_EQ(focus.drawn[0].Type(), c.type) << c.icon;
        if (c.icon) {
            const auto* drawn =
                static_cast<const TBitmapInRect*>(focus.drawn[0].Geometry(kShapeBitmapInRect));
            ASSERT_NE(drawn, nullptr);
            // The face runs from 10 to 50 and from 10 to 30, so its centre is (30, 20) and the 2 x
            // 2 icon lies one unit to each side of it.
            EXPECT_EQ(drawn->rect,
                      TRect(IntToFixed(29), IntToFixed(19), IntToFixed(31), IntToFixed(21)));
        }
    }
    // Without a flag a grid's face shows nothing.
    TDrawnFocus none;
    item->DrawPopUpContents(&none, face, 0);
    EXPECT_TRUE(none.drawn.empty());
    // The site is a local declared after the item and so is destroyed before it. Detaching it here
    // keeps the item from holding a pointer to a site that is gone.
    item->SetSite(nullptr, 0, nullptr);
}

} // namespace
