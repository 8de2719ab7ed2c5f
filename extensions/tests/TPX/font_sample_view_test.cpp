// The font sample with the program's font service: the text in the font its target's property
// names, centred in the view, the font's name when it has no text of its own, and a text wider
// than the view from its left edge.
#include "core/kernel/class_list.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "extensions/TPX/text_object.h"
#include "extensions/TPX/win_font_service.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "graphics/tests/values/standard_inks_scope.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/typography/text_interfaces.h"
#include "graphics/values/ink.h"
#include "host/tests/font_test_support.h"
#include "ui/views/controls/font_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Opaque white as a 32-bit pixel; InkedColumns counts each pixel that differs from it as ink.
constexpr uint32_t kWhite = 0xFFFFFFFF;
// The tag only has to be the same in the target and in the views, which ask the target for their
// font by it.
constexpr uint32_t kFontProperty = 0x7A01A;

// The typography service's text objects, which text shapes are laid out with.
class XSampleTextService final : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::ITPXService>> {
public:
    // The one call with a real implementation behind it; the others give null or do nothing.
    IVLUnknown* CreateText(bool useStyleMetrics, const TGUID& iid) override {
        return TPX::CreateTextObject(useStyleMetrics, iid);
    }
    IVLUnknown* CreateTrueTypeFontHandler(IVLUnknown*, const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireGlyphNameService(const TGUID&) override { return nullptr; }
    void GetCharsetTable(int32_t, int32_t*) override {}
    IVLUnknown* CreateCharset(int32_t, const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireReplacementCharacters(const TGUID&) override { return nullptr; }
};

// An object whose font property names a family.
class CFamilyTarget : public CObject {
public:
    // Answers the font property with a family name and passes each other tag on to CObject, so the
    // target behaves as a plain object otherwise.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kFontProperty) return CObject::GetProperty(tag, out, parameter, flag);
        TempRef<CStr> name(CStr::Create("Liberation Mono"));
        out->Set(name.Get(), kCStrClassTag);
        return 0;
    }
};

class FontSampleViewTest : public FontTest::TFontFolderTest {
protected:
    // Both services are in the registry before a test creates a view. The fixture keeps its own
    // references as well, since TearDown needs the same pointers to unregister them.
    void SetUp() override {
        FontTest::TFontFolderTest::SetUp();
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        InitStandardInks();
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        fonts.Attach(new TPX::XWinFontService);
        registry->RegisterService(TPX::kFontServiceId,
                                  static_cast<TPX::IFontService*>(fonts.Get()));
        texts.Attach(new XSampleTextService);
        registry->RegisterService(TPX::kTPXServiceId, static_cast<TPX::ITPXService*>(texts.Get()));
    }
    // Undoes SetUp backwards: unregister while the pointers are still held, then release registry
    // and services, and only then shut down the class list.
    void TearDown() override {
        registry->UnregisterService(TPX::kTPXServiceId,
                                    static_cast<TPX::ITPXService*>(texts.Get()));
        registry->UnregisterService(TPX::kFontServiceId,
                                    static_cast<TPX::IFontService*>(fonts.Get()));
        registry.Clear();
        texts.Clear();
        fonts.Clear();
        CClassList::ShutDown();
        FontTest::TFontFolderTest::TearDown();
    }

    // The columns the drawing inked (not white), first and last; {-1, -1} for none.
    static std::pair<int32_t, int32_t> InkedColumns(TOffscreenFocus& canvas, int32_t w, int32_t h) {
        // Goes through the columns from the left and leaves a column at its first inked pixel. Ink
        // from column 40 to 259 gives {40, 259}; first is set once, last moves along.
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < w; ++x)
            for (int32_t y = 0; y < h; ++y)
                if (canvas.Pixel(x, y) != kWhite) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        return {first, last};
    }

    StandardInksScope inks;
    TempRef<ISorvexServiceRegistry> registry;
    TempRef<TPX::XWinFontService> fonts;
    TempRef<XSampleTextService> texts;
};

TEST_F(FontSampleViewTest, TheSampleShowsItsTextInTheTargetsFontCentredOrTheFontsName) {
    TempRef<CFamilyTarget> target(new CFamilyTarget);
    // The frame, in fixed point, has the same 300 by 40 size as the canvases, so canvas columns
    // can be read as positions in the view.
    const TRect frame(0, 0, IntToFixed(300), IntToFixed(40));
    const CStr sample("Sample");
    TempRef<CFontView> own(
        new CFontView(nullptr, nullptr, &frame, 0, target.Get(), kFontProperty, &sample, 0, 0));
    TOffscreenFocus drawn(300, 40, 0xFF336699);
    own->Draw(drawn.focus, CView::kPassAfter);
    const auto [left, right] = InkedColumns(drawn, 300, 40);
    ASSERT_GE(left, 0) << "the text's letters";
    // Compares the left margin with the right one, 299 being the last column: ink from 40 to 259
    // leaves 40 on both sides. Three columns of difference are allowed, as letters do not fill
    // their advance evenly.
    EXPECT_LE(std::abs(left - (299 - right)), 3) << "centred: " << left << " " << right;

    // The same view but with null for the text, which makes it show the name of the font instead.
    TempRef<CFontView> named(
        new CFontView(nullptr, nullptr, &frame, 0, target.Get(), kFontProperty, nullptr, 0, 0));
    TOffscreenFocus name(300, 40, 0xFF336699);
    named->Draw(name.focus, CView::kPassAfter);
    const auto [nameLeft, nameRight] = InkedColumns(name, 300, 40);
    ASSERT_GE(nameLeft, 0) << "the font's name";
    // Both texts are drawn in the same fixed-pitch family, so the fifteen characters of the name
    // must span more columns than the six of the sample.
    EXPECT_GT(nameRight - nameLeft, right - left)
        << "\"Liberation Mono\" is longer than the sample";

    // Eighty wide letters, far more than 300 columns can hold, so the text cannot be centred
    // within the view.
    const CStr wide(std::u16string(80, u'W').c_str());
    TempRef<CFontView> clipped(
        new CFontView(nullptr, nullptr, &frame, 0, target.Get(), kFontProperty, &wide, 0, 0));
    TOffscreenFocus start(300, 40, 0xFF336699);
    clipped->Draw(start.focus, CView::kPassAfter);
    EXPECT_LE(InkedColumns(start, 300, 40).first, 2) << "a wider text starts at the left";
}

} // namespace
