#include "ui/scrolling/scroller_view.h"
#include "ui/scrolling/scroll_targeteer.h"

#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "ui/views/controls/control_impl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Sorvex::TInterfaceList;
using Sorvex::XBase;

namespace {

// A bar that records the states it is sent.
class XScrollerTestBar final : public XBase<TInterfaceList<ISorvexScrollbar>> {
public:
    bool IsZombie() override { return false; }
    void SetScrollTarget(IVLUnknown*) override {}
    int32_t Direction() override { return 0; }
    void SetState(int32_t t, int32_t v, int32_t p, uint32_t mask) override {
        states.push_back({t, v, p, mask});
    }
    void GetState(int32_t*, int32_t*, int32_t*) override {}
    void SetOption(int32_t) override {}
    int32_t Option() override { return 0; }
    struct TState {
        int32_t total, visible, position;
        uint32_t mask;
        bool operator==(const TState&) const = default;
    };
    std::vector<TState> states;
};

// A scroller of the given size in units over a content of the given extent.
TempRef<CScrollerView> ScrollerOver(int32_t width, int32_t height, float extentX, float extentY,
                                    uint16_t flags = 0) {
    const TRect frame(0, 0, IntToFixed(width), IntToFixed(height));
    TempRef<CScrollerView> scroller(new CScrollerView(nullptr, nullptr, &frame, 0, 0, flags));
    scroller->SetDataExtent(extentX, extentY);
    return scroller;
}

TempRef<ISorvexScrollEvents> EventsOf(CScrollerView* scroller) {
    return TempRef<ISorvexScrollEvents>(scroller->AcquireEvents());
}

} // namespace

TEST(ScrollerView, PositionsAreClampedToTheExtent) {
    struct Case {
        float extent;
        int32_t view, asked, reached;
    };
    const Case cases[] = {
        {100.0f, 300, 50, 0},     {100.0f, 300, -20, 0},    {1000.4f, 300, 5000, 701},
        {1000.4f, 300, 700, 700}, {1000.0f, 300, 701, 700}, {1000.0f, 300, -1, 0},
    };
    for (const Case& c : cases) {
        TempRef<CScrollerView> scroller = ScrollerOver(c.view, c.view, c.extent, c.extent);
        scroller->ScrollTo(1, c.asked);
        EXPECT_EQ(scroller->Position(1), c.reached) << c.extent << " " << c.asked;
    }
}

TEST(ScrollerView, BarsGetTruncatedTotalAndVisible) {
    TempRef<CScrollerView> scroller = ScrollerOver(300, 300, 0, 0);
    XScrollerTestBar* bar = new XScrollerTestBar;
    scroller->ConnectScrollbar(bar, 1);
    scroller->SetDataExtent(1000.4f, 1000.4f);
    ASSERT_FALSE(bar->states.empty());
    EXPECT_EQ(bar->states.back(), (XScrollerTestBar::TState{1000, 300, 0, 3}));
    EXPECT_TRUE(scroller->ScrollTo(1, 2000));
    EXPECT_EQ(bar->states.back(), (XScrollerTestBar::TState{0, 0, 701, kScrollStatePos}));
    // A smaller extent pulls the position back and tells the bar.
    scroller->SetDataExtent(1000.4f, 500.0f);
    EXPECT_EQ(scroller->Position(1), 200);
    EXPECT_EQ(bar->states.back(), (XScrollerTestBar::TState{500, 300, 200, 3}));
    bar->Release();
}

TEST(ScrollerView, LineStepAndPageScrolls) {
    TempRef<CScrollerView> scroller = ScrollerOver(400, 20, 5000, 5000);
    TempRef<ISorvexScrollEvents> events = EventsOf(scroller.Get());
    scroller->ScrollTo(0, 5);
    events->ScrollLine(nullptr, 0, false, 0);
    EXPECT_EQ(scroller->Position(0), 0);
    scroller->ScrollTo(0, 100);
    EXPECT_TRUE(events->StepScroll(nullptr, 0, 0, 0, 0));
    EXPECT_EQ(scroller->Position(0), 88);
    events->StepScroll(nullptr, 0, 3, 0, 0);
    EXPECT_EQ(scroller->Position(0), 100);
    events->ScrollPage(nullptr, 1, true, 0);
    EXPECT_EQ(scroller->Position(1), 12);
    events->ScrollPage(nullptr, 0, true, 0);
    EXPECT_EQ(scroller->Position(0), 488);
    events->ScrollLines(nullptr, 1, 3, 0);
    EXPECT_EQ(scroller->Position(1), 48);
    events->ScrollBy(nullptr, 1, -1000);
    EXPECT_EQ(scroller->Position(1), 0);
    // An axis that is neither 0 nor 1 does nothing.
    EXPECT_FALSE(events->ScrollBy(nullptr, 2, 10));
}

