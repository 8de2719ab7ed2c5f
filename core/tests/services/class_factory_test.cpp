/*
 * Tests how objects are made from class ids: a class factory makes an object per request, a
 * factory service maps class ids to factories, and creaters wait on a static list until they are
 * registered with a service. The test classes count their instances in a static sCount, so an
 * extra or leaked object shows up as a number. Because the pending list is static too, the tests
 * that link local creaters have them handed over before those go out of scope.
 */
#include "core/services/class_factory.h"

#include "core/tests/exception_expect.h"
#include "core/tests/service_fixture.h"

#include <gtest/gtest.h>

namespace {

using One = XTestService<1>;
using Two = XTestService<2>;
using Three = XTestService<3>;
using PartA = XTestPart<ITestA, 11>;
using PartB = XTestPart<ITestB, 12>;

class ClassFactoryTest : public ServiceTest {
protected:
    // Makes an object through the registry's factory service, reads its number and lets it go at
    // once. A result of 0 means nothing was made, which works because the classes used here answer
    // 1 or 2.
    int32_t MadeWhoA(const TGUID& classId) {
        TempRef<ITestA> a(
            static_cast<ITestA*>(Factories()->CreateInstance(classId, nullptr, IID_ITestA)));
        return a ? a->WhoA() : 0;
    }
};

TEST_F(ClassFactoryTest, FactoryMakesAnObjectPerRequestAndRefusesAnOuterObject) {
    TempRef<ISorvexClassFactory> factory(new TSorvexClassFactory<One>);
    // The counters are static and keep what earlier tests added. The live count returns to zero by
    // itself, but the made count has to be reset before it is compared.
    One::sCount = {};
    TempRef<ITestA> a(static_cast<ITestA*>(factory->CreateInstance(nullptr, IID_ITestA)));
    ASSERT_TRUE(a);
    EXPECT_EQ(static_cast<One*>(a.Get())->Count(), 1); // the caller's reference alone
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITestB), nullptr);
    // Two were made for one success: the request for ITestB creates its object first, finds the
    // interface missing and destroys the object again.
    EXPECT_EQ(One::sCount.made, 2);
    EXPECT_EQ(One::sCount.live, 1); // the one without ITestB is gone
    // Any non-null object will do as the outer one. It is refused before anything is constructed,
    // so the made count stays at 2.
    EXPECT_ERROR_STATUS(factory->CreateInstance(registry.Get(), IID_ITestA), kStatusBadParameter);
    EXPECT_EQ(One::sCount.made, 2);
    // The factory itself answers the root and the factory interface only.
    for (const TGUID* iid : {&IID_IVLUnknown, &IID_ISorvexClassFactory}) {
        IVLUnknown* got = factory->AcquireInterface(*iid);
        EXPECT_EQ(got, static_cast<IVLUnknown*>(factory.Get()));
        if (got) got->Release();
    }
    EXPECT_EQ(factory->AcquireInterface(IID_ISorvexFactoryService), nullptr);
}

TEST_F(ClassFactoryTest, AggregatableFactoryMakesMembersOrStandAloneObjects) {
    TempRef<ISorvexClassFactory> factory(new TSorvexAggregatableClassFactory<PartA>);
    TempRef<ITestA> alone(static_cast<ITestA*>(factory->CreateInstance(nullptr, IID_ITestA)));
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->WhoA(), 11);
    // The object made for this request goes again when it turns out to lack ITestB, which leaves
    // only the one held by alone.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITestB), nullptr);
    EXPECT_EQ(PartA::sCount.live, 1);
    alone.Clear();
    EXPECT_EQ(PartA::sCount.live, 0);

    auto* aggregate = new Sorvex::XAggregate();
    // The same interface gave null for a stand-alone object. With an outer object the result
    // carries the new member instead, and InnerFromCarried unwraps it for AddMember.
    IVLUnknown* carried = factory->CreateInstance(aggregate->Unknown(), IID_ITestB);
    ASSERT_NE(carried, nullptr);
    aggregate->AddMember(Sorvex::InnerFromCarried(carried));
    aggregate->Release(); // the member's creation reference counts on the aggregate now
    TempRef<ITestA> member(static_cast<ITestA*>(aggregate->AcquireInterface(IID_ITestA)));
    ASSERT_TRUE(member);
    EXPECT_EQ(member->WhoA(), 11);
    member.Clear();
    // The aggregate had two references, its own and the member's creation reference. One was
    // released above, and the acquired ITestA came and went, so this is the last one and takes the
    // member with it.
    EXPECT_EQ(aggregate->Release(), 0);
    EXPECT_EQ(PartA::sCount.live, 0);
}

