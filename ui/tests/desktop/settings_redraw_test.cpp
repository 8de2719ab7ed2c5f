// A changed drawing-quality setting redraws every view of the desktop's frame view.
#include "core/kernel/application_hooks.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "graphics/gdiplus/gdiplus_settings.h"
#include "ui/desktop/desktop.h"
#include "ui/tests/recording_focus.h"

#include <gtest/gtest.h>

using namespace Sorvex::Win;

namespace {

// Fixed keeps 16 fractional bits: FR(10) is 10 * 65536 = 655360.
constexpr Fixed FR(int v) {
    return v << 16;
}

class TShownView : public CContainer {
public:
    TShownView() { SetVisibleOnScreen(true); }
};

// A desktop whose frame view (a recording root) holds two shown views.
class SettingsRedrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The global desktop is put aside for the test and comes back in TearDown, so other tests
        // don't meet this one.
        previous = gDesktop;
        gDesktop = nullptr;
        desktop = new CDesktop;
        desktop->SetFrameView(frame.Get());
        // The views span 10 to 50 and 60 to 100 across, so each has a left edge of its own to be
        // recognised by.
        for (int i = 0; i < 2; ++i) {
            auto* view = new TShownView;
            view->SetLocation({FR(10 + 50 * i), FR(10)});
            view->SetSizeDirect({FR(40), FR(30)});
            frame->AddSubView(view, nullptr, 0);
            view->Release();
        }
        // Starting from an empty list lets the tests count the redraws of a settings change alone,
        // without marks from placing the views.
        frame->marked.clear();
    }
    void TearDown() override {
        frame->RemoveAllSubViews(true);
        desktop->Release();
        gDesktop = previous;
    }

    CObject* previous = nullptr;
    CDesktop* desktop = nullptr;
    TempRef<TRecordingRoot> frame{new TRecordingRoot(FR(200), FR(100))};
};

} // namespace

TEST_F(SettingsRedrawTest, ANewValueRedrawsEveryViewAndAnEqualOneNone) {
    ASSERT_NE(gRedrawAllViews, nullptr);
    auto* settings = new XGDIPlusSingleton();
    TValue off(kTypeBoolean, 0);
    EXPECT_EQ(settings->SetProperty(kPropShapeSmoothing, &off, nullptr), kStatusPropertyChanged);
    ASSERT_EQ(frame->marked.size(), 2u);
    // The sum accepts either order of redrawing, yet catches one view marked twice: that would
    // give 20 or 120 instead of 70.
    EXPECT_EQ(frame->marked[0].left + frame->marked[1].left, FR(10) + FR(60));
    EXPECT_EQ(settings->SetProperty(kPropShapeSmoothing, &off, nullptr), 0);
    TValue quality(kTypeInt16, 1);
    EXPECT_EQ(settings->SetProperty(kPropTextRenderingQuality, &quality, nullptr),
              kStatusPropertyChanged);
    // Two marks from each real change; the equal value in between added none, or this would be 6.
    EXPECT_EQ(frame->marked.size(), 4u);
    settings->Release();
}

TEST_F(SettingsRedrawTest, WithoutAFrameViewNothingIsRedrawn) {
    // The fixture's own reference keeps the frame alive, so its list can still be read afterwards.
    desktop->SetFrameView(nullptr);
    gRedrawAllViews();
    EXPECT_TRUE(frame->marked.empty());
}
