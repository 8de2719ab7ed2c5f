// Targeteers and context targets: following the selection stack, notices, activation and the
// milieu. (Pending commands are tried with real commands in the views' tests.)
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/tests/change_watcher.h"

#include <utility>
#include <vector>

namespace {

// A selection that notes the notices it is told.
class CNoticeSelection : public CSelection {
public:
    explicit CNoticeSelection(uint32_t milieu = 0, bool addsMilieu = false) {
        SetMilieu(milieu);
        SetSelFlags(kSelAddsMilieu, addsMilieu);
    }
    void Notify(int32_t code, uint16_t flags, int32_t, CSelection*) override {
        notices.emplace_back(code, flags);
    }
    void SwitchNotifications(bool on) override { switches.push_back(on); }
    std::vector<std::pair<int32_t, uint16_t>> notices;
    std::vector<bool> switches;
};

CTargeteer* const kGlobalTargeteers[] = {
    &gSelTargeteer,     &gTempSelTargeteer,     &gMainTargetTargeteer, &gDocuSelTargeteer,
    &gDocuWndTargeteer, &gModelessSelTargeteer, &gFrontWndTargeteer,   &gTargetWndTargeteer,
    &gDrawTargeteer,    &gScrollerTargeteer,
};

class TargetsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        target = new CContextTarget;
    }
    void TearDown() override {
        target->Release();
        // The program's targeteers leave the test as they came.
        for (CTargeteer* t : kGlobalTargeteers) {
            t->ClearTargetPiece(true);
            t->SetContextTarget(nullptr);
        }
        gMainTargetTargeteer.SetObserving(false);
        KernelTest::TearDown();
    }

    // A new selection put on the stack (the stack holds the only reference).
    CNoticeSelection* Put(uint16_t flags, uint32_t milieu = 0, bool adds = false) {
        auto* s = new CNoticeSelection(milieu, adds);
        target->SetSelection(s, flags);
        s->Release();
        return s;
    }

    CContextTarget* target = nullptr;
};

TEST_F(TargetsTest, AttachingTwiceSendsNoNotice) {
    CNoticeSelection* selection = Put(0);
    auto* targeteer = new CTargeteer;
    auto* watcher = new CChangeWatcher;
    targeteer->AddObserver(watcher);
    target->AddTargeteer(targeteer);
    EXPECT_EQ(targeteer->TargetObject(), selection);
    EXPECT_EQ(targeteer->ContextTarget(), target);
    EXPECT_EQ(watcher->changes, std::vector<uint32_t>{kNoticeTargetChanged});
    const uint16_t count = targeteer->ChangeCount();
    target->AddTargeteer(targeteer);
    EXPECT_EQ(watcher->changes.size(), 1u);
    EXPECT_EQ(targeteer->ChangeCount(), count);
    EXPECT_EQ(target->Targeteers().size(), 1u);
    // Another context target takes it over; the first lets it go.
    auto* other = new CContextTarget;
    other->AddTargeteer(targeteer);
    EXPECT_FALSE(target->HasTargeteer(targeteer));
    EXPECT_EQ(targeteer->TargetObject(), nullptr); // the other has no selection
    other->Release();
    EXPECT_EQ(targeteer->ContextTarget(), nullptr);
    targeteer->RemoveObserver(watcher);
    watcher->Release();
    targeteer->Release();
}

TEST_F(TargetsTest, ATemporaryTopMakesTheTargetTheOneBelow) {
    CNoticeSelection* below = Put(0);
    CNoticeSelection* temporary = Put(kSetSelTemporary);
    EXPECT_EQ(target->TopSelection(), temporary);
    EXPECT_EQ(temporary->Pushed(), below);
    EXPECT_EQ(temporary->NextActor(), below); // messages pass on down the stack
    EXPECT_EQ(below->NextActor(), target);
    auto* targeteer = new CTargeteer;
    target->AddTargeteer(targeteer);
    EXPECT_EQ(targeteer->TargetObject(), below);
    // A temporary selection replacing a temporary one takes its place; targeteers stay.
    CNoticeSelection* second = Put(kSetSelTemporary);
    EXPECT_EQ(second->Pushed(), below);
    EXPECT_EQ(targeteer->TargetObject(), below);
    // A new selection replaces the stack and becomes every targeteer's target.
    CNoticeSelection* fresh = Put(0);
    EXPECT_EQ(fresh->Pushed(), nullptr);
    EXPECT_EQ(targeteer->TargetObject(), fresh);
    target->RemoveTargeteer(targeteer);
    EXPECT_EQ(targeteer->TargetObject(), nullptr);
    targeteer->Release();
}

