// The platform side of a document window's zoom control: built for the control through the
// constructor list, it shows the factor as a whole percentage and maps a press on its three
// parts (the factor, zoom out, zoom in) to the control's commands when the button goes up over
// the part it went down on.
#include "desktop/window_behaviors/win_zoom_control.h"

#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/messages/message_numbers.h"
#include "host/window/window_calls.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/tests/mouse/tracking_window.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/scrolling/view_zoom.h"
#include "ui/views/layout/layouter.h"
#include "ui/zoom/zoom_steps.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class XNotedViewZoom final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IVLViewZoom, IVLProperty>> {
public:
    int32_t GetZoom() override { return zoom; }
    bool SetZoom(int32_t z) override {
        zoom = z;
        return true;
    }
    int32_t GetProperty(uint32_t, TValue*, const TValue*, bool) override { return 0; }
    int32_t SetProperty(uint32_t, const TValue* value, const TValue*) override {
        steps.push_back(static_cast<uint32_t>(value->GetEnumeration()));
        return 0;
    }
    int32_t zoom = kZoomOne;
    std::vector<uint32_t> steps;
};

class WinZoomControlTest : public KernelTest {};

TEST_F(WinZoomControlTest, TheFactorShowsAsAPercentageAndEachPartHasItsCommand) {
    TempRef<XNotedViewZoom> zoom(new XNotedViewZoom);
    TempRef<CMivoZoomControl> control(new CMivoZoomControl(static_cast<IVLViewZoom*>(zoom.Get())));
    auto* member = static_cast<CWinZoomControl*>(control->FindBehavior(kCWinZoomControlClassTag));
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->View(), control.Get());
    EXPECT_EQ(member->Shown(), u"100%");
    for (const auto& [factor, text] : std::vector<std::pair<double, std::u16string>>{
             {1.5, u"150%"}, {0.125, u"13%"}, {1.0 / 3, u"33%"}, {8.0, u"800%"}, {-1.0, u"0%"}}) {
        control->Implementation()->ShowZoom(factor);
        EXPECT_EQ(member->Shown(), text) << factor;
    }

    TLayoutPB pb;
    member->DesiredSizeSelf(&pb);
    EXPECT_EQ(pb.desired, TPoint(IntToFixed(kZoomControlFactorWidth + 2 * kZoomControlButtonWidth),
                                 IntToFixed(kZoomControlHeight)));
    control->SetSizeDirect(pb.desired);
    const auto at = [](int32_t x) { return TPoint(IntToFixed(x), IntToFixed(8)); };
    EXPECT_EQ(member->PartAt(at(10)), kZoomCommandToggle);
    EXPECT_EQ(member->PartAt(at(kZoomControlFactorWidth + 4)), kZoomCommandOut);
    EXPECT_EQ(member->PartAt(at(kZoomControlFactorWidth + kZoomControlButtonWidth + 4)),
              kZoomCommandIn);
    EXPECT_EQ(member->PartAt(at(-1)), -1);
    EXPECT_EQ(member->PartAt(at(200)), -1);
}

// The control in a window of its own, where a press is tracked until the button goes up.
class WinZoomControlClickTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        host = std::make_unique<TTrackingWindow>(u"VorlanoZoomControlTest", 200, 40);
        control =
            TempRef<CMivoZoomControl>(new CMivoZoomControl(static_cast<IVLViewZoom*>(zoom.Get())));
        control->SetSizeDirect(
            TPoint(IntToFixed(kZoomControlFactorWidth + 2 * kZoomControlButtonWidth),
                   IntToFixed(kZoomControlHeight)));
        host->window->AddSubView(control.Get(), nullptr, 0);
        member = static_cast<CWinZoomControl*>(control->FindBehavior(kCWinZoomControlClassTag));
    }
    void TearDown() override {
        host.reset();
        control = TempRef<CMivoZoomControl>();
        CMouseTracker::ResetMultiClick();
        LoomTest::TearDown();
    }
    // A press at x released at toX (or cancelled with Escape); answers the press's answer.
    int32_t Click(int32_t x, int32_t toX, bool escape = false) {
        host->Drain();
        NoteHostKeyInput(kVKLButton, true, false);
        const auto lParam = [](int32_t at) {
            return static_cast<LPARAM>((8u << 16) | (static_cast<uint32_t>(at) & 0xFFFF));
        };
        PostMessageW(host->hwnd, kWMMouseMove, 0, lParam(toX));
        if (escape)
            PostMessageW(host->hwnd, kWMKeyDown, kVKEscape, 0);
        else
            PostMessageW(host->hwnd, kWMLButtonUp, 0, lParam(toX));
        return member->HandleMouseDown(kTrackLeftButton, TPoint(IntToFixed(x), IntToFixed(8)), 0, 1,
                                       0, 0, nullptr, nullptr);
    }

    TempRef<XNotedViewZoom> zoom{new XNotedViewZoom};
    std::unique_ptr<TTrackingWindow> host;
    TempRef<CMivoZoomControl> control;
    CWinZoomControl* member = nullptr;
};

TEST_F(WinZoomControlClickTest, APartActsWhenTheButtonGoesUpOverIt) {
    ASSERT_NE(member, nullptr);
    constexpr int32_t kOut = kZoomControlFactorWidth + 4;
    constexpr int32_t kIn = kZoomControlFactorWidth + kZoomControlButtonWidth + 4;
    // The buttons step out and in; the factor at 100 % zooms in.
    EXPECT_EQ(Click(kOut, kOut), 1);
    EXPECT_EQ(Click(kIn, kIn), 1);
    EXPECT_EQ(Click(10, 12), 1);
    EXPECT_EQ(zoom->steps, (std::vector<uint32_t>{kZoomStepOut, kZoomStepIn, kZoomStepIn}));
    // Released over another part, outside the control, or cancelled: nothing.
    EXPECT_EQ(Click(kOut, kIn), 1);
    EXPECT_EQ(Click(kIn, 190), 1);
    EXPECT_EQ(Click(kIn, kIn, true), 1);
    EXPECT_EQ(zoom->steps.size(), 3u);
    EXPECT_EQ(member->HandleMouseDown(kTrackLeftButton, TPoint(IntToFixed(190), IntToFixed(8)), 0,
                                      1, 0, 0, nullptr, nullptr),
              0)
        << "a press outside the parts is not the control's";
}

} // namespace
