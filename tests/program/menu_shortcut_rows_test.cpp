// Every command a user can choose from the program's menus can be given a keyboard shortcut: the
// menu bar as the program builds it (its pull-downs, their sub-menus, the pull-downs and menu
// extensions of the modules) and every other menu of the resources (the context menus of the
// program and its modules) are walked item by item, and each item's command must have its row
// in the keyboard shortcuts window: under its pull-down's group in the bar, under some group in
// a context menu.
#include "components/commands/command.h"
#include "components/commands/command_list.h"
#include "components/commands/command_wrapper.h"
#include "components/commands/list_provider.h"
#include "core/kernel/message.h"
#include "core/kernel/resource_spec.h"
#include "core/resources/resource_dict.h"
#include "core/kernel/temp_ref.h"
#include "core/resources/resource_iterator.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "desktop/mdi/menu_handler.h"
#include "product/mivo_app.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "ui/menus/command_list_menu_item.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_item.h"
#include "ui/menus/sub_menu_item.h"
#include "testing/test_paths.h"
#include "ui/shortcut_editor/shortcut_command_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace menu_shortcut_rows_test {

using mivo_app_testing::MivoAppTest;

constexpr int16_t kMenuBarResource = 1;

// Commands of the menus that have no row on purpose: the Help menu's list of help topics
// (0x670B0) is a list of documents to open, and File > Scanner's list (0x1463020) the machine's
// scanners to choose, not one command a key could perform; the Window menu's listed windows
// are made by the menu itself and have no command at all.
const std::set<uint32_t> kWithoutRows = {0x670B0, 0x1463020};

std::string TextOf(const CStr* text) {
    std::string shown;
    if (!text) return shown;
    for (char c : text->ToUTF8())
        if (c != '&') shown.push_back(c);
    return shown;
}

// A place of a menu item, for the failure's message.
struct TItem {
    uint32_t tag = 0;
    std::string where;
    bool hasValue = false;    // the item carries a value of its command's list of values
    bool valueListed = false; // and the list holds it: the item has its own value row
};

void WalkMenu(CMenu* menu, const std::string& where, std::vector<TItem>* items) {
    for (int32_t i = 1; menu && i <= menu->Count(); ++i) {
        CMenuItem* item = menu->ItemObj(i);
        if (!item) continue; // a separator
        if (item->IsA(kCSubMenuItemClassTag)) {
            auto* sub = static_cast<CSubMenuItem*>(item);
            WalkMenu(sub->SubMenu(), where + " > " + TextOf(sub->Title()), items);
            continue;
        }
        CCommand* command = item->ItemCommand();
        if (!command) continue; // a listed window or a static text
        CStr name;
        command->CommandName(&name);
        TItem each{command->CommandTag(), where + " > " + name.ToUTF8()};
        // An item with a value of a command that lists its values is one of the value rows.
        const TValue* value = item->IsA(kCCommandMenuItemClassTag)
                                  ? static_cast<CCommandMenuItem*>(item)->Value()
                                  : nullptr;
        if (value && !value->IsEmpty() && command->ListProvider()) {
            each.hasValue = true;
            TListProvider* list = command->ListProvider();
            for (int32_t v = 1; v <= list->Count() && !each.valueListed; ++v) {
                TValue listed;
                each.valueListed = list->GetValue(v, &listed) && listed.Equal(*value);
            }
        }
        items->push_back(each);
    }
}

