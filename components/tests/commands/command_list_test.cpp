// The keyboard shortcuts find, test and perform the commands of the application's command list
// and the user commands of the tables' user command lists.
#include "components/commands/command_list.h"
#include "components/commands/document_commands.h"
#include "storage/documents/mivo_document.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/ind_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "host/alerts/beep.h"
#include "runtime/application/application.h"
#include "runtime/application/shortcuts/shortcuts.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// A command that notes what it is asked to do.
class CNotingCommand : public CCommand {
public:
    CNotingCommand(uint32_t tag, const char* name, uint32_t group = 1) {
        SetCommandTag(tag);
        SetCommandName(CStr(name));
        SetCommandGroup(group);
    }
    int32_t Available(CObject*) override { return available ? 1 : 0; }
    int32_t Perform(CObject*, const TValue* parameter, int16_t variant,
                    uint16_t fromShortcut) override {
        performed.push_back(variant);
        lastParameter = parameter ? parameter->GetInt32() : -1;
        lastFromShortcut = fromShortcut != 0;
        return 0;
    }
    void ShortcutChanged() override { ++shortcutChanges; }
    bool available = true;
    std::vector<int16_t> performed;
    int32_t lastParameter = 0;
    bool lastFromShortcut = false;
    int32_t shortcutChanges = 0;
};

// The application's command list installed for one test, and the hook given back after it.
class CommandListShortcutsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        hookBefore = gShortcutCommands;
        commands = new CCommandList();
        SetApplicationCommandList(commands);
        table = new CShortcuts(nullptr, nullptr, 0);
        table->InitShortcuts(nullptr);
        while (table->Count() > 0)
            table->DeleteAt(table->Count());
    }
    void TearDown() override {
        table->Release();
        for (CNotingCommand* c : made)
            c->Release();
        SetApplicationCommandList(nullptr);
        commands->Release();
        EXPECT_EQ(gShortcutCommands, hookBefore);
        KernelTest::TearDown();
    }
    CNotingCommand* Make(uint32_t tag, const char* name, uint32_t group = 1) {
        auto* c = new CNotingCommand(tag, name, group);
        made.push_back(c);
        return c;
    }
    CNotingCommand* Tagged(uint32_t tag, const char* name, uint32_t group = 1) {
        CNotingCommand* c = Make(tag, name, group);
        commands->AddCommand(c);
        return c;
    }
    // A record of Ctrl+key for every milieu: a tagged command, or a user command by name.
    static std::vector<uint8_t> Record(uint8_t key, uint32_t tag, const char* name = nullptr,
                                       int32_t parameter = 0, int16_t variant = 0) {
        TTaggedMallocAccess fields(kShortcutFixedSize);
        if (name) {
            CStr text(name);
            fields.SetString(kFieldUserCommandName, &text, 0);
        }
        if (parameter) {
            TValue value(kTypeInt32, static_cast<uintptr_t>(parameter));
            fields.SetValue(&value, kFieldCommandParameter, 0);
        }
        if (variant) fields.SetData(kFieldCommandVariant, &variant, sizeof variant);
        std::vector<uint8_t> r(fields.Buffer(), fields.Buffer() + fields.BufferSize());
        PackShortcut({0, kShortcutModControl, key, 0, tag}, r.data());
        return r;
    }
    static void Insert(CShortcuts* t, const std::vector<uint8_t>& r) {
        t->InsertInOrder(r.data(), static_cast<uint32_t>(r.size()));
    }
    std::unique_ptr<TShortcutDesc> Find(CShortcuts* t, uint8_t key) {
        return std::unique_ptr<TShortcutDesc>(
            t->LookupShortcut(key, 0, kShortcutModControl, false, uint32_t{0}));
    }

    IShortcutCommands* hookBefore = nullptr;
    CCommandList* commands = nullptr;
    CShortcuts* table = nullptr;
    std::vector<CNotingCommand*> made;
};

