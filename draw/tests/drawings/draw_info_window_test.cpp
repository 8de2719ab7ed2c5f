// The drawing's info window as a double click opens it: a tool without a double click of its
// own opens it through the selection, for that selection; without a selection, for none. The
// selection offers it only while objects are selected.
#include "draw/tests/tools/undoable_fixture.h"

#include "core/kernel/value.h"
#include "draw/drawings/draw_info_window.h"
#include "draw/drawings/draw_selection.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<CObject*> gInfoOwners;

class DrawInfoWindow : public UndoableRectTools {
protected:
    void SetUp() override {
        UndoableRectTools::SetUp();
        gInfoOwners.clear();
        before =
            SetWindowOpener(kDrawInfoWindow, [](CObject* owner) { gInfoOwners.push_back(owner); });
    }
    void TearDown() override {
        SetWindowOpener(kDrawInfoWindow, before);
        UndoableRectTools::TearDown();
    }
    TWindowOpener before = nullptr;
};

TEST_F(DrawInfoWindow, AToolsDoubleClickOpensTheInfoWindowOfTheSelection) {
    const TRect frame(0, 0, 40 << 16, 30 << 16);
    const int32_t index = Make(rectTool, &frame);
    TValue window;
    EXPECT_LT(selection->GetProperty(kPropSelInfoWindow, &window, nullptr, false), 0)
        << "nothing selected";
    Select({index});
    ASSERT_EQ(selection->GetProperty(kPropSelInfoWindow, &window, nullptr, false), 0);
    EXPECT_EQ(window.GetTag(), kDrawInfoWindow);
    rectTool->DoubleClickAction(contents, selection, index, TPoint(5 << 16, 5 << 16));
    rectTool->DoubleClickAction(contents, nullptr, index, TPoint(5 << 16, 5 << 16));
    EXPECT_EQ(gInfoOwners, (std::vector<CObject*>{selection, nullptr}));
}

} // namespace
