// The preview character style: overrides against its base that a value equal to the base's
// takes away, a base switch that drops them, a colour change that never reaches the document's
// draw styles, and the line styles it accepts.
#include "text/styles/preview_char_style.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/preview_fill_style.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "graphics/values/colour.h"
#include "storage/documents/mivo_document.h"
#include "text/style_records/style_bits.h"
#include "text/styles/text_styles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One point is 65536 units of Fixed, so 12 * kPreviewPt is 0xC0000.
constexpr Fixed kPreviewPt = 0x10000;

// Each test gets a character style sheet and a separate list of draw styles over one document. The
// tests change a preview and then read the base or the draw style list again, to see that the
// change stayed in the preview.
class PreviewCharStyleTest : public KernelTest {
protected:
    // The order matters: the classes are registered before elements are added by class tag, both
    // lists need the document, and red must exist before Style runs, because Style writes red's
    // index into each character style.
    void SetUp() override {
        KernelTest::SetUp();
        CCharStyle::RegisterClass();
        CDrawStyleList::RegisterClass();
        document = new CMivoDocument;
        sheet = new CTextStyles(nullptr, nullptr, 0, 0);
        sheet->SetStyleDocument(document);
        styles = new CDrawStyleList(nullptr, document);
        red = AddFill(u"Red", 0xFFFF, 0, 0);
        styles->SetStandardStyle(kStdFill2, red);
        plain = Style(u"Plain", 12 * kPreviewPt, 0);
        bold = Style(u"Bold", 14 * kPreviewPt, kStyleBold);
    }
    // Both lists were given the document, so they are released before it.
    void TearDown() override {
        sheet->Release();
        styles->Release();
        document->Release();
        KernelTest::TearDown();
    }
    // The colour goes into a tagged buffer, which becomes the new entry's properties. The index is
    // narrowed to 16 bits because character styles refer to draw styles by an int16_t.
    int16_t AddFill(const char16_t* name, uint16_t r, uint16_t g, uint16_t b) {
        TTaggedMallocAccess a(0);
        const TDirectColor colour(kColorRGB, r, g, b);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
        const CStr n(name);
        return static_cast<int16_t>(
            styles->AddStyleElement(kCFillStyleClassTag, -2, &n, a.Buffer(), a.BufferSize()));
    }
    int32_t Style(const char16_t* name, Fixed size, uint32_t bits) {
        TTaggedMallocAccess a(0);
        a.SetTypedData(kCharPropSize, kTypePoints, &size, sizeof size);
        // With bits 0 the element is left out altogether, so Plain carries no style bits of its
        // own instead of a pair of empty words.
        if (bits) {
            // The first word switches bits on and the second switches them off; Bold therefore
            // asks for bold and forbids nothing.
            const TOnOffStyleBits pair{bits, 0};
            a.SetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &pair, sizeof pair);
        }
        a.SetTypedData(kCharPropColor, kTypeDrawStyleRef, &red, sizeof red);
        const CStr n(name);
        return sheet->AddStyleElement(kCCharStyleClassTag, 0, &n, a.Buffer(), a.BufferSize());
    }
    // Gives null when the index has no character style or the preview is of another class. Callers
    // take the result into a TempRef, which releases it at the end of the test.
    CPreviewCharStyle* PreviewOf(int32_t index) {
        CStyle* style = sheet->StyleAt(index, kCCharStyleClassTag);
        return dynamic_cast<CPreviewCharStyle*>(style ? style->CreateExceptionPreview() : nullptr);
    }
    static Fixed SizeOf(CStyle* style) {
        TValue out;
        style->GetStyleProp(kCharPropSize, &out, false);
        return out.GetFixed();
    }
    // Reads the entry from the list itself, not through a style. The record is copied only if the
    // answer holds a whole one; otherwise a default-constructed colour comes back and the
    // comparison fails.
    TDirectColor EntryColour(int16_t index) {
        TValue out;
        styles->GetFillStyleProp(index, kFillPropColor, &out, false);
        TDirectColor c;
        if (out.payload && out.size >= kColorRecordBytes)
            std::memcpy(&c, reinterpret_cast<const void*>(out.payload), kColorRecordBytes);
        return c;
    }

    CMivoDocument* document = nullptr;
    CTextStyles* sheet = nullptr;
    CDrawStyleList* styles = nullptr;
    // An index into the draw style list, whereas plain and bold below are indices into the text
    // style sheet; the two numberings are unrelated.
    int16_t red = 0;
    int32_t plain = 0;
    int32_t bold = 0;
};

