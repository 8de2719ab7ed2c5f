// The keyboard shortcuts window's content with the program's own resources: the menus'
// commands under their groups with the shortcuts menus show, a new shortcut found by the table
// and shown in its command's menu text, a conflict refused with its error, and a deleted
// default brought back by the reset.
#include "components/commands/command_list.h"
#include "components/commands/command_wrapper.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "runtime/tests/dispatch_fixture.h"
#include "ui/shortcut_editor/shortcut_command_list.h"
#include "ui/shortcut_editor/shortcut_editor_window.h"
#include "ui/tree_list/acta.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCmdUndo = 0x7D174;
constexpr uint32_t kCmdFindNext = 0x1496814;
constexpr uint32_t kGroupEdit = 0x1AF0A7;

std::string SewText(const TValue& value) {
    CStr* text = value.AcquireStr();
    const std::string utf8 = text ? text->ToUTF8() : "";
    if (text) text->Release();
    return utf8;
}

// A command of the menus as its template makes it: its tag, name and group.
CCommand* SewCommand(uint32_t tag, const char* name, uint32_t group) {
    auto* command = new CCommand;
    command->SetCommandTag(tag);
    command->SetCommandName(CStr(name));
    command->SetCommandGroup(group);
    return command;
}

class ShortcutEditorWindowTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        resources = std::make_unique<TEnglishProgramResources>();
        commands = new CCommandList;
        SetApplicationCommandList(commands);
        for (CCommand* c : {SewCommand(kCmdUndo, "Undo", kGroupEdit),
                            SewCommand(kCmdFindNext, "Find Next", kGroupEdit)}) {
            commands->AddCommand(c);
            c->Release();
        }
        cautionBefore = gShortcutConflictCaution;
        gShortcutConflictCaution = [](const CStr& name) { sAsked.push_back(name.ToUTF8()); };
        sAsked.clear();
        // The application's table as the program makes it: the defaults, no user changes.
        table = new CShortcuts(app, app, 0);
        table->InitShortcuts(nullptr);
        app->SetShortcuts(table);
    }
    void TearDown() override {
        app->SetShortcuts(nullptr);
        table->Release();
        gShortcutConflictCaution = cautionBefore;
        SetApplicationCommandList(nullptr);
        commands->Release();
        resources.reset();
        DispatchTest::TearDown();
    }
    // A character shortcut's record as the key-capture makes it.
    int32_t Create(uint8_t modifiers, uint8_t key, char16_t character, uint32_t command) {
        std::vector<uint8_t> bytes(kShortcutFixedSize + 2);
        PackShortcut({0, modifiers, key, 0, command}, bytes.data());
        std::memcpy(bytes.data() + kShortcutFixedSize, &character, 2);
        TValue record(kTypeUInt8 | kTypeArrayBit, bytes.data(), static_cast<int16_t>(bytes.size()),
                      false);
        TValue cls(kTypeTag, kClassCharacterShortcut);
        return table->CreateElement(&cls, nullptr, &record);
    }
    // The menu text of a command's shortcut, as a menu item asks it.
    std::string MenuShortcut(uint32_t tag) {
        TSafeObjPtr held(commands->LookupCommandObject(tag));
        auto* command = static_cast<CCommand*>(held.Get());
        if (!command) return "?";
        CStr shortcut;
        CCommand::TCommandInfo info;
        info.shortcut = &shortcut;
        command->GetInfo(app, &info);
        return shortcut.ToUTF8();
    }
    static inline std::vector<std::string> sAsked;
    std::unique_ptr<TEnglishProgramResources> resources;
    CCommandList* commands = nullptr;
    CShortcuts* table = nullptr;
    void (*cautionBefore)(const CStr&) = nullptr;
};

