// Function groups and the program's group list: groups made from their registrations, the
// stand-in of a missing group, the group's default answers, and what the list resolves.
#include "calc/functions/module_functions.h"
#include "calc/tests/functions/function_fixture.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kRegisteredId = 0x52454701;

int sMade = 0;
CFunctionGroup* MakeRegistered() {
    ++sMade;
    return new CListGroup(kRegisteredId, 7);
}
CFunctionGroup* MakeAnother() {
    return new CListGroup(kRegisteredId + 1, 1);
}

// Takes a registration back when the test ends.
class FunctionGroupTest : public FunctionListTest {
protected:
    void SetUp() override {
        FunctionListTest::SetUp();
        sMade = 0;
        previous = CFunctionGroupList::RegisterGroup(kRegisteredId, &MakeRegistered);
    }
    void TearDown() override {
        CFunctionGroupList::RegisterGroup(kRegisteredId, previous);
        CFunctionGroupList::RegisterGroup(kRegisteredId + 1, nullptr);
        FunctionListTest::TearDown();
    }
    CFunctionGroupList::TGroupMaker previous = nullptr;
};

int32_t ErrorOf(void (*call)(CFunctionGroup*), CFunctionGroup* group) {
    try {
        call(group);
    } catch (CException* x) {
        const int32_t code =
            x->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(x)->ErrorCode() : -1;
        x->Release();
        return code;
    }
    return 0;
}

TEST_F(FunctionGroupTest, CompletingMakesTheRegisteredGroupsOnce) {
    CFunctionGroupList* list = CFunctionGroupList::Existing();
    EXPECT_EQ(list->Find(kRegisteredId), nullptr) << "the existing list is not completed";
    EXPECT_EQ(CFunctionGroupList::Complete(), list);
    CFunctionGroup* made = list->Find(kRegisteredId);
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->IsPlaceholder());
    EXPECT_EQ(made->Version(), 7);
    CFunctionGroupList::Complete();
    EXPECT_EQ(sMade, 1);
    // A maker that makes another group than it registered for makes none.
    CFunctionGroupList::RegisterGroup(kRegisteredId + 2, &MakeAnother);
    CFunctionGroupList::Complete();
    EXPECT_EQ(list->Find(kRegisteredId + 2), nullptr);
    EXPECT_EQ(list->Find(kRegisteredId + 1), nullptr);
    CFunctionGroupList::RegisterGroup(kRegisteredId + 2, nullptr);
}

TEST_F(FunctionGroupTest, ADocumentsFunctionMakesItsGroupOrAStandIn) {
    TRuntimeFunction f;
    uint32_t groupId = kRegisteredId, functionId = 3;
    CFunctionGroupList* list = CFunctionGroupList::Existing();
    ASSERT_TRUE(list->ResolveDocuFunction(&groupId, &functionId, nullptr, 0, nullptr, &f));
    ASSERT_NE(f.group, nullptr);
    EXPECT_EQ(f.group->GroupId(), kRegisteredId);
    EXPECT_FALSE(f.group->IsPlaceholder());
    EXPECT_EQ(f.id, 3u);

    groupId = 0x4D495353;
    ASSERT_TRUE(list->ResolveDocuFunction(&groupId, &functionId, nullptr, 0, nullptr, &f));
    CFunctionGroup* standIn = f.group;
    ASSERT_NE(standIn, nullptr);
    EXPECT_TRUE(standIn->IsA(kCUnimpFunctionGroupClassTag));
    EXPECT_TRUE(standIn->IsPlaceholder());
    EXPECT_EQ(groupId, 0x4D495353u) << "the ids stand";
    EXPECT_EQ(functionId, 3u);
    ASSERT_TRUE(list->ResolveDocuFunction(&groupId, &functionId, nullptr, 0, nullptr, &f));
    EXPECT_EQ(f.group, standIn) << "one stand-in per group id";
    // It calculates nothing.
    EXPECT_EQ(
        ErrorOf([](CFunctionGroup* g) { g->StdFunctionCall(3, nullptr, nullptr, 0, nullptr, 0); },
                standIn),
        kStatusCalcNotImplemented);
    EXPECT_EQ(ErrorOf(
                  [](CFunctionGroup* g) {
                      g->ExtFunctionCall(3, nullptr, nullptr, 0, 1, nullptr, nullptr, 0);
                  },
                  standIn),
              kStatusCalcNotImplemented);
    groupId = 0;
    EXPECT_FALSE(list->ResolveDocuFunction(&groupId, &functionId, nullptr, 0, nullptr, &f))
        << "no group id";
}

TEST_F(FunctionGroupTest, AStandInsFunctionsKeepWhatTheDocumentStored) {
    CCalcModuleDocument* module = NewModule();
    auto* missing = new CUnimpFunctionGroup(0x4D495353);
    ASSERT_EQ(module->LookupFunction(missing, 8, true), 1);
    TempRef<Sorvex::ITaggedAccess> data(module->AcquireFunctionData(1));
    int32_t size = 0;
    EXPECT_EQ(data->Find(kTagFunctionDesc, &size, nullptr, false), nullptr) << "no description";
    data.Clear();
    TempRef<CStr> name(module->GetFunctionName(1, nullptr, 0));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->ToUTF16(), u"unknown1");
    missing->Release();
}

TEST_F(FunctionGroupTest, TheDefaultDescriptionRecordHoldsEveryParameterKind) {
    class CWideGroup final : public CFunctionGroup {
    public:
        CWideGroup() : CFunctionGroup(0x57494445, 1) {}
        bool GetFunctionDesc(uint32_t, TRuntimeFunctionDesc* desc) override {
            *desc = TRuntimeFunctionDesc{};
            desc->typeCount = 6;
            desc->repeat = 2;
            desc->firstDeferred = 3;
            desc->flags = 0x0142;
            desc->moreTypes = kinds;
            return true;
        }
        const uint8_t kinds[6] = {1, 2, 4, 8, 0x20, 0x40};
    };
    auto* wide = new CWideGroup;
    CCalcModuleDocument* module = NewModule();
    ASSERT_EQ(module->LookupFunction(wide, 1, true), 1);
    TempRef<Sorvex::ITaggedAccess> data(module->AcquireFunctionData(1));
    uint8_t bytes[32];
    const int32_t size = data->GetData(kTagFunctionDesc, bytes, sizeof bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + std::max(size, 0)),
              (std::vector<uint8_t>{0, 6, 2, 3, 0x01, 0x42, 1, 2, 4, 8, 0x20, 0x40}));
    data.Clear();
    wide->Release();
}

TEST_F(FunctionGroupTest, ClosingTheListGivesBackItsUses) {
    const int32_t before = group->RefCount();
    CFunctionGroupList::Close();
    EXPECT_EQ(group->RefCount(), before - 1);
    EXPECT_EQ(CFunctionGroupList::Existing()->Find(group->GroupId()), nullptr);
}

} // namespace
