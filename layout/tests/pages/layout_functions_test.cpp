// The layout's calculation functions: the page a formula's component is shown on, its
// position, the layout's page count and first and last page numbers, the layout named by an
// argument, the one page of a component in its own window, and the errors of a component
// shown outside the layouts or on two different pages.
#include "calc/functions/function_group_list.h"
#include "calc/functions/function_name_list.h"
#include "calc/functions/runtime_function.h"
#include "calc/interpreter/interpreter.h"
#include "components/kernel/containers.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/lists/list.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "layout/module/layout_module_document.h"
#include "components/component_list/component_list.h"
#include "layout/pages/layout_function_group.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "layout/tests/chains/chain_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using chain_test::CTestFrames;
using chain_test::CTestText;

class LayoutFunctionsTest : public ChainTest {
protected:
    void SetUp() override {
        ChainTest::SetUp();
        group = new CLayoutFunctionGroup;
        // Five pages, each with its frames.
        FramesOn(5);
    }
    void TearDown() override {
        if (group) group->Release();
        CInterpreter::CloseStacks();
        ChainTest::TearDown();
    }
    // The function called for the formula of `object`, with an optional text argument; its
    // whole number, or the error status it threw (as a negative number).
    int32_t Call(uint32_t function, CObject* object, const char16_t* argument = nullptr) {
        TVStackElement result;
        TVStackElement parameter;
        int count = 0;
        if (argument) {
            const std::u16string text(argument);
            parameter.value.Set(kTypeUnicodeText, text.data(),
                                static_cast<int16_t>(text.size() * 2), false);
            count = 1;
        }
        const int32_t status = ErrorStatusOf(
            [&] { group->StdFunctionCall(function, &result, &parameter, count, object, 0); });
        if (status != 0) return status;
        EXPECT_EQ(result.value.Type(), kTypeFixed);
        return static_cast<int32_t>(static_cast<uint32_t>(result.value.payload) >> 16);
    }
    // The text a function answers for the formula of `object` (empty for a number or an error).
    std::u16string CallText(uint32_t function, CObject* object) {
        TVStackElement result;
        TVStackElement parameter;
        const int32_t status = ErrorStatusOf(
            [&] { group->StdFunctionCall(function, &result, &parameter, 0, object, 0); });
        if (status != 0 || result.value.Type() != kCStrClassTag) return std::u16string();
        auto* text = static_cast<CStr*>(result.value.ObjectPayload());
        return text ? text->ToUTF16() : std::u16string();
    }
    CLayoutFunctionGroup* group = nullptr;
};

TEST_F(LayoutFunctionsTest, AFormulaLearnsItsPageAndItsLayoutsNumbering) {
    CTestText* text = NewText();
    ShowIn(text, 3, 1);
    layout->SetFirstPageNumber(10);
    EXPECT_EQ(Call(kFnPageNumber, text), 12);
    EXPECT_EQ(Call(kFnPagePosition, text), 3);
    EXPECT_EQ(Call(kFnPageCount, text), layout->VisiblePageCount());
    EXPECT_EQ(Call(kFnFirstPageNumber, text), 10);
    EXPECT_EQ(Call(kFnLastPageNumber, text), 9 + layout->VisiblePageCount());
    // Hidden pages are not counted.
    const int16_t before = layout->VisiblePageCount();
    layout->ShowHidePage(layout->PageAt(5), false);
    EXPECT_EQ(Call(kFnPageCount, text), before - 1);
}

TEST_F(LayoutFunctionsTest, AComponentShownOnTwoPagesOrOutsideTheLayoutsHasNoPage) {
    CTestText* twice = NewText();
    ShowIn(twice, 2, 1);
    ShowIn(twice, 2, 2);
    EXPECT_EQ(Call(kFnPageNumber, twice), 2) << "two containers on one page";
    ShowIn(twice, 4, 1);
    EXPECT_EQ(Call(kFnPageNumber, twice), kStatusCalcNotAvailable);
    // In a frame of a drawing that no page shows: no page and no layout.
    auto* components = static_cast<CComponentList*>(document->ComponentList());
    RClusterItem frames = components->CreateComponent(document, chain_test::kTestFramesClassTag, 0,
                                                      nullptr, nullptr, nullptr);
    auto* loose = static_cast<CTestFrames*>(*frames);
    loose->AddFrame(TPoint(IntToFixed(200), IntToFixed(40)));
    CTestText* outside = NewText();
    const TToken frame = loose->FrameToken(1);
    outside->MakeContainers(0)->InstallInContainer(&frame, 0, nullptr, 0);
    for (const uint32_t function :
         {kFnPageNumber, kFnPagePosition, kFnPageCount, kFnFirstPageNumber, kFnLastPageNumber}) {
        SCOPED_TRACE(function);
        EXPECT_EQ(Call(function, outside), kStatusCalcNotAvailable);
    }
}

