// A character style's fonts against a font collection that a test builds: the sheet's font
// descriptors found again for the same font, the face of the family that shows the style bits
// (kept apart with implicit typefaces, written into the font element without), the face's own
// bits, the font's average width for relative tracking and the width statistics, and the font
// in the explanation.
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/style_record.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/use_var_list.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/strings/text_expl_params.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/text_style_data.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/font_descriptor.h"
#include "text/style_records/style_bits.h"
#include "text/tests/styles/fake_fonts.h"
#include "text/styles/text_styles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr Fixed kFontPt = 0x10000;
using text_test::kFaceBits;
using text_test::TFakeFace;
using text_test::TFakeFonts;
using text_test::TFakeFontService;
using text_test::TFontName;

class CharStyleFontTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        CCharStyle::RegisterClass();
        CFontDescriptor::RegisterClass();
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        fonts.Attach(new TFakeFonts);
        service.Attach(new TFakeFontService(fonts.Get()));
        registry->RegisterService(TPX::kFontServiceId, service.Get());
        document = new CMivoDocument;
        sheet = new CTextStyles(nullptr, nullptr, 0, 0);
        sheet->SetStyleDocument(document);
    }
    void TearDown() override {
        sheet->Release();
        document->Release();
        registry->UnregisterService(TPX::kFontServiceId, service.Get());
        KernelTest::TearDown();
    }
    int32_t Add(const char16_t* name, int32_t base) {
        CStr n(name ? name : u"");
        return sheet->AddStyleElement(kCCharStyleClassTag, base, name ? &n : nullptr, nullptr, 0);
    }
    CCharStyle* At(int32_t index) {
        return dynamic_cast<CCharStyle*>(sheet->StyleAt(index, kCCharStyleClassTag));
    }
    int32_t SetFont(int32_t style, const char16_t* name) {
        TFontName font(name);
        return At(style)->SetProperty(kCharPropFont, &font.value, nullptr);
    }
    int32_t SetBits(int32_t style, uint32_t on) {
        const TOnOffStyleBits pair{on, kStoredStyleBits & ~on};
        TValue v(kTypeOnOffStyleBits, &pair, sizeof pair, false);
        return At(style)->SetProperty(kCharPropStyleBits, &v, nullptr);
    }
    int32_t Own(int32_t style, uint32_t tag) {
        TStyleOwnData own(At(style));
        int32_t reference = 0;
        if (!ReadOwn(own.Get(), tag, kTypeTextStyleRef, &reference)) return 0;
        return reference & 0xFFFF;
    }
    bool Holds(int32_t style, uint32_t tag) {
        TStyleOwnData own(At(style));
        int32_t size = 0;
        return own.Get() && own.Get()->Find(tag, &size, nullptr, false);
    }
    // The descriptor index of the face, -1 when the sheet has none.
    int32_t IndexOf(TFakeFace* face) {
        for (int32_t i = 1; i <= sheet->Elements()->Count(); ++i) {
            CFontDescriptor* d = sheet->FontAt(i);
            if (!d) continue;
            TempRef<IVLUnknown> access(d->AcquireInstance(TPX::IID_IFontAccess));
            if (access.Get() == static_cast<TPX::IFontAccess*>(face)) return i;
        }
        return -1;
    }
    // The font the drawing style draws with.
    IVLUnknown* DrawnFont(int32_t style) {
        RStyle drawing(At(style)->GetStyleInfo(0)->style);
        IVLUnknown* font = drawing.AcquireFontInstance(TPX::IID_IFontAccess);
        if (font) font->Release();
        return font;
    }

    TempRef<ISorvexServiceRegistry> registry;
    TempRef<TFakeFonts> fonts;
    TempRef<TFakeFontService> service;
    CMivoDocument* document = nullptr;
    CTextStyles* sheet = nullptr;
};

