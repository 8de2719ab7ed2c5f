// Embedded containers: a container whose stream is the data of a value of another container.
#include "storage/container/tests/cm_test_support.h"

namespace cmtest {
namespace {

class ContainerEmbedded : public ContainerTest {
protected:
    // The parent's holder value: object, property "Holder", type "Embedded".
    CMValue Holder(CMContainer parent, CMObject o, bool create) {
        CMProperty p = CMDeclareProperty(parent, "Holder");
        CMType t = CMDeclareType(parent, "Embedded");
        return create ? CMNewValue(o, p, t) : CMUseValue(o, p, t);
    }
    CMContainer OpenIn(CMValue holder, CMContainerUseMode mode = 0) {
        return CMOpenContainer(session, holder, kValueStreamType, mode);
    }
    CMContainer NewIn(CMValue holder) {
        return CMOpenNewContainer(session, holder, kValueStreamType, 0, 0, 0, nullptr);
    }
};

TEST_F(ContainerEmbedded, AnEmbeddedContainerIsWrittenIntoItsValueWhenTheParentFinishes) {
    MemoryFile f;
    CMContainer parent = NewContainer(f, kCMRecycleSpace);
    CMObject o = CMCreateObject(parent);
    PutValue(parent, o, "P", "T", "parent data before");
    CMValue holder = Holder(parent, o, true);
    CMContainer inner = NewIn(holder);
    ASSERT_NE(inner, nullptr) << ::testing::PrintToString(TakeErrors());
    CMObject io = CMCreateObject(inner);
    PutValue(inner, io, "P", "T", "inner data, long enough to need a data segment");
    CMObjID innerID = CMObjectID(io);
    EXPECT_FALSE(CMValueHasLabel(holder));
    // The parent may go on growing while the embedded container is open.
    PutValue(parent, CMCreateObject(parent), "P", "T", "parent data after");
    CMObjID parentID = CMObjectID(o);
    CMReleaseValue(holder);
    // Finishing the parent finishes the embedded container first.
    CMFinishContainer(parent);
    EXPECT_TRUE(TakeErrors().empty());

    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr);
    CMObject ro = CMObjectWithID(r, parentID);
    EXPECT_EQ(GetValue(r, ro, "P", "T"), "parent data before");
    CMValue rh = Holder(r, ro, false);
    ASSERT_NE(rh, nullptr);
    EXPECT_TRUE(CMValueHasLabel(rh));
    CMContainer ri = OpenIn(rh);
    ASSERT_NE(ri, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(GetValue(ri, CMObjectWithID(ri, innerID), "P", "T"),
              "inner data, long enough to need a data segment");
    CMFinishContainer(ri);
    CMReleaseValue(rh);
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerEmbedded, CommittingWithEmbeddedWritesBothAndKeepsThemOpen) {
    MemoryFile f;
    CMContainer parent = NewContainer(f);
    CMObject o = CMCreateObject(parent);
    CMValue holder = Holder(parent, o, true);
    CMContainer inner = NewIn(holder);
    ASSERT_NE(inner, nullptr);
    CMObject io = CMCreateObject(inner);
    PutValue(inner, io, "P", "T", "committed");
    CMCommitContainer(parent, 1);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_TRUE(CMValueHasLabel(holder));

    // A copy of the file as it stands now holds both containers.
    MemoryFile copy;
    copy.bytes = f.bytes;
    CMContainer r = Open(copy);
    ASSERT_NE(r, nullptr) << ::testing::PrintToString(TakeErrors());
    CMValue rh = Holder(r, CMObjectWithID(r, CMObjectID(o)), false);
    CMContainer ri = OpenIn(rh);
    ASSERT_NE(ri, nullptr) << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(GetValue(ri, CMObjectWithID(ri, CMObjectID(io)), "P", "T"), "committed");
    CMFinishContainer(r); // finishes ri first
    EXPECT_EQ(copy.openCount, 0);

    // Both stay open and go on.
    PutValue(inner, CMCreateObject(inner), "P", "T", "later");
    CMReleaseValue(holder);
    CMFinishContainer(parent);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(f.openCount, 0);
}

TEST_F(ContainerEmbedded, WrongValuesAndModesAreRefused) {
    MemoryFile f;
    CMContainer parent = NewContainer(f);
    CMObject o = CMCreateObject(parent);
    CMValue full = PutValue(parent, o, "P", "Full", "already has data");
    CMValue empty = PutValue(parent, o, "P", "Empty", "");
    // A new container needs an empty value; an existing one a value with data.
    EXPECT_EQ(NewIn(full), nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrValueDefined});
    EXPECT_EQ(OpenIn(empty), nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrEmptyEmbedded});
    // One container per value; its value cannot be deleted while it is open.
    CMContainer inner = NewIn(empty);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(NewIn(empty), nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrValueDefined});
    CMReleaseValue(empty);
    CMDeleteValue(empty);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrDeleteProtectedValue});
    CMRemoveObject(o);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrDeleteProtectedObject});
    CMFinishContainer(inner);
    CMReleaseValue(full);
    CMObjID id = CMObjectID(o);
    CMFinishContainer(parent);
    EXPECT_TRUE(TakeErrors().empty());

    // A parent opened for reading takes no writable embedded container.
    CMContainer r = Open(f);
    ASSERT_NE(r, nullptr);
    CMValue held =
        CMUseValue(CMObjectWithID(r, id), CMDeclareProperty(r, "P"), CMDeclareType(r, "Empty"));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(OpenIn(held, kCMRecycleSpace), nullptr);
    EXPECT_EQ(TakeErrors(), std::vector<CMErrorNbr>{kCMErrEmbeddedMode});
    CMContainer readOnly = OpenIn(held);
    ASSERT_NE(readOnly, nullptr);
    CMFinishContainer(readOnly);
    CMReleaseValue(held);
    CMFinishContainer(r);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerEmbedded, DiscardingAnEmbeddedContainerLeavesItsValueAsItWas) {
    MemoryFile f;
    CMContainer parent = NewContainer(f);
    CMValue holder = Holder(parent, CMCreateObject(parent), true);
    CMContainer inner = NewIn(holder);
    ASSERT_NE(inner, nullptr);
    PutValue(inner, CMCreateObject(inner), "P", "T", "never kept, long enough for a segment");
    CMDiscardContainer(inner);
    EXPECT_EQ(CMGetValueSize(holder), 0u);
    // The value is free for a new container again.
    CMContainer again = NewIn(holder);
    EXPECT_NE(again, nullptr);
    CMReleaseValue(holder);
    CMFinishContainer(parent);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ContainerEmbedded, ADamagedEmbeddedContainerFailsCleanly) {
    MemoryFile f;
    CMContainer parent = NewContainer(f);
    CMValue holder = Holder(parent, CMCreateObject(parent), true);
    CMContainer inner = NewIn(holder);
    PutValue(inner, CMCreateObject(inner), "P", "T", "inner value data");
    CMFinishContainer(inner);
    const CMSize size = CMGetValueSize(holder);
    ASSERT_GT(size, kCMLabelSize);
    // Damage one byte at a time (label, TOC and data) and open: an error or a container, never
    // a crash.
    for (CMSize at = 0; at < size; ++at) {
        unsigned char b = 0;
        CMReadValueData(holder, &b, at, 1);
        unsigned char x = uint8_t(b ^ 0xA5);
        CMWriteValueData(holder, &x, at, 1);
        if (CMContainer r = OpenIn(holder)) CMFinishContainer(r);
        CMWriteValueData(holder, &b, at, 1);
    }
    TakeErrors();
    CMContainer ok = OpenIn(holder);
    EXPECT_NE(ok, nullptr);
    CMFinishContainer(ok);
    CMReleaseValue(holder);
    CMFinishContainer(parent);
    EXPECT_TRUE(TakeErrors().empty());
}

} // namespace
} // namespace cmtest
