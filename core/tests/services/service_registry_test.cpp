#include "core/services/service_registry.h"

#include "core/tests/exception_expect.h"
#include "core/tests/service_fixture.h"

#include <gtest/gtest.h>

namespace {

using Provider = XTestService<1>;
using Made = XTestService<2>;

class ServiceRegistryTest : public ServiceTest {
protected:
    // The current provider's WhoA, or 0 when the service answers nothing.
    int32_t Current(const TGUID& service) {
        TempRef<ITestA> a(static_cast<ITestA*>(registry->AcquireService(service, IID_ITestA)));
        return a ? a->WhoA() : 0;
    }
    IVLUnknown* Acquired(const TGUID& service) {
        IVLUnknown* p = registry->AcquireService(service, IID_IVLUnknown);
        if (p) p->Release(); // the registry keeps its own reference
        return p;
    }
};

// Providers told apart by identity rather than by what they answer.
struct TProviders {
    TProviders() {
        for (auto*& p : all)
            p = new Provider;
    }
    ~TProviders() {
        for (auto* p : all)
            EXPECT_EQ(p->Release(), 0) << "the registry kept a reference";
    }
    IVLUnknown* operator[](int i) const { return static_cast<ITestA*>(all[i]); }
    Provider* all[3];
};

TEST_F(ServiceRegistryTest, UnregisteringTheCurrentProviderBringsBackTheCoveredOne) {
    TProviders p;
    registry->RegisterService(kTestClassOne, p[0]);
    registry->RegisterService(kTestClassOne, p[1]);
    EXPECT_TRUE(registry->IsServiceRegistered(kTestClassOne));
    EXPECT_EQ(Acquired(kTestClassOne), p[1]);
    EXPECT_TRUE(registry->UnregisterService(kTestClassOne, p[1]));
    EXPECT_EQ(Acquired(kTestClassOne), p[0]);
    EXPECT_TRUE(registry->UnregisterService(kTestClassOne, p[0]));
    EXPECT_FALSE(registry->IsServiceRegistered(kTestClassOne));

    // With the entry gone, the next request makes a provider through the class's factory.
    Register<TSorvexClassFactory<Made>>(kTestClassOne);
    Made::sCount = {};
    EXPECT_EQ(Current(kTestClassOne), 2);
    EXPECT_EQ(Current(kTestClassOne), 2);
    EXPECT_EQ(Made::sCount.made, 1);
    EXPECT_TRUE(registry->IsServiceRegistered(kTestClassOne));
    registry.Clear(); // the made provider goes with the registry
    EXPECT_EQ(Made::sCount.live, 0);
}

TEST_F(ServiceRegistryTest, CoveredProvidersCanBeWithdrawn) {
    TProviders p;
    for (int i = 0; i < 3; ++i)
        registry->RegisterService(kTestClassOne, p[i]);
    EXPECT_TRUE(registry->UnregisterService(kTestClassOne, p[1])); // covered
    EXPECT_FALSE(registry->UnregisterService(kTestClassOne, p[1]));
    EXPECT_EQ(Acquired(kTestClassOne), p[2]);
    EXPECT_TRUE(registry->UnregisterService(kTestClassOne, p[2]));
    EXPECT_EQ(Acquired(kTestClassOne), p[0]); // p[1] does not come back
    TProviders strangers;
    EXPECT_FALSE(registry->UnregisterService(kTestClassOne, strangers[0]));
    EXPECT_FALSE(registry->UnregisterService(kTestClassTwo, p[0]));
    EXPECT_TRUE(registry->UnregisterService(kTestClassOne, p[0]));
}

TEST_F(ServiceRegistryTest, ProviderRegisteredTwiceInARowIsHeldOnce) {
    TProviders p;
    registry->RegisterService(kTestClassOne, p[0]);
    registry->RegisterService(kTestClassOne, p[0]);
    EXPECT_EQ(p.all[0]->Count(), 2);
    // Covering itself again is a new layer: withdrawing the top one leaves the one below.
    registry->RegisterService(kTestClassOne, p[1]);
    registry->RegisterService(kTestClassOne, p[0]);
    EXPECT_EQ(p.all[0]->Count(), 3);
    EXPECT_TRUE(registry->UnregisterService(kTestClassOne, p[0])); // current and covered
    EXPECT_EQ(p.all[0]->Count(), 1);
    EXPECT_EQ(Acquired(kTestClassOne), p[1]);
    registry.Clear();
}

TEST_F(ServiceRegistryTest, ReleasingTheRegistryReleasesEveryProvider) {
    TProviders p; // checks at the end that nothing is still held
    registry->RegisterService(kTestClassOne, p[0]);
    registry->RegisterService(kTestClassOne, p[1]);
    registry->RegisterService(kTestClassTwo, p[2]);
    registry.Clear();
}

TEST_F(ServiceRegistryTest, NullProviderIsRefused) {
    EXPECT_ERROR_STATUS(registry->RegisterService(kTestClassOne, nullptr), kStatusBadParameter);
    EXPECT_FALSE(registry->IsServiceRegistered(kTestClassOne));
}

TEST_F(ServiceRegistryTest, MissingServiceAnswersNullAndFailuresPassThrough) {
    EXPECT_EQ(registry->AcquireService(kTestClassNone, IID_ITestA), nullptr);
    EXPECT_FALSE(registry->IsServiceRegistered(kTestClassNone));
    Register<TSorvexClassFactory<XFailingService>>(kTestClassTwo);
    EXPECT_ERROR_STATUS(registry->AcquireService(kTestClassTwo, IID_ITestA), kTestServiceFailure);
    EXPECT_FALSE(registry->IsServiceRegistered(kTestClassTwo));
    // A made service that lacks the interface asked for stays registered all the same.
    Register<TSorvexClassFactory<Made>>(kTestClassThree);
    Made::sCount = {};
    EXPECT_EQ(registry->AcquireService(kTestClassThree, IID_ITestB), nullptr);
    EXPECT_TRUE(registry->IsServiceRegistered(kTestClassThree));
    EXPECT_EQ(Made::sCount.live, 1);
    EXPECT_EQ(registry->Reserved(1, 2, 3), 0);
}

TEST_F(ServiceRegistryTest, WithoutTheFactoryServiceNothingIsMade) {
    Register<TSorvexClassFactory<Made>>(kTestClassOne);
    EXPECT_TRUE(registry->UnregisterService(kClassFactoryServiceId, Factories()));
    EXPECT_EQ(registry->AcquireService(kTestClassOne, IID_ITestA), nullptr);
    EXPECT_EQ(registry->AcquireService(kClassFactoryServiceId, IID_IVLUnknown), nullptr);
}

TEST_F(ServiceRegistryTest, RegistryAnswersOnlyItsOwnInterfaces) {
    const struct {
        const TGUID* iid;
        bool answered;
    } cases[] = {{&IID_IVLUnknown, true},
                 {&IID_ISorvexServiceRegistry, true},
                 {&IID_ISorvexFactoryService, false},
                 {&IID_ITestA, false}};
    for (const auto& c : cases) {
        IVLUnknown* got = registry->AcquireInterface(*c.iid);
        EXPECT_EQ(got != nullptr, c.answered);
        if (got) got->Release();
    }
}

// The program-wide registry: made on first use; the menu service does not make it.
class XTestMenuService final : public Sorvex::XBase<Sorvex::TInterfaceList<ITestA>> {
public:
    XTestMenuService() { ++sMade; }
    int32_t WhoA() override { return 77; }
    static inline int32_t sMade = 0;
};

TEST_F(ServiceTest, MenuServiceIsFoundOnlyOnceTheRegistryExists) {
    TProgramRegistrySetAside programs;
    TSorvexClassFactoryCreater<XTestMenuService> creater(kMenuServiceId);
    EXPECT_EQ(AcquireSorvexMenuService(IID_ITestA), nullptr);
    EXPECT_EQ(XTestMenuService::sMade, 0);
    EXPECT_TRUE(HasPendingCreators());

    // Asked for an interface it does not offer, the registry answers null but exists.
    EXPECT_EQ(AcquireSorvexServiceRegistry(IID_ITestB), nullptr);
    TempRef<ITestA> menu(static_cast<ITestA*>(AcquireSorvexMenuService(IID_ITestA)));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->WhoA(), 77);
    TempRef<ISorvexServiceRegistry> global(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<IVLUnknown> root(AcquireSorvexServiceRegistry(IID_IVLUnknown));
    EXPECT_EQ(static_cast<IVLUnknown*>(global.Get()), root.Get());
    EXPECT_TRUE(global->IsServiceRegistered(kMenuServiceId));
    menu.Clear();
    global.Clear();
    root.Clear();
}

} // namespace
