// Commands made from the 'Tmpl' templates of the resource files: their names, tags, groups and
// texts (with the program's help pattern when a template has no help text), templates that run
// short, and the string lists and texts of list 700 that commands show.
#include "components/commands/command_template.h"
#include "components/commands/list_provider.h"
#include "components/commands/prop_command.h"
#include "components/tests/commands/template_bytes.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/value_list.h"
#include "core/strings/str_spec.h"
#include "tests/resources/resource_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace command_templates_test {

using namespace template_bytes;

// Registers a maker for a plain CPropCommand, compiles templates that name it and checks the
// commands that MakeCommandFromResource builds from them. The constructor tag at the head of a
// template picks the maker; the rest of the template then gives the new command its tag, group,
// name and texts. Texts a template lacks come from string list 700, so the templates and the
// strings have to be compiled before the dictionary is loaded. The last tests need no template and
// work on a command and its list providers directly.
constexpr uint32_t kTestCommandConstructor = 0x7E5E0026;
constexpr uint32_t kBold = 0x7E5E0017;
constexpr uint32_t kItalic = 0x7E5E0027;
constexpr uint32_t kBroken = 0x7E5E0037;
constexpr uint32_t kGroup = 0x7E5E1017;

// Gives a blank command: its zeros and nulls are what the template's values replace. It returns a
// new object, which passes to whoever asked for the command.
CObject* MakeTestCommand() {
    return new CPropCommand(0, 0, nullptr, nullptr, 0, 0);
}

std::string Text(const CStr& s) {
    return s.ToUTF8();
}

class CommandTemplatesTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        RegisterMaker(kTestCommandConstructor, &MakeTestCommand);
        // The two braces are the help text and the header. Bold's header has no text of its own
        // but points to string 30 of list 700; Italic has no help text, and its header is given
        // directly as "Style".
        const auto bold = Template(kTestCommandConstructor, kBold, kGroup, "Bold", 1,
                                   {true, "Makes the text bold"}, {true, "", 700, 30});
        const auto italic =
            Template(kTestCommandConstructor, kItalic, 0, "Italic", 1, {}, {true, "Style"});
        auto broken = Template(kTestCommandConstructor, kBroken, 0, "Broken", 1,
                               {true, "A help text that the resource cuts"}, {});
        // The help text alone has 34 characters, so 30 bytes cannot hold the whole template and
        // reading it runs past the end.
        broken.resize(30);
        // The table rows repeat the values of kBold, kItalic and kBroken as literals. A change to
        // one of those constants has to be made here as well, or its lookup finds no template.
        Compile("Vorlano.rrc",
                {{kMainModuleName, "resource 'Tmpl' 1300\n" + Fields(bold) +
                                       "\nend\nresource 'Tmpl' 1301\n" + Fields(italic) +
                                       "\nend\nresource 'Tmpl' 1302\n" + Fields(broken) +
                                       "\nend\n"
                                       "resource 'RTbl' 700\n"
                                       "  0x7E5E0017 'Tmpl' 1300\n"
                                       "  0x7E5E0027 'Tmpl' 1301\n"
                                       "  0x7E5E0037 'Tmpl' 1302\n"
                                       "end\n"}});
        // List 700 gives its strings explicit numbers, because the code asks for 22, 29 and 30.
        // List 3100 is numbered by position, from 1.
        Compile("EN/Localized.rrc", {{kMainModuleName, "resource 'Str#' 700\n"
                                                       "  22: \"(mixed)\"\n"
                                                       "  29: \"Carries out ^0.\"\n"
                                                       "  30: \"Bold header\"\n"
                                                       "end\n"
                                                       "resource 'Str#' 3100\n"
                                                       "  \"One\"\n"
                                                       "  \"Two\"\n"
                                                       "  \"Three\"\n"
                                                       "end\n"}});
        TResourceDict::LoadDict();
    }
};

