// The text object: characters of a style laid out in the host's sans-serif face when the style
// has no font of its own, their widths, the glyphs that show them, and a text shape drawn
// through the drawing focus with the same glyphs where measuring put them.
#include "core/kernel/interface_impl.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/TPX/text_object.h"
#include "extensions/tests/TPX/size_only_style.h"
#include "graphics/shapes/shape.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/typography/text_interfaces.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "host/fonts/font_face.h"
#include "host/fonts/font_file.h"
#include "host/graphics/graphics_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace text_object_test {

using HostGraphics::TGraphicsStatus;

constexpr Fixed kTwelvePoints = 12 << 16;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

// The typography service as far as text objects go.
class XTextOnlyService final : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::ITPXService>> {
public:
    IVLUnknown* CreateText(bool useStyleMetrics, const TGUID& iid) override {
        return TPX::CreateTextObject(useStyleMetrics, iid);
    }
    IVLUnknown* CreateTrueTypeFontHandler(IVLUnknown*, const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireGlyphNameService(const TGUID&) override { return nullptr; }
    void GetCharsetTable(int32_t, int32_t*) override {}
    IVLUnknown* CreateCharset(int32_t, const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireReplacementCharacters(const TGUID&) override { return nullptr; }
};

// The sans-serif face at the size, as the host's own glyph drawing uses it.
std::unique_ptr<HostGraphics::TFont> SansFont(float points) {
    TGraphicsStatus status = TGraphicsStatus::kOk;
    auto installed = HostGraphics::TFontCollection::Installed(&status);
    if (!installed || HostGraphics::GenericSansSerifFamily().empty()) return nullptr;
    return HostGraphics::TFont::Create(*installed, HostGraphics::GenericSansSerifFamily(), points,
                                       HostGraphics::kFontStyleRegular, &status);
}

Fixed ToFixed(float v) {
    return static_cast<Fixed>(std::lround(v * 65536.0));
}

TPX::IText* NewText() {
    return static_cast<TPX::IText*>(TPX::CreateTextObject(false, TPX::IID_IText));
}

const std::u16string kSample = u"Hello w\u00F6rld \u00DF \u00E9\u00FC";

class TextObjectTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        font = SansFont(12);
        if (!font) GTEST_SKIP() << "no sans-serif face installed";
    }
    std::unique_ptr<HostGraphics::TFont> font;
};

TEST_F(TextObjectTest, EachCharacterTakesTheAdvanceOfItsGlyphInTheSansSerifFace) {
    TempRef<TPX::IText> text;
    text.Attach(NewText());
    ASSERT_TRUE(text);
    TempRef<XSizeOnlyStyle> style;
    style.Attach(new XSizeOnlyStyle(kTwelvePoints));
    text->SetText(kSample.data(), static_cast<uint16_t>(kSample.size()), false, style.Get());
    text->Layout();
    std::vector<uint32_t> glyphs;
    std::vector<float> advances;
    font->Layout(kSample, &glyphs, &advances);
    ASSERT_EQ(glyphs.size(), kSample.size());
    TPX::TGlyphRun run;
    ASSERT_TRUE(text->GetGlyphRun(0, static_cast<uint16_t>(kSample.size()), &run));
    EXPECT_EQ(run.emSize, 12.0f);
    EXPECT_EQ(run.glyphs, glyphs);
    Fixed x = 0;
    for (size_t i = 0; i < kSample.size(); ++i) {
        const auto at = static_cast<uint16_t>(i);
        EXPECT_EQ(text->MeasureRange(0, at), x) << "the width before character " << i;
        EXPECT_EQ(run.offsets[i], static_cast<float>(x) / 65536.0f) << "glyph " << i;
        x += ToFixed(advances[i]);
    }
    EXPECT_EQ(text->MeasureRange(0, static_cast<uint16_t>(kSample.size())), x);
    // The accented letters have glyphs of their own, not the missing glyph.
    for (const char16_t c : {u'\u00F6', u'\u00DF', u'\u00E9', u'\u00FC'})
        EXPECT_NE(font->Face()->GlyphForCharacter(c), 0u) << static_cast<int>(c);
    // Part of the text: offsets from the range's start.
    ASSERT_TRUE(text->GetGlyphRun(6, 9, &run));
    ASSERT_EQ(run.glyphs.size(), 3u);
    EXPECT_EQ(run.glyphs[0], glyphs[6]);
    EXPECT_EQ(run.offsets[0], 0.0f);
    EXPECT_EQ(text->MeasureRange(6, 9),
              ToFixed(advances[6]) + ToFixed(advances[7]) + ToFixed(advances[8]));
}

