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
    // owned the selection that the window's closing took.
    std::function<void(CContextTarget* target, CObject* owner)> ask;
};

std::ostream& operator<<(std::ostream& out, const TWaitingCase& c) {
    return out << c.name;
}

class TargetWaitsTest : public LoomTest, public ::testing::WithParamInterface<TWaitingCase> {};

TEST_P(TargetWaitsTest, AnOperationThatWaitedOutlivesTheWindowThatLetTheTargetGo) {
    auto* target = new CContextTarget; // the window's reference
    auto* owner = new CObject;         // the placed component
    auto* selection = new CSelection(nullptr, nullptr, owner);
    target->SetSelection(selection, 0);
    // The memory stays readable once the target is gone, so that the test can tell it went.
    target->ZombieHold();
    bool answered = false;
    CTestThread* asker = nullptr;
    {
        // The window's closing holds the target while a view of it comes to ask.
        TOwnerSemaphoreHolder closing(target, 0);
        asker = new CTestThread(loom, 0, [&](CTestThread*) {
            GetParam().ask(target, owner);
            answered = true;
        });
        ASSERT_TRUE(YieldUntil([&] { return asker->WaitingFor(nullptr) != nullptr; }));
        target->MakeEmpty();
    }
    target->Release(); // the closed window lets go of it
    Join(asker);
    EXPECT_TRUE(answered);
    EXPECT_EQ(CObject::TestZombie(target), nullptr) << "the target outlived its last holder";
    CObject::ZombieFree(target);
    asker->Release();
    selection->Release();
    owner->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Operations, TargetWaitsTest,
    ::testing::Values(
        TWaitingCase{"GetSelection",
                     [](CContextTarget* t, CObject* owner) {
                         // The closing took the selection: the emptied target has none.
                         EXPECT_EQ(t->GetSelection(owner), nullptr);
                     }},
        TWaitingCase{"MilieuSelection",
                     [](CContextTarget* t, CObject*) { EXPECT_EQ(t->MilieuSelection(), nullptr); }},
        TWaitingCase{"TargetMilieu",
                     [](CContextTarget* t, CObject*) { EXPECT_EQ(t->TargetMilieu(), 0u); }},
        TWaitingCase{"AddTargeteer",
                     [](CContextTarget* t, CObject*) {
                         // Attached to the target that was let go, which took it off as
                         // it went with the operation.
                         auto* follower = new CTargeteer;
                         t->AddTargeteer(follower);
                         EXPECT_EQ(follower->ContextTarget(), nullptr);
                         follower->Release();
                     }},
        TWaitingCase{"SelectionChanged",
                     [](CContextTarget* t, CObject*) { t->SelectionChanged(nullptr); }}),
    [](const ::testing::TestParamInfo<TWaitingCase>& info) { return info.param.name; });

} // namespace