TEST_F(CommandTemplatesTest, ACommandFromItsTemplateHasItsNameTagGroupAndTexts) {
    TempRef<CCommand> bold(MakeCommandFromResource(kBold));
    ASSERT_TRUE(bold);
    CStr name;
    bold->CommandName(&name);
    EXPECT_EQ(Text(name), "Bold");
    EXPECT_EQ(bold->CommandTag(), kBold);
    EXPECT_EQ(bold->CommandGroup(), kGroup);
    TValue help;
    ASSERT_EQ(bold->GetProperty(kPropCommandHelp, &help, nullptr, false), 0);
    TempRef<CStr> helpText(help.AcquireStr());
    EXPECT_EQ(Text(*helpText.Get()), "Makes the text bold");
    CStr header;
    CStr title;
    // The header goes in empty and comes back as the template's header, read from string 30; the
    // title becomes the command's name.
    bold->GetHelpText(nullptr, nullptr, 0, 0, &header, &title);
    EXPECT_EQ(Text(header), "Bold header");
    EXPECT_EQ(Text(title), "Bold");
    // The command's resource names the module of its template.
    TValue resource;
    ASSERT_EQ(bold->GetProperty(kPropCommandResource, &resource, nullptr, false), 0);
    TResSpec spec;
    resource.GetResSpec(&spec);
    // The id is 700, not the 1300 of the 'Tmpl' resource that the command was read from.
    EXPECT_EQ(spec.id, 700);
}

TEST_F(CommandTemplatesTest, WithoutAHelpTextTheHelpIsString29WithTheName) {
    TempRef<CCommand> italic(MakeCommandFromResource(kItalic));
    ASSERT_TRUE(italic);
    TValue help;
    ASSERT_EQ(italic->GetProperty(kPropCommandHelp, &help, nullptr, false), 0);
    TempRef<CStr> helpText(help.AcquireStr());
    // String 29 is "Carries out ^0." and the command's name goes in for ^0.
    EXPECT_EQ(Text(*helpText.Get()), "Carries out Italic.");
    // A header the caller gives takes the template's header in its ^9.
    CStr header("Menu: ^9");
    italic->GetHelpText(nullptr, nullptr, 0, 0, &header, nullptr);
    EXPECT_EQ(Text(header), "Menu: Style");
}

TEST_F(CommandTemplatesTest, ATemplateThatRunsShortFailsAndMakesNoCommand) {
    CCommand* made = nullptr;
    bool failed = false;
    try {
        // A cut template throws, so the assignment does not happen and made stays null. The
        // exception arrives as a pointer, and the handler has to release it. A tag without a
        // template gives null with no exception, as the last check shows.
        made = MakeCommandFromResource(kBroken);
    } catch (CException* x) {
        x->Release();
        failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(MakeCommandFromResource(0x7E5E0047), nullptr); // no template at all
}

TEST_F(CommandTemplatesTest, AStringListAndAValueListCountTogether) {
    TempRef<CPropCommand> command(new CPropCommand(0, 0, nullptr, nullptr, 0, 0));
    TResSpec strings;
    strings.id = 3100;
    auto* head = new TStringListProvider(command.Get(), nullptr, 0, strings);
    TValueList values(false);
    for (const int32_t v : {40, 50}) {
        TValue element(kTypeInt32, static_cast<uint32_t>(v));
        values.AddElement(&element, true);
    }
    // The chain counts as one list: three strings and then two values make 5. Item 4 is past the
    // three strings, so it is the first of the values, 40.
    head->SetNext(new TVListProvider(command.Get(), nullptr, 0, &values));
    command->SetListProvider(head);
    EXPECT_EQ(head->Count(), 5);
    TValue fourth;
    ASSERT_TRUE(head->GetValue(4, &fourth));
    EXPECT_EQ(fourth.GetInt32(), 40);
    TValue second;
    ASSERT_TRUE(head->GetValue(2, &second));
    TempRef<CStr> two(second.AcquireStr());
    EXPECT_EQ(Text(*two.Get()), "Two");
    // The entries' names as a menu asks them.
    TStrSpec name;
    CCommand::TCommandInfo info;
    info.item = 3;
    info.name = &name;
    command->GetInfo(nullptr, &info);
    CStr shown;
    name.AsString(&shown);
    EXPECT_EQ(Text(shown), "Three");
}

// Receives the text as a callback. The data argument carries the address of the caller's string,
// which therefore has to be alive when the call comes.
void Collect(uintptr_t data, const CStr& text) {
    *reinterpret_cast<std::string*>(data) = text.ToUTF8();
}

TEST_F(CommandTemplatesTest, MixedValuesShowString22OfList700) {
    TempRef<CPropCommand> command(new CPropCommand(0, 0, nullptr, nullptr, 0x5551A, 0));
    const TValue marker(0x788C0, 0);
    std::string shown;
    // The text has to arrive before SendValueText returns, since shown is checked right after it.
    command->SendValueText(&marker, 0, &Collect, reinterpret_cast<uintptr_t>(&shown), 0);
    EXPECT_EQ(shown, "(mixed)");
}

} // namespace command_templates_test
