// The text object's runs and lines over real fonts: runs split at style ranges and at the
// characters another font shows, lines measured from their runs, composite lines, the style's
// own metric table, hit-testing, carets and drawing through a glyph target.
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/tpx_service.h"
#include "runtime/extensions/domain.h"
#include "testing/test_paths.h"
#include "extensions/TPX/font_substitution_style.h"
#include "extensions/TPX/psfonts/ps_encodings.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"
#include "extensions/TPX/style_metrics_run.h"
#include "extensions/TPX/text_object.h"
#include "extensions/TPX/text_run.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "graphics/typography/font_handler.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/typography/text_interfaces.h"
#include "text/styles/char_style_interfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

extern CDomain* gOwnDomain;

namespace text_runs_test {

using namespace TPX;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TempRef<IFontHandler> HandlerOf(const char* path) {
    TempRef<IFontHandler> handler;
    if (!std::filesystem::exists(path)) return handler;
    TempRef<XWinTTTableAccess> access;
    access.Attach(TableAccessFromBytes(ReadBytes(path), 0));
    TempRef<XTTFontHandler> made;
    made.Attach(new XTTFontHandler(access.Get()));
    handler.Attach(AsFontHandler(made.Get()));
    handler->AddRef();
    return handler;
}

// A font whose handler is given, and which finds the characters it lacks in `substitute`.
class XTestFont final : public Sorvex::XBase<Sorvex::TInterfaceList<IFontAccess, IFontInstance>> {
public:
    explicit XTestFont(IFontHandler* h, XTestFont* other = nullptr) {
        handler.Assign(h);
        substitute.Assign(other);
    }
    uint32_t FamilyAtom() override { return 0; }
    uint32_t TypeFaceAtom() override { return 0; }
    uint32_t FullNameAtom() override { return 0; }
    uint32_t PostScriptNameAtom() override { return 0; }
    uint32_t NameAtom(uint32_t, int32_t) override { return 0; }
    void GetIcon(TResSpec*) override {}
    void Describe(IVLUnknown*) override {}
    IVLUnknown* AcquireFontHandler(const TGUID& iid) override {
        return handler->AcquireInterface(iid);
    }
    int32_t MatchLevel() override { return 0; }
    int32_t GetSyntheticStyles() override { return 0; }
    IVLUnknown* AcquireCollection(const TGUID&) override { return nullptr; }
    void SetTypeFace(IVLUnknown*, int32_t) override {}
    IVLUnknown* AcquireCopyInCollection(IVLUnknown*, const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireInstanceForCharacter(const char16_t*, int32_t, const TGUID& iid,
                                            int16_t* level) override {
        ++asked;
        if (level) *level = 0;
        return substitute ? substitute->AcquireInterface(iid) : nullptr;
    }
    int32_t GetGeneration() override { return 0; }
    int32_t SetUsed(bool) override { return 0; }
    bool IsUsed() override { return true; }

    int asked = 0;

private:
    TempRef<IFontHandler> handler;
    TempRef<XTestFont> substitute;
};

// A character style of a font and size, with scales and letter spacing (an extended style)
// and, when `metricWidth` is set, a metric table of its own: each character that wide.
class XTestStyle final
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<IBasicCharacterStyle, IExtendedCharacterStyle, IStyleMetrics>> {
public:
    XTestStyle(IVLUnknown* font, Fixed size) : font(font), size(size) { font->AddRef(); }
    ~XTestStyle() override { font->Release(); }
    int32_t GetGeneration() override { return 0; }
    IVLUnknown* AcquireStyleFontInstance(const TGUID& iid) override {
        return font->AcquireInterface(iid);
    }
    Fixed GetSize() override { return size; }
    bool GetBold() override { return false; }
    bool GetItalic() override { return false; }
    bool GetSmallCaps() override { return false; }
    bool GetUnderline() override { return false; }
    bool GetKuro() override { return false; }
    IVLUnknown* AcquireColor() override { return nullptr; }
    double GetHorizontalScale() override { return horizontal; }
    double GetVerticalScale() override { return vertical; }
    double GetTracking(bool* inEms) override {
        if (inEms) *inEms = false;
        return tracking;
    }
    bool GetExtendedFlag() override { return false; }
    void GetMetrics(int32_t* ascent, int32_t* descent, int32_t* lineHeight) override {
        *ascent = 9 << 16;
        *descent = 3 << 16;
        *lineHeight = 14 << 16;
    }
    void MeasureText(const char16_t*, uint32_t count, int32_t* widths) override {
        for (uint32_t i = 0; i <= count; ++i)
            widths[i] = int32_t(i) * metricWidth;
    }

    double horizontal = 1.0;
    double vertical = 1.0;
    double tracking = 0;
    int32_t metricWidth = 10 << 16;

private:
    IVLUnknown* font;
    Fixed size;
};

// A glyph target that records what it is asked to draw.
class XGlyphTarget final : public Sorvex::XBase<Sorvex::TInterfaceList<IDrawGlyphs2>> {
public:
    struct TDrawn {
        IBasicCharacterStyle* style;
        float x, y;
        std::vector<uint16_t> glyphs;
        std::vector<float> positions;
    };
    void DrawGlyphs(IBasicCharacterStyle* style, float x, float y, int32_t count,
                    const uint16_t* glyphs, const float* positions, const float*,
                    int32_t) override {
        drawn.push_back({style, x, y, std::vector<uint16_t>(glyphs, glyphs + count),
                         std::vector<float>(positions, positions + count + 1)});
    }
    std::vector<TDrawn> drawn;
};

// The segments a text hands a sink.
class XSegments final : public Sorvex::XBase<Sorvex::TInterfaceList<ILineSegmentSink>> {
public:
    struct TSegment {
        TempRef<ILine> line;
        float x;
        int32_t kind;
        uint16_t count;
    };
    void AddSegment(IVLUnknown* line, float x, int32_t kind, uint16_t count) override {
        segments.push_back({TempRef<ILine>(line, IID_ILine), x, kind, count});
    }
    std::vector<TSegment> segments;
};

class TextRunsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        dejaVu = HandlerOf(kDejaVu);
        if (!dejaVu) GTEST_SKIP() << "fonts-dejavu-core is not installed";
        sans.Attach(new XTestFont(dejaVu.Get()));
        metric.Attach(
            static_cast<IFontMetric*>(dejaVu->AcquireFontMetric(false, 0, IID_IFontMetric)));
        mapping.Attach(
            static_cast<IUnicodeMapping*>(dejaVu->AcquireUnicodeMapping(IID_IUnicodeMapping)));
    }
    TempRef<IText> NewText(XTestStyle* style, const std::u16string& chars,
                           bool useStyleMetrics = false) {
        TempRef<IText> text;
        text.Attach(static_cast<IText*>(CreateTextObject(useStyleMetrics, IID_IText)));
        text->SetText(chars.data(), uint16_t(chars.size()), true,
                      static_cast<IBasicCharacterStyle*>(style));
        text->Layout();
        return text;
    }
    TempRef<XTestStyle> Style(XTestFont* font, double points) {
        TempRef<XTestStyle> style;
        style.Attach(new XTestStyle(static_cast<IFontAccess*>(font), Fixed(points * 65536)));
        return style;
    }
    uint16_t GlyphOf(char16_t c) {
        uint16_t glyph = 0, position = 0;
        int16_t missing = 0;
        mapping->MapCharacters(reinterpret_cast<const uint16_t*>(&c), 1, &glyph, &position,
                               &missing);
        return glyph;
    }
    // The sum of the glyphs' advances in ems.
    double Advances(const std::u16string& chars) {
        double sum = 0;
        for (char16_t c : chars)
            sum += metric->GetAdvance(GlyphOf(c));
        return sum;
    }
    TempRef<IFontHandler> dejaVu;
    TempRef<XTestFont> sans;
    TempRef<IFontMetric> metric;
    TempRef<IUnicodeMapping> mapping;
};

