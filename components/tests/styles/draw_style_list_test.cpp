// A document's draw styles: fill styles with their colour and printing rule, inherited from
// their parents, and line styles that outline a shape painted with their fill style.
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "graphics/values/colour.h"
#include "storage/mivo_document.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kTypeIndex = 0x147C080;

class DrawStyleListTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        CDrawStyleList::RegisterClass();
        document = new CMivoDocument;
        styles = new CDrawStyleList(nullptr, document);
    }
    void TearDown() override {
        if (styles) styles->Release();
        document->Release();
        KernelTest::TearDown();
    }
    // A fill style with a colour (none: inherited) and a non-printing element when given.
    int16_t Fill(int16_t base, const TDirectColor* colour, int nonPrinting = -1) {
        TTaggedMallocAccess a(0);
        if (colour) a.SetTypedData(kFillPropColor, kTypeDirectColor, colour, kColorRecordBytes);
        const uint8_t flag = nonPrinting > 0 ? 1 : 0;
        if (nonPrinting >= 0) a.SetTypedData(kFillPropNonPrinting, kTypeBoolean, &flag, 1);
        return static_cast<int16_t>(styles->AddStyleElement(kCFillStyleClassTag, base, nullptr,
                                                            a.Buffer(), a.BufferSize()));
    }
    int16_t Line(int16_t fill, Fixed width) {
        TTaggedMallocAccess a(0);
        if (fill) a.SetTypedData(kLinePropFill, kTypeIndex, &fill, sizeof fill);
        a.SetTypedData(kLinePropWidth, 0x1494800, &width, sizeof width);
        return static_cast<int16_t>(
            styles->AddStyleElement(kCLineStyleClassTag, -3, nullptr, a.Buffer(), a.BufferSize()));
    }

    CMivoDocument* document = nullptr;
    CDrawStyleList* styles = nullptr;
    const TDirectColor red{kColorRGB, 0xFFFF, 0, 0};
    const TDirectColor none{kColorTransparent, 0};
};

TEST_F(DrawStyleListTest, TheDocumentFindsItsListWhileItLives) {
    EXPECT_EQ(document->DrawStyleList(), styles);
    styles->Release();
    styles = nullptr;
    EXPECT_EQ(document->DrawStyleList(), nullptr);
}

TEST_F(DrawStyleListTest, FillStylesInheritWhatTheyDoNotSet) {
    const int16_t parent = Fill(-2, &red, 1);
    const int16_t child = Fill(parent, nullptr);
    const int16_t printing = Fill(parent, nullptr, 0);
    const int16_t clear = Fill(-2, &none);
    ASSERT_NE(styles->FillStyleAt(child), nullptr);
    EXPECT_TRUE(styles->FillStyleAt(child)->NonPrinting()) << "from the parent";
    EXPECT_FALSE(styles->FillStyleAt(printing)->NonPrinting()) << "its own";
    RInk ink;
    EXPECT_TRUE(styles->GetInk(child, &ink));
    TDirectColor colour;
    ink.GetColor(&colour);
    EXPECT_EQ(colour.components[0], 0xFFFF);
    EXPECT_FALSE(styles->GetInk(clear, &ink)) << "a transparent colour has no ink";
    EXPECT_FALSE(styles->GetInk(0, &ink)) << "index 0 is no style";
    EXPECT_EQ(styles->LineStyleAt(child), nullptr) << "not a line style";
    EXPECT_EQ(styles->DrawStyleAt(0x7FF), nullptr);
}

TEST_F(DrawStyleListTest, LinesAreDrawnWithTheirWidthAndFill) {
    const int16_t fill = Fill(-2, &red);
    const int16_t thick = Line(fill, 0x30000);
    const int16_t bare = Line(0, 0x10000);
    TLine line{0, 0, 0x100000, 0};
    RShape shape(&line, kShapeCopy);
    TDrawRecorder focus;
    styles->Draw(thick, shape, kFillOpenFrame, &focus);
    ASSERT_EQ(focus.drawn.size(), 1u);
    EXPECT_EQ(focus.drawn[0].kind, kShapeLine);
    EXPECT_EQ(focus.drawn[0].lineWidth, 0x30000);
    EXPECT_EQ(focus.drawn[0].fill, kFillOpenFrame);
    EXPECT_TRUE(focus.drawn[0].inked);
    styles->Draw(bare, shape, kFillOpenFrame, &focus);
    styles->Draw(0, shape, kFillOpenFrame, &focus);
    EXPECT_EQ(focus.drawn.size(), 1u) << "a line without fill, and index 0, draw nothing";
    // A fill paints the shape itself.
    styles->Draw(fill, shape, kFillPaint, &focus);
    ASSERT_EQ(focus.drawn.size(), 2u);
    EXPECT_EQ(focus.drawn[1].fill, kFillPaint);
}

TEST_F(DrawStyleListTest, TheStandardStylesAreTheDefaults) {
    EXPECT_EQ(styles->DefaultFillStyle(), 0);
    const int16_t fill = Fill(-2, &red);
    const int16_t line = Line(fill, 0x10000);
    styles->SetStandardStyle(kStdFill1, fill);
    styles->SetStandardStyle(kStdLine1, line);
    EXPECT_EQ(styles->DefaultFillStyle(), fill);
    EXPECT_EQ(styles->DefaultLineStyle(), line);
    EXPECT_EQ(styles->StandardStyle(kStdFill2), 0);
}

} // namespace