TEST_F(TargetsTest, DeletingAnObservedTargetEmptiesTheTargeteer) {
    auto* targeteer = new CTargeteer(true);
    auto* watcher = new CChangeWatcher;
    targeteer->AddObserver(watcher);
    auto* object = new CObject;
    targeteer->SetTargetPiece(object, nullptr);
    targeteer->SetTargetPiece(object, nullptr); // the same target again: no notice
    EXPECT_EQ(watcher->changes.size(), 1u);
    const uint16_t count = targeteer->ChangeCount();
    object->Release();
    EXPECT_TRUE(targeteer->TargetPiece().IsEmpty());
    EXPECT_EQ(targeteer->ChangeCount(), count + 1);
    EXPECT_EQ(watcher->changes,
              (std::vector<uint32_t>{kNoticeTargetChanged, kNoticeTargetChanged}));
    // A targeteer that does not observe keeps its token; the object is simply gone.
    auto* blind = new CTargeteer(false);
    auto* other = new CObject;
    blind->SetTargetPiece(other, nullptr);
    other->Release();
    EXPECT_FALSE(blind->TargetPiece().IsEmpty());
    EXPECT_EQ(blind->TargetObject(), nullptr);
    blind->Release();
    targeteer->RemoveObserver(watcher);
    watcher->Release();
    targeteer->Release();
}

TEST_F(TargetsTest, TheMilieuGathersTheAddingSelectionsBelowTheTop) {
    struct TCase {
        std::vector<std::pair<uint32_t, bool>> stack; // bottom first: milieu, adds
        std::vector<uint32_t> milieu;
    };
    const TCase cases[] = {
        {{{0xC, false}, {0xB, true}, {0xA, false}}, {0xB, 0xA, 0}},
        {{{0xB, true}, {0, true}, {0xA, true}}, {0xB, 0xA, 0}},
        {{{0x1, true}, {0x2, true}, {0x3, true}, {0x4, true}, {0x5, true}},
         {0x2, 0x3, 0x4, 0x5, 0}},
        {{{0xC, true}, {0, false}}, {0xC, 0}}, // the first with a milieu leads
        {{}, {0}},
    };
    for (const TCase& c : cases) {
        for (const auto& [milieu, adds] : c.stack) {
            target->PushSelection();
            Put(0, milieu, adds);
        }
        uint32_t out[kMilieuEntries] = {9, 9, 9, 9, 9};
        target->TargetMilieu(out);
        EXPECT_EQ(std::vector<uint32_t>(out, out + c.milieu.size()), c.milieu);
        EXPECT_EQ(target->TargetMilieu(), c.milieu[0]);
        target->Release();
        target = new CContextTarget;
    }
}

TEST_F(TargetsTest, ActivatingTwiceNotifiesOnce) {
    CNoticeSelection* bottom = Put(0);
    target->PushSelection();
    CNoticeSelection* top = Put(0);
    // The stack told them as an inactive target's stack (flags 1); activation comes after.
    EXPECT_EQ(top->notices, (std::vector<std::pair<int32_t, uint16_t>>{{0, 1}}));
    top->notices.clear();
    bottom->notices.clear();
    target->Activate(true);
    target->Activate(true);
    EXPECT_TRUE(target->Active());
    EXPECT_FALSE(target->Flags() & kObjNoticeFirstLast);
    const std::vector<std::pair<int32_t, uint16_t>> became{{0, kSelNoticeActive}};
    EXPECT_EQ(top->notices, became);
    EXPECT_EQ(bottom->notices, became);
    // Nobody listened: the selections now report their changes.
    ASSERT_FALSE(top->switches.empty());
    EXPECT_TRUE(top->switches.front());
    EXPECT_EQ(gTempSelTargeteer.TargetObject(), top);
    // Without a main target token the main-target targeteer follows the top selection.
    EXPECT_TRUE(target->HasTargeteer(&gMainTargetTargeteer));
    EXPECT_EQ(gMainTargetTargeteer.TargetObject(), top);
    target->Activate(false);
    target->Activate(false);
    EXPECT_EQ(top->notices.size(), 2u);
    EXPECT_EQ(top->notices.back().first, 2);
    EXPECT_TRUE(target->Flags() & kObjNoticeFirstLast);
    EXPECT_FALSE(target->HasTargeteer(&gMainTargetTargeteer));
    EXPECT_EQ(gMainTargetTargeteer.ContextTarget(), nullptr);
}