TEST_F(CharStyleFontTest, TheSameFontResolvesToOneDescriptorWithAUsePerCall) {
    TFontName serifName(u"Serif");
    const TValue& serif = serifName.value;
    const int32_t a = sheet->ResolveFont(&serif, nullptr);
    const int32_t b = sheet->ResolveFont(&serif, nullptr);
    ASSERT_GT(a, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(sheet->UseCountAt(a), 2);
    // A reference to the descriptor adds a use; index 0 is no font and no error.
    TValue reference(kTypeTextStyleRef, static_cast<uintptr_t>(a));
    EXPECT_EQ(sheet->ResolveFont(&reference, nullptr), a);
    EXPECT_EQ(sheet->UseCountAt(a), 3);
    TValue none(kTypeTextStyleRef, static_cast<uintptr_t>(0));
    EXPECT_EQ(sheet->ResolveFont(&none, nullptr), 0);
    // A reference to an entry that is no font, and a font nobody has, are refused.
    const int32_t body = Add(u"Body", 0);
    TValue style(kTypeTextStyleRef, static_cast<uintptr_t>(body));
    EXPECT_ERROR_STATUS(sheet->ResolveFont(&style, nullptr), kStatusFontUnresolved);
    TFontName unknownName(u"Fraktur");
    const TValue& unknown = unknownName.value;
    EXPECT_ERROR_STATUS(sheet->ResolveFont(&unknown, nullptr), kStatusFontUnresolved);
    // The descriptor keeps the description and names the font.
    CFontDescriptor* d = sheet->FontAt(a);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->MatchName(TPX::kNameFamily, CStr(u"SERIF")));
    EXPECT_FALSE(d->MatchName(TPX::kNameFamily, CStr(u"Mono")));
    EXPECT_EQ(sheet->FindFont(TPX::kNameFamily, CStr(u"serif")), d);
    CStr name;
    d->DisplayName(&name);
    EXPECT_EQ(name.ToUTF16(), u"Serif");
}

TEST_F(CharStyleFontTest, ALoadedDescriptorIsMatchedOnceByItsDescription) {
    TFontName monoName(u"Mono");
    const TValue& mono = monoName.value;
    const int32_t a = sheet->ResolveFont(&mono, nullptr);
    // As read from a document: the description only, not yet matched.
    TTaggedMallocAccess description(0);
    fonts->Named(u"Serif Italic")->Describe(&description);
    const int32_t loaded = sheet->AddStyleElement(kCFontDescriptorClassTag, 0, nullptr,
                                                  description.Buffer(), description.BufferSize());
    ASSERT_NE(loaded, a);
    const int before = fonts->lookups;
    TempRef<IVLUnknown> first(sheet->FontAt(loaded)->AcquireInstance(TPX::IID_IFontAccess));
    TempRef<IVLUnknown> second(sheet->FontAt(loaded)->AcquireInstance(TPX::IID_IFontAccess));
    EXPECT_EQ(fonts->lookups, before + 1) << "matched once";
    EXPECT_EQ(first.Get(), static_cast<TPX::IFontAccess*>(fonts->Named(u"Serif Italic")));
    EXPECT_FALSE(sheet->FontAt(loaded)->CheckMatchGeneration());
    fonts->Named(u"Serif Italic")->generation = 7;
    EXPECT_TRUE(sheet->FontAt(loaded)->CheckMatchGeneration());
    EXPECT_FALSE(sheet->FontAt(loaded)->CheckMatchGeneration());
    // The live font of that description is the loaded entry.
    EXPECT_EQ(sheet->AcquireDocuFont(static_cast<TPX::IFontAccess*>(fonts->Named(u"Serif Italic"))),
              loaded);
}

