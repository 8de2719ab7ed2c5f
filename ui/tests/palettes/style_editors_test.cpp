// The formatting palette's editors and previews: the dash, pattern and centre editors edit
// their value with the mouse and every finished edit reaches the target through the command;
// the previews draw the style their target's property names, seen in the pixels of an
// offscreen focus.
#include "ui/palettes/formatting/style_editors.h"
#include "ui/palettes/formatting/style_previews.h"

#include "components/commands/prop_command.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "graphics/values/colour.h"
#include "runtime/application/actors/actor.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr Fixed kPx = 0x10000;

// An object with one property of any value, set directly.
class CValueTarget final : public CActor {
public:
    explicit CValueTarget(uint32_t tag_) : tag(tag_) {}
    int32_t GetProperty(uint32_t t, TValue* out, const TValue* parameter, bool flag) override {
        if (t == kPropSetDirectly) return 0;
        if (t != tag) return CActor::GetProperty(t, out, parameter, flag);
        if (value.IsEmpty()) return kStatusRefused;
        if (out) out->AddToList(&value, true, true);
        return 0;
    }
    int32_t SetProperty(uint32_t t, const TValue* v, const TValue* parameter) override {
        if (t != tag) return CActor::SetProperty(t, v, parameter);
        ++sets;
        value = *v;
        Changed(t, true);
        return 0x3C028;
    }
    uint32_t tag;
    TValue value;
    int sets = 0;
};

TValue DashValue(const std::vector<Fixed>& lengths) {
    std::vector<uint8_t> bytes(2 + 4 * lengths.size());
    const auto k = static_cast<int16_t>(lengths.size());
    std::memcpy(bytes.data(), &k, 2);
    for (size_t i = 0; i < lengths.size(); ++i)
        std::memcpy(bytes.data() + 2 + 4 * i, &lengths[i], 4);
    return TValue(kTypeEditDash, bytes.data(), static_cast<int16_t>(bytes.size()), false);
}

std::vector<Fixed> LengthsOf(const TValue& value) {
    std::vector<Fixed> out;
    if (value.size < 2 || !value.payload) return out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(value.payload);
    int16_t k = 0;
    std::memcpy(&k, bytes, 2);
    for (int16_t i = 0; i < k && 2 + 4 * (i + 1) <= value.size; ++i) {
        Fixed l = 0;
        std::memcpy(&l, bytes + 2 + 4 * i, 4);
        out.push_back(l);
    }
    return out;
}

class StyleEditorTest : public DispatchTest {
protected:
    template <class TView>
    TView* Make(uint32_t tag, Fixed w, Fixed h) {
        target = new CValueTarget(tag);
        command = new CPropCommand(kUIKindProperty, 0, target, nullptr, tag, 0);
        const TRect frame(0, 0, w, h);
        auto* view = new TView(nullptr, nullptr, &frame, 0, command);
        editor = view;
        return view;
    }
    void Refresh() {
        command->MarkStateDirty(false);
        command->DoSetup(editor, 0);
        static_cast<CControl*>(editor)->Setup(0);
    }
    void TearDown() override {
        if (editor) editor->Release();
        if (command) command->Release();
        if (target) target->Release();
        DispatchTest::TearDown();
    }
    CValueTarget* target = nullptr;
    CPropCommand* command = nullptr;
    CView* editor = nullptr;
};

// ---- the dash editor ----

TEST_F(StyleEditorTest, ADraggedBoundaryChangesItsSegmentAndTheDashReachesTheTarget) {
    auto* dash = Make<CDashEditView>(kPropDashEditDash, 200 * kPx, 40 * kPx);
    target->value = DashValue({4 * kPx, 2 * kPx});
    Refresh();
    ASSERT_EQ(dash->Lengths(), (std::vector<Fixed>{4 * kPx, 2 * kPx}));
    EXPECT_EQ(dash->Selected(), 1) << "a dash with segments always has one selected";
    // Boundary 2 lies at 10 + 4 + 2 = 16: dragged to 30, segment 2 (from 14) becomes 16 long.
    const Fixed y = 10 * kPx;
    ASSERT_TRUE(dash->MousePress(TPoint(16 * kPx, y)));
    dash->MouseMove(TPoint(30 * kPx, y));
    EXPECT_EQ(dash->Selected(), 2);
    dash->MouseRelease(TPoint(30 * kPx, y), true);
    ASSERT_EQ(target->sets, 1);
    EXPECT_EQ(LengthsOf(target->value), (std::vector<Fixed>{4 * kPx, 16 * kPx}));
    // Never shorter than a pixel by dragging.
    ASSERT_TRUE(dash->MousePress(TPoint(14 * kPx, y)));
    dash->MouseRelease(TPoint(2 * kPx, y), true);
    EXPECT_EQ(LengthsOf(target->value), (std::vector<Fixed>{kPx, 16 * kPx}));
    // Dragged off the right end: the segment and every later one go.
    ASSERT_TRUE(dash->MousePress(TPoint(11 * kPx, y)));
    dash->MouseRelease(TPoint(195 * kPx, y), true);
    EXPECT_TRUE(LengthsOf(target->value).empty());
    EXPECT_EQ(dash->Selected(), 0);
}