// A text of one font and style is one run: its line is the run's own text line, as wide as
// the glyphs' advances at the size, its typographic height the font's ascent, descent and
// leading at the size.
TEST_F(TextRunsTest, ATextOfOneStyleIsOneRunWhoseLineHasTheFontsWidthAndHeight) {
    TempRef<XTestStyle> style = Style(sans.Get(), 10);
    const std::u16string chars = u"Hxmiy";
    TempRef<IText> text = NewText(style.Get(), chars);
    TempRef<ILine> line;
    line.Attach(static_cast<ILine*>(text->CreateLine(0, 0x7FFF, 0, IID_ILine)));
    ASSERT_TRUE(line);
    auto* textLine = dynamic_cast<XTextLine*>(line.Get());
    ASSERT_NE(textLine, nullptr) << "one run gives its own line, not a composite";
    EXPECT_EQ(textLine->GlyphCount(), 5);
    EXPECT_NEAR(line->GetWidth(), Advances(chars) * 10, 1e-3);
    int32_t limit = -1;
    EXPECT_EQ(text->MeasureRangeWithLimits(0, 5, 0, &limit),
              int32_t(Advances(chars) * 10 * 65536 + 0.5));
    EXPECT_EQ(limit, 0);
    float a = 0, d = 0, l = 0;
    metric->GetVerticalMetrics(&a, &d, &l);
    float bounds[4];
    line->GetTypographicBounds(bounds);
    EXPECT_FLOAT_EQ(bounds[0], 0);
    EXPECT_FLOAT_EQ(bounds[1], 0);
    EXPECT_NEAR(bounds[3], (a + d + l) * 10, 1e-4); // the descent is a distance below
    EXPECT_NEAR(bounds[3], line->GetAscent() + line->GetDescent() + line->GetLeading(), 1e-4);
    Fixed ascent = 0, descent = 0, leading = 0;
    const Fixed sum = text->GetLineMetrics(0, 5, &ascent, &descent, &leading);
    EXPECT_EQ(ascent, int32_t(a * 10 * 65536 + 0.5));
    EXPECT_EQ(descent, int32_t(d * 10 * 65536 + 0.5));
    EXPECT_GT(descent, 0);
    EXPECT_EQ(sum, ascent + descent + leading);
    // The ink lies inside the line's ascent and descent.
    line->GetInkBounds(bounds);
    EXPECT_LT(bounds[1], 0);
    EXPECT_GT(bounds[3], 0); // the y's descender
    EXPECT_GT(bounds[2], bounds[0]);
}