TEST_F(ShortcutEditorWindowTest, TheMenusCommandsStandUnderTheirGroupsWithTheirShortcuts) {
    CShortcuts::SetEditing(true);
    struct TEditingScope {
        ~TEditingScope() { CShortcuts::SetEditing(false); }
    } editing;
    TempRef<CShortcutCommandList> groups(new CShortcutCommandList);
    std::vector<std::string> names;
    for (int32_t g = 1; g <= groups->Count(); ++g) {
        TValue index(kTypeIndex, static_cast<uintptr_t>(g)), name;
        ASSERT_EQ(groups->GetProperty(kRowName, &name, &index, false), 0);
        names.push_back(SewText(name));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"File", "Edit", "Text", "Draw", "Arrange", "Sheet",
                                               "Chart", "Sound", "Format", "Window", "Help"}));
    // Each group's commands with the shortcut column, by tag.
    const auto shortcutsOf = [&](int32_t group) {
        std::map<uint32_t, std::string> shown;
        TValue index(kTypeIndex, static_cast<uintptr_t>(group)), children;
        EXPECT_EQ(groups->GetProperty(kRowChildren, &children, &index, false), 0);
        TSafeObjPtr list(children.AcquireObject(kCObjectClassTag));
        auto* rows = dynamic_cast<CShortcutCommandList*>(list.Get());
        EXPECT_NE(rows, nullptr);
        for (int32_t r = 1; rows && r <= rows->Count(); ++r) {
            TValue at(kTypeIndex, static_cast<uintptr_t>(r)), text;
            const bool has = rows->GetProperty(kRowShortcutText, &text, &at, false) == 0;
            shown[rows->Row(r).Tag()] = has ? SewText(text) : "";
        }
        return shown;
    };
    const auto file = shortcutsOf(1);
    EXPECT_EQ(file.at(0x67940), "Ctrl+N");
    EXPECT_EQ(file.at(0x7D1F4), "Ctrl+Q");
    EXPECT_EQ(file.at(0x7D1CC), "");
    const auto edit = shortcutsOf(2);
    EXPECT_EQ(edit.at(kCmdUndo), "Ctrl+Z");
    EXPECT_EQ(edit.at(0x7D150), "Ctrl+C");
    EXPECT_EQ(edit.at(kCmdFindNext), "");
    EXPECT_EQ(edit.count(0x1AE817), 1u);
    EXPECT_EQ(edit.count(0x67940), 0u);
    const auto draw = shortcutsOf(4);
    EXPECT_EQ(draw.count(0x930F7), 1u);
    EXPECT_EQ(draw.count(0x14F7A17), 1u);
    EXPECT_EQ(shortcutsOf(11).count(0x67010), 1u);
}

// A command with a list of values opens below its row the rows of its values (the rectangle
// tool's frame kinds), which the user gives shortcuts of their own; a plain command opens none.
TEST_F(ShortcutEditorWindowTest, ACommandWithAListOfValuesOpensTheirRowsBelowItsOwn) {
    constexpr uint32_t kCmdRectangle = 0x14F7A17, kGroupDraw = 0x1AF0C7;
    constexpr int16_t kFrameKinds = 1950;
    TSafeObjPtr rectangle(SewCommand(kCmdRectangle, "Rectangle", kGroupDraw));
    auto* command = static_cast<CCommand*>(rectangle.Get());
    TResSpec kinds;
    kinds.id = kFrameKinds;
    command->MakeListProvider(nullptr, 0, &kinds);
    commands->AddCommand(command);
    CShortcuts::SetEditing(true);
    struct TEditingScope {
        ~TEditingScope() { CShortcuts::SetEditing(false); }
    } editing;
    TempRef<CShortcutCommandList> groups(new CShortcutCommandList);
    const auto rowsOf = [&](int32_t group) {
        TValue index(kTypeIndex, static_cast<uintptr_t>(group)), children;
        EXPECT_EQ(groups->GetProperty(kRowChildren, &children, &index, false), 0);
        return TSafeObjPtr(children.AcquireObject(kCObjectClassTag));
    };
    // The sub-tree of a command's row, as the tree list asks it.
    const auto subTree = [](CShortcutCommandList* rows, uint32_t tag, TValue* out) {
        for (int32_t r = 1; r <= rows->Count(); ++r)
            if (rows->Row(r).Tag() == tag) {
                TValue at(kTypeIndex, static_cast<uintptr_t>(r));
                return rows->GetProperty(kRowChildren, out, &at, false);
            }
        return kStatusRefused;
    };
    TSafeObjPtr draw = rowsOf(4);
    auto* drawRows = dynamic_cast<CShortcutCommandList*>(draw.Get());
    ASSERT_NE(drawRows, nullptr);
    TValue children;
    ASSERT_EQ(subTree(drawRows, kCmdRectangle, &children), 0);
    TSafeObjPtr values(children.AcquireObject(kCCommandWrapperClassTag));
    auto* wrapper = static_cast<CCommandWrapper*>(values.Get());
    ASSERT_NE(wrapper, nullptr);
    ASSERT_EQ(wrapper->VariantCount(), 5);
    std::vector<std::string> names;
    for (int32_t n = 1; n <= 5; ++n) {
        TValue at(kTypeIndex, static_cast<uintptr_t>(n)), name;
        ASSERT_EQ(wrapper->GetProperty(kRowName, &name, &at, false), 0);
        names.push_back(SewText(name));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Drawing Frame", "Spreadsheet Frame", "Chart Frame",
                                               "Button Frame", "Sound Frame"}));
    TSafeObjPtr edit = rowsOf(2);
    auto* editRows = dynamic_cast<CShortcutCommandList*>(edit.Get());
    ASSERT_NE(editRows, nullptr);
    TValue none;
    EXPECT_EQ(subTree(editRows, kCmdUndo, &none), kStatusRefused) << "a plain command opens none";
}

