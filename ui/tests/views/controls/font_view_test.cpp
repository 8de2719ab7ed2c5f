// The font sample: made from its parameters (its frame required), its white ground, the target
// it observes and the height it asks for.
#include "ui/views/controls/font_view.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/templates/constructor_service.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "graphics/tests/values/standard_inks_scope.h"
#include "graphics/values/point_to_pixel.h"
#include "ui/views/layout/layouter.h"

#include <gtest/gtest.h>

namespace {

// Exercises the sample view by three routes: building it from a message, drawing it offscreen, and
// asking it for a height through a layout block. The drawing test links it to a fake target that
// counts reads of its font property and answers with an unknown font. The layout test needs
// neither frame nor target, since the answer depends on the kind of request alone.
class FontViewTest : public KernelTest {};

// A target whose font property names no font the program knows.
class CFontTarget : public CObject {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // Other tags go to the base class uncounted, so asked stands for reads of the font
        // property alone.
        if (tag != 0x7A01A) return CObject::GetProperty(tag, out, parameter, flag);
        ++asked;
        out->Set(kTypeTag, uintptr_t{0x12345});
        return 0;
    }
    int32_t asked = 0;
};

TEST_F(FontViewTest, TheSampleIsMadeFromItsParametersAndNeedsAFrame) {
    const Fixed frame[4] = {0, 0, IntToFixed(120), IntToFixed(30)};
    CStr sample("Quick brown fox");
    TempRef<TMessage> message(new TMessage(kCFontViewClassTag, nullptr));
    // The frame starts at the origin, so its last two numbers are also the size expected below,
    // 120 by 30.
    TValue frameValue(kTypeFixedRect, frame, sizeof frame, false);
    TValue property(kTypeTag, uintptr_t{0x7A01A});
    TValue text(&sample, kCStrClassTag);
    message->AddElement(kElemCtlFrame, &frameValue, true);
    message->AddElement(kElemFontProperty, &property, true);
    message->AddElement(kElemCtlTitle, &text, true);
    TempRef<CObject> made(gConstructorList->Construct(message.Get()));
    ASSERT_TRUE(made && made->IsA(kCFontViewClassTag));
    auto* view = static_cast<CFontView*>(made.Get());
    EXPECT_EQ(view->FontProperty(), 0x7A01Au);
    EXPECT_EQ(view->Text().ToUTF8(), "Quick brown fox");
    EXPECT_TRUE(view->ViewFlags() & kViewFlagClip) << "it clips to its bounds";
    EXPECT_EQ(view->Size(), TPoint(IntToFixed(120), IntToFixed(30)));

    // This message differs by its missing frame, so the failure can be put down to that.
    TempRef<TMessage> frameless(new TMessage(kCFontViewClassTag, nullptr));
    frameless->AddElement(kElemFontProperty, &property, true);
    EXPECT_ERROR_STATUS(TempRef<CObject>(gConstructorList->Construct(frameless.Get())),
                        kStatusBadParameter);
}

TEST_F(FontViewTest, AFontThatYieldsNoInstanceLeavesOnlyTheWhiteGround) {
    StandardInksScope inks;
    InitStandardInks();
    TempRef<CFontTarget> target(new CFontTarget);
    const TRect frame(0, 0, IntToFixed(60), IntToFixed(30));
    TempRef<CFontView> view(
        new CFontView(nullptr, nullptr, &frame, 0, target.Get(), 0x7A01A, nullptr, 0, 0));
    EXPECT_TRUE(target->HasObservers());
    // The canvas has the view's size and starts in a colour other than white, so a pixel the view
    // left unpainted would be counted below.
    TOffscreenFocus canvas(60, 30, 0xFF336699);
    view->Draw(canvas.focus, CView::kPassAfter);
    EXPECT_EQ(target->asked, 1) << "the font property is read";
    EXPECT_EQ(canvas.CountOther(0xFFFFFFFF), 0) << "all white";
    view->SetTarget(nullptr);
    EXPECT_FALSE(target->HasObservers());
}

TEST_F(FontViewTest, TheSampleAsksForThirtyPointsOfHeightOrAtLeastTwenty) {
    TempRef<CFontView> view(new CFontView(nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0));
    // A whole number times a fixed-point factor is already fixed-point, so no shift follows: with
    // a factor of 1.0, 30 gives 30 * 65536. The product is formed in 64 bits and then narrowed.
    const auto points = [](int32_t n) {
        return static_cast<Fixed>((int64_t{n} * gPointToPixel.y));
    };
    TLayoutPB free;
    view->DesiredSizeSelf(&free);
    EXPECT_EQ(free.desired.y, points(kFontViewHeight));
    TLayoutPB preferred;
    preferred.kindY = kLayoutPBPreferred;
    // 5 pixels lie below the minimum and are raised to it, while the 50 asked for later lie above
    // it and stay.
    preferred.desired.y = IntToFixed(5);
    view->DesiredSizeSelf(&preferred);
    EXPECT_EQ(preferred.desired.y, points(kFontViewLeastHeight));
    preferred.desired.y = IntToFixed(50);
    view->DesiredSizeSelf(&preferred);
    EXPECT_EQ(preferred.desired.y, IntToFixed(50));
    TLayoutPB fixed;
    fixed.kindY = kLayoutPBFixed;
    // A fixed height is kept even below the minimum that a preferred one is raised to.
    fixed.desired.y = IntToFixed(3);
    view->DesiredSizeSelf(&fixed);
    EXPECT_EQ(fixed.desired.y, IntToFixed(3));
}

} // namespace
