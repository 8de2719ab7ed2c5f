/*
 * Checks the functions that keep a set of views in two variables, an object pointer and a flag. An
 * empty set is a null pointer, one view is stored as the pointer itself, and several views sit in
 * a list object with the flag set. Adding and removing may rewrite both variables, so each test
 * passes the same pair through all its calls. Reference counts show who holds a view at each step,
 * and the iterator has to give the same answers for each form.
 */
#include "ui/views/view_list.h"

#include "core/kernel/temp_ref.h"
#include "core/lists/list_iterator.h"
#include "core/lists/object_list.h"
#include "ui/views/container.h"
#include "ui/tests/recording_focus.h"
#include "ui/views/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(ViewListTest, OneViewIsThePointerSeveralAList) {
    TempRef<CView> a(new CView), b(new CView), c(new CView);
    CObject* holder = nullptr;
    bool isList = false;
    ViewsAddView(&holder, &isList, a.Get(), true);
    EXPECT_EQ(holder, a.Get());
    EXPECT_FALSE(isList);
    // One reference belongs to the TempRef, the other to the holder.
    EXPECT_EQ(a->RefCount(), 2);
    ViewsAddView(&holder, &isList, b.Get(), true);
    ViewsAddView(&holder, &isList, c.Get(), true);
    ASSERT_TRUE(isList);
    EXPECT_EQ(a->RefCount(), 2); // the list's reference took the place of the holder's
    EXPECT_NE(ViewsFindView(holder, isList, b.Get()), 0);

    EXPECT_TRUE(ViewsRemoveView(&holder, &isList, c.Get(), true));
    EXPECT_FALSE(ViewsRemoveView(&holder, &isList, c.Get(), true));
    ASSERT_TRUE(isList);
    {
        // Not while an iterator is open on the list.
        TListIterator walk(static_cast<CList*>(holder));
        // Takes the list from two views to one. The open iterator keeps that from folding it back
        // into a bare pointer.
        EXPECT_TRUE(ViewsRemoveView(&holder, &isList, b.Get(), true));
        EXPECT_TRUE(isList);
    }
    EXPECT_TRUE(ViewsRemoveView(&holder, &isList, b.Get(), false) == false);
    // Repeats the step from two views to one, now with no iterator open, so the removal of b does
    // collapse the list.
    ViewsAddView(&holder, &isList, b.Get(), true);
    EXPECT_TRUE(ViewsRemoveView(&holder, &isList, b.Get(), true));
    EXPECT_FALSE(isList);
    EXPECT_EQ(holder, a.Get());
    EXPECT_EQ(ViewsFindView(holder, isList, a.Get()), 1);
    // Still 2: the collapse left one stored reference to a, now the holder's instead of the
    // list's.
    EXPECT_EQ(a->RefCount(), 2);
    EXPECT_TRUE(ViewsRemoveView(&holder, &isList, a.Get(), true));
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(b->RefCount(), 1);
    EXPECT_EQ(c->RefCount(), 1);
}

// Returns plain pointers without references, so the caller must keep the views alive while it
// compares them.
std::vector<CObject*> WalkViews(CObject* holder, bool isList, TViewsFilter filter = nullptr,
                                uint32_t parameter = 0) {
    std::vector<CObject*> seen;
    TViewsIterator it(holder, isList, filter, parameter);
    CObject* element = nullptr;
    while (it.PlusPlus(&element))
        seen.push_back(element);
    EXPECT_FALSE(it.More());
    return seen;
}

// The iterator keeps an element when this answers true. With parameter 2 it drops b, whose tag is
// 2.
bool TagIsNot(CObject* element, uint32_t tag) {
    return static_cast<CView*>(element)->Tag() != tag;
}

