// Services, factories and a fixture for the tests of the service registry and class factories.
#pragma once

#include "core/services/class_factory.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/interface_fixture.h"
#include "core/tests/program_registry.h"

#include <gtest/gtest.h>

// How many objects of a test class exist and were ever made.
struct TLiveCount {
    int32_t live = 0;
    int32_t made = 0;
};

// A service offering ITestA; Tag tells the classes apart.
template <int Tag>
class XTestService final : public Sorvex::XBase<Sorvex::TInterfaceList<ITestA>> {
public:
    XTestService() {
        ++sCount.live;
        ++sCount.made;
    }
    ~XTestService() override { --sCount.live; }
    int32_t WhoA() override { return Tag; }
    int32_t Count() const { return refCount; }
    static inline TLiveCount sCount;
};

// A service whose construction fails.
constexpr int32_t kTestServiceFailure = ErrorStatus(0x7F, 3);
class XFailingService final : public Sorvex::XBase<Sorvex::TInterfaceList<ITestA>> {
public:
    XFailingService() { ThrowError(kTestServiceFailure); }
    int32_t WhoA() override { return -1; }
};

// Members that factories make for aggregates.
template <class I, int Tag>
class XTestPart;
template <int Tag>
class XTestPart<ITestA, Tag> final : public Sorvex::XAggregatable<Sorvex::TInterfaceList<ITestA>> {
public:
    explicit XTestPart(IVLUnknown* outer) : XAggregatable(outer) { ++sCount.live; }
    ~XTestPart() override { --sCount.live; }
    int32_t WhoA() override { return Tag; }
    static inline TLiveCount sCount;
};
template <int Tag>
class XTestPart<ITestB, Tag> final : public Sorvex::XAggregatable<Sorvex::TInterfaceList<ITestB>> {
public:
    explicit XTestPart(IVLUnknown* outer) : XAggregatable(outer) { ++sCount.live; }
    ~XTestPart() override { --sCount.live; }
    int32_t WhoB() override { return Tag; }
    static inline TLiveCount sCount;
};

inline constexpr TGUID kTestClassOne = {0x7E57C1A5, 0x0001, 0x0001, {0, 0, 0, 0, 0, 0, 0, 1}};
inline constexpr TGUID kTestClassTwo = {0x7E57C1A5, 0x0001, 0x0001, {0, 0, 0, 0, 0, 0, 0, 2}};
inline constexpr TGUID kTestClassThree = {0x7E57C1A5, 0x0001, 0x0001, {0, 0, 0, 0, 0, 0, 0, 3}};
inline constexpr TGUID kTestClassNone = {0x7E57C1A5, 0x0001, 0x0001, {0, 0, 0, 0, 0, 0, 0, 9}};

// Sets the program-wide registry aside for its lifetime, so that a test may start the program
// without one and let go of the one it made; the program's registry, with the factories that
// the modules registered in it, is back afterwards. The creators linked so far are handed to the
// program's registry first: a creator registers once, and the registry made meanwhile would
// otherwise take them away from the program's for good.
class TProgramRegistrySetAside {
public:
    TProgramRegistrySetAside()
        : kept((HandPendingCreatorsToProgram(), ExchangeSorvexServiceRegistry(nullptr))) {}
    ~TProgramRegistrySetAside() {
        ReleaseSorvexServiceRegistry();
        ExchangeSorvexServiceRegistry(kept);
    }
    TProgramRegistrySetAside(const TProgramRegistrySetAside&) = delete;
    TProgramRegistrySetAside& operator=(const TProgramRegistrySetAside&) = delete;

private:
    ISorvexServiceRegistry* kept;
};

// Each test has registries of its own; creators a test links on its stack are handed to a
// scratch service at the end, should the test not have consumed them. The creators that the
// program's own modules linked are set aside meanwhile and pending again afterwards.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        modulesCreaters = TSorvexClassFactoryCreaterBase::sList;
        TSorvexClassFactoryCreaterBase::sList = nullptr;
    }
    void TearDown() override {
        if (HasPendingCreators()) {
            TempRef<ISorvexFactoryService> scratch(MakeFactoryService());
            RegisterPendingCreators(scratch.Get());
        }
        TSorvexClassFactoryCreaterBase::sList = modulesCreaters;
        registry.Clear();
    }
    ISorvexFactoryService* Factories() {
        if (!factories)
            factories = TempRef<ISorvexFactoryService>(static_cast<ISorvexFactoryService*>(
                registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
        return factories.Get();
    }
    template <class F>
    void Register(const TGUID& classId) {
        TempRef<ISorvexClassFactory> factory(new F);
        Factories()->RegisterFactory(classId, factory.Get(), nullptr);
    }

    TempRef<ISorvexServiceRegistry> registry{MakeServiceRegistry()};
    TempRef<ISorvexFactoryService> factories;
    TSorvexClassFactoryCreaterBase* modulesCreaters = nullptr;
};