TEST_F(CharStyleFontTest, ImplicitTypeFacesKeepTheUsersFontAndDeriveTheFace) {
    ASSERT_TRUE(sheet->UsesImplicitTypeFaces());
    const int32_t body = Add(u"Body", 0);
    EXPECT_EQ(SetFont(body, u"Serif"), kStatusStyleChanged);
    const int32_t serif = IndexOf(fonts->Face(u"Serif", 0));
    ASSERT_GT(serif, 0);
    EXPECT_EQ(Own(body, kCharPropFont), serif);
    const TRCharProp* r = At(body)->GetStyleInfo(0); // the face is worked out on resolving
    EXPECT_EQ(sheet->UseCountAt(serif), 2) << "the element's and the derived face's";
    EXPECT_EQ(r->requestedFont, serif);
    EXPECT_EQ(r->resolvedFont, serif);
    EXPECT_EQ(DrawnFont(body), static_cast<TPX::IFontAccess*>(fonts->Face(u"Serif", 0)));
    EXPECT_EQ(fonts->Face(u"Serif", 0)->uses, 1) << "registered as in use";

    // Bold: the font element stays, the face in use is the bold one.
    EXPECT_EQ(SetBits(body, kStyleBold), kStatusStyleChanged);
    r = At(body)->GetStyleInfo(0);
    const int32_t bold = IndexOf(fonts->Face(u"Serif", kStyleBold));
    ASSERT_GT(bold, 0);
    EXPECT_EQ(r->requestedFont, serif);
    EXPECT_EQ(r->resolvedFont, bold);
    EXPECT_EQ(Own(body, kCharPropFont), serif);
    EXPECT_EQ(Own(body, kCharPropResolvedFont), bold);
    EXPECT_EQ(DrawnFont(body), static_cast<TPX::IFontAccess*>(fonts->Face(u"Serif", kStyleBold)));
    EXPECT_EQ(fonts->Face(u"Serif", kStyleBold)->uses, 1);
    EXPECT_EQ(fonts->Face(u"Serif", 0)->uses, 0) << "the regular face is no longer in use";
    // As menus show it: the font with its typeface, or (without a family to tell) the font.
    TValue shown;
    EXPECT_EQ(At(body)->GetStyleProp(kCharPropFontWithFace, &shown, false), 0);
    EXPECT_FALSE(shown.IsEmpty());
    EXPECT_EQ(sheet->UseCountAt(serif), 1);
    EXPECT_EQ(sheet->UseCountAt(bold), 1);

    // A style based on it draws the bold face too.
    const int32_t child = Add(u"Child", body);
    EXPECT_EQ(At(child)->GetStyleInfo(0)->resolvedFont, bold);
    EXPECT_FALSE(Holds(child, kCharPropResolvedFont));

    // The same font given again changes nothing.
    EXPECT_EQ(SetFont(body, u"Serif"), 0);
    EXPECT_EQ(sheet->UseCountAt(serif), 1);
}

TEST_F(CharStyleFontTest, AFacesOwnBitsShowInTheStyleWord) {
    const int32_t body = Add(u"Body", 0);
    SetFont(body, u"Serif Italic");
    CCharStyle* s = At(body);
    EXPECT_NE(s->CombinedStyleWord() & kStyleItalic, 0u);
    EXPECT_EQ(s->GetStyleInfo(0)->styleBits & kStyleItalic, 0u) << "not requested";
    EXPECT_EQ(RStyle(s->GetStyleInfo(0)->style).GetStdStyles() & kStyleItalic, kStyleItalic);
    EXPECT_TRUE(s->GetItalic());
    // The face's own bits by name.
    std::optional<TEnglishProgramResources> resources;
    resources.emplace();
    TValue bits;
    EXPECT_EQ(s->GetProperty(kCharPropObsoleteFaceBits, &bits, nullptr, false), 0x3C0A8);
    TempRef<CStr> text(bits.AcquireStr());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->ToUTF16(), u"Italic");
    // A face without bits of its own has none to name.
    const int32_t plain = Add(u"Plain", 0);
    SetFont(plain, u"Mono");
    TValue none;
    EXPECT_EQ(At(plain)->GetProperty(kCharPropObsoleteFaceBits, &none, nullptr, false),
              kStatusPropertyRefused);
}

