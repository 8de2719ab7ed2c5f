// The selection stack: the notices of setting, pushing, popping and removing selections, refusals,
// and the requests made from inside notices.
#include "core/kernel/exception.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/application.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/selections/selection_transition.h"
#include "runtime/application/actors/targeteer.h"

#include <functional>
#include <tuple>
#include <vector>

namespace {

using TNotice = std::tuple<int32_t, uint16_t, int32_t, CSelection*>; // code, flags, kind, other

// A selection that logs its notices and may act on one.
class CLogSelection : public CSelection {
public:
    // The owner given here is what RemoveSelection(owner, flags) looks for in the removal test.
    // The other tests leave it null and reach the selection through the stack alone.
    explicit CLogSelection(CObject* ownerObject = nullptr)
        : CSelection(nullptr, nullptr, ownerObject) {}
    // The notice is logged before refuseCode is compared, so a refused notice still shows up in
    // the log. A refusal throws out of Notify, so onNotice does not run for it.
    void Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) override {
        notices.emplace_back(code, flags, kind, other);
        if (code == refuseCode) ThrowError(kStatusRefused);
        if (onNotice) onNotice(code);
    }
    // Returning false offers no replacement, so a removal that asks here goes on and leaves the
    // target without a selection. The direction asked for is logged so that a test can tell an
    // offer from none.
    bool SelectNext(bool backwards) override {
        nextOffers.push_back(backwards);
        return false;
    }
    std::vector<TNotice> notices;
    std::vector<bool> nextOffers;
    // Set to a notice code, this makes Notify throw kStatusRefused each time that code arrives,
    // until it is changed again. At -1 none of the notices in these tests is refused.
    int32_t refuseCode = -1;
    std::function<void(int32_t)> onNotice;
};

class SelectionStackTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        target = new CContextTarget;
    }
    // The target goes first, so the stack gives up its references while the test still holds its
    // own. The two global targeteers outlive the test, so their target piece and context target
    // are cleared, or the next test would start with objects of this one.
    void TearDown() override {
        target->Release();
        for (CLogSelection* s : made)
            s->Release();
        gTempSelTargeteer.ClearTargetPiece(true);
        gTempSelTargeteer.SetContextTarget(nullptr);
        gMainTargetTargeteer.ClearTargetPiece(true);
        gMainTargetTargeteer.SetContextTarget(nullptr);
        gMainTargetTargeteer.SetObserving(false);
        KernelTest::TearDown();
    }
    // A selection the test holds until its end.
    CLogSelection* Make(CObject* ownerObject = nullptr) {
        // The vector owns the reference that new gave, and TearDown releases it. This is why a
        // RefCount of 1 in the tests means that the stack has let go of the selection.
        made.push_back(new CLogSelection(ownerObject));
        return made.back();
    }
    // Makes a selection and sets it on the target in one step. With flags 0 it replaces what is
    // there, unless PushSelection was called just before, in which case it goes on top.
    CLogSelection* Put(uint16_t flags = 0) {
        CLogSelection* s = Make();
        target->SetSelection(s, flags);
        return s;
    }
    // Clears the notices only. The nextOffers, refuseCode and onNotice of each selection stay as
    // they were.
    void ClearLogs() {
        for (CLogSelection* s : made)
            s->notices.clear();
    }
    // Walks from the top down through Pushed(), so the first element is the top: {b, a} means that
    // b covers a.
    std::vector<CSelection*> Stack() const {
        std::vector<CSelection*> out;
        for (CSelection* s = target->TopSelection(); s; s = s->Pushed())
            out.push_back(s);
        return out;
    }

    CContextTarget* target = nullptr;
    std::vector<CLogSelection*> made;
};

// Gives 0 when the step does not throw, the error code of a CErrorException, and -1 for another
// CException. Exceptions are thrown as counted pointers, so the code is read before the release
// that may destroy the object.
int32_t StatusOf(const std::function<void()>& step) {
    try {
        step();
    } catch (CException* e) {
        auto* error = dynamic_cast<CErrorException*>(e);
        const int32_t code = error ? error->ErrorCode() : -1;
        e->Release();
        return code;
    }
    return 0;
}

