// The drawing selection's Tab key: with one object selected it steps through the objects a user
// can select by themselves (forwards, and backwards with Shift), passing over hidden objects and
// the members of groups; in curve-edit mode it steps through the selected curve's points, the
// first and last handle of a closed curve together. The arrow keys need a view to move by.
#include "draw/tests/tools/undoable_fixture.h"

#include "draw/tests/modification_record.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/lists/list32.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_selection.h"
#include "draw/tools/group_tool.h"
#include "draw/tools/poly_tool.h"
#include "runtime/application/dispatch/msg_dispatcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kKeyTabOnly = 9;
constexpr uint8_t kKeysShift = 0x02;
constexpr uint8_t kKeysCtrl = 0x10;
constexpr uint32_t kKeysGroupCommand = 0x014E6830;
constexpr int32_t kKeysNoViewStatus = static_cast<int32_t>(0x8003C068);

// Four rectangles stand in a row and keys are handed to the selection directly. Tab changes the
// selection within that call, so its result can be read at once, while the group command is posted
// and has to be settled first.
class DrawSelectionKeys : public UndoableRectTools {
protected:
    void SetUp() override {
        UndoableRectTools::SetUp();
        module->LookupTool(kCGroupDToolClassTag, true);
        // Shift reverses Tab, as the program's tables say for a click on an object.
        ASSERT_TRUE(AddModification(app, 0x014F6814, kKeysShift, 0x014F6817));
        // The left edges are 0, 40, 80 and 120, each rectangle 20 wide, and the objects get the
        // indices 1 to 4.
        for (int k = 0; k < 4; ++k) {
            const TRect r(F(40 * k), F(0), F(40 * k + 20), F(20));
            Make(rectTool, &r);
        }
    }
    int32_t Key(uint16_t key, uint8_t modifiers = 0) {
        return selection->HandleKeyEvent(false, key, modifiers, nullptr, nullptr);
    }
    void Hide(int32_t index) {
        THeldDrawRecord held(contents, index, true);
        drawrec::PutFlags(&held.handle, drawrec::Flags(&held.handle) | kDrawObjHidden);
    }
    // A polygon of the points, closed or open, at the top of the drawing.
    int32_t Polygon(const std::vector<TPoint>& points, bool closed) {
        auto* polyTool = static_cast<CPolyDTool*>(module->LookupTool(kCPolyDToolClassTag, true));
        // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_NE(polyTool, nullptr);
        TDrawObjHeader h{};
        h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(kCPolyDToolClassTag);
        std::vector<uint8_t> r(sizeof h);
        std::memcpy(r.data(), &h, sizeof h);
        const int32_t poly = Append(r);
        std::vector<TPoint> all = points;
        if (closed) all.push_back(points.front());
        TValueList list;
        PointListValue(all, &list);
        EXPECT_EQ(polyTool->Create(contents, poly, &list, nullptr), 0);
        THeldDrawRecord held(contents, poly, true);
        CPolyDTool::RederiveClosed(&held.handle);
        return poly;
    }
    // An object without a list of selected handles gives an empty vector. The list counts from
    // one, and TempRef gives back the reference when the function ends.
    std::vector<int32_t> Handles(int32_t index) {
        std::vector<int32_t> out;
        TempRef<CList32> list(selection->GetSelectedHandles(index));
        for (int32_t i = 1; list && i <= list->Count(); ++i)
            out.push_back(list->At(i));
        return out;
    }
};

TEST_F(DrawSelectionKeys, TabStepsThroughTheObjectsAndShiftTabBack) {
    struct TCase {
        int32_t from;
        uint8_t modifiers;
        int32_t to;
    };
    // The walk wraps at both ends: from 4 Tab goes on to 1, and from 1 Shift+Tab goes back to 4.
    const TCase cases[] = {{1, 0, 2}, {4, 0, 1}, {1, kKeysShift, 4}, {3, kKeysShift, 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " modifiers " << int(c.modifiers));
        // Selecting anew for each case keeps it independent of where the one before ended.
        Select({c.from});
        EXPECT_EQ(Key(kKeyTabOnly, c.modifiers), kKeyHandled);
        EXPECT_EQ(selection->Selected(), std::vector<int32_t>{c.to});
    }
}

TEST_F(DrawSelectionKeys, TabPassesOverHiddenObjectsAndGroupMembers) {
    Hide(2);
    // Object 2 is hidden, so the step from 1 has to land on 3.
    Select({1});
    EXPECT_EQ(Key(kKeyTabOnly), kKeyHandled);
    EXPECT_EQ(selection->Selected(), std::vector<int32_t>{3}) << "the hidden one is passed over";
    // Grouping the third and fourth: Tab from the first goes to the group, never a member.
    Select({3, 4});
    TempRef<TMessage> group(new TMessage(kKeysGroupCommand, nullptr));
    // Posted messages run later; Settle has to finish before the group exists and is the
    // selection.
    app->MsgDispatcher()->PostMessage(group.Get(), selection, nullptr, kPostRecord);
    ASSERT_TRUE(Settle());
    const std::vector<int32_t> grouped = selection->Selected();
    ASSERT_EQ(grouped.size(), 1u);
    ASSERT_TRUE(contents->IsGroupObject(grouped[0]));
    // From 1 the walk meets the hidden 2 and the members 3 and 4 and stops at none of them, so the
    // group comes next and the first object follows after it.
    Select({1});
    EXPECT_EQ(Key(kKeyTabOnly), kKeyHandled);
    EXPECT_EQ(selection->Selected(), grouped);
    EXPECT_EQ(Key(kKeyTabOnly), kKeyHandled);
    EXPECT_EQ(selection->Selected(), std::vector<int32_t>{1}) << "round to the first again";
}

