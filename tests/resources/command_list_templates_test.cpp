// The command list over the 'Tmpl' templates of the resource files: shared and private
// commands, lookups by name, removed commands made again, the default tool, the template walk
// and a list without the object-constructor service.
#include "components/commands/action_command.h"
#include "components/commands/command_list.h"
#include "components/commands/commands_iter.h"
#include "components/commands/hyperlink_command.h"
#include "components/commands/list_provider.h"
#include "core/strings/str_spec.h"
#include "components/commands/mouse_command.h"
#include "components/commands/undo_command.h"
#include "runtime/application/undo/undo_behavior.h"
#include "components/tests/commands/template_bytes.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/templates/constructor_service.h"
#include "core/templates/template_format_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/template_fixture.h"
#include "layout/chains/pipe_command.h"
#include "tests/resources/resource_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace command_list_templates_test {

using template_bytes::Fields;

// Builds template bytes by hand, compiles them as resource source and checks what a CCommandList
// makes of them. The first fixture turns its templates into 'Tmpl' resources, maps tags to them in
// an 'RTbl' table, loads the dictionary and registers a constructor service that reads the record
// formats; the second sets up the service over the program's own resources. A lookup then goes
// from a tag or a name through those templates and the service to a command object. The service
// registry and the global gMouseCommand outlive a test, so both are put back at its end.
constexpr uint32_t kFmtAction = 0x7E5F0001;
constexpr uint32_t kFmtArrow = 0x7E5F0002;
constexpr uint32_t kFmtLink = 0x7E5F0003;
constexpr uint32_t kFmtMouse = 0x7E5F0004;
constexpr uint32_t kFmtList = 0x7E5F0005;
constexpr uint32_t kFmtFileList = 0x7E5F0006;
constexpr uint32_t kTidy = 0x7E5F0017;
constexpr uint32_t kSweep = 0x7E5F0027;
constexpr uint32_t kLink = 0x7E5F0037;
constexpr uint32_t kShort = 0x7E5F0047;
constexpr uint32_t kChoose = 0x7E5F0057;
constexpr uint32_t kRecent = 0x7E5F0067;
constexpr int16_t kChoicesList = 3200;
constexpr uint32_t kGroupA = 0x7E5F1017;
constexpr uint32_t kGroupB = 0x7E5F2017;

std::vector<uint8_t> Formats() {
    // These tags go into the 'CoTe' resource that the constructor service reads its formats from.
    // A template of this fixture has to use one of them as its format, or the service has no
    // layout for its record.
    return template_bytes::CommandFormats(
        {kFmtAction, kFmtArrow, kFmtLink, kFmtMouse, kFmtList, kFmtFileList});
}

// A template whose constructor record has the values (after the presence mask) and the end.
std::vector<uint8_t> WithRecord(uint32_t format, uint32_t tag, uint32_t group, const char* name,
                                uint16_t mask, const std::vector<uint8_t>& values) {
    // Writes the part before the record. The two empty braces are the help text and the header
    // text, which these templates go without.
    std::vector<uint8_t> t = template_bytes::Template(format, tag, group, name, 1, {}, {});
    // The length counts the two-byte mask and the values, but not itself or the closing zero. The
    // action values are a U32 and a U16, six bytes, so the length is 8; Sweep has no values and
    // gets 2.
    template_bytes::Put16(&t, static_cast<uint16_t>(2 + values.size()));
    template_bytes::Put16(&t, mask);
    t.insert(t.end(), values.begin(), values.end());
    template_bytes::Put32(&t, 0);
    return t;
}

// A provider that offers no interface the command list asks for.
class XNoConstructors final : public Sorvex::XBase<Sorvex::TInterfaceList<IVLUnknown>> {};

