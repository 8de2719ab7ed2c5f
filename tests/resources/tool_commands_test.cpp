// The command templates walked by group and kind, and the drawing module's first start: the
// tool classes of the tool commands, in template order, as the configuration value lists them.
#include "components/commands/command_list.h"
#include "components/commands/commands_iter.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_tool.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "tests/resources/resource_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kToolX = 0x7E5D0042;
constexpr uint32_t kToolY = 0x7E5D0842;
constexpr uint32_t kToolGone = 0x7E5D1042; // an extension that is gone: no constructor
constexpr uint32_t kOtherKind = 0x7E5D2040;
constexpr uint32_t kGroup = 0x7E5D3017;

TClass sToolX(kToolX, kCDrawToolClassTag, 0, nullptr);
TClass sToolY(kToolY, kCDrawToolClassTag, 0, nullptr);

class CPlainTool : public CDrawTool {
public:
    explicit CPlainTool(TClass* cls) : CDrawTool(nullptr, 0, 0, false), cls(cls) {}
    TClass* Class() const override { return cls; }
    TClass* cls;
};

std::vector<uint32_t> gMade;

template <uint32_t Tag>
CObject* MakePlainTool() {
    gMade.push_back(Tag);
    return new CPlainTool(Tag == kToolX ? &sToolX : &sToolY);
}

// A tool command: it answers the class of its tool.
class CTestToolCommand : public CCommand {
public:
    CTestToolCommand(uint32_t tag, uint32_t tool) : tool(tool) { SetCommandTag(tag); }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropToolClassTag) return CCommand::GetProperty(tag, out, parameter, flag);
        out->Set(kTypeTag, tool);
        return 0;
    }
    uint32_t tool;
};

std::string Bytes(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (uint8_t b : bytes)
        text += " u8 " + std::to_string(b);
    return text;
}

void Put32(std::vector<uint8_t>* b, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b->push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// A command template: the class word, d (the constructor record lies at d + 6), the command's
// tag and group, its name, then the constructor record beginning with its class tag.
std::vector<uint8_t> Template(uint32_t tag, uint32_t group, uint32_t kind) {
    std::vector<uint8_t> b;
    Put32(&b, kCommandTemplateClass);
    const uint16_t d = 14; // the record follows the 4-byte name at 16
    b.push_back(static_cast<uint8_t>(d));
    b.push_back(static_cast<uint8_t>(d >> 8));
    b.push_back(0);
    b.push_back(0);
    Put32(&b, tag);
    Put32(&b, group);
    for (uint8_t c : {uint8_t{3}, uint8_t{'a'}, uint8_t{'b'}, uint8_t{'c'}})
        b.push_back(c);
    Put32(&b, kind);
    Put32(&b, 0x01020304); // the record's parameters
    return b;
}

class ToolCommands : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        gMade.clear();
        RegisterMaker(kToolX, &MakePlainTool<kToolX>);
        RegisterMaker(kToolY, &MakePlainTool<kToolY>);
        // In template order: X, a command of another kind, Y in another group, a template
        // without command, and the tool of a gone extension.
        const std::vector<std::vector<uint8_t>> templates = {
            Template(0x7E5D0007, kGroup, kToolCommandKind),
            Template(0x7E5D0017, kGroup, kOtherKind), Template(0x7E5D0027, 0, kToolCommandKind),
            Template(0x7E5D0037, kGroup, kToolCommandKind),
            Template(0x7E5D0047, kGroup, kToolCommandKind)};
        std::string source;
        for (size_t k = 0; k < templates.size(); ++k)
            source += "resource 'Tmpl' " + std::to_string(1300 + k) + "\n" + Bytes(templates[k]) +
                      "\nend\n";
        Compile("Vorlano.rrc", {{kMainModuleName, source}});
        commands = new CCommandList;
        for (auto [tag, tool] : {std::pair{0x7E5D0007u, kToolX},
                                 {0x7E5D0017u, kToolY},
                                 {0x7E5D0027u, kToolY},
                                 {0x7E5D0047u, kToolGone}}) {
            auto* command = new CTestToolCommand(tag, tool);
            commands->AddCommand(command);
            command->Release();
        }
        SetApplicationCommandList(commands);
    }
    void TearDown() override {
        SetApplicationCommandList(nullptr);
        commands->Release();
        ResourceTest::TearDown();
    }
    CCommandList* commands = nullptr;
};

