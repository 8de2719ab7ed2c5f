/*
 * Checks a holder that is a plain view pointer while it has one view and a list once it has
 * several, together with the flag that tells the two apart and the references each form keeps.
 */
#include "ui/view_list.h"

#include "core/kernel/temp_ref.h"
#include "core/lists/list_iterator.h"
#include "core/lists/object_list.h"
#include "ui/view.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewListTest, OneViewIsThePointerSeveralAList) {
    TempRef<CView> a(new CView), b(new CView), c(new CView);
    CObject* holder = nullptr;
    bool isList = false;
    ViewsAddView(&holder, &isList, a.Get(), true);
    EXPECT_EQ(holder, a.Get());
    EXPECT_FALSE(isList);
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
        // Only a is left after this, but the list under the open iterator is not folded back into
        // a single pointer.
        EXPECT_TRUE(ViewsRemoveView(&holder, &isList, b.Get(), true));
        EXPECT_TRUE(isList);
    }
    EXPECT_TRUE(ViewsRemoveView(&holder, &isList, b.Get(), false) == false);
    ViewsAddView(&holder, &isList, b.Get(), true);
    // With no iterator open, the same removal leaves one view and turns the holder back into a's
    // pointer.
    EXPECT_TRUE(ViewsRemoveView(&holder, &isList, b.Get(), true));
    EXPECT_FALSE(isList);
    EXPECT_EQ(holder, a.Get());
    EXPECT_EQ(ViewsFindView(holder, isList, a.Get()), 1);
    EXPECT_EQ(a->RefCount(), 2);
    EXPECT_TRUE(ViewsRemoveView(&holder, &isList, a.Get(), true));
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(b->RefCount(), 1);
    EXPECT_EQ(c->RefCount(), 1);
}

} // namespace
