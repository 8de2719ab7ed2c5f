#include "core/class_descriptor.h"
#include "core/identifier.h"
#include "kernel_fixture.h"

extern int gOtherUnitRegistered;
extern TStruct gOtherUnitDuplicate;
extern TClass gOtherUnitClass;

namespace {

int gThisUnitRegistered = 0;
TStruct gThisUnitDuplicate(StructId(0xF0050), 0, 1, [] { ++gThisUnitRegistered; });
// The base of the other unit's class lives here: bases resolve whatever the order.
TClass gThisUnitBase(ClassId(0xF0051), kCObjectClassTag, 0, [] { ++gThisUnitRegistered; });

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

} // namespace
