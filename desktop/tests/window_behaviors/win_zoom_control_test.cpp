// The platform side of a document window's zoom control: built for the control through the
// constructor list, it shows the factor as a whole percentage and maps a press on its three
// parts (the factor, zoom out, zoom in) to the control's commands.
#include "desktop/window_behaviors/win_zoom_control.h"

#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/scrolling/view_zoom.h"
#include "ui/views/layout/layouter.h"
#include "ui/zoom/zoom_steps.h"

#include <gtest/gtest.h>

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

    // A press on the buttons steps out and in; on the factor at 100 % it zooms in.
    for (const int32_t x :
         {kZoomControlFactorWidth + 4, kZoomControlFactorWidth + kZoomControlButtonWidth + 4, 10})
        EXPECT_EQ(member->HandleMouseDown(kTrackLeftButton, at(x), 0, 1, 0, 0, nullptr, nullptr),
                  1);
    EXPECT_EQ(zoom->steps, (std::vector<uint32_t>{kZoomStepOut, kZoomStepIn, kZoomStepIn}));
    EXPECT_EQ(member->HandleMouseDown(kTrackLeftButton, at(200), 0, 1, 0, 0, nullptr, nullptr), 0);
}

} // namespace
