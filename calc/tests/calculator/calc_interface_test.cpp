// The one-entry cache of the calculator's interface lookup: a refusal is remembered, any other
// failure is not, and destroying the cached interface makes the next lookup ask again.
#include "calc/calculator/calc_interface.h"
#include "core/kernel/value.h"

#include <gtest/gtest.h>

namespace {

// An object that answers the interface property as told and counts the questions.
class TAskedObject : public CObject {
public:
    explicit TAskedObject(int32_t status) : status(status) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue*, bool) override {
        if (tag != kPropCalcInterface) return kStatusPropertyRefused;
        ++asked;
        if (status == 0 && answer)
            out->Set(kTypeCalcInterface, reinterpret_cast<uintptr_t>(answer));
        return status;
    }
    int32_t status;
    CCalcInterface* answer = nullptr;
    int asked = 0;
};

TEST(CalcInterfaceCache, ARefusalIsAskedOnce) {
    auto* refusing = new TAskedObject(kStatusPropertyRefused);
    EXPECT_EQ(CCalculator::CalcInterface(refusing), nullptr);
    EXPECT_EQ(CCalculator::CalcInterface(refusing), nullptr);
    EXPECT_EQ(refusing->asked, 1);
    // Another failure is not remembered.
    auto* failing = new TAskedObject(static_cast<int32_t>(0x80001018));
    EXPECT_EQ(CCalculator::CalcInterface(failing), nullptr);
    EXPECT_EQ(CCalculator::CalcInterface(failing), nullptr);
    EXPECT_EQ(failing->asked, 2);
    EXPECT_EQ(CCalculator::CalcInterface(nullptr), nullptr);
    // Asking another object forgets the refusal.
    EXPECT_EQ(CCalculator::CalcInterface(refusing), nullptr);
    EXPECT_EQ(refusing->asked, 2);
    // The cache must not outlive the test's objects: a failure leaves it empty.
    CCalculator::CalcInterface(failing);
    failing->Release();
    refusing->Release();
}

TEST(CalcInterfaceCache, DestroyingTheCachedInterfaceAsksAgain) {
    auto* component = new TAskedObject(0);
    component->answer = new CCalcInterface(component);
    EXPECT_EQ(CCalculator::CalcInterface(component), component->answer);
    EXPECT_EQ(CCalculator::CalcInterface(component), component->answer);
    EXPECT_EQ(component->asked, 1);
    component->answer->Release();
    component->answer = new CCalcInterface(component);
    EXPECT_EQ(CCalculator::CalcInterface(component), component->answer);
    EXPECT_EQ(component->asked, 2);
    component->answer->Release();
    component->answer = nullptr;
    component->Release();
}

} // namespace
