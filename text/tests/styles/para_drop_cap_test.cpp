// The drop capitals' character style of a paragraph style: made from the text style in the
// run-time home and scaled over the lines, the height and base line it occupies, grid scaling,
// the cache and the places that discard it.
#include "components/styles/style_list.h"
#include "components/styles/style_record.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/tests/styles/fake_fonts.h"
#include "text/styles/text_styles.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr Fixed CapPt(int n) {
    return static_cast<Fixed>(n * 65536);
}

// "Text": Serif at 20 points (ascent 16, descent 4, height 20); "Body" uses it, with drop
// capitals of one character over three lines at scale 1.0.
class ParaDropCapTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        CCharStyle::RegisterClass();
        CParaStyle::RegisterClass();
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        fonts.Attach(new text_test::TFakeFonts);
        service.Attach(new text_test::TFakeFontService(fonts.Get()));
        registry->RegisterService(TPX::kFontServiceId, service.Get());
        document = new CMivoDocument;
        sheet = new CTextStyles(nullptr, nullptr, 0, 0);
        sheet->SetStyleDocument(document);
        CStr textName(u"Text"), bodyName(u"Body");
        text = sheet->AddStyleElement(kCCharStyleClassTag, 0, &textName, nullptr, 0);
        text_test::TFontName serif(u"Serif");
        ASSERT_GE(Text()->SetProperty(kCharPropFont, &serif.value, nullptr), 0);
        TValue size(kTypePoints, static_cast<uintptr_t>(CapPt(20)));
        ASSERT_GE(Text()->SetProperty(kCharPropSize, &size, nullptr), 0);
        TTaggedMallocAccess record(0);
        const TDropCaps drop{3, 1, 3, 0x10000};
        record.SetTypedData(kParaPropDropCaps, kTypeDropCaps, &drop, sizeof drop);
        body = sheet->AddStyleElement(kCParaStyleClassTag, 0, &bodyName, record.Buffer(),
                                      static_cast<uint32_t>(record.BufferSize()));
    }
    void TearDown() override {
        sheet->Release();
        document->Release();
        registry->UnregisterService(TPX::kFontServiceId, service.Get());
        KernelTest::TearDown();
    }
    CCharStyle* Text() { return dynamic_cast<CCharStyle*>(sheet->StyleAt(text, 0)); }
    CParaStyle* Body() { return dynamic_cast<CParaStyle*>(sheet->StyleAt(body, 0)); }
    int32_t SetBody(uint32_t tag, uint32_t type, uint32_t data) {
        TValue v(type, static_cast<uintptr_t>(data));
        return Body()->SetProperty(tag, &v, nullptr);
    }
    // The scale over `lines` lines at `scale` of a style with ascent 16 and descent 4 points.
    static Fixed Expected(int lines, Fixed scale) {
        const int64_t descentByAscent = ((int64_t{CapPt(4)} << 16) + CapPt(16) / 2) / CapPt(16);
        return static_cast<Fixed>(int64_t{lines} * scale + (lines - 1) * descentByAscent);
    }

    TempRef<ISorvexServiceRegistry> registry;
    TempRef<text_test::TFakeFonts> fonts;
    TempRef<text_test::TFakeFontService> service;
    CMivoDocument* document = nullptr;
    CTextStyles* sheet = nullptr;
    int32_t text = 0;
    int32_t body = 0;
};

TEST_F(ParaDropCapTest, TheStyleIsTheTextStyleScaledOverTheLinesWithItsHeightAndBaseLine) {
    int32_t height = 0, baseline = 0;
    CCharStyle* drop = Body()->DropCapStyle(0, Text(), nullptr, &height, &baseline, 0);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->Index(), 0);             // no entry of the sheet
    EXPECT_EQ(drop->BasedUpon(), text);      // based on the text style
    EXPECT_EQ(drop->ClusterItem(), nullptr); // never stored
    // Two further lines of 20 points, plus the line itself; the base line above the descent.
    EXPECT_EQ(height, CapPt(60));
    EXPECT_EQ(baseline, CapPt(56));
    const TRCharProp* r = drop->GetStyleInfo(0);
    EXPECT_EQ(const_cast<RStyle&>(r->style).GetSize(), CapPt(20));
    EXPECT_EQ(r->style.GetHorScale(), Expected(3, 0x10000)); // 3.5
    EXPECT_EQ(r->style.GetVerScale(), Expected(3, 0x10000));
    // The text style itself is untouched, and gains no child in the sheet's tree.
    EXPECT_EQ(Text()->GetStyleInfo(0)->style.GetHorScale(), 0x10000);
    EXPECT_FALSE(Text()->StyleFlags() & kStyleIsParent);
    // The scale holds when the style is resolved again.
    drop->Invalidate(0, kInvalNoDocuReport);
    EXPECT_EQ(drop->GetStyleInfo(0)->style.GetHorScale(), Expected(3, 0x10000));
}