// The second registration for a class id is ignored, not queued: after the one removal there is
// nothing left to remove and nothing to make. Only then can Two take the id.
TEST_F(ClassFactoryTest, FirstFactoryOfAClassStays) {
    Register<TSorvexClassFactory<One>>(kTestClassOne);
    Register<TSorvexClassFactory<Two>>(kTestClassOne);
    EXPECT_EQ(MadeWhoA(kTestClassOne), 1);
    EXPECT_EQ(Factories()->UnregisterFactory(kTestClassOne), 1);
    EXPECT_EQ(Factories()->UnregisterFactory(kTestClassOne), 0);
    EXPECT_EQ(MadeWhoA(kTestClassOne), 0);
    Register<TSorvexClassFactory<Two>>(kTestClassOne);
    EXPECT_EQ(MadeWhoA(kTestClassOne), 2);
    EXPECT_ERROR_STATUS(Factories()->RegisterFactory(kTestClassTwo, nullptr, nullptr),
                        kStatusBadParameter);
}

TEST_F(ClassFactoryTest, ServicesAreMadeLazilyOnceThePendingCreatersRegister) {
    One::sCount = {};
    // Constructing a creater only links it into the pending list. The first request to the
    // registry hands the list over, and the object is made after that.
    TSorvexClassFactoryCreater<One> creater(kTestClassOne);
    EXPECT_TRUE(HasPendingCreators());
    EXPECT_EQ(One::sCount.made, 0); // linking made nothing
    TempRef<ITestA> a(static_cast<ITestA*>(registry->AcquireService(kTestClassOne, IID_ITestA)));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->WhoA(), 1);
    EXPECT_FALSE(HasPendingCreators());
    EXPECT_EQ(One::sCount.made, 1);
    // Creaters linked after the first hand-over are registered by the next one.
    TSorvexClassFactoryCreater<Two> later(kTestClassTwo);
    EXPECT_EQ(MadeWhoA(kTestClassTwo), 2);
    EXPECT_FALSE(HasPendingCreators());
}

TEST_F(ClassFactoryTest, APrivateFactoryServiceLeavesTheLinkedCreatersToTheRegistry) {
    TSorvexClassFactoryCreater<One> creater(kTestClassOne);
    TempRef<ISorvexFactoryService> own;
    own.Attach(MakeFactoryService());
    // A service made by hand does not pull in the pending list, so the class is unknown to it.
    // Neither call may consume the creater, which the registry's service still needs.
    EXPECT_EQ(own->CreateInstance(kTestClassOne, nullptr, IID_ITestA), nullptr);
    EXPECT_EQ(own->CreateAggregate(&kTestClassOne, 1, IID_ITestA), nullptr);
    EXPECT_TRUE(HasPendingCreators());
    EXPECT_EQ(MadeWhoA(kTestClassOne), 1) << "the registry's service still makes it";
}

// Follows from two rules together: creaters register newest first, and the first factory of a
// class id stays. So Two is registered, One is ignored, and the answer is 2.
TEST_F(ClassFactoryTest, NewestCreaterOfAClassWins) {
    TSorvexClassFactoryCreater<One> older(kTestClassOne);
    TSorvexClassFactoryCreater<Two> newer(kTestClassOne);
    EXPECT_EQ(MadeWhoA(kTestClassOne), 2);
}

// Records the registrations it is given.
class TRecordingFactoryService final
    : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexFactoryService>> {
public:
    // Throws before recording, so a failed registration leaves no entry. kTestClassThree is the id
    // that triggers it.
    void RegisterFactory(const TGUID& classId, ISorvexClassFactory*, CDomain* domain) override {
        if (classId == kTestClassThree) ThrowError(kTestServiceFailure);
        registered.push_back({classId, domain});
    }
    int32_t UnregisterFactory(const TGUID&) override { return 0; }
    IVLUnknown* CreateInstance(const TGUID&, IVLUnknown*, const TGUID&) override { return nullptr; }
    IVLUnknown* CreateAggregate(const TGUID*, int32_t, const TGUID&) override { return nullptr; }
    std::vector<std::pair<TGUID, CDomain*>> registered;
};

