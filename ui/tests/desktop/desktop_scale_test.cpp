/*
 * Checks the desktop's static 16.16 pixel factors: they read 1.0 at first, keep what is set, and
 * return to 1.0 for zero or negative input.
 */
#include "ui/desktop/desktop_scale.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopScale, FactorsStartAtOneAndRefuseNonPositiveValues) {
    constexpr int32_t kOne = 0x10000;
    Sorvex::TPoint<int32_t> f{};
    CDesktop::GetUIPointToPixel(&f);
    EXPECT_EQ(f, (Sorvex::TPoint<int32_t>{kOne, kOne}));
    // 0x15555 is 87381 / 65536, about 1.3333.
    CDesktop::SetUIPointToPixel(0x15555, 2 * kOne);
    CDesktop::GetUIPointToPixel(&f);
    EXPECT_EQ(f, (Sorvex::TPoint<int32_t>{0x15555, 2 * kOne}));
    CDesktop::SetUIPointToPixel(0, -5);
    CDesktop::GetUIPointToPixel(&f);
    EXPECT_EQ(f, (Sorvex::TPoint<int32_t>{kOne, kOne}));
    CDesktop::GetUIPointToPixel(nullptr); // nothing to fill
}

} // namespace
