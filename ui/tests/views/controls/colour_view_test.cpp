// The colour sample: its components, model and CIELAB properties, the colour it takes from its
// target at set-up, what it shows, and what it does with a command that refuses the colour.
#include "ui/views/controls/colour_view.h"

#include "components/commands/command.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "ui/views/layout/layouter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class ColorViewTest : public KernelTest {};

// The fourth component defaults to 0, so three-component kinds can leave it out and still compare
// equal as whole records.
TColor Colour(int16_t kind, uint16_t c0, uint16_t c1, uint16_t c2, uint16_t c3 = 0) {
    TColor c;
    c.kind = kind;
    c.components[0] = c0, c.components[1] = c1, c.components[2] = c2, c.components[3] = c3;
    return c;
}

// An object with a colour property, as a document's selection has.
class CColourTarget : public CObject {
public:
    // Answers the colour tag from the member and leaves other tags to CObject. A test can
    // therefore change what the view finds by assigning colour before set-up.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropColour) return CObject::GetProperty(tag, out, parameter, flag);
        out->Set(kTypeDirectColor, &colour, kColorRecordBytes, false);
        return 0;
    }
    TColor colour = Colour(kColorRGB, 0xFFFF, 0, 0);
};

// A command whose colour refuses every new value.
class CRefusingCommand : public CCommand {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropColour) return CCommand::GetProperty(tag, out, parameter, flag);
        out->Set(kTypeDirectColor, &colour, kColorRecordBytes, false);
        return 0;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kPropColour) return CCommand::SetProperty(tag, value, parameter);
        // Counts the attempt and leaves colour as it was, so the command goes on answering blue
        // after a refused write.
        ++offered;
        // The top bit is set, so the value is negative as int32_t, and the test can recognise the
        // failure by its sign.
        return static_cast<int32_t>(0x8003B018);
    }
    TColor colour = Colour(kColorRGB, 0, 0, 0xFFFF);
    int32_t offered = 0;
};

// Makes a view of 50 by 40 units without a command, so its colour can come only from the target.
// The target may be null, which gives a sample with no colour source.
TempRef<CColorView> SampleOf(CObject* target) {
    const TRect frame(0, 0, IntToFixed(50), IntToFixed(40));
    return TempRef<CColorView>(
        new CColorView(nullptr, nullptr, &frame, 0, nullptr, 0, target, nullptr, 0, 0, nullptr));
}

// An empty result reads as -1. A caller that must tell a refusal from a real value passes status
// and checks that.
int32_t Read(CColorView* view, uint32_t tag, int32_t* status = nullptr) {
    TValue out;
    const int32_t s = view->GetProperty(tag, &out, nullptr, false);
    if (status) *status = s;
    return out.IsEmpty() ? -1 : out.GetInt32();
}

int32_t Write(CColorView* view, uint32_t tag, int32_t v) {
    // The detour through uint32_t keeps a negative number from being sign-extended into the upper
    // half of a 64-bit payload: -127 is stored as 0xFFFFFF81.
    const TValue value(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(v)));
    return view->SetProperty(tag, &value, nullptr);
}

TEST_F(ColorViewTest, TheSampleTakesItsTargetsColourAtSetUpAsBothColours) {
    TempRef<CColourTarget> target(new CColourTarget);
    TempRef<CColorView> view = SampleOf(target.Get());
    // Construction only starts the observing; the colour stays transparent until Setup asks the
    // target for it.
    EXPECT_EQ(view->Colour().kind, kColorTransparent);
    EXPECT_TRUE(target->HasObservers()) << "the view observes its target";
    view->Setup(0);
    EXPECT_TRUE(view->Colour() == target->colour);
    EXPECT_TRUE(view->InitialColour() == target->colour);
    EXPECT_EQ(view->Model(), kColourModelRGB);
    EXPECT_EQ(Read(view.Get(), kPropColourModel), kColourModelRGB);
    // Gives up the test's reference, and the view's observation of the target ends with the view.
    view.Clear();
    EXPECT_FALSE(target->HasObservers()) << "and lets it go";
}

