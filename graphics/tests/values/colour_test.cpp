/*
 * Checks TDirectColor kind by kind: black and white tests, luminance, conversion to RGB, tint,
 * brightness, equality and text, mostly from tables of a colour and its expected result.
 * Components are 16-bit, with 0xFFFF as full strength, and tints and factors are 16.16 fractions
 * where -1 means no change. Conversion depends on a program-wide colour management flag, so tests
 * that rely on it hold a ColorSyncScope. The last group puts colours into TValue objects and
 * checks conversion between the colour types, byte swapping and the registered class layout.
 */
#include "graphics/values/colour.h"

#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/tests/status_of.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Sets the program-wide colour-management flag for one test and puts it back.
class ColorSyncScope {
public:
    // The initialiser reads the old flag before the body overwrites it. The destructor restores it
    // even when an ASSERT leaves the test early, so later tests see the flag they expect.
    explicit ColorSyncScope(bool on) : saved(gGestaltColorSync) { gGestaltColorSync = on; }
    ~ColorSyncScope() { gGestaltColorSync = saved; }

private:
    bool saved;
};

struct TRGBExpect {
    uint16_t r, g, b;
};

bool operator==(const TRGBColor& a, const TRGBExpect& b) {
    return a.red == b.r && a.green == b.g && a.blue == b.b;
}

std::string Text(const CStr* s) {
    // A null string becomes a readable text, so a missing result fails the comparison and does not
    // crash the test.
    return s ? s->ToUTF8() : std::string("(null)");
}

// Start value for output colours. No conversion in the tables yields it, so finding it afterwards
// shows that the output was left alone.
constexpr TRGBColor kUntouched{0x1234, 0x5678, 0x9ABC};

// One colour with its expected answers. When converts is false, rgb is not looked at and the
// output must still hold kUntouched.
struct TKindCase {
    TDirectColor colour;
    bool black;
    bool white;
    uint16_t lumi;
    bool converts; // ConvertToRGB fills out (without colour management)
    TRGBExpect rgb;
};

// Luminance weighs red, green and blue by 4915, 9666 and 1803, which add up to 16384, hence the
// shift by 14; pure red gives 19659. In the mixed CMYK row, cyan plus black is 0x10000 and is
// capped at 0xFFFF, so red is 0, while green and blue keep 0xFFFF - 0x8000 = 0x7FFF. A document
// colour is white for 0 and black for the other values.
const TKindCase kKindCases[] = {
    {{kColorTransparent, 0}, false, false, 0, true, {0, 0, 0}},
    {{kColorRGB, 0, 0, 0}, true, false, 0, true, {0, 0, 0}},
    {{kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF}, false, true, 0xFFFF, true, {0xFFFF, 0xFFFF, 0xFFFF}},
    {{kColorRGB, 0xFFFF, 0, 0}, false, false, (0xFFFFu * 4915) >> 14, true, {0xFFFF, 0, 0}},
    {{kColorCMYK, 0, 0, 0, 0xFFFF}, true, false, 0, true, {0, 0, 0}},
    {{kColorCMYK, 0, 0, 0, 0}, false, true, 0xFFFF, true, {0xFFFF, 0xFFFF, 0xFFFF}},
    {{kColorCMYK, 0x8000, 0, 0, 0x8000},
     false,
     false,
     static_cast<uint16_t>(
         (0xFFFFull * 16384 - 0xFFFFull * 4915 - 0x8000ull * 9666 - 0x8000ull * 1803) >> 14),
     true,
     {0, 0x7FFF, 0x7FFF}},
    {{kColorLab, 0, 0, 0}, true, false, 0, false, {}},
    {{kColorLab, 0xFFFF, 0, 0}, false, true, 0xFFFF, false, {}},
    {{kColorGrey, 0}, true, false, 0, true, {0, 0, 0}},
    {{kColorGrey, 0x4444}, false, false, 0x4444, true, {0x4444, 0x4444, 0x4444}},
    {{kColorFromSet, 1, 2, 3, 4}, false, false, 0, false, {}},
    {{kColorDocument, 0}, false, true, 0xFFFF, true, {0xFFFF, 0xFFFF, 0xFFFF}},
    {{kColorDocument, 1}, true, false, 0, true, {0, 0, 0}},
    {{kColorDocument, 7}, true, false, 0, true, {0, 0, 0}},
    {{kColorThreeComponents, 1, 2, 3}, false, false, 0, false, {}},
    {{kColorOneComponent, 0}, false, false, 0, false, {}},
    {{kColorTwoComponents, 0xFFFF, 0xFFFF}, false, false, 0, false, {}},
};

