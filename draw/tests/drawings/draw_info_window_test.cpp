// The drawing's info window as a double click opens it: a tool without a double click of its
// own opens it through the selection, for that selection; without a selection, for none. The
// selection offers it only while objects are selected.
#include "draw/tests/tools/undoable_fixture.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_info_window.h"
#include "draw/drawings/draw_selection.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <string>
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

// The window layer of a program without a desktop: one real window, open once made.
class TInfoWindows final : public ITemplateWindows {
public:
    TInfoWindows() : before(SetTemplateWindows(this)) {}
    ~TInfoWindows() { SetTemplateWindows(before); }
    TInfoWindows(const TInfoWindows&) = delete;
    TInfoWindows& operator=(const TInfoWindows&) = delete;
    CObject* FindWindow(uint32_t templateId) override {
        return templateId == kDrawInfoWindow && open ? window.Get() : nullptr;
    }
    void SelectWindow(CObject*) override {}
    CObject* CreateWindow(uint32_t, CObject*) override {
        window->AddRef();
        return window.Get();
    }
    void ShowWindow(CObject*) override { open = true; }
    void CloseWindow(CObject*) override { open = false; }
    TempRef<CWindow> window{new CWindow(nullptr, 0)};
    bool open = false;

private:
    ITemplateWindows* before;
};

class DrawInfoWindowShown : public UndoableRectTools {
protected:
    // The window's line of the tag as it shows it.
    std::string Line(uint32_t tag) {
        CView* view = windows.window->FindSubViewWithTag(tag, nullptr, 0);
        if (!view || !view->IsA(kCStaticTextClassTag)) return "(none)";
        return static_cast<CStaticText*>(view)->Text().ToUTF8();
    }
    std::vector<std::string> Lines() {
        return {Line(kDrawInfoCount), Line(kDrawInfoLeft), Line(kDrawInfoTop), Line(kDrawInfoWidth),
                Line(kDrawInfoHeight)};
    }
    TInfoWindows windows;
};

// The window shows the count and the bounds of the selected objects, and follows the
// selection while it is open: more objects, a move, nothing selected, and the selection gone.
TEST_F(DrawInfoWindowShown, TheOpenWindowFollowsTheSelection) {
    const TRect first(IntToFixed(10), IntToFixed(20), IntToFixed(50), IntToFixed(50));
    const TRect second(IntToFixed(60), IntToFixed(20), IntToFixed(100), IntToFixed(80));
    const int32_t a = Make(rectTool, &first);
    const int32_t b = Make(rectTool, &second);
    Select({a});
    OpenDrawInfoWindow(selection);
    ASSERT_TRUE(windows.open);
    const std::vector<std::string> one = Lines();
    EXPECT_EQ(one[0], "1");
    for (size_t i = 1; i < one.size(); ++i) {
        EXPECT_NE(one[i], "\u2014") << i;
        EXPECT_NE(one[i].find("pt"), std::string::npos) << one[i];
    }
    Select({a, b});
    const std::vector<std::string> two = Lines();
    EXPECT_EQ(two[0], "2");
    EXPECT_EQ(two[1], one[1]) << "the same left";
    EXPECT_NE(two[3], one[3]) << "wider";
    Select({b});
    const TPoint to(IntToFixed(5), IntToFixed(5));
    const TValue position(kTypePoint, &to, sizeof to, false);
    ASSERT_GE(selection->SetProperty(kPropObjectPosition, &position, nullptr), 0);
    const std::vector<std::string> moved = Lines();
    EXPECT_EQ(moved[0], "1");
    EXPECT_NE(moved[1], two[1]) << "moved left";
    // The mouse moves objects by messages posted to the drawing.
    const std::vector<std::string> before = Lines();
    TRect rect = second;
    TRect there = second;
    there.Offset(IntToFixed(30), 0);
    rectTool->SetDefRectWithMove(contents, b, &rect, &there, false);
    ASSERT_TRUE(Settle());
    EXPECT_NE(Lines()[1], before[1]) << "moved by the mouse";
    EXPECT_EQ(Lines()[3], before[3]) << "as wide as before";
    selection->DeSelect(0);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"0", "\u2014", "\u2014", "\u2014", "\u2014"}));
    Select({a});
    EXPECT_EQ(Line(kDrawInfoCount), "1");
    // The selection going leaves the window showing none.
    DrawInfoSelectionGone(selection);
    EXPECT_EQ(Line(kDrawInfoCount), "0");
    EXPECT_EQ(Line(kDrawInfoLeft), "\u2014");
}

} // namespace