// Style ranges split the text into runs; the composite line places each run's line where the
// one before it ends, is as wide as the last segment's x plus its width, and is as high as its
// highest run.
TEST_F(TextRunsTest, StyleRangesSplitTheTextIntoRunsOfACompositeLine) {
    TempRef<XTestStyle> small = Style(sans.Get(), 10);
    TempRef<XTestStyle> large = Style(sans.Get(), 20);
    const std::u16string chars = u"small LARGE small";
    TempRef<IText> text;
    text.Attach(static_cast<IText*>(CreateTextObject(false, IID_IText)));
    text->SetText(chars.data(), uint16_t(chars.size()), true,
                  static_cast<IBasicCharacterStyle*>(small.Get()));
    text->SetStyleRange(6, 11, static_cast<IBasicCharacterStyle*>(large.Get()));
    text->Layout();
    TempRef<ILine> line;
    line.Attach(static_cast<ILine*>(text->CreateLine(0, 0x7FFF, 0, IID_ILine)));
    auto* composite = dynamic_cast<XCompositeLine*>(line.Get());
    ASSERT_NE(composite, nullptr);
    ASSERT_EQ(composite->SegmentCount(), 3);
    // Each run measures with the font's kerning; runs of other sizes do not kern together.
    const double first = text->MeasureRangeWithLimits(0, 6, 0, nullptr) / 65536.0;
    const double second = text->MeasureRangeWithLimits(6, 11, 0, nullptr) / 65536.0;
    const double third = text->MeasureRangeWithLimits(11, 17, 0, nullptr) / 65536.0;
    EXPECT_NEAR(second, Advances(u"LARGE") * 20, 2.0);
    EXPECT_FLOAT_EQ(composite->SegmentX(0), 0);
    EXPECT_NEAR(composite->SegmentX(1), first, 1e-3);
    EXPECT_NEAR(composite->SegmentX(2), first + second, 1e-3);
    EXPECT_NEAR(line->GetWidth(), first + second + third, 1e-3);
    EXPECT_NEAR(text->MeasureRangeWithLimits(0, uint16_t(chars.size()), 0, nullptr) / 65536.0,
                first + second + third, 1e-3);
    float a = 0;
    metric->GetVerticalMetrics(&a, nullptr, nullptr);
    EXPECT_NEAR(line->GetAscent(), a * 20, 1e-3);
    Fixed ascent = 0;
    text->GetLineMetrics(0, 5, &ascent, nullptr, nullptr);
    EXPECT_EQ(ascent, int32_t(a * 10 * 65536 + 0.5)) << "only the small run is touched";
    text->GetLineMetrics(3, 8, &ascent, nullptr, nullptr);
    EXPECT_EQ(ascent, int32_t(a * 20 * 65536 + 0.5));
    // A part of the text touches only its runs; the segments tell their characters.
    TempRef<XSegments> sink;
    sink.Attach(new XSegments);
    text->BuildLineSegments(2, 8, 0, sink.Get());
    ASSERT_EQ(sink->segments.size(), 2u);
    EXPECT_EQ(sink->segments[0].count, 4);
    EXPECT_EQ(sink->segments[1].count, 2);
    EXPECT_EQ(sink->segments[1].kind, kSegmentText);
    // Drawing hands each segment's glyphs to the target at its place, in its style.
    TempRef<XGlyphTarget> target;
    target.Attach(new XGlyphTarget);
    line->Draw(100, 50, target.Get());
    ASSERT_EQ(target->drawn.size(), 3u);
    EXPECT_NEAR(target->drawn[1].x, 100 + first, 1e-3);
    EXPECT_EQ(target->drawn[1].y, 50);
    EXPECT_EQ(target->drawn[1].style, static_cast<IBasicCharacterStyle*>(large.Get()));
    EXPECT_EQ(target->drawn[1].glyphs[0], GlyphOf(u'L'));
}