TEST_F(ColorViewTest, ComponentAndCielabPropertiesReadAndWriteTheEditedColour) {
    TempRef<CColourTarget> target(new CColourTarget);
    TempRef<CColorView> view = SampleOf(target.Get());
    view->Setup(0);
    // Each row writes one property, checks the raw 16-bit component behind it and reads the
    // property back. Lightness maps 0..100 onto 0..0xFFFF, so 50 gives 32767.5, rounded to 32768.
    // The axes store (v + 127) * 257: -127 gives 0, 0 gives 32639 and 128 gives 65535. A component
    // above the range is clipped, as 70000 is to 0xFFFF.
    struct TCase {
        uint32_t tag;
        int32_t written;
        int32_t component; // the index changed
        uint16_t stored;
        int32_t readBack;
    } const cases[] = {
        {kPropColourComponent0, 70000, 0, 0xFFFF, 0xFFFF},
        {kPropColourComponent1, 0x1234, 1, 0x1234, 0x1234},
        {kPropColourLightness, 50, 0, 32768, 50},
        {kPropColourLightness, 100, 0, 0xFFFF, 100},
        {kPropColourAxisA, -127, 1, 0, -127},
        {kPropColourAxisA, 128, 1, 0xFFFF, 128},
        {kPropColourAxisB, 0, 2, 127 * 257, 0},
    };
    // The rows run on one view without a reset, so each starts from what the earlier ones stored.
    // The checks after the loop rely on these leftovers.
    for (const TCase& c : cases) {
        Write(view.Get(), c.tag, c.written);
        EXPECT_EQ(view->Colour().components[c.component], c.stored) << std::hex << c.tag;
        const int32_t got = Read(view.Get(), c.tag);
        // The opponent axes are signed 16-bit values.
        const bool axis = c.tag == kPropColourAxisA || c.tag == kPropColourAxisB;
        // A negative axis value may come back with only its low 16 bits filled, for example
        // 0xFF81; the cast turns that into -127 again.
        EXPECT_EQ(axis ? static_cast<int16_t>(got) : got, c.readBack) << std::hex << c.tag;
    }
    EXPECT_TRUE(view->ChangedByProperty());
    EXPECT_TRUE(view->InitialColour() == target->colour) << "the initial colour stays";
    // The same value again changes nothing.
    EXPECT_EQ(Write(view.Get(), kPropColourComponent1, 0xFFFF), 0);
    // Component 1 still holds 0xFFFF from the axis A row that wrote 128, which is why the write
    // before this one answered 0. The value 0x10 differs, so a change is reported.
    EXPECT_EQ(Write(view.Get(), kPropColourComponent1, 0x10), kStatusChanged);
}

TEST_F(ColorViewTest, ASampleWithoutAColourAnswersNoComponents) {
    // With neither target nor command there is no colour to take, and Setup is deliberately not
    // called here.
    TempRef<CColorView> view = SampleOf(nullptr);
    int32_t status = 0;
    Read(view.Get(), kPropColourComponent0, &status);
    EXPECT_EQ(status, kStatusPropertyRefused);
    Read(view.Get(), kPropColourLightness, &status);
    EXPECT_EQ(status, kStatusPropertyRefused);
    EXPECT_TRUE(view->IsSetUp()) << "a read sets the sample up first";
}

TEST_F(ColorViewTest, TheModelConvertsTheColourWithoutColourManagement) {
    const TColor orange = Colour(kColorRGB, 0xFFFF, 0x8000, 0);
    // Each ink is 0xFFFF minus its primary: 0xFFFF gives 0, 0x8000 gives 0x7FFF and 0 gives
    // 0xFFFF. The smallest of the three is 0, so no black is split off.
    EXPECT_TRUE(ColourInModel(orange, kColourModelCMYK) ==
                Colour(kColorCMYK, 0, 0x7FFF, 0xFFFF, 0));
    EXPECT_TRUE(ColourInModel(orange, kColourModelLab) == orange) << "CIELAB needs management";
    EXPECT_TRUE(ColourInModel(orange, kColourModelNone) == orange);
    const TColor grey = Colour(kColorRGB, 0x4000, 0x4000, 0x4000);
    // All three inks come to 0xFFFF - 0x4000 = 0xBFFF. That shared amount moves into the fourth
    // component and leaves the others at 0.
    EXPECT_TRUE(ColourInModel(grey, kColourModelCMYK) == Colour(kColorCMYK, 0, 0, 0, 0xBFFF))
        << "the common part is black";

    TempRef<CColourTarget> target(new CColourTarget);
    // Has to be assigned before Setup, which is when the view picks the colour up.
    target->colour = orange;
    TempRef<CColorView> view = SampleOf(target.Get());
    view->Setup(0);
    EXPECT_EQ(Write(view.Get(), kPropColourModel, kColourModelCMYK), kStatusChanged);
    EXPECT_TRUE(view->Colour() == Colour(kColorCMYK, 0, 0x7FFF, 0xFFFF, 0));
    // Component 2 now reads the converted colour, 0xFFFF, where the RGB orange had 0.
    EXPECT_EQ(Read(view.Get(), kPropColourComponent2), 0xFFFF);
    EXPECT_EQ(Write(view.Get(), kPropColourModel, kColourModelCMYK), 0);
}