TEST_F(CommandListShortcutsTest, TaggedRecordsFindUsableAvailableCommandsAndPerformThem) {
    CNotingCommand* hidden = Tagged(0x100, "Hidden");
    hidden->SetSecondFlags(kCommandNoShortcuts);
    CNotingCommand* off = Tagged(0x200, "Off");
    off->available = false;
    CNotingCommand* paste = Tagged(0x300, "Paste");
    Insert(table, Record('H', 0x100));
    Insert(table, Record('H', 0x300, nullptr, 0, 4)); // the next record of the same keys
    Insert(table, Record('O', 0x200));
    Insert(table, Record('P', 0x300, nullptr, 77, 2));
    Insert(table, Record('M', 0x999)); // no such command
    struct TCase {
        uint8_t key;
        CObject* command;
        int16_t variant;
    } cases[] = {{'H', paste, 4}, {'O', nullptr, 0}, {'P', paste, 2}, {'M', nullptr, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.key)));
        auto desc = Find(table, c.key);
        ASSERT_EQ(desc != nullptr, c.command != nullptr);
        if (!desc) continue;
        EXPECT_EQ(desc->CommandObject(), c.command);
        EXPECT_EQ(desc->Variant(), c.variant);
    }
    auto desc = Find(table, 'P');
    desc->Perform();
    ASSERT_EQ(paste->performed, (std::vector<int16_t>{2}));
    EXPECT_EQ(paste->lastParameter, 77);
    EXPECT_TRUE(paste->lastFromShortcut);
    // Not available any more when performed: a beep, nothing done.
    paste->available = false;
    const uint32_t beeps = HostBeepCount();
    desc->Perform();
    EXPECT_EQ(HostBeepCount(), beeps + 1);
    EXPECT_EQ(paste->performed.size(), 1u);
}

TEST_F(CommandListShortcutsTest, RecordsWithoutATagNameUserCommandsOfTheTableOrAnInheritedOne) {
    auto* appCommands = new CUserCommandList();
    auto* docCommands = new CUserCommandList();
    CNotingCommand* tidy = Make(0, "Tidy");
    CNotingCommand* sweep = Make(0, "Sweep");
    appCommands->AddCommand(tidy);
    docCommands->AddCommand(sweep);
    appCommands->SetShortcuts(table);
    EXPECT_EQ(table->UserCommands(), appCommands);
    Insert(table, Record('1', 0, "Tidy"));
    Insert(table, Record('2', 0, "Sweep"));
    CShortcuts* doc = table->CloneShortcuts(nullptr, nullptr);
    doc->InitShortcuts(nullptr);
    // The application's table knows only its own user commands.
    EXPECT_EQ(Find(table, '1')->CommandObject(), tidy);
    EXPECT_EQ(Find(table, '2'), nullptr);
    EXPECT_EQ(Find(doc, '2'), nullptr);
    docCommands->SetShortcuts(doc);
    // The document's table: its own, then the inherited table's.
    EXPECT_EQ(Find(doc, '2')->CommandObject(), sweep);
    EXPECT_EQ(Find(doc, '1')->CommandObject(), tidy);
    Find(doc, '1')->Perform();
    EXPECT_EQ(tidy->performed.size(), 1u);
    // The record's command and whole record by index.
    const int32_t at = doc->Find(Record('2', 0, "Sweep").data() + kShortcutKeyOffset,
                                 kShortcutKeySize, kShortcutKeyOffset, 0);
    ASSERT_GT(at, 0);
    TSafeObjPtr acquired(doc->AcquireCommand(at));
    EXPECT_EQ(acquired.Get(), sweep);
    std::vector<uint8_t> buffer;
    EXPECT_EQ(doc->GetShortcut(at, &buffer), static_cast<int32_t>(Record('2', 0, "Sweep").size()));
    EXPECT_EQ(buffer, Record('2', 0, "Sweep"));
    EXPECT_EQ(doc->GetShortcut(doc->Count() + 1, &buffer), 0);
    EXPECT_TRUE(buffer.empty());
    // Renaming through the list: the records follow and still find the command.
    docCommands->ChangeName(1, CStr("Brush"));
    EXPECT_EQ(Find(doc, '2')->CommandObject(), sweep);
    // Deleting the command deletes its shortcut and tells the command.
    docCommands->DeleteAt(1);
    EXPECT_EQ(Find(doc, '2'), nullptr);
    EXPECT_EQ(docCommands->CommandCount(), 0);
    // A list that died counts as none.
    appCommands->Release();
    EXPECT_EQ(table->UserCommands(), nullptr);
    EXPECT_EQ(Find(table, '1'), nullptr);
    doc->Release();
    docCommands->Release();
}

std::vector<std::string> sCmdListCautions;

void CmdListNoteCaution(const CStr& name) {
    sCmdListCautions.push_back(name.ToUTF8());
}