TEST(ViewListTest, ViewsIteratorWalksEveryFormOfTheList) {
    TempRef<CView> a(new CView), b(new CView), c(new CView);
    b->SetTag(2);
    CObject* holder = nullptr;
    bool isList = false;
    EXPECT_TRUE(WalkViews(holder, isList).empty());
    ViewsAddView(&holder, &isList, a.Get(), true);
    EXPECT_EQ(WalkViews(holder, isList), std::vector<CObject*>{a.Get()});
    // The filter also applies to a single view: a has tag 0, so parameter 0 leaves nothing.
    EXPECT_TRUE(WalkViews(holder, isList, &TagIsNot, 0).empty());
    ViewsAddView(&holder, &isList, b.Get(), true);
    ViewsAddView(&holder, &isList, c.Get(), true);
    std::vector<CObject*> all = WalkViews(holder, isList);
    EXPECT_EQ(all.size(), 3u);
    std::vector<CObject*> filtered = WalkViews(holder, isList, &TagIsNot, 2);
    EXPECT_EQ(filtered.size(), 2u);
    EXPECT_EQ(std::count(filtered.begin(), filtered.end(), b.Get()), 0);

    {
        // The current element is held; the list stays a list while it is walked.
        TViewsIterator it(holder, isList);
        CObject* first = nullptr;
        ASSERT_TRUE(it.PlusPlus(&first));
        // Three holders: the TempRef, the list and the iterator.
        EXPECT_EQ(first->RefCount(), 3);
        // Picks a view other than the current one, whatever the list's order, so that the loop
        // below removes the current element too.
        CObject* keep = first == a.Get() ? b.Get() : a.Get();
        for (CView* v : {a.Get(), b.Get(), c.Get()})
            if (v != keep) ViewsRemoveView(&holder, &isList, v, true);
        EXPECT_TRUE(isList);
        EXPECT_EQ(first->RefCount(), 2); // the list let go of it, the iterator not yet
        CObject* next = nullptr;
        ASSERT_TRUE(it.PlusPlus(&next));
        EXPECT_EQ(next, keep);
        EXPECT_EQ(first->RefCount(), 1);
        // Starts over on the list as it is now, which holds only the kept view.
        it.Reset();
        ASSERT_TRUE(it.PlusPlus(&next));
        EXPECT_EQ(next, keep);
    }
    // Afterwards the next removal collapses it.
    ViewsAddView(&holder, &isList, c.Get(), true);
    EXPECT_TRUE(ViewsRemoveView(&holder, &isList, c.Get(), true));
    EXPECT_FALSE(isList);
    // The cast is valid only because the list has collapsed and the holder is the view itself.
    EXPECT_TRUE(ViewsRemoveView(&holder, &isList, static_cast<CView*>(holder), true));
    EXPECT_EQ(holder, nullptr);
    for (CView* v : {a.Get(), b.Get(), c.Get()})
        EXPECT_EQ(v->RefCount(), 1);
}

TEST(ViewListTest, ViewsInvalidateMarksEveryView) {
    TempRef<TRecordingRoot> root(new TRecordingRoot(IntToFixed(100), IntToFixed(100)));
    TempRef<CContainer> a(new CContainer), b(new CContainer);
    for (CContainer* v : {a.Get(), b.Get()}) {
        v->DeclareHINeeds(0x1, 0);
        v->SetSizeDirect({IntToFixed(10), IntToFixed(10)});
        root->AddSubView(v, nullptr, 0);
        v->SetThisInvalidated(false);
    }
    // Moves b away from a, so their areas do not overlap and two separate marks are expected
    // below.
    b->SetLocation({IntToFixed(50), IntToFixed(0)});
    root->marked.clear();
    CObject* holder = nullptr;
    bool isList = false;
    ViewsAddView(&holder, &isList, a.Get(), false);
    const TRect part(0, 0, IntToFixed(2), IntToFixed(2));
    ViewsInvalidate(holder, isList, &part, 1);
    // The view lies at the root's origin, so the rectangle arrives there unchanged.
    EXPECT_EQ(root->marked, std::vector<TRect>{part});
    ViewsAddView(&holder, &isList, b.Get(), false);
    root->marked.clear();
    // No rectangle and a count of 0 stand for the whole of each view.
    ViewsInvalidate(holder, isList, nullptr, 0);
    EXPECT_TRUE(a->Invalidated());
    EXPECT_TRUE(b->Invalidated());
    EXPECT_EQ(root->marked.size(), 2u);
    ViewsRemoveView(&holder, &isList, a.Get(), false);
    ViewsRemoveView(&holder, &isList, b.Get(), false);
    root->RemoveAllSubViews(false);
}

} // namespace