TEST_F(ClassFactoryTest, CreatersRegisterOnceNewestFirstWithTheirModulesDomain) {
    // A made-up address that differs from gOwnDomain. The recorder only stores and compares it, so
    // it is never followed.
    CDomain* const extensionDomain = reinterpret_cast<CDomain*>(&registry);
    TSorvexClassFactoryCreater<One> first(kTestClassOne);
    TSorvexAggregatableClassFactoryCreater<PartA> second(kTestClassTwo, &extensionDomain);
    TRecordingFactoryService recorder;
    RegisterPendingCreators(&recorder);
    // The first call emptied the list, so this one must add nothing to the two entries.
    RegisterPendingCreators(&recorder);
    ASSERT_EQ(recorder.registered.size(), 2u);
    EXPECT_TRUE(recorder.registered[0].first == kTestClassTwo);
    EXPECT_EQ(recorder.registered[0].second, extensionDomain);
    EXPECT_TRUE(recorder.registered[1].first == kTestClassOne);
    EXPECT_EQ(recorder.registered[1].second, gOwnDomain);
    EXPECT_EQ(first.next, nullptr);
}

// The variables are named by the order of registration, which is the reverse of their declaration:
// first goes through, failing throws, and last is not reached.
TEST_F(ClassFactoryTest, CreatersLeftWhenOneFailsStayPending) {
    TRecordingFactoryService recorder;
    TSorvexClassFactoryCreater<One> last(kTestClassOne);
    TSorvexClassFactoryCreater<Two> failing(kTestClassThree);
    TSorvexClassFactoryCreater<Three> first(kTestClassTwo);
    EXPECT_ERROR_STATUS(RegisterPendingCreators(&recorder), kTestServiceFailure);
    EXPECT_TRUE(HasPendingCreators());
    // The creater that failed is off the list as well, so the next call goes on with last instead
    // of failing again. The two records are then kTestClassTwo from the first run and
    // kTestClassOne from the second.
    EXPECT_EQ(TSorvexClassFactoryCreaterBase::sList, &last);
    RegisterPendingCreators(&recorder);
    ASSERT_EQ(recorder.registered.size(), 2u);
    EXPECT_TRUE(recorder.registered[1].first == kTestClassOne);
}

TEST_F(ClassFactoryTest, AggregateOfNewMembersAnswersAsOneAndGoesAsOne) {
    Register<TSorvexAggregatableClassFactory<PartA>>(kTestClassOne);
    Register<TSorvexAggregatableClassFactory<PartB>>(kTestClassTwo);
    // The id in the middle has no factory and is passed over; the parts on either side still join
    // the aggregate.
    const TGUID parts[] = {kTestClassOne, kTestClassNone, kTestClassTwo};
    TempRef<ITestB> b(static_cast<ITestB*>(Factories()->CreateAggregate(parts, 3, IID_ITestB)));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->WhoB(), 12);
    TempRef<ITestA> a(static_cast<ITestA*>(b->AcquireInterface(IID_ITestA)));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->WhoA(), 11);
    EXPECT_EQ(PartA::sCount.live, 1);
    EXPECT_EQ(PartB::sCount.live, 1);
    // After this, the reference through ITestB alone keeps both parts alive, and clearing it frees
    // both.
    a.Clear();
    b.Clear();
    EXPECT_EQ(PartA::sCount.live, 0);
    EXPECT_EQ(PartB::sCount.live, 0);
    // Asked for what no member offers, nothing is left behind.
    EXPECT_EQ(Factories()->CreateAggregate(parts, 3, IID_ITestUnoffered), nullptr);
    EXPECT_EQ(PartA::sCount.live, 0);
}

TEST_F(ClassFactoryTest, AggregateOfAClassThatCannotBeAggregatedFails) {
    Register<TSorvexAggregatableClassFactory<PartA>>(kTestClassOne);
    Register<TSorvexClassFactory<One>>(kTestClassTwo);
    // The order matters: PartA is already a member when One refuses the outer object, so the live
    // count below shows that a half-built aggregate is taken down when the error passes through.
    const TGUID parts[] = {kTestClassOne, kTestClassTwo};
    EXPECT_ERROR_STATUS(Factories()->CreateAggregate(parts, 2, IID_ITestA), kStatusBadParameter);
    EXPECT_EQ(PartA::sCount.live, 0);
}

} // namespace