TEST_F(CommandListShortcutsTest, ChangesAreToldToTheCommandAndGrouplessCommandsKeepTheirKeys) {
    CNotingCommand* copy = Tagged(0x400, "Copy");
    Tagged(0x500, "Fixed", 0);
    auto* userCommands = new CUserCommandList();
    CNotingCommand* tidy = Make(0, "Tidy");
    CNotingCommand* lone = Make(0, "Lone", 0);
    userCommands->AddCommand(tidy);
    userCommands->AddCommand(lone);
    userCommands->SetShortcuts(table);
    for (const auto& r :
         {Record('C', 0x400), Record('F', 0x500), Record('T', 0, "Tidy"), Record('L', 0, "Lone")})
        Insert(table, r);
    const auto indexOf = [this](uint8_t key) {
        const std::vector<uint8_t> r = Record(key, 0);
        return table->Find(r.data() + kShortcutKeyOffset, kShortcutKeySize, kShortcutKeyOffset, 0);
    };
    const auto valueOf = [](uint8_t key, uint32_t tag) {
        const std::vector<uint8_t> r = Record(key, tag);
        return TValue(kTypeUInt8 | kTypeArrayBit, r.data(), static_cast<int16_t>(r.size()), false);
    };
    // Commands without a group, tagged or user commands, keep their keys.
    for (uint8_t key : {'F', 'L'}) {
        TValue taking = valueOf(key, 0x400);
        TValue keyClass(kTypeTag, kClassKeyShortcut);
        EXPECT_ERROR_STATUS(table->CreateElement(&keyClass, nullptr, &taking),
                            kStatusShortcutTaken);
    }
    // A grouped user command is asked about by its name and told of the loss; the new owner of
    // the keys is told too.
    int32_t answer = 0;
    {
        struct TCautionScope {
            decltype(gShortcutConflictCaution) before = gShortcutConflictCaution;
            ~TCautionScope() { gShortcutConflictCaution = before; }
        } cautionScope;
        gShortcutConflictCaution = &CmdListNoteCaution;
        sCmdListCautions.clear();
        TValue taking = valueOf('T', 0x400);
        TValue keyClass(kTypeTag, kClassKeyShortcut);
        answer = table->CreateElement(&keyClass, nullptr, &taking);
    }
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(sCmdListCautions, std::vector<std::string>{"Tidy"});
    EXPECT_EQ(tidy->shortcutChanges, 1);
    EXPECT_EQ(copy->shortcutChanges, 1);
    // Deleting tells the tagged command through the command list.
    table->DeleteShortcut(indexOf('C'));
    EXPECT_EQ(copy->shortcutChanges, 2);
    EXPECT_EQ(indexOf('C'), 0);
    userCommands->Release();
}

} // namespace

namespace {

// The application makes its command list at start-up and lets go of it at shut-down.
TEST(ApplicationCommandListTest, StartUpMakesTheListAndShutDownLetsItGo) {
    CClassList::FirstStart();
    IShortcutCommands* hookBefore = gShortcutCommands;
    auto* app = new CApplication;
    ASSERT_NE(gApplicationCommandList, nullptr);
    ASSERT_EQ(ApplicationCommandList(), nullptr);
    gApplicationCommandList(app, true);
    CCommandList* made = ApplicationCommandList();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(gShortcutCommands, hookBefore);
    // Asked again it keeps the list it has.
    gApplicationCommandList(app, true);
    EXPECT_EQ(ApplicationCommandList(), made);
    EXPECT_EQ(app->DefaultCommand(), nullptr); // the list holds no default command yet
    gApplicationCommandList(app, false);
    EXPECT_EQ(ApplicationCommandList(), nullptr);
    EXPECT_EQ(gShortcutCommands, hookBefore);
    app->Release();
    CClassList::ShutDown();
}

} // namespace