TEST_F(TextObjectTest, ATextWiderThanAFixedHoldsMeasuresAsTheWidest) {
    // 60,000 capitals of 12 points are far more than 32,767 points wide.
    const std::u16string wide(60000, u'W');
    TempRef<TPX::IText> text;
    text.Attach(NewText());
    ASSERT_TRUE(text);
    TempRef<XSizeOnlyStyle> style;
    style.Attach(new XSizeOnlyStyle(kTwelvePoints));
    text->SetText(wide.data(), static_cast<uint16_t>(wide.size()), false, style.Get());
    EXPECT_EQ(text->MeasureRange(0, static_cast<uint16_t>(wide.size())), INT32_MAX);
    const Fixed one = text->MeasureRange(0, 1);
    EXPECT_GT(one, 0);
    EXPECT_EQ(text->MeasureRange(0, 100), 100 * one);
    TPX::TGlyphRun run;
    ASSERT_TRUE(text->GetGlyphRun(0, static_cast<uint16_t>(wide.size()), &run));
    EXPECT_GT(run.offsets.back(), 32768.0f);
}

// A style without a font of its own that asks for bold or italic is laid out in the sans-serif
// family's face for them, as the host picks it.
TEST_F(TextObjectTest, BoldAndItalicWithoutAFontTakeTheSansSerifFacesForThem) {
    const std::string regular = font->Face()->File().Path();
    for (const int32_t style :
         {HostGraphics::kFontStyleRegular, HostGraphics::kFontStyleBold,
          HostGraphics::kFontStyleItalic, HostGraphics::kFontStyleBoldItalic}) {
        SCOPED_TRACE(style);
        TGraphicsStatus status = TGraphicsStatus::kOk;
        auto installed = HostGraphics::TFontCollection::Installed(&status);
        ASSERT_TRUE(installed);
        auto wanted = HostGraphics::TFont::Create(
            *installed, HostGraphics::GenericSansSerifFamily(), 12, style, &status);
        ASSERT_TRUE(wanted);
        TempRef<TPX::IText> text;
        text.Attach(NewText());
        TempRef<XSizeOnlyStyle> asked;
        asked.Attach(new XSizeOnlyStyle(kTwelvePoints, style & HostGraphics::kFontStyleBold,
                                        style & HostGraphics::kFontStyleItalic));
        text->SetText(kSample.data(), static_cast<uint16_t>(kSample.size()), false, asked.Get());
        text->Layout();
        TPX::TGlyphRun run;
        ASSERT_TRUE(text->GetGlyphRun(0, 5, &run));
        ASSERT_TRUE(run.face);
        EXPECT_EQ(run.face->File().Path(), wanted->Face()->File().Path());
        if (style != HostGraphics::kFontStyleRegular) {
            EXPECT_NE(run.face->File().Path(), regular) << "a face of its own";
        }
    }
}

TEST_F(TextObjectTest, LaterTextObjectsOfTheFaceReadNoFontFile) {
    // The face is opened once: measuring more text, at any size, reads no font file again.
    TempRef<XSizeOnlyStyle> style;
    style.Attach(new XSizeOnlyStyle(kTwelvePoints));
    TempRef<XSizeOnlyStyle> larger;
    larger.Attach(new XSizeOnlyStyle(3 * kTwelvePoints));
    const auto measure = [&](XSizeOnlyStyle* s, const char16_t* chars, uint16_t n) {
        TempRef<TPX::IText> text;
        text.Attach(NewText());
        text->SetText(chars, n, true, s);
        text->Layout();
        return text->MeasureRange(0, n);
    };
    const Fixed first = measure(style.Get(), u"abc", 3);
    const uint64_t opened = HostFonts::TFontFile::OpenCount();
    EXPECT_EQ(measure(style.Get(), u"abc", 3), first);
    EXPECT_NEAR(measure(larger.Get(), u"abc", 3), 3 * first, 8);
    EXPECT_GT(measure(style.Get(), u"wörld ß", 7), 0);
    EXPECT_EQ(HostFonts::TFontFile::OpenCount(), opened);
}