// Characters the font lacks go to a run of the font that has them, styled by a wrapper that is
// the base style with the other font; the characters around stay in the base font's runs.
TEST_F(TextRunsTest, CharactersTheFontLacksGetARunInASubstituteFont) {
    TempRef<IFontHandler> nimbus = HandlerOf(kNimbusSans);
    if (!nimbus) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    TempRef<XTestFont> base;
    base.Attach(new XTestFont(nimbus.Get(), sans.Get()));
    TempRef<XTestStyle> style = Style(base.Get(), 12);
    const std::u16string chars = u"ab\u05D0\u05D1cd";
    TempRef<IText> text = NewText(style.Get(), chars);
    TempRef<ILine> line;
    line.Attach(static_cast<ILine*>(text->CreateLine(0, 0x7FFF, 0, IID_ILine)));
    auto* composite = dynamic_cast<XCompositeLine*>(line.Get());
    ASSERT_NE(composite, nullptr);
    ASSERT_EQ(composite->SegmentCount(), 3);
    EXPECT_EQ(base->asked, 1) << "one request finds the font for the whole stretch";
    TempRef<XGlyphTarget> target;
    target.Attach(new XGlyphTarget);
    line->Draw(0, 0, target.Get());
    ASSERT_EQ(target->drawn.size(), 3u);
    EXPECT_EQ(target->drawn[0].style, static_cast<IBasicCharacterStyle*>(style.Get()));
    EXPECT_EQ(target->drawn[2].style, static_cast<IBasicCharacterStyle*>(style.Get()));
    IBasicCharacterStyle* wrapped = target->drawn[1].style;
    ASSERT_NE(wrapped, static_cast<IBasicCharacterStyle*>(style.Get()));
    EXPECT_NE(dynamic_cast<XFontSubstitutionStyleWrapper*>(wrapped), nullptr);
    EXPECT_EQ(wrapped->GetSize(), style->GetSize());
    EXPECT_EQ(wrapped->GetBold(), style->GetBold());
    TempRef<IVLUnknown> wrappedFont;
    wrappedFont.Attach(wrapped->AcquireStyleFontInstance(IID_IVLUnknown));
    TempRef<IVLUnknown> sansIdentity;
    sansIdentity.Attach(sans->AcquireInterface(IID_IVLUnknown));
    EXPECT_EQ(wrappedFont.Get(), sansIdentity.Get());
    EXPECT_EQ(target->drawn[1].glyphs,
              (std::vector<uint16_t>{GlyphOf(u'\u05D0'), GlyphOf(u'\u05D1')}));
    EXPECT_NE(target->drawn[1].glyphs[0], 0);
    // The substitute's glyphs are measured with its own advances.
    EXPECT_NEAR(composite->SegmentX(2) - composite->SegmentX(1), Advances(u"\u05D0\u05D1") * 12,
                1e-3);

    // Without a font that has them, the characters stay in the base run as its missing glyph.
    TempRef<XTestFont> alone;
    alone.Attach(new XTestFont(nimbus.Get()));
    TempRef<XTestStyle> plain = Style(alone.Get(), 12);
    TempRef<IText> missing = NewText(plain.Get(), chars);
    TempRef<ILine> one;
    one.Attach(static_cast<ILine*>(missing->CreateLine(0, 0x7FFF, 0, IID_ILine)));
    auto* single = dynamic_cast<XTextLine*>(one.Get());
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->Glyphs()[2], 0);
}