TEST_F(SelectionStackTest, SettingTheTopAgainOnlyRefreshesTheTemporaryTargeteer) {
    target->Activate(true);
    CLogSelection* a = Put();
    auto* targeteer = new CTargeteer;
    target->AddTargeteer(targeteer);
    const uint16_t changes = targeteer->ChangeCount();
    // Emptied by hand so that the check below means something: the temporary targeteer can point
    // at the selection again only if SetSelection refreshed it.
    gTempSelTargeteer.ClearTargetPiece(true);
    ClearLogs();
    target->SetSelection(a, 0);
    EXPECT_EQ(gTempSelTargeteer.TargetObject(), a);
    EXPECT_TRUE(a->notices.empty());
    // An unchanged count shows that an ordinary targeteer on the same target hears nothing when
    // the top is set again.
    EXPECT_EQ(targeteer->ChangeCount(), changes);
    target->RemoveTargeteer(targeteer);
    targeteer->Release();
}

TEST_F(SelectionStackTest, SettingADeeperSelectionPopsDownToIt) {
    CLogSelection* a = Put();
    // Without this call the next Put would replace the selection. With it, the present one stays
    // in the stack beneath the new one.
    target->PushSelection();
    CLogSelection* b = Put();
    target->PushSelection();
    CLogSelection* c = Put();
    EXPECT_EQ(Stack(), (std::vector<CSelection*>{c, b, a}));
    ClearLogs();
    // The selection is already in the stack, so it is not added a second time: c and b are popped
    // until it is on top.
    target->SetSelection(a, 0);
    EXPECT_EQ(Stack(), std::vector<CSelection*>{a});
    EXPECT_EQ(c->ContextTarget(), nullptr);
    EXPECT_EQ(b->ContextTarget(), nullptr);
    EXPECT_EQ(c->RefCount(), 1); // only the test holds the popped ones
    EXPECT_EQ(b->RefCount(), 1);
    // Each uncovered one became current in turn.
    ASSERT_FALSE(a->notices.empty());
    EXPECT_EQ(std::get<0>(a->notices.back()), kSelBecameCurrent);
}

// The expected flags add up from the state of the target: 1 in each case, 2 more when it is
// active, 4 more when an application is in front as well. So the three cases give 1, 1 + 2 = 3 and
// 1 + 2 + 4 = 7.
TEST_F(SelectionStackTest, PushingThenSettingTellsTheOldTopItIsCoveredAndPoppingUncoversIt) {
    struct TCase {
        bool active, inFront;
        uint16_t flags;
    };
    for (const TCase c : {TCase{false, false, 1}, TCase{true, false, 3}, TCase{true, true, 7}}) {
        // The application starts in front.
        CApplication* app = c.inFront ? new CApplication : nullptr;
        if (c.active) target->Activate(true);
        CLogSelection* a = Put();
        target->PushSelection();
        ClearLogs();
        CLogSelection* b = Make();
        target->SetSelection(b, 0);
        EXPECT_EQ(Stack(), (std::vector<CSelection*>{b, a}));
        EXPECT_EQ(b->NextActor(), a);
        EXPECT_EQ(a->notices, (std::vector<TNotice>{{kSelAboutToLeave, c.flags, kSelKindPushed, b},
                                                    {kSelLeft, c.flags, kSelKindPushed, b}}));
        // The new top hears kSelKindReplaced with no other selection, while the covered one hears
        // kSelKindPushed with the new top. The two sides of one change do not carry the same kind.
        EXPECT_EQ(b->notices,
                  (std::vector<TNotice>{{kSelBecameCurrent, c.flags, kSelKindReplaced, nullptr}}));
        ClearLogs();
        target->PopSelection(0);
        EXPECT_EQ(Stack(), std::vector<CSelection*>{a});
        EXPECT_EQ(a->notices,
                  (std::vector<TNotice>{{kSelBecameCurrent, c.flags, kSelKindPushed, b}}));
        EXPECT_EQ(std::get<0>(b->notices.front()), kSelAboutToLeave);
        EXPECT_EQ(std::get<0>(b->notices.back()), kSelLeft);
        EXPECT_EQ(b->ContextTarget(), nullptr);
        // The bottom selection is never popped.
        target->PopSelection(0);
        EXPECT_EQ(Stack(), std::vector<CSelection*>{a});
        // A new target for each round drops the stack and the active state of this case, which
        // would alter the flags of the next. TearDown releases the last one made.
        target->Release();
        target = new CContextTarget;
        if (app) app->Release();
    }
}

