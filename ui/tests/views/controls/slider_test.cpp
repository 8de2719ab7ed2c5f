// The slider: what a move performs, how a command's answer corrects the slider, a value set on
// the control, and the range that the command's target gives at set-up.
#include "ui/views/controls/value_controls.h"

#include "components/commands/command.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "ui/tests/views/controls/control_impl_fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

constexpr uint32_t kPropTestMin = 0x5D11001A;
constexpr uint32_t kPropTestMax = 0x5D11002A;
constexpr uint32_t kPropTestSteps = 0x5D11003A;
constexpr uint32_t kPropTestTicks = 0x5D11004A;

TValue FixedValue(double v) {
    return TValue(kTypeFixed,
                  static_cast<uintptr_t>(static_cast<uint32_t>(std::lround(v * 65536.0))));
}

// A command that takes values in whole steps within [0, 10] and answers the one it took.
class CStepCommand final : public CCommand {
public:
    int32_t Perform(CObject*, const TValue* parameter, int16_t, uint16_t) override {
        const double asked = parameter ? parameter->GetFixed() / 65536.0 : 0;
        performed.push_back(asked);
        taken = std::clamp(std::round(asked), 0.0, 10.0);
        return 0;
    }
    void GetInfo(CObject*, TCommandInfo* info) override {
        requestKinds.push_back(info->requestKind);
        if (info->value) *info->value = FixedValue(taken);
    }
    int32_t Available(CObject*) override { return available; }

    std::vector<double> performed;
    std::vector<uint16_t> requestKinds;
    double taken = 0;
    int32_t available = 1;
};

// The target: answers the properties it holds, refuses the others.
class CRangeTarget final : public CObject {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        auto found = answers.find(tag);
        if (found == answers.end()) return CObject::GetProperty(tag, out, parameter, flag);
        if (out) *out = found->second;
        return 0;
    }
    std::map<uint32_t, TValue> answers;
};

class SliderTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        EnterFakeControlImpls();
    }
    static CFakeSliderImpl* Impl() { return CFakeSliderImpl::last; }

    // A slider over [0, 10] in 11 positions with 5 ticks, with the command (may be null).
    TempRef<CSlider> Make(CCommand* command, uint16_t controlFlags = 0,
                          TSliderRangeProperties properties = {}) {
        TSliderRange range;
        range.minimum = 0;
        range.maximum = 10;
        range.positions = 11;
        range.ticks = 5;
        range.tickStyle = 2;
        TempRef<CSlider> made;
        made.Attach(CSlider::Create(nullptr, nullptr, nullptr, 0, command, 0, nullptr, nullptr,
                                    range, properties, 0, controlFlags, 0, nullptr));
        return made;
    }
};

TEST_F(SliderTest, ConstructionAttachesThePlatformSliderAndGivesItTheRange) {
    struct TCase {
        uint16_t controlFlags;
        bool hide;
        int32_t lastArgument;
    };
    for (const TCase& c : {TCase{0, false, 1}, TCase{0x0801, true, 0}}) {
        SCOPED_TRACE(c.controlFlags);
        TempRef<CSlider> slider = Make(nullptr, c.controlFlags);
        ASSERT_NE(Impl(), nullptr);
        EXPECT_EQ(slider->Impl(), static_cast<ISliderImpl*>(Impl()));
        EXPECT_EQ(Impl()->attached, 1);
        EXPECT_EQ(Impl()->hideIfDoesNotApply, c.hide);
        ASSERT_EQ(Impl()->ranges.size(), 1u);
        const auto& r = Impl()->ranges[0];
        EXPECT_EQ(r.min, 0);
        EXPECT_EQ(r.max, 10);
        EXPECT_EQ(r.steps, 11);
        EXPECT_EQ(r.ticks, 5);
        EXPECT_EQ(r.tickKind, 2);
        EXPECT_EQ(r.vertical, c.lastArgument);
    }
}

TEST_F(SliderTest, WithoutAPlatformSliderTheConstructionFails) {
    struct TCase {
        CObject* (*make)(uintptr_t, uintptr_t);
        uint32_t exceptionClass;
    };
    const TCase cases[] = {
        {[](uintptr_t, uintptr_t) -> CObject* { return nullptr; }, kCErrorExceptionClassTag},
        {[](uintptr_t, uintptr_t) -> CObject* { return new CObject; }, kCMissingInterfaceClassTag},
    };
    for (const TCase& c : cases) {
        EnterFakeImpl(kSliderImplTag, c.make);
        try {
            Make(nullptr);
            ADD_FAILURE() << "made without a platform slider";
        } catch (CException* x) {
            EXPECT_TRUE(x->IsA(c.exceptionClass));
            if (c.exceptionClass == kCErrorExceptionClassTag) {
                EXPECT_EQ(static_cast<CErrorException*>(x)->ErrorCode(), kStatusMissing);
            }
            x->Release();
        }
    }
}