// With its own metric table a style measures the cumulative widths it gives; its lines stand at
// those widths and are as high as its line height.
TEST_F(TextRunsTest, AStyleWithItsOwnMetricsMeasuresAndPlacesByThem) {
    TempRef<XTestStyle> style = Style(sans.Get(), 12);
    TempRef<IText> text = NewText(style.Get(), u"abcdefg", true);
    EXPECT_EQ(text->MeasureRangeWithLimits(2, 5, 0, nullptr), 30 << 16);
    Fixed ascent = 0, descent = 0, leading = 0;
    EXPECT_EQ(text->GetLineMetrics(0, 7, &ascent, &descent, &leading), 14 << 16);
    EXPECT_EQ(leading, 2 << 16);
    TempRef<ILine> line;
    line.Attach(static_cast<ILine*>(text->CreateLine(2, 5, 0, IID_ILine)));
    auto* metricsLine = dynamic_cast<XStyleMetricsLine*>(line.Get());
    ASSERT_NE(metricsLine, nullptr);
    EXPECT_EQ(metricsLine->Positions(), (std::vector<float>{20, 30, 40, 50}));
    EXPECT_FLOAT_EQ(line->GetWidth(), 50);
    EXPECT_FLOAT_EQ(line->GetAscent(), 9);
    EXPECT_FLOAT_EQ(line->GetDescent(), 3);
    EXPECT_FLOAT_EQ(line->GetLeading(), 2);
    float bounds[4];
    line->GetTypographicBounds(bounds);
    EXPECT_FLOAT_EQ(bounds[0], 20);
    EXPECT_FLOAT_EQ(bounds[3], 14);
    TCaret caret{-1, 0, 0};
    int check = 0;
    EXPECT_EQ(line->GetCaret(4, 0, &caret, &check), 0);
    EXPECT_FLOAT_EQ(caret.x, -1) << "the caret is left as it was";
    EXPECT_EQ(line->GetCaret(1, 0, &caret, &check), 1);
    EXPECT_FLOAT_EQ(caret.x, 30);
    // An empty text has an empty line of the style.
    TempRef<IText> empty = NewText(style.Get(), u"", true);
    TempRef<ILine> none;
    none.Attach(static_cast<ILine*>(empty->CreateLine(0, 0x7FFF, 0, IID_ILine)));
    ASSERT_TRUE(none);
    EXPECT_FLOAT_EQ(none->GetWidth(), 0);
    EXPECT_EQ(empty->GetLineMetrics(0, 0, nullptr, nullptr, nullptr), 14 << 16);
}

