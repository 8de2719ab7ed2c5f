// The platform side of the radio bar: the segments its items make (one per group of items), the
// item a click chooses and performs, the states it keeps and the size it asks for.
#include "desktop/window_behaviors/win_radio_bar.h"

#include "components/commands/command.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"
#include "ui/views/controls/radio_bar.h"
#include "ui/views/layout/layouter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A list command of `count` items (without pictures), item `marked` its current value; it
// records the items performed.
class CItemsCommand : public CCommand {
public:
    void GetInfo(CObject*, TCommandInfo* info) override {
        if (info->item == 0) {
            info->kind = kCommandHasVariants | kInfoKindItemIcons;
            info->itemBase = count;
        } else if (info->state) {
            *info->state = info->item == marked ? 1 : 0;
        }
    }
    int32_t Perform(CObject*, const TValue*, int16_t item, uint16_t) override {
        performed.push_back(item);
        return 0;
    }
    int16_t count = 5;
    int16_t marked = 1;
    std::vector<int16_t> performed;
};

class WinRadioBarTest : public KernelTest {
protected:
    TempRef<CRadioBar> Bar(CCommand* command, int16_t nativeOption) {
        return TempRef<CRadioBar>(new CRadioBar(nullptr, nullptr, nullptr, 0, 0, nullptr, command,
                                                0, nullptr, nullptr, nullptr, nativeOption, 0, 0, 0,
                                                nullptr));
    }
    static CWinRadioBar* Member(CRadioBar* bar) {
        return static_cast<CWinRadioBar*>(bar->FindBehavior(kCWinRadioBarClassTag));
    }
};

TEST_F(WinRadioBarTest, SegmentsHoldGroupsOfItemsAndAClickMovesOnWithinTheGroup) {
    TempRef<CItemsCommand> command(new CItemsCommand);
    TempRef<CRadioBar> bar = Bar(command.Get(), 1);
    CWinRadioBar* member = Member(bar.Get());
    ASSERT_TRUE(member);
    EXPECT_EQ(bar->Impl() != nullptr, true);
    bar->Setup(0);
    EXPECT_EQ(member->ItemCount(), 5);
    EXPECT_EQ(member->GroupSize(), 2);
    EXPECT_EQ(member->SegmentCount(), 2) << "the fifth item is never shown";
    // The first item of the first group is chosen: a click chooses the second, then the first.
    EXPECT_EQ(member->Choose(0), 2);
    EXPECT_EQ(member->Choose(0), 1);
    EXPECT_EQ(command->performed, (std::vector<int16_t>{2, 1}));
    EXPECT_EQ(member->ItemState(1), 1);
    EXPECT_EQ(member->ItemState(2), 0);
}

TEST_F(WinRadioBarTest, AClickOnTheChosenSegmentKeepsItAndStillPerforms) {
    TempRef<CItemsCommand> command(new CItemsCommand);
    command->marked = 3;
    TempRef<CRadioBar> bar = Bar(command.Get(), 0);
    CWinRadioBar* member = Member(bar.Get());
    ASSERT_TRUE(member);
    bar->Setup(0);
    EXPECT_EQ(member->SegmentCount(), 5);
    EXPECT_EQ(member->Choose(2), 3);
    EXPECT_EQ(member->ItemState(3), 1);
    EXPECT_EQ(command->performed, (std::vector<int16_t>{3}));
    EXPECT_EQ(member->Choose(7), 0) << "no such segment";
    // State 3 counts as not chosen; indexes outside the items are ignored.
    member->SetItemState(3, 3);
    EXPECT_EQ(member->ItemState(3), 0);
    member->SetItemState(9, 1);
    member->SetItemState(0, 1);
    EXPECT_EQ(member->ItemState(9), -1);
}

TEST_F(WinRadioBarTest, AnEmptyBarSetsItselfUpBeforeItSaysItsSize) {
    TempRef<CItemsCommand> command(new CItemsCommand);
    command->count = 0;
    TempRef<CRadioBar> bar = Bar(command.Get(), 0);
    CWinRadioBar* member = Member(bar.Get());
    ASSERT_TRUE(member);
    TLayoutPB pb;
    member->DesiredSizeSelf(&pb);
    EXPECT_EQ(pb.desired.x, IntToFixed(4)) << "the classic frame alone";
    EXPECT_EQ(pb.desired.y & 0xFFFF, 0) << "whole points";
    EXPECT_GE(pb.desired.y, IntToFixed(6));
    command->count = 3;
    TempRef<CRadioBar> filled = Bar(command.Get(), 0);
    member = Member(filled.Get());
    member->DesiredSizeSelf(&pb);
    EXPECT_EQ(member->ItemCount(), 3) << "the size asked for set the bar up";
    EXPECT_EQ(pb.desired.x, 3 * member->SegmentWidth() + IntToFixed(4));
}

} // namespace