class MenuShortcutRows : public MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        // The program's resource files and those of every module beside it, as the loaded
        // modules give them.
        domains = std::make_unique<TTestDomainList>(ProgramResourceFolder());
        const std::string moduleFolder = TestBuildPath("program/Resources");
        for (const auto& entry : std::filesystem::directory_iterator(moduleFolder))
            if (entry.path().extension() == ".rrc")
                domains->Add(entry.path().stem().string(), moduleFolder);
        TResourceDict::LoadDict();
        TResourceDict::AppendExtensions(nullptr);
        ASSERT_NE(gApplicationCommandList, nullptr);
        gApplicationCommandList(app, true);
        StartModules();
        handler = new CMenuHandler;
        CShortcuts::SetEditing(true);
    }
    void TearDown() override {
        CShortcuts::SetEditing(false);
        if (handler) {
            handler->DeleteMenubarOnly();
            TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
                AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
            if (registry)
                registry->UnregisterService(kMenuServiceIdentity, static_cast<ICObject*>(handler));
            handler->Release();
        }
        if (gApplicationCommandList) gApplicationCommandList(app, false);
        TResourceDict::FreeDict();
        domains.reset();
        MivoAppTest::TearDown();
    }
    // The groups of the shortcuts window by name, and the commands each one lists.
    std::map<std::string, uint32_t> GroupsByName() {
        std::map<std::string, uint32_t> groups;
        TempRef<CShortcutCommandList> list(new CShortcutCommandList);
        for (int32_t g = 1; g <= list->Count(); ++g) {
            TValue index(kTypeIndex, static_cast<uintptr_t>(g)), name;
            if (list->GetProperty(kRowName, &name, &index, false) != 0) continue;
            TempRef<CStr> text(name.AcquireStr());
            groups[text ? text->ToUTF8() : ""] = list->Row(g).group.tag;
        }
        return groups;
    }
    static std::set<uint32_t> RowsOf(uint32_t group) {
        std::set<uint32_t> rows;
        for (const TShortcutCommandRow& row : CShortcuts::CommandRows(group))
            rows.insert(row.tag);
        return rows;
    }
    std::unique_ptr<TTestDomainList> domains;
    CMenuHandler* handler = nullptr;
};

TEST_F(MenuShortcutRows, EveryCommandOfEveryMenuHasItsRowInItsGroup) {
    const std::map<std::string, uint32_t> groups = GroupsByName();
    ASSERT_GE(groups.size(), 11u);
    std::set<uint32_t> anyRow;
    std::map<uint32_t, std::set<uint32_t>> rowsOf;
    for (const auto& [name, tag] : groups) {
        rowsOf[tag] = RowsOf(tag);
        anyRow.insert(rowsOf[tag].begin(), rowsOf[tag].end());
    }

    // The menu bar as the program builds it: each pull-down's commands in its own group.
    handler->BuildMenubar();
    CMenu* bar = handler->Menubar();
    ASSERT_NE(bar, nullptr);
    int32_t pullDowns = 0, walked = 0, valueItems = 0;
    for (int32_t i = 1; i <= bar->Count(); ++i) {
        CMenuItem* item = bar->ItemObj(i);
        if (!item || !item->IsA(kCSubMenuItemClassTag)) continue;
        auto* pullDown = static_cast<CSubMenuItem*>(item);
        const std::string title = TextOf(pullDown->Title());
        ++pullDowns;
        const auto group = groups.find(title);
        ASSERT_NE(group, groups.end()) << "the " << title << " menu has a group";
        std::vector<TItem> items;
        WalkMenu(pullDown->SubMenu(), title, &items);
        EXPECT_FALSE(items.empty()) << title;
        for (const TItem& each : items) {
            ++walked;
            if (kWithoutRows.count(each.tag)) continue;
            EXPECT_EQ(rowsOf[group->second].count(each.tag), 1u)
                << each.where << " (0x" << std::hex << each.tag << ") has a row in " << title;
            if (each.hasValue) {
                ++valueItems;
                EXPECT_TRUE(each.valueListed) << each.where << " has its value's row";
            }
        }
    }
    EXPECT_GE(pullDowns, 11);
    EXPECT_GE(walked, 150);
    // The Draw menu's five frames and the Sheet menu's Hide and Show Rows or Columns.
    EXPECT_GE(valueItems, 7);

    // The other menus of the program and its modules (their context menus): each command has a
    // row in some group. The bar and its pull-downs were walked above already.
    TResourceIterator menus(kResTypeMenuResource, false);
    RItem resource;
    int32_t contextMenus = 0;
    while (menus.PlusPlus(resource)) {
        TResSpec spec;
        menus.GetCurResSpec(&spec, false);
        if (spec.id == kMenuBarResource) continue;
        TempRef<CMenu> menu(new CMenu(nullptr, kMenuKindPullDown, 0, false));
        menu->Initialize(spec);
        std::vector<TItem> items;
        WalkMenu(menu.Get(), "menu " + std::to_string(spec.id), &items);
        ++contextMenus;
        for (const TItem& each : items) {
            if (kWithoutRows.count(each.tag)) continue;
            EXPECT_EQ(anyRow.count(each.tag), 1u)
                << each.where << " (0x" << std::hex << each.tag << ") has a row";
        }
    }
    EXPECT_GE(contextMenus, 20) << "the modules' menus are read too";
}