// A component that no container shows stands in its own window (a text window): that window is
// its one page, page 1 of 1, unless a layout is named.
TEST_F(LayoutFunctionsTest, AComponentInItsOwnWindowIsOnItsOnePage) {
    CTestText* own = NewText();
    for (const uint32_t function :
         {kFnPageNumber, kFnPagePosition, kFnPageCount, kFnFirstPageNumber, kFnLastPageNumber}) {
        SCOPED_TRACE(function);
        EXPECT_EQ(Call(function, own), 1);
    }
    layout->SetFirstPageNumber(10);
    EXPECT_EQ(Call(kFnPageNumber, own), 1) << "the layout's numbering is not the window's";
    EXPECT_EQ(Call(kFnPageNumber, own, u"No Such Layout"), kStatusCalcNotAvailable);
    CStr name;
    ASSERT_NE(layout->GetComponentName(&name), nullptr);
    EXPECT_EQ(Call(kFnPageCount, own, name.ToUTF16().c_str()), layout->VisiblePageCount());
    EXPECT_EQ(Call(kFnPageNumber, own, name.ToUTF16().c_str()), kStatusCalcNotAvailable)
        << "not on a page of the layout named";
}

TEST_F(LayoutFunctionsTest, ALayoutNamedByTheArgument) {
    CTestText* text = NewText();
    ShowIn(text, 2, 1);
    CStr name;
    ASSERT_NE(layout->GetComponentName(&name), nullptr);
    ASSERT_FALSE(name.IsEmpty());
    EXPECT_EQ(Call(kFnPageCount, text, name.ToUTF16().c_str()), layout->VisiblePageCount());
    EXPECT_EQ(Call(kFnPageNumber, text, name.ToUTF16().c_str()), 2);
    EXPECT_EQ(Call(kFnPageCount, text, u"No Such Layout"), kStatusCalcNotAvailable);
}

// A header or footer stands in a frame of a master page's part and is drawn on every page that
// follows the part: its page is the one page that follows it, or the page it also stands on;
// followed by several pages it has none and shows a mark.
TEST_F(LayoutFunctionsTest, AMasterPageTextHasThePageThatFollowsItsPart) {
    auto* components = static_cast<CComponentList*>(document->ComponentList());
    RClusterItem item =
        components->CreateComponent(document, kCMasterPagesClassTag, 0, nullptr, nullptr, nullptr);
    auto* masters = static_cast<CMasterPages*>(*item);
    ASSERT_NE(masters, nullptr);
    CMPagePart* part = masters->MasterPageAt(1)->Right();
    ASSERT_NE(part, nullptr);
    RClusterItem frames = components->CreateComponent(document, chain_test::kTestFramesClassTag, 0,
                                                      nullptr, nullptr, nullptr);
    auto* onPart = static_cast<CTestFrames*>(*frames);
    onPart->AddFrame(TPoint(IntToFixed(300), IntToFixed(40)));
    part->SetContentsAddress(TAddress(onPart, 0));
    TToken list(masters, nullptr);
    ASSERT_EQ(layout->SetMasterPages(&list), kStatusFlagChanged);
    for (int32_t i = 1; i <= layout->PageCount(); ++i)
        ASSERT_EQ(layout->PageAt(i)->MasterPage(false), part) << "page " << i;
    CTestText* header = NewText();
    const TToken frame = onPart->FrameToken(1);
    header->MakeContainers(0)->InstallInContainer(&frame, 0, nullptr, 0);
    // Drawn on five pages, it has no single page: it shows a mark in place of a number.
    EXPECT_EQ(CallText(kFnPageNumber, header), u"#");
    EXPECT_EQ(CallText(kFnPagePosition, header), u"#");
    // With the other pages hidden it is drawn on page 1 alone.
    for (int16_t i = 2; i <= 5; ++i)
        layout->ShowHidePage(layout->PageAt(i), false);
    layout->SetFirstPageNumber(7);
    EXPECT_EQ(Call(kFnPageNumber, header), 7);
    EXPECT_EQ(Call(kFnPagePosition, header), 1);
    EXPECT_EQ(Call(kFnPageCount, header), 1);
    // Also standing on another page than the one that follows the part: no single page.
    ShowIn(header, 4, 1);
    EXPECT_EQ(Call(kFnPageNumber, header), kStatusCalcNotAvailable);
}