TEST_F(SliderTest, AMovePerformsTheCommandAndTheSliderShowsWhatTheCommandTook) {
    TempRef<CStepCommand> command(new CStepCommand);
    TempRef<CSlider> slider = Make(command.Get());
    // A value the command takes as it is: the slider is left alone.
    slider->ValueChanged(4.0);
    ASSERT_EQ(command->performed.size(), 1u);
    EXPECT_DOUBLE_EQ(command->performed[0], 4.0);
    EXPECT_EQ(command->requestKinds.back(), kInfoValueRequest);
    EXPECT_TRUE(Impl()->values.empty());
    // One the command rounds: the slider jumps to the command's value.
    slider->ValueChanged(3.6);
    EXPECT_DOUBLE_EQ(command->performed[1], std::lround(3.6 * 65536) / 65536.0);
    ASSERT_EQ(Impl()->values.size(), 1u);
    EXPECT_DOUBLE_EQ(Impl()->values[0], 4.0);
    EXPECT_DOUBLE_EQ(slider->Value(), 4.0);
}

TEST_F(SliderTest, WithoutACommandTheSliderMovesFreely) {
    TempRef<CSlider> slider = Make(nullptr);
    slider->ValueChanged(7.25);
    EXPECT_DOUBLE_EQ(slider->Value(), 7.25);
    EXPECT_TRUE(Impl()->values.empty());
}

TEST_F(SliderTest, AValueSetOnTheControlMovesTheSliderAndMarksTheControlChanged) {
    TempRef<CSlider> slider = Make(nullptr);
    slider->SetControlFlags(0);
    TValue v = FixedValue(3.5); // 0x38000
    EXPECT_EQ(slider->SetValue(&v, nullptr), 0);
    ASSERT_EQ(Impl()->values.size(), 1u);
    EXPECT_DOUBLE_EQ(Impl()->values[0], 3.5);
    EXPECT_NE(slider->ControlFlags() & kControlDirty, 0);
}

TEST_F(SliderTest, SetupShowsTheCommandsValueAndAvailability) {
    TempRef<CStepCommand> command(new CStepCommand);
    command->taken = 6;
    TempRef<CSlider> slider = Make(command.Get());
    slider->Setup(0);
    ASSERT_FALSE(Impl()->values.empty());
    EXPECT_DOUBLE_EQ(Impl()->values.back(), 6.0);
    EXPECT_EQ(slider->ControlFlags() & kControlUnavailable, 0);
    command->available = 0;
    const size_t shown = Impl()->values.size();
    slider->Setup(0);
    EXPECT_EQ(Impl()->values.size(), shown) << "an unavailable command's value is not asked";
    EXPECT_NE(slider->ControlFlags() & kControlUnavailable, 0);
}

TEST_F(SliderTest, TheTargetsPropertiesGiveTheRangeAtEachSetup) {
    TempRef<CStepCommand> command(new CStepCommand);
    TempRef<CRangeTarget> target(new CRangeTarget);
    command->SetTarget(target.Get(), nullptr, 0);
    TSliderRangeProperties properties{kPropTestMin, kPropTestMax, kPropTestSteps, kPropTestTicks};
    TempRef<CSlider> slider = Make(command.Get(), 0, properties);
    // No property answers: the construction's range stays.
    slider->Setup(0);
    ASSERT_EQ(Impl()->ranges.size(), 2u);
    EXPECT_EQ(Impl()->ranges[1].max, 10);
    EXPECT_EQ(Impl()->ranges[1].steps, 11);
    // The maximum answers 200 and the positions 21: the range widens at the next set-up.
    target->answers[kPropTestMax] = TValue(kTypeInt32, uintptr_t{200});
    target->answers[kPropTestSteps] = TValue(kTypeInt32, uintptr_t{21});
    slider->Setup(0);
    ASSERT_EQ(Impl()->ranges.size(), 3u);
    EXPECT_EQ(Impl()->ranges[2].min, 0);
    EXPECT_EQ(Impl()->ranges[2].max, 200);
    EXPECT_EQ(Impl()->ranges[2].steps, 21);
    EXPECT_EQ(Impl()->ranges[2].ticks, 5);
    EXPECT_EQ(slider->ShownRange().maximum, 200);
    EXPECT_EQ(slider->ConstructedRange().maximum, 10);
    // The property goes again: back to the construction's maximum.
    target->answers.erase(kPropTestMax);
    slider->Setup(0);
    EXPECT_EQ(Impl()->ranges.back().max, 10);
}

TEST_F(SliderTest, TheConstructorListMakesASliderFromItsMessage) {
    TMessage message(kCSliderClassTag, nullptr);
    TValue minimum = FixedValue(1), maximum = FixedValue(5);
    message.AddElement(kElemSliderMinimum, &minimum, true);
    message.AddElement(kElemSliderMaximum, &maximum, true);
    TValue steps(kTypeInt16, uintptr_t{9});
    message.AddElement(kElemSliderPositions, &steps, true);
    TempRef<CObject> made(gConstructorList->Construct(&message));
    ASSERT_TRUE(CObject::IsA(made.Get(), kCSliderClassTag));
    ASSERT_EQ(Impl()->ranges.size(), 1u);
    EXPECT_EQ(Impl()->ranges[0].min, 1);
    EXPECT_EQ(Impl()->ranges[0].max, 5);
    EXPECT_EQ(Impl()->ranges[0].steps, 9);
}

} // namespace