// The horizontal scale narrows the width, the bounds and the glyph positions alike; letter
// spacing widens every advance and is taken off once at the end of the last piece.
TEST_F(TextRunsTest, ScaleAndLetterSpacingShapeTheLine) {
    const std::u16string chars = u"HHHH";
    const double plain = Advances(chars) * 10;
    struct TCase {
        const char* what;
        double scale;
        double tracking; // points
        double width;
    } cases[] = {
        {"plain", 1.0, 0, plain},
        {"half as wide", 0.5, 0, plain / 2},
        {"spaced by 1 point", 1.0, 1, plain + 3},
    };
    for (const TCase& c : cases) {
        TempRef<XTestStyle> style = Style(sans.Get(), 10);
        style->horizontal = c.scale;
        style->tracking = c.tracking;
        TempRef<IText> text = NewText(style.Get(), chars);
        EXPECT_NEAR(text->MeasureRangeWithLimits(0, 4, 0, nullptr) / 65536.0, c.width, 1e-3)
            << c.what;
        TempRef<ILine> line;
        line.Attach(static_cast<ILine*>(text->CreateLine(0, 4, 0, IID_ILine)));
        EXPECT_NEAR(line->GetWidth(), c.width, 1e-3) << c.what;
        float bounds[4];
        line->GetTypographicBounds(bounds);
        EXPECT_NEAR(bounds[2], c.width, 1e-3) << c.what;
    }
}

// Hits right of the line give the end of its last glyph, left of it its start, inside it the
// nearest character boundary; the caret of a character stands between the glyphs' ink.
TEST_F(TextRunsTest, HitsAndCaretsFollowTheGlyphs) {
    TempRef<XTestStyle> style = Style(sans.Get(), 10);
    TempRef<IText> text = NewText(style.Get(), u"HHHH");
    TempRef<ILine> line;
    line.Attach(static_cast<ILine*>(text->CreateLine(0, 4, 0, IID_ILine)));
    const float w = float(metric->GetAdvance(GlyphOf(u'H')) * 10);
    uint16_t index = 99;
    line->HitTest(1000, 1, &index, nullptr, nullptr);
    EXPECT_EQ(index, 4);
    line->HitTest(-5, 1, &index, nullptr, nullptr);
    EXPECT_EQ(index, 0);
    line->HitTest(w * 1.2f, 1, &index, nullptr, nullptr);
    EXPECT_EQ(index, 1);
    line->HitTest(w * 1.8f, 1, &index, nullptr, nullptr);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(ErrorStatusOf([&] { line->HitTest(1, 1, nullptr, nullptr, nullptr); }),
              static_cast<int32_t>(0x80041018));
    TCaret caret;
    int check = 0;
    EXPECT_EQ(line->GetCaret(0, 0, &caret, &check), 1);
    EXPECT_FLOAT_EQ(caret.x, 0);
    EXPECT_EQ(line->GetCaret(2, 0, &caret, &check), 1);
    EXPECT_NEAR(caret.x, 2 * w, w * 0.2f) << "between the two glyphs' ink";
    EXPECT_EQ(ErrorStatusOf([&] { line->GetCaret(0, 0, &caret, nullptr); }),
              static_cast<int32_t>(0x80041018));
}