// A temporary selection covers an ordinary one without PushSelection. A second temporary takes the
// place of the first, and the selection below hears nothing because it was covered before and
// still is.
TEST_F(SelectionStackTest, ATemporaryReplacingATemporaryTakesItsPlace) {
    target->Activate(true);
    CLogSelection* below = Put();
    auto* targeteer = new CTargeteer;
    target->AddTargeteer(targeteer);
    CLogSelection* first = Put(kSetSelTemporary);
    EXPECT_EQ(std::get<2>(below->notices.back()), kSelKindTemporary);
    ClearLogs();
    CLogSelection* second = Put(kSetSelTemporary);
    EXPECT_EQ(Stack(), (std::vector<CSelection*>{second, below}));
    EXPECT_EQ(second->NextActor(), below);
    EXPECT_EQ(first->notices, (std::vector<TNotice>{{kSelAboutToLeave, 3, kSelKindReplaced, second},
                                                    {kSelLeft, 3, kSelKindReplaced, second}}));
    EXPECT_TRUE(below->notices.empty());
    EXPECT_EQ(first->RefCount(), 1);
    // The two targeteers part here: the temporary one follows the temporary selection, while the
    // ordinary one stays with the selection below.
    EXPECT_EQ(gTempSelTargeteer.TargetObject(), second);
    EXPECT_EQ(targeteer->TargetObject(), below);
    // Popping the temporary selections uncovers the one below with kind 3.
    ClearLogs();
    target->PopTempSels(0);
    EXPECT_EQ(Stack(), std::vector<CSelection*>{below});
    EXPECT_EQ(below->notices,
              (std::vector<TNotice>{{kSelBecameCurrent, 3, kSelKindTemporary, second}}));
    EXPECT_EQ(gTempSelTargeteer.TargetObject(), below);
    target->RemoveTargeteer(targeteer);
    targeteer->Release();
}

// Setting without a push replaces the whole stack, so both b and the covered a are asked. The
// refusal comes from a, and both then hear kSelChangeCancelled, the refusing one included.
TEST_F(SelectionStackTest, ARefusalLeavesTheStackAsItWas) {
    CLogSelection* a = Put();
    target->PushSelection();
    CLogSelection* b = Put();
    a->refuseCode = kSelAboutToLeave;
    ClearLogs();
    CLogSelection* x = Make();
    EXPECT_EQ(StatusOf([&] { target->SetSelection(x, 0); }), kStatusRefused);
    EXPECT_EQ(Stack(), (std::vector<CSelection*>{b, a}));
    EXPECT_EQ(x->ContextTarget(), nullptr);
    // A failed change must leave no reference to the selection it was meant to bring in.
    EXPECT_EQ(x->RefCount(), 1);
    EXPECT_EQ(a->notices, (std::vector<TNotice>{{kSelAboutToLeave, 1, kSelKindReplaced, x},
                                                {kSelChangeCancelled, 1, kSelKindReplaced, x}}));
    EXPECT_EQ(b->notices, (std::vector<TNotice>{{kSelAboutToLeave, 1, kSelKindReplaced, x},
                                                {kSelChangeCancelled, 1, kSelKindReplaced, x}}));
    EXPECT_FALSE(target->InTransition());
    // A refusal of a pop keeps the top; a forced pop does not ask.
    b->refuseCode = kSelAboutToLeave;
    EXPECT_EQ(StatusOf([&] { target->PopSelection(0); }), kStatusRefused);
    EXPECT_EQ(Stack(), (std::vector<CSelection*>{b, a}));
    // Here b is still set to refuse kSelAboutToLeave, so the pop can succeed only because that
    // notice is not sent.
    target->PopSelection(kSelRequestForced);
    EXPECT_EQ(Stack(), std::vector<CSelection*>{a});
}