// Each command template's name fills its header record to the end: a name whose stored length
// falls short shows cut off in the shortcuts window and in the menus' questions.
TEST_F(MenuShortcutRows, EveryCommandTemplatesNameIsReadWhole) {
    int32_t templates = 0;
    ForEachResourceBytes(kResTypeTemplate, [&](const uint8_t* bytes, int32_t size) {
        TShortcutCommandRow row;
        if (!CShortcuts::ReadCommandRow(bytes, size, &row, nullptr)) return;
        ++templates;
        // The header record: its tag, its size (after these six bytes), then the command's.
        const int32_t headerEnd = 6 + static_cast<int16_t>(bytes[4] | (bytes[5] << 8));
        const int32_t lengthBytes = row.bytes.size() < 0x80 ? 1 : 2;
        EXPECT_EQ(kCommandTemplateHeader + lengthBytes + static_cast<int32_t>(row.bytes.size()),
                  headerEnd)
            << "the template of 0x" << std::hex << row.tag;
    });
    EXPECT_GE(templates, 100);
}

// Sheet > Hide or Show Rows or Columns has a row for each of its menu items' values; a shortcut
// of a value row performs the command with that value, as the menu item does.
TEST_F(MenuShortcutRows, AValueRowsShortcutSendsTheCommandWithItsValue) {
    constexpr uint32_t kCmdHideOrShow = 0x164C070;
    TSafeObjPtr held(ApplicationCommandList()->LookupCommandObject(kCmdHideOrShow));
    auto* command = static_cast<CCommand*>(held.Get());
    ASSERT_NE(command, nullptr);
    CStr name;
    command->CommandName(&name);
    EXPECT_EQ(name.ToUTF8(), "Hide or Show Rows or Columns");
    EXPECT_EQ(command->CommandGroup(), GroupsByName().at("Sheet"));
    TListProvider* list = command->ListProvider();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 2);
    TempRef<CCommandWrapper> wrapper(new CCommandWrapper(command, nullptr, 0));
    ASSERT_EQ(wrapper->VariantCount(), 2);
    app->MakeDispatchers();
    CMsgQueue* queue = app->MsgDispatcher()->MainQueue();
    ASSERT_NE(queue, nullptr);
    const struct {
        int16_t item;
        const char* row;
        bool hides;
    } cases[] = {{1, "Hide Rows or Columns", true}, {2, "Show Rows or Columns", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // The row's name as the shortcuts window asks it.
        TValue at(kTypeIndex, static_cast<uintptr_t>(c.item)), row;
        ASSERT_EQ(wrapper->GetProperty(kRowName, &row, &at, false), 0);
        TempRef<CStr> text(row.AcquireStr());
        EXPECT_EQ(text ? text->ToUTF8() : "", c.row);
        // The shortcut names the row by its place; the command carries no value of its own.
        EXPECT_EQ(command->Perform(app, nullptr, c.item, 0), 0);
        TMsgQueueElement* posted = queue->First();
        ASSERT_NE(posted, nullptr);
        ASSERT_NE(posted->message, nullptr);
        EXPECT_EQ(posted->message->MessageTag(), kCmdHideOrShow);
        TempRef<TValue> value(posted->message->LookupParameter(kElemPerformParameter));
        ASSERT_TRUE(value && !value->IsEmpty());
        EXPECT_EQ(value->Type(), 0x360C0u) << "the sheet's boolean";
        EXPECT_EQ(value->GetBoolean(), c.hides);
        app->MsgDispatcher()->FlushQueue();
    }
}

} // namespace menu_shortcut_rows_test