TEST_F(CharStyleFontTest, WithoutImplicitTypeFacesMatchingRewritesTheFontElement) {
    sheet->RemoveSectionFlags(kSheetImplicitTypeFaces);
    const int32_t body = Add(u"Body", 0);
    SetFont(body, u"Serif");
    const int32_t serif = IndexOf(fonts->Face(u"Serif", 0));
    const int32_t child = Add(u"Child", body);
    EXPECT_EQ(SetBits(child, kStyleBold), kStatusStyleChanged);
    const int32_t bold = IndexOf(fonts->Face(u"Serif", kStyleBold));
    ASSERT_GT(bold, 0);
    EXPECT_EQ(Own(child, kCharPropFont), bold) << "the bold face became the font";
    EXPECT_TRUE(Holds(child, kCharPropFontMatched)) << "set by matching";
    EXPECT_FALSE(Holds(child, kCharPropResolvedFont));
    EXPECT_EQ(At(child)->GetStyleInfo(0)->resolvedFont, bold);
    EXPECT_EQ(DrawnFont(child), static_cast<TPX::IFontAccess*>(fonts->Face(u"Serif", kStyleBold)));
    // Bold off again: matching starts from the base's font.
    EXPECT_EQ(SetBits(child, 0), kStatusStyleChanged);
    EXPECT_EQ(Own(child, kCharPropFont), serif);
    EXPECT_EQ(sheet->UseCountAt(bold), 0) << "the bold face's descriptor went with its last use";
    // A new base: the face is matched again from the new base's font.
    SetBits(child, kStyleItalic);
    EXPECT_EQ(Own(child, kCharPropFont), IndexOf(fonts->Face(u"Serif", kStyleItalic)));
    const int32_t other = Add(u"Other", 0);
    SetFont(other, u"Mono");
    At(child)->SetBasedUpon(other);
    EXPECT_EQ(Own(child, kCharPropFont), IndexOf(fonts->Face(u"Mono", 0)))
        << "Mono has no italic face: its one face";
    EXPECT_EQ(IndexOf(fonts->Face(u"Serif", kStyleItalic)), -1) << "its last use went";
    // A record with neither font nor bits only loses a stale mark.
    const int32_t plain = Add(u"Plain", body);
    {
        TStyleOwnData own(At(plain));
        own.Get()->SetData(kCharPropFontMatched, nullptr, 0);
        At(plain)->MatchSchnitt(own.Get(), 0);
    }
    EXPECT_FALSE(Holds(plain, kCharPropFontMatched));
    EXPECT_FALSE(Holds(plain, kCharPropFont));
    EXPECT_EQ(At(plain)->GetStyleInfo(0)->resolvedFont, serif) << "still the base's";
}

TEST_F(CharStyleFontTest, AMatchWaitsForABaseBeingMade) {
    sheet->RemoveSectionFlags(kSheetImplicitTypeFaces);
    const int32_t body = Add(u"Body", 0);
    SetFont(body, u"Serif");
    const int32_t child = Add(u"Child", body);
    {
        TStyleOwnData own(At(child));
        const TOnOffStyleBits pair{kStyleItalic, 0};
        own.Get()->SetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &pair, sizeof pair);
    }
    At(body)->SetStyleFlags(kStyleWaitsForMatch, false);
    At(child)->SafeMatchSchnitt(0);
    EXPECT_FALSE(Holds(child, kCharPropFont)) << "postponed";
    EXPECT_EQ(sheet->PostponedMatchCount(), 1);
    At(body)->SetStyleFlags(kStyleWaitsForMatch, true); // made: the waiting match runs
    EXPECT_EQ(sheet->PostponedMatchCount(), 0);
    EXPECT_EQ(Own(child, kCharPropFont), IndexOf(fonts->Face(u"Serif", kStyleItalic)));
    // A style that goes takes its waiting matches with it.
    At(body)->SetStyleFlags(kStyleWaitsForMatch, false);
    At(child)->SafeMatchSchnitt(0);
    EXPECT_EQ(sheet->PostponedMatchCount(), 1);
    sheet->RemovePostponedMatchSchnitt(At(child));
    EXPECT_EQ(sheet->PostponedMatchCount(), 0);
}