TEST_F(ParaDropCapTest, LineSpacingAndScaleShapeTheDropCapitals) {
    // Line spacing of 30 points: the lines span 60 points; scale 2.0.
    const TRLineInfo spacing{kSpacingPoints, CapPt(30)};
    TValue v(kTypeLineInfo, &spacing, sizeof spacing, false);
    ASSERT_GE(Body()->SetProperty(kParaPropLineSpacing, &v, nullptr), 0);
    ASSERT_GE(SetBody(kParaPropDropScale, kTypeParaFraction, 0x20000), 0);
    int32_t height = 0, baseline = 0;
    CCharStyle* drop = Body()->DropCapStyle(0, Text(), nullptr, &height, &baseline, 0);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(height, CapPt(80));
    EXPECT_EQ(baseline, CapPt(76));
    EXPECT_EQ(drop->GetStyleInfo(0)->style.GetHorScale(), Expected(3, 0x20000));
}

TEST_F(ParaDropCapTest, AlignedToAGridTheScaleGrowsByTheGridsShareOverTheLines) {
    ASSERT_GE(SetBody(kParaPropAlignToGrid, kTypeBoolean, 1), 0);
    const TPoint grid(0, CapPt(24));
    int32_t height = 0;
    CCharStyle* drop = Body()->DropCapStyle(0, Text(), &grid, &height, nullptr, 0);
    ASSERT_NE(drop, nullptr);
    // 20 points rounded up to the grid are 24: (24 x 2) / (2 x 20) / 3 = 0.4 more scale.
    const int64_t extra = ((int64_t{CapPt(24)} * 2) << 16) / (int64_t{CapPt(20)} * 2) / 3;
    EXPECT_EQ(extra, 0x6666);
    EXPECT_EQ(drop->GetStyleInfo(0)->style.GetHorScale(),
              Expected(3, static_cast<Fixed>(0x10000 + extra)));
    EXPECT_EQ(height, CapPt(60));
    // Without a grid, or without align to grid, no extra scale.
    CCharStyle* plain = Body()->DropCapStyle(0, Text(), nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(plain->GetStyleInfo(0)->style.GetHorScale(), Expected(3, 0x10000));
    ASSERT_GE(SetBody(kParaPropAlignToGrid, kTypeBoolean, 0), 0);
    CCharStyle* off = Body()->DropCapStyle(0, Text(), &grid, nullptr, nullptr, 0);
    EXPECT_EQ(off->GetStyleInfo(0)->style.GetHorScale(), Expected(3, 0x10000));
}

// A reference of the caller's own to `style` (null stays null).
CCharStyle* Held(CCharStyle* style) {
    if (style) style->AddRef();
    return style;
}

TEST_F(ParaDropCapTest, TheStyleIsKeptWhileWhatItWasMadeForStaysTheSame) {
    const TPoint grid(0, CapPt(24)), other(0, CapPt(12));
    CCharStyle* first = Body()->DropCapStyle(0, Text(), &grid, nullptr, nullptr, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Body()->DropCapStyle(0, Text(), &grid, nullptr, nullptr, 0), first);
    EXPECT_EQ(Body()->PeekDropCapStyle(), first);
    // Each difference makes it anew; the answers stay equal where nothing else changed.
    struct TCase {
        const char* what;
        uint16_t character;
        const TPoint* grid;
    };
    for (const TCase& c : {TCase{"another grid", 0, &other}, TCase{"no grid", 0, nullptr},
                           TCase{"a character", u'A', nullptr}}) {
        // The style before is held, so that the new one cannot be made at its address.
        TempRef<CCharStyle> before(Held(Body()->PeekDropCapStyle()));
        int32_t height = 0;
        CCharStyle* again = Body()->DropCapStyle(c.character, Text(), c.grid, &height, nullptr, 0);
        ASSERT_NE(again, nullptr) << c.what;
        EXPECT_NE(again, before.Get()) << c.what;
        EXPECT_EQ(height, CapPt(60)) << c.what;
        EXPECT_EQ(Body()->DropCapStyle(c.character, Text(), c.grid, nullptr, nullptr, 0), again)
            << c.what;
    }
    // The text style changed: made anew from its new size.
    TempRef<CCharStyle> before(Held(Body()->PeekDropCapStyle()));
    TValue size(kTypePoints, static_cast<uintptr_t>(CapPt(10)));
    ASSERT_GE(Text()->SetProperty(kCharPropSize, &size, nullptr), 0);
    int32_t height = 0;
    CCharStyle* resized = Body()->DropCapStyle(u'A', Text(), nullptr, &height, nullptr, 0);
    EXPECT_NE(resized, before.Get());
    EXPECT_EQ(height, CapPt(30));
    EXPECT_EQ(const_cast<RStyle&>(resized->GetStyleInfo(0)->style).GetSize(), CapPt(10));
}

TEST_F(ParaDropCapTest, ChangesOfTheDropCapitalsAndResolutionDiscardTheStyle) {
    struct TCase {
        const char* what;
        std::function<void()> change;
    };
    const TCase cases[] = {
        {"the height", [&] { SetBody(kParaPropDropHeight, kTypeInt32, 4); }},
        {"the scale", [&] { SetBody(kParaPropDropScale, kTypeParaFraction, 0x18000); }},
        {"the whole record", [&] { SetBody(kParaPropDropCaps, kTypeInt32, 0); }},
        {"another property", [&] { SetBody(kParaPropLeftIndent, kTypeParaPoints, CapPt(10)); }},
        {"an invalidation", [&] { Body()->Invalidate(0, kInvalNoDocuReport); }},
    };
    for (const TCase& c : cases) {
        ASSERT_NE(Body()->DropCapStyle(0, Text(), nullptr, nullptr, nullptr, 0), nullptr) << c.what;
        c.change();
        EXPECT_EQ(Body()->PeekDropCapStyle(), nullptr) << c.what;
    }
    // Made in a record of another holder, a change discards it too.
    ASSERT_NE(Body()->DropCapStyle(0, Text(), nullptr, nullptr, nullptr, 0), nullptr);
    TTaggedMallocAccess elsewhere(0);
    TValue two(kTypeInt32, 2u);
    EXPECT_EQ(Body()->SetDropCapProp(kParaPropDropCount, &two, &elsewhere, nullptr), 0x3C028);
    EXPECT_EQ(Body()->PeekDropCapStyle(), nullptr);
}

TEST_F(ParaDropCapTest, DropCapitalsThatAreOffGiveNoStyle) {
    ASSERT_NE(Body()->DropCapStyle(0, Text(), nullptr, nullptr, nullptr, 0), nullptr);
    int32_t height = -1;
    // One line high: off, and the old style goes.
    ASSERT_GE(SetBody(kParaPropDropHeight, kTypeInt32, 1), 0);
    EXPECT_EQ(Body()->DropCapStyle(0, Text(), nullptr, &height, nullptr, 0), nullptr);
    EXPECT_EQ(height, -1);
    EXPECT_EQ(Body()->PeekDropCapStyle(), nullptr);
    // Without a text style: none either.
    ASSERT_GE(SetBody(kParaPropDropHeight, kTypeInt32, 3), 0);
    EXPECT_EQ(Body()->DropCapStyle(0, nullptr, nullptr, nullptr, nullptr, 0), nullptr);
}

TEST_F(ParaDropCapTest, AStoredRecordBeyondTheLimitsIsHeldToThem) {
    {
        TStyleOwnData own(Body());
        const TDropCaps wild{200, 5, 300, 0};
        own.Get()->SetTypedData(kParaPropDropCaps, kTypeDropCaps, &wild, sizeof wild);
    }
    Body()->Invalidate(0, kInvalNoDocuReport);
    int32_t height = 0;
    CCharStyle* drop = Body()->DropCapStyle(0, Text(), nullptr, &height, nullptr, 0);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(height, CapPt(20) * 19); // 19 lines at most
    EXPECT_EQ(drop->GetStyleInfo(0)->style.GetHorScale(), Expected(19, 0x1999));
}

TEST_F(ParaDropCapTest, AClonedStyleMakesItsOwn) {
    ASSERT_NE(Body()->DropCapStyle(0, Text(), nullptr, nullptr, nullptr, 0), nullptr);
    TStyleClonePB pb;
    Body()->CloneRefs(Body(), &pb);
    EXPECT_EQ(Body()->PeekDropCapStyle(), nullptr);
    // The sheet going with a drop capitals' style alive leaves nothing behind.
    ASSERT_NE(Body()->DropCapStyle(0, Text(), nullptr, nullptr, nullptr, 0), nullptr);
}

} // namespace