TEST_F(ShortcutEditorWindowTest, ANewShortcutIsFoundAndShownAndAConflictIsRefusedOrAsked) {
    EXPECT_EQ(MenuShortcut(kCmdFindNext), "");
    EXPECT_EQ(Create(kShortcutModControl | kShortcutModShift, 'U', u'u', kCmdFindNext), 0);
    std::unique_ptr<TShortcutDesc> found(
        table->LookupShortcut('U', u'u', kShortcutModControl | kShortcutModShift, false, 0u));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Command(), kCmdFindNext);
    EXPECT_EQ(MenuShortcut(kCmdFindNext), "Ctrl+Shift+U");
    // Kept among the user's changes.
    ASSERT_NE(table->UserShortcuts(), nullptr);
    EXPECT_EQ(table->UserShortcuts()->Count(), 1);
    // Ctrl+Q belongs to Quit, a command the menus made without a group: refused, and Quit
    // keeps it.
    TSafeObjPtr quit(new CCommand);
    static_cast<CCommand*>(quit.Get())->SetCommandTag(0x7D1F4);
    commands->AddCommand(static_cast<CCommand*>(quit.Get()));
    EXPECT_ERROR_STATUS(Create(kShortcutModControl, 'Q', u'q', kCmdFindNext), kStatusShortcutTaken);
    EXPECT_EQ(MenuShortcut(0x7D1F4), "Ctrl+Q");
    EXPECT_TRUE(sAsked.empty());
    // Ctrl+Z belongs to Undo, whose template gave it a group: the user is asked, Undo's name
    // in the question, and the keys change hands. Answered No, nothing changes.
    gShortcutConflictCaution = [](const CStr& name) {
        sAsked.push_back(name.ToUTF8());
        Cancel();
    };
    try {
        Create(kShortcutModControl, 'Z', u'z', kCmdFindNext);
        ADD_FAILURE() << "the No goes back to the caller";
    } catch (CException* e) {
        EXPECT_TRUE(e->IsA(kCCancelExceptionClassTag));
        e->Release();
    }
    EXPECT_EQ(sAsked, std::vector<std::string>{"Undo"});
    EXPECT_EQ(MenuShortcut(kCmdUndo), "Ctrl+Z");
    gShortcutConflictCaution = [](const CStr& name) { sAsked.push_back(name.ToUTF8()); };
    EXPECT_EQ(Create(kShortcutModControl, 'Z', u'z', kCmdFindNext), 0);
    std::unique_ptr<TShortcutDesc> moved(
        table->LookupShortcut('Z', u'z', kShortcutModControl, false, 0u));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->Command(), kCmdFindNext);
    EXPECT_NE(MenuShortcut(kCmdUndo), "Ctrl+Z");
}

TEST_F(ShortcutEditorWindowTest, ADeletedDefaultComesBackWithTheReset) {
    int32_t undo = 0;
    for (int32_t i = 1; i <= table->Count() && !undo; ++i)
        if (table->RecordAt(i).command == kCmdUndo && table->RecordAt(i).key == 'Z' &&
            table->RecordAt(i).modifiers == kShortcutModControl)
            undo = i;
    ASSERT_NE(undo, 0);
    auto* part = new TValue(kTypeIndex, static_cast<uintptr_t>(undo));
    TToken token(table, part);
    part->Release();
    EXPECT_EQ(table->DeleteElement(&token), 0);
    EXPECT_EQ(MenuShortcut(kCmdUndo), "");
    // The removal of a default is the user's change.
    ASSERT_NE(table->UserShortcuts(), nullptr);
    EXPECT_EQ(CShortcuts::RecordBytes(table->UserShortcuts(), 1)[0], kShortcutRemoval);
    ResetShortcutsToDefaults();
    EXPECT_EQ(MenuShortcut(kCmdUndo), "Ctrl+Z");
    EXPECT_EQ(table->UserShortcuts(), nullptr);
}

// The shortcut list's display-option column offers the three options with the program's texts.
TEST_F(ShortcutEditorWindowTest, TheDisplayOptionsAreOfferedWithTheirTexts) {
    const std::vector<TActaChoice> choices = ShortcutDisplayChoices();
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0].value, kDisplayAutomatic);
    EXPECT_EQ(choices[1].value, kDisplayPrimary);
    EXPECT_EQ(choices[2].value, kDisplayNeverShown);
    EXPECT_EQ(choices[0].text, u"Automatic");
    EXPECT_EQ(choices[1].text, u"Always");
    EXPECT_EQ(choices[2].text, u"Never");
}

} // namespace
