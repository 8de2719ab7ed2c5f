// The platform side of the pop-down menu: the menu it makes for the control holds the entries
// of the control's command (anew when the command changes), and the button refuses a tool tip.
#include "desktop/window_behaviors/win_popdown_menu.h"

#include "components/commands/command.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "core/tests/kernel_fixture.h"
#include "host/window/controls/control_font.h"
#include "host/window/window_fonts.h"
#include "ui/menus/menu.h"
#include "ui/views/controls/popup_menu_control.h"
#include "ui/views/layout/layouter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A list command whose entries are the given names.
class CNamesCommand : public CCommand {
public:
    explicit CNamesCommand(std::vector<std::string> n) : names(std::move(n)) {}
    void GetInfo(CObject*, TCommandInfo* info) override {
        if (info->item == 0) {
            info->kind = kCommandHasVariants;
            info->itemBase = static_cast<int16_t>(names.size());
            return;
        }
        if (info->name && info->item >= 1 && info->item <= static_cast<int16_t>(names.size())) {
            TempRef<CStr> text(CStr::Create(names[static_cast<size_t>(info->item - 1)].c_str()));
            const TValue named(text.Get(), kCStrClassTag);
            info->name->Set(&named, true);
        }
    }
    int32_t Perform(CObject*, const TValue*, int16_t item, uint16_t) override {
        performed.push_back(item);
        return 0;
    }
    std::vector<std::string> names;
    std::vector<int16_t> performed;
};

class WinPopdownMenuTest : public KernelTest {};

TEST_F(WinPopdownMenuTest, TheMenuHoldsTheCommandsEntriesAndFollowsANewCommand) {
    TempRef<CNamesCommand> command(new CNamesCommand({"Row above", "Row below", "Column"}));
    TempRef<CPopDownMenu> button(new CPopDownMenu(nullptr, nullptr, nullptr, 0, command.Get(), 0,
                                                  nullptr, nullptr, nullptr, 0, nullptr, 0, 0,
                                                  nullptr));
    auto* member = static_cast<CWinPopdownMenu*>(button->FindBehavior(kCWinPopdownMenuClassTag));
    ASSERT_TRUE(member);
    ASSERT_TRUE(member->Menu());
    EXPECT_FALSE(member->IsEmpty());
    CMenu* menu = member->Menu();
    menu->Setup(0);
    ASSERT_EQ(menu->EntryCount(), 3);
    EXPECT_EQ(menu->Entry(2)->text.ToUTF8(), "Row below");
    // Choosing an entry performs the command with its index.
    EXPECT_TRUE(menu->PerformEntry(3));
    EXPECT_EQ(command->performed, (std::vector<int16_t>{3}));
    // A new command brings its own entries; none leaves the menu empty.
    TempRef<CNamesCommand> other(new CNamesCommand({"Page"}));
    const TValue next(other.Get(), kCCommandClassTag);
    button->SetProperty(kPropControlCommand, &next, nullptr);
    menu->Setup(0);
    ASSERT_EQ(menu->EntryCount(), 1);
    EXPECT_EQ(menu->Entry(1)->text.ToUTF8(), "Page");
    member->SetCommand(nullptr);
    EXPECT_TRUE(member->IsEmpty());
    TValue tip;
    EXPECT_EQ(member->GetProperty(kPropControlToolTip, &tip, nullptr, false), kStatusNoToolTip);
    // Sized for its title and the arrow beside it, a push button's height.
    const CStr title(u"Insert");
    button->SetTitle(&title, 0);
    TLayoutPB pb;
    member->DesiredSizeSelf(&pb);
    EXPECT_EQ(pb.desired.y, IntToFixed(24));
    EXPECT_EQ(pb.desired.x,
              IntToFixed(HostTextWidth(HostDefaultControlFont(), u"Insert") + 14 + 16));
}

} // namespace
