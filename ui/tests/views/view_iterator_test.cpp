#include "ui/views/view_iterator.h"

#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "ui/views/container.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<CView*> Walk(CView* root, uint16_t flags) {
    std::vector<CView*> seen;
    TViewHierIter it(root, kHierIterAllLevels, flags);
    CView* v = nullptr;
    while (it.PlusPlus(&v))
        seen.push_back(v);
    EXPECT_FALSE(it.More());
    return seen;
}

// root { a { a1, a2 }, b }
struct TIteratorTree {
    TempRef<CContainer> root{new CContainer}, a{new CContainer};
    TempRef<CView> a1{new CView}, a2{new CView}, b{new CView};
    TIteratorTree() {
        root->AddSubView(a.Get(), nullptr, 0);
        root->AddSubView(b.Get(), nullptr, 0);
        a->AddSubView(a1.Get(), nullptr, 0);
        a->AddSubView(a2.Get(), nullptr, 0);
        a->SetTag(1);
        a1->SetTag(2);
        a2->SetTag(3);
        b->SetTag(2);
    }
};

TEST(ViewIteratorTest, LoneRootIsYieldedOnce) {
    TempRef<CView> root(new CView);
    EXPECT_EQ(Walk(root.Get(), kHierIterWithRoot), std::vector<CView*>{root.Get()});
    EXPECT_TRUE(Walk(root.Get(), 0).empty());
}

TEST(ViewIteratorTest, PreOrderAndHiddenSubtreesLeftOut) {
    TIteratorTree t;
    EXPECT_EQ(Walk(t.root.Get(), kHierIterWithRoot),
              (std::vector<CView*>{t.root.Get(), t.a.Get(), t.a1.Get(), t.a2.Get(), t.b.Get()}));
    EXPECT_EQ(Walk(t.root.Get(), 1), // the back-to-front order at every level
              (std::vector<CView*>{t.b.Get(), t.a.Get(), t.a2.Get(), t.a1.Get()}));
    t.a->SetHidden(true);
    EXPECT_EQ(Walk(t.root.Get(), kHierIterSkipHidden), std::vector<CView*>{t.b.Get()});
    EXPECT_EQ(Walk(t.root.Get(), 0).size(), 4u);

    TViewHierIter it(t.root.Get(), kHierIterAllLevels, 0);
    CView* v = nullptr;
    ASSERT_TRUE(it.PlusPlus(&v));
    it.SkipSubViews();
    ASSERT_TRUE(it.PlusPlus(&v));
    EXPECT_EQ(v, t.b.Get());
    it.Reset();
    ASSERT_TRUE(it.PlusPlus(&v));
    EXPECT_EQ(v, t.a.Get());
}

TEST(ViewIteratorTest, ContainerKeepsItsSubViewsAndTellsThem) {
    TIteratorTree t;
    EXPECT_EQ(t.a1->SuperView(), t.a.Get());
    EXPECT_EQ(t.a->SubViewCount(), 2);
    EXPECT_EQ(t.a->Index2SubView(2), t.a2.Get());
    EXPECT_EQ(t.a->SubView2Index(t.b.Get()), 0);
    TempRef<CView> first(new CView);
    t.a->AddSubView(first.Get(), t.a1.Get(), 0);
    EXPECT_EQ(t.a->SubView2Index(first.Get()), 1);
    t.a->RemoveSubView(first.Get(), 0);
    EXPECT_EQ(first->SuperView(), nullptr);
    EXPECT_EQ(t.a->SubViewCount(), 2);
    TViewIterator* from = t.a->SubViews(0, t.a2.Get());
    CView* v = nullptr;
    ASSERT_TRUE(from->PlusPlus(&v));
    EXPECT_EQ(v, t.a2.Get());
    EXPECT_FALSE(from->PlusPlus(&v));
    from->Release();
}

