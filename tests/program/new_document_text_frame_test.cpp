// A new document as the user makes it, with the program's modules: its first page holds a text
// frame inset by 40 points, whose chain holds a new text and asks its layout for more pages; the
// frames have their tool from the start.
#include "components/component_list/component_list.h"
#include "components/kernel/tenants.h"
#include "core/kernel/message.h"
#include "core/numeric/fixed_point.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_tool.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "product/tests/mivo_app_fixture.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

namespace {

using mivo_app_testing::MivoAppTest;

constexpr uint32_t kLayoutClass = 0x014B5842;

Fixed Points(int32_t n) {
    return static_cast<Fixed>(n * 65536);
}

CPages* LayoutOf(CMivoDocument* document) {
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    for (int32_t i = 1; list && i <= list->Count(); ++i)
        if (list->ComponentValid(i) && list->ComponentClassAt(i) == kLayoutClass)
            return dynamic_cast<CPages*>(list->ComponentObjectAt(i));
    return nullptr;
}

// A document read back draws and fills its pages' frames with the tool the drawing module made
// at its start, before any new frame asked for it.
TEST_F(MivoAppTest, TheDrawingModuleStartsWithTheToolOfThePagesFrames) {
    StartModules();
    ASSERT_NE(CDrawModule::sDrawModule, nullptr);
    CDrawTool* frames = CDrawModule::sDrawModule->LookupTool(kFrameClassTag, false);
    ASSERT_NE(frames, nullptr);
    EXPECT_TRUE(frames->IsA(kCRectDToolClassTag));
}

TEST_F(MivoAppTest, ANewDocumentsPageHoldsATextFrameWhoseChainNamesItsLayout) {
    StartModules();
    TMessage nothing(kMsgNothingNamed, app);
    ASSERT_EQ(app->Message(&nothing), 0);
    ASSERT_EQ(app->DocumentList().size(), 1u);
    auto* document = static_cast<CMivoDocument*>(app->DocumentList().back());
    CPages* pages = LayoutOf(document);
    ASSERT_NE(pages, nullptr);
    CPage* page = pages->PageAt(1);
    ASSERT_NE(page, nullptr);
    // The printer's paper: A4 here, 595.28 x 841.89 points.
    const TPoint size = page->PageSize();
    EXPECT_EQ(size.x / 65536, 595);
    EXPECT_EQ(size.y / 65536, 841);

    auto* drawing = dynamic_cast<CDrawContents*>(page->Contents());
    ASSERT_NE(drawing, nullptr) << "the page's contents are a drawing";
    ASSERT_EQ(drawing->Count(), 1);
    TDrawObjHeader frame{};
    ASSERT_TRUE(drawing->ObjectHead(1, &frame));
    EXPECT_EQ(frame.bounds,
              TRect(Points(40), Points(40), size.x - Points(40), size.y - Points(40)));
    ASSERT_NE(frame.tenant, 0) << "the frame holds a tenant";

    CTenants* tenants = drawing->Tenants();
    ASSERT_NE(tenants, nullptr);
    auto* chain = dynamic_cast<CPipeline*>(TenantObjectOf(tenants->AddressAt(frame.tenant)));
    ASSERT_NE(chain, nullptr) << "the tenant is a text chain";
    CMivoComponent* text = chain->Contents();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->IsA(kCWordContentsTag)) << "holding a new text";
    EXPECT_TRUE(chain->NamesLayout());
    EXPECT_EQ(chain->OwnerRef().Record(), pages->ClusterItem()) << "asking its layout for pages";
    EXPECT_EQ(chain->MasterRef().Record(), nullptr) << "and following no master chain";

    document->AddRef();
    app->RemoveDocument(document);
    document->CloseDocument();
    document->Release();
}

} // namespace
