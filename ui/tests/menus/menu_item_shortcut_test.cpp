// A command item shows the shortcut that the application's table gives its command, as the
// command's information record answers it; a command kept out of shortcut lookups, or one
// without a shortcut, shows none.
#include "components/commands/command.h"
#include "core/kernel/temp_ref.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "runtime/tests/dispatch_fixture.h"
#include "ui/menus/menu_item.h"
#include "ui/tests/menus/recording_menu_site.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t kShortcutCommand = 0x7FF104;
constexpr uint32_t kPlainCommand = 0x7FF114;

class MenuItemShortcutTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        table = new CShortcuts(nullptr, nullptr, 0);
        table->SetListFlags(kListKeepSorted);
        table->AddRecord({0, kShortcutModControl, 'K', 0, kShortcutCommand});
        app->SetShortcuts(table);
    }
    void TearDown() override {
        app->SetShortcuts(nullptr);
        table->Release();
        DispatchTest::TearDown();
    }
    // The shortcut text the item's entry shows for a command of the tag and flags.
    std::string ShownShortcut(uint32_t tag, uint16_t commandFlags) {
        TempRef<CCommand> command(new CCommand);
        command->SetCommandTag(tag);
        command->SetCommandName(CStr("Kern"));
        command->SetCommandFlags(commandFlags);
        TempRef<CCommandMenuItem> item(new CCommandMenuItem(command.Get(), nullptr, 0));
        TRecordingMenuSite site;
        site.Take(item.Get());
        item->Setup(false);
        EXPECT_EQ(site.entries.size(), 1u);
        return site.entries.empty() ? "?" : site.entries[0].text + "|" + site.entries[0].shortcut;
    }
    CShortcuts* table = nullptr;
};

TEST_F(MenuItemShortcutTest, TheEntryShowsTheCommandsShortcut) {
    TShortcutSpecifier expected;
    ASSERT_TRUE(table->LookupDisplay(kShortcutCommand, nullptr, nullptr, 0, &expected));
    const std::string keys = CStr(expected.text.c_str()).ToUTF8();
    EXPECT_NE(keys.find('K'), std::string::npos);
    EXPECT_EQ(ShownShortcut(kShortcutCommand, 0), "Kern|" + keys);
    EXPECT_EQ(ShownShortcut(kShortcutCommand, kCommandNoShortcuts), "Kern|");
    EXPECT_EQ(ShownShortcut(kPlainCommand, 0), "Kern|");
}

} // namespace