TEST(ScrollerView, AxisTurnedOffDoesNotScroll) {
    TempRef<CScrollerView> scroller = ScrollerOver(100, 100, 1000, 1000, kScrollerNoHorizontal);
    EXPECT_FALSE(scroller->ScrollTo(0, 50));
    EXPECT_TRUE(scroller->ScrollTo(1, 50));
    EXPECT_EQ(scroller->ScrollAxes(), kScrollAxisBitV | kScrollAxesShared);
    EXPECT_EQ(scroller->AcquireScrollEvents(0, IID_ISorvexScrollEvents), nullptr);
    TempRef<IVLUnknown> either(
        scroller->AcquireScrollEvents(kScrollAxisEither, IID_ISorvexScrollEvents));
    EXPECT_TRUE(either);
}

TEST(ScrollerView, PositionProperties) {
    TempRef<CScrollerView> scroller = ScrollerOver(100, 100, 1000, 1000);
    TValue to(kTypeInt32, 300);
    EXPECT_EQ(scroller->SetProperty(0xFD84A, &to, nullptr), 0x3C028);
    EXPECT_EQ(scroller->SetProperty(0xFD84A, &to, nullptr), 0);
    TValue out;
    EXPECT_EQ(scroller->GetProperty(0xFD84A, &out, nullptr, false), 0);
    EXPECT_EQ(out.GetInt32(), 300);
}

TEST(ScrollerView, ContentMovesAndOnlyOneIsTaken) {
    TempRef<CScrollerView> scroller = ScrollerOver(100, 100, 0, 0);
    TempRef<CContainer> content(new CContainer);
    content->SetSizeDirect({IntToFixed(500), IntToFixed(800)});
    scroller->AddSubView(content.Get(), nullptr, 0);
    EXPECT_FLOAT_EQ(scroller->Extent(0), 500.0f);
    EXPECT_FLOAT_EQ(scroller->Extent(1), 800.0f);
    TempRef<CContainer> second(new CContainer);
    scroller->AddSubView(second.Get(), nullptr, 0);
    EXPECT_EQ(scroller->SubViewCount(), 1);
    EXPECT_EQ(scroller->Content(), content.Get());
    scroller->ScrollTo(1, 40);
    EXPECT_EQ(content->Location().y, IntToFixed(-40));
    scroller->ScrollTo(0, 1000);
    EXPECT_EQ(content->Location().x, IntToFixed(-400));
}

TEST(ScrollerView, EventsOutliveTheViewAsAZombie) {
    ISorvexScrollEvents* events = nullptr;
    {
        TempRef<CScrollerView> scroller = ScrollerOver(100, 100, 1000, 1000);
        events = scroller->AcquireEvents();
        TempRef<ISorvexScrollEvents> again(scroller->AcquireEvents());
        EXPECT_EQ(again.Get(), events);
        EXPECT_FALSE(events->IsZombie());
        EXPECT_TRUE(events->ScrollLine(nullptr, 1, true, 0));
        EXPECT_EQ(scroller->Position(1), 12);
    }
    EXPECT_TRUE(events->IsZombie());
    EXPECT_FALSE(events->ScrollLine(nullptr, 1, true, 0));
    TempRef<IVLUnknown> unknown(events->AcquireInterface(IID_IVLUnknown));
    EXPECT_TRUE(unknown);
    EXPECT_EQ(events->AcquireInterface(IID_ISorvexScrollableView), nullptr);
    events->Release();
}

TEST(ScrollTargeteer, CommandsGoToTheTargetOfTheirAxis) {
    TempRef<CScrollerView> scroller = ScrollerOver(300, 300, 5000, 5000);
    CScrollTargeteer& h = HorizontalScrollTargeteer();
    CScrollTargeteer& v = VerticalScrollTargeteer();
    EXPECT_EQ(h.ScrollCommand(kScrollCodeEnd, false), kStatusNoScrollTarget);
    EXPECT_EQ(v.ScrollCommand(kScrollCodeHome, true), kStatusNoScrollTarget);
    TempRef<CContainer> content(new CContainer);
    content->SetSizeDirect({IntToFixed(5000), IntToFixed(5000)});
    scroller->AddSubView(content.Get(), nullptr, 0);
    SetScrollTargeteers(content.Get());
    ASSERT_NE(h.Target(), nullptr);
    EXPECT_EQ(v.Target(), h.Target());
    EXPECT_EQ(h.ScrollCommand(kScrollCodePageDown, false), 0); // the other axis's page: nothing
    EXPECT_EQ(scroller->Position(0), 0);
    EXPECT_EQ(scroller->Position(1), 0);
    EXPECT_EQ(v.ScrollCommand(kScrollCodePageDown, false), 0);
    EXPECT_EQ(scroller->Position(1), 288);
    EXPECT_EQ(h.ScrollCommand(kScrollCodeEnd, false), 0);
    EXPECT_EQ(scroller->Position(0), 4700);
    EXPECT_EQ(h.ScrollCommand(kScrollCodePageLeft, false), 0);
    EXPECT_EQ(scroller->Position(0), 4412);
    EXPECT_EQ(v.ScrollCommand(kScrollCodeHome, true), 0); // a query moves nothing
    EXPECT_EQ(scroller->Position(1), 288);
    EXPECT_EQ(v.ScrollCommand(kScrollCodeHome, false), 0);
    EXPECT_EQ(scroller->Position(1), 0);
    SetScrollTargeteers(nullptr);
    EXPECT_EQ(h.Target(), nullptr);
    EXPECT_EQ(v.Target(), nullptr);
}
