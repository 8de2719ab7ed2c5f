#include "ui/component_views/mivo_view.h"

#include "core/kernel/temp_ref.h"
#include "core/tests/fixed_literal.h"
#include "ui/views/view_list.h"

#include <gtest/gtest.h>

namespace {

TEST(MivoViewTest, TheMappingTurnsAndScalesAroundThePointGiven) {
    TempRef<CMivoView> view(new CMivoView);
    TSMatrix twice;
    twice.Scale(F(2), F(2));
    view->SetMapping(twice, TPoint(F(10), F(10)));
    TPoint points[2] = {TPoint(F(10), F(10)), TPoint(F(20), F(15))};
    view->Mapping().TransformPoints(2, points);
    EXPECT_EQ(points[0], TPoint(F(10), F(10))) << "the point stays";
    EXPECT_EQ(points[1], TPoint(F(30), F(20)));
    view->SetMapping(TSMatrix(), TPoint(F(10), F(10)));
    EXPECT_EQ(view->Mapping(), TSMatrix()) << "the identity resets it";
}

TEST(MivoViewTest, OnlyAViewNoSuperviewHoldsIsReusedForItsContainerAndChainPosition) {
    TempRef<CMivoView> plain(new CMivoView(nullptr, 3, 0));
    TempRef<CMivoView> linked(new CMivoView(nullptr, 3, 2));
    TempRef<CMivoView> placed(new CMivoView(nullptr, 4, 0));
    TempRef<CContainer> holder(new CContainer);
    holder->AddSubView(placed.Get(), nullptr, 0);
    CObject* views = nullptr;
    bool isList = false;
    for (CMivoView* v : {plain.Get(), linked.Get(), placed.Get()})
        ViewsAddView(&views, &isList, v, false);
    struct Case {
        int32_t container, position;
        CMivoView* expected;
    } cases[] = {{3, 0, plain.Get()}, {3, 2, linked.Get()}, {4, 0, nullptr}, {5, 0, nullptr}};
    for (const Case& c : cases) {
        CMivoView* found = ViewsRecycleView(views, isList, c.container, c.position);
        EXPECT_EQ(found, c.expected) << c.container << "/" << c.position;
        if (found) {
            EXPECT_EQ(found->RefCount(), 2) << "with a reference for the caller";
            found->Release();
        }
    }
    EXPECT_EQ(ViewsRecycleView(nullptr, false, 3, 0), nullptr);
    for (CMivoView* v : {plain.Get(), linked.Get(), placed.Get()})
        ViewsRemoveView(&views, &isList, v, false);
    holder->RemoveSubView(placed.Get(), 0);
}

} // namespace