TEST_F(StyleEditorTest, TheAddPositionAppendsASegmentAndALengthOfZeroRemovesTheRest) {
    auto* dash = Make<CDashEditView>(kPropDashEditDash, 100 * kPx, 40 * kPx);
    target->value = DashValue({5 * kPx});
    Refresh();
    // The add position is 10 pixels in from the right: a press there appends the segment that
    // reaches it, dragged back to 50 it is 50 - 15 = 35 long.
    ASSERT_TRUE(dash->MousePress(TPoint(90 * kPx, 10 * kPx)));
    dash->MouseRelease(TPoint(50 * kPx, 10 * kPx), true);
    EXPECT_EQ(LengthsOf(target->value), (std::vector<Fixed>{5 * kPx, 35 * kPx}));
    // A press away from every boundary clears the selection and sends nothing.
    const int before = target->sets;
    EXPECT_FALSE(dash->MousePress(TPoint(30 * kPx, 10 * kPx)));
    EXPECT_EQ(dash->Selected(), 0);
    EXPECT_EQ(target->GetProperty(kPropDashEditDash, nullptr, nullptr, false), 0);
    EXPECT_EQ(dash->GetProperty(kPropDashEditLength, nullptr, nullptr, false),
              kStatusEditorNothing);
    EXPECT_EQ(target->sets, before);
    // The selected segment's length through the properties; 0 removes it and the rest.
    const TValue one(kTypeSegmentNumber, uintptr_t{1});
    EXPECT_EQ(dash->SetProperty(kPropDashEditSelected, &one, nullptr), kStatusStyleEditorChanged);
    const TValue outside(kTypeSegmentNumber, uintptr_t{3});
    EXPECT_EQ(dash->SetProperty(kPropDashEditSelected, &outside, nullptr), kStatusEditorNothing);
    const TValue eight(kTypeSegmentLength, static_cast<uintptr_t>(8 * kPx));
    EXPECT_EQ(dash->SetProperty(kPropDashEditLength, &eight, nullptr), kStatusStyleEditorChanged);
    EXPECT_EQ(LengthsOf(target->value), (std::vector<Fixed>{8 * kPx, 35 * kPx}));
    const TValue zero(kTypeSegmentLength, uintptr_t{0});
    EXPECT_EQ(dash->SetProperty(kPropDashEditLength, &zero, nullptr), kStatusStyleEditorChanged);
    EXPECT_TRUE(LengthsOf(target->value).empty());
    EXPECT_EQ(dash->Selected(), 0);
}

// ---- the pattern editor ----

TEST_F(StyleEditorTest, APressTogglesItsCellAndTheDragPaintsThatStateNotAToggle) {
    auto* pat = Make<CPatEditView>(kPropPatEditPattern, 80 * kPx, 80 * kPx);
    const uint8_t rows[8] = {0x40, 0, 0, 0, 0, 0, 0, 0}; // cell (0, 1) set
    target->value = TValue(kTypeEditPattern, rows, 8, false);
    Refresh();
    ASSERT_EQ(pat->CellSize(), 10 * kPx);
    ASSERT_TRUE(pat->Cell(0, 1));
    // A press on (0, 0) sets it; the drag over (0, 1), which is set already, and (0, 2) sets
    // them too.
    pat->MousePress(TPoint(5 * kPx, 5 * kPx));
    pat->MouseMove(TPoint(15 * kPx, 5 * kPx));
    pat->MouseMove(TPoint(200 * kPx, 5 * kPx)); // outside the cells: the last cell stays
    pat->MouseRelease(TPoint(25 * kPx, 5 * kPx));
    ASSERT_EQ(target->sets, 1);
    ASSERT_EQ(target->value.size, 8);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(target->value.payload)[0], 0xE0);
    // Inverting sends the inverse.
    Refresh();
    EXPECT_EQ(pat->Invert(true), 0);
    EXPECT_EQ(pat->Invert(false), 0);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(target->value.payload)[0], 0x1F);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(target->value.payload)[7], 0xFF);
}