class CommandListTemplates : public ResourceTest {
protected:
    // The order matters: the sources are compiled, then the dictionary is loaded, and only then is
    // the service created, since it reads the formats from the loaded resources. The mouse tool is
    // saved before a test body can make a list, because making a list may replace it.
    void SetUp() override {
        ResourceTest::SetUp();
        TTemplateBytes action;
        // A mask bit says that a value is present. Tidy carries both of these and has the mask 1 |
        // 2, while Sweep carries none and has the mask 0.
        action.U32(kMsgHyperlinkOpenURL).U16(0);
        TTemplateBytes link;
        // The address is the record's second value and the first is absent, so Link's mask is 2.
        // The address follows the mask directly; an absent value leaves no gap in the bytes.
        link.Str("https://a.b");
        TTemplateBytes choices;
        // The list number belongs to bit 2 of Choose's mask and the message to bit 4. The number
        // has to be that of the 'Str#' resource compiled below, or the command has no strings to
        // list.
        choices.U16(static_cast<uint16_t>(kChoicesList)).U32(kMsgHyperlinkOpenURL);
        // The folder the file list shows, with two files.
        const std::filesystem::path listed = folder / "Papers";
        std::filesystem::create_directories(listed);
        // b.txt is written first, so the a, b order that the file list test expects cannot simply
        // be the order of creation.
        for (const char* file : {"b.txt", "a.txt"})
            std::ofstream(listed / file) << "x";
        TTemplateBytes files;
        // Three values for the mask 1 | 2 | 4: the folder, the text of the folder's own entry and
        // the message. The ^0 takes the folder's name, which gives "Open Papers".
        files.Str(listed.string().c_str()).Str("Open ^0").U32(kMsgHyperlinkOpenURL);
        auto shortTemplate = WithRecord(kFmtAction, kShort, 0, "Short", 1, action.bytes);
        // The record alone takes 14 bytes: 2 for the length, 2 for the mask, 6 for the values and
        // 4 for the end. A template of 12 bytes is therefore cut, however long the part before the
        // record is.
        shortTemplate.resize(12);
        // The arrow uses kDefaultToolTag because a new list finds its default tool under that tag.
        // The walk test counts on the groups given here: Tidy and Link in kGroupA; Sweep, Choose
        // and Recent in kGroupB.
        const std::vector<std::vector<uint8_t>> templates = {
            WithRecord(kFmtAction, kTidy, kGroupA, "Tidy", 1 | 2, action.bytes),
            WithRecord(kFmtAction, kSweep, kGroupB, "Sweep", 0, {}),
            WithRecord(kFmtLink, kLink, kGroupA, "Link", 2, link.bytes),
            WithRecord(kFmtArrow, kDefaultToolTag, 0, "Arrow", 0, {}),
            shortTemplate,
            WithRecord(kFmtList, kChoose, kGroupB, "Choose", 2 | 4, choices.bytes),
            WithRecord(kFmtFileList, kRecent, kGroupB, "Recent", 1 | 2 | 4, files.bytes)};
        std::string source = "resource 'CoTe' 1000\n" + Fields(Formats()) +
                             "\nend\nresource 'Str#' " + std::to_string(kChoicesList) +
                             "\n  \"First\"\n  \"Second\"\nend\n";
        std::string table = "resource 'RTbl' 128\n";
        // Runs parallel to the templates above: entry k is the tag of template k, which becomes
        // 'Tmpl' 1400 + k. kShort is entry 4 in both, so its row points at 'Tmpl' 1404. A template
        // added to one list needs its tag at the same place in the other.
        const uint32_t tags[] = {kTidy, kSweep, kLink, kDefaultToolTag, kShort, kChoose, kRecent};
        for (size_t k = 0; k < templates.size(); ++k) {
            source += "resource 'Tmpl' " + std::to_string(1400 + k) + "\n" + Fields(templates[k]) +
                      "\nend\n";
            table += "  " + std::to_string(tags[k]) + " 'Tmpl' " + std::to_string(1400 + k) + "\n";
        }
        Compile("Vorlano.rrc", {{kMainModuleName, source + table + "end\n"}});
        TResourceDict::LoadDict();
        // A service of its own, which reads the formats just compiled.
        TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
            Registry()->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
        service = TempRef<Sorvex::IConstructorService>(static_cast<Sorvex::IConstructorService*>(
            factories->CreateInstance(kConstructorServiceId, nullptr, IID_IConstructorService)));
        ASSERT_TRUE(service);
        // The command list gets its constructor service from the registry under this id, so
        // lookups in the tests go through the service made above.
        Registry()->RegisterService(kConstructorServiceId, service.Get());
        toolBefore = gMouseCommand;
    }
    void TearDown() override {
        // The test's own list is already out of scope here, so the global must not keep pointing
        // at a tool that list made. The service is unregistered before its reference is cleared,
        // and both come before the base fixture takes down the resources.
        gMouseCommand = toolBefore;
        Registry()->UnregisterService(kConstructorServiceId, service.Get());
        service.Clear();
        ResourceTest::TearDown();
    }
    static TempRef<ISorvexServiceRegistry> Registry() {
        return TempRef<ISorvexServiceRegistry>(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    }
    // The cast is unchecked. The tests assert that the pointer is not null before they call this.
    static CCommand* Of(TSafeObjPtr& p) { return static_cast<CCommand*>(p.Get()); }

    TempRef<Sorvex::IConstructorService> service;
    CCommand* toolBefore = nullptr;
};

TEST_F(CommandListTemplates, SharedCommandsAreMadeOnceAndPrivateOnesEachTime) {
    TempRef<CCommandList> list(new CCommandList);
    TSafeObjPtr first(list->LookupCommandObject(kTidy));
    TSafeObjPtr second(list->LookupCommandObject(kTidy));
    ASSERT_TRUE(first.Get());
    EXPECT_EQ(first.Get(), second.Get());
    // ASSERT rather than EXPECT, because a failed check has to leave the test before the cast
    // below uses the object as an action command.
    ASSERT_TRUE(first.Get()->IsA(kCActionCommandClassTag));
    auto* tidy = static_cast<CActionCommand*>(first.Get());
    EXPECT_EQ(tidy->MessageTag(), kMsgHyperlinkOpenURL);
    EXPECT_EQ(tidy->CommandTag(), kTidy);
    EXPECT_EQ(tidy->CommandGroup(), kGroupA);
    EXPECT_FALSE(tidy->CommandFlags() & kCmdOwnsName);
    TempRef<CActor> target(new CActor);
    // Passing a target is what makes the command private: two lookups with the same tag and the
    // same target still give two objects, and neither is the shared one.
    TSafeObjPtr own(list->LookupCommandObject(kTidy, target.Get(), nullptr));
    TSafeObjPtr other(list->LookupCommandObject(kTidy, target.Get(), nullptr));
    ASSERT_TRUE(own.Get() && other.Get());
    EXPECT_NE(own.Get(), first.Get());
    EXPECT_NE(own.Get(), other.Get());
    EXPECT_TRUE(Of(own)->CommandFlags() & kCmdOwnsName);
    EXPECT_EQ(Of(own)->Target().object, target.Get());
    // The index belongs to the list's entry and not to the object, so private commands carry the
    // same one as the shared command.
    EXPECT_EQ(Of(own)->CommandIndex(), tidy->CommandIndex());
    // The hyperlink command takes its address and flags from the record.
    TSafeObjPtr link(list->LookupCommandObject(kLink));
    ASSERT_TRUE(CObject::IsA(link.Get(), kCHyperlinkCommandClassTag));
    EXPECT_EQ(static_cast<CHyperlinkCommand*>(link.Get())->Address().ToUTF8(), "https://a.b");
}

TEST_F(CommandListTemplates, AListActionCommandListsTheStringsItsTemplateNames) {
    TempRef<CCommandList> list(new CCommandList);
    TSafeObjPtr made(list->LookupCommandObject(kChoose));
    ASSERT_TRUE(CObject::IsA(made.Get(), kCListActionCommandClassTag));
    auto* choose = static_cast<CListActionCommand*>(made.Get());
    EXPECT_EQ(choose->MessageTag(), kMsgHyperlinkOpenURL);
    TListProvider* strings = choose->ListProvider();
    ASSERT_NE(strings, nullptr);
    // Setup comes before Count, so that the provider has read its list. The two entries are
    // "First" and "Second" of 'Str#' 3200.
    strings->Setup();
    EXPECT_EQ(strings->Count(), 2);
}

TEST_F(CommandListTemplates, AFileListCommandListsTheFilesOfItsTemplatesFolder) {
    TempRef<CCommandList> list(new CCommandList);
    TSafeObjPtr made(list->LookupCommandObject(kRecent));
    ASSERT_TRUE(CObject::IsA(made.Get(), kCFileListActionCommandClassTag));
    auto* recent = static_cast<CFileListActionCommand*>(made.Get());
    ASSERT_EQ(recent->Folders().size(), 1u);
    // The template gives the path without a closing slash; the command holds it with one.
    EXPECT_EQ(recent->Folders()[0], (folder / "Papers").string() + "/");
    TListProvider* files = recent->ListProvider();
    ASSERT_NE(files, nullptr);
    files->Setup();
    ASSERT_EQ(files->Count(), 2);
    // The entries are the files, by name; then the separator and the folder's entry.
    const auto nameOf = [&](int16_t item, uint16_t* state) {
        // GetInfo writes its answers through the pointers in info, so the name has to live here
        // until its text is taken out. A null state is passed where only the name is wanted.
        TStrSpec name;
        CCommand::TCommandInfo info;
        info.item = item;
        info.name = &name;
        info.state = state;
        recent->GetInfo(nullptr, &info);
        CStr text;
        name.AsString(&text);
        return text.ToUTF8();
    };
    EXPECT_EQ(nameOf(1, nullptr), "a.txt");
    EXPECT_EQ(nameOf(2, nullptr), "b.txt");
    uint16_t state = 0;
    // Count covers the two files only. The extra entries come after it: item 3 is the separator,
    // with an empty name and its mark in the state, and item 4 opens the folder.
    EXPECT_EQ(nameOf(3, &state), "");
    EXPECT_EQ(state, kStateSeparator);
    EXPECT_EQ(nameOf(4, nullptr), "Open Papers");
    TValue first;
    // Items count from 1, and a value taken from an item leads back to the same item.
    ASSERT_TRUE(files->GetValue(1, &first));
    EXPECT_EQ(files->GetIndex(&first), 1);
}

TEST_F(CommandListTemplates, ATemplateThatRunsShortOrIsMissingMakesNoCommand) {
    TempRef<CCommandList> list(new CCommandList);
    // Through the list a cut template gives null and not an exception, so callers need only one
    // check for both cases here.
    EXPECT_EQ(list->LookupCommandObject(kShort), nullptr);
    // This tag has no row in the compiled 'RTbl' table.
    EXPECT_EQ(list->LookupCommandObject(0x7E5F0F07), nullptr);
}

TEST_F(CommandListTemplates, ANameIsOnlyLoadedWhenAsked) {
    TempRef<CCommandList> list(new CCommandList);
    // The last argument decides whether a template may be loaded. With false only commands the
    // list already holds are found, so the same call gives null here and the command after the
    // load below.
    EXPECT_EQ(list->LookupCommandObject(CStr("Sweep"), false, false), nullptr);
    TSafeObjPtr loaded(list->LookupCommandObject(CStr("Sweep"), false, true));
    ASSERT_TRUE(loaded.Get());
    EXPECT_EQ(Of(loaded)->CommandTag(), kSweep);
    TSafeObjPtr again(list->LookupCommandObject(CStr("Sweep"), false, false));
    EXPECT_EQ(again.Get(), loaded.Get());
    // A renamed entry answers its new name.
    list->CmdNameChanged(CStr("Sweep"), CStr("Brush"));
    TSafeObjPtr renamed(list->LookupCommandObject(CStr("Brush"), false, false));
    EXPECT_EQ(renamed.Get(), loaded.Get());
}

TEST_F(CommandListTemplates, ARemovedCommandIsMadeAgainUnderTheSameIndex) {
    TempRef<CCommandList> list(new CCommandList);
    TSafeObjPtr first(list->LookupCommandObject(kTidy));
    ASSERT_TRUE(first.Get());
    const int32_t index = Of(first)->CommandIndex();
    EXPECT_EQ(list->CommandTag(index), kTidy);
    // Removal drops the object but keeps the entry with its tag. That is why CommandTag still
    // answers for the index, and why the next lookup makes a new command in the same place.
    list->RemoveCommandObject(static_cast<int16_t>(index));
    EXPECT_EQ(list->CommandTag(index), kTidy);
    TSafeObjPtr second(list->LookupCommandObject(kTidy));
    ASSERT_TRUE(second.Get());
    EXPECT_NE(second.Get(), first.Get());
    EXPECT_EQ(Of(second)->CommandIndex(), index);
}

TEST_F(CommandListTemplates, TheListSwitchesOnTheDefaultTool) {
    // Cleared first, so that the tool found afterwards is one that making the list has put there.
    gMouseCommand = nullptr;
    TempRef<CCommandList> list(new CCommandList);
    ASSERT_TRUE(CObject::IsA(gMouseCommand, kCArrowCommandClassTag));
    EXPECT_EQ(gMouseCommand, list->DefaultCommand());
    EXPECT_EQ(gMouseCommand->CommandTag(), kDefaultToolTag);
}

TEST_F(CommandListTemplates, TheWalkVisitsEveryTemplateOrOneGroup) {
    auto walk = [](uint32_t group, uint32_t kind) {
        std::vector<uint32_t> tags;
        TCommandsIter templates(group, kind, 0);
        TCommandsIterData data;
        // PlusPlus fills data and returns false once there are no more templates. The visiting
        // order is no part of the check, so the tags are sorted, and the expected lists below have
        // to be in ascending order.
        while (templates.PlusPlus(&data))
            tags.push_back(data.tag);
        std::sort(tags.begin(), tags.end());
        return tags;
    };
    // A zero group or kind does not filter. kShort is missing from the result although its table
    // row exists: the walk passes over the cut template.
    EXPECT_EQ(walk(0, 0),
              (std::vector<uint32_t>{kDefaultToolTag, kTidy, kSweep, kLink, kChoose, kRecent}));
    EXPECT_EQ(walk(kGroupA, 0), (std::vector<uint32_t>{kTidy, kLink}));
    // The kind is compared with the template's format tag, which leaves only Link out of the two
    // commands in kGroupA.
    EXPECT_EQ(walk(kGroupA, kFmtLink), (std::vector<uint32_t>{kLink}));
}

TEST_F(CommandListTemplates, WithoutTheConstructorServiceALookupFails) {
    // The list is made while the real service is still registered, since making it also makes the
    // default tool. kTidy has not been looked up on this list, so the lookup below has to ask for
    // the service instead of returning a shared command.
    TempRef<CCommandList> list(new CCommandList);
    TempRef<XNoConstructors> none(new XNoConstructors);
    Registry()->RegisterService(kConstructorServiceId, none.Get());
    EXPECT_ERROR_STATUS(list->LookupCommandObject(kTidy), kStatusMissing);
    Registry()->UnregisterService(kConstructorServiceId, none.Get());
}

// The program's own resources give the arrow as the default tool, so that from the start a click
// in a window reaches the view under it.
class ProgramCommandList : public ProgramResourcesTest {
protected:
    // Differs from the fixture above in compiling nothing: the dictionary is loaded from the
    // resources that the base fixture provides. It still has to be loaded before the service is
    // created.
    void SetUp() override {
        ProgramResourcesTest::SetUp();
        TResourceDict::LoadDict();
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
            registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
        service = TempRef<Sorvex::IConstructorService>(static_cast<Sorvex::IConstructorService*>(
            factories->CreateInstance(kConstructorServiceId, nullptr, IID_IConstructorService)));
        ASSERT_TRUE(service);
        registry->RegisterService(kConstructorServiceId, service.Get());
        toolBefore = gMouseCommand;
    }
    void TearDown() override {
        gMouseCommand = toolBefore;
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        registry->UnregisterService(kConstructorServiceId, service.Get());
        service.Clear();
        ProgramResourcesTest::TearDown();
    }
    TempRef<Sorvex::IConstructorService> service;
    CCommand* toolBefore = nullptr;
};

TEST_F(ProgramCommandList, TheArrowIsTheToolFromTheStart) {
    gMouseCommand = nullptr;
    TempRef<CCommandList> list(new CCommandList);
    ASSERT_TRUE(CObject::IsA(gMouseCommand, kCArrowCommandClassTag));
    EXPECT_EQ(gMouseCommand->CommandTag(), kDefaultToolTag);
    EXPECT_EQ(gMouseCommand, list->DefaultCommand());
    // The lookup by name gives the very object that is the current tool, so the default tool is
    // the shared command of its entry and not a copy.
    TSafeObjPtr named(list->LookupCommandObject(CStr(u"Arrow"), false, true));
    EXPECT_EQ(named.Get(), gMouseCommand) << "found by its name";
}

// Edit > Undo and Redo (and their shortcuts) are undo commands, each with its direction, named
// for the keyboard shortcuts window as before.
TEST_F(ProgramCommandList, UndoAndRedoAreUndoCommandsOfTheirDirections) {
    TempRef<CCommandList> list(new CCommandList);
    // The direction is a sign: 1 for undo and -1 for redo. Both tags lead to the same class, so
    // the direction is what tells the two commands apart.
    const struct {
        uint32_t tag;
        int16_t direction;
        const char16_t* name;
    } cases[] = {{kMsgUndo, 1, u"Undo"}, {kMsgRedo, -1, u"Redo"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        TSafeObjPtr made(list->LookupCommandObject(c.tag));
        ASSERT_TRUE(made.Get() && made.Get()->IsA(kCUndoCommandClassTag));
        auto* command = static_cast<CUndoCommand*>(made.Get());
        EXPECT_EQ(command->Direction(), c.direction);
        EXPECT_EQ(command->CommandTag(), c.tag);
        CStr name;
        command->CommandName(&name);
        EXPECT_TRUE(name.Equal(CStr(c.name), 0));
        EXPECT_EQ(command->Target().object, nullptr) << "asks where untargeted messages go";
    }
}

// The program's own templates: every record format its tool templates use is one that its format
// list declares, so the tools its menus name are made.
TEST_F(ProgramResourcesTest, TheProgramsChainToolsAreMadeFromItsTemplates) {
    TResourceDict::LoadDict();
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    TempRef<Sorvex::IConstructorService> service(static_cast<Sorvex::IConstructorService*>(
        factories->CreateInstance(kConstructorServiceId, nullptr, IID_IConstructorService)));
    ASSERT_TRUE(service);
    registry->RegisterService(kConstructorServiceId, service.Get());
    // This test runs on the base fixture, which does not look after the tool or the service, so it
    // saves and restores both by itself.
    CCommand* toolBefore = gMouseCommand;
    const struct {
        uint32_t command;
        uint32_t classTag;
    } cases[] = {{kCmdLinkChain, kCPipeCommandClassTag}, {kCmdCutChain, kCCutPipeCommandClassTag}};
    {
        // The block ends the list's life before the old tool is put back and the service is
        // unregistered.
        TempRef<CCommandList> list(new CCommandList);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.command);
            TSafeObjPtr tool(list->LookupCommandObject(c.command));
            // EXPECT and not ASSERT: an early return from here would skip the two lines at the end
            // and leave the service registered for later tests.
            EXPECT_TRUE(tool.Get() && tool.Get()->IsA(c.classTag));
        }
    }
    gMouseCommand = toolBefore;
    registry->UnregisterService(kConstructorServiceId, service.Get());
}

} // namespace command_list_templates_test