// An RGB colour's process inks put all of its grey into the black.
TEST(ColourTest, TheProcessInksOfAnRGBColourTakeItsGreyIntoBlack) {
    // Black is the distance of the largest channel from 0xFFFF, and each other ink is that largest
    // channel minus its own. For C000, 4000, 8000 black is 0x3FFF, cyan 0, magenta 0x8000 and
    // yellow 0x4000.
    const struct {
        TRGBColor rgb;
        uint16_t inks[4];
    } cases[] = {
        {{0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0, 0}},
        {{0, 0, 0}, {0, 0, 0, 0xFFFF}},
        {{0xFFFF, 0, 0}, {0, 0xFFFF, 0xFFFF, 0}},
        {{0, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0, 0}},
        {{0x8000, 0x8000, 0x8000}, {0, 0, 0, 0x7FFF}},
        {{0xC000, 0x4000, 0x8000}, {0, 0x8000, 0x4000, 0x3FFF}},
    };
    for (const auto& c : cases) {
        // The inks start at 1, so an expected 0 has to be written by the call.
        uint16_t inks[4] = {1, 1, 1, 1};
        ProcessInksOf(c.rgb, inks);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(inks[i], c.inks[i])
                << c.rgb.red << " " << c.rgb.green << " " << c.rgb.blue << " ink " << i;
    }
}

TEST(ColourTest, BlackWhiteLumiAndRGBByKind) {
    ColorSyncScope sync(false);
    for (const TKindCase& c : kKindCases) {
        SCOPED_TRACE(testing::Message()
                     << "kind " << c.colour.kind << " c0 " << c.colour.components[0]);
        EXPECT_EQ(c.colour.IsBlack(), c.black);
        EXPECT_EQ(c.colour.IsWhite(), c.white);
        EXPECT_EQ(c.colour.Lumi(), c.lumi);
        TRGBColor out = kUntouched;
        // The argument comes back as the result even for kinds that cannot be converted and leave
        // it unchanged.
        EXPECT_EQ(c.colour.ConvertToRGB(&out), &out);
        if (c.converts) {
            EXPECT_TRUE(out == c.rgb);
        } else {
            EXPECT_TRUE(out == (TRGBExpect{0x1234, 0x5678, 0x9ABC}));
        }
    }
}

