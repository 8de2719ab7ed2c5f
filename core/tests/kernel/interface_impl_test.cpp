/*
 * Follows reference counts and interface lookups through three arrangements: an object that stands
 * alone, a member joined to an outer object, and a CObject-based behaviour joined to an aggregate.
 * Alone, the object keeps its own count and dies at zero. As a member, its interfaces pass counts
 * and lookups outward, while its inner unknown answers from the member itself. The tests own the
 * flag or journal that records destruction, and each expected count builds on the calls before it,
 * so their order matters.
 */
#include "core/kernel/interface_impl.h"

#include "core/kernel/object.h"
#include "core/tests/interface_fixture.h"
#include "core/tests/kernel_fixture.h"

#include <gtest/gtest.h>

namespace {

using Sorvex::IAggregateeUnknown;
using Sorvex::TInterfaceList;

// A stand-alone object over two interfaces.
class XPair final : public Sorvex::XBase<TInterfaceList<ITestA, ITestB>> {
public:
    // The flag must outlive the object, since the destructor writes through it.
    explicit XPair(bool* goneFlag) : gone(goneFlag) {}
    ~XPair() override { *gone = true; }
    int32_t WhoA() override { return 1; }
    int32_t WhoB() override { return 2; }
    int32_t Count() const { return refCount; }
    bool* gone;
};

TEST(InterfaceTemplates, ListAnswersItsInterfacesAndTheFirstForTheRoot) {
    bool gone = false;
    auto* pair = new XPair(&gone);
    // XPair has a separate IVLUnknown base under each interface, so the cast must name the path,
    // and asA and asB are different addresses in one object.
    IVLUnknown* const asA = static_cast<ITestA*>(pair);
    IVLUnknown* const asB = static_cast<ITestB*>(pair);
    const struct {
        const TGUID* iid;
        IVLUnknown* expected;
    } cases[] = {
        {&IID_IVLUnknown, asA}, // the head of the list, every time the same pointer
        {&IID_ITestA, asA},
        {&IID_ITestB, asB},
        {&IID_IVLUnknown, asA},
        {&IID_ITestUnoffered, nullptr},
        {&Sorvex::IID_IAggregateeUnknown, nullptr},
    };
    // Starts at the creation reference. Four of the six lookups succeed, which takes it to 5; the
    // two refused ones must not change the count.
    int32_t expectedCount = 1;
    for (const auto& c : cases) {
        IVLUnknown* got = pair->AcquireInterface(*c.iid);
        EXPECT_EQ(got, c.expected);
        if (got) ++expectedCount;
        EXPECT_EQ(pair->Count(), expectedCount);
    }
    EXPECT_EQ(static_cast<ITestB*>(asB)->WhoB(), 2);
    // The references of every interface are the one count of the object.
    while (expectedCount > 1)
        EXPECT_EQ(asB->Release(), --expectedCount);
    EXPECT_FALSE(gone);
    EXPECT_EQ(asA->Release(), 0);
    EXPECT_TRUE(gone);
}

TEST(InterfaceTemplates, StandAloneAggregatableCountsItself) {
    TJournal journal;
    IVLUnknown* a = Sorvex::CreateAggregatable<XMemberA>(nullptr, IID_ITestA, 7, &journal);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(static_cast<ITestA*>(a)->WhoA(), 7);
    EXPECT_EQ(a->AddRef(), 2);
    IVLUnknown* again = a->AcquireInterface(IID_IVLUnknown);
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->Release(), 2);
    EXPECT_EQ(a->Release(), 1);
    EXPECT_TRUE(journal.events.empty());
    EXPECT_EQ(a->Release(), 0);
    EXPECT_EQ(journal.events, std::vector<std::string>{"gone 7"});
}

TEST(InterfaceTemplates, StandAloneAggregatableWithoutTheInterfaceIsGoneAtOnce) {
    TJournal journal;
    // The caller gets no pointer to release, so the creation call itself has to drop the object.
    EXPECT_EQ(Sorvex::CreateAggregatable<XMemberA>(nullptr, IID_ITestB, 3, &journal), nullptr);
    EXPECT_EQ(journal.events, std::vector<std::string>{"gone 3"});
}

// An outer object that counts what members hand on to it.
class TOuterProbe final : public IVLUnknown {
public:
    // Answers itself whatever is asked, so a forwarded lookup shows in the returned pointer.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        ++acquires;
        lastAsked = iid;
        ++count;
        return this;
    }
    int32_t AddRef() override { return ++count; }
    // Never deletes, because the probe lives on the test's stack.
    int32_t Release() override { return --count; }
    int32_t count = 1;
    int32_t acquires = 0;
    TGUID lastAsked{};
};

