#include "ui/views/layout/layouter.h"

#include "core/layout/layout_service.h"
#include "core/services/service_registry.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/layout_elements.h"
#include "ui/views/layout/layout_service_holder.h"

#include <gtest/gtest.h>

namespace {

using namespace layout_test;
using Sorvex::ILayouterAccess;
using Sorvex::ILayoutInfo;
using Sorvex::ILayoutService;
using Sorvex::ILayoutSession;
using Sorvex::XLayoutSession;

TLayouter* LayouterOf(ILayoutSession* session) {
    TempRef<ILayouterAccess> access(
        static_cast<ILayouterAccess*>(session->AcquireInterface(Sorvex::IID_ILayouterAccess)));
    return access ? access->Layouter() : nullptr;
}

TEST(LayoutServiceHolderTest, ViewsReachOneServiceMadeThroughTheRegistry) {
    ILayoutService* service = GetLayoutService();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(GetLayoutService(), service);
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    ASSERT_TRUE(registry);
    EXPECT_TRUE(registry->IsServiceRegistered(Sorvex::CLSID_XLayoutService));
    TempRef<ILayoutService> again(static_cast<ILayoutService*>(
        registry->AcquireService(Sorvex::CLSID_XLayoutService, Sorvex::IID_ILayoutService)));
    EXPECT_EQ(again.Get(), service);
    EXPECT_NE(service->LayoutAtom(1), service->LayoutAtom(2));
}

TEST(LayouterTest, ASessionWithoutALayouterMakesOneBoundToItself) {
    TempRef<ILayoutSession> session(GetLayoutService()->NewSession());
    ASSERT_TRUE(session);
    TLayouter* layouter = LayouterOf(session.Get());
    ASSERT_NE(layouter, nullptr);
    EXPECT_EQ(layouter->Session(), static_cast<XLayoutSession*>(session.Get()));
    EXPECT_EQ(layouter->ViewCount(), 0);
    // The session answers its layouter through its root interface as well.
    TempRef<IVLUnknown> root(session->AcquireInterface(IID_IVLUnknown));
    EXPECT_EQ(root.Get(), static_cast<IVLUnknown*>(session.Get()));
    root.Clear();
    EXPECT_EQ(session.Reset(), 0); // and deletes the layouter it made (the sanitizer watches)
}

TEST(LayouterTest, ASessionGivenALayouterUsesItAndLeavesItToItsOwner) {
    TLayouter layouter(nullptr);
    auto* made = new XLayoutSession(&layouter);
    TempRef<ILayoutSession> session(made);
    EXPECT_EQ(LayouterOf(session.Get()), &layouter);

    // A layout pass in that session, with test elements standing in for views.
    auto* box = new XBoxElement({0, 0, 30, 30});
    TempRef<IVLUnknown> root(static_cast<Sorvex::ILayoutElement*>(box));
    auto* leaf = new XLeafElement;
    leaf->minimal = TLayoutPoint{4, 12};
    box->Add(static_cast<Sorvex::ILayoutElement*>(leaf));
    leaf->Release();
    session->SetRoot(root.Get());
    session->LayoutRootInPlace();
    session->Finish();
    ASSERT_EQ(leaf->framesSet.size(), 1u);
    EXPECT_FLOAT_EQ(leaf->framesSet[0].x1, 30);
    EXPECT_FLOAT_EQ(leaf->framesSet[0].y1, 12);
    EXPECT_EQ(box->postProcessed, 1);

    EXPECT_EQ(session.Reset(), 0);
    EXPECT_EQ(layouter.Session(), nullptr); // bound to nothing, and still alive
    EXPECT_EQ(layouter.ViewCount(), 0);
}

} // namespace
