// A context target whose last holder lets it go while another program thread waits for its
// semaphore, as a window that closes lets go of its context target while a view of it asks for
// its selection: the operation that waited ends on a live target, and the target goes with it.
#include "core/kernel/object.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/threads/semaphore.h"
#include "runtime/tests/loom_fixture.h"

#include <functional>
#include <ostream>

namespace {

struct TWaitingCase {
    const char* name;
    // Runs on the waiting thread, one call that waits (the target may go with its end); `owner`
    // owns `last`, the selection the window's closing left on the target. Only a target that
    // is still alive while the call runs answers with it.
    std::function<void(CContextTarget* target, CObject* owner, CSelection* last)> ask;
};

// The milieu of the selection that the closing leaves.
constexpr uint32_t kLastMilieu = 0x4C617374;

std::ostream& operator<<(std::ostream& out, const TWaitingCase& c) {
    return out << c.name;
}

class TargetWaitsTest : public LoomTest, public ::testing::WithParamInterface<TWaitingCase> {};

TEST_P(TargetWaitsTest, AnOperationThatWaitedOutlivesTheWindowThatLetTheTargetGo) {
    auto* target = new CContextTarget; // the window's reference
    auto* owner = new CObject;         // the placed component
    auto* first = new CSelection(nullptr, nullptr, owner);
    auto* last = new CSelection(nullptr, nullptr, owner);
    last->SetMilieu(kLastMilieu);
    target->SetSelection(first, 0);
    // The memory stays readable once the target is gone, so that the test can tell it went.
    target->ZombieHold();
    bool answered = false;
    CTestThread* asker = nullptr;
    {
        // The window's closing holds the target while a view of it comes to ask, and its last
        // change leaves another selection on it.
        TOwnerSemaphoreHolder closing(target, 0);
        asker = new CTestThread(loom, 0, [&](CTestThread*) {
            GetParam().ask(target, owner, last);
            answered = true;
        });
        ASSERT_TRUE(YieldUntil([&] { return asker->WaitingFor(nullptr) != nullptr; }));
        target->SetSelection(last, 0);
    }
    target->Release(); // the closed window lets go of it
    Join(asker);
    EXPECT_TRUE(answered);
    EXPECT_EQ(CObject::TestZombie(target), nullptr) << "the target outlived its last holder";
    CObject::ZombieFree(target);
    asker->Release();
    first->Release();
    last->Release();
    owner->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Operations, TargetWaitsTest,
    ::testing::Values(TWaitingCase{"GetSelection",
                                   [](CContextTarget* t, CObject* owner, CSelection* last) {
                                       EXPECT_EQ(t->GetSelection(owner), last);
                                   }},
                      TWaitingCase{"MilieuSelection",
                                   [](CContextTarget* t, CObject*, CSelection* last) {
                                       EXPECT_EQ(t->MilieuSelection(), last);
                                   }},
                      TWaitingCase{"TargetMilieu",
                                   [](CContextTarget* t, CObject*, CSelection*) {
                                       EXPECT_EQ(t->TargetMilieu(), kLastMilieu);
                                   }},
                      TWaitingCase{"AddTargeteer",
                                   [](CContextTarget* t, CObject*, CSelection*) {
                                       // Attached to the target that was let go, which took it off
                                       // as it went with the operation.
                                       auto* follower = new CTargeteer;
                                       t->AddTargeteer(follower);
                                       EXPECT_EQ(follower->ContextTarget(), nullptr);
                                       follower->Release();
                                   }},
                      TWaitingCase{"SelectionChanged",
                                   [](CContextTarget* t, CObject*, CSelection* last) {
                                       t->SelectionChanged(last);
                                   }}),
    [](const ::testing::TestParamInfo<TWaitingCase>& info) { return info.param.name; });

} // namespace