TEST_F(StyleEditorTest, ThePatternEditorIsDisabledWithoutAValueAndRefusesTheInvert) {
    auto* pat = Make<CPatEditView>(kPropPatEditPattern, 80 * kPx, 80 * kPx);
    Refresh(); // the target answers nothing: the command is not available
    EXPECT_TRUE(pat->Disabled());
    EXPECT_EQ(pat->Invert(true), kStatusEditorNothing);
    EXPECT_EQ(target->sets, 0);
}

// ---- the centre editor ----

TEST_F(StyleEditorTest, TheCentreSnapsToSimpleFractionsAndReachesTheTarget) {
    auto* centre = Make<CMoveCenterView>(kPropCenterPoint, 100 * kPx, 50 * kPx);
    const TPoint half{0x8000, 0x8000};
    target->value = TValue(kTypeCenterPoint, &half, sizeof half, false);
    Refresh();
    ASSERT_TRUE(centre->HasValue());
    // 34 of 100 pixels snaps to 1/3; the bottom edge and beyond to 1.
    centre->MoveTo(TPoint(34 * kPx, 60 * kPx));
    centre->Commit();
    ASSERT_EQ(target->sets, 1);
    TPoint sent{};
    ASSERT_EQ(target->value.size, static_cast<int16_t>(sizeof sent));
    std::memcpy(&sent, reinterpret_cast<const void*>(target->value.payload), sizeof sent);
    EXPECT_EQ(sent.x, 0x5555);
    EXPECT_EQ(sent.y, 0x10000);
    const struct {
        Fixed in, out;
    } cases[] = {{0, 0},           {0x8000, 0x8000}, {0x4000, 0x4000},
                 {0x3333, 0x3333}, {-5, 0},          {0x20000, 0x10000}};
    for (const auto& c : cases)
        EXPECT_EQ(CMoveCenterView::Snap(c.in), c.out) << c.in;
}

// ---- the previews, in pixels ----

class StylePreviewTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        CDrawStyleList::RegisterClass();
        document = new CMivoDocument;
        styles = new CDrawStyleList(nullptr, document);
        red = AddFill(u"Red", kColorRGB, 0xFFFF, 0, 0);
        line = AddLine(red, u"Red line");
    }
    void TearDown() override {
        styles->Release();
        document->Release();
        DispatchTest::TearDown();
    }
    int16_t AddFill(const char16_t* name, int16_t kind, uint16_t r, uint16_t g, uint16_t b) {
        TTaggedMallocAccess a(0);
        const TDirectColor colour(kind, r, g, b);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
        const CStr n(name);
        return static_cast<int16_t>(
            styles->AddStyleElement(kCFillStyleClassTag, -2, &n, a.Buffer(), a.BufferSize()));
    }
    int16_t AddLine(int16_t fill, const char16_t* name) {
        TTaggedMallocAccess a(0);
        a.SetTypedData(kLinePropFill, kTypeDrawStyleRef, &fill, sizeof fill);
        const Fixed width = 4 * kPx;
        a.SetTypedData(kLinePropWidth, kTypeLineWidth, &width, sizeof width);
        const CStr n(name);
        return static_cast<int16_t>(
            styles->AddStyleElement(kCLineStyleClassTag, -3, &n, a.Buffer(), a.BufferSize()));
    }
    // A target whose property names the style at the index by a style token.
    CValueTarget* TargetNaming(uint32_t tag, int16_t index) {
        auto* t = new CValueTarget(tag);
        TToken token;
        styles->MakeStyleToken(index, &token);
        t->value = token;
        return t;
    }
    static bool Reddish(uint32_t argb) {
        return ((argb >> 16) & 0xFF) > 0xC0 && ((argb >> 8) & 0xFF) < 0x40 && (argb & 0xFF) < 0x40;
    }

    CMivoDocument* document = nullptr;
    CDrawStyleList* styles = nullptr;
    int16_t red = 0;
    int16_t line = 0;
};