TEST(InterfaceTemplates, MemberHandsCountsAndLookupsToItsOuterObject) {
    TJournal journal;
    TOuterProbe outer;
    IVLUnknown* carried = Sorvex::CreateAggregatable<XMemberA>(&outer, IID_ITestA, 5, &journal);
    // With an outer object given, the result is the inner unknown carried as an IVLUnknown
    // pointer, and it must be turned back before use.
    IAggregateeUnknown* inner = Sorvex::InnerFromCarried(carried);

    // The inner unknown answers the member's interfaces; their counts go to the outer object.
    bool ownCount = true;
    IVLUnknown* a = inner->AcquireInterface(IID_ITestA, &ownCount);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(ownCount);
    EXPECT_EQ(outer.count, 2);
    EXPECT_EQ(a->AddRef(), 3);
    EXPECT_EQ(a->Release(), 2);
    // The member's own AcquireInterface asks the outer object.
    EXPECT_EQ(a->AcquireInterface(IID_ITestB), &outer);
    EXPECT_EQ(outer.acquires, 1);
    EXPECT_TRUE(outer.lastAsked == IID_ITestB);
    // The forwarded lookup took the probe from 2 to 3. Giving that reference back by hand lets the
    // next release go from 2 to 1.
    outer.count -= 1;
    EXPECT_EQ(a->Release(), 1);

    // The inner unknown answers itself for IAggregateeUnknown and counts on the member.
    ownCount = true;
    EXPECT_EQ(inner->AcquireInterface(Sorvex::IID_IAggregateeUnknown, &ownCount),
              Sorvex::CarryAsUnknown(inner));
    EXPECT_FALSE(ownCount);
    EXPECT_EQ(inner->Release(), 1);
    EXPECT_EQ(inner->AcquireInterface(IID_ITestB, nullptr), nullptr);
    EXPECT_TRUE(journal.events.empty());
    // The member's own count went 1, 2, 1, and the refused lookup added nothing, so this release
    // is the last.
    EXPECT_EQ(inner->Release(), 0);
    EXPECT_EQ(journal.events, std::vector<std::string>{"gone 5"});
    EXPECT_EQ(outer.count, 1);
}

// A behaviour (a CObject) that becomes a member of its host's aggregate.
class CTestBehavior final : public CObject, public ITestA {
public:
    explicit CTestBehavior(bool* goneFlag) : gone(goneFlag), inner(this) {}
    ~CTestBehavior() override { *gone = true; }

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        return host ? host->AcquireInterface(iid) : InnerAcquireInterface(iid, nullptr);
    }
    int32_t AddRef() override { return host ? host->AddRef() : CObject::AddRef(); }
    int32_t Release() override { return host ? host->Release() : CObject::Release(); }
    int32_t WhoA() override { return 9; }

    // Its own lookup, which does not go to the host.
    IVLUnknown* InnerAcquireInterface(const TGUID& iid, bool*) {
        if (!(iid == IID_ITestA)) return CObject::AcquireInterface(iid);
        // Runs the override above, so with a host set the reference lands where the caller's later
        // Release will go.
        AddRef();
        return static_cast<ITestA*>(this);
    }
    IAggregateeUnknown* InnerUnknown() { return &inner; }

    // Takes no reference. While it is null the behaviour counts on itself.
    IVLUnknown* host = nullptr;
    bool* gone;
    Sorvex::TBehaviorUnknown<CTestBehavior> inner;
};

using BehaviorMemberTest = KernelTest;

TEST_F(BehaviorMemberTest, BehaviourJoinsItsHostsAggregateWithoutGivingAwayTheObject) {
    bool gone = false;
    auto* behavior = new CTestBehavior(&gone);
    Sorvex::IAggregate* where = nullptr;
    auto* aggregate = new Sorvex::XAggregate(behavior->InnerUnknown(), &where);
    // Must come before the behaviour is next counted or released; otherwise the release near the
    // end would hit its own count, not the aggregate's.
    behavior->host = aggregate->Unknown();
    EXPECT_EQ(where, static_cast<Sorvex::IAggregate*>(aggregate));
    // The behaviour's creation reference now counts on the aggregate.
    EXPECT_EQ(aggregate->RefCount(), 2);
    EXPECT_EQ(behavior->RefCount(), 1);

    IVLUnknown* a = aggregate->AcquireInterface(IID_ITestA);
    ASSERT_EQ(a, static_cast<ITestA*>(behavior));
    EXPECT_EQ(static_cast<ITestA*>(a)->WhoA(), 9);
    EXPECT_EQ(a->AcquireInterface(IID_ICObject), nullptr);
    // With ITestA's reference and this one the aggregate stands at 4; the two releases below, one
    // direct and one through the behaviour, bring it back to 2.
    EXPECT_EQ(a->AcquireInterface(IID_IVLUnknown), aggregate->Unknown());
    aggregate->Release();
    a->Release();

    bool ownCount = true;
    EXPECT_EQ(behavior->inner.AcquireInterface(IID_ICObject, &ownCount), nullptr);
    // The flag was preset to true, so false shows that even a refused lookup writes it.
    EXPECT_FALSE(ownCount);

    behavior->Release(); // through the host
    EXPECT_EQ(aggregate->RefCount(), 1);
    EXPECT_FALSE(gone);
    aggregate->Release();
    EXPECT_TRUE(gone);
}

} // namespace