TEST(ViewIteratorTest, TagSearchesSkipHiddenViewsUnlessAsked) {
    TIteratorTree t;
    EXPECT_EQ(t.root->FindDirectSubViewWithTag(2, 0), t.b.Get());
    EXPECT_EQ(t.root->FindSubViewWithTag(2, nullptr, 0), t.a1.Get());
    EXPECT_EQ(t.root->FindSubViewWithTag(2, t.a.Get(), 0), t.b.Get());
    EXPECT_EQ(t.a2->FindViewWithTag(2, nullptr, 0), t.a1.Get());
    EXPECT_EQ(t.a2->FindViewWithTag(2, t.a2.Get(), 0), nullptr);
    t.a1->SetHidden(true);
    EXPECT_EQ(t.a2->FindViewWithTag(2, nullptr, 0), t.b.Get());
    EXPECT_EQ(t.a2->FindViewWithTag(2, nullptr, kFindHiddenToo), t.a1.Get());
    EXPECT_EQ(t.a1->FindViewWithTag(2, nullptr, 0), t.a1.Get()); // the start matches hidden
    t.a->SetHidden(true);
    EXPECT_EQ(t.a2->FindViewWithTag(1, nullptr, 0), t.a.Get()); // so do the ancestors
    EXPECT_EQ(t.root->FindSubViewWithTag(3, nullptr, 0), nullptr);
}

TEST(ViewIteratorTest, SingleViewIteratorYieldsTheViewOnceWhileItLives) {
    auto* view = new CView;
    auto* it = new TSingleViewIterator(view);
    CView* v = nullptr;
    EXPECT_TRUE(it->More());
    ASSERT_TRUE(it->PlusPlus(&v));
    EXPECT_EQ(v, view);
    EXPECT_FALSE(it->PlusPlus(&v));
    it->Reset();
    EXPECT_TRUE(it->More());
    view->Release(); // the view dies; its memory stays while the iterator holds it
    EXPECT_FALSE(it->More());
    EXPECT_FALSE(it->PlusPlus(&v));
    it->Release();
}

TEST(ViewIteratorTest, AdaptorHandsOutTheViewsTheLayoutSees) {
    TIteratorTree t;
    TempRef<CView> ignored(new CView);
    t.root->AddSubView(ignored.Get(), nullptr, 0);
    ignored->SetStateA(CView::kStateIgnoredForLayout, true);
    t.b->SetHidden(true);
    struct Case {
        bool skipHidden, skipIgnored;
        std::vector<CView*> want;
    } const cases[] = {
        {true, true, {t.a.Get()}},
        {false, true, {t.a.Get(), t.b.Get()}},
        {true, false, {t.a.Get(), ignored.Get()}},
        {false, false, {t.a.Get(), t.b.Get(), ignored.Get()}},
    };
    for (const auto& c : cases) {
        auto* adaptor =
            new TViewIteratorAdaptor(t.root->SubViews(0, nullptr), c.skipHidden, c.skipIgnored);
        EXPECT_EQ(adaptor->AcquireCurrent(IID_ICObject), nullptr);
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<CView*> seen;
            while (adaptor->Next()) {
                auto* object = static_cast<ICObject*>(adaptor->AcquireCurrent(IID_ICObject));
                ASSERT_NE(object, nullptr);
                seen.push_back(static_cast<CView*>(object->BaseObject()));
                object->Release();
            }
            EXPECT_EQ(seen, c.want);
            EXPECT_EQ(adaptor->AcquireCurrent(IID_ICObject), nullptr);
            adaptor->Reset();
        }
        IVLUnknown* same = adaptor->AcquireInterface(IID_ISorvexIterateUnknown);
        EXPECT_EQ(same, adaptor);
        same->Release();
        EXPECT_EQ(adaptor->AcquireInterface(IID_ICObject), nullptr);
        adaptor->Release();
    }
    EXPECT_EQ(t.a->RefCount(), 2); // the tree's and the container's: the iterators are gone
    EXPECT_ERROR_STATUS(new TViewIteratorAdaptor(nullptr, true, true), kStatusMissing);
}

} // namespace
