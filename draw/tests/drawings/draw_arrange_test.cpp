// The stacking order of a drawing's objects: to the front, to the back, one level up or down
// past the next object the moved one overlaps, with undo and redo of the moves; and the
// selection's stacking command that the Draw menu sends.
#include "draw/tests/tools/undoable_fixture.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/list32.h"
#include "components/commands/command.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_undoer.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/tests/dispatch_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class DrawArrange : public UndoableRectTools {
protected:
    void SetUp() override {
        UndoableRectTools::SetUp();
        // A and C overlap, B and D overlap; no other pair does.
        for (const TRect& r : {TRect(F(0), F(0), F(10), F(10)), TRect(F(100), F(0), F(110), F(10)),
                               TRect(F(5), F(5), F(15), F(15)), TRect(F(102), F(2), F(108), F(8))})
            Make(rectTool, &r);
    }
    // The Draw menu's command as the menu sends it: the code is the item's value.
    void Arrange(uint32_t mode, std::vector<int32_t> indexes) {
        selection->DeSelect(0);
        for (const int32_t index : indexes)
            selection->AddToSelection(index);
        TempRef<TMessage> message(new TMessage(0x014E6820, nullptr));
        TValue code(0x0008D000, uintptr_t{mode});
        message->AddElement(kElemPerformParameter, &code, true);
        app->MsgDispatcher()->PostMessage(message.Get(), selection, nullptr, kPostRecord);
        ASSERT_TRUE(Settle());
    }
    bool Restack(uint32_t mode, std::vector<int32_t> indexes) {
        TempRef<CList32> list(new CList32(nullptr, 0, 0, 0, 0));
        list->AppendValues(indexes.data(), static_cast<int32_t>(indexes.size()), true);
        return contents->DoArrange(mode, list.Get());
    }
    // The objects from the back to the front, each named by its letter.
    std::string Order() {
        std::string out;
        for (int32_t i = 1; i <= contents->Count(); ++i) {
            const Fixed left = Header(i).bounds.left;
            out += left == F(0) ? 'A' : left == F(100) ? 'B' : left == F(5) ? 'C' : 'D';
        }
        return out;
    }

};

TEST_F(DrawArrange, EachModeRestacksAsItSaysAndUndoPutsTheOrderBack) {
    const struct {
        const char* what;
        uint32_t mode;
        std::vector<int32_t> indexes;
        const char* order;
    } cases[] = {
        {"two to the front, in their order", CDrawContents::kArrangeToFront, {1, 3}, "BDAC"},
        {"two to the back, in their order", CDrawContents::kArrangeToBack, {2, 4}, "BDAC"},
        {"up past the next object it overlaps", CDrawContents::kArrangeLevelUp, {1}, "BCAD"},
        {"up one step when nothing above overlaps", CDrawContents::kArrangeLevelUp, {3}, "ABDC"},
        {"down past the next object it overlaps", CDrawContents::kArrangeLevelDown, {4}, "ADBC"},
        {"down to the bottom object it overlaps", CDrawContents::kArrangeLevelDown, {3}, "CABD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Order(), "ABCD");
        Arrange(c.mode, c.indexes);
        EXPECT_EQ(Order(), c.order);
        ASSERT_TRUE(undo->CanUndo());
        undo->Undo();
        EXPECT_EQ(Order(), "ABCD") << "undone";
        undo->Redo();
        EXPECT_EQ(Order(), c.order) << "redone";
        undo->Undo();
    }
}

TEST_F(DrawArrange, WhatIsInPlaceAlreadyOrUnknownMovesNothing) {
    EXPECT_FALSE(Restack(CDrawContents::kArrangeToFront, {4}));
    EXPECT_FALSE(Restack(CDrawContents::kArrangeToBack, {1}));
    EXPECT_FALSE(Restack(CDrawContents::kArrangeLevelUp, {4}));
    EXPECT_FALSE(Restack(CDrawContents::kArrangeLevelDown, {1}));
    EXPECT_FALSE(Restack(0x41424344, {1, 2}));
    EXPECT_FALSE(Restack(CDrawContents::kArrangeToFront, {0, 9}));
    EXPECT_FALSE(Restack(CDrawContents::kArrangeToFront, {}));
    EXPECT_TRUE(Restack(CDrawContents::kArrangeToFront, {2, 2})) << "listed twice, moved once";
    EXPECT_EQ(Order(), "ACDB");
}

// The query tells the menu whether anything is selected.
TEST_F(DrawArrange, TheCommandIsAvailableOnlyWithASelection) {
    TMessage query(0x014E6820 | kMsgQueryBit, nullptr);
    EXPECT_EQ(static_cast<int32_t>(selection->Message(&query)), kStatusNotAvailable);
    selection->AddToSelection(1);
    EXPECT_EQ(selection->Message(&query), 0);
}

} // namespace
