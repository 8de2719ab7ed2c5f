#include "core/kernel/class_descriptor.h"
#include "core/kernel/double_linked.h"
#include "core/kernel/identifier.h"
#include "core/tests/kernel_fixture.h"

#include <vector>

extern int gOtherUnitRegistered;
extern TStruct gOtherUnitDuplicate;
extern TClass gOtherUnitClass;

namespace {

int gThisUnitRegistered = 0;
TStruct gThisUnitDuplicate(StructId(0xF0050), 0, 1, [] { ++gThisUnitRegistered; });
// The base of the other unit's class lives here: bases resolve whatever the order.
TClass gThisUnitBase(ClassId(0xF0051), kCObjectClassTag, 0, [] { ++gThisUnitRegistered; });

// A ring registration whose node is constructed before its static head: the head's keep-links
// constructor leaves the link in place.
struct TTestRingNode : TDoubleLinked {
    TTestRingNode(int v, TDoubleLinked* head) : value(v) { AddBehindWithInit(head); }
    int value;
};
extern TDoubleLinked gTestRingHead;
TTestRingNode gEarlyNode(1, &gTestRingHead);
TDoubleLinked gTestRingHead(true);
TTestRingNode gLateNode(2, &gTestRingHead);
TDoubleLinked gEmptyRingHead(true);

std::vector<int> RingValues() {
    std::vector<int> values;
    for (TDoubleLinked* n = gTestRingHead.next; n != &gTestRingHead; n = n->next)
        values.push_back(static_cast<TTestRingNode*>(n)->value);
    return values;
}

int PositionInChain(const TStruct* wanted) {
    int i = 0;
    for (const TStruct* d = TStruct::Head(); d; d = d->next, ++i)
        if (d == wanted) return i;
    return -1;
}

using RegistrationTest = KernelTest;

TEST_F(RegistrationTest, DescriptorsOfTwoUnitsShareOneChain) {
    CClassList::ShutDown();
    gThisUnitRegistered = gOtherUnitRegistered = 0;
    CClassList::FirstStart();
    EXPECT_GE(PositionInChain(&gThisUnitDuplicate), 0);
    EXPECT_GE(PositionInChain(&gOtherUnitDuplicate), 0);
    EXPECT_GE(PositionInChain(&CObject::sClass), 0);
    // Every register function ran once at start-up.
    EXPECT_EQ(gThisUnitRegistered, 2);
    EXPECT_EQ(gOtherUnitRegistered, 2);
    EXPECT_EQ(gOtherUnitClass.base, &gThisUnitBase);
    EXPECT_TRUE(gOtherUnitClass.IsA(kCObjectClassTag));
}

TEST_F(RegistrationTest, TheLaterRegistrationStandsFirst) {
    // Construction order between units is the build's choice; the one nearer the head was
    // constructed later and is the one lookups find.
    const bool thisLater =
        PositionInChain(&gThisUnitDuplicate) < PositionInChain(&gOtherUnitDuplicate);
    const TStruct* later = thisLater ? &gThisUnitDuplicate : &gOtherUnitDuplicate;
    EXPECT_EQ(TStruct::FindClassInfo(StructId(0xF0050)), later);
    // Within one unit, construction follows definition order.
    EXPECT_LT(PositionInChain(&gThisUnitBase), PositionInChain(&gThisUnitDuplicate));
}

TEST(RingRegistration, NodesLinkedBeforeTheHeadStayAndTheNewestComesFirst) {
    EXPECT_EQ(RingValues(), (std::vector<int>{2, 1}));
    EXPECT_TRUE(gEmptyRingHead.IsAlone());
    {
        // A node that goes away unlinks itself before its memory does.
        TTestRingNode transient(3, &gTestRingHead);
        EXPECT_EQ(RingValues(), (std::vector<int>{3, 2, 1}));
    }
    EXPECT_EQ(RingValues(), (std::vector<int>{2, 1}));
}

} // namespace