TEST_F(StylePreviewTest, TheLinePreviewDrawsTheLineBetweenItsEndInsets) {
    TempRef<CValueTarget> target(TargetNaming(kLinePropSelf, line));
    const TRect frame(0, 0, 120 * kPx, 30 * kPx);
    TempRef<CDrawStyleView> view(
        new CDrawStyleView(nullptr, nullptr, &frame, 0, target.Get(), kLinePropSelf, nullptr));
    ASSERT_NE(view->ShownStyle(), nullptr);
    TOffscreenFocus focus(120, 30, 0xFF000000);
    view->Draw(focus.focus, CView::kPassAfter);
    // The line runs across the middle in red, 8 pixels in from each end; the corners stay
    // white.
    EXPECT_TRUE(Reddish(focus.Pixel(20, 15))) << std::hex << focus.Pixel(20, 15);
    EXPECT_TRUE(Reddish(focus.Pixel(100, 15))) << std::hex << focus.Pixel(100, 15);
    EXPECT_EQ(focus.Pixel(5, 2) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_FALSE(Reddish(focus.Pixel(3, 15)));
}

TEST_F(StylePreviewTest, TheFillPreviewCoversTheViewAndAMixedSelectionShowsOnlyWhite) {
    TempRef<CValueTarget> target(TargetNaming(kFillPropSelf, red));
    const TRect frame(0, 0, 80 * kPx, 30 * kPx);
    TempRef<CDrawStyleView> view(
        new CDrawStyleView(nullptr, nullptr, &frame, 0, target.Get(), kFillPropSelf, nullptr));
    TOffscreenFocus focus(80, 30, 0xFF000000);
    view->Draw(focus.focus, CView::kPassAfter);
    EXPECT_TRUE(Reddish(focus.Pixel(2, 2)));
    EXPECT_TRUE(Reddish(focus.Pixel(77, 27)));
    // Two styles at once: the preview shows its background only.
    TValue two;
    TToken a, b;
    styles->MakeStyleToken(red, &a);
    styles->MakeStyleToken(line, &b);
    two.AddToList(&a, true, true);
    two.AddToList(&b, true, true);
    target->value = two;
    EXPECT_EQ(view->ShownStyle(), nullptr);
    TOffscreenFocus white(80, 30, 0xFF000000);
    view->Draw(white.focus, CView::kPassAfter);
    EXPECT_EQ(white.CountOther(0xFFFFFFFF), 0) << std::hex << white.Pixel(40, 15);
}

TEST_F(StylePreviewTest, ThePreviewShowsTheStyleTheTargetHasNow) {
    TempRef<CValueTarget> target(TargetNaming(kFillPropSelf, red));
    const TRect frame(0, 0, 80 * kPx, 30 * kPx);
    TempRef<CDrawStyleView> view(
        new CDrawStyleView(nullptr, nullptr, &frame, 0, target.Get(), kFillPropSelf, nullptr));
    const int16_t blue = AddFill(u"Blue", kColorRGB, 0, 0, 0xFFFF);
    TToken token;
    styles->MakeStyleToken(blue, &token);
    TValue now(token);
    target->SetProperty(kFillPropSelf, &now, nullptr);
    TOffscreenFocus focus(80, 30, 0xFF000000);
    view->Draw(focus.focus, CView::kPassAfter);
    EXPECT_EQ(focus.Pixel(40, 15) & 0xFFFFFF, 0x0000FFu);
}

} // namespace

// ---- reading the value again ----

// An editor set up again reads its value anew, but the command tells its controls of a change
// only when the value changed: told each time, every control would set itself up again, and
// the palette would never rest.
TEST_F(StyleEditorTest, ASetupOverAnUnchangedValueTellsTheControlsNothing) {
    // The context for which a command answers its seed without setting itself up first.
    CObject* const asIs = reinterpret_cast<CObject*>(1);
    auto* pat = Make<CPatEditView>(kPropPatEditPattern, 80 * kPx, 80 * kPx);
    const uint8_t rows[8] = {0x40, 0, 0, 0, 0, 0, 0, 0};
    target->value = TValue(kTypeEditPattern, rows, 8, false);
    Refresh();
    const int16_t seed = command->UISeed(asIs);
    pat->Setup(0);
    pat->Setup(0);
    EXPECT_EQ(command->UISeed(asIs), seed);
    EXPECT_TRUE(pat->Cell(0, 1));
    // A changed value is read and told.
    const uint8_t other[8] = {0, 0x01, 0, 0, 0, 0, 0, 0};
    target->value = TValue(kTypeEditPattern, other, 8, false);
    pat->Setup(0);
    EXPECT_TRUE(pat->Cell(1, 7));
    EXPECT_FALSE(pat->Cell(0, 1));
    EXPECT_NE(command->UISeed(asIs), seed);
}