TEST_F(ToolCommands, TheWalkFiltersByGroupAndKind) {
    auto walk = [](uint32_t group, uint32_t kind) {
        std::vector<uint32_t> tags;
        TCommandsIter templates(group, kind, 0);
        TCommandsIterData data;
        while (templates.PlusPlus(&data))
            tags.push_back(data.tag);
        return tags;
    };
    EXPECT_EQ(walk(0, 0),
              (std::vector<uint32_t>{0x7E5D0007, 0x7E5D0017, 0x7E5D0027, 0x7E5D0037, 0x7E5D0047}));
    EXPECT_EQ(walk(kGroup, 0),
              (std::vector<uint32_t>{0x7E5D0007, 0x7E5D0017, 0x7E5D0037, 0x7E5D0047}));
    EXPECT_EQ(walk(0, kToolCommandKind),
              (std::vector<uint32_t>{0x7E5D0007, 0x7E5D0027, 0x7E5D0037, 0x7E5D0047}));
    EXPECT_EQ(walk(kGroup, kOtherKind), (std::vector<uint32_t>{0x7E5D0017}));
}

TEST_F(ToolCommands, ADamagedTemplateIsNoTemplate) {
    const std::vector<uint8_t> whole = Template(0x7E5D0007, kGroup, kToolCommandKind);
    TCommandsIterData data;
    ASSERT_TRUE(
        TCommandsIter::ReadTemplate(whole.data(), static_cast<int32_t>(whole.size()), &data));
    EXPECT_EQ(data.kind, kToolCommandKind);
    EXPECT_EQ(data.group, kGroup);
    // Cut inside the record's class tag, inside the header; another template class; a record
    // placed past the end.
    EXPECT_FALSE(TCommandsIter::ReadTemplate(whole.data(), 23, &data));
    EXPECT_FALSE(TCommandsIter::ReadTemplate(whole.data(), 15, &data));
    std::vector<uint8_t> other = whole;
    other[2] ^= 0x01;
    EXPECT_FALSE(
        TCommandsIter::ReadTemplate(other.data(), static_cast<int32_t>(other.size()), &data));
    std::vector<uint8_t> far = whole;
    far[4] = 0xFF;
    far[5] = 0xFF;
    EXPECT_FALSE(TCommandsIter::ReadTemplate(far.data(), static_cast<int32_t>(far.size()), &data));
}

TEST_F(ToolCommands, TheFirstStartListsTheToolClassesInTemplateOrder) {
    auto* module = new CDrawModule;
    const std::vector<uint8_t> value = module->MakeToolsOfCommands();
    // X, Y (its template's group plays no part), and the gone extension's class: a later
    // start finds it again should the extension come back. The template without command is
    // passed by.
    std::vector<uint8_t> expected;
    for (uint32_t tag : {kToolX, kToolY, kToolGone})
        Put32(&expected, tag);
    EXPECT_EQ(value, expected);
    EXPECT_EQ(gMade, (std::vector<uint32_t>{kToolX, kToolY}));
    EXPECT_EQ(module->ActiveToolCount(), 2);
    // A second start makes the same tools in the same order from the value.
    module->Release();
    gMade.clear();
    module = new CDrawModule;
    module->MakeTools(value.data(), static_cast<int32_t>(value.size()));
    EXPECT_EQ(gMade, (std::vector<uint32_t>{kToolX, kToolY}));
    module->Release();
}

} // namespace