TEST_F(ColorViewTest, TheUpperHalfShowsTheInitialColourAndTheLowerTheEditedOne) {
    TempRef<CColourTarget> target(new CColourTarget); // red
    TempRef<CColorView> view = SampleOf(target.Get());
    view->Setup(0);
    // Two writes turn red into green; the initial colour is not touched by either.
    Write(view.Get(), kPropColourComponent0, 0);
    Write(view.Get(), kPropColourComponent1, 0xFFFF); // now green
    // The canvas has the size of the sample's frame, and its grey background makes unpainted
    // pixels recognisable.
    TOffscreenFocus canvas(50, 40, 0xFF808080);
    view->Draw(canvas.focus, CView::kPassAfter);
    EXPECT_EQ(canvas.Pixel(25, 5), 0xFFFF0000u) << "the initial red";
    // Rows 19 and 21 lie on either side of the middle, 40 / 2 = 20, and so pin down where the
    // halves meet.
    EXPECT_EQ(canvas.Pixel(25, 19), 0xFFFF0000u);
    EXPECT_EQ(canvas.Pixel(25, 21), 0xFF00FF00u) << "the edited green";
    EXPECT_EQ(canvas.Pixel(25, 35), 0xFF00FF00u);
    // A replaced target makes it forget the initial colour; the next set-up takes it anew.
    TempRef<TMessage> notice(new TMessage(kMsgChanged, target.Get()));
    TValue changedObject(target.Get(), kTypeObjectPtr);
    notice->AddElement(0x3B027, &changedObject, true);
    // The notice is handed to the view directly, so the check does not depend on notifications
    // being delivered.
    view->ColourChanged(notice.Get(), kNoticeTargetReplaced);
    EXPECT_EQ(view->InitialColour().kind, kColorTransparent);
    // A fresh canvas is needed: on the first one the old red would still be there, and an
    // unpainted upper half would go unnoticed.
    TOffscreenFocus after(50, 40, 0xFF808080);
    view->Draw(after.focus, CView::kPassAfter);
    EXPECT_EQ(after.Pixel(25, 5), 0xFF808080u) << "no initial colour, nothing painted";
    EXPECT_EQ(after.Pixel(25, 35), 0xFF00FF00u);
}

TEST_F(ColorViewTest, ACommandThatRefusesTheColourLeavesTheEditedColourShown) {
    const TRect frame(0, 0, IntToFixed(50), IntToFixed(40));
    TempRef<CRefusingCommand> command(new CRefusingCommand);
    // The target is null and the command takes its place, so both colours come from the command at
    // set-up.
    TempRef<CColorView> view(new CColorView(nullptr, nullptr, &frame, 0, command.Get(), 0, nullptr,
                                            nullptr, 0, 0, nullptr));
    ASSERT_EQ(view->Command(), command.Get());
    view->Setup(0);
    EXPECT_TRUE(view->Colour() == command->colour);
    EXPECT_TRUE(view->InitialColour() == command->colour);
    EXPECT_LT(Write(view.Get(), kPropColourComponent0, 0x8000), 0) << "the command's answer";
    EXPECT_EQ(command->offered, 1);
    // The edit stays in the view even though the command turned it down.
    EXPECT_EQ(view->Colour().components[0], 0x8000);
    TOffscreenFocus canvas(50, 40, 0xFF808080);
    view->Draw(canvas.focus, CView::kPassAfter);
    // The edited colour keeps the command's full blue beside the new red. The mask drops the blue
    // byte, and the red 0x8000 appears as 0x80.
    EXPECT_EQ(canvas.Pixel(25, 35) & 0xFFFFFF00u, 0xFF800000u) << "the edited colour is shown";
}

TEST_F(ColorViewTest, TheSampleAsksForFiftyByFortyUnlessItsSizeIsFixed) {
    TempRef<CColorView> view = SampleOf(nullptr);
    TLayoutPB free;
    view->DesiredSizeSelf(&free);
    EXPECT_EQ(free.desired, TPoint(IntToFixed(50), IntToFixed(40)));
    TLayoutPB fixed;
    // Both axes are fixed, so the 9 by 9 put in below must come back unchanged in place of the
    // sample's own 50 by 40.
    fixed.kindX = fixed.kindY = kLayoutPBFixed;
    fixed.desired = TPoint(IntToFixed(9), IntToFixed(9));
    view->DesiredSizeSelf(&fixed);
    EXPECT_EQ(fixed.desired, TPoint(IntToFixed(9), IntToFixed(9)));
}

} // namespace
