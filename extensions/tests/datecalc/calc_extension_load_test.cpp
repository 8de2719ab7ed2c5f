// The calculation function extensions as the program loads them: once the extension manager
// has started every module, the date, euro and serial-number extensions' groups are among the
// program's function groups and their functions in the name list; when the modules end, they
// are gone.
#include "calc/functions/function_group.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/function_name_list.h"
#include "core/strings/str.h"
#include "extensions/tests/module_load_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct TExtension {
    const char* module;
    uint32_t groupId;
    const char16_t* function;
    const char* provider = nullptr; // the module whose library it links
};

std::vector<std::string> Providers(const TExtension& k) {
    return k.provider ? std::vector<std::string>{k.provider} : std::vector<std::string>{};
}

class CalcExtensionLoadTest : public ModuleLoadTest,
                              public ::testing::WithParamInterface<TExtension> {
protected:
    CalcExtensionLoadTest() : ModuleLoadTest(GetParam().module, Providers(GetParam())) {}
};

TEST_P(CalcExtensionLoadTest, TheGroupJoinsWhileTheModuleRuns) {
    const TExtension& k = GetParam();
    ASSERT_NE(LoadWithProvider(), nullptr);
    CFunctionGroup* group = CFunctionGroupList::Complete()->Find(k.groupId);
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->IsPlaceholder());
    const CStr name(k.function);
    const int32_t index = CFunctionNameList::Complete()->LookupName(&name);
    ASSERT_GT(index, 0);
    TRuntimeFunctionDesc desc;
    ASSERT_TRUE(CFunctionNameList::Complete()->GetFunctionDesc(index, &desc));
    EXPECT_EQ(desc.group, group);

    quib.reset();
    EXPECT_EQ(CFunctionGroupList::Complete()->Find(k.groupId), nullptr);
    EXPECT_EQ(CFunctionNameList::Complete()->LookupName(&name), 0);
}

INSTANTIATE_TEST_SUITE_P(Extensions, CalcExtensionLoadTest,
                         ::testing::Values(TExtension{"datecalc", 0x23AA042, u"EASTERSUNDAY"},
                                           TExtension{"eurocalc", 0x23B4042, u"EUROCONVERT"},
                                           TExtension{"serialcalc", 0x23AF042, u"SERIALNUMBER",
                                                      "Spreadsheet"}),
                         [](const auto& info) { return std::string(info.param.module); });

} // namespace