TEST_F(TextObjectTest, AStyleWithoutSizeShowsTwelvePointsAndASurrogatePairIsOneGlyph) {
    TempRef<TPX::IText> text;
    text.Attach(NewText());
    TempRef<XSizeOnlyStyle> style;
    style.Attach(new XSizeOnlyStyle(0));
    const std::u16string pair = u"a\U0001F600b";
    text->SetText(pair.data(), static_cast<uint16_t>(pair.size()), true, style.Get());
    TPX::TGlyphRun run;
    ASSERT_TRUE(text->GetGlyphRun(0, 4, &run));
    EXPECT_EQ(run.emSize, 12.0f);
    EXPECT_EQ(run.glyphs.size(), 3u) << "a, the pair, b";
    EXPECT_EQ(text->MeasureRange(2, 3), 0) << "the pair's second unit has no advance";
}

// Characters the style's font lacks (Japanese in a Latin face) take the glyphs and advances of
// an installed font that has them; the run names the face of each glyph.
TEST_F(TextObjectTest, ACharacterTheFontLacksTakesTheGlyphOfAFontThatHasIt) {
    const std::u16string mixed = u"A\u65E5\u672CB";
    if (font->Face()->GlyphForCharacter(0x65E5) != 0) GTEST_SKIP() << "the face has the glyph";
    TGraphicsStatus status = TGraphicsStatus::kOk;
    auto other =
        HostGraphics::TFont::ForCharacter(0x65E5, 12, HostGraphics::kFontStyleRegular, &status);
    if (!other) GTEST_SKIP() << "no installed face has U+65E5";
    ASSERT_NE(other->Face()->GlyphForCharacter(0x65E5), 0u);
    TempRef<TPX::IText> text;
    text.Attach(NewText());
    TempRef<XSizeOnlyStyle> style;
    style.Attach(new XSizeOnlyStyle(kTwelvePoints));
    text->SetText(mixed.data(), static_cast<uint16_t>(mixed.size()), true, style.Get());
    TPX::TGlyphRun run;
    ASSERT_TRUE(text->GetGlyphRun(0, 4, &run));
    ASSERT_EQ(run.glyphs.size(), 4u);
    ASSERT_EQ(run.glyphFaces.size(), 4u);
    EXPECT_EQ(run.face, font->Face());
    EXPECT_EQ(run.glyphFaces[0], font->Face());
    EXPECT_EQ(run.glyphFaces[3], font->Face());
    std::vector<uint32_t> glyphs;
    std::vector<float> advances;
    other->Layout(mixed.substr(1, 2), &glyphs, &advances);
    for (size_t i = 1; i <= 2; ++i) {
        EXPECT_EQ(run.glyphFaces[i], other->Face()) << i;
        EXPECT_EQ(run.glyphs[i], glyphs[i - 1]) << i;
        EXPECT_NE(run.glyphs[i], 0u) << "not the missing glyph";
        EXPECT_EQ(text->MeasureRange(uint16_t(i), uint16_t(i + 1)), ToFixed(advances[i - 1]));
    }
    // A run all of the style's face names no faces of its own.
    ASSERT_TRUE(text->GetGlyphRun(3, 4, &run));
    EXPECT_TRUE(run.glyphFaces.empty());
}

// The metric of a text object of the style: ascent, descent, line height and average width of
// the face it lays the text out in.
TCharStyleMetric MetricOf(Fixed size) {
    TempRef<TPX::IText> text;
    text.Attach(NewText());
    TempRef<XSizeOnlyStyle> style;
    style.Attach(new XSizeOnlyStyle(size));
    text->SetText(nullptr, 0, true, style.Get());
    TCharStyleMetric metric;
    EXPECT_TRUE(text->GetCharStyleMetric(&metric));
    return metric;
}

TEST_F(TextObjectTest, TheMetricIsThatOfTheFaceTheTextIsLaidOutIn) {
    const TCharStyleMetric metric = MetricOf(kTwelvePoints);
    const HostFonts::TFaceMetrics& face = font->Face()->Metrics();
    const float scale = 12.0f / face.unitsPerEm;
    EXPECT_EQ(metric.values[kMetricAscent], ToFixed(font->Ascent()));
    EXPECT_EQ(metric.values[kMetricDescent], ToFixed(static_cast<float>(face.descent) * scale));
    EXPECT_NEAR(metric.values[kMetricHeight], ToFixed(font->Height()), 1)
        << "from one base line to the next";
    EXPECT_GE(metric.values[kMetricDepth], metric.values[kMetricDescent]);
    EXPECT_LE(metric.values[kMetricDepth],
              metric.values[kMetricHeight] - metric.values[kMetricAscent]);
    EXPECT_GT(metric.values[kMetricAverageWidth], 0);
    EXPECT_GE(metric.values[kMetricMaximumWidth], metric.values[kMetricAverageWidth]);
    // A style without a size has the twelve points it is drawn in; twice the size, twice the
    // metric.
    const TCharStyleMetric unsized = MetricOf(0);
    const TCharStyleMetric twice = MetricOf(2 * kTwelvePoints);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(unsized.values[i], metric.values[i]) << i;
        EXPECT_NEAR(twice.values[i], 2 * metric.values[i], 2) << i;
    }
}

