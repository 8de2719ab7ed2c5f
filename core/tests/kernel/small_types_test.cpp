#include <gtest/gtest.h>

#include "core/numeric/code_version.h"
#include "core/kernel/double_linked.h"
#include "core/kernel/temp_ref.h"

namespace {

TEST(DoubleLinked, RingOperations) {
    TDoubleLinked head, a, b, c;
    EXPECT_TRUE(head.IsAlone());
    a.AddBehind(&head);
    b.AddBehind(&head); // head, b, a
    c.AddBehind(&a);    // head, b, a, c
    EXPECT_EQ(head.next, &b);
    EXPECT_EQ(b.next, &a);
    EXPECT_EQ(a.next, &c);
    EXPECT_EQ(c.next, &head);
    EXPECT_EQ(head.prev, &c);
    b.AddBehind(&c); // moving: head, a, c, b
    EXPECT_EQ(head.next, &a);
    EXPECT_EQ(c.next, &b);
    EXPECT_EQ(b.next, &head);
    a.Remove();
    EXPECT_TRUE(a.IsAlone());
    EXPECT_EQ(head.next, &c);
    {
        TDoubleLinked temporary;
        temporary.AddBehind(&c);
    } // its destructor unlinks it
    EXPECT_EQ(c.next, &b);
}

TEST(DoubleLinked, StaticHeadsKeepEarlierLinks) {
    // Storage of a static head that a node linked into before the head's constructor ran.
    alignas(TDoubleLinked) unsigned char storage[sizeof(TDoubleLinked)] = {};
    auto* early = reinterpret_cast<TDoubleLinked*>(storage);
    TDoubleLinked node;
    node.AddBehindWithInit(early); // next was null: taken as an empty ring
    EXPECT_EQ(early->next, &node);
    auto* head = new (storage) TDoubleLinked(true);
    EXPECT_EQ(head->next, &node);
    EXPECT_EQ(node.next, head);
    head->~TDoubleLinked();
    EXPECT_TRUE(node.IsAlone());
    // Without the flag, or with nothing linked, the constructor makes a self-ring.
    auto* fresh = new (storage) TDoubleLinked(false);
    EXPECT_TRUE(fresh->IsAlone());
    fresh->~TDoubleLinked();
}

TEST(CodeVersion, ComparesAsAByteString) {
    TCodeVersion a{}, b{};
    a.Set(4, 0x20, kStageRelease, 0);
    b.Set(4, 0x10, kStageRelease, 0);
    EXPECT_TRUE(a >= b);
    EXPECT_FALSE(b >= a);
    EXPECT_FALSE(a == b);
    b = a;
    b.bytes[5] = 7;
    EXPECT_TRUE(a.IsVersion(b));
    EXPECT_FALSE(a == b);
    b.Set(4, 0x20, kStageRelease, 0); // Set clears the trailing bytes
    EXPECT_TRUE(a == b);
    TCodeVersion pre{};
    pre.Set(4, 0x20, 0x60, 3);
    EXPECT_TRUE(a >= pre);
    TCodeVersion six{};
    six.Set(6, 0x01, kStageRelease, 0);
    EXPECT_TRUE(gAppVersion == six);
}

// A counted interface that records when it is released for the last time.
class TCounted final : public IVLUnknown {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override {
        if (--count == 0) gone = true;
        return count;
    }
    int32_t count = 1;
    bool gone = false;
};

TEST(TempRef, HoldersAssignedToThemselvesKeepTheObject) {
    TCounted object;
    TempRef<TCounted> holder(&object); // takes over the first reference
    holder.Assign(holder.Get());
    EXPECT_EQ(object.count, 1);
    TempRef<TCounted>& same = holder;
    holder = same;
    EXPECT_EQ(object.count, 1);
    EXPECT_FALSE(object.gone);

    object.AddRef(); // the caller's reference, handed over
    holder.Attach(&object);
    EXPECT_EQ(object.count, 1) << "taking over releases the reference held before";
    holder.Clear();
    EXPECT_TRUE(object.gone);
    EXPECT_EQ(holder.Get(), nullptr);
    holder.Clear(); // a second clear has nothing to release
    EXPECT_EQ(object.count, 0);
}

} // namespace