TEST_F(SelectionStackTest, RequestsFromNoticesRunAfterwardsWithinTheirBudget) {
    // Each selection, when it becomes current, asks for the next one and for the removal of
    // an owner that has no selection: two requests per step.
    constexpr int kChain = 20;
    auto* witness = new CObject;
    std::vector<CLogSelection*> chain;
    for (int i = 0; i < kChain; ++i)
        chain.push_back(Make());
    std::vector<int> became;
    for (int i = 0; i < kChain; ++i) {
        // The lambda uses locals of this test by reference, with only i copied, so it must not see
        // kSelBecameCurrent after the test body ends. Other codes return before touching them.
        chain[i]->onNotice = [&, i](int32_t code) {
            if (code != kSelBecameCurrent) return;
            became.push_back(i);
            if (i + 1 < kChain) target->SetSelection(chain[i + 1], 0);
            target->RemoveSelection(witness, kSelRequestNoOther);
            // Nothing runs inside the notice.
            EXPECT_EQ(target->TopSelection(), chain[i]);
        };
    }
    target->SetSelection(chain[0], 0);
    // Two queued at the start: a budget of 12 runs six more sets and six removals.
    EXPECT_EQ(became, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(target->TopSelection(), chain[6]);
    EXPECT_EQ(witness->RefCount(), 1);
    for (int i = 7; i < kChain; ++i)
        EXPECT_EQ(chain[i]->RefCount(), 1);
    EXPECT_FALSE(target->InTransition());
    EXPECT_EQ(gSelectionTransition.Depth(), 0);
    EXPECT_EQ(gSelectionTransition.QueuedCount(), 0);
    witness->Release();
}

// The last two calls go straight to the transition, once without a target and once with a pop that
// names no selection. Both must fail with the same status as the null selection.
TEST_F(SelectionStackTest, NullTargetsAndSelectionsAreMissing) {
    CLogSelection* a = Make();
    EXPECT_EQ(StatusOf([&] { target->SetSelection(nullptr, 0); }), kStatusMissing);
    EXPECT_EQ(StatusOf([&] { gSelectionTransition.Enter(kSelRequestSet, nullptr, a, nullptr, 0); }),
              kStatusMissing);
    EXPECT_EQ(
        StatusOf([&] { gSelectionTransition.Enter(kSelRequestPop, target, nullptr, nullptr, 0); }),
        kStatusMissing);
    EXPECT_EQ(a->RefCount(), 1);
}

// With no flags the selection is asked to leave and is offered SelectNext(false).
// kSelRequestNoOther drops the offer but still asks, and kSelRequestForced drops both.
TEST_F(SelectionStackTest, RemovingTheBottomFirstOffersTheNextSelection) {
    struct TCase {
        uint16_t flags;
        bool offered;
    };
    for (const TCase c :
         {TCase{0, true}, TCase{kSelRequestNoOther, false}, TCase{kSelRequestForced, false}}) {
        auto* owner = new CObject;
        CLogSelection* a = Make(owner);
        target->SetSelection(a, 0);
        ClearLogs();
        target->RemoveSelection(owner, c.flags);
        EXPECT_EQ(a->nextOffers, c.offered ? std::vector<bool>{false} : std::vector<bool>{});
        EXPECT_EQ(target->TopSelection(), nullptr);
        EXPECT_EQ(a->RefCount(), 1);
        const bool asked =
            !a->notices.empty() && std::get<0>(a->notices.front()) == kSelAboutToLeave;
        EXPECT_EQ(asked, !(c.flags & kSelRequestForced));
        owner->Release();
    }
}

// MakeEmpty releases both the top and the covered selection but sends no notices, unlike popping
// or removing them.
TEST_F(SelectionStackTest, MakingEmptyTellsNobody) {
    CLogSelection* a = Put();
    target->PushSelection();
    CLogSelection* b = Put();
    ClearLogs();
    target->MakeEmpty();
    EXPECT_EQ(target->TopSelection(), nullptr);
    EXPECT_TRUE(a->notices.empty());
    EXPECT_TRUE(b->notices.empty());
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(b->RefCount(), 1);
}

TEST_F(SelectionStackTest, ChangesReuseTheTransitionsNodes) {
    CLogSelection* a = Put();
    CLogSelection* b = Make();
    target->PushSelection();
    target->SetSelection(b, 0);
    target->PopSelection(0);
    // Taken after one full round of push, set and pop, which may make the nodes it needs. The
    // hundred rounds that follow must get by with those. The name hides the fixture's vector of
    // selections inside this test.
    const int32_t made = gSelectionTransition.NodesMade();
    for (int i = 0; i < 100; ++i) {
        target->PushSelection();
        target->SetSelection(b, 0);
        target->PopSelection(0);
    }
    EXPECT_EQ(gSelectionTransition.NodesMade(), made);
    EXPECT_EQ(Stack(), std::vector<CSelection*>{a});
}

} // namespace
