// The calculation function extensions as the program loads them: once the extension manager
// has started every module, the date, euro, serial-number and slide-show extensions' groups are
// among the program's function groups and their functions in the name list, and the function
// palette's category list holds the category their resources name, listing their functions
// with their calls and descriptions; when the modules end, the groups are gone.
#include "calc/functions/function_category_list.h"
#include "calc/functions/function_group.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/function_name_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/ind_list.h"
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
    // The palette's category of the module's functions, its title, and the function's call as
    // the palette shows it.
    uint32_t category;
    const char* categoryTitle;
    const char* call;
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

    // The palette lists the category by its title, and the function in it.
    CFunctionCategoryList* categories = CFunctionCategoryList::Complete();
    const std::vector<int32_t> order = categories->Ordered();
    int32_t position = 0;
    for (size_t i = 0; i < order.size(); ++i)
        if (categories->Tag(order[i]) == k.category) position = static_cast<int32_t>(i + 1);
    ASSERT_GT(position, 0) << "the module's category is listed";
    CStr title;
    ASSERT_NE(categories->Title(order[static_cast<size_t>(position - 1)], &title), nullptr);
    EXPECT_EQ(title.ToUTF8(), k.categoryTitle);
    TValue answer;
    const TValue at(kTypeIndex, static_cast<uint32_t>(position));
    ASSERT_GE(categories->GetProperty(kPropCategorySubList, &answer, &at, false), 0);
    TempRef<CIndList> functions(static_cast<CIndList*>(answer.AcquireObject(kCIndListClassTag)));
    ASSERT_NE(functions.Get(), nullptr);
    bool listed = false;
    for (int32_t row = 1; row <= functions->Count(); ++row) {
        TValue named;
        functions->VGetAt(row, &named);
        TempRef<CStr> text(named.AcquireStr());
        if (text && text->ToUTF16() == std::u16string(k.function)) listed = true;
    }
    EXPECT_TRUE(listed) << "the function is listed in its category";
    // Its group gives the call the palette shows and inserts, and its description.
    CStr call;
    ASSERT_TRUE(desc.group->GetFunctionCallText(desc.function, 1, &call, nullptr, nullptr));
    EXPECT_EQ(call.ToUTF8(), k.call);
    CStr description;
    ASSERT_TRUE(desc.group->FuncDescText(desc.function, &description));
    EXPECT_FALSE(description.IsEmpty());
    functions.Attach(nullptr);
    // The program-wide list is made again, with the program's own categories, when next used.
    CFunctionCategoryList::Close();

    quib.reset();
    EXPECT_EQ(CFunctionGroupList::Complete()->Find(k.groupId), nullptr);
    EXPECT_EQ(CFunctionNameList::Complete()->LookupName(&name), 0);
    // The lists learnt the groups from this test's resource folder, which goes with the test.
    CFunctionNameList::Close();
    CFunctionGroupList::Close();
}

INSTANTIATE_TEST_SUITE_P(
    Extensions, CalcExtensionLoadTest,
    ::testing::Values(TExtension{"datecalc", 0x23AA042, u"EASTERSUNDAY", 0x43616C65, "Calendar",
                                 "EASTERSUNDAY(year)"},
                      TExtension{"eurocalc", 0x23B4042, u"EUROCONVERT", 0x4575726F, "Euro",
                                 "EUROCONVERT(amount; from currency; to currency)"},
                      TExtension{
                          "serialcalc", 0x23AF042, u"SERIALNUMBER", 0x53657269, "Serial Numbers",
                          "SERIALNUMBER(cell; numbering document; sheet; note)", "Spreadsheet"},
                      TExtension{"Pagereel", 0x1E16842, u"SLIDEGOTO", 0x536C6964, "Slide Show",
                                 "SLIDEGOTO(page; seconds)"}),
    [](const auto& info) { return std::string(info.param.module); });

} // namespace
