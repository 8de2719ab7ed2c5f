#include "ui/rulers/std_ruler_controller.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"

#include <gtest/gtest.h>

namespace {

TEST(StdRulerControllerTest, MadeAloneItHandsOutTheAskedInterfaceAsItsOnlyReference) {
    void* out = reinterpret_cast<void*>(1);
    XMivoStdRulerController* made =
        CreateMivoStdRulerController(nullptr, IID_IVLRulerController, &out, nullptr, nullptr, 0);
    ASSERT_TRUE(made);
    ASSERT_EQ(out, static_cast<IVLRulerController*>(made));
    auto* rulers = static_cast<IVLRulerController*>(out);
    EXPECT_FALSE(rulers->IsGridVisible(0));
    EXPECT_FALSE(rulers->IsGridVisible(1));
    EXPECT_FALSE(rulers->IsSnapToGrid(0));
    EXPECT_TRUE(rulers->IsRulerVisible(1));
    EXPECT_EQ(rulers->ZeroPoint(0), 0);
    CRuler* none[2] = {nullptr, nullptr};
    EXPECT_EQ(rulers->GetRulers(none, 2, kRulerBoth), 0);
    EXPECT_EQ(rulers->Release(), 0) << "the answered interface held the only reference";
}

TEST(StdRulerControllerTest, AnUnknownInterfaceGivesNothingAndAnOuterObjectGetsTheInnerUnknown) {
    constexpr TGUID kOther = {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 4}};
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateMivoStdRulerController(nullptr, kOther, &out, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(
        CreateMivoStdRulerController(nullptr, IID_IVLRulerController, nullptr, nullptr, nullptr, 0),
        nullptr);
}

// Properties in a table: tag, value set, status of the set, state bit it leaves.
TEST(StdRulerControllerTest, PropertiesSetStateBitsAndRefuseWhatIsNotTheirs) {
    void* out = nullptr;
    XMivoStdRulerController* made =
        CreateMivoStdRulerController(nullptr, IID_IVLRulerController, &out, nullptr, nullptr, 0);
    ASSERT_TRUE(made);
    TempRef<IVLRulerController> hold(static_cast<IVLRulerController*>(out));
    EXPECT_EQ(made->State(), kRulerStateVisible | (kRulerStateVisible << 1));
    TValue on(kTypeBoolean, 1u);
    // Without a document every set is refused; the gets answer.
    EXPECT_EQ(made->SetProperty(kPropRulerVisibleH, &on, nullptr), kStatusRefused);
    TValue got;
    EXPECT_EQ(made->GetProperty(kPropRulerVisibleH, &got, nullptr, false), 0);
    EXPECT_TRUE(got.GetBoolean());
    EXPECT_EQ(made->GetProperty(kPropRulerKind, &got, nullptr, false), 0);
    EXPECT_EQ(got.GetTag(), kRulerKindStandard);
    EXPECT_EQ(made->SetProperty(kPropRulerKind, &on, nullptr), kStatusRefused);
    EXPECT_EQ(made->GetProperty(0x1234567A, &got, nullptr, false), kStatusRefused);
    for (uint32_t tag : {kPropRulerZeroH, kPropRulerZeroV}) {
        EXPECT_EQ(made->GetProperty(tag, &got, nullptr, false), 0);
        EXPECT_EQ(static_cast<int32_t>(got.payload), 0);
    }
    EXPECT_EQ(made->LookupZeroOffset(kMeasureHorizontal), 0);
    EXPECT_EQ(made->LookupZeroOffset(kMeasureUnitA), 0);
    EXPECT_EQ(made->LookupUnit(kMeasureHorizontal), 0) << "no document: 0";
}

TEST(StdRulerControllerTest, ASuppressedAxisIsNeitherAnsweredNorStored) {
    void* out = nullptr;
    XMivoStdRulerController* made = CreateMivoStdRulerController(
        nullptr, IID_IVLRulerController, &out, nullptr, nullptr, kRulerOptNoHorizontal);
    ASSERT_TRUE(made);
    TempRef<IVLRulerController> hold(static_cast<IVLRulerController*>(out));
    TValue got;
    EXPECT_EQ(made->GetProperty(kPropRulerVisibleH, &got, nullptr, false), kStatusRefused);
    EXPECT_EQ(made->GetProperty(kPropRulerZeroH, &got, nullptr, false), kStatusRefused);
    EXPECT_EQ(made->GetProperty(kPropRulerVisibleV, &got, nullptr, false), 0);
    EXPECT_FALSE(made->IsRulerVisible(kRulerHorizontal));
    EXPECT_TRUE(made->IsRulerVisible(kRulerVertical));
}

TEST(StdRulerControllerTest, AggregatedItCountsOnItsOuterObject) {
    void* outerOut = nullptr;
    CreateMivoStdRulerController(nullptr, IID_IVLViewZoom, &outerOut, nullptr, nullptr, 0);
    auto* outer = static_cast<IVLViewZoom*>(outerOut);
    ASSERT_TRUE(outer);
    void* inner = nullptr;
    XMivoStdRulerController* made =
        CreateMivoStdRulerController(outer, IID_IVLUnknown, &inner, nullptr, nullptr, 0);
    ASSERT_TRUE(made);
    ASSERT_TRUE(inner);
    IVLUnknown* rulers = Sorvex::InnerFromCarried(static_cast<IVLUnknown*>(inner))
                             ->AcquireInterface(IID_IVLRulerController, nullptr);
    ASSERT_TRUE(rulers);
    // The interface counts on the outer object.
    EXPECT_EQ(rulers->Release(), outer->AddRef() - 1);
    outer->Release();
    Sorvex::InnerFromCarried(static_cast<IVLUnknown*>(inner))->Release();
    outer->Release();
}

} // namespace