TEST_F(LayoutFunctionsTest, TagsOfOtherGroupsAreNotTheLayouts) {
    CTestText* text = NewText();
    EXPECT_EQ(Call(0x014C2087, text), kStatusCalcNotImplemented);
}

// The function palette lists every layout function under the layout's category, with the call
// it inserts (its name as formulas write it, the first argument selected) and a description.
TEST_F(LayoutFunctionsTest, ThePaletteListsEachFunctionWithItsCallAndDescription) {
    const struct {
        uint32_t tag;
        const char16_t* call;
        int32_t selStart, selEnd;
    } cases[] = {
        {kFnPageNumber, u"VLPAGE(layout)", 7, 13},
        {kFnPagePosition, u"VLPAGEPOSITION(layout)", 15, 21},
        {kFnPageCount, u"VLPAGECOUNT(layout)", 12, 18},
        {kFnLayoutName, u"VLLAYOUTNAME()", 13, 13},
        {kFnFirstPageNumber, u"VLFIRSTPAGE(layout)", 12, 18},
        {kFnLastPageNumber, u"VLLASTPAGE(layout)", 11, 17},
        {kFnPageOfReference, u"VLPAGEOF(reference; layout)", 9, 18},
    };
    // The texts come with the group's description in the program's resources.
    TEnglishProgramResources resources;
    CFunctionGroup* bound = CFunctionGroupList::InstallGroup(kCLayoutFunctionGroupClassTag, [] {
        return static_cast<CFunctionGroup*>(new CLayoutFunctionGroup);
    });
    ASSERT_NE(bound, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(CStr(c.call).ToUTF8());
        EXPECT_TRUE(bound->InCategory(c.tag, kCategoryLayout));
        CStr call;
        int32_t selStart = -1, selEnd = -1;
        ASSERT_TRUE(bound->GetFunctionCallText(c.tag, 1, &call, &selStart, &selEnd));
        EXPECT_EQ(call.ToUTF16(), c.call);
        EXPECT_EQ(selStart, c.selStart);
        EXPECT_EQ(selEnd, c.selEnd);
        CStr description;
        ASSERT_TRUE(bound->FuncDescText(c.tag, &description));
        EXPECT_FALSE(description.IsEmpty());
    }
    CFunctionGroupList::UninstallGroup(kCLayoutFunctionGroupClassTag);
    CFunctionNameList::Close();
    CFunctionGroupList::Close();
}

} // namespace

namespace {

TEST_F(LayoutFunctionsTest, TheLayoutsPartOfTheDocumentHearsOfContainersUntilItCloses) {
    CLayoutModuleDocument* module = layout->ModuleDocument();
    ASSERT_NE(module, nullptr);
    // Made for a layout of an open document, it listens at once, and an opening keeps one ear.
    EXPECT_TRUE(document->NotifyContainerChange());
    module->Opened(0);
    module->CloseDocument();
    EXPECT_FALSE(document->NotifyContainerChange());
    module->CloseDocument();
    EXPECT_FALSE(document->NotifyContainerChange());
}

// A copy of the document takes the layout's part with its base-line grid, and without formulas
// that name the page of a reference the update of such references is not offered.
TEST_F(LayoutFunctionsTest, TheLayoutsPartOfACopiedDocumentKeepsItsGrid) {
    CLayoutModuleDocument* module = layout->ModuleDocument();
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->SetBaseLineGridStart(3 << 16));
    EXPECT_TRUE(module->SetBaseLineGridDist(14 << 16));
    CMivoDocument* other = NewDocument();
    other->Initialize(nullptr, nullptr);
    TClonePB block;
    block.destination = other;
    CObject* made = module->Clone(&block);
    auto* copy = dynamic_cast<CLayoutModuleDocument*>(made);
    ASSERT_NE(copy, nullptr) << "the copy is the layout's part, not a plain module part";
    EXPECT_EQ(copy->BaselineGridStart(), 3 << 16);
    EXPECT_EQ(copy->BaselineGridStep(), 14 << 16);
    EXPECT_EQ(other->LookupModuleDocument(kLayoutModuleKind), copy);
    // A copy for another subset than a piece is refused.
    TClonePB subset;
    subset.destination = other;
    subset.value1 = 0x12345;
    EXPECT_ERROR_STATUS(module->Clone(&subset), kStatusCloneRequestRefused);
    made->Release();
    other->CloseDocument();

    TMessage query(kMsgUpdateCrossPageRefs, nullptr);
    query.MakeQuery();
    EXPECT_EQ(static_cast<int32_t>(module->Message(&query)), kStatusNotAvailable);
    TMessage update(kMsgUpdateCrossPageRefs, nullptr);
    EXPECT_EQ(module->Message(&update), 0);
}

} // namespace
