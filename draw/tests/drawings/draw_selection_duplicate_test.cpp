// The drawing selection's Duplicate: copies of the selected objects (a group with its members)
// come at the duplication offset, selected in place of the originals, as one step that undo
// takes back; the command is not available without objects or with a curve's points selected.
#include "draw/tests/tools/undoable_fixture.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_selection.h"
#include "draw/tools/group_tool.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/selections/selection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kMsgDuplicateCommand = 0x000678E0;
constexpr uint32_t kMsgGroupCommand = 0x014E6830;

// The two rectangles are 20 wide and 30 high, so a mistaken swap of the axes would show in the
// compared bounds.
class DrawDuplicate : public UndoableRectTools {
protected:
    void SetUp() override {
        UndoableRectTools::SetUp();
        module->LookupTool(kCGroupDToolClassTag, true);
        // The duplication state belongs to the module, not to the fixture's objects. It is cleared
        // before and after each test so that an earlier duplication cannot affect the offset of a
        // later one.
        CDrawModule::ResetDuplSelection(nullptr);
        for (const Fixed left : {F(0), F(100)}) {
            const TRect r(left, F(0), left + F(20), F(30));
            Make(rectTool, &r);
        }
    }
    void TearDown() override {
        CDrawModule::ResetDuplSelection(nullptr);
        UndoableRectTools::TearDown();
    }
    // Asks whether the command is available without running it, so the drawing stays as it is.
    int32_t Query() {
        TMessage query(kMsgDuplicateCommand | kMsgQueryBit, nullptr);
        return static_cast<int32_t>(selection->Message(&query));
    }
    // The bounds of the visible top-level objects from the back.
    std::vector<TRect> Shown() {
        std::vector<TRect> out;
        for (int32_t i = 1; i <= contents->Count(); ++i) {
            const TDrawObjHeader h = Header(i);
            if (!(h.flags & kDrawObjHidden) && !h.parentRef) out.push_back(h.bounds);
        }
        return out;
    }
    // The same distance is added on both axes and the size is kept: (100, 0, 120, 30) moved by 20
    // becomes (120, 20, 140, 50).
    TRect Moved(const TRect& r, Fixed by) {
        return TRect(r.left + by, r.top + by, r.right + by, r.bottom + by);
    }
};

TEST_F(DrawDuplicate, CopiesComeAtTheOffsetSelectedAndGoWithOneUndo) {
    const std::vector<TRect> before = Shown();
    ASSERT_EQ(before.size(), 2u);
    Select({1, 2});
    Command(kMsgDuplicateCommand);
    const std::vector<TRect> after = Shown();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0], before[0]) << "the originals stay where they were";
    EXPECT_EQ(after[1], before[1]);
    // The copies are placed above the originals and keep their order, so entry 2 belongs to the
    // first rectangle and entry 3 to the second.
    EXPECT_EQ(after[2], Moved(before[0], F(20)));
    EXPECT_EQ(after[3], Moved(before[1], F(20)));
    EXPECT_EQ(selection->Selected(), (std::vector<int32_t>{3, 4})) << "the copies are selected";
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_EQ(Shown(), before);
    // Had each copy been recorded by itself, one undo would leave a further step here.
    EXPECT_FALSE(undo->CanUndo()) << "one step took both copies back";
    undo->Redo();
    EXPECT_EQ(Shown(), after);
}

TEST_F(DrawDuplicate, AGroupIsDuplicatedWithItsMembersAndACopyOfTheCopyGoesFurther) {
    Select({1, 2});
    Command(kMsgGroupCommand);
    const std::vector<int32_t> grouped = selection->Selected();
    ASSERT_EQ(grouped.size(), 1u);
    const TRect group = Header(grouped[0]).bounds;
    // Counted after grouping, so the group's own record is already included and the growth of 3
    // comes from the copy alone.
    const int32_t objects = contents->Count();
    Command(kMsgDuplicateCommand);
    const std::vector<int32_t> copy = selection->Selected();
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_TRUE(contents->IsGroupObject(copy[0]));
    EXPECT_EQ(contents->Count(), objects + 3) << "the group and its two members";
    EXPECT_EQ(Header(copy[0]).bounds, Moved(group, F(20)));
    // The first copy is now the selection, so this duplicates the copy. It lands 20 beyond it,
    // which is 40 from the original group.
    Command(kMsgDuplicateCommand);
    const std::vector<int32_t> again = selection->Selected();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(Header(again[0]).bounds, Moved(group, F(40)));
}

TEST_F(DrawDuplicate, TheCommandNeedsObjectsAndNoSelectedPoints) {
    EXPECT_EQ(Query(), kStatusNotAvailable) << "nothing selected";
    Select({1});
    EXPECT_EQ(Query(), 0);
    // The object stays selected, but adding one of its handles is enough to turn the answer from
    // available to not available.
    selection->AddHandleToSelection(1, 1);
    EXPECT_EQ(Query(), kStatusNotAvailable) << "a handle is selected";
}

} // namespace
