/*
 * Checks that GetIC answers one shared context while AcquireIC gives a new one per call, which the
 * caller deletes, and that an acquired context reports the host screen's dpi on both axes.
 */
#include "graphics/gdiplus/information_context.h"

#include "host/window/screens.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Sorvex::Win;
using HostGraphics::DeviceCaps;
using HostGraphics::kCapsLogPixelsX;
using HostGraphics::kCapsLogPixelsY;

TEST(InformationContext, SharedOnceAcquiredEachTime) {
    EXPECT_EQ(GetIC(), GetIC());
    std::unique_ptr<HostGraphics::TDeviceContext> a(AcquireIC()), b(AcquireIC());
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(DeviceCaps(*a, kCapsLogPixelsX), kDefaultScreenDpi);
}

TEST(InformationContext, AnswersTheScreensResolution) {
    const std::vector<THostScreen> saved = HostScreens();
    THostScreen screen = saved.front();
    screen.dpi = 120;
    ASSERT_TRUE(SetHostScreens({screen}));
    std::unique_ptr<HostGraphics::TDeviceContext> ic(AcquireIC());
    EXPECT_EQ(DeviceCaps(*ic, kCapsLogPixelsX), 120);
    EXPECT_EQ(DeviceCaps(*ic, kCapsLogPixelsY), 120);
    // The screen list is global, so later tests need the saved one back.
    SetHostScreens(saved);
}