namespace {

using UserCommandListTest = KernelTest;

TEST_F(UserCommandListTest, TheListKeepsItsExpansionAndLooksUpThroughItsNextLists) {
    auto* home = new CUserCommandList(nullptr, nullptr, false, false);
    auto* document = new CUserCommandList(nullptr, nullptr, true, true);
    EXPECT_TRUE(document->Expanded());
    EXPECT_TRUE(document->CreatorFlag());
    EXPECT_FALSE(home->CreatorFlag());
    TValue shown;
    ASSERT_EQ(document->GetProperty(kPropRowExpanded, &shown, nullptr, false), 0);
    EXPECT_TRUE(shown.GetBoolean());
    TValue no(kTypeBoolean, 0u);
    EXPECT_EQ(document->SetProperty(kPropRowExpanded, &no, nullptr), kStatusChanged);
    EXPECT_EQ(document->SetProperty(kPropRowExpanded, &no, nullptr), 0);
    EXPECT_FALSE(document->Expanded());

    auto* tidy = new CUserCommand(CStr("Tidy"));
    home->AddCommand(tidy);
    tidy->Release();
    TSafeObjPtr missing(document->LookupCommand(CStr("Tidy")));
    EXPECT_EQ(missing.Get(), nullptr);
    document->SetNextList(home);
    EXPECT_EQ(document->NextList(), home);
    TSafeObjPtr found(document->LookupCommand(CStr("Tidy")));
    EXPECT_EQ(found.Get(), tidy);
    // A chain that comes back to its start is walked once.
    home->SetNextList(document);
    TSafeObjPtr none(home->LookupCommand(CStr("Other")));
    EXPECT_EQ(none.Get(), nullptr);
    home->SetNextList(nullptr);
    // The base keeps nothing of its own.
    RItem item;
    EXPECT_EQ(document->LoadCommand(item), nullptr);
    // The next list that goes away is no longer asked.
    home->Release();
    EXPECT_EQ(document->NextList(), nullptr);
    document->Release();
}

} // namespace

namespace {

// The names the menu commands show, in order; "|" for a marker between two lists' groups.
std::vector<std::string> MenuNames(CIndList* menu) {
    std::vector<std::string> names;
    for (int32_t i = 1; i <= menu->Count(); ++i) {
        TValue at(kTypeIndex, static_cast<uint32_t>(i));
        TValue name;
        if (menu->GetProperty(kPropMenuCommandName, &name, &at, false) < 0) {
            names.push_back("|");
            continue;
        }
        auto* text = static_cast<CStr*>(name.ObjectPayload());
        names.push_back(text ? text->ToUTF8() : "?");
    }
    return names;
}

TEST_F(UserCommandListTest, MenuCommandsListTheNamedCommandsOfEachListByName) {
    auto* home = new CUserCommandList;
    auto* document = new CUserCommandList;
    auto add = [](CUserCommandList* list, const char* name) {
        auto* c = new CUserCommand(CStr(name));
        list->AddCommand(c);
        c->Release();
    };
    add(document, "Zeta");
    add(document, ""); // a command without a name is never shown
    add(document, "Alpha");
    add(home, "Mid");
    document->SetNextList(home);
    TempRef<CIndList> menu;
    menu.Attach(document->MenuCommands());
    EXPECT_EQ(MenuNames(menu.Get()), (std::vector<std::string>{"Alpha", "Zeta", "|", "Mid"}));
    // An element answers its command too.
    TValue first(kTypeIndex, 1u);
    TValue command;
    ASSERT_EQ(menu->GetProperty(kPropMenuCommand, &command, &first, false), 0);
    EXPECT_EQ(command.ObjectPayload(), document->CommandAt(3));
    // A new command joins its group in order.
    add(document, "Beta");
    EXPECT_EQ(MenuNames(menu.Get()),
              (std::vector<std::string>{"Alpha", "Beta", "Zeta", "|", "Mid"}));
    menu = TempRef<CIndList>();
    document->Release();
    home->Release();
}

TEST_F(UserCommandListTest, ADocumentAnswersTheMenuCommandsOfItsListWithTheirShortcuts) {
    auto* document = new CMivoDocument;
    CUserCommandList* list = DocuCommands(document);
    ASSERT_NE(list, nullptr);
    auto* c = new CUserCommand(CStr("Report"));
    list->AddCommand(c);
    c->Release();
    TValue out;
    EXPECT_EQ(document->GetProperty(0x7581A, &out, nullptr, false), 0x6A038);
    TempRef<CObject> menu(out.AcquireObject(kCIndListClassTag));
    ASSERT_NE(menu.Get(), nullptr);
    EXPECT_EQ(MenuNames(static_cast<CIndList*>(menu.Get())), (std::vector<std::string>{"Report"}));
    menu = TempRef<CObject>();
    out = TValue();
    document->SetUserCommands(nullptr);
    document->Release();
}

} // namespace
