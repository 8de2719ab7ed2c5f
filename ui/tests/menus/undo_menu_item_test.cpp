// The Edit menu's Undo and Redo entries: their commands have no target of their own and ask the
// undo behaviour behind where messages without a target go (the temporary selection here), so
// each entry is greyed while its direction has nothing to act on.
#include "components/commands/undo_command.h"

#include "core/kernel/temp_ref.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/application/undo/undoer.h"
#include "runtime/tests/dispatch_fixture.h"
#include "ui/menus/menu_item.h"
#include "ui/tests/menus/recording_menu_site.h"

#include <gtest/gtest.h>

namespace {

class CNoteUndoer : public CUndoer {
public:
    explicit CNoteUndoer(int* reversals)
        : CUndoer(nullptr, 0x1234, true, nullptr, kFrameworkUndoerNumber), reversals(reversals) {}
    void UndoRedo() override { ++*reversals; }
    int* reversals;
};

class UndoMenuItemTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        document = new CActor;
        undo = new CUndoBehavior;
        document->AttachBehavior(undo);
        selection = new CActor(nullptr, document);
        gTempSelTargeteer.SetTargetPiece(selection, nullptr);
    }
    void TearDown() override {
        gTempSelTargeteer.ClearTargetPiece(true);
        selection->Release();
        undo->Release();
        document->Release();
        main->SetUndoGroupId(0);
        DispatchTest::TearDown();
    }

    CActor* document = nullptr;
    CActor* selection = nullptr;
    CUndoBehavior* undo = nullptr;
    int reversals = 0;
};

TEST_F(UndoMenuItemTest, EachEntryIsGreyedUntilItsDirectionCanAct) {
    TempRef<CUndoCommand> undoCommand(new CUndoCommand(0, nullptr, 0, 1, 0));
    TempRef<CUndoCommand> redoCommand(new CUndoCommand(0, nullptr, 0, -1, 0));
    TempRef<CCommandMenuItem> undoItem(new CCommandMenuItem(undoCommand.Get(), nullptr, 0));
    TempRef<CCommandMenuItem> redoItem(new CCommandMenuItem(redoCommand.Get(), nullptr, 0));
    TRecordingMenuSite undoSite, redoSite;
    undoSite.Take(undoItem.Get());
    redoSite.Take(redoItem.Get());
    // What the pull-down does as it opens: each entry is set up.
    const auto open = [&] {
        undoItem->Setup(false);
        redoItem->Setup(false);
        return std::pair{undoSite.entries.at(0).enabled, redoSite.entries.at(0).enabled};
    };
    EXPECT_EQ(open(), std::pair(false, false)) << "an untouched document";

    main->SetUndoGroupId(4);
    TempRef<CNoteUndoer> change(new CNoteUndoer(&reversals));
    undo->AddUndo(change.Get());
    EXPECT_EQ(open(), std::pair(true, false)) << "after a change";

    undoSite.Choose(1, nullptr);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(reversals, 1);
    EXPECT_EQ(open(), std::pair(false, true)) << "after the undo";

    // Another window in front whose selection has no undo: both are greyed.
    CActor stranger;
    gTempSelTargeteer.SetTargetPiece(&stranger, nullptr);
    EXPECT_EQ(open(), std::pair(false, false));
    // The stranger goes with this scope: the targeteer lets go of it before.
    gTempSelTargeteer.SetTargetPiece(selection, nullptr);
}

} // namespace
