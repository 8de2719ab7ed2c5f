// The drawing module: tools made once from the tool-commands value, the named tool list in tag
// order, the handle marks from the icon service and the duplication offset.
#include "draw/tests/draw_fixture.h"

#include "core/kernel/interface_impl.h"
#include "core/kernel/resource_spec.h"
#include "core/lists/list32.h"
#include "core/services/service_registry.h"
#include "ui/views/icon_interfaces.h"

#include "core/tests/exception_expect.h"

#include <gtest/gtest.h>

namespace {

using DrawModule = DrawTest;

// Gives the bytes of each tag lowest first on a machine of either byte order, since shifts pick
// them: 0x11223344 becomes 44 33 22 11.
std::vector<uint8_t> LowByteFirst(std::initializer_list<uint32_t> tags) {
    std::vector<uint8_t> out;
    for (uint32_t t : tags)
        for (int k = 0; k < 4; ++k)
            out.push_back(static_cast<uint8_t>(t >> (8 * k)));
    return out;
}

TEST_F(DrawModule, TheToolCommandsValueMakesItsToolsInOrderAndSkipsThoseWithoutConstructor) {
    const std::vector<uint8_t> value = LowByteFirst({kToolA, kToolB, kToolC});
    // A trailing part shorter than a tag is no tag.
    std::vector<uint8_t> cut = value;
    // One byte more makes 13: three whole tags and a remainder of one, which must neither make a
    // tool nor fail.
    cut.push_back(0x42);
    module->MakeTools(cut.data(), static_cast<int32_t>(cut.size()));
    // B is passed over without stopping the run, so C after it is still made. The group and
    // subscriber tools do not show in this log.
    EXPECT_EQ(gToolLog.made, (std::vector<uint32_t>{kToolA, kToolC}));
    EXPECT_NE(module->LookupTool(kToolA, false), nullptr);
    EXPECT_EQ(module->LookupTool(kToolB, false), nullptr);
    // The group and subscriber tools are always made.
    EXPECT_NE(module->LookupTool(kCGroupDToolClassTag, false), nullptr);
    EXPECT_NE(module->LookupTool(kCSubscriberDToolClassTag, false), nullptr);
    // A, C, the group tool and the subscriber tool; B does not count.
    EXPECT_EQ(module->ActiveToolCount(), 4);
}

TEST_F(DrawModule, LookupMakesAToolOnceAndOnlyWhenAsked) {
    // With false the lookup only searches: it answers null and leaves the log empty.
    EXPECT_EQ(module->LookupTool(kToolA, false), nullptr);
    EXPECT_TRUE(gToolLog.made.empty());
    CDrawTool* made = module->LookupTool(kToolA, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(module->LookupTool(kToolA, true), made);
    EXPECT_EQ(module->LookupTool(kToolA, false), made);
    EXPECT_EQ(gToolLog.made.size(), 1u);
    EXPECT_EQ(module->LookupTool(kToolB, true), nullptr) << "no constructor";
}

TEST_F(DrawModule, TheNamedListStaysSortedByTagWithoutToolsOfKindZero) {
    // Made in another order than the list's, so the positions below come from sorting and not from
    // insertion. List positions start at 1.
    for (uint32_t tag : {kToolExt, kToolPlain, kToolC, kToolA})
        ASSERT_NE(module->LookupTool(tag, true), nullptr);
    CList32* named = module->NamedTools();
    ASSERT_EQ(named->Count(), 3);
    EXPECT_EQ(static_cast<uint32_t>(named->At(1)), kToolA);
    EXPECT_EQ(static_cast<uint32_t>(named->At(2)), kToolC);
    EXPECT_EQ(static_cast<uint32_t>(named->At(3)), kToolExt);
    EXPECT_EQ(module->ActiveToolCount(), 4) << "the plain tool is active all the same";
}

TEST_F(DrawModule, AnExtensionToolNamesItselfFromItsOwnList) {
    CDrawTool* ext = module->LookupTool(kToolExt, true);
    CDrawTool* a = module->LookupTool(kToolA, true);
    EXPECT_EQ(ext->NameListId(), kExtNameList);
    EXPECT_EQ(a->NameListId(), kToolNameList);
    CDrawTool* plain = module->LookupTool(kToolPlain, true);
    EXPECT_EQ(plain->ToolName(), nullptr) << "kind 0 has no display name";
}

TEST_F(DrawModule, DuplicationOffsetsStartAt20AndGrowForOneSelection) {
    // Made-up addresses that serve only as identities to compare; nothing may read through them.
    auto* first = reinterpret_cast<CDrawSelection*>(uintptr_t{0x1000});
    auto* second = reinterpret_cast<CDrawSelection*>(uintptr_t{0x2000});
    EXPECT_EQ(CDrawModule::GetDuplOffset(first), TPoint(kDefaultDuplOffset, kDefaultDuplOffset));
    CDrawModule::IncrDuplOffset(TPoint(0x10000, 0x30000));
    // The default is 20 in 16.16, 0x140000; the steps 0x10000 and 0x30000 are added to each
    // coordinate on its own.
    EXPECT_EQ(CDrawModule::GetDuplOffset(first), TPoint(0x150000, 0x170000));
    // Asking for another selection also makes it the remembered one, so the next step counts for
    // the second and the first's offset is gone.
    EXPECT_EQ(CDrawModule::GetDuplOffset(second), TPoint(kDefaultDuplOffset, kDefaultDuplOffset))
        << "a new selection reads the properties again";
    CDrawModule::IncrDuplOffset(TPoint(0x10000, 0));
    CDrawModule::ResetDuplSelection(first); // another selection: nothing
    EXPECT_EQ(CDrawModule::GetDuplOffset(second), TPoint(0x150000, kDefaultDuplOffset));
    // Null resets whichever selection is remembered, while a selection that is not the remembered
    // one leaves the offset alone.
    CDrawModule::ResetDuplSelection(nullptr);
    EXPECT_EQ(CDrawModule::GetDuplOffset(second), TPoint(kDefaultDuplOffset, kDefaultDuplOffset));
}

// Sets no limits first, so it relies on tests that change these shared values putting the defaults
// back.
TEST_F(DrawModule, ContentSensitiveLimitsHaveTheirDefaults) {
    TContSenLimits limits;
    CDrawModule::GetContSenLimits(&limits);
    EXPECT_EQ(limits.hLower, 0x4000);
    EXPECT_EQ(limits.vUpper, 0xC000);
    CDrawModule::GetContSenLimits(nullptr); // does nothing
}

TEST_F(DrawModule, HandleMarksComeOnceFromTheIconService) {
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    ASSERT_NE(registry, nullptr);
    {
        // A provider without the service's interface stands for no icon service.
        auto* nothing = new XTestIconModel(nullptr, 0);
        registry->RegisterService(Sorvex::kIconServiceId, nothing);
        // The failed load must not count as done, or the loads below would ask the real service
        // for nothing.
        EXPECT_ERROR_STATUS(module->LoadHandles(), kStatusMissing);
        // Withdrawn before the real service is registered under the same id.
        registry->UnregisterService(Sorvex::kIconServiceId, nothing);
        nothing->Release();
    }
    auto* service = new XTestIconService;
    registry->RegisterService(Sorvex::kIconServiceId, service);
    module->LoadHandles();
    module->LoadHandles(); // once
    // Five requests after two calls: the second call finds the marks loaded and asks for none.
    ASSERT_EQ(service->requests.size(), 5u);
    EXPECT_EQ(service->options, std::vector<int16_t>(5, 1));
    const int16_t ids[] = {4400, 4402, 4404, 4406, 4408};
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(service->requests[k].id, ids[k]);
        // The first three marks, 4400 to 4404, are asked for with several states, the last two
        // with one.
        EXPECT_EQ(service->requests[k].multiState, k < 3);
        EXPECT_NE(module->HandleMark(static_cast<int>(k)), nullptr);
    }
    registry->UnregisterService(Sorvex::kIconServiceId, service);
    // Gives up the test's own reference from new; unregistering comes first, while the object is
    // surely alive.
    service->Release();
    registry->Release();
}

} // namespace