// A selection that notes in a shared log when it takes the keyboard focus.
class CFocusSelection final : public CNoticeSelection {
public:
    CFocusSelection(std::vector<CSelection*>* log) : log(log) {}
    void SetPlfmFocus(bool on) override {
        if (on) log->push_back(this);
    }
    std::vector<CSelection*>* log;
};

TEST_F(TargetsTest, AWindowActivatedAgainGivesTheKeyboardToItsTopSelection) {
    auto* app = new CApplication; // in front
    std::vector<CSelection*> focus;
    auto* bottom = new CFocusSelection(&focus);
    target->SetSelection(bottom, 0);
    bottom->Release();
    target->PushSelection();
    auto* top = new CFocusSelection(&focus);
    target->SetSelection(top, 0);
    top->Release();
    focus.clear();
    // Every selection is told, the top first; the keys end with the top one (a field typed
    // in over a sheet's cells), not with the one below it.
    target->Activate(true);
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back(), top);
    target->Activate(false);
    app->Release();
}

TEST_F(TargetsTest, AMainTargetTokenStaysWhileSelectionsChange) {
    Put(0);
    auto* document = new CObject;
    const TToken main(document, nullptr);
    target->GrapMainTarget(&main);
    target->Activate(true);
    EXPECT_EQ(gMainTargetTargeteer.TargetObject(), document);
    EXPECT_TRUE(gMainTargetTargeteer.Observing());
    EXPECT_FALSE(target->HasTargeteer(&gMainTargetTargeteer)); // held, not following
    CNoticeSelection* next = Put(0);
    EXPECT_EQ(gMainTargetTargeteer.TargetObject(), document);
    target->GrapMainTarget(nullptr);
    EXPECT_EQ(gMainTargetTargeteer.TargetObject(), next);
    EXPECT_FALSE(gMainTargetTargeteer.Observing());
    target->Activate(false);
    document->Release();
}

TEST_F(TargetsTest, SelectionsReportChangesOnlyWhileSomebodyListens) {
    CNoticeSelection* selection = Put(0);
    auto* watcher = new CChangeWatcher;
    target->AddObserver(watcher); // the first observer of an inactive context target
    EXPECT_EQ(selection->switches, std::vector<bool>{true});
    target->SelectedChanged(0x5559, false);
    EXPECT_EQ(watcher->changes, std::vector<uint32_t>{0x5559u});
    target->RemoveObserver(watcher);
    EXPECT_EQ(selection->switches, (std::vector<bool>{true, false}));
    target->SelectedChanged(0x5559, false); // nobody listens: switched off again
    EXPECT_EQ(selection->switches, (std::vector<bool>{true, false, false}));
    watcher->Release();
}

TEST_F(TargetsTest, AChangeOfTheTargetReachesTheTargeteersObservers) {
    auto* targeteer = new CTargeteer(true);
    auto* watcher = new CChangeWatcher;
    auto* object = new CObject;
    targeteer->SetTargetPiece(object, nullptr);
    targeteer->AddObserver(watcher);
    const uint16_t count = targeteer->ChangeCount();
    object->Changed(0x5569, false);
    EXPECT_EQ(watcher->changes, std::vector<uint32_t>{0x5569u});
    EXPECT_EQ(targeteer->ChangeCount(), count + 1);
    TValue piece;
    EXPECT_EQ(targeteer->GetProperty(kPropTargetPiece, &piece, nullptr, false), 0);
    EXPECT_EQ(*static_cast<TToken&>(piece), object);
    targeteer->ClearTargetPiece(true);
    targeteer->RemoveObserver(watcher);
    watcher->Release();
    object->Release();
    targeteer->Release();
}

} // namespace