// A composite line's bounds are the union of its segments' bounds, each at its x; empty
// segments add nothing.
TEST_F(TextRunsTest, ACompositeLineUnitesItsSegments) {
    TempRef<XTestStyle> style = Style(sans.Get(), 10);
    TempRef<IText> a = NewText(style.Get(), u"AB");
    TempRef<IText> empty = NewText(style.Get(), u"");
    TempRef<ILine> first, none;
    first.Attach(static_cast<ILine*>(a->CreateLine(0, 2, 0, IID_ILine)));
    none.Attach(static_cast<ILine*>(empty->CreateLine(0, 0, 0, IID_ILine)));
    TempRef<XCompositeLine> composite;
    composite.Attach(new XCompositeLine);
    composite->AddSegment(none.Get(), 500, kSegmentText, 0);
    composite->AddSegment(first.Get(), 0, kSegmentText, 2);
    composite->AddSegment(first.Get(), 40, kSegmentText, 2);
    float one[4], all[4];
    first->GetTypographicBounds(one);
    composite->GetTypographicBounds(all);
    EXPECT_FLOAT_EQ(all[0], one[0]);
    EXPECT_FLOAT_EQ(all[2], 40 + one[2]);
    EXPECT_FLOAT_EQ(all[3], one[3]);
    EXPECT_FLOAT_EQ(composite->GetWidth(), 500) << "the empty segment stands at 500";
    EXPECT_EQ(ErrorStatusOf([&] { composite->AddSegment(nullptr, 0, kSegmentText, 0); }),
              static_cast<int32_t>(0x80041018));
}

// An affix measured with the range is measured once per key, and its width is the affix's.
TEST_F(TextRunsTest, AffixesAreMeasuredWithTheRangeAndKept) {
    TempRef<XTestStyle> style = Style(sans.Get(), 10);
    TempRef<IText> text = NewText(style.Get(), u"word");
    const std::u16string hyphen = u"-";
    const Fixed bare = text->MeasureRangeWithLimits(0, 4, 0, nullptr);
    const Fixed with = text->MeasureWithAffixes(0, 4, nullptr, 0, hyphen.data(), 1, 0, nullptr);
    EXPECT_NEAR((with - bare) / 65536.0, Advances(hyphen) * 10, 1e-3);
    EXPECT_EQ(text->MeasureWithAffixes(0, 4, nullptr, 0, hyphen.data(), 1, 0, nullptr), with);
    TempRef<XSegments> sink;
    sink.Attach(new XSegments);
    text->BuildLineSegmentsWithAffixes(0, 4, nullptr, 0, hyphen.data(), 1, with, sink.Get());
    ASSERT_EQ(sink->segments.size(), 2u);
    EXPECT_EQ(sink->segments[1].kind, kSegmentSuffix);
    EXPECT_NEAR(sink->segments[1].x, bare / 65536.0, 1e-3);
}

} // namespace text_runs_test

namespace text_runs_test {

// Two neighbouring runs of one font at one size kern across their boundary as one run would;
// runs of different sizes do not.
TEST_F(TextRunsTest, RunsOfOneFontAndSizeKernAcrossTheirBoundary) {
    TempRef<XTestStyle> style = Style(sans.Get(), 10);
    TempRef<XTestStyle> same = Style(sans.Get(), 10);
    TempRef<XTestStyle> larger = Style(sans.Get(), 11);
    const std::u16string chars = u"AV";
    const Fixed whole = NewText(style.Get(), chars)->MeasureRangeWithLimits(0, 2, 0, nullptr);
    const Fixed unkerned = Fixed(Advances(chars) * 10 * 65536 + 0.5);
    if (whole >= unkerned) GTEST_SKIP() << "the font does not kern A and V";
    const auto split = [&](XTestStyle* second) {
        TempRef<IText> text;
        text.Attach(static_cast<IText*>(CreateTextObject(false, IID_IText)));
        text->SetText(chars.data(), 2, true, static_cast<IBasicCharacterStyle*>(style.Get()));
        text->SetStyleRange(1, 2, static_cast<IBasicCharacterStyle*>(second));
        text->Layout();
        return text->MeasureRangeWithLimits(0, 2, 0, nullptr);
    };
    EXPECT_NEAR(split(same.Get()), whole, 2);
    const Fixed mixed = split(larger.Get());
    const Fixed plainMixed = Fixed(
        (metric->GetAdvance(GlyphOf(u'A')) * 10 + metric->GetAdvance(GlyphOf(u'V')) * 11) * 65536);
    EXPECT_NEAR(mixed, plainMixed, 2);
}

} // namespace text_runs_test