TEST(ColourTest, ColourManagementConvertsThroughTheBuiltInProfiles) {
    ColorSyncScope sync(true);
    struct {
        TDirectColor colour;
        TRGBExpect rgb;
    } cases[] = {
        // Black needs no world; other CMYK and Lab colours go through the built-in profiles to
        // the default RGB (within a few units of 16 bits).
        {{kColorCMYK, 0, 0, 0, 0xFFFF}, {0, 0, 0}},
        {{kColorCMYK, 0, 0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}},
        {{kColorCMYK, 0xFFFF, 0, 0, 0}, {0, 0xFFFF, 0xFFFF}},
        {{kColorLab, 0, 0, 0}, {0, 0, 0}},
        {{kColorLab, 0xFFFF, 0x8080, 0x8080}, {0xFFFF, 0xFFFF, 0xFFFF}},
        {{kColorRGB, 1, 2, 3}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        TRGBColor out = kUntouched;
        c.colour.ConvertToRGB(&out);
        // The tolerance of 0x200 is about 0.8 percent of full scale. kUntouched lies farther than
        // that from every expected colour, so an output that was not written fails here.
        EXPECT_NEAR(out.red, c.rgb.r, 0x200) << "kind " << c.colour.kind;
        EXPECT_NEAR(out.green, c.rgb.g, 0x200) << "kind " << c.colour.kind;
        EXPECT_NEAR(out.blue, c.rgb.b, 0x200) << "kind " << c.colour.kind;
    }
}

// A tint moves a colour toward white: 0 gives white and 0x8000 goes half way. RGB 0x8000 is 0x7FFF
// short of white, keeps 0x3FFF of that and becomes 0xC000. CMYK scales its inks down instead, Lab
// changes only its first component, and a document colour turns into grey unless the tint is -1. A
// colour from a set stays as it is.
TEST(ColourTest, TintByKind) {
    ColorSyncScope sync(false);
    struct {
        TDirectColor colour;
        int32_t tint;
        TDirectColor expected;
    } cases[] = {
        {{kColorRGB, 0, 0x8000, 0xFFFF}, 0, {kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF}},
        {{kColorRGB, 0, 0x8000, 0xFFFF}, -1, {kColorRGB, 0, 0x8000, 0xFFFF}},
        {{kColorRGB, 0, 0x8000, 0xFFFF}, 0x8000, {kColorRGB, 0x8000, 0xC000, 0xFFFF}},
        {{kColorCMYK, 0xFFFF, 0x8000, 0x10, 0xFFFF}, 0, {kColorCMYK, 0, 0, 0, 0}},
        {{kColorCMYK, 0x8000, 0x4000, 0, 0xFFFF}, 0x8000, {kColorCMYK, 0x4000, 0x2000, 0, 0x7FFF}},
        {{kColorLab, 0, 0x7F00, 0x8000}, 0x8000, {kColorLab, 0x8000, 0x7F00, 0x8000}},
        {{kColorGrey, 0}, 0x4000, {kColorGrey, 0xC000}},
        {{kColorDocument, 0}, 0x8000, {kColorGrey, 0xFFFF}},
        {{kColorDocument, 3}, 0x8000, {kColorGrey, 0x8000}},
        {{kColorDocument, 3}, -1, {kColorDocument, 3}},
        {{kColorFromSet, 1, 2, 3, 4}, 0, {kColorFromSet, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        // The operator changes its left side in place, so each row works on a copy of the constant
        // table entry.
        TDirectColor colour = c.colour;
        colour *= c.tint;
        EXPECT_EQ(colour.kind, c.expected.kind);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(colour.components[i], c.expected.components[i])
                << "kind " << c.colour.kind << " tint " << c.tint << " component " << i;
    }
}

// ApplyTint leaves the colour itself alone and writes the tinted result as RGB. A tint of 0x10000
// is full strength, so document black stays black, and a kind without an RGB form leaves the
// output untouched even at tint 0.
TEST(ColourTest, ApplyTintAnswersRGB) {
    ColorSyncScope sync(false);
    struct {
        TDirectColor colour;
        int32_t tint;
        TRGBExpect rgb;
    } cases[] = {
        {{kColorRGB, 0, 0, 0}, 0x8000, {0x8000, 0x8000, 0x8000}},
        {{kColorCMYK, 0x8000, 0, 0, 0x8000}, 0, {0xFFFF, 0xFFFF, 0xFFFF}},
        {{kColorGrey, 0x1000}, -1, {0x1000, 0x1000, 0x1000}},
        {{kColorDocument, 0}, 0, {0xFFFF, 0xFFFF, 0xFFFF}},
        {{kColorDocument, 1}, 0x10000, {0, 0, 0}},
        {{kColorThreeComponents, 1, 2, 3}, 0, {0x1234, 0x5678, 0x9ABC}},
    };
    for (const auto& c : cases) {
        TRGBColor out = kUntouched;
        c.colour.ApplyTint(c.tint, &out);
        EXPECT_TRUE(out == c.rgb) << "kind " << c.colour.kind;
    }
}

// Brightness scales toward black: factor 0x8000 halves 0xFFFF to 0x7FFF. In the first CMYK row 0
// moves up to 0x4000, for black as well, while 0x7FFF and 0xFFFF stay. Half of the smallest ink,
// 0x2000, then leaves each colour and joins black, giving 2000, 5FFF, DFFF and 6000. Grey 0x8000
// doubled is 0x10000, of which the low 16 bits are 0.
TEST(ColourTest, BrightnessByKind) {
    struct {
        TDirectColor colour;
        int32_t factor;
        TDirectColor expected;
    } cases[] = {
        {{kColorRGB, 0x8000, 0xFFFF, 0}, 0x8000, {kColorRGB, 0x4000, 0x7FFF, 0}},
        {{kColorRGB, 0x8000, 0xFFFF, 0}, -1, {kColorRGB, 0x8000, 0xFFFF, 0}},
        // Components below half first move toward half; then the smallest one's share
        // moves from the colours into black.
        {{kColorCMYK, 0, 0x7FFF, 0xFFFF, 0}, 0x8000, {kColorCMYK, 0x2000, 0x5FFF, 0xDFFF, 0x6000}},
        {{kColorCMYK, 0x1000, 0x1000, 0x1000, 0xFFFF},
         0x10000,
         {kColorCMYK, 0x1000, 0x1000, 0x1000, 0xFFFF}},
        {{kColorLab, 0x8000, 0x7F00, 0x7F00}, 0x8000, {kColorLab, 0x4000, 0x7F00, 0x7F00}},
        {{kColorGrey, 0x8000}, 0x20000, {kColorGrey, 0x0000}}, // the low 16 bits are kept
        {{kColorDocument, 0}, 0x8000, {kColorGrey, 0x7FFF}},
        {{kColorDocument, 2}, 0x8000, {kColorGrey, 0}},
    };
    for (const auto& c : cases) {
        TDirectColor colour = c.colour;
        colour.ApplyBrightness(c.factor);
        EXPECT_EQ(colour.kind, c.expected.kind);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(colour.components[i], c.expected.components[i])
                << "kind " << c.colour.kind << " factor " << c.factor << " component " << i;
    }
}

// Within one kind only the components it uses count: none for transparent, one for grey, document
// and one-component colours, two for two-component, three for RGB and Lab, four for CMYK and set
// colours. Across kinds two colours are equal when both are black or both are white; transparent
// is neither.
TEST(ColourTest, EqualityComparesTheKindsWidthAndExtremesAcrossKinds) {
    struct {
        TDirectColor a, b;
        bool equal;
    } cases[] = {
        {{kColorTransparent, 1, 2, 3, 4}, {kColorTransparent, 5}, true},
        {{kColorRGB, 1, 2, 3, 4}, {kColorRGB, 1, 2, 3, 9}, true},
        {{kColorRGB, 1, 2, 3}, {kColorRGB, 1, 2, 4}, false},
        {{kColorCMYK, 1, 2, 3, 4}, {kColorCMYK, 1, 2, 3, 5}, false},
        {{kColorFromSet, 1, 2, 3, 4}, {kColorFromSet, 1, 2, 3, 5}, false},
        {{kColorGrey, 7, 1}, {kColorGrey, 7, 2}, true},
        {{kColorDocument, 4, 1}, {kColorDocument, 4, 9}, true},
        {{kColorOneComponent, 4, 1}, {kColorOneComponent, 4, 2}, true},
        {{kColorTwoComponents, 4, 1}, {kColorTwoComponents, 4, 2}, false},
        {{kColorTwoComponents, 4, 1, 7}, {kColorTwoComponents, 4, 1, 8}, true},
        {{kColorLab, 1, 2, 3, 4}, {kColorLab, 1, 2, 3, 5}, true},
        {{kColorDocument, 0}, {kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF}, true},
        {{kColorDocument, 5}, {kColorCMYK, 0, 0, 0, 0xFFFF}, true},
        {{kColorDocument, 5}, {kColorGrey, 0xFFFF}, false},
        {{kColorGrey, 0}, {kColorLab, 0, 0, 0}, true},
        {{kColorTransparent, 0}, {kColorRGB, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.kind << " vs " << c.b.kind;
        // The reverse order is checked too, since the rule across kinds has to be symmetric.
        EXPECT_EQ(c.b == c.a, c.equal) << c.b.kind << " vs " << c.a.kind;
    }
}

// Shares are shown as rounded percentages, so 0x8000 reads 50%. For Lab a and b the number is the
// high byte minus 127: 0x9F00 gives 159 - 127 = 32, and 0x0000 gives -127.
TEST(ColourTest, TextualFillsTheTemplatesOfTheGenericTexts) {
    struct {
        TDirectColor colour;
        const char* text;
    } cases[] = {
        {{kColorRGB, 0xFFFF, 0x8000, 0}, "Red 100% Green 50% Blue 0%"},
        {{kColorCMYK, 0, 0, 0, 0xFFFF}, "Cyan 0% Magenta 0% Yellow 0% Black 100%"},
        {{kColorGrey, 0x4000}, "Grey 25%"},
        {{kColorLab, 0xFFFF, 0x7F00, 0x9F00}, "L 100 a 0 b 32"},
        {{kColorLab, 0x8000, 0x0000, 0xFF00}, "L 50 a -127 b 128"},
        {{kColorDocument, 0}, "White"},
        {{kColorDocument, 1}, "Black"},
    };
    for (const auto& c : cases) {
        // With a null argument Textual makes a new string that the caller must release, which
        // TempRef does.
        TempRef<CStr> fresh(c.colour.Textual(nullptr));
        EXPECT_EQ(Text(fresh.Get()), c.text);
        // A string passed in is filled and returned; its old text must be gone and not appended
        // to.
        CStr into("old");
        EXPECT_EQ(c.colour.Textual(&into), &into);
        EXPECT_EQ(Text(&into), c.text);
    }
    // Kinds without a template answer null and make no string.
    EXPECT_EQ(TDirectColor(kColorTransparent, 0).Textual(nullptr), nullptr);
    EXPECT_EQ(TDirectColor(kColorFromSet, 0).Textual(nullptr), nullptr);
}

// ---- value types ----

class ColourValueTest : public KernelTest {};

TDirectColor ColourIn(const TValue* v) {
    TDirectColor c;
    EXPECT_EQ(v->size, kColorRecordBytes);
    // The ten bytes are the 16-bit kind followed by four 16-bit components. For these types the
    // payload holds the address of the bytes and not the colour itself.
    std::memcpy(static_cast<TColor*>(&c), reinterpret_cast<const void*>(v->payload), 10);
    return c;
}

TEST_F(ColourValueTest, TheFourTypesConvertIntoEachOther) {
    ColorSyncScope sync(false);
    const TDirectColor cmyk(kColorCMYK, 0x8000, 0, 0, 0x8000);
    const TRGBColor rgb{1, 2, 3};
    TValue direct(kTypeDirectColor, &cmyk, kColorRecordBytes, false);
    TValue fromRGB(kTypeRGBColor, &rgb, kRGBColorBytes, false);
    // Grey and document colours fit in the payload, so the number is passed directly, while the
    // two types above take a pointer and a byte count.
    TValue grey(kTypeGreyColor, 0x4444);
    TValue document(kTypeDocColor, 0);

    EXPECT_EQ(TTypeRegistrator::TypeKind(kTypeDirectColor), kTypeColorFamily);
    EXPECT_EQ(TTypeRegistrator::TypeKind(kTypeGreyColor), kTypeColorFamily);

    struct {
        TValue* source;
        uint32_t target;
        TDirectColor expected;
    } toDirect[] = {
        {&fromRGB, kTypeDirectColor, {kColorRGB, 1, 2, 3}},
        {&grey, kTypeDirectColor, {kColorGrey, 0x4444}},
        {&document, kTypeColorFamily, {kColorDocument, 0}},
        {&direct, kTypeColorFamily, cmyk},
    };
    for (const auto& c : toDirect) {
        // Convert answers a new value, which TempRef releases at the end of each pass.
        TempRef<TValue> out(c.source->Convert(c.target));
        ASSERT_EQ(out->Type(), c.target);
        EXPECT_TRUE(ColourIn(out.Get()) == c.expected);
        // The kind needs its own check because equality works across kinds: document white would
        // also equal an RGB white.
        EXPECT_EQ(ColourIn(out.Get()).kind, c.expected.kind);
    }

    TempRef<TValue> asRGB(direct.Convert(kTypeRGBColor));
    // The size is asserted first, since the copy below reads that many bytes from the payload
    // address.
    ASSERT_EQ(asRGB->size, kRGBColorBytes);
    TRGBColor got;
    std::memcpy(&got, reinterpret_cast<const void*>(asRGB->payload), sizeof got);
    EXPECT_TRUE(got == (TRGBExpect{0, 0x7FFF, 0x7FFF}));

    TempRef<TValue> whiteRGB(document.Convert(kTypeRGBColor));
    std::memcpy(&got, reinterpret_cast<const void*>(whiteRGB->payload), sizeof got);
    EXPECT_TRUE(got == (TRGBExpect{0xFFFF, 0xFFFF, 0xFFFF}));
}

TEST_F(ColourValueTest, AColourOfASetDoesNotBecomeADirectColourValue) {
    // The family type can carry a colour of a set, but the key in its components is no colour by
    // itself, so conversion to a direct colour must fail with status -1.
    const TDirectColor fromSet(kColorFromSet, 1, 2, 3, 4);
    TValue v(kTypeColorFamily, &fromSet, kColorRecordBytes, false);
    EXPECT_EQ(StatusOf([&] { TempRef<TValue> out(v.Convert(kTypeDirectColor)); }), -1);
}

TEST_F(ColourValueTest, StoredFormsSwapAsWords) {
    // Both types swap each 16-bit word by itself, so 1, 2, 3, 4 becomes 2, 1, 4, 3. The RGB type
    // covers six bytes, and the seventh must still hold 7.
    for (uint32_t type : {kTypeDirectColor, kTypeRGBColor}) {
        uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        const int32_t length = type == kTypeDirectColor ? 10 : 6;
        TSwapBlock block{data, 0, type, length, 0};
        EXPECT_EQ(TTypeRegistrator::LookupManager(type)(kOpSwapOne, &block), kManagerHandled);
        const uint8_t swapped[] = {2, 1, 4, 3, 6, 5, 8, 7, 10, 9};
        for (int i = 0; i < length; ++i)
            EXPECT_EQ(data[i], swapped[i]) << i;
        if (length < 10) {
            EXPECT_EQ(data[length], length + 1);
        }
    }
    uint8_t word[] = {0x12, 0x34};
    TSwapBlock block{word, 0, kTypeGreyColor, 2, 0};
    TTypeRegistrator::LookupManager(kTypeGreyColor)(kOpSwapOne, &block);
    EXPECT_EQ(word[0], 0x34);
    EXPECT_EQ(word[1], 0x12);
}

TEST_F(ColourValueTest, TheColourStructuresAreRegisteredWithTheirFields) {
    const int32_t colour = gClassList->IndexOf(kTColorClassTag);
    const int32_t direct = gClassList->IndexOf(kTDirectColorClassTag);
    // Index 0 stands for a class that was not found, so both lookups must pass before the records
    // are used.
    ASSERT_NE(colour, 0);
    ASSERT_NE(direct, 0);
    EXPECT_EQ(gClassList->InstanceSize(colour), 2);
    // Two bytes of kind and four components of two bytes each make 10. Each record lists just the
    // fields its own class adds; the kind is reached through the base structure checked at the
    // end.
    EXPECT_EQ(gClassList->InstanceSize(direct), 10);
    const TClassRecord* r = gClassList->Record(colour);
    ASSERT_EQ(r->fields.size(), 1u);
    EXPECT_EQ(r->fields[0].fieldTag, kFieldColorKind);
    EXPECT_EQ(r->fields[0].typeId, kTypeInt16);
    EXPECT_EQ(r->fields[0].offset, 0);
    r = gClassList->Record(direct);
    ASSERT_EQ(r->fields.size(), 1u);
    EXPECT_EQ(r->fields[0].fieldTag, kFieldColorComponents);
    EXPECT_EQ(r->fields[0].typeId, kTypeUInt16);
    EXPECT_EQ(r->fields[0].offset, 2);
    EXPECT_EQ(r->fields[0].count, 4);
    EXPECT_EQ(TDirectColor::sStruct.base, &TColor::sStruct);
}

} // namespace