TEST_F(DrawSelectionKeys, TabIsLeftToOthersWithCtrlOrWithoutOneSelectedObject) {
    Select({1});
    EXPECT_EQ(Key(kKeyTabOnly, kKeysCtrl), kKeyNotHandled);
    EXPECT_EQ(selection->Selected(), std::vector<int32_t>{1});
    Select({1, 2});
    // The answer to the key is not compared here; what counts is that the selection of two is
    // unchanged.
    Key(kKeyTabOnly);
    EXPECT_EQ(selection->Selected(), (std::vector<int32_t>{1, 2})) << "two objects stay selected";
    // Alone in its drawing an object stays selected: the walk comes back to it.
    for (int32_t i = 2; i <= 4; ++i)
        Hide(i);
    Select({1});
    // The key counts as handled although the selection ends where it began.
    EXPECT_EQ(Key(kKeyTabOnly), kKeyHandled);
    EXPECT_EQ(selection->Selected(), std::vector<int32_t>{1});
}

TEST_F(DrawSelectionKeys, TabInCurveEditModeStepsThroughThePoints) {
    const int32_t open =
        Polygon({TPoint(F(0), F(100)), TPoint(F(20), F(100)), TPoint(F(40), F(110)),
                 TPoint(F(60), F(100)), TPoint(F(80), F(120))},
                false);
    // The curve is selected before the mode is switched on, and the check of EditsHandles confirms
    // that Tab will now walk points instead of objects.
    Select({open});
    selection->SetCurveEditMode(true, kDeSelectSilent);
    ASSERT_TRUE(selection->EditsHandles());
    EXPECT_EQ(Key(kKeyTabOnly), kKeyHandled);
    EXPECT_EQ(Handles(open), std::vector<int32_t>{1}) << "none selected: the first point";
    // Handle 1 is still selected from the step before. Clearing it first leaves 5 as the only
    // starting point.
    selection->DeSelectAllHandles(0);
    selection->AddHandleToSelection(open, 5);
    EXPECT_EQ(Key(kKeyTabOnly), kKeyHandled);
    EXPECT_EQ(Handles(open), std::vector<int32_t>{1}) << "after the last comes the first";
    EXPECT_EQ(Key(kKeyTabOnly, kKeysShift), kKeyHandled);
    // With five points, going back from 1 wraps to 5, and the next step back gives 4.
    EXPECT_EQ(Handles(open), std::vector<int32_t>{5}) << "and back before the first";
    EXPECT_EQ(Key(kKeyTabOnly, kKeysShift), kKeyHandled);
    EXPECT_EQ(Handles(open), std::vector<int32_t>{4});
}

TEST_F(DrawSelectionKeys, TabOnAClosedCurveKeepsItsFirstAndLastHandleTogether) {
    const int32_t closed = Polygon(
        {TPoint(F(0), F(100)), TPoint(F(40), F(100)), TPoint(F(40), F(140)), TPoint(F(0), F(140))},
        true);
    Select({closed});
    selection->SetCurveEditMode(true, kDeSelectSilent);
    bool isClosed = false;
    // The tool counts the stored points, the repeated one included: four corners give five
    // handles, and handles 1 and 5 lie on the same spot.
    const int32_t count =
        contents->GetPrimitiveToolClass(closed)->CountElements(contents, closed, &isClosed);
    ASSERT_TRUE(isClosed);
    ASSERT_EQ(count, 5) << "the closing point repeats the first";
    // With nothing selected Tab starts at the first handle, and on a closed curve that brings
    // handle 5 along.
    EXPECT_EQ(Key(kKeyTabOnly), kKeyHandled);
    EXPECT_EQ(Handles(closed), (std::vector<int32_t>{1, 5}));
    // The pair counts as one stop, so the next one is 2.
    EXPECT_EQ(Key(kKeyTabOnly), kKeyHandled);
    EXPECT_EQ(Handles(closed), std::vector<int32_t>{2});
    selection->DeSelectAllHandles(0);
    selection->AddHandleToSelection(closed, 4);
    // After 4 comes 5, which is the same point as 1, so both are selected.
    EXPECT_EQ(Key(kKeyTabOnly), kKeyHandled);
    EXPECT_EQ(Handles(closed), (std::vector<int32_t>{1, 5})) << "the last comes with the first";
    // Going back from the pair leads to 4; stopping at 5 would stay on the same point.
    EXPECT_EQ(Key(kKeyTabOnly, kKeysShift), kKeyHandled);
    EXPECT_EQ(Handles(closed), std::vector<int32_t>{4});
}

TEST_F(DrawSelectionKeys, AnArrowKeyWithoutAViewIsRefusedAndWithoutSelectionLeftToOthers) {
    // Key 39 is the right arrow. Without a selection, or with Ctrl, it is declined before any view
    // is asked for.
    EXPECT_EQ(Key(39), kKeyNotHandled) << "nothing selected";
    Select({1});
    EXPECT_EQ(Key(39, kKeysCtrl), kKeyNotHandled);
    // Zero stands for no error seen: if nothing is thrown, or an exception of another class
    // arrives, the comparison below fails.
    int32_t status = 0;
    try {
        Key(39);
    } catch (CException* e) {
        if (e->IsA(kCErrorExceptionClassTag))
            status = static_cast<CErrorException*>(e)->ErrorCode();
        e->Release();
    }
    EXPECT_EQ(status, kKeysNoViewStatus);
    // The refused move must leave no undo step behind.
    EXPECT_FALSE(undo->CanUndo());
}

} // namespace