TEST_F(CharStyleFontTest, RelativeTrackingIsAFractionOfTheAverageWidth) {
    const int32_t body = Add(u"Body", 0);
    SetFont(body, u"Mono");
    TValue size(kTypePoints, static_cast<uintptr_t>(20 * kFontPt));
    At(body)->SetProperty(kCharPropSize, &size, nullptr);
    // Half the average width (10 points at 20 points): 5 points.
    TValue half(kTypeScaleFraction, static_cast<uintptr_t>(0x8000));
    ASSERT_EQ(At(body)->SetProperty(kCharPropTracking, &half, nullptr), kStatusStyleChanged);
    EXPECT_EQ(RStyle(At(body)->GetStyleInfo(0)->style).GetChExtra(), 5 * kFontPt);
    // Widened with the text.
    TValue wide(kTypeScaleFraction, static_cast<uintptr_t>(0x20000));
    At(body)->SetProperty(kCharPropHorScale, &wide, nullptr);
    EXPECT_EQ(RStyle(At(body)->GetStyleInfo(0)->style).GetChExtra(), 10 * kFontPt);
    // Points stay points.
    TValue points(kTypePoints, static_cast<uintptr_t>(3 * kFontPt));
    At(body)->SetProperty(kCharPropTracking, &points, nullptr);
    EXPECT_EQ(RStyle(At(body)->GetStyleInfo(0)->style).GetChExtra(), 3 * kFontPt);
    // The width statistics start from the average (10) and widest (20) character.
    EXPECT_EQ(At(body)->AverageWidth(), 15 * kFontPt);
    At(body)->AddStatistics(30 * kFontPt, 2);
    EXPECT_EQ(At(body)->AverageWidth(), 15 * kFontPt);
    At(body)->AddStatistics(40 * kFontPt, 1);
    EXPECT_EQ(At(body)->AverageWidth(), 20 * kFontPt);
}

TEST_F(CharStyleFontTest, AStyleGivingBackAFontsLastUseKeepsItsRecordSound) {
    // The document's draw styles, so that the record's colour is read after its fonts.
    CDrawStyleList::RegisterClass();
    auto* styles = new CDrawStyleList(nullptr, document);
    const int16_t fill =
        static_cast<int16_t>(styles->AddStyleElement(kCFillStyleClassTag, -2, nullptr, nullptr, 0));
    const int32_t body = Add(u"Body", 0);
    const int32_t exception = Add(nullptr, body);
    SetFont(exception, u"Mono");
    {
        TStyleOwnData own(At(exception));
        own.Get()->SetTypedData(kCharPropColor, kTypeDrawStyleRef, &fill, sizeof fill);
    }
    styles->UseFreeAt(fill, true); // the colour element's use
    At(exception)->GetStyleInfo(0);
    const int32_t mono = IndexOf(fonts->Face(u"Mono", 0));
    ASSERT_GT(mono, 0);
    const int32_t fillUses = styles->UseCountAt(fill);
    // The last use of the style: its record gives back the font (whose entry goes, moving the
    // sheet's elements) and then the colour.
    sheet->DeleteAt(exception);
    EXPECT_EQ(IndexOf(fonts->Face(u"Mono", 0)), -1);
    EXPECT_EQ(styles->UseCountAt(fill), fillUses - 1);
    styles->Release();
}

TEST_F(CharStyleFontTest, TheExplanationNamesTheFontTheUserChose) {
    std::optional<TEnglishProgramResources> resources;
    resources.emplace();
    TFontName serifName(u"Serif Bold");
    const TValue& serif = serifName.value;
    const int32_t font = sheet->ResolveFont(&serif, nullptr);
    auto explain = [&](bool matched) {
        TTaggedMallocAccess data(0);
        data.SetTypedData(kCharPropFont, kTypeTextStyleRef, &font, sizeof font);
        if (matched) data.SetData(kCharPropFontMatched, nullptr, 0);
        CStr separator(u", ");
        CStr scratch;
        CStr result;
        TTextExplParams params;
        params.separator = &separator;
        params.scratch = &scratch;
        params.result = &result;
        params.first = true;
        params.data = &data;
        CCharStyle::ExplainExceptions(sheet, &params);
        return result.ToUTF16();
    };
    EXPECT_EQ(explain(false), u"Font Serif Bold");
    EXPECT_EQ(explain(true), u"") << "a font set by matching is not the user's";
}

} // namespace