TEST_F(PreviewCharStyleTest, TheBasesOwnSizeLeavesNoOverride) {
    TempRef<CPreviewCharStyle> preview(PreviewOf(plain));
    // Stops the test here on a null preview, since the following lines dereference it.
    ASSERT_TRUE(preview);
    EXPECT_EQ(SizeOf(preview.Get()), 12 * kPreviewPt);
    // The size travels in the payload itself, not through a pointer: 20 points are 0x140000.
    const TValue twenty(kTypePoints, static_cast<uintptr_t>(20 * kPreviewPt));
    EXPECT_EQ(preview->SetProperty(kCharPropSize, &twenty, nullptr), kStatusStyleChanged);
    EXPECT_EQ(SizeOf(preview.Get()), 20 * kPreviewPt);
    EXPECT_EQ(SizeOf(sheet->StyleAt(plain, 0)), 12 * kPreviewPt) << "the base keeps its size";
    const TValue twelve(kTypePoints, static_cast<uintptr_t>(12 * kPreviewPt));
    // Going from 20 back to 12 is still a change for the preview, so the changed status comes
    // back, although the result is one override fewer.
    EXPECT_EQ(preview->SetProperty(kCharPropSize, &twelve, nullptr), kStatusStyleChanged);
    EXPECT_FALSE(preview->HasOverrides());
    // The size is already 12 through the base, so the same call now reports 0, no change.
    EXPECT_EQ(preview->SetProperty(kCharPropSize, &twelve, nullptr), 0);
}

TEST_F(PreviewCharStyleTest, StyleBitsAreOverridesAndASwitchOfTheBaseDropsThem) {
    TempRef<CPreviewCharStyle> preview(PreviewOf(plain));
    const TOnOffStyleBits italic{kStyleItalic, 0};
    const TValue on(kTypeOnOffStyleBits, &italic, static_cast<int16_t>(sizeof italic), false);
    EXPECT_EQ(preview->SetProperty(kCharPropStyleBits, &on, nullptr), kStatusStyleChanged);
    EXPECT_NE(preview->CombinedStyleWord() & kStyleItalic, 0u);
    EXPECT_EQ(sheet->StyleAt(plain, 0)->IsA(kCCharStyleClassTag), true);
    EXPECT_EQ(static_cast<CCharStyle*>(sheet->StyleAt(plain, 0))->CombinedStyleWord() &
                  kStyleItalic,
              0u);
    // Another base: the overrides made for the old one go.
    TToken token;
    sheet->MakeStyleToken(bold, &token);
    const TValue other(token);
    // The class tag serves as the property tag here: setting it to a style token switches the
    // preview's base.
    EXPECT_EQ(preview->SetProperty(kCCharStyleClassTag, &other, nullptr), kStatusStyleChanged);
    EXPECT_FALSE(preview->HasOverrides());
    EXPECT_EQ(preview->CombinedStyleWord() & kStyleItalic, 0u);
    EXPECT_NE(preview->CombinedStyleWord() & kStyleBold, 0u);
    // The size was never overridden, so it follows the new base from 12 to 14 points.
    EXPECT_EQ(SizeOf(preview.Get()), 14 * kPreviewPt);
}

TEST_F(PreviewCharStyleTest, AColourChangeNeverChangesTheDocumentsDrawStyle) {
    TempRef<CPreviewCharStyle> preview(PreviewOf(plain));
    const TDirectColor blue(kColorRGB, 0, 0, 0xFFFF);
    const TValue value(kTypeDirectColor, &blue, kColorRecordBytes, false);
    // The colour is set under the fill's property tag, while the preview is asked below for the
    // draw style under kCharPropColor; both have to lead to the same private colour.
    EXPECT_EQ(preview->SetProperty(kFillPropColor, &value, nullptr), kStatusStyleChanged);
    EXPECT_TRUE(EntryColour(red) == TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    // The preview paints its text in the new colour.
    TDrawRecorder focus;
    const CStr text(u"Ab");
    const TPoint anchor{0, 0};
    RShape shape(&text, &anchor);
    preview->DrawXtraStyles(shape, &focus, anchor, true, nullptr, true);
    ASSERT_FALSE(focus.drawn.empty());
    // The ink comes from the draw style that the preview would draw with, so this checks the
    // colour in use and not merely a stored property.
    TempRef<CDrawStyle> used(preview->AcquireDrawStyleToUse(kCharPropColor));
    ASSERT_TRUE(used);
    RInk ink;
    ASSERT_TRUE(used->GetInk(&ink));
    TDirectColor shown;
    ink.GetColor(&shown);
    EXPECT_TRUE(shown == blue);
}

TEST_F(PreviewCharStyleTest, ALineStyleOutsideTheDrawStylesIsRefusedWithAnError) {
    TempRef<CPreviewCharStyle> preview(PreviewOf(plain));
    TToken token;
    sheet->MakeStyleToken(bold, &token); // a character style, no line style
    const TValue wrong(token);
    // The refusal arrives as a raised error and not as a return value, so the call is wrapped to
    // get at its status.
    EXPECT_EQ(ErrorStatusOf([&] { preview->SetProperty(kCharPropLineStyle, &wrong, nullptr); }),
              kStatusNoDrawStyleEntry);
}

} // namespace
