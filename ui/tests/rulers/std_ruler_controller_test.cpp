#include "ui/rulers/std_ruler_controller.h"

#include "core/kernel/temp_ref.h"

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

TEST(StdRulerControllerTest, AnUnknownInterfaceOrAnOuterObjectGivesNothing) {
    constexpr TGUID kOther = {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 4}};
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateMivoStdRulerController(nullptr, kOther, &out, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(out, nullptr);
    // Aggregation into an outer object comes with the window's own view controller.
    auto* outer = CreateMivoStdRulerController(nullptr, IID_IVLUnknown, &out, nullptr, nullptr, 0);
    ASSERT_TRUE(outer);
    auto* outerUnknown = static_cast<IVLUnknown*>(out);
    void* inner = reinterpret_cast<void*>(1);
    EXPECT_EQ(
        CreateMivoStdRulerController(outerUnknown, IID_IVLUnknown, &inner, nullptr, nullptr, 0),
        nullptr);
    EXPECT_EQ(inner, nullptr);
    EXPECT_EQ(
        CreateMivoStdRulerController(nullptr, IID_IVLRulerController, nullptr, nullptr, nullptr, 0),
        nullptr);
    outerUnknown->Release();
}

} // namespace