TEST_F(TextObjectTest, AStyleIsNeeded) {
    TempRef<TPX::IText> text;
    text.Attach(NewText());
    EXPECT_EQ(ErrorStatusOf([&] { text->SetText(u"x", 1, false, nullptr); }), kStatusMissing);
    TempRef<XTextOnlyService> notAStyle;
    notAStyle.Attach(new XTextOnlyService);
    EXPECT_NE(ErrorStatusOf([&] { text->SetText(u"x", 1, false, notAStyle.Get()); }), 0)
        << "the missing-interface error";
}

// A text shape through the drawing focus, with the typography service registered.
class TextShapeDrawingTest : public TextObjectTest {
protected:
    void SetUp() override {
        TextObjectTest::SetUp();
        if (!font) return;
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        ASSERT_TRUE(registry);
        service.Attach(new XTextOnlyService);
        registry->RegisterService(TPX::kTPXServiceId,
                                  static_cast<TPX::ITPXService*>(service.Get()));
    }
    void TearDown() override {
        if (registry)
            registry->UnregisterService(TPX::kTPXServiceId,
                                        static_cast<TPX::ITPXService*>(service.Get()));
        registry.Clear();
        service.Clear();
        TextObjectTest::TearDown();
    }
    TempRef<ISorvexServiceRegistry> registry;
    TempRef<XTextOnlyService> service;
};

TEST_F(TextShapeDrawingTest, TheGlyphsStandWhereTheShapeMeasuresItsCharacters) {
    RStyle style;
    style.SetSize(kTwelvePoints);
    const TPoint anchor(10 << 16, 30 << 16);
    RShape shape(static_cast<int16_t>(kEncodingUnicode), static_cast<int32_t>(kSample.size() * 2),
                 kSample.data(), &anchor, kShapeCopy);
    shape.SetStyle(style.Record());
    RInk black(TDirectColor(kColorRGB, 0, 0, 0));
    shape.SetInk(black.Record());
    TOffscreenFocus drawn(160, 48, kWhite);
    drawn.focus->DrawShape(shape);
    EXPECT_GT(drawn.CountOther(kWhite), 100) << "glyph pixels";
    // The reference: the host's glyph drawing of the same face, each glyph at the width the
    // shape measures before its character.
    std::vector<uint32_t> glyphs;
    std::vector<float> advances;
    font->Layout(kSample, &glyphs, &advances);
    std::vector<HostGraphics::TPointF> origins;
    for (size_t i = 0; i < kSample.size(); ++i) {
        // (a count of 0 would measure the whole text)
        const Fixed before = i ? shape.MeasureText(static_cast<int32_t>(i), nullptr) : 0;
        origins.push_back({10.0f + static_cast<float>(before) / 65536.0f, 30.0f});
    }
    TOffscreenFocus reference(160, 48, kWhite);
    reference.G().SetTextRenderingHint(drawn.focus->TextRenderingHint());
    ASSERT_EQ(reference.G().DrawGlyphs(font->Face(), 12, glyphs.data(), origins.data(),
                                       static_cast<int32_t>(glyphs.size()),
                                       HostGraphics::TBrush::Solid(kBlack)),
              TGraphicsStatus::kOk);
    EXPECT_EQ(drawn.CountDifferent(reference), 0);
    // The last letters (é, ü) left ink to the right of the width before them.
    const int32_t lastStart =
        10 + shape.MeasureText(static_cast<int32_t>(kSample.size()) - 2, nullptr) / 65536;
    int32_t inked = 0;
    for (int32_t x = lastStart; x < 160; ++x)
        for (int32_t y = 15; y < 34; ++y)
            inked += drawn.Pixel(x, y) != kWhite;
    EXPECT_GT(inked, 10);
}