// ---- replacement characters, with the module's resources ----

namespace text_runs_test {

// The typography service over the module's resources as the build made them; all put back.
class TextRunsServiceTest : public TextRunsTest {
protected:
    void SetUp() override {
        TextRunsTest::SetUp();
        if (IsSkipped()) return;
        const std::string folder = TestBuildPath("program/Resources");
        domains = std::make_unique<TTestDomainList>(ProgramResourceFolder());
        savedDomain = gOwnDomain;
        gOwnDomain = domains->Add("TPX", folder);
        CDomain::SetResourceFolder(folder);
        service.Attach(new XTPXServiceImpl);
    }
    void TearDown() override {
        service.Attach(nullptr);
        if (domains) {
            XPSStandardEncoding::DestroyInstance();
            KeepGlyphNameService(nullptr);
            CDomain::SetResourceFolder("");
            gOwnDomain = savedDomain;
            domains.reset();
        }
        TextRunsTest::TearDown();
    }
    std::unique_ptr<TTestDomainList> domains;
    CDomain* savedDomain = nullptr;
    TempRef<XTPXServiceImpl> service;
};

// A character the font lacks but whose replacement it has stays in the font's run, shown by
// the replacement's glyph, and no other font is looked for.
TEST_F(TextRunsServiceTest, AReplacementCharacterTheFontHasStaysInItsRun) {
    TempRef<IFontHandler> nimbus = HandlerOf(kNimbusSans);
    if (!nimbus) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    TempRef<IUnicodeMapping> map;
    map.Attach(static_cast<IUnicodeMapping*>(nimbus->AcquireUnicodeMapping(IID_IUnicodeMapping)));
    const auto glyphOf = [&](char16_t c) {
        uint16_t glyph = 0, position = 0;
        int16_t missing = 0;
        map->MapCharacters(reinterpret_cast<const uint16_t*>(&c), 1, &glyph, &position, &missing);
        return glyph;
    };
    // A hyphen the font lacks, among the dashes the table replaces by "-".
    char16_t lacked = 0;
    for (char16_t c : {u'\u2011', u'\u2010', u'\u2012', u'\u2015'})
        if (glyphOf(c) == 0) {
            lacked = c;
            break;
        }
    if (!lacked) GTEST_SKIP() << "the font has every dash";
    TempRef<XTestFont> base;
    base.Attach(new XTestFont(nimbus.Get(), sans.Get()));
    TempRef<XTestStyle> style = Style(base.Get(), 12);
    const std::u16string chars = std::u16string(u"ab") + lacked + u"cd";
    TempRef<IText> text = NewText(style.Get(), chars);
    TempRef<ILine> line;
    line.Attach(static_cast<ILine*>(text->CreateLine(0, 0x7FFF, 0, IID_ILine)));
    auto* single = dynamic_cast<XTextLine*>(line.Get());
    ASSERT_NE(single, nullptr) << "one run";
    EXPECT_EQ(single->Glyphs()[2], glyphOf(u'-'));
    EXPECT_EQ(base->asked, 0);
}

} // namespace text_runs_test
