// The text's page-reference list: a number per key pair, and its reference count.
#include "word/page_ref_list.h"

#include <gtest/gtest.h>

namespace {

TEST(PageRefListTest, AKeyPairGivesThePageOfItsFirstEntryAndAnUnknownOneNone) {
    auto* list = new XPageRefList;
    list->AddPageRef(4, 1, 3);
    list->AddPageRef(4, 2, 5);
    list->AddPageRef(4, 1, 8);
    EXPECT_EQ(list->Number(4, 1), 3);
    EXPECT_EQ(list->Number(4, 2), 5);
    EXPECT_EQ(list->Number(1, 4), 0);
    EXPECT_EQ(list->PageRefCount(), 3);
    EXPECT_EQ(list->PageRefAt(2), (TPageRef{4, 1, 8}));
    EXPECT_EQ(list->PageRefAt(3), (TPageRef{0, 0, 0}));
    EXPECT_EQ(list->PageRefAt(-1), (TPageRef{0, 0, 0}));
    // Asked for its interfaces it counts a reference each; other interfaces it has not.
    IVLUnknown* unknown = list->AcquireInterface(IID_IVLUnknown);
    ASSERT_EQ(unknown, static_cast<IVLUnknown*>(list));
    EXPECT_EQ(list->AcquireInterface(IID_IFocusFlattenState), nullptr);
    EXPECT_EQ(unknown->Release(), 1);
    EXPECT_EQ(list->Release(), 0);
}

} // namespace