// A Japanese word in a shape of a Latin face draws as the face that has its glyphs draws it.
TEST_F(TextShapeDrawingTest, CharactersTheFontLacksAreDrawnInAFaceThatHasThem) {
    const std::u16string word = u"\u65E5\u672C";
    if (font->Face()->GlyphForCharacter(0x65E5) != 0) GTEST_SKIP() << "the face has the glyph";
    TGraphicsStatus status = TGraphicsStatus::kOk;
    auto other =
        HostGraphics::TFont::ForCharacter(0x65E5, 12, HostGraphics::kFontStyleRegular, &status);
    if (!other) GTEST_SKIP() << "no installed face has U+65E5";
    RStyle style;
    style.SetSize(kTwelvePoints);
    const TPoint anchor(10 << 16, 30 << 16);
    RShape shape(static_cast<int16_t>(kEncodingUnicode), static_cast<int32_t>(word.size() * 2),
                 word.data(), &anchor, kShapeCopy);
    shape.SetStyle(style.Record());
    RInk black(TDirectColor(kColorRGB, 0, 0, 0));
    shape.SetInk(black.Record());
    TOffscreenFocus drawn(80, 48, kWhite);
    drawn.focus->DrawShape(shape);
    std::vector<uint32_t> glyphs;
    std::vector<float> advances;
    other->Layout(word, &glyphs, &advances);
    const std::vector<HostGraphics::TPointF> origins = {
        {10.0f, 30.0f}, {10.0f + static_cast<float>(ToFixed(advances[0])) / 65536.0f, 30.0f}};
    TOffscreenFocus reference(80, 48, kWhite);
    reference.G().SetTextRenderingHint(drawn.focus->TextRenderingHint());
    ASSERT_EQ(reference.G().DrawGlyphs(other->Face(), 12, glyphs.data(), origins.data(), 2,
                                       HostGraphics::TBrush::Solid(kBlack)),
              TGraphicsStatus::kOk);
    EXPECT_GT(reference.CountOther(kWhite), 50);
    EXPECT_EQ(drawn.CountDifferent(reference), 0);
}

TEST_F(TextShapeDrawingTest, AStyleWhoseFontCannotMeasureHasTheMetricOfTheFaceItIsDrawnIn) {
    // The standard style and a style of a size without a font: lines of their text stand as
    // high as the glyphs drawn in them.
    struct TCase {
        Fixed size;
        Fixed expectedSize;
    } cases[] = {
        {0, kTwelvePoints}, {kTwelvePoints, kTwelvePoints}, {3 * kTwelvePoints, 3 * kTwelvePoints}};
    for (const TCase& c : cases) {
        RStyle style;
        if (c.size) style.SetSize(c.size);
        TCharStyleMetric metric;
        style.CharStyleMetric(&metric);
        const TCharStyleMetric expected = MetricOf(c.expectedSize);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(metric.values[i], expected.values[i]) << "size " << c.size << ", value " << i;
    }
    // Without the service there is nothing to measure with.
    registry->UnregisterService(TPX::kTPXServiceId, static_cast<TPX::ITPXService*>(service.Get()));
    RStyle style;
    style.SetSize(kTwelvePoints);
    TCharStyleMetric metric;
    style.CharStyleMetric(&metric);
    EXPECT_EQ(metric.values[kMetricAscent], 0);
    registry->RegisterService(TPX::kTPXServiceId, static_cast<TPX::ITPXService*>(service.Get()));
}

TEST_F(TextShapeDrawingTest, WithoutTheServiceATextShapeDrawsNothingAndCannotBeMeasured) {
    registry->UnregisterService(TPX::kTPXServiceId, static_cast<TPX::ITPXService*>(service.Get()));
    const TPoint anchor(10 << 16, 30 << 16);
    RShape shape(static_cast<int16_t>(kEncodingUnicode), 4, u"ab", &anchor, kShapeCopy);
    RStyle style;
    style.SetSize(kTwelvePoints);
    shape.SetStyle(style.Record());
    TOffscreenFocus drawn(64, 48, kWhite);
    drawn.focus->DrawShape(shape);
    EXPECT_EQ(drawn.CountOther(kWhite), 0);
    EXPECT_EQ(ErrorStatusOf([&] { shape.MeasureText(0, nullptr); }), kStatusMissing);
    registry->RegisterService(TPX::kTPXServiceId, static_cast<TPX::ITPXService*>(service.Get()));
}

} // namespace text_object_test
